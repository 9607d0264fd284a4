// The preferences dialog: filling the controls from the stored preferences,
// Apply storing them in order, the scheme columns, Reset, Save and Open.
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/Dialogs.h"
#include "app/PreferencesDialog.h"
#include "app/PrefsFile.h"
#include "common/FakeWindows.h"
#include "common/Recorders.h"
#include "document/Preferences.h"
#include "document/Settings.h"
#include "foundation/XmlNode.h"
#include "platform/GlobalReset.h"
#include "platform/qt/ColorList.h"
#include "platform/qt/QtSeams.h"

namespace {

// These two colours are written by the tests and then looked for, so a stored edit can be told
// apart from the value that was there before.
constexpr TColor kRed = RGBColor(255, 0, 0);
constexpr TColor kTeal = RGBColor(0, 128, 128);

// Each test gets a new temporary folder for the preferences file, so Exists shows whether Apply or
// Save wrote it. The repaint hook only counts repaints. The hook captures `this`, so TearDown
// clears it before the fixture goes away.
class PreferencesDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // Every file the dialog saves under this name lands in the temporary folder, which
        // QTemporaryDir removes with the fixture.
        g_PrefsFileName = Path("standard.osp");
        SetRepaintAllDocumentsHook([this] { ++repaints; });
    }
    void TearDown() override
    {
        SetRepaintAllDocumentsHook(nullptr);
        DestroyOtherDialogs();
    }
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
    static bool Exists(const std::string& path) { return QFile::exists(QString::fromStdString(path)); }

    QTemporaryDir dir;
    int repaints = 0;
};

// Controls holding values unlike every default, all valid.
SPrefControls EditedControls(int scheme)
{
    // The controls start from the store, so fields not set here keep their stored values. The
    // trailing numbers are the values the list indices stand for. For example, line width index 2
    // stands for 3, just as the Fill test maps a stored width of 8 to index 7.
    SPrefControls c = PrefControlsFromStore(scheme);
    c.scheme = scheme;
    c.graphFontSize = "12";
    c.vertSize = "200";
    c.horSize = "75";
    c.graphColors[0] = kRed;  // background
    c.lineWidth = 2;          // 3
    c.pointSize = 5;          // 8
    c.traceColors[11] = kTeal;
    c.cursorFontSize = "14";
    c.cursorDigits = 0;  // 3
    c.cursorWidth = 3;   // 4
    c.tableFontSize = "16";
    c.tableDigits = 5;  // 8
    c.monitorFontSize = "18";
    c.legendFontSize = "20";
    // The store test shows the first entry going to g_LegendBckColor and the second to
    // g_LegendTextColor.
    c.legendColors = {kTeal, kRed};
    c.statusDigits = 1;  // 4
    c.statusSmith = 4;   // VSWR
    return c;
}

// A stored value outside its list's range gives -1, meaning no selection: point size 15 against
// 3..10. Values in range map to their index: line width 8 to 7, cursor digits 3 to 0. Font sizes
// are shown as text, even 33. Colours are read from column 1, the scheme asked for.
TEST(PreferenceControls, FillShowsStoredValuesAndNoSelectionOutsideTheLists)
{
    g_PointSize = 15;   // possible from a file: the list offers 3..10
    g_LineWidth = 8;
    g_StatusSmith = 4;
    g_CursorDigits = 3;
    g_GraphFontPref.Size = 33;
    const SPrefControls c = PrefControlsFromStore(1);
    EXPECT_EQ(c.pointSize, -1);
    EXPECT_EQ(c.lineWidth, 7);
    EXPECT_EQ(c.statusSmith, 4);
    EXPECT_EQ(c.cursorDigits, 0);
    EXPECT_EQ(c.graphFontSize, "33");
    EXPECT_EQ(c.vertSize, "150");
    EXPECT_EQ(c.graphColors[0], g_Colors[ColorBck][1]);
    EXPECT_EQ(c.graphColors[2], g_Colors[ColorFont][1]);
    EXPECT_EQ(c.graphColors[5], g_Colors[ColorDimmed][1]);
    EXPECT_EQ(c.traceColors[3], g_Colors[ColorTrace1 + 3][1]);
    EXPECT_EQ(c.legendColors[0], g_LegendBckColor);
}

