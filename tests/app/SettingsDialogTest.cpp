// The settings dialog as a widget: the shared edit-field protocol, the page
// tree and the page shown across showings, Enter/Esc/Apply on the pages,
// check boxes that apply at once, and the commands that reach the main
// window.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QLabel>
#include <QToolButton>
#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <filesystem>
#include <fstream>
#include <new>

#include <gtest/gtest.h>

#include "app/Dialogs.h"
#include "app/EditField.h"
#include "app/SettingsDialog.h"
#include "common/FakeWindows.h"
#include "common/Recorders.h"
#include "data/Quantities.h"
#include "document/Settings.h"
#include "document/SettingsFile.h"
#include "instrument/PvqConfig.h"
#include "tests/instrument/BindingSim.h"

namespace {

// Converts a line edit's QString to std::string, so expectations can compare it with string
// literals and with std::to_string results.
std::string Text(const QLineEdit* e) { return e->text().toStdString(); }

// ---------------------------------------------------------------------------
// The shared edit-field helper
// ---------------------------------------------------------------------------

struct EditFieldFixture {
    // Declared first so it is built before the widgets that are parented to it and destroyed last;
    // its destructor deletes the three children made with new below.
    QWidget window;
    QLineEdit* edit = new QLineEdit(&window);
    QLineEdit* readOnly = new QLineEdit(&window);
    QComboBox* combo = new QComboBox(&window);
    // Declared after the widgets, so the group is destroyed before the window and its children.
    TEditFieldGroup group{&window};
    // Incremented only by the group's callbacks. Each test reads them as counts of what the group
    // reported.
    int enters = 0, escapes = 0, changes = 0;

    // The callbacks are assigned after every field is registered, so the counters start at zero in
    // each test. The combo gets two items so that a later check can show Enter added no third
    // item, and so that activated(1) names a real index.
    EditFieldFixture()
    {
        readOnly->setReadOnly(true);
        combo->setEditable(true);
        combo->addItems({"1", "2"});
        group.AddEdit(edit);
        group.AddEdit(readOnly);
        group.AddComboBox(combo);
        group.onEnter = [this] { ++enters; };
        group.onEscape = [this] { ++escapes; };
        group.onChanged = [this] { ++changes; };
    }
};

} // namespace

// Each typed character counts as one change, so "12" gives 2. Return and Enter both reach onEnter
// (enters becomes 2), and Escape reaches onEscape once.
TEST(EditField, TypingMarksTheFieldAndEnterEscAreEaten)
{
    EditFieldFixture f;
    EXPECT_FALSE(TEditFieldGroup::IsEdited(f.edit));
    QTest::keyClicks(f.edit, "12");
    EXPECT_TRUE(TEditFieldGroup::IsEdited(f.edit));
    EXPECT_EQ(f.edit->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xCC));
    EXPECT_EQ(f.changes, 2);

    QTest::keyClick(f.edit, Qt::Key_Return);
    QTest::keyClick(f.edit, Qt::Key_Enter);
    QTest::keyClick(f.edit, Qt::Key_Escape);
    EXPECT_EQ(f.enters, 2);
    EXPECT_EQ(f.escapes, 1);
    EXPECT_EQ(f.edit->text(), "12");  // the keys reached no one else

    f.group.MarkAllClean();
    EXPECT_FALSE(TEditFieldGroup::IsEdited(f.edit));
    EXPECT_NE(f.edit->palette().color(QPalette::Base), QColor(0xFF, 0xFF, 0xCC));

    // Delete and Backspace mark as well, but never a read-only field.
    QTest::keyClick(f.edit, Qt::Key_Backspace);
    // A single Backspace is enough to mark a field that MarkAllClean had just cleaned.
    EXPECT_TRUE(TEditFieldGroup::IsEdited(f.edit));
    QTest::keyClicks(f.readOnly, "x");
    QTest::keyClick(f.readOnly, Qt::Key_Delete);
    EXPECT_FALSE(TEditFieldGroup::IsEdited(f.readOnly));
    QTest::keyClick(f.readOnly, Qt::Key_Return);
    EXPECT_EQ(f.enters, 3);
}

