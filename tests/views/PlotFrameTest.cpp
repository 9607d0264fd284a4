// The plot paint box: frame keeping, input forwarding, wheel summation and
// pointer shapes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWheelEvent>

#include <climits>
#include <stdexcept>
#include <vector>

#include "common/Recorders.h"
#include "views/Cursors.h"
#include "views/PlotFrame.h"

namespace {

// Builds a mouse event at a widget position with the matching global position. sendEvent delivers
// it at once, so the frame's handlers have run when this returns.
void SendMouse(QWidget& w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent e(type, QPointF(at), QPointF(w.mapToGlobal(at)), button, buttons, mods);
    QApplication::sendEvent(&w, &e);
}

// Sends a vertical wheel turn as an angle delta with no pixel delta. Returns whether the frame
// accepted the event or left it for the parent.
bool SendWheel(QWidget& w, int delta, QPoint at = {5, 6}, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWheelEvent e(QPointF(at), QPointF(w.mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w, &e);
    return e.isAccepted();
}

// A widget that is not shown gets no resize event from resize() alone, so one is sent by hand to
// drive the frame's resize handling.
void Resize(TPlotFrame& f, int w, int h)
{
    const QSize old = f.size();
    f.resize(w, h);
    QResizeEvent e(QSize(w, h), old);
    QApplication::sendEvent(&f, &e);
}

} // namespace

// AddWheelDelta adds each delta to a pending sum and returns the whole steps of 120 in it, keeping
// the remainder. A delta against the sum's sign drops the old remainder first. For example, -100
// then -30 give -130, which is one step back with -10 left; +110 drops the -10, leaving 110.
// INT_MIN is -17895697 × 120 - 8.
TEST(PlotFrameWheel, DeltasSumToWholeSteps)
{
    struct Case {
        const char* name;
        std::vector<int> deltas;
        std::vector<int> steps;
        int rest;
    };
    const std::vector<Case> cases = {
        {"touchpad thirds", {40, 40, 40}, {0, 0, 1}, 0},
        {"one notch back", {-120}, {-1}, 0},
        {"fast notch", {240}, {2}, 0},
        {"rest carried", {60, 60, 60, 60}, {0, 1, 0, 1}, 0},
        {"partial kept", {200}, {1}, 80},
        {"direction change drops rest", {100, -40}, {0, 0}, -40},
        {"back then forth", {-100, -30, 110}, {0, -1, 0}, 110},
        // 2147483647 = 17895697 x 120 + 7, and 7 + 2147483647 = 17895697 x 120 + 14.
        {"huge delta", {INT_MAX, INT_MAX}, {17895697, 17895697}, 14},
        {"huge negative", {INT_MIN}, {-17895697}, -8},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new frame for each case, because the pending sum carries over between calls.
        TPlotFrame f;
        std::vector<int> steps;
        for (int d : k.deltas)
            steps.push_back(f.AddWheelDelta(d));
        EXPECT_EQ(steps, k.steps);
        EXPECT_EQ(f.PendingWheelDelta(), k.rest);
    }
}

TEST(PlotFrameWheel, EventsReachOwnerAsSteps)
{
    TPlotFrame f;
    f.resize(100, 80);
    std::vector<TPlotWheelEvent> got;
    // The owner receives whole steps with the position and modifiers of the event that completed
    // them. Events that complete no step are still accepted, so they do not reach the parent.
    f.onWheel = [&](const TPlotWheelEvent& e) {
        got.push_back(e);
        return true;
    };
    EXPECT_TRUE(SendWheel(f, 40));
    EXPECT_TRUE(SendWheel(f, 40));
    EXPECT_TRUE(got.empty());
    EXPECT_TRUE(SendWheel(f, 40, {12, 34}, Qt::ControlModifier));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].steps, 1);
    EXPECT_EQ(got[0].x, 12);
    EXPECT_EQ(got[0].y, 34);
    EXPECT_EQ(got[0].modifiers, Qt::ControlModifier);
    SendWheel(f, -120);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].steps, -1);

    // An owner that declines a step leaves the event to the parent.
    f.onWheel = [](const TPlotWheelEvent&) { return false; };
    EXPECT_FALSE(SendWheel(f, 120));
}

