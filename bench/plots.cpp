// The plot windows' drawing: a full repaint of the Run window and of the
// Smith chart over a million records per trace, and the run tick's repaint
// of a window whose view holds still, against the records already recorded.
//
// Each case prints its time per repaint ("ms") next to a plain reference
// measured in the same run ("ref_ms") and their ratio ("ratio"):
// - full repaints: a plain aliased QPainter polyline through every record
//   of the same data on an image of the same size;
// - the run tick: a full repaint of the same window with the same records;
// - the Run window's image export: the window's own whole repaint.
// Like a window, the cases keep the series' summaries between paints; the
// first paint, which makes them, is not timed.
//
// Paint area 1200 x 700 px, offscreen; every record in view (but for the
// Scroll mode's follow steps).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointF>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Freqs.h"
#include "data/Quantities.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/Traces.h"
#include "document/Wins.h"
#include "views/PlotFrame.h"
#include "views/PlotUtils.h"
#include "views/RunWin.h"
#include "views/RunWinDraw.h"
#include "views/SmithDraw.h"
#include "views/SmithWin.h"
#include "QtBenchMain.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kW = 1200;
constexpr int kH = 700;
constexpr int kTraces = 8;
constexpr double kDt = 0.01; // 100 readings a second

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Best of a few runs of f, in seconds.
double BestOf(int runs, const std::function<void()>& f)
{
    double best = 1e99;
    for (int k = 0; k < runs; ++k) {
        const auto t0 = Clock::now();
        f();
        best = std::min(best, Seconds(Clock::now() - t0));
    }
    return best;
}

// A record of series s at index k: a slow wave, with noise when noisy.
// The Run traces' noise spans a good part of the plot height; the Smith
// chart's is a few per mille of the impedance, as a probe's readings have.
SDataRec MakeRecord(int s, std::int64_t k, double noisy, std::mt19937& rng)
{
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    SDataRec rec;
    rec.t = static_cast<double>(k) * kDt;
    const double wave = std::sin(static_cast<double>(k) * 2e-5 * (s + 1));
    const double n = noisy;
    rec.v = 40 + 10 * s + 15 * wave + 12 * n * noise(rng);
    rec.i = 1 + 0.3 * wave + 0.2 * n * noise(rng);
    rec.phase = 20 * wave + 25 * n * noise(rng);
    rec.f = 13.56 * (s + 1);
    return rec;
}

// A document with one data set of kTraces series (one per frequency) of n
// records each.
struct SScene {
    std::unique_ptr<CDoc> doc;
    std::vector<CData*> series;
    std::vector<CFreq> freqs;
    std::int64_t next = 0;
    double noisy = 1; // noise amplitude, 0 for smooth data
    std::mt19937 rng{12345};

    SScene(int nSeries, std::int64_t n, double noise) : noisy(noise)
    {
        doc = std::make_unique<CDoc>();
        doc->z0Re = 50;
        CDataSet* set = doc->dataSets->Add();
        set->id = doc->dataSets->NewId();
        set->selected = true;
        for (int s = 0; s < nSeries; ++s) {
            CFreq f;
            f.Set(13560000.0 * (s + 1), 1, 0, 0);
            freqs.push_back(f);
            CData* data = set->Add();
            data->freq->Assign(&f);
            series.push_back(data);
        }
        Append(n);
    }
    void Append(std::int64_t n)
    {
        for (std::int64_t k = next; k < next + n; ++k)
            for (std::size_t s = 0; s < series.size(); ++s) {
                const SDataRec rec = MakeRecord(static_cast<int>(s), k, noisy, rng);
                series[s]->Append(&rec);
            }
        next += n;
    }
    double LastTime() const { return static_cast<double>(next - 1) * kDt; }
};

