// The Run window's state: defaults, the "Run" element of the document file
// both ways (with values outside their range), window placement, closing
// and activation.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

#include "common/Recorders.h"
#include "foundation/XmlNode.h"
#include "views/RunWinCursor.h"
#include "views/WindowPlacement.h"
#include "RunWinFixture.h"

namespace {

// Stores a window's "Run" element into a fresh tree.
std::unique_ptr<CXMLNode> Store(TRunWinForm& form)
{
    // Setting storing before the call makes Xchg write the form's state into the node; the EXPECT
    // inside reports a failed store against the calling test, and the node is returned either way.
    auto node = std::make_unique<CXMLNode>("Run");
    node->storing = true;
    EXPECT_TRUE(form.Xchg(node.get()));
    return node;
}

// A tree ready for reading, from attributes set on its children.
std::unique_ptr<CXMLNode> ForReading(std::unique_ptr<CXMLNode> node)
{
    // Clearing storing turns the same Xchg call into a read of the node's children; ownership goes
    // in and comes back, so callers write node = ForReading(std::move(node)).
    node->storing = false;
    return node;
}

// Returns null when either the child element or its attribute is absent, so one call covers both
// lookups.
const std::string* Attr(CXMLNode* node, const char* child, const char* name)
{
    CXMLNode* c = node->FindChild(child);
    return c ? c->FindAttr(name) : nullptr;
}

} // namespace

using RunWinModel = RunWinFixture;

TEST_F(RunWinModel, NewWindowDefaults)
{
    const SRunView& v = View();
    EXPECT_EQ(v.left, 0);
    EXPECT_EQ(v.right, 100);
    EXPECT_TRUE(v.line);
    EXPECT_FALSE(v.points);
    EXPECT_EQ(v.dataMode, 2);
    EXPECT_EQ(v.vertMode, 1);
    EXPECT_EQ(v.runMode, 0);
    EXPECT_FALSE(v.cursorVisible);
    EXPECT_EQ(v.cursorTime, 50);
    // The default table font follows g_CursorFont.Size rather than a fixed number, so this check
    // holds whatever that font is set to.
    EXPECT_EQ(v.tableFontSize, g_CursorFont.Size);
    EXPECT_TRUE(v.legendVisible);
    EXPECT_EQ(v.legendX, 0.95);
    EXPECT_EQ(v.legendY, 0.05);
    EXPECT_EQ(v.mouseMode, 0);
    EXPECT_EQ(v.drag, kRunDragNone);
    // The record and the trace list know the form; the table is hidden.
    CWin* win = doc->wins->Get(0);
    // Both sides are compared as IDocWindow pointers, the type the window record and the trace
    // list hold.
    EXPECT_EQ(win->form, static_cast<IDocWindow*>(form.data()));
    EXPECT_EQ(form->Traces()->timeView, static_cast<IDocWindow*>(form.data()));
    EXPECT_EQ(form->Traces()->doc, doc.get());
    EXPECT_EQ(form->Kind(), kWinRun);
    EXPECT_TRUE(form->TablePanel()->isHidden());
    EXPECT_EQ(form->windowTitle().toStdString(), "T - Run1");
    EXPECT_GE(form->minimumWidth(), 150);
    EXPECT_GE(form->minimumHeight(), 150);
}

