// The run tick (RunControl().RunTimerTick(), the running document's
// ProcessNewData): what one tick costs against the number of frequencies,
// the records the document has recorded already, and the length of a wait
// for a trigger. A tick should cost what arrived since the last one, not
// what was recorded or waited for before.
//
// The acquisition thread of these runs exists but is held at its start;
// each tick's scan is queued by the benchmark as the thread would queue it.
// No windows are open (their painting is the views' cost).
//
// Steady ticks should take no memory from the system: the program counts
// its large allocations (a record block and up) and the ticks in which the
// program break moved. The reference for the recording tick moves the same
// records through plain containers: queued under a mutex, taken over, filed
// into one vector per series.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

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

std::atomic<long long> g_largeAllocs{0};
constexpr std::size_t kLargeAlloc = 64 * 1024;

void* Allocate(std::size_t size)
{
    if (size >= kLargeAlloc)
        g_largeAllocs.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}

// Out of line, so that the compiler does not see free() meet operator new.
[[gnu::noinline]] void Release(void* p) { std::free(p); }

} // namespace

void* operator new(std::size_t size)
{
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { operator delete(p); }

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

long PageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

double Tick()
{
    const auto start = Clock::now();
    RunControl().RunTimerTick();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// The reference of every tick case: the same records through plain
// containers, queued under a mutex, taken over and filed into one vector
// per series; seconds a tick.
double PlainTickSeconds(int n)
{
    std::mutex mutex;
    std::vector<SDataRec> queue, taken;
    std::vector<std::vector<SDataRec>> plainSeries(static_cast<std::size_t>(n));
    constexpr int kTicks = 20000;
    for (auto& v : plainSeries)
        v.reserve(kTicks);
    queue.reserve(static_cast<std::size_t>(n));
    taken.reserve(static_cast<std::size_t>(n));
    SDataRec rec0;
    const auto start = Clock::now();
    for (int k = 0; k < kTicks; ++k) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (int s = 0; s < n; ++s)
                queue.push_back(rec0);
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            taken.swap(queue);
        }
        for (std::size_t r = 0; r < taken.size(); ++r)
            plainSeries[r % static_cast<std::size_t>(n)].push_back(taken[r]);
        taken.clear();
        benchmark::ClobberMemory();
    }
    return std::chrono::duration<double>(Clock::now() - start).count() / kTicks;
}

// The first ticks of a run in this process: every tick records one scan
// of n frequencies. Run it first, alone (--benchmark_filter=FirstTicks),
// to see the process as it is right after start-up. Counts the ticks in
// which the program break moved and the large allocations the ticks made.
void BM_TickFirstTicks(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    CBenchRun run(n, false);
    if (!run.ok()) {
        state.SkipWithError("the run did not start");
        return;
    }
    double t = 0;
    const long long allocsBefore = g_largeAllocs.load();
    long long breakMoves = 0;
    std::vector<double> ticks, faulted;
    ticks.reserve(static_cast<std::size_t>(state.max_iterations));
    faulted.reserve(static_cast<std::size_t>(state.max_iterations));
    for (auto _ : state) {
        QueueScan(n, t += 0.1, 10);
        const void* brkBefore = sbrk(0);
        const long faultsBefore = PageFaults();
        const double tick = Tick();
        breakMoves += sbrk(0) != brkBefore;
        ticks.push_back(tick);
        if (PageFaults() != faultsBefore)
            faulted.push_back(tick);
        state.SetIterationTime(tick);
    }
    const double iterations = static_cast<double>(state.iterations());
    // The recording data sets' series (two data sets: the one of the start
    // and the one of the trigger) grow by a block every 4096 ticks.
    const long long growth = (state.iterations() / kDataBlockSize + 1) * n * 2;
    std::sort(ticks.begin(), ticks.end());
    state.counters["median_ns"] = ticks[ticks.size() / 2] * 1e9;
    state.counters["p99_ns"] = ticks[ticks.size() * 99 / 100] * 1e9;
    state.counters["large_allocs_per_tick"] =
        static_cast<double>(std::max(0LL, g_largeAllocs.load() - allocsBefore - growth)) / iterations;
    state.counters["break_moves"] = static_cast<double>(breakMoves);
    // Ticks that touched new pages of the growing series: the pages of all
    // series fill up at the same tick when their blocks start on the same
    // page offset.
    std::sort(faulted.begin(), faulted.end());
    state.counters["page_fault_ticks"] = static_cast<double>(faulted.size());
    state.counters["page_fault_tick_median_ns"] = faulted.empty() ? 0 : faulted[faulted.size() / 2] * 1e9;
    double total = 0;
    for (double tick : ticks)
        total += tick;
    const double reference = PlainTickSeconds(n);
    state.counters["reference_ns"] = reference * 1e9;
    state.counters["ratio_to_reference"] = total / iterations / reference;
}
BENCHMARK(BM_TickFirstTicks)->ArgName("freqs")->Arg(30)->Iterations(20000)->UseManualTime();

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
    // A few ticks to reach the steady state.
    for (int k = 0; k < 3; ++k) {
        QueueScan(n, t += 0.1, 10);
        Tick();
    }
    const long long allocsBefore = g_largeAllocs.load();
    long long breakMoves = 0;
    double total = 0;
    for (auto _ : state) {
        QueueScan(n, t += 0.1, 10);
        const void* brkBefore = sbrk(0);
        const double tick = Tick();
        breakMoves += sbrk(0) != brkBefore;
        total += tick;
        state.SetIterationTime(tick);
    }
    // The series grow by a block every 4096 ticks; those blocks are the
    // document's, not the tick's.
    const long long growth = state.iterations() / kDataBlockSize * n + n;
    const double iterations = static_cast<double>(state.iterations());
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["records_in_doc"] = static_cast<double>(set->Get(0)->Count()) * n;
    state.counters["large_allocs_per_tick"] =
        static_cast<double>(std::max(0LL, g_largeAllocs.load() - allocsBefore - growth)) / iterations;
    state.counters["break_moves_per_tick"] = static_cast<double>(breakMoves) / iterations;

    const double reference = PlainTickSeconds(n);
    state.counters["reference_ns"] = reference * 1e9;
    state.counters["ratio_to_reference"] = total / iterations / reference;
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
    double total = 0;
    for (auto _ : state) {
        QueueScan(n, t += 0.1, 1);
        const double tick = Tick();
        total += tick;
        state.SetIterationTime(tick);
    }
    if (g_TriggerState != kTriggerWaiting)
        state.SkipWithError("triggered");
    state.counters["buffered"] = g_FetchedRecords.Count();
    const double reference = PlainTickSeconds(n);
    state.counters["reference_ns"] = reference * 1e9;
    state.counters["ratio_to_reference"] = total / static_cast<double>(std::max<std::int64_t>(1, state.iterations())) / reference;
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
    double total = 0;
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
        const double tick = Tick();
        total += tick;
        state.SetIterationTime(tick);
        if (g_TriggerState != kTriggerRecording) {
            state.SkipWithError("no trigger");
            return;
        }
    }
    const double reference = PlainTickSeconds(n);
    state.counters["reference_ns"] = reference * 1e9;
    state.counters["ratio_to_reference"] = total / static_cast<double>(std::max<std::int64_t>(1, state.iterations())) / reference;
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
