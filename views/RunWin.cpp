#include "views/RunWin.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include "data/DataSets.h"
#include "data/DataStore.h"
#include "document/Doc.h"
#include "document/Preferences.h"
#include "document/Traces.h"
#include "document/Wins.h"
#include "foundation/XmlNode.h"
#include "platform/qt/QtSeams.h"
#include "views/PlotFrame.h"
#include "views/PlotUtils.h"
#include "views/RunWinCursor.h"
#include "views/ViewFonts.h"
#include "views/ViewNotify.h"
#include "views/WindowPlacement.h"

// ---------------------------------------------------------------------------
// View logic
// ---------------------------------------------------------------------------

namespace {

constexpr double kBoundLimit = 1e20;

template <class F>
void ForScaledTraces(SRunView& view, F&& f)
{
    if (!view.traces)
        return;
    for (int k = 0; k < view.traces->Count(); ++k) {
        CTrace* tr = view.traces->Get(k);
        if (view.ScalesTrace(tr))
            f(*tr);
    }
}

} // namespace

bool InViewBounds(double a, double b)
{
    return a > -kBoundLimit && a < kBoundLimit && b > -kBoundLimit && b < kBoundLimit;
}

bool SetViewBounds(double* a, double* b, double na, double nb)
{
    if (!InViewBounds(na, nb))
        return false;
    *a = na;
    *b = nb;
    return true;
}

void RunHorZoom(SRunView& view, bool in)
{
    double nl, nr;
    if (in) {
        const double q = (view.right - view.left) / 4;
        nl = view.left + q;
        nr = view.right - q;
    } else {
        const double c = (view.left + view.right) / 2;
        double h = view.right - view.left;
        if (c - h < -kBoundLimit)
            h = c + kBoundLimit;
        if (c + h > kBoundLimit)
            h = kBoundLimit - c;
        nl = c - h;
        nr = c + h;
        // A centre outside the limits (typed bounds) would turn the axis
        // over: such a zoom changes nothing.
        if (!(nl < nr))
            return;
    }
    if (std::isfinite(nl) && std::isfinite(nr)) {
        view.left = nl;
        view.right = nr;
    }
}

bool RunHorFit(SRunView& view)
{
    if (!view.doc || !view.doc->dataSets || !view.traces)
        return false;
    double tmin = 1e99;
    double tmax = -1e99;
    const CDataSets& sets = *view.doc->dataSets;
    for (int s = 0; s < sets.Count(); ++s) {
        const CDataSet* set = sets.Get(s);
        if (view.DataMode() == 0 && !set->selected)
            continue;
        for (int k = 0; k < view.traces->Count(); ++k) {
            const CData* data = set->FindByFreq(view.traces->Get(k)->freq.get());
            if (!data || data->Count() == 0)
                continue;
            tmin = std::min(tmin, data->GetRecord(0)->t);
            tmax = std::max(tmax, data->GetRecord(data->Count() - 1)->t);
        }
    }
    if (tmax < tmin)
        return false;
    double lo = tmin, hi = tmax;
    if (tmax == tmin) {
        lo = tmin - 1;
        hi = tmax + 1;
    }
    const double m = (hi - lo) * 0.01;
    // Times that are not sound (a file can hold anything) leave the axis.
    return SetViewBounds(&view.left, &view.right, lo - m, hi + m);
}

void RunVertZoom(SRunView& view, bool in)
{
    ForScaledTraces(view, [in](CTrace& tr) {
        const double q = (tr.top - tr.bot) / 4;
        if (in)
            SetViewBounds(&tr.top, &tr.bot, tr.top - q, tr.bot + q);
        else
            SetViewBounds(&tr.top, &tr.bot, tr.top + q, tr.bot - q);
    });
}

bool RunVertFit(SRunView& view)
{
    if (!view.traces || !view.traces->drawnValid)
        return false;
    CTraces& traces = *view.traces;
    const bool all = view.VertMode() == 1;
    for (int k = 0; k < traces.Count(); ++k) {
        CTrace& tr = *traces.Get(k);
        double fTop, fBottom;
        if (all) {
            fTop = traces.drawnTop;
            fBottom = traces.drawnBottom;
        } else {
            if (!tr.selected || !tr.rangeValid)
                continue;
            fTop = tr.yMin;
            fBottom = tr.yMax;
        }
        const double s = tr.top - tr.bot;
        if (s == 0)
            continue;
        double nt = tr.top - s * fTop;
        if (std::fabs(nt) < std::fabs(tr.top) * 1e-12)
            nt = 0;
        double nb = tr.bot + (1 - fBottom) * s;
        if (std::fabs(nb) < std::fabs(tr.bot) * 1e-12)
            nb = 0;
        if (std::fabs(nt - nb) < 1e-12) {
            nt += 1e-9;
            nb -= 1e-9;
        }
        if (std::isfinite(nt) && std::isfinite(nb)) {
            tr.top = nt;
            tr.bot = nb;
        }
    }
    return true;
}

