/*
 * Hosts one Smith chart view in a Qt widget: a paint box that draws the chart and a status bar of
 * three panels that shows the readout. The paint box's callbacks lead into mouse, wheel and key
 * handlers, which change the shared SSmithState through the SmithDraw functions, repaint with
 * FormPaint and then have the edits brought up to date. Drags draw their marks by XOR on the
 * frame, so each step erases the last mark by drawing it again; a whole paint puts the mark back,
 * and a partial update is refused while a drag runs. Activation publishes the form in the global
 * active-window values, and closing and the destructor take it out again. Xchg stores or reads the
 * view as an element.
 */
#include "views/SmithWin.h"

#include <QCloseEvent>
#include <QHideEvent>
#include <QCursor>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRegion>
#include <QStatusBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <new>

#include "document/Doc.h"
#include "document/Preferences.h"
#include "document/Traces.h"
#include "document/Wins.h"
#include "foundation/Messages.h"
#include "foundation/XmlNode.h"
#include "platform/qt/QtSeams.h"
#include "views/PlotUtils.h"
#include "views/ViewNotify.h"
#include "views/WindowPlacement.h"

namespace {

using i64 = std::int64_t;

// These are the fixed pixel widths of status panels 0, 1 and 2; the readout fills only the first
// two.
constexpr int kPanelWidths[3] = {120, 120, 50};

// Gives the band rectangle with left <= right and top <= bottom, whichever way the pointer went
// from the start.
TRect Normalised(TPoint a, TPoint b)
{
    return TRect{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

QColor ToQColor(TColor c) { return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c)); }

} // namespace

// ---------------------------------------------------------------------------
// Construction and life cycle
// ---------------------------------------------------------------------------

TSmithWinForm::TSmithWinForm(CWin* win_, QWidget* parent) : QWidget(parent), win(win_)
{
    setWindowTitle(QStringLiteral("Smith chart"));
    resize(527, 345);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Stretch 1 gives the paint box all spare height, while the status bar keeps its own height.
    PaintBox = new TPlotFrame(this);
    layout->addWidget(PaintBox, 1);
    SmithStatusBar = new QStatusBar(this);
    SmithStatusBar->setSizeGripEnabled(false);
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(SmithStatusBar);
        panels_[i]->setFixedWidth(kPanelWidths[i]);
        SmithStatusBar->addWidget(panels_[i]);
    }
    layout->addWidget(SmithStatusBar);

    // The record names its form before the trace list is made: the list
    // reads the record to know whose view it is.
    if (win) {
        win->form = this;
        doc = win->doc;
    }
    traces = std::make_unique<CTraces>(win);
    // The readout mode starts from the global g_StatusSmith, and a stored view may replace it in
    // Xchg.
    state.statusMode = g_StatusSmith;

    // Every handler captures this, so the destructor clears them before the form's members go.
    PaintBox->onRender = [this] { RenderFrame(); };
    // The paint cache's picture is what the box reports as kept memory and what it gives back when
    // room is needed.
    PaintBox->onKeptBytes = [this] { return paintCache_.PictureBytes(); };
    PaintBox->onGiveBack = [this] { paintCache_.GiveBackPicture(); };
    // The layers alone: a window raised is only copied.
    PaintBox->onGiveBackPart = [this] { paintCache_.GiveBackLayers(); };
    PaintBox->onMouseDown = [this](const TPlotMouseEvent& e) { PaintBoxMouseDown(e); };
    PaintBox->onMouseMove = [this](const TPlotMouseEvent& e) { PaintBoxMouseMove(e); };
    PaintBox->onMouseUp = [this](const TPlotMouseEvent& e) { PaintBoxMouseUp(e); };
    PaintBox->onDoubleClick = [this](const TPlotMouseEvent& e) { PaintBoxDblClick(e); };
    // The wheel and key handlers return whether they used the event.
    PaintBox->onWheel = [this](const TPlotWheelEvent& e) { return FormMouseWheel(e); };
    PaintBox->onKey = [this](const TPlotKeyEvent& e) { return FormKeyEvent(e); };
    // A lost mouse grab ends any drag through AbandonDrag, which erases the drag's mark.
    PaintBox->onMouseLost = [this] { AbandonDrag(); };
}

