// A whole paint of the Smith chart shares its work with the helper threads:
// the series' summaries are made block by block on several threads, and
// the traces are drawn in lanes (runs of consecutive traces, each into an
// image of its own) whose layers are joined afterwards. Neither may change
// the picture: every case is held pixel for pixel against the
// record-by-record drawing, with traces that overlap (the first one drawn
// last ends on top), the dimmed pass, markers and lines, small and large
// paint areas, ticks after the paint, and series emptied and filled again
// or a Z0 changed between paints.
#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "data/DataSets.h"
#include "document/Preferences.h"
#include "views/SmithDraw.h"
#include "views/SmithDrawSeries.h"

#include "SmithDrawFixture.h"

namespace {

// The record-by-record drawing of the scene, and the extents it leaves.
struct SExact {
    TCanvas canvas;
    SSmithState state;
    SExact(SmithScene& s, int w, int h) : canvas(w, h), state(s.state)
    {
        DrawSmithChart(canvas, canvas.ClientRect(), state, &s.doc, &s.traces);
    }
};

void ExpectSameExtents(const SSmithState& a, const SSmithState& b)
{
    EXPECT_EQ(a.gxMin, b.gxMin);
    EXPECT_EQ(a.gxMax, b.gxMax);
    EXPECT_EQ(a.gyMin, b.gyMin);
    EXPECT_EQ(a.gyMax, b.gyMax);
}

// Records around a centre: "noisy" ones scatter by several pixels (nearly
// every one draws a segment), "smooth" ones creep along (most are held
// back); both with NaN readings, zero currents and jumps.
std::vector<SDataRec> Locus(std::mt19937& rng, int n, std::complex<double> centre, bool noisy)
{
    std::uniform_real_distribution<double> u(-1, 1);
    const double phase = 3 * u(rng);
    std::vector<SDataRec> out;
    for (int k = 0; k < n; ++k) {
        std::complex<double> g = centre + std::polar(0.25 + 0.1 * std::sin(k * 1e-3), phase + k * 2e-3);
        if (noisy)
            g += std::complex<double>(0.03 * u(rng), 0.03 * u(rng));
        SDataRec r = RecordForGamma(g, k * 0.01);
        const unsigned roll = rng() % 1000;
        if (roll < 3)
            r.v = kNaN;
        else if (roll < 5)
            r = ZeroCurrent();
        else if (roll < 7)
            r = RecordForGamma(-g, k * 0.01);
        out.push_back(r);
    }
    return out;
}

// A scene of `traces` traces at one frequency (distinct colours, the second
// one wide) over `sets` data sets whose loci overlap, the first data set
// unselected (dimmed in data mode 1).
struct SOverlap {
    SmithScene s;
    std::vector<CData*> series;

    SOverlap(unsigned seed, int traces, int sets, int perSeries, bool noisy)
    {
        std::mt19937 rng(seed);
        g_Colors[ColorDimmed][0] = kDimmedColor;
        for (int t = 1; t < traces; ++t) {
            auto* trace = new CTrace(&s.traces);
            CFreq f;
            f.Set(13560000, 1, 0, 0);
            trace->SetQuantity(QZ, &f);
            trace->color = RGBColor(40 * t, 200 - 30 * t, 17 * t);
            trace->width = t == 1 ? 3 : 1;
            s.traces.Add(trace);
        }
        for (int d = 0; d < sets; ++d) {
            const std::complex<double> centre(0.1 * d - 0.1, 0.05 * d);
            series.push_back(s.AddSeries(d > 0, Locus(rng, perSeries, centre, noisy)));
        }
    }
};

} // namespace