void RunVertHome(SRunView& view)
{
    ForScaledTraces(view, [](CTrace& tr) {
        tr.top = 100;
        tr.bot = -100;
    });
}

void RunPanStep(SRunView& view, int x, int y, int width)
{
    const int w = std::max(1, width);
    const double dt = (view.right - view.left) * (static_cast<double>(view.dragLast.x) - x) / w;
    SetViewBounds(&view.left, &view.right, view.left + dt, view.right + dt);
    if (view.plotHeight > 0) {
        const double dy = static_cast<double>(view.dragLast.y) - y;
        ForScaledTraces(view, [&](CTrace& tr) {
            const double dv = (tr.top - tr.bot) * dy / view.plotHeight;
            SetViewBounds(&tr.top, &tr.bot, tr.top - dv, tr.bot - dv);
        });
    }
}

int RunBandMode(const SRunView& view, int x, int y)
{
    const std::int64_t dx = static_cast<std::int64_t>(x) - view.dragStart.x;
    const std::int64_t dy = static_cast<std::int64_t>(y) - view.dragStart.y;
    int mode = 0;
    if (std::llabs(dx) >= 8)
        mode |= 1;
    if (std::llabs(dy) >= 8)
        mode |= 2;
    return mode;
}

void RunApplyBand(SRunView& view, int width)
{
    const TRect band = view.bandRect;
    if (view.bandMode & 1) {
        const double nr = view.XToTime(band.right, width);
        const double nl = view.XToTime(band.left, width);
        view.right = nr;
        view.left = nl;
    }
    if ((view.bandMode & 2) && band.bottom - band.top >= 1 && view.plotHeight > 0) {
        const double fTop = (static_cast<double>(band.top) - view.margin) / view.plotHeight;
        const double fBottom = (static_cast<double>(band.bottom) - view.margin) / view.plotHeight;
        ForScaledTraces(view, [&](CTrace& tr) {
            const double t = tr.top;
            const double b = tr.bot;
            tr.top = t + (b - t) * fTop;
            tr.bot = t + (b - t) * fBottom;
        });
    }
}

void RunWheelStep(SRunView& view, bool up, bool ctrl, bool shift, int x, int y, int width)
{
    if (ctrl && shift) {
        ForScaledTraces(view, [up](CTrace& tr) {
            const double q = (tr.top - tr.bot) * 0.05;
            if (up)
                SetViewBounds(&tr.top, &tr.bot, tr.top + q, tr.bot + q);
            else
                SetViewBounds(&tr.top, &tr.bot, tr.top - q, tr.bot - q);
        });
    } else if (ctrl) {
        if (view.plotHeight <= 0)
            return;
        const double f = up ? 0.4 : -0.4;
        const double frac = (static_cast<double>(y) - view.margin) / view.plotHeight;
        ForScaledTraces(view, [&](CTrace& tr) {
            const double vm = tr.top + (tr.bot - tr.top) * frac;
            SetViewBounds(&tr.top, &tr.bot, tr.top - (vm - tr.top) * f, tr.bot - (vm - tr.bot) * f);
        });
    } else if (shift) {
        const double q = (view.right - view.left) * 0.05;
        if (up)
            SetViewBounds(&view.left, &view.right, view.left + q, view.right + q);
        else
            SetViewBounds(&view.left, &view.right, view.left - q, view.right - q);
    } else {
        const double tm = view.XToTime(x, width);
        const double f = up ? 0.4 : -0.4;
        SetViewBounds(&view.left, &view.right, view.left - (tm - view.left) * f, view.right - (tm - view.right) * f);
    }
}

void RunRecentre(SRunView& view, int x, int y, int width)
{
    const double tc = view.XToTime(x, width);
    const double tm = view.XToTime(50, 100);
    SetViewBounds(&view.left, &view.right, view.left + (tc - tm), view.right + (tc - tm));
    if (view.plotHeight > 0 && view.traces) {
        const double off = static_cast<double>(static_cast<std::int64_t>(y) - view.plotHeight / 2 - view.margin);
        for (int k = 0; k < view.traces->Count(); ++k) {
            CTrace& tr = *view.traces->Get(k);
            const double d = (tr.bot - tr.top) * off / view.plotHeight;
            SetViewBounds(&tr.top, &tr.bot, tr.top + d, tr.bot + d);
        }
    }
}

