// The trigger values of the run in progress (or of the last one). One run
// at a time, so they are process-wide. The run tick (CDoc::ProcessNewData)
// writes them; run control sets the start of a run; the monitor reads
// g_TriggerState. GUI thread only.
#pragma once

// Trigger states.
enum : int {
    kTriggerNone = -1,     // no run since the program started
    kTriggerWaiting = 0,   // waiting for the signal to rise above a threshold
    kTriggerRecording = 1, // filing readings into the recording data set
};

extern int g_TriggerState;     // kTriggerNone at start
extern bool g_AboveThreshold;  // the latest test found the signal above a threshold
extern bool g_TriggerArmed;    // a trigger has fired in this run, or no threshold is enabled
extern double g_RunT0;         // run seconds the recording's times count from
extern double g_BelowSince;    // run seconds at which the signal last fell below every threshold

// Whether one reading is above an enabled threshold (strictly): v above
// thr_V, i above thr_I, or v*i*cos(phase) above thr_P. False when no
// threshold is enabled.
struct SDataRec;
bool AboveThreshold(const SDataRec& rec);
// True when at least one of the three thresholds is enabled.
bool AnyThresholdEnabled();
// The fundamental whose readings the trigger tests ("fund"; 0 for every
// fundamental), checked against the fundamentals of the run itself, as its
// recording data set `set` holds them (copies of the run's frequency list
// taken at its start), not against the live plan, which the settings dialog
// may change during the run: a "fund" the run does not have means 0.
class CDataSet;
int RunTriggerFund(const CDataSet& set);
