// The run tick of a document, fed with readings of our own: the threshold
// test, filing by position with re-based times, what a long wait keeps in
// the buffer, windows following the run, and the ticks that must leave the
// document alone. The acquisition thread of these runs exists but is held
// at its start, so the only readings are the ones a test queues.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/ScratchDir.h"
#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Freqs.h"
#include "document/Doc.h"
#include "document/RunControl.h"
#include "document/Settings.h"
#include "document/Trigger.h"
#include "document/Wins.h"
#include "instrument/PvqBinding.h"
#include "instrument/PvqConfig.h"
#include "instrument/RunThread.h"

#include "RunFixture.h"

namespace {

// Scans of three: the fundamental 13.56 MHz (1), its second harmonic (0),
// the fundamental 2 MHz (2).
constexpr int kScan = 3;

void ConfigureFreqs()
{
    g_StdConfig.numFunds = 2;
    g_Freqs.Clear();
    g_Freqs.Add(1, 13560000, 1, 0, 0);
    g_Freqs.Add(0, 13560000, 2, 0, 0);
    g_Freqs.Add(2, 2000000, 1, 0, 0);
}

class TriggerTest : public RunFixture<> {
protected:
    void SetUp() override
    {
        ResetSettings();
        ConfigureFreqs();
        g_DemoMode = true;
        SetAcquisitionPacing(EAcquisitionPacing::Manual);
        SetAcquisitionHoldAtStart(true); // the thread makes no readings
    }
    CDoc* Start()
    {
        CDoc* doc = main.FileNew();
        RunControl().StartRun(true);
        EXPECT_EQ(g_RunningDoc, doc);
        return doc;
    }

    // One reading per position of `v` (a whole scan unless shorter), with
    // i = the position, so that a filed reading tells where it came from.
    static void Queue(double t, const std::vector<double>& v, int firstPosition = 0)
    {
        CDataLockGuard lock(g_DataLock);
        for (std::size_t k = 0; k < v.size(); ++k) {
            SDataRec rec;
            rec.t = t;
            rec.v = v[k];
            rec.i = static_cast<double>(firstPosition + static_cast<int>(k));
            g_NewRecords.Append(&rec);
        }
        g_Elapsed = t;
    }
    static void QueueScan(double t, double v) { Queue(t, std::vector<double>(kScan, v)); }
    static void Tick() { RunControl().RunTimerTick(); }

    static std::vector<double> Times(const CData* series)
    {
        std::vector<double> times;
        for (int k = 0; k < series->Count(); ++k)
            times.push_back(series->GetRecord(k)->t);
        return times;
    }
};

} // namespace

