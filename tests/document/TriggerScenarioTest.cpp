// Whole runs through the acquisition thread: instrument runs against the
// simulated driver library with its manual clock and scripted readings, and
// runs in simulation mode. Each scenario sets the run settings, feeds one
// scan per tick, and checks the data sets, their record counts and times,
// the run states the status bar was given, the tick that stopped the run,
// the documents made and the files written.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// The main window's document list; keeps every run state the status bar
// is given, repeats folded.
class StatesMainWindow : public FakeMainWindow {
public:
    void UpdateStatusBar() override
    {
        AppNotifyRecorder::UpdateStatusBar();
        const std::string s = std::to_string(RunControl().runState);
        if (states.empty() || states.back() != s)
            states.push_back(s);
        if (RunControl().runState == kRunStopped)
            ++stops;
    }
    std::string States() const
    {
        std::string text;
        for (const std::string& s : states)
            text += (text.empty() ? "" : " ") + s;
        return text;
    }

    std::vector<std::string> states;
    int stops = 0;
};

// Scans of three: fundamental 1 (13.56 MHz), its second harmonic,
// fundamental 2 (2 MHz).
constexpr int kScan = 3;

// `ticks` ticks whose scan has the voltages vF1, vH (harmonic), vF2.
struct Segment {
    int ticks;
    float vF1;
    float vH = 0;
    float vF2 = 0;
};
Segment Level(int ticks, float v) { return {ticks, v, 0, v}; }

// A data set of the first document: readings per series and the first and
// last time of series 0 (NaN for none).
struct SetShape {
    int records;
    double first = NAN;
    double last = NAN;
};

struct Scenario {
    const char* name;
    // settings
    bool thrV = false;
    int fund = 0;
    double pause = -1; // off when negative
    double stop = -1;  // off when negative
    bool stopStart = false;
    int maxTime = -1;  // off when negative
    bool maxStart = false;
    bool autosave = false;
    bool close = false;
    bool badPath = false; // the automatic save cannot write
    std::vector<Segment> script = {};
    // expected
    std::vector<SetShape> sets = {}; // of the first document, when it is still open
    const char* states = "";
    int stopTick = -1; // -1: still running after the script
    int docs = 1;
    int files = 0;
    bool firstOpen = true;
};

std::vector<SetShape> Shapes(const CDoc& doc)
{
    std::vector<SetShape> shapes;
    for (int k = 0; k < doc.dataSets->Count(); ++k) {
        const CDataSet* set = doc.dataSets->Get(k);
        SetShape s{0};
        if (const CData* series = set->Get(0)) {
            s.records = series->Count();
            for (int j = 1; j < set->Count(); ++j)
                EXPECT_EQ(set->Get(j)->Count(), s.records) << "data set " << k << " series " << j;
            if (s.records > 0) {
                s.first = series->GetRecord(0)->t;
                s.last = series->GetRecord(s.records - 1)->t;
            }
        }
        shapes.push_back(s);
    }
    return shapes;
}

void ExpectShapes(const std::vector<SetShape>& actual, const std::vector<SetShape>& expected)
{
    ASSERT_EQ(actual.size(), expected.size()) << "data sets";
    for (std::size_t k = 0; k < actual.size(); ++k) {
        SCOPED_TRACE("data set " + std::to_string(k));
        EXPECT_EQ(actual[k].records, expected[k].records);
        if (!std::isnan(expected[k].first)) {
            EXPECT_NEAR(actual[k].first, expected[k].first, 1e-9);
        }
        if (!std::isnan(expected[k].last)) {
            EXPECT_NEAR(actual[k].last, expected[k].last, 1e-9);
        }
    }
}

class RunScenarioTest : public RunFixture<StatesMainWindow> {
protected:
    void SetUp() override
    {
        ResetSettings();
        g_StartDoc = 2;
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path;
        SetAcquisitionPacing(EAcquisitionPacing::Manual);
    }

