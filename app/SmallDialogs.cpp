/*
 * Builds and runs the small modal dialogs: the About box, rename, the start-up choice of a
 * settings file, and the settings-list editor. Each dialog is created once on first use and kept
 * in a QPointer, so one destroyed with its parent is rebuilt next time. Every show function
 * returns early if its dialog is already visible, refreshes its contents, then runs exec().
 * Results reach g_SettingsFileName, g_SettingsList or the caller only through acceptance; the Demo
 * flag follows any close. The list editor keeps its state in the widget-free CSettingsListEditor;
 * TEditSettingsForm forwards each action to it and redraws with ShowEditor. Handlers run through
 * RunGuarded, so exceptions end in a warning box.
 */
#include "app/SmallDialogs.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

#include "app/DialogButtons.h"
#include "app/Dialogs.h"
#include "app/PreferencesDialog.h"
#include "app/PropertiesDialog.h"
#include "document/Doc.h"
#include "document/Settings.h"
#include "foundation/Messages.h"
#include "instrument/RunThread.h"
#include "platform/qt/QtSeams.h"
#include "views/WindowPlacement.h"
#include "views/ToolIcons.h"

namespace {

// A QPointer turns null when its dialog is deleted, whether by its parent or by
// DestroyOtherDialogs, which makes MakeOnce build a new one.
QPointer<TAboutBox> s_aboutBox;
QPointer<TRenameForm> s_renameForm;
QPointer<TSelectSettingsForm> s_selectSettings;
QPointer<TEditSettingsForm> s_editSettings;

// The parent counts only on the first call; later calls reuse the existing dialog with its
// original parent.
template <class T>
T* MakeOnce(QPointer<T>& holder, QWidget* parent)
{
    if (!holder)
        holder = new T(parent);
    return holder.data();
}

// A grid of settings entries: two columns under a "Title" | "File name"
// header, whole rows selected, rows as high as the font needs (at least 16
// pixels).
QTableWidget* MakeSettingsGrid(QWidget* parent, int fileColumnWidth)
{
    auto* grid = new QTableWidget(parent);
    grid->setColumnCount(2);
    grid->setHorizontalHeaderLabels({"Title", "File name"});
    grid->setColumnWidth(0, 188);
    grid->setColumnWidth(1, fileColumnWidth);
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setMinimumSectionSize(1);
    // Row height is the font height plus 2, at least 16: a 13-pixel font gives 16 and a 20-pixel
    // font gives 22. The minimum section size of 1 keeps the header's minimum from raising that
    // height.
    grid->verticalHeader()->setDefaultSectionSize(std::max(16, grid->fontMetrics().height() + 2));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Wide enough for both columns plus 8; a 292-pixel file column gives 488.
    grid->setMinimumWidth(188 + fileColumnWidth + 8);
    return grid;
}

void SetRow(QTableWidget* grid, int row, const std::string& title, const std::string& file)
{
    // The grid takes ownership of the new items.
    grid->setItem(row, 0, new QTableWidgetItem(QStringFromBytes(title)));
    grid->setItem(row, 1, new QTableWidgetItem(QStringFromBytes(file)));
}

// A dialog without the title bar's system buttons.
void NoSystemButtons(QDialog* dialog)
{
    // setWindowFlags replaces the whole set, so only the title bar's title is left and the dialog
    // closes through its buttons or Esc.
    dialog->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
}

} // namespace

// Any exception from Qt or from the conversion is caught here, since the function is noexcept. An
// empty title falls back to the application's display name.
std::string ActiveWindowName() noexcept
{
    try {
        const QWidget* window = QApplication::activeWindow();
        const QString title = window ? window->windowTitle() : QString();
        return BytesFromQString(title.isEmpty() ? QGuiApplication::applicationDisplayName() : title);
    } catch (...) {
        return std::string();
    }
}

void RunGuarded(const std::function<void()>& body)
{
    try {
        body();
    } catch (...) {
        // The captured exception goes to ReportCommandFailure with the window name, and nothing
        // propagates further.
        const std::exception_ptr raised = std::current_exception();
        ReportCommandFailure(ActiveWindowName(), raised);
    }
}

