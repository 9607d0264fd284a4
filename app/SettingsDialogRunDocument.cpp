// The settings dialog's run and document pages: run control, automatic
// file names, the monitor, document defaults and default traces.
#include "app/SettingsDialog.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/SettingsDialogWidgets.h"

using namespace settingsui;

// ---------------------------------------------------------------------------
// "AutoRun"
// ---------------------------------------------------------------------------

QWidget* TSettingsForm::BuildRunPage()
{
    // Builds the AutoRun page: update rate and start action at the top, a thresholds group with a
    // frequency list, three value thresholds and pause and stop timers, then the maximum run time,
    // AutoSave and close options.
    auto* page = new QWidget;
    page->setObjectName("RunTabSheet");
    RunUpdateRateEdit = Edit("RunUpdateRateEdit", page);
    // The index picked here is the value ::ApplyRunPage stores as g_StartDoc.
    RunStartDocComboBox = List("RunStartDocComboBox", kStartDocItems, page);
    auto* thresholds = new QGroupBox(" Thresholds ", page);
    // Starts with only "All"; ShowRunPage refills it with one item per fundamental, so index 0 is
    // "All" and index k the k-th fundamental.
    RunFreqComboBox = List("RunFreqComboBox", {"All"}, thresholds);
    RunThrVCheckBox = Check("RunThrVCheckBox", "Voltage", thresholds);
    RunThrVEdit = Edit("RunThrVEdit", thresholds);
    RunThrICheckBox = Check("RunThrICheckBox", "Current", thresholds);
    RunThrIEdit = Edit("RunThrIEdit", thresholds);
    RunThrPCheckBox = Check("RunThrPCheckBox", "P del", thresholds);
    RunThrPEdit = Edit("RunThrPEdit", thresholds);
    RunPauseCheckBox = Check("RunPauseCheckBox", "Pause after", thresholds);
    RunPauseEdit = Edit("RunPauseEdit", thresholds);
    RunStopCheckBox = Check("RunStopCheckBox", "Stop after", thresholds);
    RunStopEdit = Edit("RunStopEdit", thresholds);
    // Enabled by ShowRunPage only while the stop timer is in use.
    RunStopStartCheckBox = Check("RunStopStartCheckBox", "then start new document", thresholds);
    RunMaxTimeCheckBox = Check("RunMaxTimeCheckBox", "Stop after", page);
    RunMaxTimeMEdit = Edit("RunMaxTimeMEdit", page);
    RunMaxTimeSEdit = Edit("RunMaxTimeSEdit", page);
    RunMaxTimeStartCheckBox = Check("RunMaxTimeStartCheckBox", "then start new document", page);
    RunAutoSaveCheckBox = Check("RunAutoSaveCheckBox", "AutoSave when stopped", page);
    RunCloseCheckBox = Check("RunCloseCheckBox", "Close document when stopped and AutoSaved", page);

    // Threshold rows hold the check box in column 0, the value in 1 and its unit in 2; the pause
    // text spans two columns, while the stop row keeps column 3 for the start-new-document box.
    auto* t = new QGridLayout(thresholds);
    t->addWidget(new QLabel("Frequency, MHz", thresholds), 0, 0);
    t->addWidget(RunFreqComboBox, 0, 1);
    t->addWidget(RunThrVCheckBox, 1, 0);
    t->addWidget(RunThrVEdit, 1, 1);
    t->addWidget(new QLabel("V", thresholds), 1, 2);
    t->addWidget(RunThrICheckBox, 2, 0);
    t->addWidget(RunThrIEdit, 2, 1);
    t->addWidget(new QLabel("A", thresholds), 2, 2);
    t->addWidget(RunThrPCheckBox, 3, 0);
    t->addWidget(RunThrPEdit, 3, 1);
    t->addWidget(new QLabel("W", thresholds), 3, 2);
    t->addWidget(RunPauseCheckBox, 4, 0);
    t->addWidget(RunPauseEdit, 4, 1);
    t->addWidget(new QLabel("s  below thresholds, then start new data set", thresholds), 4, 2, 1, 2);
    t->addWidget(RunStopCheckBox, 5, 0);
    t->addWidget(RunStopEdit, 5, 1);
    t->addWidget(new QLabel("s  below thresholds, ", thresholds), 5, 2);
    t->addWidget(RunStopStartCheckBox, 5, 3);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel("Update rate:", page), 0, 0);
    top->addWidget(RunUpdateRateEdit, 0, 1);
    top->addWidget(new QLabel("ms", page), 0, 2);
    top->addWidget(new QLabel("On start:", page), 1, 0);
    top->addWidget(RunStartDocComboBox, 1, 1, 1, 3);
    auto* maxTime = new QHBoxLayout;
    maxTime->addWidget(RunMaxTimeCheckBox);
    maxTime->addWidget(RunMaxTimeMEdit);
    maxTime->addWidget(new QLabel("min", page));
    maxTime->addWidget(RunMaxTimeSEdit);
    maxTime->addWidget(new QLabel("s  from start,", page));
    maxTime->addWidget(RunMaxTimeStartCheckBox);
    maxTime->addStretch(1);
    auto* v = new QVBoxLayout(page);
    v->addLayout(top);
    v->addWidget(thresholds);
    v->addLayout(maxTime);
    v->addWidget(RunAutoSaveCheckBox);
    v->addWidget(RunCloseCheckBox);
    v->addStretch(1);

    // The edits are only registered with fields_ and stored by ApplyRunPage; the check boxes and
    // lists below store and re-show the whole page at once.
    for (QLineEdit* e : {RunUpdateRateEdit, RunThrVEdit, RunThrIEdit, RunThrPEdit, RunPauseEdit, RunStopEdit,
                         RunMaxTimeMEdit, RunMaxTimeSEdit})
        fields_->AddEdit(e);
    for (QCheckBox* box : {RunThrVCheckBox, RunThrICheckBox, RunThrPCheckBox, RunPauseCheckBox, RunStopCheckBox,
                           RunStopStartCheckBox, RunMaxTimeCheckBox, RunMaxTimeStartCheckBox, RunAutoSaveCheckBox,
                           RunCloseCheckBox})
        connect(box, &QCheckBox::clicked, this, [this] { Guard([this] { RunChanged(); }); });
    for (QComboBox* list : {RunStartDocComboBox, RunFreqComboBox})
        connect(list, &QComboBox::activated, this, [this] { Guard([this] { RunChanged(); }); });
    return page;
}