    // Two fundamentals, the first with its second harmonic; one scan a second.
    void Configure()
    {
        SetDefaultStdConfig();
        g_StdConfig.numFunds = 2;
        g_Fundamentals[0].h2 = 1;
        SetDefaultFundamental(g_Fundamentals[1], 2000000);
        g_StdConfig.dataUpdateRate = 1000;
        BuildFreqList();
        ASSERT_EQ(g_Freqs.Count(), kScan);
    }

    void StartInstrument()
    {
        REQUIRE_SIM();
        ASSERT_TRUE(SimLib::Get().queueScan);
        SimLib::Get().setManualClock(1);
        ASSERT_EQ(LoadPVQDriver(), 0);
        Configure();
        ASSERT_EQ(pvq2dll_connectTCPIP(0, "10.0.0.1", 100), PVQ_SUCCESS);
    }

    void Apply(const Scenario& s)
    {
        g_ThrVUse = s.thrV, g_ThrV = 5;
        g_TriggerFund = s.fund;
        g_PauseUse = s.pause >= 0, g_Pause = s.pause;
        g_StopUse = s.stop >= 0, g_Stop = s.stop, g_StopStart = s.stopStart;
        g_MaxTimeUse = s.maxTime >= 0, g_MaxTime = s.maxTime, g_MaxTimeStart = s.maxStart;
        g_AutoSaveAtStop = s.autosave;
        g_CloseAtStop = s.close;
        g_AutoSavePath = s.badPath ? (dir / "missing" / "folder").string() : dir.string();
    }

    // One run tick after one more scan (instrument: the scripted one, a
    // second later; simulation: the next round).
    void Tick(const Segment* scan)
    {
        ASSERT_TRUE(WaitAcquisitionPaused());
        if (scan) {
            const PvqSimReading readings[kScan] = {
                {scan->vF1, 1.0f, 10.0f, 0}, {scan->vH, 0.5f, 20.0f, 0}, {scan->vF2, 2.0f, 30.0f, 0}};
            ASSERT_EQ(SimLib::Get().queueScan(0, readings, kScan), 0);
            ASSERT_EQ(SimLib::Get().advanceClock(0, 1000), 0);
        }
        ASSERT_TRUE(StepAcquisition());
        RunControl().RunTimerTick();
    }

    // Runs the scenario from a user's start; returns the tick that first
    // stopped the run (-1 none).
    int Run(const Scenario& s, int ticks, bool instrument)
    {
        Apply(s);
        RunControl().RunActionExecute();
        first = g_RunningDoc;
        EXPECT_NE(first, nullptr);
        std::vector<Segment> flat;
        for (const Segment& seg : s.script)
            for (int k = 0; k < seg.ticks; ++k)
                flat.push_back(seg);
        int stopTick = -1;
        for (int tick = 0; tick < ticks && g_RunningDoc; ++tick) {
            const int stops = main.stops;
            Tick(instrument ? &flat.at(static_cast<std::size_t>(tick)) : nullptr);
            if (::testing::Test::HasFatalFailure())
                return stopTick;
            if (main.stops > stops && stopTick < 0)
                stopTick = tick;
        }
        return stopTick;
    }

    int FilesWritten() const
    {
        int n = 0;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file() && entry.path().extension() == ".ost")
                ++n;
        return n;
    }

    void Check(const Scenario& s, int stopTick)
    {
        EXPECT_EQ(stopTick, s.stopTick);
        EXPECT_EQ(main.States(), s.states);
        EXPECT_EQ(main.counter, s.docs) << "documents made";
        EXPECT_EQ(FilesWritten(), s.files);
        EXPECT_EQ(main.Has(first), s.firstOpen);
        if (main.Has(first))
            ExpectShapes(Shapes(*first), s.sets);
    }

    ScratchDir scratch{"ost-trigger"};
    fs::path dir;
    CDoc* first = nullptr;
};

int ScriptTicks(const Scenario& s)
{
    int n = 0;
    for (const Segment& seg : s.script)
        n += seg.ticks;
    return n;
}

} // namespace