TSmithWinForm::~TSmithWinForm()
{
    // The paint box outlives this part of the form for a moment.
    PaintBox->ClearHandlers();
    // A form that goes without being closed (its host went first) must not
    // stay behind in its record or in the active-window values.
    if (win && win->form == this)
        win->form = nullptr;
    // The three active values are cleared together, so that none of them is left pointing at this
    // form.
    if (g_ActiveForm == this) {
        g_ActiveForm = nullptr;
        g_ActiveWin = nullptr;
        g_ActiveKind = kWinNone;
    }
}

void TSmithWinForm::SetCaption(const std::string& caption) { setWindowTitle(QStringFromBytes(caption)); }

std::string TSmithWinForm::Caption() const { return BytesFromQString(windowTitle()); }

// Only panels 0 to 2 exist; any other number gives an empty text.
std::string TSmithWinForm::StatusText(int panel) const
{
    if (panel < 0 || panel > 2)
        return {};
    return BytesFromQString(panels_[panel]->text());
}

TRect TSmithWinForm::ClientRect() const { return TRect{0, 0, PaintBox->width(), PaintBox->height()}; }

// The flag is ignored; FormPaint itself chooses between a partial update and a whole render.
void TSmithWinForm::Repaint(bool) { FormPaint(); }

// Brings the kept frame up to date in place. False means a whole render is needed: during a drag,
// when the canvas is invalid or differs in size from the box, or when the update throws.
bool TSmithWinForm::UpdateFrame()
{
    // A mark of a drag lies on the frame: only a whole paint puts it back.
    if (state.drag != kSmithDragNone)
        return false;
    TCanvas& canvas = PaintBox->Canvas();
    if (!canvas.IsValid() || canvas.Width() != PaintBox->width() || canvas.Height() != PaintBox->height())
        return false;
    bool done = false;
    try {
        done = DrawSmithChartUpdate(canvas, canvas.ClientRect(), state, doc, traces.get(), paintCache_);
    } catch (...) {
        // A failed update may have left the cache half changed, so it is marked invalid and the
        // next paint draws everything.
        paintCache_.valid = false;
        return false;
    }
    // Only the rectangles reported as changed are joined into one region and scheduled for
    // repaint.
    if (done && !paintCache_.changed.empty()) {
        QRegion region;
        for (const TRect& r : paintCache_.changed)
            region += QRect(r.left, r.top, r.Width(), r.Height());
        PaintBox->update(region);
    }
    return done;
}

void TSmithWinForm::Refresh() { FormPaint(); }

// The form, document and kind are published before anything is notified, so the listeners read the
// new values; a form without a record changes nothing.
void TSmithWinForm::FormActivate()
{
    if (!win)
        return;
    g_ActiveWin = win;
    g_ActiveDoc = doc;
    g_ActiveForm = this;
    g_ActiveKind = kWinSmith;
    ViewNotify().WindowActivated(win);
    PaintBox->Shown();
    FormPaint();
    ViewNotify().PaintNavigationBar();
    ViewNotify().UpdateForActiveWindow();
}

// Cuts the form from its document: the form, its trace list and every trace drop their document
// pointer, and with win null FormPaint draws nothing.
void TSmithWinForm::Detach()
{
    win = nullptr;
    doc = nullptr;
    traces->doc = nullptr;
    for (const auto& t : traces->traces)
        t->doc = nullptr;
}

// Closes without asking the document. If the host frame refuses and the frame is the form itself,
// the form is deleted later anyway.
void TSmithWinForm::Close()
{
    closeWithoutAsking_ = true;
    QWidget* frame = HostFrame(this);
    if (!frame->close() && frame == this)
        deleteLater();
}