// Any number of lanes draws the picture of one drawing in order: several
// traces over several data sets crossing each other again and again, noisy
// and smooth, lines, markers and both, the dimmed pass, paint areas from a
// few pixels to a large one; then ticks onto the kept picture.
TEST(SmithShared, LanesDrawThePictureOfOneDrawingInOrder)
{
    struct Case {
        bool noisy;
        int marks; // 1 lines, 2 markers, 3 both
        int dataMode;
        int w, h;
    };
    const Case cases[] = {
        {true, 1, 2, 420, 300},  {true, 2, 1, 420, 300},  {true, 3, 2, 300, 420},   {false, 1, 1, 420, 300},
        {false, 3, 2, 420, 300}, {true, 1, 1, 13, 9},     {true, 3, 2, 1500, 1100}, {false, 2, 1, 1500, 1100},
    };
    unsigned seed = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.noisy ? "noisy" : "smooth") << ", marks " << c.marks << ", data mode "
                                        << c.dataMode << ", " << c.w << " x " << c.h);
        SOverlap scene(++seed, 3, 3, 3000, c.noisy);
        SmithScene& s = scene.s;
        s.state.line = (c.marks & 1) != 0;
        s.state.points = (c.marks & 2) != 0;
        s.state.dataMode = c.dataMode;
        s.state.scale = 0.7;
        s.state.x = 0.05;
        const SExact exact(s, c.w, c.h);
        for (int lanes : {1, 2, 3, 4, 9}) {
            SCOPED_TRACE(testing::Message() << lanes << " lanes");
            TCanvas kept(c.w, c.h);
            SSmithPaintCache cache;
            cache.lanes = lanes;
            DrawSmithChart(kept, kept.ClientRect(), s.state, &s.doc, &s.traces, &cache);
            EXPECT_TRUE(cache.layered);
            EXPECT_TRUE(SamePicture(kept, exact.canvas));
            ExpectSameExtents(s.state, exact.state);
            // The scratch image is left empty for the ticks.
            EXPECT_EQ(cache.scratch.copy(), [&] {
                QImage zero(cache.scratch.size(), cache.scratch.format());
                zero.fill(0u);
                return zero;
            }());
        }
    }
}

// The lanes' layers are joined by which trace is drawn last: where the
// traces cross, the first trace of the first data set is on top. Held
// against the drawing in order, and against the colours themselves: a
// long locus of the first trace over a short one of the last that lies on
// the same pixels.
TEST(SmithShared, TheTraceDrawnLastStaysOnTop)
{
    SmithScene s;
    auto* under = new CTrace(&s.traces);
    CFreq f;
    f.Set(13560000, 1, 0, 0);
    under->SetQuantity(QZ, &f);
    under->color = RGBColor(0xEE, 0x22, 0x11);
    under->width = 5;
    s.traces.Add(under);
    std::vector<SDataRec> circle;
    for (int k = 0; k < 20000; ++k)
        circle.push_back(RecordForGamma(std::polar(0.5, k * 0.01), k * 0.01));
    s.AddSeries(true, circle);
    s.state.points = true;
    for (int lanes : {1, 2}) {
        TCanvas kept(400, 300);
        SSmithPaintCache cache;
        cache.lanes = lanes;
        DrawSmithChart(kept, kept.ClientRect(), s.state, &s.doc, &s.traces, &cache);
        const SExact exact(s, 400, 300);
        EXPECT_TRUE(SamePicture(kept, exact.canvas)) << lanes << " lanes";
        // The narrow trace (the first, drawn last) is seen along the whole
        // circle, over the wide one.
        const TPoint p = SmithGammaToPixel(s.state.chart, 0.5, 0);
        EXPECT_EQ(kept.GetPixel(p.x, p.y), kTraceColor) << lanes << " lanes";
    }
}

