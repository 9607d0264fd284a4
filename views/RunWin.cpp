/*
 * Runs a Run plot window: the plot frame on top, a 6-px drag handle and a cursor table below, all
 * placed by hand in Layout. The form owns its trace list and the SRunView state it shares with the
 * plot and table code. The plot frame reaches the form only through the handlers set in the
 * constructor: render, kept-picture size and release, and mouse, wheel and key input. View
 * operations change m_view and repaint, and Repaint(bool) first tries UpdateFrame, which adds new
 * records to the kept picture while the document is the running one, before falling back to a
 * whole render. Detach cuts the form from its record and document before it closes, and Xchg
 * passes the view's settings through the Run element's children.
 */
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
        // Global coordinates are used because Layout moves this handle while the drag goes on; a
        // position local to the handle would shift under the pointer.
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
        // Other buttons, and a release without a recorded press, do not end a drag.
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

// Heights in pixels used by Layout and SplitterDragged. The laid-out table never gets less than 28
// or more than 4096.
constexpr int kHandleHeight = 6;
constexpr int kMinTableHeight = 28;
constexpr int kMinPlotHeight = 50;
constexpr int kMaxTableHeight = 4096;

QColor ToQColor(TColor c) { return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c)); }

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

    // A form made without a record stays blank, because Repaint and RenderFrame return early
    // without a document.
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
    // The drag starts from the height as Layout would use it, so SplitterDragged measures each
    // move from a height in the 28 to 4096 range.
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
    // The transposed plot of dense traces is part of the kept picture.
    m_paintBox->onKeptBytes = [this] {
        const TCanvas* transposed = m_paths.transposed.get();
        return transposed ? static_cast<std::size_t>(transposed->Image().sizeInBytes()) : std::size_t{0};
    };
    // Besides dropping the transposed plot, this marks the paths invalid, as RenderFrame does
    // before a whole paint.
    m_paintBox->onGiveBack = [this] {
        m_paths.valid = false;
        m_paths.transposed.reset();
    };
    // The transposed plot alone is only room to draw in: the kept drawing
    // stays, and the run tick adds to the frame as before.
    m_paintBox->onGiveBackPart = [this] { m_paths.transposed.reset(); };
    m_paintBox->onMouseDown = [this](const TPlotMouseEvent& e) { PaintBoxMouseDown(e); };
    m_paintBox->onMouseMove = [this](const TPlotMouseEvent& e) { PaintBoxMouseMove(e); };
    m_paintBox->onMouseUp = [this](const TPlotMouseEvent& e) { PaintBoxMouseUp(e); };
    m_paintBox->onDoubleClick = [this](const TPlotMouseEvent& e) { PaintBoxDblClick(e); };
    m_paintBox->onWheel = [this](const TPlotWheelEvent& e) { return FormMouseWheel(e); };
    m_paintBox->onKey = [this](const TPlotKeyEvent& e) { return FormKeyEvent(e); };
    m_paintBox->onMouseLost = [this] { AbandonDrag(); };

    UpdateTableLayout();
}

TRunWinForm::~TRunWinForm()
{
    // The handlers go first, so the frame can no longer call lambdas that capture this. The grid
    // then drops its pointer to m_view, which dies with the form.
    m_paintBox->ClearHandlers();
    m_grid->SetView(nullptr);
    // The document's busy flag is cleared only if this form set it and is still attached; Detach
    // clears m_busySet.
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
    // Detach runs before close(), so closeEvent finds no record: CloseQuery is not asked and
    // WindowClosed is not sent from there.
    Detach();
    QWidget* host = HostFrame(this);
    // When HostFrame returns another widget, that frame is closed and set to delete itself.
    // Otherwise the form closes, and the WA_DeleteOnClose set in the constructor frees it.
    if (host != this) {
        host->setAttribute(Qt::WA_DeleteOnClose);
        host->close();
    } else {
        close();
    }
}

bool TRunWinForm::CloseQuery()
{
    // A detached form, or one without a document, may always close.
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
        // Kept in a local because Detach clears m_win, and the notification still needs the
        // record.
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

void TRunWinForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hiding gives up any drag in progress, as losing the mouse does.
    AbandonDrag();
}

void TRunWinForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

void TRunWinForm::keyPressEvent(QKeyEvent* event)
{
    // Form-level keys take the same path as keys from the plot frame. The base handler still runs,
    // whatever FormKeyEvent returns.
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
    // A detached form never becomes the active window.
    if (!m_win)
        return;
    g_ActiveWin = m_win;
    g_ActiveDoc = m_view.doc;
    g_ActiveForm = this;
    g_ActiveKind = kWinRun;
    m_paintBox->Shown();
    // The kept picture brought up to date is the one a whole paint gives
    // (records added since are drawn onto it; anything else the picture
    // depends on that changed needs the whole paint): a window coming to
    // the front, the one a file just read above all, is not painted anew.
    if (!UpdateFrame())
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
    // With recalc set, the cursor table is refreshed and the call always ends in a whole paint.
    if (recalc)
        RefreshCursorTable();
    // While the document records, a paint whose view holds still only adds
    // the new records to the kept picture.
    if (!recalc && m_view.doc && m_view.doc == g_RunningDoc && m_traces->doc && UpdateFrame())
        return;
    Repaint();
}

