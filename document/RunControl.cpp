#include "document/RunControl.h"

#include <exception>
#include <string>

#include "data/DataSets.h"
#include "document/AppNotify.h"
#include "document/Doc.h"
#include "document/Settings.h"
#include "document/SettingsList.h"
#include "document/Trigger.h"
#include "foundation/Messages.h"
#include "instrument/PvqBinding.h"
#include "instrument/PvqConfig.h"
#include "instrument/RunThread.h"
#include "platform/GlobalReset.h"

namespace {

CRunControl g_runControl;

void ResetRunControl() { g_runControl.Reset(); }
const bool g_runControlReset = RegisterGlobalReset(&ResetRunControl);

// One step of a stop: an exception it raises is kept in `raised` (the
// first one only) and the stop goes on.
template <class Step>
void StopStep(std::exception_ptr& raised, Step&& step) noexcept
{
    try {
        step();
    } catch (...) {
        if (!raised)
            raised = std::current_exception();
    }
}

} // namespace

CRunControl& RunControl()
{
    (void)g_runControlReset;
    return g_runControl;
}

// ---------------------------------------------------------------------------
// Status bar texts
// ---------------------------------------------------------------------------

const char* RunStateText(int state)
{
    switch (state) {
    case kRunPaused:
        return "Paused";
    case kRunBelowThreshold:
        return "< Threshold";
    case kRunRunning:
        return "Running";
    default:
        return "Stopped";
    }
}

const char* ConnectionStateText(int state)
{
    switch (state) {
    case kConnecting:
        return "Connecting...";
    case kConnected:
        return "Connected";
    default:
        return "Disconnected";
    }
}

std::uint32_t RunStateColor(int state)
{
    switch (state) {
    case kRunPaused:
        return 0xFFFF00; // cyan
    case kRunBelowThreshold:
        return 0xDCFFDC; // pale green
    case kRunRunning:
        return 0x00FF00; // green
    default:
        return 0x00FFFF; // yellow
    }
}

std::uint32_t ConnectionStateColor(int state)
{
    switch (state) {
    case kConnecting:
        return 0xDCFFDC;
    case kConnected:
        return 0x00FF00;
    default:
        return 0x00FFFF;
    }
}

// ---------------------------------------------------------------------------
// CRunControl
// ---------------------------------------------------------------------------

void CRunControl::Reset()
{
    connectionState = kDisconnected;
    runState = kRunStopped;
    stopReason.clear();
    timerInterval_ = kDefaultRunTimerInterval;
    timerEnabled_ = false;
    stopping_ = false;
    startPending_ = false;
    clearAtStart_ = false;
}

void CRunControl::SetRunState(int state)
{
    runState = state;
    AppNotify().UpdateStatusBar();
}

void CRunControl::SetConnectionState(int state)
{
    g_ConnectState = state;
    connectionState = state;
    AppNotify().UpdateStatusBar();
}

bool CRunControl::ConnectActionChecked() const { return g_ConnectState >= kConnected; }

void CRunControl::ConnectActionExecute()
{
    if (g_ConnectState > kConnecting) {
        if (g_RunningDoc) {
            WarningBox("Disconnect", "PVQ is running. Stop PVQ to disconnect");
            return;
        }
        if (PVQDriverLoaded())
            pvq2dll_disconnect(g_InstrumentIndex); // the result does not matter
        SetConnectionState(kDisconnected);
        return;
    }
    if (!CheckPVQDriverLoaded("Connect"))
        return;
    SetConnectionState(kConnecting);
    int code = 0;
    {
        CWaitCursor wait;
        code = pvq2dll_connectTCPIP(g_InstrumentIndex, g_InstrumentAddress.c_str(), g_ConnectTimeout);
    }
    SetConnectionState(ReportDriverError("Connect", code) ? kConnected : kDisconnected);
}

bool CRunControl::RunActionEnabled() const
{
    return !g_RunningDoc && !stopping_ && (g_StartDoc == 2 || g_ActiveDoc);
}

bool CRunControl::StopActionEnabled() const { return g_RunningDoc && !stopping_; }

