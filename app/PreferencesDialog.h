// The preferences dialog: colour scheme and colour table, the five fonts,
// gridline intervals, trace width, point size, readout digits and the
// Smith chart's first readout. Nothing is stored while the user edits:
// the controls are filled from the stored preferences and Apply (or OK)
// stores them all, repaints every document and writes the preferences
// file. Save, Open and Reset act on the stored preferences at once; a font
// chosen in a font dialog goes into its font record at once (the live font
// follows at Apply).
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <string>

#include "document/Preferences.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

// What the dialog's controls hold, without the widgets. A drop-down list
// without a selection has index -1; the size boxes hold free text.
struct SPrefControls {
    int scheme = 0;  // the checked scheme button
    std::string graphFontSize;
    std::string vertSize;
    std::string horSize;
    // Background, Grid, Text, Cursor, Selection, Dimmed.
    std::array<TColor, 6> graphColors{};
    int lineWidth = -1;  // item index: width 1..8
    int pointSize = -1;  // item index: size 3..10
    std::array<TColor, 12> traceColors{};  // one per quantity
    std::string cursorFontSize;
    int cursorDigits = -1;  // item index: digits 3..8
    int cursorWidth = -1;   // item index: width 1..8
    std::string tableFontSize;
    int tableDigits = -1;
    std::string monitorFontSize;
    std::string legendFontSize;
    std::array<TColor, 2> legendColors{};  // Background, Text
    int statusDigits = -1;
    int statusSmith = -1;  // R/X, Z mag/phase, Gamma re/im, Gamma mag/phase, VSWR
};

// The colour-table rows of the Graph page's list, in its order.
inline constexpr std::array<int, 6> kGraphColorRows = {ColorBck, ColorGrid, ColorFont,
                                                       ColorCurs, ColorSel, ColorDimmed};

// The controls as the stored preferences fill them, colours from column
// workScheme (0..2) of the colour table, font sizes from the font records.
// A stored value outside a list's items gives that list no selection.
SPrefControls PrefControlsFromStore(int workScheme);

// Stores the controls, in order: the scheme; the graph font size (clamped to
// 5..40, into its record and the live font); the gridline intervals; the
// graph colours into column workScheme; line width and point size; the
// trace colours; the cursor, table, monitor and legend fonts and digits;
// the legend colours; the Smith readout; then ValidatePreferences. A size
// text that is not an integer shows a warning naming the field and ends
// the store there (false), keeping what was stored before it. A list
// without a selection leaves its stored value as it is.
bool StorePrefControls(const SPrefControls& controls, int workScheme);

// The main window's repaint of every open document (with recalculation),
// run after the preferences are applied. None installed: nothing.
void SetRepaintAllDocumentsHook(std::function<void()> repaint);
// The main window's traces of every open document following the colour
// table (CTrace::FollowColorScheme), run whenever the dialog has changed
// it (Apply, Reset, Open) with the table before the change. None
// installed: nothing.
void SetColorSchemeChangedHook(std::function<void(const ColorTable& before)> follow);

class TPreferencesForm final : public QDialog {
    Q_OBJECT
public:
    explicit TPreferencesForm(QWidget* parent = nullptr);

    // Before each showing: rebuilds the tree, refreshes the five font
    // records from the live fonts, takes the working scheme from the stored
    // one, fills the controls and opens startPage.
    void FormShow();
    // Every control from the stored preferences; unapplied edits are dropped.
    void FillControls();
    // Stores every control (StorePrefControls), refreshes the monitor,
    // repaints every document, disables Apply and writes the preferences
    // file. False, with the user's edits left in the controls, when a size
    // text is not an integer.
    bool Apply();
    // Asks, then sets the default preferences and refills the controls.
    void Reset();
    // Applies, then writes the preferences to a file the user picks.
    void Save();
    // Reads the preferences from a file the user picks; refills the controls.
    void Open();
    // A scheme button picked by the user.
    void ColorSchemeRadioButtonClick(int scheme);
    // Any change of a control: Apply enabled.
    void Changed();
    // Shows a page (0 "Preferences" .. 7 "Smith chart").
    void OpenPage(int page);

    // The controls' values, and controls set to values (no change signals).
    SPrefControls ReadControls() const;
    void WriteControls(const SPrefControls& controls);

    bool busy = false;   // set while FillControls runs
    int workScheme = 0;  // the colour-table column the lists show and Apply writes
    int startPage = -1;  // the page FormShow opens; -1 the first

    // The file pickers of Save and Open; "" when cancelled. Replaceable
    // (tests); the defaults show the file dialogs.
    std::function<std::string(QWidget* parent)> chooseSaveFile;
    std::function<std::string(QWidget* parent)> chooseOpenFile;

    QTreeWidget* PrefTreeView;
    QLabel* PrefCategoryPanel;
    QStackedWidget* Pages;
    std::array<QRadioButton*, 3> ColorSchemeRadioButtons{};
    QPushButton* SaveLabel;
    QPushButton* LoadLabel;
    QPushButton* ResetLabel;
    QListWidget* TranColorsListBox;
    QComboBox* TranFontSizeComboBox;
    QComboBox* TranVertSizeComboBox;
    QComboBox* TranHorSizeComboBox;
    QComboBox* TranLineWidthComboBox;
    QComboBox* TranPointSizeComboBox;
    QListWidget* TracesColorsListBox;
    QComboBox* LegendFontSizeComboBox;
    QListWidget* LegendColorsListBox;
    QComboBox* CursorFontSizeComboBox;
    QComboBox* CursorDigitsComboBox;
    QComboBox* CursorWidthComboBox;
    QComboBox* TableFontSizeComboBox;
    QComboBox* TableDigitsComboBox;
    QComboBox* MonitorFontSizeComboBox;
    QComboBox* StatusComboBox;
    QComboBox* StatusDigitsComboBox;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
    QPushButton* ApplyBtn;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum FontId { GraphFontId, CursorFontId, TableFontId, MonitorFontId, LegendFontId };
    void BuildTree();
    void FontButtonClick(FontId id);
    void TakeFont(FontId id, const QFont& font);
    void ColorsListBoxDblClick(QListWidget* list);

    std::array<QWidget*, 8> pageWidgets_{};
    std::array<QComboBox*, 7> intCombos_{};  // the five font sizes and two gridline boxes
};

// Release the dialog (with DestroyOtherDialogs), and the one made so far.
void DestroyPreferencesDialog();
TPreferencesForm* PreferencesFormInstance();