// Many records: the summaries are made on the helper threads block by
// block, growing by amounts that end inside runs and blocks, and the
// traces are drawn in as many lanes as the machine has. The summary holds
// every record's G and every run's bounds as one walk over the records
// gives them, and the pictures and extents are those of the drawing in
// order; a Z0 changed, or a series emptied and filled again with as many
// records, is summed up afresh.
TEST(SmithShared, ManyRecordsSharedWithTheHelpers)
{
    SOverlap scene(77, 4, 2, 0, true);
    SmithScene& s = scene.s;
    std::mt19937 rng(5);
    const std::vector<SDataRec> a = Locus(rng, 150001, {0.05, 0}, true);
    const std::vector<SDataRec> b = Locus(rng, 150001, {-0.1, 0.1}, false);
    TCanvas kept(500, 400);
    SSmithPaintCache cache;
    auto grow = [&](std::size_t to) {
        for (std::size_t k = static_cast<std::size_t>(scene.series[0]->Count()); k < to; ++k) {
            scene.series[0]->Append(&a[k]);
            scene.series[1]->Append(&b[k]);
        }
    };
    auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        DrawSmithChart(kept, kept.ClientRect(), s.state, &s.doc, &s.traces, &cache);
        const SExact exact(s, 500, 400);
        EXPECT_TRUE(SamePicture(kept, exact.canvas));
        ExpectSameExtents(s.state, exact.state);
        // The summary against the records, one by one.
        for (const CData* series : scene.series) {
            const auto it = cache.summaries.find(series);
            ASSERT_NE(it, cache.summaries.end());
            const SSmithSeriesSummary& summary = *it->second;
            ASSERT_EQ(summary.Count(), series->Count());
            double lo = 1e99, hi = -1e99, ilo = 1e99, ihi = -1e99;
            SSmithSeriesSummary::SRun run{};
            for (int k = 0; k < series->Count(); ++k) {
                double re = 0, im = 0;
                const bool valid = SmithRecordGamma(*series->GetRecord(k), s.doc, &re, &im);
                const SSmithSeriesSummary::SGamma& g = summary.At(k);
                if (valid) {
                    ASSERT_EQ(g.re, static_cast<float>(re)) << k;
                    ASSERT_EQ(g.im, static_cast<float>(im)) << k;
                    lo = std::min(lo, re), hi = std::max(hi, re), ilo = std::min(ilo, im), ihi = std::max(ihi, im);
                } else {
                    ASSERT_TRUE(std::isnan(g.re)) << k;
                }
                if (k % kSmithRun == 0)
                    run = SSmithSeriesSummary::SRun{re, re, im, im, valid};
                else if (run.allValid && valid)
                    run = SSmithSeriesSummary::SRun{std::min(run.reMin, re), std::max(run.reMax, re),
                                                     std::min(run.imMin, im), std::max(run.imMax, im), true};
                else
                    run.allValid = false;
                if (k % kSmithRun == kSmithRun - 1) {
                    const SSmithSeriesSummary::SRun& held = summary.Run(k / kSmithRun);
                    ASSERT_EQ(held.allValid, run.allValid) << k;
                    if (run.allValid) {
                        ASSERT_EQ(held.reMin, run.reMin) << k;
                        ASSERT_EQ(held.reMax, run.reMax) << k;
                        ASSERT_EQ(held.imMin, run.imMin) << k;
                        ASSERT_EQ(held.imMax, run.imMax) << k;
                    }
                }
            }
            double eLo = 0, eHi = 0, eILo = 0, eIHi = 0;
            ASSERT_TRUE(summary.Extents(&eLo, &eHi, &eILo, &eIHi));
            EXPECT_EQ(eLo, lo);
            EXPECT_EQ(eHi, hi);
            EXPECT_EQ(eILo, ilo);
            EXPECT_EQ(eIHi, ihi);
        }
    };
    grow(100003); // inside a run
    check("first paint");
    grow(100003 + 4096 * 7 + 5);
    check("grown within and beyond a block");
    grow(a.size());
    check("grown to the end");
    s.doc.z0Re = 75;
    check("Z0 changed");
    s.doc.z0Re = 50;
    const int n = scene.series[1]->Count();
    scene.series[1]->Clear();
    for (int k = 0; k < n; ++k)
        scene.series[1]->Append(&a[static_cast<std::size_t>(k)]);
    check("a series emptied and filled again");
}

// Ticks onto a picture the lanes drew end as the drawing in order: the
// layers the lanes joined are the ones later records are added to.
TEST(SmithShared, TicksOntoALanesPicture)
{
    for (int marks = 1; marks <= 3; ++marks) {
        SCOPED_TRACE(testing::Message() << "marks " << marks);
        SOverlap scene(200u + static_cast<unsigned>(marks), 3, 2, 2000, marks != 2);
        SmithScene& s = scene.s;
        s.state.line = (marks & 1) != 0;
        s.state.points = (marks & 2) != 0;
        s.state.dataMode = 1;
        s.state.legendVisible = true;
        s.state.legendX = 0.6;
        s.state.legendY = 0.4;
        TCanvas kept(400, 320);
        SSmithPaintCache cache;
        cache.lanes = 4;
        DrawSmithChart(kept, kept.ClientRect(), s.state, &s.doc, &s.traces, &cache);
        std::mt19937 rng(9);
        const std::vector<SDataRec> more = Locus(rng, 600, {0.1, -0.05}, marks != 2);
        std::size_t next = 0;
        for (int tick = 0; tick < 12; ++tick) {
            for (int k = 0; k < 50; ++k, ++next) {
                scene.series[1]->Append(&more[next]);
                if (k % 3 == 0)
                    scene.series[0]->Append(&more[more.size() - 1 - next]);
            }
            ASSERT_TRUE(DrawSmithChartUpdate(kept, kept.ClientRect(), s.state, &s.doc, &s.traces, cache)) << tick;
            const SExact exact(s, 400, 320);
            ASSERT_TRUE(SamePicture(kept, exact.canvas)) << tick;
            ExpectSameExtents(s.state, exact.state);
        }
    }
}

