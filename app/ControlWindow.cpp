// The control window's Qt shell: pages, tool bars and lists, refilled from
// the active window and mapped back to it by position.
#include "app/ControlWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/Dialogs.h"
#include "app/EditField.h"
#include "app/SmallDialogs.h"
#include "data/DataSets.h"
#include "data/Freqs.h"
#include "data/Quantities.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/Traces.h"
#include "foundation/Messages.h"
#include "foundation/XmlNode.h"
#include "instrument/RunThread.h"
#include "platform/Seams.h"
#include "platform/qt/ColorList.h"
#include "platform/qt/QtSeams.h"
#include "views/Monitor.h"
#include "views/RunWin.h"
#include "views/SmithWin.h"
#include "views/TableWin.h"
#include "views/WindowPlacement.h"

namespace {

constexpr int kItemHeight = 16;
constexpr int kMaxWindowExtent = 100000;
constexpr int kMinWidth = 200;
constexpr int kMinHeight = 334;

std::vector<int> SelectedRows(const QListWidget* list)
{
    std::vector<int> rows;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            rows.push_back(i);
    return rows;
}

bool HasSelection(const QListWidget* list)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            return true;
    return false;
}

int SelectionCount(const QListWidget* list) { return static_cast<int>(SelectedRows(list).size()); }

QListWidget* MakeList(QWidget* parent, bool multi, const char* name)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    return list;
}

QListWidgetItem* AddItem(QListWidget* list, const std::string& text)
{
    auto* item = new QListWidgetItem(QStringFromBytes(text), list);
    item->setSizeHint(QSize(0, kItemHeight));
    return item;
}

QAction* MakeAction(QWidget* owner, const char* name, const QString& text, const QString& hint)
{
    auto* action = new QAction(text, owner);
    action->setObjectName(name);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    return action;
}

void AddActions(QToolBar* bar, QAction* before, const std::vector<QAction*>& actions)
{
    for (QAction* a : actions) {
        if (a)
            bar->insertAction(before, a);
        else
            bar->insertSeparator(before);
    }
}

// The area the window is kept on: the main window's monitor, else the
// primary screen.
TRect ControlArea()
{
    if (!g_MonitorBounds.IsEmpty())
        return g_MonitorBounds;
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect r = screen->geometry();
        return TRect{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
    }
    return TRect{0, 0, 1024, 768};
}

std::string FormCaption(IDocWindow* form)
{
    const auto* widget = dynamic_cast<QWidget*>(form);
    return widget ? BytesFromQString(widget->windowTitle()) : std::string("Control");
}

} // namespace

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

TViewControlForm::TViewControlForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      dataFreqs(std::make_unique<CFreqs>())
{
    setObjectName("ViewControlForm");
    setWindowTitle("Control");
    setMinimumSize(kMinWidth, kMinHeight);
    resize(324, 334);
    {
        int left = 1526;
        int top = 589;
        KeepWindowInArea(ControlArea(), &left, &top, 324, 334);
        move(left, top);
    }

    renameDialog = [this](const std::string& what, const std::string& name, const std::string& label,
                          std::string* newLabel) { return RenameDialog(this, what, name, label, newLabel); };
    pickColor = [this](TColor& colour) { return PickColor(colour, this); };

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    PageControl = new QTabWidget(this);
    PageControl->setObjectName("PageControl");
    layout->addWidget(PageControl);

    BuildDataPage();
    BuildTracesPage();
    BuildTablePage();
    BuildScreenPage();
    BuildSmithPage();
    PageControl->addTab(DataTabSheet, "Data");
    PageControl->addTab(TracesTabSheet, "Traces");
    PageControl->addTab(TableTabSheet, "Table");
    PageControl->addTab(ScreenTabSheet, "Screen");
    PageControl->addTab(SmithTabSheet, "Screen");
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) { PageControlChange(index); });
    for (int page = kPageData; page <= kPageSmith; ++page)
        ShowPage(page, false);

    updateTimer_ = new QTimer(this);
    updateTimer_->setInterval(250);
    connect(updateTimer_, &QTimer::timeout, this, [this] {
        if (isVisible())
            RunGuarded([this] { UpdateActions(); });
    });
    updateTimer_->start();
    UpdateActions();
}

TViewControlForm::~TViewControlForm() = default;

void TViewControlForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    RunGuarded([this] { UpdateActions(); });
}

void TViewControlForm::Command(const std::function<void()>& body)
{
    RunGuarded(body);
    RunGuarded([this] { UpdateActions(); });
}

