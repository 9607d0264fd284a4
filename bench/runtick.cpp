// The run tick (RunControl().RunTimerTick(), the running document's
// ProcessNewData): what one tick costs against the number of frequencies,
// the records the document has recorded already, and the length of a wait
// for a trigger. A tick should cost what arrived since the last one, not
// what was recorded or waited for before.
//
// The acquisition thread of these runs exists but is held at its start;
// each tick's scan is queued by the benchmark as the thread would queue it.
// No windows are open (their painting is the views' cost).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Freqs.h"
#include "document/Doc.h"
#include "document/RunControl.h"
#include "document/Settings.h"
#include "document/Trigger.h"
#include "instrument/PvqBinding.h"
#include "instrument/PvqConfig.h"
#include "instrument/RunThread.h"

namespace {

using Clock = std::chrono::steady_clock;

// n frequencies: fundamental 1 and its products (ids 1, 0, 0, ...).
void SetFreqs(int n)
{
    g_StdConfig.numFunds = 1;
    g_Freqs.Clear();
    for (int k = 0; k < n; ++k)
        g_Freqs.Add(k == 0 ? 1 : 0, 13560000, static_cast<std::uint32_t>(k + 1), 0, 0);
}

// One scan at time t, as the thread queues it.
void QueueScan(int n, double t, double v)
{
    SDataRec rec;
    rec.t = t;
    rec.v = v;
    rec.i = 1;
    CDataLockGuard lock(g_DataLock);
    for (int k = 0; k < n; ++k) {
        rec.f = 13.56 * (k + 1);
        g_NewRecords.Append(&rec);
    }
    g_Elapsed = t;
}

// A run into a fresh document, thresholds as given (V 5 when on).
class CBenchRun {
public:
    CBenchRun(int freqs, bool threshold)
    {
        ResetSettings();
        g_StartDoc = 0;
        g_ThrVUse = threshold;
        g_ThrV = 5;
        SetFreqs(freqs);
        g_DemoMode = true;
        SetAcquisitionPacing(EAcquisitionPacing::Manual);
        SetAcquisitionHoldAtStart(true);
        doc = std::make_unique<CDoc>();
        g_ActiveDoc = doc.get();
        RunControl().StartRun(true);
    }
    ~CBenchRun()
    {
        RunControl().StopRun();
        g_ActiveDoc = nullptr;
    }
    bool ok() const { return g_RunningDoc == doc.get(); }

    std::unique_ptr<CDoc> doc;
};

double Tick()
{
    const auto start = Clock::now();
    RunControl().RunTimerTick();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A recording tick of one scan, with `recorded` records per series already
// in the recording data set.
void BM_TickRecording(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int recorded = static_cast<int>(state.range(1));
    CBenchRun run(n, false);
    if (!run.ok()) {
        state.SkipWithError("the run did not start");
        return;
    }
    double t = 0;
    QueueScan(n, t, 10);
    RunControl().RunTimerTick(); // triggers: the recording data set
    CDataSet* set = run.doc->recordingDataSet;
    SDataRec rec;
    for (int s = 0; s < set->Count(); ++s)
        for (int k = 0; k < recorded; ++k) {
            rec.t = k * 1e-3;
            set->Get(s)->Append(&rec);
        }
    t = recorded * 1e-3;
    for (auto _ : state) {
        QueueScan(n, t += 0.1, 10);
        state.SetIterationTime(Tick());
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["records_in_doc"] = static_cast<double>(set->Get(0)->Count()) * n;
}
BENCHMARK(BM_TickRecording)
    ->ArgNames({"freqs", "recorded_per_series"})
    ->Args({1, 0})
    ->Args({10, 0})
    ->Args({30, 0})
    ->Args({10, 100000})
    ->Args({10, 1000000})
    ->Args({30, 1000000})
    ->UseManualTime();

// A tick that waits for a trigger (the signal stays low) after `waited`
// waiting ticks.
void BM_TickWaiting(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int waited = static_cast<int>(state.range(1));
    CBenchRun run(n, true);
    if (!run.ok()) {
        state.SkipWithError("the run did not start");
        return;
    }
    double t = 0;
    const auto s0 = Clock::now();
    for (int k = 0; k < waited; ++k) {
        QueueScan(n, t += 0.1, 1);
        RunControl().RunTimerTick();
    }
    state.counters["waiting_tick_avg_ns"] = waited ? std::chrono::duration<double>(Clock::now() - s0).count() * 1e9 / waited : 0;
    for (auto _ : state) {
        QueueScan(n, t += 0.1, 1);
        state.SetIterationTime(Tick());
    }
    if (g_TriggerState != kTriggerWaiting)
        state.SkipWithError("triggered");
    state.counters["buffered"] = g_FetchedRecords.Count();
}
BENCHMARK(BM_TickWaiting)
    ->ArgNames({"freqs", "waited_ticks"})
    ->Args({10, 0})
    ->Args({10, 1000})
    ->Args({10, 100000})
    ->Args({30, 100000})
    ->UseManualTime();

// The tick that triggers after `waited` waiting ticks (one scan each).
void BM_TickTriggerAfterWait(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    const int waited = static_cast<int>(state.range(1));
    for (auto _ : state) {
        CBenchRun run(n, true);
        if (!run.ok()) {
            state.SkipWithError("the run did not start");
            return;
        }
        double t = 0;
        for (int k = 0; k < waited; ++k) {
            QueueScan(n, t += 0.1, 1);
            RunControl().RunTimerTick();
        }
        QueueScan(n, t += 0.1, 10);
        state.SetIterationTime(Tick());
        if (g_TriggerState != kTriggerRecording) {
            state.SkipWithError("no trigger");
            return;
        }
    }
}
BENCHMARK(BM_TickTriggerAfterWait)
    ->ArgNames({"freqs", "waited_ticks"})
    ->Args({10, 10})
    ->Args({10, 1000})
    ->Args({10, 10000})
    ->Args({10, 36000})
    ->Iterations(30)
    ->UseManualTime();

} // namespace

BENCHMARK_MAIN();
