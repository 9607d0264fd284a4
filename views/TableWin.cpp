/*
 * Implements the table window: the shared font-step rules, the grid snapshot CTableGrid, a model
 * that hands the grid's cells to a QTableView, and the form around them. Refresh finds the data
 * set by id and its series by freqIndex, gives the grid the flagged quantity columns and the
 * record count, then resets the model and applies the kept column widths. Cell text is made only
 * when the view or Text asks for it, reading the series again each time. Column widths live in
 * colWidths_ and are updated from the header's resize signal, except while the form sets the
 * widths itself (applyingWidths_). Detach and closing clear win and doc and make the grid forget
 * the document, so its cells turn empty.
 */
#include "views/TableWin.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <utility>

#include "data/DataSets.h"
#include "data/Quantities.h"
#include "document/Doc.h"
#include "document/Preferences.h"
#include "document/Wins.h"
#include "foundation/Messages.h"
#include "foundation/NumText.h"
#include "foundation/XmlNode.h"
#include "platform/qt/QtSeams.h"
#include "views/GridView.h"
#include "views/TableWinText.h"
#include "views/ViewFonts.h"
#include "views/ViewNotify.h"
#include "views/WindowPlacement.h"

// ---------------------------------------------------------------------------
// Shared small rules
// ---------------------------------------------------------------------------

int FontSizeStep(int size, int tag)
{
    // Worked steps: 16 gives 17, 17 gives 19, 39 gives 41 and 40 stays 40.
    if (tag == 1) {
        if (size < 17)
            return size + 1;
        if (size < 40)
            return size + 2;
    } else if (tag == -1) {
        // Worked steps: 17 gives 15, 16 gives 15, 6 gives 5 and 5 stays 5.
        if (size > 16)
            return size - 2;
        if (size > 5)
            return size - 1;
    }
    return size;
}

bool FontSizeStepEnabled(int size, int tag)
{
    // Same ends as FontSizeStep: where this is false, FontSizeStep returns the size unchanged, and
    // StepFont refuses.
    if (tag == 1)
        return size < 40;
    if (tag == -1)
        return size > 5;
    return false;
}

namespace {

// One time column plus at most one column per quantity flag; column indices for kept widths are
// limited to this.
constexpr int kMaxGridColumns = 1 + kQuantityFlagCount;
constexpr int kDefaultTimeWidth = 92;
constexpr int kDefaultValueWidth = 95;
// Widths and font sizes read from a file are used within these.
constexpr int kMaxColumnWidth = 10000;
// Clamps for a font size read from a file, used by ApplyFont.
constexpr int kMinFontPoints = 1;
constexpr int kMaxFontPoints = 500;

int DefaultColumnWidth(int col) { return col == 0 ? kDefaultTimeWidth : kDefaultValueWidth; }

// The number n of an attribute named "col<n>" (decimal, no sign); 0 for any
// other name.
int ColumnAttrNumber(const std::string& name)
{
    // "col" alone or any other prefix gives 0, so it is never taken as a column number.
    if (name.size() <= 3 || name.compare(0, 3, "col") != 0)
        return 0;
    int n = 0;
    const char* first = name.data() + 3;
    const char* last = name.data() + name.size();
    // A leading digit is required because from_chars would take a '-' and give a negative number.
    if (*first < '0' || *first > '9')
        return 0;
    // "col3" gives 3; "col3x" leaves ptr short of last, and a number too big for int sets ec, so
    // both give 0.
    const auto res = std::from_chars(first, last, n);
    if (res.ec != std::errc() || res.ptr != last)
        return 0;
    return n;
}

} // namespace

// ---------------------------------------------------------------------------
// CTableGrid
// ---------------------------------------------------------------------------

void CTableGrid::Show(const CDoc* doc, int dataSetId, int freqIndex, std::vector<int> quantities, int records,
                      int digits, std::complex<double> z0)
{
    // Only stores the snapshot; no cell is computed here. A negative record count becomes 0.
    visible_ = true;
    doc_ = doc;
    dataSetId_ = dataSetId;
    freqIndex_ = freqIndex;
    quantities_ = std::move(quantities);
    records_ = std::max(records, 0);
    digits_ = digits;
    z0_ = z0;
}

