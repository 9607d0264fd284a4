// The small modal dialogs: the About box (with the "Demo" switch of the
// simulation mode), the rename dialog for trace and data-set labels, the
// start-up choice of a settings file and the editor of the settings list.
// The functions of app/Dialogs.h show them; the classes are here so that
// tests can drive them without running their modal loops.
#pragma once

#include <QDialog>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// Runs a handler's body inside the event loop, which no exception may
// cross: a failure is shown in a warning box (ReportCommandFailure) under
// the name of the window the user works in (its title; the program's name
// when there is none).
void RunGuarded(const std::function<void()>& body);
// That name: the active window's title, else the program's name; "" when
// even that cannot be had.
std::string ActiveWindowName() noexcept;

// ---- About box ----------------------------------------------------------------

class TAboutBox final : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QLabel* NameLabel;
    QLabel* VersionLabel;
    QLabel* DateLabel;
    QPushButton* OKButton;
    QCheckBox* DemoCheckBox;

protected:
    void showEvent(QShowEvent* event) override;
};

// ---- Rename -------------------------------------------------------------------

class TRenameForm final : public QDialog {
    Q_OBJECT
public:
    explicit TRenameForm(QWidget* parent = nullptr);

    // What is renamed ("Trace:", "Data set:"), its name and its current label.
    void Setup(const std::string& what, const std::string& name, const std::string& label);
    // The label as typed, trimmed (TrimLabel).
    std::string NewLabel() const;

    QLabel* WhatLabel;
    QLineEdit* NameEdit;   // read-only
    QLineEdit* LabelEdit;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// A label as the user typed it, without the blanks and control characters
// at both ends.
std::string TrimLabel(const std::string& text);

// ---- Settings list ------------------------------------------------------------

// The complete (title, file) pairs of g_SettingsList; a title without its
// file at the end of an odd list is left out.
std::vector<std::pair<std::string, std::string>> SettingsListEntries();

// The start-up choice: row 0 is "Default" (the default settings file), row
// k + 1 entry k of the settings list.
class TSelectSettingsForm final : public QDialog {
    Q_OBJECT
public:
    explicit TSelectSettingsForm(QWidget* parent = nullptr);

    // Fills the grid from the settings list and selects the "Default" row.
    void FillGrid();
    // Open: an entry row makes its file the settings file to load; the
    // "Default" row (or no row) leaves g_SettingsFileName as it is. The
    // dialog is accepted either way.
    void OpenBtnClick();

    QTableWidget* SelectStringGrid;
    QPushButton* OpenBtn;
    QPushButton* CancelBtn;
};

// The settings-list editor's state, without widgets: the entries shown in
// the grid, the selected row and the Title and File fields.
class CSettingsListEditor {
public:
    using Entry = std::pair<std::string, std::string>;  // title, file

    // The complete pairs of a settings list; the first row selected.
    void Load(const std::vector<std::string>& list);
    // The entries as a settings list (title, file, title, file, ...).
    std::vector<std::string> List() const;

    int Count() const { return static_cast<int>(entries_.size()); }
    const std::vector<Entry>& Entries() const { return entries_; }
    // The grid row selected among the entry rows (0 when there are none:
    // the single empty row).
    int SelectedRow() const { return row_; }
    // The selected entry; -1 when there are none.
    int GetSelectedIndex() const { return entries_.empty() ? -1 : row_; }

    // Selects entry max(index, 0) (the last one at most); the fields take
    // its texts. Without entries nothing but the row changes.
    void SelectRow(int index);
    // A row picked in the grid: the fields take its texts.
    void ClickRow(int row) { SelectRow(row); }
    // A settings file chosen in the file dialog: the title is its name
    // without folder and extension, the file its full path.
    void ChooseFile(const std::string& path);

    bool CanAdd() const { return !file.empty(); }
    bool CanRemove() const { return GetSelectedIndex() >= 0; }
    bool CanClear() const { return !entries_.empty(); }
    bool CanUp() const { return GetSelectedIndex() > 0; }
    bool CanDown() const { return !entries_.empty() && GetSelectedIndex() < Count() - 1; }

    // Each does nothing when its Can... is false.
    // Appends the fields' texts as a new last entry and selects it.
    void Add();
    // Removes the selected entry; the fields keep their texts and the
    // selection stays on its row (on the last row when that was removed).
    void Remove();
    // Asks "Would you like to clear the list?"; Yes empties the list and
    // the fields. True when the list was cleared.
    bool Clear();
    // Swap the selected entry with its neighbour; the selection follows.
    void Up();
    void Down();

    std::string title;  // the Title field
    std::string file;   // the File field

private:
    std::vector<Entry> entries_;
    int row_ = 0;
};

class TEditSettingsForm final : public QDialog {
    Q_OBJECT
public:
    explicit TEditSettingsForm(QWidget* parent = nullptr);

    // Loads the editor from g_SettingsList and shows it.
    void FormShow();
    // Writes the grid's entries into g_SettingsList and accepts.
    void OkBtnClick();
    // Enables the tool bar actions from the editor's state.
    void UpdateActions();

    CSettingsListEditor editor;
    // The file picker of the Select action; returns "" when cancelled.
    // Replaceable (tests); the default shows the open-file dialog.
    std::function<std::string(QWidget* parent)> chooseSettingsFile;

    QTableWidget* SelectStringGrid;
    QLineEdit* TitleEdit;
    QLineEdit* FileEdit;
    QAction* SelectAction;
    QAction* AddAction;
    QAction* RemoveAction;
    QAction* DeleteAction;
    QAction* UpAction;
    QAction* DownAction;
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

private:
    void ShowEditor();  // grid and fields from `editor`
    void SelectActionExecute();
    void AddActionExecute();
    void RemoveActionExecute();
    void DeleteActionExecute();
    void UpActionExecute();
    void DownActionExecute();
};

// The dialogs made so far (null before their first use).
TAboutBox* AboutBoxInstance();
TRenameForm* RenameFormInstance();
TSelectSettingsForm* SelectSettingsFormInstance();
TEditSettingsForm* EditSettingsFormInstance();