// TEditFillGuard is scoped: Filling() is true only inside the braces. Text set or typed during the
// fill neither marks the field nor counts as a change.
TEST(EditField, FillingIsNotAnEdit)
{
    EditFieldFixture f;
    {
        TEditFillGuard fill(f.group);
        EXPECT_TRUE(f.group.Filling());
        f.edit->setText("filled");
        QTest::keyClicks(f.edit, "x");  // a change handler during a fill does nothing
    }
    EXPECT_FALSE(f.group.Filling());
    EXPECT_EQ(f.changes, 0);
    // SetText fills outside a guard as well. The stored text shows, but the field stays unmarked
    // and changes stays 0.
    f.group.SetText(f.edit, "stored");
    EXPECT_EQ(f.edit->text(), "stored");
    EXPECT_FALSE(TEditFieldGroup::IsEdited(f.edit));
    EXPECT_EQ(f.changes, 0);
}

// The editable combo follows the same protocol as a line edit, whether the keys go to the combo or
// to its own line edit.
TEST(EditField, ComboBoxKeysAndPicks)
{
    EditFieldFixture f;
    QTest::keyClicks(f.combo, "7");
    EXPECT_TRUE(TEditFieldGroup::IsEdited(f.combo));
    QTest::keyClick(f.combo, Qt::Key_Return);
    EXPECT_EQ(f.enters, 1);
    EXPECT_EQ(f.combo->count(), 2);  // Enter did not insert an item

    // The same when the combo box's own edit receives the keys.
    f.group.MarkClean(f.combo);
    // MarkClean resets only the combo's mark, so this edit, like the one before it, starts from an
    // unmarked field.
    QTest::keyClicks(f.combo->lineEdit(), "8");
    EXPECT_TRUE(TEditFieldGroup::IsEdited(f.combo));
    QTest::keyClick(f.combo->lineEdit(), Qt::Key_Escape);
    EXPECT_EQ(f.escapes, 1);

    f.group.MarkClean(f.combo);
    const int before = f.changes;
    // Emitting activated(1) directly stands for choosing item 1 from the list. A pick marks the
    // field and adds exactly one change.
    emit f.combo->activated(1);
    EXPECT_TRUE(TEditFieldGroup::IsEdited(f.combo));
    EXPECT_EQ(f.changes, before + 1);
}

// ---------------------------------------------------------------------------
// The dialog
// ---------------------------------------------------------------------------

namespace {

// Each test gets a fresh dialog and empty hooks. The hook lambdas capture test locals by
// reference, so leaving them set after a test ends would let them reach dead variables.
class SettingsDialog : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Runs after every test, even one that failed an ASSERT.
        DestroySettingsDialog();
        SetSettingsDialogHooks({});
    }
    // Shows the dialog with no parent and returns the form. The checks are EXPECTs, so a missing
    // or hidden form is reported and the test carries on.
    TSettingsForm* Open()
    {
        ShowSettingsDialog(nullptr);
        TSettingsForm* form = SettingsForm();
        EXPECT_NE(form, nullptr);
        EXPECT_TRUE(form->isVisible());
        return form;
    }
    // Records the message boxes the dialog raises. Tests read it with Count and Last, and Answer
    // sets the reply to questions.
    MessageRecorder rec;
};

} // namespace

