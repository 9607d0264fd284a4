// What the Smith chart keeps between paints must not change the picture:
// the painter's own pixel writing against the canvas, the kept reflection
// coefficients (floats) against the records' exact ones at any view, and
// every run tick's kept frame against a whole paint of the same view, with
// breaks, NaN readings, markers, lines and both, several traces and data
// sets, and views that show only part of the locus.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "document/Preferences.h"
#include "views/PlotUtils.h"
#include "views/SmithDraw.h"
#include "views/SmithDrawPath.h"

#include "SmithDrawFixture.h"

namespace {

void ExpectSameExtents(const SSmithState& a, const SSmithState& b)
{
    EXPECT_EQ(a.gxMin, b.gxMin);
    EXPECT_EQ(a.gxMax, b.gxMax);
    EXPECT_EQ(a.gyMin, b.gyMin);
    EXPECT_EQ(a.gyMax, b.gyMax);
}

// A whole paint of the scene without anything kept: the record-by-record
// drawing.
struct SExact {
    TCanvas canvas;
    SSmithState state;
    SExact(SmithScene& s, int w, int h) : canvas(w, h), state(s.state)
    {
        DrawSmithChart(canvas, canvas.ClientRect(), state, &s.doc, &s.traces);
    }
};

} // namespace

// ---------------------------------------------------------------------------
// The painter
// ---------------------------------------------------------------------------

// Segments and markers written straight into the image paint the pixels
// the canvas paints for the same calls: inside the clip, across its edges,
// far outside the image, with every pen width and marker size.
TEST(SmithPainter, PaintsWhatTheCanvasPaints)
{
    std::mt19937 rng(7);
    auto coordinate = [&](int size) {
        switch (rng() % 10) {
        case 0: return static_cast<int>(rng() % 3 == 0 ? INT_MIN : INT_MAX);
        case 1: return static_cast<int>(rng() % 2000000000) - 1000000000;
        case 2: return static_cast<int>(rng() % static_cast<unsigned>(size + 40)) - 20;
        default: return static_cast<int>(rng() % static_cast<unsigned>(size));
        }
    };
    for (int width : {1, 2, 3, 4, 7}) {
        for (int half : {0, 1, 3, 6}) {
            SCOPED_TRACE(testing::Message() << "width " << width << ", half " << half);
            TCanvas painted(160, 120), called(160, 120);
            const TRect clip{10, 7, 150, 111};
            painted.SetClipRect(clip);
            called.SetClipRect(clip);
            std::vector<SSmithOp> ops;
            for (int k = 0; k < 400; ++k) {
                const auto kind = static_cast<SSmithOp::Kind>(rng() % 3);
                ops.push_back(SSmithOp{coordinate(160), coordinate(120), 0, kind});
            }
            const TColor color = RGBColor(200, 30, 90);
            CSmithOpPainter painter(painted, width, half, color);
            painter.MoveTo(TPoint{80, 60});
            painter.Paint(ops);
            called.MoveTo(80, 60);
            for (const SSmithOp& op : ops) {
                called.pen = TPen{color, width, TPenStyle::Solid, TPenMode::Copy};
                if (op.kind == SSmithOp::Move) {
                    called.MoveTo(op.x, op.y);
                } else if (op.kind == SSmithOp::Line) {
                    called.LineTo(op.x, op.y);
                } else {
                    const TPoint pos = called.PenPos();
                    called.pen.width = (width + 2) / 3;
                    DrawSquareMarker(called, op.x, op.y, half);
                    called.MoveTo(pos.x, pos.y);
                }
            }
            EXPECT_TRUE(SamePicture(painted, called));
        }
    }
}

// ---------------------------------------------------------------------------
// Kept reflection coefficients
// ---------------------------------------------------------------------------