// ---- About box ------------------------------------------------------------------

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("About");
    CentreAtEveryShowing(this, ECentreOn::Screen);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    auto* icon = new QLabel(panel);
    icon->setObjectName("ProgramIcon");
    // Falls back to a standard computer icon when the application has no window icon.
    const QIcon programIcon = QApplication::windowIcon().isNull()
                                  ? style()->standardIcon(QStyle::SP_ComputerIcon)
                                  : QApplication::windowIcon();
    icon->setPixmap(programIcon.pixmap(32, 32));
    NameLabel = new QLabel(panel);
    VersionLabel = new QLabel(panel);
    DateLabel = new QLabel(panel);
    QFont bold = NameLabel->font();
    bold.setBold(true);
    NameLabel->setFont(bold);

    auto* texts = new QVBoxLayout;
    texts->addWidget(NameLabel);
    texts->addWidget(VersionLabel);
    texts->addWidget(DateLabel);
    auto* panelLayout = new QHBoxLayout(panel);
    panelLayout->addWidget(icon, 0, Qt::AlignTop);
    panelLayout->addLayout(texts, 1);

    DemoCheckBox = new QCheckBox("Demo", this);
    OKButton = new QPushButton("Close", this);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(DemoCheckBox);
    bottom->addStretch(1);
    bottom->addWidget(OKButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(panel);
    layout->addLayout(bottom);
    // SetFixedSize pins the dialog to its layout's size hint, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// The labels are filled at each showing. Focus goes to Close, so Enter closes the box.
void TAboutBox::showEvent(QShowEvent* event)
{
    NameLabel->setText("Ostrane");
    VersionLabel->setText(QString("Version %1.%2").arg(1).arg(1));
    DateLabel->setText("01/04/2024");
    OKButton->setFocus();
    QDialog::showEvent(event);
}

void ShowAboutBox(QWidget* parent)
{
    // The visibility check stops a second exec() on a box that is already open.
    TAboutBox* box = MakeOnce(s_aboutBox, parent);
    if (box->isVisible())
        return;
    box->DemoCheckBox->setChecked(g_DemoMode.load());
    // exec() runs an event loop in which the parent, and the box with it, may be deleted; hence
    // s_aboutBox is checked again afterwards.
    box->exec();
    // However the box was closed (Close, Esc, the title bar), the check box
    // decides the simulation mode. The box may have gone with its parent.
    if (s_aboutBox)
        g_DemoMode = s_aboutBox->DemoCheckBox->isChecked();
}

// ---- Rename ---------------------------------------------------------------------

std::string TrimLabel(const std::string& text)
{
    // Blank means bytes 0–32 and DEL. The unsigned cast keeps bytes from 0x80 upwards, as in UTF-8
    // letters; as a signed char they would be negative and count as blank. "  ab\t" gives "ab",
    // and all blanks give "".
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == '\x7F'; };
    std::size_t begin = 0, end = text.size();
    while (begin < end && blank(text[begin]))
        ++begin;
    while (end > begin && blank(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

TRenameForm::TRenameForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Rename");
    CentreAtEveryShowing(this, ECentreOn::Screen);
    WhatLabel = new QLabel(this);
    NameEdit = new QLineEdit(this);
    NameEdit->setReadOnly(true);
    // The read-only name is drawn on the button colour, so it does not look like an input field.
    NameEdit->setBackgroundRole(QPalette::Button);
    QPalette face = NameEdit->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    NameEdit->setPalette(face);
    auto* enterLabel = new QLabel("Enter new name:", this);
    LabelEdit = new QLineEdit(this);
    MakeOkCancelButtons(this, &OkBtn, &CancelBtn, true);
    // Esc pressed in either edit is caught in eventFilter, which rejects the dialog directly.
    NameEdit->installEventFilter(this);
    LabelEdit->installEventFilter(this);

    QHBoxLayout* buttons = ButtonRow({OkBtn, CancelBtn});
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(WhatLabel);
    layout->addWidget(NameEdit);
    layout->addWidget(enterLabel);
    layout->addWidget(LabelEdit);
    layout->addLayout(buttons);
    // Room for 40 average characters, at least 260 pixels; 7-pixel characters give 280.
    setMinimumWidth(std::max(260, fontMetrics().averageCharWidth() * 40));
}

void TRenameForm::Setup(const std::string& what, const std::string& name, const std::string& label)
{
    WhatLabel->setText(QStringFromBytes(what));
    NameEdit->setText(QStringFromBytes(name));
    LabelEdit->setText(QStringFromBytes(label));
}

std::string TRenameForm::NewLabel() const { return TrimLabel(BytesFromQString(LabelEdit->text())); }

void TRenameForm::showEvent(QShowEvent* event)
{
    // The base class runs first, then focus goes to the new label, which is ready to be overtyped.
    QDialog::showEvent(event);
    LabelEdit->setFocus();
}

bool TRenameForm::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == NameEdit || watched == LabelEdit) && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        reject();
        // Returning true consumes the Esc key; every other event goes to the base class.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Returns false when the dialog is already open, when it is cancelled, or when it was destroyed
// during exec(). A null newLabel still gives true. The trimmed label may be empty.
bool RenameDialog(QWidget* parent, const std::string& what, const std::string& name,
                  const std::string& label, std::string* newLabel)
{
    TRenameForm* form = MakeOnce(s_renameForm, parent);
    if (form->isVisible())
        return false;
    form->Setup(what, name, label);
    const bool ok = form->exec() == QDialog::Accepted;
    if (!ok || !s_renameForm)
        return false;
    if (newLabel)
        *newLabel = s_renameForm->NewLabel();
    return true;
}

// ---- Settings list --------------------------------------------------------------

std::vector<std::pair<std::string, std::string>> SettingsListEntries()
{
    std::vector<std::pair<std::string, std::string>> entries;
    // k + 1 < size stops before an unpaired last title: size 5 gives pairs (0,1) and (2,3), and
    // sizes 0 or 1 give none.
    for (std::size_t k = 0; k + 1 < g_SettingsList.size(); k += 2)
        entries.emplace_back(g_SettingsList[k], g_SettingsList[k + 1]);
    return entries;
}

TSelectSettingsForm::TSelectSettingsForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Select Settings");
    CentreAtEveryShowing(this, ECentreOn::MainWindow);
    NoSystemButtons(this);
    SelectStringGrid = MakeSettingsGrid(this, 292);
    OpenBtn = new QPushButton("Open", this);
    OpenBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->setAutoDefault(false);
    // The Open button and a double-click on a row share one guarded handler.
    connect(OpenBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { OpenBtnClick(); }); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(SelectStringGrid, &QTableWidget::cellDoubleClicked, this,
            [this] { RunGuarded([this] { OpenBtnClick(); }); });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OpenBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SelectStringGrid, 1);
    layout->addLayout(buttons);
}