// The root has six children and PVQ has two, so the tree holds nine items in all;
// PageTreeShowsItsCaptionsWhole counts the same nine.
TEST_F(SettingsDialog, FirstShowingAndTheTree)
{
    TSettingsForm* form = Open();
    EXPECT_EQ(form->windowTitle(), "Settings");
    ASSERT_TRUE(form->curPage());
    EXPECT_EQ(*form->curPage(), ESettingsPage::Settings);
    EXPECT_EQ(form->SettingsCategoryPanel->text(), "Settings");
    EXPECT_EQ(form->SettingsPageControl->currentIndex(), 0);
    QTreeWidgetItem* root = form->SettingsTreeView->topLevelItem(0);
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->childCount(), 6);
    QTreeWidgetItem* pvq = root->child(0);
    EXPECT_EQ(pvq->text(0), "PVQ");
    EXPECT_EQ(pvq->child(0)->text(0), "Frequencies");
    EXPECT_EQ(pvq->child(1)->text(0), "Configuration");
    QStringList rest;
    for (int k = 1; k < 6; ++k)
        rest << root->child(k)->text(0);
    EXPECT_EQ(rest, (QStringList{"AutoRun", "AutoSave", "Monitor", "Document", "Traces"}));

    // The tree stays expanded.
    EXPECT_TRUE(pvq->isExpanded());
    // Collapsing is undone at once, so the node still reads as expanded.
    pvq->setExpanded(false);
    EXPECT_TRUE(pvq->isExpanded());
    EXPECT_TRUE(root->isExpanded());

    // Selecting a node brings its page forward.
    form->SettingsTreeView->setCurrentItem(pvq->child(0));
    EXPECT_EQ(*form->curPage(), ESettingsPage::Frequencies);
    EXPECT_EQ(form->SettingsCategoryPanel->text(), "Frequencies");
    EXPECT_EQ(form->SettingsPageControl->currentWidget()->objectName(), "FreqTabSheet");
}

// afterEditSettings runs once per closing: 1, 2, then 3. Showing the dialog on the Monitor page
// does not run it, so the count stays 2 until CloseBtn.
TEST_F(SettingsDialog, OpensOnThePageShownLast)
{
    int afterEdit = 0;
    SSettingsDialogHooks hooks;
    hooks.afterEditSettings = [&] { ++afterEdit; };
    SetSettingsDialogHooks(hooks);

    TSettingsForm* form = Open();
    form->SelectPage(ESettingsPage::Traces);
    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(afterEdit, 1);
    // Open returns the same form pointer, and the page chosen before closing is restored.
    Open();
    EXPECT_EQ(*form->curPage(), ESettingsPage::Traces);
    EXPECT_EQ(form->SettingsCategoryPanel->text(), "Traces");
    form->close();
    EXPECT_EQ(afterEdit, 2);

    // From the monitor: the Monitor page, and the same work on closing.
    ShowSettingsDialogOnMonitorPage(nullptr);
    EXPECT_EQ(*form->curPage(), ESettingsPage::Monitor);
    EXPECT_EQ(form->SettingsPageControl->currentWidget()->objectName(), "MonitorTabSheet");
    EXPECT_EQ(afterEdit, 2);
    form->CloseBtn->click();
    EXPECT_EQ(afterEdit, 3);
    Open();
    EXPECT_EQ(*form->curPage(), ESettingsPage::Monitor);

    // Esc outside a field does not close the dialog.
    QTest::keyClick(form, Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible());
}

