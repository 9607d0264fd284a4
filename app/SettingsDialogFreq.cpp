// The settings dialog's frequency plan page: the fundamentals, their
// harmonics and intermodulation, and the measurement list.
#include "app/SettingsDialog.h"

#include <QAction>
#include <QButtonGroup>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QTabBar>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/SettingsDialogWidgets.h"

using namespace settingsui;

namespace {

// Each column of the measurement list as wide as its texts; the room left
// over is shared out, so the columns fill the grid's width.
void FitGridColumns(QTableWidget* grid)
{
    // Widens the columns to fill the viewport. After fitting each column to its texts, it adds the
    // spare width to the columns, one equal share each, and gives the remainder one pixel at a
    // time to the leftmost columns. Example: a 500-pixel viewport, 8 columns and 403 pixels used
    // leave 97 spare; 97 / 8 = 12 and 97 % 8 = 1, so column 0 grows by 13 and the other seven by
    // 12 each, 97 in all.
    const int count = grid->columnCount();
    // A grid with no columns is left alone; this also keeps spare / count from dividing by zero.
    if (count <= 0)
        return;
    grid->resizeColumnsToContents();
    QHeaderView* header = grid->horizontalHeader();
    int used = 0;
    for (int c = 0; c < count; ++c)
        used += header->sectionSize(c);
    const int spare = grid->viewport()->width() - used;
    // When the texts already need the whole width or more, the columns keep their content widths
    // and nothing is shared out.
    if (spare <= 0)
        return;
    for (int c = 0; c < count; ++c)
        header->resizeSection(c, header->sectionSize(c) + spare / count + (c < spare % count ? 1 : 0));
}

// Fits the columns again when the grid gets a new size.
class TGridColumnFitter final : public QObject {
public:
    // The fitter's QObject parent is the grid, so Qt deletes it with the grid; the caller keeps no
    // pointer to it.
    explicit TGridColumnFitter(QTableWidget* grid) : QObject(grid), grid_(grid), viewport_(grid->viewport())
    {
        viewport_->installEventFilter(this);
    }

protected:
    // It watches only resizes of the viewport, because the spare room is measured against the
    // viewport's width. It returns false so the viewport still handles the event itself.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == viewport_ && event->type() == QEvent::Resize)
            FitGridColumns(grid_);
        return false;
    }

private:
    QTableWidget* grid_;
    QObject* viewport_;
};

} // namespace

// ---------------------------------------------------------------------------
// "Frequencies"
// ---------------------------------------------------------------------------

QWidget* TSettingsForm::BuildFreqPage()
{
    // Builds the page, registers its three text fields with the edit protocol and connects every
    // control. fields_ must already exist when this runs. Each handler except the fundamental
    // text's runs inside Guard, so a failing handler shows a warning and the dialog carries on.
    auto* page = new QWidget;
    page->setObjectName("FreqTabSheet");
    FreqFundComboBox = new QComboBox(page);
    FreqFundComboBox->setObjectName("FreqFundComboBox");
    // The user may type a fundamental that is not in the list. NoInsert keeps Enter from adding it
    // to the list; only the Add action adds a fundamental to the plan.
    FreqFundComboBox->setEditable(true);
    FreqFundComboBox->setInsertPolicy(QComboBox::NoInsert);
    for (const std::string& item : kFundamentalChoices)
        FreqFundComboBox->addItem(Q(item));
    // Starts with no choice selected; WriteFreqControls sets the text when the page is shown.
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
    // The partner's frequency is shown whole, whatever its length.
    FreqIMFComboBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // With AdjustToContents and a Minimum policy, the box can grow to its widest item but is never
    // squeezed below it.
    FreqIMFComboBox->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    auto* imLayout = new QHBoxLayout(im);
    imLayout->addWidget(FreqIMFComboBox);
    auto* orders = new QButtonGroup(im);
    for (int k = 0; k < 3; ++k) {
        FreqIMPRadioButton[k] = new QRadioButton(Q(OrderCaption(k + 1)), im);
        FreqIMPRadioButton[k]->setObjectName(QString("FreqIMP%1RadioButton").arg(k + 1));
        // The button ids 1 to 3 equal the order captions, so button k stands for order k + 1.
        orders->addButton(FreqIMPRadioButton[k], k + 1);
        imLayout->addWidget(FreqIMPRadioButton[k]);
    }
    imLayout->addStretch(1);

    FreqMMComboBox = List("FreqMMComboBox", kMeasModeItems, FreqDetails);
    // Measurement mode stays disabled; WriteFreqControls also passes false when it sets this box.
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
    new TGridColumnFitter(FreqStringGrid);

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

    // Only the fundamental box and the two noise fields follow the edit-and-apply protocol. The
    // check boxes and lists connected below act at once.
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
    // This catches moves to another row made with the keyboard. A move within the same row
    // (another column) is ignored, since a selection depends only on the row.
    connect(FreqStringGrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int previousRow, int) {
        if (row != previousRow)
            Guard([this, row] { FreqStringGridSelectCell(row); });
    });
    // Typing only re-enables or disables the three actions; nothing is applied until Enter, Apply
    // or Add.
    connect(FreqFundComboBox, &QComboBox::editTextChanged, this, [this] { UpdateFreqActions(); });
    connect(FreqAddAction, &QAction::triggered, this, [this] { Guard([this] { FreqAddActionExecute(); }); });
    connect(FreqRemoveAction, &QAction::triggered, this, [this] { Guard([this] { FreqRemoveActionExecute(); }); });
    connect(FreqDeleAction, &QAction::triggered, this, [this] { Guard([this] { FreqDeleActionExecute(); }); });
    return page;
}

