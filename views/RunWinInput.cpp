// The Run window's mouse, wheel and key input.
#include "views/RunWin.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <cstdint>

#include "document/Doc.h"
#include "views/PlotFrame.h"
#include "views/PlotUtils.h"
#include "views/ViewNotify.h"
#include "views/WindowPlacement.h"
#include "views/RunWinCursor.h"

namespace {

// At most this many wheel steps are taken from one event.
constexpr int kMaxWheelSteps = 20;

// Whether (x, y) lies on the legend as last drawn (edges included); a legend
// that was never drawn has no area.
bool InLegend(const SRunView& v, int x, int y)
{
    return !v.legendRect.IsEmpty() && v.legendRect.ContainsInclusive(x, y);
}

} // namespace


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

void TRunWinForm::AbandonDrag()
{
    SRunView& v = m_view;
    switch (v.drag) {
    case kRunDragBand:
        DrawXorBand(); // erased; the band is not applied
        break;
    case kRunDragLegend:
        DrawXorLegend(); // erased; the legend stays where it was
        v.legendRect = TRect{};
        break;
    case kRunDragPan:
        ViewNotify().UpdateScreenEdits();
        break;
    default:
        break;
    }
    const bool wasDragging = v.drag != kRunDragNone;
    v.drag = kRunDragNone;
    if (m_busySet)
        SetBusy(false);
    if (wasDragging && m_win) {
        UpdateMouseCursor(m_mouse.x, m_mouse.y);
        // The legend's hit area and the picture come from a fresh paint.
        Repaint();
    }
}

EPlotPointer TRunWinForm::MousePointer() const { return m_paintBox->Pointer(); }

void TRunWinForm::UpdateMouseCursor(int x, int y)
{
    const SRunView& v = m_view;
    // Both bounds are inclusive, so a point on the right or bottom edge (x == width or y ==
    // height) still counts as inside the paint box for the Shift test.
    const bool inBox = x >= 0 && x <= PaintWidth() && y >= 0 && y <= PaintHeight();
    // Sets Hand when no drag is active and Grab only while the named drag runs; during any other
    // drag the pointer is left unchanged.
    auto handOrGrab = [&](int grabDrag) {
        if (v.drag == kRunDragNone)
            m_paintBox->SetPointer(EPlotPointer::Hand);
        else if (v.drag == grabDrag)
            m_paintBox->SetPointer(EPlotPointer::Grab);
    };
    // Priority order: Shift inside the box, then hand mode, then the legend, then the cursor line,
    // else the arrow.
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
    // Widened to 64 bits so that cursorX ± 8 cannot overflow; with cursorX 100, columns 93 to 107
    // count as on the cursor.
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
    // A double click sets this flag, and the press that follows the double click is swallowed
    // here.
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
    // Busy is claimed before the drag kind is chosen, so every branch below, including a Ctrl
    // click that starts no XOR drawing, ends with MouseUp or AbandonDrag releasing it.
    v.drag = kRunDragNone;
    SetBusy(true);
    const int x = e.x;
    const int y = e.y;
    const int w = PaintWidth();

    // Press priority mirrors UpdateMouseCursor: the legend first, then Ctrl for the cursor, then
    // Shift or hand mode for panning, then the ±7-pixel zone around the cursor, else a band.
    if (v.legendVisible && InLegend(v, x, y)) {
        v.drag = kRunDragLegend;
        v.dragStart = v.dragLast = {x, y};
        DrawXorLegend();
        UpdateMouseCursor(x, y);
        return;
    }
    if (e.modifiers & Qt::ControlModifier) {
        v.drag = kRunDragCursor;
        // A visible cursor is moved by XOR-erasing it and redrawing it in place; a hidden one
        // needs the table laid out and a whole repaint.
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
    // A new band starts as a zero-size rectangle at the press with no axis chosen; RunBandMode
    // picks the axes as the mouse moves.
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
        // Moves that report the same point are ignored, so the XOR legend is not erased and
        // redrawn for nothing.
        if (p != v.dragLast) {
            DrawXorLegend();
            // The difference is taken in 64 bits and saturated back to int, so extreme coordinates
            // cannot wrap the legend's position.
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
                // A failing pan step is dropped, but dragLast still advances, so the next step is
                // measured from the new point rather than from the failed one.
                RunPanStep(v, p.x, p.y, PaintWidth());
            } catch (...) {
                // The drag goes on from the new position.
            }
            v.dragLast = p;
            Repaint();
        }
        break;
    case kRunDragCursor: {
        // Unlike the other drags this one has no same-point check: the cursor is redrawn and the
        // table refilled on every move event.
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
            // The rectangle is normalised whichever way the drag goes; a start at (50, 40) dragged
            // to (20, 60) gives (20, 40, 50, 60).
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
        // A click on the legend without movement leaves the stored position alone. Otherwise the
        // right and top edges become fractions of the plot, e.g. right 570 in a width of 600 gives
        // legendX 0.95, and each is kept only when the plot is larger than the legend along that
        // axis.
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
        // The XOR band is erased before RunApplyBand changes the view, so no trace of it survives
        // into the repaint.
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
    // The drag ends and busy is released whatever kind of drag ran, including none.
    v.drag = kRunDragNone;
    UpdateMouseCursor(p.x, p.y);
    SetBusy(false);
}

void TRunWinForm::PaintBoxDblClick(const TPlotMouseEvent& e)
{
    m_mouse = {e.x, e.y};
    // Set before the m_win check, so even a detached window swallows the press that follows the
    // double click.
    m_view.skipMouseDown = true;
    if (!m_win)
        return;
    // A double click on the legend neither recentres the view nor repaints.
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
    // Wheel events outside the paint box, or with zero steps, return false so the event is not
    // consumed.
    if (e.x < 0 || e.x > PaintWidth() || e.y < 0 || e.y > PaintHeight())
        return false;
    if (e.steps == 0)
        return false;
    const bool up = e.steps > 0;
    const bool ctrl = e.modifiers & Qt::ControlModifier;
    const bool shift = e.modifiers & Qt::ShiftModifier;
    // The magnitude is capped; for example −35 steps becomes 20 steps with up false.
    const int steps = std::min(kMaxWheelSteps, e.steps > 0 ? e.steps : -e.steps);
    // Each step is applied in turn, and a failure stops the loop while keeping the steps already
    // taken; the repaint and notification still follow.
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
    // For the Shift key itself the press or release state decides; for any other key the modifier
    // flags carry Shift's current state.
    if (e.key == Qt::Key_Shift)
        m_view.shiftDown = e.down;
    else
        m_view.shiftDown = (e.modifiers & Qt::ShiftModifier) != 0;
    // The pointer is refreshed at the last known mouse position, so pressing Shift shows the hand
    // without moving the mouse.
    UpdateMouseCursor(m_mouse.x, m_mouse.y);
    return false; // keys go on to the window's shortcuts
}