// Apply is enabled only while a field is edited. Escape restores the stored text "100" and
// disables Apply again, leaving g_UpdateRate unchanged.
TEST_F(SettingsDialog, EditEnterAndEscape)
{
    TSettingsForm* form = Open();
    form->SelectPage(ESettingsPage::AutoRun);
    QLineEdit* rate = form->RunUpdateRateEdit;
    EXPECT_FALSE(form->ApplyBtn->isEnabled());

    rate->selectAll();
    QTest::keyClicks(rate, "250");
    EXPECT_TRUE(TEditFieldGroup::IsEdited(rate));
    EXPECT_TRUE(form->ApplyBtn->isEnabled());
    QTest::keyClick(rate, Qt::Key_Escape);
    EXPECT_EQ(Text(rate), "100");
    EXPECT_FALSE(TEditFieldGroup::IsEdited(rate));
    EXPECT_FALSE(form->ApplyBtn->isEnabled());
    EXPECT_EQ(g_UpdateRate, 100);

    rate->selectAll();
    QTest::keyClicks(rate, "250");
    // Return stores 250, cleans the field and leaves the dialog open.
    QTest::keyClick(rate, Qt::Key_Return);
    EXPECT_EQ(g_UpdateRate, 250);
    EXPECT_EQ(Text(rate), "250");
    EXPECT_FALSE(TEditFieldGroup::IsEdited(rate));
    EXPECT_TRUE(form->isVisible());

    // The Apply button does the same; "0" is stored as 100.
    rate->selectAll();
    QTest::keyClicks(rate, "0");
    form->ApplyBtn->click();
    EXPECT_EQ(g_UpdateRate, 100);
    EXPECT_EQ(Text(rate), "100");
    // Storing 100 in place of "0" raises no message.
    EXPECT_EQ(rec.Count(), 0u);
}

// Typed text survives neither leaving the page nor coming back to it. The field shows the stored
// empty tool again, and the global is never written.
TEST_F(SettingsDialog, AnotherPageDropsUnappliedEdits)
{
    TSettingsForm* form = Open();
    form->SelectPage(ESettingsPage::Document);
    form->ToolEdit->selectAll();
    QTest::keyClicks(form->ToolEdit, "typed");
    form->SelectPage(ESettingsPage::AutoSave);
    form->SelectPage(ESettingsPage::Document);
    EXPECT_EQ(Text(form->ToolEdit), "");
    EXPECT_FALSE(TEditFieldGroup::IsEdited(form->ToolEdit));
    EXPECT_EQ(g_DefaultTool, "");
}

TEST_F(SettingsDialog, BadSecondFieldKeepsTheFirstAndShowsTheStoredValues)
{
    TSettingsForm* form = Open();
    form->SelectPage(ESettingsPage::Configuration);
    // setEditText sets the combo's text for the first field. The bad text is then typed into the
    // second field.
    form->AvgSizeComboBox->setEditText("5");
    form->DataUpdateRateEdit->selectAll();
    QTest::keyClicks(form->DataUpdateRateEdit, "abc");
    // Return applies the page in order: the average size 5 is stored, then the bad rate raises one
    // message naming the field. The rate field is refilled from g_StdConfig and left unmarked.
    QTest::keyClick(form->DataUpdateRateEdit, Qt::Key_Return);
    ASSERT_EQ(rec.Count(), 1u);
    EXPECT_EQ(rec.Last().text, "Data update rate\nInvalid number");
    EXPECT_EQ(g_Averaging.averageWindowSize, 5u);
    EXPECT_EQ(form->AvgSizeComboBox->currentText(), "5");
    EXPECT_EQ(Text(form->DataUpdateRateEdit), std::to_string(g_StdConfig.dataUpdateRate));
    EXPECT_FALSE(TEditFieldGroup::IsEdited(form->DataUpdateRateEdit));
}