// Only column 2 of g_Colors, the scheme passed in, may change; columns 0 and 1 must equal the copy
// taken before. Each font size reaches both the stored preference and the live font.
TEST(PreferenceControls, StoreWritesEveryPreferenceIntoTheWorkingColumnOnly)
{
    const ColorTable before = g_Colors;
    ASSERT_TRUE(StorePrefControls(EditedControls(2), 2));
    EXPECT_EQ(g_ColorScheme, 2);
    EXPECT_EQ(g_GraphFontPref.Size, 12);
    EXPECT_EQ(g_GraphFont.Size, 12);
    EXPECT_EQ(g_VertSize, 200);
    EXPECT_EQ(g_HorSize, 75);
    EXPECT_EQ(g_LineWidth, 3);
    EXPECT_EQ(g_PointSize, 8);
    EXPECT_EQ(g_CursorFontPref.Size, 14);
    EXPECT_EQ(g_CursorFont.Size, 14);
    EXPECT_EQ(g_CursorDigits, 3);
    EXPECT_EQ(g_CursorWidth, 4);
    EXPECT_EQ(g_TableFont.Size, 16);
    EXPECT_EQ(g_TableDigits, 8);
    EXPECT_EQ(g_MonitorFont.Size, 18);
    EXPECT_EQ(g_LegendFontPref.Size, 20);
    EXPECT_EQ(g_LegendFont.Size, 20);
    EXPECT_EQ(g_LegendBckColor, kTeal);
    EXPECT_EQ(g_LegendTextColor, kRed);
    EXPECT_EQ(g_StatusDigits, 4);
    EXPECT_EQ(g_StatusSmith, 4);
    EXPECT_EQ(g_Colors[ColorBck][2], kRed);
    EXPECT_EQ(g_Colors[ColorTrace1 + 11][2], kTeal);
    for (int role = 0; role < kColorRoles; ++role) {
        for (int col : {0, 1})
            EXPECT_EQ(g_Colors[role][col], before[role][col]) << role << "," << col;
    }
}

