// The control window's Qt shell: the window, its pages and the active
// window, the enabled states and the preferences file. Each page's widgets
// and commands live in ControlWindowData.cpp, ControlWindowTraces.cpp and
// ControlWindowScreen.cpp.
#include "app/ControlWindow.h"

#include <QAction>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QSignalBlocker>
#include <QSize>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/ControlWindowWidgets.h"
#include "app/DataSetList.h"
#include "app/Dialogs.h"
#include "app/SmallDialogs.h"
#include "data/DataSets.h"
#include "data/Freqs.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/Traces.h"
#include "foundation/XmlNode.h"
#include "instrument/RunThread.h"
#include "platform/qt/AvxState.h"
#include "platform/qt/ColorList.h"
#include "platform/qt/QtSeams.h"
#include "views/Monitor.h"
#include "views/RunWin.h"
#include "views/SmithWin.h"
#include "views/TableWin.h"
#include "views/WindowPlacement.h"

using ControlUi::HasSelection;
using ControlUi::SelectionCount;

namespace {

// The upper clamp for stored widths and heights.
constexpr int kMaxWindowExtent = 100000;
constexpr int kMinWidth = 200;
constexpr int kMinHeight = 334;
// The window's size as designed.
constexpr QSize kDesignSize(324, 334);

void AddActions(QToolBar* bar, QAction* before, const std::vector<QAction*>& actions)
{
    for (QAction* a : actions) {
        // A null entry becomes a separator. A null before appends at the end of the bar, as
        // QToolBar does.
        if (a)
            bar->insertAction(before, a);
        else
            bar->insertSeparator(before);
    }
}

// The area the window is kept in: the available area of the main window's
// screen, else of the primary screen.
TRect ControlArea() { return g_MonitorBounds.IsEmpty() ? PrimaryAvailableArea() : g_MonitorBounds; }

std::string FormCaption(IDocWindow* form)
{
    // A form that is not a widget gives the caption "Control".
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
    // The design's place, kept inside the screen until the preferences file
    // places the window.
    PlaceTopLevelWindow(this, SWindowBounds{1526, 589, kDesignSize.width(), kDesignSize.height()}, ControlArea());

    // The dialogs are bound with this window as their parent, so the page code calls them through
    // these members.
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
    // The tabs are added in the order Data, Traces, Table, Screen, Smith, and the kPage values are
    // used as indexes into them. The Smith tab is also captioned "Screen".
    PageControl->addTab(SmithTabSheet, "Screen");
    connect(PageControl, &QTabWidget::currentChanged, this, [this](int index) { PageControlChange(index); });
    // Every page starts hidden.
    for (int page = kPageData; page <= kPageSmith; ++page)
        ShowPage(page, false);

    updateTimer_ = new QTimer(this);
    // Enabled states are polled every 250 ms, but only while the window is visible.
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
    // The timer skips a hidden window, so the states are brought up to date as the window is
    // shown.
    RunGuarded([this] { UpdateActions(); });
}

void TViewControlForm::Command(const std::function<void()>& body)
{
    // Qt's painting (of this window's lists and tool bars, of any window)
    // may have left the upper AVX state in use: the command's own number
    // work, a copy's million numbers among it, starts without it.
    ClearUpperAvxState();
    RunGuarded(body);
    // UpdateActions runs in its own RunGuarded call after the body's call.
    RunGuarded([this] { UpdateActions(); });
}

void TViewControlForm::AddViewActions(const std::vector<QAction*>& vertical, const std::vector<QAction*>& horizontal,
                                      const std::vector<QAction*>& smith)
{
    if (!vertical.empty()) {
        // The vertical actions go before CursorFontUpAction, and a separator is added only when
        // there are any.
        AddActions(ScreenToolBar, CursorFontUpAction, vertical);
        ScreenToolBar->insertSeparator(CursorFontUpAction);
    }
    // A null before appends the horizontal actions at the end.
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
    // The cast gives null when the active form is not a Run form.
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
    // A table form without a document also gives null.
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
    // The blocker holds back currentChanged, so PageControlChange does not run for a change made
    // here.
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
    // With no active document or form, the default case keeps the caption "Control" and the
    // current page.
    switch (g_ActiveDoc && g_ActiveForm ? g_ActiveKind : kWinNone) {
    case kWinRun:
        caption = FormCaption(g_ActiveForm);
        // For a Run window, the Table page gives way to Traces and the Smith page to Screen; any
        // other page stays.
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
    // All pages are brought up to date before one is chosen.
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
// Enabled states
// ---------------------------------------------------------------------------

void TViewControlForm::UpdateActions()
{
    const bool doc = g_ActiveDoc != nullptr;
    const bool acquiring = g_Acquiring;

    // Traces page.
    CTraces* traces = GetActiveTraces();
    const bool traceSel = doc && HasSelection(TracesListBox);
    // The move tests index traces through traceSelected. traceMirror is false when traces is null
    // or the counts differ, so the short circuit keeps the lambda from running then.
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
    // run is read only after the null check in cursor.
    const bool cursor = run && run->View().cursorVisible;
    CursorFontUpAction->setEnabled(cursor && FontSizeStepEnabled(run->View().tableFontSize, 1));
    CursorFontDownAction->setEnabled(cursor && FontSizeStepEnabled(run->View().tableFontSize, -1));

    // Smith page.
    const TSmithWinForm* smith = ActiveSmithForm();
    SmithGridAction->setEnabled(g_ActiveKind == kWinSmith);
    // Only the checked state follows the window; the action is not disabled here.
    SmithColorAction->setChecked(smith && smith->state.gradient);

    // Data page.
    const bool dataSel = doc && DataListBox->HasSelection();
    CDataSets* sets = doc ? g_ActiveDoc->dataSets.get() : nullptr;
    const bool dataMirror = sets && DataListBox->count() == sets->Count();
    // CanMoveSelected gives the up and down answers together; otherwise both are false.
    const auto [dataUp, dataDown] =
        dataSel && !acquiring && dataMirror
            ? CanMoveSelected(sets->Count(), [sets](int i) { return sets->sets[static_cast<std::size_t>(i)]->selected; })
            : std::pair<bool, bool>{};
    CopyDataAction->setEnabled(dataSel && !acquiring);
    PasteDataAction->setEnabled(doc && !acquiring && sets && sets->PasteFromClipboard(false));
    RemoveDataAction->setEnabled(dataSel && !acquiring);
    DeleteDataAction->setEnabled(doc && DataListBox->count() > 0 && !acquiring);
    // SelectionCountUpTo2 equal to 1 means exactly one set is selected.
    RenameDataAction->setEnabled(doc && DataListBox->SelectionCountUpTo2() == 1 && !acquiring);
    DataUpAction->setEnabled(dataUp);
    DataDownAction->setEnabled(dataDown);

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
    // The bounds are exchanged both when storing and when loading.
    const SWindowBounds b = XchgToolWindowBounds(node, this);
    if (node->storing) {
        // When storing, visibility is written and nothing else is done.
        node->SetAttr("Visible", isVisible());
        return true;
    }
    // A stored size that cannot be used gives the design's size.
    const TRect area = ControlArea();
    // A size that cannot be used gives the design's size. After that the clamps still apply, so a
    // stored width of 50 becomes 200.
    const SWindowBounds usable = WithUsableSize(b, kDesignSize, area);
    PlaceTopLevelWindow(this,
                        SWindowBounds{usable.left, usable.top, std::clamp(usable.width, kMinWidth, kMaxWindowExtent),
                                      std::clamp(usable.height, kMinHeight, kMaxWindowExtent)},
                        area);
    // A file without the Visible attribute shows the window.
    setVisible(node->GetAttr("Visible", true));
    return true;
}