TEST_F(SettingsDialog, CheckBoxesApplyTheirPageAtOnce)
{
    TSettingsForm* form = Open();
    form->SelectPage(ESettingsPage::AutoRun);

    // A bad update rate: the warning, nothing stored, the box unticked again.
    form->RunUpdateRateEdit->selectAll();
    QTest::keyClicks(form->RunUpdateRateEdit, "abc");
    form->RunThrVCheckBox->click();
    ASSERT_EQ(rec.Count(), 1u);
    EXPECT_EQ(rec.Last().text, "Update rate\nInvalid number");
    EXPECT_FALSE(g_ThrVUse);
    EXPECT_FALSE(form->RunThrVCheckBox->isChecked());
    EXPECT_EQ(Text(form->RunUpdateRateEdit), "100");

    // A good one: stored with the flag; the threshold-dependent controls follow.
    EXPECT_FALSE(form->RunFreqComboBox->isEnabled());
    // This second click succeeds because the failed click had already put 100 back in the edit.
    form->RunThrVCheckBox->click();
    EXPECT_TRUE(g_ThrVUse);
    EXPECT_TRUE(form->RunThrVEdit->isEnabled());
    EXPECT_TRUE(form->RunFreqComboBox->isEnabled());
    EXPECT_TRUE(form->RunPauseCheckBox->isEnabled());

    // Monitor check list: one click stores the flags and refreshes the monitor.
    AppNotifyRecorder notify;
    form->SelectPage(ESettingsPage::Monitor);
    ASSERT_EQ(form->MonitorCheckListBox->count(), 12);
    EXPECT_EQ(form->MonitorCheckListBox->item(6)->text(), "Gamma");
    // Ticking the item with setCheckState needs no click. QZ serves both as the list row and as
    // the g_MonitorPar index.
    form->MonitorCheckListBox->item(QZ)->setCheckState(Qt::Checked);
    EXPECT_TRUE(g_MonitorPar[QZ]);
    EXPECT_EQ(notify.events, (std::vector<std::string>{"monitor+resize"}));
}

TEST_F(SettingsDialog, FrequencyPageThroughItsControls)
{
    // Resets the configuration so the page starts with one fundamental shown as "13.56". Add is
    // disabled while the combo text matches a configured fundamental.
    SetDefaultStdConfig();
    TSettingsForm* form = Open();
    form->SelectPage(ESettingsPage::Frequencies);
    EXPECT_EQ(form->FreqFundComboBox->currentText(), "13.56");
    ASSERT_EQ(form->FreqTabControl->count(), 1);
    EXPECT_FALSE(form->FreqAddAction->isEnabled());  // 13.56 is configured

    form->FreqFundComboBox->setEditText("2");
    EXPECT_TRUE(form->FreqAddAction->isEnabled());
    // The new fundamental becomes tab 0, in front of 13.56, and is made current. Add disables
    // again because "2" is now configured.
    form->FreqAddAction->trigger();
    ASSERT_EQ(form->FreqTabControl->count(), 2);
    EXPECT_EQ(form->FreqTabControl->tabText(0), "2 MHz");
    EXPECT_EQ(form->FreqTabControl->currentIndex(), 0);
    EXPECT_EQ(form->FreqFundComboBox->currentText(), "2");
    EXPECT_FALSE(form->FreqAddAction->isEnabled());

    // Unticking box "1" leaves it ticked.
    form->FreqHCheckBox[0]->click();
    EXPECT_TRUE(form->FreqHCheckBox[0]->isChecked());
    form->FreqHCheckBox[1]->click();
    EXPECT_EQ(g_Fundamentals[0].h2, 1u);
    ASSERT_EQ(form->FreqStringGrid->rowCount(), 3);  // 2, 4, 13.56 MHz
    EXPECT_EQ(form->FreqStringGrid->item(1, 4)->text(), "4");

    // A row of the 13.56 MHz fundamental shows it.
    form->FreqStringGridSelectCell(2);
    EXPECT_EQ(form->FreqTabControl->currentIndex(), 1);
    EXPECT_EQ(form->FreqFundComboBox->currentText(), "13.56");
    ASSERT_EQ(form->FreqIMFComboBox->count(), 2);
    EXPECT_TRUE(form->FreqIMFComboBox->isEnabled());
    // setCurrentIndex alone emits no activated signal, so the test emits it as a pick would. That
    // pick stores intermodSel 1, and the third radio button then stores 3.
    form->FreqIMFComboBox->setCurrentIndex(1);
    emit form->FreqIMFComboBox->activated(1);
    EXPECT_EQ(g_Fundamentals[1].intermodSel, 1u);
    EXPECT_TRUE(form->FreqIMPRadioButton[0]->isChecked());
    EXPECT_FALSE(form->FreqIMPRadioButton[2]->isHidden());
    form->FreqIMPRadioButton[2]->click();
    EXPECT_EQ(g_Fundamentals[1].intermodSel, 3u);
    // The grid grows from three rows to nine.
    EXPECT_EQ(form->FreqStringGrid->rowCount(), 2 + 1 + 6);

    // Removing every fundamental shows "No fundamentals".
    form->FreqRemoveAction->trigger();
    form->FreqRemoveAction->trigger();
    EXPECT_TRUE(form->FreqTabControl->isHidden());
    EXPECT_FALSE(form->NoFundamentalsLabel->isHidden());
    EXPECT_EQ(form->FreqStringGrid->rowCount(), 1);
    EXPECT_FALSE(form->FreqRemoveAction->isEnabled());
}

