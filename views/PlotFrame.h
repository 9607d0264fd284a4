// The paint box of a plot window: a widget that keeps the window's last
// rendered frame (a QImage of the widget's size drawn through a TCanvas) and
// hands its input to the owning form.
//
// - paintEvent only copies the frame. Marks drawn in XOR on the frame (a
//   cursor, a zoom band, a legend frame) show after update() or repaint().
// - A resize to a new size gives a white frame of that size and calls
//   onRender, which draws the whole picture.
// - Mouse, key and wheel events go to the handlers below; hiding, a lost
//   mouse grab and a focus loss with no button held call onMouseLost. Wheel deltas are
//   summed to steps of 120 (touchpads send small deltas). Qt delivers a
//   double click as press, release, double-click, release.
// - No exception leaves an event handler: a failure in onRender is ignored
//   (what was drawn so far is shown); a failure in an input handler is shown
//   in a warning box.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

#include "platform/qt/Canvas.h"
#include "views/Cursors.h"

struct TPlotMouseEvent {
    int x = 0; // widget coordinates
    int y = 0;
    Qt::MouseButton button = Qt::NoButton; // the button pressed or released
    Qt::MouseButtons buttons;              // buttons held
    Qt::KeyboardModifiers modifiers;
};

struct TPlotWheelEvent {
    int x = 0; // widget coordinates of the pointer
    int y = 0;
    int steps = 0; // whole steps of 120; positive away from the user ("up")
    Qt::KeyboardModifiers modifiers;
};

struct TPlotKeyEvent {
    int key = 0; // Qt::Key
    // Held after the event: pressing Shift gives Shift, releasing it not.
    Qt::KeyboardModifiers modifiers;
    bool down = true; // press or release
    bool autoRepeat = false;
};

class TPlotFrame : public QWidget {
    Q_OBJECT
public:
    explicit TPlotFrame(QWidget* parent = nullptr);
    ~TPlotFrame() override;

    // The frame and its canvas; both always have the widget's size. Fetching
    // the canvas clears the upper AVX state that Qt's painting of any widget
    // may have left (AvxState.h), so whatever is drawn on the frame (a whole
    // paint, a run tick, a mark) runs without the SSE/AVX transition penalty.
    QImage& Frame() { return m_frame; }
    const QImage& Frame() const { return m_frame; }
    TCanvas& Canvas();

    // Makes the frame the widget's size (white when the size changed), calls
    // onRender (with the upper AVX state cleared) and schedules a repaint.
    void Render();

    // The pointer shape over the widget; changes at once.
    void SetPointer(EPlotPointer pointer);
    EPlotPointer Pointer() const { return m_pointer; }

    // Wheel delta summed so far that has not made a whole step yet.
    int PendingWheelDelta() const { return m_wheelSum; }
    // Adds a delta to the sum and returns the whole steps of 120 it makes
    // (the sum keeps the rest). A change of direction drops the rest first.
    int AddWheelDelta(int delta);

    // Handlers the owning form sets. onKey returns whether it used the key
    // (an unused key goes on to the parent); onWheel likewise.
    std::function<void()> onRender;
    std::function<void(const TPlotMouseEvent&)> onMouseDown;
    std::function<void(const TPlotMouseEvent&)> onMouseMove;
    std::function<void(const TPlotMouseEvent&)> onMouseUp;
    std::function<void(const TPlotMouseEvent&)> onDoubleClick;
    std::function<bool(const TPlotWheelEvent&)> onWheel;
    std::function<bool(const TPlotKeyEvent&)> onKey;
    // The mouse is lost to the widget while a button may be held: the
    // widget hides, loses its mouse grab, or loses the focus with no button
    // held. A drag in progress must end here (no release will come).
    std::function<void()> onMouseLost;
    // Drops every handler: the owning form calls this as it goes (the frame,
    // its child, outlives that part of it for a moment).
    void ClearHandlers();

protected:
    bool event(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void ResizeFrame();
    void Mouse(const std::function<void(const TPlotMouseEvent&)>& handler, QMouseEvent* event);
    bool Key(QKeyEvent* event, bool down);
    void MouseLost();

    QImage m_frame;
    TCanvas m_canvas{m_frame};
    EPlotPointer m_pointer = EPlotPointer::Arrow;
    int m_wheelSum = 0;
};