void TSmithWinForm::closeEvent(QCloseEvent* event)
{
    try {
        // Unless the close came from Close, the document may refuse it, and the window then stays
        // open.
        if (win && !closeWithoutAsking_ && win->doc && !win->doc->CanCloseWindow()) {
            event->ignore();
            return;
        }
        // The question may have run an event loop: look at the record again.
        CWin* closing = win;
        // win is cleared before the notification, so anything run meanwhile finds the form already
        // detached.
        win = nullptr;
        if (closing && closing->doc) {
            // A drag cut short by the close would leave the running document busy, so its flag is
            // cleared here.
            if (closing->doc == g_RunningDoc && state.drag != kSmithDragNone)
                closing->doc->busy = false;
            closing->form = nullptr;
            ViewNotify().WindowClosed(closing);
        }
        doc = nullptr;
        traces->doc = nullptr;
        state.drag = kSmithDragNone;
    } catch (...) {
        ReportCommandFailure("Close", std::current_exception());
    }
    event->accept();
    HostFrame(this)->deleteLater();
}

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

void TSmithWinForm::FormPaint()
{
    if (!win)
        return;
    // The kept frame shows this view already: only what changed since is
    // drawn (nothing, or the records added since).
    if (UpdateFrame())
        return;
    // Render calls back into RenderFrame through onRender.
    PaintBox->Render();
}

void TSmithWinForm::RenderFrame()
{
    if (!win)
        return;
    // The background follows the scheme colour, and the palette is set only when that colour
    // differs.
    const QColor bck = ToQColor(SchemeColor(ColorBck));
    if (PaintBox->palette().color(QPalette::Window) != bck) {
        QPalette palette = PaintBox->palette();
        palette.setColor(QPalette::Window, bck);
        PaintBox->setPalette(palette);
    }
    // This counts whole renders only; partial updates through UpdateFrame do not reach here.
    ++wholePaints_;
    TCanvas& canvas = PaintBox->Canvas();
    // A legend being dragged keeps its place on the new picture.
    const TRect draggedLegend = state.legendRect;
    std::exception_ptr shortOfMemory;
    try {
        DrawSmithChart(canvas, canvas.ClientRect(), state, doc, traces.get(), &paintCache_);
    } catch (const std::bad_alloc&) {
        // The paint box makes room and tries again, or reports it.
        shortOfMemory = std::current_exception();
    } catch (...) {
        // What was drawn before the failure is shown.
    }
    // The mark of a drag in progress goes back on the new picture, so that
    // the drag's next step erases it.
    if (state.drag == kSmithDragBand) {
        // The band's XOR mark is drawn once more, so the next move's XOR erases it instead of
        // adding a second copy.
        DrawXorZoomBand(canvas, ClientRect(), state.dragStart, state.bandRect, state.bandMode);
    } else if (state.drag == kSmithDragLegend) {
        // The rectangle from before the paint is restored in case the paint moved it, so the
        // outline matches the drag.
        state.legendRect = draggedLegend;
        DrawXorRect(canvas, state.legendRect);
    }
    // Lack of memory is passed on only after the drag mark is back on the frame.
    if (shortOfMemory)
        std::rethrow_exception(shortOfMemory);
}

void TSmithWinForm::RenderToBitmap(QImage& image)
{
    // The picture of this view is the kept frame, once it is up to date.
    if (win && state.drag == kSmithDragNone) {
        FormPaint();
        const QImage& frame = PaintBox->Frame();
        // The frame is used only when it holds a picture of the box's current size.
        if (frame.width() == PaintBox->width() && frame.height() == PaintBox->height() && !frame.isNull()) {
            image = frame.copy();
            FrameSmithImage(image);
            return;
        }
    }
    // Otherwise (a drag may have its mark on the frame) the picture is
    // drawn apart, from a copy of the state: the dragged legend box and
    // what the frame's paint left in the state stay as they are.
    SSmithState view = state;
    RenderSmithImage(image, PaintBox->width(), PaintBox->height(), view, doc, traces.get());
}

