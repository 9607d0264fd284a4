#include "app/SettingsDialog.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextCursor>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/Dialogs.h"
#include "app/EditField.h"
#include "data/Quantities.h"
#include "foundation/Messages.h"
#include "instrument/PvqConfig.h"
#include "platform/qt/QtSeams.h"

namespace {

SSettingsDialogHooks g_hooks;
QPointer<TSettingsForm> g_form;

QString Q(const std::string& s) { return QStringFromBytes(s); }
std::string B(const QString& s) { return BytesFromQString(s); }

// A flat button that looks like a link.
QPushButton* LinkButton(const char* name, const char* caption, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(name);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet("QPushButton { color: blue; border: none; text-align: left; }"
                     "QPushButton:disabled { color: gray; }");
    QFont font = b->font();
    font.setUnderline(true);
    b->setFont(font);
    b->setAutoDefault(false);
    return b;
}

QPushButton* Button(const char* name, const char* caption, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

QLineEdit* Edit(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

QCheckBox* Check(const char* name, const char* caption, QWidget* parent)
{
    auto* c = new QCheckBox(QString::fromUtf8(caption), parent);
    c->setObjectName(name);
    return c;
}

QComboBox* List(const char* name, const std::vector<std::string>& items, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    for (const std::string& item : items)
        c->addItem(Q(item));
    return c;
}

std::vector<std::string> NumberItems(const std::vector<int>& values)
{
    std::vector<std::string> items;
    for (int v : values)
        items.push_back(std::to_string(v));
    return items;
}

QListWidget* CheckList(const char* name, QWidget* parent)
{
    auto* l = new QListWidget(parent);
    l->setObjectName(name);
    return l;
}

void SetCombo(QComboBox* combo, int index, bool enabled = true)
{
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    combo->setEnabled(enabled);
    TEditFieldGroup::MarkClean(combo, !enabled);
}

void SetCheck(QCheckBox* box, bool checked, bool enabled = true)
{
    const QSignalBlocker block(box);
    box->setChecked(checked);
    box->setEnabled(enabled);
}

void SetFlags(QListWidget* list, const QuantityFlags& flags)
{
    const QSignalBlocker block(list);
    for (int k = 0; k < list->count() && k < kQuantityCount; ++k)
        list->item(k)->setCheckState(flags[static_cast<std::size_t>(k)] ? Qt::Checked : Qt::Unchecked);
}

QuantityFlags Flags(const QListWidget* list)
{
    QuantityFlags flags{};
    for (int k = 0; k < list->count() && k < kQuantityCount; ++k)
        flags[static_cast<std::size_t>(k)] = list->item(k)->checkState() == Qt::Checked;
    return flags;
}

// The item of an editable combo box that its text names, or its text.
std::string ComboText(const QComboBox* combo) { return B(combo->currentText()); }

} // namespace

// ---------------------------------------------------------------------------
// Hooks and entry points
// ---------------------------------------------------------------------------

void SetSettingsDialogHooks(SSettingsDialogHooks hooks) { g_hooks = std::move(hooks); }

TSettingsForm* SettingsForm() { return g_form.data(); }

namespace {

TSettingsForm* MakeForm(QWidget* parent)
{
    if (!g_form)
        g_form = new TSettingsForm(parent);
    return g_form.data();
}

void Present(TSettingsForm* form)
{
    if (!form->isVisible()) {
        form->FormShow();
        form->show();
    } else if (form->curPage()) {
        form->SelectPage(*form->curPage());
    }
    form->raise();
    form->activateWindow();
}

} // namespace

void ShowSettingsDialog(QWidget* parent)
{
    TSettingsForm* form = MakeForm(parent);
    form->openedByEditCommand = true;
    Present(form);
}

void ShowSettingsDialogOnMonitorPage(QWidget* parent)
{
    TSettingsForm* form = MakeForm(parent);
    form->SetCurPage(ESettingsPage::Monitor);
    if (!form->isVisible())
        form->openedByEditCommand = false;
    Present(form);
}

void AddInstrumentLogLine(const std::string& line) { InstrumentLog().Add(line); }

void UpdateSettingsDialogConnection()
{
    if (g_form)
        g_form->UpdateConnection();
}

void DestroySettingsDialog()
{
    delete g_form.data();
    g_form = nullptr;
}

// ---------------------------------------------------------------------------
// Construction
// ---------------------------------------------------------------------------

TSettingsForm::TSettingsForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("SettingsForm");
    setWindowTitle("Settings");
    setModal(false);
    fields_ = new TEditFieldGroup(this);
    fields_->onEnter = [this] {
        ApplyPage();
        ShowPage();
    };
    fields_->onEscape = [this] { ShowPage(); };
    fields_->onChanged = [this] {
        if (!updating())
            ApplyBtn->setEnabled(true);
    };

    SettingsTreeView = new QTreeWidget(this);
    SettingsTreeView->setObjectName("SettingsTreeView");
    SettingsTreeView->setHeaderHidden(true);
    SettingsTreeView->setItemsExpandable(false);
    SettingsTreeView->setRootIsDecorated(false);
    SettingsTreeView->setExpandsOnDoubleClick(false);
    SettingsTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SettingsTreeView->setMaximumWidth(170);

    SettingsCategoryPanel = new QLabel(this);
    SettingsCategoryPanel->setObjectName("SettingsCategoryPanel");
    QFont bold = SettingsCategoryPanel->font();
    bold.setBold(true);
    SettingsCategoryPanel->setFont(bold);
    SettingsCategoryPanel->setFrameShape(QFrame::StyledPanel);
    SettingsCategoryPanel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    SettingsPageControl = new QStackedWidget(this);
    SettingsPageControl->setObjectName("SettingsPageControl");
    // In tree order (ESettingsPage).
    SettingsPageControl->addWidget(BuildSettingsPage());
    SettingsPageControl->addWidget(BuildPVQPage());
    SettingsPageControl->addWidget(BuildFreqPage());
    SettingsPageControl->addWidget(BuildConfigPage());
    SettingsPageControl->addWidget(BuildRunPage());
    SettingsPageControl->addWidget(BuildAutosavePage());
    SettingsPageControl->addWidget(BuildMonitorPage());
    SettingsPageControl->addWidget(BuildDocumentPage());
    SettingsPageControl->addWidget(BuildTracesPage());

    ApplyBtn = Button("ApplyBtn", "Apply", this);
    CloseBtn = Button("CloseBtn", "Close", this);
    connect(ApplyBtn, &QPushButton::clicked, this, [this] {
        Guard([this] {
            ApplyPage();
            ShowPage();
        });
    });
    connect(CloseBtn, &QPushButton::clicked, this, [this] { close(); });

    auto* right = new QVBoxLayout;
    right->addWidget(SettingsCategoryPanel);
    right->addWidget(SettingsPageControl, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(SettingsTreeView);
    top->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ApplyBtn);
    buttons->addWidget(CloseBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    connect(SettingsTreeView, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { Guard([this, item] { SettingsTreeViewChange(item); }); });
    // The tree always stays fully expanded.
    connect(SettingsTreeView, &QTreeWidget::itemCollapsed, this,
            [](QTreeWidgetItem* item) { item->setExpanded(true); });

    InstrumentLog().onChange = [this] { ShowLog(); };
    FillQuantityLists();
    BuildTree();
    ShowLog();
}

TSettingsForm::~TSettingsForm()
{
    if (InstrumentLog().onChange)
        InstrumentLog().onChange = nullptr;
}

void TSettingsForm::BuildTree()
{
    SettingsTreeView->clear();
    auto node = [this](ESettingsPage page, QTreeWidgetItem* parentNode) {
        auto* item = parentNode ? new QTreeWidgetItem(parentNode) : new QTreeWidgetItem(SettingsTreeView);
        item->setText(0, SettingsPageCaption(page));
        item->setData(0, Qt::UserRole, static_cast<int>(page));
        nodes_[static_cast<int>(page)] = item;
        return item;
    };
    {
        const QSignalBlocker block(SettingsTreeView);
        QTreeWidgetItem* root = node(ESettingsPage::Settings, nullptr);
        QTreeWidgetItem* pvq = node(ESettingsPage::PVQ, root);
        node(ESettingsPage::Frequencies, pvq);
        node(ESettingsPage::Configuration, pvq);
        node(ESettingsPage::AutoRun, root);
        node(ESettingsPage::AutoSave, root);
        node(ESettingsPage::Monitor, root);
        node(ESettingsPage::Document, root);
        node(ESettingsPage::Traces, root);
    }
    SettingsTreeView->setCurrentItem(nodes_[0]);
    if (!curPage_)
        SettingsTreeViewChange(nodes_[0]);
    SettingsTreeView->expandAll();
}

QWidget* TSettingsForm::BuildSettingsPage()
{
    auto* page = new QWidget;
    page->setObjectName("SettingsTabSheet");
    SaveBtn = LinkButton("SaveBtn", "Save settings...", page);
    LoadBtn = LinkButton("LoadBtn", "Open settings...", page);
    ResetBtn = LinkButton("ResetBtn", "Set default settings (except PVQ)", page);
    auto* group = new QGroupBox(" Startup settings ", page);
    group->setObjectName("StartupRadioGroup");
    StartupDefaultRadio = new QRadioButton("Default", group);
    StartupDefaultRadio->setObjectName("StartupDefaultRadio");
    StartupListRadio = new QRadioButton("Settings list", group);
    StartupListRadio->setObjectName("StartupListRadio");
    StartupDefaultEdit = Edit("StartupDefaultEdit", group);
    StartupDefaultEdit->setReadOnly(true);
    TEditFieldGroup::MarkClean(StartupDefaultEdit, true);
    StartupEditBtn = Button("StartupEditBtn", "Edit settings list...", group);
    auto* radios = new QButtonGroup(group);
    radios->addButton(StartupDefaultRadio, 0);
    radios->addButton(StartupListRadio, 1);
    auto* g = new QGridLayout(group);
    g->addWidget(StartupDefaultRadio, 0, 0);
    g->addWidget(StartupDefaultEdit, 0, 1);
    g->addWidget(StartupListRadio, 1, 0);
    g->addWidget(StartupEditBtn, 1, 1, Qt::AlignLeft);
    auto* v = new QVBoxLayout(page);
    v->addWidget(SaveBtn);
    v->addWidget(LoadBtn);
    v->addWidget(ResetBtn);
    v->addWidget(group);
    v->addStretch(1);

    connect(SaveBtn, &QPushButton::clicked, this, [this] { Guard([this] { SaveLabelClick(); }); });
    connect(LoadBtn, &QPushButton::clicked, this, [this] { Guard([this] { LoadLabelClick(); }); });
    connect(ResetBtn, &QPushButton::clicked, this, [this] { Guard([this] { ResetLabelClick(); }); });
    connect(radios, &QButtonGroup::idClicked, this, [this](int id) { Guard([this, id] { StartupRadioGroupClick(id); }); });
    connect(StartupEditBtn, &QPushButton::clicked, this, [this] { Guard([this] { StartupEditBtnClick(); }); });
    return page;
}

QWidget* TSettingsForm::BuildPVQPage()
{
    auto* page = new QWidget;
    page->setObjectName("PVQTabSheet");
    auto* group = new QGroupBox(" Connection ", page);
    group->setObjectName("ConnectionGroupBox");
    IPComboBox = new QComboBox(group);
    IPComboBox->setObjectName("IPComboBox");
    IPComboBox->setEditable(true);
    IPComboBox->setInsertPolicy(QComboBox::NoInsert);
    TimeOutEdit = Edit("TimeOutEdit", group);
    ConnectBtn = Button("ConnectBtn", "Connect", group);
    DisconnectBtn = Button("DisconnectBtn", "Disconnect", group);
    auto* g = new QGridLayout(group);
    g->addWidget(new QLabel("IP", group), 0, 0);
    g->addWidget(IPComboBox, 0, 1);
    g->addWidget(ConnectBtn, 0, 2);
    g->addWidget(new QLabel("Time-out, ms", group), 1, 0);
    g->addWidget(TimeOutEdit, 1, 1);
    g->addWidget(DisconnectBtn, 1, 2);

    PVQInfoBtn = LinkButton("PVQInfoBtn", "Read DLL and PVQ info", page);
    PVQDefaultBtn = LinkButton("PVQDefaultBtn", "Set default PVQ settings", page);
    PVQWriteBtn = LinkButton("PVQWriteBtn", "Write PVQ settings", page);
    PVQReadBtn = LinkButton("PVQReadBtn", "Read PVQ settings", page);
    PVQTimeBtn = LinkButton("PVQTimeBtn", "Set system time", page);
    SystemTimeEdit = Edit("SystemTimeEdit", page);
    SystemTimeEdit->setReadOnly(true);
    TEditFieldGroup::MarkClean(SystemTimeEdit, true);

    InfoMemo = new QPlainTextEdit(page);
    InfoMemo->setObjectName("InfoMemo");
    InfoMemo->setReadOnly(true);
    InfoMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    InfoMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    InfoMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TEditFieldGroup::MarkClean(InfoMemo, true);
    CopyLogBtn = new QToolButton(page);
    CopyLogBtn->setObjectName("CopyLogBtn");
    CopyLogBtn->setText("Copy");
    CopyLogBtn->setToolTip("Copy log to clipboard");
    ClearLogBtn = new QToolButton(page);
    ClearLogBtn->setObjectName("ClearLogBtn");
    ClearLogBtn->setText("Clear");
    ClearLogBtn->setToolTip("Clear log");

    SystemTimeTimer = new QTimer(this);
    SystemTimeTimer->setObjectName("SystemTimeTimer");
    SystemTimeTimer->setInterval(1000);

    auto* links = new QVBoxLayout;
    links->addWidget(PVQInfoBtn);
    links->addWidget(PVQDefaultBtn);
    links->addWidget(PVQWriteBtn);
    links->addWidget(PVQReadBtn);
    links->addWidget(PVQTimeBtn);
    links->addWidget(SystemTimeEdit);
    auto* logButtons = new QHBoxLayout;
    logButtons->addWidget(CopyLogBtn);
    logButtons->addWidget(ClearLogBtn);
    logButtons->addStretch(1);
    auto* v = new QVBoxLayout(page);
    v->addWidget(group);
    v->addLayout(links);
    v->addLayout(logButtons);
    v->addWidget(InfoMemo, 1);

    fields_->AddComboBox(IPComboBox);
    fields_->AddEdit(TimeOutEdit);
    connect(ConnectBtn, &QPushButton::clicked, this, [this] { Guard([this] { ConnectBtnClick(); }); });
    connect(DisconnectBtn, &QPushButton::clicked, this, [this] { Guard([this] { DisconnectBtnClick(); }); });
    connect(PVQInfoBtn, &QPushButton::clicked, this, [this] { Guard([this] { PVQInfoBtnClick(); }); });
    connect(PVQDefaultBtn, &QPushButton::clicked, this, [this] { Guard([this] { PVQDefaultBtnClick(); }); });
    connect(PVQWriteBtn, &QPushButton::clicked, this, [this] { Guard([this] { PVQWriteBtnClick(); }); });
    connect(PVQReadBtn, &QPushButton::clicked, this, [this] { Guard([this] { PVQReadBtnClick(); }); });
    connect(PVQTimeBtn, &QPushButton::clicked, this, [this] { Guard([this] { PVQTimeBtnClick(); }); });
    connect(CopyLogBtn, &QToolButton::clicked, this, [this] { Guard([this] { CopyLogBtnClick(); }); });
    connect(ClearLogBtn, &QToolButton::clicked, this, [this] { Guard([this] { ClearLogBtnClick(); }); });
    connect(SystemTimeTimer, &QTimer::timeout, this, [this] { Guard([this] { SystemTimeTimerTimer(); }); });
    return page;
}

QWidget* TSettingsForm::BuildFreqPage()
{
    auto* page = new QWidget;
    page->setObjectName("FreqTabSheet");
    FreqFundComboBox = new QComboBox(page);
    FreqFundComboBox->setObjectName("FreqFundComboBox");
    FreqFundComboBox->setEditable(true);
    FreqFundComboBox->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string& item : kFundamentalChoices)
        FreqFundComboBox->addItem(Q(item));
    FreqFundComboBox->setCurrentIndex(-1);

    auto* toolBar = new QToolBar(page);
    toolBar->setObjectName("FreqToolBar");
    toolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FreqAddAction = toolBar->addAction("Add");
    FreqAddAction->setObjectName("FreqAddAction");
    FreqAddAction->setToolTip("Add fundamental");
    FreqRemoveAction = toolBar->addAction("Remove");
    FreqRemoveAction->setObjectName("FreqRemoveAction");
    FreqRemoveAction->setToolTip("Remove selected fundamental");
    FreqDeleAction = toolBar->addAction("Delete all");
    FreqDeleAction->setObjectName("FreqDeleAction");
    FreqDeleAction->setToolTip("Delete all fundamentals");

    NoFundamentalsLabel = new QLabel("No fundamentals", page);
    NoFundamentalsLabel->setObjectName("NoFundamentalsLabel");
    FreqTabControl = new QTabBar(page);
    FreqTabControl->setObjectName("FreqTabControl");
    FreqTabControl->setExpanding(false);
    FreqDetails = new QWidget(page);
    FreqDetails->setObjectName("FreqDetails");

    auto* harm = new QGroupBox(" Harm ", FreqDetails);
    auto* harmLayout = new QHBoxLayout(harm);
    for (int k = 0; k < 5; ++k) {
        FreqHCheckBox[k] = Check(("FreqH" + std::to_string(k + 1) + "CheckBox").c_str(),
                                 std::to_string(k + 1).c_str(), harm);
        harmLayout->addWidget(FreqHCheckBox[k]);
    }
    auto* im = new QGroupBox(" Intermodulation ", FreqDetails);
    FreqIMFComboBox = List("FreqIMFComboBox", {"None"}, im);
    auto* imLayout = new QHBoxLayout(im);
    imLayout->addWidget(FreqIMFComboBox);
    auto* orders = new QButtonGroup(im);
    for (int k = 0; k < 3; ++k) {
        FreqIMPRadioButton[k] = new QRadioButton(Q(OrderCaption(k + 1)), im);
        FreqIMPRadioButton[k]->setObjectName(QString("FreqIMP%1RadioButton").arg(k + 1));
        orders->addButton(FreqIMPRadioButton[k], k + 1);
        imLayout->addWidget(FreqIMPRadioButton[k]);
    }
    imLayout->addStretch(1);

    FreqMMComboBox = List("FreqMMComboBox", kMeasModeItems, FreqDetails);
    FreqMMComboBox->setEnabled(false);
    FreqFTComboBox = List("FreqFTComboBox", kTrackingItems, FreqDetails);
    FreqDFComboBox = List("FreqDFComboBox", kDetFilterItems, FreqDetails);
    FreqDFLowComboBox = List("FreqDFLowComboBox", kDetFilterLowItems, FreqDetails);
    FreqVNLEdit = Edit("FreqVNLEdit", FreqDetails);
    FreqCNLEdit = Edit("FreqCNLEdit", FreqDetails);
    auto* filters = new QHBoxLayout;
    filters->addWidget(FreqDFComboBox);
    filters->addWidget(FreqDFLowComboBox);
    auto* form = new QFormLayout;
    form->addRow("Measurement mode", FreqMMComboBox);
    form->addRow("Frequency tracking", FreqFTComboBox);
    form->addRow("Detection filter", filters);
    form->addRow("Voltage noise level, V", FreqVNLEdit);
    form->addRow("Current noise level, A", FreqCNLEdit);
    auto* details = new QVBoxLayout(FreqDetails);
    details->setContentsMargins(0, 0, 0, 0);
    auto* groups = new QHBoxLayout;
    groups->addWidget(harm);
    groups->addWidget(im, 1);
    details->addLayout(groups);
    details->addLayout(form);

    FreqStringGrid = new QTableWidget(page);
    FreqStringGrid->setObjectName("FreqStringGrid");
    FreqStringGrid->setColumnCount(8);
    QStringList header;
    for (const std::string& h : kFreqGridHeader)
        header << Q(h);
    FreqStringGrid->setHorizontalHeaderLabels(header);
    FreqStringGrid->verticalHeader()->setVisible(false);
    FreqStringGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FreqStringGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    FreqStringGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    FreqStringGrid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* fundRow = new QHBoxLayout;
    fundRow->addWidget(new QLabel("Fundamental, MHz", page));
    fundRow->addWidget(FreqFundComboBox);
    fundRow->addWidget(toolBar);
    fundRow->addStretch(1);
    auto* v = new QVBoxLayout(page);
    v->addLayout(fundRow);
    v->addWidget(NoFundamentalsLabel);
    v->addWidget(FreqTabControl);
    v->addWidget(FreqDetails);
    v->addWidget(new QLabel("Measurement list:", page));
    v->addWidget(FreqStringGrid, 1);

    fields_->AddComboBox(FreqFundComboBox);
    fields_->AddEdit(FreqVNLEdit);
    fields_->AddEdit(FreqCNLEdit);
    for (QCheckBox* box : FreqHCheckBox)
        connect(box, &QCheckBox::clicked, this, [this] { Guard([this] { FreqChanged(); }); });
    for (QComboBox* list : {FreqDFComboBox, FreqDFLowComboBox, FreqMMComboBox, FreqFTComboBox})
        connect(list, &QComboBox::activated, this, [this] { Guard([this] { FreqChanged(); }); });
    connect(FreqIMFComboBox, &QComboBox::activated, this,
            [this](int index) { Guard([this, index] { FreqIMFComboBoxChange(index); }); });
    connect(orders, &QButtonGroup::idClicked, this, [this] { Guard([this] { FreqIMPRadioButtonClick(); }); });
    connect(FreqTabControl, &QTabBar::currentChanged, this,
            [this](int index) { Guard([this, index] { FreqTabControlChange(index); }); });
    connect(FreqStringGrid, &QTableWidget::cellClicked, this,
            [this](int row, int) { Guard([this, row] { FreqStringGridSelectCell(row); }); });
    connect(FreqStringGrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int previousRow, int) {
        if (row != previousRow)
            Guard([this, row] { FreqStringGridSelectCell(row); });
    });
    connect(FreqFundComboBox, &QComboBox::editTextChanged, this, [this] { UpdateFreqActions(); });
    connect(FreqAddAction, &QAction::triggered, this, [this] { Guard([this] { FreqAddActionExecute(); }); });
    connect(FreqRemoveAction, &QAction::triggered, this, [this] { Guard([this] { FreqRemoveActionExecute(); }); });
    connect(FreqDeleAction, &QAction::triggered, this, [this] { Guard([this] { FreqDeleActionExecute(); }); });
    return page;
}

