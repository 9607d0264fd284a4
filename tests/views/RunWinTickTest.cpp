// The Run window's drawing of long traces and during a run: traces reduced
// per pixel column against the record-by-record drawing, the run tick's
// paint onto the kept frame against a whole paint, and drags that end
// without their release.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHideEvent>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "RunWinFixture.h"
#include "views/RunWinDraw.h"
#include "views/RunWinPath.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// n records from t = 0 at dt: a slow wave, with noise when noisy, and a NaN
// every nanEvery records (0: none).
std::vector<std::pair<double, double>> Wave(int n, double dt, bool noisy, int nanEvery = 0, unsigned seed = 1)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> noise(-1, 1);
    std::vector<std::pair<double, double>> pts;
    for (int k = 0; k < n; ++k) {
        const double t = k * dt;
        double v = 30 * std::sin(t * 0.07) + (noisy ? 25 * noise(rng) : 0.0);
        if (nanEvery > 0 && k % nanEvery == nanEvery - 1)
            v = kNaN;
        pts.emplace_back(t, v);
    }
    return pts;
}

// Pixels that differ between two images of the same size and format.
int Differing(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* pa = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* pb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            n += pa[x] != pb[x];
    }
    return n;
}

} // namespace

class RunWinLongTrace : public RunWinFixture {
protected:
    // A V trace on f1 over -60..60 with a pen of `width`, in a view of 0 to
    // 100 s with lines and markers as asked.
    CTrace* WaveTrace(int width, bool line, bool points)
    {
        CTrace* tr = AddTrace(QV, f1);
        tr->top = 60;
        tr->bot = -60;
        tr->width = width;
        View().left = 0;
        View().right = 100;
        View().line = line;
        View().points = points;
        return tr;
    }
};

// The reduced drawing against the drawing of every record, one trace on a
// white canvas: identical for a trace with fewer records than columns,
// within 0.5 % of the plot's pixels for dense ones.
TEST_F(RunWinLongTrace, ReducedTraceMatchesTheRecordByRecordDrawing)
{
    struct Case {
        const char* name;
        int records;
        bool noisy;
        int nanEvery;
        bool line, points;
        int width;
        bool exact;
    };
    const Case cases[] = {
        {"sparse noisy, fewer records than columns", 550, true, 0, true, false, 1, true},
        {"sparse with NaN gaps and markers", 590, true, 37, true, true, 1, true},
        {"dense noisy", 200000, true, 0, true, false, 1, false},
        {"dense smooth", 200000, false, 0, true, false, 1, false},
        {"dense noisy, NaN gaps, wide pen", 120000, true, 5000, true, false, 3, false},
        {"dense smooth, markers only", 60000, false, 0, false, true, 1, false},
    };
    const TRect rect{0, 0, 600, 300};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDataSet* set = AddSet("S", true);
        CData* data = AddSeries(set, f1, Wave(c.records, 100.0 / c.records, c.noisy, c.nanEvery));
        CTrace* tr = WaveTrace(c.width, c.line, c.points);
        const int margin = 14;

        TCanvas exact(rect.right, rect.bottom);
        exact.pen.color = RGBColor(0, 0, 255);
        DrawTraceTime(*tr, data, exact, rect, margin, View());
        const double exactMin = tr->yMin, exactMax = tr->yMax;

        TCanvas reduced(rect.right, rect.bottom);
        reduced.pen.color = RGBColor(0, 0, 255);
        reduced.SetClipRect(rect);
        SSeriesSummary summary;
        summary.Update(data, QV, doc->Z0());
        CRunTracePath path;
        path.Begin(data, 0, RunPathGeometry(*tr, rect, margin, View()), &summary);
        ASSERT_TRUE(path.Extend());
        std::vector<SPathOp> tail;
        path.Tail(tail);
        path.Draw(reduced, INT_MIN, INT_MAX, tail);
        EXPECT_EQ(path.Exact(), c.exact);

        const int diff = Differing(exact.Image(), reduced.Image());
        if (c.exact)
            EXPECT_EQ(diff, 0);
        else
            EXPECT_LE(diff, rect.right * rect.bottom / 200) << diff;
        // The drawn extents are those of every record.
        EXPECT_TRUE(path.rangeValid);
        EXPECT_DOUBLE_EQ(path.yMin, exactMin);
        EXPECT_DOUBLE_EQ(path.yMax, exactMax);

        doc->dataSets->Clear();
        form->Traces()->Clear();
    }
}

