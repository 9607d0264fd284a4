// The Smith chart window as a widget: its life with the document, the
// "Smith" element, the mouse, wheel and keys through the paint box, the
// view commands, the readout and the pictures it renders.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "common/Recorders.h"
#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Quantities.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/Preferences.h"
#include "document/Traces.h"
#include "document/Wins.h"
#include "foundation/XmlNode.h"
#include "instrument/PvqConfig.h"
#include "views/Cursors.h"
#include "views/PlotUtils.h"
#include "views/SmithWin.h"
#include "views/ViewNotify.h"

namespace {

constexpr double kPi = std::numbers::pi;

void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Makes Smith chart windows for the documents of a test.
class SmithFactory : public IWindowFactory {
public:
    SmithFactory() { SetWindowFactory(this); }
    ~SmithFactory() override
    {
        SetWindowFactory(nullptr);
        FlushDeletes();
        for (auto& f : made)
            delete f.data();
    }
    IDocWindow* CreateWindow(CWin* win) override
    {
        if (win->kind != kWinSmith)
            return nullptr;
        auto* form = new TSmithWinForm(win);
        made.push_back(form);
        return form;
    }
    std::vector<QPointer<TSmithWinForm>> made;
};

class SmithNotify : public IViewNotify {
public:
    SmithNotify() { SetViewNotify(this); }
    ~SmithNotify() override { SetViewNotify(nullptr); }
    void UpdateSmithEdits() override { ++smithEdits; }
    void UpdateForActiveWindow() override { events.push_back("control"); }
    void PaintNavigationBar() override { events.push_back("nav"); }
    void WindowActivated(CWin*) override { events.push_back("activated"); }
    void WindowClosed(CWin* win) override
    {
        events.push_back("closed");
        closed = win;
        // As the main window does: the record goes.
        if (win->doc)
            win->doc->wins->Delete(win->doc->wins->IndexOf(win));
    }
    int smithEdits = 0;
    std::vector<std::string> events;
    CWin* closed = nullptr;
};

SDataRec RecordForGamma(std::complex<double> g)
{
    const std::complex<double> z = 50.0 * (1.0 + g) / (1.0 - g);
    SDataRec rec;
    rec.v = std::abs(z);
    rec.i = 1;
    rec.phase = std::arg(z) * 180 / kPi;
    return rec;
}

std::unique_ptr<CXMLNode> Parsed(const std::string& text)
{
    auto node = std::make_unique<CXMLNode>();
    node->ParseElement(text, 1);
    node->storing = false;
    return node;
}

std::unique_ptr<CXMLNode> Reparsed(const CXMLNode& node)
{
    std::string text;
    node.Print(text);
    return Parsed(text);
}

std::vector<std::string> AttrNames(CXMLNode* node)
{
    std::vector<std::string> names;
    for (int k = 0; node && k < node->AttrCount(); ++k)
        names.push_back(node->AttrName(k));
    return names;
}

std::vector<std::string> ChildNames(CXMLNode* node)
{
    std::vector<std::string> names;
    for (int k = 0; k < node->ChildCount(); ++k)
        names.push_back(node->GetChild(k)->Name());
    return names;
}

void SendMove(QWidget* w, QPoint at)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

void SendButton(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

bool SendWheel(QWidget* w, QPoint at, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWheelEvent e(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
    return e.isAccepted();
}

class SmithWinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc = std::make_unique<CDoc>();
        doc->title = "Noname1";
    }
    void TearDown() override
    {
        doc.reset();
        FlushDeletes();
    }

    TSmithWinForm* Open()
    {
        CWin* win = doc->OpenWindow(kWinSmith, false);
        return win ? static_cast<TSmithWinForm*>(win->form) : nullptr;
    }

    // Shows the form with a paint box of exactly w x h pixels.
    static bool ShowWithPaintBox(TSmithWinForm* f, int w, int h)
    {
        f->show();
        QCoreApplication::processEvents();
        const int dw = f->width() - f->PaintBox->width();
        const int dh = f->height() - f->PaintBox->height();
        f->resize(w + dw, h + dh);
        QCoreApplication::processEvents();
        return f->PaintBox->width() == w && f->PaintBox->height() == h;
    }

    // A selected data set at 13.56 MHz with the given loci, and a "Z" trace
    // at that frequency in the window.
    void AddData(TSmithWinForm* f, const std::vector<std::complex<double>>& gammas)
    {
        CDataSet* set = doc->dataSets->Add();
        set->id = doc->dataSets->NewId();
        set->selected = true;
        CData* series = set->Add();
        series->freq->Set(13560000, 1, 0, 0);
        for (auto g : gammas) {
            const SDataRec r = RecordForGamma(g);
            series->Append(&r);
        }
        if (f->traces->Count() == 0) {
            auto* trace = new CTrace(f->traces.get());
            trace->SetQuantity(QZ, series->freq.get());
            trace->color = RGBColor(0x12, 0x34, 0xEE);
            f->traces->Add(trace);
        }
    }

    SmithFactory factory;  // first in, last out: the documents go before it
    SmithNotify notify;
    std::unique_ptr<CDoc> doc;
};

// ---------------------------------------------------------------------------
// Life with the document
// ---------------------------------------------------------------------------

TEST_F(SmithWinTest, NewWindowLinksItsRecordAndTraceList)
{
    g_StatusSmith = 3;
    TSmithWinForm* f = Open();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Kind(), kWinSmith);
    EXPECT_EQ(f->win, doc->wins->Get(0));
    EXPECT_EQ(f->win->form, static_cast<IDocWindow*>(f));
    EXPECT_EQ(f->doc, doc.get());
    EXPECT_EQ(f->traces->smithView, static_cast<IDocWindow*>(f));
    EXPECT_EQ(f->traces->timeView, nullptr);
    EXPECT_EQ(f->traces->doc, doc.get());
    EXPECT_EQ(f->Traces(), f->traces.get());
    EXPECT_EQ(f->Caption(), "Noname1 - Smith1");
    EXPECT_EQ(f->size(), QSize(527, 345));

