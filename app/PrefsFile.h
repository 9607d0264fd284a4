// The preferences file (.osp): root "OST_preferences" with "Version" (written
// only), "Windows" (placement of the main window, the control window and the
// monitor) and "Preferences" (the display preferences of
// document/Preferences.h).
//
// The three window elements are exchanged by whoever owns the window: each
// registers its exchange here (SetPrefsWindowXchg). A window with no
// exchange registered is neither written nor read.
#pragma once

#include <functional>
#include <string>

#include "platform/qt/Canvas.h"
#include "views/WindowPlacement.h"

class CXMLNode;
class QWidget;

// The elements under "Windows", in the order they are written.
enum class EPrefsWindow { Main, Control, Monitor };

// Exchanges one window's element both ways (node->storing gives the
// direction); false for a null element.
using PrefsXchgFn = std::function<bool(CXMLNode*)>;
// Registers (or, with an empty function, removes) the exchange of a window.
void SetPrefsWindowXchg(EPrefsWindow which, PrefsXchgFn fn);

// Writes (save) or reads the preferences file at path.
// Writing: the result of the atomic write (a failure leaves the previous
// file as it was). A file that failed to load is first kept as
// "<path>.bak" (document/ConfigBackup.h); when that fails nothing is written.
// Reading: true, with nothing changed, when the file does not exist. False
// with nothing changed when it cannot be read or holds no
// "OST_preferences" start tag. False when the text is malformed (nothing
// changed), when a value cannot be converted (what was read before it
// stays) or when a NUL byte cuts the text short (what stands before it is
// read).
// On every failure *error says why; the caller reports it naming the file.
// *error is emptied at the start of every call.
bool LoadSavePreferences(bool save, const std::string& path, std::string* error = nullptr);

// ---- window placement -------------------------------------------------------

// A top-level window's placement as the file keeps it: the state and the
// client area (inside the window system's frame; see views/WindowPlacement.h).
struct SWindowPlacement {
    int state = 0;  // 0 normal, 1 minimised, 2 maximised
    int top = 0;
    int left = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const SWindowPlacement&, const SWindowPlacement&) = default;
};

// The extent of a window read from a file, made usable in an area of the
// given extent: a width or height below the minimum becomes the minimum,
// one beyond the area's extent becomes that extent (at least the minimum).
int UsableExtent(int stored, int minimum, int desktopExtent);

// The "State" attribute as a window state to apply: 1 and 2 as they are,
// anything else normal (0).
int UsableWindowState(int stored);

// The area a placement read from a file is kept in, chosen for the stored
// client rectangle.
using PlacementAreaFn = std::function<TRect(const SWindowBounds& stored)>;

// The "Main" element both ways for a placement: "State", then, unless the
// (new) state is 2, "Top", "Left", "Width", "Height". On reading, the size
// is made usable in the area `areaFor` gives for the stored rectangle and,
// when the window placed is given, brought to the size it takes
// (SizeWindowTakes: its menus and bars may need more); then the window,
// with its frame, is moved inside that area. False for a null element.
// A stored size that is not usable (IsUsableStoredSize) is replaced by
// defaultSize when one is given.
bool XchgPlacement(CXMLNode* node, SWindowPlacement* placement, const PlacementAreaFn& areaFor,
                   const QMargins& frame = {}, QWidget* window = nullptr, const QSize& defaultSize = QSize());
// The same with one area for every stored rectangle.
bool XchgPlacement(CXMLNode* node, SWindowPlacement* placement, const TRect& area, const QMargins& frame = {});

// Placement of a top-level widget, and the placement applied to one (the
// state is applied; a maximised or minimised state keeps the normal bounds).
SWindowPlacement PlacementOf(const QWidget* window);
void ApplyPlacement(QWidget* window, const SWindowPlacement& placement);
