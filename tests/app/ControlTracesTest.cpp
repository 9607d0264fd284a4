// The control window following the active window, its trace list page and
// the "Control" element of the preferences file.
#include <QAction>
#include <QMenu>
#include <QToolButton>

#include "ControlWindowFixture.h"
#include "data/Quantities.h"
#include "foundation/XmlNode.h"
#include "views/Monitor.h"
#include "views/WindowPlacement.h"

namespace {

using ControlFollow = ControlWindowTest;
using ControlTraces = ControlWindowTest;
using ControlPlacement = ControlWindowTest;

// Reads a widget's title as a byte string.
std::string Caption(const QWidget& w) { return BytesFromQString(w.windowTitle()); }

// Each case gives the pages expected visible for the active window. With no window the caption is
// "Control", and only a document brings up the Data page. With a window the caption copies that
// window's title.
TEST_F(ControlFollow, ShowsThePagesThatFitTheActiveWindow)
{
    using P = TViewControlForm;
    struct Case {
        int kind;  // kWinNone with or without a document
        bool withDoc;
        std::vector<int> shown;
    };
    const std::vector<Case> cases = {
        {kWinNone, false, {}},
        {kWinNone, true, {P::kPageData}},
        {kWinRun, true, {P::kPageData, P::kPageTraces, P::kPageScreen}},
        {kWinSmith, true, {P::kPageData, P::kPageTraces, P::kPageSmith}},
        {kWinTable, true, {P::kPageData, P::kPageTable}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        if (c.kind == kWinNone) {
            Deactivate();
            g_ActiveDoc = c.withDoc ? doc.get() : nullptr;
            control.UpdateForActiveWindow();
            EXPECT_EQ(Caption(control), "Control");
        } else {
            CWin* win = Open(c.kind);
            EXPECT_EQ(Caption(control), BytesFromQString(dynamic_cast<QWidget*>(win->form)->windowTitle()));
            EXPECT_NE(Caption(control), "Control");
        }
        // Checks each page index from kPageData through kPageSmith, so every page absent from
        // shown must be hidden.
        for (int page = P::kPageData; page <= P::kPageSmith; ++page)
            EXPECT_EQ(control.PageVisible(page), std::count(c.shown.begin(), c.shown.end(), page) == 1) << page;
    }
}

// When the current page does not fit the new kind, the control switches to that kind's page. The
// Screen page and the Smith page stand in for each other: Screen becomes Smith on a Smith window,
// and Smith becomes Screen on a Run window. A Table window is only checked from Screen and Data.
// Traces is chosen when neither counterpart fits.
TEST_F(ControlFollow, SwitchesToThePageOfTheNewKind)
{
    using P = TViewControlForm;
    CWin* run = Open(kWinRun);
    CWin* smith = doc->OpenWindow(kWinSmith, false);
    CWin* table = doc->OpenWindow(kWinTable, false);

    control.SetActivePage(P::kPageScreen);
    Activate(table);
    EXPECT_EQ(control.ActivePage(), P::kPageTable);

    Activate(run);
    EXPECT_EQ(control.ActivePage(), P::kPageTraces);

    control.SetActivePage(P::kPageScreen);
    Activate(smith);
    EXPECT_EQ(control.ActivePage(), P::kPageSmith);

    Activate(run);
    EXPECT_EQ(control.ActivePage(), P::kPageScreen);

    // The Data page stays whatever becomes active.
    control.SetActivePage(P::kPageData);
    Activate(table);
    EXPECT_EQ(control.ActivePage(), P::kPageData);
}

// List rows show a trace's label when set, otherwise its name, and row selection mirrors each
// trace's selected flag. The type list has one row per quantity and the frequency list one per
// document frequency, with the first of each preselected.
TEST_F(ControlTraces, ListsTracesAndNewTraceChoices)
{
    CWin* run = Open(kWinRun);
    CTraces* traces = Run(run)->Traces();
    AddTrace(traces, QV, f1, false);
    CTrace* labelled = AddTrace(traces, QI, f2, true);
    labelled->label = "probe";
    control.UpdateTracesPage(true);
    EXPECT_EQ(Items(control.TracesListBox), (std::vector<std::string>{"V(13.56)", "probe"}));
    EXPECT_FALSE(control.TracesListBox->item(0)->isSelected());
    EXPECT_TRUE(control.TracesListBox->item(1)->isSelected());
    EXPECT_EQ(control.NewTypeListBox->count(), kQuantityCount);
    EXPECT_EQ(Items(control.NewFreqListBox), (std::vector<std::string>{"13.56", "27.12"}));
    EXPECT_TRUE(control.NewFreqListBox->item(0)->isSelected());
    EXPECT_TRUE(control.NewTypeListBox->item(0)->isSelected());

    CWin* smith = doc->OpenWindow(kWinSmith, false);
    Activate(smith);
    // A Smith window offers only the impedance quantity.
    EXPECT_EQ(Items(control.NewTypeListBox), (std::vector<std::string>{"Z"}));
}

// Every chosen frequency is paired with every chosen type, frequency first: 2 × 3 = 6 new traces
// after the one old trace.
TEST_F(ControlTraces, AddsEveryChosenPairAfterTheLastTracesRange)
{
    CWin* run = Open(kWinRun);
    CTraces* traces = Run(run)->Traces();
    CTrace* old = AddTrace(traces, QV, f1, true);
    old->top = 5;
    old->bot = 0;
    control.UpdateTracesPage(true);
    Select(control.NewFreqListBox, {0, 1});
    Select(control.NewTypeListBox, {QI, QR, QZ});
    control.UpdateActions();
    ASSERT_TRUE(control.AddTraceAction->isEnabled());

    control.AddTraceAction->trigger();

    EXPECT_EQ(Names(traces), (std::vector<std::string>{"V(13.56)", "I(13.56)", "R(13.56)", "Z(13.56)", "I(27.12)",
                                                       "R(27.12)", "Z(27.12)"}));
    // New traces become the selection and copy the vertical range of the last existing trace, top
    // 5 and bottom 0, instead of the defaults.
    EXPECT_FALSE(old->selected);
    for (int i = 1; i < traces->Count(); ++i) {
        EXPECT_TRUE(traces->Get(i)->selected);
        EXPECT_EQ(traces->Get(i)->top, 5);
        EXPECT_EQ(traces->Get(i)->bot, 0);
    }
    EXPECT_TRUE(doc->modified);
    EXPECT_EQ(control.TracesListBox->count(), 7);
}

// No type is picked here, yet Z is added because it is the Smith window's only type. With no
// earlier trace, the range stays at 100 and -100.
TEST_F(ControlTraces, SmithWindowAddsOnlyImpedanceTraces)
{
    CWin* smith = Open(kWinSmith);
    Select(control.NewFreqListBox, {1});
    control.AddTraceActionExecute();
    const CTraces* traces = Smith(smith)->Traces();
    ASSERT_EQ(traces->Count(), 1);
    EXPECT_EQ(traces->Get(0)->quantity, QZ);
    EXPECT_EQ(traces->Get(0)->name, "Z(27.12)");
    EXPECT_EQ(traces->Get(0)->top, 100);
    EXPECT_EQ(traces->Get(0)->bot, -100);
}

// Adding a set with a third frequency leaves the control's list out of step with the document. The
// add then does nothing and does not mark the document modified.
TEST_F(ControlTraces, StaleFrequencyListAddsNothing)
{
    CWin* run = Open(kWinRun);
    CFreq f3;
    f3.Set(40680000, 1, 0, 0);
    AddSet("C", {&f3});
    doc->UpdateFreqs();  // the list still shows two frequencies
    doc->modified = false;
    Select(control.NewFreqListBox, {1});
    control.AddTraceActionExecute();
    EXPECT_EQ(Run(run)->Traces()->Count(), 0);
    EXPECT_FALSE(doc->modified);
}

// Selecting in the list changes only trace flags. Rename, colour, width, remove and delete-all
// each mark the document modified.
TEST_F(ControlTraces, EditsMarkTheDocumentModifiedButSelectionDoesNot)
{
    CWin* run = Open(kWinRun);
    CTraces* traces = Run(run)->Traces();
    AddTrace(traces, QV, f1, false);
    AddTrace(traces, QI, f1, false);
    AddTrace(traces, QR, f2, false);
    control.UpdateTracesPage(true);

    Select(control.TracesListBox, {1});
    EXPECT_TRUE(traces->Get(1)->selected);
    EXPECT_FALSE(traces->Get(0)->selected);
    EXPECT_FALSE(doc->modified);

    // The dialog gets the prompt, the name and the current label, which equals the name while no
    // label is set. The answer is trimmed of spaces and tabs before it is stored.
    control.renameDialog = [](const std::string& what, const std::string& name, const std::string& label,
                              std::string* out) {
        EXPECT_EQ(what, "Trace:");
        EXPECT_EQ(name, "I(13.56)");
        EXPECT_EQ(label, "I(13.56)");
        *out = "  current\t";
        return true;
    };
    control.RenameTraceActionExecute();
    EXPECT_EQ(traces->Get(1)->label, "current");
    EXPECT_EQ(Items(control.TracesListBox)[1], "current");
    EXPECT_TRUE(doc->modified);

    doc->modified = false;
    control.pickColor = [](TColor& c) {
        c = TColor(0x123456);
        return true;
    };
    Select(control.TracesListBox, {0, 2});
    // Only the selected traces 0 and 2 take the colour; trace 1 keeps its own.
    control.TraceColorActionExecute();
    EXPECT_EQ(traces->Get(0)->color, TColor(0x123456));
    EXPECT_EQ(traces->Get(2)->color, TColor(0x123456));
    EXPECT_NE(traces->Get(1)->color, TColor(0x123456));
    EXPECT_TRUE(doc->modified);

    doc->modified = false;
    control.LineWidthItemClick(4);
    EXPECT_EQ(traces->Get(0)->width, 4);
    EXPECT_EQ(traces->Get(2)->width, 4);
    EXPECT_TRUE(doc->modified);

    doc->modified = false;
    // Removing the selected traces 0 and 2 leaves only I(13.56), and the list shrinks with it.
    control.RemoveTraceActionExecute();
    EXPECT_EQ(Names(traces), (std::vector<std::string>{"I(13.56)"}));
    EXPECT_EQ(control.TracesListBox->count(), 1);
    EXPECT_TRUE(doc->modified);

    doc->modified = false;
    // The confirmation goes through the recorder with an empty caption. Answering No leaves both
    // the traces and the modified flag untouched.
    control.DeleteTracesActionExecute();  // the recorder answers No
    EXPECT_EQ(traces->Count(), 1);
    EXPECT_FALSE(doc->modified);
    EXPECT_EQ(messages.Last().caption, "");
    EXPECT_EQ(messages.Last().text, "Do you want to delete all traces?");
    messages.Answer(true);
    control.DeleteTracesActionExecute();
    EXPECT_EQ(traces->Count(), 0);
    EXPECT_TRUE(doc->modified);
}

// The trace and the active window are checked again after each dialog returns. If either is gone,
// nothing is written and modified stays false.
TEST_F(ControlTraces, ModalDialogsRecheckTheTraceAfterwards)
{
    CWin* run = Open(kWinRun);
    CTraces* traces = Run(run)->Traces();
    AddTrace(traces, QV, f1, true);
    control.UpdateTracesPage(true);

    // The trace goes while the dialog is open.
    control.renameDialog = [&](const std::string&, const std::string&, const std::string&, std::string* out) {
        traces->Delete(0);
        *out = "x";
        return true;
    };
    control.RenameTraceActionExecute();
    EXPECT_FALSE(doc->modified);

    // The window stops being active while the colour dialog is open.
    AddTrace(traces, QV, f1, true);
    control.pickColor = [&](TColor& c) {
        Deactivate();
        c = TColor(1);
        return true;
    };
    control.TraceColorActionExecute();
    EXPECT_NE(traces->Get(0)->color, TColor(1));
    EXPECT_FALSE(doc->modified);
}

// Selected traces 1 and 2 move up together past trace 0. Moving down puts the block back, so the
// start order returns.
TEST_F(ControlTraces, MovesRunsOfSelectedTraces)
{
    CWin* run = Open(kWinRun);
    CTraces* traces = Run(run)->Traces();
    const int qs[] = {QV, QI, QPhase, QR, QX};
    for (int q : qs)
        AddTrace(traces, q, f1, false);
    control.UpdateTracesPage(true);
    const std::vector<std::string> start = Names(traces);

    Select(control.TracesListBox, {1, 2});
    control.UpdateActions();
    EXPECT_TRUE(control.TraceUpAction->isEnabled());
    control.TraceUpAction->trigger();
    EXPECT_EQ(Names(traces), (std::vector<std::string>{start[1], start[2], start[0], start[3], start[4]}));
    EXPECT_TRUE(doc->modified);
    // Now one block at the top: up is offered no more, down is.
    EXPECT_FALSE(control.TraceUpAction->isEnabled());
    EXPECT_TRUE(control.TracesDownAction->isEnabled());

    control.TracesDownAction->trigger();
    EXPECT_EQ(Names(traces), start);
}

// Works on an order vector of original positions. Each case says whether selected runs can move
// and where every item ends up.
TEST(ControlSelectionMoves, SwapsAsTheRunsSay)
{
    struct Case {
        std::vector<bool> selected;
        bool up;
        std::vector<int> order;  // original positions after the move
    };
    const std::vector<Case> cases = {
        {{false, true, true, false, false}, true, {1, 2, 0, 3, 4}},
        {{true, true, false, false}, true, {0, 1, 2, 3}},
        {{true, false, true, false}, true, {0, 2, 1, 3}},
        {{false, true, false, true}, true, {1, 0, 3, 2}},
        {{true, true, false, false}, false, {2, 0, 1, 3}},
        {{false, false, true, true}, false, {0, 1, 2, 3}},
        {{true, false, true, false}, false, {1, 0, 3, 2}},
        {{}, true, {}},
    };
    for (const Case& c : cases) {
        std::vector<int> order(c.selected.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<int>(i);
        // Selection follows the item through the swaps because it is looked up by the item's
        // original position.
        auto sel = [&](int i) { return c.selected[static_cast<std::size_t>(order[static_cast<std::size_t>(i)])]; };
        auto swap = [&](int a, int b) { std::swap(order[static_cast<std::size_t>(a)], order[static_cast<std::size_t>(b)]); };
        const int n = static_cast<int>(order.size());
        // Ask whether the move is offered before moving, so it can be compared with the move's
        // actual effect.
        const bool offered = c.up ? CanMoveSelectedUp(n, sel) : CanMoveSelectedDown(n, sel);
        if (c.up)
            MoveSelectedUp(n, sel, swap);
        else
            MoveSelectedDown(n, sel, swap);
        EXPECT_EQ(order, c.order);
        // A move is offered exactly when it changes something.
        std::vector<int> identity(order.size());
        for (std::size_t i = 0; i < identity.size(); ++i)
            identity[i] = static_cast<int>(i);
        // A run already at the top (or bottom) is not offered, and neither is an empty list.
        // Separate selected items each swap with their unselected neighbour, for example 0,2 up
        // giving 0,2,1,3.
        EXPECT_EQ(offered, order != identity);
    }
}

// The menu checks the width the selected traces share and nothing when they differ. An unselected
// trace does not count, and a width of 9 checks the item with data 8.
TEST_F(ControlTraces, LineWidthMenuChecksTheCommonWidth)
{
    CWin* run = Open(kWinRun);
    CTraces* traces = Run(run)->Traces();
    CTrace* a = AddTrace(traces, QV, f1, true);
    CTrace* b = AddTrace(traces, QI, f1, true);
    auto checked = [&] {
        std::vector<int> items;
        for (QAction* item : control.LineWidthPopupMenu->actions())
            if (item->isChecked())
                items.push_back(item->data().toInt());
        return items;
    };
    struct Case {
        int wa, wb;
        bool bSelected;
        std::vector<int> checked;
    };
    const std::vector<Case> cases = {
        {2, 3, true, {}}, {3, 3, true, {3}}, {9, 1, false, {8}}, {1, 1, true, {1}},
    };
    for (const Case& c : cases) {
        a->width = c.wa;
        b->width = c.wb;
        b->selected = c.bSelected;
        control.LineWidthPopupMenuPopup();
        EXPECT_EQ(checked(), c.checked) << c.wa << "," << c.wb;
    }
    // With nothing selected no item is checked, and after a refresh the tool button is disabled.
    a->selected = b->selected = false;
    control.LineWidthPopupMenuPopup();
    EXPECT_EQ(checked(), std::vector<int>{});
    control.UpdateTracesPage(false);
    control.UpdateActions();
    EXPECT_FALSE(control.LineWidthToolBtn->isEnabled());
}

// The element stores the client geometry and visibility, and Xchg with no node returns false. On
// reading, a missing Visible counts as true. The position is clamped so the whole frame stays
// inside g_MonitorBounds.
TEST_F(ControlPlacement, ControlElementRoundTrip)
{
    g_MonitorBounds = TRect{0, 0, 1920, 1080};
    control.setGeometry(300, 200, 330, 400);
    control.show();
    CXMLNode stored("Control");
    ASSERT_TRUE(control.Xchg(&stored));
    EXPECT_EQ(stored.GetAttr("Left", 0), 300);
    EXPECT_EQ(stored.GetAttr("Top", 0), 200);
    EXPECT_EQ(stored.GetAttr("Width", 0), 330);
    EXPECT_EQ(stored.GetAttr("Height", 0), 400);
    EXPECT_EQ(stored.GetAttr("Visible", false), true);
    EXPECT_FALSE(control.Xchg(nullptr));

    struct Case {
        std::string attrs;
        int left, top;
        bool visible;
    };
    // The client area is stored and restored; the frame (the offscreen
    // platform draws a thin one) stays inside the bounds.
    const QMargins frame = WindowFrameMargins(&control);
    const std::vector<Case> cases = {
        {R"(Left="40" Top="50" Width="300" Height="350" Visible="false")", 40, 50, false},
        {R"(Left="5000" Top="60" Width="324" Height="334")", 1920 - frame.right() - 324, 60, true},
        {R"(Left="-900" Top="5000" Width="324" Height="334" Visible="true")", frame.left(),
         1080 - frame.bottom() - 334, true},
    };
    for (const Case& c : cases) {
        CXMLNode node;
        node.ParseElement("<Control " + c.attrs + "/>", 1);
        // Clearing storing makes Xchg read from the node instead of writing to it.
        node.storing = false;
        ASSERT_TRUE(control.Xchg(&node));
        EXPECT_EQ(control.geometry().x(), c.left) << c.attrs;
        EXPECT_EQ(control.geometry().y(), c.top) << c.attrs;
        EXPECT_TRUE(QRect(0, 0, 1920, 1080).contains(control.frameGeometry())) << c.attrs;
        EXPECT_EQ(control.isVisible(), c.visible) << c.attrs;
    }
    control.hide();
}

} // namespace