TPoint TSmithWinForm::GammaToPixel(double re, double im) const { return SmithGammaToPixel(state.chart, re, im); }

// ---------------------------------------------------------------------------
// View operations
// ---------------------------------------------------------------------------

void TSmithWinForm::Zoom(bool in)
{
    // Each view operation changes the state, repaints, and then has the edits brought up to date.
    SmithZoom(state, in);
    FormPaint();
    ViewNotify().UpdateSmithEdits();
}

void TSmithWinForm::ResetView()
{
    SmithResetView(state);
    FormPaint();
    ViewNotify().UpdateSmithEdits();
}

void TSmithWinForm::FitScreen()
{
    // Without a positive extent of G in both axes, the view and the edits stay as they are.
    if (!SmithFitScreen(state))
        return;
    FormPaint();
    ViewNotify().UpdateSmithEdits();
}

TPoint TSmithWinForm::PointerPosition() const
{
    // Gives the global cursor position in paint-box coordinates, which may lie outside the box.
    const QPoint p = PaintBox->mapFromGlobal(QCursor::pos());
    return TPoint{p.x(), p.y()};
}

bool TSmithWinForm::SetMouseMode(int mode)
{
    // The current mode returns at once; a negative mode toggles between 0 and 1, and any other
    // value is taken as given. The result is always true.
    if (mode == state.mouseMode)
        return true;
    if (mode >= 0)
        state.mouseMode = mode;
    else
        state.mouseMode = state.mouseMode == 0 ? 1 : 0;
    const TPoint p = PointerPosition();
    // The pointer shape follows the new mode at once, without waiting for a move.
    UpdateMouseCursor(p.x, p.y);
    return true;
}

void TSmithWinForm::UpdateMouseCursor(int x, int y)
{
    const int pointer = SmithPointerAt(state, ClientRect(), x, y);
    if (pointer != kSmithPointerKeep)
        SetPaintBoxCursor(pointer);
}

void TSmithWinForm::SetPaintBoxCursor(int cursor) { PaintBox->SetPointer(PointerByNumber(cursor)); }

void TSmithWinForm::UpdateReadout(int x, int y, bool show)
{
    // The number of digits comes from the global preference g_StatusDigits.
    const SSmithReadout texts = SmithReadout(state, doc, x, y, show, g_StatusDigits);
    // One update for both panels; panel 2 stays as it is.
    SmithStatusBar->setUpdatesEnabled(false);
    panels_[0]->setText(QStringFromBytes(texts.panel0));
    panels_[1]->setText(QStringFromBytes(texts.panel1));
    SmithStatusBar->setUpdatesEnabled(true);
}

// ---------------------------------------------------------------------------
// Mouse, wheel and keys
// ---------------------------------------------------------------------------

void TSmithWinForm::ShowAndActivate()
{
    // Nothing is done when the form is already active; otherwise its MDI sub-window or its
    // top-level window is raised and activated.
    if (g_ActiveForm == this)
        return;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget())) {
        if (QMdiArea* area = sub->mdiArea())
            area->setActiveSubWindow(sub);
        sub->raise();
    } else if (isWindow()) {
        raise();
        activateWindow();
    }
    // Without a host that reports the activation, publish it here.
    if (g_ActiveForm != this)
        FormActivate();
}

void TSmithWinForm::ReleaseBusy()
{
    // Clears only the running document's busy flag, which is set when a drag begins.
    if (doc && doc == g_RunningDoc)
        doc->busy = false;
}

void TSmithWinForm::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // A hidden view cannot finish a drag, so the drag is dropped.
    AbandonDrag();
}

