/*
 * Holds the active-window globals, the replaceable application-notification hook and the CDoc
 * members that make, caption, repaint and prune its windows. ResetDocGlobals is registered with
 * the global reset, so these values and the hook go back to their defaults. Windows come from the
 * installed window factory. OpenWindow then renumbers captions and rebuilds the document's
 * frequencies, which also deletes plot traces whose frequency has gone. Impedance helpers pass the
 * document's Z0 to the free functions of the quantities module.
 */
#include "document/Doc.h"

#include <cmath>
#include <limits>
#include <string>

#include "data/DataSets.h"
#include "data/Freqs.h"
#include "data/Quantities.h"
#include "document/AppNotify.h"
#include "document/DocWindow.h"
#include "document/Settings.h"
#include "document/Traces.h"
#include "document/Wins.h"
#include "foundation/Messages.h"
#include "instrument/PvqConfig.h"
#include "platform/GlobalReset.h"

// ---------------------------------------------------------------------------
// Active-window values and the application's notifications
// ---------------------------------------------------------------------------

CDoc* g_ActiveDoc = nullptr;
CWin* g_ActiveWin = nullptr;
IDocWindow* g_ActiveForm = nullptr;
int g_ActiveKind = kWinNone;
CDoc* g_RunningDoc = nullptr;

namespace {
IAppNotify g_quietNotify;
// The quiet default means AppNotify() always has an object to return, even before any
// implementation is installed.
IAppNotify* g_appNotify = &g_quietNotify;

void ResetDocGlobals()
{
    g_ActiveDoc = nullptr;
    g_ActiveWin = nullptr;
    g_ActiveForm = nullptr;
    g_ActiveKind = kWinNone;
    g_RunningDoc = nullptr;
    g_appNotify = &g_quietNotify;
}
// The bool exists only so that the registration runs during static initialisation.
const bool g_docGlobalsReset = RegisterGlobalReset(&ResetDocGlobals);
} // namespace

IAppNotify& AppNotify() { return *g_appNotify; }
void SetAppNotify(IAppNotify* impl) { g_appNotify = impl ? impl : &g_quietNotify; }

// ---------------------------------------------------------------------------
// CDoc
// ---------------------------------------------------------------------------

CDoc::CDoc()
    : dataSets(std::make_unique<CDataSets>()),
      wins(std::make_unique<CWins>()),
      freqs(std::make_unique<CFreqs>())
{
}

CDoc::~CDoc()
{
    // IndexOf limits the clearing to an active window that belongs to this document; another
    // document's active window stays.
    if (g_ActiveWin && wins->IndexOf(g_ActiveWin) >= 0) {
        g_ActiveWin = nullptr;
        g_ActiveForm = nullptr;
        g_ActiveKind = kWinNone;
    }
    if (g_ActiveDoc == this)
        g_ActiveDoc = nullptr;
    if (g_RunningDoc == this)
        g_RunningDoc = nullptr;

    // The windows go first: they show the data sets, and none of them may
    // reach this document once its destruction has begun.
    wins->CloseAll();
    wins.reset();
    // This pointer refers into dataSets and is cleared before they are deleted.
    recordingDataSet = nullptr;
    dataSets.reset();
    freqs.reset();
}

void CDoc::SetModified()
{
    modified = true;
    modifiedDate = NowText();
}

void CDoc::InitFromSettings()
{
    created = NowText();
    modifiedDate = created;
    tool = g_DefaultTool;
    operatorName = g_DefaultOperator;
    recipe = g_DefaultRecipe;
    batch = g_DefaultBatch;
    z0Re = g_DefaultZ0Re;
    z0Im = g_DefaultZ0Im;
}

bool CDoc::CanCloseWindow()
{
    // With other windows left, the document stays open, so neither the run nor the modified state
    // matters.
    if (wins->Count() > 1)
        return true;
    if (running) {
        WarningBox("Close document", "The document cannot be closed while PVQ is running");
        return false;
    }
    // With no window at all, nothing is asked.
    if (modified && wins->Count() == 1)
        return AskYesNo("Close document",
                        "Document data were modified.\nDo you want to close the document without saving?");
    return true;
}

CWin* CDoc::MakeWindow(int kind, bool withDefaults, bool stored)
{
    if (kind != kWinRun && kind != kWinSmith && kind != kWinTable)
        return nullptr;
    IWindowFactory* factory = WindowFactory();
    if (!factory)
        return nullptr;
    // If no form is made, the unique_ptr deletes the record, and nothing is added to wins.
    auto win = std::make_unique<CWin>(this, nullptr, kind);
    IDocWindow* form = stored ? factory->CreateStoredWindow(win.get()) : factory->CreateWindow(win.get());
    if (!form)
        return nullptr;
    win->form = form;
    if (withDefaults)
        AddDefaultTraces(win.get());
    CWin* added = win.get();
    // Ownership of the record passes to wins here.
    wins->Add(win.release());
    return added;
}