TEST(PlotFrameRender, ResizeMakesFrameOfWidgetSizeAndRenders)
{
    TPlotFrame f;
    int renders = 0;
    // onRender runs on each resize after the frame image is remade at the widget's size, so the
    // fill here covers the new frame up to its last pixel.
    f.onRender = [&] {
        ++renders;
        f.Canvas().brush.color = RGBColor(10, 20, 30);
        f.Canvas().FillRect(f.Canvas().ClientRect());
    };
    Resize(f, 120, 70);
    EXPECT_EQ(renders, 1);
    EXPECT_EQ(f.Frame().size(), QSize(120, 70));
    EXPECT_EQ(f.Canvas().Width(), 120);
    EXPECT_EQ(f.Canvas().GetPixel(119, 69), RGBColor(10, 20, 30));

    // A 0 by 0 resize leaves a null frame yet still calls onRender; drawing on that canvas must be
    // harmless.
    Resize(f, 0, 0); // no frame at all: drawing does nothing, nothing breaks
    EXPECT_EQ(renders, 2);
    EXPECT_TRUE(f.Frame().isNull());
    Resize(f, 30, 20);
    EXPECT_EQ(f.Frame().size(), QSize(30, 20));
}

TEST(PlotFrameRender, PaintShowsFrameIncludingXorMarks)
{
    TPlotFrame f;
    f.onRender = [&] {
        f.Canvas().brush.color = RGBColor(0, 0, 255);
        f.Canvas().FillRect(f.Canvas().ClientRect());
    };
    Resize(f, 40, 30);
    // Painting copies the frame to the screen, so the grab shows what onRender drew.
    EXPECT_EQ(f.grab().toImage().convertToFormat(QImage::Format_RGB32).pixel(5, 10), qRgb(0, 0, 255));
    // A mark drawn on the frame between renders shows on the next paint.
    f.Canvas().pen.mode = TPenMode::Xor;
    f.Canvas().pen.color = RGBColor(255, 255, 0);
    f.Canvas().MoveTo(5, 0);
    f.Canvas().LineTo(5, 30);
    const QImage shown = f.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(40, 30));
    EXPECT_EQ(shown.pixel(5, 10), qRgb(255, 255, 255));
    EXPECT_EQ(shown.pixel(6, 10), qRgb(0, 0, 255));
    EXPECT_EQ(shown, f.Frame().convertToFormat(QImage::Format_RGB32));
}

TEST(PlotFrameRender, DrawingFailureIsIgnored)
{
    MessageRecorder messages;
    TPlotFrame f;
    // The drawing before the throw stays on the frame; the exception is swallowed with no message
    // either on resize or on an explicit Render.
    f.onRender = [&] {
        f.Canvas().SetPixel(1, 1, clBlack);
        throw std::runtime_error("drawing failed");
    };
    EXPECT_NO_THROW(Resize(f, 10, 10));
    EXPECT_NO_THROW(f.Render());
    EXPECT_EQ(f.Canvas().GetPixel(1, 1), clBlack) << "what was drawn so far stays";
    EXPECT_EQ(messages.Count(), 0u);
}

TEST(PlotFrameInput, MouseEventsReachOwner)
{
    TPlotFrame f;
    f.resize(100, 100);
    std::vector<std::pair<char, TPlotMouseEvent>> got;
    // Each kind of mouse event is tagged so that the order and routing to the four handlers can be
    // checked together.
    f.onMouseDown = [&](const TPlotMouseEvent& e) { got.push_back({'d', e}); };
    f.onMouseMove = [&](const TPlotMouseEvent& e) { got.push_back({'m', e}); };
    f.onMouseUp = [&](const TPlotMouseEvent& e) { got.push_back({'u', e}); };
    f.onDoubleClick = [&](const TPlotMouseEvent& e) { got.push_back({'2', e}); };

    SendMouse(f, QEvent::MouseButtonPress, {10, 20}, Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    SendMouse(f, QEvent::MouseMove, {15, 25}, Qt::NoButton, Qt::LeftButton);
    SendMouse(f, QEvent::MouseButtonRelease, {-3, 120}, Qt::LeftButton, Qt::NoButton);
    SendMouse(f, QEvent::MouseButtonDblClick, {7, 8}, Qt::LeftButton, Qt::LeftButton, Qt::ControlModifier);

    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].first, 'd');
    EXPECT_EQ(got[0].second.x, 10);
    EXPECT_EQ(got[0].second.y, 20);
    EXPECT_EQ(got[0].second.button, Qt::LeftButton);
    EXPECT_EQ(got[0].second.modifiers, Qt::ShiftModifier);
    EXPECT_EQ(got[1].first, 'm');
    EXPECT_EQ(got[1].second.buttons, Qt::LeftButton);
    EXPECT_EQ(got[2].first, 'u');
    EXPECT_EQ(got[2].second.x, -3) << "positions outside the box are passed as they are";
    EXPECT_EQ(got[2].second.y, 120);
    EXPECT_EQ(got[3].first, '2');
    EXPECT_EQ(got[3].second.modifiers, Qt::ControlModifier);
}