// A path taking the records as they come, run by run, makes exactly the
// operations and markers of one walk over all of them.
TEST_F(RunWinLongTrace, ExtendedPathEqualsOneWalk)
{
    const TRect rect{0, 0, 500, 200};
    const auto all = Wave(30000, 100.0 / 30000, true, 4001);
    for (bool points : {false, true}) {
        SCOPED_TRACE(points ? "markers" : "lines");
        View().points = points;
        CDataSet* set = AddSet("S", true);
        CData* grown = AddSeries(set, f1, {});
        CData* whole = AddSeries(set, f2, all);
        CTrace* tr = AddTrace(QV, f1);
        const SPathGeometry g = RunPathGeometry(*tr, rect, 10, View());
        SSeriesSummary sumGrown, sumWhole;
        sumWhole.Update(whole, QV, doc->Z0());
        CRunTracePath pathGrown, pathWhole;
        // Enough records for the reduced walk from the start.
        std::size_t k = 0;
        for (; k < 600; ++k) {
            SDataRec rec;
            rec.t = all[k].first;
            rec.v = all[k].second;
            rec.i = 1;
            grown->Append(&rec);
        }
        sumGrown.Update(grown, QV, doc->Z0());
        pathGrown.Begin(grown, 0, g, &sumGrown);
        ASSERT_TRUE(pathGrown.Extend());
        unsigned step = 1;
        while (k < all.size()) {
            step = (step * 7 + 3) % 97 + 1;
            for (std::size_t e = std::min(all.size(), k + step); k < e; ++k) {
                SDataRec rec;
                rec.t = all[k].first;
                rec.v = all[k].second;
                rec.i = 1;
                grown->Append(&rec);
            }
            sumGrown.Update(grown, QV, doc->Z0());
            ASSERT_TRUE(pathGrown.Extend());
        }
        pathWhole.Begin(whole, 0, g, &sumWhole);
        ASSERT_TRUE(pathWhole.Extend());
        ASSERT_EQ(pathGrown.Ops().size(), pathWhole.Ops().size());
        for (std::size_t i = 0; i < pathWhole.Ops().size(); ++i) {
            const SPathOp& a = pathGrown.Ops()[i];
            const SPathOp& b = pathWhole.Ops()[i];
            ASSERT_TRUE(a.x == b.x && a.y == b.y && a.kind == b.kind) << i;
        }
        ASSERT_EQ(pathGrown.Marks().size(), pathWhole.Marks().size());
        for (std::size_t i = 0; i < pathWhole.Marks().size(); ++i)
            ASSERT_EQ(pathGrown.Marks()[i], pathWhole.Marks()[i]) << i;
        EXPECT_EQ(pathGrown.yMin, pathWhole.yMin);
        EXPECT_EQ(pathGrown.yMax, pathWhole.yMax);
        doc->dataSets->Clear();
        form->Traces()->Clear();
    }
}