TEST_F(RunWinModel, RunElementRoundTripKeepsEveryField)
{
    AddTrace(QV, f1);
    AddTrace(QI, f2, false)->label = "probe current";
    SRunView& v = View();
    v.points = true;
    v.line = false;
    v.dataMode = 1;
    v.vertMode = 0;
    v.runMode = 3;
    v.cursorTime = 12.5;
    v.left = -3.25;
    v.right = 1234.5;
    v.cursorVisible = true;
    v.tableFontSize = 17;
    v.legendVisible = false;
    v.legendX = 0.5;
    v.legendY = 0.25;
    form->CursorGrid()->SetColWidth(0, 50);
    form->CursorGrid()->SetColWidth(1, 60);
    form->CursorGrid()->SetColWidth(2, 70);
    // Size and position are set before storing so the Window element carries them; 420 is then
    // checked as stored text and again after reading.
    form->resize(420, 380);
    form->move(30, 40);
    auto stored = Store(*form);

    // The element as the file holds it.
    EXPECT_EQ(*Attr(stored.get(), "Screen", "data_mode"), "1");
    EXPECT_EQ(*Attr(stored.get(), "Screen", "points"), "true");
    // The stored table height is 200 although the table panel is still hidden: setting
    // cursorVisible alone does not lay the table out.
    EXPECT_EQ(*Attr(stored.get(), "Cursor", "height"), "200");
    EXPECT_EQ(*Attr(stored.get(), "Window", "state"), "0");
    EXPECT_EQ(*Attr(stored.get(), "Window", "width"), "420");
    ASSERT_NE(stored->FindChild("Traces"), nullptr);
    EXPECT_EQ(stored->FindChild("Traces")->ChildCount(), 2);

    // Through text, as a file would carry it.
    std::string text;
    // Printing and parsing again checks that every attribute survives the text form, not only the
    // tree in memory.
    stored->Print(text);
    CXMLNode parsed;
    parsed.ParseElement(text, 1);
    // Set explicitly so that Xchg reads the parsed tree.
    parsed.storing = false;

    // A second window of the same document receives the values, so each check below can only pass
    // through the stored text.
    CWin* win2 = doc->OpenWindow(kWinRun, false);
    auto* other = static_cast<TRunWinForm*>(win2->form);
    ASSERT_TRUE(other->Xchg(&parsed));
    const SRunView& r = other->View();
    EXPECT_TRUE(r.points);
    EXPECT_FALSE(r.line);
    EXPECT_EQ(r.dataMode, 1);
    EXPECT_EQ(r.vertMode, 0);
    EXPECT_EQ(r.runMode, 3);
    EXPECT_EQ(r.cursorTime, 12.5);
    EXPECT_EQ(r.left, -3.25);
    EXPECT_EQ(r.right, 1234.5);
    EXPECT_TRUE(r.cursorVisible);
    EXPECT_EQ(r.tableFontSize, 17);
    EXPECT_FALSE(r.legendVisible);
    EXPECT_EQ(r.legendX, 0.5);
    EXPECT_EQ(r.legendY, 0.25);
    EXPECT_EQ(other->TableHeight(), 200);
    EXPECT_EQ(other->CursorGrid()->ColWidth(0), 50);
    EXPECT_EQ(other->CursorGrid()->ColWidth(1), 60);
    EXPECT_EQ(other->CursorGrid()->ColWidth(2), 70);
    EXPECT_EQ(other->width(), 420);
    EXPECT_EQ(other->height(), 380);
    ASSERT_EQ(other->Traces()->Count(), 2);
    EXPECT_EQ(other->Traces()->Get(1)->label, "probe current");
    // The second trace was added with false as AddTrace's third argument and reads back
    // unselected.
    EXPECT_FALSE(other->Traces()->Get(1)->selected);

    // Reading changes nothing on the screen by itself: the window list lays
    // the table out afterwards.
    EXPECT_TRUE(other->TablePanel()->isHidden());
    other->AfterRead();
    EXPECT_FALSE(other->TablePanel()->isHidden());
    // The row height here is twice the table font size: 17 gives 34, as the clamped 40 gives 80 in
    // the out-of-range test.
    EXPECT_EQ(other->CursorGrid()->RowHeight(), 34);
}

