// The main window's command logic without widgets: recent-files rules, the
// document list with its active-window values, and which commands the
// update pass enables and checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Commands.h"
#include "common/FakeWindows.h"
#include "common/Recorders.h"
#include "document/Doc.h"
#include "document/Wins.h"

namespace {

// ---- recent files ----------------------------------------------------------

std::vector<std::string> Paths(int from, int to)
{
    // Builds the numbered paths from `from` to `to` inclusive, so Paths(1, 3) gives /d/f1.ost,
    // /d/f2.ost and /d/f3.ost in that order.
    std::vector<std::string> out;
    for (int k = from; k <= to; ++k)
        out.push_back("/d/f" + std::to_string(k) + ".ost");
    return out;
}

TEST(RecentFiles, AddFollowsTheListRules)
{
    struct Case {
        const char* what;
        std::vector<std::string> before;
        std::string path;
        std::vector<std::string> after;
        bool changed;
    };
    // Each case starts from `before`, adds `path` and expects both the resulting list and
    // AddToRecentFiles' return value, which says whether the list changed. A rejected path (empty
    // or ending in ~) leaves the list as it was and returns false. Paths are compared case by
    // case, character for character.
    const std::vector<Case> cases = {
        {"new path goes to the top", {"/a.ost"}, "/b.ost", {"/b.ost", "/a.ost"}, true},
        {"a path ending in ~ is ignored", {"/a.ost"}, "/a.ost~", {"/a.ost"}, false},
        {"an empty path is ignored", {"/a.ost"}, "", {"/a.ost"}, false},
        {"an equal entry moves to the top", {"/a.ost", "/b.ost", "/c.ost"}, "/c.ost",
         {"/c.ost", "/a.ost", "/b.ost"}, true},
        {"paths differing in case are two files", {"/A.ost"}, "/a.ost", {"/a.ost", "/A.ost"}, true},
        {"the eleventh path pushes out the oldest", Paths(1, 10), "/new.ost",
         [] {
             // The expected list for a full list of ten: the new path first, then f1 to f9, with
             // f10 at the bottom dropped.
             auto v = Paths(1, 9);
             v.insert(v.begin(), "/new.ost");
             return v;
         }(),
         true},
        {"re-adding one of ten keeps all ten", Paths(1, 10), "/d/f10.ost",
         [] {
             // Re-adding f10 lifts it from the bottom to the top and shifts f1 to f9 down one
             // place. All ten stay, and the call still reports a change.
             auto v = Paths(1, 9);
             v.insert(v.begin(), "/d/f10.ost");
             return v;
         }(),
         true},
    };
    for (const Case& c : cases) {
        // A copy, so the case table's `before` lists stay untouched for the expectations.
        std::vector<std::string> list = c.before;
        EXPECT_EQ(AddToRecentFiles(list, c.path), c.changed) << c.what;
        EXPECT_EQ(list, c.after) << c.what;
    }
}

TEST(RecentFiles, TrimKeepsTheFirstTenAndCaptionsShowAmpersands)
{
    std::vector<std::string> list = Paths(1, 13);
    // Trimming drops entries from the end, so of thirteen paths f11 to f13 go and f1 to f10 stay
    // in their order.
    TrimRecentFiles(list);
    EXPECT_EQ(list, Paths(1, 10));
    // Every & is doubled for the menu caption, so the single & in R&D becomes && and the && in
    // a&&b becomes &&&&.
    EXPECT_EQ(RecentFileCaption("/R&D/a&&b.ost"), "/R&&D/a&&&&b.ost");
}

// ---- document list ------------------------------------------------------------

class DocumentListTest : public ::testing::Test {
protected:
    // A document with windows of the given kinds (opened without defaults).
    CDoc* Doc(std::initializer_list<int> kinds)
    {
        // A new document becomes the active one, with no window until one is opened.
        CDoc* doc = list.NewDocument();
        // Indexed by the kind value, so every kind passed must be below 3. For example, {kWinRun,
        // kWinRun} opens Run windows numbered 1 and 2.
        int numbers[3] = {0, 0, 0}; // each numbered among those of its kind
        for (int kind : kinds)
            doc->OpenStoredWindow(kind, ++numbers[kind]);
        return doc;
    }

    MessageRecorder messages;
    FakeWindowFactory factory;  // before the list: the documents go first
    CDocumentList list;
    // The windows passed to showWindow, in the order they were brought forward.
    std::vector<CWin*> shown;