QWidget* TSettingsForm::BuildConfigPage()
{
    auto* page = new QWidget;
    page->setObjectName("ConfigTabSheet");
    AttControlCheckBox = Check("AttControlCheckBox", "Manual gain control", page);
    AttVdBComboBox = List("AttVdBComboBox", NumberItems(kAttenuationItems), page);
    AttIdBComboBox = List("AttIdBComboBox", NumberItems(kAttenuationItems), page);
    AttDelayComboBox = List("AttDelayComboBox", NumberItems(kResetDelayItems), page);
    AvgControlCheckBox = Check("AvgControlCheckBox", "Averaging", page);
    AvgSizeComboBox = new QComboBox(page);
    AvgSizeComboBox->setObjectName("AvgSizeComboBox");
    AvgSizeComboBox->setEditable(true);
    AvgSizeComboBox->setInsertPolicy(QComboBox::NoInsert);
    for (int k = 1; k <= kAvgSizeItems; ++k)
        AvgSizeComboBox->addItem(QString::number(k));
    AvgSizeComboBox->setMaxVisibleItems(kAvgSizeItems);
    DataUpdateRateEdit = Edit("DataUpdateRateEdit", page);

    auto* form = new QFormLayout(page);
    form->addRow(AttControlCheckBox);
    form->addRow("Voltage attenuation, dB", AttVdBComboBox);
    form->addRow("Current attenuation, dB", AttIdBComboBox);
    form->addRow("AGS reset delay, ms", AttDelayComboBox);
    form->addRow(AvgControlCheckBox);
    form->addRow("Size", AvgSizeComboBox);
    form->addRow("Data update rate, ms", DataUpdateRateEdit);

    fields_->AddComboBox(AvgSizeComboBox);
    fields_->AddEdit(DataUpdateRateEdit);
    for (QCheckBox* box : {AttControlCheckBox, AvgControlCheckBox})
        connect(box, &QCheckBox::clicked, this, [this] { Guard([this] { ConfigChanged(); }); });
    for (QComboBox* list : {AttVdBComboBox, AttIdBComboBox, AttDelayComboBox})
        connect(list, &QComboBox::activated, this, [this] { Guard([this] { ConfigChanged(); }); });
    return page;
}

