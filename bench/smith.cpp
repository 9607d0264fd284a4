// The Smith chart window at millions of scattered readings: the view
// changes a user makes (zoom, wheel, pan step, resize, fit, reset, image
// export), activating a window whose view has not changed, the run tick of
// a chart with ten traces, and the memory the chart keeps per record and
// per short series.
//
// The readings scatter by a few per cent, so that consecutive points lie
// several pixels apart and nearly every reading draws a line of its own.
// The document holds one data set of ten series (13.56 MHz and its
// multiples), the chart one "Z" trace per series, in a paint box of
// 700 x 600 pixels, offscreen.
//
// A whole paint sums the series up and draws the traces on the helper
// threads as well (up to seven): its figures follow the cores the machine
// has free, while the references below run on one thread.
//
// Each case prints its time per operation ("ms") next to a plain reference
// measured in the same run ("ref_ms") and their ratio ("ratio"):
// - view changes and activation: a plain aliased QPainter polyline through
//   the reflection coefficient of every record, on an image of the same size;
// - the run tick: a whole repaint of the same chart with the same records.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointF>

#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <numbers>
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
#include "views/SmithDraw.h"
#include "views/SmithWin.h"
#include "views/ViewNotify.h"
#include "BenchSupport.h"
#include "QtBenchMain.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kW = 700;
constexpr int kH = 600;
constexpr int kSeries = 10;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Qt's AVX2 image fill leaves the upper halves of the vector registers
// dirty, and the SSE code after it then runs slowly; the figures here are
// for the drawing itself.
#if defined(__x86_64__)
__attribute__((target("avx"))) void ZeroUpper() { _mm256_zeroupper(); }
#endif

void CleanVectorState()
{
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx"))
        ZeroUpper();
#endif
}

double BestOf(int runs, const std::function<void()>& f)
{
    double best = 1e99;
    for (int k = 0; k < runs; ++k) {
        CleanVectorState();
        const auto t0 = Clock::now();
        f();
        best = std::min(best, Seconds(Clock::now() - t0));
    }
    return best;
}

// A document of one data set with kSeries series.
struct SScene {
    std::unique_ptr<CDoc> doc = std::make_unique<CDoc>();
    std::vector<CData*> series;
    std::int64_t next = 0;
    std::mt19937 rng{4242};

    explicit SScene(std::int64_t perSeries)
    {
        doc->z0Re = 50;
        CDataSet* set = doc->dataSets->Add();
        set->id = doc->dataSets->NewId();
        set->selected = true;
        for (int s = 0; s < kSeries; ++s) {
            CData* data = set->Add();
            data->freq->Set(13560000.0 * (s + 1), s + 1, 0, 0);
            series.push_back(data);
        }
        Append(perSeries);
    }
    void Append(std::int64_t n)
    {
        for (std::int64_t k = next; k < next + n; ++k)
            for (int s = 0; s < kSeries; ++s) {
                const SDataRec rec = bench::ScatteredReading(s, k, rng);
                series[static_cast<std::size_t>(s)]->Append(&rec);
            }
        next += n;
    }
};

void AddTraces(CTraces& traces, const SScene& scene)
{
    for (int s = 0; s < kSeries; ++s) {
        auto* tr = new CTrace(&traces);
        tr->SetQuantity(QZ, scene.series[static_cast<std::size_t>(s)]->freq.get());
        tr->color = RGBColor(25 * s, 200 - 15 * s, 90 + 10 * s);
        tr->width = 1;
        traces.Add(tr);
    }
}

std::map<std::string, double>& References()
{
    static std::map<std::string, double> refs;
    return refs;
}

void Report(benchmark::State& state, double total, std::int64_t ops, const std::string& refKey)
{
    const double per = total / static_cast<double>(std::max<std::int64_t>(1, ops));
    const double ref = References()[refKey];
    state.counters["ms"] = per * 1e3;
    state.counters["ref_ms"] = ref * 1e3;
    state.counters["ratio"] = ref > 0 ? per / ref : 0.0;
}

// The reference: G of every record through a plain polyline per series.
double PolylineReference(const SScene& scene, int runs)
{
    QImage image(kW, kH, QImage::Format_RGB32);
    const TRect chart = SmithChartSquare(TRect{0, 0, kW, kH}, 0, 0, 1);
    std::vector<QPointF> pts;
    return BestOf(runs, [&] {
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(QColor(0, 0, 255), 0));
        for (const CData* data : scene.series) {
            pts.clear();
            for (int r = 0; r < data->Count(); ++r) {
                const SDataRec* rec = data->GetRecord(r);
                const double m = rec->v / rec->i;
                const double a = rec->phase * std::numbers::pi / 180;
                double gr = 0, gi = 0;
                scene.doc->ImpedanceToGamma(m * std::cos(a), m * std::sin(a), &gr, &gi);
                const TPoint px = SmithGammaToPixel(chart, gr, gi);
                pts.emplace_back(px.x, px.y);
            }
            p.drawPolyline(pts.data(), static_cast<int>(pts.size()));
        }
    });
}

