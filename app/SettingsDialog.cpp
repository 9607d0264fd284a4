/*
 * A single settings dialog shows a tree of page captions on the left and the matching page in a
 * stacked widget. Choosing a node records it in curPage_, switches the stack and refills that
 * page's fields. Apply or Enter in a field applies only the current page and then refills it; Esc
 * refills it. The page number stored on each tree node is used directly as the stack index, so
 * pages must be added in ESettingsPage order. The g_hooks functions, when set, replace the file
 * chooser and the settings-list editor, repaint documents, and run after each showing closes.
 */
#include "app/SettingsDialog.h"

#include <QButtonGroup>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <exception>

#include "app/Dialogs.h"
#include "app/SettingsDialogWidgets.h"
#include "foundation/Messages.h"
#include "views/WindowPlacement.h"

using namespace settingsui;

namespace {

// Each hook is checked before use; an empty one means the built-in behaviour or nothing.
SSettingsDialogHooks g_hooks;
// The QPointer turns null if the form is deleted by its parent, so MakeForm then builds a new one.
QPointer<TSettingsForm> g_form;

} // namespace

// ---------------------------------------------------------------------------
// Hooks and entry points
// ---------------------------------------------------------------------------

void SetSettingsDialogHooks(SSettingsDialogHooks hooks) { g_hooks = std::move(hooks); }

TSettingsForm* SettingsForm() { return g_form.data(); }

namespace {

// The parent counts only on the call that creates the form; later calls reuse it.
TSettingsForm* MakeForm(QWidget* parent)
{
    if (!g_form)
        g_form = new TSettingsForm(parent);
    return g_form.data();
}

// A hidden form refills every page before it is shown. An open one re-selects its current page,
// which shows that page again.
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

void ShowSettingsDialog(QWidget* parent) { Present(MakeForm(parent)); }

void ShowSettingsDialogOnMonitorPage(QWidget* parent)
{
    TSettingsForm* form = MakeForm(parent);
    form->SetCurPage(ESettingsPage::Monitor);
    Present(form);
}

void AddInstrumentLogLine(const std::string& line) { InstrumentLog().Add(line); }

void UpdateSettingsDialogConnection()
{
    if (g_form)
        g_form->UpdateConnection();
}

// Deleting a null form does nothing; the pointer is cleared explicitly.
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
    CentreAtEveryShowing(this, ECentreOn::Screen);
    // Application-modal: while it is open no other window of the program
    // takes input; the run timer goes on ticking.
    setModal(true);
    fields_ = new TEditFieldGroup(this);
    // Enter applies the current page and then shows it again from the stored values.
    fields_->onEnter = [this] {
        ApplyPage();
        ShowPage();
    };
    fields_->onEscape = [this] { ShowPage(); };
    // Apply is enabled only by user edits; changes made while the fields are being filled are
    // ignored.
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
    // BuildTree's minimum width is capped at this maximum.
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
    // Guard reports any exception from applying, so none escapes the slot; showing the page is
    // then skipped.
    connect(ApplyBtn, &QPushButton::clicked, this, [this] {
        Guard([this] {
            ApplyPage();
            ShowPage();
        });
    });
    // close() on a visible dialog goes through reject and so through done(), which stops the timer
    // and runs the afterEditSettings hook.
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

    // The callback captures this; the destructor clears it so the log cannot call a deleted form.
    InstrumentLog().onChange = [this] { ShowLog(); };
    FillQuantityLists();
    BuildTree();
    ShowLog();
}

TSettingsForm::~TSettingsForm()
{
    // Whatever callback is set is cleared, not only this form's.
    if (InstrumentLog().onChange)
        InstrumentLog().onChange = nullptr;
}