// The Run traces: V of each series, scaled to the plot.
void AddRunTraces(CTraces& traces, const SScene& scene)
{
    for (std::size_t s = 0; s < scene.freqs.size(); ++s) {
        auto* tr = new CTrace(&traces);
        tr->SetQuantity(QV, &scene.freqs[s]);
        tr->color = RGBColor(40 * static_cast<int>(s), 200 - 20 * static_cast<int>(s), 120);
        tr->width = 1;
        tr->top = 150;
        tr->bot = 0;
        traces.Add(tr);
    }
}

// The reference: every record of every trace through a plain polyline.
double RunPolylineReference(const SScene& scene, const CTraces& traces, double left, double right)
{
    QImage image(kW, kH, QImage::Format_RGB32);
    std::vector<QPointF> pts;
    auto draw = [&] {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, false);
        const double sx = kW / (right - left);
        for (int k = traces.Count() - 1; k >= 0; --k) {
            const CTrace* tr = traces.Get(k);
            const CData* data = scene.series[static_cast<std::size_t>(k)];
            const double sy = -kH / (tr->top - tr->bot);
            const double oy = kH * 0.5 - (tr->top + tr->bot) * sy * 0.5;
            pts.clear();
            for (int r = 0; r < data->Count(); ++r) {
                const SDataRec* rec = data->GetRecord(r);
                const double v = CalcQuantity(rec, scene.doc.get(), tr->quantity);
                pts.emplace_back((rec->t - left) * sx, v * sy + oy);
            }
            p.setPen(QPen(QColor(0, 0, 255), 0));
            p.drawPolyline(pts.data(), static_cast<int>(pts.size()));
        }
    };
    return BestOf(3, draw);
}

std::map<std::string, double>& References()
{
    static std::map<std::string, double> refs;
    return refs;
}

void Report(benchmark::State& state, double total, const std::string& refKey)
{
    const double per = total / static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    const double ref = References()[refKey];
    state.counters["ms"] = per * 1e3;
    state.counters["ref_ms"] = ref * 1e3;
    state.counters["ratio"] = ref > 0 ? per / ref : 0.0;
}

// ---------------------------------------------------------------------------
// Run window, full repaint

