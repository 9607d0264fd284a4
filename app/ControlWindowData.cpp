// The control window's Data and Table pages: the document's data sets and
// their frequencies, and the active table's columns, data set and
// frequency.
#include "app/ControlWindow.h"

#include <QAction>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/ControlWindowWidgets.h"
#include "app/DataSetList.h"
#include "app/SmallDialogs.h"
#include "data/DataSets.h"
#include "data/Freqs.h"
#include "data/Quantities.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "foundation/Messages.h"
#include "instrument/RunThread.h"
#include "platform/Seams.h"
#include "views/RunWin.h"
#include "views/TableWin.h"

using ControlUi::AddItem;
using ControlUi::HasSelection;
using ControlUi::MakeAction;
using ControlUi::MakeList;
using ControlUi::MakeToolBar;
using ControlUi::SelectedRows;

void TViewControlForm::BuildDataPage()
{
    DataTabSheet = new QWidget;
    DataTabSheet->setObjectName("DataTabSheet");
    auto* layout = new QVBoxLayout(DataTabSheet);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* bar = MakeToolBar(DataTabSheet, "DataToolBar");
    RemoveDataAction = MakeAction(this, "RemoveDataAction", EToolIcon::Remove, "Remove", "Remove selected data");
    DeleteDataAction = MakeAction(this, "DeleteDataAction", EToolIcon::DeleteAll, "Delete", "Delete all data");
    CopyDataAction = MakeAction(this, "CopyDataAction", EToolIcon::Copy, "Copy", "Copy selected data");
    PasteDataAction = MakeAction(this, "PasteDataAction", EToolIcon::Paste, "Paste", "Paste data");
    RenameDataAction = MakeAction(this, "RenameDataAction", EToolIcon::Rename, "Rename", "Rename selected data");
    DataUpAction = MakeAction(this, "DataUpAction", EToolIcon::MoveUp, "Up", "Move selected up");
    DataDownAction = MakeAction(this, "DataDownAction", EToolIcon::MoveDown, "Down", "Move selected down");
    bar->addAction(RemoveDataAction);
    bar->addAction(DeleteDataAction);
    bar->addSeparator();
    bar->addAction(CopyDataAction);
    bar->addAction(PasteDataAction);
    bar->addAction(RenameDataAction);
    bar->addSeparator();
    bar->addAction(DataUpAction);
    bar->addAction(DataDownAction);
    layout->addWidget(bar);

    auto* split = new QSplitter(Qt::Horizontal, DataTabSheet);
    DataListBox = new TDataSetList(split, true, "DataListBox",
                                   [] { return g_ActiveDoc ? g_ActiveDoc->dataSets.get() : nullptr; });
    DataFreqListBox = MakeList(split, true, "DataFreqListBox");
    split->addWidget(DataListBox);
    split->addWidget(DataFreqListBox);
    split->setSizes({162, 100});
    layout->addWidget(split, 1);

    auto bind = [this](QAction* a, void (TViewControlForm::*fn)()) {
        connect(a, &QAction::triggered, this, [this, fn] { Command([this, fn] { (this->*fn)(); }); });
    };
    bind(RemoveDataAction, &TViewControlForm::RemoveDataActionExecute);
    bind(DeleteDataAction, &TViewControlForm::DeleteDataActionExecute);
    bind(CopyDataAction, &TViewControlForm::CopyDataActionExecute);
    bind(PasteDataAction, &TViewControlForm::PasteDataActionExecute);
    bind(RenameDataAction, &TViewControlForm::RenameDataActionExecute);
    bind(DataUpAction, &TViewControlForm::DataUpActionExecute);
    bind(DataDownAction, &TViewControlForm::DataDownActionExecute);
    connect(DataListBox->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { Command([this] { DataListBoxClick(); }); });
    connect(DataFreqListBox, &QListWidget::itemSelectionChanged, this,
            [this] { Command([this] { UpdateDataHints(); }); });
}