    void SetUp() override
    {
        // Records the window instead of showing anything, so tests can check which window the list
        // brought forward.
        list.showWindow = [this](CWin* w) { shown.push_back(w); };
    }
};

TEST_F(DocumentListTest, NewDocumentsAreNumberedAndTheCounterIsNeverReused)
{
    CDoc* a = list.NewDocument();
    CDoc* b = list.NewDocument();
    EXPECT_EQ(g_ActiveDoc, b);
    EXPECT_EQ(g_ActiveWin, nullptr);
    EXPECT_TRUE(list.CloseDocument(b));
    CDoc* c = list.NewDocument();
    EXPECT_EQ(a->title, "Noname1");
    // The counter went to 2 for b and is not reset when b closes, so c gets 3.
    EXPECT_EQ(c->title, "Noname3");
    EXPECT_TRUE(a->fileName.empty());
    EXPECT_EQ(list.Count(), 2);
    // With two documents, only indices 0 and 1 are valid; 2 and -1 give null rather than a
    // document.
    EXPECT_EQ(list.GetDocument(2), nullptr);
    EXPECT_EQ(list.GetDocument(-1), nullptr);
}

TEST_F(DocumentListTest, ClosingADocumentActivatesItsNeighbourWithItsFirstWindow)
{
    CDoc* first = Doc({kWinRun});
    CDoc* middle = Doc({kWinSmith});
    CDoc* last = Doc({kWinTable, kWinRun});
    int announced = 0;
    // Called once for each closed document, so the three closes below make it 3.
    list.afterCloseDocument = [&] { ++announced; };

    // The middle one: the third takes its place, with its first window.
    ASSERT_TRUE(list.CloseDocument(middle));
    EXPECT_EQ(g_ActiveDoc, last);
    // The neighbour's first window (its table) becomes active, not the Run window opened after it.
    EXPECT_EQ(g_ActiveWin, last->wins->Get(0));
    EXPECT_EQ(g_ActiveForm, last->wins->Get(0)->form);
    EXPECT_EQ(g_ActiveKind, kWinTable);
    EXPECT_EQ(shown.back(), last->wins->Get(0));

    // The last one: the one before it.
    ASSERT_TRUE(list.CloseDocument(last));
    EXPECT_EQ(g_ActiveDoc, first);
    EXPECT_EQ(g_ActiveKind, kWinRun);

    // The only one: nothing is active.
    ASSERT_TRUE(list.CloseDocument(first));
    EXPECT_EQ(g_ActiveDoc, nullptr);
    EXPECT_EQ(g_ActiveWin, nullptr);
    EXPECT_EQ(g_ActiveForm, nullptr);
    EXPECT_EQ(g_ActiveKind, kWinNone);
    EXPECT_EQ(announced, 3);
    EXPECT_EQ(list.Count(), 0);
}

TEST_F(DocumentListTest, ANeighbourWithoutWindowsBecomesActiveWithoutAWindow)
{
    // A document opened with no windows at all.
    CDoc* empty = Doc({});
    CDoc* other = Doc({kWinRun});
    ASSERT_TRUE(list.CloseDocument(other));
    EXPECT_EQ(g_ActiveDoc, empty);
    EXPECT_EQ(g_ActiveWin, nullptr);
    EXPECT_EQ(g_ActiveKind, kWinNone);
}

TEST_F(DocumentListTest, ARunningOrUnlistedDocumentIsNotClosed)
{
    CDoc* doc = Doc({kWinRun});
    // A running document is refused: it stays listed and its window stays open.
    doc->running = true;
    EXPECT_FALSE(list.CloseDocument(doc));
    EXPECT_EQ(list.Count(), 1);
    EXPECT_FALSE(FakeWindowFactory::Of(doc->wins->Get(0))->closed);
    doc->running = false;

    // A document that was never added to the list is refused too, and the count stays at 1.
    CDoc stranger;
    EXPECT_FALSE(list.CloseDocument(&stranger));
    EXPECT_EQ(list.Count(), 1);
}

TEST_F(DocumentListTest, ClosingAWindowActivatesTheOneInItsPlaceAndRenumbers)
{
    // Three Run windows numbered 1 to 3.
    CDoc* doc = Doc({kWinRun, kWinRun, kWinRun});
    CWin* second = doc->wins->Get(1);
    CWin* third = doc->wins->Get(2);
    // The middle window is made active so that closing it has to choose a successor.
    list.Activate(doc, second);
    int announced = 0;
    list.afterCloseWindow = [&] { ++announced; };

    // The third window moves into index 1, becomes active and takes the number 2 in its caption.
    list.CloseWindow(second);
    ASSERT_EQ(doc->wins->Count(), 2);
    EXPECT_EQ(g_ActiveWin, third);
    EXPECT_EQ(g_ActiveDoc, doc);
    EXPECT_EQ(FakeWindowFactory::Of(third)->caption, "Noname1 - Run2");
    EXPECT_EQ(announced, 1);

    // The last of the list: the one before it takes over.
    list.CloseWindow(third);
    EXPECT_EQ(g_ActiveWin, doc->wins->Get(0));

    // The last window closes the document.
    list.CloseWindow(doc->wins->Get(0));
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(g_ActiveDoc, nullptr);
    EXPECT_EQ(g_ActiveKind, kWinNone);
}

TEST_F(DocumentListTest, FindFormLooksOnlyAtListedDocuments)
{
    CDoc* doc = Doc({kWinRun, kWinTable});
    CWin* table = doc->wins->Get(1);
    CDoc* foundDoc = nullptr;
    CWin* foundWin = nullptr;
    // FindForm returns the document and window that own the form through the two out-pointers.
    ASSERT_TRUE(list.FindForm(table->form, &foundDoc, &foundWin));
    EXPECT_EQ(foundDoc, doc);
    EXPECT_EQ(foundWin, table);
    IDocWindow* form = table->form;
    list.CloseDocument(doc);
    // After the close the form is no longer listed, so the search fails. Null out-pointers are
    // accepted when nothing is found.
    EXPECT_FALSE(list.FindForm(form, nullptr, nullptr));
    EXPECT_FALSE(list.FindForm(nullptr, nullptr, nullptr));
}

// ---- command states -------------------------------------------------------------

std::vector<EAction> Enabled(const ActionStates& s)
{
    // Collects the enabled actions in enum order, so any expected vector compared with it must
    // follow that order too.
    std::vector<EAction> out;
    for (int k = 0; k < kActionCount; ++k)
        if (s[static_cast<std::size_t>(k)].enabled)
            out.push_back(static_cast<EAction>(k));
    return out;
}

// Read the enabled and checked state of a single action.
bool On(const ActionStates& s, EAction a) { return s[static_cast<std::size_t>(a)].enabled; }
bool Checked(const ActionStates& s, EAction a) { return s[static_cast<std::size_t>(a)].checked; }

// Commands that act on a window's view. These are off when no window is active and stay unchecked
// for a table.
const std::vector<EAction> kViewCommands = {
    actZoomMode,    actScrollMode,    actScopeMode,     actContMode,    actCursMove,      actCursHand,
    actCursor,      actSelectedData,  actDimmedData,    actAllData,     actShowLine,      actShowDataPoints,
    actVertSelected, actVertAll,      actHorZoomIn,     actHorZoomOut,  actHorFitScreen,  actVertZoomIn,
    actVertZoomOut, actVertFitScreen, actFitScreen,     actVertHome,    actSmithZoomIn,   actSmithZoomOut,
    actSmithReset,  actImageCopy,     actSaveAsBmp,     actSaveAsJpg,   actSaveAsPng};

TEST(CommandStates, WithoutADocumentOnlyProgramWideCommandsAreEnabled)
{
    SCommandContext c;
    c.runEnabled = true;  // "start_doc" 2 makes its own document
    // Listed in enum order, to match what Enabled returns.
    const std::vector<EAction> expected = {actFileNew,     actFileOpen,     actFileExit, actEditSettings,
                                           actEditPreferences, actMonitor,  actNavigationBar,
                                           actHelpAbout,   actConnect,      actRun};
    EXPECT_EQ(Enabled(ComputeActionStates(c)), expected);
}

TEST(CommandStates, ADocumentWithoutAWindowOffersFileAndAddWindowCommandsOnly)
{
    SCommandContext c;
    // A document is active, but activeKind keeps its default, so no window is active.
    c.docActive = true;
    const ActionStates s = ComputeActionStates(c);
    for (EAction a : {actFileSave, actFileSaveAs, actFileAutoSave, actFileProperties, actFileClose, actAddRun,
                      actAddSmith, actAddData})
        EXPECT_TRUE(On(s, a)) << a;
    for (EAction a : kViewCommands)
        EXPECT_FALSE(On(s, a)) << a;
}

TEST(CommandStates, ViewCommandsFollowTheActiveWindowKind)
{
    // Together with `both` and smithOnly, these split kViewCommands into three groups with no
    // overlap (14 + 12 + 3 = 29 commands).
    const std::vector<EAction> runOnly = {actZoomMode,    actScrollMode,   actScopeMode,    actContMode,
                                          actCursor,      actVertSelected, actVertAll,      actHorZoomIn,
                                          actHorZoomOut,  actHorFitScreen, actVertZoomIn,   actVertZoomOut,
                                          actVertFitScreen, actVertHome};
    const std::vector<EAction> both = {actCursMove,  actCursHand,  actSelectedData, actDimmedData, actAllData,
                                       actShowLine,  actShowDataPoints, actFitScreen, actImageCopy, actSaveAsBmp,
                                       actSaveAsJpg, actSaveAsPng};
    const std::vector<EAction> smithOnly = {actSmithZoomIn, actSmithZoomOut, actSmithReset};
    struct Case {
        int kind;
        bool run, both, smith;
    };
    // Each case says which of the three groups its window kind enables. A table or no window
    // enables none of them.
    for (const Case& k : {Case{kWinRun, true, true, false}, Case{kWinSmith, false, true, true},
                          Case{kWinTable, false, false, false}, Case{kWinNone, false, false, false}}) {
        SCommandContext c;
        c.docActive = true;
        c.activeKind = k.kind;
        const ActionStates s = ComputeActionStates(c);
        for (EAction a : runOnly)
            EXPECT_EQ(On(s, a), k.run) << "kind " << k.kind << " action " << a;
        for (EAction a : both)
            EXPECT_EQ(On(s, a), k.both) << "kind " << k.kind << " action " << a;
        for (EAction a : smithOnly)
            EXPECT_EQ(On(s, a), k.smith) << "kind " << k.kind << " action " << a;
    }
}

TEST(CommandStates, ModeButtonsAreDownForTheWindowsModesOnly)
{
    SCommandContext c;
    c.docActive = true;
    c.activeKind = kWinRun;
    // runMode 2 checks Scope Mode and leaves Zoom Mode up, and mouseMode 1 checks Cursor Hand
    // rather than Cursor Move. A dataMode and vertMode of 0 check the first choice of their
    // groups.
    c.runMode = 2;
    c.mouseMode = 1;
    c.dataMode = 0;
    c.vertMode = 0;
    c.cursorVisible = true;
    c.line = false;
    c.points = true;
    const ActionStates s = ComputeActionStates(c);
    EXPECT_FALSE(Checked(s, actZoomMode));
    EXPECT_TRUE(Checked(s, actScopeMode));
    EXPECT_FALSE(Checked(s, actCursMove));
    EXPECT_TRUE(Checked(s, actCursHand));
    EXPECT_TRUE(Checked(s, actSelectedData));
    EXPECT_FALSE(Checked(s, actAllData));
    EXPECT_TRUE(Checked(s, actVertSelected));
    EXPECT_FALSE(Checked(s, actVertAll));
    EXPECT_TRUE(Checked(s, actCursor));
    EXPECT_FALSE(Checked(s, actShowLine));
    EXPECT_TRUE(Checked(s, actShowDataPoints));

    // A table window: every toggle up, whatever the modes say.
    c.activeKind = kWinTable;
    const ActionStates t = ComputeActionStates(c);
    for (EAction a : kViewCommands)
        EXPECT_FALSE(Checked(t, a)) << a;
}

TEST(CommandStates, ARunningDocumentLocksItsFileCommandsAndExit)
{
    SCommandContext c;
    c.docActive = true;
    // The active document is the one running, with a Run window active and Stop offered.
    c.activeDocRunning = true;
    c.runActive = true;
    c.activeKind = kWinRun;
    c.stopEnabled = true;
    const ActionStates s = ComputeActionStates(c);
    for (EAction a : {actFileSave, actFileSaveAs, actFileAutoSave, actFileProperties, actFileClose, actFileExit,
                      actRun})
        EXPECT_FALSE(On(s, a)) << a;
    // New, Open, Stop, Settings, adding windows and view commands such as zooming stay on during a
    // run.
    for (EAction a : {actFileNew, actFileOpen, actStop, actEditSettings, actAddRun, actHorZoomIn})
        EXPECT_TRUE(On(s, a)) << a;

    // Another document is active while the run goes on: its file commands
    // work, Exit stays off.
    c.activeDocRunning = false;
    const ActionStates other = ComputeActionStates(c);
    EXPECT_TRUE(On(other, actFileSave));
    EXPECT_FALSE(On(other, actFileExit));
}

TEST(CommandStates, WindowTogglesShowTheirWindowsAndTheControlWindowNeedsToExist)
{
    // controlExists keeps its default, so no control window has been made yet.
    SCommandContext c;
    c.monitorVisible = true;
    c.navigationVisible = false;
    c.connectChecked = true;
    c.controlVisible = true;  // no control window made: nothing to toggle
    ActionStates s = ComputeActionStates(c);
    EXPECT_TRUE(Checked(s, actMonitor));
    EXPECT_FALSE(Checked(s, actNavigationBar));
    EXPECT_TRUE(Checked(s, actConnect));
    EXPECT_FALSE(On(s, actControlWindow));
    // With no sub-windows, which is the default count, the window-arranging commands are off.
    EXPECT_FALSE(On(s, actWindowCascade));

    c.controlExists = true;
    // Two sub-windows are enough to enable the arranging commands.
    c.subWindowCount = 2;
    s = ComputeActionStates(c);
    EXPECT_TRUE(On(s, actControlWindow));
    // The checked state follows controlVisible, which was set earlier and is only honoured now
    // that the window exists.
    EXPECT_TRUE(Checked(s, actControlWindow));
    EXPECT_TRUE(On(s, actWindowTileVertical));
}

} // namespace
