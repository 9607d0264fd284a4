/*
 * Fills a text grid from the running document's frequencies and the quantities switched on, and
 * shows it in a tool window's table. Refresh drives it: the font is applied first, then
 * FillMonitorGrid reads globals through CurrentMonitorInputs, then ResetModel pushes the grid's
 * column widths into the header, and finally FitColumnsToTexts and AutoSize widen columns and size
 * the window. The grid owns the column widths. When the user drags a header, ColumnResized stores
 * the width back and resizes the window, and applyingWidths_ keeps the program's own header
 * resizes out of that path. Xchg reads or writes the placement, column count, widths and
 * visibility through an XML node. keepOnScreen_ and placedAt_ keep the window within the area
 * until the user moves it.
 */
#include "views/Monitor.h"

#include <QAction>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMoveEvent>
#include <QScreen>
#include <QShowEvent>
#include <QTableView>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Freqs.h"
#include "data/Quantities.h"
#include "document/Doc.h"
#include "document/Preferences.h"
#include "document/Settings.h"
#include "document/Trigger.h"
#include "foundation/Messages.h"
#include "foundation/NumText.h"
#include "foundation/XmlNode.h"
#include "instrument/PvqBinding.h"
#include "instrument/PvqConfig.h"
#include "platform/GlobalReset.h"
#include "platform/qt/QtSeams.h"
#include "views/GridView.h"
#include "views/ToolIcons.h"
#include "views/TableWin.h"
#include "views/WindowPlacement.h"

// When empty, the monitor is kept in the primary screen's available area. The reset hook below
// empties it.
TRect g_MonitorBounds;

namespace {

void ResetMonitorGlobals()
{
    g_MonitorBounds = TRect{};
}
// The flag exists only so that the registration runs during static initialisation.
const bool g_monitorGlobalsReset = RegisterGlobalReset(&ResetMonitorGlobals);

// The least client width, the largest column width, and the largest client width or height.
constexpr int kMinClientWidth = 180;
constexpr int kMaxColumnWidth = 10000;
constexpr int kMaxWindowExtent = 100000;

// Significant digits a stored setting may ask for, used within what a
// double holds.
int SoundDigits(int digits) { return std::clamp(digits, 1, 17); }

// Font points are clamped to 1 to 500, so rows are 2 to 1000 px high.
int SoundPoints(int points) { return std::clamp(points, 1, 500); }

// Counts the quantities switched on among the twelve.
int CountSet(const std::array<bool, 12>& flags)
{
    return static_cast<int>(std::count(flags.begin(), flags.end(), true));
}

// The area the monitor is kept in.
TRect MonitorArea() { return g_MonitorBounds.IsEmpty() ? PrimaryAvailableArea() : g_MonitorBounds; }

} // namespace

// ---------------------------------------------------------------------------
// The table without a widget
// ---------------------------------------------------------------------------

SMonitorInputs CurrentMonitorInputs()
{
    // The inputs point at the global frequencies and fetched records, so they are valid only while
    // those globals live.
    SMonitorInputs in;
    in.freqs = &g_Freqs;
    in.columns = g_MonitorPar;
    in.digits = g_MonitorDigits;
    in.runningDoc = g_RunningDoc;
    in.triggerState = g_TriggerState;
    in.fetched = &g_FetchedRecords;
    return in;
}

// With a trigger state, the recording set must hold at least one series per frequency; otherwise
// the fetched records must hold at least one record per frequency. For example, with 3
// frequencies, 5 fetched records give Waiting and 2 give None.
EMonitorSource MonitorSourceOf(const SMonitorInputs& in)
{
    if (!in.runningDoc)
        return EMonitorSource::None;
    const int nF = in.freqs ? in.freqs->Count() : 0;
    if (in.triggerState != 0) {
        const CDataSet* set = in.runningDoc->recordingDataSet;
        return set && set->Count() >= nF ? EMonitorSource::Recording : EMonitorSource::None;
    }
    return in.fetched && in.fetched->Count() >= nF ? EMonitorSource::Waiting : EMonitorSource::None;
}

std::string MonitorCaption(const CDoc* runningDoc)
{
    if (!runningDoc)
        return "Monitor";
    const CDataSet* set = runningDoc->recordingDataSet;
    // Shows "title - " with nothing after it when there is no recording set.
    return runningDoc->title + " - " + (set ? set->name : std::string());
}

