// The Run window's cursor and its cursor table.
//
// The cursor is a vertical line at a chosen time across the plot, with a
// small diamond at its top, drawn in XOR: drawing it again at the same place
// erases it, so the mouse handlers move it without repainting the plot.
// While it is shown, a table below the plot lists for every trace and every
// shown data set the trace's value at the cursor time, interpolated linearly
// between the two records around it.
//
// The table is TCursorGrid: three user-sized columns under one header row,
// a vertical scroll bar, every cell drawn by DrawCursorTable (which also
// paints the table into an exported picture).
#pragma once

#include <QAbstractScrollArea>

#include <array>
#include <string>

#include "foundation/Color.h"
#include "platform/qt/Canvas.h"
#include "views/RunWinDraw.h"

class CData;
class CDoc;

// Draws, and thereby also erases, the cursor at column x: an XOR line of the
// cursor width from (x, 1) to the bottom of rect and a diamond of half-size
// cursor width + 5 below its top, in Curs XOR Bck. The canvas pen is kept.
void DrawCursorLine(TCanvas& canvas, const TRect& rect, int x);

// The value of quantity q at time t, interpolated between the last record
// at or before t and the next one; NaN before the first record, at or after
// the last one, when either value is NaN and when both records have the same
// time.
double CursorValueAt(const CData* data, const CDoc* doc, int q, double t);

// Recomputes view.cells: one row per trace (list order) and shown data set
// (list order; data mode 1 lists only the selected ones). Nothing while the
// cursor is hidden.
void FillCursorTable(SRunView& view);

// The rows the table gets: one per trace and shown data set plus the header;
// two (one empty data row) when there is no such pair.
int CursorTableRowCount(const SRunView& view);

// The text of a cell: the header ("Trace", "Data set", the cursor time with
// 6 significant digits) and the rows of view.cells; empty beyond them.
std::string CursorCellText(const SRunView& view, int col, int row);

// How the table is drawn: column widths, row height (every row, the header
// included), row count, the first data row shown, the font and colours.
struct SCursorGridLook {
    std::array<int, 3> colWidths{106, 186, 107};
    int rowHeight = 20;
    int rowCount = 2;
    int topRow = 1;
    TCanvasFont font;
    TColor face = RGBColor(240, 240, 240);  // header cells of the first two columns
    TColor window = clWhite;                // every other cell and the empty area
    TColor lines = RGBColor(192, 192, 192); // 1-px lines after every cell
};

// Paints the table into area (its top-left corner is the table's).
void DrawCursorTable(TCanvas& canvas, const TRect& area, const SRunView& view, const SCursorGridLook& look);

// The widths columns are drawn with: what the file or the user gave,
// within 1..4096 pixels.
int SoundColumnWidth(int width);

class TCursorGrid : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit TCursorGrid(QWidget* parent = nullptr);

    // The state shown (cells, cursor time); the form's, it outlives the grid.
    void SetView(const SRunView* view) { m_view = view; }

    // Column widths as set (by the user, a file or the design); drawn within
    // SoundColumnWidth.
    int ColWidth(int col) const;
    void SetColWidth(int col, int width);
    int RowCount() const { return m_rowCount; }
    void SetRowCount(int rows);
    int RowHeight() const { return m_rowHeight; }
    void SetRowHeight(int height);
    void SetTableFont(const TCanvasFont& font);
    const TCanvasFont& TableFont() const { return m_font; }

    // The selected cell; -1 and -1 when none.
    int SelectedRow() const { return m_selRow; }
    int SelectedCol() const { return m_selCol; }
    void SelectCell(int col, int row);
    void ClearSelection();
    // The first data row shown (1 when not scrolled).
    int TopRow() const;

    // The look of the grid as it is shown now.
    SCursorGridLook Look() const;
    // Paints the grid as shown into area of a canvas.
    void PaintTo(TCanvas& canvas, const TRect& area) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void UpdateScrollRange();
    // The column whose right border lies within 3 px of x in the header
    // row; -1 when none.
    int BorderAt(int x, int y) const;

    const SRunView* m_view = nullptr;
    std::array<int, 3> m_colWidths{106, 186, 107};
    int m_rowCount = 2;
    int m_rowHeight = 16;
    TCanvasFont m_font;
    int m_selRow = -1;
    int m_selCol = -1;
    int m_sizingCol = -1;  // column being resized by a drag, -1 none
    int m_sizingLeft = 0;  // its left edge
};