void RunFollow(SRunView& view, double tNow)
{
    if (!(view.right < tNow))
        return;
    const double span = view.right - view.left;
    double nl = view.left, nr = view.right;
    switch (view.RunMode()) {
    case 0: // Zoom: the left edge stays
        nr = tNow + 0.01 * span;
        break;
    case 1: // Scroll: the span stays
        nr = tNow + 0.01 * span;
        nl = nr - span;
        break;
    case 2: // Scope: one page on
        nl = view.left + span;
        nr = view.right + span;
        break;
    default: // Continuous
        return;
    }
    if (std::isfinite(nl) && std::isfinite(nr)) {
        view.left = nl;
        view.right = nr;
    }
}

// ---------------------------------------------------------------------------
// The form
// ---------------------------------------------------------------------------

namespace {

// The 6-px handle between the plot and the cursor table: dragging it moves
// the table's top edge.
class TSplitterHandle : public QWidget {
public:
    explicit TSplitterHandle(QWidget* parent) : QWidget(parent)
    {
        setCursor(Qt::SplitVCursor);
        setAutoFillBackground(true);
    }
    // A drag begins; then dy: pixels moved since the press, done: the
    // button was released.
    std::function<void()> onPress;
    std::function<void(int dy, bool done)> onDrag;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() != Qt::LeftButton)
            return;
        m_pressY = static_cast<int>(e->globalPosition().y());
        m_dragging = true;
        if (onPress)
            onPress();
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (m_dragging && onDrag)
            onDrag(static_cast<int>(e->globalPosition().y()) - m_pressY, false);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (!m_dragging || e->button() != Qt::LeftButton)
            return;
        m_dragging = false;
        if (onDrag)
            onDrag(static_cast<int>(e->globalPosition().y()) - m_pressY, true);
    }

private:
    int m_pressY = 0;
    bool m_dragging = false;
};

constexpr int kHandleHeight = 6;
constexpr int kMinTableHeight = 28;
constexpr int kMinPlotHeight = 50;
constexpr int kMaxTableHeight = 4096;
// At most this many wheel steps are taken from one event.
constexpr int kMaxWheelSteps = 20;

QColor ToQColor(TColor c) { return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c)); }

// Whether (x, y) lies on the legend as last drawn (edges included); a legend
// that was never drawn has no area.
bool InLegend(const SRunView& v, int x, int y)
{
    return !v.legendRect.IsEmpty() && v.legendRect.ContainsInclusive(x, y);
}

} // namespace

TRunWinForm::TRunWinForm(CWin* win, QWidget* parent) : QWidget(parent), m_win(win)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Run"));
    setMinimumSize(150, 150);
    TFont formFont;
    formFont.Name = "Tahoma";
    formFont.Size = 8;
    setFont(ToQFont(formFont));

    if (m_win) {
        m_win->form = this;
        m_view.doc = m_win->doc;
    }
    // The trace list takes the record's form as its Run view: made after
    // the form is in the record.
    m_traces = std::make_unique<CTraces>(m_win);
    m_view.traces = m_traces.get();
    m_view.left = 0;
    m_view.right = 100;
    m_view.line = true;
    m_view.points = false;
    m_view.dataMode = 2;
    m_view.vertMode = 1;
    m_view.runMode = 0;
    m_view.cursorTime = (m_view.left + m_view.right) / 2;
    m_view.tableFontSize = g_CursorFont.Size;
    m_view.mouseMode = 0;
    m_view.shiftDown = false;
    m_view.legendVisible = true;
    m_view.legendX = 0.95;
    m_view.legendY = 0.05;
    m_view.skipMouseDown = false;
    m_view.drag = kRunDragNone;

    m_paintBox = new TPlotFrame(this);
    auto* handle = new TSplitterHandle(this);
    handle->onPress = [this] { m_dragTableHeight = std::clamp(m_tableHeight, kMinTableHeight, kMaxTableHeight); };
    handle->onDrag = [this](int dy, bool done) { SplitterDragged(dy, done); };
    m_splitter = handle;
    m_tablePanel = new QWidget(this);
    m_tablePanel->setMinimumHeight(kMinTableHeight);
    auto* panelLayout = new QVBoxLayout(m_tablePanel);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    m_grid = new TCursorGrid(m_tablePanel);
    m_grid->SetView(&m_view);
    panelLayout->addWidget(m_grid);

    m_paintBox->onRender = [this] { RenderFrame(); };
    m_paintBox->onMouseDown = [this](const TPlotMouseEvent& e) { PaintBoxMouseDown(e); };
    m_paintBox->onMouseMove = [this](const TPlotMouseEvent& e) { PaintBoxMouseMove(e); };
    m_paintBox->onMouseUp = [this](const TPlotMouseEvent& e) { PaintBoxMouseUp(e); };
    m_paintBox->onDoubleClick = [this](const TPlotMouseEvent& e) { PaintBoxDblClick(e); };
    m_paintBox->onWheel = [this](const TPlotWheelEvent& e) { return FormMouseWheel(e); };
    m_paintBox->onKey = [this](const TPlotKeyEvent& e) { return FormKeyEvent(e); };

    UpdateTableLayout();
}