// Fills runPage_ from the stored settings, then pushes it into the controls under a fill guard;
// the record also decides which controls are enabled, e.g. the frequency list only while some
// threshold is in use.
void TSettingsForm::ShowRunPage()
{
    TEditFillGuard fill(*fields_);
    SRunPage& p = runPage_;
    ::ShowRunPage(p);
    SetCombo(RunStartDocComboBox, p.startDoc);
    SetEdit(RunUpdateRateEdit, p.updateRate);
    {
        // The list is cleared and refilled with its signals blocked; the block ends at the closing
        // brace, before SetCombo picks the item.
        const QSignalBlocker block(RunFreqComboBox);
        RunFreqComboBox->clear();
        for (const std::string& item : p.freqItems)
            RunFreqComboBox->addItem(Q(item));
    }
    // freqIndex follows g_TriggerFund: 0 picks "All", 2 the second fundamental.
    SetCombo(RunFreqComboBox, p.freqIndex, p.freqEnabled);
    SetCheck(RunThrVCheckBox, p.thrV.use);
    SetEdit(RunThrVEdit, p.thrV.value, p.thrV.enabled, false);
    SetCheck(RunThrICheckBox, p.thrI.use);
    SetEdit(RunThrIEdit, p.thrI.value, p.thrI.enabled, false);
    SetCheck(RunThrPCheckBox, p.thrP.use);
    SetEdit(RunThrPEdit, p.thrP.value, p.thrP.enabled, false);
    SetCheck(RunPauseCheckBox, p.pause.use, p.pauseBoxEnabled);
    SetEdit(RunPauseEdit, p.pause.value, p.pause.enabled, false);
    SetCheck(RunStopCheckBox, p.stop.use, p.stopBoxEnabled);
    SetEdit(RunStopEdit, p.stop.value, p.stop.enabled, false);
    SetCheck(RunStopStartCheckBox, p.stopStart, p.stopStartEnabled);
    SetCheck(RunMaxTimeCheckBox, p.maxTimeUse);
    SetEdit(RunMaxTimeMEdit, p.maxMinutes, true, !p.maxTimeUse);
    SetEdit(RunMaxTimeSEdit, p.maxSeconds, true, !p.maxTimeUse);
    SetCheck(RunMaxTimeStartCheckBox, p.maxTimeStart, p.maxTimeStartEnabled);
    SetCheck(RunAutoSaveCheckBox, p.autoSave);
    SetCheck(RunCloseCheckBox, p.close, p.closeEnabled);
    ApplyBtn->setEnabled(false);
}

