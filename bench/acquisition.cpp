// The acquisition's record buffers: what a run tick's fetch costs for 1 to 30
// frequencies, how long the acquisition side waits for the lock while the
// GUI side fetches, records per second through the buffers with the real
// thread (simulation mode, and instrument mode against the simulated driver
// library), and how long a stop takes while the thread sleeps.
#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "driver/PvqSimControl.h"
#include "instrument/PvqBinding.h"
#include "instrument/PvqConfig.h"
#include "instrument/RunThread.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Durations (s) in microseconds as counters: median, 99th and 99.9th
// percentile, maximum. A maximum far above the 99.9th percentile is the
// scheduler (a thread preempted), not the code.
void ReportMicros(benchmark::State& state, const char* name, std::vector<double> seconds)
{
    if (seconds.empty())
        return;
    std::sort(seconds.begin(), seconds.end());
    auto at = [&](double q) {
        const auto k = static_cast<std::size_t>(q * static_cast<double>(seconds.size() - 1));
        return seconds[k] * 1e6;
    };
    const std::string n = name;
    state.counters[n + "_p50_us"] = at(0.5);
    state.counters[n + "_p99_us"] = at(0.99);
    state.counters[n + "_p999_us"] = at(0.999);
    state.counters[n + "_max_us"] = seconds.back() * 1e6;
}

void SetFreqs(int n)
{
    g_Freqs.Clear();
    for (int k = 0; k < n; ++k)
        g_Freqs.Add(k == 0 ? 1 : 0, 13560000, static_cast<std::uint32_t>(k + 1), 0, 0);
}

// One round of n records into the queue, as the thread appends it.
void QueueRound(int n, double t)
{
    SDataRec rec;
    rec.t = t;
    CDataLockGuard lock(g_DataLock);
    for (int k = 0; k < n; ++k) {
        rec.f = 13.56 * (k + 1);
        g_NewRecords.Append(&rec);
    }
    g_Elapsed = t;
}

// A tick's fetch of one round of n records.
void BM_FetchOneRound(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    g_FetchedRecords.Clear();
    double t = 0;
    for (auto _ : state) {
        QueueRound(n, t += 0.1);
        const auto start = Clock::now();
        benchmark::DoNotOptimize(FetchRecords());
        state.SetIterationTime(Seconds(Clock::now() - start));
        if (g_FetchedRecords.Count() > 1000000)
            g_FetchedRecords.Clear();
    }
    state.SetItemsProcessed(state.iterations() * n);
    g_FetchedRecords.Clear();
}
BENCHMARK(BM_FetchOneRound)->Arg(1)->Arg(3)->Arg(10)->Arg(30)->UseManualTime();

// A fetch after the GUI thread was held up: a second's backlog at 1 ms
// rounds (1000 rounds of n records).
void BM_FetchBacklog(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        for (int r = 0; r < 1000; ++r)
            QueueRound(n, r * 0.001);
        g_FetchedRecords.Clear();
        const auto start = Clock::now();
        benchmark::DoNotOptimize(FetchRecords());
        state.SetIterationTime(Seconds(Clock::now() - start));
    }
    state.SetItemsProcessed(state.iterations() * n * 1000);
    g_FetchedRecords.Clear();
}
BENCHMARK(BM_FetchBacklog)->Arg(1)->Arg(30)->UseManualTime();

// The acquisition side's wait for g_DataLock (one round of n records per
// hold) while another thread fetches without pause: the time a fetch holds
// the lock, as the thread feels it. Counters in microseconds.
void BM_LockWaitWhileFetching(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    std::atomic<bool> done{false};
    g_FetchedRecords.Clear();
    std::thread gui([&] {
        while (!done.load(std::memory_order_relaxed)) {
            FetchRecords();
            if (g_FetchedRecords.Count() > 1000000)
                g_FetchedRecords.Clear();
        }
    });
    SDataRec rec;
    std::vector<double> waits;
    waits.reserve(1 << 22);
    for (auto _ : state) {
        const auto start = Clock::now();
        g_DataLock.lock();
        const double wait = Seconds(Clock::now() - start);
        for (int k = 0; k < n; ++k)
            g_NewRecords.Append(&rec);
        g_DataLock.unlock();
        if (waits.size() < waits.capacity())
            waits.push_back(wait);
    }
    done = true;
    gui.join();
    g_FetchedRecords.Clear();
    {
        CDataLockGuard lock(g_DataLock);
        g_NewRecords.Clear();
    }
    ReportMicros(state, "wait", std::move(waits));
}
BENCHMARK(BM_LockWaitWhileFetching)->Arg(1)->Arg(30);

