// The acquisition thread and the record buffers it shares with the GUI
// thread.
//
// During a run one worker thread (CRunThread) takes the instrument's readings
// from the driver library, or makes synthetic ones in simulation mode, turns
// each into an SDataRec and appends it to g_NewRecords under g_DataLock. On
// every run tick the GUI thread moves them into g_FetchedRecords
// (FetchRecords). Nothing here uses Qt.
//
// Sharing rules:
// - g_DataLock guards g_NewRecords, g_Elapsed and g_DemoPhase (the latter
//   while a thread exists). The thread polls the driver into a local batch
//   and appends the whole batch, with the elapsed time, in one hold of the
//   lock: a fetch sees every round whole or not at all, and never waits for a
//   driver call.
// - g_RunStatus, g_RunUpdateRate, g_DemoMode and g_Acquiring are atomics.
// - A run works on a snapshot taken by the GUI thread in StartAcquisition:
//   the instrument configuration (TakePVQConfigSnapshot) and the
//   configured-frequency list (RunFreqs()). The settings dialog may edit the
//   live values during a run.
// - Every sleep of the thread is interruptible: StopAcquisition returns as
//   soon as the driver call in progress (if any) has returned. It leaves the
//   thread's last records queued, so that a stop loses none of them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "data/DataStore.h"
#include "data/Freqs.h"
#include "instrument/PvqBinding.h"
#include "instrument/PvqConfig.h"

// ---------------------------------------------------------------------------
// Shared values
// ---------------------------------------------------------------------------

// Seconds from the run's first dataset to the latest one (simulation: the
// update interval added per round). Guarded by g_DataLock; FetchRecords
// returns it.
extern double g_Elapsed;

// The run's last driver result code: PVQ_SUCCESS at start and at every run
// start; PVQ_ERR_NOT_LOADED for an instrument run without the library.
// Written by the thread, read by the run tick without the lock. Once the
// thread has met a failure the code stays until the next run start.
extern std::atomic<int> g_RunStatus;

// True while an acquisition thread exists (GUI thread: the control window
// disables its data-set edits meanwhile).
extern std::atomic<bool> g_Acquiring;

// Simulation mode (the About box's check box); false at start. Taken once
// per run, by StartAcquisition.
extern std::atomic<bool> g_DemoMode;

// Phase (radians) of the synthetic signals: 0 at process start and never
// reset, so each simulated run goes on from where the previous one stopped.
// Under g_DataLock while a thread exists.
extern double g_DemoPhase;

// The update interval (ms) the running thread paces itself by: the
// dataUpdateRate of g_StdConfig as last published by the GUI thread
// (StartAcquisition, PublishRunUpdateRate, FetchRecords). Read by the thread
// at the top of every round, so a change takes effect at the next round.
// A value below 1 counts as 100.
extern std::atomic<int> g_RunUpdateRate;

// Copies dataUpdateRate of g_StdConfig into g_RunUpdateRate. GUI thread.
// FetchRecords does it too, so a rate edited during a run reaches the thread
// by the next tick at the latest.
void PublishRunUpdateRate();

// g_RunUpdateRate as the thread uses it: below 1 ms, 100 ms.
int RunUpdateInterval();

// How far the start of the current (or last) run has come. An instrument run
// is Started once the instrument has accepted the configuration and started
// its scan, Failed when a step of that failed (g_RunStatus then holds the
// code, stored before this changes) or the library is missing; a simulated
// run is Started at once. Written by StartAcquisition and the thread.
enum class ERunStart { Pending, Started, Failed };
ERunStart AcquisitionStart();

// The frequency list of the current (or last) run: a copy of g_Freqs taken by
// StartAcquisition. Readings are filed by its order, not by the live list's.
// GUI thread; valid until the next StartAcquisition.
const CFreqs& RunFreqs();

// ---------------------------------------------------------------------------
// The data lock
// ---------------------------------------------------------------------------

void LockData();
void UnlockData();
// Holds g_DataLock for a scope.
using CDataLockGuard = std::lock_guard<std::mutex>;

// ---------------------------------------------------------------------------
// Run interface (GUI thread)
// ---------------------------------------------------------------------------

