// The control window's Traces page: the traces of the active plot, new
// traces from the document's frequencies, their colours, names, widths
// and order.
#include "app/ControlWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QListWidget>
#include <QMenu>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/ControlWindowWidgets.h"
#include "app/SmallDialogs.h"
#include "data/Freqs.h"
#include "data/Quantities.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/Traces.h"
#include "foundation/Messages.h"
#include "platform/qt/ColorList.h"
#include "views/RunWin.h"
#include "views/SmithWin.h"

using ControlUi::AddItem;
using ControlUi::FitListSplit;
using ControlUi::MakeAction;
using ControlUi::MakeList;
using ControlUi::MakeToolBar;
using ControlUi::SelectedRows;

// Builds the Traces page: a tool bar with seven actions plus a line-width menu button, above a
// splitter of three lists (document frequencies, quantities, existing traces). A new trace is made
// from the rows selected in the first two lists.
void TViewControlForm::BuildTracesPage()
{
    TracesTabSheet = new QWidget;
    TracesTabSheet->setObjectName("TracesTabSheet");
    auto* layout = new QVBoxLayout(TracesTabSheet);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* bar = MakeToolBar(TracesTabSheet, "TracesToolBar");
    AddTraceAction = MakeAction(this, "AddTraceAction", EToolIcon::Add, "Add", "Add new traces");
    RemoveTraceAction = MakeAction(this, "RemoveTraceAction", EToolIcon::Remove, "Remove", "Remove selected traces");
    DeleteTracesAction = MakeAction(this, "DeleteTracesAction", EToolIcon::DeleteAll, "Delete", "Delete all traces");
    TraceColorAction = MakeAction(this, "TraceColorAction", EToolIcon::Color, "Color", "Set color of selected traces");
    RenameTraceAction = MakeAction(this, "RenameTraceAction", EToolIcon::Rename, "Rename", "Rename selected trace");
    TraceUpAction = MakeAction(this, "TraceUpAction", EToolIcon::MoveUp, "Up", "Move selected up");
    TracesDownAction = MakeAction(this, "TracesDownAction", EToolIcon::MoveDown, "Down", "Move selected down");

    LineWidthPopupMenu = new QMenu(this);
    LineWidthPopupMenu->setObjectName("LineWidthPopupMenu");
    auto* group = new QActionGroup(LineWidthPopupMenu);
    // ExclusiveOptional allows at most one checked width and also none at all.
    // LineWidthPopupMenuPopup relies on this when the selected traces share no width.
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (int w = 1; w <= 8; ++w) {
        QAction* item = LineWidthPopupMenu->addAction(QString::number(w));
        item->setCheckable(true);
        // The width is stored in the item's data; LineWidthPopupMenuPopup compares against it to
        // place the check mark.
        item->setData(w);
        group->addAction(item);
        // Each item captures its own w, so item n sets width n.
        connect(item, &QAction::triggered, this, [this, w] { Command([this, w] { LineWidthItemClick(w); }); });
    }
    // aboutToShow places the check marks just before the menu appears, reflecting the current
    // selection.
    connect(LineWidthPopupMenu, &QMenu::aboutToShow, this,
            [this] { RunGuarded([this] { LineWidthPopupMenuPopup(); }); });
    LineWidthToolBtn = new QToolButton(bar);
    LineWidthToolBtn->setObjectName("LineWidthToolBtn");
    LineWidthToolBtn->setText("Width");
    LineWidthToolBtn->setIcon(ToolIcon(EToolIcon::LineWidth));
    LineWidthToolBtn->setToolButtonStyle(Qt::ToolButtonIconOnly);
    LineWidthToolBtn->setToolTip("Line width of selected traces");
    LineWidthToolBtn->setMenu(LineWidthPopupMenu);
    // The button itself drops the menu down as its arrow does.
    LineWidthToolBtn->setPopupMode(QToolButton::InstantPopup);

    bar->addAction(AddTraceAction);
    bar->addAction(RemoveTraceAction);
    bar->addAction(DeleteTracesAction);
    bar->addSeparator();
    bar->addAction(TraceColorAction);
    bar->addAction(RenameTraceAction);
    bar->addWidget(LineWidthToolBtn);
    bar->addSeparator();
    bar->addAction(TraceUpAction);
    bar->addAction(TracesDownAction);
    layout->addWidget(bar);

    auto* split = new QSplitter(Qt::Horizontal, TracesTabSheet);
    split->setObjectName("TracesSplitter");
    NewFreqListBox = MakeList(split, true, "NewFreqListBox");
    NewTypeListBox = MakeList(split, true, "NewTypeListBox");
    TracesListBox = MakeList(split, true, "TracesListBox");
    TracesListBox->setItemDelegate(new ColorListDelegate(TracesListBox));
    // Together with setChildrenCollapsible(false), the 50-pixel minimum keeps every list visible
    // however the splitter is dragged.
    for (QListWidget* list : {NewFreqListBox, NewTypeListBox, TracesListBox}) {
        list->setMinimumWidth(50);
        split->addWidget(list);
    }
    split->setChildrenCollapsible(false);
    // Only the trace list (index 2) takes extra width when the splitter grows.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 0);
    split->setStretchFactor(2, 1);
    // The fitter is parented to the splitter, so it is deleted with it. An offset of 0 measures a
    // list through the style; the trace list uses the colour delegate's text offset.
    new ControlUi::TListSplitFitter(split, {0, 0, ControlUi::kColorItemTextOffset});
    layout->addWidget(split, 1);

    // Connects an action to a no-argument member function, run through Command like every other
    // tool action.
    auto bind = [this](QAction* a, void (TViewControlForm::*fn)()) {
        connect(a, &QAction::triggered, this, [this, fn] { Command([this, fn] { (this->*fn)(); }); });
    };
    bind(AddTraceAction, &TViewControlForm::AddTraceActionExecute);
    bind(RemoveTraceAction, &TViewControlForm::RemoveTraceActionExecute);
    bind(DeleteTracesAction, &TViewControlForm::DeleteTracesActionExecute);
    bind(TraceColorAction, &TViewControlForm::TraceColorActionExecute);
    bind(RenameTraceAction, &TViewControlForm::RenameTraceActionExecute);
    bind(TraceUpAction, &TViewControlForm::TraceUpActionExecute);
    bind(TracesDownAction, &TViewControlForm::TracesDownActionExecute);
    connect(TracesListBox, &QListWidget::itemSelectionChanged, this,
            [this] { Command([this] { TracesListBoxClick(); }); });
    // Selection in the two new-trace lists changes nothing but the actions' enabled states.
    connect(NewFreqListBox, &QListWidget::itemSelectionChanged, this, [this] { RunGuarded([this] { UpdateActions(); }); });
    connect(NewTypeListBox, &QListWidget::itemSelectionChanged, this, [this] { RunGuarded([this] { UpdateActions(); }); });
}