    const SSmithState& s = f->state;
    EXPECT_EQ(s.statusMode, 3);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.y, 0);
    EXPECT_EQ(s.scale, 1);
    EXPECT_EQ(s.grid, 0);
    EXPECT_TRUE(s.line);
    EXPECT_FALSE(s.points);
    EXPECT_EQ(s.dataMode, 2);
    EXPECT_FALSE(s.gradient);
    EXPECT_FALSE(s.legendVisible);
    EXPECT_EQ(s.legendX, 0.95);
    EXPECT_EQ(s.legendY, 0.05);
    EXPECT_EQ(s.mouseMode, 0);
    EXPECT_FALSE(f->IsDragging());
    for (int panel = 0; panel < 3; ++panel)
        EXPECT_EQ(f->StatusText(panel), "");

    // A window opened with defaults gets a "Z" trace per fundamental.
    g_Freqs.Clear();
    g_Freqs.Add(1, 13560000, 1, 0, 0);
    g_Freqs.Add(0, 13560000, 2, 0, 0);
    CWin* second = doc->OpenWindow(kWinSmith, true);
    ASSERT_NE(second, nullptr);
    auto* g = static_cast<TSmithWinForm*>(second->form);
    ASSERT_EQ(g->traces->Count(), 1);
    EXPECT_EQ(g->traces->Get(0)->quantity, QZ);
    EXPECT_TRUE(g->traces->Get(0)->selected);
    EXPECT_EQ(g->Caption(), "Noname1 - Smith2");
}

TEST_F(SmithWinTest, ActivationPublishesTheWindowAndRepaints)
{
    TSmithWinForm* f = Open();
    ASSERT_TRUE(ShowWithPaintBox(f, 400, 200));
    TCanvas& canvas = f->PaintBox->Canvas();
    canvas.brush = TBrush{clWhite, TBrushStyle::Solid};
    canvas.FillRect(TRect{0, 0, 400, 200});  // a blank frame
    f->FormActivate();
    EXPECT_EQ(g_ActiveWin, f->win);
    EXPECT_EQ(g_ActiveDoc, doc.get());
    EXPECT_EQ(g_ActiveForm, static_cast<IDocWindow*>(f));
    EXPECT_EQ(g_ActiveKind, kWinSmith);
    EXPECT_EQ(notify.events, (std::vector<std::string>{"activated", "nav", "control"}));
    // Repainted: the chart's background now fills the frame.
    EXPECT_EQ(f->PaintBox->Canvas().GetPixel(2, 2), SchemeColor(ColorBck));

    // A click on a window that is not the active one activates it, whatever
    // the button; only the left button starts a drag.
    g_ActiveForm = nullptr;
    g_ActiveKind = kWinNone;
    QTest::mousePress(f->PaintBox, Qt::RightButton, {}, QPoint(50, 50));
    EXPECT_EQ(g_ActiveForm, static_cast<IDocWindow*>(f));
    EXPECT_EQ(g_ActiveKind, kWinSmith);
    EXPECT_FALSE(f->IsDragging());
    QTest::mouseRelease(f->PaintBox, Qt::RightButton, {}, QPoint(50, 50));

    // Once detached, activation does nothing.
    g_ActiveForm = nullptr;
    notify.events.clear();
    f->Detach();
    f->FormActivate();
    EXPECT_EQ(g_ActiveForm, nullptr);
    EXPECT_TRUE(notify.events.empty());
}

TEST_F(SmithWinTest, HostedInAnMdiAreaTheSubWindowIsActivatedByAClick)
{
    QMdiArea area;
    area.resize(800, 600);
    area.show();
    TSmithWinForm* a = Open();
    TSmithWinForm* b = Open();
    QMdiSubWindow* subA = area.addSubWindow(a);
    QMdiSubWindow* subB = area.addSubWindow(b);
    subA->show();
    subB->show();
    area.setActiveSubWindow(subB);
    g_ActiveForm = b;

    QTest::mousePress(a->PaintBox, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(area.activeSubWindow(), subA);
    EXPECT_EQ(g_ActiveForm, static_cast<IDocWindow*>(a));
    QTest::mouseRelease(a->PaintBox, Qt::LeftButton, {}, QPoint(20, 20));

    // The placement is the sub-window's.
    subA->setGeometry(30, 40, 300, 200);
    CXMLNode element("Smith");
    a->Xchg(&element);
    CXMLNode* window = element.FindChild("Window");
    EXPECT_EQ(window->GetAttr("left", 0), 30);
    EXPECT_EQ(window->GetAttr("top", 0), 40);
    EXPECT_EQ(window->GetAttr("width", 0), 300);
    EXPECT_EQ(window->GetAttr("height", 0), 200);
}

TEST_F(SmithWinTest, ClosingAsksTheDocumentAndReportsToTheMainWindow)
{
    MessageRecorder messages;
    QPointer<TSmithWinForm> f = Open();
    CWin* win = f->win;

    // The only window of a running document: refused with a warning.
    doc->running = true;
    EXPECT_FALSE(f->close());
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last().kind, MessageKind::Warning);
    EXPECT_EQ(messages.Last().caption, "Close document");
    doc->running = false;

    // Of a modified document: No keeps it, Yes lets it go.
    doc->modified = true;
    EXPECT_FALSE(f->close());
    FlushDeletes();
    ASSERT_FALSE(f.isNull());
    EXPECT_EQ(f->win, win);
    EXPECT_TRUE(notify.events.empty());

    messages.Answer(true);
    EXPECT_TRUE(f->close());
    EXPECT_EQ(notify.events, std::vector<std::string>{"closed"});
    EXPECT_EQ(notify.closed, win);
    EXPECT_EQ(doc->wins->Count(), 0);
    FlushDeletes();
    EXPECT_TRUE(f.isNull());

    // One of two windows closes without a question, even while running.
    doc->running = true;
    QPointer<TSmithWinForm> g = Open();
    Open();
    const std::size_t asked = messages.Count();
    EXPECT_TRUE(g->close());
    EXPECT_EQ(messages.Count(), asked);
    FlushDeletes();
    EXPECT_TRUE(g.isNull());
    EXPECT_EQ(doc->wins->Count(), 1);
    doc->running = false;
}