TRunWinForm::~TRunWinForm()
{
    m_paintBox->ClearHandlers();
    m_grid->SetView(nullptr);
    if (m_win && m_busySet && m_view.doc)
        m_view.doc->busy = false;
    // Freed while still attached (not through a close): the record must not
    // keep a window that is gone.
    if (m_win && m_win->form == static_cast<IDocWindow*>(this))
        m_win->form = nullptr;
    // No active-window value may name a window that is gone.
    if (g_ActiveForm == this) {
        g_ActiveForm = nullptr;
        g_ActiveWin = nullptr;
        g_ActiveKind = kWinNone;
    }
}

int TRunWinForm::PaintWidth() const { return m_paintBox->width(); }
int TRunWinForm::PaintHeight() const { return m_paintBox->height(); }

void TRunWinForm::SetCaption(const std::string& caption) { setWindowTitle(QStringFromBytes(caption)); }

// ---- life ------------------------------------------------------------------

void TRunWinForm::Detach()
{
    m_win = nullptr;
    m_view.doc = nullptr;
    m_traces->doc = nullptr;
    m_busySet = false;
}

void TRunWinForm::Close()
{
    Detach();
    QWidget* host = HostFrame(this);
    if (host != this) {
        host->setAttribute(Qt::WA_DeleteOnClose);
        host->close();
    } else {
        close();
    }
}

bool TRunWinForm::CloseQuery()
{
    if (!m_win || !m_win->doc)
        return true;
    return m_win->doc->CanCloseWindow();
}

void TRunWinForm::closeEvent(QCloseEvent* event)
{
    if (m_win) {
        if (!CloseQuery()) {
            event->ignore();
            return;
        }
        CWin* win = m_win;
        if (m_busySet && m_view.doc)
            m_view.doc->busy = false;
        // The main window removes the record (and may close the document,
        // which lets this window go): nothing of either is touched after.
        Detach();
        if (win->doc)
            ViewNotify().WindowClosed(win);
    }
    event->accept();
}

void TRunWinForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void TRunWinForm::keyPressEvent(QKeyEvent* event)
{
    TPlotKeyEvent e;
    e.key = event->key();
    e.modifiers = event->modifiers();
    e.down = true;
    e.autoRepeat = event->isAutoRepeat();
    FormKeyEvent(e);
    QWidget::keyPressEvent(event);
}

void TRunWinForm::keyReleaseEvent(QKeyEvent* event)
{
    TPlotKeyEvent e;
    e.key = event->key();
    e.modifiers = event->modifiers();
    e.down = false;
    e.autoRepeat = event->isAutoRepeat();
    FormKeyEvent(e);
    QWidget::keyReleaseEvent(event);
}

void TRunWinForm::FormActivate()
{
    if (!m_win)
        return;
    g_ActiveWin = m_win;
    g_ActiveDoc = m_view.doc;
    g_ActiveForm = this;
    g_ActiveKind = kWinRun;
    Repaint();
    RefreshCursorTable();
    ViewNotify().WindowActivated(m_win);
    ViewNotify().PaintNavigationBar();
    ViewNotify().UpdateForActiveWindow();
}

// ---- paint -----------------------------------------------------------------

void TRunWinForm::Repaint(bool recalc)
{
    if (!m_win)
        return;
    if (recalc)
        RefreshCursorTable();
    Repaint();
}