// Copies every control into runPage_ as it stands: numbers stay text and list indices may be -1;
// parsing and range checks are left to ::ApplyRunPage.
void TSettingsForm::ReadRunControls()
{
    SRunPage& p = runPage_;
    p.updateRate = B(RunUpdateRateEdit->text());
    p.startDoc = RunStartDocComboBox->currentIndex();
    p.freqIndex = RunFreqComboBox->currentIndex();
    p.thrV.use = RunThrVCheckBox->isChecked();
    p.thrV.value = B(RunThrVEdit->text());
    p.thrI.use = RunThrICheckBox->isChecked();
    p.thrI.value = B(RunThrIEdit->text());
    p.thrP.use = RunThrPCheckBox->isChecked();
    p.thrP.value = B(RunThrPEdit->text());
    p.pause.use = RunPauseCheckBox->isChecked();
    p.pause.value = B(RunPauseEdit->text());
    p.stop.use = RunStopCheckBox->isChecked();
    p.stop.value = B(RunStopEdit->text());
    p.stopStart = RunStopStartCheckBox->isChecked();
    p.maxTimeUse = RunMaxTimeCheckBox->isChecked();
    p.maxMinutes = B(RunMaxTimeMEdit->text());
    p.maxSeconds = B(RunMaxTimeSEdit->text());
    p.maxTimeStart = RunMaxTimeStartCheckBox->isChecked();
    p.autoSave = RunAutoSaveCheckBox->isChecked();
    p.close = RunCloseCheckBox->isChecked();
}

// Returns false at the first field that does not parse, with the fields before it already stored.
bool TSettingsForm::ApplyRunPage()
{
    ReadRunControls();
    return ::ApplyRunPage(runPage_);
}

// Skipped while updating() is true. Storing and re-showing lets one option change others:
// unchecking AutoSave clears "close" in the store, and the re-shown page disables
// RunCloseCheckBox.
void TSettingsForm::RunChanged()
{
    if (updating())
        return;
    ApplyRunPage();
    ShowRunPage();
}

// ---------------------------------------------------------------------------
// "AutoSave"
// ---------------------------------------------------------------------------

QWidget* TSettingsForm::BuildAutosavePage()
{
    // Builds the AutoSave page: the path, one check box per part the file name can hold, the
    // delimiter and a read-only example name.
    auto* page = new QWidget;
    page->setObjectName("AutosaveTabSheet");
    ASPathEdit = Edit("ASPathEdit", page);
    ASToolCheckBox = Check("ASToolCheckBox", "Tool", page);
    ASOperatorCheckBox = Check("ASOperatorCheckBox", "Operator", page);
    ASRecipeCheckBox = Check("ASRecipeCheckBox", "Recipe", page);
    ASBatchCheckBox = Check("ASBatchCheckBox", "Batch", page);
    ASDateCheckBox = Check("ASDateCheckBox", "Date", page);
    ASTimeCheckBox = Check("ASTimeCheckBox", "Time", page);
    ASRunCheckBox = Check("ASRunCheckBox", "Run", page);
    // Index 0 is "Space" and 1 "Underscore"; any non-zero stored delimiter shows as 1.
    ASDelimiterComboBox = List("ASDelimiterComboBox", {"Space", "Underscore"}, page);
    ASNameEdit = Edit("ASNameEdit", page);
    // Read-only: ShowAutosavePage refills it from MakeAutoSaveFileName whenever the page is shown.
    ASNameEdit->setReadOnly(true);

    auto* boxes = new QHBoxLayout;
    for (QCheckBox* box : {ASToolCheckBox, ASOperatorCheckBox, ASRecipeCheckBox, ASBatchCheckBox, ASDateCheckBox,
                           ASTimeCheckBox, ASRunCheckBox})
        boxes->addWidget(box);
    boxes->addStretch(1);
    auto* form = new QFormLayout(page);
    form->addRow("Path:", ASPathEdit);
    form->addRow(boxes);
    form->addRow("Delimiter:", ASDelimiterComboBox);
    form->addRow("File name example:", ASNameEdit);

    fields_->AddEdit(ASPathEdit);
    fields_->AddEdit(ASNameEdit);
    // These apply at once so the example follows each choice; the path is stored only through
    // ApplyAutosavePage.
    for (QCheckBox* box : {ASToolCheckBox, ASOperatorCheckBox, ASRecipeCheckBox, ASBatchCheckBox, ASDateCheckBox,
                           ASTimeCheckBox, ASRunCheckBox})
        connect(box, &QCheckBox::clicked, this, [this] { Guard([this] { AutosaveChanged(); }); });
    connect(ASDelimiterComboBox, &QComboBox::activated, this, [this] { Guard([this] { AutosaveChanged(); }); });
    return page;
}