// Each case opens its own window, so a value left over from an earlier case cannot hide a reset;
// every check compares with what a fresh window holds.
TEST_F(RunWinModel, MissingPartsKeepCurrentValues)
{
    struct Case {
        const char* name;
        const char* child; // the one child present (with no attribute), or null
    };
    for (const Case& c : {Case{"empty Run element", nullptr}, Case{"Screen without attributes", "Screen"},
                          Case{"Cursor without attributes", "Cursor"}, Case{"Legend only", "Legend"},
                          Case{"unknown child", "Other"}}) {
        SCOPED_TRACE(c.name);
        CWin* win = doc->OpenWindow(kWinRun, false);
        auto* f = static_cast<TRunWinForm*>(win->form);
        // A value other than the default, so that a read which fell back to defaults would show
        // here.
        f->View().left = 7; // a value that must stay
        auto node = std::make_unique<CXMLNode>("Run");
        if (c.child)
            node->AddChild(c.child);
        node = ForReading(std::move(node));
        EXPECT_TRUE(f->Xchg(node.get()));
        EXPECT_EQ(f->View().left, 7);
        EXPECT_EQ(f->View().right, 100);
        EXPECT_FALSE(f->View().cursorVisible);
        EXPECT_EQ(f->TableHeight(), 200);
        // 186 is the width column 1 has in a new window; it must survive an element that names no
        // columns.
        EXPECT_EQ(f->CursorGrid()->ColWidth(1), 186);
        EXPECT_TRUE(f->View().legendVisible);
        EXPECT_EQ(f->Traces()->Count(), 0);
    }
    // A null node fails the exchange and leaves the view as it was.
    EXPECT_FALSE(form->Xchg(nullptr));
    EXPECT_EQ(View().right, 100);
}

// Raw values are kept in the fields and stored back as read; only the accessors (DataMode,
// VertMode, RunMode, TableFontSize, LegendX, ViewLeft, ViewRight) bound them for use.
TEST_F(RunWinModel, ValuesOutsideTheirRangeAreUsedSoundlyAndStoredUnchanged)
{
    auto node = std::make_unique<CXMLNode>("Run");
    CXMLNode* screen = node->AddChild("Screen");
    screen->SetAttr("data_mode", 7);
    screen->SetAttr("vert_mode", -3);
    screen->SetAttr("run_mode", 9);
    screen->SetAttr("left", std::string("nan"));
    screen->SetAttr("right", std::string("1e400"));
    CXMLNode* cursor = node->AddChild("Cursor");
    cursor->SetAttr("visible", true);
    cursor->SetAttr("height", 100000);
    cursor->SetAttr("col0", -5);
    cursor->SetAttr("col1", 99999);
    cursor->SetAttr("font", 1000);
    CXMLNode* legend = node->AddChild("Legend");
    legend->SetAttr("x", std::string("inf"));
    node = ForReading(std::move(node));
    ASSERT_TRUE(form->Xchg(node.get()));

    const SRunView& v = View();
    EXPECT_EQ(v.dataMode, 7);
    // The field keeps 7 while DataMode() gives the default 2; likewise vert_mode -3 gives 1,
    // run_mode 9 gives 0 and font 1000 gives 40.
    EXPECT_EQ(v.DataMode(), 2);
    EXPECT_EQ(v.VertMode(), 1);
    EXPECT_EQ(v.RunMode(), 0);
    EXPECT_EQ(v.TableFontSize(), 40);
    EXPECT_EQ(v.LegendX(), 0.95);
    // A left of NaN and a right of 1e400 are not used: the view falls back to its default 0 to
    // 100.
    EXPECT_EQ(v.ViewLeft(), 0);
    EXPECT_EQ(v.ViewRight(), 100);
    // The grid keeps the raw widths (col0 is stored back as -5); SoundColumnWidth bounds them when
    // used: -5 gives 1 and 99999 gives 4096.
    EXPECT_EQ(SoundColumnWidth(form->CursorGrid()->ColWidth(0)), 1);
    EXPECT_EQ(SoundColumnWidth(form->CursorGrid()->ColWidth(1)), 4096);

    // The window still lays out, paints and follows a run within bounds.
    AddTrace(QV, f1);
    AddSeries(AddSet("A", true), f1, {{1, 2}, {3, 4}});
    form->AfterRead();
    ShowAt(400, 400);
    // Even with a stored table height of 100000 the plot keeps at least 50 px and the table stays
    // within the 400-px window.
    EXPECT_GE(form->PaintBox()->height(), 50);
    EXPECT_LE(form->TablePanel()->height(), 400);
    EXPECT_EQ(form->CursorGrid()->RowHeight(), 80);
    // A run time far beyond the data with an out-of-range run mode must pass without failing;
    // nothing is checked afterwards.
    form->FollowRun(1e9);

    // Stored back as read.
    auto again = Store(*form);
    EXPECT_EQ(*Attr(again.get(), "Screen", "data_mode"), "7");
    EXPECT_EQ(*Attr(again.get(), "Screen", "vert_mode"), "-3");
    EXPECT_EQ(*Attr(again.get(), "Screen", "run_mode"), "9");
    EXPECT_EQ(*Attr(again.get(), "Cursor", "height"), "100000");
    EXPECT_EQ(*Attr(again.get(), "Cursor", "col0"), "-5");
    EXPECT_EQ(*Attr(again.get(), "Cursor", "font"), "1000");
}