void TRunWinForm::Repaint()
{
    if (!m_win || !m_view.doc)
        return;
    Layout();
    m_paintBox->Render();
}

void TRunWinForm::RenderFrame()
{
    if (!m_win || !m_view.doc || !m_traces->doc)
        return;
    const TColor bck = SchemeColor(ColorBck);
    if (bck != m_formColor) {
        m_formColor = bck;
        QPalette pal = palette();
        pal.setColor(QPalette::Window, ToQColor(bck));
        setPalette(pal);
    }
    TCanvas& canvas = m_paintBox->Canvas();
    DrawRunPlot(canvas, canvas.ClientRect(), m_view);
    if (m_view.cursorVisible)
        m_grid->viewport()->update();
}

QImage TRunWinForm::RenderToImage()
{
    Layout();
    const int w = PaintWidth();
    const int h = PaintHeight();
    const int th = m_view.cursorVisible ? m_tablePanel->height() : 0;
    QImage image(w, h + th, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    TCanvas canvas(image);
    try {
        DrawRunPlot(canvas, TRect{0, 0, w, h}, m_view);
    } catch (...) {
        // What was drawn so far is exported.
    }
    if (m_view.cursorVisible)
        m_grid->PaintTo(canvas, TRect{0, h, w, h + th});
    const int wb = image.width();
    const int hb = image.height();
    canvas.pen = TPen{clBlack, 1, TPenStyle::Solid, TPenMode::Copy};
    canvas.MoveTo(0, 0);
    canvas.LineTo(wb - 1, 0);
    canvas.LineTo(wb - 1, hb - 1);
    canvas.LineTo(0, hb - 1);
    canvas.LineTo(0, 0);
    return image;
}

void TRunWinForm::DrawXorCursor()
{
    TCanvas& canvas = m_paintBox->Canvas();
    DrawCursorLine(canvas, canvas.ClientRect(), m_view.cursorX);
    m_paintBox->update();
}

void TRunWinForm::DrawXorBand()
{
    TCanvas& canvas = m_paintBox->Canvas();
    DrawXorZoomBand(canvas, canvas.ClientRect(), m_view.dragStart, m_view.bandRect, m_view.bandMode);
    m_paintBox->update();
}

void TRunWinForm::DrawXorLegend()
{
    DrawXorRect(m_paintBox->Canvas(), m_view.legendRect);
    m_paintBox->update();
}

void TRunWinForm::AfterViewChange()
{
    Repaint();
    ViewNotify().UpdateScreenEdits();
}

// ---- layout and cursor table ------------------------------------------------

void TRunWinForm::Layout()
{
    const int w = width();
    const int h = height();
    if (!m_view.cursorVisible) {
        m_splitter->hide();
        m_tablePanel->hide();
        m_paintBox->setGeometry(0, 0, w, h);
        return;
    }
    int th = std::clamp(m_tableHeight, kMinTableHeight, kMaxTableHeight);
    th = std::min(th, std::max(kMinTableHeight, h - kHandleHeight - kMinPlotHeight));
    const int ph = std::max(0, h - kHandleHeight - th);
    m_paintBox->setGeometry(0, 0, w, ph);
    m_splitter->setGeometry(0, ph, w, kHandleHeight);
    m_tablePanel->setGeometry(0, ph + kHandleHeight, w, th);
    m_splitter->show();
    m_tablePanel->show();
}

void TRunWinForm::SplitterDragged(int dy, bool done)
{
    const int most = std::max(kMinTableHeight, height() - kHandleHeight - kMinPlotHeight);
    m_tableHeight = std::clamp(m_dragTableHeight - dy, kMinTableHeight, std::min(most, kMaxTableHeight));
    Layout();
    if (done) {
        UpdateTableLayout();
        Repaint();
    }
}

void TRunWinForm::UpdateTableLayout() { Layout(); }

void TRunWinForm::RefreshCursorTable()
{
    if (!m_view.cursorVisible)
        return;
    const int size = m_view.TableFontSize();
    TCanvasFont font = ToCanvasFont(g_CursorFont);
    font.SetSize(size);
    font.color = clBlack;
    m_grid->SetTableFont(font);
    m_grid->SetRowHeight(2 * size);
    m_grid->SetRowCount(CursorTableRowCount(m_view));
    m_grid->ClearSelection();
    FillCursorTable();
}

void TRunWinForm::FillCursorTable()
{
    if (!m_view.cursorVisible)
        return;
    ::FillCursorTable(m_view);
    m_grid->viewport()->update();
}

// ---- view operations ---------------------------------------------------------

void TRunWinForm::HorZoom(bool in)
{
    RunHorZoom(m_view, in);
    AfterViewChange();
}

void TRunWinForm::HorFitScreen()
{
    if (RunHorFit(m_view))
        AfterViewChange();
}

void TRunWinForm::VertZoom(bool in)
{
    RunVertZoom(m_view, in);
    AfterViewChange();
}

void TRunWinForm::VertFitScreen()
{
    if (RunVertFit(m_view))
        AfterViewChange();
}

void TRunWinForm::FitScreen()
{
    // The horizontal fit repaints first, so the vertical fit works on the
    // points drawn in the new time range.
    HorFitScreen();
    VertFitScreen();
}

void TRunWinForm::VertHome()
{
    RunVertHome(m_view);
    AfterViewChange();
}

void TRunWinForm::SetLine(bool on)
{
    m_view.line = on;
    Repaint();
}

void TRunWinForm::SetPoints(bool on)
{
    m_view.points = on;
    Repaint();
}

void TRunWinForm::SetDataMode(int mode)
{
    m_view.dataMode = mode;
    RefreshCursorTable();
    Repaint();
}

void TRunWinForm::SetVertMode(int mode)
{
    m_view.vertMode = mode;
    RefreshCursorTable();
    Repaint();
    ViewNotify().UpdateScreenEdits();
}

void TRunWinForm::SetRunMode(int mode) { m_view.runMode = mode; }

void TRunWinForm::SetCursorVisible(bool on)
{
    m_view.cursorVisible = on;
    UpdateTableLayout();
    RefreshCursorTable();
    Repaint();
}

void TRunWinForm::SetLegendVisible(bool on)
{
    m_view.legendVisible = on;
    Repaint();
}

void TRunWinForm::SetTableFontSize(int points)
{
    m_view.tableFontSize = points;
    RefreshCursorTable();
}

bool TRunWinForm::SetMouseMode(int mode)
{
    if (mode == m_view.mouseMode)
        return true;
    if (mode < 0)
        m_view.mouseMode = m_view.mouseMode == 0 ? 1 : 0;
    else
        m_view.mouseMode = mode;
    UpdateMouseCursor(m_mouse.x, m_mouse.y);
    return true;
}

void TRunWinForm::FollowRun(double tNow) { RunFollow(m_view, tNow); }

void TRunWinForm::AfterRead()
{
    UpdateTableLayout();
    RefreshCursorTable();
}

// ---- input -------------------------------------------------------------------

void TRunWinForm::SetBusy(bool on)
{
    CDoc* doc = m_view.doc;
    if (!doc || g_RunningDoc != doc) {
        m_busySet = false;
        return;
    }
    doc->busy = on;
    m_busySet = on;
}

EPlotPointer TRunWinForm::MousePointer() const { return m_paintBox->Pointer(); }

void TRunWinForm::UpdateMouseCursor(int x, int y)
{
    const SRunView& v = m_view;
    const bool inBox = x >= 0 && x <= PaintWidth() && y >= 0 && y <= PaintHeight();
    auto handOrGrab = [&](int grabDrag) {
        if (v.drag == kRunDragNone)
            m_paintBox->SetPointer(EPlotPointer::Hand);
        else if (v.drag == grabDrag)
            m_paintBox->SetPointer(EPlotPointer::Grab);
    };
    if (v.shiftDown && inBox) {
        handOrGrab(kRunDragPan);
        return;
    }
    if (v.mouseMode == 1) {
        handOrGrab(kRunDragPan);
        return;
    }
    if (v.legendVisible && InLegend(v, x, y)) {
        handOrGrab(kRunDragLegend);
        return;
    }
    const std::int64_t cx = v.cursorX;
    if (v.cursorVisible && cx - 8 < x && x < cx + 8) {
        m_paintBox->SetPointer(EPlotPointer::HorResize);
        return;
    }
    m_paintBox->SetPointer(EPlotPointer::Arrow);
}

void TRunWinForm::PaintBoxMouseDown(const TPlotMouseEvent& e)
{
    m_mouse = {e.x, e.y};
    // Key events (Shift) go to FormKeyEvent through the paint box.
    m_paintBox->setFocus(Qt::MouseFocusReason);
    if (m_view.skipMouseDown) {
        m_view.skipMouseDown = false;
        return;
    }
    if (!m_win)
        return;
    if (g_ActiveForm != this) {
        // Inside the main window: show the window and bring it to the front
        // (activation publishes it).
        if (auto* sub = qobject_cast<QMdiSubWindow*>(HostFrame(this))) {
            sub->show();
            sub->raise();
            if (QMdiArea* area = sub->mdiArea())
                area->setActiveSubWindow(sub);
        }
    }
    if (e.button != Qt::LeftButton)
        return;
    SRunView& v = m_view;
    v.drag = kRunDragNone;
    SetBusy(true);
    const int x = e.x;
    const int y = e.y;
    const int w = PaintWidth();

    if (v.legendVisible && InLegend(v, x, y)) {
        v.drag = kRunDragLegend;
        v.dragStart = v.dragLast = {x, y};
        DrawXorLegend();
        UpdateMouseCursor(x, y);
        return;
    }
    if (e.modifiers & Qt::ControlModifier) {
        v.drag = kRunDragCursor;
        if (v.cursorVisible) {
            DrawXorCursor(); // erase at the old place
            v.cursorTime = v.XToTime(x, w);
            v.cursorX = x;
            DrawXorCursor();
        } else {
            // Showing the table changes the plot's height: the new frame
            // draws the cursor at the clicked time.
            v.cursorTime = v.XToTime(x, w);
            v.cursorX = x;
            v.cursorVisible = true;
            UpdateTableLayout();
            RefreshCursorTable();
            Repaint();
        }
        UpdateMouseCursor(x, y);
        FillCursorTable();
        return;
    }
    if ((e.modifiers & Qt::ShiftModifier) || v.mouseMode == 1) {
        v.drag = kRunDragPan;
        v.dragStart = v.dragLast = {x, y};
        UpdateMouseCursor(x, y);
        return;
    }
    const std::int64_t cx = v.cursorX;
    if (v.cursorVisible && cx - 8 < x && x < cx + 8) {
        v.drag = kRunDragCursor;
        const double t = v.XToTime(x, w);
        DrawXorCursor();
        v.cursorX = x;
        v.cursorTime = t;
        DrawXorCursor();
        UpdateMouseCursor(x, y);
        FillCursorTable();
        return;
    }
    v.drag = kRunDragBand;
    v.bandMode = 0;
    v.dragStart = v.dragLast = {x, y};
    v.bandRect = TRect{x, y, x, y};
    DrawXorBand();
    UpdateMouseCursor(x, y);
}

void TRunWinForm::PaintBoxMouseMove(const TPlotMouseEvent& e)
{
    m_mouse = {e.x, e.y};
    SRunView& v = m_view;
    const TPoint p{e.x, e.y};
    switch (v.drag) {
    case kRunDragNone:
        UpdateMouseCursor(e.x, e.y);
        break;
    case kRunDragLegend:
        if (p != v.dragLast) {
            DrawXorLegend();
            const int dx = SaturateInt64(static_cast<std::int64_t>(p.x) - v.dragLast.x);
            const int dy = SaturateInt64(static_cast<std::int64_t>(p.y) - v.dragLast.y);
            v.legendRect.left += dx;
            v.legendRect.right += dx;
            v.legendRect.top += dy;
            v.legendRect.bottom += dy;
            v.dragLast = p;
            DrawXorLegend();
        }
        break;
    case kRunDragPan:
        if (p != v.dragLast) {
            try {
                RunPanStep(v, p.x, p.y, PaintWidth());
            } catch (...) {
                // The drag goes on from the new position.
            }
            v.dragLast = p;
            Repaint();
        }
        break;
    case kRunDragCursor: {
        const double t = v.XToTime(p.x, PaintWidth());
        DrawXorCursor();
        v.cursorX = p.x;
        v.cursorTime = t;
        DrawXorCursor();
        FillCursorTable();
        break;
    }
    case kRunDragBand:
        if (p != v.dragLast) {
            DrawXorBand();
            v.bandMode = RunBandMode(v, p.x, p.y);
            v.bandRect = TRect{std::min(v.dragStart.x, p.x), std::min(v.dragStart.y, p.y),
                               std::max(v.dragStart.x, p.x), std::max(v.dragStart.y, p.y)};
            DrawXorBand();
            v.dragLast = p;
        }
        break;
    default:
        break;
    }
}

void TRunWinForm::PaintBoxMouseUp(const TPlotMouseEvent& e)
{
    m_mouse = {e.x, e.y};
    if (e.button != Qt::LeftButton)
        return;
    // Qt sends no second press after a double click: the release that ends
    // it clears the flag, so the next click is not lost.
    m_view.skipMouseDown = false;
    SRunView& v = m_view;
    const TPoint p{e.x, e.y};
    const int wc = PaintWidth();
    const int hc = PaintHeight();
    switch (v.drag) {
    case kRunDragLegend:
        DrawXorLegend();
        if (p != v.dragStart) {
            if (wc > v.legendRect.Width())
                v.legendX = static_cast<double>(v.legendRect.right) / wc;
            if (hc > v.legendRect.Height())
                v.legendY = static_cast<double>(v.legendRect.top) / hc;
            Repaint();
        }
        break;
    case kRunDragBand:
        DrawXorBand();
        RunApplyBand(v, wc);
        Repaint();
        ViewNotify().UpdateScreenEdits();
        break;
    case kRunDragPan:
        ViewNotify().UpdateScreenEdits();
        break;
    default:
        break;
    }
    v.drag = kRunDragNone;
    UpdateMouseCursor(p.x, p.y);
    SetBusy(false);
}

void TRunWinForm::PaintBoxDblClick(const TPlotMouseEvent& e)
{
    m_mouse = {e.x, e.y};
    m_view.skipMouseDown = true;
    if (!m_win)
        return;
    if (m_view.legendVisible && InLegend(m_view, e.x, e.y))
        return;
    RunRecentre(m_view, e.x, e.y, PaintWidth());
    ViewNotify().UpdateScreenEdits();
    Repaint();
}

bool TRunWinForm::FormMouseWheel(const TPlotWheelEvent& e)
{
    if (!m_win)
        return false;
    if (e.x < 0 || e.x > PaintWidth() || e.y < 0 || e.y > PaintHeight())
        return false;
    if (e.steps == 0)
        return false;
    const bool up = e.steps > 0;
    const bool ctrl = e.modifiers & Qt::ControlModifier;
    const bool shift = e.modifiers & Qt::ShiftModifier;
    const int steps = std::min(kMaxWheelSteps, e.steps > 0 ? e.steps : -e.steps);
    try {
        for (int k = 0; k < steps; ++k)
            RunWheelStep(m_view, up, ctrl, shift, e.x, e.y, PaintWidth());
    } catch (...) {
        // The view keeps what the steps before the failure made of it.
    }
    Repaint();
    ViewNotify().UpdateScreenEdits();
    return true;
}

bool TRunWinForm::FormKeyEvent(const TPlotKeyEvent& e)
{
    if (e.key == Qt::Key_Shift)
        m_view.shiftDown = e.down;
    else
        m_view.shiftDown = (e.modifiers & Qt::ShiftModifier) != 0;
    UpdateMouseCursor(m_mouse.x, m_mouse.y);
    return false; // keys go on to the window's shortcuts
}

// ---- the "Run" element -----------------------------------------------------------

bool TRunWinForm::Xchg(CXMLNode* node)
{
    if (!node)
        return false;
    SRunView& v = m_view;
    if (CXMLNode* traces = node->Child("Traces"))
        m_traces->Xchg(traces);
    XchgWindowPlacement(node->Child("Window"), HostFrame(this), EWindowFit::SizeWithinReason);
    if (CXMLNode* screen = node->Child("Screen")) {
        v.points = screen->Xchg("points", v.points);
        v.line = screen->Xchg("line", v.line);
        v.dataMode = screen->Xchg("data_mode", v.dataMode);
        v.vertMode = screen->Xchg("vert_mode", v.vertMode);
        v.runMode = screen->Xchg("run_mode", v.runMode);
        v.cursorTime = screen->Xchg("cursor_t", v.cursorTime);
        v.left = screen->Xchg("left", v.left);
        v.right = screen->Xchg("right", v.right);
    }
    if (CXMLNode* cursor = node->Child("Cursor")) {
        v.cursorVisible = cursor->Xchg("visible", v.cursorVisible);
        m_tableHeight = cursor->Xchg("height", m_tableHeight);
        for (int c = 0; c < 3; ++c)
            m_grid->SetColWidth(c, cursor->Xchg("col" + std::to_string(c), m_grid->ColWidth(c)));
        v.tableFontSize = cursor->Xchg("font", v.tableFontSize);
    }
    if (CXMLNode* legend = node->Child("Legend")) {
        v.legendVisible = legend->Xchg("visible", v.legendVisible);
        v.legendX = legend->Xchg("x", v.legendX);
        v.legendY = legend->Xchg("y", v.legendY);
    }
    return true;
}