// ---------------------------------------------------------------------------
// Traces page
// ---------------------------------------------------------------------------

void TViewControlForm::FillTraceList(QListWidget* list, const CTraces* traces)
{
    // Blocked so the rebuild does not emit itemSelectionChanged, which would write a half-built
    // selection back into the traces. Row i always stands for trace i, which TakeTraceSelection
    // relies on.
    const QSignalBlocker block(list);
    list->clear();
    if (!traces)
        return;
    for (const auto& t : traces->traces) {
        QListWidgetItem* item = AddItem(list, CaptionText(t->GetCaption()));
        SetItemColor(item, t->color);
        item->setSelected(t->selected);
    }
}

bool TViewControlForm::TakeTraceSelection(QListWidget* list, CTraces* traces)
{
    // The index copy is valid only when both counts match; a stale list returns false and changes
    // nothing.
    if (!traces || list->count() != traces->Count())
        return false;
    for (int i = 0; i < list->count(); ++i)
        traces->Get(i)->selected = list->item(i)->isSelected();
    return true;
}

bool TViewControlForm::StillActive(const CTraces* traces, const CTrace* trace) const
{
    // Used after a modal dialog: true only if traces is still the active list and, when trace is
    // given, still holds it. A null trace skips the second test.
    return traces && GetActiveTraces() == traces && (!trace || traces->IndexOf(trace) >= 0);
}