// The grid is at least 1 by 1. Cells inside both the old and new shapes keep their text by moving
// them. For example, going from 3x4 to 2x5 keeps columns 0 and 1 of rows 0 to 3 and leaves row 4
// empty. Added columns get kDefaultColWidth, and removed columns lose their widths.
void CMonitorGrid::SetSize(int cols, int rows)
{
    cols = std::max(cols, 1);
    rows = std::max(rows, 1);
    std::vector<std::string> cells(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows));
    for (int r = 0; r < std::min(rows, rows_); ++r)
        for (int c = 0; c < std::min(cols, cols_); ++c)
            cells[static_cast<std::size_t>(r * cols + c)] = std::move(cells_[static_cast<std::size_t>(r * cols_ + c)]);
    cells_ = std::move(cells);
    widths_.resize(static_cast<std::size_t>(cols), kDefaultColWidth);
    cols_ = cols;
    rows_ = rows;
}

std::string CMonitorGrid::Cell(int col, int row) const
{
    // A read outside the grid gives empty text; a write outside it is ignored.
    if (col < 0 || col >= cols_ || row < 0 || row >= rows_)
        return {};
    return cells_[static_cast<std::size_t>(row * cols_ + col)];
}

void CMonitorGrid::SetCell(int col, int row, const std::string& text)
{
    if (col < 0 || col >= cols_ || row < 0 || row >= rows_)
        return;
    cells_[static_cast<std::size_t>(row * cols_ + col)] = text;
}

int CMonitorGrid::ColWidth(int col) const
{
    // A column outside the grid reports the default width.
    if (col < 0 || col >= cols_)
        return kDefaultColWidth;
    return widths_[static_cast<std::size_t>(col)];
}

void CMonitorGrid::SetColWidth(int col, int width)
{
    if (col >= 0 && col < cols_)
        widths_[static_cast<std::size_t>(col)] = width;
}

// Row 0 holds the titles, "F" followed by the quantity names. Column 0 holds the frequency texts,
// and the rest holds values. An empty dimension still gets one blank row or column: with no
// frequencies and two quantities, the grid is 3 columns by 2 rows.
void FillMonitorGrid(CMonitorGrid& grid, const SMonitorInputs& in)
{
    const int nF = in.freqs ? in.freqs->Count() : 0;
    const int nQ = CountSet(in.columns);
    grid.SetSize(nQ == 0 ? 2 : nQ + 1, nF == 0 ? 2 : nF + 1);

    grid.SetCell(0, 0, "F");
    for (int k = 0; k < nF; ++k)
        grid.SetCell(0, k + 1, in.freqs->Get(k)->GetText());
    std::vector<int> quantities;
    for (int q = 0; q < 12; ++q) {
        if (!in.columns[static_cast<std::size_t>(q)])
            continue;
        quantities.push_back(q);
        // c is the one-based grid column of this quantity, since column 0 is "F".
        const int c = static_cast<int>(quantities.size());
        grid.SetCell(c, 0, QuantityName(q));
        if (nF == 0)
            grid.SetCell(c, 1, "");
    }

    // With nothing to show, the body cells are blanked and the titles are kept.
    if (nF == 0 && nQ == 0) {
        grid.SetCell(0, 1, "");
        grid.SetCell(1, 0, "");
        grid.SetCell(1, 1, "");
        return;
    }
    if (nF == 0) {
        for (int c = 0; c < grid.ColCount(); ++c)
            grid.SetCell(c, 1, "");
        return;
    }
    if (nQ == 0) {
        for (int r = 0; r < grid.RowCount(); ++r)
            grid.SetCell(1, r, "");
        return;
    }

    const EMonitorSource source = MonitorSourceOf(in);
    // Without a data source, the titles and frequencies stay and every value cell is blanked.
    if (source == EMonitorSource::None) {
        for (int r = 1; r <= nF; ++r)
            for (int c = 1; c <= nQ; ++c)
                grid.SetCell(c, r, "");
        return;
    }
    const std::complex<double> z0 = in.runningDoc->Z0();
    const int digits = SoundDigits(in.digits);
    for (int k = 0; k < nF; ++k) {
        const SDataRec* rec = nullptr;
        // Recording: each frequency shows the last record of its series. A missing series or
        // record ends the loop, and the rows below are not written by this fill.
        if (source == EMonitorSource::Recording) {
            const CData* series = in.runningDoc->recordingDataSet->Get(k);
            rec = series ? series->GetRecord(series->Count() - 1) : nullptr;
            if (!rec)
                break;
        } else {
            // Waiting: the last nF fetched records, one per frequency in order. With 10 records
            // and 3 frequencies, these are records 7, 8 and 9.
            rec = in.fetched->GetRecord(in.fetched->Count() - nF + k);
        }
        for (int c = 1; c <= nQ; ++c) {
            // A null record gives NaN, and a NaN value shows as an empty cell.
            const double v = rec ? CalcQuantity(rec, z0, quantities[static_cast<std::size_t>(c - 1)])
                                 : std::nan("");
            grid.SetCell(c, k + 1, std::isnan(v) ? std::string() : FormatNumber(v, digits));
        }
    }
}