QWidget* TSettingsForm::BuildRunPage()
{
    auto* page = new QWidget;
    page->setObjectName("RunTabSheet");
    RunUpdateRateEdit = Edit("RunUpdateRateEdit", page);
    RunStartDocComboBox = List("RunStartDocComboBox", kStartDocItems, page);
    auto* thresholds = new QGroupBox(" Thresholds ", page);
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
    RunStopStartCheckBox = Check("RunStopStartCheckBox", "then start new document", thresholds);
    RunMaxTimeCheckBox = Check("RunMaxTimeCheckBox", "Stop after", page);
    RunMaxTimeMEdit = Edit("RunMaxTimeMEdit", page);
    RunMaxTimeSEdit = Edit("RunMaxTimeSEdit", page);
    RunMaxTimeStartCheckBox = Check("RunMaxTimeStartCheckBox", "then start new document", page);
    RunAutoSaveCheckBox = Check("RunAutoSaveCheckBox", "AutoSave when stopped", page);
    RunCloseCheckBox = Check("RunCloseCheckBox", "Close document when stopped and AutoSaved", page);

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

QWidget* TSettingsForm::BuildAutosavePage()
{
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
    ASDelimiterComboBox = List("ASDelimiterComboBox", {"Space", "Underscore"}, page);
    ASNameEdit = Edit("ASNameEdit", page);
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
    for (QCheckBox* box : {ASToolCheckBox, ASOperatorCheckBox, ASRecipeCheckBox, ASBatchCheckBox, ASDateCheckBox,
                           ASTimeCheckBox, ASRunCheckBox})
        connect(box, &QCheckBox::clicked, this, [this] { Guard([this] { AutosaveChanged(); }); });
    connect(ASDelimiterComboBox, &QComboBox::activated, this, [this] { Guard([this] { AutosaveChanged(); }); });
    return page;
}

QWidget* TSettingsForm::BuildMonitorPage()
{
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
    connect(MonitorCheckListBox, &QListWidget::itemChanged, this, [this] { Guard([this] { MonitorChanged(); }); });
    return page;
}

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
    form->addRow("Tool::", ToolEdit);
    form->addRow("Operator:", OperatorEdit);
    form->addRow("Batch:", BatchEdit);
    form->addRow("Recipe:", RecipeEdit);
    form->addRow("Run:", RunEdit);
    form->addRow("Re (Z0):", Z0ReEdit);
    form->addRow("Im (Z0):", Z0ImEdit);
    for (QLineEdit* e : {Z0ReEdit, Z0ImEdit, ToolEdit, OperatorEdit, BatchEdit, RecipeEdit, RunEdit})
        fields_->AddEdit(e);
    return page;
}