void CRunControl::StartRun(bool byUser)
{
    if (g_RunningDoc || stopping_)
        return;
    // A run that is to have a new document never falls back to another one
    // when none could be made.
    CDoc* doc = g_ActiveDoc;
    if (!byUser || g_StartDoc == 2)
        doc = AppNotify().NewDocument();
    if (!doc)
        return;

    // Nothing of the document changes before the acquisition has really
    // started: a start that fails leaves its data as they were.
    if (!StartAcquisition()) {
        WarningBox("Run", "The acquisition could not be started");
        return;
    }
    // StartAcquisition emptied the buffer and took the run's frequency list,
    // which the recording data sets are made from.
    g_FetchedRecords.Clear();
    // A drag whose mouse release got lost must not keep this run's ticks
    // away from the document.
    doc->busy = false;
    g_TriggerState = kTriggerWaiting;
    g_AboveThreshold = false;
    g_RunT0 = 0;

    g_RunningDoc = doc;
    doc->running = true;
    stopReason.clear();
    timerInterval_ = g_UpdateRate > 0 ? g_UpdateRate : kDefaultRunTimerInterval;
    timerEnabled_ = true;
    // The document is prepared once the instrument has accepted the
    // configuration: at once for a simulated run, else at a later tick.
    startPending_ = true;
    clearAtStart_ = byUser && g_StartDoc == 1;
    ConfirmStart();

    if (g_MonitorHide)
        AppNotify().ShowMonitor();
    AppNotify().UpdateMonitorCaption();
    AppNotify().UpdateForActiveWindow();
    SetRunState(kRunPaused);
}

bool CRunControl::ConfirmStart()
{
    if (!startPending_)
        return true;
    CDoc* doc = g_RunningDoc;
    if (!doc || AcquisitionStart() != ERunStart::Started)
        return false;
    startPending_ = false;
    if (clearAtStart_) {
        doc->dataSets->Clear();
        doc->recordingDataSet = nullptr;
    }
    doc->BeginRun();
    return true;
}

void CRunControl::StopRun()
{
    CDoc* doc = g_RunningDoc;
    if (!doc || stopping_)
        return;
    stopping_ = true;
    timerEnabled_ = false;
    // Whatever fails on the way (memory running out above all), the run
    // ends: each step that may raise runs on its own, the stop goes on after
    // it, and the first exception is raised again once the run is over, for
    // the command to report.
    std::exception_ptr raised;
    // A failure the thread met before the stop; the code it leaves after
    // the stop request (the scan's stop) is not the run's.
    const int failure = g_RunStatus.load();
    StopAcquisition();
    // The thread has ended: the readings it delivered since the last tick
    // are taken now, with nothing racing the fetch, and filed by the
    // tick's rules before the document is saved or closed. A start not yet
    // confirmed at a tick has really started when readings came.
    StopStep(raised, [this] {
        FetchRecords();
        if (startPending_ && g_FetchedRecords.Count() > 0)
            ConfirmStart();
    });
    // A run that never really started has left the document as it was: it
    // is neither saved nor closed.
    const bool started = !startPending_;
    startPending_ = false;
    if (started)
        StopStep(raised, [doc] { doc->FileLastRunRecords(); });
    ClearRecordBuffers();

    // The document stays `running` until its automatic save is done: the
    // warning box below runs the event loop, and a running document can be
    // neither closed nor saved by the user meanwhile. A save that runs out
    // of memory is a failed save like any other.
    if (started && g_AutoSaveAtStop)
        StopStep(raised, [doc] {
            const std::string name = MakeAutoSaveFileName(doc);
            std::string reason;
            if (!doc->SaveToFile(name, &reason))
                WarningBox("Save", FileFailureText("Error saving file:", name, reason));
        });
    if (g_RunningDoc != doc)
        doc = nullptr; // it went during the box after all
    if (doc)
        doc->running = false;
    g_RunningDoc = nullptr;

    if (doc) {
        // Only a saved document is closed: one with unsaved changes (no
        // automatic save, or a failed one) stays open, so the run is not
        // lost without a question.
        StopStep(raised, [doc, started] {
            if (started && g_CloseAtStop && !doc->modified)
                AppNotify().CloseDocument(doc);
            else
                doc->RepaintWindows(false);
        });
    }

    // The monitor's side skips both when it is not shown.
    StopStep(raised, [] {
        AppNotify().RefreshMonitor(false);
        if (g_MonitorHide)
            AppNotify().HideMonitor();
    });

    stopping_ = false;
    // A driver error that ended the run, or met it before the user's stop,
    // is shown in the status bar until the next run starts, and goes to the
    // instrument log (no box).
    if (failure != PVQ_SUCCESS)
        stopReason = GetPVQErrorText(failure);
    runState = kRunStopped;
    StopStep(raised, [this, failure] {
        SetRunState(kRunStopped);
        if (failure != PVQ_SUCCESS)
            AppNotify().AddInstrumentLogLine(stopReason);
    });
    if (raised)
        std::rethrow_exception(raised);
}

void CRunControl::PollRun()
{
    if (CDoc* doc = g_RunningDoc)
        doc->ProcessNewData(); // may stop the run and close the document
    AppNotify().RefreshMonitor(false);
}

void CRunControl::RunTimerTick()
{
    if (stopping_)
        return;
    if (g_RunningDoc)
        PollRun();
    else
        timerEnabled_ = false;
}
