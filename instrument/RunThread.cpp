#include "instrument/RunThread.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>
#include <utility>

#include "platform/GlobalReset.h"

double g_Elapsed = 0;
std::atomic<int> g_RunStatus{PVQ_SUCCESS};
std::atomic<bool> g_Acquiring{false};
std::atomic<bool> g_DemoMode{false};
double g_DemoPhase = 0;
std::atomic<int> g_RunUpdateRate{100};

namespace {
std::atomic<ERunStart> g_runStart{ERunStart::Pending};
}

namespace {

constexpr int kDefaultInterval = 100;  // ms, for an interval below 1 ms
constexpr int kErrorWaitInterval = 100; // ms, the error path's pace
// Readings of one poll round after which its whole scans are handed over
// before the round ends.
constexpr std::size_t kRoundFlushAt = 4096;

// The thread of the current run; g_RunThread points at it. Owned here so that
// a stop always finds the thread it has to wait for.
std::unique_ptr<CRunThread> g_ownedThread;
CFreqs g_runFreqs;
// The records of the latest fetch, GUI thread only (see FetchRecords).
CData g_takenRecords;
EAcquisitionPacing g_pacing = EAcquisitionPacing::Timed;
bool g_holdAtStart = false;

void ClearQueue()
{
    CDataLockGuard lock(g_DataLock);
    g_NewRecords.Clear();
    g_Elapsed = 0;
}

void ResetAcquisition()
{
    // A thread left by an aborted test is stopped before anything it uses
    // changes.
    if (g_ownedThread) {
        g_ownedThread->Terminate();
        g_ownedThread->WaitFor();
        g_ownedThread.reset();
    }
    g_RunThread = nullptr;
    ClearQueue();
    g_RunStatus = PVQ_SUCCESS;
    g_runStart = ERunStart::Pending;
    g_Acquiring = false;
    g_DemoMode = false;
    g_DemoPhase = 0;
    g_RunUpdateRate = kDefaultInterval;
    g_runFreqs.Clear();
    g_pacing = EAcquisitionPacing::Timed;
    g_holdAtStart = false;
}

const bool g_registered = RegisterGlobalReset(ResetAcquisition);

CRunThread* CurrentThread() { return g_ownedThread.get(); }

} // namespace

// ---------------------------------------------------------------------------
// Shared values
// ---------------------------------------------------------------------------

void PublishRunUpdateRate()
{
    // A stored value above INT_MAX turns negative here and counts as "below 1".
    g_RunUpdateRate.store(static_cast<int>(g_StdConfig.dataUpdateRate), std::memory_order_relaxed);
}

int RunUpdateInterval()
{
    const int rate = g_RunUpdateRate.load(std::memory_order_relaxed);
    return rate < 1 ? kDefaultInterval : rate;
}

ERunStart AcquisitionStart() { return g_runStart.load(); }

const CFreqs& RunFreqs() { return g_runFreqs; }

void LockData() { g_DataLock.lock(); }
void UnlockData() { g_DataLock.unlock(); }

// ---------------------------------------------------------------------------
// Run interface
// ---------------------------------------------------------------------------

bool StartAcquisition()
{
    (void)g_registered;
    if (g_ownedThread)
        return false; // one run at a time: the running thread is left alone

    g_RunStatus = PVQ_SUCCESS;
    ClearQueue();
    g_FetchedRecords.Clear();
    g_Acquiring = false;

    SRunSnapshot run;
    run.demo = g_DemoMode.load();
    run.driverLoaded = PVQDriverLoaded();
    run.config = TakePVQConfigSnapshot();
    g_runFreqs.Assign(g_Freqs);
    run.freqsMHz.reserve(static_cast<std::size_t>(g_runFreqs.Count()));
    for (const auto& freq : g_runFreqs.items)
        run.freqsMHz.push_back(freq->f * 1e-6);
    run.pacing = g_pacing;
    run.holdAtStart = g_holdAtStart;
    PublishRunUpdateRate();
    if (!run.demo && !run.driverLoaded)
        g_RunStatus = PVQ_ERR_NOT_LOADED;
    g_runStart = run.demo ? ERunStart::Started : run.driverLoaded ? ERunStart::Pending : ERunStart::Failed;

    auto thread = std::make_unique<CRunThread>(std::move(run));
    try {
        thread->Start();
    } catch (const std::system_error&) {
        return false;
    }
    g_ownedThread = std::move(thread);
    g_RunThread = g_ownedThread.get();
    g_Acquiring = true;
    return true;
}

