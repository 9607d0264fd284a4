// What a stop does with the readings the acquisition thread delivered since
// the last run tick: a user's Stop, a stop the tick makes (stop condition,
// maximum time, driver error) and a failing poll round all file every one
// of them into the running document, by the tick's rules, before the
// document is saved or closed. Instrument runs are counted against the
// simulated driver's call log; the rules are checked with readings queued
// by the test while the thread is held at its start.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/ScratchDir.h"
#include "data/DataSets.h"
#include "data/DataStore.h"
#include "document/Doc.h"
#include "document/RunControl.h"
#include "document/Settings.h"
#include "document/Trigger.h"
#include "instrument/BindingSim.h"
#include "instrument/PvqBinding.h"
#include "instrument/PvqConfig.h"
#include "instrument/RunThread.h"

#include "RunFixture.h"
#include "common/FiledReadings.h"

namespace fs = std::filesystem;

namespace {

// The main window's document list; counts the stops the status bar is told
// of, and lets a test act while a tick sets the run state (after its fetch).
class StopMainWindow : public FakeMainWindow {
public:
    void UpdateStatusBar() override
    {
        AppNotifyRecorder::UpdateStatusBar();
        if (RunControl().runState == kRunStopped)
            ++stops;
        else if (duringTick)
            duringTick();
    }
    int stops = 0;
    std::function<void()> duringTick;
};

// Readings the simulated instrument handed over since the latest scan start
// (the ones a run drains before it are not the run's).
int Delivered()
{
    const std::vector<std::string> log = SimLib::Get().Log();
    auto from = log.begin();
    for (auto it = log.begin(); it != log.end(); ++it)
        if (it->rfind("startScan(", 0) == 0)
            from = it;
    return static_cast<int>(std::count(from, log.end(), "getStdSingleDataset(0)=0x2000002"));
}

// ---- instrument runs at the fastest rate ------------------------------------------

class InstrumentStopTest : public RunFixture<StopMainWindow> {
protected:
    static constexpr int kScan = 2; // two fundamentals

    void SetUp() override
    {
        REQUIRE_SIM();
        ASSERT_TRUE(scratch.ok());
        ResetSettings();
        SetPVQSleep([](int) {});
        sim.setManualClock(1);
        ASSERT_EQ(LoadPVQDriver(), 0);
        SetDefaultStdConfig();
        g_StdConfig.numFunds = 2;
        SetDefaultFundamental(g_Fundamentals[1], 2000000);
        g_StdConfig.dataUpdateRate = 1; // a scan every millisecond
        BuildFreqList();
        ASSERT_EQ(g_Freqs.Count(), kScan);
        ASSERT_EQ(pvq2dll_connectTCPIP(0, "10.0.0.1", 100), PVQ_SUCCESS);
        g_UpdateRate = 100;
        g_StartDoc = 2; // every run into a document of its own
        g_AutoSavePath = scratch.path;
        SetAcquisitionPacing(EAcquisitionPacing::Manual);
    }
    void TearDown() override
    {
        RunFixture::TearDown();
        SetPVQSleep(nullptr);
    }

    // A user's start; the thread has made its first (empty) poll round, or
    // with real sleeps, the instrument scans.
    CDoc* Start(bool manual = true)
    {
        sim.clearCallLog();
        RunControl().RunActionExecute();
        if (manual) {
            EXPECT_TRUE(WaitAcquisitionPaused());
        } else {
            while (sim.isScanning(0) != 1 && g_RunStatus == PVQ_SUCCESS)
                std::this_thread::yield();
        }
        return g_RunningDoc;
    }
    // The instrument measures for ms milliseconds; the thread polls once.
    void Measure(int ms)
    {
        ASSERT_EQ(sim.advanceClock(0, static_cast<std::uint32_t>(ms)), 0);
        ASSERT_TRUE(StepAcquisition());
    }
    // The one document saved into the scratch folder, read back and removed.
    int SavedReadings()
    {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(scratch.path))
            files.push_back(entry.path());
        EXPECT_EQ(files.size(), 1u);
        if (files.size() != 1)
            return -1;
        CDoc saved;
        EXPECT_TRUE(saved.LoadFromFile(files[0].string()));
        fs::remove(files[0]);
        return Filed(saved);
    }

    SimLib& sim = SimLib::Get();
    ScratchDir scratch{"ost-runstop"};
};