// At the dialog's own size the page tree shows every caption whole.
TEST_F(SettingsDialog, PageTreeShowsItsCaptionsWhole)
{
    TSettingsForm* form = Open();
    // Lets pending layout and show events run so the tree has its final size before it is
    // measured.
    QApplication::processEvents();
    QTreeWidget* tree = form->SettingsTreeView;
    QTreeWidgetItemIterator it(tree);
    int count = 0;
    // The iterator visits every item, children included. Each caption's start plus its text width
    // must fit in the viewport.
    for (; *it; ++it, ++count) {
        const QRect rect = tree->visualItemRect(*it);
        const int textWidth = tree->fontMetrics().horizontalAdvance((*it)->text(0));
        EXPECT_LE(rect.left() + textWidth, tree->viewport()->width()) << (*it)->text(0).toStdString();
    }
    EXPECT_EQ(count, 9);
    EXPECT_FALSE(tree->horizontalScrollBar()->isVisible());
}

// Builds the state with the most grid rows and a second partner item, so the widths are measured
// under the longest texts.
TEST_F(SettingsDialog, FrequencyPageShowsItsTextsWholeAtTheDialogSize)
{
    SetDefaultStdConfig();
    TSettingsForm* form = Open();
    form->SelectPage(ESettingsPage::Frequencies);
    form->FreqFundComboBox->setEditText("2");
    form->FreqAddAction->trigger();
    form->FreqHCheckBox[1]->click();  // 2 and 4 MHz
    form->FreqStringGridSelectCell(2);  // the 13.56 MHz fundamental, partner offers "2 MHz"
    ASSERT_EQ(form->FreqIMFComboBox->count(), 2);
    form->FreqIMFComboBox->setCurrentIndex(1);
    emit form->FreqIMFComboBox->activated(1);
    form->FreqIMPRadioButton[2]->click();
    QApplication::processEvents();

    // The partner box's text field holds its longest item.
    QComboBox* partner = form->FreqIMFComboBox;
    // The style option is filled from the combo and its rect, so subControlRect gives the text
    // field width this style actually draws.
    QStyleOptionComboBox opt;
    opt.initFrom(partner);
    opt.rect = partner->rect();
    const QRect field =
        partner->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, partner);
    for (int i = 0; i < partner->count(); ++i)
        EXPECT_GE(field.width(), partner->fontMetrics().horizontalAdvance(partner->itemText(i)))
            << partner->itemText(i).toStdString();

    // The measurement list's columns hold their texts and fit without a
    // horizontal scroll bar.
    QTableWidget* grid = form->FreqStringGrid;
    ASSERT_GT(grid->rowCount(), 3);
    int total = 0;
    for (int c = 0; c < grid->columnCount(); ++c) {
        const int width = grid->horizontalHeader()->sectionSize(c);
        total += width;
        EXPECT_GE(width, grid->horizontalHeader()->sectionSizeHint(c)) << c;
        for (int r = 0; r < grid->rowCount(); ++r) {
            if (const QTableWidgetItem* item = grid->item(r, c)) {
                // Strictly wider than the text, so every cell has some room beyond its text.
                EXPECT_GT(width, grid->fontMetrics().horizontalAdvance(item->text())) << r << "," << c;
            }
        }
    }
    // The column widths together must not exceed the viewport, and no horizontal scroll bar may be
    // shown.
    EXPECT_LE(total, grid->viewport()->width());
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
}

