// The settings dialog: a page tree on the left and nine pages (settings
// files, the instrument, its frequency plan and configuration, run control,
// automatic file names, the monitor, document defaults and default traces).
// Every page follows the edit protocol of app/EditField.h: edited text
// fields turn pale yellow until applied (Enter or Apply) or reverted (Esc,
// or any later showing of the page); check boxes and lists apply their page
// at once. Whatever a page applied stays applied: there is no OK or Cancel.
//
// The page logic is in app/SettingsPages.h; this form copies its records to
// and from the controls. Made once (ShowSettingsDialog of app/Dialogs.h),
// kept until DestroySettingsDialog; shown application-modal without a
// nested event loop (show() returns at once), so its closing runs the
// work that follows it.
#pragma once

#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>

#include "app/SettingsPages.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class QTabBar;
class QTableWidget;
class QTimer;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class TEditFieldGroup;

// What the dialog needs from the main window. Unset members do nothing.
struct SSettingsDialogHooks {
    // Every open document's windows repainted with recalculation (after a
    // settings file was opened or the settings reset).
    std::function<void()> repaintAllDocuments;
    // The work once the dialog has closed, run once per showing whether the
    // Edit Settings command or the monitor window opened it: every open
    // document's frequencies updated and its windows repainted without
    // recalculation, the monitor refreshed with automatic sizing, the
    // control window updated.
    std::function<void()> afterEditSettings;
    // The file dialogs of the Settings page; "" when cancelled. By default
    // Qt's file dialogs ("Save Settings" / "Open Settings", *.oss).
    std::function<std::string(QWidget* parent, bool save)> chooseSettingsFile;
    // The settings-list editor; by default ShowEditSettingsList.
    std::function<void(QWidget* parent)> editSettingsList;
};
void SetSettingsDialogHooks(SSettingsDialogHooks hooks);

// The monitor window's settings command: the dialog on its Monitor page.
void ShowSettingsDialogOnMonitorPage(QWidget* parent);

class TSettingsForm;
// The dialog once made, else null.
TSettingsForm* SettingsForm();

class TSettingsForm final : public QDialog {
    Q_OBJECT
public:
    explicit TSettingsForm(QWidget* parent = nullptr);
    ~TSettingsForm() override;

    // ---- page dispatch ------------------------------------------------------
    // The page shown last (kept between showings); none before the first
    // selection.
    std::optional<ESettingsPage> curPage() const { return curPage_; }
    // Names the page the next showing opens on (the monitor window's way).
    void SetCurPage(ESettingsPage page) { curPage_ = page; }
    // Selects a page in the tree (as a click on its node does).
    void SelectPage(ESettingsPage page);
    void ShowPage();
    bool ApplyPage();
    void ShowAllPages();
    // True while a Show function writes the controls.
    bool updating() const;

    // The work of showing: every page filled from the settings, the current
    // page selected, the clock started. ShowSettingsDialog runs it when the
    // dialog comes up; tests may call it on an unshown form.
    void FormShow();
    // Closing: the clock stops; nothing is applied.
    void FormClose();

    // The pages, one pair each.
    void ShowSettingsPage();
    bool ApplySettingsPage();
    void ShowPVQPage();
    bool ApplyPVQPage();
    void ShowFreqPage();
    bool ApplyFreqPage();
    void ShowConfigPage();
    bool ApplyConfigPage();
    void ShowRunPage();
    bool ApplyRunPage();
    void ShowMonitorPage();
    bool ApplyMonitorPage();
    void ShowDocumentPage();
    bool ApplyDocumentPage();
    void ShowTracesPage();
    bool ApplyTracesPage();
    void ShowAutosavePage();
    bool ApplyAutosavePage();

    // Follows a change of the connection state made elsewhere.
    void UpdateConnection();
    // The Add, Remove and Delete-all actions of the frequency page.
    void UpdateFreqActions();


    // ---- controls (named as the objectName of each) -----------------------
    QTreeWidget* SettingsTreeView;
    QLabel* SettingsCategoryPanel;
    QStackedWidget* SettingsPageControl;
    QPushButton* ApplyBtn;
    QPushButton* CloseBtn;

    // Settings
    QPushButton* SaveBtn;
    QPushButton* LoadBtn;
    QPushButton* ResetBtn;
    QRadioButton* StartupDefaultRadio;
    QRadioButton* StartupListRadio;
    QLineEdit* StartupDefaultEdit;
    QPushButton* StartupEditBtn;

    // PVQ
    QComboBox* IPComboBox;
    QLineEdit* TimeOutEdit;
    QPushButton* ConnectBtn;
    QPushButton* DisconnectBtn;
    QPushButton* PVQInfoBtn;
    QPushButton* PVQDefaultBtn;
    QPushButton* PVQWriteBtn;
    QPushButton* PVQReadBtn;
    QPushButton* PVQTimeBtn;
    QLineEdit* SystemTimeEdit;
    QPlainTextEdit* InfoMemo;
    QToolButton* CopyLogBtn;
    QToolButton* ClearLogBtn;
    QTimer* SystemTimeTimer;

    // Frequencies
    QComboBox* FreqFundComboBox;
    QAction* FreqAddAction;
    QAction* FreqRemoveAction;
    QAction* FreqDeleAction;
    QLabel* NoFundamentalsLabel;
    QTabBar* FreqTabControl;
    QWidget* FreqDetails;
    QCheckBox* FreqHCheckBox[5];
    QComboBox* FreqIMFComboBox;
    QRadioButton* FreqIMPRadioButton[3];
    QComboBox* FreqMMComboBox;
    QComboBox* FreqFTComboBox;
    QComboBox* FreqDFComboBox;
    QComboBox* FreqDFLowComboBox;
    QLineEdit* FreqVNLEdit;
    QLineEdit* FreqCNLEdit;
    QTableWidget* FreqStringGrid;