// A walk that passes over whole spans of the summary makes the operations,
// markers and extents of a walk over runs only and of one over every record
// reduced in turn: over columns of hundreds of records, with NaN gaps, a
// stretch whose times go back, equal readings, markers and a wide pen.
TEST_F(RunWinLongTrace, SpansPassOverAColumnAsItsRecordsDo)
{
    struct Case {
        const char* name;
        int records;
        bool noisy;
        int nanEvery;
        bool back;      // times go back for a stretch
        bool steps;     // readings in steps of 5 V (equal values)
        bool line, points;
        int width;
    };
    const Case cases[] = {
        {"noisy lines", 300000, true, 0, false, false, true, false, 1},
        {"smooth lines", 300000, false, 0, false, false, true, false, 1},
        {"noisy, NaN gaps, wide pen", 200000, true, 9001, false, false, true, false, 3},
        {"noisy, times going back", 200000, true, 0, true, false, true, false, 1},
        {"equal readings", 200000, true, 0, false, true, true, false, 1},
        {"smooth, markers and lines", 200000, false, 30011, false, false, true, true, 1},
        {"noisy, markers only", 50000, true, 0, false, false, false, true, 1},
    };
    const TRect rect{0, 0, 300, 200};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto pts = Wave(c.records, 100.0 / c.records, c.noisy, c.nanEvery, 5);
        for (auto& [t, v] : pts) {
            if (c.steps)
                v = 5 * std::round(v / 5);
            if (c.back && t > 40 && t < 40.5)
                t -= 0.7;
        }
        CDataSet* set = AddSet("S", true);
        CData* data = AddSeries(set, f1, pts);
        CTrace* tr = WaveTrace(c.width, c.line, c.points);
        const SPathGeometry g = RunPathGeometry(*tr, rect, 12, View());
        SSeriesSummary summary;
        summary.Update(data, QV, doc->Z0());
        ASSERT_FALSE(summary.spans[2].empty());
        CRunTracePath withSpans, withRuns, recordByRecord;
        withSpans.Begin(data, 0, g, &summary);
        ASSERT_TRUE(withSpans.Extend());
        RunDrawWays().spans = false;
        withRuns.Begin(data, 0, g, &summary);
        const bool runs = withRuns.Extend();
        RunDrawWays().spans = true;
        ASSERT_TRUE(runs);
        recordByRecord.Begin(data, 0, g, nullptr);
        ASSERT_TRUE(recordByRecord.Extend());
        for (const CRunTracePath* other : {&withRuns, &recordByRecord}) {
            ASSERT_EQ(withSpans.Ops().size(), other->Ops().size());
            for (std::size_t i = 0; i < other->Ops().size(); ++i) {
                const SPathOp& a = withSpans.Ops()[i];
                const SPathOp& b = other->Ops()[i];
                ASSERT_TRUE(a.x == b.x && a.y == b.y && a.kind == b.kind) << i;
            }
            ASSERT_EQ(withSpans.Marks(), other->Marks());
            std::vector<SPathOp> ta, tb;
            withSpans.Tail(ta);
            other->Tail(tb);
            ASSERT_EQ(ta.size(), tb.size());
            EXPECT_EQ(withSpans.yMin, other->yMin);
            EXPECT_EQ(withSpans.yMax, other->yMax);
        }
        doc->dataSets->Clear();
        form->Traces()->Clear();
    }
}

// ---------------------------------------------------------------------------
// The run tick

class RunWinTick : public RunWinFixture {
protected:
    void TearDown() override
    {
        g_RunningDoc = nullptr;
        RunDrawWays() = SRunDrawWays{};
        RunWinFixture::TearDown();
    }
    // Two traces that cross, a dimmed data set under them, a NaN now and
    // then, the legend and the cursor over the part that grows.
    void Scene()
    {
        CDataSet* old = AddSet("old", false);
        AddSeries(old, f1, Wave(3000, 0.03, true, 0, 9));
        recording = AddSet("rec", true);
        s1 = AddSeries(recording, f1, {});
        s2 = AddSeries(recording, f2, {});
        CTrace* a = AddTrace(QV, f1);
        a->top = 60;
        a->bot = -60;
        CTrace* b = AddTrace(QV, f2);
        b->top = 40;
        b->bot = -80;
        b->width = 2;
        View().dataMode = 1;
        View().left = 0;
        View().right = 100;
        View().legendVisible = true;
        View().legendX = 0.6;
        View().legendY = 0.3;
        View().cursorVisible = true;
        View().cursorTime = 40;
    }
    // One tick's records: n per series, t going on from where they stopped.
    void Add(int n)
    {
        for (int k = 0; k < n; ++k, ++next) {
            const double t = next * 0.02;
            SDataRec rec;
            rec.t = t;
            rec.i = 1;
            rec.v = (next % 311 == 310) ? kNaN : 35 * std::sin(t * 0.2) + 20 * std::sin(next * 1.7);
            s1->Append(&rec);
            rec.v = 30 * std::cos(t * 0.13) + 15 * std::sin(next * 2.3);
            s2->Append(&rec);
        }
    }
    CDataSet* recording = nullptr;
    CData* s1 = nullptr;
    CData* s2 = nullptr;
    int next = 0;
};