void BM_RunFullRepaint(benchmark::State& state)
{
    const bool noisy = state.range(0) != 0;
    const std::int64_t n = state.range(1);
    const bool markers = state.range(2) != 0;
    SScene scene(kTraces, n, noisy ? 1.0 : 0.0);
    CTraces traces(nullptr);
    traces.doc = scene.doc.get();
    AddRunTraces(traces, scene);
    SRunView view;
    view.doc = scene.doc.get();
    view.traces = &traces;
    view.left = 0;
    view.right = scene.LastTime();
    view.points = markers;
    const std::string key = std::string("run polyline ") + (noisy ? "noisy " : "smooth ") + std::to_string(n);
    if (!References().count(key))
        References()[key] = RunPolylineReference(scene, traces, view.left, view.right);

    // As a window does: the series' summaries are kept between paints (the
    // first paint makes them, outside the timing).
    SRunPaths kept;
    TCanvas canvas(kW, kH);
    DrawRunPlot(canvas, canvas.ClientRect(), view, &kept);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        DrawRunPlot(canvas, canvas.ClientRect(), view, &kept);
        total += Seconds(Clock::now() - t0);
        benchmark::DoNotOptimize(canvas.Image().constBits());
    }
    Report(state, total, key);
}
BENCHMARK(BM_RunFullRepaint)
    ->ArgNames({"noisy", "records", "markers"})
    ->Args({1, 1000000, 0})
    ->Args({0, 1000000, 0})
    ->Args({1, 100000, 0})
    ->Args({1, 1000000, 1})
    ->Args({0, 1000000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---------------------------------------------------------------------------
// Run window, image export: a Run window of the same size (10 traces over
// 10 series of 10^6 records) renders its picture for export. Reference: the
// window's own whole repaint.

// Makes Run windows for the documents of a benchmark.
class RunWindowFactory : public IWindowFactory {
public:
    RunWindowFactory() { SetWindowFactory(this); }
    ~RunWindowFactory() override { SetWindowFactory(nullptr); }
    IDocWindow* CreateWindow(CWin* win) override
    {
        return win->kind == kWinRun ? new TRunWinForm(win) : nullptr;
    }
};

void BM_RunImageExport(benchmark::State& state)
{
    const std::int64_t n = state.range(0);
    const int nSeries = 10;
    RunWindowFactory factory;
    SScene scene(nSeries, n, 1.0);
    CWin* win = scene.doc->OpenWindow(kWinRun, false);
    auto* form = win ? dynamic_cast<TRunWinForm*>(win->form) : nullptr;
    if (!form) {
        state.SkipWithError("no Run window");
        return;
    }
    AddRunTraces(*form->Traces(), scene);
    form->View().left = 0;
    form->View().right = scene.LastTime();
    form->resize(kW, kH);
    form->Repaint(); // makes the window's summaries
    const std::string key = "run window repaint " + std::to_string(n * nSeries);
    References()[key] = BestOf(3, [&] { form->Repaint(); });
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const QImage image = form->RenderToImage();
        total += Seconds(Clock::now() - t0);
        benchmark::DoNotOptimize(image.constBits());
    }
    Report(state, total, key);
    scene.doc.reset(); // closes the window
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_RunImageExport)
    ->ArgNames({"records_per_series"})
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---------------------------------------------------------------------------
// Smith chart, full repaint

void SmithState(SSmithState& st)
{
    st.x = 0;
    st.y = 0;
    st.scale = 1;
    st.line = true;
    st.points = false;
    st.dataMode = 2;
}

double SmithPolylineReference(const SScene& scene, const CTraces& traces)
{
    QImage image(kW, kH, QImage::Format_RGB32);
    SSmithState st;
    SmithState(st);
    const TRect chart = SmithChartSquare(TRect{0, 0, kW, kH}, 0, 0, 1);
    std::vector<QPointF> pts;
    auto draw = [&] {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, false);
        for (int k = traces.Count() - 1; k >= 0; --k) {
            const CData* data = scene.series[static_cast<std::size_t>(k)];
            pts.clear();
            for (int r = 0; r < data->Count(); ++r) {
                const SDataRec* rec = data->GetRecord(r);
                const double m = rec->v / rec->i;
                const double a = rec->phase * 3.14159265358979323846 / 180;
                double gr = 0, gi = 0;
                scene.doc->ImpedanceToGamma(m * std::cos(a), m * std::sin(a), &gr, &gi);
                const TPoint px = SmithGammaToPixel(chart, gr, gi);
                pts.emplace_back(px.x, px.y);
            }
            p.setPen(QPen(QColor(0, 0, 255), 0));
            p.drawPolyline(pts.data(), static_cast<int>(pts.size()));
        }
    };
    return BestOf(3, draw);
}

void BM_SmithFullRepaint(benchmark::State& state)
{
    const int nTraces = static_cast<int>(state.range(0));
    const std::int64_t n = state.range(1);
    // Noise in per mille of the readings.
    const double noise = static_cast<double>(state.range(2)) / 1000;
    SScene scene(nTraces, n, noise);
    CTraces traces(nullptr);
    traces.doc = scene.doc.get();
    for (int s = 0; s < nTraces; ++s) {
        auto* tr = new CTrace(&traces);
        tr->SetQuantity(QZ, &scene.freqs[static_cast<std::size_t>(s)]);
        tr->color = RGBColor(40 * s, 200 - 20 * s, 120);
        tr->width = 1;
        traces.Add(tr);
    }
    const std::string key =
        "smith polyline " + std::to_string(nTraces) + " " + std::to_string(n) + " " + std::to_string(noise);
    if (!References().count(key))
        References()[key] = SmithPolylineReference(scene, traces);
    SSmithState st;
    SmithState(st);
    TCanvas canvas(kW, kH);
    // As a window does: the summaries are kept between paints (the first
    // paint makes them, outside the timing).
    SSmithPaintCache cache;
    DrawSmithChart(canvas, canvas.ClientRect(), st, scene.doc.get(), &traces, &cache);
    double total = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        DrawSmithChart(canvas, canvas.ClientRect(), st, scene.doc.get(), &traces, &cache);
        total += Seconds(Clock::now() - t0);
        benchmark::DoNotOptimize(canvas.Image().constBits());
    }
    Report(state, total, key);
}
BENCHMARK(BM_SmithFullRepaint)
    ->ArgNames({"traces", "records", "noise_permille"})
    ->Args({1, 1000000, 4})
    ->Args({8, 1000000, 4})
    ->Args({1, 1000000, 40})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---------------------------------------------------------------------------