void TViewControlForm::RepaintActivePlot(bool cursorTable)
{
    if (TRunWinForm* run = ActiveRunForm()) {
        if (cursorTable)
            run->RefreshCursorTable();
        run->Repaint();
    } else if (TSmithWinForm* smith = ActiveSmithForm()) {
        smith->FormPaint();
    }
}

// With rebuildNew false, the frequency and quantity lists keep their rows and selections, and only
// the trace list is refilled and the splitter refitted.
void TViewControlForm::UpdateTracesPage(bool rebuildNew)
{
    if (!g_ActiveDoc || (g_ActiveKind != kWinRun && g_ActiveKind != kWinSmith)) {
        ShowPage(kPageTraces, false);
        return;
    }
    ShowPage(kPageTraces, true);
    CTraces* traces = GetActiveTraces();
    FillTraceList(TracesListBox, traces);
    if (!traces)
        return;
    if (TRunWinForm* run = ActiveRunForm())
        run->RefreshCursorTable();
    auto* split = TracesTabSheet->findChild<QSplitter*>("TracesSplitter");
    if (!rebuildNew) {
        FitListSplit(split, {0, 0, ControlUi::kColorItemTextOffset});
        return;
    }
    {
        const QSignalBlocker block(NewTypeListBox);
        NewTypeListBox->clear();
        // A Smith chart offers only QZ; a run plot offers every quantity.
        if (g_ActiveKind == kWinSmith) {
            AddItem(NewTypeListBox, QuantityName(QZ));
        } else {
            for (int q = 0; q < kQuantityCount; ++q)
                AddItem(NewTypeListBox, QuantityName(q));
        }
        // The first quantity is selected by default, so Add needs only a frequency choice.
        NewTypeListBox->item(0)->setSelected(true);
    }
    {
        const QSignalBlocker block(NewFreqListBox);
        NewFreqListBox->clear();
        if (g_ActiveDoc->freqs) {
            for (const auto& f : g_ActiveDoc->freqs->items)
                AddItem(NewFreqListBox, f->GetText());
        }
        if (NewFreqListBox->count() > 0)
            NewFreqListBox->item(0)->setSelected(true);
    }
    FitListSplit(split, {0, 0, ControlUi::kColorItemTextOffset});
}

void TViewControlForm::AddTraceActionExecute()
{
    CDoc* doc = g_ActiveDoc;
    CTraces* traces = GetActiveTraces();
    if (!doc || !traces || !doc->freqs)
        return;
    // The rows stand for the document's frequencies as the list was built;
    // a list that no longer matches would name the wrong ones.
    if (NewFreqListBox->count() != doc->freqs->Count())
        return;
    // AddNewTraces returns how many traces it made; the document is marked modified only when that
    // count is above zero, while the repaint runs either way.
    if (AddNewTraces(*traces, *doc->freqs, g_ActiveKind, SelectedRows(NewFreqListBox), SelectedRows(NewTypeListBox)) >
        0)
        doc->SetModified();
    RepaintActivePlot(true);
    UpdateTracesPage(false);
}

void TViewControlForm::RemoveTraceActionExecute()
{
    CDoc* doc = g_ActiveDoc;
    CTraces* traces = GetActiveTraces();
    if (!doc || !traces)
        return;
    // Walks from the end so each deletion leaves the indices still to visit unchanged. For
    // example, with rows 1 and 2 selected out of 0..3, row 2 goes first, then row 1.
    for (int i = traces->Count() - 1; i >= 0; --i)
        if (traces->Get(i)->selected)
            traces->Delete(i);
    doc->SetModified();
    UpdateTracesPage(false);
    RepaintActivePlot(false);
}

void TViewControlForm::DeleteTracesActionExecute()
{
    CDoc* doc = g_ActiveDoc;
    CTraces* traces = GetActiveTraces();
    if (!doc || !traces)
        return;
    if (!AskYesNo("", "Do you want to delete all traces?"))
        return;
    // The question box is modal, so the document or active plot may have changed meanwhile; then
    // nothing is cleared.
    if (g_ActiveDoc != doc || !StillActive(traces, nullptr))
        return;
    traces->Clear();
    doc->SetModified();
    UpdateTracesPage(false);
    RepaintActivePlot(false);
}