TEST_F(SmithWinTest, DeletingTheDocumentLetsItsWindowsGoWithoutTouchingIt)
{
    QPointer<TSmithWinForm> f = Open();
    QPointer<TSmithWinForm> g = Open();
    AddData(f, {0, 0.5});
    ASSERT_TRUE(ShowWithPaintBox(f, 400, 200));
    f->FormActivate();
    ASSERT_EQ(g_ActiveForm, static_cast<IDocWindow*>(f.data()));

    doc.reset();
    // Detached before the document went: everything a window may still be
    // asked to do leaves the (deleted) document alone.
    ASSERT_FALSE(f.isNull());
    EXPECT_EQ(f->doc, nullptr);
    EXPECT_EQ(f->win, nullptr);
    const QImage before = f->PaintBox->Frame().copy();
    f->Repaint(true);
    f->FormActivate();
    f->Zoom(true);
    EXPECT_EQ(f->PaintBox->Frame(), before);  // the last picture stays
    QTest::mousePress(f->PaintBox, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(f->PaintBox, QPoint(140, 120));
    QTest::mouseRelease(f->PaintBox, Qt::LeftButton, {}, QPoint(140, 120));
    SendWheel(f->PaintBox, QPoint(100, 100), 120);
    CXMLNode element("Smith");
    EXPECT_TRUE(f->Xchg(&element));
    QImage picture;
    f->RenderToBitmap(picture);
    EXPECT_EQ(picture.size(), QSize(400, 200));

    EXPECT_EQ(std::count(notify.events.begin(), notify.events.end(), "closed"), 0);
    FlushDeletes();
    EXPECT_TRUE(f.isNull());
    EXPECT_TRUE(g.isNull());
    EXPECT_EQ(g_ActiveForm, nullptr);
}

// ---------------------------------------------------------------------------
// The "Smith" element
// ---------------------------------------------------------------------------

TEST_F(SmithWinTest, SmithElementRoundTrip)
{
    TSmithWinForm* f = Open();
    AddData(f, {0});
    auto* second = new CTrace(f->traces.get());
    second->SetQuantity(QR, nullptr);
    second->label = "load side";
    f->traces->Add(second);
    SSmithState& s = f->state;
    s.statusMode = 4;
    s.points = true;
    s.line = false;
    s.dataMode = 1;
    s.gradient = true;
    s.x = 0.25;
    s.y = -0.125;
    s.scale = 0.5;
    s.grid = 2;
    s.legendVisible = true;
    s.legendX = 0.5;
    s.legendY = 0.75;

    CXMLNode element("Smith");
    ASSERT_TRUE(f->Xchg(&element));
    EXPECT_EQ(AttrNames(&element), std::vector<std::string>{"status"});
    EXPECT_EQ(ChildNames(&element), (std::vector<std::string>{"Traces", "Window", "Screen", "Legend"}));
    CXMLNode* screen = element.FindChild("Screen");
    EXPECT_EQ(AttrNames(screen),
              (std::vector<std::string>{"points", "line", "data_mode", "gradient", "x", "y", "scale", "grid"}));
    EXPECT_EQ(screen->GetAttr("grid", std::string()), "2");
    EXPECT_EQ(AttrNames(element.FindChild("Legend")), (std::vector<std::string>{"visible", "x", "y"}));

    TSmithWinForm* g = Open();
    auto back = Reparsed(element);
    ASSERT_TRUE(g->Xchg(back.get()));
    const SSmithState& t = g->state;
    EXPECT_EQ(t.statusMode, 4);
    EXPECT_TRUE(t.points);
    EXPECT_FALSE(t.line);
    EXPECT_EQ(t.dataMode, 1);
    EXPECT_TRUE(t.gradient);
    EXPECT_EQ(t.x, 0.25);
    EXPECT_EQ(t.y, -0.125);
    EXPECT_EQ(t.scale, 0.5);
    EXPECT_EQ(t.grid, 2);
    EXPECT_TRUE(t.legendVisible);
    EXPECT_EQ(t.legendX, 0.5);
    EXPECT_EQ(t.legendY, 0.75);
    ASSERT_EQ(g->traces->Count(), 2);
    EXPECT_EQ(g->traces->Get(0)->name, "Z(13.56)");
    EXPECT_EQ(g->traces->Get(1)->GetCaption(), "load side");

    EXPECT_FALSE(g->Xchg(nullptr));
}

TEST_F(SmithWinTest, SmithElementReadsWhatIsThereAndKeepsTheRest)
{
    struct Case {
        const char* name;
        const char* text;
        int status, grid;
        double x, scale;
        bool legend;
        double legendX, legendY;
        int traces;
    };
    const Case cases[] = {
        {"empty element", "<Smith />", 0, 0, 0, 1, false, 0.95, 0.05, 0},
        {"status only", R"(<Smith status="2" />)", 2, 0, 0, 1, false, 0.95, 0.05, 0},
        {"screen without legend", R"(<Smith><Screen x="0.5" grid="3" /></Smith>)", 0, 3, 0.5, 1, false, 0.95, 0.05,
         0},
        {"hand-edited grid truncates", R"(<Smith><Screen grid="2.9" /></Smith>)", 0, 2, 0, 1, false, 0.95, 0.05, 0},
        {"negative fraction truncates toward zero", R"(<Smith><Screen grid="-0.7" /></Smith>)", 0, 0, 0, 1, false,
         0.95, 0.05, 0},
        {"grid that is not a number keeps its value", R"(<Smith><Screen grid="nan" /></Smith>)", 0, 0, 0, 1, false,
         0.95, 0.05, 0},
        {"huge grid saturates", R"(<Smith><Screen grid="1e30" /></Smith>)", 0, INT_MAX, 0, 1, false, 0.95, 0.05, 0},
        {"legend without position", R"(<Smith><Legend visible="true" /></Smith>)", 0, 0, 0, 1, true, 0.95, 0.05, 0},
        {"traces of any element name", R"(<Smith><Traces><Trace type="Z" /><X type="R" /></Traces></Smith>)", 0, 0,
         0, 1, false, 0.95, 0.05, 2},
        {"zero scale kept as stored", R"(<Smith><Screen scale="0" /></Smith>)", 0, 0, 0, 0, false, 0.95, 0.05, 0},
        {"negative scale kept as stored", R"(<Smith><Screen scale="-3" /></Smith>)", 0, 0, 0, -3, false, 0.95, 0.05,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSmithWinForm* f = Open();
        auto node = Parsed(c.text);
        ASSERT_TRUE(f->Xchg(node.get()));
        EXPECT_EQ(f->state.statusMode, c.status);
        EXPECT_EQ(f->state.grid, c.grid);
        EXPECT_EQ(f->state.x, c.x);
        EXPECT_EQ(f->state.scale, c.scale);
        EXPECT_EQ(f->state.legendVisible, c.legend);
        EXPECT_EQ(f->state.legendX, c.legendX);
        EXPECT_EQ(f->state.legendY, c.legendY);
        EXPECT_EQ(f->traces->Count(), c.traces);
    }
}

TEST_F(SmithWinTest, UnsoundScaleIsKeptButDrawnAsASoundOne)
{
    TSmithWinForm* f = Open();
    AddData(f, {0, 0.5, {0.5, 0.5}});
    ASSERT_TRUE(ShowWithPaintBox(f, 400, 200));
    f->FormPaint();
    const QImage atOne = f->PaintBox->Frame().copy();
    f->state.scale = 0.01;
    f->FormPaint();
    const QImage atSmallest = f->PaintBox->Frame().copy();

    struct Case {
        const char* text;
        const QImage* drawnAs;
    };
    const Case cases[] = {
        {"0", &atOne}, {"-3", &atOne}, {"nan", &atOne}, {"1e-300", &atSmallest}, {"-0", &atOne},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto node = Parsed(std::string(R"(<Smith><Screen scale=")") + c.text + R"(" /></Smith>)");
        ASSERT_TRUE(f->Xchg(node.get()));
        f->FormPaint();
        EXPECT_EQ(f->PaintBox->Frame(), *c.drawnAs);
        // What was read is written back as it was.
        CXMLNode stored("Smith");
        f->Xchg(&stored);
        const double again = stored.FindChild("Screen")->GetAttr("scale", 99.0);
        const double read = node->FindChild("Screen")->GetAttr("scale", 99.0);
        EXPECT_TRUE(again == read || (std::isnan(again) && std::isnan(read)));
    }
    // The first zoom starts from the scale that was drawn.
    f->state.scale = 0;
    f->Zoom(true);
    EXPECT_DOUBLE_EQ(f->state.scale, 2.0 / 3);
}

TEST_F(SmithWinTest, WindowChildStateAndPlacement)
{
    TSmithWinForm* f = Open();
    f->setWindowState(Qt::WindowMaximized);
    CXMLNode element("Smith");
    f->Xchg(&element);
    EXPECT_EQ(AttrNames(element.FindChild("Window")), std::vector<std::string>{"state"});

    TSmithWinForm* g = Open();
    auto maximised = Parsed(R"(<Smith><Window state="2" top="x" left="x" /></Smith>)");
    ASSERT_TRUE(g->Xchg(maximised.get()));
    EXPECT_TRUE(g->windowState() & Qt::WindowMaximized);

    const QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();
    struct Case {
        const char* text;
        int left, top;
    };
    const Case cases[] = {
        {R"(<Smith><Window state="0" top="10" left="5000" width="300" height="200" /></Smith>)",
         desk.x() + desk.width() - 100, 10},
        {R"(<Smith><Window state="0" top="-5000" left="-9000" width="300" height="200" /></Smith>)",
         desk.x() + 100 - 300, desk.y() + 100 - 200},
        // Values at the ends of the int range neither overflow nor escape.
        {R"(<Smith><Window top="2147483647" left="2147483647" width="2147483647" height="2147483647" /></Smith>)",
         desk.x() + desk.width() - 100, desk.y() + desk.height() - 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto node = Parsed(c.text);
        ASSERT_TRUE(g->Xchg(node.get()));
        EXPECT_FALSE(g->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized));
        EXPECT_EQ(g->x(), c.left);
        EXPECT_EQ(g->y(), c.top);
    }
}

// ---------------------------------------------------------------------------
// Mouse, wheel and keys
// ---------------------------------------------------------------------------

// A 400 x 200 paint box at scale 1 has the chart square (110, 10)-(290, 190):
// G = 0 at (200, 100), 90 pixels to the unit radius.
class SmithMouseTest : public SmithWinTest {
protected:
    void SetUp() override
    {
        SmithWinTest::SetUp();
        f = Open();
        ASSERT_TRUE(ShowWithPaintBox(f, 400, 200));
        f->FormPaint();
        ASSERT_EQ(f->state.chart, (TRect{110, 10, 290, 190}));
        box = f->PaintBox;
    }
    TSmithWinForm* f = nullptr;
    TPlotFrame* box = nullptr;
};

TEST_F(SmithMouseTest, ZoomBandKeepsTheAspectAndZoomsOnRelease)
{
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(100, 80));
    EXPECT_TRUE(f->IsDragging());
    EXPECT_EQ(f->state.drag, kSmithDragBand);
    QTest::mouseMove(box, QPoint(150, 85));
    QTest::mouseMove(box, QPoint(200, 90));
    EXPECT_EQ(f->state.bandRect, (TRect{100, 80, 200, 130}));
    EXPECT_EQ(f->state.bandMode, 3);
    EXPECT_EQ(notify.smithEdits, 0);
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(200, 90));
    EXPECT_FALSE(f->IsDragging());
    // Band centre (150, 105); its height 50 of 200.
    EXPECT_NEAR(f->state.x, 40.0 / 90 - 1, 1e-12);
    EXPECT_NEAR(f->state.y, 95.0 / 90 - 1, 1e-12);
    EXPECT_DOUBLE_EQ(f->state.scale, 0.25);
    EXPECT_EQ(notify.smithEdits, 1);

    // A click without moving repaints and changes nothing: the cross is gone.
    f->FormPaint();
    const QImage before = box->Frame().copy();
    const SSmithState was = f->state;
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_NE(box->Frame(), before);  // the cross at the pointer
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_EQ(box->Frame(), before);
    EXPECT_EQ(f->state.x, was.x);
    EXPECT_EQ(f->state.scale, was.scale);

    // A tiny band zooms no further than the limit.
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(box, QPoint(18, 10));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(18, 10));
    EXPECT_DOUBLE_EQ(f->state.scale, 0.01);
}