// Two windows that draw the same series share its summary (the second one
// sums nothing up, and the records are kept once), and each still draws the
// picture of the drawing in order whatever the other did in between: ticks
// in turn, a Z0 changed and drawn by one window first, a series emptied and
// filled again with as many other records, a window closed.
TEST(SmithShared, WindowsDrawingTheSameSeriesShareItsSummary)
{
    SOverlap scene(31, 2, 2, 3000, true);
    SmithScene& s = scene.s;
    s.state.points = true;
    constexpr int kW = 380, kH = 300;
    auto cacheA = std::make_unique<SSmithPaintCache>();
    SSmithPaintCache cacheB;
    TCanvas a(kW, kH), b(kW, kH);
    SSmithState stateA = s.state, stateB = s.state;
    stateB.scale = 0.8; // another view
    auto paint = [&](TCanvas& c, SSmithState& st, SSmithPaintCache& cache) {
        DrawSmithChart(c, c.ClientRect(), st, &s.doc, &s.traces, &cache);
    };
    auto tick = [&](TCanvas& c, SSmithState& st, SSmithPaintCache& cache) {
        return DrawSmithChartUpdate(c, c.ClientRect(), st, &s.doc, &s.traces, cache);
    };
    auto exact = [&](const TCanvas& c, const SSmithState& st) {
        TCanvas whole(kW, kH);
        SSmithState copy = st;
        DrawSmithChart(whole, whole.ClientRect(), copy, &s.doc, &s.traces);
        return SamePicture(c, whole);
    };
    paint(a, stateA, *cacheA);
    paint(b, stateB, cacheB);
    for (const CData* series : scene.series) {
        ASSERT_TRUE(cacheA->summaries.count(series));
        EXPECT_EQ(cacheA->summaries[series].get(), cacheB.summaries[series].get());
    }
    EXPECT_TRUE(exact(a, stateA));
    EXPECT_TRUE(exact(b, stateB));

    std::mt19937 rng(4);
    const std::vector<SDataRec> more = Locus(rng, 400, {0.2, 0.1}, true);
    for (int k = 0; k < 400; ++k) {
        scene.series[1]->Append(&more[static_cast<std::size_t>(k)]);
        if (k % 100 == 99) {
            SSmithPaintCache& first = k % 200 == 99 ? *cacheA : cacheB;
            TCanvas& c = &first == &cacheB ? b : a;
            SSmithState& st = &first == &cacheB ? stateB : stateA;
            ASSERT_TRUE(tick(c, st, first)) << k;
            EXPECT_TRUE(exact(c, st)) << k;
        }
    }
    ASSERT_TRUE(tick(a, stateA, *cacheA));
    ASSERT_TRUE(tick(b, stateB, cacheB));
    EXPECT_TRUE(exact(a, stateA));
    EXPECT_TRUE(exact(b, stateB));

    // Z0 changed: the first window sums up afresh; the second paints anew.
    s.doc.z0Re = 60;
    paint(a, stateA, *cacheA);
    EXPECT_TRUE(exact(a, stateA));
    EXPECT_FALSE(tick(b, stateB, cacheB));
    paint(b, stateB, cacheB);
    EXPECT_TRUE(exact(b, stateB));

    // A series emptied and filled again, drawn by the first window first.
    const int n = scene.series[1]->Count();
    scene.series[1]->Clear();
    for (int k = 0; k < n; ++k) {
        SDataRec r = more[static_cast<std::size_t>(k % 400)];
        r.phase += 10;
        scene.series[1]->Append(&r);
    }
    paint(a, stateA, *cacheA);
    EXPECT_TRUE(exact(a, stateA));
    EXPECT_FALSE(tick(b, stateB, cacheB));
    paint(b, stateB, cacheB);
    EXPECT_TRUE(exact(b, stateB));

    // The first window closed: the second keeps the summary and goes on.
    const SSmithSeriesSummary* kept = cacheB.summaries[scene.series[0]].get();
    cacheA.reset();
    for (int k = 0; k < 50; ++k)
        scene.series[0]->Append(&more[static_cast<std::size_t>(k)]);
    ASSERT_TRUE(tick(b, stateB, cacheB));
    EXPECT_TRUE(exact(b, stateB));
    EXPECT_EQ(cacheB.summaries[scene.series[0]].get(), kept);
    // A new window takes it again.
    SSmithPaintCache cacheC;
    TCanvas c(kW, kH);
    SSmithState stateC = s.state;
    paint(c, stateC, cacheC);
    EXPECT_EQ(cacheC.summaries[scene.series[0]].get(), kept);
    EXPECT_TRUE(exact(c, stateC));
}

