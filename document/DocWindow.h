// The seam between a document and its windows. A document (CDoc) never
// sees a widget: it reaches each of its Run, Smith chart and table windows
// through IDocWindow, and it opens new ones through the installed
// IWindowFactory. The views fill both with Qt forms; tests use the fakes in
// tests/common/FakeWindows.h. With no factory installed no window can be
// opened (CDoc::OpenWindow returns null).
//
// Life of a window:
//   1. CDoc::OpenWindow makes the record CWin (doc, no form, kind) and asks
//      the factory for a window on it. The window keeps the record, stores
//      itself in win->form and makes its trace list (Run and Smith) with
//      `new CTraces(win)`. It is shown by the factory.
//   2. While attached, the window may ask its document (win->doc) whether it
//      may close (CDoc::CanCloseWindow) and reports its closing to the main
//      window, which removes the record from the list.
//   3. When the document is deleted, every window is first Detach()ed and
//      then Close()d, before the data sets go. A detached window never
//      touches its record or its document again (no paint, no close query,
//      no close report) and frees itself.
#pragma once

#include <string>
#include <vector>

class CDoc;
class CWin;
class CTraces;
class CXMLNode;

// Window kinds, as CWin::kind and the active kind (g_ActiveKind) hold them.
enum : int {
    kWinNone = -1,
    kWinRun = 0,
    kWinSmith = 1,
    kWinTable = 2,
};
inline constexpr int kQuantityFlagCount = 12;

class IDocWindow {
public:
    virtual ~IDocWindow() = default;

    // 0 Run, 1 Smith chart, 2 table.
    virtual int Kind() const = 0;

    // Run and Smith chart windows: the caption the document gives them
    // ("Noname1 - Run2").
    virtual void SetCaption(const std::string& caption) = 0;
    // Table windows: the window's 1-based number among its document's table
    // windows; the window then sets its own caption from it.
    virtual void SetWindowNumber(int number) = 0;

    // The document's repaint pass (CDoc::RepaintWindows). Run window: with
    // recalc the cursor table is refreshed first, then the plot is painted.
    // Smith chart window: painted. Table window: rebuilt (Refresh), whatever
    // recalc says.
    virtual void Repaint(bool recalc) = 0;
    // Table window: rebuild caption and grid from the document. Plot
    // windows: the same as Repaint(false).
    virtual void Refresh() = 0;
    // True while a mouse drag is in progress in the window; the repaint pass
    // leaves such a window alone.
    virtual bool IsDragging() const = 0;

    // Forget the record and the document: from now on the window neither
    // paints the document nor reports to it.
    virtual void Detach() = 0;
    // Close the window without asking its document and free it (at once or
    // when the event loop gets to it).
    virtual void Close() = 0;

    // Two-way exchange of the window's state with its "Run", "Smith" or
    // "Table" element (node->storing gives the direction). False only for a
    // null node.
    virtual bool Xchg(CXMLNode* node) = 0;

    // The window's trace list; null for a table window.
    virtual CTraces* Traces() { return nullptr; }

    // Run window, after its state was read from a file: lay out and fill the
    // cursor table.
    virtual void AfterRead() {}

    // Table window opened with defaults: the quantity columns, the data set
    // (by id; -1 none) and the frequency index. The document calls Refresh
    // afterwards.
    virtual void SetTableDefaults(const bool columns[kQuantityFlagCount], int dataSetId, int freqIndex)
    {
        (void)columns, (void)dataSetId, (void)freqIndex;
    }

    // Run window, on every run tick that recorded: when the right edge of
    // the time axis lies before tNow (seconds since the trigger), move the
    // axis by the window's run mode (Zoom, Scroll, Scope; Continuous stays).
    // It does not repaint; the tick repaints afterwards.
    virtual void FollowRun(double tNow) { (void)tNow; }
};

// Opens windows of a kind on a document's record.
class IWindowFactory {
public:
    virtual ~IWindowFactory() = default;
    // A new window for the record (win->doc, win->kind), which it keeps;
    // null when the kind has no window or the window cannot be made. The
    // window is not given default traces: the document adds those.
    virtual IDocWindow* CreateWindow(CWin* win) = 0;
    // The same for a window read from a document file, which is given its
    // stored state and placement right after: a factory may skip finding it
    // a place of its own, and need not make it the active window (whoever
    // reads the file activates one of its windows at the end).
    virtual IDocWindow* CreateStoredWindow(CWin* win) { return CreateWindow(win); }
    // The windows given are about to close together (their document goes):
    // closing them one after the other must not bring up each of the others
    // in turn. Nothing by default.
    virtual void BeforeClosingTogether(const std::vector<IDocWindow*>& forms) { (void)forms; }
};

// The installed factory; passing null removes it.
IWindowFactory* WindowFactory();
void SetWindowFactory(IWindowFactory* factory);