// From the cases: sizes below the minimum are raised to it (font 3 to 5, vertical 5 to 20,
// horizontal 10 to 25). A font above 40 is lowered to 40. Gridlines above 10000 fall back to 150
// and 100 rather than 10000. The legend font is given the same text and is clamped the same way.
TEST(PreferenceControls, SizesAreClampedAndValidated)
{
    struct Case {
        const char* font;
        const char* vert;
        const char* hor;
        int fontSize, vertSize, horSize;
    };
    const std::vector<Case> cases = {
        {"3", "5", "10", 5, 20, 25},
        {"99", "20000", "10001", 40, 150, 100},
        {"40", "10000", "10000", 40, 10000, 10000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        SPrefControls controls = PrefControlsFromStore(0);
        controls.graphFontSize = controls.legendFontSize = c.font;
        controls.vertSize = c.vert;
        controls.horSize = c.hor;
        ASSERT_TRUE(StorePrefControls(controls, 0));
        EXPECT_EQ(g_GraphFontPref.Size, c.fontSize);
        EXPECT_EQ(g_GraphFont.Size, c.fontSize);
        EXPECT_EQ(g_LegendFont.Size, c.fontSize);
        EXPECT_EQ(g_VertSize, c.vertSize);
        EXPECT_EQ(g_HorSize, c.horSize);
    }
}

// The stored point size 15 is out of range, so the fill leaves it at -1. Together with line width
// set to -1, both values stay untouched by the store.
TEST(PreferenceControls, ListWithoutSelectionKeepsItsStoredValue)
{
    g_PointSize = 15;
    g_LineWidth = 5;
    SPrefControls c = PrefControlsFromStore(0);
    c.lineWidth = -1;
    ASSERT_TRUE(StorePrefControls(c, 0));
    EXPECT_EQ(g_PointSize, 15);
    EXPECT_EQ(g_LineWidth, 5);
}

// A bad size text stops the store at its field: what comes before it is
// stored, nothing after it.
TEST(PreferenceControls, BadSizeTextStopsAtItsFieldWithItsWarning)
{
    struct Step {
        const char* name;
        std::function<bool()> stored;
    };
    // The observable steps in the order Apply stores them.
    const std::vector<Step> steps = {
        {"scheme", [] { return g_ColorScheme == 2; }},
        {"graph font", [] { return g_GraphFont.Size == 12; }},
        {"vertical", [] { return g_VertSize == 200; }},
        {"horizontal", [] { return g_HorSize == 75; }},
        {"graph colours", [] { return g_Colors[ColorBck][2] == kRed; }},
        {"line width", [] { return g_LineWidth == 3; }},
        {"cursor font", [] { return g_CursorFont.Size == 14; }},
        {"cursor digits", [] { return g_CursorDigits == 3; }},
        {"table font", [] { return g_TableFont.Size == 16; }},
        {"monitor font", [] { return g_MonitorFont.Size == 18; }},
        {"legend font", [] { return g_LegendFont.Size == 20; }},
        {"legend colours", [] { return g_LegendBckColor == kTeal; }},
        {"status", [] { return g_StatusSmith == 4; }},
    };
    // A pointer to member lets one loop spoil any of the size texts. In firstUnstored, for
    // example, 2 for the vertical size means the scheme and graph font are stored and nothing from
    // "vertical" on is.
    struct Case {
        std::string SPrefControls::*field;
        const char* text;
        const char* warning;
        std::size_t firstUnstored;  // index into steps
    };
    // Each bad text is refused: letters, an empty text, an inner space, a decimal, a number too
    // large, and a lone sign. The box has no caption and names the page and the field.
    const std::vector<Case> cases = {
        {&SPrefControls::graphFontSize, "abc", "Graphs / Font size:\nInvalid number", 1},
        {&SPrefControls::vertSize, "", "Graphs / Vertical gridlines:\nInvalid number", 2},
        {&SPrefControls::horSize, "1 0", "Graphs / Horizontal gridlines:\nInvalid number", 3},
        {&SPrefControls::cursorFontSize, "12.5", "Cursor / Font size:\nInvalid number", 6},
        {&SPrefControls::tableFontSize, "99999999999", "Table / Font size:\nInvalid number", 8},
        {&SPrefControls::monitorFontSize, "x", "Monitor / Font size:\nInvalid number", 9},
        {&SPrefControls::legendFontSize, "-", "Legend / Font size:\nInvalid number", 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        // Globals are restored before each case, so a step stored by the previous case does not
        // look stored in this one. The recorder is declared inside the loop so each case counts
        // only its own boxes.
        RestoreAllGlobals();
        MessageRecorder messages;
        SPrefControls controls = EditedControls(2);
        controls.*c.field = c.text;
        EXPECT_FALSE(StorePrefControls(controls, 2));
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Last().kind, MessageKind::Warning);
        EXPECT_EQ(messages.Last().caption, "");
        EXPECT_EQ(messages.Last().text, c.warning);
        for (std::size_t s = 0; s < steps.size(); ++s)
            EXPECT_EQ(steps[s].stored(), s < c.firstUnstored) << steps[s].name;
    }
}

// FormShow copies the live table font (22) over the stored preference (9) and shows it. The tree
// root is page 0, so the seventh child, Smith chart, opens page 7. startPage remembers that page
// for the next FormShow.
TEST_F(PreferencesDialog, FormShowBuildsTheTreeAndTakesFontsAndSchemeFromTheStore)
{
    g_ColorScheme = 1;
    g_TableFont.Size = 22;  // the live font; the record says otherwise
    g_TableFontPref.Size = 9;
    TPreferencesForm form;
    form.FormShow();
    ASSERT_EQ(form.PrefTreeView->topLevelItemCount(), 1);
    QTreeWidgetItem* root = form.PrefTreeView->topLevelItem(0);
    EXPECT_EQ(root->text(0), "Preferences");
    QStringList children;
    for (int i = 0; i < root->childCount(); ++i)
        children << root->child(i)->text(0);
    EXPECT_EQ(children, (QStringList{"Graph", "Traces", "Legend", "Cursor", "Table", "Monitor", "Smith chart"}));
    EXPECT_TRUE(root->isExpanded());
    EXPECT_EQ(form.Pages->currentIndex(), 0);
    EXPECT_EQ(form.startPage, 0);

    EXPECT_EQ(g_TableFontPref.Size, 22);
    EXPECT_EQ(form.TableFontSizeComboBox->currentText(), "22");
    EXPECT_EQ(form.workScheme, 1);
    EXPECT_TRUE(form.ColorSchemeRadioButtons[1]->isChecked());
    EXPECT_EQ(ItemColor(form.TranColorsListBox->item(0)), g_Colors[ColorBck][1]);
    EXPECT_EQ(form.TracesColorsListBox->count(), 12);
    EXPECT_EQ(form.TracesColorsListBox->item(0)->text(), "V");
    EXPECT_FALSE(form.ApplyBtn->isEnabled());

    // Picking a node opens its page, and the next showing opens it again.
    form.PrefTreeView->setCurrentItem(root->child(6));
    EXPECT_EQ(form.Pages->currentIndex(), 7);
    EXPECT_EQ(form.startPage, 7);
    form.FormShow();
    EXPECT_EQ(form.Pages->currentIndex(), 7);
}

// Edits only enable Apply; the globals change on Apply. Point size index 0 stores 3, and item 1 of
// the graph colour list goes to ColorGrid in column 0, the scheme in use. One Apply repaints once,
// sends "monitor+resize" and writes the file.
TEST_F(PreferencesDialog, EditsEnableApplyAndApplyStoresRepaintsAndSaves)
{
    AppNotifyRecorder notify;
    TPreferencesForm form;
    form.FormShow();
    form.TranVertSizeComboBox->setEditText("250");
    EXPECT_TRUE(form.ApplyBtn->isEnabled());
    form.TranPointSizeComboBox->setCurrentIndex(0);
    SetItemColor(form.TranColorsListBox->item(1), kRed);  // as a colour dialog would
    EXPECT_EQ(g_VertSize, 150);  // nothing stored while editing

    form.ApplyBtn->click();
    EXPECT_EQ(g_VertSize, 250);
    EXPECT_EQ(g_PointSize, 3);
    EXPECT_EQ(g_Colors[ColorGrid][0], kRed);
    EXPECT_FALSE(form.ApplyBtn->isEnabled());
    EXPECT_EQ(repaints, 1);
    EXPECT_EQ(notify.events, (std::vector<std::string>{"monitor+resize"}));
    ASSERT_TRUE(Exists(g_PrefsFileName));

    // The file holds what was applied.
    RestoreAllGlobals();
    // The file name is set again after the restore, so the load reads the file Apply wrote.
    g_PrefsFileName = Path("standard.osp");
    // Passing false reads the file, just as passing true writes it in the Open test.
    ASSERT_TRUE(LoadSavePreferences(false, g_PrefsFileName));
    EXPECT_EQ(g_VertSize, 250);
    EXPECT_EQ(g_Colors[ColorGrid][0], kRed);
}

// The bad horizontal size stops Apply after the vertical size (300 is stored) and before cursor
// digits, which stays at 6. The dialog keeps the edits, Apply stays enabled, and no file or
// repaint follows. Once the text is corrected, OK stores index 5 as 8 and closes the dialog.
TEST_F(PreferencesDialog, FailedApplyKeepsTheEditsAndOkStaysOpen)
{
    MessageRecorder messages;
    TPreferencesForm form;
    form.FormShow();
    form.show();
    form.TranVertSizeComboBox->setEditText("300");
    form.TranHorSizeComboBox->setEditText("wide");
    form.CursorDigitsComboBox->setCurrentIndex(5);
    form.OkBtn->click();
    EXPECT_TRUE(form.isVisible());
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last().text, "Graphs / Horizontal gridlines:\nInvalid number");
    EXPECT_EQ(g_VertSize, 300);
    EXPECT_EQ(g_CursorDigits, 6);
    EXPECT_EQ(form.TranHorSizeComboBox->currentText(), "wide");
    EXPECT_EQ(form.CursorDigitsComboBox->currentIndex(), 5);
    EXPECT_TRUE(form.ApplyBtn->isEnabled());
    EXPECT_FALSE(Exists(g_PrefsFileName));
    EXPECT_EQ(repaints, 0);

    form.TranHorSizeComboBox->setEditText("50");
    form.OkBtn->click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(g_HorSize, 50);
    EXPECT_EQ(g_CursorDigits, 8);
}

