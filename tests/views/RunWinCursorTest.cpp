// The Run window's cursor and cursor table: interpolated values, the rows
// each data mode lists, the XOR line, the table's drawing and its wheel.
#include <gtest/gtest.h>

#include <QScrollBar>

#include <cmath>
#include <limits>
#include <string>

#include "foundation/Messages.h"
#include "foundation/NumText.h"
#include "views/RunWinCursor.h"
#include "RunWinFixture.h"

namespace {
// Stands both for a gap record in a series and, in the cases below, for an expected empty cell.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

using RunWinCursor = RunWinFixture;

// The cursor value is a straight-line blend of the two records around the time. At 5.5 s it lies
// halfway from (5 s, 50 V) to (6 s, 80 V), giving 50 + 0.5 × 30 = 65. A NaN on either side gives
// NaN, as does a time before the first record or at or after the last.
TEST_F(RunWinCursor, ValueIsInterpolatedBetweenTheRecordsAroundTheCursor)
{
    CData* data = AddSeries(AddSet("A", true), f1, {{1, 10}, {2, 20}, {3, kNaN}, {4, 40}, {5, 50}, {6, 80}});
    struct Case {
        double t;
        double expected; // NaN: empty cell
    };
    const Case cases[] = {
        {0.5, kNaN},  // before the first record
        {1, 10},      // exactly at a record
        {1.5, 15},    // halfway between (1 s, 10 V) and (2 s, 20 V)
        {1.75, 17.5},
        {2.5, kNaN},  // the next record's value is NaN
        {3.5, kNaN},  // the record before is NaN
        {5.5, 65},
        {6, kNaN},    // at the last record
        {60, kNaN},   // after it
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const double v = CursorValueAt(data, doc.get(), QV, c.t);
        // NaN never compares equal, so expected empty cells are checked with isnan rather than
        // EXPECT_DOUBLE_EQ.
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(v));
        }
        else
            EXPECT_DOUBLE_EQ(v, c.expected);
    }
    // Without a data series the value is NaN.
    EXPECT_TRUE(std::isnan(CursorValueAt(nullptr, doc.get(), QV, 1.5)));
}