void TViewControlForm::BuildTablePage()
{
    TableTabSheet = new QWidget;
    TableTabSheet->setObjectName("TableTabSheet");
    auto* layout = new QVBoxLayout(TableTabSheet);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* bar = MakeToolBar(TableTabSheet, "TableToolBar");
    TableToClipboardAction =
        MakeAction(this, "TableToClipboardAction", EToolIcon::Copy, "Copy", "Copy table to clipboard");
    TableFontUpAction = MakeAction(this, "TableFontUpAction", EToolIcon::FontUp, "A+", "Increase font size");
    TableFontDownAction = MakeAction(this, "TableFontDownAction", EToolIcon::FontDown, "A-", "Decrease font size");
    bar->addAction(TableToClipboardAction);
    bar->addSeparator();
    bar->addAction(TableFontUpAction);
    bar->addAction(TableFontDownAction);
    layout->addWidget(bar);

    auto* row = new QHBoxLayout;
    TableCheckListBox = MakeList(TableTabSheet, false, "TableCheckListBox");
    TableCheckListBox->setSelectionMode(QAbstractItemView::NoSelection);
    for (int q = 0; q < kQuantityCount; ++q) {
        QListWidgetItem* item = AddItem(TableCheckListBox, QuantityName(q));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // As wide as its names with their check boxes; the window's height
    // shows all twelve.
    TableCheckListBox->setFixedWidth(ControlUi::ListContentWidth(TableCheckListBox, 0, 1 << 20));
    TableCheckListBox->setMinimumHeight(kQuantityCount * ControlUi::kItemHeight + 2 * TableCheckListBox->frameWidth());
    TableListBox = new TDataSetList(TableTabSheet, false, "TableListBox", [this]() -> const CDataSets* {
        const TTableWinForm* table = ActiveTableForm();
        return table ? table->doc->dataSets.get() : nullptr;
    });
    TableListBox->setFixedWidth(109);
    TableFreqListBox = MakeList(TableTabSheet, false, "TableFreqListBox");
    row->addWidget(TableCheckListBox);
    row->addWidget(TableListBox);
    row->addWidget(TableFreqListBox, 1);
    layout->addLayout(row, 1);

    connect(TableToClipboardAction, &QAction::triggered, this,
            [this] { Command([this] { TableToClipboardActionExecute(); }); });
    connect(TableFontUpAction, &QAction::triggered, this, [this] { Command([this] { TableFontActionExecute(1); }); });
    connect(TableFontDownAction, &QAction::triggered, this,
            [this] { Command([this] { TableFontActionExecute(-1); }); });
    connect(TableCheckListBox, &QListWidget::itemChanged, this,
            [this] { Command([this] { TableCheckListBoxClickCheck(); }); });
    connect(TableListBox->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { Command([this] { TableListBoxClick(); }); });
    connect(TableFreqListBox, &QListWidget::currentRowChanged, this,
            [this] { Command([this] { TableFreqListBoxClick(); }); });
}

// ---------------------------------------------------------------------------
// Data page
// ---------------------------------------------------------------------------

void TViewControlForm::UpdateDataPage()
{
    // The Data tab is shown only while a document is active. The list is refilled with a predicate
    // that passes each data set's selected flag, so the flags, not the widget, hold the selection.
    // With no document the list is emptied.
    CDoc* doc = g_ActiveDoc;
    ShowPage(kPageData, doc != nullptr);
    if (const CDataSets* sets = doc ? doc->dataSets.get() : nullptr)
        DataListBox->Refill([sets](int i) { return sets->Get(i)->selected; });
    else
        DataListBox->Refill();
    UpdateDataFreqs();
    if (TRunWinForm* run = ActiveRunForm())
        run->RefreshCursorTable();
}

void TViewControlForm::UpdateDataFreqs()
{
    // Rebuilt from scratch each time. The frequency rows are positions into dataFreqs, so the list
    // and dataFreqs are refilled together for Copy and Remove to map rows to the right
    // frequencies.
    dataFreqs->Clear();
    if (g_ActiveDoc && g_ActiveDoc->dataSets)
        CollectSelectedFreqs(*g_ActiveDoc->dataSets, *dataFreqs);
    {
        // Blocked so that clearing and refilling do not fire itemSelectionChanged once per row.
        // The previous frequency selection is dropped, and the hints are updated once afterwards.
        const QSignalBlocker block(DataFreqListBox);
        DataFreqListBox->clear();
        for (const auto& f : dataFreqs->items)
            AddItem(DataFreqListBox, f->GetText());
    }
    UpdateDataHints();
}

void TViewControlForm::UpdateDataHints()
{
    // With any frequency row selected, Remove and Copy act on those frequencies of the selected
    // data sets; with none, they act on the whole selected data sets.
    const bool freqs = HasSelection(DataFreqListBox);
    const QString remove = freqs ? "Remove selected frequencies of selected data" : "Remove selected data";
    const QString copy = freqs ? "Copy selected frequencies of selected data" : "Copy selected data";
    RemoveDataAction->setToolTip(remove);
    RemoveDataAction->setStatusTip(remove);
    CopyDataAction->setToolTip(copy);
    CopyDataAction->setStatusTip(copy);
}

void TViewControlForm::DataListBoxClick()
{
    CDoc* doc = g_ActiveDoc;
    // The rows map to data sets by position, so a list that does not match the document's count is
    // ignored rather than selecting the wrong data sets.
    if (!doc || DataListBox->count() != doc->dataSets->Count())
        return;
    CDataSets& sets = *doc->dataSets;
    // All flags are cleared first, then each run of selected rows, first..last inclusive, sets its
    // flags. For example, rows 0, 1 and 4 give the runs (0,1) and (4,4). A row that Get does not
    // resolve is passed over.
    for (const auto& set : sets.sets)
        set->selected = false;
    DataListBox->ForEachSelectedRun([&sets](int first, int last) {
        for (int i = first; i <= last; ++i)
            if (CDataSet* set = sets.Get(i))
                set->selected = true;
    });
    UpdateDataFreqs();
    if (TRunWinForm* run = ActiveRunForm())
        run->RefreshCursorTable();
    doc->RepaintWindows(false);
}

void TViewControlForm::CopyDataActionExecute()
{
    CDoc* doc = g_ActiveDoc;
    // Nothing is done while g_Acquiring is set; the other data commands below keep the same guard.
    if (!doc || g_Acquiring)
        return;
    const std::vector<int> rows = SelectedRows(DataFreqListBox);
    if (rows.empty()) {
        doc->dataSets->CopySelectedToClipboard();
        return;
    }
    // With frequency rows chosen, they index dataFreqs, so a list out of step with dataFreqs ends
    // the copy.
    if (DataFreqListBox->count() != dataFreqs->Count())
        return;
    // Empty text when no selected data set holds a chosen frequency: the
    // clipboard ends empty.
    Clipboard().SetText(SelectedFreqsDataText(*doc->dataSets, *dataFreqs, rows));
}

void TViewControlForm::PasteDataActionExecute()
{
    CDoc* doc = g_ActiveDoc;
    if (!doc || g_Acquiring)
        return;
    // Refresh order after the paste: the list is refilled, windows are repainted, then the
    // document's frequencies are updated, and only then is the Traces page rebuilt with its
    // new-trace lists.
    doc->dataSets->PasteFromClipboard(true);
    UpdateDataPage();
    doc->RepaintWindows(false);
    doc->UpdateFreqs();
    // The new-trace list follows the document's frequencies.
    UpdateTracesPage(true);
    doc->SetModified();
}

void TViewControlForm::RemoveDataActionExecute()
{
    CDoc* doc = g_ActiveDoc;
    if (!doc || g_Acquiring)
        return;
    // Frequency rows selected: only those series are removed, and a data set left with none goes
    // too. No rows: the whole selected data sets are deleted.
    const std::vector<int> rows = SelectedRows(DataFreqListBox);
    if (!rows.empty()) {
        if (DataFreqListBox->count() != dataFreqs->Count())
            return;
        // The returned flag is not used; the page is refreshed and the document marked modified
        // either way.
        RemoveSelectedFreqs(*doc->dataSets, *dataFreqs, rows);
    } else {
        doc->dataSets->DeleteSelected();
    }
    UpdateDataPage();
    // The frequencies first: they drop the traces of frequencies no longer
    // recorded, and the trace lists are then rebuilt from them.
    doc->UpdateFreqs();
    UpdateTracesPage(true);
    doc->RepaintWindows(false);
    doc->SetModified();
}

void TViewControlForm::DeleteDataActionExecute()
{
    CDoc* doc = g_ActiveDoc;
    if (!doc || g_Acquiring)
        return;
    if (!AskYesNo("", "Do you want to delete all data?"))
        return;
    if (g_ActiveDoc != doc || g_Acquiring)
        return;  // changed while the question was open
    // Every data set goes, selected or not; the refresh follows the same order as Remove,
    // frequencies before the trace lists.
    doc->dataSets->Clear();
    UpdateDataPage();
    doc->UpdateFreqs();
    UpdateTracesPage(true);
    doc->RepaintWindows(false);
    doc->SetModified();
}

void TViewControlForm::RenameDataActionExecute()
{
    CDoc* doc = g_ActiveDoc;
    if (!doc || g_Acquiring)
        return;
    // Only the one data set GetSelected returns is renamed; with none, nothing happens.
    CDataSet* set = doc->dataSets->GetSelected();
    if (!set)
        return;
    std::string label;
    // renameDialog may be unset (tests replace it); an unset dialog or a cancel ends the command.
    if (!renameDialog || !renameDialog("Data set:", set->name, set->GetCaption(), &label))
        return;
    // After the modal dialog the set pointer is trusted only if the same document is still active,
    // no acquisition runs and the set is still in its list.
    if (g_ActiveDoc != doc || g_Acquiring || doc->dataSets->IndexOf(set) < 0)
        return;
    // Only the label changes, trimmed; the name shown to the dialog stays as it was.
    set->label = TrimLabel(label);
    UpdateDataPage();
    doc->RepaintWindows(false);
    doc->SetModified();
}

void TViewControlForm::DataUpActionExecute()
{
    CDoc* doc = g_ActiveDoc;
    if (!doc || g_Acquiring || DataListBox->count() != doc->dataSets->Count())
        return;
    CDataSets* sets = doc->dataSets.get();
    // The selected predicate reads the data sets' own flags, which travel with them through Swap,
    // as MoveSelectedUp requires. Example: flags F T T F become T T F F.
    MoveSelectedUp(
        sets->Count(), [sets](int i) { return sets->Get(i)->selected; }, [sets](int a, int b) { sets->Swap(a, b); });
    UpdateDataPage();
    doc->SetModified();
    doc->RepaintWindows(false);
}

void TViewControlForm::DataDownActionExecute()
{
    CDoc* doc = g_ActiveDoc;
    if (!doc || g_Acquiring || DataListBox->count() != doc->dataSets->Count())
        return;
    CDataSets* sets = doc->dataSets.get();
    // Example: flags F T T F become F F T T; a run already at the bottom stays.
    MoveSelectedDown(
        sets->Count(), [sets](int i) { return sets->Get(i)->selected; }, [sets](int a, int b) { sets->Swap(a, b); });
    UpdateDataPage();
    doc->SetModified();
    doc->RepaintWindows(false);
}

// ---------------------------------------------------------------------------
// Table page
// ---------------------------------------------------------------------------

void TViewControlForm::UpdateTablePage()
{
    TTableWinForm* table = ActiveTableForm();
    // The Table tab is shown only while a table window is active; the rest is skipped without one.
    ShowPage(kPageTable, table != nullptr);
    if (!table)
        return;
    {
        const QSignalBlocker block(TableCheckListBox);
        // Bounded by both counts so a shorter list is never indexed past its end. The blocker
        // keeps itemChanged from writing half-filled states back into columnFlags.
        for (int q = 0; q < kQuantityCount && q < TableCheckListBox->count(); ++q)
            TableCheckListBox->item(q)->setCheckState(table->columnFlags[q] ? Qt::Checked : Qt::Unchecked);
    }
    {
        // The table names its data set by id, so its row is found again after reordering. An
        // unknown id gives row -1 and no selection. The selection model is blocked so
        // TableListBoxClick does not run.
        TableListBox->Refill();
        const CDataSets& sets = *table->doc->dataSets;
        const CDataSet* shown = sets.FindById(table->dataSetId);
        const int current = shown ? sets.IndexOf(shown) : -1;
        const QSignalBlocker block(TableListBox->selectionModel());
        TableListBox->setCurrentRow(current);
        if (current < 0)
            TableListBox->clearSelection();
    }
    UpdateTableFreqs();
}

void TViewControlForm::UpdateTableFreqs()
{
    TTableWinForm* table = ActiveTableForm();
    if (!table)
        return;
    const QSignalBlocker block(TableFreqListBox);
    TableFreqListBox->clear();
    const CDataSet* set = table->doc->dataSets->FindById(table->dataSetId);
    if (!set)
        return;
    for (const auto& data : set->items)
        AddItem(TableFreqListBox, data->freq->GetText());
    // The index is clamped and stored back into the table. For example, freqIndex 5 on a data set
    // with 3 series becomes 2; an empty data set gives -1 and no row selected.
    if (table->freqIndex >= set->Count())
        table->freqIndex = set->Count() - 1;
    TableFreqListBox->setCurrentRow(table->freqIndex);
    if (table->freqIndex < 0)
        TableFreqListBox->clearSelection();
}

void TViewControlForm::TableCheckListBoxClickCheck()
{
    TTableWinForm* table = ActiveTableForm();
    // Row q stands for quantity q, so the flags are taken only when the list has exactly
    // kQuantityCount rows.
    if (!table || TableCheckListBox->count() != kQuantityCount)
        return;
    for (int q = 0; q < kQuantityCount; ++q)
        table->columnFlags[q] = TableCheckListBox->item(q)->checkState() == Qt::Checked;
    table->Refresh();
}

void TViewControlForm::TableListBoxClick()
{
    TTableWinForm* table = ActiveTableForm();
    // Rows map to data sets by position, so a list out of step with the table's document is
    // ignored.
    if (!table || TableListBox->count() != table->doc->dataSets->Count())
        return;
    const CDataSet* set = table->doc->dataSets->Get(TableListBox->currentRow());
    if (!set)
        return;
    // Stored as the id, not the row, so it survives the Data page reordering the sets.
    table->dataSetId = set->id;
    // The frequency list is refilled first, which clamps freqIndex to the new data set before the
    // table redraws.
    UpdateTableFreqs();
    table->Refresh();
}

void TViewControlForm::TableFreqListBoxClick()
{
    TTableWinForm* table = ActiveTableForm();
    // Row -1 (an emptied list) is ignored, so freqIndex keeps its value.
    if (!table || TableFreqListBox->currentRow() < 0)
        return;
    table->freqIndex = TableFreqListBox->currentRow();
    table->Refresh();
}

void TViewControlForm::TableFontActionExecute(int tag)
{
    // tag is 1 from the A+ button and -1 from A-; without an active table window nothing happens.
    if (TTableWinForm* table = ActiveTableForm())
        table->StepFont(tag);
}

void TViewControlForm::TableToClipboardActionExecute()
{
    // The whole text the table window produces replaces the clipboard; without an active table
    // window nothing happens.
    if (TTableWinForm* table = ActiveTableForm())
        Clipboard().SetText(table->GetTableText());
}
