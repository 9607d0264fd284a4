/*
 * Keeps the records of a document's windows, closes them together, and saves or restores them in
 * the document file. A process-wide factory, set by SetWindowFactory and cleared by the global
 * reset, is told before a group of windows closes. Writing maps each record's kind to an element
 * name. Reading maps element names back to kinds, opens each window through the document and lets
 * the window read its own element, numbering per kind and stopping at kMaxStoredWindows.
 */
#include "document/Wins.h"

#include <string>
#include <utility>

#include "data/DataSets.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "foundation/NumText.h"
#include "foundation/XmlNode.h"
#include "platform/GlobalReset.h"

// ---------------------------------------------------------------------------
// Window factory
// ---------------------------------------------------------------------------

namespace {
IWindowFactory* g_windowFactory = nullptr;
void ResetWindowFactory() { g_windowFactory = nullptr; }
// Initialising this constant registers the reset when the program starts, so a global reset clears
// the factory.
const bool g_windowFactoryReset = RegisterGlobalReset(&ResetWindowFactory);

const char* ElementNameOf(int kind)
{
    switch (kind) {
    case kWinRun:
        return "Run";
    case kWinSmith:
        return "Smith";
    case kWinTable:
        return "Table";
    default:
        return nullptr;
    }
}

int KindOfElement(const std::string& name)
{
    if (name == "Run")
        return kWinRun;
    if (name == "Smith")
        return kWinSmith;
    if (name == "Table")
        return kWinTable;
    return kWinNone;
}

// What a file's window list left out: "Only the first 1000 of the 1003
// windows were opened: 3 were left out (2 Run, 1 table)".
std::string WindowsLeftOutNote(int opened, const int (&leftOut)[3])
{
    static const char* const kNames[3] = {"Run", "Smith chart", "table"};
    const int total = leftOut[kWinRun] + leftOut[kWinSmith] + leftOut[kWinTable];
    std::string note = "Only the first " + IntToText(opened) + " of the " + IntToText(opened + total) +
                       " windows were opened: " + IntToText(total) + (total == 1 ? " was" : " were") +
                       " left out (";
    bool first = true;
    // Kinds with nothing left out are skipped, and commas go only between the kinds that are
    // named.
    for (int kind = kWinRun; kind <= kWinTable; ++kind) {
        if (leftOut[kind] == 0)
            continue;
        if (!first)
            note += ", ";
        note += IntToText(leftOut[kind]) + " " + kNames[kind];
        first = false;
    }
    return note + ")";
}
} // namespace

IWindowFactory* WindowFactory() { return g_windowFactory; }
void SetWindowFactory(IWindowFactory* factory) { g_windowFactory = factory; }

// ---------------------------------------------------------------------------
// CWin, CWins
// ---------------------------------------------------------------------------

CWin::CWin(CDoc* doc_, IDocWindow* form_, int kind_) : doc(doc_), form(form_), kind(kind_) {}

CWin::~CWin() = default;

CWins::CWins() = default;

CWins::~CWins() { CloseAll(); }

int CWins::Add(CWin* win)
{
    if (!win)
        return -1;
    items.emplace_back(win);
    // The new record is always last, so its index is the count minus one.
    return Count() - 1;
}

CWin* CWins::Get(int i) const
{
    if (i < 0 || i >= Count())
        return nullptr;
    return items[static_cast<std::size_t>(i)].get();
}

int CWins::IndexOf(const CWin* win) const
{
    if (!win)
        return -1;
    for (int i = 0; i < Count(); ++i)
        if (items[static_cast<std::size_t>(i)].get() == win)
            return i;
    return -1;
}

void CWins::Delete(int i)
{
    if (i < 0 || i >= Count())
        return;
    items.erase(items.begin() + i);
}

void CWins::CloseAll()
{
    // Take the records out first: a window that closes may activate another
    // one or report to the main window, and neither may find this list or
    // the document half torn down.
    std::vector<std::unique_ptr<CWin>> closing;
    // The swap empties items at once. The records live on in closing until the function returns,
    // and are deleted then.
    closing.swap(items);
    for (auto& w : closing) {
        w->doc = nullptr;
        if (w->form)
            w->form->Detach();
    }
    if (g_windowFactory && !closing.empty()) {
        // The factory gets every form in one call before any window closes. An exception from it
        // is swallowed so that closing goes on.
        try {
            std::vector<IDocWindow*> forms;
            forms.reserve(closing.size());
            for (auto& w : closing)
                if (w->form)
                    forms.push_back(w->form);
            g_windowFactory->BeforeClosingTogether(forms);
        } catch (...) {
            // They close all the same, only each may bring up the next.
        }
    }
    for (auto& w : closing) {
        IDocWindow* form = w->form;
        // form is cleared before Close, so the record never points at a window that has freed
        // itself.
        w->form = nullptr;
        if (form)
            form->Close();
    }
}

bool CWins::Xchg(CXMLNode* windows, CDoc* doc, CReadNotes* notes)
{
    if (!windows)
        return false;
    if (windows->storing) {
        for (const auto& w : items) {
            const char* element = ElementNameOf(w->kind);
            // Records of an unknown kind or without a window are not written and do not fail the
            // save.
            if (!element || !w->form)
                continue;
            if (!w->form->Xchg(windows->AddChild(element)))
                return false;
        }
        return true;
    }
    if (!doc)
        return false;
    // Each window is numbered among those of its kind as it opens.
    int numbers[3] = {0, 0, 0};
    // Counting starts from the windows the document already has: with two Run windows open, the
    // first Run element opens Run window 3.
    for (const auto& w : doc->wins->items)
        if (w->kind >= kWinRun && w->kind <= kWinTable)
            ++numbers[w->kind];
    int opened = 0;
    int leftOut[3] = {0, 0, 0};
    bool ok = true;
    for (int k = 0; k < windows->ChildCount(); ++k) {
        CXMLNode* child = windows->GetChild(k);
        const int kind = KindOfElement(child->Name());
        if (kind == kWinNone)
            continue;
        // The cap counts only windows actually opened; children with unknown names do not use it
        // up.
        if (opened >= kMaxStoredWindows) {
            ++leftOut[kind];
            continue;
        }
        CWin* win = doc->OpenStoredWindow(kind, numbers[kind] + 1);
        // A window that fails to open uses neither a number nor a place under the cap, and its
        // element is passed over.
        if (!win || !win->form)
            continue;
        ++numbers[kind];
        ++opened;
        if (!win->form->Xchg(child)) {
            ok = false;
            // Later elements are neither opened nor counted as left out.
            break;
        }
        // AfterRead runs only once the window has read its element successfully.
        win->form->AfterRead();
    }
    if (notes && leftOut[kWinRun] + leftOut[kWinSmith] + leftOut[kWinTable] > 0)
        notes->Add(WindowsLeftOutNote(opened, leftOut));
    return ok;
}