// Fills autosavePage_, including the example name built from the stored settings, and pushes it
// into the controls under a fill guard.
void TSettingsForm::ShowAutosavePage()
{
    TEditFillGuard fill(*fields_);
    SAutoSavePage& p = autosavePage_;
    ::ShowAutosavePage(p);
    SetEdit(ASPathEdit, p.path);
    SetCheck(ASToolCheckBox, p.tool);
    SetCheck(ASOperatorCheckBox, p.operatorName);
    SetCheck(ASRecipeCheckBox, p.recipe);
    SetCheck(ASBatchCheckBox, p.batch);
    SetCheck(ASDateCheckBox, p.date);
    SetCheck(ASTimeCheckBox, p.time);
    SetCheck(ASRunCheckBox, p.run);
    SetCombo(ASDelimiterComboBox, p.delimiter);
    SetEdit(ASNameEdit, p.example);
    ApplyBtn->setEnabled(false);
}

// The example is never read back; a delimiter index of -1 leaves the stored one.
bool TSettingsForm::ApplyAutosavePage()
{
    SAutoSavePage& p = autosavePage_;
    p.path = B(ASPathEdit->text());
    p.tool = ASToolCheckBox->isChecked();
    p.operatorName = ASOperatorCheckBox->isChecked();
    p.recipe = ASRecipeCheckBox->isChecked();
    p.batch = ASBatchCheckBox->isChecked();
    p.date = ASDateCheckBox->isChecked();
    p.time = ASTimeCheckBox->isChecked();
    p.run = ASRunCheckBox->isChecked();
    p.delimiter = ASDelimiterComboBox->currentIndex();
    return ::ApplyAutosavePage(p);
}

// Storing before re-showing makes the example name reflect the choice just made, as it is built
// from the stored settings.
void TSettingsForm::AutosaveChanged()
{
    if (updating())
        return;
    ApplyAutosavePage();
    ShowAutosavePage();
}

// ---------------------------------------------------------------------------
// "Monitor", "Document", "Traces"
// ---------------------------------------------------------------------------

QWidget* TSettingsForm::BuildMonitorPage()
{
    // The digits list holds "3" to "8", so its index is digits minus 3; the parameter list stays
    // empty until FillQuantityLists fills it.
    auto* page = new QWidget;
    page->setObjectName("MonitorTabSheet");
    MonitorHideCheckBox = Check("MonitorHideCheckBox", "Hide Monitor window when not running", page);
    MonitorDigitsComboBox = List("MonitorDigitsComboBox", {"3", "4", "5", "6", "7", "8"}, page);
    MonitorCheckListBox = CheckList("MonitorCheckListBox", page);
    auto* form = new QFormLayout(page);
    form->addRow(MonitorHideCheckBox);
    form->addRow("Digits:", MonitorDigitsComboBox);
    form->addRow("Parameters:", MonitorCheckListBox);

    connect(MonitorHideCheckBox, &QCheckBox::clicked, this, [this] { Guard([this] { MonitorChanged(); }); });
    connect(MonitorDigitsComboBox, &QComboBox::activated, this, [this] { Guard([this] { MonitorChanged(); }); });
    // itemChanged also fires when an item's check box is toggled; SetFlags blocks the list's
    // signals, so filling the page does not call MonitorChanged.
    connect(MonitorCheckListBox, &QListWidget::itemChanged, this, [this] { Guard([this] { MonitorChanged(); }); });
    return page;
}