void TSmithWinForm::AbandonDrag()
{
    // The drag ends before the erase and the repaint, so FormPaint may take the partial path and
    // puts no mark back.
    const int dragging = state.drag;
    if (dragging == kSmithDragNone)
        return;
    state.drag = kSmithDragNone;
    TCanvas& canvas = PaintBox->Canvas();
    switch (dragging) {
    case kSmithDragLegend:
        DrawXorRect(canvas, state.legendRect); // erased; the legend stays
        break;
    case kSmithDragBand:
        DrawXorZoomBand(canvas, ClientRect(), state.dragStart, state.bandRect, state.bandMode); // not applied
        break;
    case kSmithDragPan:
        // A pan changed the view as it went, so only the edits are told.
        ViewNotify().UpdateSmithEdits();
        break;
    default:
        break;
    }
    ReleaseBusy();
    // A fresh picture, with the legend's hit area where the legend is.
    FormPaint();
}

void TSmithWinForm::PaintBoxMouseDown(const TPlotMouseEvent& e)
{
    // The press flagged after a double click is swallowed once.
    if (state.skipMouseDown) {
        state.skipMouseDown = false;
        return;
    }
    ShowAndActivate();
    if (e.button != Qt::LeftButton)
        return;
    // While a left-button drag runs, the running document is marked busy; ReleaseBusy clears the
    // flag on release or abandon.
    if (doc && doc == g_RunningDoc)
        doc->busy = true;
    state.drag = kSmithDragNone;
    const TPoint p{e.x, e.y};
    TCanvas& canvas = PaintBox->Canvas();

    // A press on the visible legend starts moving it, and its outline is XOR-drawn at once.
    if (state.legendVisible && state.legendRect.ContainsInclusive(p.x, p.y)) {
        state.drag = kSmithDragLegend;
        state.dragStart = state.dragLast = p;
        DrawXorRect(canvas, state.legendRect);
        PaintBox->update();
        UpdateMouseCursor(p.x, p.y);
        return;
    }
    const bool shift = e.modifiers.testFlag(Qt::ShiftModifier);
    const bool ctrl = e.modifiers.testFlag(Qt::ControlModifier);
    // Shift always pans; in pan mode a plain press pans too, and Ctrl turns the press into a zoom
    // band.
    if (shift || (state.mouseMode == 1 && !ctrl)) {
        state.dragStart = state.dragLast = p;
        state.drag = kSmithDragPan;
        UpdateMouseCursor(p.x, p.y);
        // The readout is blanked while panning.
        UpdateReadout(p.x, p.y, false);
        return;
    }
    // Any other press starts a zoom band in mode 0, empty at the press point.
    state.drag = kSmithDragBand;
    state.bandMode = 0;
    state.dragStart = state.dragLast = p;
    state.bandRect = TRect{p.x, p.y, p.x, p.y};
    DrawXorZoomBand(canvas, ClientRect(), state.dragStart, state.bandRect, state.bandMode);
    PaintBox->update();
    UpdateMouseCursor(p.x, p.y);
    UpdateReadout(p.x, p.y, true);
}