// 100 ticks onto the kept picture end as the whole paint of the same
// records, pixel for pixel, and each tick draws only a band of columns.
TEST_F(RunWinTick, TicksOntoTheKeptFrameEqualAWholePaint)
{
    for (bool points : {false, true}) {
        SCOPED_TRACE(points ? "markers" : "lines");
        Scene();
        View().points = points;
        const TRect rect{0, 0, 640, 360};
        TCanvas kept(rect.right, rect.bottom);
        SRunPaths paths;
        Add(50);
        DrawRunPlot(kept, rect, View(), &paths);
        int widest = 0;
        int wholePaints = 0;
        for (int tick = 0; tick < 100; ++tick) {
            Add(10 + tick % 13 * 4);
            TRect changed;
            if (DrawRunPlotUpdate(kept, rect, View(), paths, &changed)) {
                widest = std::max(widest, changed.Width());
            } else {
                // Once, when the recording passes as many records as the
                // plot has columns and is drawn reduced from then on.
                ++wholePaints;
                DrawRunPlot(kept, rect, View(), &paths);
            }
        }
        EXPECT_EQ(wholePaints, 1);
        // The new records of a tick cover a few columns, not the plot.
        EXPECT_LT(widest, rect.right / 4);
        TCanvas whole(rect.right, rect.bottom);
        DrawRunPlot(whole, rect, View());
        EXPECT_EQ(Differing(kept.Image(), whole.Image()), 0);
        // The extents and the cursor table follow the new records too.
        const double top = form->Traces()->drawnTop, bottom = form->Traces()->drawnBottom;
        DrawRunPlot(whole, rect, View());
        EXPECT_EQ(form->Traces()->drawnTop, top);
        EXPECT_EQ(form->Traces()->drawnBottom, bottom);

        // A view that moves needs a whole paint.
        View().right = 120;
        EXPECT_FALSE(DrawRunPlotUpdate(kept, rect, View(), paths, nullptr));
        doc->dataSets->Clear();
        form->Traces()->Clear();
        next = 0;
    }
}

// Two windows' drawings of the same series (at different sizes) share their
// summaries: the ticks of one grow what the other's kept drawing reads,
// and each still ends as a whole paint of its own (one that shares
// nothing), also after the other has gone and after the series were emptied
// and filled again under a kept drawing. The last drawing to let go of a
// summary lets it be forgotten.
TEST_F(RunWinTick, DrawingsSharingSummariesEachEqualAWholePaint)
{
    Scene();
    const TRect ra{0, 0, 640, 360}, rb{0, 0, 500, 300};
    TCanvas ka(ra.right, ra.bottom), kb(rb.right, rb.bottom);
    auto a = std::make_unique<SRunPaths>();
    SRunPaths b;
    auto tick = [&](TCanvas& c, const TRect& r, SRunPaths& p) {
        if (!DrawRunPlotUpdate(c, r, View(), p, nullptr))
            DrawRunPlot(c, r, View(), &p);
    };
    auto expectWhole = [&](const TCanvas& c, const TRect& r) {
        TCanvas whole(r.right, r.bottom);
        DrawRunPlot(whole, r, View());
        EXPECT_EQ(Differing(c.Image(), whole.Image()), 0);
    };
    Add(3000);
    DrawRunPlot(ka, ra, View(), a.get());
    DrawRunPlot(kb, rb, View(), &b);
    ASSERT_EQ(a->summaries.size(), b.summaries.size());
    int shared = 0;
    for (std::size_t k = 0; k < b.summaries.size(); ++k) {
        EXPECT_EQ(a->summaries[k], b.summaries[k]) << k;
        shared += b.summaries[k] != nullptr;
    }
    EXPECT_EQ(shared, 3); // every series has more records than the plot has columns
    std::size_t at1 = 0; // where s1's is
    while (at1 < b.summaries.size() && !(b.summaries[at1] && b.summaries[at1]->Data() == s1))
        ++at1;
    ASSERT_LT(at1, b.summaries.size());
    // B misses some ticks: its tick then finds the summaries grown further
    // than its drawing.
    for (int t = 0; t < 40; ++t) {
        Add(37 + t * 11 % 50);
        tick(ka, ra, *a);
        if (t % 3 == 0)
            tick(kb, rb, b);
    }
    tick(kb, rb, b);
    expectWhole(ka, ra);
    expectWhole(kb, rb);

    a.reset();
    Add(500);
    tick(kb, rb, b);
    expectWhole(kb, rb);

    // A new drawing of series emptied and filled again sums them up afresh
    // under B's kept drawing, which then draws itself whole.
    s1->Clear();
    s2->Clear();
    next = 7;
    Add(2600);
    a = std::make_unique<SRunPaths>();
    DrawRunPlot(ka, ra, View(), a.get());
    EXPECT_EQ(a->summaries[at1], b.summaries[at1]);
    tick(kb, rb, b);
    expectWhole(ka, ra);
    expectWhole(kb, rb);

    ASSERT_EQ(b.summaries[at1]->Data(), s1);
    EXPECT_EQ(SharedRunSummary(s1, QV, doc->Z0()), b.summaries[at1]);
    a.reset();
    b = SRunPaths{};
    EXPECT_EQ(SharedRunSummary(s1, QV, doc->Z0())->Data(), nullptr);
}