QWidget* TSettingsForm::BuildTracesPage()
{
    auto* page = new QWidget;
    page->setObjectName("TracesTabSheet");
    auto* tabs = new QTabWidget(page);
    tabs->setObjectName("TracesPageControl");
    auto* run = new QWidget;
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

void TSettingsForm::FillQuantityLists()
{
    for (QListWidget* list : {MonitorCheckListBox, TracesRunCheckListBox, TracesTableCheckListBox}) {
        const QSignalBlocker block(list);
        list->clear();
        for (int q = 0; q < kQuantityCount; ++q) {
            auto* item = new QListWidgetItem(Q(QuantityName(q)), list);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            item->setCheckState(Qt::Unchecked);
        }
    }
}

// ---------------------------------------------------------------------------
// Showing, closing and the page dispatch
// ---------------------------------------------------------------------------

bool TSettingsForm::updating() const { return fields_->Filling(); }

void TSettingsForm::Guard(const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        ShowWarning("", e.what());
    } catch (...) {
        ShowWarning("", "Unknown error");
    }
}

void TSettingsForm::FormShow()
{
    SystemTimeEdit->clear();
    SystemTimeTimer->start();
    FillQuantityLists();
    ShowAllPages();
    if (!curPage_)
        curPage_ = ESettingsPage::Settings;
    SelectPage(*curPage_);
    FillFundamentalText(freqPage_);
    fields_->SetText(FreqFundComboBox, freqPage_.fundText);
    UpdateFreqActions();
}