void TViewControlForm::BuildDataPage()
{
    DataTabSheet = new QWidget;
    DataTabSheet->setObjectName("DataTabSheet");
    auto* layout = new QVBoxLayout(DataTabSheet);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QToolBar(DataTabSheet);
    bar->setObjectName("DataToolBar");
    RemoveDataAction = MakeAction(this, "RemoveDataAction", "Remove", "Remove selected data");
    DeleteDataAction = MakeAction(this, "DeleteDataAction", "Delete", "Delete all data");
    CopyDataAction = MakeAction(this, "CopyDataAction", "Copy", "Copy selected data");
    PasteDataAction = MakeAction(this, "PasteDataAction", "Paste", "Paste data");
    RenameDataAction = MakeAction(this, "RenameDataAction", "Rename", "Rename selected data");
    DataUpAction = MakeAction(this, "DataUpAction", "Up", "Move selected up");
    DataDownAction = MakeAction(this, "DataDownAction", "Down", "Move selected down");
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
    DataListBox = MakeList(split, true, "DataListBox");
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
    connect(DataListBox, &QListWidget::itemSelectionChanged, this,
            [this] { Command([this] { DataListBoxClick(); }); });
    connect(DataFreqListBox, &QListWidget::itemSelectionChanged, this,
            [this] { Command([this] { UpdateDataHints(); }); });
}

void TViewControlForm::BuildTracesPage()
{
    TracesTabSheet = new QWidget;
    TracesTabSheet->setObjectName("TracesTabSheet");
    auto* layout = new QVBoxLayout(TracesTabSheet);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QToolBar(TracesTabSheet);
    bar->setObjectName("TracesToolBar");
    AddTraceAction = MakeAction(this, "AddTraceAction", "Add", "Add new traces");
    RemoveTraceAction = MakeAction(this, "RemoveTraceAction", "Remove", "Remove selected traces");
    DeleteTracesAction = MakeAction(this, "DeleteTracesAction", "Delete", "Delete all traces");
    TraceColorAction = MakeAction(this, "TraceColorAction", "Color", "Set color of selected traces");
    RenameTraceAction = MakeAction(this, "RenameTraceAction", "Rename", "Rename selected trace");
    TraceUpAction = MakeAction(this, "TraceUpAction", "Up", "Move selected up");
    TracesDownAction = MakeAction(this, "TracesDownAction", "Down", "Move selected down");

    LineWidthPopupMenu = new QMenu(this);
    LineWidthPopupMenu->setObjectName("LineWidthPopupMenu");
    auto* group = new QActionGroup(LineWidthPopupMenu);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (int w = 1; w <= 8; ++w) {
        QAction* item = LineWidthPopupMenu->addAction(QString::number(w));
        item->setCheckable(true);
        item->setData(w);
        group->addAction(item);
        connect(item, &QAction::triggered, this, [this, w] { Command([this, w] { LineWidthItemClick(w); }); });
    }
    connect(LineWidthPopupMenu, &QMenu::aboutToShow, this,
            [this] { RunGuarded([this] { LineWidthPopupMenuPopup(); }); });
    LineWidthToolBtn = new QToolButton(bar);
    LineWidthToolBtn->setObjectName("LineWidthToolBtn");
    LineWidthToolBtn->setText("Width");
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
    NewFreqListBox = MakeList(split, true, "NewFreqListBox");
    NewTypeListBox = MakeList(split, true, "NewTypeListBox");
    TracesListBox = MakeList(split, true, "TracesListBox");
    TracesListBox->setItemDelegate(new ColorListDelegate(TracesListBox));
    for (QListWidget* list : {NewFreqListBox, NewTypeListBox, TracesListBox}) {
        list->setMinimumWidth(50);
        split->addWidget(list);
    }
    split->setChildrenCollapsible(false);
    layout->addWidget(split, 1);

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
    connect(NewFreqListBox, &QListWidget::itemSelectionChanged, this, [this] { RunGuarded([this] { UpdateActions(); }); });
    connect(NewTypeListBox, &QListWidget::itemSelectionChanged, this, [this] { RunGuarded([this] { UpdateActions(); }); });
}