// Starts a run: g_RunStatus = PVQ_SUCCESS, both buffers cleared, g_Elapsed 0,
// the configuration, the frequency list, the update rate and the simulation
// flag taken as the run's snapshot, and a new thread started into
// g_RunThread. An instrument run without the library sets g_RunStatus to
// PVQ_ERR_NOT_LOADED at once (its thread only waits for the stop). False,
// with no thread, when one exists already or none could be made; true
// otherwise.
bool StartAcquisition();

// Moves every record of g_NewRecords, in order, to the end of
// g_FetchedRecords and returns g_Elapsed as it was with them. The lock is
// held only to take the queued blocks and the time; the records are copied
// after it is released. Also publishes the update rate (PublishRunUpdateRate).
double FetchRecords();

// Ends the run's thread: false when none exists (nothing changes). Else asks
// the thread to stop, waits until it has ended, deletes it and clears
// g_Acquiring; true. Every record the thread delivered stays in the buffers:
// the run's last FetchRecords, which nothing races any more, takes them, and
// ClearRecordBuffers (or the next start) drops what is left.
bool StopAcquisition();

// Empties both record buffers: after a run's last fetch and filing, what the
// GUI side kept of it is done with.
void ClearRecordBuffers();

// ---------------------------------------------------------------------------
// Pacing (tests and benchmarks)
// ---------------------------------------------------------------------------

enum class EAcquisitionPacing {
    Timed,   // interruptible sleeps of the given length (the program)
    Manual,  // each sleep waits until StepAcquisition lets it pass
    NoSleep, // sleeps return at once (benchmarks)
};

// Pacing and start gate for the threads started afterwards. Timed and open
// at start.
void SetAcquisitionPacing(EAcquisitionPacing pacing);
// When set, a new thread waits at its very start, before it reads anything,
// until ReleaseAcquisitionStart or a stop request.
void SetAcquisitionHoldAtStart(bool hold);

// The functions below act on g_RunThread; without a thread they return false
// (or nothing).
// Manual pacing: waits until the thread sits in a sleep that has not been let
// pass, or has ended. True when it sits in a sleep.
bool WaitAcquisitionPaused();
// Manual pacing: lets `sleeps` more sleeps pass, then WaitAcquisitionPaused.
bool StepAcquisition(int sleeps = 1);
// Opens the start gate.
void ReleaseAcquisitionStart();
// Manual pacing: the length (ms) of every sleep the thread has begun.
std::vector<int> AcquisitionSleeps();

// ---------------------------------------------------------------------------
// The thread
// ---------------------------------------------------------------------------

// What one run works on; taken on the GUI thread by StartAcquisition.
struct SRunSnapshot {
    bool demo = false;         // simulation mode
    bool driverLoaded = false; // the library was bound at the start
    SPVQConfigSet config;      // written to the instrument at the start
    std::vector<double> freqsMHz; // the run's frequency list, in MHz
    EAcquisitionPacing pacing = EAcquisitionPacing::Timed;
    bool holdAtStart = false;
};

class CRunThread {
public:
    explicit CRunThread(SRunSnapshot run);
    CRunThread(const CRunThread&) = delete;
    CRunThread& operator=(const CRunThread&) = delete;
    // Asks for the stop and waits.
    ~CRunThread();

    // Starts the thread (throws std::system_error when it cannot).
    void Start();
    // Asks the thread to stop; returns at once.
    void Terminate();
    // Waits until the thread body has returned.
    void WaitFor();
    bool Terminated() const { return stop_.load(std::memory_order_acquire); }

    bool WaitPaused();
    bool Step(int sleeps);
    void ReleaseStart();
    std::vector<int> Sleeps() const;

private:
    void Execute();
    void Simulate();
    void Acquire();
    void ErrorPath(bool stopScan);
    // Sleeps ms by the pacing; false when a stop was requested.
    bool Sleep(int ms);
    void PublishBatch(bool setElapsed, double elapsed);

    SRunSnapshot run_;
    std::vector<SDataRec> batch_; // the round being built, outside the lock
    std::thread thread_;

    std::atomic<bool> stop_{false};
    mutable std::mutex pace_;      // guards what follows; never held with g_DataLock
    std::condition_variable wake_;
    bool released_ = false;        // start gate opened
    bool finished_ = false;        // Execute has returned
    long reached_ = 0;             // sleeps begun
    long granted_ = 0;             // sleeps let pass (manual pacing)
    std::vector<int> sleeps_;      // lengths of the sleeps begun (manual pacing)
};