// Picking another scheme refills the lists from that column and drops the unapplied teal. The pick
// itself enables Apply. Apply writes the lists into the column of the scheme shown, here 2, and
// leaves the others alone.
TEST_F(PreferencesDialog, SchemeButtonsShowTheirColumnAndDropUnappliedColours)
{
    TPreferencesForm form;
    form.FormShow();
    SetItemColor(form.TracesColorsListBox->item(0), kTeal);
    form.ColorSchemeRadioButtons[1]->click();
    EXPECT_EQ(form.workScheme, 1);
    EXPECT_EQ(ItemColor(form.TracesColorsListBox->item(0)), g_Colors[ColorTrace1][1]);
    EXPECT_TRUE(form.ApplyBtn->isEnabled());
    form.ColorSchemeRadioButtons[0]->click();
    EXPECT_EQ(ItemColor(form.TracesColorsListBox->item(0)), g_Colors[ColorTrace1][0]);  // the edit is gone

    // Apply writes the lists into the working column, and the scheme.
    form.ColorSchemeRadioButtons[2]->click();
    SetItemColor(form.TracesColorsListBox->item(0), kTeal);
    const ColorTable before = g_Colors;
    ASSERT_TRUE(form.Apply());
    EXPECT_EQ(g_ColorScheme, 2);
    EXPECT_EQ(g_Colors[ColorTrace1][2], kTeal);
    EXPECT_EQ(g_Colors[ColorTrace1][0], before[ColorTrace1][0]);
    EXPECT_EQ(g_Colors[ColorTrace1][1], before[ColorTrace1][1]);

    // Clicking the scheme already shown changes nothing.
    form.ColorSchemeRadioButtons[2]->click();
    // Apply disabled the button, and clicking the scheme that is already shown does not enable it
    // again.
    EXPECT_FALSE(form.ApplyBtn->isEnabled());
}