// Mode 2 lists every trace against every data set, while modes 1 and 0 list traces only against
// selected sets. Set B is unselected and shows its label rather than its name. At 1.5 s its value
// is (30 + 50) / 2 = 40. The second trace has no series at f2, so its value cells are empty
// strings.
TEST_F(RunWinCursor, TableListsTracesByShownDataSets)
{
    CTrace* v = AddTrace(QV, f1);
    v->label = "Volts";
    AddTrace(QI, f2);
    CDataSet* a = AddSet("A", true);
    CDataSet* b = AddSet("B", false);
    b->label = "second run";
    AddSeries(a, f1, {{1, 10}, {2, 20}});
    AddSeries(b, f1, {{1, 30}, {2, 50}});
    View().cursorVisible = true;
    View().cursorTime = 1.5;

    struct Case {
        int mode;
        std::vector<std::vector<std::string>> rows;
    };
    // These use the same digit count the table uses, so the strings match whatever g_CursorDigits
    // holds.
    const std::string fifteen = FormatNumber(15, g_CursorDigits);
    const std::string forty = FormatNumber(40, g_CursorDigits);
    const Case cases[] = {
        {2, {{"Volts", "A", fifteen}, {"Volts", "second run", forty}, {"I(27.12)", "A", ""}, {"I(27.12)", "second run", ""}}},
        {1, {{"Volts", "A", fifteen}, {"I(27.12)", "A", ""}}},
        {0, {{"Volts", "A", fifteen}, {"I(27.12)", "A", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        View().dataMode = c.mode;
        FillCursorTable(View());
        // ASSERT ends the case before the loop below can index past a short cells vector.
        ASSERT_EQ(View().cells.size(), c.rows.size());
        for (std::size_t r = 0; r < c.rows.size(); ++r) {
            EXPECT_EQ(View().cells[r].trace, c.rows[r][0]);
            EXPECT_EQ(View().cells[r].dataSet, c.rows[r][1]);
            EXPECT_EQ(View().cells[r].value, c.rows[r][2]);
            // Text row 0 is the header, so cell row r appears as text row r + 1.
            for (int col = 0; col < 3; ++col)
                EXPECT_EQ(CursorCellText(View(), col, static_cast<int>(r) + 1), c.rows[r][static_cast<std::size_t>(col)]);
        }
        // There is one row per cell, plus the header.
        EXPECT_EQ(CursorTableRowCount(View()), static_cast<int>(c.rows.size()) + 1);
    }
    // Cells carry the colour of their trace; here the cells come from the last filled mode.
    EXPECT_EQ(View().cells[0].color, v->color);
    EXPECT_EQ(CursorCellText(View(), 0, 0), "Trace");
    EXPECT_EQ(CursorCellText(View(), 1, 0), "Data set");
    // The header's third column shows the cursor time with six digits.
    EXPECT_EQ(CursorCellText(View(), 2, 0), FormatNumber(1.5, 6));
    // A row past the end gives empty text.
    EXPECT_EQ(CursorCellText(View(), 2, 99), "");

    // Nothing to list: one empty data row.
    View().dataMode = 0;
    a->selected = false;
    // This count is expected before the refill below, while cells still hold the two rows of the
    // last mode-0 fill.
    EXPECT_EQ(CursorTableRowCount(View()), 2);
    FillCursorTable(View());
    EXPECT_TRUE(View().cells.empty());
    // While hidden the rows are left alone.
    a->selected = true;
    View().cursorVisible = false;
    // With the cursor hidden the fill leaves cells untouched, so they stay empty even though set A
    // is selected again.
    FillCursorTable(View());
    EXPECT_TRUE(View().cells.empty());
}

// Names of 4 << 20 = 4194304 bytes are cut to kCaptionMax bytes plus a fixed three-byte suffix as
// they are copied into cells.
TEST_F(RunWinCursor, MegabyteNamesAreShortenedWhereTheyEnterTheTable)
{
    CTrace* v = AddTrace(QV, f1);
    v->label = std::string(4 << 20, 'L');
    CDataSet* a = AddSet(std::string(4 << 20, 'N'), true);
    AddSeries(a, f1, {{1, 10}, {2, 20}});
    View().cursorVisible = true;
    View().cursorTime = 1.5;
    FillCursorTable(View());
    ASSERT_EQ(View().cells.size(), 1u);
    EXPECT_EQ(View().cells[0].trace, std::string(kCaptionMax, 'L') + "\xE2\x80\xA6");
    EXPECT_EQ(View().cells[0].dataSet, std::string(kCaptionMax, 'N') + "\xE2\x80\xA6");
    // Only the copy in the cell is shortened.
    EXPECT_EQ(a->name.size(), std::size_t{4 << 20});  // the data set keeps its name
}

// A second draw at the same x must restore the frame exactly. This also holds for the off-canvas
// columns -3 and 400, and the canvas pen must be unchanged at the end.
TEST_F(RunWinCursor, CursorDrawnTwiceRestoresTheFrame)
{
    AddTrace(QV, f1);
    AddSeries(AddSet("A", true), f1, {{10, 50}, {90, -50}});
    TCanvas canvas(300, 200);
    View().legendVisible = true;
    DrawRunPlot(canvas, canvas.ClientRect(), View());
    const QImage before = canvas.Image().copy();
    const TPen pen = canvas.pen;
    for (int x : {0, 150, 5, 299, -3, 400}) {
        SCOPED_TRACE(x);
        DrawCursorLine(canvas, canvas.ClientRect(), x);
        // Only columns inside the 300-px canvas must show a change after the first draw.
        if (x >= 0 && x < 300) {
            EXPECT_NE(canvas.Image(), before);
            EXPECT_EQ(canvas.GetPixel(x, 45), SchemeColor(ColorCurs));
        }
        DrawCursorLine(canvas, canvas.ClientRect(), x);
        EXPECT_EQ(canvas.Image(), before);
    }
    EXPECT_EQ(canvas.pen, pen);
}

// In a 400 × 500 window, Repaint must put time 25 at pixel column 100 and refill the table, whose
// header then shows 25.
TEST_F(RunWinCursor, PaintPlacesTheCursorAtItsTime)
{
    AddTrace(QV, f1);
    AddSeries(AddSet("A", true), f1, {{1, 10}, {2, 20}});
    ShowAt(400, 500);
    form->SetCursorVisible(true);
    View().cursorTime = 25;
    form->Repaint();
    EXPECT_EQ(View().cursorX, 100);
    const TCanvas& frame = Box().Canvas();
    // The pixel is read from the box's own canvas, a little below the middle of the plot.
    EXPECT_EQ(frame.GetPixel(100, View().plotHeight / 2 + 7), SchemeColor(ColorCurs));
    // The table follows: the header shows the time, the rows the values.
    EXPECT_EQ(CursorCellText(View(), 2, 0), FormatNumber(25, 6));
    ASSERT_EQ(View().cells.size(), 1u);
    // The grid holds the header plus the single row for the trace and set A.
    EXPECT_EQ(form->CursorGrid()->RowCount(), 2);
}

// The header is one 20-px row, with lines at y 20 and after each cell. The first column's line is
// at x 106, and the second column starts at 107 and is 186 px wide. The data row starts at y 21,
// so y 31 is its middle.
TEST_F(RunWinCursor, TableDrawsHeaderRowsAndSwatches)
{
    CTrace* t = AddTrace(QV, f1);
    t->color = RGBColor(10, 200, 30);
    AddSeries(AddSet("A", true), f1, {{1, 10}, {2, 20}});
    View().cursorVisible = true;
    View().cursorTime = 1.5;
    FillCursorTable(View());
    SCursorGridLook look;
    look.rowHeight = 20;
    look.rowCount = CursorTableRowCount(View());
    look.face = RGBColor(200, 200, 200);
    look.font.color = clBlack;
    TCanvas canvas(420, 100);
    DrawCursorTable(canvas, canvas.ClientRect(), View(), look);
    // Header: button face under "Trace" and "Data set", window colour under
    // the time; lines after each cell.
    EXPECT_EQ(canvas.GetPixel(100, 18), look.face);
    // x 287 lies inside the second header cell, and x 394 inside the time column.
    EXPECT_EQ(canvas.GetPixel(106 + 1 + 180, 18), look.face);
    EXPECT_EQ(canvas.GetPixel(106 + 1 + 186 + 1 + 100, 18), look.window);
    EXPECT_EQ(canvas.GetPixel(106, 10), look.lines);
    EXPECT_EQ(canvas.GetPixel(50, 20), look.lines);
    // First data row: the trace's swatch before its caption.
    EXPECT_EQ(canvas.GetPixel(10, 21 + 10), t->color);
    // x 2 falls on the swatch's frame, x 10 inside it.
    EXPECT_EQ(canvas.GetPixel(2, 21 + 10), clBlack); // the swatch's frame
    // Below the rows: the window colour.
    EXPECT_EQ(canvas.GetPixel(50, 90), look.window);
}

// Thirty traces give 31 rows, more than fit, so the bar has room to move. Without a selected cell
// the wheel event is still reported as handled, but neither the bar nor the top row moves. With a
// selected cell it scrolls the table and leaves the plot's time range alone.
TEST_F(RunWinCursor, WheelScrollsTheTableOnlyWithASelectedCell)
{
    for (int k = 0; k < 30; ++k)
        AddTrace(QV, f1);
    AddSeries(AddSet("A", true), f1, {{1, 10}, {2, 20}});
    ShowAt(400, 500);
    form->SetCursorVisible(true);
    TCursorGrid* grid = form->CursorGrid();
    ASSERT_EQ(grid->RowCount(), 31);
    QScrollBar* bar = grid->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const double left = View().left;

    // -120 is one notch downward in Qt's angle-delta units.
    EXPECT_TRUE(Wheel(*grid->viewport(), {50, 50}, -120));
    EXPECT_EQ(bar->value(), 0);
    EXPECT_EQ(grid->TopRow(), 1);

    grid->SelectCell(1, 2);
    Wheel(*grid->viewport(), {50, 50}, -120);
    EXPECT_GT(bar->value(), 0);
    EXPECT_EQ(View().left, left); // the plot is not touched

    // Refreshing the table leaves no cell selected.
    form->RefreshCursorTable();
    // The refresh clears the selection, so both the row and the column read -1.
    EXPECT_EQ(grid->SelectedRow(), -1);
    EXPECT_EQ(grid->SelectedCol(), -1);
}