void CTableGrid::Hide()
{
    // dataSetId_, freqIndex_ and digits_ stay; RowCount and ColCount give 2 x 2 while not visible.
    visible_ = false;
    doc_ = nullptr;
    quantities_.clear();
    records_ = 0;
}

const CData* CTableGrid::Series() const
{
    // Looked up by id at every call, so a deleted data set or a missing document gives null and
    // every body cell comes out empty.
    if (!doc_ || !doc_->dataSets)
        return nullptr;
    const CDataSet* set = doc_->dataSets->FindById(dataSetId_);
    return set ? set->Get(freqIndex_) : nullptr;
}

std::string CTableGrid::RecordCell(const CData* series, int col, int record) const
{
    // A record index past what the series holds now gives an empty cell, and only made cells count
    // in cellsMade.
    const SDataRec* rec = series ? series->GetRecord(record) : nullptr;
    if (!rec)
        return {};
    ++cellsMade;
    if (col == 0)
        return std::isnan(rec->t) ? std::string() : FormatFixed(rec->t, 6, true);
    // Grid column 1 is quantities_[0]; column 0 is the time.
    const double v = CalcQuantity(rec, z0_, quantities_[static_cast<std::size_t>(col - 1)]);
    return std::isnan(v) ? std::string() : FormatNumber(v, digits_);
}

std::string CTableGrid::Cell(int col, int row) const
{
    // A hidden grid answers every cell with empty text.
    if (!visible_ || col < 0 || col >= ColCount() || row < 0 || row >= RowCount())
        return {};
    if (row == 0)
        return col == 0 ? std::string("time") : QuantityName(quantities_[static_cast<std::size_t>(col - 1)]);
    return RecordCell(Series(), col, row - 1);
}

std::string CTableGrid::Text() const
{
    const int rows = RowCount();
    const int cols = ColCount();
    const CData* series = visible_ ? Series() : nullptr;
    std::string out;
    CTextSink sink(out);
    for (int c = 0; c < cols; ++c) {
        if (c > 0)
            sink.Put('\t');
        // A hidden grid writes only the separators: two columns give one TAB.
        if (visible_)
            sink.Put(Cell(c, 0));
    }
    // The rows are written as RecordCell writes their cells, straight into
    // the text.
    constexpr int kSampleRows = 256;
    // One slot per quantity column, filled for each row by CalcQuantityRow.
    std::vector<double> values(quantities_.size());
    for (int r = 1; r < rows; ++r) {
        sink.Put("\r\n", 2);
        const SDataRec* rec = series ? series->GetRecord(r - 1) : nullptr;
        // A row whose record is gone keeps its shape: cols - 1 TABs and no text.
        if (!rec) {
            for (int c = 1; c < cols; ++c)
                sink.Put('\t');
            continue;
        }
        // A NaN time leaves the time cell empty; the TABs that follow still keep the columns
        // aligned.
        if (!std::isnan(rec->t))
            PutTimeText(sink, rec->t);
        CalcQuantityRow(*rec, z0_, quantities_.data(), cols - 1, values.data());
        for (int c = 1; c < cols; ++c) {
            sink.Put('\t');
            if (!std::isnan(values[c - 1]))
                PutNumberText(sink, values[c - 1], digits_);
        }
        // Example: 1000 rows whose first 256 took 25600 bytes give perRow 101, and 101 * 744 / 16
        // * 17 = 79832 bytes reserved for the rest, about 1/16 more than their estimated size.
        if (r == kSampleRows && rows > 2 * kSampleRows) {
            // Room for the rest at the length of the rows so far, and a bit.
            const std::size_t perRow = sink.Size() / kSampleRows + 1;
            sink.Reserve(perRow * static_cast<std::size_t>(rows - r) / 16 * 17);
        }
    }
    sink.Finish();
    // Counted in bulk: every body cell, time and missing records included.
    if (series)
        cellsMade += static_cast<long long>(rows - 1) * cols;
    return out;
}