void TViewControlForm::BuildTablePage()
{
    TableTabSheet = new QWidget;
    TableTabSheet->setObjectName("TableTabSheet");
    auto* layout = new QVBoxLayout(TableTabSheet);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QToolBar(TableTabSheet);
    bar->setObjectName("TableToolBar");
    TableToClipboardAction = MakeAction(this, "TableToClipboardAction", "Copy", "Copy table to clipboard");
    TableFontUpAction = MakeAction(this, "TableFontUpAction", "A+", "Increase font size");
    TableFontDownAction = MakeAction(this, "TableFontDownAction", "A-", "Decrease font size");
    bar->addAction(TableToClipboardAction);
    bar->addSeparator();
    bar->addAction(TableFontUpAction);
    bar->addAction(TableFontDownAction);
    layout->addWidget(bar);

    auto* row = new QHBoxLayout;
    TableCheckListBox = MakeList(TableTabSheet, false, "TableCheckListBox");
    TableCheckListBox->setSelectionMode(QAbstractItemView::NoSelection);
    TableCheckListBox->setFixedWidth(65);
    for (int q = 0; q < kQuantityCount; ++q) {
        QListWidgetItem* item = AddItem(TableCheckListBox, QuantityName(q));
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    TableListBox = MakeList(TableTabSheet, false, "TableListBox");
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
    connect(TableListBox, &QListWidget::currentRowChanged, this, [this] { Command([this] { TableListBoxClick(); }); });
    connect(TableFreqListBox, &QListWidget::currentRowChanged, this,
            [this] { Command([this] { TableFreqListBoxClick(); }); });
}

void TViewControlForm::BuildScreenPage()
{
    ScreenTabSheet = new QWidget;
    ScreenTabSheet->setObjectName("ScreenTabSheet");
    auto* layout = new QVBoxLayout(ScreenTabSheet);
    layout->setContentsMargins(2, 2, 2, 2);
    ScreenToolBar = new QToolBar(ScreenTabSheet);
    ScreenToolBar->setObjectName("ScreenToolBar");
    CursorFontUpAction = MakeAction(this, "CursorFontUpAction", "A+", "Increase cursor font size");
    CursorFontDownAction = MakeAction(this, "CursorFontDownAction", "A-", "Decrease cursor font size");
    ScreenToolBar->addAction(CursorFontUpAction);
    ScreenToolBar->addAction(CursorFontDownAction);
    layout->addWidget(ScreenToolBar);

    ScreenEdits = new TEditFieldGroup(this);
    auto edit = [this](QWidget* parent, const char* name) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(name);
        ScreenEdits->AddEdit(e);
        return e;
    };

    ScreenTracesGroupBox = new QGroupBox(ScreenTabSheet);
    ScreenTracesGroupBox->setObjectName("ScreenTracesGroupBox");
    auto* vGrid = new QGridLayout(ScreenTracesGroupBox);
    TopEdit = edit(ScreenTracesGroupBox, "TopEdit");
    BotEdit = edit(ScreenTracesGroupBox, "BotEdit");
    vGrid->addWidget(new QLabel("Top", ScreenTracesGroupBox), 0, 0);
    vGrid->addWidget(TopEdit, 0, 1);
    vGrid->addWidget(new QLabel("Bottom", ScreenTracesGroupBox), 1, 0);
    vGrid->addWidget(BotEdit, 1, 1);
    layout->addWidget(ScreenTracesGroupBox);

    HorTGroupBox = new QGroupBox(" Screen ", ScreenTabSheet);
    HorTGroupBox->setObjectName("HorTGroupBox");
    auto* hGrid = new QGridLayout(HorTGroupBox);
    LeftTEdit = edit(HorTGroupBox, "LeftTEdit");
    RightTEdit = edit(HorTGroupBox, "RightTEdit");
    hGrid->addWidget(new QLabel("Left", HorTGroupBox), 0, 0);
    hGrid->addWidget(LeftTEdit, 0, 1);
    hGrid->addWidget(new QLabel("Right", HorTGroupBox), 1, 0);
    hGrid->addWidget(RightTEdit, 1, 1);
    HorToolBar = new QToolBar(HorTGroupBox);
    HorToolBar->setObjectName("HorToolBar");
    hGrid->addWidget(HorToolBar, 2, 0, 1, 2);
    layout->addWidget(HorTGroupBox);

    auto* row = new QHBoxLayout;
    ScreenLegendCheckBox = new QCheckBox("Show Legend", ScreenTabSheet);
    ScreenLegendCheckBox->setObjectName("ScreenLegendCheckBox");
    ScreenApplyBtn = new QPushButton("Apply", ScreenTabSheet);
    ScreenApplyBtn->setObjectName("ScreenApplyBtn");
    ScreenApplyBtn->setAutoDefault(false);
    ScreenApplyBtn->setEnabled(false);
    row->addWidget(ScreenLegendCheckBox);
    row->addStretch(1);
    row->addWidget(ScreenApplyBtn);
    layout->addLayout(row);

    ScreenTracesListBox = MakeList(ScreenTabSheet, true, "ScreenTracesListBox");
    ScreenTracesListBox->setItemDelegate(new ColorListDelegate(ScreenTracesListBox));
    layout->addWidget(ScreenTracesListBox, 1);

    ScreenEdits->onEnter = [this] { Command([this] { ScreenApplyBtnClick(); }); };
    ScreenEdits->onEscape = [this] { RunGuarded([this] { UpdateScreenEdits(); }); };
    ScreenEdits->onChanged = [this] { ScreenApplyBtn->setEnabled(true); };
    connect(ScreenApplyBtn, &QPushButton::clicked, this, [this] { Command([this] { ScreenApplyBtnClick(); }); });
    connect(ScreenLegendCheckBox, &QCheckBox::clicked, this, [this] {
        if (!updating)
            Command([this] { ScreenApplyBtnClick(); });
    });
    connect(ScreenTracesListBox, &QListWidget::itemSelectionChanged, this,
            [this] { Command([this] { ScreenTracesListBoxClick(); }); });
    connect(CursorFontUpAction, &QAction::triggered, this, [this] { Command([this] { CursorFontActionExecute(1); }); });
    connect(CursorFontDownAction, &QAction::triggered, this,
            [this] { Command([this] { CursorFontActionExecute(-1); }); });
}

