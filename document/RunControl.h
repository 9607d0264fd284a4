// Run control: connecting and disconnecting the instrument, starting and
// stopping acquisition runs, and the run timer that drives the running
// document. The main window's Connect, Run and Stop commands and its run
// timer are thin shells around CRunControl: on every action update they
// read the enabled and checked states, their handlers call the Execute
// functions, and the timer takes its interval and enabled state from
// RunTimerInterval and RunTimerEnabled and calls RunTimerTick on each
// timeout. Everything that reaches the main window (a new document, closing
// one, the monitor, the control window, the status bar, the instrument log)
// goes through IAppNotify, so run control works without a GUI.
//
// A run is active exactly while g_RunningDoc is set (StartRun sets it,
// StopRun clears it). GUI thread only.
#pragma once

#include <cstdint>
#include <string>

class CDoc;

// Run states (runState), as the status bar shows them.
enum : int {
    kRunStopped = -1,        // "Stopped" (also any other value)
    kRunPaused = 0,          // "Paused": started, or paused, waiting for a trigger
    kRunBelowThreshold = 1,  // "< Threshold": recording, the signal below every threshold
    kRunRunning = 2,         // "Running"
};

// Connection states (connectionState, g_ConnectState).
enum : int {
    kDisconnected = -1,  // "Disconnected" (also any other value)
    kConnecting = 0,     // "Connecting..."
    kConnected = 1,      // "Connected"
};

// Status bar texts and panel colours (0x00BBGGRR) of the two states.
const char* RunStateText(int state);
const char* ConnectionStateText(int state);
std::uint32_t RunStateColor(int state);
std::uint32_t ConnectionStateColor(int state);

// The run timer's interval when the "update_rate" setting is 0 or less.
inline constexpr int kDefaultRunTimerInterval = 100;

class CRunControl {
public:
    // ---- Connect ------------------------------------------------------------
    // Always enabled; shown down while connected.
    bool ConnectActionEnabled() const { return true; }
    bool ConnectActionChecked() const;
    // Connected: disconnects, unless a run is active (then only the warning
    // "PVQ is running. Stop PVQ to disconnect" under "Disconnect").
    // Otherwise connects: "Connecting..." while the library tries, then
    // "Connected", or "Disconnected" after the library's error under
    // "Connect". Without the library loaded only a warning.
    void ConnectActionExecute();

    // ---- Run and Stop -----------------------------------------------------
    // Enabled when no run is active and there is an active document, or a
    // run makes its own ("start_doc" 2).
    bool RunActionEnabled() const;
    void RunActionExecute() { StartRun(true); }
    bool StopActionEnabled() const;
    void StopActionExecute() { StopRun(); }

    // Starts a run. byUser false (an automatic restart) or "start_doc" 2:
    // into a new document (IAppNotify::NewDocument). Then, with an active
    // document and no run active, the acquisition is started; when it
    // cannot start, a warning and nothing else (the state stays "Stopped").
    // Otherwise the document becomes g_RunningDoc, the timer starts, the
    // trigger waits, the monitor is shown when it is to be hidden after the
    // run, and the state is "Paused". The document itself is left alone
    // until the run has really started (ConfirmStart): a start that fails
    // (the instrument refuses the configuration or the scan) changes none
    // of its data sets, names or modified flag.
    void StartRun(bool byUser);
    // Prepares the running document once the acquisition has really started
    // (at once for a simulated run, else when the instrument has accepted
    // the configuration and started scanning): the user's start with
    // "start_doc" 1 deletes its data sets, and it opens its recording data
    // set. True when that is done (or was done before); false while the
    // start is pending or after it failed. The run tick calls it.
    bool ConfirmStart();
    // Stops the active run: the timer off, the acquisition thread ended.
    // When the run had really started: the readings the thread delivered
    // since the last tick filed as a tick files them (trigger and pause
    // included; a stop condition they meet neither stops again nor
    // restarts), then the document saved under its automatic name when
    // asked ("Save" warning when that fails), and closed when asked and it
    // has no unsaved changes (with automatic saving off or failed it stays
    // open), else its windows repainted. g_RunningDoc cleared, the monitor
    // refreshed and, when it is to be hidden after a run, hidden; the state
    // "Stopped"; a driver error the run had met goes to the instrument log
    // and, as stopReason, to the status bar. Nothing when no run is active.
    // A step that raises (out of memory) does not hold up the others: the
    // run ends all the same, and the first exception is raised again at the
    // end. A failed automatic save, out of memory included, is only the
    // "Save" warning.
    void StopRun();
    // One run tick: the running document's ProcessNewData, then the
    // monitor's refresh. The document may be gone afterwards.
    void PollRun();

    // ---- the run timer -------------------------------------------------------
    // Interval in ms, taken from "update_rate" at each start (100 when that
    // is 0 or less).
    int RunTimerInterval() const { return timerInterval_; }
    // On only while a run is active.
    bool RunTimerEnabled() const { return timerEnabled_; }
    // The timer's timeout: PollRun while a run is active, else the timer is
    // switched off.
    void RunTimerTick();

    // ---- the states the status bar draws --------------------------------------
    // Each writes the value and redraws the status bar.
    void SetRunState(int state);
    // Writes g_ConnectState and its copy connectionState.
    void SetConnectionState(int state);

    // Status bar values (see the state enums).
    int connectionState = kDisconnected;
    int runState = kRunStopped;
    // Why the last run stopped when a driver error ended it: the library's
    // text for the code; empty otherwise. Kept until the next run starts.
    std::string stopReason;

    // Back to the start values (no run, timer off).
    void Reset();

private:
    int timerInterval_ = kDefaultRunTimerInterval;
    bool timerEnabled_ = false;
    // The run was started but the document is not yet prepared for it
    // (ConfirmStart); with clearAtStart_ its data sets go then.
    bool startPending_ = false;
    bool clearAtStart_ = false;
    // StopRun is under way (it may show a message box, during which the
    // event loop runs the commands and the timer).
    bool stopping_ = false;
};

// The process-wide run control (the main window's).
CRunControl& RunControl();
