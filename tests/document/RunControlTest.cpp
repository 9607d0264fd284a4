// Run control: the Connect, Run and Stop commands with their enabled and
// checked states, what a start does to the active document (and what a
// failed start must not do), the run timer's values, the notifications to
// the main window, and the status bar texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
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

namespace fs = std::filesystem;

namespace {

// The main window's document list; keeps the states the status bar is
// given ("c<connection> r<run>").
class StatusMainWindow : public FakeMainWindow {
public:
    void UpdateStatusBar() override
    {
        AppNotifyRecorder::UpdateStatusBar();
        status.push_back("c" + std::to_string(RunControl().connectionState) + " r" +
                         std::to_string(RunControl().runState));
    }

    std::vector<std::string> status;
};

void ConfigureFreqs()
{
    g_StdConfig.numFunds = 2;
    g_Freqs.Clear();
    g_Freqs.Add(1, 13560000, 1, 0, 0);
    g_Freqs.Add(2, 2000000, 1, 0, 0);
}

CDataSet* AddDataSet(CDoc& doc)
{
    CDataSet* set = doc.dataSets->Add();
    set->id = doc.dataSets->NewId();
    set->Add()->freq->Set(13560000, 1, 0, 0);
    SDataRec rec;
    set->Get(0)->Append(&rec);
    return set;
}

class RunControlTest : public RunFixture<StatusMainWindow> {
protected:
    void SetUp() override
    {
        ResetSettings();
        ConfigureFreqs();
        g_DemoMode = true;
        SetAcquisitionPacing(EAcquisitionPacing::Manual);
        SetAcquisitionHoldAtStart(true); // runs make no readings of their own
    }
    static void QueueScan(double t, double v)
    {
        CDataLockGuard lock(g_DataLock);
        for (int k = 0; k < g_Freqs.Count(); ++k) {
            SDataRec rec;
            rec.t = t;
            rec.v = v;
            g_NewRecords.Append(&rec);
        }
        g_Elapsed = t;
    }

    CRunControl& rc = RunControl();
};

} // namespace