// ---------------------------------------------------------------------------
// The model the view reads: the grid's cells on demand
// ---------------------------------------------------------------------------

class TTableWinModel : public TGridTextModel {
public:
    // Reads the form's grid_ through a pointer; the form deletes the view before the grid so this
    // is never read after the grid is gone.
    TTableWinModel(const CTableGrid* grid, QObject* parent) : TGridTextModel(parent, false), grid_(grid) {}

private:
    // Grid row 0 is the header row, so the body has one row fewer than RowCount.
    int BodyRows() const override { return grid_->Visible() ? grid_->RowCount() - 1 : 0; }
    int Columns() const override { return grid_->Visible() ? grid_->ColCount() : 0; }
    std::string Text(int col, int row) const override { return grid_->Cell(col, row); }

    const CTableGrid* grid_;
};

// ---------------------------------------------------------------------------
// TTableWinForm
// ---------------------------------------------------------------------------

TTableWinForm::TTableWinForm(CWin* win_, QWidget* parent) : QWidget(parent), win(win_)
{
    setWindowTitle("Data");
    resize(340, 400);

    label_ = new QLabel("No data selected", this);
    QFont labelFont(ResolveFontFace("MS Sans Serif"));
    labelFont.setPixelSize(16);
    labelFont.setBold(true);
    label_->setFont(labelFont);
    label_->move(19, 9);

    model_ = new TTableWinModel(&grid_, this);
    view_ = new QTableView(this);
    view_->setModel(model_);
    view_->setSelectionMode(QAbstractItemView::ContiguousSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectItems);
    view_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    view_->setFocusPolicy(Qt::ClickFocus);
    SetUpGridView(view_, kDefaultValueWidth);
    view_->hide();
    // Every section resize reaches ColumnResized, whether the user's drag or the form's own;
    // applyingWidths_ tells the two apart.
    connect(view_->horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int col, int, int newWidth) { ColumnResized(col, newWidth); });

    // Without a record, doc stays null and Refresh does nothing.
    if (win) {
        win->form = this;
        doc = win->doc;
    }
    fontSize = g_TableFont.Size;
    // The view covers the whole form, hiding the label while it is shown; resizeEvent keeps it
    // that way.
    view_->setGeometry(rect());
    Refresh();
}

TTableWinForm::~TTableWinForm()
{
    // The view reads the grid while it goes; it must go before the grid.
    delete view_;
    view_ = nullptr;
    // A form that goes without being closed (its host went first) must not
    // stay behind in its record or in the active-window values.
    if (win && win->form == this)
        win->form = nullptr;
    if (g_ActiveForm == this) {
        g_ActiveForm = nullptr;
        g_ActiveWin = nullptr;
        g_ActiveKind = kWinNone;
    }
}

void TTableWinForm::SetWindowNumber(int number)
{
    windowNumber = number;
    UpdateCaption();
}

void TTableWinForm::Repaint(bool) { Refresh(); }

std::string TTableWinForm::Caption() const { return BytesFromQString(windowTitle()); }

std::string TTableWinForm::LabelText() const { return BytesFromQString(label_->text()); }

void TTableWinForm::UpdateCaption()
{
    if (!doc)
        return;
    // Example: title "a" and window number 2 give "a - Table2".
    std::string caption = doc->title + " - Table" + IntToText(windowNumber);
    const CDataSet* set = doc->dataSets ? doc->dataSets->FindById(dataSetId) : nullptr;
    const CData* series = set ? set->Get(freqIndex) : nullptr;
    if (series) {
        // A name read from a file may be megabytes: the title bar gets a
        // caption it can show, made once here rather than elided at every
        // paint of the frame.
        caption += " - " + CaptionText(set->label.empty() ? set->name : set->label) + " - ";
        // A series without a frequency leaves the caption ending in " - ".
        if (series->freq)
            caption += series->freq->GetText();
    }
    setWindowTitle(QStringFromBytes(caption));
}