TEST_F(RunWinModel, MaximisedWindowStoresNoPositionAndReadsNone)
{
    // A maximised window stores state 2 and no geometry, since its position and size come from the
    // screen.
    form->setWindowState(Qt::WindowMaximized);
    auto stored = Store(*form);
    CXMLNode* window = stored->FindChild("Window");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(*window->FindAttr("state"), "2");
    for (const char* name : {"top", "left", "width", "height"})
        EXPECT_EQ(window->FindAttr(name), nullptr) << name;

    CWin* win2 = doc->OpenWindow(kWinRun, false);
    auto* other = static_cast<TRunWinForm*>(win2->form);
    // A known position, so the check below shows that top and left of 300 were not applied under
    // state 2.
    other->move(10, 20);
    auto node = std::make_unique<CXMLNode>("Run");
    CXMLNode* w = node->AddChild("Window");
    w->SetAttr("state", 2);
    w->SetAttr("top", 300);
    w->SetAttr("left", 300);
    node = ForReading(std::move(node));
    ASSERT_TRUE(other->Xchg(node.get()));
    EXPECT_TRUE(other->isMaximized());
    EXPECT_EQ(other->x(), 10);
    EXPECT_EQ(other->y(), 20);
}

// TRect takes left, top, right and bottom, as the cases show; a window is moved until at least 100
// px of it lie on the desktop on each axis, keeping its size. Below the bottom: top 5000 becomes
// 1080 - 100 = 980 and bottom 980 + 300. Right of the desktop: left becomes 1920 - 100 = 1820. A
// window already inside a wide two-monitor desktop stays put. With extreme values the width of 300
// and height of 10 are found without overflow, giving -200..100 and 980..990.
TEST(RunWinPlacement, StoredPositionIsPulledOntoTheDesktop)
{
    struct Case {
        const char* name;
        TRect window;
        TRect desktop;
        TRect expected;
    };
    const TRect hd{0, 0, 1920, 1080};
    const Case cases[] = {
        {"on the desktop", {100, 100, 500, 400}, hd, {100, 100, 500, 400}},
        {"below the bottom", {10, 5000, 410, 5300}, hd, {10, 980, 410, 1280}},
        {"above the top", {10, -900, 410, -600}, hd, {10, -200, 410, 100}},
        {"left of the desktop", {-900, 10, -100, 310}, hd, {-700, 10, 100, 310}},
        {"right of the desktop", {5000, 10, 5400, 310}, hd, {1820, 10, 2220, 310}},
        {"second monitor on the left", {-1500, 10, -1100, 310}, {-1920, 0, 1920, 1080}, {-1500, 10, -1100, 310}},
        {"extreme values", {INT_MIN, INT_MAX - 10, INT_MIN + 300, INT_MAX}, hd, {-200, 980, 100, 990}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PullOntoDesktop(c.window, c.desktop), c.expected);
    }
}