// Builds the document defaults page; Re(Z0) is editable, while Im(Z0) is fixed at "0", disabled,
// and never read back.
QWidget* TSettingsForm::BuildDocumentPage()
{
    auto* page = new QWidget;
    page->setObjectName("DocumentTabSheet");
    ToolEdit = Edit("ToolEdit", page);
    OperatorEdit = Edit("OperatorEdit", page);
    BatchEdit = Edit("BatchEdit", page);
    RecipeEdit = Edit("RecipeEdit", page);
    RunEdit = Edit("RunEdit", page);
    Z0ReEdit = Edit("Z0ReEdit", page);
    Z0ImEdit = Edit("Z0ImEdit", page);
    Z0ImEdit->setText("0");
    Z0ImEdit->setEnabled(false);
    TEditFieldGroup::MarkClean(Z0ImEdit, true);
    auto* form = new QFormLayout(page);
    form->addRow("Tool:", ToolEdit);
    form->addRow("Operator:", OperatorEdit);
    form->addRow("Batch:", BatchEdit);
    form->addRow("Recipe:", RecipeEdit);
    form->addRow("Run:", RunEdit);
    form->addRow("Re (Z0):", Z0ReEdit);
    form->addRow("Im (Z0):", Z0ImEdit);
    // All edits are registered with fields_ and nothing is connected here, so this page is stored
    // only through ApplyDocumentPage.
    for (QLineEdit* e : {Z0ReEdit, Z0ImEdit, ToolEdit, OperatorEdit, BatchEdit, RecipeEdit, RunEdit})
        fields_->AddEdit(e);
    return page;
}

// Builds three tabs for a new window's default traces: a frequency choice and quantity list for
// Run, a frequency choice for Smith Chart, a quantity list for Table.
QWidget* TSettingsForm::BuildTracesPage()
{
    auto* page = new QWidget;
    page->setObjectName("TracesTabSheet");
    auto* tabs = new QTabWidget(page);
    tabs->setObjectName("TracesPageControl");
    auto* run = new QWidget;
    // Index 0 is "Fundamentals only" and 1 "All frequencies", the values ApplyTracesPage stores.
    TracesRunComboBox = List("TracesRunComboBox", kTraceFreqItems, run);
    TracesRunCheckListBox = CheckList("TracesRunCheckListBox", run);
    auto* runLayout = new QVBoxLayout(run);
    runLayout->addWidget(TracesRunComboBox);
    runLayout->addWidget(TracesRunCheckListBox, 1);
    auto* smith = new QWidget;
    TracesSmithComboBox = List("TracesSmithComboBox", kTraceFreqItems, smith);
    auto* smithLayout = new QVBoxLayout(smith);
    smithLayout->addWidget(TracesSmithComboBox);
    smithLayout->addStretch(1);
    auto* table = new QWidget;
    TracesTableCheckListBox = CheckList("TracesTableCheckListBox", table);
    auto* tableLayout = new QVBoxLayout(table);
    tableLayout->addWidget(TracesTableCheckListBox, 1);
    tabs->addTab(run, "Run");
    tabs->addTab(smith, "Smith Chart");
    tabs->addTab(table, "Table");
    auto* v = new QVBoxLayout(page);
    v->addWidget(new QLabel("Default traces for new window", page));
    v->addWidget(tabs, 1);

    for (QComboBox* list : {TracesRunComboBox, TracesSmithComboBox})
        connect(list, &QComboBox::activated, this, [this] { Guard([this] { TracesChanged(); }); });
    for (QListWidget* list : {TracesRunCheckListBox, TracesTableCheckListBox})
        connect(list, &QListWidget::itemChanged, this, [this] { Guard([this] { TracesChanged(); }); });
    return page;
}

