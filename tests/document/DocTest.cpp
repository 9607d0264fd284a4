// The document: its windows with their default traces, close questions,
// captions, repaint pass, frequency list and the end of a document.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/FakeWindows.h"
#include "common/Recorders.h"
#include "data/DataSets.h"
#include "data/Freqs.h"
#include "data/Quantities.h"
#include "document/Doc.h"
#include "document/Preferences.h"
#include "document/Settings.h"
#include "document/Traces.h"
#include "document/Wins.h"
#include "instrument/PvqConfig.h"

namespace {

// Two fundamentals, 13.56 and 2 MHz, and the second harmonic of the first.
void ConfigureFreqs()
{
    // Clearing first gives every test the same three configured entries: 13560000 and 2000000
    // added with 1, and 13560000 again with 2, which later shows up in trace and list names as
    // 13.56*2.
    g_Freqs.Clear();
    g_Freqs.Add(1, 13560000, 1, 0, 0);
    g_Freqs.Add(2, 2000000, 1, 0, 0);
    g_Freqs.Add(0, 13560000, 2, 0, 0);
}

// Collects trace names in list order, because the tests compare ordered vectors. The window must
// have a trace list; a table window's Traces() is null (see the table test), so passing one would
// dereference null.
std::vector<std::string> TraceNames(const CWin* win)
{
    std::vector<std::string> names;
    const CTraces* list = win->form->Traces();
    for (int i = 0; i < list->Count(); ++i)
        names.push_back(list->Get(i)->name);
    return names;
}

// Each frequency becomes one series of the new set, copied in with Assign. The set gets a fresh id
// from NewId, and the set is returned so a test can read that id.
CDataSet* AddDataSet(CDoc& doc, std::initializer_list<CFreq> freqs)
{
    CDataSet* set = doc.dataSets->Add();
    set->id = doc.dataSets->NewId();
    for (const CFreq& f : freqs)
        set->Add()->freq->Assign(&f);
    return set;
}

// The second argument defaults to 1, the value the fundamentals use in ConfigureFreqs; the last
// two arguments to Set are always 0 here.
CFreq Freq(std::uint32_t f1, std::uint32_t m1 = 1)
{
    CFreq f;
    f.Set(f1, m1, 0, 0);
    return f;
}

// SetUp resets the global settings and the configured frequencies, so no test sees globals left
// behind by another. The fake factory supplies the windows and the fake clock supplies every
// timestamp.
class DocTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSettings();
        ConfigureFreqs();
    }
    FakeWindowFactory factory;
    // A pinned time makes the created and modified stamps exact, so tests can compare them as
    // strings.
    FakeClock clock{{2024, 1, 4, 15, 30, 12, 0}};
};

} // namespace

TEST_F(DocTest, NewDocumentValues)
{
    CDoc doc;
    // A new document is empty and idle: no title or file, no data sets, windows or frequencies,
    // and Z0 of 50 + j0.
    EXPECT_EQ(doc.title, "");
    EXPECT_EQ(doc.fileName, "");
    EXPECT_FALSE(doc.modified);
    EXPECT_FALSE(doc.running);
    EXPECT_FALSE(doc.busy);
    EXPECT_EQ(doc.z0Re, 50);
    EXPECT_EQ(doc.z0Im, 0);
    EXPECT_EQ(doc.dataSets->Count(), 0);
    EXPECT_EQ(doc.wins->Count(), 0);
    EXPECT_EQ(doc.freqs->Count(), 0);
    EXPECT_EQ(doc.recordingDataSet, nullptr);
}