// Real Smith chart windows for the scene's document.
class SFactory : public IWindowFactory {
public:
    SFactory() { SetWindowFactory(this); }
    ~SFactory() override { SetWindowFactory(nullptr); }
    IDocWindow* CreateWindow(CWin* win) override { return win->kind == kWinSmith ? new TSmithWinForm(win) : nullptr; }
};

// A shown Smith chart window over the scene, its paint box kW x kH, with
// the given marks (and no traces unless asked).
TSmithWinForm* OpenChart(SScene& scene, bool line, bool points, bool traces = true)
{
    CWin* win = scene.doc->OpenWindow(kWinSmith, false);
    auto* form = static_cast<TSmithWinForm*>(win->form);
    if (traces)
        AddTraces(*form->traces, scene);
    form->state.line = line;
    form->state.points = points;
    form->show();
    QCoreApplication::processEvents();
    form->resize(kW + form->width() - form->PaintBox->width(), kH + form->height() - form->PaintBox->height());
    QCoreApplication::processEvents();
    form->FormPaint();
    return form;
}

enum EViewOp { kZoom, kWheel, kPan, kResize, kFitReset, kExport, kActivate, kFirstPaint };
const char* const kViewOpNames[] = {"zoom",   "wheel",    "pan step",         "resize",
                                    "fit/reset", "export", "activate unchanged", "first paint"};

// One view change of the kind op (the i-th of a series that alternates
// between two views, so that each one changes the picture).
void ViewStep(TSmithWinForm& f, EViewOp op, std::int64_t i)
{
    const bool odd = (i % 2) != 0;
    switch (op) {
    case kZoom:
        f.Zoom(!odd);
        break;
    case kWheel:
        f.FormMouseWheel(TPlotWheelEvent{kW / 3, kH / 2, odd ? -1 : 1, Qt::NoModifier});
        break;
    case kPan: {
        // Hand mode: a press, then moves of 3 pixels back and forth.
        const int x = kW / 2 + (odd ? 3 : 0);
        f.PaintBoxMouseMove(TPlotMouseEvent{x, kH / 2, Qt::NoButton, Qt::LeftButton, Qt::NoModifier});
        break;
    }
    case kResize:
        f.resize(f.width() + (odd ? -1 : 1), f.height());
        break;
    case kFitReset:
        if (odd)
            f.ResetView();
        else
            f.FitScreen();
        break;
    case kExport: {
        QImage image;
        f.RenderToBitmap(image);
        benchmark::DoNotOptimize(image.constBits());
        break;
    }
    case kActivate:
        f.FormActivate();
        break;
    case kFirstPaint:
        break; // timed on its own
    }
}