void TSelectSettingsForm::FillGrid()
{
    const auto entries = SettingsListEntries();
    // Signals stay blocked while the grid is rebuilt.
    const QSignalBlocker block(SelectStringGrid);
    SelectStringGrid->clearContents();
    // One extra row for "Default": two entries give three rows.
    SelectStringGrid->setRowCount(static_cast<int>(entries.size()) + 1);
    SetRow(SelectStringGrid, 0, "Default", g_DefaultSettingsFileName);
    for (std::size_t k = 0; k < entries.size(); ++k)
        SetRow(SelectStringGrid, static_cast<int>(k) + 1, entries[k].first, entries[k].second);
    SelectStringGrid->selectRow(0);
    SelectStringGrid->setCurrentCell(0, 0);
}

void TSelectSettingsForm::OpenBtnClick()
{
    // Row 0 ("Default") or -1 (no row) leaves g_SettingsFileName unchanged; row k takes entry k -
    // 1. The entries are read again from g_SettingsList here, so they match the grid only if the
    // list has not changed since FillGrid.
    const int row = SelectStringGrid->currentRow();
    const auto entries = SettingsListEntries();
    if (row >= 1 && row <= static_cast<int>(entries.size()))
        g_SettingsFileName = entries[static_cast<std::size_t>(row - 1)].second;
    accept();
}

void ShowSelectSettings(QWidget* parent)
{
    TSelectSettingsForm* form = MakeOnce(s_selectSettings, parent);
    if (form->isVisible())
        return;
    // The grid is refilled at each showing, so changes to the list appear and the selection
    // returns to "Default".
    form->FillGrid();
    form->exec();
}

void CSettingsListEditor::Load(const std::vector<std::string>& list)
{
    entries_.clear();
    for (std::size_t k = 0; k + 1 < list.size(); k += 2)
        entries_.emplace_back(list[k], list[k + 1]);
    // An empty list leaves title and file as they were; otherwise SelectRow copies the first entry
    // into them.
    row_ = 0;
    SelectRow(0);
}

std::vector<std::string> CSettingsListEditor::List() const
{
    std::vector<std::string> list;
    list.reserve(entries_.size() * 2);
    for (const Entry& e : entries_) {
        list.push_back(e.first);
        list.push_back(e.second);
    }
    return list;
}

void CSettingsListEditor::SelectRow(int index)
{
    if (entries_.empty()) {
        row_ = 0;
        return;
    }
    // With entries present, clamp's range is never empty. For 4 entries, -3 gives 0 and 10 gives
    // 3.
    row_ = std::clamp(index, 0, Count() - 1);
    title = entries_[static_cast<std::size_t>(row_)].first;
    file = entries_[static_cast<std::size_t>(row_)].second;
}