void TViewControlForm::BuildSmithPage()
{
    SmithTabSheet = new QWidget;
    SmithTabSheet->setObjectName("SmithTabSheet");
    auto* layout = new QVBoxLayout(SmithTabSheet);
    layout->setContentsMargins(2, 2, 2, 2);
    SmithToolBar = new QToolBar(SmithTabSheet);
    SmithToolBar->setObjectName("SmithToolBar");
    SmithGridAction = MakeAction(this, "SmithGridAction", "Grid", "Switch grid type");
    SmithColorAction = MakeAction(this, "SmithColorAction", "Gradient", "Color gradient");
    SmithColorAction->setCheckable(true);
    SmithToolBar->addAction(SmithGridAction);
    SmithToolBar->addAction(SmithColorAction);
    layout->addWidget(SmithToolBar);

    SmithEdits = new TEditFieldGroup(this);
    SmithGroupBox = new QGroupBox(" Smith chart ", SmithTabSheet);
    SmithGroupBox->setObjectName("SmithGroupBox");
    auto* grid = new QGridLayout(SmithGroupBox);
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(SmithGroupBox);
        e->setObjectName(name);
        SmithEdits->AddEdit(e);
        return e;
    };
    SmithXEdit = edit("SmithXEdit");
    SmithYEdit = edit("SmithYEdit");
    SmithScaleEdit = edit("SmithScaleEdit");
    grid->addWidget(new QLabel("Center Re", SmithGroupBox), 0, 0);
    grid->addWidget(SmithXEdit, 0, 1);
    grid->addWidget(new QLabel("Center Im", SmithGroupBox), 1, 0);
    grid->addWidget(SmithYEdit, 1, 1);
    grid->addWidget(new QLabel("Scale", SmithGroupBox), 2, 0);
    grid->addWidget(SmithScaleEdit, 2, 1);
    layout->addWidget(SmithGroupBox);

    layout->addWidget(new QLabel("Status:", SmithTabSheet));
    SmithStatusComboBox = new QComboBox(SmithTabSheet);
    SmithStatusComboBox->setObjectName("SmithStatusComboBox");
    SmithStatusComboBox->addItems({"R/X", "Z mag/phase", "Gamma re/im", "Gamma mag/phase", "VSWR"});
    layout->addWidget(SmithStatusComboBox);

    auto* row = new QHBoxLayout;
    SmithLegendCheckBox = new QCheckBox("Show Legend", SmithTabSheet);
    SmithLegendCheckBox->setObjectName("SmithLegendCheckBox");
    SmithApplyBtn = new QPushButton("Apply", SmithTabSheet);
    SmithApplyBtn->setObjectName("SmithApplyBtn");
    SmithApplyBtn->setAutoDefault(false);
    SmithApplyBtn->setEnabled(false);
    row->addWidget(SmithLegendCheckBox);
    row->addStretch(1);
    row->addWidget(SmithApplyBtn);
    layout->addLayout(row);
    layout->addStretch(1);

    SmithEdits->onEnter = [this] { Command([this] { SmithApplyBtnClick(); }); };
    SmithEdits->onEscape = [this] { RunGuarded([this] { UpdateSmithEdits(); }); };
    SmithEdits->onChanged = [this] { SmithApplyBtn->setEnabled(true); };
    connect(SmithApplyBtn, &QPushButton::clicked, this, [this] { Command([this] { SmithApplyBtnClick(); }); });
    auto changed = [this] {
        if (!updating)
            Command([this] { SmithApplyBtnClick(); });
    };
    connect(SmithStatusComboBox, &QComboBox::activated, this, changed);
    connect(SmithLegendCheckBox, &QCheckBox::clicked, this, changed);
    connect(SmithGridAction, &QAction::triggered, this, [this] { Command([this] { SmithGridActionExecute(); }); });
    connect(SmithColorAction, &QAction::triggered, this, [this] { Command([this] { SmithColorActionExecute(); }); });
}

void TViewControlForm::AddViewActions(const std::vector<QAction*>& vertical, const std::vector<QAction*>& horizontal,
                                      const std::vector<QAction*>& smith)
{
    if (!vertical.empty()) {
        AddActions(ScreenToolBar, CursorFontUpAction, vertical);
        ScreenToolBar->insertSeparator(CursorFontUpAction);
    }
    AddActions(HorToolBar, nullptr, horizontal);
    if (!smith.empty()) {
        AddActions(SmithToolBar, SmithGridAction, smith);
        SmithToolBar->insertSeparator(SmithGridAction);
    }
}

// ---------------------------------------------------------------------------
// Pages and the active window
// ---------------------------------------------------------------------------

TRunWinForm* TViewControlForm::ActiveRunForm() const
{
    if (!g_ActiveDoc || g_ActiveKind != kWinRun)
        return nullptr;
    return dynamic_cast<TRunWinForm*>(g_ActiveForm);
}

TSmithWinForm* TViewControlForm::ActiveSmithForm() const
{
    if (!g_ActiveDoc || g_ActiveKind != kWinSmith)
        return nullptr;
    return dynamic_cast<TSmithWinForm*>(g_ActiveForm);
}

