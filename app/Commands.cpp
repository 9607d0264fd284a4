/*
 * Keeps the recent-files list, the open documents and the table of command states. CDocumentList
 * owns its documents as raw pointers and writes the global active document, window, form and kind
 * values that the rest of the program reads. Its callbacks showWindow, afterCloseDocument and
 * afterCloseWindow are called only when set. ComputeActionStates maps one SCommandContext snapshot
 * to an enabled and checked pair for every action, with no other input.
 */
#include "app/Commands.h"

#include <algorithm>

#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/Wins.h"

// ---------------------------------------------------------------------------
// Recent files
// ---------------------------------------------------------------------------

bool AddToRecentFiles(std::vector<std::string>& list, const std::string& path)
{
    // For example, "a.dat~" leaves the list unchanged and returns false.
    if (path.empty() || path.back() == '~')
        return false;
    // Removing an equal entry first keeps each path once. Trimming to nine before the insert then
    // leaves at most ten. With ten entries and a new path, the tenth goes and the new path takes
    // index 0.
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
    while (static_cast<int>(list.size()) >= kMaxRecentFiles)
        list.pop_back();
    list.insert(list.begin(), path);
    return true;
}

void TrimRecentFiles(std::vector<std::string>& list)
{
    // resize is reached only to shrink the list here.
    if (static_cast<int>(list.size()) > kMaxRecentFiles)
        list.resize(kMaxRecentFiles);
}

std::string RecentFileCaption(const std::string& path)
{
    std::string out;
    out.reserve(path.size());
    for (char ch : path) {
        out += ch;
        // Doubling turns "A&B" into "A&&B", so the menu shows an ampersand instead of taking it as
        // a mnemonic.
        if (ch == '&')
            out += '&';
    }
    return out;
}

// ---------------------------------------------------------------------------
// CDocumentList
// ---------------------------------------------------------------------------

CDocumentList::CDocumentList() = default;

CDocumentList::~CDocumentList() { DeleteAll(); }

CDoc* CDocumentList::NewDocument()
{
    auto doc = std::make_unique<CDoc>();
    // The counter never goes back, so a title freed by a close is not handed out again.
    ++nonameCounter;
    doc->title = "Noname" + std::to_string(nonameCounter);
    // The list owns the document from here; CloseDocument or DeleteAll deletes it.
    docs_.push_back(doc.release());
    g_ActiveDoc = docs_.back();
    return docs_.back();
}

CDoc* CDocumentList::GetDocument(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return docs_[static_cast<std::size_t>(index)];
}

int CDocumentList::IndexOf(const CDoc* doc) const
{
    if (!doc)
        return -1;
    const auto it = std::find(docs_.begin(), docs_.end(), doc);
    return it == docs_.end() ? -1 : static_cast<int>(it - docs_.begin());
}

void CDocumentList::Activate(CDoc* doc, CWin* win)
{
    g_ActiveDoc = doc;
    // A window given without a document is dropped, so the four values never name a window while
    // no document is active.
    g_ActiveWin = doc ? win : nullptr;
    g_ActiveForm = g_ActiveWin ? g_ActiveWin->form : nullptr;
    g_ActiveKind = g_ActiveWin ? g_ActiveWin->kind : kWinNone;
    if (g_ActiveWin && showWindow)
        showWindow(g_ActiveWin);
}

bool CDocumentList::FindForm(const IDocWindow* form, CDoc** doc, CWin** win) const
{
    if (!form)
        return false;
    for (CDoc* d : docs_) {
        for (int k = 0; k < d->wins->Count(); ++k) {
            CWin* w = d->wins->Get(k);
            if (w && w->form == form) {
                if (doc)
                    *doc = d;
                if (win)
                    *win = w;
                return true;
            }
        }
    }
    return false;
}

bool CDocumentList::CloseDocument(CDoc* doc)
{
    const int index = IndexOf(doc);
    // A running document stays open and the call returns false.
    if (index < 0 || doc->running)
        return false;
    // Out of the list first, so that whatever runs while its windows close
    // no longer finds it.
    docs_.erase(docs_.begin() + index);
    // The values are cleared before the delete, so nothing reached during it sees the dying
    // document as active. They are cleared again after it, in case closing its windows set them
    // again.
    Activate(nullptr, nullptr);
    delete doc;
    Activate(nullptr, nullptr);

    // After the erase, index names the following document. Closing index 1 of three activates the
    // former index 2; closing index 2 of three activates index 1.
    CDoc* next = GetDocument(index);
    if (!next)
        next = GetDocument(index - 1);
    if (next)
        Activate(next, next->wins->Get(0));
    if (afterCloseDocument)
        afterCloseDocument();
    return true;
}

