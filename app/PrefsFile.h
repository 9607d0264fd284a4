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
// "OST_preferences" start tag. False with *error set when the text is
// malformed (nothing changed) or a value cannot be converted (what was read
// before it stays); the caller reports a non-empty *error naming the file.
// *error is emptied at the start of every call.
bool LoadSavePreferences(bool save, const std::string& path, std::string* error = nullptr);

// ---- window placement -------------------------------------------------------

// A top-level window's placement as the file keeps it.
struct SWindowPlacement {
    int state = 0;  // 0 normal, 1 minimised, 2 maximised
    int top = 0;
    int left = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const SWindowPlacement&, const SWindowPlacement&) = default;
};

// Pulls a window back so that 100 px of it stay within the desktop d, in the
// order: top against the bottom, top against the top, left against the
// right, left against the left.
void KeepOnDesktop(const TRect& d, int* top, int* left, int width, int height);

// The extent of a window read from a file, made usable on the desktop d: a
// width or height below the minimum becomes the minimum, one beyond the
// desktop's extent becomes that extent (at least the minimum).
int UsableExtent(int stored, int minimum, int desktopExtent);

// The "State" attribute as a window state to apply: 1 and 2 as they are,
// anything else normal (0).
int UsableWindowState(int stored);

// The "Main" element both ways for a placement: "State", then, unless the
// (new) state is 2, "Top", "Left", "Width", "Height". On reading the
// position is kept on the desktop d. False for a null element.
bool XchgPlacement(CXMLNode* node, SWindowPlacement* placement, const TRect& desktop);

// The virtual desktop: the union of every screen's geometry; 0,0,1024,768
// when there is no screen.
TRect VirtualDesktopRect();

// Placement of a top-level widget, and the placement applied to one (the
// state is applied; a maximised or minimised state keeps the normal bounds).
SWindowPlacement PlacementOf(const QWidget* window);
void ApplyPlacement(QWidget* window, const SWindowPlacement& placement);
