// The run operations of a document: the recording data set and the run
// tick, which takes the readings the acquisition thread buffered, decides
// whether the signal is above the trigger thresholds, files the readings
// into the recording data set by position with their times re-based, lets
// the windows follow the time, and stops, restarts or pauses the run when a
// stop condition is met.
//
// Filing by position: buffered record k (counted from the first record in
// g_FetchedRecords) belongs to series k mod n of the recording data set, n
// being its number of series. The instrument delivers whole scans in the
// order of the run's frequency list and the buffer is only ever shortened
// by whole scans, so the rule files every reading under its frequency.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Freqs.h"
#include "document/AppNotify.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/RunControl.h"
#include "document/Settings.h"
#include "document/Trigger.h"
#include "document/Wins.h"
#include "foundation/Messages.h"
#include "instrument/PvqBinding.h"
#include "instrument/PvqConfig.h"
#include "instrument/RunThread.h"
#include "platform/GlobalReset.h"

int g_TriggerState = kTriggerNone;
bool g_AboveThreshold = false;
bool g_TriggerArmed = false;
double g_RunT0 = 0;
double g_BelowSince = 0;

namespace {

// The recording data set, once its recording has ended, keeps no room for
// records that will not come (a run with frequent triggers makes many
// short data sets).
void ReleaseRecordingRoom(CDoc& doc)
{
    CDataSet* set = doc.recordingDataSet;
    if (!set || doc.dataSets->IndexOf(set) < 0)
        return;
    for (const auto& data : set->items)
        data->ReleaseUnusedRoom();
}

void ResetTrigger()
{
    g_TriggerState = kTriggerNone;
    g_AboveThreshold = false;
    g_TriggerArmed = false;
    g_RunT0 = 0;
    g_BelowSince = 0;
}
const bool g_triggerReset = RegisterGlobalReset(&ResetTrigger);

// Calls fn(record, position) for every buffered record in order, position
// being the record's series under the position rule (0 when n is 0). fn
// returns false to end the walk; the result is whether it was ended.
template <typename Fn>
bool WalkBuffer(CData& buffer, int n, Fn fn)
{
    int remaining = buffer.Count();
    int position = 0;
    for (int b = 0; remaining > 0 && b < buffer.BlockCount(); ++b) {
        SDataRec* records = buffer.GetBlockRecords(b);
        if (!records)
            break;
        const int count = std::min(remaining, kDataBlockSize);
        for (int k = 0; k < count; ++k) {
            if (!fn(records[k], position))
                return true;
            if (n > 0 && ++position == n)
                position = 0;
        }
        remaining -= count;
    }
    return false;
}

// While waiting for a trigger: drops the whole scans at the front of the
// buffer whose readings all lie before `before` (they can never be filed:
// the recording will count from `before` or later), keeping at least the
// latest whole scan for the monitor. Only whole scans of n records go, so
// the positions of the others stay as they were.
void DropStaleScans(CData& buffer, int n, double before)
{
    const int count = buffer.Count();
    if (n <= 0 || count < 2 * n)
        return;
    int firstCurrent = count;
    int index = 0;
    WalkBuffer(buffer, 0, [&](const SDataRec& rec, int) {
        if (rec.t >= before) {
            firstCurrent = index;
            return false;
        }
        ++index;
        return true;
    });
    const int lastScan = (count / n - 1) * n;
    const int keepFrom = std::min(firstCurrent / n * n, lastScan);
    if (keepFrom <= 0)
        return;
    std::vector<SDataRec> kept;
    kept.reserve(static_cast<std::size_t>(count - keepFrom));
    for (int k = keepFrom; k < count; ++k)
        kept.push_back(*buffer.GetRecord(k));
    buffer.Clear();
    for (const SDataRec& rec : kept)
        buffer.Append(&rec);
}

} // namespace

int RunTriggerFund(const CDataSet& set)
{
    // The run's fundamentals are numbered 1..count in its frequency list.
    int count = 0;
    for (int s = 0; s < set.Count(); ++s)
        if (const CFreq* freq = set.Get(s)->freq.get())
            count = std::max(count, freq->id);
    return (g_TriggerFund >= 1 && g_TriggerFund <= count) ? g_TriggerFund : 0;
}

bool AnyThresholdEnabled() { return g_ThrVUse || g_ThrIUse || g_ThrPUse; }

bool AboveThreshold(const SDataRec& rec)
{
    if (g_ThrVUse && rec.v > g_ThrV)
        return true;
    if (g_ThrIUse && rec.i > g_ThrI)
        return true;
    if (g_ThrPUse && rec.v * rec.i * std::cos(rec.phase * std::numbers::pi / 180) > g_ThrP)
        return true;
    return false;
}

void CDoc::BeginRun()
{
    (void)g_triggerReset;
    NewRunDataSet();
    g_TriggerArmed = false;
}

void CDoc::NewRunDataSet()
{
    ReleaseRecordingRoom(*this);
    dataSets->SelectAll(false);
    CDataSet* set = dataSets->Add();
    set->id = dataSets->NewId();
    set->name = NowText();
    set->selected = true;
    recordingDataSet = set;
    // During a run the readings come in the order of the run's own list,
    // whatever the settings dialog does to the configured one meanwhile.
    const CFreqs& plan = running ? RunFreqs() : g_Freqs;
    for (int k = 0; k < plan.Count(); ++k)
        set->Add()->freq->Assign(plan.Get(k));

    UpdateCaptions();
    RepaintWindows(false);
    UpdateFreqs();
    AppNotify().UpdateDataPage();
}