TEST_F(SmithMouseTest, DragMarksAreErasedByDrawingThemAgain)
{
    // Band: after any number of moves the frame holds exactly one band.
    const QImage clean = box->Frame().copy();
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(120, 60));
    for (QPoint p : {QPoint(125, 62), QPoint(160, 70), QPoint(90, 150), QPoint(300, 20)})
        QTest::mouseMove(box, p);
    EXPECT_NE(box->Frame(), clean);
    TCanvas& canvas = box->Canvas();
    DrawXorZoomBand(canvas, f->ClientRect(), f->state.dragStart, f->state.bandRect, f->state.bandMode);
    EXPECT_EQ(box->Frame(), clean);
    DrawXorZoomBand(canvas, f->ClientRect(), f->state.dragStart, f->state.bandRect, f->state.bandMode);
    // A repaint during the drag (a resize) keeps the mark, so the next step
    // still erases it.
    f->FormPaint();
    QTest::mouseMove(box, QPoint(310, 30));
    DrawXorZoomBand(canvas, f->ClientRect(), f->state.dragStart, f->state.bandRect, f->state.bandMode);
    EXPECT_EQ(box->Frame(), clean);
    DrawXorZoomBand(canvas, f->ClientRect(), f->state.dragStart, f->state.bandRect, f->state.bandMode);
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(310, 30));

    // Legend: the moving frame leaves nothing behind.
    AddData(f, {0});
    f->state.legendVisible = true;
    f->FormPaint();
    const QImage withLegend = box->Frame().copy();
    const TRect legend = f->state.legendRect;
    const QPoint grab(legend.left + 5, legend.top + 5);
    QTest::mousePress(box, Qt::LeftButton, {}, grab);
    EXPECT_EQ(f->state.drag, kSmithDragLegend);
    QTest::mouseMove(box, grab + QPoint(-30, 10));
    QTest::mouseMove(box, grab + QPoint(-50, 20));
    DrawXorRect(canvas, f->state.legendRect);
    EXPECT_EQ(box->Frame(), withLegend);
    DrawXorRect(canvas, f->state.legendRect);
    QTest::mouseRelease(box, Qt::LeftButton, {}, grab + QPoint(-50, 20));
}