// A "No" answer changes nothing, not even the unapplied horizontal 400. A "Yes" answer stores the
// defaults at once (vertical 150, horizontal 100, scheme 0) and refills the controls. Either way
// no file is written, nothing is repainted and g_CustomColors is kept.
TEST_F(PreferencesDialog, ResetStoresDefaultsAtOnceOnlyOnYes)
{
    g_CustomColors = "ColorA=0000FF";
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        MessageRecorder messages;
        messages.Answer(yes);
        g_VertSize = 300;
        g_ColorScheme = 2;
        TPreferencesForm form;
        form.FormShow();
        form.TranHorSizeComboBox->setEditText("400");  // an unapplied edit
        form.Reset();
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Last().caption, "Preferences");
        EXPECT_EQ(messages.Last().text, "Reset all preferences to default?");
        EXPECT_EQ(g_VertSize, yes ? 150 : 300);
        EXPECT_EQ(form.TranVertSizeComboBox->currentText(), yes ? "150" : "300");
        EXPECT_EQ(form.TranHorSizeComboBox->currentText(), yes ? "100" : "400");
        EXPECT_EQ(form.workScheme, yes ? 0 : 2);
        EXPECT_EQ(g_CustomColors, "ColorA=0000FF");
        EXPECT_FALSE(Exists(g_PrefsFileName));
        EXPECT_EQ(repaints, 0);
    }
}

// Save applies first, so an invalid size stops it before the file dialog. A valid Save writes both
// the chosen file and the preferences file. A chosen path in a missing folder gets a "Save
// Preferences" box with the system's reason.
TEST_F(PreferencesDialog, SaveAppliesFirstAndWritesTheChosenFile)
{
    MessageRecorder messages;
    TPreferencesForm form;
    int asked = 0;
    std::string chosen = Path("mine.osp");
    form.chooseSaveFile = [&](QWidget*) {
        ++asked;
        return chosen;
    };
    form.FormShow();

    // An invalid size: the warning, and no file dialog.
    form.MonitorFontSizeComboBox->setEditText("big");
    form.Save();
    EXPECT_EQ(asked, 0);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last().text, "Monitor / Font size:\nInvalid number");

    form.MonitorFontSizeComboBox->setEditText("16");
    form.Save();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(g_MonitorFontPref.Size, 16);
    EXPECT_TRUE(Exists(chosen));
    EXPECT_TRUE(Exists(g_PrefsFileName));
    EXPECT_EQ(messages.Count(), 1u);

    chosen = Path("no/such/folder/mine.osp");
    form.Save();
    ASSERT_EQ(messages.Count(), 2u);
    EXPECT_EQ(messages.Last().caption, "Save Preferences");
    EXPECT_EQ(messages.Last().text, "Can't save the file:\n" + chosen + "\nNo such file or directory");
}

TEST_F(PreferencesDialog, ApplyReportsAPreferencesFileItCannotSave)
{
    MessageRecorder messages;
    g_PrefsFileName = Path("standard.osp");
    // A folder named like the file makes the write fail with "Is a directory", while the values
    // are still applied.
    QDir(dir.path()).mkdir("standard.osp");  // a folder in the file's place
    TPreferencesForm form;
    form.FormShow();
    form.TranVertSizeComboBox->setEditText("250");
    form.ApplyBtn->click();
    EXPECT_EQ(g_VertSize, 250);  // applied all the same
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last().caption, "Preferences");
    EXPECT_EQ(messages.Last().text, "Error saving file:\n" + g_PrefsFileName + "\nIs a directory");
}