// The window itself paints the ticks of its running document onto its
// frame, and ends where a whole paint would.
TEST_F(RunWinTick, RunningWindowFollowsTheTicks)
{
    Scene();
    ShowAt(600, 420);
    g_RunningDoc = doc.get();
    Add(40);
    form->Repaint();
    for (int tick = 0; tick < 100; ++tick) {
        Add(25);
        form->Repaint(false);
    }
    const QImage ticked = Box().Frame().copy();
    form->Repaint();
    EXPECT_EQ(Differing(ticked, Box().Frame()), 0);
}

// After every tick of a running document the window's frame is the whole
// paint of the same view: with the view panned ahead of the records (the
// ticks that bring the records up to the left edge), in Continuous mode as
// the records pass the right edge, with NaN readings arriving while the run
// modes move the view (a Scope page starts ahead of records that lag behind
// the clock), and through the follow steps of Zoom and Scroll over columns
// of many records. The window passes over the summaries' spans and draws on
// a transposed plot wherever it can; the whole paint it is held against
// walks runs only and draws on the plot. Exporting the picture meanwhile
// changes nothing.
TEST_F(RunWinTick, EveryTickEqualsAWholePaint)
{
    struct Case {
        const char* name;
        int runMode;
        double left, right; // the view at the start
        int before;         // records before the first tick
        int perTick;
        int ticks;
        double lag;         // how far the clock runs ahead of the last record, s
        int nanEvery;       // a NaN reading every nanEvery records (0: none)
        int width;          // pen width of the traces
        int dataMode;
    };
    const Case cases[] = {
        {"view ahead of the records", 0, 100, 200, 4900, 5, 40, 0, 0, 1, 2},
        {"Continuous, records pass the right edge", 3, 0, 20, 900, 7, 60, 0, 0, 1, 2},
        {"Scope, NaN readings, pen width 3", 2, 0, 10, 300, 9, 130, 0.3, 13, 3, 0},
        {"Scroll, NaN readings, pen width 3", 1, 0, 10, 300, 9, 130, 0.3, 13, 3, 0},
        {"Zoom, NaN readings, dimmed data", 0, 0, 10, 300, 9, 130, 0.3, 7, 1, 1},
        {"Zoom follow steps, dense", 0, 0, 1190, 60000, 150, 24, 0, 0, 1, 2},
        {"Zoom follow steps, dense, NaN readings, dimmed data", 0, 0, 1190, 60000, 150, 24, 0.3, 997, 1, 1},
        {"Scroll follow steps, dense, NaN readings", 1, 790, 1190, 60000, 150, 24, 0, 1009, 1, 0},
        {"Scroll follow steps, dense, pen width 3", 1, 790, 1190, 60000, 150, 24, 0.3, 0, 3, 2},
    };
    struct Kind {
        const char* name;
        bool line, points;
    };
    const Kind kinds[] = {{"lines", true, false}, {"markers", false, true}, {"lines and markers", true, true}};
    ShowAt(600, 300);
    const TRect rect{0, 0, Box().width(), Box().height()};
    for (const Case& c : cases) {
        for (const Kind& kind : kinds) {
            SCOPED_TRACE(std::string(c.name) + ", " + kind.name);
            AddSeries(AddSet("old", false), f1, Wave(2000, 0.05, true, 0, 3));
            CDataSet* set = AddSet("rec", true);
            CData* v = AddSeries(set, f1, {});
            CData* w = AddSeries(set, f2, {});
            for (CTrace* tr : {AddTrace(QV, f1), AddTrace(QV, f2)}) {
                tr->top = 60;
                tr->bot = -60;
                tr->width = c.width;
            }
            View().runMode = c.runMode;
            View().dataMode = c.dataMode;
            View().left = c.left;
            View().right = c.right;
            View().line = kind.line;
            View().points = kind.points;
            int n = 0;
            auto add = [&](int count) {
                for (int k = 0; k < count; ++k, ++n) {
                    SDataRec rec;
                    rec.t = n * 0.02;
                    const bool nan = c.nanEvery > 0 && n % c.nanEvery == c.nanEvery - 1;
                    rec.v = nan ? kNaN : 40 * std::sin(n * 0.01) + 15 * std::sin(n * 1.7);
                    rec.i = nan ? kNaN : 1;
                    rec.phase = nan ? kNaN : 0;
                    v->Append(&rec);
                    rec.v = nan ? kNaN : 30 * std::cos(n * 0.013) + 10 * std::sin(n * 2.3);
                    w->Append(&rec);
                }
            };
            add(c.before);
            g_RunningDoc = doc.get();
            doc->running = true;
            const SRunDrawWays fast{true, 1}, plain{false, 0};
            RunDrawWays() = fast;
            form->Repaint();
            int steps = 0;
            for (int tick = 0; tick < c.ticks; ++tick) {
                add(c.perTick);
                const double right = View().right;
                form->FollowRun((n - 1) * 0.02 + c.lag);
                steps += View().right != right;
                form->Repaint(false);
                if (tick % 10 == 9) {
                    // An export between ticks shows the same picture.
                    const QImage exported = form->RenderToImage();
                    EXPECT_EQ(Differing(exported.copy(1, 1, rect.right - 2, rect.bottom - 2),
                                        Box().Frame().copy(1, 1, rect.right - 2, rect.bottom - 2)),
                              0);
                }
                TCanvas whole(rect.right, rect.bottom);
                SRunView view = View();
                RunDrawWays() = plain;
                DrawRunPlot(whole, rect, view);
                RunDrawWays() = fast;
                const int diff = Differing(Box().Frame(), whole.Image());
                EXPECT_EQ(diff, 0) << "tick " << tick << ", view " << View().left << " to " << View().right;
                if (diff != 0)
                    break;
            }
            if (c.before > 10000 && c.runMode <= 1) {
                EXPECT_GE(steps, 4); // the picture moved under the records
            }
            doc->running = false;
            g_RunningDoc = nullptr;
            doc->dataSets->Clear();
            form->Traces()->Clear();
        }
    }
}

