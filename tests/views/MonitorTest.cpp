// The monitor: the table's shape for every mix of frequencies and columns,
// where its values come from while waiting and while recording, its
// caption and size, its font steps and the "Monitor" element.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QHeaderView>
#include <QTableView>
#include <QToolBar>

#include <memory>
#include <string>
#include <vector>

#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Freqs.h"
#include "document/Doc.h"
#include "document/Preferences.h"
#include "document/Settings.h"
#include "document/Trigger.h"
#include "foundation/NumText.h"
#include "foundation/XmlNode.h"
#include "instrument/PvqBinding.h"
#include "instrument/PvqConfig.h"
#include "views/Monitor.h"
#include "views/WindowPlacement.h"

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Flattens the grid into rows of cell texts so a whole table can be compared with one EXPECT_EQ.
// The outer vector is indexed by row, while Cell takes the column first, so the expected tables in
// the tests read like the monitor on screen.
Rows RowsOf(const CMonitorGrid& grid)
{
    Rows rows;
    for (int r = 0; r < grid.RowCount(); ++r) {
        rows.emplace_back();
        for (int c = 0; c < grid.ColCount(); ++c)
            rows.back().push_back(grid.Cell(c, r));
    }
    return rows;
}

// A grid whose every cell says "old", to see which cells a fill empties.
CMonitorGrid StaleGrid(int cols, int rows)
{
    // The size is set before the cells are written, because SetCell outside the grid's size is
    // ignored, as ResizingKeepsWhatRemains shows.
    CMonitorGrid grid;
    grid.SetSize(cols, rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            grid.SetCell(c, r, "old");
    return grid;
}

// Turns a list of quantity numbers into the twelve column flags, so each number must lie in 0..11.
// From the shape test: 0 is V, 1 is I, 2 is Phase, 3 is R and 11 is Freq. The grid orders its
// columns by these numbers, not by the order in the list.
std::array<bool, 12> Columns(std::initializer_list<int> quantities)
{
    std::array<bool, 12> flags{};
    for (int q : quantities)
        flags[static_cast<std::size_t>(q)] = true;
    return flags;
}

// Builds a record from voltage, current and phase only. Every other field keeps its default, so R,
// Z and Gamma in the tests follow from v and i alone.
SDataRec Rec(double v, double i, double phase = 0)
{
    SDataRec rec;
    rec.v = v;
    rec.i = i;
    rec.phase = phase;
    return rec;
}

// CData::Append takes a pointer, so this lets the tests pass the records that Rec returns
// directly.
void Append(CData& data, const SDataRec& rec) { data.Append(&rec); }

// Keeps the attributes in the node's own order, so the round-trip test checks their order as well
// as their names.
std::vector<std::string> AttrNames(CXMLNode* node)
{
    std::vector<std::string> names;
    for (int k = 0; k < node->AttrCount(); ++k)
        names.push_back(node->AttrName(k));
    return names;
}

// Parses one element and clears storing. Xchg then reads the form's state from the node. A node
// built by name, as in the round-trip test, has Xchg write into it instead.
std::unique_ptr<CXMLNode> Parsed(const std::string& text)
{
    auto node = std::make_unique<CXMLNode>();
    node->ParseElement(text, 1);
    node->storing = false;
    return node;
}

// Three frequencies and a recording data set with one series for each of them. The monitor inputs
// point at these fixture members, and each test changes only what it needs.
class MonitorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // In the grid these three entries show as "13.56", "27.12" and "13.56*3", one row each in
        // this order.
        freqs.Add(1, 13560000, 1, 0, 0);
        freqs.Add(2, 27120000, 1, 0, 0);
        freqs.Add(0, 13560000, 3, 0, 0);
        doc.title = "Noname3";
        set = doc.dataSets->Add();
        set->name = "2024/01/04 09:05:07";
        // One series per frequency, each taking a copy of its frequency. Recording with all three
        // series then matches the three rows, and SourceOfTheValues deletes series to go below
        // that.
        for (int k = 0; k < freqs.Count(); ++k)
            set->Add()->freq->Assign(freqs.Get(k));
        // Recording values come from the last record of each series of this data set, and the
        // caption names it.
        doc.recordingDataSet = set;
        in.freqs = &freqs;
        // Only V (quantity 0) by default, so the plain grid has the columns F and V.
        in.columns = Columns({0});
        in.digits = 4;
        in.runningDoc = &doc;
        // Trigger state 0 gives the waiting source and 1 the recording source once a run is set;
        // see SourceOfTheValues.
        in.triggerState = 0;
        in.fetched = &fetched;
    }

    CFreqs freqs;
    CDoc doc;
    CDataSet* set = nullptr;
    CData fetched;
    SMonitorInputs in;
};