void TSettingsForm::FormClose() { SystemTimeTimer->stop(); }

void TSettingsForm::done(int result)
{
    const bool wasVisible = isVisible();
    FormClose();
    QDialog::done(result);
    if (wasVisible && openedByEditCommand) {
        openedByEditCommand = false;
        if (g_hooks.afterEditSettings)
            Guard(g_hooks.afterEditSettings);
    }
}

void TSettingsForm::keyPressEvent(QKeyEvent* event)
{
    // There is no OK or Cancel: Enter and Esc outside an edit field neither
    // press a button nor close the dialog.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TSettingsForm::SelectPage(ESettingsPage page)
{
    QTreeWidgetItem* node = nodes_[static_cast<int>(page)];
    if (SettingsTreeView->currentItem() != node)
        SettingsTreeView->setCurrentItem(node);  // runs the change handler
    else
        SettingsTreeViewChange(node);
}

void TSettingsForm::SettingsTreeViewChange(QTreeWidgetItem* item)
{
    if (!item)
        return;
    const int k = item->data(0, Qt::UserRole).toInt();
    if (k < 0 || k >= kSettingsPageCount)
        return;
    curPage_ = static_cast<ESettingsPage>(k);
    SettingsPageControl->setCurrentIndex(k);
    SettingsCategoryPanel->setText(item->text(0));
    ShowPage();
}

void TSettingsForm::ShowPage()
{
    if (!curPage_)
        return;
    switch (*curPage_) {
    case ESettingsPage::Settings: ShowSettingsPage(); break;
    case ESettingsPage::PVQ: ShowPVQPage(); break;
    case ESettingsPage::Frequencies: ShowFreqPage(); break;
    case ESettingsPage::Configuration: ShowConfigPage(); break;
    case ESettingsPage::AutoRun: ShowRunPage(); break;
    case ESettingsPage::AutoSave: ShowAutosavePage(); break;
    case ESettingsPage::Monitor: ShowMonitorPage(); break;
    case ESettingsPage::Document: ShowDocumentPage(); break;
    case ESettingsPage::Traces: ShowTracesPage(); break;
    }
}

bool TSettingsForm::ApplyPage()
{
    if (!curPage_)
        return true;
    switch (*curPage_) {
    case ESettingsPage::Settings: return ApplySettingsPage();
    case ESettingsPage::PVQ: return ApplyPVQPage();
    case ESettingsPage::Frequencies: return ApplyFreqPage();
    case ESettingsPage::Configuration: return ApplyConfigPage();
    case ESettingsPage::AutoRun: return ApplyRunPage();
    case ESettingsPage::AutoSave: return ApplyAutosavePage();
    case ESettingsPage::Monitor: return ApplyMonitorPage();
    case ESettingsPage::Document: return ApplyDocumentPage();
    case ESettingsPage::Traces: return ApplyTracesPage();
    }
    return true;
}

void TSettingsForm::ShowAllPages()
{
    ShowSettingsPage();
    ShowPVQPage();
    ShowFreqPage();
    ShowConfigPage();
    ShowRunPage();
    ShowMonitorPage();
    ShowDocumentPage();
    ShowTracesPage();
    ShowAutosavePage();
}

void TSettingsForm::SetEdit(QLineEdit* edit, const std::string& text) { SetEdit(edit, text, true, false); }

void TSettingsForm::SetEdit(QLineEdit* edit, const std::string& text, bool enabled, bool faded)
{
    edit->setEnabled(enabled);
    fields_->SetText(edit, text);
    TEditFieldGroup::MarkClean(edit, faded || !enabled || edit->isReadOnly());
}

// ---------------------------------------------------------------------------
// "Settings"
// ---------------------------------------------------------------------------

void TSettingsForm::ShowSettingsPage()
{
    TEditFillGuard fill(*fields_);
    ::ShowSettingsPage(settingsPage_);
    {
        const QSignalBlocker b1(StartupDefaultRadio), b2(StartupListRadio);
        (settingsPage_.startupIndex == 1 ? StartupListRadio : StartupDefaultRadio)->setChecked(true);
    }
    SetEdit(StartupDefaultEdit, settingsPage_.settingsPath);
    ApplyBtn->setEnabled(false);
}

bool TSettingsForm::ApplySettingsPage()
{
    const bool ok = ::ApplySettingsPage(settingsPage_);
    (settingsPage_.startupIndex == 1 ? StartupListRadio : StartupDefaultRadio)->setChecked(true);
    fields_->SetText(StartupDefaultEdit, settingsPage_.settingsPath);
    return ok;
}

void TSettingsForm::StartupRadioGroupClick(int index) { SetStartupChoice(index); }

void TSettingsForm::StartupEditBtnClick()
{
    if (g_hooks.editSettingsList)
        g_hooks.editSettingsList(this);
    else
        ShowEditSettingsList(this);
}

void TSettingsForm::SaveLabelClick()
{
    std::string name;
    if (g_hooks.chooseSettingsFile) {
        name = g_hooks.chooseSettingsFile(this, true);
    } else {
        QFileDialog dialog(this, "Save Settings");
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilters({"Settings (*.oss)", "All files (*)"});
        dialog.setDefaultSuffix("oss");
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            name = B(dialog.selectedFiles().front());
    }
    if (!name.empty())
        SaveSettingsAs(name);
}

void TSettingsForm::LoadLabelClick()
{
    std::string name;
    if (g_hooks.chooseSettingsFile) {
        name = g_hooks.chooseSettingsFile(this, false);
    } else {
        QFileDialog dialog(this, "Open Settings");
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({"Settings (*.oss)", "All files (*)"});
        dialog.setDefaultSuffix("oss");
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            name = B(dialog.selectedFiles().front());
    }
    if (name.empty())
        return;
    LoadSettingsFrom(name);
    ShowAllPages();
    if (g_hooks.repaintAllDocuments)
        g_hooks.repaintAllDocuments();
}

void TSettingsForm::ResetLabelClick()
{
    if (!ResetSettingsAsked())
        return;
    ShowAllPages();
    if (g_hooks.repaintAllDocuments)
        g_hooks.repaintAllDocuments();
}

// ---------------------------------------------------------------------------
// "PVQ"
// ---------------------------------------------------------------------------

void TSettingsForm::ShowPVQPage()
{
    TEditFillGuard fill(*fields_);
    ::ShowPVQPage(pvqPage_);
    fields_->SetText(IPComboBox, pvqPage_.address);
    SetEdit(TimeOutEdit, pvqPage_.timeout);
    UpdateConnection();
    ApplyBtn->setEnabled(false);
}

bool TSettingsForm::ApplyPVQPage()
{
    pvqPage_.address = ComboText(IPComboBox);
    pvqPage_.timeout = B(TimeOutEdit->text());
    return ::ApplyPVQPage(pvqPage_);
}

void TSettingsForm::UpdateConnection()
{
    const bool connected = g_ConnectState > 0;
    PVQWriteBtn->setEnabled(connected);
    PVQReadBtn->setEnabled(connected);
    PVQTimeBtn->setEnabled(connected);
}

void TSettingsForm::ConnectBtnClick()
{
    pvqPage_.address = ComboText(IPComboBox);
    pvqPage_.timeout = B(TimeOutEdit->text());
    if (ConnectInstrument(pvqPage_))
        ShowPVQPage();
}

void TSettingsForm::DisconnectBtnClick()
{
    DisconnectInstrument(pvqPage_);
    ShowPVQPage();
}

void TSettingsForm::PVQInfoBtnClick()
{
    if (ReadInstrumentInfo()) {
        QTextCursor cursor = InfoMemo->textCursor();
        cursor.movePosition(QTextCursor::Start);
        InfoMemo->setTextCursor(cursor);
        InfoMemo->ensureCursorVisible();
    }
}

void TSettingsForm::PVQReadBtnClick()
{
    ReadInstrumentConfig([this] { ShowFreqPage(); }, [this] { ShowConfigPage(); });
}

void TSettingsForm::PVQWriteBtnClick() { WriteInstrumentConfig(); }

void TSettingsForm::PVQDefaultBtnClick()
{
    SetDefaultStdConfig();
    ShowAllPages();
}

void TSettingsForm::PVQTimeBtnClick() { SetInstrumentTime(); }

void TSettingsForm::SystemTimeTimerTimer() { SystemTimeEdit->setText(Q(InstrumentClockText())); }

void TSettingsForm::ClearLogBtnClick() { InstrumentLog().Clear(); }

void TSettingsForm::CopyLogBtnClick() { CopyInstrumentLog(); }

void TSettingsForm::ShowLog()
{
    QString text;
    const std::vector<std::string>& lines = InstrumentLog().Lines();
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (k > 0)
            text += '\n';
        text += Q(lines[k]);
    }
    InfoMemo->setPlainText(text);
    QTextCursor cursor = InfoMemo->textCursor();
    cursor.movePosition(QTextCursor::End);
    InfoMemo->setTextCursor(cursor);
}