void TViewControlForm::RenameTraceActionExecute()
{
    CDoc* doc = g_ActiveDoc;
    CTraces* traces = GetActiveTraces();
    if (!doc || !traces)
        return;
    CTrace* trace = traces->GetSelected();
    if (!trace)
        return;
    std::string label;
    // With no rename dialog installed, or when it is cancelled, the trace stays as it was.
    if (!renameDialog || !renameDialog("Trace:", trace->name, trace->GetCaption(), &label))
        return;
    if (g_ActiveDoc != doc || !StillActive(traces, trace))
        return;
    // The typed text is stored trimmed as the trace's label.
    trace->label = TrimLabel(label);
    doc->SetModified();
    UpdateTracesPage(false);
    RepaintActivePlot(false);
}

void TViewControlForm::TraceColorActionExecute()
{
    CDoc* doc = g_ActiveDoc;
    CTraces* traces = GetActiveTraces();
    if (!doc || !traces)
        return;
    // The colour picker starts from the first selected trace's colour.
    const CTrace* first = nullptr;
    for (const auto& t : traces->traces)
        if (t->selected) {
            first = t.get();
            break;
        }
    if (!first)
        return;
    TColor colour = first->color;
    if (!pickColor || !pickColor(colour))
        return;
    // Checks again after the modal picker, then gives every selected trace the chosen colour.
    if (g_ActiveDoc != doc || !StillActive(traces, nullptr))
        return;
    for (const auto& t : traces->traces)
        if (t->selected)
            t->ChooseColor(colour);
    doc->SetModified();
    UpdateTracesPage(false);
    RepaintActivePlot(false);
}

void TViewControlForm::TraceUpActionExecute()
{
    CDoc* doc = g_ActiveDoc;
    CTraces* traces = GetActiveTraces();
    // Moving requires one list row per trace, the same rule TakeTraceSelection keeps.
    if (!doc || !traces || TracesListBox->count() != traces->Count())
        return;
    MoveSelectedUp(
        traces->Count(), [traces](int i) { return traces->Get(i)->selected; },
        [traces](int a, int b) { traces->Swap(a, b); });
    doc->SetModified();
    UpdateTracesPage(false);
    RepaintActivePlot(false);
}

void TViewControlForm::TracesDownActionExecute()
{
    CDoc* doc = g_ActiveDoc;
    CTraces* traces = GetActiveTraces();
    if (!doc || !traces || TracesListBox->count() != traces->Count())
        return;
    MoveSelectedDown(
        traces->Count(), [traces](int i) { return traces->Get(i)->selected; },
        [traces](int a, int b) { traces->Swap(a, b); });
    doc->SetModified();
    UpdateTracesPage(false);
    RepaintActivePlot(false);
}

void TViewControlForm::TracesListBoxClick()
{
    if (!g_ActiveDoc)
        return;
    // Repaints, with the cursor table, only when the selection was actually stored.
    if (TakeTraceSelection(TracesListBox, GetActiveTraces()))
        RepaintActivePlot(true);
}

void TViewControlForm::LineWidthPopupMenuPopup()
{
    const CTraces* traces = GetActiveTraces();
    // A width of 0 matches no item, so with no traces (or whatever CommonSelectedWidth reports as
    // 0) no width is checked.
    const int width = traces ? CommonSelectedWidth(*traces) : 0;
    for (QAction* item : LineWidthPopupMenu->actions())
        item->setChecked(item->data().toInt() == width);
}

void TViewControlForm::LineWidthItemClick(int width)
{
    CDoc* doc = g_ActiveDoc;
    CTraces* traces = GetActiveTraces();
    // Accepts only the menu's range 1..8, then sets the width of each selected trace and repaints
    // without rebuilding the page.
    if (!doc || !traces || width < 1 || width > 8)
        return;
    for (const auto& t : traces->traces)
        if (t->selected)
            t->width = width;
    doc->SetModified();
    RepaintActivePlot(false);
}