// good.osp is written from the globals with vertical 333 and scheme 1, then the globals are reset.
// foreign.osp is well-formed XML that the loader refuses. Either way Open refills the controls
// from the store, dropping the unapplied 400.
TEST_F(PreferencesDialog, OpenReadsAtOnceOrWarnsAndRefillsEitherWay)
{
    // A good file with scheme 1 and other sizes.
    g_VertSize = 333;
    g_ColorScheme = 1;
    ASSERT_TRUE(LoadSavePreferences(true, Path("good.osp")));
    RestoreAllGlobals();
    g_PrefsFileName = Path("standard.osp");
    {
        QFile foreign(dir.filePath("foreign.osp"));
        ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
        foreign.write("<?xml version=\"1.0\"?>\n<Other><Preferences><Graph VertSize=\"50\"/></Preferences></Other>\n");
    }

    MessageRecorder messages;
    TPreferencesForm form;
    std::string chosen;
    form.chooseOpenFile = [&](QWidget*) { return chosen; };
    form.FormShow();

    form.TranHorSizeComboBox->setEditText("400");
    chosen = Path("foreign.osp");
    form.Open();
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last().caption, "Load Preferences");
    // The rfind at position 0 only checks that the text starts with this; whatever follows the
    // path is not pinned.
    EXPECT_EQ(messages.Last().text.rfind("Can't read the file, or wrong file format:\n" + chosen, 0), 0u);
    EXPECT_EQ(g_VertSize, 150);
    EXPECT_EQ(form.TranHorSizeComboBox->currentText(), "100");  // refilled all the same

    chosen = Path("good.osp");
    form.Open();
    EXPECT_EQ(messages.Count(), 1u);
    EXPECT_EQ(g_VertSize, 333);
    EXPECT_EQ(form.TranVertSizeComboBox->currentText(), "333");
    EXPECT_EQ(form.workScheme, 1);
    EXPECT_TRUE(form.ColorSchemeRadioButtons[1]->isChecked());
    EXPECT_FALSE(Exists(g_PrefsFileName));  // nothing written here
    EXPECT_EQ(repaints, 0);

    // Cancelled file dialog: nothing happens.
    form.TranHorSizeComboBox->setEditText("400");
    chosen.clear();
    form.Open();
    EXPECT_EQ(form.TranHorSizeComboBox->currentText(), "400");
}

// Return in a size box only checks the number. Nothing is stored (the graph font stays 10), the
// dialog stays open, and the text is not added as a list item. Bad text gives an uncaptioned
// "Invalid number" box.
TEST_F(PreferencesDialog, EnterInASizeBoxOnlyChecksTheNumber)
{
    struct Case {
        const char* text;
        std::size_t warnings;
    };
    for (const Case& c : {Case{"12", 0}, Case{"twelve", 1}}) {
        SCOPED_TRACE(c.text);
        MessageRecorder messages;
        TPreferencesForm form;
        form.FormShow();
        form.show();
        form.TranFontSizeComboBox->setEditText(c.text);
        QTest::keyClick(form.TranFontSizeComboBox->lineEdit(), Qt::Key_Return);
        EXPECT_TRUE(form.isVisible());
        ASSERT_EQ(messages.Count(), c.warnings);
        if (c.warnings) {
            EXPECT_EQ(messages.Last().caption, "");
            EXPECT_EQ(messages.Last().text, "Invalid number");
        }
        EXPECT_EQ(g_GraphFontPref.Size, 10);
        EXPECT_EQ(form.TranFontSizeComboBox->count(), 9);  // the text was not added as an item
        form.hide();
    }
}

// ShowPreferencesDialog returns only when the dialog closes, so the single shot runs inside its
// modal loop. Cancel there leaves vertical at 150 and writes no file.
TEST_F(PreferencesDialog, ModalShowOpensTheFirstPageAndCancelAppliesNothing)
{
    TPreferencesForm* form = nullptr;
    int page = -1;
    QTimer::singleShot(0, [&] {
        form = PreferencesFormInstance();
        // A failed ASSERT here only leaves the lambda; the checks after ShowPreferencesDialog
        // still run.
        ASSERT_NE(form, nullptr);
        page = form->Pages->currentIndex();
        form->TranVertSizeComboBox->setEditText("400");
        form->CancelBtn->click();
    });
    ShowPreferencesDialog(nullptr);
    EXPECT_EQ(page, 0);
    EXPECT_EQ(g_VertSize, 150);
    EXPECT_FALSE(Exists(g_PrefsFileName));
}

} // namespace