TEST(TriggerThreshold, EachEnabledThresholdIsStrict)
{
    struct Case {
        const char* name;
        bool useV, useI, useP;
        double v, i, phase;
        bool above;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Case cases[] = {
        {"none enabled", false, false, false, 100, 100, 0, false},
        {"V above", true, false, false, 5.01, 0, 0, true},
        {"V equal", true, false, false, 5, 0, 0, false},
        {"V NaN", true, false, false, nan, 0, 0, false},
        {"I above, V below", true, true, false, 1, 0.6, 0, true},
        {"I equal", false, true, false, 0, 0.5, 0, false},
        // 10 V * 2 A * cos 60 deg = 10 W: power above 9 W, not above 11 W.
        {"P at 60 deg", false, false, true, 10, 2, 60, true},
        {"P negative at 120 deg", false, false, true, 10, 2, 120, false},
        {"P phase NaN", false, false, true, 10, 2, nan, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_ThrVUse = c.useV, g_ThrIUse = c.useI, g_ThrPUse = c.useP;
        g_ThrV = 5, g_ThrI = 0.5, g_ThrP = 9;
        SDataRec rec;
        rec.v = c.v, rec.i = c.i, rec.phase = c.phase;
        EXPECT_EQ(AboveThreshold(rec), c.above);
    }
    g_ThrPUse = true, g_ThrVUse = g_ThrIUse = false, g_ThrP = 11;
    SDataRec rec;
    rec.v = 10, rec.i = 2, rec.phase = 60;
    EXPECT_FALSE(AboveThreshold(rec));
}

// Which fundamentals the trigger looks at: harmonics never, the named
// fundamental only, or all of them when none (or none in use) is named.
TEST_F(TriggerTest, OnlyTheChosenFundamentalsAreTested)
{
    struct Case {
        int fund;
        std::vector<double> v; // per position: F1, harmonic, F2
        bool triggers;
    };
    const Case cases[] = {
        {0, {0, 50, 0}, false}, // a harmonic above threshold never triggers
        {0, {6, 0, 0}, true},   {0, {0, 0, 6}, true},  {1, {0, 0, 6}, false}, {1, {6, 0, 0}, true},
        {2, {6, 0, 0}, false},  {2, {0, 0, 6}, true},
        {7, {0, 0, 6}, true}, // not a fundamental in use: every fundamental
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("fund " + std::to_string(c.fund) + " v " + std::to_string(c.v[0]) + "," +
                     std::to_string(c.v[1]) + "," + std::to_string(c.v[2]));
        g_ThrVUse = true, g_ThrV = 5, g_TriggerFund = c.fund;
        CDoc* doc = Start();
        Queue(1, {0, 0, 0});
        Queue(2, c.v);
        Tick();
        EXPECT_EQ(g_TriggerState, c.triggers ? kTriggerRecording : kTriggerWaiting);
        EXPECT_EQ(doc->dataSets->Count(), c.triggers ? 2 : 1);
        EXPECT_EQ(RunControl().runState, c.triggers ? kRunRunning : kRunPaused);
        RunControl().StopRun();
    }
}

// While waiting, the buffer keeps the latest scan and whatever is not older
// than the tick, not the whole wait; at the trigger the readings from the
// last waiting tick on are filed, re-based to it.
TEST_F(TriggerTest, LongWaitKeepsTheBufferShortAndFilesFromTheLastWaitingTick)
{
    g_ThrVUse = true, g_ThrV = 5;
    CDoc* doc = Start();
    for (int k = 1; k <= 200; ++k) {
        QueueScan(k - 0.5, 1);
        QueueScan(k, 1);
        Tick();
        ASSERT_EQ(g_TriggerState, kTriggerWaiting);
        ASSERT_EQ(g_RunT0, k);
        ASSERT_EQ(g_FetchedRecords.Count(), kScan) << "tick " << k;
        ASSERT_EQ(g_FetchedRecords.GetRecord(kScan - 1)->t, k) << "the monitor sees the latest scan";
    }
    QueueScan(200.5, 1);
    QueueScan(201, 9); // trigger
    Tick();
    ASSERT_EQ(g_TriggerState, kTriggerRecording);
    ASSERT_EQ(doc->dataSets->Count(), 2);
    CDataSet* set = doc->recordingDataSet;
    ASSERT_EQ(set, doc->dataSets->Get(1));
    ASSERT_EQ(set->Count(), kScan);
    for (int s = 0; s < kScan; ++s)
        EXPECT_EQ(Times(set->Get(s)), (std::vector<double>{0, 0.5, 1})) << s;
    EXPECT_EQ(g_FetchedRecords.Count(), 0);
    EXPECT_TRUE(doc->modified);
}

// The simulation publishes a round's time before the round's readings, so a
// tick may find every reading older than its own time: the latest scan still
// stays for the monitor.
TEST_F(TriggerTest, LatestScanStaysWhenEveryReadingIsOlderThanTheTick)
{
    g_ThrVUse = true, g_ThrV = 5;
    Start();
    QueueScan(1, 1);
    QueueScan(2, 2);
    QueueScan(3, 3);
    {
        CDataLockGuard lock(g_DataLock);
        g_Elapsed = 3.5;
    }
    Tick();
    EXPECT_EQ(g_RunT0, 3.5);
    ASSERT_EQ(g_FetchedRecords.Count(), kScan);
    for (int k = 0; k < kScan; ++k)
        EXPECT_EQ(g_FetchedRecords.GetRecord(k)->v, 3);
}

// Readings that do not end on a whole scan keep their positions through
// the waiting ticks' trimming and are filed under their own frequencies.
TEST_F(TriggerTest, PartialScansKeepTheirPositions)
{
    g_ThrVUse = true, g_ThrV = 5;
    CDoc* doc = Start();
    QueueScan(1, 0);
    QueueScan(2, 0);
    Queue(3, {0}, 0); // the start of the next scan
    Tick();           // waits at 3
    Queue(3, {0, 0}, 1);
    QueueScan(4, 0);
    Queue(5, {0}, 0);
    Tick(); // waits at 5
    Queue(5, {0, 0}, 1);
    QueueScan(6, 9);
    Queue(7, {9}, 0);
    Tick(); // triggers: filed from 5 on, the lone reading at 7 included
    CDataSet* set = doc->recordingDataSet;
    ASSERT_EQ(doc->dataSets->Count(), 2);
    for (int s = 0; s < kScan; ++s) {
        SCOPED_TRACE(s);
        const CData* series = set->Get(s);
        EXPECT_EQ(Times(series), s == 0 ? (std::vector<double>{0, 1, 2}) : (std::vector<double>{0, 1}));
        for (int k = 0; k < series->Count(); ++k)
            EXPECT_EQ(series->GetRecord(k)->i, s) << "reading " << k << " filed under another frequency";
    }
}

TEST_F(TriggerTest, TickWithoutReadingsChangesNothingEvenPastTheMaximumTime)
{
    g_ThrVUse = true, g_ThrV = 5;
    g_MaxTimeUse = true, g_MaxTime = 60;
    CDoc* doc = Start();
    main.events.clear();
    {
        CDataLockGuard lock(g_DataLock);
        g_Elapsed = 100;
    }
    Tick();
    EXPECT_EQ(g_RunningDoc, doc);
    EXPECT_EQ(g_TriggerState, kTriggerWaiting);
    EXPECT_EQ(g_RunT0, 0);
    EXPECT_EQ(doc->dataSets->Count(), 1);
    EXPECT_EQ(RunControl().runState, kRunPaused);

    QueueScan(100, 1);
    Tick();
    EXPECT_EQ(g_RunningDoc, nullptr) << "readings past the maximum time stop the run";
    EXPECT_EQ(RunControl().runState, kRunStopped);
}

TEST_F(TriggerTest, MaximumTimeOfZeroOrLessIsNoMaximum)
{
    g_MaxTimeUse = true;
    for (int max : {0, -5}) {
        SCOPED_TRACE(max);
        g_MaxTime = max;
        Start();
        QueueScan(1, 1);
        Tick();
        EXPECT_NE(g_RunningDoc, nullptr);
        RunControl().StopRun();
    }
}

// A run whose plan has no frequency: the recording data set has no series;
// the readings trigger but nothing is filed.
TEST_F(TriggerTest, RecordingDataSetWithoutSeriesFilesNothing)
{
    g_Freqs.Clear();
    g_ThrVUse = true, g_ThrV = 5;
    CDoc* doc = Start();
    ASSERT_EQ(doc->recordingDataSet->Count(), 0);
    Queue(1, {0, 0, 0, 0, 0});
    Tick();
    EXPECT_EQ(g_TriggerState, kTriggerRecording);
    ASSERT_EQ(doc->dataSets->Count(), 2);
    EXPECT_EQ(doc->recordingDataSet->Count(), 0);
    EXPECT_EQ(g_FetchedRecords.Count(), 0);
    Queue(2, {0, 0});
    Tick();
    EXPECT_EQ(g_RunningDoc, doc);
}

// The settings dialog may rebuild the configured list during a run; the
// readings still go by the run's own list.
TEST_F(TriggerTest, PlanEditedDuringTheRunDoesNotMisfile)
{
    CDoc* doc = Start();
    g_Freqs.Clear();
    g_Freqs.Add(1, 40000000, 1, 0, 0);
    Queue(1, {1, 2, 3});
    Tick();
    CDataSet* set = doc->recordingDataSet;
    ASSERT_EQ(set->Count(), kScan);
    EXPECT_EQ(set->Get(0)->freq->f, 13560000u);
    EXPECT_EQ(set->Get(1)->freq->f, 27120000u);
    EXPECT_EQ(set->Get(2)->freq->f, 2000000u);
    for (int s = 0; s < kScan; ++s)
        EXPECT_EQ(set->Get(s)->GetRecord(0)->v, s + 1);
}

// The fundamental the trigger tests is the one of the run as it started:
// editing the plan during the run (fewer or more fundamentals) changes
// neither which readings are tested nor whether any are.
TEST_F(TriggerTest, PlanEditedDuringTheRunKeepsTheTriggeredFundamentals)
{
    struct Case {
        const char* what;
        int fund;
        std::uint32_t numFundsAtStart;
        std::uint32_t numFundsEdited;
        std::vector<double> v; // per position: F1, harmonic, F2
        bool triggers;
    };
    const Case cases[] = {
        {"fundamental 2 of 2, the plan cut to 1: F1 is still not tested", 2, 2, 1, {6, 0, 0}, false},
        {"fundamental 2 of 2, the plan cut to 1: F2 still triggers", 2, 2, 1, {0, 0, 6}, true},
        {"fundamental 3 of 2 means every one, the plan grown to 3", 3, 2, 3, {6, 0, 0}, true},
        {"fundamental 2 of 1 means every one, the plan grown to 2", 2, 1, 2, {6, 0, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_ThrVUse = true, g_ThrV = 5, g_TriggerFund = c.fund;
        g_StdConfig.numFunds = c.numFundsAtStart;
        g_Freqs.Clear();
        g_Freqs.Add(1, 13560000, 1, 0, 0);
        g_Freqs.Add(0, 13560000, 2, 0, 0);
        if (c.numFundsAtStart >= 2)
            g_Freqs.Add(2, 2000000, 1, 0, 0);
        CDoc* doc = Start();
        // The settings dialog edits the plan.
        g_StdConfig.numFunds = c.numFundsEdited;
        g_Freqs.Clear();
        for (std::uint32_t k = 1; k <= c.numFundsEdited; ++k)
            g_Freqs.Add(static_cast<int>(k), 1000000 * k, 1, 0, 0);
        Queue(1, std::vector<double>(c.v.begin(), c.v.begin() + doc->recordingDataSet->Count()));
        Tick();
        EXPECT_EQ(g_TriggerState, c.triggers ? kTriggerRecording : kTriggerWaiting);
        RunControl().StopRun();
    }
    g_StdConfig.numFunds = 2;
}

TEST_F(TriggerTest, WindowsFollowTheRecordingTime)
{
    CDoc* doc = Start();
    doc->OpenWindow(kWinSmith, true);
    doc->OpenWindow(kWinTable, true);
    doc->OpenWindow(kWinRun, true);
    FakeWindow* run1 = FakeWindowFactory::Of(doc->wins->Get(0));
    FakeWindow* smith = FakeWindowFactory::Of(doc->wins->Get(1));
    FakeWindow* table = FakeWindowFactory::Of(doc->wins->Get(2));
    FakeWindow* run2 = FakeWindowFactory::Of(doc->wins->Get(3));
    run2->dragging = true;
    const int tableRepaints = table->repaints;
    const int run2Repaints = run2->repaints;
    const int smithRepaints = smith->repaints;

    g_ThrVUse = true, g_ThrV = 5;
    QueueScan(2, 0);
    Tick(); // waiting: no window moves
    EXPECT_EQ(run1->follows, 0);
    QueueScan(2.5, 9);
    Tick(); // triggered, recording from 2
    EXPECT_EQ(run1->follows, 1);
    EXPECT_DOUBLE_EQ(run1->lastFollow, 0.5);
    EXPECT_DOUBLE_EQ(run2->lastFollow, 0.5);
    QueueScan(4, 0);
    Tick(); // recording, below threshold
    EXPECT_EQ(run1->follows, 2);
    EXPECT_DOUBLE_EQ(run1->lastFollow, 2);
    EXPECT_GE(smith->repaints, smithRepaints + 2);
    EXPECT_EQ(run2->repaints, run2Repaints) << "a window being dragged is not repainted";
    EXPECT_EQ(table->repaints, tableRepaints) << "tables are left alone during a run";
}

TEST_F(TriggerTest, BusyDocumentIsLeftAloneAndANewRunClearsBusy)
{
    CDoc* doc = Start();
    doc->busy = true;
    QueueScan(1, 1);
    Tick();
    EXPECT_EQ(doc->dataSets->Count(), 1);
    EXPECT_EQ(g_FetchedRecords.Count(), 0) << "not even fetched";
    EXPECT_TRUE(doc->busy);

    RunControl().StopRun(); // the drag's mouse release never came
    EXPECT_TRUE(doc->busy);
    RunControl().StartRun(true);
    ASSERT_EQ(g_RunningDoc, doc);
    EXPECT_FALSE(doc->busy);
    QueueScan(1, 1);
    Tick();
    EXPECT_EQ(doc->recordingDataSet->Get(0)->Count(), 1);
}

// A driver error ends the run at the next tick: one log line with the
// library's text, no box; a run set to save and close its document at the
// stop closes it and the tick goes no further.
TEST_F(TriggerTest, DriverErrorStopsTheRunWithOneLogLine)
{
    ScratchDir scratch("ost-trigger");
    ASSERT_TRUE(scratch.ok());
    g_AutoSavePath = scratch.path;
    g_AutoSaveAtStop = true;
    g_CloseAtStop = true;
    CDoc* doc = Start();
    QueueScan(1, 1);
    Tick();
    g_RunStatus = PVQ_ERR_NOT_LOADED;
    QueueScan(2, 1);
    Tick();
    EXPECT_EQ(g_RunningDoc, nullptr);
    EXPECT_EQ(main.log, std::vector<std::string>{kPVQNotLoadedText});
    EXPECT_TRUE(messages.entries.empty());
    EXPECT_FALSE(main.Has(doc)) << "closed";
    EXPECT_EQ(RunControl().runState, kRunStopped);
}

TEST_F(TriggerTest, NewRunDataSetOutsideARunUsesTheConfiguredList)
{
    CDoc* doc = main.FileNew();
    CDataSet* old = doc->dataSets->Add();
    old->id = doc->dataSets->NewId();
    old->selected = true;
    main.events.clear();
    doc->NewRunDataSet();
    ASSERT_EQ(doc->dataSets->Count(), 2);
    CDataSet* set = doc->dataSets->Get(1);
    EXPECT_EQ(doc->recordingDataSet, set);
    EXPECT_FALSE(old->selected);
    EXPECT_TRUE(set->selected);
    EXPECT_EQ(set->id, old->id + 1);
    EXPECT_EQ(set->name, "2024/01/04 15:30:12");
    ASSERT_EQ(set->Count(), kScan);
    for (int s = 0; s < kScan; ++s) {
        EXPECT_EQ(CFreq::Compare(set->Get(s)->freq.get(), g_Freqs.Get(s)), 0);
        EXPECT_EQ(set->Get(s)->freq->id, g_Freqs.Get(s)->id);
    }
    EXPECT_EQ(std::count(main.events.begin(), main.events.end(), "data-page"), 1);
}
