// The main window's command logic without widgets: the list of open
// documents with the active-window values it keeps, the recent-files rules,
// and the table of which commands are enabled and checked.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class CDoc;
class CWin;
class IDocWindow;

// ---------------------------------------------------------------------------
// Recent files
// ---------------------------------------------------------------------------

inline constexpr int kMaxRecentFiles = 10;

// Puts path at the top of the list: a path ending in "~" (or an empty one) is
// ignored; an equal entry is removed first (paths are compared byte for
// byte: two names differing in case are two files here); with ten entries
// the last one goes. True when the list changed.
bool AddToRecentFiles(std::vector<std::string>& list, const std::string& path);
// Drops entries from the end while more than ten are held.
void TrimRecentFiles(std::vector<std::string>& list);
// A recent-file path as a menu caption: "&" doubled so that it shows.
std::string RecentFileCaption(const std::string& path);

// ---------------------------------------------------------------------------
// Documents
// ---------------------------------------------------------------------------

class CDocumentList {
public:
    CDocumentList();
    CDocumentList(const CDocumentList&) = delete;
    CDocumentList& operator=(const CDocumentList&) = delete;
    // DeleteAll.
    ~CDocumentList();

    // A new empty document titled "Noname" + the advanced counter, appended
    // and made the active document (the window values are left alone).
    CDoc* NewDocument();
    // Null when out of range.
    CDoc* GetDocument(int index) const;
    int IndexOf(const CDoc* doc) const;
    int Count() const { return static_cast<int>(docs_.size()); }
    const std::vector<CDoc*>& Documents() const { return docs_; }

    // Deletes the document (its windows close) and activates the document
    // now at its index, or else the one before it, with its first window.
    // Nothing, and false, while it is running or when it is not listed.
    bool CloseDocument(CDoc* doc);
    // A window of a document closed by the user: its record leaves the list;
    // the window now at its index, or else the one before it, becomes active
    // and the captions are renumbered. The last window closes the document.
    void CloseWindow(CWin* win);

    // The active-window values to a document and one of its windows (null:
    // the document without an active window; a null document clears all
    // four), and the window is brought to the front.
    void Activate(CDoc* doc, CWin* win);
    // The document and window record of a window form, among the listed
    // documents; false when no listed document has it.
    bool FindForm(const IDocWindow* form, CDoc** doc, CWin** win) const;

    // Shut-down: every document goes, in list order, running or not.
    void DeleteAll();

    int nonameCounter = 0;
    // Brings a window's form to the front (its activation then publishes
    // it again).
    std::function<void(CWin*)> showWindow;
    // After a document was closed: navigation bar, monitor (resized),
    // control window.
    std::function<void()> afterCloseDocument;
    // After a window was closed and another one of its document took its
    // place: monitor caption and control window.
    std::function<void()> afterCloseWindow;

private:
    std::vector<CDoc*> docs_;  // owned
};

// ---------------------------------------------------------------------------
// Command states
// ---------------------------------------------------------------------------

enum EAction : int {
    actFileNew,
    actFileOpen,
    actFileSave,
    actFileSaveAs,
    actFileAutoSave,
    actFileProperties,
    actFileClose,
    actFileExit,
    actEditSettings,
    actEditPreferences,
    actImageCopy,
    actSaveAsBmp,
    actSaveAsJpg,
    actSaveAsPng,
    actAddRun,
    actAddSmith,
    actAddData,
    actControlWindow,
    actMonitor,
    actNavigationBar,
    actWindowCascade,
    actWindowTileHorizontal,
    actWindowTileVertical,
    actHelpAbout,
    actConnect,
    actRun,
    actStop,
    actZoomMode,
    actScrollMode,
    actScopeMode,
    actContMode,
    actCursMove,
    actCursHand,
    actCursor,
    actSelectedData,
    actDimmedData,
    actAllData,
    actShowLine,
    actShowDataPoints,
    actVertSelected,
    actVertAll,
    actHorZoomIn,
    actHorZoomOut,
    actHorFitScreen,
    actVertZoomIn,
    actVertZoomOut,
    actVertFitScreen,
    actFitScreen,
    actVertHome,
    actSmithZoomIn,
    actSmithZoomOut,
    actSmithReset,
    kActionCount
};

// What the action update pass looks at.
struct SCommandContext {
    bool docActive = false;         // g_ActiveDoc set
    bool activeDocRunning = false;  // ... and it is the running document
    bool runActive = false;         // g_RunningDoc set
    int activeKind = -1;            // of the active form; -1 without one
    // The active Run or Smith chart window's view (read only for those).
    int mouseMode = 0;
    int dataMode = 0;
    int vertMode = 0;  // Run
    int runMode = 0;   // Run
    bool cursorVisible = false;  // Run
    bool line = false;
    bool points = false;
    // Window toggles.
    bool controlExists = false;  // the control window has been made
    bool controlVisible = false;
    bool monitorVisible = false;
    bool navigationVisible = false;
    int subWindowCount = 0;
    // Run control's own rules.
    bool runEnabled = false;
    bool stopEnabled = false;
    bool connectChecked = false;
};

struct SActionState {
    bool enabled = false;
    bool checked = false;
    friend bool operator==(const SActionState&, const SActionState&) = default;
};
using ActionStates = std::array<SActionState, kActionCount>;

ActionStates ComputeActionStates(const SCommandContext& c);

// The Tag of an action with one (modes, image targets), else 0.
int ActionTag(EAction a);