TEST_F(DocTest, InitFromSettingsTakesDocumentDefaults)
{
    g_DefaultZ0Re = 75;
    g_DefaultZ0Im = -3;
    g_DefaultTool = "T1";
    g_DefaultOperator = "Op";
    g_DefaultRecipe = "R";
    g_DefaultBatch = "B";
    CDoc doc;
    doc.comments = "kept";
    // InitFromSettings copies the default impedance and the four text defaults, and stamps both
    // dates from the clock. It leaves comments as they were and does not mark the document
    // modified.
    doc.InitFromSettings();
    EXPECT_EQ(doc.created, "2024/01/04 15:30:12");
    EXPECT_EQ(doc.modifiedDate, doc.created);
    EXPECT_EQ(doc.z0Re, 75);
    EXPECT_EQ(doc.z0Im, -3);
    EXPECT_EQ(doc.tool, "T1");
    EXPECT_EQ(doc.operatorName, "Op");
    EXPECT_EQ(doc.recipe, "R");
    EXPECT_EQ(doc.batch, "B");
    EXPECT_EQ(doc.comments, "kept");
    EXPECT_FALSE(doc.modified);
}

// The default traces of a new window, by kind and settings.
TEST_F(DocTest, DefaultTracesOfNewWindows)
{
    struct Case {
        const char* what;
        int kind;
        QuantityFlags runPar;
        int runAll, smithAll;
        std::vector<std::string> names;
    };
    // Keeps the value ResetSettings left, so the first and last cases can use it.
    const QuantityFlags reset = g_RunTracePar;  // V, I, Phase, Pdlv
    QuantityFlags onlyFreq{};
    onlyFreq[QFreq] = true;
    // The Run cases show the order quantity first, then frequency: V for both fundamentals, then
    // I, and so on. runAll adds the harmonic, and an empty flag set gives no traces even with all
    // frequencies. Smith windows use Z whatever runPar says, and only smithAll decides harmonics:
    // with runAll 1 and smithAll 0 they still get just the fundamentals.
    const Case cases[] = {
        {"Run, fundamentals only", kWinRun, reset, 0, 0,
         {"V(13.56)", "V(2)", "I(13.56)", "I(2)", "Phase(13.56)", "Phase(2)", "Pdlv(13.56)", "Pdlv(2)"}},
        {"Run, every frequency", kWinRun, onlyFreq, 1, 0, {"Freq(13.56)", "Freq(2)", "Freq(13.56*2)"}},
        {"Run, no quantity", kWinRun, QuantityFlags{}, 1, 1, {}},
        {"Smith, fundamentals only", kWinSmith, reset, 1, 0, {"Z(13.56)", "Z(2)"}},
        {"Smith, every frequency", kWinSmith, reset, 0, 1, {"Z(13.56)", "Z(2)", "Z(13.56*2)"}},
    };
    // Scheme 1 makes the expected colour g_Colors[ColorTrace1 + quantity][1].
    g_ColorScheme = 1;
    for (const Case& c : cases) {
        g_RunTracePar = c.runPar;
        g_RunTracesAllFreqs = c.runAll;
        g_SmithTracesAllFreqs = c.smithAll;
        // A fresh document per case, so windows and frequency lists never carry over.
        CDoc doc;
        CWin* win = doc.OpenWindow(c.kind, true);
        ASSERT_NE(win, nullptr) << c.what;
        EXPECT_EQ(TraceNames(win), c.names) << c.what;
        const CTraces* list = win->form->Traces();
        // Every default trace starts selected.
        EXPECT_EQ(list->CountSelected(), list->Count()) << c.what;
        for (int i = 0; i < list->Count(); ++i) {
            const CTrace* t = list->Get(i);
            EXPECT_EQ(t->color, g_Colors[ColorTrace1 + t->quantity][1]) << c.what << " " << t->name;
            EXPECT_EQ(t->doc, &doc);
        }
    }
}

TEST_F(DocTest, WindowWithoutDefaultsHasNoTraces)
{
    CDoc doc;
    // Passing false skips the default traces entirely.
    CWin* win = doc.OpenWindow(kWinRun, false);
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->form->Traces()->Count(), 0);
}