void CDoc::AddDefaultTraces(CWin* win)
{
    IDocWindow* form = win->form;
    if (win->kind == kWinTable) {
        bool columns[kQuantityFlagCount];
        for (int q = 0; q < kQuantityFlagCount; ++q)
            columns[q] = g_TableColumnPar[static_cast<std::size_t>(q)];
        const CDataSet* first = dataSets->Get(0);
        // A document without data sets gives -1 in place of a data set id.
        form->SetTableDefaults(columns, first ? first->id : -1, 0);
        form->Refresh();
        return;
    }
    CTraces* traces = form->Traces();
    if (!traces)
        return;
    auto addTrace = [traces](int q, const CFreq* f) {
        auto trace = std::make_unique<CTrace>(traces);
        trace->SetQuantity(q, f);
        trace->selected = true;
        traces->Add(trace.release());
    };
    if (win->kind == kWinRun) {
        for (int q = 0; q < kQuantityCount; ++q) {
            if (!g_RunTracePar[static_cast<std::size_t>(q)])
                continue;
            for (int k = 0; k < g_Freqs.Count(); ++k) {
                const CFreq* f = g_Freqs.Get(k);
                // With g_RunTracesAllFreqs zero, configured frequencies whose id is 0 get no
                // trace; each selected quantity gets one trace per remaining frequency.
                if (g_RunTracesAllFreqs != 0 || f->id != 0)
                    addTrace(q, f);
            }
        }
    } else {
        for (int k = 0; k < g_Freqs.Count(); ++k) {
            const CFreq* f = g_Freqs.Get(k);
            if (g_SmithTracesAllFreqs != 0 || f->id != 0)
                addTrace(QZ, f);
        }
    }
}

CWin* CDoc::OpenWindow(int kind, bool withDefaults)
{
    CWin* win = MakeWindow(kind, withDefaults);
    if (!win)
        return nullptr;
    // Captions are renumbered after the window is in the list so that it gets its own number.
    // Frequencies are updated before the repaint so it shows no orphaned traces.
    SetModified();
    UpdateCaptions();
    UpdateFreqs();
    // The window was shown (and painted) by the factory before it had its
    // traces; its kept picture is drawn again from what it holds now. A
    // table was filled with its defaults already.
    if (win->kind != kWinTable)
        win->form->Repaint(true);
    return win;
}

CWin* CDoc::OpenStoredWindow(int kind, int number)
{
    CWin* win = MakeWindow(kind, false, true);
    if (win)
        SetWindowCaption(win, number);
    return win;
}

void CDoc::RepaintWindows(bool recalc)
{
    for (int k = 0; k < wins->Count(); ++k) {
        CWin* win = wins->Get(k);
        IDocWindow* form = win->form;
        if (!form)
            continue;
        switch (win->kind) {
        case kWinRun:
        case kWinSmith:
            // A window being dragged is left alone so the repaint does not disturb the drag.
            if (!form->IsDragging())
                form->Repaint(recalc);
            break;
        case kWinTable:
            if (!running)
                form->Repaint(recalc);
            break;
        default:
            break;
        }
    }
}

void CDoc::UpdateCaptions()
{
    // Counters indexed by kind: windows Run, Table, Run give Run1, table 1 and Run2.
    int numbers[3] = {0, 0, 0};
    for (int k = 0; k < wins->Count(); ++k) {
        CWin* win = wins->Get(k);
        // The range check keeps the kind a valid index into numbers.
        if (win->kind >= kWinRun && win->kind <= kWinTable)
            SetWindowCaption(win, ++numbers[win->kind]);
    }
}

void CDoc::SetWindowCaption(CWin* win, int number)
{
    IDocWindow* form = win->form;
    if (!form)
        return;
    switch (win->kind) {
    case kWinRun:
        form->SetCaption(title + " - Run" + std::to_string(number));
        break;
    case kWinSmith:
        form->SetCaption(title + " - Smith" + std::to_string(number));
        break;
    case kWinTable:
        form->SetWindowNumber(number);
        break;
    default:
        break;
    }
}

void CDoc::UpdateFreqs()
{
    CFreqCollector collect(*freqs);
    // The configured frequencies are added first, then the frequency of every record in every data
    // set.
    for (int k = 0; k < g_Freqs.Count(); ++k)
        collect.Add(g_Freqs.Get(k));
    for (const auto& set : dataSets->sets)
        for (const auto& data : set->items)
            collect.Add(data->freq.get());
    collect.Finish();
    // Only Run and Smith chart windows hold traces to prune; table windows are passed over.
    for (int k = 0; k < wins->Count(); ++k) {
        CWin* win = wins->Get(k);
        if ((win->kind == kWinRun || win->kind == kWinSmith) && win->form)
            if (CTraces* traces = win->form->Traces())
                traces->RemoveOrphans();
    }
}

bool CDoc::ImpedanceToGamma(double zRe, double zIm, double* gRe, double* gIm) const
{
    // The scope operator selects the free function from the quantities module, not this member.
    return ::ImpedanceToGamma(zRe, zIm, Z0(), gRe, gIm);
}

bool CDoc::ImpedanceToVSWR(double zRe, double zIm, double* vswr) const
{
    return ::ImpedanceToVSWR(zRe, zIm, Z0(), vswr);
}

double CalcQuantity(const SDataRec* rec, const CDoc* doc, int q)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    // A NaN Z0 makes every Z0-dependent quantity NaN when there is no document.
    return CalcQuantity(rec, doc ? doc->Z0() : std::complex<double>(nan, nan), q);
}