namespace {

// The stop condition a filing found met.
enum class ERunEnd { None, MaxTime, Stop };

// Everything of a run tick after the guards: takes the records the thread
// buffered, tests the trigger, files the readings when recording, lets the
// windows follow, and tests the stop conditions and then the pause. A met
// stop condition is returned (the pause is not tested then), not acted on.
ERunEnd FileNewRecords(CDoc& doc)
{
    const double now = FetchRecords();
    CData& buffer = g_FetchedRecords;
    if (buffer.Count() == 0)
        return ERunEnd::None;

    // The recording data set, unless it has gone from the document.
    CDataSet*& recording = doc.recordingDataSet;
    if (recording && doc.dataSets->IndexOf(recording) < 0)
        recording = nullptr;
    int n = recording ? recording->Count() : 0;

    // Trigger test.
    bool triggered = false;
    if (!AnyThresholdEnabled()) {
        triggered = true;
        g_TriggerArmed = true;
    } else if (n == 0) {
        triggered = true;
    } else {
        const int fund = RunTriggerFund(*recording);
        std::vector<char> tested(static_cast<std::size_t>(n));
        bool anyTested = false;
        for (int s = 0; s < n; ++s) {
            const CFreq* freq = recording->Get(s)->freq.get();
            const int id = freq ? freq->id : 0;
            tested[static_cast<std::size_t>(s)] = id > 0 && (fund == 0 || id == fund);
            anyTested = anyTested || tested[static_cast<std::size_t>(s)];
        }
        if (anyTested)
            triggered = WalkBuffer(buffer, n, [&](const SDataRec& rec, int position) {
                return !(tested[static_cast<std::size_t>(position)] && AboveThreshold(rec));
            });
    }

    // State update.
    if (g_TriggerState != kTriggerRecording) {
        if (triggered) {
            g_TriggerState = kTriggerRecording;
            doc.NewRunDataSet();
            n = recording->Count();
            g_AboveThreshold = true;
            g_TriggerArmed = true;
            RunControl().SetRunState(kRunRunning);
        } else {
            g_RunT0 = now;
            DropStaleScans(buffer, n, now);
        }
    } else if (triggered) {
        g_AboveThreshold = true;
        RunControl().SetRunState(kRunRunning);
    } else {
        if (g_AboveThreshold)
            g_BelowSince = now;
        g_AboveThreshold = false;
        RunControl().SetRunState(kRunBelowThreshold);
    }

    if (g_TriggerState == kTriggerRecording) {
        std::vector<CData*> series;
        series.reserve(static_cast<std::size_t>(n));
        for (int s = 0; s < n; ++s)
            series.push_back(recording->Get(s));
        const double t0 = g_RunT0;
        WalkBuffer(buffer, n, [&](SDataRec& rec, int position) {
            rec.t -= t0;
            if (n > 0 && rec.t >= 0)
                series[static_cast<std::size_t>(position)]->Append(&rec);
            return true;
        });
        doc.SetModified();
        buffer.Clear();

        const double tNow = now - g_RunT0;
        for (int k = 0; k < doc.wins->Count(); ++k) {
            const CWin* win = doc.wins->Get(k);
            IDocWindow* form = win->form;
            if (!form)
                continue;
            if (win->kind == kWinRun)
                form->FollowRun(tNow);
            if ((win->kind == kWinRun || win->kind == kWinSmith) && !form->IsDragging())
                form->Repaint(false);
        }
    }

    // Maximum run time, counted from the run's first reading. 0 or less
    // means none.
    if (g_MaxTimeUse && g_MaxTime > 0 && g_MaxTime <= now)
        return ERunEnd::MaxTime;

    if (g_TriggerArmed) {
        if (g_StopUse && !g_AboveThreshold && g_BelowSince + g_Stop <= now)
            return ERunEnd::Stop;
        if (g_TriggerState == kTriggerRecording && g_PauseUse && !g_AboveThreshold &&
            g_BelowSince + g_Pause <= now) {
            g_TriggerState = kTriggerWaiting;
            RunControl().SetRunState(kRunPaused);
        }
    }
    return ERunEnd::None;
}

} // namespace

void CDoc::ProcessNewData()
{
    if (!running || busy)
        return;
    busy = true;

    // A driver error ends the run; the stop files what the thread delivered
    // before it and reports the error.
    if (g_RunStatus.load() != PVQ_SUCCESS) {
        busy = false;
        RunControl().StopRun(); // may close this document
        return;
    }

    // Until the instrument has accepted the run's configuration the
    // document is not touched.
    if (!RunControl().ConfirmStart()) {
        busy = false;
        return;
    }

    const ERunEnd end = FileNewRecords(*this);
    busy = false;
    if (end == ERunEnd::None)
        return;
    RunControl().StopRun(); // may close this document
    if (end == ERunEnd::MaxTime ? g_MaxTimeStart : g_StopStart)
        RunControl().StartRun(false);
}

void CDoc::FileLastRunRecords()
{
    // The tick's filing without its guards: a drag in progress does not keep
    // the last readings out, nothing comes after them. A stop condition they
    // meet changes nothing: the run is ending already, and a restart is only
    // for a stop the run itself made.
    FileNewRecords(*this);
    ReleaseRecordingRoom(*this);
}