// Twenty runs at a 1 ms update rate with the run timer at 100 ms, each
// stopped by the user between two ticks (the first before its first tick):
// every reading the instrument handed over is in the document and in its
// automatic save.
TEST_F(InstrumentStopTest, StopsBetweenTicksLoseNoReading)
{
    g_AutoSaveAtStop = true;
    int delivered = 0;
    int filed = 0;
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        CDoc* doc = Start();
        ASSERT_NE(doc, nullptr);
        const int ticked = run == 0 ? 0 : 100; // ms up to the tick
        if (ticked > 0) {
            Measure(ticked);
            RunControl().RunTimerTick();
        }
        const int sinceTick = 1 + (run * 37) % 99; // ms since the tick
        Measure(sinceTick);
        RunControl().StopActionExecute();

        ASSERT_EQ(g_RunningDoc, nullptr);
        ASSERT_TRUE(main.Has(doc));
        EXPECT_EQ(Delivered(), (ticked + sinceTick) * kScan);
        EXPECT_EQ(Filed(*doc), Delivered());
        EXPECT_EQ(SavedReadings(), Delivered()) << "the automatic save";
        EXPECT_FALSE(doc->modified);
        delivered += Delivered();
        filed += Filed(*doc);
    }
    EXPECT_EQ(filed, delivered);
    EXPECT_TRUE(messages.entries.empty());
    EXPECT_TRUE(main.log.empty());
}

// A poll round that fails after handing over some readings: the readings
// before the failure are filed, whether the next tick or the user stops
// the run, and the failure goes to the instrument log once.
TEST_F(InstrumentStopTest, AFailingRoundKeepsTheReadingsBeforeIt)
{
    g_AutoSaveAtStop = true;
    g_CloseAtStop = true;
    for (const bool byTick : {true, false}) {
        SCOPED_TRACE(byTick ? "the tick stops the run" : "the user stops the run");
        main.log.clear();
        Start();
        Measure(100);
        RunControl().RunTimerTick();
        // The seventh poll of the next round fails: six readings came first.
        ASSERT_EQ(sim.failEntry("getStdSingleDataset", 7, 1, PVQ_ERR_NOT_CONNECTED), 0);
        Measure(10);
        ASSERT_EQ(g_RunStatus, PVQ_ERR_NOT_CONNECTED);
        if (byTick)
            RunControl().RunTimerTick();
        else
            RunControl().StopActionExecute();

        EXPECT_EQ(g_RunningDoc, nullptr);
        EXPECT_EQ(Delivered(), 100 * kScan + 6);
        EXPECT_EQ(SavedReadings(), Delivered());
        EXPECT_TRUE(main.docs.empty()) << "saved, then closed";
        EXPECT_EQ(main.log, std::vector<std::string>{GetPVQErrorText(PVQ_ERR_NOT_CONNECTED)});
        EXPECT_EQ(RunControl().stopReason, GetPVQErrorText(PVQ_ERR_NOT_CONNECTED)) << "the status bar's reason";
    }
}

// The thread polls with real sleeps while the instrument measures and the
// test ticks and stops at whatever point the thread has reached: a stop that
// cuts a poll round short still loses nothing, and nothing races the last
// fetch (this is the test that ThreadSanitizer watches).
TEST_F(InstrumentStopTest, StopsAtAnyPointOfThePollingLoseNoReading)
{
    SetAcquisitionPacing(EAcquisitionPacing::Timed);
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        CDoc* doc = Start(false);
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(g_RunStatus, PVQ_SUCCESS);
        for (int ms = 1; ms <= 150 + 13 * run; ++ms) {
            ASSERT_EQ(sim.advanceClock(0, 1), 0);
            if (ms % 100 == 0)
                RunControl().RunTimerTick();
            if (ms % 10 == 0) {
                // Keep pace with the thread: it polls at least once more.
                const int polls = sim.Calls("getStdSingleDataset");
                while (sim.Calls("getStdSingleDataset") == polls && g_RunStatus == PVQ_SUCCESS)
                    std::this_thread::yield();
            }
        }
        RunControl().StopActionExecute();
        ASSERT_EQ(g_RunningDoc, nullptr);
        EXPECT_GT(Delivered(), 0);
        EXPECT_EQ(Filed(*doc), Delivered());
    }
}

// ---- the tick's rules in the last filing ---------------------------------------------

class StopRulesTest : public RunFixture<StopMainWindow> {
protected:
    static constexpr int kScan = 2;

    void SetUp() override
    {
        ResetSettings();
        g_StdConfig.numFunds = 2;
        g_Freqs.Clear();
        g_Freqs.Add(1, 13560000, 1, 0, 0);
        g_Freqs.Add(2, 2000000, 1, 0, 0);
        g_DemoMode = true;
        SetAcquisitionPacing(EAcquisitionPacing::Manual);
        SetAcquisitionHoldAtStart(true); // the only readings are the test's
    }
    // One scan at run time t with the voltage v, as the thread queues it.
    static void QueueScan(double t, double v)
    {
        CDataLockGuard lock(g_DataLock);
        for (int k = 0; k < kScan; ++k) {
            SDataRec rec;
            rec.t = t;
            rec.v = v;
            g_NewRecords.Append(&rec);
        }
        g_Elapsed = t;
    }
    static void Tick() { RunControl().RunTimerTick(); }
    // The times of the first series of each data set.
    static std::vector<std::vector<double>> Times(const CDoc& doc)
    {
        std::vector<std::vector<double>> sets;
        for (int k = 0; k < doc.dataSets->Count(); ++k) {
            std::vector<double> times;
            if (const CData* series = doc.dataSets->Get(k)->Get(0))
                for (int r = 0; r < series->Count(); ++r)
                    times.push_back(series->GetRecord(r)->t);
            sets.push_back(times);
        }
        return sets;
    }
};