// The width is 4 plus each column's clamped width plus 1 px per column. The height is 4 plus
// (rowHeight + 1) per row, plus the toolbar. For example, 3 columns of 100 px, 4 rows of 20 px and
// a 26 px toolbar give 307 by 114. The sums are in long long so nothing overflows before the
// clamps.
SMonitorSize MonitorClientSize(const CMonitorGrid& grid, int rowHeight, int toolBarHeight)
{
    long long w = 4;
    for (int c = 0; c < grid.ColCount(); ++c)
        w += std::clamp(grid.ColWidth(c), 0, kMaxColumnWidth) + 1;
    const long long h = 4 + static_cast<long long>(grid.RowCount()) * (rowHeight + 1);
    SMonitorSize size;
    size.width = static_cast<int>(std::clamp<long long>(w, kMinClientWidth, kMaxWindowExtent));
    size.height = static_cast<int>(std::clamp<long long>(toolBarHeight + h, 0, kMaxWindowExtent));
    return size;
}

// ---------------------------------------------------------------------------
// The model the view reads: row 0 of the grid is the header
// ---------------------------------------------------------------------------

class TMonitorModel : public TGridTextModel {
public:
    // Values right-aligned after the first column.
    TMonitorModel(const CMonitorGrid* grid, QObject* parent) : TGridTextModel(parent, true), grid_(grid) {}

private:
    // Grid row 0 is the header, so the body has one row fewer.
    int BodyRows() const override { return grid_->RowCount() - 1; }
    int Columns() const override { return grid_->ColCount(); }
    std::string Text(int col, int row) const override { return grid_->Cell(col, row); }

    // Not owned: it points at the form's own grid.
    const CMonitorGrid* grid_;
};

// ---------------------------------------------------------------------------
// TMonitorForm
// ---------------------------------------------------------------------------

TMonitorForm::TMonitorForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setWindowTitle("Monitor");

    toolBar_ = new QToolBar(this);
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar_->setIconSize(QSize(16, 16));
    // This separator is where SetRunActions inserts the run and stop actions.
    firstSeparator_ = toolBar_->addSeparator();
    settings_ = toolBar_->addAction(ToolIcon(EToolIcon::Settings), "Settings");
    settings_->setToolTip("Settings");
    toolBar_->addSeparator();
    fontUp_ = toolBar_->addAction(ToolIcon(EToolIcon::FontUp), "Increase font size");
    fontUp_->setToolTip("Increase font size");
    fontDown_ = toolBar_->addAction(ToolIcon(EToolIcon::FontDown), "Decrease font size");
    fontDown_->setToolTip("Decrease font size");
    // Handlers catch everything: no exception may reach the event loop.
    auto guarded = [](auto fn) {
        // Each wrapped handler keeps its own copy of fn.
        return [fn] {
            try {
                fn();
            } catch (...) {
                ReportCommandFailure("Monitor", std::current_exception());
            }
        };
    };
    connect(settings_, &QAction::triggered, this, guarded([this] { emit SettingsRequested(); }));
    connect(fontUp_, &QAction::triggered, this, guarded([this] { StepFont(1); }));
    connect(fontDown_, &QAction::triggered, this, guarded([this] { StepFont(-1); }));

    model_ = new TMonitorModel(&grid_, this);
    view_ = new QTableView(this);
    view_->setModel(model_);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setFocusPolicy(Qt::NoFocus);
    SetUpGridView(view_, CMonitorGrid::kDefaultColWidth);
    // The user's header drags reach ColumnResized. ResetModel's own resizes are filtered out
    // there.
    connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int col, int, int newWidth) { ColumnResized(col, newWidth); });

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar_);
    layout->addWidget(view_, 1);

    // The starting size, until Xchg or AutoSize replaces it.
    resize(646, 319);
    ResetModel();
    // Enables the font buttons from the current global font size.
    UpdateActions();
}