void TSettingsForm::BuildTree()
{
    // clear() deletes the old items; every nodes_ entry is then set again by node().
    SettingsTreeView->clear();
    auto node = [this](ESettingsPage page, QTreeWidgetItem* parentNode) {
        auto* item = parentNode ? new QTreeWidgetItem(parentNode) : new QTreeWidgetItem(SettingsTreeView);
        item->setText(0, SettingsPageCaption(page));
        item->setData(0, Qt::UserRole, static_cast<int>(page));
        nodes_[static_cast<int>(page)] = item;
        return item;
    };
    {
        // Signals are blocked while the items are added, so the change handler does not run during
        // the build.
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
    // Outside the blocker, this fires the change handler when the current item actually changes.
    // The check below shows the first page directly if no page got recorded that way.
    SettingsTreeView->setCurrentItem(nodes_[0]);
    if (!curPage_)
        SettingsTreeViewChange(nodes_[0]);
    // The items cannot be collapsed by the user, and itemCollapsed re-expands them, so everything
    // stays expanded.
    SettingsTreeView->expandAll();
    // Wide enough for every caption at its depth, measured with the real font.
    const int frame = 2 * SettingsTreeView->frameWidth();
    SettingsTreeView->setMinimumWidth(std::min(static_cast<QAbstractItemView*>(SettingsTreeView)->sizeHintForColumn(0) + frame + 4,
                                               SettingsTreeView->maximumWidth()));
}

// ---------------------------------------------------------------------------
// Showing, closing and the page dispatch
// ---------------------------------------------------------------------------

bool TSettingsForm::updating() const { return fields_->Filling(); }

// Any exception, not only standard ones, is reported under "Settings", and the rest of the body is
// skipped.
void TSettingsForm::Guard(const std::function<void()>& body)
{
    try {
        body();
    } catch (...) {
        ReportCommandFailure("Settings", std::current_exception());
    }
}

// The timer started here is stopped in FormClose. A first showing, with no page recorded yet,
// opens the root page.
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

// isVisible is read before QDialog::done hides the form, so a done() on a hidden form does not run
// the hook again.
void TSettingsForm::done(int result)
{
    const bool wasVisible = isVisible();
    FormClose();
    QDialog::done(result);
    // Once per showing, whichever command opened it.
    if (wasVisible && g_hooks.afterEditSettings)
        Guard(g_hooks.afterEditSettings);
}

// Esc and Enter are swallowed here; every other key goes to QDialog.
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

// When the node is already current, setCurrentItem would emit nothing, so the handler is called
// directly and the page is refilled either way.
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
    // An item whose stored number is outside the page range is ignored and leaves the current page
    // as it is.
    const int k = item->data(0, Qt::UserRole).toInt();
    if (k < 0 || k >= kSettingsPageCount)
        return;
    curPage_ = static_cast<ESettingsPage>(k);
    SettingsPageControl->setCurrentIndex(k);
    SettingsCategoryPanel->setText(item->text(0));
    ShowPage();
}

// With no page recorded, nothing is shown.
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

// It returns the page's result, or true when there is no page. The Apply and Enter handlers ignore
// the result and refill the page anyway.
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

// The field is marked clean, with the second argument true for a faded, disabled or read-only
// field.
void TSettingsForm::SetEdit(QLineEdit* edit, const std::string& text, bool enabled, bool faded)
{
    edit->setEnabled(enabled);
    fields_->SetText(edit, text);
    TEditFieldGroup::MarkClean(edit, faded || !enabled || edit->isReadOnly());
}

// ---------------------------------------------------------------------------
// "Settings"
// ---------------------------------------------------------------------------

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
    // It is marked the same way SetEdit marks a read-only field.
    TEditFieldGroup::MarkClean(StartupDefaultEdit, true);
    StartupEditBtn = Button("StartupEditBtn", "Edit settings list...", group);
    auto* radios = new QButtonGroup(group);
    // The ids 0 and 1 are the startupIndex values that ShowSettingsPage and idClicked use.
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

void TSettingsForm::ShowSettingsPage()
{
    // The fill guard lasts for the whole refresh, and Apply ends up disabled.
    TEditFillGuard fill(*fields_);
    ::ShowSettingsPage(settingsPage_);
    {
        // Signals are blocked while checking the stored choice: startupIndex 1 picks the list, any
        // other value picks the default.
        const QSignalBlocker b1(StartupDefaultRadio), b2(StartupListRadio);
        (settingsPage_.startupIndex == 1 ? StartupListRadio : StartupDefaultRadio)->setChecked(true);
    }
    SetEdit(StartupDefaultEdit, settingsPage_.settingsPath);
    ApplyBtn->setEnabled(false);
}

bool TSettingsForm::ApplySettingsPage()
{
    // The radios and the path are refreshed from settingsPage_ even when applying fails.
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
    // The hook's second argument is true for saving and false for opening; an empty name means
    // nothing was chosen.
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
    // An empty name means the user cancelled, so nothing is loaded.
    if (name.empty())
        return;
    LoadSettingsFrom(name);
    // Loading can change any page, so every page is refilled and, if the hook is set, every
    // document is repainted.
    ShowAllPages();
    if (g_hooks.repaintAllDocuments)
        g_hooks.repaintAllDocuments();
}

void TSettingsForm::ResetLabelClick()
{
    // Nothing is refreshed when ResetSettingsAsked returns false.
    if (!ResetSettingsAsked())
        return;
    ShowAllPages();
    if (g_hooks.repaintAllDocuments)
        g_hooks.repaintAllDocuments();
}