void TTableWinForm::ApplyFont()
{
    TFont font = g_TableFont;
    // A font size read from a file as 0 is used as 1 and 900 as 500; fontSize itself is not
    // changed.
    font.Size = std::clamp(fontSize, kMinFontPoints, kMaxFontPoints);
    ApplyGridFont(view_, font);
}

void TTableWinForm::Refresh()
{
    if (!doc)
        return;
    UpdateCaption();
    label_->setText("No data selected");
    const CDataSet* set = doc->dataSets ? doc->dataSets->FindById(dataSetId) : nullptr;
    const CData* series = set ? set->Get(freqIndex) : nullptr;
    // An empty series shows "No data"; a missing data set or series keeps "No data selected".
    if (series && series->Count() > 0) {
        ApplyFont();
        std::vector<int> quantities;
        // Columns follow the flag index order, whatever order they were chosen in.
        for (int q = 0; q < kQuantityFlagCount; ++q)
            if (columnFlags[q])
                quantities.push_back(q);
        // The record count is taken now; records added later appear only after the next Refresh.
        grid_.Show(doc, dataSetId, freqIndex, std::move(quantities), series->Count(), g_TableDigits, doc->Z0());
        ResetModel();
        view_->show();
    } else {
        if (series)
            label_->setText("No data");
        grid_.Hide();
        ResetModel();
        view_->hide();
    }
    label_->adjustSize();
}

void TTableWinForm::ResetModel()
{
    // The header re-creates its sections at the default width; that is not
    // a width the user chose.
    applyingWidths_ = true;
    model_->Reset();
    applyingWidths_ = false;
    ApplyColumnWidths();
}

void TTableWinForm::ApplyColumnWidths()
{
    applyingWidths_ = true;
    QHeaderView* header = view_->horizontalHeader();
    // No column wider than the desktop can show.
    const int most = std::clamp(AvailableDesktop().Width(), 1, kMaxColumnWidth);
    for (int c = 0; c < header->count(); ++c)
        header->resizeSection(c, std::clamp(ColumnWidth(c), 1, most));
    applyingWidths_ = false;
}

void TTableWinForm::ColumnResized(int col, int newWidth)
{
    // Resizes made by ResetModel or ApplyColumnWidths, and columns beyond the grid's possible
    // count, change nothing.
    if (applyingWidths_ || col < 0 || col >= kMaxGridColumns)
        return;
    // Growing fills the gap with defaults: {92, 95} and a width w for column 4 give {92, 95, 95,
    // 95, w}.
    if (static_cast<std::size_t>(col) >= colWidths_.size()) {
        const std::size_t from = colWidths_.size();
        colWidths_.resize(static_cast<std::size_t>(col) + 1);
        for (std::size_t c = from; c < colWidths_.size(); ++c)
            colWidths_[c] = DefaultColumnWidth(static_cast<int>(c));
    }
    colWidths_[static_cast<std::size_t>(col)] = newWidth;
}

int TTableWinForm::ColumnWidth(int col) const
{
    if (col >= 0 && static_cast<std::size_t>(col) < colWidths_.size())
        return colWidths_[static_cast<std::size_t>(col)];
    return DefaultColumnWidth(col);
}

std::string TTableWinForm::GetTableText() const { return grid_.Text(); }

void TTableWinForm::SetTableDefaults(const bool columns[kQuantityFlagCount], int dataSetId_, int freqIndex_)
{
    for (int q = 0; q < kQuantityFlagCount; ++q)
        columnFlags[q] = columns[q];
    dataSetId = dataSetId_;
    freqIndex = freqIndex_;
}

bool TTableWinForm::StepFont(int tag)
{
    // A detached window refuses the step, so the document is never touched.
    if (!doc || !FontSizeStepEnabled(fontSize, tag))
        return false;
    fontSize = FontSizeStep(fontSize, tag);
    Refresh();
    // The font size is part of the stored "Table" element, hence the modified mark.
    doc->SetModified();
    return true;
}

