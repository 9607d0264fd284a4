// Where the document windows and the tool windows go: the frame that carries
// a form's window, the desktop a window is kept on, and the "Window" element
// that stores a document window's state and placement.
#pragma once

#include <QMargins>

#include <optional>
#include <vector>

#include "platform/qt/Canvas.h"

class CXMLNode;
class QMdiArea;
class QRect;
class QSize;
class QWidget;

// The widget that carries a form's window frame: the MDI sub-window that
// hosts the form, or the form itself.
QWidget* HostFrame(QWidget* form);

// The primary screen's virtual desktop (the rectangle spanning its sibling
// screens); right and bottom exclusive; 0, 0, 1024, 768 without a screen.
TRect VirtualDesktop();
// The part of the desktop windows may use (the primary screen's available
// virtual geometry: without panels and task bars); right and bottom
// exclusive; 0, 0, 1024, 768 without a screen. No window size read from a
// file is used larger than this.
TRect AvailableDesktop();
// A stored window extent as it is used: within minimum and desktopExtent
// (the desktop wins when it is the smaller; never below 1 at the top).
int UsableWindowExtent(int stored, int minimum, int desktopExtent);

// The united geometry of all screens; right and bottom exclusive; 0, 0,
// 1024, 768 when that is not a valid rectangle.
TRect ScreensDesktop();

// Pulls a window back so that at least 100 px of it lie within `area`, in
// this order: top against the bottom edge, top against the top edge, left
// against the right edge, left against the left edge. Computed without
// overflow for any stored values; the results are clamped into int.
void KeepWindowInArea(const TRect& area, int* left, int* top, int width, int height);

// The same rule for a window rectangle: its width and height are kept, its
// edges are clamped into int.
TRect PullOntoDesktop(const TRect& window, const TRect& desktop);

// Places a window read from a file: its size brought within the available
// desktop (AvailableDesktop) and then to the size the window takes
// (SizeWindowTakes, below), (left, top) pulled into `area` by
// KeepWindowInArea at that size, then the window moved there and given it.
void PlaceWindowInArea(QWidget* window, const TRect& area, int left, int top, int width, int height);

// ---- dialogs ------------------------------------------------------------------

// Where a dialog is centred each time it is shown.
enum class ECentreOn {
    // The available area of the screen that holds the program's main window
    // (the outermost window the dialog belongs to).
    Screen,
    // The main window's frame; the screen while the main window is not shown.
    MainWindow,
};
// Makes every showing of a top-level window centre its frame as `on` says
// (inside the screen's available area where it fits), wherever it was
// moved to before. It watches the window's show events.
void CentreAtEveryShowing(QWidget* window, ECentreOn on);

// ---- cascade ------------------------------------------------------------------

// The cascade of n windows in an area of the given size (origin 0, 0),
// bottom window first: window k at k steps down and right, starting again
// at the top-left corner where the next step would leave a window less than
// half the area. Each keeps its own size as far as it fits from its corner,
// so none gets smaller than half the area each way, or than its own size
// when that is smaller.
std::vector<QRect> CascadeRects(const QSize& area, const std::vector<QSize>& sizes, int step);

// Window > Cascade: the shown, not minimised document windows of the area
// (a maximised one first restored) placed by CascadeRects, stepped by a
// title bar, in their stacking order, so the top one stays on top.
void CascadeSubWindows(QMdiArea* area);

// A window's rectangle as left, top, width and height.
struct SWindowBounds {
    int left = 0, top = 0, width = 0, height = 0;
    friend bool operator==(const SWindowBounds&, const SWindowBounds&) = default;
};

// ---- top-level windows ----------------------------------------------------
// The preferences file keeps a top-level window's client area (geometry():
// inside the frame the window system draws) and restores it with
// setGeometry(), so a save -> restore -> save cycle gives the same numbers
// whatever frame the window has. The frame counts where a window is kept on
// the screen: its title bar and borders must lie in the available area too.