// ---------------------------------------------------------------------------
// Drags that end without their release

TEST_F(RunWinTick, InterruptedDragReleasesTheRunningDocument)
{
    struct Case {
        const char* name;
        QPoint from, to;
        Qt::KeyboardModifiers mods;
        bool hide; // else the paint box loses the mouse grab
    };
    const Case cases[] = {
        {"zoom band, window hidden", {100, 100}, {200, 160}, Qt::NoModifier, true},
        {"zoom band, grab lost", {100, 100}, {200, 160}, Qt::NoModifier, false},
        {"pan, window hidden", {100, 100}, {140, 120}, Qt::ShiftModifier, true},
        {"pan, grab lost", {100, 100}, {140, 120}, Qt::ShiftModifier, false},
    };
    AddSeries(AddSet("S", true), f1, Wave(300, 0.3, true));
    AddTrace(QV, f1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ShowAt(500, 300);
        g_RunningDoc = doc.get();
        doc->running = true;
        const SRunView before = View();
        Press(c.from, c.mods);
        MoveHeld(c.to, c.mods);
        ASSERT_TRUE(doc->busy);
        ASSERT_TRUE(form->IsDragging());
        if (c.hide) {
            form->hide();
        } else {
            QEvent lost(QEvent::UngrabMouse);
            QCoreApplication::sendEvent(&Box(), &lost);
        }
        EXPECT_FALSE(doc->busy);
        EXPECT_FALSE(form->IsDragging());
        // A band is not applied and its marks are gone: the frame is a
        // whole paint of the view.
        if (c.mods == Qt::NoModifier) {
            EXPECT_EQ(View().left, before.left);
            EXPECT_EQ(View().right, before.right);
        }
        const QImage frame = Box().Frame().copy();
        form->Repaint();
        EXPECT_EQ(Differing(frame, Box().Frame()), 0);
        // The document's repaint pass reaches the window again.
        View().left = 10;
        doc->RepaintWindows(false);
        EXPECT_NE(Differing(frame, Box().Frame()), 0);
        View().left = before.left;
        View().right = before.right;
        // The release that may still come changes nothing.
        Release(c.to, c.mods);
        EXPECT_FALSE(doc->busy);
        doc->running = false;
        g_RunningDoc = nullptr;
    }
}