TMonitorForm::~TMonitorForm()
{
    // The view reads the grid while it goes (a shown window hides its
    // children first); it must go before the grid does.
    delete view_;
    // Cleared so nothing later reaches the deleted view.
    view_ = nullptr;
}

std::string TMonitorForm::Caption() const { return BytesFromQString(windowTitle()); }

void TMonitorForm::SetRunActions(QAction* run, QAction* stop)
{
    // Each given action goes before the first separator: run, then stop.
    for (QAction* a : {run, stop})
        if (a)
            toolBar_->insertAction(firstSeparator_, a);
}

// For example, 9 points give 18 px rows.
int TMonitorForm::RowHeight() const { return 2 * SoundPoints(g_MonitorFont.Size); }

void TMonitorForm::UpdateCaption() { setWindowTitle(QStringFromBytes(MonitorCaption(g_RunningDoc))); }

// The font is applied before the grid is filled and the columns fitted, so the text widths are
// measured with the new font metrics.
void TMonitorForm::Refresh(bool autosize)
{
    UpdateCaption();
    TFont font = g_MonitorFont;
    // Only the local copy is clamped; g_MonitorFont keeps its size.
    font.Size = SoundPoints(font.Size);
    ApplyGridFont(view_, font);
    // The header is held at the height of one body row.
    view_->horizontalHeader()->setFixedHeight(RowHeight());
    FillMonitorGrid(grid_, CurrentMonitorInputs());
    ResetModel();
    if (autosize) {
        FitColumnsToTexts();
        AutoSize();
    }
}

void TMonitorForm::FitColumnsToTexts()
{
    const QFontMetrics fm = view_->fontMetrics();
    // The margin is twice the style's focus-frame margin plus 1, plus 1 more. For example, a
    // metric of 2 gives 7 px.
    const int margin = 2 * (view_->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 1) + 1;
    // The widest value text: sign, every digit, the point and an exponent.
    const QString widest = "-" + QString(std::clamp(g_MonitorDigits, 1, 20), QChar('8')) + ".e-18";
    const QHeaderView* header = view_->horizontalHeader();
    bool widened = false;
    // Bounded by the header too, so only sections the view already has are measured.
    for (int c = 0; c < grid_.ColCount() && c < header->count(); ++c) {
        int need = header->sectionSizeHint(c);
        if (c > 0)
            need = std::max(need, fm.horizontalAdvance(widest) + margin);
        for (int r = 0; r < grid_.RowCount(); ++r)
            need = std::max(need, fm.horizontalAdvance(QStringFromBytes(grid_.Cell(c, r))) + margin);
        // Columns are only ever widened, so a wider width the user set stays.
        if (grid_.ColWidth(c) < need) {
            grid_.SetColWidth(c, std::min(need, kMaxColumnWidth));
            widened = true;
        }
    }
    // The header takes the new widths only through ResetModel.
    if (widened)
        ResetModel();
}

void TMonitorForm::AutoSize()
{
    const SMonitorSize size = MonitorClientSize(grid_, RowHeight(), toolBar_->sizeHint().height());
    const TRect area = MonitorArea();
    const bool keep = keepOnScreen_; // the resize's own move is not the user's
    ResizeWithinArea(this, QSize(size.width, size.height), area);
    // The flag is put back after the resize, so whatever moveEvent made of the resize's own move
    // is undone.
    keepOnScreen_ = keep;
    // Once the user has moved the window, only its size changes.
    if (!keep)
        return;
    // Wholly on the screen at the size it took (the frame counts).
    const QRect client = geometry();
    const SWindowBounds b = FitClientIntoArea(SWindowBounds{client.x(), client.y(), client.width(), client.height()},
                                              WindowFrameMargins(this), area);
    // Remembered so moveEvent can tell this move from the user's.
    placedAt_ = QPoint(b.left, b.top);
    if (placedAt_ != client.topLeft())
        setGeometry(QRect(placedAt_, client.size()));
}