void BM_SmithView(benchmark::State& state)
{
    const std::int64_t total = state.range(0);
    const auto op = static_cast<EViewOp>(state.range(1));
    const bool points = state.range(2) != 0;
    state.SetLabel(kViewOpNames[op]);
    SFactory factory;
    SScene scene(total / kSeries);
    const std::string key = "polyline " + std::to_string(total);
    if (!References().count(key))
        References()[key] = PolylineReference(scene, total > 2000000 ? 1 : 3);
    if (op == kFirstPaint) {
        // A new window (as a file makes it: empty, then its traces): its
        // first paint with the traces sums the records up.
        double spent = 0;
        std::int64_t n = 0;
        for (auto _ : state) {
            TSmithWinForm* form = OpenChart(scene, true, points, false);
            AddTraces(*form->traces, scene);
            CleanVectorState();
            const auto t0 = Clock::now();
            form->FormPaint();
            spent += Seconds(Clock::now() - t0);
            ++n;
            form->Close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        Report(state, spent, n, key);
        scene.doc.reset();
        return;
    }
    TSmithWinForm* form = OpenChart(scene, true, points);
    if (op == kPan) {
        form->SetMouseMode(1);
        form->PaintBoxMouseDown(TPlotMouseEvent{kW / 2, kH / 2, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier});
    }
    double spent = 0;
    std::int64_t n = 0;
    for (auto _ : state) {
        CleanVectorState();
        const auto t0 = Clock::now();
        ViewStep(*form, op, n++);
        spent += Seconds(Clock::now() - t0);
    }
    if (op == kPan)
        form->PaintBoxMouseUp(TPlotMouseEvent{kW / 2, kH / 2, Qt::LeftButton, Qt::NoButton, Qt::NoModifier});
    Report(state, spent, n, key);
    scene.doc.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_SmithView)
    ->ArgNames({"records", "op", "markers"})
    ->ArgsProduct({{1000000}, {kZoom, kWheel, kPan, kResize, kFitReset, kExport, kActivate, kFirstPaint}, {0}})
    ->Args({1000000, kZoom, 1})
    ->ArgsProduct({{10000000}, {kZoom, kPan, kResize, kFitReset, kExport, kActivate, kFirstPaint}, {0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

// ---------------------------------------------------------------------------
// The run tick: 100 new readings per series (0.1 s at a reading a
// millisecond) onto the kept frame of a chart whose view holds still, after
// `records` readings per series, with or without the legend (placed in the
// middle of the chart, where the loci pass under it). Reference: a whole
// repaint of the chart.

constexpr int kPerTick = 100;

void BM_SmithTick(benchmark::State& state)
{
    const std::int64_t perSeries = state.range(0);
    const bool points = state.range(1) != 0;
    const bool legend = state.range(2) != 0;
    SScene scene(perSeries);
    CTraces traces(nullptr);
    traces.doc = scene.doc.get();
    AddTraces(traces, scene);
    SSmithState st;
    st.points = points;
    st.legendVisible = legend;
    st.legendX = 0.6;
    st.legendY = 0.4;
    SSmithPaintCache cache;
    TCanvas canvas(kW, kH);
    DrawSmithChart(canvas, canvas.ClientRect(), st, scene.doc.get(), &traces, &cache);
    const std::string key =
        "whole repaint " + std::to_string(perSeries) + (points ? " markers" : "") + (legend ? " legend" : "");
    References()[key] =
        BestOf(3, [&] { DrawSmithChart(canvas, canvas.ClientRect(), st, scene.doc.get(), &traces, &cache); });
    double spent = 0;
    std::int64_t n = 0;
    for (auto _ : state) {
        scene.Append(kPerTick);
        CleanVectorState();
        const auto t0 = Clock::now();
        const bool done = DrawSmithChartUpdate(canvas, canvas.ClientRect(), st, scene.doc.get(), &traces, cache);
        spent += Seconds(Clock::now() - t0);
        ++n;
        if (!done) {
            state.SkipWithError("the tick needed a whole repaint");
            break;
        }
    }
    Report(state, spent, n, key);
}
BENCHMARK(BM_SmithTick)
    ->ArgNames({"records", "markers", "legend"})
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1}, {0}})
    ->Args({100000, 0, 1})
    ->Args({100000, 1, 1})
    ->Iterations(300)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// ---------------------------------------------------------------------------
// Memory a chart keeps per record: the heap that 10^5 more readings per
// series add to a document with an open chart, less what the readings
// themselves take (48 bytes each, in blocks), over those readings.

void BM_SmithMemory(benchmark::State& state)
{
    const bool points = state.range(0) != 0;
    constexpr std::int64_t kMore = 100000;
    SFactory factory;
    SScene scene(kMore);
    TSmithWinForm* form = OpenChart(scene, true, points);
    double perRecord = 0;
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        scene.Append(kMore);
        const std::size_t records = mallinfo2().uordblks;
        form->Repaint(false);
        form->FormPaint();
        const std::size_t after = mallinfo2().uordblks;
        perRecord = (static_cast<double>(after) - static_cast<double>(records)) /
                    static_cast<double>(kMore * kSeries);
        state.counters["record_bytes"] = (static_cast<double>(records) - static_cast<double>(before)) /
                                         static_cast<double>(kMore * kSeries);
    }
    state.counters["chart_bytes_per_record"] = perRecord;
    scene.doc.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_SmithMemory)->ArgNames({"markers"})->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

// Memory a chart keeps per series of a few readings (a run with triggers
// makes many small data sets): the heap that 99 more data sets of `records`
// readings per series add to a document with an open chart, less what the
// data sets themselves take, over their series.

void BM_SmithSmallSeriesMemory(benchmark::State& state)
{
    const std::int64_t records = state.range(0);
    constexpr int kMoreSets = 99;
    SFactory factory;
    SScene scene(records);
    TSmithWinForm* form = OpenChart(scene, true, false);
    double perSeries = 0;
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        std::mt19937 rng(7);
        for (int d = 0; d < kMoreSets; ++d) {
            CDataSet* set = scene.doc->dataSets->Add();
            set->id = scene.doc->dataSets->NewId();
            set->selected = true;
            for (int s = 0; s < kSeries; ++s) {
                CData* data = set->Add();
                data->freq->Set(13560000.0 * (s + 1), s + 1, 0, 0);
                for (std::int64_t k = 0; k < records; ++k) {
                    const SDataRec rec = bench::ScatteredReading(s, k, rng);
                    data->Append(&rec);
                }
            }
        }
        const std::size_t sets = mallinfo2().uordblks;
        form->Repaint(false);
        form->FormPaint();
        const std::size_t after = mallinfo2().uordblks;
        perSeries = (static_cast<double>(after) - static_cast<double>(sets)) / (kMoreSets * kSeries);
        state.counters["series_bytes"] =
            (static_cast<double>(sets) - static_cast<double>(before)) / (kMoreSets * kSeries);
    }
    state.counters["chart_bytes_per_series"] = perSeries;
    scene.doc.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
BENCHMARK(BM_SmithSmallSeriesMemory)
    ->ArgNames({"records"})
    ->Arg(1)
    ->Arg(100)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