// Records per second through the buffers with the real thread in simulation
// mode, its sleeps removed, and the GUI side fetching all the time.
void BM_SimulationThroughput(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    SetFreqs(n);
    g_DemoMode = true;
    SetAcquisitionPacing(EAcquisitionPacing::NoSleep);
    if (!StartAcquisition()) {
        state.SkipWithError("no thread");
        return;
    }
    long moved = 0;
    for (auto _ : state) {
        const int before = g_FetchedRecords.Count();
        FetchRecords();
        moved += g_FetchedRecords.Count() - before;
        if (g_FetchedRecords.Count() > 1000000)
            g_FetchedRecords.Clear();
    }
    StopAcquisition();
    SetAcquisitionPacing(EAcquisitionPacing::Timed);
    g_DemoMode = false;
    g_FetchedRecords.Clear();
    state.SetItemsProcessed(moved);
}
BENCHMARK(BM_SimulationThroughput)->Arg(1)->Arg(3)->Arg(10)->Arg(30)->UseRealTime()->MinTime(0.5);

// The simulated driver library, for the instrument-mode runs.
struct Sim {
    Pfn_pvqsim_reset reset = nullptr;
    Pfn_pvqsim_setManualClock setManualClock = nullptr;
    Pfn_pvqsim_produceScans produceScans = nullptr;
    Pfn_pvqsim_pendingReadings pendingReadings = nullptr;
    bool ok = false;