TEST_F(SettingsDialog, DocumentPageLabels)
{
    TSettingsForm* form = Open();
    form->SelectPage(ESettingsPage::Document);
    const std::vector<std::pair<QWidget*, const char*>> fields = {
        {form->ToolEdit, "Tool:"},       {form->OperatorEdit, "Operator:"}, {form->BatchEdit, "Batch:"},
        {form->RecipeEdit, "Recipe:"},   {form->RunEdit, "Run:"},           {form->Z0ReEdit, "Re (Z0):"},
        {form->Z0ImEdit, "Im (Z0):"},
    };
    for (const auto& [field, text] : fields) {
        // Each field must sit in a QFormLayout on its parent. The label is then the one
        // labelForField pairs with it.
        const auto* layout = qobject_cast<QFormLayout*>(field->parentWidget()->layout());
        ASSERT_NE(layout, nullptr) << text;
        const auto* label = qobject_cast<QLabel*>(layout->labelForField(field));
        ASSERT_NE(label, nullptr) << text;
        EXPECT_EQ(label->text(), text);
    }
}

TEST_F(SettingsDialog, SettingsPageCommands)
{
    // A folder per process id keeps parallel runs from sharing files.
    const auto dir = std::filesystem::temp_directory_path() / ("ost_settings_dialog_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string saved = (dir / "saved.oss").string();
    const std::string bad = (dir / "bad.oss").string();
    // A well-formed file whose root is not a settings element, used for the failed load below.
    std::ofstream(bad) << "<NotSettings/>";
    std::string chosen;
    int repaints = 0;
    SSettingsDialogHooks hooks;
    // The hook returns whatever chosen holds when a button asks. An empty string stands for a
    // cancelled dialog.
    hooks.chooseSettingsFile = [&](QWidget*, bool) { return chosen; };
    hooks.repaintAllDocuments = [&] { ++repaints; };
    SetSettingsDialogHooks(hooks);
    g_SettingsFileName = "/current/settings.oss";

    TSettingsForm* form = Open();
    EXPECT_EQ(Text(form->StartupDefaultEdit), "/current/settings.oss");

    // Save while a field is edited writes the stored value.
    form->SelectPage(ESettingsPage::AutoRun);
    form->RunUpdateRateEdit->selectAll();
    QTest::keyClicks(form->RunUpdateRateEdit, "777");
    // Leaving the page drops the typed 777, so Save writes the stored 100.
    form->SelectPage(ESettingsPage::Settings);
    chosen = saved;
    form->SaveBtn->click();
    // g_UpdateRate is set to 5 first, so reading 100 back proves the value came from the saved
    // file.
    g_UpdateRate = 5;
    ASSERT_TRUE(LoadSaveSettings(false, saved));
    EXPECT_EQ(g_UpdateRate, 100);

    // Not a settings file: the warning, then every page shown again and the
    // documents repainted; the path on the page stays.
    g_UpdateRate = 333;
    chosen = bad;
    form->LoadBtn->click();
    ASSERT_EQ(rec.Count(), 1u);
    EXPECT_EQ(rec.Last().caption, "Load Settings");
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(Text(form->StartupDefaultEdit), "/current/settings.oss");
    EXPECT_EQ(Text(form->RunUpdateRateEdit), "333");

    // A cancelled file dialog does nothing.
    chosen = "";
    form->LoadBtn->click();
    EXPECT_EQ(repaints, 1);

    // Reset: No changes nothing; Yes resets and shows every page.
    form->ResetBtn->click();
    EXPECT_EQ(g_UpdateRate, 333);
    rec.Answer(true);
    form->ResetBtn->click();
    EXPECT_EQ(g_UpdateRate, 100);
    EXPECT_EQ(Text(form->RunUpdateRateEdit), "100");
    EXPECT_EQ(repaints, 2);

    // The startup choice is stored at once.
    form->StartupListRadio->click();
    EXPECT_TRUE(g_ShowSettingsAtStartup);
    // Skipped if any ASSERT above fails, which would leave the folder behind.
    std::filesystem::remove_all(dir);
}

// A command of the dialog that an exception ends (its file dialog ran out
// of memory) is told under the dialog's name, with the reason in words.
TEST_F(SettingsDialog, ACommandEndedByAnExceptionIsToldUnderTheDialogsName)
{
    SSettingsDialogHooks hooks;
    // Both Save and Load call this hook, so both report the same exception.
    hooks.chooseSettingsFile = [](QWidget*, bool) -> std::string { throw std::bad_alloc(); };
    SetSettingsDialogHooks(hooks);
    TSettingsForm* form = Open();
    form->SelectPage(ESettingsPage::Settings);
    for (QPushButton* button : {form->SaveBtn, form->LoadBtn}) {
        SCOPED_TRACE(button->text().toStdString());
        // Cleared before each button, so the count checks one message per click.
        rec.entries.clear();
        button->click();
        ASSERT_EQ(rec.Count(), 1u);
        EXPECT_EQ(rec.Last().caption, "Settings");
        EXPECT_EQ(rec.Last().text, "Settings failed:\nCannot allocate memory");
    }
}

TEST_F(SettingsDialog, InstrumentPageFollowsTheConnection)
{
    // The test runs only where REQUIRE_SIM lets it.
    REQUIRE_SIM();
    // A do-nothing sleep, so no driver wait takes real time.
    SetPVQSleep([](int) {});
    ASSERT_EQ(LoadPVQDriver(), 0);
    TSettingsForm* form = Open();
    form->SelectPage(ESettingsPage::PVQ);
    EXPECT_FALSE(form->PVQReadBtn->isEnabled());

    form->IPComboBox->setEditText("10.0.0.1");
    form->ConnectBtn->click();
    // A connected state of 1 stores the typed address and enables the read, write and time
    // buttons.
    EXPECT_EQ(g_ConnectState, 1);
    EXPECT_EQ(g_InstrumentAddress, "10.0.0.1");
    EXPECT_TRUE(form->PVQReadBtn->isEnabled());
    EXPECT_TRUE(form->PVQWriteBtn->isEnabled());
    EXPECT_TRUE(form->PVQTimeBtn->isEnabled());

    form->PVQInfoBtn->click();
    EXPECT_EQ(form->InfoMemo->document()->blockCount(), 29);
    EXPECT_EQ(form->InfoMemo->textCursor().position(), 0);  // the log shows its first line

    // A state change made elsewhere.
    g_ConnectState = -1;
    // Tells the dialog about a state change made elsewhere. A state of -1 disables the read button
    // again.
    UpdateSettingsDialogConnection();
    EXPECT_FALSE(form->PVQReadBtn->isEnabled());

    // Lines from the run tick appear in the log.
    AddInstrumentLogLine("Driver error text");
    EXPECT_TRUE(form->InfoMemo->toPlainText().endsWith("Driver error text"));
    form->ClearLogBtn->click();
    EXPECT_TRUE(form->InfoMemo->toPlainText().isEmpty());

    // Defaults keep the connection values and show the single fundamental.
    g_StdConfig.numFunds = 2;
    // Sets up a second fundamental so the defaults have one to remove. Afterwards one fundamental
    // and one tab remain, the address is kept and no message is raised.
    SetDefaultFundamental(g_Fundamentals[1], 27120000);
    form->PVQDefaultBtn->click();
    EXPECT_EQ(g_StdConfig.numFunds, 1u);
    EXPECT_EQ(g_InstrumentAddress, "10.0.0.1");
    EXPECT_EQ(form->FreqTabControl->count(), 1);
    EXPECT_EQ(rec.Count(), 0u);
    // Not reached if an ASSERT above fails.
    UnloadPVQDriver();
}