// The run tick: 10 new records per series (0.1 s at 100 readings a second)
// onto the kept frame of a window whose view holds still, after `records`
// recorded ones. Reference: a whole repaint of the same window.

constexpr int kTicks = 1000;
constexpr int kPerTick = 10;

// Times one tick per iteration: kPerTick new records per series, then
// `update` draws them onto the kept frame (false: it needed a whole paint).
void TimeTicks(benchmark::State& state, SScene& scene, const std::string& key,
               const std::function<bool(TRect*)>& update)
{
    double total = 0;
    for (auto _ : state) {
        scene.Append(kPerTick);
        const auto t0 = Clock::now();
        TRect changed;
        if (!update(&changed)) {
            state.SkipWithError("the tick needed a whole repaint");
            break;
        }
        total += Seconds(Clock::now() - t0);
    }
    Report(state, total, key);
}

void BM_RunTick(benchmark::State& state)
{
    const std::int64_t n = state.range(0);
    SScene scene(kTraces, n, 1.0);
    CTraces traces(nullptr);
    traces.doc = scene.doc.get();
    AddRunTraces(traces, scene);
    SRunView view;
    view.doc = scene.doc.get();
    view.traces = &traces;
    view.left = 0;
    view.right = (static_cast<double>(n) + 1.1 * kTicks * kPerTick) * kDt; // holds every tick
    SRunPaths kept;
    TCanvas canvas(kW, kH);
    DrawRunPlot(canvas, canvas.ClientRect(), view, &kept);
    const std::string key = "run whole repaint " + std::to_string(n);
    References()[key] = BestOf(3, [&] { DrawRunPlot(canvas, canvas.ClientRect(), view, &kept); });
    TimeTicks(state, scene, key, [&](TRect* changed) {
        return DrawRunPlotUpdate(canvas, canvas.ClientRect(), view, kept, changed);
    });
}
BENCHMARK(BM_RunTick)
    ->ArgNames({"records"})
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(kTicks)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

void BM_SmithTick(benchmark::State& state)
{
    const std::int64_t n = state.range(0);
    SScene scene(1, n, 0.004);
    CTraces traces(nullptr);
    traces.doc = scene.doc.get();
    auto* tr = new CTrace(&traces);
    tr->SetQuantity(QZ, &scene.freqs[0]);
    tr->width = 1;
    traces.Add(tr);
    SSmithState st;
    SmithState(st);
    SSmithPaintCache cache;
    TCanvas canvas(kW, kH);
    DrawSmithChart(canvas, canvas.ClientRect(), st, scene.doc.get(), &traces, &cache);
    const std::string key = "smith whole repaint " + std::to_string(n);
    References()[key] =
        BestOf(3, [&] { DrawSmithChart(canvas, canvas.ClientRect(), st, scene.doc.get(), &traces, &cache); });
    TimeTicks(state, scene, key, [&](TRect*) {
        return DrawSmithChartUpdate(canvas, canvas.ClientRect(), st, scene.doc.get(), &traces, cache);
    });
}
BENCHMARK(BM_SmithTick)
    ->ArgNames({"records"})
    ->Arg(10000)
    ->Arg(1000000)
    ->Iterations(kTicks)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// ---------------------------------------------------------------------------
