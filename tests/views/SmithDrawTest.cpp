// The Smith chart without a widget: the chart square and the mapping from
// impedance to reflection coefficient to pixel and back, the grid table and
// the grid dots, rendered frames of small documents, the status readout and
// the arithmetic of the view operations.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Quantities.h"
#include "document/Doc.h"
#include "document/Preferences.h"
#include "document/Traces.h"
#include "views/PlotUtils.h"
#include "views/SmithDraw.h"

#include "SmithDrawFixture.h"

// ---------------------------------------------------------------------------
// Chart square and mapping
// ---------------------------------------------------------------------------

TEST(SmithGeometry, ChartSquareFollowsAreaScaleAndCentre)
{
    struct Case {
        const char* name;
        TRect area;
        double x, y, scale;
        TRect chart;
    };
    const Case cases[] = {
        {"landscape", {0, 0, 600, 400}, 0, 0, 1, {120, 20, 480, 380}},
        {"portrait", {0, 0, 400, 600}, 0, 0, 1, {20, 120, 380, 480}},
        {"zoomed in: side doubles around the window centre", {0, 0, 600, 400}, 0, 0, 0.5, {-60, -160, 660, 560}},
        {"centre off zero", {0, 0, 600, 400}, 0.3, -0.2, 1, {66, 56, 426, 416}},
        // Values from a file or the control window outside the sound range
        // are drawn as the nearest sound value.
        {"zero scale", {0, 0, 600, 400}, 0, 0, 0, {120, 20, 480, 380}},
        {"negative scale", {0, 0, 600, 400}, 0, 0, -3, {120, 20, 480, 380}},
        {"NaN scale", {0, 0, 600, 400}, 0, 0, kNaN, {120, 20, 480, 380}},
        {"tiny scale", {0, 0, 600, 400}, 0, 0, 1e-300, {-17700, -17800, 18300, 18200}},
        {"huge scale", {0, 0, 600, 400}, 0, 0, 1e300, {291, 191, 309, 209}},
        {"NaN centre", {0, 0, 600, 400}, kNaN, kNaN, 1, {120, 20, 480, 380}},
        {"far centre", {0, 0, 600, 400}, 1e300, -1e300, 1, {-17880, 18020, -17520, 18380}},
        {"empty area", {0, 0, 0, 0}, 0, 0, 1, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SmithChartSquare(c.area, c.x, c.y, c.scale), c.chart);
    }
}

TEST(SmithGeometry, CentreOfTheAreaShowsTheViewCentre)
{
    // x is Re G and y is -Im G of the point shown at the window's centre.
    const TRect chart = SmithChartSquare({0, 0, 600, 400}, 0.3, -0.2, 0.5);
    double re = 0, im = 0;
    ASSERT_TRUE(SmithPixelToGamma(chart, 300, 200, &re, &im));
    EXPECT_NEAR(re, 0.3, 1.0 / 360);
    EXPECT_NEAR(im, 0.2, 1.0 / 360);
}