void CSettingsListEditor::ChooseFile(const std::string& path)
{
    // Only the fields change; the list grows only on Add.
    title = DocTitleFromPath(path);
    file = path;
}

void CSettingsListEditor::Add()
{
    if (!CanAdd())
        return;
    // Duplicates and empty titles are accepted; only the file must be non-empty.
    entries_.emplace_back(title, file);
    SelectRow(Count() - 1);
}

void CSettingsListEditor::Remove()
{
    if (!CanRemove())
        return;
    entries_.erase(entries_.begin() + row_);
    // The row keeps its index, which now shows the next entry. When the last entry was removed it
    // moves back: removing row 2 of 3 leaves row 1. The fields are left as they were, so Add can
    // restore the entry.
    row_ = entries_.empty() ? 0 : std::min(row_, Count() - 1);
}

bool CSettingsListEditor::Clear()
{
    // The question is asked only when there is something to clear.
    if (!CanClear() || !AskYesNo("Settings list", "Would you like to clear the list?"))
        return false;
    entries_.clear();
    row_ = 0;
    title.clear();
    file.clear();
    return true;
}

void CSettingsListEditor::Up()
{
    if (!CanUp())
        return;
    // CanUp guarantees row_ ≥ 1, and CanDown guarantees row_ + 1 < Count, so both swaps stay in
    // range.
    std::swap(entries_[static_cast<std::size_t>(row_)], entries_[static_cast<std::size_t>(row_ - 1)]);
    --row_;
}

void CSettingsListEditor::Down()
{
    if (!CanDown())
        return;
    std::swap(entries_[static_cast<std::size_t>(row_)], entries_[static_cast<std::size_t>(row_ + 1)]);
    ++row_;
}

TEditSettingsForm::TEditSettingsForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Settings List");
    CentreAtEveryShowing(this, ECentreOn::MainWindow);
    NoSystemButtons(this);
    SelectStringGrid = MakeSettingsGrid(this, 262);
    TitleEdit = new QLineEdit(this);
    FileEdit = new QLineEdit(this);

    auto* toolBar = new QToolBar(this);
    toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar->setIconSize(QSize(16, 16));
    auto makeAction = [&](EToolIcon icon, const char* text, const char* hint) {
        QAction* a = toolBar->addAction(ToolIcon(icon), text);
        a->setToolTip(hint);
        a->setStatusTip(hint);
        return a;
    };
    SelectAction = makeAction(EToolIcon::OpenFile, "Select...", "Select settings file");
    AddAction = makeAction(EToolIcon::Add, "Add", "Add");
    RemoveAction = makeAction(EToolIcon::Remove, "Remove", "Remove selected ");
    DeleteAction = makeAction(EToolIcon::DeleteAll, "Clear", "Clear list");
    UpAction = makeAction(EToolIcon::MoveUp, "Up", "Move selected up");
    DownAction = makeAction(EToolIcon::MoveDown, "Down", "Move selected down");

    MakeOkCancelButtons(this, &OkBtn, &CancelBtn, false);

    // Turns a member handler into a slot that runs it through RunGuarded.
    auto guarded = [this](void (TEditSettingsForm::*handler)()) {
        return [this, handler] { RunGuarded([this, handler] { (this->*handler)(); }); };
    };
    connect(SelectAction, &QAction::triggered, this, guarded(&TEditSettingsForm::SelectActionExecute));
    connect(AddAction, &QAction::triggered, this, guarded(&TEditSettingsForm::AddActionExecute));
    connect(RemoveAction, &QAction::triggered, this, guarded(&TEditSettingsForm::RemoveActionExecute));
    connect(DeleteAction, &QAction::triggered, this, guarded(&TEditSettingsForm::DeleteActionExecute));
    connect(UpAction, &QAction::triggered, this, guarded(&TEditSettingsForm::UpActionExecute));
    connect(DownAction, &QAction::triggered, this, guarded(&TEditSettingsForm::DownActionExecute));
    connect(OkBtn, &QPushButton::clicked, this, guarded(&TEditSettingsForm::OkBtnClick));
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    // A row picked by mouse or keyboard (refills block the grid's signals).
    connect(SelectStringGrid, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row < 0)
            return;
        editor.ClickRow(row);
        TitleEdit->setText(QStringFromBytes(editor.title));
        FileEdit->setText(QStringFromBytes(editor.file));
        UpdateActions();
    });
    // textEdited fires only on user typing, so ShowEditor's setText calls do not write back into
    // the editor. Editing the file field is what enables Add.
    connect(TitleEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        editor.title = BytesFromQString(text);
        UpdateActions();
    });
    connect(FileEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        editor.file = BytesFromQString(text);
        UpdateActions();
    });

    // Returns "" when the file dialog is cancelled.
    chooseSettingsFile = [](QWidget* owner) {
        return BytesFromQString(QFileDialog::getOpenFileName(owner, "Select Settings", QString(),
                                                             "Settings (*.oss);;All files (*)"));
    };

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel("Title :", this), 0, 0);
    fields->addWidget(TitleEdit, 0, 1);
    fields->addWidget(new QLabel("File :", this), 1, 0);
    fields->addWidget(FileEdit, 1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(SelectStringGrid, 1);
    layout->addLayout(fields);
    layout->addWidget(toolBar);
    layout->addLayout(buttons);
}