// The follow step: once the records reach the right edge, the run tick moves
// the time axis (Zoom: the right edge on by 1 % of the span, the left edge
// kept; Scroll: both) and repaints. A Run window of 40 traces (V, I, phase
// and forward power of 10 frequencies) over `records` records per
// frequency. Reference: a whole repaint of the same window and view in the
// plain ways (the walk over runs of 16 records only, the traces drawn
// straight onto the plot), as every follow step was painted before.

// V, I, phase and forward power of each series, scaled to their ranges.
void AddFollowTraces(CTraces& traces, const SScene& scene)
{
    struct Q {
        int q;
        double top, bot;
    };
    const Q qs[] = {{QV, 150, 0}, {QI, 2, 0}, {QPhase, 60, -60}, {QPfwd, 300, 0}};
    for (std::size_t s = 0; s < scene.freqs.size(); ++s)
        for (const Q& q : qs) {
            auto* tr = new CTrace(&traces);
            tr->SetQuantity(q.q, &scene.freqs[s]);
            const int i = traces.Count();
            tr->color = RGBColor(37 * i % 256, 200 - 4 * i, 90 + 3 * i);
            tr->width = 1;
            tr->top = q.top;
            tr->bot = q.bot;
            traces.Add(tr);
        }
}

constexpr int kFollowSeries = 10;

struct SFollowWindow {
    CTraces traces{nullptr};
    SRunView view;
    SRunPaths kept;
    TCanvas canvas{kW, kH};

    SFollowWindow(SScene& scene, int runMode, bool markers)
    {
        traces.doc = scene.doc.get();
        AddFollowTraces(traces, scene);
        view.doc = scene.doc.get();
        view.traces = &traces;
        view.runMode = runMode;
        view.points = markers;
        view.legendVisible = true;
        view.cursorVisible = false;
        // Zoom: the whole run in view; Scroll: the last 100 s.
        view.right = scene.LastTime();
        view.left = runMode == 0 ? 0 : view.right - 100;
        DrawRunPlot(canvas, canvas.ClientRect(), view, &kept);
    }
    // One tick's paint, as the window makes it: onto the kept frame, or a
    // whole paint when the view moved.
    void Paint()
    {
        TRect changed;
        if (!DrawRunPlotUpdate(canvas, canvas.ClientRect(), view, kept, &changed))
            DrawRunPlot(canvas, canvas.ClientRect(), view, &kept);
    }
};

// The whole repaint of the window's view in the plain ways, seconds.
double PlainRepaint(SFollowWindow& win)
{
    RunDrawWays() = SRunDrawWays{false, 0};
    const double s = BestOf(3, [&] { DrawRunPlot(win.canvas, win.canvas.ClientRect(), win.view, &win.kept); });
    RunDrawWays() = SRunDrawWays{};
    return s;
}

// Every iteration is a follow step: a tick's records arrive with the clock
// past the right edge.
void BM_RunFollowStep(benchmark::State& state)
{
    const int runMode = static_cast<int>(state.range(0));
    const std::int64_t n = state.range(1);
    const bool noisy = state.range(2) != 0;
    const bool markers = state.range(3) != 0;
    SScene scene(kFollowSeries, n, noisy ? 1.0 : 0.0);
    SFollowWindow win(scene, runMode, markers);
    const std::string key = "follow whole repaint " + std::to_string(state.range(0)) + " " + std::to_string(n) + " " +
                            std::to_string(state.range(2)) + " " + std::to_string(state.range(3));
    References()[key] = PlainRepaint(win);
    double total = 0, worst = 0;
    for (auto _ : state) {
        scene.Append(kPerTick);
        const auto t0 = Clock::now();
        RunFollow(win.view, std::max(scene.LastTime(), win.view.right + kDt));
        win.Paint();
        const double s = Seconds(Clock::now() - t0);
        total += s;
        worst = std::max(worst, s);
    }
    Report(state, total, key);
    state.counters["max_ms"] = worst * 1e3;
}
BENCHMARK(BM_RunFollowStep)
    ->ArgNames({"mode", "records", "noisy", "markers"})
    ->Args({0, 1000000, 1, 0})
    ->Args({0, 1000000, 0, 0})
    ->Args({1, 1000000, 1, 0})
    ->Args({1, 1000000, 0, 0})
    ->Args({0, 300000, 1, 0})
    ->Args({1, 300000, 1, 0})
    ->Args({0, 1000000, 0, 1})
    ->Args({1, 1000000, 0, 1})
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A Smith chart window beside the Run window: Z of each series, brought up
// to date at every tick as the run tick does.
struct SSmithBeside {
    CTraces traces{nullptr};
    SSmithState st;
    SSmithPaintCache cache;
    TCanvas canvas{kW, kH};
    CDoc* doc;
    int wholePaints = 0;