// Copies the user-editable controls into freqPage_ before each call into the page logic. The tab,
// the partner and the order are not read here; their handlers pass them as arguments.
void TSettingsForm::ReadFreqControls()
{
    SFreqPage& p = freqPage_;
    p.fundText = ComboText(FreqFundComboBox);
    for (int k = 0; k < 5; ++k)
        p.harm[static_cast<std::size_t>(k)] = FreqHCheckBox[k]->isChecked();
    // Both detection filter indexes are read, though only one of the two boxes is visible at a
    // time.
    p.dfIndex = FreqDFComboBox->currentIndex();
    p.dfLowIndex = FreqDFLowComboBox->currentIndex();
    p.mmIndex = FreqMMComboBox->currentIndex();
    p.ftIndex = FreqFTComboBox->currentIndex();
    p.vNoise = B(FreqVNLEdit->text());
    p.iNoise = B(FreqCNLEdit->text());
}

// Rebuilds the controls from freqPage_. Signals are blocked while the tabs, the partner list, the
// order buttons and the grid are refilled, so the rebuild does not call the handlers connected in
// BuildFreqPage.
void TSettingsForm::WriteFreqControls()
{
    const SFreqPage& p = freqPage_;
    fields_->SetText(FreqFundComboBox, p.fundText);

    // With no fundamentals, the "No fundamentals" label takes the place of the tab bar and the
    // details.
    NoFundamentalsLabel->setVisible(!p.hasFunds);
    FreqTabControl->setVisible(p.hasFunds);
    FreqDetails->setVisible(p.hasFunds);
    {
        const QSignalBlocker block(FreqTabControl);
        // Without the blocker, removing and adding tabs would emit currentChanged and run
        // FreqTabControlChange in the middle of a write.
        while (FreqTabControl->count() > 0)
            FreqTabControl->removeTab(0);
        for (const std::string& tab : p.tabs)
            FreqTabControl->addTab(Q(tab));
        // A tabIndex out of range leaves the current tab where QTabBar put it while the tabs were
        // added.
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
    // The partner list is refilled on every write because its items depend on the current
    // fundamental.
    SetCombo(FreqIMFComboBox, p.partnerIndex, p.partnerEnabled);
    for (int k = 0; k < 3; ++k) {
        QRadioButton* b = FreqIMPRadioButton[k];
        const QSignalBlocker block(b);
        // Orders that the page record marks as not shown are hidden.
        b->setVisible(p.orderShown[static_cast<std::size_t>(k)]);
        // A group of exclusive buttons cannot be cleared one by one.
        if (QButtonGroup* group = b->group())
            group->setExclusive(false);
        // With exclusivity off, orderChecked may leave all three buttons unchecked; exclusivity
        // comes back at once for the user's clicks.
        b->setChecked(p.orderChecked[static_cast<std::size_t>(k)]);
        if (QButtonGroup* group = b->group())
            group->setExclusive(true);
    }

    // lowFilter picks which of the two detection filter lists is shown, and only that one is set.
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
        // Rows are added or dropped only when the count changes. Existing items get their new text
        // instead of being replaced.
        if (FreqStringGrid->rowCount() != rows)
            FreqStringGrid->setRowCount(rows);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < 8; ++c) {
                // Each row of p.grid must hold at least 8 texts; it is indexed without a check.
                const QString text = Q(p.grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)]);
                if (QTableWidgetItem* item = FreqStringGrid->item(r, c))
                    item->setText(text);
                else
                    FreqStringGrid->setItem(r, c, new QTableWidgetItem(text));
            }
    }
    // The texts may have changed, so the columns are fitted again as well as on resize.
    FitGridColumns(FreqStringGrid);
    // The fundamental text was just written from the record, so it must not show as an unapplied
    // edit.
    TEditFieldGroup::MarkClean(FreqFundComboBox);
    UpdateFreqActions();
}

// Copies the box's current text into the record first, so the page logic sees what is typed there.
// Apply is disabled because the controls now match the settings.
void TSettingsForm::ShowFreqPage()
{
    TEditFillGuard fill(*fields_);
    freqPage_.fundText = ComboText(FreqFundComboBox);
    ::ShowFreqPage(freqPage_);
    WriteFreqControls();
    ApplyBtn->setEnabled(false);
}

// Returns the page logic's result. Only the fundamental text is written back; callers such as
// FreqChanged run ShowFreqPage to refresh the rest.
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
    // Signals that fire while a Show function writes the controls are ignored, so filling the page
    // never applies it.
    if (updating())
        return;
    // Applying first and then showing makes the controls reflect what the logic kept, not just
    // what was clicked.
    ApplyFreqPage();
    ShowFreqPage();
}

// Switching tabs applies nothing. The controls are read first so the logic gets the record as the
// user left it, and the fill guard covers only the rewrite.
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
    // The order is the first checked button counted from 1, or 0 when none is checked. Example:
    // the second button checked gives order 2.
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

// Unlike the other handlers, this one does not check updating(). When the logic reports no change
// of selection, the controls are left untouched.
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
    // A refused fundamental rewrites nothing, so the typed text and the state of the Apply button
    // stay as they were.
    if (!::AddFundamental(freqPage_, typed))
        return;
    TEditFillGuard fill(*fields_);
    freqPage_.fundText = typed;  // the combo box keeps what the user typed
    WriteFreqControls();
    ApplyBtn->setEnabled(false);
}

// The controls are rewritten whatever the removal does.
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
    // When the logic reports nothing deleted, the controls are left as they are.
    if (!::DeleteAllFundamentals(freqPage_))
        return;
    TEditFillGuard fill(*fields_);
    WriteFreqControls();
    ApplyBtn->setEnabled(false);
}