void TEditSettingsForm::FormShow()
{
    // The editor is reloaded from g_SettingsList at each showing, so edits from a cancelled
    // session are lost.
    editor.Load(g_SettingsList);
    ShowEditor();
}

void TEditSettingsForm::ShowEditor()
{
    {
        const QSignalBlocker block(SelectStringGrid);
        const int count = editor.Count();
        SelectStringGrid->clearContents();
        // An empty list still shows one blank row, so row 0 can be current.
        SelectStringGrid->setRowCount(std::max(count, 1));
        if (count == 0)
            SetRow(SelectStringGrid, 0, "", "");
        for (int k = 0; k < count; ++k) {
            const auto& e = editor.Entries()[static_cast<std::size_t>(k)];
            SetRow(SelectStringGrid, k, e.first, e.second);
        }
        // Setting the current cell while signals are blocked keeps the row handler from running;
        // the fields are set explicitly below.
        SelectStringGrid->setCurrentCell(editor.SelectedRow(), 0);
        SelectStringGrid->selectRow(editor.SelectedRow());
    }
    TitleEdit->setText(QStringFromBytes(editor.title));
    FileEdit->setText(QStringFromBytes(editor.file));
    UpdateActions();
}

// Runs after every change. SelectAction is never disabled.
void TEditSettingsForm::UpdateActions()
{
    AddAction->setEnabled(editor.CanAdd());
    RemoveAction->setEnabled(editor.CanRemove());
    DeleteAction->setEnabled(editor.CanClear());
    UpAction->setEnabled(editor.CanUp());
    DownAction->setEnabled(editor.CanDown());
}

void TEditSettingsForm::SelectActionExecute()
{
    // A cleared picker counts as a cancel.
    const std::string path = chooseSettingsFile ? chooseSettingsFile(this) : std::string();
    if (path.empty())
        return;
    editor.ChooseFile(path);
    ShowEditor();
}

void TEditSettingsForm::AddActionExecute()
{
    editor.Add();
    ShowEditor();
}

void TEditSettingsForm::RemoveActionExecute()
{
    editor.Remove();
    ShowEditor();
}

void TEditSettingsForm::DeleteActionExecute()
{
    // Whether the list was cleared or not, the grid is redrawn.
    editor.Clear();
    ShowEditor();
}

void TEditSettingsForm::UpActionExecute()
{
    editor.Up();
    ShowEditor();
}

void TEditSettingsForm::DownActionExecute()
{
    editor.Down();
    ShowEditor();
}

void TEditSettingsForm::OkBtnClick()
{
    // Only OK writes the list; Cancel leaves g_SettingsList as it was.
    g_SettingsList = editor.List();
    accept();
}

void ShowEditSettingsList(QWidget* parent)
{
    TEditSettingsForm* form = MakeOnce(s_editSettings, parent);
    if (form->isVisible())
        return;
    form->FormShow();
    form->exec();
}

// ---- instances --------------------------------------------------------------------

TAboutBox* AboutBoxInstance() { return s_aboutBox.data(); }
TRenameForm* RenameFormInstance() { return s_renameForm.data(); }
TSelectSettingsForm* SelectSettingsFormInstance() { return s_selectSettings.data(); }
TEditSettingsForm* EditSettingsFormInstance() { return s_editSettings.data(); }

void DestroyOtherDialogs()
{
    // Deleting a null pointer does nothing. The QPointers turn null, so the next show builds fresh
    // dialogs.
    delete s_aboutBox.data();
    delete s_renameForm.data();
    delete s_selectSettings.data();
    delete s_editSettings.data();
    DestroyPreferencesDialog();
    DestroyPropertiesDialog();
}