TEST_F(SmithMouseTest, LegendDragMovesTheLegendWithoutTouchingTheView)
{
    AddData(f, {0});
    f->state.legendVisible = true;
    f->FormPaint();
    const TRect legend = f->state.legendRect;
    const QPoint grab(legend.left + 5, legend.top + 5);
    QTest::mousePress(box, Qt::LeftButton, {}, grab);
    QTest::mouseMove(box, grab + QPoint(-30, 10));
    f->FormPaint();  // a repaint in between (a resize) keeps the dragged box
    QTest::mouseMove(box, grab + QPoint(-50, 20));
    EXPECT_EQ(f->state.legendRect, (TRect{legend.left - 50, legend.top + 20, legend.right - 50, legend.bottom + 20}));
    QTest::mouseRelease(box, Qt::LeftButton, {}, grab + QPoint(-50, 20));
    EXPECT_DOUBLE_EQ(f->state.legendX, (legend.right - 50) / 400.0);
    EXPECT_DOUBLE_EQ(f->state.legendY, (legend.top + 20) / 200.0);
    EXPECT_NEAR(f->state.legendRect.right, legend.right - 50, 1);  // drawn at its new place
    EXPECT_EQ(f->state.scale, 1);
    EXPECT_EQ(notify.smithEdits, 0);

    // A press and release in place leaves the position as it was.
    const double x = f->state.legendX;
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(f->state.legendRect.left + 2, f->state.legendRect.top + 2));
    EXPECT_EQ(f->state.legendX, x);
}