TEST(SmithGeometry, ImpedanceToGammaToPixelAndBack)
{
    CDoc doc;  // Z0 = 50 + j0
    const TRect chart = SmithChartSquare({0, 0, 600, 400}, 0, 0, 1);
    struct Case {
        const char* name;
        double zRe, zIm;
        TPoint pixel;
    };
    const Case cases[] = {
        {"matched load at the centre", 50, 0, {300, 200}},
        {"short at the left edge", 0, 0, {120, 200}},
        {"open at the right edge", 1e91, 0, {480, 200}},
        {"+j50 at the top", 0, 50, {300, 20}},
        {"-j50 at the bottom", 0, -50, {300, 380}},
        {"100 ohm a third to the right", 100, 0, {360, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double gRe = 0, gIm = 0;
        ASSERT_TRUE(doc.ImpedanceToGamma(c.zRe, c.zIm, &gRe, &gIm));
        const TPoint p = SmithGammaToPixel(chart, gRe, gIm);
        EXPECT_NEAR(p.x, c.pixel.x, 1);
        EXPECT_NEAR(p.y, c.pixel.y, 1);
        double re = 0, im = 0;
        ASSERT_TRUE(SmithPixelToGamma(chart, c.pixel.x, c.pixel.y, &re, &im));
        EXPECT_NEAR(re, gRe, 1.0 / 180);
        EXPECT_NEAR(im, gIm, 1.0 / 180);
    }
    double re = 7, im = 7;
    EXPECT_FALSE(SmithPixelToGamma(TRect{5, 5, 5, 5}, 5, 5, &re, &im));
    EXPECT_EQ(re, 7);
    // Far and undefined values saturate instead of overflowing.
    EXPECT_EQ(SmithGammaToPixel(chart, 1e300, 0).x, std::numeric_limits<int>::max());
    EXPECT_EQ(SmithGammaToPixel(chart, kNaN, kNaN), (TPoint{0, 0}));
}

// ---------------------------------------------------------------------------
// Grid
// ---------------------------------------------------------------------------

TEST(SmithGrid, TableArcsRunThroughTheirImpedances)
{
    auto z = [](double re, double im) {
        const std::complex<double> g(re, im);
        return (1.0 + g) / (1.0 - g);
    };
    auto at = [](const SSmithGridArc& row, double a) {
        return std::complex<double>(std::cos(a) * row.radius + row.cx, std::sin(a) * row.radius + row.cy);
    };
    int rows = 0;
    for (const SSmithGridArc* row = g_SmithGridTable; row->kind != 0; ++row, ++rows) {
        SCOPED_TRACE(rows);
        ASSERT_LT(row->start, row->end);
        const double mid = (row->start + row->end) / 2;
        switch (row->kind) {
        case 1: {  // r = p1 all along, from reactance p2 to the left edge
            for (double a : {row->start, mid, row->end - 1e-9})
                EXPECT_NEAR(z(at(*row, a).real(), at(*row, a).imag()).real(), row->p1, 1e-6);
            const std::complex<double> s = z(at(*row, row->start).real(), at(*row, row->start).imag());
            EXPECT_NEAR(s.imag(), row->p2, 1e-6);
            break;
        }
        case 2: {  // x = p2 all along, from r = p1 to r = p3
            for (double a : {row->start, mid, row->end})
                EXPECT_NEAR(z(at(*row, a).real(), at(*row, a).imag()).imag(), row->p2, 1e-6);
            EXPECT_NEAR(z(at(*row, row->start).real(), at(*row, row->start).imag()).real(), row->p1, 1e-6);
            EXPECT_NEAR(z(at(*row, row->end).real(), at(*row, row->end).imag()).real(), row->p3, 1e-6);
            break;
        }
        case 3:  // |z| = p1 all along; the mirror in x is |z| = 1 / p1
            for (double a : {row->start, mid, row->end}) {
                EXPECT_NEAR(std::abs(z(at(*row, a).real(), at(*row, a).imag())), row->p1, 1e-6);
                EXPECT_NEAR(std::abs(z(-at(*row, a).real(), at(*row, a).imag())), 1 / row->p1, 1e-6);
            }
            break;
        case 4:  // phase p2 degrees all along, inside the unit circle
            for (double a : {row->start, mid, row->end}) {
                EXPECT_NEAR(std::arg(z(at(*row, a).real(), at(*row, a).imag())) * 180 / kPi, row->p2, 1e-6);
                EXPECT_LT(std::abs(at(*row, a)), 1);
            }
            break;
        default:
            ADD_FAILURE() << "kind " << row->kind;
        }
    }
    EXPECT_EQ(rows, 15);
    // Computing the table again changes nothing.
    const double radius = g_SmithGridTable[3].radius;
    InitSmithGridTable();
    EXPECT_EQ(g_SmithGridTable[3].radius, radius);
}

TEST(SmithGrid, EveryDotLiesOnACurveOfItsGridMode)
{
    // Each grid-coloured pixel must lie (within two pixels) on the unit
    // circle, an axis, or a curve that the mode draws; and each mode draws
    // a good number of dots. Catches wrong arcs, mirrors and mappings.
    struct Circle {
        double cx, cy, r;
    };
    auto modeCurves = [](int mode) {
        std::vector<Circle> circles;
        for (const SSmithGridArc* row = g_SmithGridTable; row->kind != 0; ++row) {
            const bool impedance = row->kind == 1 || row->kind == 2;
            if ((mode == 0 || mode == 1) && impedance) {
                const double cx = mode == 1 ? -row->cx : row->cx;
                circles.push_back({cx, row->cy, row->radius});
                circles.push_back({cx, -row->cy, row->radius});
            } else if (mode == 2 && row->kind == 3) {
                circles.push_back({row->cx, 0, row->radius});
                circles.push_back({-row->cx, 0, row->radius});
            } else if (mode == 2 && row->kind == 4) {
                circles.push_back({0, row->cy, row->radius});
                circles.push_back({0, -row->cy, row->radius});
            }
        }
        if (mode == 3)
            for (double r : {0.25, 0.5, 0.75})
                circles.push_back({0, 0, r});
        return circles;
    };

    const TColor grid = SchemeColor(ColorGrid);
    for (int mode : {0, 1, 2, 3}) {
        SCOPED_TRACE(mode);
        SSmithState state;
        state.grid = mode;
        const QImage image = RenderNoDoc(state);
        TRect chart = SmithChartSquare({0, 0, 600, 400}, 0, 0, 1);
        const double tol = 2.0 / 180;  // two pixels in G units
        const std::vector<Circle> circles = modeCurves(mode);
        int dots = 0, stray = 0;
        for (int py = 0; py < image.height(); ++py) {
            for (int px = 0; px < image.width(); ++px) {
                const QRgb c = image.pixel(px, py);
                if (RGBColor(qRed(c), qGreen(c), qBlue(c)) != grid)
                    continue;
                double re = 0, im = 0;
                ASSERT_TRUE(SmithPixelToGamma(chart, px + 0.5, py + 0.5, &re, &im));
                const std::complex<double> g(re, im);
                if (std::abs(std::abs(g) - 1) < tol || py == 200)
                    continue;  // unit circle, real axis
                ++dots;
                bool on = (mode >= 2 && px == 300);  // imaginary axis
                for (const Circle& k : circles)
                    on = on || std::abs(std::abs(g - std::complex<double>(k.cx, k.cy)) - k.r) < tol;
                if (mode == 3)
                    for (int k = 1; k <= 3; ++k) {
                        // distance to the lines through 0 at +-k x 22.5 degrees
                        const double a = k * kPi / 8;
                        on = on || std::abs(std::abs(re) * std::sin(a) - std::abs(im) * std::cos(a)) < tol;
                    }
                if (!on)
                    ++stray;
            }
        }
        EXPECT_EQ(stray, 0);
        EXPECT_GT(dots, 300);
    }
}

TEST(SmithGrid, UnknownModeDrawsOnlyCircleAndRealAxis)
{
    SSmithState a, b, c;
    a.grid = 5;
    b.grid = -1;
    c.grid = 0;
    const QImage five = RenderNoDoc(a);
    EXPECT_EQ(five, RenderNoDoc(b));
    EXPECT_NE(five, RenderNoDoc(c));
    // What is grey in mode 5 lies on the unit circle or the real axis.
    const QRgb grey = qRgb(0x80, 0x80, 0x80);
    int onAxis = 0;
    for (int py = 0; py < five.height(); ++py)
        for (int px = 0; px < five.width(); ++px)
            if (five.pixel(px, py) == grey) {
                const double re = (px + 0.5 - 300) / 180, im = (200 - py - 0.5) / 180;
                const bool circle = std::abs(std::hypot(re, im) - 1) < 2.0 / 180;
                EXPECT_TRUE(circle || py == 200) << px << "," << py;
                onAxis += py == 200 && !circle;
            }
    EXPECT_EQ(onAxis, 44);  // dots 8 px apart from 120 to 472, less the ends on the circle
}

// ---------------------------------------------------------------------------
// Rendered frames
// ---------------------------------------------------------------------------

TEST(SmithRender, SmallDocumentAtAFewPixels)
{
    SmithScene s;
    s.AddSeries(true, {RecordForGamma(0), RecordForGamma(0.5)});
    s.state.legendVisible = true;
    s.Render();
    EXPECT_EQ(s.state.chart, (TRect{120, 20, 480, 380}));
    EXPECT_EQ(s.At(3, 300), SchemeColor(ColorBck));
    // The unit circle at its top and at 135 degrees, in the grid colour.
    EXPECT_TRUE(s.Near(300, 20, SchemeColor(ColorGrid)));
    EXPECT_TRUE(s.Near(172, 72, SchemeColor(ColorGrid)));
    EXPECT_FALSE(s.Near(160, 60, SchemeColor(ColorGrid)));
    // The locus from G = 0 (300, 200) to G = 0.5 (390, 200).
    EXPECT_EQ(s.At(300, 200), kTraceColor);
    EXPECT_EQ(s.At(350, 200), kTraceColor);
    EXPECT_EQ(s.At(389, 200), kTraceColor);
    EXPECT_NE(s.At(350, 201), kTraceColor);
    // Extents of what was drawn.
    EXPECT_DOUBLE_EQ(s.state.gxMin, 0);
    EXPECT_NEAR(s.state.gxMax, 0.5, 1e-12);
    EXPECT_NEAR(s.state.gyMin, 0, 1e-12);
    EXPECT_NEAR(s.state.gyMax, 0, 1e-12);
    // The legend box lies inside the area and shows the trace's swatch.
    const TRect legend = s.state.legendRect;
    EXPECT_FALSE(legend.IsEmpty());
    EXPECT_GE(legend.left, 0);
    EXPECT_LE(legend.right, 600);
    EXPECT_EQ(s.At(legend.left + 5, legend.top + 8), kTraceColor);
}

TEST(SmithRender, EmptyChartLeavesExtentsOpen)
{
    SmithScene s;
    s.Render();
    EXPECT_EQ(s.state.gxMax, -1e99);
    EXPECT_EQ(s.state.gxMin, 1e99);
    EXPECT_FALSE(SmithFitScreen(s.state));
    EXPECT_EQ(s.Count(kTraceColor), 0);
    // 600 x 400 with the graph font at 10 points: margin 22.
    EXPECT_EQ(s.state.plotHeight, 400 - 44);
}

TEST(SmithRender, LocusBreaksAndMergesNearPoints)
{
    // Pixels: G = 0 at (300, 200); 2/180 at (302, 200); 0.5 at (390, 200);
    // 0.5j at (300, 110); 0.5 + 0.5j at (390, 110).
    const SDataRec a = RecordForGamma(0), near = RecordForGamma(2.0 / 180 + 1e-9), half = RecordForGamma(0.5);
    const SDataRec c = RecordForGamma({0, 0.5}), d = RecordForGamma({0.5, 0.5});
    SDataRec noVoltage = RecordForGamma(0.25);
    noVoltage.v = kNaN;
    SDataRec tinyCurrent = RecordForGamma(-0.5);
    tinyCurrent.v *= 9e-13;
    tinyCurrent.i = 9e-13;  // the same impedance, but no measurable current
    struct Case {
        const char* name;
        std::vector<SDataRec> records;
        bool points;
        std::vector<TPoint> drawn;      // in the trace colour
        std::vector<TPoint> nearDrawn;  // the trace colour at or next to it
        std::vector<TPoint> blank;      // not in the trace colour
        std::vector<TPoint> nearBlank;  // not there nor next to it
        int minPixels, maxPixels;
    };
    const Case cases[] = {
        {"one record, line only: nothing", {a}, false, {}, {}, {{300, 200}}, {}, 0, 0},
        {"one record with points: one marker", {a}, true, {{296, 196}, {304, 204}}, {}, {{300, 200}}, {}, 32, 32},
        {"zero current breaks the line", {a, ZeroCurrent(), half}, false, {}, {}, {{350, 200}}, {}, 0, 0},
        {"a current below 1e-12 breaks it as well", {a, tinyCurrent, half}, false, {}, {}, {{350, 200}}, {}, 0, 0},
        {"held point flushed at the break, not joined across it",
         {a, near, ZeroCurrent(), c, d},
         false,
         {{300, 200}, {301, 200}},
         {{345, 110}},
         {{302, 200}},
         {{300, 155}},
         90,
         95},
        {"a record that is not a number breaks the line too",
         {a, half, noVoltage, c, d},
         false,
         {{350, 200}},
         {{345, 110}},
         {},
         {{345, 155}, {0, 0}},
         170,
         185},
        {"points merge within the pen width + 1",
         {a, near, half},
         true,
         {{296, 196}, {386, 196}, {350, 200}},
         {},
         {{306, 198}},
         {},
         145,
         160},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        SmithScene s;
        s.state.points = k.points;
        s.AddSeries(true, k.records);
        s.Render();
        for (TPoint p : k.drawn)
            EXPECT_EQ(s.At(p.x, p.y), kTraceColor) << p.x << "," << p.y;
        for (TPoint p : k.nearDrawn)
            EXPECT_TRUE(s.Near(p.x, p.y, kTraceColor)) << p.x << "," << p.y;
        for (TPoint p : k.blank)
            EXPECT_NE(s.At(p.x, p.y), kTraceColor) << p.x << "," << p.y;
        for (TPoint p : k.nearBlank)
            EXPECT_FALSE(s.Near(p.x, p.y, kTraceColor)) << p.x << "," << p.y;
        const int n = s.Count(kTraceColor);
        EXPECT_GE(n, k.minPixels);
        EXPECT_LE(n, k.maxPixels);
    }
}

TEST(SmithRender, DataModesChooseAndDimDataSets)
{
    // Selected set on the real axis, the other one on the line Im G = 0.5.
    struct Case {
        int mode;
        TColor other;  // colour of the unselected set's locus
        double gyMax;
    };
    const Case cases[] = {
        {0, SchemeColor(ColorBck), 0},
        {1, kDimmedColor, 0},  // dimmed, and not counted in the extents
        {2, kTraceColor, 0.5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        g_Colors[ColorDimmed][0] = kDimmedColor;
        SmithScene s;
        s.AddSeries(true, {RecordForGamma(0), RecordForGamma(0.5)});
        s.AddSeries(false, {RecordForGamma({0, 0.5}), RecordForGamma({0.5, 0.5})});
        s.state.dataMode = k.mode;
        s.Render();
        EXPECT_EQ(s.At(350, 200), kTraceColor);
        EXPECT_TRUE(s.Near(345, 110, k.other));
        EXPECT_NEAR(s.state.gyMax, k.gyMax, 1e-12);
    }
}

TEST(SmithRender, GradientColoursBarAndLocus)
{
    for (int scheme : {0, 1, 2}) {
        SCOPED_TRACE(scheme);
        g_ColorScheme = scheme;
        SmithScene s;
        s.state.gradient = true;
        s.AddSeries(true, {RecordForGamma(0), RecordForGamma(0.5), RecordForGamma({0.5, 0.5})});
        s.Render();
        // The locus runs along the ramp: the segment to record k has its colour.
        EXPECT_EQ(s.At(350, 200), RainbowColor(1, 3));
        EXPECT_TRUE(s.Near(390, 150, RainbowColor(2, 3)));
        if (scheme == 2) {
            EXPECT_EQ(s.At(10, 10), SchemeColor(ColorBck));  // no bar in black and white
            EXPECT_EQ(s.At(8, 8), SchemeColor(ColorBck));
        } else {
            EXPECT_EQ(s.At(8, 8), clWhite);
            EXPECT_EQ(s.At(9, 9), clBlack);
            EXPECT_EQ(s.At(10, 10), RainbowColor(0, 150));
            EXPECT_EQ(s.At(159, 24), RainbowColor(149, 150));
            EXPECT_EQ(s.At(84, 17), RainbowColor(74, 150));
            EXPECT_EQ(s.At(160, 17), clBlack);
            EXPECT_EQ(s.At(10, 25), clBlack);
        }
    }
}

// Passing over runs of held-back records with the series' summary draws
// the picture of the record-by-record walk: a slow locus with small noise
// (most runs held back), jumps, zero currents and an undefined G between
// them, with and without markers and the colour ramp; and the summary
// follows a series that grows or is filled again.
TEST(SmithRender, SummedUpRunsDrawTheSamePicture)
{
    std::vector<SDataRec> records;
    for (int k = 0; k < 20000; ++k) {
        const double a = k * 3e-4;
        std::complex<double> g(0.5 * std::cos(a), 0.5 * std::sin(a));
        g += std::complex<double>(1e-3 * std::sin(k * 1.3), 1e-3 * std::cos(k * 2.1));
        if (k % 997 == 500)
            g = -g; // a jump across the chart
        SDataRec rec = RecordForGamma(g, k * 0.01);
        if (k % 1531 == 700)
            rec = ZeroCurrent();
        if (k % 2203 == 1000) {
            rec.v = 1e300; // G not finite
            rec.i = 1e-300;
        }
        records.push_back(rec);
    }
    for (bool points : {false, true}) {
        for (bool gradient : {false, true}) {
            SCOPED_TRACE(testing::Message() << "points " << points << ", gradient " << gradient);
            SmithScene scene;
            CData* series = scene.AddSeries(true, {});
            scene.state.points = points;
            scene.state.gradient = gradient;
            SSmithPaintCache cache;
            for (std::size_t part : {std::size_t{7000}, std::size_t{13333}, records.size()}) {
                for (std::size_t k = static_cast<std::size_t>(series->Count()); k < part; ++k)
                    series->Append(&records[k]);
                TCanvas summed(500, 400), walked(500, 400);
                DrawSmithChart(summed, summed.ClientRect(), scene.state, &scene.doc, &scene.traces, &cache);
                const SSmithState afterSummed = scene.state;
                DrawSmithChart(walked, walked.ClientRect(), scene.state, &scene.doc, &scene.traces);
                EXPECT_TRUE(summed.Image() == walked.Image()) << part;
                EXPECT_EQ(afterSummed.gxMin, scene.state.gxMin);
                EXPECT_EQ(afterSummed.gxMax, scene.state.gxMax);
                EXPECT_EQ(afterSummed.gyMin, scene.state.gyMin);
                EXPECT_EQ(afterSummed.gyMax, scene.state.gyMax);
            }
            // Filled again with other records: summed up afresh.
            series->Clear();
            for (std::size_t k = 0; k < 5000; ++k) {
                SDataRec rec = records[k];
                rec.phase += 20;
                series->Append(&rec);
            }
            TCanvas summed(500, 400), walked(500, 400);
            DrawSmithChart(summed, summed.ClientRect(), scene.state, &scene.doc, &scene.traces, &cache);
            DrawSmithChart(walked, walked.ClientRect(), scene.state, &scene.doc, &scene.traces);
            EXPECT_TRUE(summed.Image() == walked.Image());
        }
    }
}

// 100 run ticks onto the kept picture end as the whole paint of the same
// records, pixel for pixel: a locus that wanders under the legend and
// across a dimmed data set, with breaks, with and without markers; each
// tick draws a small rectangle only.
TEST(SmithRender, TicksOntoTheKeptPictureEqualAWholePaint)
{
    for (bool points : {false, true}) {
        SCOPED_TRACE(points ? "markers" : "lines");
        SmithScene scene;
        std::vector<SDataRec> old;
        for (int k = 0; k < 3000; ++k)
            old.push_back(RecordForGamma(std::polar(0.6, k * 0.002), k * 0.01));
        scene.AddSeries(false, old);
        CData* rec = scene.AddSeries(true, {});
        scene.state.dataMode = 1;
        scene.state.points = points;
        scene.state.legendVisible = true;
        scene.state.legendX = 0.7;
        scene.state.legendY = 0.2;
        int next = 0;
        auto add = [&](int n) {
            for (int k = 0; k < n; ++k, ++next) {
                const double a = next * 0.004;
                std::complex<double> g = std::polar(0.3 + 0.4 * std::sin(a * 0.7), a);
                g += std::complex<double>(0.004 * std::sin(next * 1.9), 0.004 * std::cos(next * 2.7));
                const SDataRec r = next % 409 == 408 ? ZeroCurrent() : RecordForGamma(g, next * 0.01);
                rec->Append(&r);
            }
        };
        TCanvas kept(600, 400);
        SSmithPaintCache cache;
        add(40);
        DrawSmithChart(kept, kept.ClientRect(), scene.state, &scene.doc, &scene.traces, &cache);
        int largest = 0;
        for (int tick = 0; tick < 100; ++tick) {
            add(5 + tick % 7 * 6);
            ASSERT_TRUE(DrawSmithChartUpdate(kept, kept.ClientRect(), scene.state, &scene.doc, &scene.traces, cache))
                << tick;
            // The union of the rectangles drawn again.
            TRect changed{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
            for (const TRect& d : cache.changed)
                changed = TRect{std::min(changed.left, d.left), std::min(changed.top, d.top),
                                std::max(changed.right, d.right), std::max(changed.bottom, d.bottom)};
            if (!cache.changed.empty())
                largest = std::max(largest, changed.Width() * changed.Height());
        }
        EXPECT_LT(largest, 600 * 400 / 4);
        const SSmithState ticked = scene.state;
        TCanvas whole(600, 400);
        DrawSmithChart(whole, whole.ClientRect(), scene.state, &scene.doc, &scene.traces);
        EXPECT_TRUE(kept.Image() == whole.Image());
        EXPECT_EQ(ticked.gxMin, scene.state.gxMin);
        EXPECT_EQ(ticked.gyMax, scene.state.gyMax);

        // A view that moves, or the colour ramp, needs a whole paint.
        DrawSmithChart(kept, kept.ClientRect(), scene.state, &scene.doc, &scene.traces, &cache);
        scene.state.scale = 0.8;
        EXPECT_FALSE(DrawSmithChartUpdate(kept, kept.ClientRect(), scene.state, &scene.doc, &scene.traces, cache));
        scene.state.scale = 1;
        DrawSmithChart(kept, kept.ClientRect(), scene.state, &scene.doc, &scene.traces, &cache);
        scene.state.gradient = true;
        EXPECT_FALSE(DrawSmithChartUpdate(kept, kept.ClientRect(), scene.state, &scene.doc, &scene.traces, cache));
    }
}

TEST(SmithRender, HugeZoomFinishesAndUnsoundValuesDrawAsSoundOnes)
{
    // Circles hundreds of times larger than the frame: the picture is still
    // made (no endless walk), and a scale or centre outside the sound range
    // draws exactly as the nearest sound one, while the state keeps it.
    SmithScene s;
    s.AddSeries(true, {RecordForGamma(0), RecordForGamma({0.001, 0.0005}), RecordForGamma(0.9)});
    auto picture = [&](double x, double y, double scale, int grid) {
        s.state.x = x;
        s.state.y = y;
        s.state.scale = scale;
        s.state.grid = grid;
        s.Render(900, 700);
        return s.canvas->Image().copy();
    };
    for (int grid : {0, 2, 3}) {
        SCOPED_TRACE(grid);
        const QImage smallest = picture(0, 0, 0.01, grid);
        EXPECT_EQ(picture(0, 0, 1e-300, grid), smallest);
        EXPECT_EQ(s.state.scale, 1e-300);
        EXPECT_EQ(picture(0.0, 0.0, -0.0, grid), picture(0, 0, 1, grid));
        EXPECT_EQ(picture(0, 0, kNaN, grid), picture(0, 0, 1, grid));
        EXPECT_EQ(picture(1e300, kNaN, 20, grid), picture(100, 0, 20, grid));
    }
    // At the smallest scale G = 0.001 + 0.0005j lies 31.5 px right of and
    // 15.75 px above the centre.
    picture(0, 0, 0.01, 0);
    EXPECT_EQ(s.state.chart.right - s.state.chart.left, 63000);
    const TPoint mid = SmithGammaToPixel(s.state.chart, 0.0005, 0.00025);
    EXPECT_TRUE(s.Near(mid.x, mid.y, kTraceColor));
}

TEST(SmithRender, ExportImageHasBlackFrame)
{
    SmithScene s;
    s.AddSeries(true, {RecordForGamma(0), RecordForGamma(0.5)});
    QImage image;
    RenderSmithImage(image, 300, 200, s.state, &s.doc, &s.traces);
    ASSERT_EQ(image.size(), QSize(300, 200));
    for (QPoint p : {QPoint(0, 0), QPoint(299, 0), QPoint(299, 199), QPoint(0, 199), QPoint(150, 0), QPoint(0, 100),
                     QPoint(299, 100), QPoint(150, 199)})
        EXPECT_EQ(image.pixel(p), qRgb(0, 0, 0)) << p.x() << "," << p.y();
    EXPECT_EQ(image.pixel(2, 100), qRgb(0, 0, 0));  // scheme 0: black background
    const TPoint mid = SmithGammaToPixel(s.state.chart, 0.25, 0);
    EXPECT_EQ(image.pixel(mid.x, mid.y), qRgb(0x12, 0x34, 0xEE));
    // A size of nothing makes no picture and no failure.
    RenderSmithImage(image, 0, 10, s.state, &s.doc, &s.traces);
    EXPECT_TRUE(image.isNull() || image.width() == 0);
}

// ---------------------------------------------------------------------------
// Readout
// ---------------------------------------------------------------------------

TEST(SmithReadout, TextsByModeAndPosition)
{
    CDoc doc;  // Z0 = 50 + j0
    CDoc complexZ0;
    complexZ0.z0Im = 10;
    CDoc brokenZ0;
    brokenZ0.z0Re = kNaN;
    struct Case {
        const char* name;
        int mode;
        TPoint at;
        const CDoc* doc;
        std::string p0, p1;
    };
    // Chart square (120, 20)-(480, 380): G = 0 at (300, 200), G = 1 at
    // (480, 200), G = j at (300, 20), G = 1/3 at (360, 200).
    const Case cases[] = {
        {"R/X matched", 0, {300, 200}, &doc, " R = 50", " X = 0"},
        {"R/X pure reactance", 0, {300, 20}, &doc, " R = 0", " X = 50"},
        {"R/X at G = 1 is undefined", 0, {480, 200}, &doc, "", ""},
        {"R/X with a complex Z0", 0, {300, 200}, &complexZ0, " R = 50", " X = 10"},
        {"R/X with Z0 not a number", 0, {300, 200}, &brokenZ0, "", ""},
        {"R/X without a document", 0, {300, 200}, nullptr, "", ""},
        {"Z mag/phase", 1, {360, 200}, &doc, " Z = 100", " Ph = 0"},
        {"Z mag/phase inductive", 1, {300, 20}, &doc, " Z = 50", " Ph = 90"},
        {"Z mag/phase at the short", 1, {120, 200}, &doc, " Z = 0", " Ph = 0"},
        {"G re/im", 2, {390, 110}, &doc, " Re = 500e-3", " Im = 500e-3"},
        {"G re/im without a document", 2, {390, 110}, nullptr, " Re = 500e-3", " Im = 500e-3"},
        {"G re/im at zero: no negative zero", 2, {300, 200}, &doc, " Re = 0", " Im = 0"},
        {"G mag/phase", 3, {300, 20}, &doc, " G = 1", " Ph = 90"},
        {"G mag/phase at zero", 3, {300, 200}, &doc, " G = 0", " Ph = 0"},
        {"VSWR", 4, {360, 200}, &doc, " VSWR = 2", ""},
        {"VSWR on the unit circle", 4, {480, 200}, &doc, "", ""},
        {"VSWR outside the chart is negative", 4, {570, 200}, &doc, " VSWR = -5", ""},
        {"unknown mode", 5, {300, 200}, &doc, "", ""},
        {"negative mode", -1, {300, 200}, &doc, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SSmithState state;
        state.chart = {120, 20, 480, 380};
        state.plotHeight = 300;
        state.statusMode = c.mode;
        const SSmithReadout r = SmithReadout(state, c.doc, c.at.x, c.at.y, true, 6);
        EXPECT_EQ(r.panel0, c.p0);
        EXPECT_EQ(r.panel1, c.p1);
    }
}

TEST(SmithReadout, HiddenWithoutPlotOrChart)
{
    CDoc doc;
    SSmithState state;
    state.chart = {120, 20, 480, 380};
    state.plotHeight = 300;
    state.statusMode = 2;
    EXPECT_EQ(SmithReadout(state, &doc, 300, 200, false, 6).panel0, "");
    state.plotHeight = 0;
    EXPECT_EQ(SmithReadout(state, &doc, 300, 200, true, 6).panel0, "");
    state.plotHeight = 300;
    state.chart = {5, 5, 5, 5};  // degenerate square: no G for any pixel
    const SSmithReadout r = SmithReadout(state, &doc, 5, 5, true, 6);
    EXPECT_EQ(r.panel0, "");
    EXPECT_EQ(r.panel1, "");
    // Digits follow the argument.
    state.chart = {120, 20, 480, 380};
    EXPECT_EQ(SmithReadout(state, &doc, 420, 200, true, 3).panel0, " Re = 667e-3");
}

// ---------------------------------------------------------------------------
// View arithmetic
// ---------------------------------------------------------------------------

TEST(SmithView, ZoomStopsAtItsLimitsAndKeepsCentre)
{
    SSmithState s;
    s.x = 0.2;
    s.y = -0.1;
    for (int i = 0; i < 30; ++i)
        SmithZoom(s, true);
    EXPECT_EQ(s.scale, 0.01);
    for (int i = 0; i < 30; ++i)
        SmithZoom(s, false);
    EXPECT_EQ(s.scale, 20);
    EXPECT_EQ(s.x, 0.2);
    EXPECT_EQ(s.y, -0.1);
    // From a scale that cannot be used, zooming starts at 1.
    s.scale = 0;
    SmithZoom(s, true);
    EXPECT_DOUBLE_EQ(s.scale, 2.0 / 3);
    s.scale = kNaN;
    SmithZoom(s, false);
    EXPECT_DOUBLE_EQ(s.scale, 1.5);
    SmithResetView(s);
    EXPECT_EQ(s.scale, 1);
    EXPECT_EQ(s.x, 0);
    EXPECT_EQ(s.y, 0);
}

TEST(SmithView, FitScreenUsesExtents)
{
    struct Case {
        const char* name;
        double xMin, xMax, yMin, yMax;
        bool fits;
        double x, y, scale;
    };
    const Case cases[] = {
        {"square region", 0, 0.5, 0, 0.5, true, 0.25, -0.25, 0.25},
        {"wide region", -1, 1, 0.1, 0.2, true, 0, -0.15, 1},
        {"very wide region", -100, 100, 0, 1, true, 0, -0.5, 20},
        {"tiny region", 0.1, 0.1001, 0.2, 0.2001, true, 0.10005, -0.20005, 0.01},
        {"one point", 0.3, 0.3, 0.2, 0.2, false, 7, 7, 7},
        {"nothing drawn", 1e99, -1e99, 1e99, -1e99, false, 7, 7, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SSmithState s;
        s.x = s.y = s.scale = 7;
        s.gxMin = c.xMin, s.gxMax = c.xMax, s.gyMin = c.yMin, s.gyMax = c.yMax;
        EXPECT_EQ(SmithFitScreen(s), c.fits);
        EXPECT_NEAR(s.x, c.x, 1e-12);
        EXPECT_NEAR(s.y, c.y, 1e-12);
        EXPECT_NEAR(s.scale, c.scale, 1e-12);
    }
}

TEST(SmithView, BandCornerKeepsAspectRatio)
{
    struct Case {
        const char* name;
        TPoint pointer;
        TPoint corner;
        int mode;
    };
    // Band from (100, 100) in a 400 x 200 area: height / width = 0.5.
    const Case cases[] = {
        {"right and a little down", {200, 110}, {200, 150}, 3},
        {"exactly horizontal extends downward", {180, 100}, {180, 140}, 3},
        {"left and up", {50, 90}, {50, 75}, 3},
        {"mostly down", {110, 180}, {260, 180}, 3},
        {"mostly up and left", {90, 20}, {-60, 20}, 3},
        {"straight up", {100, 60}, {20, 60}, 3},
        {"within 8 px: a cross", {105, 103}, {106, 103}, 0},
        {"still", {100, 100}, {100, 100}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int mode = -1;
        EXPECT_EQ(SmithBandCorner({100, 100}, c.pointer, 400, 200, &mode), c.corner);
        EXPECT_EQ(mode, c.mode);
    }
}

TEST(SmithView, WheelZoomKeepsTheGammaUnderThePointer)
{
    const TRect area{0, 0, 600, 400};
    struct Case {
        TPoint at;
        bool down;
        double startScale;
        double scale;
    };
    const Case cases[] = {
        {{400, 150}, true, 1, 2.0 / 3},
        {{400, 150}, false, 1, 1.5},
        {{130, 370}, true, 0.3, 0.2},
        {{130, 370}, true, 0.01, 0.01},  // at the limit nothing moves
        {{590, 10}, false, 15, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startScale);
        SSmithState s;
        s.x = 0.1;
        s.y = 0.2;
        s.scale = c.startScale;
        s.chart = SmithChartSquare(area, s.x, s.y, s.scale);
        double re = 0, im = 0;
        ASSERT_TRUE(SmithPixelToGamma(s.chart, c.at.x, c.at.y, &re, &im));
        SmithWheelStep(s, c.at.x, c.at.y, c.down, false, false);
        EXPECT_NEAR(s.scale, c.scale, 1e-12);
        const TPoint p = SmithGammaToPixel(SmithChartSquare(area, s.x, s.y, s.scale), re, im);
        EXPECT_NEAR(p.x, c.at.x, 1.01);
        EXPECT_NEAR(p.y, c.at.y, 1.01);
    }
    // Shift moves the centre sideways, Ctrl+Shift up and down, by a tenth
    // of the scale.
    SSmithState s;
    s.scale = 0.5;
    SmithWheelStep(s, 10, 10, true, true, false);
    EXPECT_DOUBLE_EQ(s.x, -0.05);
    SmithWheelStep(s, 10, 10, false, true, true);
    EXPECT_DOUBLE_EQ(s.y, -0.05);
    EXPECT_EQ(s.scale, 0.5);
}

TEST(SmithView, PanAndCentreOnFollowThePixels)
{
    SSmithState s;
    s.chart = SmithChartSquare({0, 0, 600, 400}, 0, 0, 1);
    SmithPan(s, {300, 200}, {345, 155});
    EXPECT_DOUBLE_EQ(s.x, -0.25);
    EXPECT_DOUBLE_EQ(s.y, 0.25);
    // The G that was under (300, 200) is under (345, 155) now.
    const TPoint p = SmithGammaToPixel(SmithChartSquare({0, 0, 600, 400}, s.x, s.y, 1), 0, 0);
    EXPECT_EQ(p, (TPoint{345, 155}));
    SmithCentreOn(s, 390, 110);
    EXPECT_DOUBLE_EQ(s.x, 0.5);
    EXPECT_DOUBLE_EQ(s.y, -0.5);
    // No square, no movement.
    s.chart = {};
    SmithPan(s, {0, 0}, {50, 50});
    SmithCentreOn(s, 3, 3);
    EXPECT_DOUBLE_EQ(s.x, 0.5);
}

TEST(SmithView, PointerShapes)
{
    struct Case {
        const char* name;
        bool shift;
        int mouseMode;
        bool legend;
        int drag;
        TPoint at;
        int pointer;
    };
    const TRect client{0, 0, 400, 200};
    const Case cases[] = {
        {"selection", false, 0, false, kSmithDragNone, {50, 50}, kSmithPointerArrow},
        {"shift inside", true, 0, false, kSmithDragNone, {400, 200}, kSmithPointerHand},
        {"shift while panning", true, 0, false, kSmithDragPan, {50, 50}, kSmithPointerGrab},
        {"shift while banding", true, 0, false, kSmithDragBand, {50, 50}, kSmithPointerKeep},
        {"shift outside", true, 0, false, kSmithDragNone, {401, 50}, kSmithPointerArrow},
        {"hand mode", false, 1, false, kSmithDragNone, {401, 50}, kSmithPointerHand},
        {"over the legend", false, 0, true, kSmithDragNone, {300, 20}, kSmithPointerHand},
        {"dragging the legend", false, 0, true, kSmithDragLegend, {300, 20}, kSmithPointerGrab},
        {"hidden legend", false, 0, false, kSmithDragNone, {300, 20}, kSmithPointerArrow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SSmithState s;
        s.shiftDown = c.shift;
        s.mouseMode = c.mouseMode;
        s.legendVisible = c.legend;
        s.legendRect = {250, 10, 350, 40};
        s.drag = c.drag;
        EXPECT_EQ(SmithPointerAt(s, client, c.at.x, c.at.y), c.pointer);
    }
}
