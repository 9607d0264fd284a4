#include "views/PlotFrame.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>

#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>

#include "foundation/Messages.h"
#include "platform/qt/AvxState.h"

namespace {

// Input handlers run inside the event loop, which no exception may cross:
// a failure is shown the way the program's other commands show theirs.
template <class F>
void Guarded(F&& body)
{
    try {
        body();
    } catch (...) {
        const std::exception_ptr raised = std::current_exception();
        try {
            ShowWarning("Error", ExceptionReason(raised));
        } catch (...) {
            // Not even the box: the input is dropped.
        }
    }
}

int PixelCoordinate(double v)
{
    return ClampToInt(std::floor(v), std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

} // namespace

TPlotFrame::TPlotFrame(QWidget* parent) : QWidget(parent)
{
    // The frame covers the whole widget: no background erase before a paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    SetPointer(EPlotPointer::Arrow);
}

TPlotFrame::~TPlotFrame() = default;

void TPlotFrame::ClearHandlers()
{
    onRender = nullptr;
    onMouseDown = nullptr;
    onMouseMove = nullptr;
    onMouseUp = nullptr;
    onDoubleClick = nullptr;
    onWheel = nullptr;
    onKey = nullptr;
    onMouseLost = nullptr;
}

void TPlotFrame::MouseLost()
{
    if (onMouseLost)
        Guarded([&] { onMouseLost(); });
}

bool TPlotFrame::event(QEvent* event)
{
    if (event->type() == QEvent::UngrabMouse)
        MouseLost();
    return QWidget::event(event);
}

void TPlotFrame::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    MouseLost();
}

void TPlotFrame::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // With the button still held the drag goes on (the press keeps the
    // mouse); without it no release will reach this widget.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
        MouseLost();
}

void TPlotFrame::ResizeFrame()
{
    const int w = width();
    const int h = height();
    if (m_frame.width() != w || m_frame.height() != h || (m_frame.isNull() && w > 0 && h > 0))
        m_canvas.SetSize(w, h);
}

TCanvas& TPlotFrame::Canvas()
{
    ClearUpperAvxState();
    return m_canvas;
}

void TPlotFrame::Render()
{
    ResizeFrame();
    ClearUpperAvxState();
    if (onRender) {
        try {
            onRender();
        } catch (...) {
            // A failed drawing shows what was drawn so far.
        }
    }
    update();
}

void TPlotFrame::SetPointer(EPlotPointer pointer)
{
    m_pointer = pointer;
    setCursor(PointerCursor(pointer));
}

int TPlotFrame::AddWheelDelta(int delta)
{
    if ((m_wheelSum > 0 && delta < 0) || (m_wheelSum < 0 && delta > 0))
        m_wheelSum = 0;
    const std::int64_t sum = static_cast<std::int64_t>(m_wheelSum) + delta;
    const std::int64_t steps = sum / 120;
    m_wheelSum = static_cast<int>(sum - steps * 120);
    return static_cast<int>(steps);
}

void TPlotFrame::paintEvent(QPaintEvent* event)
{
    try {
        QPainter painter(this);
        const QRect area = event->rect();
        if (!m_frame.isNull())
            painter.drawImage(area.topLeft(), m_frame, area);
        // Parts not covered by the frame (only between a resize and its
        // render) show the window colour.
        const QRect covered(0, 0, m_frame.width(), m_frame.height());
        if (!covered.contains(area)) {
            const QRegion rest = QRegion(area).subtracted(QRegion(covered));
            for (const QRect& r : rest)
                painter.fillRect(r, palette().window());
        }
    } catch (...) {
    }
    // After Qt's blit (the painter has ended).
    ClearUpperAvxState();
}

void TPlotFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize event for the size the frame already has (one that was
    // pending while the widget was hidden) needs no new picture.
    if (!m_frame.isNull() && event->size() == m_frame.size())
        return;
    Render();
}

void TPlotFrame::Mouse(const std::function<void(const TPlotMouseEvent&)>& handler, QMouseEvent* event)
{
    event->accept();
    if (!handler)
        return;
    TPlotMouseEvent e;
    e.x = PixelCoordinate(event->position().x());
    e.y = PixelCoordinate(event->position().y());
    e.button = event->button();
    e.buttons = event->buttons();
    e.modifiers = event->modifiers();
    Guarded([&] { handler(e); });
}

void TPlotFrame::mousePressEvent(QMouseEvent* event) { Mouse(onMouseDown, event); }
void TPlotFrame::mouseMoveEvent(QMouseEvent* event) { Mouse(onMouseMove, event); }
void TPlotFrame::mouseReleaseEvent(QMouseEvent* event) { Mouse(onMouseUp, event); }
void TPlotFrame::mouseDoubleClickEvent(QMouseEvent* event) { Mouse(onDoubleClick, event); }

void TPlotFrame::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore(); // a sideways wheel: not ours
        return;
    }
    const int steps = AddWheelDelta(delta);
    if (steps == 0) {
        event->accept(); // part of a step, kept for the next delta
        return;
    }
    bool handled = false;
    if (onWheel) {
        TPlotWheelEvent e;
        e.x = PixelCoordinate(event->position().x());
        e.y = PixelCoordinate(event->position().y());
        e.steps = steps;
        e.modifiers = event->modifiers();
        Guarded([&] { handled = onWheel(e); });
    }
    event->setAccepted(handled);
}

bool TPlotFrame::Key(QKeyEvent* event, bool down)
{
    if (!onKey)
        return false;
    TPlotKeyEvent e;
    e.key = event->key();
    e.modifiers = event->modifiers();
    e.down = down;
    e.autoRepeat = event->isAutoRepeat();
    bool handled = false;
    Guarded([&] { handled = onKey(e); });
    return handled;
}

void TPlotFrame::keyPressEvent(QKeyEvent* event)
{
    if (Key(event, true))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void TPlotFrame::keyReleaseEvent(QKeyEvent* event)
{
    if (Key(event, false))
        event->accept();
    else
        QWidget::keyReleaseEvent(event);
}
