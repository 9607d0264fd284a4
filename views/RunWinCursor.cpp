/*
 * Draws the run window's cursor line and the cursor table under the plot, and provides the table
 * widget. FillCursorTable builds one cell row per trace and shown data set, with the value at the
 * cursor time interpolated between the two records around it. CursorCellText and DrawCursorTable
 * then read those cells from the SRunView. TCursorGrid is a scroll area that keeps the column
 * widths, row height, row count and selected cell; its paint goes through PaintTo into an
 * offscreen image, and its scroll bar sets the first data row drawn under the fixed header. The
 * mouse drags column borders in the header row and selects data cells.
 */
#include "views/RunWinCursor.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "data/DataSets.h"
#include "data/DataStore.h"
#include "document/Doc.h"
#include "document/Preferences.h"
#include "document/Traces.h"
#include "foundation/Messages.h"
#include "foundation/NumText.h"
#include "views/Cursors.h"

namespace {

// Adds a 64-bit offset to an int and clamps the sum to the int range, so large widths or positions
// cannot wrap; SatAdd(INT_MAX - 1, 5) gives INT_MAX.
int SatAdd(int a, std::int64_t b)
{
    return static_cast<int>(std::clamp<std::int64_t>(static_cast<std::int64_t>(a) + b,
                                                     std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// When the two rectangles do not overlap, the result has left >= right or top >= bottom.
TRect Intersect(const TRect& a, const TRect& b)
{
    return TRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
}

// Only red, green and blue are kept; the Qt colour's alpha is dropped.
TColor FromQColor(const QColor& c) { return RGBColor(c.red(), c.green(), c.blue()); }

} // namespace

// ---------------------------------------------------------------------------
// The cursor line
// ---------------------------------------------------------------------------

void DrawCursorLine(TCanvas& canvas, const TRect& rect, int x)
{
    // The caller's pen is saved here and restored at the end, so the caller's drawing state is
    // left as it was.
    const TPen saved = canvas.pen;
    // A width beyond the preferences' range is drawn within it.
    const int width = std::clamp(g_CursorWidth, 1, 100);
    // Since bck ^ (curs ^ bck) = curs, this pen shows the cursor colour over the background in Xor
    // mode, and drawing the same line again erases it.
    const TColor color = MakeColor(ColorValue(SchemeColor(ColorCurs)) ^ ColorValue(SchemeColor(ColorBck)));
    canvas.pen = TPen{color, width, TPenStyle::Solid, TPenMode::Xor};
    canvas.MoveTo(x, 1);
    canvas.LineTo(x, rect.bottom);

    // The marker at the top is a 1-px diamond with half-size d; a cursor width of 3 gives d = 8,
    // so the diamond spans x - 8 .. x + 8 and y 1 .. 17.
    canvas.pen.width = 1;
    const int d = width + 5;
    canvas.MoveTo(x, 1);
    canvas.LineTo(SatAdd(x, d), d + 1);
    canvas.LineTo(x, 2 * d + 1);
    canvas.LineTo(SatAdd(x, -d), d + 1);
    canvas.LineTo(x, 1);
    canvas.pen = saved;
}

// ---------------------------------------------------------------------------
// The table's content
// ---------------------------------------------------------------------------

double CursorValueAt(const CData* data, const CDoc* doc, int q, double t)
{
    // The value is interpolated linearly between record k and the record after it. A missing data
    // object, no following record, equal times or a NaN quantity all give NaN. For example,
    // records at t = 2 (value 10) and t = 4 (value 20) give 15 at t = 3.
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    if (!data)
        return nan;
    const int k = data->FindByTime(t);
    if (k < 0 || k >= data->Count() - 1)
        return nan;
    const SDataRec* a = data->GetRecord(k);
    const SDataRec* b = data->GetRecord(k + 1);
    if (!a || !b)
        return nan;
    const double va = CalcQuantity(a, doc, q);
    if (std::isnan(va))
        return nan;
    const double vb = CalcQuantity(b, doc, q);
    if (b->t == a->t || std::isnan(vb))
        return nan;
    return va + (vb - va) * (t - a->t) / (b->t - a->t);
}

// Does nothing while the cursor is hidden, so the old cells stay. Otherwise the cells are rebuilt
// trace by trace: 2 traces and 3 shown sets give the rows t0/s0, t0/s1, t0/s2, t1/s0 and so on. A
// label is used when it is non-empty, otherwise the name.
void FillCursorTable(SRunView& view)
{
    if (!view.cursorVisible)
        return;
    view.cells.clear();
    if (!view.doc || !view.traces)
        return;
    const CDataSets* sets = view.doc->dataSets.get();
    if (!sets)
        return;
    for (int k = 0; k < view.traces->Count(); ++k) {
        const CTrace* tr = view.traces->Get(k);
        for (int s = 0; s < sets->Count(); ++s) {
            const CDataSet* set = sets->Get(s);
            if (!view.ShowsDataSet(set))
                continue;
            // Names read from a file may be megabytes: a cell gets what it
            // can show.
            SCursorRow row;
            row.trace = CaptionText(tr->label.empty() ? tr->name : tr->label);
            row.color = tr->color;
            row.dataSet = CaptionText(set->label.empty() ? set->name : set->label);
            // A null data object for the trace's frequency reaches CursorValueAt, which returns
            // NaN, and then the value cell stays empty.
            const double v = CursorValueAt(set->FindByFreq(tr->freq.get()), view.doc, tr->quantity, view.cursorTime);
            if (!std::isnan(v))
                row.value = FormatNumber(v, g_CursorDigits);
            view.cells.push_back(std::move(row));
        }
    }
}

// Returns one header row plus traces × shown data sets, using the same ShowsDataSet test as
// FillCursorTable. The product is taken in 64 bits and capped at INT_MAX; 3 traces × 2 sets give
// 7. With nothing to show the result is 2: the header and one empty row.
int CursorTableRowCount(const SRunView& view)
{
    int shown = 0;
    if (view.doc && view.doc->dataSets) {
        const CDataSets& sets = *view.doc->dataSets;
        for (int s = 0; s < sets.Count(); ++s)
            if (view.ShowsDataSet(sets.Get(s)))
                ++shown;
    }
    const std::int64_t n = static_cast<std::int64_t>(view.traces ? view.traces->Count() : 0) * shown;
    if (n == 0)
        return 2;
    return static_cast<int>(std::min<std::int64_t>(n + 1, std::numeric_limits<int>::max()));
}

// Row 0 is the header, and its time column shows the cursor time to 6 digits. Rows that have no
// cell, such as the empty row of the minimum count, give empty text.
std::string CursorCellText(const SRunView& view, int col, int row)
{
    if (row == 0) {
        switch (col) {
        case 0:
            return "Trace";
        case 1:
            return "Data set";
        case 2:
            return FormatNumber(view.cursorTime, 6);
        default:
            return {};
        }
    }
    if (row < 1 || static_cast<std::size_t>(row - 1) >= view.cells.size())
        return {};
    const SCursorRow& r = view.cells[static_cast<std::size_t>(row - 1)];
    switch (col) {
    case 0:
        return r.trace;
    case 1:
        return r.dataSet;
    case 2:
        return r.value;
    default:
        return {};
    }
}

// A stored width may lie outside 1..4096 (SetColWidth stores any value); drawing and hit testing
// use it clamped to that range.
int SoundColumnWidth(int width) { return std::clamp(width, 1, 4096); }

// ---------------------------------------------------------------------------
// Drawing the table
// ---------------------------------------------------------------------------

void DrawCursorTable(TCanvas& canvas, const TRect& area, const SRunView& view, const SCursorGridLook& look)
{
    // Each row takes h pixels plus one grid line, so stride = h + 1. The header row is always
    // drawn at the top, and data rows follow from look.topRow until the area's bottom. With h = 16
    // and top 0, the header covers 0..16 and the first data row starts at 17.
    if (area.IsEmpty())
        return;
    const int h = std::max(1, look.rowHeight);
    const std::int64_t stride = static_cast<std::int64_t>(h) + 1;

    canvas.SetClipRect(area);
    canvas.brush = TBrush{look.window, TBrushStyle::Solid};
    canvas.FillRect(area);
    canvas.font = look.font;
    canvas.bkMode = TBkMode::Transparent;

    auto drawCell = [&](int col, int row, const TRect& cell) {
        const TRect clip = Intersect(cell, area);
        if (clip.IsEmpty())
            return;
        canvas.SetClipRect(clip);
        // Only the header's trace and data-set cells use the face colour; the header's time cell
        // is drawn like a data cell.
        const TColor bg = (row == 0 && col < 2) ? look.face : look.window;
        canvas.brush = TBrush{bg, TBrushStyle::Solid};
        canvas.FillRect(cell);
        // A filled trace cell gets a colour swatch and the name to its right. With h = 16, the
        // swatch spans left + 2 .. left + 28 and the text starts at left + 32.
        const bool filledCaption =
            row >= 1 && col == 0 && static_cast<std::size_t>(row - 1) < view.cells.size();
        if (filledCaption) {
            const SCursorRow& r = view.cells[static_cast<std::size_t>(row - 1)];
            canvas.TextOut(SatAdd(cell.left, 2 * static_cast<std::int64_t>(h)), cell.top + 1, r.trace);
            canvas.pen = TPen{clBlack, 1, TPenStyle::Solid, TPenMode::Copy};
            canvas.brush = TBrush{r.color, TBrushStyle::Solid};
            canvas.Rectangle(cell.left + 2, cell.top + 2, SatAdd(cell.left, static_cast<std::int64_t>(1.8 * h)),
                             cell.top + h - 2);
        } else {
            canvas.TextOut(cell.left + 2, cell.top + 1, CursorCellText(view, col, row));
        }
    };

    auto drawRow = [&](int row, int y) {
        int x = area.left;
        // Columns that would start at or past the area's right edge are not drawn.
        for (int c = 0; c < 3 && x < area.right; ++c) {
            const int w = SoundColumnWidth(look.colWidths[static_cast<std::size_t>(c)]);
            drawCell(c, row, TRect{x, y, SatAdd(x, w), SatAdd(y, h)});
            // drawCell narrowed the clip to the cell. The clip is widened back to the area so that
            // the grid lines on the cell's right and bottom edges can be drawn.
            canvas.SetClipRect(area);
            canvas.pen = TPen{look.lines, 1, TPenStyle::Solid, TPenMode::Copy};
            canvas.MoveTo(SatAdd(x, w), y);
            canvas.LineTo(SatAdd(x, w), SatAdd(y, stride));
            canvas.MoveTo(x, SatAdd(y, h));
            canvas.LineTo(SatAdd(x, static_cast<std::int64_t>(w) + 1), SatAdd(y, h));
            x = SatAdd(x, static_cast<std::int64_t>(w) + 1);
        }
    };

    drawRow(0, area.top);
    // y is kept in 64 bits so that adding the stride near the int limit cannot overflow before the
    // bottom test.
    std::int64_t y = area.top + stride;
    for (int r = std::max(1, look.topRow); r < look.rowCount && y < area.bottom; ++r, y += stride)
        drawRow(r, static_cast<int>(y));
    canvas.ClearClip();
}

// ---------------------------------------------------------------------------
// TCursorGrid
// ---------------------------------------------------------------------------

TCursorGrid::TCursorGrid(QWidget* parent) : QAbstractScrollArea(parent)
{
    // Only vertical scrolling is used; the scroll value counts the data rows hidden above, and
    // TopRow is 1 + value.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
    viewport()->setMouseTracking(true);
    verticalScrollBar()->setSingleStep(1);
    // Thumb tracking: the rows follow the thumb while it is dragged.
    verticalScrollBar()->setTracking(true);
    UpdateScrollRange();
}

int TCursorGrid::ColWidth(int col) const
{
    if (col < 0 || col > 2)
        return 0;
    return m_colWidths[static_cast<std::size_t>(col)];
}

void TCursorGrid::SetColWidth(int col, int width)
{
    if (col < 0 || col > 2)
        return;
    m_colWidths[static_cast<std::size_t>(col)] = width;
    viewport()->update();
}

void TCursorGrid::SetRowCount(int rows)
{
    // At least the header row remains. A selection on a row that no longer exists is cleared.
    m_rowCount = std::max(1, rows);
    if (m_selRow >= m_rowCount)
        ClearSelection();
    UpdateScrollRange();
    viewport()->update();
}

void TCursorGrid::SetRowHeight(int height)
{
    m_rowHeight = std::max(1, height);
    UpdateScrollRange();
    viewport()->update();
}

void TCursorGrid::SetTableFont(const TCanvasFont& font)
{
    m_font = font;
    viewport()->update();
}

void TCursorGrid::SelectCell(int col, int row)
{
    // Only data rows below the row count and columns 0..2 can be selected. Other calls are ignored
    // and keep the current selection.
    if (col < 0 || col > 2 || row < 1 || row >= m_rowCount)
        return;
    m_selCol = col;
    m_selRow = row;
    viewport()->update();
}

void TCursorGrid::ClearSelection()
{
    m_selCol = -1;
    m_selRow = -1;
    viewport()->update();
}

int TCursorGrid::TopRow() const { return 1 + verticalScrollBar()->value(); }

SCursorGridLook TCursorGrid::Look() const
{
    SCursorGridLook look;
    look.colWidths = m_colWidths;
    look.rowHeight = m_rowHeight;
    look.rowCount = m_rowCount;
    look.topRow = TopRow();
    look.font = m_font;
    look.face = FromQColor(palette().color(QPalette::Button));
    return look;
}

void TCursorGrid::PaintTo(TCanvas& canvas, const TRect& area) const
{
    if (!m_view)
        return;
    DrawCursorTable(canvas, area, *m_view, Look());
}

// The number of visible data rows is (viewport height − header stride) / stride, at least 1. With
// a row height of 16, a height of 120 and 11 rows, stride is 17 and 6 rows are visible, so the
// range is 0..4 and the last scroll shows rows 5..10.
void TCursorGrid::UpdateScrollRange()
{
    const int stride = m_rowHeight + 1;
    const int dataRows = m_rowCount - 1;
    const int visible = std::max(1, (viewport()->height() - stride) / stride);
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(0, dataRows - visible));
    bar->setPageStep(visible);
}

void TCursorGrid::paintEvent(QPaintEvent*)
{
    // The table is drawn into an image first, so an exception while drawing leaves the viewport as
    // it was. A null image, for example at zero size, draws nothing.
    try {
        QImage image(viewport()->size(), QImage::Format_RGB32);
        if (image.isNull())
            return;
        image.fill(Qt::white);
        TCanvas canvas(image);
        PaintTo(canvas, canvas.ClientRect());
        QPainter painter(viewport());
        painter.drawImage(0, 0, image);
    } catch (...) {
        // A failed paint leaves the table as it was.
    }
}

void TCursorGrid::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The number of visible rows depends on the viewport height, so the range is recomputed after
    // every resize.
    UpdateScrollRange();
}

// Borders are hit only in the header row. Column c's border is its right grid line, and a hit is
// within 3 px of it. Widths 100, 80 and 60 put the borders at x = 100, 181 and 242. When borders
// lie within 3 px of each other, the lower column wins.
int TCursorGrid::BorderAt(int x, int y) const
{
    if (y < 0 || y >= m_rowHeight)
        return -1;
    std::int64_t right = -1;
    for (int c = 0; c < 3; ++c) {
        right += SoundColumnWidth(m_colWidths[static_cast<std::size_t>(c)]) + 1;
        if (x >= right - 3 && x <= right + 3)
            return c;
    }
    return -1;
}

void TCursorGrid::mousePressEvent(QMouseEvent* event)
{
    const int x = static_cast<int>(event->position().x());
    const int y = static_cast<int>(event->position().y());
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    // On a border, sizing starts. m_sizingLeft is that column's left edge, so later moves set the
    // width to x − left.
    const int border = BorderAt(x, y);
    if (border >= 0) {
        m_sizingCol = border;
        int left = 0;
        for (int c = 0; c < border; ++c)
            left += SoundColumnWidth(m_colWidths[static_cast<std::size_t>(c)]) + 1;
        m_sizingLeft = left;
        event->accept();
        return;
    }
    const int stride = m_rowHeight + 1;
    // Below the header, the row comes from TopRow and the offset, and each column's hit area
    // includes its right grid line. Clicks past the last column select nothing, and rows past the
    // count are rejected by SelectCell.
    if (y >= stride) {
        const int row = TopRow() + (y - stride) / stride;
        int left = 0;
        for (int c = 0; c < 3; ++c) {
            const int w = SoundColumnWidth(m_colWidths[static_cast<std::size_t>(c)]);
            if (x >= left && x < left + w + 1) {
                SelectCell(c, row);
                break;
            }
            left += w + 1;
        }
    }
    event->accept();
}

void TCursorGrid::mouseMoveEvent(QMouseEvent* event)
{
    const int x = static_cast<int>(event->position().x());
    const int y = static_cast<int>(event->position().y());
    // While sizing, the width follows the pointer and is at least 1. Otherwise the pointer shows
    // the resize shape over a border.
    if (m_sizingCol >= 0) {
        SetColWidth(m_sizingCol, std::max(1, x - m_sizingLeft));
        event->accept();
        return;
    }
    viewport()->setCursor(BorderAt(x, y) >= 0 ? HorResizeCursor() : ArrowCursor());
    QAbstractScrollArea::mouseMoveEvent(event);
}

void TCursorGrid::mouseReleaseEvent(QMouseEvent* event)
{
    // Releasing any button ends a column sizing.
    m_sizingCol = -1;
    QAbstractScrollArea::mouseReleaseEvent(event);
}

void TCursorGrid::wheelEvent(QWheelEvent* event)
{
    // Without a selected cell the wheel is swallowed: the table stays where
    // it is and the event does not reach the plot.
    if (m_selRow == -1) {
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}