TEST_F(DocTest, NewTableWindowTakesDefaultColumnsAndFirstDataSet)
{
    CDoc doc;
    // Before any data set exists, a table still gets its default columns and one refresh. Its data
    // set id is -1 and it has no trace list.
    CWin* empty = doc.OpenWindow(kWinTable, true);
    FakeWindow* t = FakeWindowFactory::Of(empty);
    EXPECT_TRUE(t->tableDefaultsSet);
    EXPECT_EQ(t->dataSetId, -1) << "no data set";
    EXPECT_EQ(t->refreshes, 1);
    EXPECT_EQ(empty->form->Traces(), nullptr);

    AddDataSet(doc, {Freq(13560000)});
    CDataSet* second = AddDataSet(doc, {Freq(13560000)});
    // After the swap the second set sits at position 0. This proves the table picks the set by
    // position, not by order of creation.
    doc.dataSets->Swap(0, 1);
    g_TableColumnPar = QuantityFlags{};
    g_TableColumnPar[QR] = true;
    CWin* win = doc.OpenWindow(kWinTable, true);
    t = FakeWindowFactory::Of(win);
    EXPECT_EQ(t->dataSetId, second->id) << "the data set at the first position";
    EXPECT_EQ(t->freqIndex, 0);
    // The columns mirror g_TableColumnPar exactly: only QR is on.
    for (int q = 0; q < kQuantityCount; ++q)
        EXPECT_EQ(t->columns[q], q == QR) << q;
}

TEST_F(DocTest, OpeningAWindowMarksModifiedNumbersAndUpdatesFrequencies)
{
    CDoc doc;
    // The caption is built as "title - KindN".
    doc.title = "Noname1";
    CWin* win = doc.OpenWindow(kWinRun, true);
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->doc, &doc);
    EXPECT_EQ(win->kind, kWinRun);
    EXPECT_EQ(doc.wins->IndexOf(win), 0);
    EXPECT_TRUE(doc.modified);
    EXPECT_EQ(doc.modifiedDate, "2024/01/04 15:30:12");
    EXPECT_EQ(FakeWindowFactory::Of(win)->caption, "Noname1 - Run1");
    // Opening a window also rebuilds doc.freqs, here from the three configured frequencies.
    EXPECT_EQ(doc.freqs->Count(), 3);
}

TEST_F(DocTest, OpenWindowRefusesUnknownKindsAndMissingWindows)
{
    CDoc doc;
    // Both kinds are refused before the factory creates any window.
    for (int kind : {-1, 3}) {
        EXPECT_EQ(doc.OpenWindow(kind, true), nullptr) << kind;
        EXPECT_EQ(factory.Count(), 0);
    }
    // A refusing factory and then no factory at all both give null. Either way the document is
    // left untouched: no window, not modified, no date and no frequencies. So those updates happen
    // only once a window exists.
    factory.refuse = true;
    EXPECT_EQ(doc.OpenWindow(kWinRun, true), nullptr);
    SetWindowFactory(nullptr);
    EXPECT_EQ(doc.OpenWindow(kWinRun, true), nullptr);
    EXPECT_EQ(doc.wins->Count(), 0);
    EXPECT_FALSE(doc.modified);
    EXPECT_EQ(doc.modifiedDate, "");
    EXPECT_EQ(doc.freqs->Count(), 0);
}

// Whether a window may close, by the number of windows, the running flag,
// the modified flag and the user's answer.
TEST_F(DocTest, CanCloseWindowMatrix)
{
    const std::string question = "Document data were modified.\nDo you want to close the document without saving?";
    const std::string refusal = "The document cannot be closed while PVQ is running";
    struct Case {
        int windows;
        bool running, modified, answer;
        bool result;
        const char* shown;  // "" none, "W" the warning, "Q" the question
    };
    // With two windows, closing one never asks. With one window, running gives the warning and a
    // refusal even when unmodified. Modified and idle asks the question, and the answer decides.
    // Unmodified and idle closes silently, as does having no windows at all. Each message comes
    // with exactly one beep.
    const Case cases[] = {
        {2, true, true, false, true, ""},
        {2, false, true, false, true, ""},
        {1, true, false, false, false, "W"},
        {1, true, true, true, false, "W"},
        {1, false, true, false, false, "Q"},
        {1, false, true, true, true, "Q"},
        {1, false, false, false, true, ""},
        {0, false, true, false, true, ""},
    };
    for (const Case& c : cases) {
        MessageRecorder messages;
        messages.Answer(c.answer);
        CDoc doc;
        // The flags are set after this loop because OpenWindow itself marks the document modified.
        for (int k = 0; k < c.windows; ++k)
            doc.OpenWindow(kWinRun, false);
        doc.running = c.running;
        doc.modified = c.modified;
        const std::string what = std::to_string(c.windows) + (c.running ? " running" : "") +
                                 (c.modified ? " modified" : "") + (c.answer ? " yes" : " no");
        EXPECT_EQ(doc.CanCloseWindow(), c.result) << what;
        const std::string shown = c.shown;
        if (shown.empty()) {
            EXPECT_EQ(messages.Count(), 0u) << what;
            continue;
        }
        ASSERT_EQ(messages.Count(), 1u) << what;
        EXPECT_EQ(messages.Last().caption, "Close document") << what;
        EXPECT_EQ(messages.Last().kind, shown == "W" ? MessageKind::Warning : MessageKind::Question) << what;
        EXPECT_EQ(messages.Last().text, shown == "W" ? refusal : question) << what;
        EXPECT_EQ(messages.beeps, 1) << what;
    }
}