// A chart of one or two long series cuts them into parts that lanes walk
// and draw apart, each part starting in the state the walk over every
// record before it ends in: noisy records (cut nearly where planned), a
// locus creeping along by a twentieth of a pixel a record without a break
// (no record after which every walk stands alike: it is not cut), and
// breaks; lines, markers and both, pens one to three pixels wide, and
// records that jitter by about the merge distance (many held back, a few
// beyond twice the distance). The picture, the extents and the
// ticks after it are those of the drawing in order.
TEST(SmithShared, LongSeriesDrawnInPartsAsOneWalk)
{
    struct Case {
        const char* what;
        int series;
        int marks;
        int width;
    };
    const Case cases[] = {
        {"noisy", 1, 1, 1}, {"noisy", 2, 3, 1}, {"creeping", 1, 1, 1},
        {"creeping", 1, 2, 3}, {"creeping", 2, 3, 1}, {"both", 2, 1, 3}, {"jitter", 1, 1, 1},
        {"jitter", 1, 2, 1},   {"jitter", 1, 3, 2},
    };
    constexpr int kRecords = 200000;
    std::mt19937 rng(8);
    std::uniform_real_distribution<double> u(-1, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << ", " << c.series << " series, marks " << c.marks << ", width "
                                        << c.width);
        const std::string what = c.what;
        SmithScene s;
        s.traces.Get(0)->width = c.width;
        s.state.line = (c.marks & 1) != 0;
        s.state.points = (c.marks & 2) != 0;
        std::vector<CData*> series;
        for (int d = 0; d < c.series; ++d) {
            std::vector<SDataRec> records;
            records.reserve(kRecords);
            for (int k = 0; k < kRecords; ++k) {
                const bool noisy = what == "noisy" || (what == "both" && d == 0);
                // Creeping: a twentieth of a pixel a record along a line
                // across the chart, back and forth.
                const double t = (k % 8000) / 8000.0;
                const double along = (k / 8000) % 2 == 0 ? t : 1 - t;
                std::complex<double> g = noisy ? std::polar(0.4 + 0.05 * d, k * 0.01) : std::complex<double>(-0.8 + 1.6 * along, 0.1 * d);
                if (noisy)
                    g += std::complex<double>(0.02 * u(rng), 0.02 * u(rng));
                if (what == "jitter")
                    g = std::polar(0.3, k * 1e-4) + std::complex<double>(0.008 * u(rng), 0.008 * u(rng));
                SDataRec r = RecordForGamma(g, k * 0.01);
                if (what != "creeping" && (k % 70001 == 65536 || k % 99991 == 0))
                    r = ZeroCurrent();
                records.push_back(r);
            }
            series.push_back(s.AddSeries(true, records));
        }
        constexpr int kW = 560, kH = 520;
        const SExact exact(s, kW, kH);
        for (int lanes : {2, 3, 5}) {
            SCOPED_TRACE(testing::Message() << lanes << " lanes");
            TCanvas kept(kW, kH);
            SSmithPaintCache cache;
            cache.lanes = lanes;
            DrawSmithChart(kept, kept.ClientRect(), s.state, &s.doc, &s.traces, &cache);
            EXPECT_TRUE(SamePicture(kept, exact.canvas));
            ExpectSameExtents(s.state, exact.state);
            if (lanes != 3)
                continue;
            // Ticks go on from where the parts' walk ended.
            for (int tick = 0; tick < 3; ++tick) {
                for (CData* data : series) {
                    for (int k = 0; k < 7; ++k) {
                        const SDataRec r = *data->GetRecord(data->Count() - 1 - 3 * k);
                        data->Append(&r);
                    }
                }
                ASSERT_TRUE(DrawSmithChartUpdate(kept, kept.ClientRect(), s.state, &s.doc, &s.traces, cache));
                const SExact after(s, kW, kH);
                EXPECT_TRUE(SamePicture(kept, after.canvas)) << "tick " << tick;
            }
            for (CData* data : series) {
                // Back to the records the other lane counts drew.
                std::vector<SDataRec> keep;
                for (int k = 0; k < kRecords; ++k)
                    keep.push_back(*data->GetRecord(k));
                data->Clear();
                for (const SDataRec& r : keep)
                    data->Append(&r);
            }
        }
    }
}