// The readings since the last tick meet the trigger, the pause and the stop
// conditions as a tick would. A stop condition they meet ends nothing more:
// the user's stop neither stops twice nor restarts.
TEST_F(StopRulesTest, TheLastReadingsFollowTheTicksRules)
{
    using Sets = std::vector<std::vector<double>>;
    struct Case {
        const char* what;
        bool threshold;
        double pause; // off when negative
        double maxTime; // off when negative; with a restart
        std::vector<std::pair<double, double>> ticked; // (t, v) of a scan and a tick each
        std::vector<std::pair<double, double>> last;   // scans after the last tick
        Sets sets;
        bool modified;
    };
    const Case cases[] = {
        {"recording: filed", false, -1, -1, {{1, 0}}, {{1.5, 0}, {2, 0}}, {{}, {1, 1.5, 2}}, true},
        {"waiting, the signal rises: the trigger opens a data set from the last wait", true, -1, -1, {{1, 0}},
         {{1.5, 0}, {2, 9}}, {{}, {0, 0.5, 1}}, true},
        {"waiting, the signal stays low: nothing filed", true, -1, -1, {{1, 0}}, {{1.5, 0}}, {{}}, false},
        {"paused: low readings are not filed", true, 1, -1, {{1, 9}, {2, 0}, {3.5, 0}}, {{4, 0}}, {{}, {1, 2, 3.5}},
         false},
        {"maximum time passed: filed, no second stop, no restart", false, -1, 2, {{1, 0}}, {{2, 0}, {3, 0}},
         {{}, {1, 2, 3}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        main.docs.clear();
        main.counter = 0;
        g_ThrVUse = c.threshold, g_ThrV = 5;
        g_PauseUse = c.pause >= 0, g_Pause = c.pause;
        g_MaxTimeUse = c.maxTime >= 0, g_MaxTime = static_cast<int>(c.maxTime), g_MaxTimeStart = true;
        CDoc* doc = main.FileNew();
        RunControl().StartRun(true);
        ASSERT_EQ(g_RunningDoc, doc);
        for (const auto& [t, v] : c.ticked) {
            QueueScan(t, v);
            Tick();
        }
        ASSERT_EQ(g_RunningDoc, doc);
        doc->modified = false;
        for (const auto& [t, v] : c.last)
            QueueScan(t, v);
        main.stops = 0;
        RunControl().StopActionExecute();

        EXPECT_EQ(g_RunningDoc, nullptr);
        EXPECT_EQ(main.stops, 1);
        EXPECT_EQ(main.counter, 1) << "no restart";
        EXPECT_EQ(Times(*doc), c.sets);
        EXPECT_EQ(doc->modified, c.modified);
        EXPECT_EQ(g_NewRecords.Count() + g_FetchedRecords.Count(), 0) << "nothing left for the next run";
    }
}

// A stop the tick makes (here the maximum time, with a restart): what the
// thread delivered while the tick worked goes into the stopped run's
// document, saved with it; the restart records into a new one.
TEST_F(StopRulesTest, ATicksOwnStopFilesWhatCameDuringTheTick)
{
    ScratchDir scratch("ost-runstop");
    ASSERT_TRUE(scratch.ok());
    g_AutoSaveAtStop = true;
    g_AutoSavePath = scratch.path;
    g_MaxTimeUse = true, g_MaxTime = 2, g_MaxTimeStart = true;
    CDoc* doc = main.FileNew();
    RunControl().StartRun(true);
    QueueScan(1, 0);
    Tick();
    QueueScan(2, 0);
    bool queued = false;
    main.duringTick = [&] {
        if (!queued)
            QueueScan(2.1, 0); // the thread's next round, after the tick's fetch
        queued = true;
    };
    Tick();
    main.duringTick = nullptr;

    ASSERT_TRUE(main.Has(doc));
    EXPECT_EQ(Times(*doc), (std::vector<std::vector<double>>{{}, {1, 2, 2.1}}));
    EXPECT_EQ(main.stops, 1);
    ASSERT_EQ(main.docs.size(), 2u);
    CDoc* restarted = main.docs[1].get();
    EXPECT_EQ(g_RunningDoc, restarted);
    EXPECT_EQ(Filed(*restarted), 0);
    EXPECT_FALSE(doc->modified) << "saved after the last filing";
    const auto file = fs::directory_iterator(scratch.path)->path();
    CDoc saved;
    ASSERT_TRUE(saved.LoadFromFile(file.string()));
    EXPECT_EQ(Times(saved), Times(*doc));
}

} // namespace
