// The control window's Data page (data sets of the active document and
// their frequencies: copy, paste, remove, rename, reorder) and Table page
// (columns, data set, frequency and font of the active table window).
#include <QAction>
#include <QTest>

#include <malloc.h>

#include "ControlWindowFixture.h"
#include "data/Quantities.h"

namespace {

// Heap bytes in use as the C library counts them; 0 where it does not (a
// sanitizer's allocator).
std::size_t HeapInUse()
{
    // In glibc's counts, uordblks is the bytes in chunks handed out from the arenas and hblkhd the
    // bytes in blocks mapped on their own, so large single allocations are counted as well.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

using ControlData = ControlWindowTest;
using ControlTable = ControlWindowTest;

// The sets' names in document order, so that a test can check the order after a paste, a removal
// or a move with one comparison.
std::vector<std::string> SetNames(const CDataSets& sets)
{
    std::vector<std::string> names;
    for (const auto& s : sets.sets)
        names.push_back(s->name);
    return names;
}

// The data sets of a clipboard text as "name:freq,freq".
std::vector<std::string> Pasted(const std::string& text)
{
    // The text is parsed into a fresh CDataSets rather than the document's, so reading back a copy
    // leaves the document's sets as they were.
    Clipboard().SetText(text);
    CDataSets sets;
    sets.PasteFromClipboard(true);
    std::vector<std::string> out;
    for (const auto& s : sets.sets) {
        std::string line = s->name + ":";
        for (const auto& d : s->items)
            line += d->freq->GetText() + (d->count == 3 ? "," : "?,");
        out.push_back(line);
    }
    return out;
}

TEST_F(ControlData, ListsSetsAndTheFrequenciesOfTheSelectedOnes)
{
    Open(kWinRun);
    EXPECT_EQ(Items(control.DataListBox), (std::vector<std::string>{"A", "B"}));
    // Nothing is selected at first, so the frequency list is empty.
    EXPECT_TRUE(control.DataFreqListBox->count() == 0);

    // The frequency list is the union of the selected sets' frequencies, each listed once: B alone
    // gives 27.12, and A (13.56, 27.12) with B (27.12) gives both, with 27.12 listed once.
    Select(control.DataListBox, {1});
    EXPECT_TRUE(setB->selected);
    EXPECT_FALSE(setA->selected);
    EXPECT_EQ(Items(control.DataFreqListBox), (std::vector<std::string>{"27.12"}));
    Select(control.DataListBox, {0, 1});
    EXPECT_EQ(Items(control.DataFreqListBox), (std::vector<std::string>{"13.56", "27.12"}));
    // Selecting changes only the sets' flags and does not mark the document modified.
    EXPECT_FALSE(doc->modified);

    // The tooltips name the frequencies only while a row of the frequency list is chosen.
    EXPECT_EQ(BytesFromQString(control.CopyDataAction->toolTip()), "Copy selected data");
    Select(control.DataFreqListBox, {0});
    EXPECT_EQ(BytesFromQString(control.CopyDataAction->toolTip()), "Copy selected frequencies of selected data");
    EXPECT_EQ(BytesFromQString(control.RemoveDataAction->toolTip()), "Remove selected frequencies of selected data");
}

TEST_F(ControlData, CopyKeepsOnlyTheChosenFrequenciesWithoutIds)
{
    Open(kWinRun);
    Select(control.DataListBox, {0, 1});
    struct Case {
        std::vector<int> freqRows;
        std::vector<std::string> pasted;
    };
    // Row 0 is 13.56, which only A holds, so only A comes back; row 1 is 27.12, which both sets
    // hold.
    const std::vector<Case> cases = {
        {{0}, {"A:13.56,"}},
        {{1}, {"A:27.12,", "B:27.12,"}},
        {{}, {"A:13.56,27.12,", "B:27.12,"}},  // no frequency chosen: whole sets
    };
    for (const Case& c : cases) {
        Select(control.DataFreqListBox, c.freqRows);
        // The clipboard is emptied first, so a copy that wrote nothing cannot pass on an earlier
        // text.
        Clipboard().SetText("");
        control.CopyDataActionExecute();
        const std::string text = Clipboard().GetText();
        // The form of the text is checked only for a copy of chosen frequencies: it starts with
        // the OSTData root and carries no id attribute.
        if (!c.freqRows.empty()) {
            EXPECT_EQ(text.find("id="), std::string::npos) << text;
            EXPECT_EQ(text.rfind("<OSTData><DataSets><DataSet ", 0), 0u) << text;
        }
        EXPECT_EQ(Pasted(text), c.pasted);
    }
    EXPECT_FALSE(doc->modified);
}

TEST_F(ControlData, CopyWithNothingAtTheChosenFrequenciesEmptiesTheClipboard)
{
    // A frequency list holding one frequency that neither set has: the text for row 0 is empty,
    // and so is the one for row 5, past the end of the list.
    CFreq other;
    other.Set(40680000, 1, 0, 0);
    CFreqs freqs;
    freqs.AddCopy(&other);
    setA->selected = setB->selected = true;
    EXPECT_EQ(SelectedFreqsDataText(*doc->dataSets, freqs, {0}), "");
    EXPECT_EQ(SelectedFreqsDataText(*doc->dataSets, freqs, {5}), "");

    Open(kWinRun);
    Select(control.DataListBox, {1});
    Select(control.DataFreqListBox, {0});
    // B's only item is deleted after the list was filled, so the chosen row matches nothing and
    // the copy leaves the clipboard empty, with "old" gone.
    setB->Delete(0);  // the list is now out of date
    Clipboard().SetText("old");
    control.CopyDataActionExecute();
    EXPECT_EQ(Clipboard().GetText(), "");
}

TEST_F(ControlData, PasteAppendsSelectedSetsAndMarksModified)
{
    Open(kWinRun);
    Select(control.DataListBox, {0});
    Select(control.DataFreqListBox, {1});
    control.CopyDataActionExecute();
    // The commands' enabled state is refreshed only by UpdateActions, so it is called after the
    // copy.
    control.UpdateActions();
    EXPECT_TRUE(control.PasteDataAction->isEnabled());
    control.PasteDataActionExecute();
    // The pasted set is appended, takes the selection from A and gets an id of its own.
    EXPECT_EQ(SetNames(*doc->dataSets), (std::vector<std::string>{"A", "B", "A"}));
    const CDataSet* pasted = doc->dataSets->Get(2);
    EXPECT_TRUE(pasted->selected);
    EXPECT_FALSE(setA->selected);
    EXPECT_NE(pasted->id, setA->id);
    ASSERT_EQ(pasted->Count(), 1);
    EXPECT_EQ(pasted->Get(0)->freq->GetText(), "27.12");
    EXPECT_EQ(Items(control.DataListBox).size(), 3u);
    EXPECT_TRUE(doc->modified);
}

TEST_F(ControlData, RemoveTakesChosenFrequenciesOrWholeSets)
{
    CWin* win = Open(kWinRun);
    // A trace at 27.12 in the run window, so the test can see when the frequency stops being
    // recorded.
    AddTrace(Run(win)->Traces(), QV, f2, false);
    CDataSet* c = AddSet("C", {&f2});
    control.UpdateDataPage();
    Select(control.DataListBox, {0, 1});
    Select(control.DataFreqListBox, {1});  // 27.12
    // B held only 27.12, so removing that frequency from A and B empties B and B goes, leaving A
    // and C.
    control.RemoveDataActionExecute();
    EXPECT_EQ(SetNames(*doc->dataSets), (std::vector<std::string>{"A", "C"}));
    ASSERT_EQ(setA->Count(), 1);
    EXPECT_EQ(setA->Get(0)->freq->GetText(), "13.56");
    EXPECT_EQ(c->Count(), 1);  // not selected: untouched
    EXPECT_TRUE(doc->modified);
    EXPECT_EQ(Items(control.DataListBox), (std::vector<std::string>{"A", "C"}));
    // 27.12 is still recorded in C: the trace and the frequency stay.
    EXPECT_EQ(Run(win)->Traces()->Count(), 1);
    EXPECT_EQ(Items(control.NewFreqListBox), (std::vector<std::string>{"13.56", "27.12"}));

    // No frequency chosen: the selected sets go whole; the frequency list
    // and the trace list follow the document.
    doc->modified = false;
    Select(control.DataListBox, {1});
    // C is now the only set selected and the last to hold 27.12: removing it whole drops 27.12
    // from the frequency list and the trace at it from the run.
    control.RemoveDataActionExecute();
    EXPECT_EQ(SetNames(*doc->dataSets), (std::vector<std::string>{"A"}));
    EXPECT_EQ(Items(control.NewFreqListBox), (std::vector<std::string>{"13.56"}));
    EXPECT_EQ(Run(win)->Traces()->Count(), 0);
    EXPECT_EQ(control.TracesListBox->count(), 0);
    EXPECT_TRUE(doc->modified);
}

TEST_F(ControlData, RenameDeleteAndMove)
{
    Open(kWinRun);
    AddSet("C", {&f1});
    AddSet("D", {&f1});
    control.UpdateDataPage();

    Select(control.DataListBox, {1, 2});
    control.UpdateActions();
    EXPECT_TRUE(control.DataUpAction->isEnabled());
    // B and C move up one place past A, giving B, C, A, D; with the selection at the top, Up is
    // then disabled.
    control.DataUpAction->trigger();
    EXPECT_EQ(SetNames(*doc->dataSets), (std::vector<std::string>{"B", "C", "A", "D"}));
    EXPECT_TRUE(doc->modified);
    EXPECT_FALSE(control.DataUpAction->isEnabled());
    control.DataDownAction->trigger();
    EXPECT_EQ(SetNames(*doc->dataSets), (std::vector<std::string>{"A", "B", "C", "D"}));

    doc->modified = false;
    Select(control.DataListBox, {1});
    // The rename stub checks what the dialog is given and answers with padded text, which is
    // stored trimmed as "run 2".
    control.renameDialog = [](const std::string& what, const std::string& name, const std::string& label,
                              std::string* out) {
        EXPECT_EQ(what, "Data set:");
        EXPECT_EQ(name, "B");
        EXPECT_EQ(label, "B");
        *out = " run 2 ";
        return true;
    };
    control.RenameDataActionExecute();
    EXPECT_EQ(setB->label, "run 2");
    EXPECT_EQ(Items(control.DataListBox)[1], "run 2");
    EXPECT_TRUE(doc->modified);

    // The set goes while the dialog is open: nothing is renamed.
    doc->modified = false;
    // This stub deletes the set while the dialog is open, so the rename finds nothing to change
    // and the document stays unmodified.
    control.renameDialog = [&](const std::string&, const std::string&, const std::string&, std::string* out) {
        doc->dataSets->Delete(1);
        *out = "x";
        return true;
    };
    control.RenameDataActionExecute();
    EXPECT_FALSE(doc->modified);

    control.UpdateDataPage();
    // No answer has been set, so the question is answered No and all the sets stay.
    control.DeleteDataActionExecute();  // No
    EXPECT_EQ(doc->dataSets->Count(), 3);
    EXPECT_EQ(messages.Last().text, "Do you want to delete all data?");
    const int lastId = doc->dataSets->lastId;
    messages.Answer(true);
    control.DeleteDataActionExecute();
    EXPECT_EQ(doc->dataSets->Count(), 0);
    // Deleting all sets does not reset the counter of ids.
    EXPECT_EQ(doc->dataSets->lastId, lastId);
    EXPECT_EQ(control.DataListBox->count(), 0);
    EXPECT_TRUE(doc->modified);
}

TEST_F(ControlData, EditsAreOffWhileAcquiring)
{
    Open(kWinRun);
    Select(control.DataListBox, {0});
    control.CopyDataActionExecute();  // something to paste
    g_Acquiring = true;
    control.UpdateActions();
    for (QAction* a : {control.RemoveDataAction, control.DeleteDataAction, control.CopyDataAction,
                       control.PasteDataAction, control.RenameDataAction, control.DataUpAction,
                       control.DataDownAction})
        EXPECT_FALSE(a->isEnabled()) << BytesFromQString(a->objectName());

    // A Yes answer and a rename answer are given, so only the acquiring state can stop each
    // command below.
    messages.Answer(true);
    control.renameDialog = [](const std::string&, const std::string&, const std::string&, std::string* out) {
        *out = "x";
        return true;
    };
    Clipboard().SetText("kept");
    control.CopyDataActionExecute();
    control.PasteDataActionExecute();
    control.RemoveDataActionExecute();
    control.DeleteDataActionExecute();
    control.RenameDataActionExecute();
    control.DataDownActionExecute();
    // Every command did nothing: the order, the label and the clipboard text are unchanged.
    EXPECT_EQ(SetNames(*doc->dataSets), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(setA->label, "");
    EXPECT_EQ(Clipboard().GetText(), "kept");
    EXPECT_FALSE(doc->modified);

    // Selecting stays possible.
    Select(control.DataListBox, {1});
    EXPECT_TRUE(setB->selected);
    EXPECT_EQ(Items(control.DataFreqListBox), (std::vector<std::string>{"27.12"}));
}

// A document of many data sets (a long run with frequent triggers) is
// listed on the Data and Table pages without an item per data set: filling
// them for 20,000 data sets takes next to no memory, and the lists still
// show every caption, the selection and the table's data set.
TEST_F(ControlData, ManyDataSetsAreListedWithoutAnItemEach)
{
    CWin* win = Open(kWinTable);
    constexpr int kSets = 20000;
    for (int k = 0; k < kSets; ++k) {
        CDataSet* set = doc->dataSets->Add();
        set->name = "run " + std::to_string(k);
        set->id = doc->dataSets->NewId();
    }
    doc->dataSets->SelectAll(false);
    CDataSet* last = doc->dataSets->Get(doc->dataSets->Count() - 1);
    last->selected = true;
    Table(win)->dataSetId = last->id;

    // Only the two page updates are measured; 64 KiB spread over 20,000 sets is about 3 bytes a
    // set, far below one list item each.
    const std::size_t before = HeapInUse();
    control.UpdateDataPage();
    control.UpdateTablePage();
    const std::size_t after = HeapInUse();
    // The fixture's two sets A and B come before the 20,000 added ones.
    const int rows = kSets + 2;
    ASSERT_EQ(control.DataListBox->count(), rows);
    ASSERT_EQ(control.TableListBox->count(), rows);
    for (const int k : {0, 1, 2, rows - 1}) {
        const std::string caption = doc->dataSets->Get(k)->GetCaption();
        EXPECT_EQ(BytesFromQString(control.DataListBox->Text(k)), caption);
        EXPECT_EQ(BytesFromQString(control.TableListBox->Text(k)), caption);
    }
    // The table's data set is the last one, so the table list's current row is the last row.
    EXPECT_EQ(control.TableListBox->currentRow(), rows - 1);
    // A click handler reads the selection from the list back into the flags; only the last set
    // stays selected.
    control.DataListBoxClick();
    EXPECT_EQ(doc->dataSets->CountSelected(), 1);
    EXPECT_TRUE(last->selected);
    if (before == 0)
        GTEST_SKIP() << "the heap in use is not known with this allocator";
    EXPECT_LT(static_cast<double>(after) - static_cast<double>(before), 64.0 * 1024);
}

// Selecting with the mouse as the user does (click, Ctrl+click, Ctrl+A)
// sets exactly the clicked data sets' flags; the frequency list and the
// commands follow.
TEST_F(ControlData, ClicksSelectTheDataSets)
{
    CWin* win = Open(kWinRun);
    AddSet("C", {&f1});
    AddSet("D", {&f1});
    AddSet("E", {&f2});
    Activate(win);
    control.SetActivePage(TViewControlForm::kPageData);
    control.show();
    // The list must be shown and laid out before visualRect gives real rows to click on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    TDataSetList* list = control.DataListBox;
    auto click = [list](int row, Qt::KeyboardModifiers keys) {
        const QRect rect = list->visualRect(list->model()->index(row, 0));
        // An ASSERT inside the lambda returns only from the lambda, so the test goes on to the
        // checks of that step.
        ASSERT_FALSE(rect.isEmpty()) << row;
        QTest::mouseClick(list->viewport(), Qt::LeftButton, keys, rect.center());
    };
    auto selectedNames = [this] {
        std::string names;
        for (const auto& s : doc->dataSets->sets)
            if (s->selected)
                names += s->name;
        return names;
    };
    struct Step {
        int row;  // -1: Ctrl+A
        Qt::KeyboardModifiers keys;
        std::string selected;
        std::vector<std::string> freqs;
        bool rename;
    };
    // Ctrl+click toggles one row (B off at the fourth step, C off after Ctrl+A) and a plain click
    // keeps only its row; C and D hold 13.56 and E holds 27.12, and Rename is enabled only when a
    // single set is selected.
    const std::vector<Step> steps = {
        {1, Qt::NoModifier, "B", {"27.12"}, true},
        {3, Qt::ControlModifier, "BD", {"13.56", "27.12"}, false},
        {4, Qt::ControlModifier, "BDE", {"13.56", "27.12"}, false},
        {1, Qt::ControlModifier, "DE", {"13.56", "27.12"}, false},
        {3, Qt::ControlModifier, "E", {"27.12"}, true},
        {-1, Qt::NoModifier, "ABCDE", {"13.56", "27.12"}, false},
        {2, Qt::ControlModifier, "ABDE", {"13.56", "27.12"}, false},
        {2, Qt::NoModifier, "C", {"13.56"}, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.selected);
        if (step.row < 0) {
            list->setFocus();
            QTest::keyClick(list, Qt::Key_A, Qt::ControlModifier);
        } else {
            click(step.row, step.keys);
        }
        // The commands' enabled state is refreshed only by UpdateActions, so it is called before
        // each check of Rename.
        control.UpdateActions();
        EXPECT_EQ(selectedNames(), step.selected);
        EXPECT_EQ(Items(control.DataFreqListBox), step.freqs);
        EXPECT_EQ(control.RenameDataAction->isEnabled(), step.rename);
        EXPECT_TRUE(control.CopyDataAction->isEnabled());
    }
    EXPECT_FALSE(doc->modified);
    control.hide();
}

TEST_F(ControlTable, FillsFromTheTableAndSetsItsChoices)
{
    CWin* win = Open(kWinTable);
    TTableWinForm* table = Table(win);
    table->dataSetId = setB->id;
    table->freqIndex = 0;
    control.UpdateTablePage();
    // One row per quantity, checked as the table's columns are.
    EXPECT_EQ(control.TableCheckListBox->count(), kQuantityCount);
    EXPECT_EQ(control.TableCheckListBox->item(QV)->checkState(), Qt::Checked);
    EXPECT_EQ(control.TableCheckListBox->item(QI)->checkState(), Qt::Unchecked);
    EXPECT_EQ(control.TableListBox->currentRow(), 1);
    EXPECT_EQ(Items(control.TableFreqListBox), (std::vector<std::string>{"27.12"}));

    // The table follows its set by id when the sets are reordered.
    doc->dataSets->Swap(0, 1);
    control.UpdateTablePage();
    EXPECT_EQ(control.TableListBox->currentRow(), 0);

    control.TableCheckListBox->item(QI)->setCheckState(Qt::Checked);
    EXPECT_TRUE(table->columnFlags[QI]);
    EXPECT_EQ(table->Grid().ColCount(), 3);  // time, V, I

    // After the swap, row 1 is A; choosing it sets the table's set id and lists A's two
    // frequencies.
    control.TableListBox->setCurrentRow(1);  // A
    EXPECT_EQ(table->dataSetId, setA->id);
    EXPECT_EQ(Items(control.TableFreqListBox), (std::vector<std::string>{"13.56", "27.12"}));
    control.TableFreqListBox->setCurrentRow(1);
    EXPECT_EQ(table->freqIndex, 1);
    EXPECT_FALSE(doc->modified);

    Clipboard().SetText("");
    control.TableToClipboardActionExecute();
    EXPECT_EQ(Clipboard().GetText(), table->GetTableText());
    EXPECT_EQ(Clipboard().GetText().substr(0, 4), "time");
}

TEST_F(ControlTable, FrequencyIndexAndMissingSet)
{
    CWin* win = Open(kWinTable);
    TTableWinForm* table = Table(win);
    table->dataSetId = setA->id;
    // A has 2 frequencies, so index 2 is one past the end; the update brings it to 1, the last
    // row.
    table->freqIndex = 2;  // the series count
    control.UpdateTablePage();
    EXPECT_EQ(table->freqIndex, 1);
    EXPECT_EQ(control.TableFreqListBox->currentRow(), 1);

    // The table's set is deleted: no row of the data set list is current and no frequency is
    // listed.
    doc->dataSets->Delete(doc->dataSets->IndexOf(setA));
    control.UpdateTablePage();
    EXPECT_EQ(control.TableListBox->currentRow(), -1);
    EXPECT_EQ(control.TableFreqListBox->count(), 0);

    // No data shown: the 2 x 2 empty grid goes to the clipboard as it stands.
    table->Refresh();
    control.TableToClipboardActionExecute();
    // Two empty cells joined by a tab on each row, rows joined by CR LF and no line end after the
    // last row, give "\t\r\n\t".
    EXPECT_EQ(Clipboard().GetText(), "\t\r\n\t");
}

TEST_F(ControlTable, FontStepsMarkModified)
{
    CWin* win = Open(kWinTable);
    TTableWinForm* table = Table(win);
    table->fontSize = 39;
    control.UpdateActions();
    EXPECT_TRUE(control.TableFontUpAction->isEnabled());
    // A step is 2 points: 39 goes to 41, where Up is disabled, and Down brings it back to 39.
    control.TableFontUpAction->trigger();
    EXPECT_EQ(table->fontSize, 41);
    EXPECT_TRUE(doc->modified);
    EXPECT_FALSE(control.TableFontUpAction->isEnabled());
    control.TableFontDownAction->trigger();
    EXPECT_EQ(table->fontSize, 39);
}

} // namespace