// ---------------------------------------------------------------------------
// "Frequencies"
// ---------------------------------------------------------------------------

void TSettingsForm::ReadFreqControls()
{
    SFreqPage& p = freqPage_;
    p.fundText = ComboText(FreqFundComboBox);
    for (int k = 0; k < 5; ++k)
        p.harm[static_cast<std::size_t>(k)] = FreqHCheckBox[k]->isChecked();
    p.dfIndex = FreqDFComboBox->currentIndex();
    p.dfLowIndex = FreqDFLowComboBox->currentIndex();
    p.mmIndex = FreqMMComboBox->currentIndex();
    p.ftIndex = FreqFTComboBox->currentIndex();
    p.vNoise = B(FreqVNLEdit->text());
    p.iNoise = B(FreqCNLEdit->text());
}

void TSettingsForm::WriteFreqControls()
{
    const SFreqPage& p = freqPage_;
    fields_->SetText(FreqFundComboBox, p.fundText);

    NoFundamentalsLabel->setVisible(!p.hasFunds);
    FreqTabControl->setVisible(p.hasFunds);
    FreqDetails->setVisible(p.hasFunds);
    {
        const QSignalBlocker block(FreqTabControl);
        while (FreqTabControl->count() > 0)
            FreqTabControl->removeTab(0);
        for (const std::string& tab : p.tabs)
            FreqTabControl->addTab(Q(tab));
        if (p.tabIndex >= 0 && p.tabIndex < FreqTabControl->count())
            FreqTabControl->setCurrentIndex(p.tabIndex);
    }
    for (int k = 0; k < 5; ++k)
        SetCheck(FreqHCheckBox[k], p.harm[static_cast<std::size_t>(k)]);

    {
        const QSignalBlocker block(FreqIMFComboBox);
        FreqIMFComboBox->clear();
        for (const std::string& item : p.partnerItems)
            FreqIMFComboBox->addItem(Q(item));
    }
    SetCombo(FreqIMFComboBox, p.partnerIndex, p.partnerEnabled);
    for (int k = 0; k < 3; ++k) {
        QRadioButton* b = FreqIMPRadioButton[k];
        const QSignalBlocker block(b);
        b->setVisible(p.orderShown[static_cast<std::size_t>(k)]);
        // A group of exclusive buttons cannot be cleared one by one.
        if (QButtonGroup* group = b->group())
            group->setExclusive(false);
        b->setChecked(p.orderChecked[static_cast<std::size_t>(k)]);
        if (QButtonGroup* group = b->group())
            group->setExclusive(true);
    }

    FreqDFComboBox->setVisible(!p.lowFilter);
    FreqDFLowComboBox->setVisible(p.lowFilter);
    if (p.lowFilter)
        SetCombo(FreqDFLowComboBox, p.dfLowIndex);
    else
        SetCombo(FreqDFComboBox, p.dfIndex);
    SetCombo(FreqMMComboBox, p.mmIndex, false);
    SetCombo(FreqFTComboBox, p.ftIndex);
    SetEdit(FreqVNLEdit, p.vNoise);
    SetEdit(FreqCNLEdit, p.iNoise);

    {
        const QSignalBlocker block(FreqStringGrid);
        const int rows = static_cast<int>(p.grid.size());
        if (FreqStringGrid->rowCount() != rows)
            FreqStringGrid->setRowCount(rows);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < 8; ++c) {
                const QString text = Q(p.grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
                if (QTableWidgetItem* item = FreqStringGrid->item(r, c))
                    item->setText(text);
                else
                    FreqStringGrid->setItem(r, c, new QTableWidgetItem(text));
            }
    }
    TEditFieldGroup::MarkClean(FreqFundComboBox);
    UpdateFreqActions();
}