TEST(PlotFrameInput, HandlerFailureIsReportedNotThrown)
{
    MessageRecorder messages;
    TPlotFrame f;
    // Handler exceptions of any type, including a thrown int, become one warning each. A
    // std::exception gives its what() text as the message.
    f.onMouseDown = [](const TPlotMouseEvent&) { throw std::runtime_error("zoom failed"); };
    f.onWheel = [](const TPlotWheelEvent&) -> bool { throw 42; };
    EXPECT_NO_THROW(SendMouse(f, QEvent::MouseButtonPress, {1, 1}, Qt::LeftButton, Qt::LeftButton));
    EXPECT_NO_THROW(SendWheel(f, 120));
    ASSERT_EQ(messages.Count(), 2u);
    EXPECT_EQ(messages.entries[0].kind, MessageKind::Warning);
    EXPECT_EQ(messages.entries[0].text, "zoom failed");
    EXPECT_EQ(messages.entries[1].kind, MessageKind::Warning);
}

TEST(PlotFrameInput, KeyPressAndReleaseReachOwner)
{
    TPlotFrame f;
    std::vector<TPlotKeyEvent> got;
    // The owner's return value sets whether the key event is accepted; only Shift is claimed here.
    f.onKey = [&](const TPlotKeyEvent& e) {
        got.push_back(e);
        return e.key == Qt::Key_Shift;
    };
    // As the platform sends them: the modifiers held before the event.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(&f, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    QApplication::sendEvent(&f, &release);
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(&f, &other);

    ASSERT_EQ(got.size(), 3u);
    EXPECT_TRUE(got[0].down);
    EXPECT_EQ(got[0].key, Qt::Key_Shift);
    // The frame reports the modifiers as they are after the event. Pressing Shift reports Shift
    // held; releasing it reports none.
    EXPECT_EQ(got[0].modifiers, Qt::ShiftModifier);
    EXPECT_TRUE(press.isAccepted());
    EXPECT_FALSE(got[1].down);
    EXPECT_EQ(got[1].modifiers, Qt::NoModifier);
    EXPECT_FALSE(other.isAccepted()) << "an unused key goes on to the parent";
}

TEST(PlotFramePointer, ShapesByPointerNameAndNumber)
{
    struct Case {
        EPlotPointer pointer;
        Qt::CursorShape shape;
    };
    const Case cases[] = {
        {EPlotPointer::Arrow, Qt::ArrowCursor},
        {EPlotPointer::Hand, Qt::OpenHandCursor},
        {EPlotPointer::Grab, Qt::ClosedHandCursor},
        {EPlotPointer::HorResize, Qt::SizeHorCursor},
    };
    TPlotFrame f;
    EXPECT_EQ(f.Pointer(), EPlotPointer::Arrow);
    for (const Case& k : cases) {
        // PointerCursor gives the Qt shape for each pointer, and SetPointer both records the
        // pointer and sets the widget's cursor.
        EXPECT_EQ(PointerCursor(k.pointer).shape(), k.shape);
        f.SetPointer(k.pointer);
        EXPECT_EQ(f.Pointer(), k.pointer);
        EXPECT_EQ(f.cursor().shape(), k.shape);
    }
    EXPECT_EQ(HandCursor().shape(), Qt::OpenHandCursor);
    EXPECT_EQ(GrabCursor().shape(), Qt::ClosedHandCursor);

    EXPECT_EQ(PointerByName("HAND"), EPlotPointer::Hand);
    EXPECT_EQ(PointerByName("GRAB"), EPlotPointer::Grab);
    EXPECT_EQ(PointerByName("ARROW"), EPlotPointer::Arrow);
    // PointerByName matches exact upper-case names; anything else gives Arrow. PointerByNumber
    // maps 1 to Hand and 2 to Grab, and every other number to Arrow.
    EXPECT_EQ(PointerByName("hand"), EPlotPointer::Arrow); // names are exact
    EXPECT_EQ(PointerByNumber(1), EPlotPointer::Hand);
    EXPECT_EQ(PointerByNumber(2), EPlotPointer::Grab);
    EXPECT_EQ(PointerByNumber(3), EPlotPointer::Arrow);
    EXPECT_EQ(PointerByNumber(-1), EPlotPointer::Arrow);
}