    static Sim& Get()
    {
        static Sim sim;
        return sim;
    }

private:
    Sim()
    {
        SetPVQDriverPath(OST_DRIVER_PATH);
        if (LoadPVQDriver() != 0)
            return;
        void* h = dlopen(OST_DRIVER_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (!h)
            return;
        reset = reinterpret_cast<Pfn_pvqsim_reset>(dlsym(h, "pvqsim_reset"));
        setManualClock = reinterpret_cast<Pfn_pvqsim_setManualClock>(dlsym(h, "pvqsim_setManualClock"));
        produceScans = reinterpret_cast<Pfn_pvqsim_produceScans>(dlsym(h, "pvqsim_produceScans"));
        pendingReadings = reinterpret_cast<Pfn_pvqsim_pendingReadings>(dlsym(h, "pvqsim_pendingReadings"));
        ok = reset && setManualClock && produceScans && pendingReadings;
    }
};

// A configuration of 1, 12 or 30 measured frequencies.
void ConfigureInstrument(int n)
{
    SetDefaultStdConfig();
    SetDefaultFundamental(g_Fundamentals[1], 20000000);
    SetDefaultFundamental(g_Fundamentals[2], 40000000);
    auto all = [](SPVQFundamental& f, std::uint32_t partner, std::uint32_t order) {
        f.h2 = f.h3 = f.h4 = f.h5 = 1;
        f.intermodFund2 = partner;
        f.intermodSel = order;
    };
    if (n == 1) {
        g_StdConfig.numFunds = 1;
    } else if (n == 12) {
        g_StdConfig.numFunds = 2;
        all(g_Fundamentals[0], 2, 3); // 11
    } else {
        g_StdConfig.numFunds = 3;
        g_Fundamentals[0].freqHz = 150000000;
        all(g_Fundamentals[0], 2, 3); // 11
        all(g_Fundamentals[1], 3, 3); // 11
        all(g_Fundamentals[2], 0, 0);
        g_Fundamentals[2].h5 = 0;
        g_Fundamentals[2].intermodFund2 = 1;
        g_Fundamentals[2].intermodSel = 2; // 1 + 3 + 4 = 8
    }
    BuildFreqList();
}

// Makes every poll of the driver take slowMicros longer (0: as it is).
Pfn_pvq2dll_getStdSingleDataset g_realPoll = nullptr;
std::atomic<int> g_slowMicros{0};

int SlowPoll(int dev, SPVQDatasetHeader* header, SPVQDatasetData* data)
{
    if (const int us = g_slowMicros.load(std::memory_order_relaxed))
        std::this_thread::sleep_for(std::chrono::microseconds(us));
    return g_realPoll(dev, header, data);
}

// Instrument mode: the bench produces scans in the simulated instrument, the
// thread polls it without pause, the GUI side fetches. Args: frequencies,
// extra microseconds per driver poll. The fetch percentiles show that a
// fetch never waits for a driver call, however slow.
void BM_InstrumentThroughput(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    Sim& sim = Sim::Get();
    if (!sim.ok) {
        state.SkipWithError("simulated driver not found");
        return;
    }
    sim.reset();
    sim.setManualClock(1);
    ConfigureInstrument(n);
    if (g_Freqs.Count() != n || pvq2dll_connectTCPIP(0, "10.0.0.1", 100) != PVQ_SUCCESS) {
        state.SkipWithError("instrument set-up failed");
        return;
    }
    if (!g_realPoll)
        g_realPoll = pvqdll::pvq2dll_getStdSingleDataset;
    g_slowMicros = static_cast<int>(state.range(1));
    pvqdll::pvq2dll_getStdSingleDataset = SlowPoll;
    SetAcquisitionPacing(EAcquisitionPacing::NoSleep);
    StartAcquisition();
    long moved = 0;
    std::vector<double> fetches;
    fetches.reserve(1 << 22);
    // With a slow driver the instrument scans every 10 ms (a poll round then
    // spends 30 x 100 us in driver calls); else as fast as the thread drains.
    const bool slow = g_slowMicros > 0;
    auto lastScan = Clock::now();
    for (auto _ : state) {
        if (slow) {
            if (Clock::now() - lastScan >= std::chrono::milliseconds(10)) {
                sim.produceScans(0, 1);
                lastScan = Clock::now();
            }
        } else if (sim.pendingReadings(0) < 4 * n) {
            sim.produceScans(0, 1);
        }
        const int before = g_FetchedRecords.Count();
        const auto start = Clock::now();
        FetchRecords();
        if (fetches.size() < fetches.capacity())
            fetches.push_back(Seconds(Clock::now() - start));
        moved += g_FetchedRecords.Count() - before;
        if (g_FetchedRecords.Count() > 1000000)
            g_FetchedRecords.Clear();
    }
    const int status = g_RunStatus;
    StopAcquisition();
    pvqdll::pvq2dll_getStdSingleDataset = g_realPoll;
    SetAcquisitionPacing(EAcquisitionPacing::Timed);
    pvq2dll_disconnect(0);
    g_FetchedRecords.Clear();
    if (status != PVQ_SUCCESS)
        state.SkipWithError("the run failed");
    state.SetItemsProcessed(moved);
    ReportMicros(state, "fetch", std::move(fetches));
}
BENCHMARK(BM_InstrumentThroughput)
    ->Args({1, 0})
    ->Args({12, 0})
    ->Args({30, 0})
    ->Args({30, 100})
    ->UseRealTime()
    ->MinTime(0.5);

// StopAcquisition while the thread sleeps: simulation at 1000 ms rounds
// (arg 0) and instrument polling at 100 ms (arg 1, 50 ms sleeps).
void BM_StopLatency(benchmark::State& state)
{
    const bool instrument = state.range(0) != 0;
    if (instrument) {
        Sim& sim = Sim::Get();
        if (!sim.ok) {
            state.SkipWithError("simulated driver not found");
            return;
        }
        sim.reset();
        sim.setManualClock(1);
        ConfigureInstrument(1);
        pvq2dll_connectTCPIP(0, "10.0.0.1", 100);
    } else {
        SetFreqs(30);
        g_StdConfig.dataUpdateRate = 1000;
    }
    g_DemoMode = !instrument;
    for (auto _ : state) {
        StartAcquisition();
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // into its sleep
        const auto start = Clock::now();
        StopAcquisition();
        state.SetIterationTime(Seconds(Clock::now() - start));
    }
    g_DemoMode = false;
    if (instrument)
        pvq2dll_disconnect(0);
}
BENCHMARK(BM_StopLatency)->Arg(0)->Arg(1)->UseManualTime()->Iterations(100)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