// Each kind counts on its own, in order of opening: Run 1 and 2, Table 1 and 2, Smith 1. Tables
// get a number, but UpdateCaptions leaves their caption empty.
TEST_F(DocTest, CaptionsNumberEachKindSeparately)
{
    CDoc doc;
    doc.title = "T";
    for (int kind : {kWinRun, kWinTable, kWinRun, kWinSmith, kWinTable})
        doc.OpenWindow(kind, false);
    doc.UpdateCaptions();
    EXPECT_EQ(factory.Window(0)->caption, "T - Run1");
    EXPECT_EQ(factory.Window(1)->number, 1);
    EXPECT_EQ(factory.Window(2)->caption, "T - Run2");
    EXPECT_EQ(factory.Window(3)->caption, "T - Smith1");
    EXPECT_EQ(factory.Window(4)->number, 2);
    EXPECT_EQ(factory.Window(1)->caption, "") << "a table captions itself";

    // Once the first Run window is deleted, UpdateCaptions renumbers: the former Run2 becomes Run1
    // under the new title. factory.Window still indexes by order of creation, not by position in
    // doc.wins.
    doc.title = "Renamed";
    doc.wins->Delete(0);
    doc.UpdateCaptions();
    EXPECT_EQ(factory.Window(2)->caption, "Renamed - Run1");
}

TEST_F(DocTest, RepaintPassSkipsDraggedWindowsAndTablesWhileRunning)
{
    CDoc doc;
    for (int kind : {kWinRun, kWinTable, kWinRun, kWinSmith, kWinSmith})
        doc.OpenWindow(kind, false);
    FakeWindow* run1 = factory.Window(0);
    FakeWindow* table = factory.Window(1);
    FakeWindow* run2 = factory.Window(2);
    FakeWindow* smith1 = factory.Window(3);
    FakeWindow* smith2 = factory.Window(4);
    // Opening paints each plot window whole once its traces are in place;
    // the table was filled as it was made.
    for (FakeWindow* plot : {run1, run2, smith1, smith2}) {
        EXPECT_EQ(plot->repaints, 1);
        EXPECT_EQ(plot->recalcs, 1);
        plot->repaints = plot->recalcs = 0;
    }
    EXPECT_EQ(table->repaints, 0);
    // A window being dragged is skipped by the repaint pass.
    run1->dragging = true;
    smith1->dragging = true;

    // With true, plot windows are recalculated before they repaint, and a table repaints when no
    // run is on.
    doc.RepaintWindows(true);
    EXPECT_EQ(run1->repaints, 0);
    EXPECT_EQ(table->repaints, 1);
    EXPECT_EQ(run2->repaints, 1);
    EXPECT_EQ(run2->recalcs, 1);
    EXPECT_EQ(smith1->repaints, 0);
    EXPECT_EQ(smith2->repaints, 1);

    doc.running = true;
    // With false, windows repaint without recalculating; while running, the table is skipped too.
    doc.RepaintWindows(false);
    EXPECT_EQ(table->repaints, 1) << "a table is left alone during a run";
    EXPECT_EQ(run2->repaints, 2) << "windows after a skipped one are still repainted";
    EXPECT_EQ(run2->recalcs, 1);
    EXPECT_EQ(smith2->repaints, 2);
}