TEST_F(SmithMouseTest, PanningFollowsThePointer)
{
    struct Case {
        const char* name;
        int mouseMode;
        Qt::KeyboardModifiers keys;
        bool pans;
    };
    const Case cases[] = {
        {"hand mode", 1, Qt::NoModifier, true},
        {"shift in selection mode", 0, Qt::ShiftModifier, true},
        {"ctrl in hand mode draws a band", 1, Qt::ControlModifier, false},
        {"shift wins over ctrl", 1, Qt::ShiftModifier | Qt::ControlModifier, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f->ResetView();
        f->state.mouseMode = c.mouseMode;
        notify.smithEdits = 0;
        QTest::mousePress(box, Qt::LeftButton, c.keys, QPoint(200, 100));
        EXPECT_EQ(f->state.drag, c.pans ? kSmithDragPan : kSmithDragBand);
        QTest::mouseMove(box, QPoint(230, 100));
        QTest::mouseMove(box, QPoint(245, 70));
        if (c.pans) {
            // G = 0 went with the pointer; the control window waits for the release.
            const TPoint zero = f->GammaToPixel(0, 0);
            EXPECT_NEAR(zero.x, 245, 1);
            EXPECT_NEAR(zero.y, 70, 1);
            EXPECT_EQ(notify.smithEdits, 0);
            EXPECT_EQ(f->StatusText(0), "");  // no readout while panning
        }
        QTest::mouseRelease(box, Qt::LeftButton, c.keys, QPoint(245, 70));
        EXPECT_EQ(notify.smithEdits, 1);
        if (c.pans) {
            EXPECT_DOUBLE_EQ(f->state.x, -0.5);
            EXPECT_DOUBLE_EQ(f->state.y, 1.0 / 3);
            EXPECT_EQ(f->state.scale, 1);
        }
    }
}

TEST_F(SmithMouseTest, DoubleClickRecentres)
{
    QTest::mouseDClick(box, Qt::LeftButton, {}, QPoint(245, 55));
    EXPECT_DOUBLE_EQ(f->state.x, 0.5);
    EXPECT_DOUBLE_EQ(f->state.y, -0.5);
    EXPECT_EQ(f->state.scale, 1);
    EXPECT_EQ(notify.smithEdits, 1);
    // A press that follows a double click directly belongs to it.
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(245, 55));
    EXPECT_FALSE(f->IsDragging());
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(245, 55));

    // As Qt delivers a double click (press, release, double click,
    // release), the user's next press is not swallowed.
    const QPoint at(200, 100);
    SendButton(box, QEvent::MouseButtonPress, at);
    SendButton(box, QEvent::MouseButtonRelease, at);
    SendButton(box, QEvent::MouseButtonDblClick, at);
    SendButton(box, QEvent::MouseButtonRelease, at);
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(f->IsDragging());
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(100, 100));

    // On the legend a double click neither recentres nor drags.
    AddData(f, {0});
    f->state.legendVisible = true;
    f->FormPaint();
    const double x = f->state.x;
    const TRect legend = f->state.legendRect;
    QTest::mouseDClick(box, Qt::LeftButton, {}, QPoint(legend.left + 3, legend.top + 3));
    EXPECT_EQ(f->state.x, x);
    EXPECT_FALSE(f->IsDragging());
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(legend.left + 3, legend.top + 3));
}