TTableWinForm* TViewControlForm::ActiveTableForm() const
{
    if (!g_ActiveDoc || g_ActiveKind != kWinTable)
        return nullptr;
    auto* table = dynamic_cast<TTableWinForm*>(g_ActiveForm);
    return table && table->doc ? table : nullptr;
}

CTraces* TViewControlForm::GetActiveTraces() const
{
    if (!g_ActiveDoc || !g_ActiveForm)
        return nullptr;
    if (g_ActiveKind != kWinRun && g_ActiveKind != kWinSmith)
        return nullptr;
    return g_ActiveForm->Traces();
}

int TViewControlForm::ActivePage() const { return PageControl->currentIndex(); }

void TViewControlForm::SetActivePage(int page)
{
    const QSignalBlocker block(PageControl);
    PageControl->setCurrentIndex(page);
}

bool TViewControlForm::PageVisible(int page) const { return PageControl->isTabVisible(page); }

void TViewControlForm::ShowPage(int page, bool visible)
{
    const QSignalBlocker block(PageControl);
    PageControl->setTabVisible(page, visible);
}

void TViewControlForm::PageControlChange(int index)
{
    RunGuarded([this, index] {
        switch (index) {
        case kPageData: UpdateDataPage(); break;
        case kPageTraces: UpdateTracesPage(true); break;
        case kPageScreen: UpdateScreenPage(); break;
        case kPageSmith: UpdateSmithPage(); break;
        case kPageTable: UpdateTablePage(); break;
        default: break;
        }
    });
    RunGuarded([this] { UpdateActions(); });
}

void TViewControlForm::UpdateForActiveWindow()
{
    std::string caption = "Control";
    const int page = ActivePage();
    int target = -1;
    switch (g_ActiveDoc && g_ActiveForm ? g_ActiveKind : kWinNone) {
    case kWinRun:
        caption = FormCaption(g_ActiveForm);
        if (page == kPageTable)
            target = kPageTraces;
        else if (page == kPageSmith)
            target = kPageScreen;
        break;
    case kWinSmith:
        caption = FormCaption(g_ActiveForm);
        if (page == kPageTable)
            target = kPageTraces;
        else if (page == kPageScreen)
            target = kPageSmith;
        break;
    case kWinTable:
        caption = FormCaption(g_ActiveForm);
        if (page == kPageTraces || page == kPageScreen || page == kPageSmith)
            target = kPageTable;
        break;
    default:
        break;
    }
    UpdateDataPage();
    UpdateTracesPage(true);
    UpdateScreenPage();
    UpdateSmithPage();
    UpdateTablePage();
    // The page is chosen once the pages that fit are shown.
    if (target >= 0)
        SetActivePage(target);
    setWindowTitle(QStringFromBytes(caption));
    UpdateActions();
}

// ---------------------------------------------------------------------------
// Traces page
// ---------------------------------------------------------------------------

void TViewControlForm::FillTraceList(QListWidget* list, const CTraces* traces)
{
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
    if (!traces || list->count() != traces->Count())
        return false;
    for (int i = 0; i < list->count(); ++i)
        traces->Get(i)->selected = list->item(i)->isSelected();
    return true;
}