    // Configuration
    QCheckBox* AttControlCheckBox;
    QComboBox* AttVdBComboBox;
    QComboBox* AttIdBComboBox;
    QComboBox* AttDelayComboBox;
    QCheckBox* AvgControlCheckBox;
    QComboBox* AvgSizeComboBox;
    QLineEdit* DataUpdateRateEdit;

    // AutoRun
    QLineEdit* RunUpdateRateEdit;
    QComboBox* RunStartDocComboBox;
    QComboBox* RunFreqComboBox;
    QCheckBox* RunThrVCheckBox;
    QLineEdit* RunThrVEdit;
    QCheckBox* RunThrICheckBox;
    QLineEdit* RunThrIEdit;
    QCheckBox* RunThrPCheckBox;
    QLineEdit* RunThrPEdit;
    QCheckBox* RunPauseCheckBox;
    QLineEdit* RunPauseEdit;
    QCheckBox* RunStopCheckBox;
    QLineEdit* RunStopEdit;
    QCheckBox* RunStopStartCheckBox;
    QCheckBox* RunMaxTimeCheckBox;
    QLineEdit* RunMaxTimeMEdit;
    QLineEdit* RunMaxTimeSEdit;
    QCheckBox* RunMaxTimeStartCheckBox;
    QCheckBox* RunAutoSaveCheckBox;
    QCheckBox* RunCloseCheckBox;

    // Monitor
    QCheckBox* MonitorHideCheckBox;
    QComboBox* MonitorDigitsComboBox;
    QListWidget* MonitorCheckListBox;

    // Document
    QLineEdit* ToolEdit;
    QLineEdit* OperatorEdit;
    QLineEdit* BatchEdit;
    QLineEdit* RecipeEdit;
    QLineEdit* RunEdit;
    QLineEdit* Z0ReEdit;
    QLineEdit* Z0ImEdit;

    // Traces
    QComboBox* TracesRunComboBox;
    QListWidget* TracesRunCheckListBox;
    QComboBox* TracesSmithComboBox;
    QListWidget* TracesTableCheckListBox;

    // AutoSave
    QLineEdit* ASPathEdit;
    QCheckBox* ASToolCheckBox;
    QCheckBox* ASOperatorCheckBox;
    QCheckBox* ASRecipeCheckBox;
    QCheckBox* ASBatchCheckBox;
    QCheckBox* ASDateCheckBox;
    QCheckBox* ASTimeCheckBox;
    QCheckBox* ASRunCheckBox;
    QComboBox* ASDelimiterComboBox;
    QLineEdit* ASNameEdit;

    // The edit protocol of every text field.
    TEditFieldGroup* Fields() const { return fields_; }

    // ---- handlers (public so that tests can run them as the controls do) ----
    void ConnectBtnClick();
    void DisconnectBtnClick();
    void PVQInfoBtnClick();
    void PVQReadBtnClick();
    void PVQWriteBtnClick();
    void PVQDefaultBtnClick();
    void PVQTimeBtnClick();
    void SystemTimeTimerTimer();
    void ClearLogBtnClick();
    void CopyLogBtnClick();
    void SaveLabelClick();
    void LoadLabelClick();
    void ResetLabelClick();
    void StartupRadioGroupClick(int index);
    void StartupEditBtnClick();
    void FreqChanged();
    void FreqTabControlChange(int index);
    void FreqIMFComboBoxChange(int position);
    void FreqIMPRadioButtonClick();
    void FreqStringGridSelectCell(int row);
    void FreqAddActionExecute();
    void FreqRemoveActionExecute();
    void FreqDeleActionExecute();
    void ConfigChanged();
    void RunChanged();
    void MonitorChanged();
    void TracesChanged();
    void AutosaveChanged();

protected:
    void done(int result) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildTree();
    QWidget* BuildSettingsPage();
    QWidget* BuildPVQPage();
    QWidget* BuildFreqPage();
    QWidget* BuildConfigPage();
    QWidget* BuildRunPage();
    QWidget* BuildAutosavePage();
    QWidget* BuildMonitorPage();
    QWidget* BuildDocumentPage();
    QWidget* BuildTracesPage();
    void FillQuantityLists();
    void SettingsTreeViewChange(QTreeWidgetItem* item);
    void ShowLog();
    void SetEdit(QLineEdit* edit, const std::string& text);
    void SetEdit(QLineEdit* edit, const std::string& text, bool enabled, bool faded);
    void WriteFreqControls();
    void ReadFreqControls();
    void ReadRunControls();
    // Runs a handler: an exception is shown in a warning box and goes no
    // further.
    void Guard(const std::function<void()>& body);

    std::optional<ESettingsPage> curPage_;
    TEditFieldGroup* fields_ = nullptr;
    QTreeWidgetItem* nodes_[kSettingsPageCount] = {};
    int updating_ = 0;

    SSettingsPage settingsPage_;
    SPVQPage pvqPage_;
    SFreqPage freqPage_;
    SConfigPage configPage_;
    SRunPage runPage_;
    SMonitorPage monitorPage_;
    SDocumentPage documentPage_;
    STracesPage tracesPage_;
    SAutoSavePage autosavePage_;
};
