// The control window's Screen and Smith pages: the active plot's axes,
// legend and cursor font, and the active Smith chart's centre, scale,
// status, grid and gradient.
#include "app/ControlWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "app/ControlWindowWidgets.h"
#include "app/EditField.h"
#include "app/SmallDialogs.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "platform/qt/ColorList.h"
#include "platform/qt/QtSeams.h"
#include "views/RunWin.h"
#include "views/SmithWin.h"
#include "views/TableWin.h"

using ControlUi::MakeAction;
using ControlUi::MakeList;
using ControlUi::MakeToolBar;

namespace {

// A group box's grid with small margins: the page has to fit the window's
// default height.
QGridLayout* CompactGrid(QGroupBox* box)
{
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(6, 2, 6, 4);
    grid->setVerticalSpacing(2);
    return grid;
}

int LabelWidth(const QWidget* w, const char* text) { return w->fontMetrics().horizontalAdvance(text); }

} // namespace

// Builds the Screen page from top to bottom: tool bar, vertical group, horizontal group with its
// zoom tool bar, a legend and Apply row, then the trace list. Every user action is routed through
// Command, and Escape through RunGuarded.
void TViewControlForm::BuildScreenPage()
{
    ScreenTabSheet = new QWidget;
    ScreenTabSheet->setObjectName("ScreenTabSheet");
    auto* layout = new QVBoxLayout(ScreenTabSheet);
    layout->setContentsMargins(2, 2, 2, 2);
    ScreenToolBar = MakeToolBar(ScreenTabSheet, "ScreenToolBar");
    CursorFontUpAction = MakeAction(this, "CursorFontUpAction", EToolIcon::FontUp, "A+", "Increase cursor font size");
    CursorFontDownAction =
        MakeAction(this, "CursorFontDownAction", EToolIcon::FontDown, "A-", "Decrease cursor font size");
    ScreenToolBar->addAction(CursorFontUpAction);
    ScreenToolBar->addAction(CursorFontDownAction);
    layout->addWidget(ScreenToolBar);

    ScreenEdits = new TEditFieldGroup(this);
    // Each line edit made here joins ScreenEdits, so the onEnter, onEscape and onChanged handlers
    // set further down cover all four edits.
    auto edit = [this](QWidget* parent, const char* name) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(name);
        ScreenEdits->AddEdit(e);
        return e;
    };

    ScreenTracesGroupBox = new QGroupBox(ScreenTabSheet);
    ScreenTracesGroupBox->setObjectName("ScreenTracesGroupBox");
    auto* vGrid = CompactGrid(ScreenTracesGroupBox);
    TopEdit = edit(ScreenTracesGroupBox, "TopEdit");
    BotEdit = edit(ScreenTracesGroupBox, "BotEdit");
    vGrid->addWidget(new QLabel("Top", ScreenTracesGroupBox), 0, 0);
    vGrid->addWidget(TopEdit, 0, 1);
    vGrid->addWidget(new QLabel("Bottom", ScreenTracesGroupBox), 1, 0);
    vGrid->addWidget(BotEdit, 1, 1);
    layout->addWidget(ScreenTracesGroupBox);

    // The time zoom buttons stand beside the two edits, so that the page
    // keeps its height.
    HorTGroupBox = new QGroupBox(" Screen ", ScreenTabSheet);
    HorTGroupBox->setObjectName("HorTGroupBox");
    auto* hGrid = CompactGrid(HorTGroupBox);
    LeftTEdit = edit(HorTGroupBox, "LeftTEdit");
    RightTEdit = edit(HorTGroupBox, "RightTEdit");
    hGrid->addWidget(new QLabel("Left", HorTGroupBox), 0, 0);
    hGrid->addWidget(LeftTEdit, 0, 1);
    hGrid->addWidget(new QLabel("Right", HorTGroupBox), 1, 0);
    hGrid->addWidget(RightTEdit, 1, 1);
    HorToolBar = MakeToolBar(HorTGroupBox, "HorToolBar");
    // The tool bar spans both rows (row 0, two rows high) in a third column, so the group gets no
    // taller than its two edits.
    hGrid->addWidget(HorToolBar, 0, 2, 2, 1, Qt::AlignVCenter);
    layout->addWidget(HorTGroupBox);
    // Both groups line up their edits.
    const int labelWidth =
        std::max({LabelWidth(ScreenTracesGroupBox, "Top"), LabelWidth(ScreenTracesGroupBox, "Bottom"),
                  LabelWidth(HorTGroupBox, "Left"), LabelWidth(HorTGroupBox, "Right")});
    vGrid->setColumnMinimumWidth(0, labelWidth);
    hGrid->setColumnMinimumWidth(0, labelWidth);

    auto* row = new QHBoxLayout;
    ScreenLegendCheckBox = new QCheckBox("Show Legend", ScreenTabSheet);
    ScreenLegendCheckBox->setObjectName("ScreenLegendCheckBox");
    ScreenApplyBtn = new QPushButton("Apply", ScreenTabSheet);
    ScreenApplyBtn->setObjectName("ScreenApplyBtn");
    // Keeps the button from becoming the default button that Enter presses; Enter in an edit is
    // handled by ScreenEdits->onEnter instead.
    ScreenApplyBtn->setAutoDefault(false);
    // Disabled until an edit reports a change (onChanged), and disabled again each time
    // UpdateScreenEdits refills the page.
    ScreenApplyBtn->setEnabled(false);
    row->addWidget(ScreenLegendCheckBox);
    row->addStretch(1);
    row->addWidget(ScreenApplyBtn);
    layout->addLayout(row);

    ScreenTracesListBox = MakeList(ScreenTabSheet, true, "ScreenTracesListBox");
    ScreenTracesListBox->setItemDelegate(new ColorListDelegate(ScreenTracesListBox));
    // Stretch factor 1 gives the trace list all spare height on the page.
    layout->addWidget(ScreenTracesListBox, 1);

    // Enter applies the same way the button does; Escape throws away typed text by refilling the
    // edits from the view.
    ScreenEdits->onEnter = [this] { Command([this] { ScreenApplyBtnClick(); }); };
    ScreenEdits->onEscape = [this] { RunGuarded([this] { UpdateScreenEdits(); }); };
    ScreenEdits->onChanged = [this] { ScreenApplyBtn->setEnabled(true); };
    connect(ScreenApplyBtn, &QPushButton::clicked, this, [this] { Command([this] { ScreenApplyBtnClick(); }); });
    // clicked is emitted only by user clicks, not by setChecked. The updating test also skips
    // clicks that arrive while the fields are being filled. A legend click applies at once,
    // together with any text pending in the edits.
    connect(ScreenLegendCheckBox, &QCheckBox::clicked, this, [this] {
        if (!updating)
            Command([this] { ScreenApplyBtnClick(); });
    });
    // A selection change copies the list's selection into the traces (ScreenTracesListBoxClick).
    connect(ScreenTracesListBox, &QListWidget::itemSelectionChanged, this,
            [this] { Command([this] { ScreenTracesListBoxClick(); }); });
    // The tag is the step direction: +1 grows the cursor font, -1 shrinks it.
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
    SmithToolBar = MakeToolBar(SmithTabSheet, "SmithToolBar");
    SmithGridAction = MakeAction(this, "SmithGridAction", EToolIcon::SmithGrid, "Grid", "Switch grid type");
    SmithColorAction = MakeAction(this, "SmithColorAction", EToolIcon::Gradient, "Gradient", "Color gradient");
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
    // Shared by the combo box and the check box. activated is emitted only for a user's choice,
    // not for setCurrentIndex, and updating skips anything that arrives during a refill.
    auto changed = [this] {
        if (!updating)
            Command([this] { SmithApplyBtnClick(); });
    };
    connect(SmithStatusComboBox, &QComboBox::activated, this, changed);
    connect(SmithLegendCheckBox, &QCheckBox::clicked, this, changed);
    connect(SmithGridAction, &QAction::triggered, this, [this] { Command([this] { SmithGridActionExecute(); }); });
    connect(SmithColorAction, &QAction::triggered, this, [this] { Command([this] { SmithColorActionExecute(); }); });
}