void TSettingsForm::ShowFreqPage()
{
    TEditFillGuard fill(*fields_);
    freqPage_.fundText = ComboText(FreqFundComboBox);
    ::ShowFreqPage(freqPage_);
    WriteFreqControls();
    ApplyBtn->setEnabled(false);
}

bool TSettingsForm::ApplyFreqPage()
{
    ReadFreqControls();
    const bool ok = ::ApplyFreqPage(freqPage_);
    fields_->SetText(FreqFundComboBox, freqPage_.fundText);
    return ok;
}

void TSettingsForm::UpdateFreqActions()
{
    FreqAddAction->setEnabled(CanAddFundamental(ComboText(FreqFundComboBox)));
    FreqRemoveAction->setEnabled(CanRemoveFundamental());
    FreqDeleAction->setEnabled(CanDeleteAllFundamentals());
}

void TSettingsForm::FreqChanged()
{
    if (updating())
        return;
    ApplyFreqPage();
    ShowFreqPage();
}

void TSettingsForm::FreqTabControlChange(int index)
{
    if (updating())
        return;
    ReadFreqControls();
    ::FreqTabChanged(freqPage_, index);
    TEditFillGuard fill(*fields_);
    WriteFreqControls();
    ApplyBtn->setEnabled(false);
}

void TSettingsForm::FreqIMFComboBoxChange(int position)
{
    if (updating())
        return;
    ReadFreqControls();
    ::FreqPartnerChanged(freqPage_, position);
    TEditFillGuard fill(*fields_);
    WriteFreqControls();
    ApplyBtn->setEnabled(false);
}