TEST_F(SmithMouseTest, WheelZoomsAroundThePointerAndPans)
{
    // Down zooms in around the G under the pointer.
    double re = 0, im = 0;
    ASSERT_TRUE(SmithPixelToGamma(f->state.chart, 250, 60, &re, &im));
    EXPECT_TRUE(SendWheel(box, QPoint(250, 60), -120));
    EXPECT_DOUBLE_EQ(f->state.scale, 2.0 / 3);
    const TPoint p = f->GammaToPixel(re, im);
    EXPECT_NEAR(p.x, 250, 1);
    EXPECT_NEAR(p.y, 60, 1);
    EXPECT_EQ(notify.smithEdits, 1);

    // Touchpad deltas add up to a step.
    EXPECT_TRUE(SendWheel(box, QPoint(250, 60), 60));
    EXPECT_DOUBLE_EQ(f->state.scale, 2.0 / 3);
    EXPECT_TRUE(SendWheel(box, QPoint(250, 60), 60));
    EXPECT_DOUBLE_EQ(f->state.scale, 1);

    // Shift moves sideways, Ctrl+Shift up and down, by a tenth of the scale.
    f->ResetView();
    SendWheel(box, QPoint(10, 10), 120, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(f->state.x, 0.1);
    SendWheel(box, QPoint(10, 10), -120, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(f->state.y, 0.1);
    EXPECT_EQ(f->state.scale, 1);

    // Repeated steps stop at the limits.
    for (int i = 0; i < 30; ++i)
        SendWheel(box, QPoint(200, 100), -120, Qt::ControlModifier);
    EXPECT_EQ(f->state.scale, 0.01);
    SendWheel(box, QPoint(200, 100), 120 * 40);
    EXPECT_EQ(f->state.scale, 20);

    // Nothing happens off the paint box's edge.
    const int edits = notify.smithEdits;
    TPlotWheelEvent outside;
    outside.x = 401;
    outside.y = 50;
    outside.steps = 1;
    EXPECT_FALSE(f->FormMouseWheel(outside));
    outside.x = 400;
    outside.steps = 0;
    EXPECT_FALSE(f->FormMouseWheel(outside));
    EXPECT_EQ(f->state.scale, 20);
    EXPECT_EQ(notify.smithEdits, edits);
}

TEST_F(SmithMouseTest, ReadoutFollowsThePointer)
{
    struct Case {
        int mode;
        QPoint at;
        const char* p0;
        const char* p1;
    };
    const Case cases[] = {
        {0, {200, 100}, " R = 50", " X = 0"},
        {0, {290, 100}, "", ""},  // G = 1: no impedance
        {1, {200, 10}, " Z = 50", " Ph = 90"},
        {2, {245, 55}, " Re = 500e-3", " Im = 500e-3"},
        {4, {230, 100}, " VSWR = 2", ""},
        {4, {380, 100}, " VSWR = -3", ""},  // outside the chart: G = 2
        {9, {200, 100}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        f->state.statusMode = c.mode;
        SendMove(box, c.at);
        EXPECT_EQ(f->StatusText(0), c.p0);
        EXPECT_EQ(f->StatusText(1), c.p1);
        EXPECT_EQ(f->StatusText(2), "");
    }
    // A press that starts a pan hides it.
    f->state.statusMode = 2;
    SendMove(box, QPoint(200, 100));
    EXPECT_NE(f->StatusText(0), "");
    QTest::mousePress(box, Qt::LeftButton, Qt::ShiftModifier, QPoint(200, 100));
    EXPECT_EQ(f->StatusText(0), "");
    QTest::mouseRelease(box, Qt::LeftButton, Qt::ShiftModifier, QPoint(200, 100));
    EXPECT_EQ(f->StatusText(0), " Re = 0");
    EXPECT_EQ(f->StatusText(1), " Im = 0");
}

TEST_F(SmithMouseTest, DragKeepsTheRunningDocumentBusy)
{
    g_RunningDoc = doc.get();
    doc->running = true;
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(100, 80));
    EXPECT_TRUE(doc->busy);
    QTest::mouseMove(box, QPoint(150, 90));
    EXPECT_TRUE(doc->busy);
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(150, 90));
    EXPECT_FALSE(doc->busy);

    // Another document's drag leaves the running one alone.
    CDoc other;
    g_RunningDoc = &other;
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(100, 80));
    EXPECT_FALSE(doc->busy);
    EXPECT_FALSE(other.busy);
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(100, 80));
    g_RunningDoc = nullptr;
}

// A drag that ends without its release (the window hides, the paint box
// loses the mouse grab) ends all the same: the running document takes
// readings again, a band is neither applied nor left on the picture.
TEST_F(SmithMouseTest, InterruptedDragReleasesTheRunningDocument)
{
    struct Case {
        const char* name;
        Qt::KeyboardModifiers mods;
        bool hide;
    };
    const Case cases[] = {
        {"zoom band, window hidden", {}, true},
        {"zoom band, grab lost", {}, false},
        {"pan, window hidden", Qt::ShiftModifier, true},
        {"pan, grab lost", Qt::ShiftModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ShowWithPaintBox(f, 400, 200));
        f->FormPaint();
        g_RunningDoc = doc.get();
        doc->running = true;
        const SSmithState was = f->state;
        QTest::mousePress(box, Qt::LeftButton, c.mods, QPoint(100, 80));
        QTest::mouseMove(box, QPoint(160, 120));
        ASSERT_TRUE(doc->busy);
        ASSERT_TRUE(f->IsDragging());
        if (c.hide) {
            f->hide();
        } else {
            QEvent lost(QEvent::UngrabMouse);
            QCoreApplication::sendEvent(box, &lost);
        }
        EXPECT_FALSE(doc->busy);
        EXPECT_FALSE(f->IsDragging());
        if (c.mods == Qt::KeyboardModifiers{}) {
            EXPECT_EQ(f->state.scale, was.scale);
            EXPECT_EQ(f->state.x, was.x);
        }
        // The picture is a whole paint of the view: no mark is left.
        const QImage frame = box->Frame().copy();
        f->FormPaint();
        EXPECT_EQ(box->Frame(), frame);
        doc->running = false;
        g_RunningDoc = nullptr;
        f->state = was;
    }
}