TEST(RunControlTexts, StatusBarTextsAndColours)
{
    struct Case {
        int state;
        const char* run;
        std::uint32_t runColor;
        const char* connection;
        std::uint32_t connectionColor;
    };
    const Case cases[] = {
        {-1, "Stopped", 0x00FFFF, "Disconnected", 0x00FFFF},
        {0, "Paused", 0xFFFF00, "Connecting...", 0xDCFFDC},
        {1, "< Threshold", 0xDCFFDC, "Connected", 0x00FF00},
        {2, "Running", 0x00FF00, "Disconnected", 0x00FFFF},
        {3, "Stopped", 0x00FFFF, "Disconnected", 0x00FFFF},
        {-9, "Stopped", 0x00FFFF, "Disconnected", 0x00FFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        EXPECT_STREQ(RunStateText(c.state), c.run);
        EXPECT_EQ(RunStateColor(c.state), c.runColor);
        EXPECT_STREQ(ConnectionStateText(c.state), c.connection);
        EXPECT_EQ(ConnectionStateColor(c.state), c.connectionColor);
    }
}

TEST_F(RunControlTest, RunAndStopEnabling)
{
    struct Case {
        int startDoc;
        bool activeDoc;
        bool running;
        bool runEnabled;
    };
    const Case cases[] = {
        {0, false, false, false}, {1, false, false, false}, {2, false, false, true},
        {0, true, false, true},   {1, true, false, true},   {2, true, false, true},
        {0, true, true, false},   {2, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("start_doc " + std::to_string(c.startDoc) + (c.activeDoc ? ", a document" : ", none") +
                     (c.running ? ", running" : ""));
        main.docs.clear();
        g_StartDoc = 0;
        if (c.activeDoc)
            main.FileNew();
        if (c.running) {
            rc.StartRun(true);
            ASSERT_NE(g_RunningDoc, nullptr);
        }
        g_StartDoc = c.startDoc;
        EXPECT_EQ(rc.RunActionEnabled(), c.runEnabled);
        EXPECT_EQ(rc.StopActionEnabled(), c.running);
        EXPECT_TRUE(rc.ConnectActionEnabled());
        rc.StopRun();
    }
}

TEST_F(RunControlTest, RunWithoutADocumentMakesOneWhenAskedTo)
{
    g_StartDoc = 2;
    rc.RunActionExecute();
    ASSERT_EQ(main.docs.size(), 1u);
    EXPECT_EQ(g_RunningDoc, main.docs[0].get());
    EXPECT_TRUE(g_RunningDoc->running);

    rc.StopActionExecute();
    g_StartDoc = 0;
    main.docs.clear();
    rc.RunActionExecute(); // disabled: nothing to run into
    EXPECT_EQ(g_RunningDoc, nullptr);
    EXPECT_TRUE(main.docs.empty());
}

// start_doc 1 clears the active document's data sets at a user's start;
// start_doc 0 adds to them; a restart after a stop condition never touches
// the active document but makes a new one.
TEST_F(RunControlTest, WhatAStartDoesToTheActiveDocument)
{
    CDoc* doc = main.FileNew();
    AddDataSet(*doc);
    AddDataSet(*doc);
    const int lastId = doc->dataSets->lastId;

    g_StartDoc = 0;
    rc.StartRun(true);
    EXPECT_EQ(doc->dataSets->Count(), 3) << "kept, plus the run's";
    rc.StopRun();

    g_StartDoc = 1;
    rc.StartRun(false);
    ASSERT_EQ(main.docs.size(), 2u);
    EXPECT_EQ(g_RunningDoc, main.docs[1].get());
    EXPECT_EQ(doc->dataSets->Count(), 3) << "a restart never clears";
    rc.StopRun();

    g_ActiveDoc = doc;
    rc.StartRun(true);
    ASSERT_EQ(g_RunningDoc, doc);
    ASSERT_EQ(doc->dataSets->Count(), 1) << "only the run's new data set";
    EXPECT_EQ(doc->dataSets->Get(0)->id, lastId + 2) << "ids are not reused";
    EXPECT_EQ(doc->recordingDataSet, doc->dataSets->Get(0));
    EXPECT_EQ(g_TriggerState, kTriggerWaiting);
    EXPECT_FALSE(g_TriggerArmed);
}

// A restart that gets no new document does not record into the active one.
TEST_F(RunControlTest, NoNewDocumentNoRun)
{
    CDoc* doc = main.FileNew();
    main.newDocument = [] { return nullptr; };
    for (bool byUser : {false, true}) {
        g_StartDoc = byUser ? 2 : 0;
        rc.StartRun(byUser);
        EXPECT_EQ(g_RunningDoc, nullptr);
        EXPECT_EQ(doc->dataSets->Count(), 0);
        EXPECT_FALSE(g_Acquiring.load());
    }
}

// When the acquisition cannot start, the start warns and changes nothing:
// the document keeps its data sets, no run is active, the state stays
// "Stopped".
TEST_F(RunControlTest, FailedStartLeavesTheDocumentAlone)
{
    CDoc* doc = main.FileNew();
    AddDataSet(*doc);
    AddDataSet(*doc);
    doc->modified = false;
    g_StartDoc = 1;
    ASSERT_TRUE(StartAcquisition()); // someone else's acquisition holds the thread
    main.events.clear();

    rc.RunActionExecute();
    EXPECT_EQ(g_RunningDoc, nullptr);
    EXPECT_FALSE(doc->running);
    ASSERT_EQ(doc->dataSets->Count(), 2);
    EXPECT_EQ(doc->dataSets->Get(0)->Get(0)->Count(), 1);
    EXPECT_EQ(doc->recordingDataSet, nullptr);
    EXPECT_FALSE(doc->modified);
    EXPECT_EQ(rc.runState, kRunStopped);
    EXPECT_FALSE(rc.RunTimerEnabled());
    EXPECT_EQ(g_TriggerState, kTriggerNone);
    ASSERT_EQ(messages.entries.size(), 1u);
    EXPECT_EQ(messages.Last().kind, MessageKind::Warning);
    EXPECT_EQ(messages.Last().caption, "Run");
    EXPECT_EQ(std::count(main.events.begin(), main.events.end(), "monitor-show"), 0);
}

TEST_F(RunControlTest, TimerFollowsTheRun)
{
    main.FileNew();
    for (const auto& [rate, interval] : {std::pair{250, 250}, std::pair{0, 100}, std::pair{-3, 100}}) {
        SCOPED_TRACE(rate);
        g_UpdateRate = rate;
        EXPECT_FALSE(rc.RunTimerEnabled());
        rc.StartRun(true);
        EXPECT_TRUE(rc.RunTimerEnabled());
        EXPECT_EQ(rc.RunTimerInterval(), interval);
        rc.StopRun();
        EXPECT_FALSE(rc.RunTimerEnabled());
    }
    rc.RunTimerTick(); // no run: nothing happens, the timer stays off
    EXPECT_FALSE(rc.RunTimerEnabled());
}

TEST_F(RunControlTest, StartAndStopTellTheMainWindow)
{
    for (bool hide : {true, false}) {
        SCOPED_TRACE(hide ? "monitor shown for the run" : "monitor left alone");
        g_MonitorHide = hide;
        main.FileNew();
        main.events.clear();
        main.status.clear();
        rc.StartRun(true);
        std::vector<std::string> startEvents = {"monitor-caption", "control", "status"};
        if (hide)
            startEvents.insert(startEvents.begin(), "monitor-show");
        std::vector<std::string> events(main.events.end() - static_cast<long>(startEvents.size()), main.events.end());
        EXPECT_EQ(events, startEvents);
        EXPECT_EQ(main.status.back(), "c-1 r0");

        main.events.clear();
        rc.StopRun();
        std::vector<std::string> stopEvents = {"monitor"};
        if (hide)
            stopEvents.push_back("monitor-hide");
        stopEvents.push_back("status");
        events.assign(main.events.end() - static_cast<long>(stopEvents.size()), main.events.end());
        EXPECT_EQ(events, stopEvents);
        EXPECT_EQ(main.status.back(), "c-1 r-1");

        main.events.clear();
        rc.StopRun(); // no run: nothing
        EXPECT_TRUE(main.events.empty());
    }
}

// A new run counts its times from its own start, whatever the last tick of
// the previous run waited at.
TEST_F(RunControlTest, SecondRunFilesFromItsOwnStart)
{
    g_ThrVUse = true, g_ThrV = 5;
    CDoc* doc = main.FileNew();
    rc.StartRun(true);
    for (int t = 1; t <= 35; ++t) {
        QueueScan(t, 0);
        rc.RunTimerTick();
    }
    EXPECT_EQ(g_RunT0, 35);
    rc.StopRun();

    rc.StartRun(true);
    ASSERT_EQ(g_RunningDoc, doc);
    EXPECT_EQ(rc.runState, kRunPaused);
    QueueScan(0.25, 9);
    rc.RunTimerTick();
    EXPECT_EQ(rc.runState, kRunRunning);
    const CData* series = doc->recordingDataSet->Get(0);
    ASSERT_EQ(series->Count(), 1);
    EXPECT_EQ(series->GetRecord(0)->t, 0.25);
}

TEST_F(RunControlTest, ConnectWithoutTheLibraryOnlyWarns)
{
    rc.ConnectActionExecute();
    ASSERT_EQ(messages.entries.size(), 1u);
    EXPECT_EQ(messages.Last().caption, "Connect");
    EXPECT_EQ(messages.Last().text, kPVQNotLoadedText);
    EXPECT_EQ(g_ConnectState, kDisconnected);
    EXPECT_TRUE(main.status.empty());
}

// Connect, refused disconnect during a run, disconnect, and a connect the
// instrument does not answer.
TEST_F(RunControlTest, ConnectAndDisconnect)
{
    REQUIRE_SIM();
    SimLib& sim = SimLib::Get();
    ASSERT_EQ(LoadPVQDriver(), 0);
    SetPVQSleep([](int) {});
    WaitCursorRecorder cursor;

    g_InstrumentAddress = "10.0.0.1";
    g_ConnectTimeout = 250;
    rc.ConnectActionExecute();
    EXPECT_EQ(main.status, (std::vector<std::string>{"c0 r-1", "c1 r-1"}));
    EXPECT_EQ(g_ConnectState, kConnected);
    EXPECT_TRUE(rc.ConnectActionChecked());
    EXPECT_EQ(sim.isConnected(0), 1);
    EXPECT_EQ(sim.Log().back(), "connectTCPIP(0,\"10.0.0.1\",250)=0x2000002");
    EXPECT_EQ(cursor.begins, 1);
    EXPECT_EQ(cursor.depth, 0);
    EXPECT_TRUE(messages.entries.empty());

    main.FileNew();
    rc.StartRun(true);
    ASSERT_NE(g_RunningDoc, nullptr);
    main.status.clear();
    rc.ConnectActionExecute();
    ASSERT_EQ(messages.entries.size(), 1u);
    EXPECT_EQ(messages.Last().caption, "Disconnect");
    EXPECT_EQ(messages.Last().text, "PVQ is running. Stop PVQ to disconnect");
    EXPECT_EQ(g_ConnectState, kConnected);
    EXPECT_EQ(sim.isConnected(0), 1);
    EXPECT_TRUE(main.status.empty());
    rc.StopRun();

    main.status.clear();
    rc.ConnectActionExecute();
    EXPECT_EQ(g_ConnectState, kDisconnected);
    EXPECT_FALSE(rc.ConnectActionChecked());
    EXPECT_EQ(sim.isConnected(0), 0);
    EXPECT_EQ(main.status, std::vector<std::string>{"c-1 r-1"});

    messages.entries.clear();
    main.status.clear();
    g_InstrumentAddress = "192.0.2.7"; // never answers
    rc.ConnectActionExecute();
    EXPECT_EQ(main.status, (std::vector<std::string>{"c0 r-1", "c-1 r-1"}));
    ASSERT_EQ(messages.entries.size(), 1u);
    EXPECT_EQ(messages.Last().caption, "Connect");
    EXPECT_EQ(messages.Last().text, GetPVQErrorText(PVQ_ERR_CONNECT_TIMEOUT));
    EXPECT_EQ(sim.isConnected(0), 0);
}

// An instrument run whose start fails for any reason (not connected, the
// configuration refused, the scan refused) leaves the active document
// exactly as it was: with "start_doc" 1 its data sets stay, and with
// automatic saving and closing it is neither saved under a new name nor
// closed. Only once the instrument has accepted the configuration and
// started scanning are the old data sets deleted.
TEST_F(RunControlTest, InstrumentStartTouchesTheDocumentOnlyOnceItRuns)
{
    REQUIRE_SIM();
    SimLib& sim = SimLib::Get();
    ScratchDir scratch("ost-runstart");
    ASSERT_TRUE(scratch.ok());
    ASSERT_EQ(LoadPVQDriver(), 0);
    // A configuration the instrument takes: the two fundamentals of the list.
    SetDefaultStdConfig();
    g_StdConfig.numFunds = 2;
    SetDefaultFundamental(g_Fundamentals[1], 2000000);
    BuildFreqList();
    ASSERT_EQ(g_Freqs.Count(), 2);
    g_DemoMode = false;
    // Each run's thread waits at its start until the document has been
    // checked, so the check does not race the thread.
    SetAcquisitionHoldAtStart(true);
    g_StartDoc = 1;
    g_AutoSaveAtStop = true;
    g_AutoSavePath = scratch.path;
    g_CloseAtStop = true;

    struct Case {
        const char* what;
        bool connect;
        const char* failing; // entry point that refuses, or null
        bool starts;
    };
    const Case cases[] = {
        {"not connected", false, nullptr, false},
        {"configuration refused", true, "setStdConfig", false},
        {"scan refused", true, "startScan", false},
        {"accepted", true, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.reset();
        if (c.connect) {
            ASSERT_EQ(pvq2dll_connectTCPIP(0, "10.0.0.1", 100), PVQ_SUCCESS);
        }
        if (c.failing) {
            ASSERT_EQ(sim.failEntry(c.failing, 1, 0, PVQ_ERR_NOT_CONNECTED), 0);
        }
        main.docs.clear();
        CDoc* doc = main.FileNew();
        doc->title = "report";
        doc->fileName = "/data/report.ost";
        AddDataSet(*doc);
        AddDataSet(*doc);
        doc->dataSets->Get(1)->selected = true;
        doc->modified = false;
        main.log.clear();

        rc.RunActionExecute();
        ASSERT_EQ(g_RunningDoc, doc);
        EXPECT_EQ(doc->dataSets->Count(), 2) << "nothing goes before the instrument has accepted the run";
        rc.RunTimerTick();
        EXPECT_EQ(doc->dataSets->Count(), 2) << "nor at a tick before it";
        ReleaseAcquisitionStart();
        ASSERT_TRUE(WaitAcquisitionPaused()); // the thread has written the configuration, or failed
        rc.RunTimerTick();

        if (c.starts) {
            EXPECT_EQ(g_RunningDoc, doc);
            ASSERT_EQ(doc->dataSets->Count(), 1) << "only the run's new data set";
            EXPECT_EQ(doc->recordingDataSet, doc->dataSets->Get(0));
            EXPECT_TRUE(main.log.empty());
            rc.StopRun();
            continue;
        }
        EXPECT_EQ(g_RunningDoc, nullptr) << "the failed start ended the run";
        ASSERT_TRUE(main.Has(doc)) << "not closed";
        ASSERT_EQ(doc->dataSets->Count(), 2);
        EXPECT_EQ(doc->dataSets->Get(0)->Get(0)->Count(), 1);
        EXPECT_FALSE(doc->dataSets->Get(0)->selected);
        EXPECT_TRUE(doc->dataSets->Get(1)->selected);
        EXPECT_EQ(doc->recordingDataSet, nullptr);
        EXPECT_FALSE(doc->modified);
        EXPECT_EQ(doc->title, "report");
        EXPECT_EQ(doc->fileName, "/data/report.ost");
        EXPECT_FALSE(doc->running);
        EXPECT_TRUE(fs::is_empty(scratch.path)) << "no automatic save";
        EXPECT_EQ(main.log.size(), 1u) << "the library's text in the instrument log";
        EXPECT_EQ(rc.runState, kRunStopped);
    }
}

// "Close at stop" closes only a document without unsaved changes: saved by
// the automatic save, or never changed. With automatic saving off, or a
// failed automatic save, the run's document stays open.
TEST_F(RunControlTest, CloseAtStopClosesOnlyASavedDocument)
{
    ScratchDir scratch("ost-runclose");
    ASSERT_TRUE(scratch.ok());
    g_CloseAtStop = true;
    struct Case {
        const char* what;
        bool autosave;
        bool badFolder;
        bool recorded; // a reading was filed, so the document has changes
        bool closed;
    };
    const Case cases[] = {
        {"saved, then closed", true, false, true, true},
        {"no automatic save", false, false, true, false},
        {"automatic save failed", true, true, true, false},
        {"nothing recorded, nothing to lose", false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_AutoSaveAtStop = c.autosave;
        g_AutoSavePath = c.badFolder ? scratch / "missing/folder" : scratch.path;
        CDoc* doc = main.FileNew();
        rc.StartRun(true);
        ASSERT_EQ(g_RunningDoc, doc);
        if (c.recorded) {
            QueueScan(1, 1);
            rc.RunTimerTick();
            ASSERT_TRUE(doc->modified);
        }
        messages.entries.clear();
        rc.StopRun();
        EXPECT_EQ(g_RunningDoc, nullptr);
        ASSERT_EQ(main.Has(doc), !c.closed);
        if (!c.closed) {
            EXPECT_TRUE(doc->modified);
            EXPECT_FALSE(doc->running);
            EXPECT_EQ(doc->recordingDataSet->Get(0)->Count(), 1);
        }
        EXPECT_EQ(messages.entries.size(), c.badFolder ? 1u : 0u) << "no question, only the failed save's warning";
    }
}