void TMonitorForm::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // A move the program did not make: the user's (or the window system's
    // on the user's behalf).
    if (event->spontaneous() && isVisible() && geometry().topLeft() != placedAt_)
        keepOnScreen_ = false;
}

void TMonitorForm::ResetModel()
{
    // Suppresses ColumnResized while the reset and resizeSection fire sectionResized. A stored
    // width of 0 shows as 1 px while the grid keeps 0.
    applyingWidths_ = true;
    model_->Reset();
    QHeaderView* header = view_->horizontalHeader();
    for (int c = 0; c < header->count(); ++c)
        header->resizeSection(c, std::clamp(grid_.ColWidth(c), 1, kMaxColumnWidth));
    applyingWidths_ = false;
}

void TMonitorForm::ColumnResized(int col, int newWidth)
{
    if (applyingWidths_)
        return;
    // Stored as given; the clamps are applied in ResetModel and MonitorClientSize.
    grid_.SetColWidth(col, newWidth);
    // The window follows a column the user resized.
    AutoSize();
}

bool TMonitorForm::StepFont(int tag)
{
    // A step that is not allowed changes nothing and returns false.
    if (!FontSizeStepEnabled(g_MonitorFont.Size, tag))
        return false;
    g_MonitorFont.Size = FontSizeStep(g_MonitorFont.Size, tag);
    Refresh(true);
    // The preference follows the new size after the refresh.
    g_MonitorFontPref.Size = g_MonitorFont.Size;
    UpdateActions();
    return true;
}

void TMonitorForm::UpdateActions()
{
    // Each button is disabled when its step is not allowed at the current size.
    fontUp_->setEnabled(FontSizeStepEnabled(g_MonitorFont.Size, 1));
    fontDown_->setEnabled(FontSizeStepEnabled(g_MonitorFont.Size, -1));
}

void TMonitorForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window restored by the window system shows what it showed.
    if (event->spontaneous())
        return;
    // This is called from the event loop, so every exception is reported here.
    try {
        Refresh(true);
        UpdateActions();
    } catch (...) {
        ReportCommandFailure("Monitor", std::current_exception());
    }
}

bool TMonitorForm::Xchg(CXMLNode* node)
{
    if (!node)
        return false;
    const SWindowBounds b = XchgToolWindowBounds(node, this);
    // Read or written according to node->storing. Only a value that was read is used.
    int cols = node->Xchg("cols", grid_.ColCount());
    if (!node->storing) {
        // The grid never has more columns than "F" and twelve quantities; a
        // larger stored count must not make the reader walk further.
        grid_.SetSize(std::clamp(cols, 1, CMonitorGrid::kMaxCols), grid_.RowCount());
    }
    for (int c = 0; c < grid_.ColCount(); ++c) {
        // Attribute names are one-based: column 0 is "col1".
        const int w = node->Xchg("col" + IntToText(c + 1), grid_.ColWidth(c));
        if (!node->storing)
            grid_.SetColWidth(c, std::clamp(w, 0, kMaxColumnWidth));
    }
    if (node->storing) {
        node->SetAttr("Visible", isVisible());
        return true;
    }
    // The header takes the read widths before the table size below is measured.
    ResetModel();
    // A stored size that cannot be used gives the size of the table.
    const TRect area = MonitorArea();
    const SMonitorSize table = MonitorClientSize(grid_, RowHeight(), toolBar_->sizeHint().height());
    PlaceTopLevelWindow(this, WithUsableSize(b, QSize(table.width, table.height), area), area);
    // The window is kept within the area from here until the user moves it.
    keepOnScreen_ = true;
    placedAt_ = geometry().topLeft();
    // A node without "Visible" shows the window.
    setVisible(node->GetAttr("Visible", true));
    return true;
}