void CDocumentList::CloseWindow(CWin* win)
{
    if (!win || !win->doc)
        return;
    CDoc* doc = win->doc;
    const int index = doc->wins->IndexOf(win);
    // Read before Delete changes the window list.
    const bool wasActive = g_ActiveWin == win;
    if (index >= 0) {
        doc->wins->Delete(index);  // the record goes; its form is closing anyway
        if (wasActive) {
            g_ActiveWin = nullptr;
            g_ActiveForm = nullptr;
            g_ActiveKind = kWinNone;
        }
        // The same choice as for documents: the window that moved into the index, else the one
        // before it.
        CWin* next = doc->wins->Get(index);
        if (!next)
            next = doc->wins->Get(index - 1);
        if (next) {
            Activate(doc, next);
            doc->UpdateCaptions();
            if (afterCloseWindow)
                afterCloseWindow();
            return;
        }
    }
    // Reached when the record was not listed or was the last window. A running document is not
    // closed here, because CloseDocument refuses it.
    CloseDocument(doc);
}

void CDocumentList::DeleteAll()
{
    while (!docs_.empty()) {
        CDoc* doc = docs_.front();
        docs_.erase(docs_.begin());
        // Cleared so that g_RunningDoc never names a deleted document.
        if (g_RunningDoc == doc)
            g_RunningDoc = nullptr;
        delete doc;
    }
    g_ActiveDoc = nullptr;
    g_ActiveWin = nullptr;
    g_ActiveForm = nullptr;
    g_ActiveKind = kWinNone;
}

// ---------------------------------------------------------------------------
// Command states
// ---------------------------------------------------------------------------

int ActionTag(EAction a)
{
    // Tags restart at 0 in each group, so they compare only within one group; actions without a
    // group also give 0.
    switch (a) {
    case actImageCopy: return 0;
    case actSaveAsBmp: return 1;
    case actSaveAsJpg: return 2;
    case actSaveAsPng: return 3;
    case actZoomMode: return 0;
    case actScrollMode: return 1;
    case actScopeMode: return 2;
    case actContMode: return 3;
    case actCursMove: return 0;
    case actCursHand: return 1;
    case actSelectedData: return 0;
    case actDimmedData: return 1;
    case actAllData: return 2;
    case actVertSelected: return 0;
    case actVertAll: return 1;
    default: return 0;
    }
}

ActionStates ComputeActionStates(const SCommandContext& c)
{
    ActionStates s{};
    auto on = [&s](EAction a, bool enabled, bool checked = false) {
        // checked is stored as enabled && checked, so a disabled action never shows as checked.
        s[static_cast<std::size_t>(a)] = SActionState{enabled, enabled && checked};
    };
    const bool run = c.activeKind == kWinRun;
    const bool smith = c.activeKind == kWinSmith;
    const bool plot = run || smith;
    const bool docIdle = c.docActive && !c.activeDocRunning;

    on(actFileNew, true);
    on(actFileOpen, true);
    on(actFileSave, docIdle);
    on(actFileSaveAs, docIdle);
    on(actFileAutoSave, docIdle);
    on(actFileProperties, docIdle);
    on(actFileClose, docIdle);
    // Exit is disabled while any document is running, not only the active one.
    on(actFileExit, !c.runActive);
    on(actEditSettings, true);
    on(actEditPreferences, true);
    on(actHelpAbout, true);
    for (EAction a : {actImageCopy, actSaveAsBmp, actSaveAsJpg, actSaveAsPng})
        on(a, plot);
    for (EAction a : {actAddRun, actAddSmith, actAddData})
        on(a, c.docActive);

    // The window toggles: Checked follows the window; a window that does not
    // exist yet cannot be shown.
    on(actControlWindow, c.controlExists, c.controlVisible);
    on(actMonitor, true, c.monitorVisible);
    on(actNavigationBar, true, c.navigationVisible);
    for (EAction a : {actWindowCascade, actWindowTileHorizontal, actWindowTileVertical})
        on(a, c.subWindowCount > 0);

    on(actConnect, true, c.connectChecked);
    on(actRun, c.runEnabled);
    on(actStop, c.stopEnabled);

    // Works as a radio group: runMode 2 checks only actScopeMode, and none of them outside a Run
    // window.
    for (EAction a : {actZoomMode, actScrollMode, actScopeMode, actContMode})
        on(a, run, c.runMode == ActionTag(a));
    for (EAction a : {actCursMove, actCursHand})
        on(a, plot, c.mouseMode == ActionTag(a));
    on(actCursor, run, c.cursorVisible);
    for (EAction a : {actSelectedData, actDimmedData, actAllData})
        on(a, plot, c.dataMode == ActionTag(a));
    on(actShowLine, plot, c.line);
    on(actShowDataPoints, plot, c.points);
    for (EAction a : {actVertSelected, actVertAll})
        on(a, run, c.vertMode == ActionTag(a));
    for (EAction a : {actHorZoomIn, actHorZoomOut, actHorFitScreen, actVertZoomIn, actVertZoomOut,
                      actVertFitScreen, actVertHome})
        on(a, run);
    on(actFitScreen, plot);
    for (EAction a : {actSmithZoomIn, actSmithZoomOut, actSmithReset})
        on(a, smith);
    return s;
}