// The read size is bounded (a width of 1e9 to at most 16384, a height of 10 up to the 150-px
// minimum) and the position pulled onto the union of all screens, keeping 100 px visible as
// PullOntoDesktop does.
TEST_F(RunWinModel, ReadPositionStaysOnTheScreenAndSizeWithinReason)
{
    auto node = std::make_unique<CXMLNode>("Run");
    CXMLNode* w = node->AddChild("Window");
    w->SetAttr("state", 0);
    w->SetAttr("top", 50000);
    w->SetAttr("left", -50000);
    w->SetAttr("width", 1000000000);
    w->SetAttr("height", 10);
    node = ForReading(std::move(node));
    ASSERT_TRUE(form->Xchg(node.get()));
    // The union of every screen's geometry, the same desktop a multi-monitor position is checked
    // against.
    QRect desktop;
    for (const QScreen* s : QGuiApplication::screens())
        desktop = desktop.united(s->geometry());
    EXPECT_LE(form->width(), 16384);
    EXPECT_EQ(form->height(), 150);
    EXPECT_LE(form->y(), desktop.top() + desktop.height() - 100);
    EXPECT_GE(form->x() + form->width(), desktop.left() + 100);
}

// The last window of a running document refuses to close, shows one message and sends no closed
// notice; its record stays in the document's list.
TEST_F(RunWinModel, LastWindowOfARunningDocumentRefusesToClose)
{
    MessageRecorder messages;
    ViewNotifyRecorder notify;
    doc->running = true;
    ShowAt(300, 300);
    EXPECT_FALSE(form->close());
    ASSERT_FALSE(form.isNull());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Win(), doc->wins->Get(0));
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last().caption, "Close document");
    EXPECT_TRUE(notify.closed.empty());

    // One of two windows may close: it reports to the main window and lets
    // its record go.
    CWin* second = doc->OpenWindow(kWinRun, false);
    QPointer<TRunWinForm> other = static_cast<TRunWinForm*>(second->form);
    // The handler deletes the window record on notice, as the main window would; without it the
    // count below would stay at 2.
    notify.onClosed = [this](CWin* win) { doc->wins->Delete(doc->wins->IndexOf(win)); };
    EXPECT_TRUE(other->close());
    ASSERT_EQ(notify.closed.size(), 1u);
    EXPECT_EQ(notify.closed[0], second);
    EXPECT_EQ(doc->wins->Count(), 1);
    // The form is removed by a deferred delete, so the QPointer only becomes null once those are
    // run.
    FlushDeferredDeletes();
    EXPECT_TRUE(other.isNull());
    // Cleared so the last window is no longer held open by the rule checked above.
    doc->running = false;
}

TEST_F(RunWinModel, DeletedDocumentClosesItsWindowsWithoutReports)
{
    ViewNotifyRecorder notify;
    AddTrace(QV, f1);
    ShowAt(300, 300);
    // Resetting the document closes its windows without any closed notice, since there is no
    // document left to report for.
    doc.reset();
    FlushDeferredDeletes();
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(notify.closed.empty());
}

TEST_F(RunWinModel, DetachedWindowNeitherPaintsNorReports)
{
    ViewNotifyRecorder notify;
    ShowAt(200, 200);
    // After Detach the window keeps its picture but has no document: painting, zooming and
    // activation leave the frame and the active-window globals untouched, and it may always close.
    form->Detach();
    const QImage before = Box().Frame().copy();
    form->Repaint(true);
    form->HorZoom(true); // the view may change, the document is not reached
    EXPECT_EQ(Box().Frame(), before);
    EXPECT_EQ(form->Doc(), nullptr);
    EXPECT_TRUE(form->CloseQuery());
    form->FormActivate();
    EXPECT_EQ(g_ActiveForm, nullptr);
    EXPECT_TRUE(notify.activated.empty());
}

TEST_F(RunWinModel, ActivationPublishesTheWindow)
{
    ViewNotifyRecorder notify;
    // Activation sets the four active-window globals and sends one activated notice, one navigator
    // paint and one control update.
    form->FormActivate();
    EXPECT_EQ(g_ActiveForm, static_cast<IDocWindow*>(form.data()));
    EXPECT_EQ(g_ActiveWin, doc->wins->Get(0));
    EXPECT_EQ(g_ActiveDoc, doc.get());
    EXPECT_EQ(g_ActiveKind, kWinRun);
    ASSERT_EQ(notify.activated.size(), 1u);
    EXPECT_EQ(notify.navPaints, 1);
    EXPECT_EQ(notify.controlUpdates, 1);
    // A window that goes away takes its active-window values with it.
    doc.reset();
    FlushDeferredDeletes();
    EXPECT_EQ(g_ActiveForm, nullptr);
    EXPECT_EQ(g_ActiveKind, kWinNone);
}