void TTableWinForm::FormActivate()
{
    // A detached or closing window does nothing.
    if (!win)
        return;
    g_ActiveWin = win;
    g_ActiveDoc = doc;
    g_ActiveForm = this;
    g_ActiveKind = kWinTable;
    ViewNotify().WindowActivated(win);
    ViewNotify().PaintNavigationBar();
    ViewNotify().UpdateForActiveWindow();
}

void TTableWinForm::Detach()
{
    win = nullptr;
    doc = nullptr;
    // The grid keeps its shape but no longer reads the document.
    grid_.Forget();
    ResetModel();
}

void TTableWinForm::Close()
{
    // Lets closeEvent skip CloseQuery for this close.
    closeWithoutAsking_ = true;
    QWidget* frame = HostFrame(this);
    // When the host frame refuses to close and the form is its own frame, the form is deleted
    // anyway.
    if (!frame->close() && frame == this)
        deleteLater();
}

// A detached window or one without a document may always close.
bool TTableWinForm::CloseQuery() { return !win || !win->doc || win->doc->CanCloseWindow(); }

void TTableWinForm::closeEvent(QCloseEvent* event)
{
    try {
        if (!closeWithoutAsking_ && !CloseQuery()) {
            // A refused close leaves the record, the document and the grid as they were.
            event->ignore();
            return;
        }
        CWin* closing = win;
        // With win null, FormActivate does nothing and CloseQuery answers true from here on.
        win = nullptr;
        if (closing && closing->doc) {
            closing->form = nullptr;
            ViewNotify().WindowClosed(closing);
        }
        doc = nullptr;
        grid_.Forget();
        ResetModel();
    } catch (...) {
        // A failure is reported but the close still goes ahead below.
        ReportCommandFailure("Close", std::current_exception());
    }
    event->accept();
    HostFrame(this)->deleteLater();
}

void TTableWinForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    view_->setGeometry(rect());
}

// ---------------------------------------------------------------------------
// The "Table" element
// ---------------------------------------------------------------------------

bool TTableWinForm::Xchg(CXMLNode* node)
{
    if (!node)
        return false;
    CXMLNode* table = node->Child("Table");
    if (table) {
        // Each Xchg call serves both directions: storing writes the current value, reading takes
        // the stored one.
        dataSetId = table->Xchg("id", dataSetId);
        freqIndex = table->Xchg("freq", freqIndex);
        for (int q = 0; q < kQuantityFlagCount; ++q)
            columnFlags[q] = table->Xchg("t" + IntToText(q), columnFlags[q]);
        fontSize = table->Xchg("font", fontSize);
        // Storing writes widths only for the columns the grid has now, numbered from 1.
        const int cols = grid_.ColCount();
        if (table->storing) {
            for (int c = 0; c < cols; ++c)
                table->SetAttr("col" + IntToText(c + 1), ColumnWidth(c));
        } else {
            // Widths of every column the grid can have are kept; the ones for
            // columns it has now take effect at once, the others once a
            // refresh gives it those columns.
            for (int k = 0; k < table->AttrCount(); ++k) {
                const int n = ColumnAttrNumber(table->AttrName(k));
                if (n < 1 || n > kMaxGridColumns)
                    continue;
                const std::string name = "col" + IntToText(n);
                // FindAttr finds the first attribute of that name, so a later duplicate fails this
                // test and is skipped.
                if (table->FindAttr(name) != &table->AttrValue(k))
                    continue;  // a repeated name: the first one counts
                // Stored through ColumnResized, so a width for a column not shown yet is kept for
                // later.
                ColumnResized(n - 1, table->GetAttr(name, ColumnWidth(n - 1)));
            }
            if (grid_.Visible())
                ApplyColumnWidths();
        }
    }
    // The placement is read or stored for the host frame, taken as stored.
    XchgWindowPlacement(node->Child("Window"), HostFrame(this), EWindowFit::AsStored);
    return true;
}