// Puts one unchecked, user-checkable item per quantity into each of the three lists, so row q is
// quantity q, the order SetFlags and Flags rely on. It has to run before the monitor and traces
// pages are shown: on an empty list SetFlags sets nothing and Flags returns all false.
void TSettingsForm::FillQuantityLists()
{
    for (QListWidget* list : {MonitorCheckListBox, TracesRunCheckListBox, TracesTableCheckListBox}) {
        // Blocked so clearing and adding items does not reach MonitorChanged or TracesChanged.
        const QSignalBlocker block(list);
        list->clear();
        for (int q = 0; q < kQuantityCount; ++q) {
            auto* item = new QListWidgetItem(Q(QuantityName(q)), list);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            item->setCheckState(Qt::Unchecked);
        }
    }
}

// A stored digits value outside 3 to 8 gives index -1, which SetCombo shows as no selection.
void TSettingsForm::ShowMonitorPage()
{
    TEditFillGuard fill(*fields_);
    ::ShowMonitorPage(monitorPage_);
    SetCheck(MonitorHideCheckBox, monitorPage_.hide);
    SetCombo(MonitorDigitsComboBox, monitorPage_.digitsIndex);
    SetFlags(MonitorCheckListBox, monitorPage_.par);
    ApplyBtn->setEnabled(false);
}

// ::ApplyMonitorPage turns a missing or out-of-range digits choice into 6 and refreshes the
// monitor.
bool TSettingsForm::ApplyMonitorPage()
{
    monitorPage_.hide = MonitorHideCheckBox->isChecked();
    monitorPage_.digitsIndex = MonitorDigitsComboBox->currentIndex();
    monitorPage_.par = Flags(MonitorCheckListBox);
    return ::ApplyMonitorPage(monitorPage_);
}

// Re-showing after storing displays the digits actually kept, e.g. 6 after a list with no
// selection.
void TSettingsForm::MonitorChanged()
{
    if (updating())
        return;
    ApplyMonitorPage();
    ShowMonitorPage();
}

// Z0ImEdit is not set here; it keeps the "0" it got when the page was built.
void TSettingsForm::ShowDocumentPage()
{
    TEditFillGuard fill(*fields_);
    ::ShowDocumentPage(documentPage_);
    SetEdit(Z0ReEdit, documentPage_.z0Re);
    SetEdit(ToolEdit, documentPage_.tool);
    SetEdit(OperatorEdit, documentPage_.operatorName);
    SetEdit(RecipeEdit, documentPage_.recipe);
    SetEdit(BatchEdit, documentPage_.batch);
    SetEdit(RunEdit, documentPage_.run);
    ApplyBtn->setEnabled(false);
}

// Copies the texts unparsed; ::ApplyDocumentPage rejects a Re(Z0) or run that does not parse or is
// not above 0.
bool TSettingsForm::ApplyDocumentPage()
{
    SDocumentPage& p = documentPage_;
    p.z0Re = B(Z0ReEdit->text());
    p.tool = B(ToolEdit->text());
    p.operatorName = B(OperatorEdit->text());
    p.recipe = B(RecipeEdit->text());
    p.batch = B(BatchEdit->text());
    p.run = B(RunEdit->text());
    return ::ApplyDocumentPage(p);
}

// Any non-zero stored frequency choice shows as "All frequencies".
void TSettingsForm::ShowTracesPage()
{
    TEditFillGuard fill(*fields_);
    ::ShowTracesPage(tracesPage_);
    SetCombo(TracesRunComboBox, tracesPage_.runAllFreqs);
    SetFlags(TracesRunCheckListBox, tracesPage_.runPar);
    SetCombo(TracesSmithComboBox, tracesPage_.smithAllFreqs);
    SetFlags(TracesTableCheckListBox, tracesPage_.tablePar);
    ApplyBtn->setEnabled(false);
}

// A -1 index from a list with no selection leaves the stored choice unchanged.
bool TSettingsForm::ApplyTracesPage()
{
    tracesPage_.runAllFreqs = TracesRunComboBox->currentIndex();
    tracesPage_.runPar = Flags(TracesRunCheckListBox);
    tracesPage_.smithAllFreqs = TracesSmithComboBox->currentIndex();
    tracesPage_.tablePar = Flags(TracesTableCheckListBox);
    return ::ApplyTracesPage(tracesPage_);
}

// Same store-then-show as the other pages; the quantity check states come back from what was
// stored.
void TSettingsForm::TracesChanged()
{
    if (updating())
        return;
    ApplyTracesPage();
    ShowTracesPage();
}