void TSmithWinForm::PaintBoxMouseMove(const TPlotMouseEvent& e)
{
    const TPoint p{e.x, e.y};
    TCanvas& canvas = PaintBox->Canvas();
    switch (state.drag) {
    case kSmithDragNone:
        UpdateMouseCursor(p.x, p.y);
        UpdateReadout(p.x, p.y, true);
        break;
    case kSmithDragLegend:
        // A move to the same point would change nothing, so it is skipped.
        if (p == state.dragLast)
            break;
        DrawXorRect(canvas, state.legendRect);
        {
            // The offset is taken in 64 bits and each edge is saturated, so a far drag cannot wrap
            // the rectangle.
            const i64 dx = i64{p.x} - state.dragLast.x;
            const i64 dy = i64{p.y} - state.dragLast.y;
            TRect& r = state.legendRect;
            r = TRect{SaturateInt64(r.left + dx), SaturateInt64(r.top + dy), SaturateInt64(r.right + dx),
                      SaturateInt64(r.bottom + dy)};
        }
        state.dragLast = p;
        DrawXorRect(canvas, state.legendRect);
        PaintBox->update();
        break;
    case kSmithDragPan:
        if (p == state.dragLast)
            break;
        // Each move redraws the whole frame, since UpdateFrame refuses while a drag runs.
        SmithPan(state, state.dragLast, p);
        state.dragLast = p;
        FormPaint();
        break;
    case kSmithDragBand: {
        if (p == state.dragLast)
            break;
        const TRect client = ClientRect();
        DrawXorZoomBand(canvas, client, state.dragStart, state.bandRect, state.bandMode);
        // The old band is erased, the corner is fitted to the client's aspect ratio, and the new
        // band is drawn; the readout shows G at the fitted corner.
        const TPoint corner = SmithBandCorner(state.dragStart, p, client.Width(), client.Height(), &state.bandMode);
        state.bandRect = Normalised(state.dragStart, corner);
        DrawXorZoomBand(canvas, client, state.dragStart, state.bandRect, state.bandMode);
        PaintBox->update();
        UpdateReadout(corner.x, corner.y, true);
        // dragLast keeps the fitted corner, not the pointer, so a move is skipped only when the
        // pointer lands on that corner.
        state.dragLast = corner;
        break;
    }
    default:
        break;
    }
}

void TSmithWinForm::PaintBoxMouseUp(const TPlotMouseEvent& e)
{
    // Qt sends no second press for a double click, only its release: the
    // next press is the user's.
    state.skipMouseDown = false;
    if (e.button != Qt::LeftButton)
        return;
    const TPoint p{e.x, e.y};
    TCanvas& canvas = PaintBox->Canvas();
    const TRect client = ClientRect();
    const int dragging = state.drag;
    // The drag ends before the repaint, which would otherwise put its mark
    // back on the new picture.
    state.drag = kSmithDragNone;
    switch (dragging) {
    case kSmithDragLegend:
        DrawXorRect(canvas, state.legendRect);
        PaintBox->update();
        // A moved legend is stored as fractions of the client: the right edge over the width and
        // the top over the height. For example, right 400 in a 500-wide client gives 0.8. A box as
        // large as the client keeps the old fraction.
        if (p != state.dragStart) {
            const TRect& r = state.legendRect;
            if (client.Width() > 0 && r.Width() < client.Width())
                state.legendX = static_cast<double>(r.right) / client.Width();
            if (client.Height() > 0 && r.Height() < client.Height())
                state.legendY = static_cast<double>(r.top) / client.Height();
        }
        FormPaint();
        break;
    case kSmithDragBand:
        DrawXorZoomBand(canvas, client, state.dragStart, state.bandRect, state.bandMode);
        PaintBox->update();
        // The zoom applies only when the pointer went 8 pixels or more (mode 3); a plain click
        // leaves the view as it is.
        if (state.bandMode > 0)
            SmithZoomToBand(state, state.bandRect, client.Height());
        FormPaint();
        ViewNotify().UpdateSmithEdits();
        break;
    case kSmithDragPan:
        // The pan was applied during the moves, so only the edits follow.
        ViewNotify().UpdateSmithEdits();
        break;
    default:
        break;
    }
    UpdateMouseCursor(p.x, p.y);
    UpdateReadout(p.x, p.y, true);
    // The busy flag is cleared last, after every repaint of the drag.
    ReleaseBusy();
}

void TSmithWinForm::PaintBoxDblClick(const TPlotMouseEvent& e)
{
    if (e.button != Qt::LeftButton)
        return;
    // The flag is set for the next press, and the release that follows clears it again.
    state.skipMouseDown = true;
    // A double click on the legend does nothing more; elsewhere it recentres the view on the G
    // under the pointer.
    if (state.legendVisible && state.legendRect.ContainsInclusive(e.x, e.y))
        return;
    SmithCentreOn(state, e.x, e.y);
    ViewNotify().UpdateSmithEdits();
    FormPaint();
}