bool TRunWinForm::UpdateFrame()
{
    // No incremental update happens during a drag; on false, both callers paint the whole frame.
    if (m_view.drag != kRunDragNone)
        return false;
    Layout();
    TCanvas& canvas = m_paintBox->Canvas();
    // The kept picture can only be added to if the canvas still matches the paint box after
    // Layout. After a resize this returns false, and a whole paint follows.
    if (canvas.Width() != PaintWidth() || canvas.Height() != PaintHeight() || !canvas.IsValid())
        return false;
    TRect changed;
    bool done = false;
    try {
        done = DrawRunPlotUpdate(canvas, canvas.ClientRect(), m_view, m_paths, &changed);
    } catch (...) {
        m_paths.valid = false;
        return false;
    }
    if (!done)
        return false;
    if (!changed.IsEmpty())
        m_paintBox->update(changed.left, changed.top, changed.Width(), changed.Height());
    if (m_view.cursorVisible)
        m_grid->viewport()->update();
    return true;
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
    // The form's window colour follows the scheme's background. m_formColor keeps the palette from
    // being reset on every paint.
    if (bck != m_formColor) {
        m_formColor = bck;
        QPalette pal = palette();
        pal.setColor(QPalette::Window, ToQColor(bck));
        setPalette(pal);
    }
    TCanvas& canvas = m_paintBox->Canvas();
    // The paths are marked invalid, then handed to DrawRunPlot; m_wholePaints counts whole paints.
    m_paths.valid = false;
    ++m_wholePaints;
    DrawRunPlot(canvas, canvas.ClientRect(), m_view, &m_paths);
    if (m_view.cursorVisible)
        m_grid->viewport()->update();
}

QImage TRunWinForm::RenderToImage()
{
    Layout();
    const int w = PaintWidth();
    const int h = PaintHeight();
    const int th = m_view.cursorVisible ? m_tablePanel->height() : 0;
    // The image holds the plot and, when the cursor table is shown, the table under it: a 300 x
    // 200 plot with a 100-px table gives 300 x 300. A null image, as when allocation fails, is
    // returned without drawing.
    QImage image(w, h + th, QImage::Format_RGB32);
    if (image.isNull())
        return image;
    image.fill(Qt::white);
    TCanvas canvas(image);
    try {
        // The window's summaries serve any plot size; the window's kept
        // drawing stays as it is.
        DrawRunPlot(canvas, TRect{0, 0, w, h}, m_view, nullptr, &m_paths.summaries);
    } catch (...) {
        // What was drawn so far is exported.
    }
    if (m_view.cursorVisible)
        m_grid->PaintTo(canvas, TRect{0, h, w, h + th});
    const int wb = image.width();
    const int hb = image.height();
    // This draws a 1-px black frame on the image's outer rows and columns. The path ends on (0,
    // 0), which the first segment covered, so all four corners are drawn; a 300 x 300 image gets
    // edges at 0 and 299.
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
    // DrawXorZoomBand undoes itself when repeated, so erasing needs the same dragStart, bandRect
    // and bandMode as drawing. update() makes the canvas change show.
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
    // The stored height is clamped, then shrunk so the plot keeps 50 px, but never below 28. With
    // h = 400 and m_tableHeight = 100 the plot gets 294; with h = 60 the table keeps 28 and the
    // plot only 26.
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
    // Dragging up (dy < 0) grows the table from its height at the press. With a start of 100 and
    // dy = -30 the table becomes 130, unless the form is short: at a height of 150 the cap is 150
    // - 6 - 50 = 94.
    m_tableHeight = std::clamp(m_dragTableHeight - dy, kMinTableHeight, std::min(most, kMaxTableHeight));
    Layout();
    if (done) {
        // During the drag only Layout runs; the release also repaints the plot at its new size.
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
    // Row height is twice the font size, so 8 gives 16.
    m_grid->SetRowHeight(2 * size);
    m_grid->SetRowCount(CursorTableRowCount(m_view));
    m_grid->ClearSelection();
    FillCursorTable();
}

void TRunWinForm::FillCursorTable()
{
    // After this check, the :: prefix on FillCursorTable calls the free function; unqualified, the
    // name would find this member.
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
    // A negative mode toggles: 0 becomes 1 and any other mode becomes 0. Asking for the current
    // mode changes nothing, and the result is true on every path.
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

// ---- the "Run" element -----------------------------------------------------------

bool TRunWinForm::Xchg(CXMLNode* node)
{
    if (!node)
        return false;
    SRunView& v = m_view;
    // Each child element is optional, and a missing one leaves its settings as they are. Each
    // field's Xchg returns the value to keep, which is stored back.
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
        // The height is stored as found; Layout clamps it when it places the table.
        m_tableHeight = cursor->Xchg("height", m_tableHeight);
        // Column widths go under col0, col1 and col2.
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