// The window keeps every record's G as floats and takes a pixel from the
// float only where it cannot fall on a neighbour; the pictures and the
// extents are those of the records' exact G at every view: the whole chart,
// the largest zoom (where the floats are often too coarse), views beside the
// locus, and records whose G is 1 (an open), beyond the float range (an
// impedance next to -Z0), or missing (NaN voltage, current or phase).
TEST(SmithRender, KeptGammasDrawTheExactPicture)
{
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0, 1);
    std::vector<SDataRec> records;
    for (int k = 0; k < 6000; ++k) {
        std::complex<double> g = std::polar(0.2 + 0.5 * k / 6000.0, k * 0.003);
        g += std::complex<double>(0.01 * noise(rng), 0.01 * noise(rng));
        SDataRec rec = RecordForGamma(g, k * 0.01);
        switch (k % 331) {
        case 10: rec.v = kNaN; break;
        case 20: rec.i = kNaN; break;
        case 30: rec.phase = kNaN; break;
        case 40: rec = ZeroCurrent(); break;
        case 50: rec.v = 1e30; break; // open: G = 1
        case 60: rec.v = 50, rec.i = -1, rec.phase = 1e-30; break; // Z next to -Z0
        default: break;
        }
        records.push_back(rec);
    }
    struct View {
        double x, y, scale;
    };
    const View views[] = {{0, 0, 1}, {0.21, -0.05, 0.01}, {0.4, 0.3, 0.05}, {-2, 1, 0.3}, {0, 0, 20}};
    for (int marks = 1; marks <= 3; ++marks) {
        for (const View& v : views) {
            SCOPED_TRACE(testing::Message() << "marks " << marks << ", view " << v.x << "," << v.y << " x" << v.scale);
            SmithScene s;
            s.AddSeries(true, records);
            s.traces.Get(0)->width = marks == 2 ? 3 : 1;
            s.state.line = (marks & 1) != 0;
            s.state.points = (marks & 2) != 0;
            s.state.x = v.x;
            s.state.y = v.y;
            s.state.scale = v.scale;
            for (bool gradient : {false, true}) {
                s.state.gradient = gradient;
                SSmithPaintCache cache;
                TCanvas kept(420, 300);
                for (int paint = 0; paint < 2; ++paint) // the second with the summaries kept
                    DrawSmithChart(kept, kept.ClientRect(), s.state, &s.doc, &s.traces, &cache);
                const SExact exact(s, 420, 300);
                EXPECT_TRUE(SamePicture(kept, exact.canvas)) << "gradient " << gradient;
                ExpectSameExtents(s.state, exact.state);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Run ticks onto the kept frame
// ---------------------------------------------------------------------------

namespace {

// A scene for ticks: two data sets recording at once (the older one
// unselected), two traces at the same frequency, one wide; readings that
// wander in and out of the view with NaN readings, zero currents and jumps.
class TickScene {
public:
    TickScene(unsigned seed, int marks, int dataMode) : rng(seed)
    {
        g_Colors[ColorDimmed][0] = kDimmedColor;
        old = s.AddSeries(false, {});
        now = s.AddSeries(true, {});
        auto* wide = new CTrace(&s.traces);
        CFreq f;
        f.Set(13560000, 1, 0, 0);
        wide->SetQuantity(QZ, &f);
        wide->color = RGBColor(0xEE, 0x80, 0x10);
        wide->width = 1 + static_cast<int>(rng() % 4);
        s.traces.Add(wide);
        s.state.line = (marks & 1) != 0;
        s.state.points = (marks & 2) != 0;
        s.state.dataMode = dataMode;
        s.state.legendVisible = true;
        s.state.legendX = 0.55;
        s.state.legendY = 0.35;
        // A view that shows part of the loci; they start outside it.
        std::uniform_real_distribution<double> u(-1, 1);
        s.state.scale = 0.4 + 0.6 * (u(rng) + 1);
        s.state.x = 0.3 * u(rng);
        s.state.y = 0.3 * u(rng);
        phase = u(rng) * 3;
    }

    void Add(CData* series, int n, double drift)
    {
        std::uniform_real_distribution<double> u(-1, 1);
        for (int k = 0; k < n; ++k, ++next) {
            const double a = phase + next * 0.01 * drift;
            std::complex<double> g = std::polar(1.3 - std::min(1.0, next * 0.002), a);
            g += std::complex<double>(0.006 * u(rng), 0.006 * u(rng));
            SDataRec r = RecordForGamma(g, next * 0.01);
            const unsigned roll = rng() % 100;
            if (roll < 2)
                r.v = kNaN;
            else if (roll < 3)
                r.phase = kNaN;
            else if (roll < 4)
                r = ZeroCurrent();
            else if (roll < 5)
                r = RecordForGamma(-g, next * 0.01); // a jump across the chart
            series->Append(&r);
        }
    }

    std::mt19937 rng;
    SmithScene s;
    CData* old = nullptr;
    CData* now = nullptr;
    double phase = 0;
    int next = 0;
};

} // namespace

// After every tick the kept frame is the whole paint of the same view,
// pixel for pixel, and the extents are the same: markers, lines and both,
// one to four pixels wide, selected and dimmed data sets, a legend over the
// loci, views that the loci enter only later, NaN readings arriving, and
// ticks that bring no records.
TEST(SmithRender, EveryTickEqualsAWholePaint)
{
    constexpr int kW = 360, kH = 280;
    for (unsigned seed = 1; seed <= 12; ++seed) {
        const int marks = 1 + static_cast<int>(seed % 3);
        const int dataMode = seed % 2 == 0 ? 1 : 2;
        SCOPED_TRACE(testing::Message() << "seed " << seed << ", marks " << marks << ", data mode " << dataMode);
        TickScene scene(seed, marks, dataMode);
        SmithScene& s = scene.s;
        scene.Add(scene.old, 30, 1);
        TCanvas kept(kW, kH);
        SSmithPaintCache cache;
        DrawSmithChart(kept, kept.ClientRect(), s.state, &s.doc, &s.traces, &cache);
        for (int tick = 0; tick < 40; ++tick) {
            SCOPED_TRACE(tick);
            if (tick % 9 != 8) {
                scene.Add(scene.now, 1 + static_cast<int>(scene.rng() % 25), 1);
                scene.Add(scene.old, static_cast<int>(scene.rng() % 6), -0.7);
            }
            const QImage before = kept.Image().copy();
            ASSERT_TRUE(DrawSmithChartUpdate(kept, kept.ClientRect(), s.state, &s.doc, &s.traces, cache));
            if (tick % 9 == 8) {
                EXPECT_TRUE(cache.changed.empty());
                EXPECT_EQ(kept.Image(), before);
            }
            const SExact exact(s, kW, kH);
            ASSERT_TRUE(SamePicture(kept, exact.canvas));
            ExpectSameExtents(s.state, exact.state);
        }
    }
}

// A tick draws again only around what changed, and a paint of the same
// view with no new records draws nothing; anything else the picture depends
// on (the view, a trace's colour or caption, the marker size, the colour
// ramp, a series filled anew) needs a whole paint; a label counts as far as
// the legend shows it.
TEST(SmithRender, UpdatesDrawOnlyWhatChanged)
{
    SmithScene s;
    CData* series = s.AddSeries(true, {});
    for (int k = 0; k < 500; ++k) {
        const SDataRec r = RecordForGamma(std::polar(0.5, k * 0.01), k * 0.01);
        series->Append(&r);
    }
    s.state.points = true;
    TCanvas kept(400, 300);
    SSmithPaintCache cache;
    auto whole = [&] { DrawSmithChart(kept, kept.ClientRect(), s.state, &s.doc, &s.traces, &cache); };
    auto update = [&] { return DrawSmithChartUpdate(kept, kept.ClientRect(), s.state, &s.doc, &s.traces, cache); };
    whole();
    constexpr TColor kMark = RGBColor(1, 2, 3);
    kept.SetPixel(0, 0, kMark); // stays unless something is drawn there
    EXPECT_TRUE(update());
    EXPECT_TRUE(cache.changed.empty());
    EXPECT_EQ(kept.GetPixel(0, 0), kMark);

    const SDataRec r = RecordForGamma(std::polar(0.5, 5.0), 5.0);
    series->Append(&r);
    EXPECT_TRUE(update());
    ASSERT_FALSE(cache.changed.empty());
    int area = 0;
    for (const TRect& c : cache.changed)
        area += c.Width() * c.Height();
    EXPECT_LT(area, 400 * 300 / 50);
    EXPECT_EQ(kept.GetPixel(0, 0), kMark);

    struct Change {
        const char* what;
        std::function<void()> make, undo;
    };
    const int size = g_PointSize;
    const Change changes[] = {
        {"view", [&] { s.state.x = 0.1; }, [&] { s.state.x = 0; }},
        {"trace colour", [&] { s.traces.Get(0)->color = clBlack; }, [&] { s.traces.Get(0)->color = kTraceColor; }},
        {"trace caption", [&] { s.traces.Get(0)->label = "renamed"; }, [&] { s.traces.Get(0)->label.clear(); }},
        {"marker size", [&] { g_PointSize = size + 2; }, [&] { g_PointSize = size; }},
        {"colour ramp", [&] { s.state.gradient = true; }, [&] { s.state.gradient = false; }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        whole();
        c.make();
        EXPECT_FALSE(update());
        c.undo();
    }
    s.traces.Get(0)->label = std::string(1 << 20, 'L');
    whole();
    s.traces.Get(0)->label.back() = 'M'; // far beyond what the legend shows
    EXPECT_TRUE(update());
    s.traces.Get(0)->label.clear();
    // The same number of records, but not the ones drawn.
    whole();
    const int n = series->Count();
    series->Clear();
    for (int k = 0; k < n; ++k) {
        const SDataRec o = RecordForGamma(std::polar(0.3, k * 0.02), k * 0.01);
        series->Append(&o);
    }
    EXPECT_FALSE(update());
}