TEST_F(DocTest, UpdateFreqsKeepsRecordedFrequenciesAndDropsOrphanedTraces)
{
    // Both kinds take every frequency, so there are harmonic traces for UpdateFreqs to drop later.
    g_RunTracesAllFreqs = 1;
    g_SmithTracesAllFreqs = 1;
    CDoc doc;
    // 27.12 is recorded in both sets and 13.56 is also configured; each still appears once in the
    // merged list.
    AddDataSet(doc, {Freq(27120000), Freq(13560000)});
    AddDataSet(doc, {Freq(27120000), Freq(40680000)});
    CWin* run = doc.OpenWindow(kWinRun, true);
    CWin* smith = doc.OpenWindow(kWinSmith, true);
    CWin* table = doc.OpenWindow(kWinTable, true);
    ASSERT_TRUE(run && smith && table);

    // Configured 2, 13.56, 13.56*2; recorded 13.56, 27.12, 40.68: sorted by
    // base frequency, harmonics after the fundamental, no duplicates.
    std::vector<std::string> texts;
    for (int i = 0; i < doc.freqs->Count(); ++i)
        texts.push_back(doc.freqs->Get(i)->GetText());
    EXPECT_EQ(texts, (std::vector<std::string>{"2", "13.56", "13.56*2", "27.12", "40.68"}));

    // A recorded frequency stays when it is no longer configured.
    auto* keep = new CTrace(run->form->Traces());
    const CFreq recorded = Freq(40680000);
    keep->SetQuantity(QV, &recorded);
    run->form->Traces()->Add(keep);

    // Only 13.56 stays configured, so the list becomes 13.56, 27.12 and 40.68. Traces at 2 and
    // 13.56*2 are dropped because neither is configured or recorded any more.
    g_Freqs.Clear();
    g_Freqs.Add(1, 13560000, 1, 0, 0);
    doc.UpdateFreqs();
    EXPECT_EQ(doc.freqs->Count(), 3);
    for (const CWin* w : {run, smith}) {
        for (const std::string& name : TraceNames(w)) {
            EXPECT_EQ(name.find("(2)"), std::string::npos) << name;
            EXPECT_EQ(name.find("13.56*2"), std::string::npos) << name;
        }
    }
    // The added trace survives at the end of the list, because its frequency is still recorded.
    EXPECT_EQ(TraceNames(run).back(), "V(40.68)");
    // The Smith window was opened while only configured frequencies existed, so just Z(13.56)
    // remains.
    EXPECT_EQ(TraceNames(smith), (std::vector<std::string>{"Z(13.56)"}));

    // With no data and no configuration the list is empty, and every trace goes, including the one
    // at 40.68.
    doc.dataSets->Clear();
    g_Freqs.Clear();
    doc.UpdateFreqs();
    EXPECT_EQ(doc.freqs->Count(), 0);
    EXPECT_TRUE(TraceNames(run).empty());
    EXPECT_TRUE(TraceNames(smith).empty());
}