    explicit SSmithBeside(SScene& scene) : doc(scene.doc.get())
    {
        traces.doc = doc;
        for (const CFreq& f : scene.freqs) {
            auto* tr = new CTrace(&traces);
            tr->SetQuantity(QZ, &f);
            tr->width = 1;
            traces.Add(tr);
        }
        SmithState(st);
        DrawSmithChart(canvas, canvas.ClientRect(), st, doc, &traces, &cache);
    }
    void Paint()
    {
        if (!DrawSmithChartUpdate(canvas, canvas.ClientRect(), st, doc, &traces, cache)) {
            DrawSmithChart(canvas, canvas.ClientRect(), st, doc, &traces, &cache);
            ++wholePaints;
        }
    }
};

// A run in Scroll mode (a follow step every 10 ticks), tick by tick: the
// mean tick ("ms"), the slowest and how many took over 25 ms; the reference
// is the plain whole repaint, the cost of each follow step before. With
// `smith`, a Smith chart of the series' Z is brought up to date in every
// tick as well.
void BM_RunFollowTicks(benchmark::State& state)
{
    const int runMode = static_cast<int>(state.range(0));
    const std::int64_t n = state.range(1);
    const bool withSmith = state.range(2) != 0;
    SScene scene(kFollowSeries, n, 1.0);
    SFollowWindow win(scene, runMode, false);
    std::unique_ptr<SSmithBeside> smith = withSmith ? std::make_unique<SSmithBeside>(scene) : nullptr;
    win.view.right += 0.5; // the first step comes a few ticks on
    win.Paint();
    const std::string key = "follow whole repaint " + std::to_string(state.range(0)) + " " + std::to_string(n) + " 1 0";
    References()[key] = PlainRepaint(win);
    double total = 0, worst = 0;
    int over = 0, steps = 0;
    double smithTotal = 0;
    for (auto _ : state) {
        scene.Append(kPerTick);
        const auto t0 = Clock::now();
        const double right = win.view.right;
        RunFollow(win.view, scene.LastTime());
        steps += win.view.right != right;
        win.Paint();
        const auto ts = Clock::now();
        if (smith)
            smith->Paint();
        smithTotal += Seconds(Clock::now() - ts);
        const double s = Seconds(Clock::now() - t0);
        total += s;
        worst = std::max(worst, s);
        over += s > 0.025;
    }
    Report(state, total, key);
    state.counters["max_ms"] = worst * 1e3;
    state.counters["over_25ms"] = over;
    state.counters["steps"] = steps;
    if (smith) {
        state.counters["smith_whole"] = smith->wholePaints;
        state.counters["smith_ms"] = smithTotal * 1e3 / static_cast<double>(state.iterations());
    }
}
BENCHMARK(BM_RunFollowTicks)
    ->ArgNames({"mode", "records", "smith"})
    ->Args({1, 1000000, 0})
    ->Args({1, 150000, 0})
    ->Args({1, 1000000, 1})
    ->Args({0, 1000000, 1})
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