// ---------------------------------------------------------------------------
// Screen page
// ---------------------------------------------------------------------------

void TViewControlForm::UpdateScreenPage()
{
    // With no active run window the page is hidden and its trace list emptied. Otherwise the edits
    // and list are refilled from that window.
    TRunWinForm* run = ActiveRunForm();
    ShowPage(kPageScreen, run != nullptr);
    if (!run) {
        FillTraceList(ScreenTracesListBox, nullptr);
        return;
    }
    UpdateScreenEdits();
    FillTraceList(ScreenTracesListBox, run->Traces());
}

// Copies the active run view's fields into the page. updating is set before any widget changes and
// cleared only after the fill guard's scope ends, so handlers that test it ignore this refill.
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
            // The blocker suppresses the check box's signals for this setChecked only, and
            // releases them at the closing brace.
            const QSignalBlocker block(ScreenLegendCheckBox);
            ScreenLegendCheckBox->setChecked(f.legend);
        }
        ScreenEdits->SetText(LeftTEdit, f.left);
        ScreenEdits->SetText(RightTEdit, f.right);
        ScreenEdits->SetText(TopEdit, f.top);
        ScreenEdits->SetText(BotEdit, f.bot);
        // Top and Bottom are enabled or disabled together, following f.vertEnabled.
        for (QLineEdit* e : {TopEdit, BotEdit}) {
            e->setEnabled(f.vertEnabled);
            TEditFieldGroup::MarkClean(e, !f.vertEnabled);
        }
        // The caption is padded with a space on each side, like the " Screen " title.
        ScreenTracesGroupBox->setTitle(QStringFromBytes(" " + f.groupCaption + " "));
        // After a refill nothing is pending, so Apply is disabled until the next edit.
        ScreenApplyBtn->setEnabled(false);
    }
    updating = false;
}