TEST_F(DocTest, ImpedanceOperationsUseTheDocumentsZ0)
{
    CDoc doc;
    // The outputs start at 9 so the test can see they get written. With Z0 = 100, gamma = (Z -
    // Z0)/(Z + Z0). Z = 100 gives 0. Z = 200 gives 100/300 = 1/3, and VSWR = (1 + 1/3)/(1 - 1/3) =
    // 2. Z = -100 makes the denominator 0, so the call returns false.
    doc.z0Re = 100;
    double gRe = 9, gIm = 9, vswr = 0;
    ASSERT_TRUE(doc.ImpedanceToGamma(100, 0, &gRe, &gIm));
    EXPECT_DOUBLE_EQ(gRe, 0);
    EXPECT_DOUBLE_EQ(gIm, 0);
    ASSERT_TRUE(doc.ImpedanceToVSWR(200, 0, &vswr));
    EXPECT_DOUBLE_EQ(vswr, 2);
    EXPECT_FALSE(doc.ImpedanceToGamma(-100, 0, &gRe, &gIm)) << "Z + Z0 is 0";

    SDataRec rec;
    rec.v = 200;
    rec.i = 1;
    // A record with v 200 and i 1 gives the same 1/3 and 2 as an impedance of 200. Without a
    // document, the Z0-based quantities come out NaN, while V is still read from the record.
    EXPECT_DOUBLE_EQ(CalcQuantity(&rec, &doc, QGamma), 1.0 / 3);
    EXPECT_DOUBLE_EQ(CalcQuantity(&rec, &doc, QVSWR), 2);
    EXPECT_TRUE(std::isnan(CalcQuantity(&rec, static_cast<const CDoc*>(nullptr), QGamma)));
    EXPECT_DOUBLE_EQ(CalcQuantity(&rec, static_cast<const CDoc*>(nullptr), QV), 200);
}

// Deleting a document lets its windows go without any of them reaching the
// document again, and before the data sets they show are gone; the window
// factory is told which windows close together before the first one does.
TEST_F(DocTest, DeletingADocumentDetachesThenClosesEveryWindow)
{
    // Heap-allocated, so that the delete below runs the destructor in the middle of the test.
    auto* doc = new CDoc;
    AddDataSet(*doc, {Freq(13560000)});
    for (int kind : {kWinRun, kWinSmith, kWinTable})
        doc->OpenWindow(kind, true);
    int closes = 0;
    for (auto& w : factory.windows) {
        // Each close checks the state at that moment. The window's link is already cleared, all
        // windows are detached, the close-together notice has been sent once, and the data sets
        // still exist.
        w->onClose = [&, doc](FakeWindow& self) {
            ++closes;
            EXPECT_EQ(self.win, nullptr);
            for (auto& other : factory.windows)
                EXPECT_TRUE(other->detached) << "every window is detached before the first closes";
            EXPECT_EQ(factory.closingTogether.size(), 1u) << "the windows are told they close together first";
            EXPECT_NE(doc->dataSets, nullptr) << "the data sets outlive the windows";
        };
    }
    // These globals point at the document and its second window, and deleting it must reset all of
    // them.
    g_ActiveDoc = doc;
    g_ActiveWin = doc->wins->Get(1);
    g_ActiveForm = g_ActiveWin->form;
    g_ActiveKind = kWinSmith;
    g_RunningDoc = doc;

    delete doc;
    EXPECT_EQ(closes, 3);
    ASSERT_EQ(factory.closingTogether.size(), 1u);
    // The single group lists all three windows in the order they were opened.
    EXPECT_EQ(factory.closingTogether[0],
              (std::vector<IDocWindow*>{factory.Window(0), factory.Window(1), factory.Window(2)}));
    for (auto& w : factory.windows) {
        EXPECT_TRUE(w->closed);
        // None of the windows was closed while still attached to the document.
        EXPECT_FALSE(w->closedAttached);
        EXPECT_EQ(w->doc, nullptr);
    }
    EXPECT_EQ(g_ActiveDoc, nullptr);
    EXPECT_EQ(g_ActiveWin, nullptr);
    EXPECT_EQ(g_ActiveForm, nullptr);
    EXPECT_EQ(g_ActiveKind, kWinNone);
    EXPECT_EQ(g_RunningDoc, nullptr);
}

TEST_F(DocTest, DeletingADocumentLeavesOtherActiveValues)
{
    // Deleting a document resets the active globals only when they point at that document; here
    // they point at another one and keep their values.
    CDoc other;
    CWin* otherWin = other.OpenWindow(kWinRun, false);
    g_ActiveDoc = &other;
    g_ActiveWin = otherWin;
    g_ActiveKind = kWinRun;
    {
        CDoc doc;
        doc.OpenWindow(kWinRun, false);
    }
    EXPECT_EQ(g_ActiveDoc, &other);
    EXPECT_EQ(g_ActiveWin, otherWin);
    EXPECT_EQ(g_ActiveKind, kWinRun);
}