bool TSmithWinForm::FormMouseWheel(const TPlotWheelEvent& e)
{
    // Returns false, leaving the event unused, for zero steps or a pointer outside the client.
    if (e.steps == 0 || !ClientRect().ContainsInclusive(e.x, e.y))
        return false;
    const bool down = e.steps < 0;
    const bool shift = e.modifiers.testFlag(Qt::ShiftModifier);
    const bool ctrl = e.modifiers.testFlag(Qt::ControlModifier);
    // At most 1000 steps are taken, each a separate zoom or shift, so the point under the pointer
    // stays anchored at every step.
    const int steps = std::min(std::abs(e.steps), 1000);
    try {
        for (int i = 0; i < steps; ++i)
            SmithWheelStep(state, e.x, e.y, down, shift, ctrl);
    } catch (...) {
        // The view keeps what the steps so far made of it.
    }
    FormPaint();
    ViewNotify().UpdateSmithEdits();
    return true;
}

bool TSmithWinForm::FormKeyEvent(const TPlotKeyEvent& e)
{
    const bool isShift = e.key == Qt::Key_Shift;
    // The Shift key's own event tells the state by its press or release; any other key reads Shift
    // from the modifiers.
    state.shiftDown = isShift ? e.down : e.modifiers.testFlag(Qt::ShiftModifier);
    const TPoint p = PointerPosition();
    UpdateMouseCursor(p.x, p.y);
    // Only the Shift key counts as used.
    return isShift;
}

void TSmithWinForm::keyPressEvent(QKeyEvent* event)
{
    FormKeyEvent(TPlotKeyEvent{event->key(), event->modifiers(), true, event->isAutoRepeat()});
    QWidget::keyPressEvent(event);
}

void TSmithWinForm::keyReleaseEvent(QKeyEvent* event)
{
    FormKeyEvent(TPlotKeyEvent{event->key(), event->modifiers(), false, event->isAutoRepeat()});
    QWidget::keyReleaseEvent(event);
}

// ---------------------------------------------------------------------------
// The "Smith" element
// ---------------------------------------------------------------------------

bool TSmithWinForm::Xchg(CXMLNode* node)
{
    if (!node)
        return false;
    // One function both stores and reads: each field goes through Xchg, and the value it gives
    // back is the one kept.
    const bool storing = node->storing;
    state.statusMode = node->Xchg("status", state.statusMode);
    // When reading, a missing Traces child leaves the trace list as it is; when storing, the list
    // is always written.
    if (storing)
        traces->Xchg(node->Child("Traces"));
    else if (CXMLNode* list = node->Child("Traces"))
        traces->Xchg(list);
    XchgWindowPlacement(node->Child("Window"), HostFrame(this), EWindowFit::AsStored);
    if (CXMLNode* screen = node->Child("Screen")) {
        state.points = screen->Xchg("points", state.points);
        state.line = screen->Xchg("line", state.line);
        state.dataMode = screen->Xchg("data_mode", state.dataMode);
        state.gradient = screen->Xchg("gradient", state.gradient);
        state.x = screen->Xchg("x", state.x);
        state.y = screen->Xchg("y", state.y);
        state.scale = screen->Xchg("scale", state.scale);
        // The grid type is stored as a floating value and read back
        // truncated toward zero.
        const double grid = screen->Xchg("grid", static_cast<double>(state.grid));
        // A NaN grid value leaves the grid type as it is.
        if (!storing && !std::isnan(grid))
            state.grid = SaturatingToInt(grid);
    }
    if (CXMLNode* legend = node->Child("Legend")) {
        state.legendVisible = legend->Xchg("visible", state.legendVisible);
        state.legendX = legend->Xchg("x", state.legendX);
        state.legendY = legend->Xchg("y", state.legendY);
    }
    return true;
}