// Instrument runs: tick k carries the scan of run second k (the first scan
// of a run is its time 0).
TEST_F(RunScenarioTest, InstrumentRuns)
{
    const Scenario scenarios[] = {
        {.name = "no thresholds: the first tick triggers, the start's data set stays empty",
         .script = {Level(5, 0)},
         .sets = {{0}, {5, 0, 4}},
         .states = "0 2"},
        {.name = "V 5, every fundamental: a high harmonic does not trigger, a fundamental does",
         .thrV = true,
         .script = {{3, 0, 50, 0}, {2, 6, 0, 0}},
         .sets = {{0}, {3, 0, 2}},
         .states = "0 2"},
        {.name = "V 5 on fundamental 2 only",
         .thrV = true,
         .fund = 2,
         .script = {{3, 6, 0, 0}, {2, 0, 0, 6}},
         .sets = {{0}, {3, 0, 2}},
         .states = "0 2"},
        {.name = "pause 2 s, stop 10 s, a re-trigger in between",
         .thrV = true,
         .pause = 2,
         .stop = 10,
         .script = {Level(5, 6), Level(4, 0), Level(2, 6), Level(20, 0)},
         .sets = {{0}, {8, 0, 7}, {6, 0, 5}},
         .states = "0 2 1 0 2 1 0 -1",
         .stopTick = 21},
        {.name = "maximum time 60 s, trigger at 20 s",
         .thrV = true,
         .maxTime = 60,
         .script = {Level(20, 0), Level(50, 6)},
         .sets = {{0}, {42, 0, 41}},
         .states = "0 2 -1",
         .stopTick = 60},
        {.name = "maximum time 3 s with restart: every run into a new document",
         .maxTime = 3,
         .maxStart = true,
         .script = {Level(10, 0)},
         .sets = {{0}, {4, 0, 3}},
         .states = "0 2 -1 0 2 -1 0 2",
         .stopTick = 3,
         .docs = 3},
        {.name = "stop 3 s with restart",
         .thrV = true,
         .stop = 3,
         .stopStart = true,
         .script = {Level(2, 6), Level(10, 0)},
         .sets = {{0}, {6, 0, 5}},
         .states = "0 2 1 -1 0",
         .stopTick = 5,
         .docs = 2},
        {.name = "autosave and close",
         .thrV = true,
         .stop = 2,
         .autosave = true,
         .close = true,
         .script = {Level(3, 6), Level(5, 0)},
         .states = "0 2 1 -1",
         .stopTick = 5,
         .files = 1,
         .firstOpen = false},
        {.name = "close without autosave keeps the unsaved document open",
         .thrV = true,
         .stop = 2,
         .close = true,
         .script = {Level(3, 6), Level(5, 0)},
         .sets = {{0}, {6, 0, 5}},
         .states = "0 2 1 -1",
         .stopTick = 5},
        {.name = "a failing autosave keeps the document open",
         .thrV = true,
         .stop = 2,
         .autosave = true,
         .close = true,
         .badPath = true,
         .script = {Level(3, 6), Level(5, 0)},
         .sets = {{0}, {6, 0, 5}},
         .states = "0 2 1 -1",
         .stopTick = 5},
    };
    StartInstrument();
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        messages.entries.clear();
        main.states.clear();
        main.counter = 0;
        const int stopTick = Run(s, ScriptTicks(s), true);
        if (HasFatalFailure())
            return;
        Check(s, stopTick);
        if (s.badPath) {
            ASSERT_EQ(messages.entries.size(), 1u);
            EXPECT_EQ(messages.Last().caption, "Save");
            EXPECT_EQ(messages.Last().text.rfind("Error saving file:\n" + (dir / "missing").string(), 0), 0u)
                << messages.Last().text;
            const std::string reason = "\nNo such file or directory";
            EXPECT_EQ(messages.Last().text.substr(messages.Last().text.size() - reason.size()), reason);
            EXPECT_TRUE(first->modified);
            EXPECT_FALSE(first->running);
        } else {
            EXPECT_TRUE(messages.entries.empty());
        }
        RunControl().StopRun();
        main.docs.clear();
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
}

