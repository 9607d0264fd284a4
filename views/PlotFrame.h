// The paint box of a plot window: a widget that keeps the window's last
// rendered frame (a QImage of the widget's size drawn through a TCanvas) and
// hands its input to the owning form.
//
// - paintEvent only copies the frame. Marks drawn in XOR on the frame (a
//   cursor, a zoom band, a legend frame) show after update() or repaint().
// - A resize to a new size gives a white frame of that size and calls
//   onRender, which draws the whole picture.
// - The frame, with whatever else the owner keeps that grows with the
//   widget's area (its part: onKeptBytes, onGiveBackPart, onGiveBack), is
//   the widget's kept picture. The kept pictures of all plot widgets share
//   one budget (KeptPictureBudget): when a picture is made and the sum goes
//   over it, the owners' parts of those shown least recently are given
//   back first, their frames staying; frames go, least recently shown
//   first, only once no other widget has a part left to give. A widget
//   that keeps its frame shows it at once when it is raised (a copy); its
//   owner draws the whole picture again when it must draw (a view changed,
//   records added, a resize). A widget hidden inside a window that stays
//   shown (a document window minimised or closed) gives its whole picture
//   back. One that holds no frame draws it again when it is shown: inside
//   a window on the screen, Render leaves the drawing to the paint event,
//   which only a widget that can be seen gets, so windows that are covered
//   or not shown yet cost no picture. A widget that holds its frame draws
//   at once, as before.
// - A picture is begun only with room for it and a reserve
//   (AddressSpaceHasRoom). One that cannot be made for lack of memory is
//   tried again after every other kept picture is given back; when even
//   that fails it is reported ("Window failed:" with the reason, once until
//   any picture is made again) and the widget shows its background.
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

#include <cstddef>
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
    // A widget without a picture inside a shown window only schedules the
    // repaint, whose paint event draws the picture if the widget is seen.
    void Render();

    // ---- the kept picture -------------------------------------------------
    // Whether the widget holds its picture (its frame, and the owner's part
    // unless that was given back alone).
    bool HasPicture() const { return !m_frame.isNull(); }
    // Frees the frame and lets the owner free its part (onGiveBack); the
    // next paint that shows the widget draws the whole picture again.
    void GiveBack();
    // Lets the owner free its part alone (onGiveBackPart, if set); the
    // frame stays and is shown as it is.
    void GiveBackPart();
    // The picture was just shown: it is the last one the budget gives back.
    void Shown();
    // Bytes this widget's picture holds as last counted, and of those the
    // owner's part.
    std::size_t KeptBytes() const { return m_keptBytes; }
    std::size_t KeptPartBytes() const { return m_partBytes; }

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
    // The owner's part of the kept picture: the bytes of its buffers that
    // grow with the widget's area (asked after each whole paint), and
    // freeing them with the frame (what they held must be drawn again with
    // the frame). onGiveBackPart frees them while the frame stays: the
    // frame still shows the picture, and the owner's next drawing beyond
    // what the frame shows (an update onto it) must be a whole paint when
    // it needs what was freed. Without it the part goes only with the
    // frame.
    std::function<std::size_t()> onKeptBytes;
    std::function<void()> onGiveBack;
    std::function<void()> onGiveBackPart;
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
    friend struct SKeptPictures;
    void ResizeFrame();
    // Draws the whole picture now; false, reported, when the memory for it
    // could not be had even after every other picture was given back.
    bool RenderNow();
    // One attempt: false when the frame could not be made or the drawing
    // ran out of memory.
    bool TryRender();
    void ReportShortOfMemory();
    // The owner's part now.
    std::size_t PartBytes() const;
    void Mouse(const std::function<void(const TPlotMouseEvent&)>& handler, QMouseEvent* event);
    bool Key(QKeyEvent* event, bool down);
    void MouseLost();

    QImage m_frame;
    TCanvas m_canvas{m_frame};
    EPlotPointer m_pointer = EPlotPointer::Arrow;
    int m_wheelSum = 0;
    // A place in one of the budget's lists, most recently shown first:
    // the widgets that hold a frame, and those whose owners hold a part
    // they can give back alone.
    struct SKeptLink {
        TPlotFrame* newer = nullptr;
        TPlotFrame* older = nullptr;
        bool listed = false;
    };
    SKeptLink m_byFrame;
    SKeptLink m_byPart;
    std::size_t m_keptBytes = 0;
    std::size_t m_partBytes = 0;
    // The last drawing ran out of memory: paint events do not try again
    // until a paint is asked for (Render).
    bool m_failed = false;
};

// Whether the address space has room for `bytes` and a reserve of 64 MB
// for the work around them (Qt's painting checks none of its own
// allocations): pictures, the buffers beside
// them and windows are not begun without it, so that running out of memory
// stops them where the program can still go on.
bool AddressSpaceHasRoom(std::size_t bytes);

// The budget of the plot widgets' kept pictures, in bytes, unless set: a
// share of the machine's memory (KeptPictureBudgetFor), counted in screens'
// worth of the largest picture per pixel (the frame and a Smith chart's
// layers, 20 bytes).
std::size_t KeptPictureBudget();
// The budget on a machine of `memory` bytes whose screens hold
// `screenPixels`: a sixteenth of the memory, no less than four screens'
// worth (and 64 MB) and no more than sixteen nor, above the four, 512 MB,
// so that a document's many windows still cost no more than what the
// screen can show of them.
std::size_t KeptPictureBudgetFor(std::size_t memory, std::size_t screenPixels);
// Sets the budget (tests and benchmarks); 0 returns to the memory's share.
// Pictures over a smaller budget are given back at the next picture made.
void SetKeptPictureBudget(std::size_t bytes);
// Bytes all kept pictures hold now, and how many widgets hold one.
std::size_t KeptPictureBytes();
int KeptPictureCount();
