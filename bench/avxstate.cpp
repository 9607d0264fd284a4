// The upper AVX state that Qt's image code leaves behind, and its cure.
//
// Qt's AVX2 fill returns with the upper halves of the YMM registers in use;
// until they are cleared, every SSE instruction after it runs under the
// SSE/AVX transition penalty. Each case prints its time ("ms"), the time of
// the same work from a clean state measured in the same run ("ref_ms") and
// their ratio ("ratio"):
// - a plain loop of sines and cosines after QImage::fill, as it is ("cure:0")
//   and after ClearUpperAvxState ("cure:1"): the penalty, and that the cure
//   lifts it;
// - a Smith chart paint through the plot paint box after QImage::fill, as a
//   window's paint follows Qt's painting of other widgets: the paint box
//   clears the state first, so the ratio stays near 1.
// On a CPU without AVX (or whose Qt takes no AVX path) every ratio is 1.
//
// Paint area 700 x 600 px, offscreen; 10^6 readings scattered by about 1 %.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Freqs.h"
#include "data/Quantities.h"
#include "document/Doc.h"
#include "document/Traces.h"
#include "platform/qt/AvxState.h"
#include "views/PlotFrame.h"
#include "views/SmithDraw.h"
#include "QtBenchMain.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kW = 700;
constexpr int kH = 600;
constexpr std::int64_t kReadings = 1000000;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// What a Qt fill leaves behind: the upper state in use on an AVX2 CPU.
void QtFill()
{
    static QImage image(kW, kH, QImage::Format_RGB32);
    image.fill(Qt::white);
    benchmark::DoNotOptimize(image.constBits());
}

// Plain double arithmetic over an array, as the Smith chart does per
// reading: polar to Cartesian through the C library's sine and cosine.
double PolarLoop(const std::vector<double>& angles)
{
    double sum = 0;
    for (double a : angles)
        sum += 40 * std::cos(a) + 25 * std::sin(a);
    return sum;
}

const std::vector<double>& LoopData()
{
    static const std::vector<double> data = [] {
        std::vector<double> d(kReadings);
        std::mt19937 rng(7);
        std::uniform_real_distribution<double> u(-1.5, 1.5);
        for (double& x : d)
            x = u(rng);
        return d;
    }();
    return data;
}

void BM_LoopAfterQtFill(benchmark::State& state)
{
    const bool cure = state.range(0) != 0;
    const std::vector<double>& data = LoopData();
    double total = 0, ref = 0;
    for (auto _ : state) {
        ClearUpperAvxState();
        auto t0 = Clock::now();
        benchmark::DoNotOptimize(PolarLoop(data));
        ref += Seconds(Clock::now() - t0);

        QtFill();
        if (cure)
            ClearUpperAvxState();
        t0 = Clock::now();
        benchmark::DoNotOptimize(PolarLoop(data));
        total += Seconds(Clock::now() - t0);
    }
    const double n = static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    state.counters["ms"] = total / n * 1e3;
    state.counters["ref_ms"] = ref / n * 1e3;
    state.counters["ratio"] = ref > 0 ? total / ref : 0.0;
}
BENCHMARK(BM_LoopAfterQtFill)->ArgName("cure")->Arg(0)->Arg(1)->Iterations(20)->Unit(benchmark::kMillisecond);

// One data set of one series: impedance readings scattered by about 1 %
// around a slow sweep, so the chart draws a line per reading.
struct SSmithScene {
    std::unique_ptr<CDoc> doc = std::make_unique<CDoc>();
    CFreq freq;
    CTraces traces{nullptr};

    SSmithScene()
    {
        doc->z0Re = 50;
        CDataSet* set = doc->dataSets->Add();
        set->id = doc->dataSets->NewId();
        set->selected = true;
        freq.Set(13560000u, 1, 0, 0);
        CData* data = set->Add();
        data->freq->Assign(&freq);
        std::mt19937 rng(12345);
        std::uniform_real_distribution<double> noise(-1.0, 1.0);
        for (std::int64_t k = 0; k < kReadings; ++k) {
            const double wave = std::sin(static_cast<double>(k) * 2e-5);
            SDataRec rec;
            rec.t = static_cast<double>(k) * 0.01;
            rec.f = 13.56;
            rec.v = (40 + 15 * wave) * (1 + 0.01 * noise(rng));
            rec.i = 1 + 0.3 * wave;
            rec.phase = 20 * wave + 0.6 * noise(rng);
            data->Append(&rec);
        }
        traces.doc = doc.get();
        auto* tr = new CTrace(&traces);
        tr->SetQuantity(QZ, &freq);
        tr->color = RGBColor(0, 0, 255);
        tr->width = 1;
        traces.Add(tr);
    }
};

void BM_SmithPaintAfterQtFill(benchmark::State& state)
{
    SSmithScene scene;
    SSmithState st;
    st.line = true;
    st.points = false;
    SSmithPaintCache cache;
    TPlotFrame frame;
    frame.resize(kW, kH);
    frame.onRender = [&] {
        DrawSmithChart(frame.Canvas(), frame.Canvas().ClientRect(), st, scene.doc.get(), &scene.traces, &cache);
    };
    frame.Render(); // makes the summaries, as a window's first paint
    double total = 0, ref = 0;
    for (auto _ : state) {
        ClearUpperAvxState();
        auto t0 = Clock::now();
        frame.Render();
        ref += Seconds(Clock::now() - t0);

        QtFill();
        t0 = Clock::now();
        frame.Render();
        total += Seconds(Clock::now() - t0);
    }
    const double n = static_cast<double>(std::max<std::int64_t>(1, state.iterations()));
    state.counters["ms"] = total / n * 1e3;
    state.counters["ref_ms"] = ref / n * 1e3;
    state.counters["ratio"] = ref > 0 ? total / ref : 0.0;
}
BENCHMARK(BM_SmithPaintAfterQtFill)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return RunQtBenchmarks(argc, argv, [] {
        QtFill();
        const std::optional<bool> inUse = UpperAvxStateInUse();
        std::printf("upper AVX state after QImage::fill: %s\n",
                    !inUse ? "not reported by this CPU" : *inUse ? "in use" : "clear");
    });
}