bool TViewControlForm::StillActive(const CTraces* traces, const CTrace* trace) const
{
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
    if (!rebuildNew)
        return;
    {
        const QSignalBlocker block(NewTypeListBox);
        NewTypeListBox->clear();
        if (g_ActiveKind == kWinSmith) {
            AddItem(NewTypeListBox, QuantityName(QZ));
        } else {
            for (int q = 0; q < kQuantityCount; ++q)
                AddItem(NewTypeListBox, QuantityName(q));
        }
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
    if (!renameDialog || !renameDialog("Trace:", trace->name, trace->GetCaption(), &label))
        return;
    if (g_ActiveDoc != doc || !StillActive(traces, trace))
        return;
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
    if (g_ActiveDoc != doc || !StillActive(traces, nullptr))
        return;
    for (const auto& t : traces->traces)
        if (t->selected)
            t->color = colour;
    doc->SetModified();
    UpdateTracesPage(false);
    RepaintActivePlot(false);
}

void TViewControlForm::TraceUpActionExecute()
{
    CDoc* doc = g_ActiveDoc;
    CTraces* traces = GetActiveTraces();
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
    if (TakeTraceSelection(TracesListBox, GetActiveTraces()))
        RepaintActivePlot(true);
}

void TViewControlForm::LineWidthPopupMenuPopup()
{
    const CTraces* traces = GetActiveTraces();
    const int width = traces ? CommonSelectedWidth(*traces) : 0;
    for (QAction* item : LineWidthPopupMenu->actions())
        item->setChecked(item->data().toInt() == width);
}

void TViewControlForm::LineWidthItemClick(int width)
{
    CDoc* doc = g_ActiveDoc;
    CTraces* traces = GetActiveTraces();
    if (!doc || !traces || width < 1 || width > 8)
        return;
    for (const auto& t : traces->traces)
        if (t->selected)
            t->width = width;
    doc->SetModified();
    RepaintActivePlot(false);
}

// ---------------------------------------------------------------------------
// Screen page
// ---------------------------------------------------------------------------

void TViewControlForm::UpdateScreenPage()
{
    TRunWinForm* run = ActiveRunForm();
    ShowPage(kPageScreen, run != nullptr);
    if (!run) {
        FillTraceList(ScreenTracesListBox, nullptr);
        return;
    }
    UpdateScreenEdits();
    FillTraceList(ScreenTracesListBox, run->Traces());
}

void TViewControlForm::UpdateScreenEdits()
{
    TRunWinForm* run = ActiveRunForm();
    if (!run)
        return;
    updating = true;
    {
        const TEditFillGuard fill(*ScreenEdits);
        const SScreenFields f = ReadScreenFields(run->View());
        {
            const QSignalBlocker block(ScreenLegendCheckBox);
            ScreenLegendCheckBox->setChecked(f.legend);
        }
        ScreenEdits->SetText(LeftTEdit, f.left);
        ScreenEdits->SetText(RightTEdit, f.right);
        ScreenEdits->SetText(TopEdit, f.top);
        ScreenEdits->SetText(BotEdit, f.bot);
        for (QLineEdit* e : {TopEdit, BotEdit}) {
            e->setEnabled(f.vertEnabled);
            TEditFieldGroup::MarkClean(e, !f.vertEnabled);
        }
        ScreenTracesGroupBox->setTitle(QStringFromBytes(" " + f.groupCaption + " "));
        ScreenApplyBtn->setEnabled(false);
    }
    updating = false;
}

void TViewControlForm::ApplyScreenEdits()
{
    TRunWinForm* run = ActiveRunForm();
    if (!run)
        return;
    SScreenFields f;
    f.legend = ScreenLegendCheckBox->isChecked();
    f.left = BytesFromQString(LeftTEdit->text());
    f.right = BytesFromQString(RightTEdit->text());
    f.top = BytesFromQString(TopEdit->text());
    f.bot = BytesFromQString(BotEdit->text());
    f.vertEnabled = TopEdit->isEnabled();
    ApplyScreenFields(run->View(), f);
}

void TViewControlForm::ScreenApplyBtnClick()
{
    if (!ActiveRunForm())
        return;
    ApplyScreenEdits();
    // A warning box may have let the window go meanwhile.
    if (TRunWinForm* run = ActiveRunForm()) {
        UpdateScreenEdits();
        run->Repaint();
    }
}

void TViewControlForm::ScreenTracesListBoxClick()
{
    TRunWinForm* run = ActiveRunForm();
    if (!run || !TakeTraceSelection(ScreenTracesListBox, run->Traces()))
        return;
    UpdateScreenEdits();
    run->RefreshCursorTable();
    run->Repaint();
}

void TViewControlForm::CursorFontActionExecute(int tag)
{
    TRunWinForm* run = ActiveRunForm();
    if (!run || !run->View().cursorVisible)
        return;
    const int size = run->View().tableFontSize;
    if (!FontSizeStepEnabled(size, tag))
        return;
    run->SetTableFontSize(FontSizeStep(size, tag));
    g_ActiveDoc->SetModified();
}

// ---------------------------------------------------------------------------
// Smith page
// ---------------------------------------------------------------------------

void TViewControlForm::UpdateSmithPage()
{
    ShowPage(kPageSmith, ActiveSmithForm() != nullptr);
    UpdateSmithEdits();
}

void TViewControlForm::UpdateSmithEdits()
{
    TSmithWinForm* smith = ActiveSmithForm();
    if (!smith)
        return;
    updating = true;
    {
        const TEditFillGuard fill(*SmithEdits);
        const SSmithFields f = ReadSmithFields(smith->state);
        SmithEdits->SetText(SmithXEdit, f.x);
        SmithEdits->SetText(SmithYEdit, f.y);
        SmithEdits->SetText(SmithScaleEdit, f.scale);
        {
            const QSignalBlocker block(SmithStatusComboBox);
            SmithStatusComboBox->setCurrentIndex(f.status >= 0 && f.status < SmithStatusComboBox->count() ? f.status
                                                                                                        : -1);
        }
        {
            const QSignalBlocker block(SmithLegendCheckBox);
            SmithLegendCheckBox->setChecked(f.legend);
        }
        SmithApplyBtn->setEnabled(false);
    }
    updating = false;
}

void TViewControlForm::ApplySmithEdits()
{
    TSmithWinForm* smith = ActiveSmithForm();
    if (!smith)
        return;
    SSmithFields f;
    f.x = BytesFromQString(SmithXEdit->text());
    f.y = BytesFromQString(SmithYEdit->text());
    f.scale = BytesFromQString(SmithScaleEdit->text());
    // No item shown (a stored mode outside the list) keeps the stored mode.
    f.status = SmithStatusComboBox->currentIndex() >= 0 ? SmithStatusComboBox->currentIndex() : smith->state.statusMode;
    f.legend = SmithLegendCheckBox->isChecked();
    ApplySmithFields(smith->state, f);
}

void TViewControlForm::SmithApplyBtnClick()
{
    if (!ActiveSmithForm())
        return;
    ApplySmithEdits();
    if (TSmithWinForm* smith = ActiveSmithForm()) {
        UpdateSmithEdits();
        smith->FormPaint();
    }
}

void TViewControlForm::SmithGridActionExecute()
{
    TSmithWinForm* smith = ActiveSmithForm();
    if (!smith)
        return;
    const int grid = smith->state.grid;
    smith->state.grid = grid >= 0 && grid < 3 ? grid + 1 : 0;
    smith->FormPaint();
    g_ActiveDoc->SetModified();
}

void TViewControlForm::SmithColorActionExecute()
{
    TSmithWinForm* smith = ActiveSmithForm();
    if (!smith)
        return;
    smith->state.gradient = !smith->state.gradient;
    smith->FormPaint();
    g_ActiveDoc->SetModified();
}

// ---------------------------------------------------------------------------
// Data page
// ---------------------------------------------------------------------------

void TViewControlForm::UpdateDataPage()
{
    CDoc* doc = g_ActiveDoc;
    ShowPage(kPageData, doc != nullptr);
    {
        const QSignalBlocker block(DataListBox);
        DataListBox->clear();
        if (doc && doc->dataSets)
            for (const auto& set : doc->dataSets->sets)
                AddItem(DataListBox, CaptionText(set->GetCaption()))->setSelected(set->selected);
    }
    UpdateDataFreqs();
    if (TRunWinForm* run = ActiveRunForm())
        run->RefreshCursorTable();
}

void TViewControlForm::UpdateDataFreqs()
{
    dataFreqs->Clear();
    if (g_ActiveDoc && g_ActiveDoc->dataSets)
        CollectSelectedFreqs(*g_ActiveDoc->dataSets, *dataFreqs);
    {
        const QSignalBlocker block(DataFreqListBox);
        DataFreqListBox->clear();
        for (const auto& f : dataFreqs->items)
            AddItem(DataFreqListBox, f->GetText());
    }
    UpdateDataHints();
}

void TViewControlForm::UpdateDataHints()
{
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
    if (!doc || DataListBox->count() != doc->dataSets->Count())
        return;
    for (int i = 0; i < DataListBox->count(); ++i)
        doc->dataSets->Get(i)->selected = DataListBox->item(i)->isSelected();
    UpdateDataFreqs();
    if (TRunWinForm* run = ActiveRunForm())
        run->RefreshCursorTable();
    doc->RepaintWindows(false);
}

void TViewControlForm::CopyDataActionExecute()
{
    CDoc* doc = g_ActiveDoc;
    if (!doc || g_Acquiring)
        return;
    const std::vector<int> rows = SelectedRows(DataFreqListBox);
    if (rows.empty()) {
        doc->dataSets->CopySelectedToClipboard();
        return;
    }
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
    const std::vector<int> rows = SelectedRows(DataFreqListBox);
    if (!rows.empty()) {
        if (DataFreqListBox->count() != dataFreqs->Count())
            return;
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
    CDataSet* set = doc->dataSets->GetSelected();
    if (!set)
        return;
    std::string label;
    if (!renameDialog || !renameDialog("Data set:", set->name, set->GetCaption(), &label))
        return;
    if (g_ActiveDoc != doc || g_Acquiring || doc->dataSets->IndexOf(set) < 0)
        return;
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
    ShowPage(kPageTable, table != nullptr);
    if (!table)
        return;
    {
        const QSignalBlocker block(TableCheckListBox);
        for (int q = 0; q < kQuantityCount && q < TableCheckListBox->count(); ++q)
            TableCheckListBox->item(q)->setCheckState(table->columnFlags[q] ? Qt::Checked : Qt::Unchecked);
    }
    {
        const QSignalBlocker block(TableListBox);
        TableListBox->clear();
        int current = -1;
        const CDataSets& sets = *table->doc->dataSets;
        for (int i = 0; i < sets.Count(); ++i) {
            AddItem(TableListBox, CaptionText(sets.Get(i)->GetCaption()));
            if (current < 0 && sets.Get(i)->id == table->dataSetId)
                current = i;
        }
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
    if (table->freqIndex >= set->Count())
        table->freqIndex = set->Count() - 1;
    TableFreqListBox->setCurrentRow(table->freqIndex);
    if (table->freqIndex < 0)
        TableFreqListBox->clearSelection();
}

void TViewControlForm::TableCheckListBoxClickCheck()
{
    TTableWinForm* table = ActiveTableForm();
    if (!table || TableCheckListBox->count() != kQuantityCount)
        return;
    for (int q = 0; q < kQuantityCount; ++q)
        table->columnFlags[q] = TableCheckListBox->item(q)->checkState() == Qt::Checked;
    table->Refresh();
}

void TViewControlForm::TableListBoxClick()
{
    TTableWinForm* table = ActiveTableForm();
    if (!table || TableListBox->count() != table->doc->dataSets->Count())
        return;
    const CDataSet* set = table->doc->dataSets->Get(TableListBox->currentRow());
    if (!set)
        return;
    table->dataSetId = set->id;
    UpdateTableFreqs();
    table->Refresh();
}

void TViewControlForm::TableFreqListBoxClick()
{
    TTableWinForm* table = ActiveTableForm();
    if (!table || TableFreqListBox->currentRow() < 0)
        return;
    table->freqIndex = TableFreqListBox->currentRow();
    table->Refresh();
}

void TViewControlForm::TableFontActionExecute(int tag)
{
    if (TTableWinForm* table = ActiveTableForm())
        table->StepFont(tag);
}

void TViewControlForm::TableToClipboardActionExecute()
{
    if (TTableWinForm* table = ActiveTableForm())
        Clipboard().SetText(table->GetTableText());
}

// ---------------------------------------------------------------------------
// Enabled states
// ---------------------------------------------------------------------------

void TViewControlForm::UpdateActions()
{
    const bool doc = g_ActiveDoc != nullptr;
    const bool acquiring = g_Acquiring;

    // Traces page.
    CTraces* traces = GetActiveTraces();
    const bool traceSel = doc && HasSelection(TracesListBox);
    const bool traceMirror = traces && TracesListBox->count() == traces->Count();
    auto traceSelected = [traces](int i) { return traces->Get(i)->selected; };
    AddTraceAction->setEnabled(doc && HasSelection(NewFreqListBox) && HasSelection(NewTypeListBox));
    RemoveTraceAction->setEnabled(traceSel);
    DeleteTracesAction->setEnabled(doc && TracesListBox->count() > 0);
    RenameTraceAction->setEnabled(doc && SelectionCount(TracesListBox) == 1);
    TraceColorAction->setEnabled(traceSel);
    TraceUpAction->setEnabled(traceSel && traceMirror && CanMoveSelectedUp(traces->Count(), traceSelected));
    TracesDownAction->setEnabled(traceSel && traceMirror && CanMoveSelectedDown(traces->Count(), traceSelected));
    LineWidthToolBtn->setEnabled(traces && traces->CountSelected() > 0);

    // Screen page.
    const TRunWinForm* run = ActiveRunForm();
    const bool cursor = run && run->View().cursorVisible;
    CursorFontUpAction->setEnabled(cursor && FontSizeStepEnabled(run->View().tableFontSize, 1));
    CursorFontDownAction->setEnabled(cursor && FontSizeStepEnabled(run->View().tableFontSize, -1));

    // Smith page.
    const TSmithWinForm* smith = ActiveSmithForm();
    SmithGridAction->setEnabled(g_ActiveKind == kWinSmith);
    SmithColorAction->setChecked(smith && smith->state.gradient);

    // Data page.
    const bool dataSel = doc && HasSelection(DataListBox);
    CDataSets* sets = doc ? g_ActiveDoc->dataSets.get() : nullptr;
    const bool dataMirror = sets && DataListBox->count() == sets->Count();
    auto setSelected = [sets](int i) { return sets->Get(i)->selected; };
    CopyDataAction->setEnabled(dataSel && !acquiring);
    PasteDataAction->setEnabled(doc && !acquiring && sets && sets->PasteFromClipboard(false));
    RemoveDataAction->setEnabled(dataSel && !acquiring);
    DeleteDataAction->setEnabled(doc && DataListBox->count() > 0 && !acquiring);
    RenameDataAction->setEnabled(doc && SelectionCount(DataListBox) == 1 && !acquiring);
    DataUpAction->setEnabled(dataSel && !acquiring && dataMirror && CanMoveSelectedUp(sets->Count(), setSelected));
    DataDownAction->setEnabled(dataSel && !acquiring && dataMirror && CanMoveSelectedDown(sets->Count(), setSelected));

    // Table page.
    const TTableWinForm* table = ActiveTableForm();
    TableFontUpAction->setEnabled(table && FontSizeStepEnabled(table->fontSize, 1));
    TableFontDownAction->setEnabled(table && FontSizeStepEnabled(table->fontSize, -1));
    TableToClipboardAction->setEnabled(table != nullptr);
}

// ---------------------------------------------------------------------------
// Preferences file
// ---------------------------------------------------------------------------

bool TViewControlForm::Xchg(CXMLNode* node)
{
    if (!node)
        return false;
    const SWindowBounds b = XchgToolWindowBounds(node, this);
    if (node->storing) {
        node->SetAttr("Visible", isVisible());
        return true;
    }
    PlaceWindowInArea(this, ControlArea(), b.left, b.top, std::clamp(b.width, kMinWidth, kMaxWindowExtent),
                      std::clamp(b.height, kMinHeight, kMaxWindowExtent));
    setVisible(node->GetAttr("Visible", true));
    return true;
}