double FetchRecords()
{
    PublishRunUpdateRate();
    // Take the queued records whole: the lock is held for a few pointer
    // moves, whatever the number of records. The queue gets the emptied
    // blocks of the last fetch in exchange, so that in a steady run neither
    // side allocates or frees record blocks.
    double elapsed = 0;
    {
        CDataLockGuard lock(g_DataLock);
        g_takenRecords.SwapRecords(g_NewRecords);
        elapsed = g_Elapsed;
    }
    int count = g_takenRecords.Count();
    for (int b = 0; count > 0; ++b) {
        const SDataRec* records = g_takenRecords.GetBlockRecords(b);
        const int n = std::min(count, kDataBlockSize);
        for (int k = 0; k < n; ++k)
            g_FetchedRecords.Append(&records[k]);
        count -= n;
    }
    g_takenRecords.Clear();
    return elapsed;
}

bool StopAcquisition()
{
    if (!g_ownedThread)
        return false;
    g_ownedThread->Terminate();
    g_ownedThread->WaitFor();
    g_ownedThread.reset();
    g_RunThread = nullptr;
    g_Acquiring = false;
    return true;
}

void ClearRecordBuffers()
{
    ClearQueue();
    g_FetchedRecords.Clear();
}

// ---------------------------------------------------------------------------
// Pacing
// ---------------------------------------------------------------------------

void SetAcquisitionPacing(EAcquisitionPacing pacing) { g_pacing = pacing; }
void SetAcquisitionHoldAtStart(bool hold) { g_holdAtStart = hold; }

bool WaitAcquisitionPaused()
{
    CRunThread* thread = CurrentThread();
    return thread && thread->WaitPaused();
}

bool StepAcquisition(int sleeps)
{
    CRunThread* thread = CurrentThread();
    return thread && thread->Step(sleeps);
}

void ReleaseAcquisitionStart()
{
    if (CRunThread* thread = CurrentThread())
        thread->ReleaseStart();
}

std::vector<int> AcquisitionSleeps()
{
    const CRunThread* thread = CurrentThread();
    return thread ? thread->Sleeps() : std::vector<int>();
}

// ---------------------------------------------------------------------------
// CRunThread
// ---------------------------------------------------------------------------

CRunThread::CRunThread(SRunSnapshot run) : run_(std::move(run))
{
    batch_.reserve(run_.freqsMHz.size() + 64);
}

CRunThread::~CRunThread()
{
    Terminate();
    WaitFor();
}

void CRunThread::Start() { thread_ = std::thread([this] { Execute(); }); }

void CRunThread::Terminate()
{
    {
        std::lock_guard lock(pace_);
        stop_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
}

void CRunThread::WaitFor()
{
    if (thread_.joinable())
        thread_.join();
}

bool CRunThread::WaitPaused()
{
    std::unique_lock lock(pace_);
    // The bound only keeps a broken test from hanging the suite.
    wake_.wait_for(lock, std::chrono::seconds(60), [this] { return finished_ || reached_ > granted_; });
    return !finished_ && reached_ > granted_;
}

bool CRunThread::Step(int sleeps)
{
    {
        std::lock_guard lock(pace_);
        granted_ += sleeps;
    }
    wake_.notify_all();
    return WaitPaused();
}

void CRunThread::ReleaseStart()
{
    {
        std::lock_guard lock(pace_);
        released_ = true;
    }
    wake_.notify_all();
}

std::vector<int> CRunThread::Sleeps() const
{
    std::lock_guard lock(pace_);
    return sleeps_;
}

bool CRunThread::Sleep(int ms)
{
    std::unique_lock lock(pace_);
    switch (run_.pacing) {
    case EAcquisitionPacing::Timed:
        wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return Terminated(); });
        break;
    case EAcquisitionPacing::Manual: {
        const long mine = ++reached_;
        sleeps_.push_back(ms);
        wake_.notify_all();
        wake_.wait(lock, [this, mine] { return Terminated() || granted_ >= mine; });
        break;
    }
    case EAcquisitionPacing::NoSleep:
        break;
    }
    return !Terminated();
}

void CRunThread::Execute()
{
    if (run_.holdAtStart) {
        std::unique_lock lock(pace_);
        wake_.wait(lock, [this] { return released_ || Terminated(); });
    }

    if (run_.demo)
        Simulate();
    else
        Acquire();

    {
        std::lock_guard lock(pace_);
        finished_ = true;
    }
    wake_.notify_all();
}

void CRunThread::PublishBatch(bool setElapsed, double elapsed)
{
    if (batch_.empty() && !setElapsed)
        return;
    CDataLockGuard lock(g_DataLock);
    for (const SDataRec& rec : batch_)
        g_NewRecords.Append(&rec);
    if (setElapsed)
        g_Elapsed = elapsed;
}