// ---------------------------------------------------------------------------
// Shape
// ---------------------------------------------------------------------------

TEST_F(MonitorTest, ShapeForEveryMixOfFrequenciesAndColumns)
{
    CFreqs none;
    struct Case {
        const char* what;
        const CFreqs* freqs;
        std::array<bool, 12> columns;
        Rows want;
    };
    // Even with no columns the grid keeps a second, empty header column, and with no frequencies a
    // second, empty row. So the smallest shape is 2 by 2, with "F" in the corner.
    const Case cases[] = {
        {"nothing", &none, Columns({}), {{"F", ""}, {"", ""}}},
        {"columns only", &none, Columns({0, 2}), {{"F", "V", "Phase"}, {"", "", ""}}},
        {"frequencies only", &freqs, Columns({}), {{"F", ""}, {"13.56", ""}, {"27.12", ""}, {"13.56*3", ""}}},
        {"both, in quantity order", &freqs, Columns({11, 3, 1}),
         {{"F", "I", "R", "Freq"}, {"13.56", "", "", ""}, {"27.12", "", "", ""}, {"13.56*3", "", "", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A stale 5 by 6 grid is larger than every wanted shape, so each case checks both that the
        // grid shrinks and that no "old" cell survives the fill.
        CMonitorGrid grid = StaleGrid(5, 6);
        SMonitorInputs inputs = in;
        inputs.freqs = c.freqs;
        inputs.columns = c.columns;
        // With no running document the value cells are written empty; only the header and the
        // frequency column carry text.
        inputs.runningDoc = nullptr;  // no run
        FillMonitorGrid(grid, inputs);
        EXPECT_EQ(RowsOf(grid), c.want);
    }
}

// Cells and column widths inside the new size survive a resize. Cells cut off are dropped, not
// hidden. New columns get the default width, writes outside are ignored, and the size never goes
// below 1 by 1.
TEST(MonitorGrid, ResizingKeepsWhatRemains)
{
    CMonitorGrid grid;
    grid.SetSize(3, 3);
    grid.SetCell(2, 2, "c");
    grid.SetCell(1, 0, "h");
    grid.SetColWidth(1, 120);
    // Going down to two columns drops column 2, so its "c" is gone before the grid grows again.
    grid.SetSize(2, 4);
    EXPECT_EQ(grid.Cell(1, 0), "h");
    EXPECT_EQ(grid.Cell(2, 2), "");
    EXPECT_EQ(grid.ColWidth(1), 120);
    grid.SetSize(4, 4);
    EXPECT_EQ(grid.Cell(2, 2), "");  // a column that went comes back empty
    EXPECT_EQ(grid.ColWidth(3), CMonitorGrid::kDefaultColWidth);
    grid.SetCell(9, 9, "x");  // outside: ignored
    EXPECT_EQ(grid.Cell(9, 9), "");
    grid.SetSize(0, -3);
    EXPECT_EQ(grid.ColCount(), 1);
    EXPECT_EQ(grid.RowCount(), 1);
}

// ---------------------------------------------------------------------------
// Values
// ---------------------------------------------------------------------------

TEST_F(MonitorTest, SourceOfTheValues)
{
    struct Case {
        const char* what;
        bool run;
        int trigger;
        int fetchedRecords;
        int seriesWanted;  // series the recording data set gets
        EMonitorSource want;
    };
    // Waiting needs at least one whole scan, that is as many fetched records as frequencies (3
    // here; 2 gives None). Recording ignores the fetched records but needs a series for every
    // frequency; two series give None.
    const Case cases[] = {
        {"no run", false, 1, 10, 3, EMonitorSource::None},
        {"waiting with a scan", true, 0, 3, 3, EMonitorSource::Waiting},
        {"waiting before a whole scan", true, 0, 2, 3, EMonitorSource::None},
        {"recording", true, 1, 0, 3, EMonitorSource::Recording},
        {"recording with too few series", true, 1, 10, 2, EMonitorSource::None},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fetched.Clear();
        for (int k = 0; k < c.fetchedRecords; ++k)
            Append(fetched, Rec(1, 1));
        // Series are only ever removed, never added back, so the cases must keep seriesWanted from
        // rising; each case relies on the ones before it.
        while (set->Count() > c.seriesWanted)
            set->Delete(set->Count() - 1);
        SMonitorInputs inputs = in;
        inputs.runningDoc = c.run ? &doc : nullptr;
        inputs.triggerState = c.trigger;
        EXPECT_EQ(MonitorSourceOf(inputs), c.want);
    }
}

TEST_F(MonitorTest, WaitingShowsTheLastScanOfTheFetchedRecords)
{
    for (int k = 0; k < 10; ++k)
        Append(fetched, Rec(k, 0.5));
    in.columns = Columns({0, 3});
    CMonitorGrid grid;
    FillMonitorGrid(grid, in);
    EXPECT_EQ(RowsOf(grid), (Rows{{"F", "V", "R"}, {"13.56", "7", "14"}, {"27.12", "8", "16"}, {"13.56*3", "9", "18"}}));

    // No current: R is undefined and its cell empty; V still shows.
    fetched.Clear();
    // A scan with i = 0, to see a value with no defined result.
    for (int k = 0; k < 3; ++k)
        Append(fetched, Rec(2, 0));
    FillMonitorGrid(grid, in);
    EXPECT_EQ(RowsOf(grid)[1], (std::vector<std::string>{"13.56", "2", ""}));
}

TEST_F(MonitorTest, RecordingShowsTheLastRecordOfEachSeries)
{
    // Series 0 ends with v = 5 and i = 0, so its row shows V 5 and an empty R. Series 1 gives R =
    // 6.25 / 2 = 3.125.
    Append(*set->Get(0), Rec(1, 1));
    Append(*set->Get(0), Rec(5, 0));  // latest: R undefined
    Append(*set->Get(1), Rec(6.25, 2));
    // The third series has nothing yet: its row keeps what it showed.
    in.triggerState = 1;
    in.columns = Columns({0, 3});
    // A stale 3 by 4 grid shows which rows the fill leaves alone: the third series has no record,
    // so its row still reads "old".
    CMonitorGrid grid = StaleGrid(3, 4);
    FillMonitorGrid(grid, in);
    EXPECT_EQ(RowsOf(grid),
              (Rows{{"F", "V", "R"}, {"13.56", "5", ""}, {"27.12", "6.25", "3.125"}, {"13.56*3", "old", "old"}}));

    // Values against the running document's Z0, with the digits asked for.
    doc.z0Re = 25;
    in.columns = Columns({6});
    in.digits = 3;
    Append(*set->Get(2), Rec(10, 0.2));  // Z = 50: Gamma against 25 is 1/3
    FillMonitorGrid(grid, in);
    // Column 1 of the third row now holds quantity 6. 0.333... with three digits is formatted as
    // "333e-3".
    EXPECT_EQ(grid.Cell(1, 3), "333e-3");
}

TEST_F(MonitorTest, ValuesEmptyBetweenRunsAndBeforeTheFirstReading)
{
    for (int k = 0; k < 3; ++k)
        Append(fetched, Rec(1, 1));
    CMonitorGrid grid;
    FillMonitorGrid(grid, in);
    // ASSERT so that the stop and restart steps below start from a grid that really held values.
    ASSERT_EQ(grid.Cell(1, 1), "1");

    in.runningDoc = nullptr;  // the run stopped
    FillMonitorGrid(grid, in);
    // After the run stops the frequency column stays, while every value cell is emptied rather
    // than left showing the last reading.
    EXPECT_EQ(RowsOf(grid), (Rows{{"F", "V"}, {"13.56", ""}, {"27.12", ""}, {"13.56*3", ""}}));

    in.runningDoc = &doc;  // a new run, nothing fetched yet
    fetched.Clear();
    // The grid is refilled with "old" so that the empty cells prove the fill wrote blanks for a
    // run with nothing fetched.
    grid = StaleGrid(2, 4);
    FillMonitorGrid(grid, in);
    EXPECT_EQ(grid.Cell(1, 1), "");
    EXPECT_EQ(grid.Cell(1, 3), "");
}

// With no running document the caption is "Monitor". Otherwise it is the document title, " - " and
// the recording data set's name.
TEST_F(MonitorTest, CaptionNamesTheRunningDocumentAndItsDataSet)
{
    EXPECT_EQ(MonitorCaption(nullptr), "Monitor");
    EXPECT_EQ(MonitorCaption(&doc), "Noname3 - 2024/01/04 09:05:07");
    set->label = "a label";  // the name, not the caption
    EXPECT_EQ(MonitorCaption(&doc), "Noname3 - 2024/01/04 09:05:07");
}

// Each column counts its width plus 1, each row 20 + 1 or 16 + 1, plus 4, plus the toolbar height
// passed in. The width is raised to 180 when smaller. The default two columns give 4 + 2 × 65 =
// 134, raised to 180; the height is 30 + 4 + 2 × 21 = 76.
TEST(MonitorSize, ClientSizeFitsTheGridAndIsAtLeast180Wide)
{
    CMonitorGrid grid;  // two columns of 64
    EXPECT_EQ(MonitorClientSize(grid, 20, 30).width, 180);
    EXPECT_EQ(MonitorClientSize(grid, 20, 30).height, 30 + 4 + 2 * 21);
    grid.SetSize(3, 5);
    for (int c = 0; c < 3; ++c)
        grid.SetColWidth(c, 100);
    EXPECT_EQ(MonitorClientSize(grid, 16, 0).width, 4 + 3 * 101);
    EXPECT_EQ(MonitorClientSize(grid, 16, 0).height, 4 + 5 * 17);
    // A width near INT_MAX must not wrap the summed width to a negative value.
    grid.SetColWidth(0, 2000000000);  // no overflow
    EXPECT_GT(MonitorClientSize(grid, 16, 0).width, 0);
}

// ---------------------------------------------------------------------------
// The window
// ---------------------------------------------------------------------------

class MonitorFormTest : public ::testing::Test {
protected:
    // TMonitorForm reads the program-wide values, so the fixture sets them here. The form itself
    // is built before SetUp runs, so its grid comes from Refresh, not from the constructor.
    void SetUp() override
    {
        g_Freqs.Add(1, 13560000, 1, 0, 0);
        g_Freqs.Add(2, 27120000, 1, 0, 0);
        g_MonitorPar = {};
        // Quantities 0 and 1, which give the columns V and I.
        g_MonitorPar[0] = g_MonitorPar[1] = true;
        g_MonitorDigits = 4;
        doc.title = "Run1";
        CDataSet* set = doc.dataSets->Add();
        set->name = "first";
        doc.recordingDataSet = set;
        // The area that placement read from a Monitor element is kept within;
        // MonitorElementIsKeptOnTheBoundsAndShownByDefault works against 1600 by 900.
        g_MonitorBounds = TRect{0, 0, 1600, 900};
    }

    CDoc doc;
    TMonitorForm form;
};

TEST_F(MonitorFormTest, RefreshReadsTheRunFromTheProgramWideValues)
{
    // With g_RunningDoc unset, the refresh gives the "Monitor" caption and empty value cells.
    form.Refresh(false);
    EXPECT_EQ(form.Caption(), "Monitor");
    EXPECT_EQ(RowsOf(form.Grid()), (Rows{{"F", "V", "I"}, {"13.56", "", ""}, {"27.12", "", ""}}));

    g_RunningDoc = &doc;
    g_TriggerState = 0;
    for (int k = 0; k < 4; ++k)
        Append(g_FetchedRecords, Rec(k, 0.125));
    form.Refresh(false);
    EXPECT_EQ(form.Caption(), "Run1 - first");
    EXPECT_EQ(RowsOf(form.Grid()), (Rows{{"F", "V", "I"}, {"13.56", "2", "125e-3"}, {"27.12", "3", "125e-3"}}));
    // Cleared so that no later test sees a pointer to this fixture's document.
    g_RunningDoc = nullptr;
}

TEST_F(MonitorFormTest, FontStepsRefitAndAreKeptForThePreferencesFile)
{
    // Both the font in use and the one kept for the preferences file are set, because StepFont
    // changes both.
    g_MonitorFont.Size = 39;
    g_MonitorFontPref.Size = 39;
    // Refresh(true) fits the window to the grid first, so the height taken next is the fitted one.
    form.Refresh(true);
    const int before = form.height();
    // From 39 the step goes to 41, which is the top: the up action is disabled and a further step
    // returns false. Row height at 41 is 82.
    EXPECT_TRUE(form.StepFont(1));
    EXPECT_EQ(g_MonitorFont.Size, 41);
    EXPECT_EQ(g_MonitorFontPref.Size, 41);
    EXPECT_EQ(form.RowHeight(), 82);
    EXPECT_GT(form.height(), before);
    EXPECT_FALSE(form.FontUpAction()->isEnabled());
    EXPECT_TRUE(form.FontDownAction()->isEnabled());
    EXPECT_FALSE(form.StepFont(1));

    g_MonitorFont.Size = 5;
    // The size was changed behind the form's back, so the actions' enabled state is recomputed
    // here. At 5 down is disabled; the up action then raises the size to 6.
    form.UpdateActions();
    EXPECT_FALSE(form.FontDownAction()->isEnabled());
    form.FontUpAction()->trigger();
    EXPECT_EQ(g_MonitorFont.Size, 6);
}

// The same format is measured for each digit count. Every value column must be wider than that
// text, and the header's sections must show the grid's widths. A width the user set by dragging a
// section survives a fitting refresh.
TEST_F(MonitorFormTest, ValueColumnsHoldTheWidestValueWhole)
{
    // The widest text a value can have at each digit count: a sign, every
    // digit and an exponent of two figures.
    for (int digits : {3, 4, 6, 8}) {
        SCOPED_TRACE(digits);
        g_MonitorDigits = digits;
        // A new form for each digit count, since widths are fitted from the digits in force at
        // Refresh.
        TMonitorForm monitor;
        monitor.Refresh(true);
        const auto* view = monitor.findChild<QTableView*>();
        ASSERT_NE(view, nullptr);
        const QString widest = QString::fromStdString(FormatNumber(-8.88888888e-16, digits));
        ASSERT_TRUE(widest.endsWith("e-18")) << widest.toStdString();
        const int need = view->fontMetrics().horizontalAdvance(widest);
        for (int c = 1; c < monitor.Grid().ColCount(); ++c) {
            EXPECT_GT(monitor.Grid().ColWidth(c), need) << c;
            EXPECT_EQ(view->horizontalHeader()->sectionSize(c), monitor.Grid().ColWidth(c)) << c;
        }
        // A column the user made wider keeps its width.
        view->horizontalHeader()->resizeSection(1, need + 200);
        monitor.Refresh(true);
        EXPECT_EQ(monitor.Grid().ColWidth(1), need + 200);
    }
}

TEST_F(MonitorFormTest, AutoSizeFollowsTheGrid)
{
    // No columns and no frequencies leave the smallest 2 by 2 grid. Its width is raised to 180,
    // and its height is the toolbar, 4 and two rows of RowHeight + 1, as in MonitorClientSize.
    g_MonitorPar = {};
    g_Freqs.Clear();
    form.Refresh(true);
    const int toolBar = form.ToolBar()->sizeHint().height();
    EXPECT_EQ(form.width(), 180);
    EXPECT_EQ(form.height(), toolBar + 4 + 2 * (form.RowHeight() + 1));
}

// A written element lists position, size, the column count, one width per column and visibility,
// in that order. colN holds column N - 1: col2 is column 1 at the default 64. Visible is "false"
// because the form was never shown.
TEST_F(MonitorFormTest, MonitorElementRoundTrip)
{
    form.Refresh(false);
    form.move(120, 80);
    form.resize(400, 200);
    CXMLNode stored("Monitor");
    ASSERT_TRUE(form.Xchg(&stored));
    EXPECT_EQ(AttrNames(&stored),
              (std::vector<std::string>{"Left", "Top", "Width", "Height", "cols", "col1", "col2", "col3", "Visible"}));
    EXPECT_EQ(stored.GetAttr("Left", std::string()), "120");
    EXPECT_EQ(stored.GetAttr("cols", std::string()), "3");
    EXPECT_EQ(stored.GetAttr("col2", std::string()), "64");
    EXPECT_EQ(stored.GetAttr("Visible", std::string()), "false");

    // Reading back, col2="90" becomes the width of column 1. The column count comes from cols,
    // before any refresh reshapes the grid.
    auto hidden = Parsed(R"(<Monitor Left="300" Top="200" Width="350" Height="150" cols="2" col1="50" col2="90")"
                         R"( Visible="false" />)");
    TMonitorForm other;
    ASSERT_TRUE(other.Xchg(hidden.get()));
    EXPECT_FALSE(other.isVisible());
    EXPECT_EQ(other.pos(), QPoint(300, 200));
    EXPECT_EQ(other.size(), QSize(350, 150));
    EXPECT_EQ(other.Grid().ColCount(), 2);
    EXPECT_EQ(other.Grid().ColWidth(1), 90);
    // With no node, Xchg does nothing and returns false.
    EXPECT_FALSE(other.Xchg(nullptr));
}

TEST_F(MonitorFormTest, MonitorElementIsKeptOnTheBoundsAndShownByDefault)
{
    struct Case {
        const char* attrs;
        QPoint want;
    };
    // A 300 by 200 window within 1600 by 900 keeps its left edge in 0..1300 and its top in 0..700.
    // Each case pushes one edge out on one side.
    const Case cases[] = {
        {R"(Left="5000" Top="100" Width="300" Height="200")", {1300, 100}},
        {R"(Left="-900" Top="100" Width="300" Height="200")", {0, 100}},
        {R"(Left="100" Top="5000" Width="300" Height="200")", {100, 700}},
        {R"(Left="100" Top="-900" Width="300" Height="200")", {100, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attrs);
        TMonitorForm monitor;
        auto node = Parsed(std::string("<Monitor ") + c.attrs + " />");
        ASSERT_TRUE(monitor.Xchg(node.get()));
        // Pulled back over the left or top edge, the window keeps its frame
        // (the one the platform reports once it is shown) on the screen.
        const QMargins frame = WindowFrameMargins(&monitor);
        EXPECT_EQ(monitor.geometry().topLeft(),
                  c.want + QPoint(c.want.x() == 0 ? frame.left() : 0, c.want.y() == 0 ? frame.top() : 0));
        // Without "Visible" the monitor shows, refreshed and fitted.
        EXPECT_TRUE(monitor.isVisible());
        // The "V" header shows that loading the element also refreshed the grid from the
        // program-wide columns.
        EXPECT_EQ(monitor.Grid().Cell(1, 0), "V");
        EXPECT_GE(monitor.width(), 180);
    }
}

TEST_F(MonitorFormTest, MonitorElementWithUnusableCountsAndWidths)
{
    // A column count no grid can have must not make the reader walk it.
    auto node = Parsed(R"(<Monitor cols="2147483647" col1="-5" col2="2000000000" col13="77" col14="9" )"
                       R"(Visible="false" />)");
    ASSERT_TRUE(form.Xchg(node.get()));
    // The count is capped at kMaxCols instead of being used to loop over attributes. Widths are
    // clamped: -5 gives 0 for column 0, and 2000000000 gives 10000 for column 1. col13 still
    // reaches column 12.
    EXPECT_EQ(form.Grid().ColCount(), CMonitorGrid::kMaxCols);
    EXPECT_EQ(form.Grid().ColWidth(0), 0);
    EXPECT_EQ(form.Grid().ColWidth(1), 10000);
    EXPECT_EQ(form.Grid().ColWidth(12), 77);
    auto few = Parsed(R"(<Monitor cols="-3" Visible="false" />)");
    ASSERT_TRUE(form.Xchg(few.get()));
    // A negative count still leaves one column, the same lower limit as SetSize.
    EXPECT_EQ(form.Grid().ColCount(), 1);
    // The next refresh gives the grid its real shape again.
    form.Refresh(true);
    // Refresh rebuilds the shape from the frequencies and columns: F, V and I.
    EXPECT_EQ(form.Grid().ColCount(), 3);
}

} // namespace