// A run with frequent triggers makes many short data sets: each one whose
// recording has ended (the next trigger opened another, or the run stopped)
// keeps room for its records only, not a whole block of 4096 per series.
TEST_F(RunScenarioTest, EndedRecordingsKeepNoRoomBeyondTheirRecords)
{
    StartInstrument();
    Scenario s{.name = "pause 0 s: every burst a data set of its own", .thrV = true, .pause = 0};
    for (int k = 0; k < 6; ++k) {
        s.script.push_back(Level(1 + k % 2, 6));
        s.script.push_back(Level(1, 0));
    }
    Run(s, ScriptTicks(s), true);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(first->dataSets->Count(), 7);  // the start's, then one a burst
    auto roomLeft = [this](int set) {
        int room = 0;
        for (const auto& data : first->dataSets->Get(set)->items)
            if (const CDataBlock* last = data->GetBlock(data->BlockCount() - 1))
                room += last->capacity - last->count;
        return room;
    };
    for (int k = 1; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(first->dataSets->Get(k)->Get(0)->Count(), 2 + (k - 1) % 2);
        EXPECT_EQ(roomLeft(k), 0);
    }
    EXPECT_GT(roomLeft(6), 0);  // still recording
    RunControl().StopRun();
    EXPECT_EQ(roomLeft(6), 0);
    ExpectShapes(Shapes(*first), {{0}, {2, 0, 1}, {3, 2, 4}, {2, 5, 6}, {3, 7, 9}, {2, 10, 11}, {3, 12, 14}});
}

// Simulation mode: one round a second; readings at run second k (k >= 1)
// have v above 5 V exactly while 2 < k mod 10 < 9.
TEST_F(RunScenarioTest, SimulationRuns)
{
    const Scenario scenarios[] = {
        {.name = "no thresholds", .sets = {{0}, {3, 1, 3}}, .states = "0 2"},
        {.name = "V 5, stop 3 s",
         .thrV = true,
         .stop = 3,
         .sets = {{0}, {11, 0, 10}},
         .states = "0 2 1 -1",
         .stopTick = 11},
        {.name = "V 5, pause 2 s, the next burst re-triggers",
         .thrV = true,
         .pause = 2,
         .sets = {{0}, {10, 0, 9}, {5, 0, 4}},
         .states = "0 2 1 0 2"},
    };
    const int ticks[] = {3, 20, 16};
    Configure();
    g_DemoMode = true;
    int k = 0;
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        main.states.clear();
        main.counter = 0;
        const int stopTick = Run(s, ticks[k++], false);
        if (HasFatalFailure())
            return;
        Check(s, stopTick);
        RunControl().StopRun();
        main.docs.clear();
    }
}

// A library failure during an instrument run stops it at the next tick
// with the library's text in the instrument log and no box; the document
// set to be saved and closed at the stop is closed and not touched
// afterwards.
TEST_F(RunScenarioTest, DriverErrorDuringAnInstrumentRun)
{
    StartInstrument();
    g_AutoSaveAtStop = true;
    g_AutoSavePath = dir.string();
    g_CloseAtStop = true;
    RunControl().RunActionExecute();
    CDoc* doc = g_RunningDoc;
    ASSERT_NE(doc, nullptr);
    const Segment scan = Level(1, 1);
    Tick(&scan);
    Tick(&scan);
    ASSERT_EQ(doc->recordingDataSet->Get(0)->Count(), 2);

    ASSERT_EQ(SimLib::Get().failEntry("getStdSingleDataset", 1, 0, PVQ_ERR_NOT_CONNECTED), 0);
    Tick(&scan);
    EXPECT_EQ(g_RunningDoc, nullptr);
    EXPECT_FALSE(main.Has(doc));
    EXPECT_EQ(main.log, std::vector<std::string>{GetPVQErrorText(PVQ_ERR_NOT_CONNECTED)});
    EXPECT_FALSE(main.log.front().empty());
    EXPECT_TRUE(messages.entries.empty());
    EXPECT_EQ(RunControl().runState, kRunStopped);
    EXPECT_FALSE(RunControl().RunTimerEnabled());
}