// The frame around a top-level window: its own once the platform knows it
// (a window system tells it once it has framed the window); else, on a
// platform whose windows have frames, a title bar of the style's height;
// none on a platform without a window system (offscreen) or for a frameless
// window.
QMargins WindowFrameMargins(const QWidget* window);
// Replaces what WindowFrameMargins reports for every window (tests give
// offscreen windows a frame); nullopt undoes it.
void SetWindowFrameMarginsOverride(std::optional<QMargins> margins);

// A client rectangle moved so that its frame (the rectangle grown by
// `frame`) lies inside `area`; a frame wider or taller than the area is
// first made as wide or tall as the area, the client losing as much. Values
// anywhere in the int range; the results stay within int.
SWindowBounds FitClientIntoArea(const SWindowBounds& client, const QMargins& frame, const TRect& area);

// The available area (QScreen::availableGeometry) of the screen holding the
// centre of `bounds`, else of the primary screen; 0, 0, 1024, 768 without a
// screen.
TRect AvailableAreaFor(const SWindowBounds& bounds);
// The primary screen's available area (0, 0, 1024, 768 without a screen).
TRect PrimaryAvailableArea();

// The client size a window has once given width x height: at least its
// least size (a top-level window's layout sets it when activated; a
// document window's frame, which Qt sets to any size, is kept at the least
// its own resizing allows), at most its greatest. A window is fitted on the
// screen at this size, not at the one asked for.
QSize SizeWindowTakes(QWidget* window, int width, int height);
// A client rectangle at the size the window takes, moved with the window's
// frame inside `area` (FitClientIntoArea).
SWindowBounds FitWindowIntoArea(QWidget* window, const SWindowBounds& client, const TRect& area);

// Gives a top-level window a new client size, its top-left corner staying
// where it is unless growing would push its frame out over an edge of
// `area` that it kept before: then it moves back in as far as needed (not
// out over the opposite edge). A window the user left across an edge stays
// across it.
void ResizeWithinArea(QWidget* window, const QSize& size, const TRect& area);

// Places a top-level window at a client rectangle read from a file or given
// by its design: extents within 0..100000, fitted into `area` at the size
// the window takes, then set with setGeometry().
void PlaceTopLevelWindow(QWidget* window, const SWindowBounds& client, const TRect& area);

// A stored client size is usable when both extents are above 0 and within
// the area's; an unusable one (a hostile or foreign file) gives the window
// its default size instead, which the placement then fits into the area.
bool IsUsableStoredSize(int width, int height, const TRect& area);
SWindowBounds WithUsableSize(const SWindowBounds& stored, const QSize& defaultSize, const TRect& area);

// A tool window's bounds both ways as the attributes "Left", "Top", "Width"
// and "Height" of its element in the preferences file: storing writes the
// window's client geometry, reading gives the stored values (the window's
// own where one is missing). The caller places the window
// (PlaceTopLevelWindow).
SWindowBounds XchgToolWindowBounds(CXMLNode* node, const QWidget* window);

// How a placement read from a "Window" element is made to fit the screens.
enum class EWindowFit {
    // Placed by PlaceWindowInArea on VirtualDesktop() (Smith chart and table
    // windows).
    AsStored,
    // Width and height first brought within 150 and the available desktop's,
    // then the window pulled onto ScreensDesktop() at that size (run
    // windows).
    SizeWithinReason,
};

// The "Window" element both ways with the frame: "state" (0 normal, 1
// minimised, 2 maximised), then, unless the state is 2, "top", "left",
// "width" and "height". Reading sets the state (any other value counts as
// normal; the frame's other state flags stay) and, unless maximised, the
// placement fitted as `fit` says. A size cut to the desktop on reading is
// stored back as it was read while the window keeps the size it was given.
// Nothing for a null element. A non-integer value raises EConvertError, as
// the document reader expects.
void XchgWindowPlacement(CXMLNode* window, QWidget* frame, EWindowFit fit);