void TSettingsForm::FreqIMPRadioButtonClick()
{
    if (updating())
        return;
    int order = 0;
    for (int k = 0; k < 3 && order == 0; ++k)
        if (FreqIMPRadioButton[k]->isChecked())
            order = k + 1;
    ReadFreqControls();
    ::FreqOrderClicked(freqPage_, order);
    TEditFillGuard fill(*fields_);
    WriteFreqControls();
    ApplyBtn->setEnabled(false);
}

void TSettingsForm::FreqStringGridSelectCell(int row)
{
    ReadFreqControls();
    if (!::FreqListEntrySelected(freqPage_, row))
        return;
    TEditFillGuard fill(*fields_);
    WriteFreqControls();
    ApplyBtn->setEnabled(false);
}

void TSettingsForm::FreqAddActionExecute()
{
    ReadFreqControls();
    const std::string typed = freqPage_.fundText;
    if (!::AddFundamental(freqPage_, typed))
        return;
    TEditFillGuard fill(*fields_);
    freqPage_.fundText = typed;  // the combo box keeps what the user typed
    WriteFreqControls();
    ApplyBtn->setEnabled(false);
}

void TSettingsForm::FreqRemoveActionExecute()
{
    ReadFreqControls();
    ::RemoveFundamental(freqPage_);
    TEditFillGuard fill(*fields_);
    WriteFreqControls();
    ApplyBtn->setEnabled(false);
}

void TSettingsForm::FreqDeleActionExecute()
{
    ReadFreqControls();
    if (!::DeleteAllFundamentals(freqPage_))
        return;
    TEditFillGuard fill(*fields_);
    WriteFreqControls();
    ApplyBtn->setEnabled(false);
}

// ---------------------------------------------------------------------------
// "Configuration"
// ---------------------------------------------------------------------------

void TSettingsForm::ShowConfigPage()
{
    TEditFillGuard fill(*fields_);
    ::ShowConfigPage(configPage_);
    SetCheck(AttControlCheckBox, configPage_.agc);
    SetCombo(AttVdBComboBox, configPage_.attV);
    SetCombo(AttIdBComboBox, configPage_.attI);
    SetCombo(AttDelayComboBox, configPage_.delay);
    SetCheck(AvgControlCheckBox, configPage_.avg);
    fields_->SetText(AvgSizeComboBox, configPage_.avgSize);
    SetEdit(DataUpdateRateEdit, configPage_.dataRate);
    ApplyBtn->setEnabled(false);
}

bool TSettingsForm::ApplyConfigPage()
{
    SConfigPage& p = configPage_;
    p.agc = AttControlCheckBox->isChecked();
    p.attV = AttVdBComboBox->currentIndex();
    p.attI = AttIdBComboBox->currentIndex();
    p.delay = AttDelayComboBox->currentIndex();
    p.avg = AvgControlCheckBox->isChecked();
    p.avgSize = ComboText(AvgSizeComboBox);
    p.dataRate = B(DataUpdateRateEdit->text());
    return ::ApplyConfigPage(p);
}

void TSettingsForm::ConfigChanged()
{
    if (updating())
        return;
    ApplyConfigPage();
    ShowConfigPage();
}

// ---------------------------------------------------------------------------
// "AutoRun"
// ---------------------------------------------------------------------------

void TSettingsForm::ShowRunPage()
{
    TEditFillGuard fill(*fields_);
    SRunPage& p = runPage_;
    ::ShowRunPage(p);
    SetCombo(RunStartDocComboBox, p.startDoc);
    SetEdit(RunUpdateRateEdit, p.updateRate);
    {
        const QSignalBlocker block(RunFreqComboBox);
        RunFreqComboBox->clear();
        for (const std::string& item : p.freqItems)
            RunFreqComboBox->addItem(Q(item));
    }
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

bool TSettingsForm::ApplyRunPage()
{
    ReadRunControls();
    return ::ApplyRunPage(runPage_);
}

void TSettingsForm::RunChanged()
{
    if (updating())
        return;
    ApplyRunPage();
    ShowRunPage();
}

// ---------------------------------------------------------------------------
// "Monitor", "Document", "Traces", "AutoSave"
// ---------------------------------------------------------------------------

void TSettingsForm::ShowMonitorPage()
{
    TEditFillGuard fill(*fields_);
    ::ShowMonitorPage(monitorPage_);
    SetCheck(MonitorHideCheckBox, monitorPage_.hide);
    SetCombo(MonitorDigitsComboBox, monitorPage_.digitsIndex);
    SetFlags(MonitorCheckListBox, monitorPage_.par);
    ApplyBtn->setEnabled(false);
}

bool TSettingsForm::ApplyMonitorPage()
{
    monitorPage_.hide = MonitorHideCheckBox->isChecked();
    monitorPage_.digitsIndex = MonitorDigitsComboBox->currentIndex();
    monitorPage_.par = Flags(MonitorCheckListBox);
    return ::ApplyMonitorPage(monitorPage_);
}

void TSettingsForm::MonitorChanged()
{
    if (updating())
        return;
    ApplyMonitorPage();
    ShowMonitorPage();
}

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

bool TSettingsForm::ApplyTracesPage()
{
    tracesPage_.runAllFreqs = TracesRunComboBox->currentIndex();
    tracesPage_.runPar = Flags(TracesRunCheckListBox);
    tracesPage_.smithAllFreqs = TracesSmithComboBox->currentIndex();
    tracesPage_.tablePar = Flags(TracesTableCheckListBox);
    return ::ApplyTracesPage(tracesPage_);
}

void TSettingsForm::TracesChanged()
{
    if (updating())
        return;
    ApplyTracesPage();
    ShowTracesPage();
}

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

void TSettingsForm::AutosaveChanged()
{
    if (updating())
        return;
    ApplyAutosavePage();
    ShowAutosavePage();
}