TEST_F(SmithMouseTest, MouseModeAndShiftChooseThePointer)
{
    EXPECT_TRUE(f->SetMouseMode(1));
    EXPECT_EQ(f->state.mouseMode, 1);
    f->UpdateMouseCursor(50, 50);
    EXPECT_EQ(box->Pointer(), EPlotPointer::Hand);
    EXPECT_TRUE(f->SetMouseMode(-1));
    EXPECT_EQ(f->state.mouseMode, 0);
    f->UpdateMouseCursor(50, 50);
    EXPECT_EQ(box->Pointer(), EPlotPointer::Arrow);
    EXPECT_TRUE(f->SetMouseMode(-1));
    EXPECT_EQ(f->state.mouseMode, 1);
    EXPECT_TRUE(f->SetMouseMode(0));
    EXPECT_EQ(f->state.mouseMode, 0);

    // Shift held: the hand; while panning, the closed hand.
    EXPECT_TRUE(f->FormKeyEvent(TPlotKeyEvent{Qt::Key_Shift, Qt::ShiftModifier, true, false}));
    EXPECT_TRUE(f->state.shiftDown);
    f->UpdateMouseCursor(50, 50);
    EXPECT_EQ(box->Pointer(), EPlotPointer::Hand);
    QTest::mousePress(box, Qt::LeftButton, Qt::ShiftModifier, QPoint(50, 50));
    EXPECT_EQ(box->Pointer(), EPlotPointer::Grab);
    QTest::mouseRelease(box, Qt::LeftButton, Qt::ShiftModifier, QPoint(50, 50));
    EXPECT_EQ(box->Pointer(), EPlotPointer::Hand);
    EXPECT_TRUE(f->FormKeyEvent(TPlotKeyEvent{Qt::Key_Shift, Qt::NoModifier, false, false}));
    EXPECT_FALSE(f->state.shiftDown);
    EXPECT_FALSE(f->FormKeyEvent(TPlotKeyEvent{Qt::Key_A, Qt::ShiftModifier, true, false}));
    EXPECT_TRUE(f->state.shiftDown);
    // The key reaches the form through the paint box as well.
    QTest::keyRelease(box, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_FALSE(f->state.shiftDown);
}

// ---------------------------------------------------------------------------
// Commands and pictures
// ---------------------------------------------------------------------------

TEST_F(SmithMouseTest, ZoomResetAndFitCommands)
{
    f->state.x = 0.2;
    for (int i = 0; i < 20; ++i)
        f->Zoom(true);
    EXPECT_EQ(f->state.scale, 0.01);
    EXPECT_EQ(f->state.x, 0.2);
    for (int i = 0; i < 20; ++i)
        f->Zoom(false);
    EXPECT_EQ(f->state.scale, 20);
    EXPECT_EQ(notify.smithEdits, 40);
    f->ResetView();
    EXPECT_EQ(f->state.scale, 1);
    EXPECT_EQ(f->state.x, 0);

    // An empty chart cannot be fitted.
    notify.smithEdits = 0;
    f->FitScreen();
    EXPECT_EQ(f->state.scale, 1);
    EXPECT_EQ(notify.smithEdits, 0);

    AddData(f, {{0, 0}, {0.5, 0.5}});
    f->FormPaint();
    f->FitScreen();
    EXPECT_NEAR(f->state.x, 0.25, 1e-9);
    EXPECT_NEAR(f->state.y, -0.25, 1e-9);
    EXPECT_NEAR(f->state.scale, 0.25, 1e-9);
    EXPECT_EQ(notify.smithEdits, 1);
    // The fitted chart shows both points in the paint box.
    for (auto g : {std::complex<double>(0, 0), std::complex<double>(0.5, 0.5)}) {
        const TPoint p = f->GammaToPixel(g.real(), g.imag());
        EXPECT_TRUE(f->ClientRect().ContainsInclusive(p.x, p.y));
    }
}

TEST_F(SmithMouseTest, PicturesShowTheDocument)
{
    AddData(f, {0, 0.5});
    f->FormPaint();
    const TColor trace = RGBColor(0x12, 0x34, 0xEE);
    EXPECT_EQ(box->Canvas().GetPixel(220, 100), trace);  // G = 0 to 0.5: (200, 100) to (245, 100)

    QImage picture;
    f->RenderToBitmap(picture);
    ASSERT_EQ(picture.size(), QSize(400, 200));
    EXPECT_EQ(picture.pixel(220, 100), qRgb(0x12, 0x34, 0xEE));
    for (QPoint corner : {QPoint(0, 0), QPoint(399, 0), QPoint(399, 199), QPoint(0, 199)})
        EXPECT_EQ(picture.pixel(corner), qRgb(0, 0, 0));

    // The document's repaint pass leaves a window alone while it is dragged.
    QTest::mousePress(box, Qt::LeftButton, Qt::ShiftModifier, QPoint(200, 100));
    EXPECT_TRUE(f->IsDragging());
    doc->dataSets->Get(0)->selected = false;
    f->state.dataMode = 0;
    doc->RepaintWindows(false);
    EXPECT_EQ(box->Canvas().GetPixel(220, 100), trace);
    QTest::mouseRelease(box, Qt::LeftButton, Qt::ShiftModifier, QPoint(200, 100));
    doc->RepaintWindows(false);
    EXPECT_NE(box->Canvas().GetPixel(220, 100), trace);
}

} // namespace
