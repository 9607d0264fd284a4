// About box, rename dialog, settings selection and the settings-list editor.
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/Dialogs.h"
#include "app/SmallDialogs.h"
#include "common/Recorders.h"
#include "document/Settings.h"
#include "instrument/RunThread.h"
#include "platform/qt/QtSeams.h"

namespace {

// Runs `step` from inside the next modal loop (the dialog is up by then).
void WhenShown(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

// Fixture for the tests that open dialogs; TearDown calls DestroyOtherDialogs after each of them,
// while the plain TEST cases below build only the editor model or call TrimLabel.
class SmallDialogs : public ::testing::Test {
protected:
    void TearDown() override { DestroyOtherDialogs(); }
};

std::string Cell(QTableWidget* grid, int row, int column)
{
    QTableWidgetItem* item = grid->item(row, column);
    return item ? BytesFromQString(item->text()) : std::string("<none>");
}

// ---- About box

TEST_F(SmallDialogs, AboutBoxShowsNameVersionDateAndCopiesDemoBackHoweverClosed)
{
    // how labels the case in SCOPED_TRACE output, startDemo seeds g_DemoMode before the box opens,
    // and close is the route used to dismiss it.
    struct Case {
        const char* how;
        bool startDemo;
        std::function<void(TAboutBox*)> close;
    };
    const std::vector<Case> cases = {
        {"Close button", false, [](TAboutBox* b) { b->OKButton->click(); }},
        {"Esc", false, [](TAboutBox* b) { QTest::keyClick(b, Qt::Key_Escape); }},
        {"title bar close", true, [](TAboutBox* b) { b->close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        g_DemoMode = c.startDemo;
        std::string name, version, date;
        // Seeded opposite to the expected value so that, if the lambda never runs or stops at the
        // null check, the check after ShowAboutBox still fails.
        bool shownChecked = !c.startDemo;
        // The lambda captures locals by reference; this is sound only because ShowAboutBox blocks
        // until the box closes, and these locals outlive that call.
        WhenShown([&] {
            TAboutBox* box = AboutBoxInstance();
            ASSERT_NE(box, nullptr);
            name = BytesFromQString(box->NameLabel->text());
            version = BytesFromQString(box->VersionLabel->text());
            date = BytesFromQString(box->DateLabel->text());
            shownChecked = box->DemoCheckBox->isChecked();
            // Toggling the box flips the demo flag, so the check below expects g_DemoMode to be
            // inverted whichever of the three routes closes the box.
            box->DemoCheckBox->click();
            c.close(box);
        });
        // Returns only after the queued step has closed the box, so everything below reads values
        // the lambda already captured.
        ShowAboutBox(nullptr);
        EXPECT_EQ(shownChecked, c.startDemo);
        EXPECT_EQ(g_DemoMode.load(), !c.startDemo);
        EXPECT_EQ(name, "Ostrane");
        EXPECT_EQ(version, "Version 1.1");
        EXPECT_EQ(date, "01/04/2024");
    }
}

// ---- Rename

TEST(TrimLabel, RemovesBlanksAndControlCharactersAtBothEndsOnly)
{
    // Each pair is input and expected output; blank-only and empty inputs both trim to an empty
    // string.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  V at 13.56  ", "V at 13.56"},
        {"\tinner  blanks\r\n", "inner  blanks"},
        {"   ", ""},
        {"", ""},
        {"\xC3\xA9t\xC3\xA9 ", "\xC3\xA9t\xC3\xA9"},  // bytes above 0x7F are text
    };
    // The input is streamed into the failure message in quotes so leading and trailing blanks stay
    // visible.
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TrimLabel(in), out) << '"' << in << '"';
}

TEST_F(SmallDialogs, RenameReturnsTrimmedLabelOnOkAndNothingOnCancelOrEsc)
{
    // ok tells whether the route accepts; only OK and Enter in the label do, and both Esc routes
    // count as cancel.
    struct Case {
        const char* how;
        std::function<void(TRenameForm*)> finish;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"OK", [](TRenameForm* f) { f->OkBtn->click(); }, true},
        {"Enter in the label", [](TRenameForm* f) { QTest::keyClick(f->LabelEdit, Qt::Key_Return); }, true},
        {"Cancel", [](TRenameForm* f) { f->CancelBtn->click(); }, false},
        {"Esc in the label", [](TRenameForm* f) { QTest::keyClick(f->LabelEdit, Qt::Key_Escape); }, false},
        {"Esc in the name", [](TRenameForm* f) { QTest::keyClick(f->NameEdit, Qt::Key_Escape); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        std::string what, name, shownLabel;
        bool nameReadOnly = false;
        // Reads what the form shows on opening, then types a label padded with blanks and a tab so
        // acceptance also checks trimming.
        WhenShown([&] {
            TRenameForm* form = RenameFormInstance();
            ASSERT_NE(form, nullptr);
            what = BytesFromQString(form->WhatLabel->text());
            name = BytesFromQString(form->NameEdit->text());
            nameReadOnly = form->NameEdit->isReadOnly();
            shownLabel = BytesFromQString(form->LabelEdit->text());
            form->LabelEdit->setText("  new label \t");
            c.finish(form);
        });
        // Preset so a cancelled dialog is seen to leave the output untouched rather than cleared.
        std::string label = "untouched";
        // Arguments are the caption, the read-only name, the current label and the output; the
        // trace expects "new label" only when ok is true.
        const bool ok = RenameDialog(nullptr, "Trace:", "V 13.56 MHz", "old", &label);
        EXPECT_EQ(what, "Trace:");
        EXPECT_EQ(name, "V 13.56 MHz");
        EXPECT_TRUE(nameReadOnly);
        EXPECT_EQ(shownLabel, "old");
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(label, c.ok ? "new label" : "untouched");
    }
}

// ---- Settings selection

TEST_F(SmallDialogs, SelectSettingsOffersDefaultAndCompleteEntries)
{
    struct Case {
        const char* name;
        std::vector<std::string> list;
        int row;  // picked before Open; -1 leaves the default row
        // Expected grid rows in order; the Default row always comes first and shows
        // g_DefaultSettingsFileName.
        std::vector<std::pair<std::string, std::string>> rows;
        // Expected g_SettingsFileName after Open; for "odd list", row 1 is "A" because the
        // trailing unpaired title gets no row.
        std::string loaded;
    };
    const std::vector<Case> cases = {
        {"empty list", {}, -1, {{"Default", "/cfg/ost.oss"}}, "/cfg/ost.oss"},
        {"second entry",
         {"A", "/s/a.oss", "B", "/s/b.oss"},
         2,
         {{"Default", "/cfg/ost.oss"}, {"A", "/s/a.oss"}, {"B", "/s/b.oss"}},
         "/s/b.oss"},
        {"default row of a list", {"A", "/s/a.oss"}, 0, {{"Default", "/cfg/ost.oss"}, {"A", "/s/a.oss"}},
         "/cfg/ost.oss"},
        {"odd list", {"A", "/s/a.oss", "orphan title"}, 1, {{"Default", "/cfg/ost.oss"}, {"A", "/s/a.oss"}},
         "/s/a.oss"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Globals are reset each case because the form reads them when filling its grid and writes
        // the chosen file back.
        g_DefaultSettingsFileName = "/cfg/ost.oss";
        g_SettingsFileName = g_DefaultSettingsFileName;
        g_SettingsList = c.list;
        // Built and filled directly without a modal loop, so the grid can be checked before Open
        // is clicked.
        TSelectSettingsForm form;
        form.FillGrid();
        ASSERT_EQ(form.SelectStringGrid->rowCount(), static_cast<int>(c.rows.size()));
        EXPECT_EQ(BytesFromQString(form.SelectStringGrid->horizontalHeaderItem(0)->text()), "Title");
        EXPECT_EQ(BytesFromQString(form.SelectStringGrid->horizontalHeaderItem(1)->text()), "File name");
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            EXPECT_EQ(Cell(form.SelectStringGrid, static_cast<int>(r), 0), c.rows[r].first);
            EXPECT_EQ(Cell(form.SelectStringGrid, static_cast<int>(r), 1), c.rows[r].second);
        }
        // A freshly filled grid has the Default row current; a case with row -1 therefore loads
        // the default file.
        EXPECT_EQ(form.SelectStringGrid->currentRow(), 0);
        if (c.row >= 0)
            form.SelectStringGrid->setCurrentCell(c.row, 0);
        // Open accepts the dialog and stores the file of the current row, e.g. row 2 of "second
        // entry" gives "/s/b.oss".
        form.OpenBtn->click();
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_EQ(g_SettingsFileName, c.loaded);
    }
}

TEST_F(SmallDialogs, SelectSettingsCancelKeepsTheDefaultFile)
{
    // Row 1 is picked before Cancel, so an unchanged g_SettingsFileName shows Cancel ignores the
    // selection.
    g_DefaultSettingsFileName = "/cfg/ost.oss";
    g_SettingsFileName = g_DefaultSettingsFileName;
    g_SettingsList = {"A", "/s/a.oss"};
    WhenShown([] {
        TSelectSettingsForm* form = SelectSettingsFormInstance();
        ASSERT_NE(form, nullptr);
        form->SelectStringGrid->setCurrentCell(1, 0);
        form->CancelBtn->click();
    });
    ShowSelectSettings(nullptr);
    EXPECT_EQ(g_SettingsFileName, "/cfg/ost.oss");
}

// ---- Settings-list editor (plain state)

struct Enabled {
    // One flag per CanAdd/CanRemove/CanClear/CanUp/CanDown; the defaulted operator== lets one
    // EXPECT_EQ compare all five.
    bool add, remove, clear, up, down;
    friend bool operator==(const Enabled&, const Enabled&) = default;
};
// Lets gtest print both sides of a failed Enabled comparison instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const Enabled& e)
{
    return os << "add " << e.add << " remove " << e.remove << " clear " << e.clear << " up " << e.up << " down "
              << e.down;
}
Enabled EnabledOf(const CSettingsListEditor& e)
{
    // Snapshot of the five enable checks in the order of the Enabled fields.
    return {e.CanAdd(), e.CanRemove(), e.CanClear(), e.CanUp(), e.CanDown()};
}

TEST(SettingsListEditor, LoadsCompletePairsAndSelectsTheFirst)
{
    // Load reads the list as title/file pairs, drops a trailing unpaired title, selects the first
    // entry and copies it into title and file.
    CSettingsListEditor e;
    e.Load({"A", "/a.oss", "B", "/b.oss", "orphan"});
    ASSERT_EQ(e.Count(), 2);
    EXPECT_EQ(e.GetSelectedIndex(), 0);
    EXPECT_EQ(e.title, "A");
    EXPECT_EQ(e.file, "/a.oss");
    EXPECT_EQ(e.List(), (std::vector<std::string>{"A", "/a.oss", "B", "/b.oss"}));

    // A list holding only an unpaired title loads no entries, so the selection index is -1 and the
    // fields stay empty.
    CSettingsListEditor empty;
    empty.Load({"orphan"});
    EXPECT_EQ(empty.Count(), 0);
    EXPECT_EQ(empty.GetSelectedIndex(), -1);
    EXPECT_EQ(empty.title, "");
    EXPECT_TRUE(empty.List().empty());
}

TEST(SettingsListEditor, ActionsEnableByCountSelectionAndFileField)
{
    // Together the cases show that Add needs only a non-empty File field, Remove and Clear need an
    // entry, Up needs a selection above 0 and Down a selection below Count()-1.
    struct Case {
        const char* name;
        std::vector<std::string> list;
        int select;
        std::string file;  // the File field after selecting
        Enabled expected;
    };
    const std::vector<Case> cases = {
        {"empty list, empty file", {}, 0, "", {false, false, false, false, false}},
        {"empty list, a file typed", {}, 0, "/x.oss", {true, false, false, false, false}},
        {"single entry", {"A", "/a"}, 0, "/a", {true, true, true, false, false}},
        {"first of three", {"A", "/a", "B", "/b", "C", "/c"}, 0, "/a", {true, true, true, false, true}},
        {"middle of three", {"A", "/a", "B", "/b", "C", "/c"}, 1, "/b", {true, true, true, true, true}},
        {"last of three", {"A", "/a", "B", "/b", "C", "/c"}, 2, "/c", {true, true, true, true, false}},
        {"file field emptied", {"A", "/a"}, 0, "", {false, true, true, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSettingsListEditor e;
        e.Load(c.list);
        e.SelectRow(c.select);
        // Overwritten after SelectRow so the File field, not the selected entry, decides whether
        // Add is enabled.
        e.file = c.file;
        EXPECT_EQ(EnabledOf(e), c.expected);
    }
}

TEST(SettingsListEditor, AddAppendsAndSelectsEvenWithEmptyTitleOrTwice)
{
    CSettingsListEditor e;
    e.Load({"A", "/a.oss"});
    e.title = "";
    e.file = "/b.oss";
    // Add appends the current title and file as a new entry and selects it; an empty title is
    // accepted.
    e.Add();
    e.Add();  // the same file twice gives two entries
    EXPECT_EQ(e.List(), (std::vector<std::string>{"A", "/a.oss", "", "/b.oss", "", "/b.oss"}));
    // Two appends after "A" leave three entries, with the newest at index 2 selected.
    EXPECT_EQ(e.GetSelectedIndex(), 2);

    e.file = "";
    e.Add();  // disabled: nothing happens
    EXPECT_EQ(e.Count(), 3);
}

TEST(SettingsListEditor, RemoveKeepsFieldsAndRowAndEndsWithOneEmptyRow)
{
    CSettingsListEditor e;
    e.Load({"A", "/a", "B", "/b", "C", "/c"});
    // Selecting the last of three entries checks that the selection moves up when the row beneath
    // it disappears.
    e.SelectRow(2);
    e.Remove();  // the last row went: the selection moves up to the new last row
    EXPECT_EQ(e.List(), (std::vector<std::string>{"A", "/a", "B", "/b"}));
    EXPECT_EQ(e.GetSelectedIndex(), 1);
    EXPECT_EQ(e.title, "C");  // the fields are left as they were
    EXPECT_EQ(e.file, "/c");

    e.SelectRow(0);
    e.Remove();
    EXPECT_EQ(e.List(), (std::vector<std::string>{"B", "/b"}));
    EXPECT_EQ(e.GetSelectedIndex(), 0);

    // Removing the only entry leaves grid row 0 current while the entry index becomes -1, meaning
    // no entry is selected.
    e.Remove();
    EXPECT_EQ(e.Count(), 0);
    EXPECT_EQ(e.SelectedRow(), 0);
    EXPECT_EQ(e.GetSelectedIndex(), -1);
    EXPECT_EQ(EnabledOf(e), (Enabled{true, false, false, false, false}));  // the File field still holds "/b"
    e.Remove();  // disabled: nothing happens
    EXPECT_EQ(e.Count(), 0);
}

// Down swaps the selected entry with the next one and the selection follows it; a trace gives
// A,B,C → B,A,C → B,C,A, then two Ups restore A,B,C.
TEST(SettingsListEditor, UpAndDownMoveTheSelectedEntryWithTheSelection)
{
    CSettingsListEditor e;
    e.Load({"A", "/a", "B", "/b", "C", "/c"});
    e.SelectRow(0);
    e.Down();
    EXPECT_EQ(e.List(), (std::vector<std::string>{"B", "/b", "A", "/a", "C", "/c"}));
    EXPECT_EQ(e.GetSelectedIndex(), 1);
    e.Down();
    e.Down();  // already last: nothing
    EXPECT_EQ(e.List(), (std::vector<std::string>{"B", "/b", "C", "/c", "A", "/a"}));
    EXPECT_EQ(e.GetSelectedIndex(), 2);
    e.Up();
    e.Up();
    e.Up();  // already first: nothing
    EXPECT_EQ(e.List(), (std::vector<std::string>{"A", "/a", "B", "/b", "C", "/c"}));
    EXPECT_EQ(e.GetSelectedIndex(), 0);
}

TEST(SettingsListEditor, ClearAsksAndEmptiesOnlyOnYes)
{
    // Runs once refusing and once accepting the question, checking that Clear returns the answer
    // given.
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        MessageRecorder messages;
        // Sets the reply the recorder gives to the confirmation question Clear raises.
        messages.Answer(yes);
        CSettingsListEditor e;
        e.Load({"A", "/a", "B", "/b"});
        EXPECT_EQ(e.Clear(), yes);
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Last().kind, MessageKind::Question);
        EXPECT_EQ(messages.Last().caption, "Settings list");
        EXPECT_EQ(messages.Last().text, "Would you like to clear the list?");
        // Only a Yes empties the list and the title and file fields; No keeps both entries and the
        // fields of "A".
        EXPECT_EQ(e.Count(), yes ? 0 : 2);
        EXPECT_EQ(e.title, yes ? "" : "A");
        EXPECT_EQ(e.file, yes ? "" : "/a");
    }
}

TEST(SettingsListEditor, ChosenFileGivesTitleWithoutFolderAndExtension)
{
    CSettingsListEditor e;
    // The title drops the folder and only the last extension, so "plasma.run.oss" gives
    // "plasma.run".
    e.ChooseFile("/home/u/settings/plasma.run.oss");
    EXPECT_EQ(e.title, "plasma.run");
    EXPECT_EQ(e.file, "/home/u/settings/plasma.run.oss");
}

// ---- Settings-list editor (dialog)

TEST_F(SmallDialogs, EditorDialogShowsGridAndWritesBackOnlyOnOk)
{
    // The unpaired "orphan" checks that the grid skips it, that Cancel keeps it in g_SettingsList,
    // and that OK drops it.
    g_SettingsList = {"A", "/a.oss", "B", "/b.oss", "orphan"};
    TEditSettingsForm form;
    // FormShow loads g_SettingsList into the editor and grid and selects the first entry, hence
    // TitleEdit shows "A", Up is disabled and Down enabled.
    form.FormShow();
    ASSERT_EQ(form.SelectStringGrid->rowCount(), 2);
    EXPECT_EQ(Cell(form.SelectStringGrid, 1, 0), "B");
    EXPECT_EQ(BytesFromQString(form.TitleEdit->text()), "A");
    EXPECT_FALSE(form.UpAction->isEnabled());
    EXPECT_TRUE(form.DownAction->isEnabled());

    // A row picked in the grid fills the fields and moves the enabling.
    form.SelectStringGrid->setCurrentCell(1, 1);
    // Changing the grid's current cell selects that entry in the editor, which refills the fields
    // and recomputes the actions.
    EXPECT_EQ(BytesFromQString(form.FileEdit->text()), "/b.oss");
    EXPECT_TRUE(form.UpAction->isEnabled());
    EXPECT_FALSE(form.DownAction->isEnabled());
    // Moves "B" above "A" and keeps the grid's current row on "B", now row 0.
    form.UpAction->trigger();
    EXPECT_EQ(Cell(form.SelectStringGrid, 0, 0), "B");
    EXPECT_EQ(form.SelectStringGrid->currentRow(), 0);

    // Typing a file enables Add; the selected file comes from the picker.
    QTest::keyClicks(form.FileEdit, "x");
    // keyClicks appends to the existing text, and each edit of FileEdit reaches editor.file.
    EXPECT_EQ(form.editor.file, "/b.ossx");
    // Replacing the picker avoids a real file dialog; SelectAction passes its result to
    // ChooseFile, giving the title "new".
    form.chooseSettingsFile = [](QWidget*) { return std::string("/c/new.oss"); };
    form.SelectAction->trigger();
    EXPECT_EQ(BytesFromQString(form.TitleEdit->text()), "new");
    // Adds the chosen file as a third entry and makes its row current.
    form.AddAction->trigger();
    EXPECT_EQ(form.SelectStringGrid->rowCount(), 3);
    EXPECT_EQ(form.SelectStringGrid->currentRow(), 2);

    // Cancel leaves the list as it was; OK writes the complete pairs.
    form.CancelBtn->click();
    // After Cancel the list is unchanged, yet the form keeps its edits, which is why the later OK
    // on the same form writes the reordered list.
    EXPECT_EQ(g_SettingsList, (std::vector<std::string>{"A", "/a.oss", "B", "/b.oss", "orphan"}));
    form.OkBtn->click();
    EXPECT_EQ(g_SettingsList, (std::vector<std::string>{"B", "/b.oss", "A", "/a.oss", "new", "/c/new.oss"}));
}

TEST_F(SmallDialogs, EditorClearedListEmptiesTheSettingsListOnOk)
{
    MessageRecorder messages;
    // Answers yes beforehand so the Clear question raised by DeleteAction inside the dialog
    // empties the list.
    messages.Answer(true);
    g_SettingsList = {"A", "/a.oss"};
    WhenShown([] {
        TEditSettingsForm* form = EditSettingsFormInstance();
        ASSERT_NE(form, nullptr);
        form->DeleteAction->trigger();
        // A cleared list still shows one empty grid row; with no entries, Remove and Delete are
        // disabled.
        EXPECT_EQ(form->SelectStringGrid->rowCount(), 1);  // one empty row
        EXPECT_EQ(Cell(form->SelectStringGrid, 0, 0), "");
        EXPECT_FALSE(form->RemoveAction->isEnabled());
        EXPECT_FALSE(form->DeleteAction->isEnabled());
        form->OkBtn->click();
    });
    ShowEditSettingsList(nullptr);
    // OK after clearing writes an empty list rather than keeping the previous entries.
    EXPECT_TRUE(g_SettingsList.empty());
}

} // namespace
