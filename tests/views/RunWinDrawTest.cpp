// The Run window's drawing, rendered into images without a window: the time
// grid's steps, the pixel mapping of times and values, the data modes, line
// breaks at NaN, the drawn extents and extreme values.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Freqs.h"
#include "data/Quantities.h"
#include "document/Doc.h"
#include "document/Preferences.h"
#include "document/Traces.h"
#include "views/PlotUtils.h"
#include "views/RunWinDraw.h"

namespace {

// NaN and infinity feed the gap cases and the extreme-value cases.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A document and a trace list with the state of a Run window, drawn without
// the window. Scheme 1 (white background, black grid).
class RunWinDraw : public ::testing::Test {
protected:
    // The extreme-value test changes the global g_PlotClipLimits, so each test starts from reset
    // limits. The legend is hidden so it cannot cover the pixels the tests read.
    void SetUp() override
    {
        ResetPlotClipLimits();
        g_ColorScheme = 1;
        f1.Set(13560000, 1, 0, 0);
        traces = std::make_unique<CTraces>(nullptr);
        traces->doc = &doc;
        view.doc = &doc;
        view.traces = traces.get();
        view.legendVisible = false;
    }

    CDataSet* AddSet(bool selected)
    {
        CDataSet* set = doc.dataSets->Add();
        set->selected = selected;
        return set;
    }
    CData* AddSeries(CDataSet* set, const std::vector<std::pair<double, double>>& points)
    {
        CData* data = set->Add();
        // Each series gets f1, the same frequency AddTrace gives its traces.
        data->freq->Assign(&f1);
        for (const auto& [t, v] : points) {
            SDataRec rec;
            rec.t = t;
            rec.v = v;
            data->Append(&rec);
        }
        return data;
    }
    // If Add throws, the unique_ptr frees the trace. The raw pointer is returned only after Add,
    // so the test can adjust the trace.
    CTrace* AddTrace(bool selected = true)
    {
        auto t = std::make_unique<CTrace>(traces.get());
        t->SetQuantity(QV, &f1);
        t->selected = selected;
        traces->Add(t.get());
        return t.release();
    }

    CDoc doc;
    CFreq f1;
    std::unique_ptr<CTraces> traces;
    SRunView view;
};

// Counts the pixels of the given colour in column x, over the full canvas height.
int CountInColumn(const TCanvas& c, int x, TColor colour)
{
    int n = 0;
    for (int y = 0; y < c.Height(); ++y)
        n += c.GetPixel(x, y) == colour;
    return n;
}

// Returns true at the first pixel of the colour inside the half-open rectangle r.
bool AnyInRect(const TCanvas& c, const TRect& r, TColor colour)
{
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (c.GetPixel(x, y) == colour)
                return true;
    return false;
}

} // namespace