// Builds a full SScreenFields from the widgets and passes the raw texts as bytes to
// ApplyScreenFields. vertEnabled is read back from TopEdit, so ApplyScreenFields sees the state
// UpdateScreenEdits last set.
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
    // The refill that follows shows the values as the view now holds them and disables Apply
    // again.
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
    // TakeTraceSelection refuses when the list no longer has one row per trace; the selection,
    // edits and plot then stay as they were.
    if (!run || !TakeTraceSelection(ScreenTracesListBox, run->Traces()))
        return;
    UpdateScreenEdits();
    run->RefreshCursorTable();
    run->Repaint();
}

void TViewControlForm::CursorFontActionExecute(int tag)
{
    TRunWinForm* run = ActiveRunForm();
    // Does nothing while the cursor is hidden, since the font size only matters for the cursor
    // table.
    if (!run || !run->View().cursorVisible)
        return;
    const int size = run->View().tableFontSize;
    // FontSizeStepEnabled decides whether a step in the direction tag is allowed from size; when
    // it is not, nothing changes and the document is not marked modified.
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
    // Hides or shows the page. UpdateSmithEdits returns early on its own when there is no active
    // Smith window.
    ShowPage(kPageSmith, ActiveSmithForm() != nullptr);
    UpdateSmithEdits();
}

// Same pattern as UpdateScreenEdits: updating and the fill guard bracket the refill, and each
// signal-emitting widget is blocked while it is set.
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
            // An out-of-range stored mode selects -1, which shows no item. For example, a status
            // of 7 with five items shows a blank box, and ApplySmithEdits then keeps mode 7.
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

// Checks again after applying, since the Smith window may no longer be active; the refill shows
// the stored values and disables Apply.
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
    // Cycles 0→1→2→3→0. Any value outside 0..3 (for example -1 or 5) restarts at 0, and 3 wraps to
    // 0 because it fails the "< 3" test.
    smith->state.grid = grid >= 0 && grid < 3 ? grid + 1 : 0;
    smith->FormPaint();
    g_ActiveDoc->SetModified();
}

void TViewControlForm::SmithColorActionExecute()
{
    TSmithWinForm* smith = ActiveSmithForm();
    if (!smith)
        return;
    // Flips the chart's gradient flag. The check state of the checkable action is left to Qt's own
    // toggle on trigger.
    smith->state.gradient = !smith->state.gradient;
    smith->FormPaint();
    g_ActiveDoc->SetModified();
}