TEST_F(RunWinModel, DraggingTheHandleResizesTheTableWithinLimits)
{
    ShowAt(400, 500);
    form->SetCursorVisible(true);
    QWidget* handle = form->TableSplitter();
    ASSERT_FALSE(handle->isHidden());
    // The plot gets what the 200-px table and the 6-px handle leave: 500 - 6 - 200 = 294.
    EXPECT_EQ(form->PaintBox()->height(), 500 - 6 - 200);
    // Sends a press, three moves and a release to the handle; each drag starts from the height the
    // previous one left.
    auto drag = [handle](int dy) {
        const QPointF local(10, 3);
        const QPointF global(100, 300);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &press);
        // Out and back on the way: only the distance from the press counts.
        for (int step : {dy / 2, 0, dy}) {
            QMouseEvent move(QEvent::MouseMove, local, global + QPointF(0, step), Qt::NoButton, Qt::LeftButton,
                             Qt::NoModifier);
            QApplication::sendEvent(handle, &move);
        }
        QMouseEvent release(QEvent::MouseButtonRelease, local, global + QPointF(0, dy), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(handle, &release);
    };
    struct Case {
        int dy;
        int table; // the table's height afterwards
    };
    // Up by 50; down to the table's minimum; up until the plot keeps 50 px.
    for (const Case& c : {Case{-50, 250}, Case{1000, 28}, Case{-2000, 500 - 6 - 50}}) {
        SCOPED_TRACE(c.dy);
        drag(c.dy);
        EXPECT_EQ(form->TableHeight(), c.table);
        EXPECT_EQ(form->TablePanel()->height(), c.table);
        EXPECT_EQ(form->PaintBox()->height(), 500 - 6 - c.table);
        // plotHeight is the paint box's height less a margin at top and bottom, never below 0.
        EXPECT_EQ(View().plotHeight, std::max(0, 500 - 6 - c.table - 2 * View().margin));
    }
    auto stored = Store(*form);
    // The table height reached by dragging is what the Cursor element stores.
    EXPECT_EQ(*Attr(stored.get(), "Cursor", "height"), std::to_string(500 - 6 - 50));
}

TEST_F(RunWinModel, ExportedImageHoldsPlotAndTableInOneFrame)
{
    AddTrace(QV, f1);
    AddSeries(AddSet("A", true), f1, {{10, 0}, {20, 10}});
    ShowAt(400, 400);
    // With the table hidden the export is the window's full 400 x 400.
    const QImage plain = form->RenderToImage();
    EXPECT_EQ(plain.size(), QSize(400, 400));

    form->SetCursorVisible(true);
    const int plotH = form->PaintBox()->height();
    const int tableH = form->TablePanel()->height();
    const QImage image = form->RenderToImage();
    // With the table shown the image holds the plot and the table but not the 6-px handle between
    // them.
    ASSERT_EQ(image.size(), QSize(400, plotH + tableH));
    const QRgb black = qRgb(0, 0, 0);
    // The four corners, the top middle and both sides just below the plot lie on one black 1-px
    // frame around the whole image; masking with 0xFFFFFF ignores alpha.
    for (QPoint p : {QPoint(0, 0), QPoint(399, 0), QPoint(399, image.height() - 1), QPoint(0, image.height() - 1),
                     QPoint(200, 0), QPoint(0, plotH + 5), QPoint(399, plotH + 5)})
        EXPECT_EQ(image.pixel(p) & 0xFFFFFF, black & 0xFFFFFF) << p.x() << "," << p.y();
    // The table part shows the header's button-face cells.
    bool headerSeen = false;
    // Row plotH + 3 lies in the table's header; a pixel that differs from the same column in the
    // plot area shows header cells were drawn.
    for (int x = 2; x < 100 && !headerSeen; ++x)
        headerSeen = image.pixel(x, plotH + 3) != image.pixel(x, 5);
    EXPECT_TRUE(headerSeen);
}