// Worked case: 0..100 on 400 px gives 4 px per second, so 150 px is 37.5 s, rounded up to 40.
// Lines fall at 40 and 80, that is x 160 and 320; the line at 0 lies on the edge and is left out.
// For 1e6..1e6+60 on 600 px the step is 20, giving x 200 and 400; +60 lands on x 600, outside the
// canvas.
TEST_F(RunWinDraw, TimeGridLinesFollowTheStepRule)
{
    struct Case {
        const char* name;
        double left, right;
        int width;
        std::vector<int> columns; // dotted lines expected
    };
    // g_VertSize 150: the wanted step is 150 px of time, rounded up to 2, 4,
    // 5 or 10 times a power of ten.
    const Case cases[] = {
        {"0..100 on 400 px: step 40", 0, 100, 400, {160, 320}},
        {"5..105: lines stay on multiples", 5, 105, 400, {140, 300}},
        {"-1..1 on 300 px: step 2, line at 0", -1, 1, 300, {150}},
        {"0..1e-3 on 400 px: step 4e-4", 0, 1e-3, 400, {160, 320}},
        {"1e6..1e6+60 on 600 px: step 20", 1e6, 1e6 + 60, 600, {200, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCanvas canvas(c.width, 200);
        canvas.pen = TPen{clBlack, 1, TPenStyle::Solid, TPenMode::Copy};
        // Red labels keep text pixels out of the black count.
        canvas.font.color = RGBColor(255, 0, 0); // labels apart from lines
        view.left = c.left;
        view.right = c.right;
        view.margin = 22;
        DrawRunTimeGrid(canvas, canvas.ClientRect(), view);
        std::vector<int> found;
        // A column counts as a grid line when more than 50 of its 200 pixels are black.
        for (int x = 0; x < c.width; ++x)
            if (CountInColumn(canvas, x, clBlack) > 200 / 4)
                found.push_back(x);
        EXPECT_EQ(found, c.columns);
    }
}

// With the default view the grid line at the left edge is skipped. Its label is still written in
// the bottom margin, between y 176 and 200.
TEST_F(RunWinDraw, LineAtTheLeftEdgeIsLeftOutButItsLabelIsWritten)
{
    TCanvas canvas(400, 200);
    canvas.pen = TPen{clBlack, 1, TPenStyle::Solid, TPenMode::Copy};
    canvas.font.color = RGBColor(255, 0, 0);
    view.margin = 22;
    DrawRunTimeGrid(canvas, canvas.ClientRect(), view);
    EXPECT_EQ(CountInColumn(canvas, 0, clBlack), 0);
    EXPECT_TRUE(AnyInRect(canvas, TRect{4, 200 - 22 - 2, 20, 200}, RGBColor(255, 0, 0)));
}

// The plot runs from y 22 to y 278. Worked: v 50 between top 100 and bottom -100 is a quarter of
// the way down, so 22 + 256 / 4 = 86. v 2.5 in 10..0 is three quarters down, so 22 + 192 = 214.
// When left equals right, or top equals bottom, the time or value is used directly as a pixel.
TEST_F(RunWinDraw, TimesAndValuesMapToPixels)
{
    struct Case {
        const char* name;
        double left, right, top, bot, t, v;
        int x, y;
    };
    // 400 x 300 with margin 22: the plot spans 256 px between the margins.
    const Case cases[] = {
        {"centre time, value at a quarter", 0, 100, 100, -100, 50, 50, 200, 86},
        {"shifted time, own trace range", 50, 150, 10, 0, 100, 2.5, 200, 214},
        {"left equals right: x is t pixels", 5, 5, 100, -100, 120, 0, 120, 150},
        {"top equals bottom: y is v pixels", 0, 100, 3, 3, 25, 77, 100, 77},
        {"inverted range draws upside down", 0, 100, -100, 100, 50, 50, 200, 214},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case builds its own document and trace list, so nothing carries over between cases.
        CDoc local;
        CDataSet* set = local.dataSets->Add();
        CData* data = set->Add();
        data->freq->Assign(&f1);
        SDataRec rec;
        rec.t = c.t;
        rec.v = c.v;
        data->Append(&rec);
        CTraces list(nullptr);
        list.doc = &local;
        // The trace is not added to the list; it is passed straight to DrawTraceTime.
        CTrace trace(&list);
        trace.SetQuantity(QV, &f1);
        trace.top = c.top;
        trace.bot = c.bot;
        SRunView v;
        v.doc = &local;
        v.traces = &list;
        v.left = c.left;
        v.right = c.right;
        v.points = true;
        v.line = false;

        TCanvas canvas(400, 300);
        canvas.pen.color = clBlack;
        // Points only: each is a hollow marker whose corners lie g_PointSize px from the centre,
        // and the centre stays white.
        DrawTraceTime(trace, data, canvas, canvas.ClientRect(), 22, v);
        const int h = g_PointSize;
        EXPECT_EQ(canvas.GetPixel(c.x - h, c.y - h), clBlack);
        EXPECT_EQ(canvas.GetPixel(c.x + h, c.y + h), clBlack);
        EXPECT_EQ(canvas.GetPixel(c.x, c.y), clWhite);
        EXPECT_TRUE(trace.rangeValid);
        // yMin holds the pixel row of the drawn point, not a value.
        EXPECT_DOUBLE_EQ(trace.yMin, c.y);
    }
}

// Mode 0 leaves unselected sets out, mode 1 draws them in the dimmed colour, and mode 2 draws them
// in the trace colour. The set at 50 lies at y 86 and the set at -50 at y 214.
TEST_F(RunWinDraw, FrameShowsDataSetsByDataMode)
{
    AddTrace();
    AddSeries(AddSet(true), {{10, 50}, {90, 50}});    // selected: y 86
    AddSeries(AddSet(false), {{10, -50}, {90, -50}}); // not selected: y 214
    const TColor trace = QuantityColor(QV);
    const TColor bck = SchemeColor(ColorBck);
    const TColor dimmed = SchemeColor(ColorDimmed);
    ASSERT_NE(dimmed, bck);
    struct Case {
        int mode;
        TColor unselected;
    };
    for (const Case& c : {Case{0, bck}, Case{1, dimmed}, Case{2, trace}}) {
        SCOPED_TRACE(c.mode);
        view.dataMode = c.mode;
        TCanvas canvas(400, 300);
        DrawRunPlot(canvas, canvas.ClientRect(), view);
        // Margin and plot height follow the graph font; the pixel checks assume a 22-px margin.
        EXPECT_EQ(view.margin, 2 * g_GraphFont.Size + 2);
        EXPECT_EQ(view.plotHeight, 300 - 2 * view.margin);
        EXPECT_EQ(canvas.GetPixel(200, 86), trace);
        EXPECT_EQ(canvas.GetPixel(200, 214), c.unselected);
        // Dotted grid: a time line at t = 40 and the value line at 0.
        EXPECT_EQ(canvas.GetPixel(160, 0), SchemeColor(ColorGrid));
        EXPECT_EQ(canvas.GetPixel(1, 150), SchemeColor(ColorGrid));
        EXPECT_EQ(canvas.GetPixel(4, 150), bck);
        // Extents of the drawn points as fractions of the plot height.
        ASSERT_TRUE(traces->drawnValid);
        // As fractions of the plot, (86 - 22) / 256 = 0.25 and (214 - 22) / 256 = 0.75. In mode 0
        // only the selected set counts, so bottom equals top.
        EXPECT_DOUBLE_EQ(traces->drawnTop, (86.0 - 22) / 256);
        EXPECT_DOUBLE_EQ(traces->drawnBottom, c.mode == 0 ? (86.0 - 22) / 256 : (214.0 - 22) / 256);
    }
}

// Where both traces cover the same pixel, the first trace's colour is the one left.
TEST_F(RunWinDraw, FirstDataSetAndFirstTraceLieOnTop)
{
    CTrace* first = AddTrace();
    CTrace* second = AddTrace();
    first->color = RGBColor(255, 0, 0);
    second->color = RGBColor(0, 0, 255);
    AddSeries(AddSet(true), {{10, 50}, {90, 50}});
    TCanvas canvas(400, 300);
    DrawRunPlot(canvas, canvas.ClientRect(), view);
    EXPECT_EQ(canvas.GetPixel(200, 86), first->color);
}

// Times 10 and 30 map to x 40 and 120, and value 0 maps to y 150. x 80 lies on the joining
// segment, which is drawn only when no NaN record sits between the two points.
TEST_F(RunWinDraw, NaNBreaksTheLineAndHeldPointsAreDrawnBeforeIt)
{
    CTrace* trace = AddTrace();
    CData* data = AddSeries(AddSet(true), {{10, 0}, {20, kNaN}, {30, 0}});
    view.line = true;
    TCanvas broken(400, 300);
    broken.pen.color = clBlack;
    DrawTraceTime(*trace, data, broken, broken.ClientRect(), 22, view);
    EXPECT_EQ(broken.GetPixel(80, 150), clWhite);

    CData* whole = AddSeries(AddSet(true), {{10, 0}, {20, 0}, {30, 0}});
    TCanvas joined(400, 300);
    joined.pen.color = clBlack;
    DrawTraceTime(*trace, whole, joined, joined.ClientRect(), 22, view);
    EXPECT_EQ(joined.GetPixel(80, 150), clBlack);

    // Markers only: the second point lies within w + 1 px of the first and
    // is held; the NaN after it makes it drawn.
    CData* held = AddSeries(AddSet(true), {{10, 0}, {10.25, 0}, {20, kNaN}});
    view.line = false;
    view.points = true;
    TCanvas marks(400, 300);
    marks.pen.color = clBlack;
    DrawTraceTime(*trace, held, marks, marks.ClientRect(), 22, view);
    const int h = g_PointSize;
    // Times 10 and 10.25 map to x 40 and 41, so the corners of the two markers are one column
    // apart.
    EXPECT_EQ(marks.GetPixel(40 + h, 150 - h), clBlack);
    EXPECT_EQ(marks.GetPixel(41 + h, 150 - h), clBlack);
}

// Ranges and drawn extents are still worked out when neither line nor points are drawn.
TEST_F(RunWinDraw, NothingDrawnWithoutLineAndPointsButExtentsKept)
{
    CTrace* trace = AddTrace();
    AddSeries(AddSet(true), {{10, 50}, {90, -50}});
    view.line = false;
    view.points = false;
    TCanvas canvas(400, 300);
    DrawRunPlot(canvas, canvas.ClientRect(), view);
    EXPECT_FALSE(AnyInRect(canvas, canvas.ClientRect(), trace->color));
    EXPECT_TRUE(trace->rangeValid);
    EXPECT_TRUE(traces->drawnValid);
}

// 30 px is less than two 22-px margins, so the plot height is 0 and no range or extent becomes
// valid.
TEST_F(RunWinDraw, LowPlotHasNoValueGridAndNoExtents)
{
    CTrace* trace = AddTrace();
    AddSeries(AddSet(true), {{10, 50}, {90, -50}});
    TCanvas canvas(400, 30);
    DrawRunPlot(canvas, canvas.ClientRect(), view);
    EXPECT_EQ(view.plotHeight, 0);
    EXPECT_FALSE(trace->rangeValid);
    EXPECT_FALSE(traces->drawnValid);
}

// Labels need a single selected trace scale with a usable step. Each of these cases draws only
// plain lines at the plot's top, middle and bottom (y 22, 150 and 278) and no labels: two selected
// traces with different bottoms, a range of 1e-25, or a top below the bottom.
TEST_F(RunWinDraw, ValueGridWithoutCommonScaleHasThreePlainLines)
{
    CTrace* a = AddTrace();
    CTrace* b = AddTrace();
    b->bot = -50;
    struct Case {
        const char* name;
        bool bSelected;
        double aTop, aBot;
        bool labelled;
    };
    const Case cases[] = {
        {"two scales", true, 100, -100, false},
        {"one selected scale", false, 100, -100, true},
        {"range too small for any step", false, 1e-25, 0, false},
        {"top below bottom", false, -1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b->selected = c.bSelected;
        a->top = c.aTop;
        a->bot = c.aBot;
        TCanvas canvas(400, 300);
        canvas.pen = TPen{clBlack, 1, TPenStyle::Solid, TPenMode::Copy};
        canvas.font.height = 20;
        canvas.font.color = RGBColor(255, 0, 0);
        DrawRunValueGrid(canvas, canvas.ClientRect(), view);
        const bool threeLines = canvas.GetPixel(1, 22) == clBlack && canvas.GetPixel(1, 150) == clBlack &&
                                canvas.GetPixel(1, 278) == clBlack;
        const bool labels = AnyInRect(canvas, canvas.ClientRect(), RGBColor(255, 0, 0));
        EXPECT_EQ(labels, c.labelled);
        // The three plain lines are required only in the unlabelled cases.
        if (!c.labelled) {
            EXPECT_TRUE(threeLines);
        }
    }
}

// Each case must end, keep cursorX inside the clip limits, and leave any valid range finite. This
// must hold when bounds, values, pen width or clip limits are extreme or not finite.
TEST_F(RunWinDraw, ExtremeValuesAreDrawnWithinBoundsAndEnd)
{
    struct Case {
        const char* name;
        double left, right, top, bot;
        std::vector<std::pair<double, double>> points;
        SPlotClipLimits limits;
        int width;
    };
    // start holds the default limits; full widens them to the whole int range.
    const SPlotClipLimits start;
    const SPlotClipLimits full{INT_MIN, INT_MAX, INT_MIN, INT_MAX};
    const Case cases[] = {
        {"huge time range", -1e300, 1e300, 100, -100, {{0, 0}, {1, 1}}, start, 1},
        {"tiny time range", 0, 1e-300, 100, -100, {{0, 0}, {1e-301, 1}, {1, 2}}, start, 1},
        {"tiny value range, huge values", 0, 100, 1e-300, -1e-300, {{1, 1e300}, {2, -1e300}, {3, 0}}, start, 1},
        {"infinite and NaN records", 0, 100, 100, -100, {{kInf, 0}, {1, -kInf}, {kNaN, 1}, {2, kNaN}}, start, 1},
        {"whole int range as clip limits", -1e300, 1e300, 1e-300, -1e-300, {{0, 1e300}, {1, -1e300}}, full, 1},
        {"huge pen width", 0, 100, 100, -100, {{1, 0}, {50, 50}, {99, 0}}, start, INT_MAX},
        {"bounds not finite", kNaN, kInf, kInf, -kInf, {{1, 0}, {50, 50}}, start, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDoc local;
        CDataSet* set = local.dataSets->Add();
        set->selected = true;
        CData* data = set->Add();
        data->freq->Assign(&f1);
        for (const auto& [t, v] : c.points) {
            SDataRec rec;
            rec.t = t;
            rec.v = v;
            data->Append(&rec);
        }
        // Many records: a loop that ignored the plot's end would show here.
        for (int k = 0; k < 100000; ++k) {
            SDataRec rec;
            rec.t = 1e6 + k;
            rec.v = k;
            data->Append(&rec);
        }
        CTraces list(nullptr);
        list.doc = &local;
        // The trace is allocated with new and handed to the list by Add.
        auto* trace = new CTrace(&list);
        trace->SetQuantity(QV, &f1);
        trace->selected = true;
        trace->top = c.top;
        trace->bot = c.bot;
        trace->width = c.width;
        list.Add(trace);
        SRunView v;
        v.doc = &local;
        v.traces = &list;
        v.left = c.left;
        v.right = c.right;
        v.points = true;
        v.cursorVisible = true;
        // A cursor time near the double maximum pushes cursorX toward the clip limits checked
        // below.
        v.cursorTime = 1e308;
        // The global limits are set for each case and reset after it, so later cases and tests see
        // the defaults.
        g_PlotClipLimits = c.limits;
        TCanvas canvas(300, 200);
        DrawRunPlot(canvas, canvas.ClientRect(), v);
        EXPECT_GE(v.cursorX, c.limits.xMin);
        EXPECT_LE(v.cursorX, c.limits.xMax);
        if (trace->rangeValid) {
            EXPECT_TRUE(std::isfinite(trace->yMin));
            EXPECT_TRUE(std::isfinite(trace->yMax));
        }
        ResetPlotClipLimits();
    }
}