// Synthetic readings: one batch per round for every frequency of the run, all
// with the round's time; v and i are on only while 2 < t mod 10 < 9.
void CRunThread::Simulate()
{
    g_RunStatus = PVQ_SUCCESS;
    // The thread is the only writer of both while it runs; their shared
    // copies are updated under the lock.
    double elapsed = 0;
    double demoPhase = 0;
    {
        CDataLockGuard lock(g_DataLock);
        g_Elapsed = 0;
        demoPhase = g_DemoPhase;
    }
    while (!Terminated()) {
        const int rate = RunUpdateInterval();
        if (elapsed > 0) {
            const double ph = demoPhase;
            const double x = std::fmod(elapsed, 10.0);
            const bool burst = 2 < x && x < 9;
            SDataRec rec;
            rec.t = elapsed;
            rec.v = burst ? 5 * std::sin(ph) + 10 : 0;
            rec.i = burst ? 0.5 * std::cos(0.72 * ph) + 1 : 0;
            rec.phase = 60 * std::sin(0.47 * ph + 0.3) + 30;
            rec.status = 0;
            batch_.clear();
            for (const double mhz : run_.freqsMHz) {
                rec.f = mhz;
                batch_.push_back(rec);
            }
            demoPhase = ph + rate * 0.002;
            CDataLockGuard lock(g_DataLock);
            for (const SDataRec& r : batch_)
                g_NewRecords.Append(&r);
            g_DemoPhase = demoPhase;
        }
        if (!Sleep(rate))
            break;
        elapsed += rate * 0.001;
        CDataLockGuard lock(g_DataLock);
        g_Elapsed = elapsed;
    }
}

// Readings from the instrument: drain what waits from before the run, write
// the configuration, start the scan, then poll every half interval until the
// stop, and stop the scan.
void CRunThread::Acquire()
{
    if (!run_.driverLoaded) {
        g_RunStatus = PVQ_ERR_NOT_LOADED; // StartAcquisition has set it already
        ErrorPath(false);
        return;
    }
    const int dev = run_.config.instrumentIndex;
    SPVQDatasetHeader header{};
    SPVQDatasetData data{};

    while (!Terminated()) {
        const int r = pvq2dll_getStdSingleDataset(dev, &header, &data);
        if (r != PVQ_SUCCESS || header.count == 0)
            break;
    }

    int r = WritePVQConfig(run_.config);
    g_RunStatus = r;
    if (r != PVQ_SUCCESS) {
        g_runStart = ERunStart::Failed;
        ErrorPath(true);
        return;
    }
    r = pvq2dll_startScan(dev);
    g_RunStatus = r;
    if (r != PVQ_SUCCESS) {
        g_runStart = ERunStart::Failed;
        ErrorPath(true);
        return;
    }
    g_runStart = ERunStart::Started;

    const std::size_t scan = std::max<std::size_t>(1, run_.freqsMHz.size()); // readings per scan
    bool haveOrigin = false; // the run's first dataset not yet seen
    double origin = 0;
    double elapsed = 0;
    while (!Terminated()) {
        batch_.clear();
        bool got = false;
        for (;;) {
            r = pvq2dll_getStdSingleDataset(dev, &header, &data);
            if (r != PVQ_SUCCESS || header.count == 0)
                break;
            const double s = PVQStampToSeconds(header.date, header.time, header.microseconds);
            if (!haveOrigin) {
                origin = s;
                haveOrigin = true;
            }
            elapsed = s - origin;
            SDataRec rec;
            rec.t = elapsed;
            rec.v = data.v;
            rec.i = data.i;
            rec.phase = data.phase;
            rec.f = data.freqHz * 1e-6;
            rec.status = header.status;
            batch_.push_back(rec);
            got = true;
            if (Terminated())
                break;
            // A driver slower than the instrument would make the round
            // endless: a long round hands over its whole scans as it goes.
            if (batch_.size() >= kRoundFlushAt && batch_.size() % scan == 0) {
                PublishBatch(true, elapsed);
                batch_.clear();
            }
        }
        if (r == PVQ_NO_DATA)
            r = PVQ_SUCCESS;
        // The code goes out before the batch, so a tick that fetches records
        // of a failed round has seen the failure first or sees it next.
        g_RunStatus = r;
        PublishBatch(got, elapsed);
        if (r != PVQ_SUCCESS) {
            // A failed poll ends the polling: the code stays for the run tick,
            // which stops the run, instead of being overwritten by the next
            // round's success.
            ErrorPath(true);
            return;
        }
        if (!Sleep(std::max(1, RunUpdateInterval() / 2)))
            break;
    }
    g_RunStatus = pvq2dll_stopScan(dev);
}

// After a failure: the scan is stopped (its result dropped; g_RunStatus keeps
// the failure), then the thread only waits for its stop request.
void CRunThread::ErrorPath(bool stopScan)
{
    if (stopScan)
        pvq2dll_stopScan(run_.config.instrumentIndex);
    while (Sleep(kErrorWaitInterval)) {
    }
}
