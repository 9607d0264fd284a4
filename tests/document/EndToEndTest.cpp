// A whole session without a GUI: the driver library loaded from
// OST_DRIVER_PATH, the instrument connected and configured (two
// fundamentals, the first with its second harmonic), a run with a voltage
// trigger through the acquisition thread until the signal has stayed low
// for the stop time, the automatic save, and the saved file read back.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/ScratchDir.h"
#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Freqs.h"
#include "document/Doc.h"
#include "document/RunControl.h"
#include "document/Settings.h"
#include "instrument/BindingSim.h"
#include "instrument/PvqBinding.h"
#include "instrument/PvqConfig.h"
#include "instrument/RunThread.h"

#include "RunFixture.h"

namespace fs = std::filesystem;

namespace {

// The instrument scans three frequencies: 13.56 MHz, its second harmonic and 2 MHz. Each scan
// carries one reading per frequency.
constexpr int kScan = 3;

class EndToEndTest : public RunFixture<> {
protected:
    void SetUp() override
    {
        // The scratch folder is the autosave target, so the test can count exactly what the run
        // wrote.
        ASSERT_TRUE(scratch.ok());
        dir = scratch.path;
    }

    ScratchDir scratch{"ost-endtoend"};
    fs::path dir;
};

} // namespace

TEST_F(EndToEndTest, TriggeredRunIsSavedAutomaticallyAndReadsBack)
{
    // The whole test drives the simulator library; REQUIRE_SIM guards it.
    REQUIRE_SIM();
    SimLib& sim = SimLib::Get();
    auto queueScan = sim.queueScan;
    ASSERT_NE(queueScan, nullptr);
    // With a manual clock, time moves only through advanceClock below. The no-op sleep keeps
    // driver waits from stalling the test.
    sim.setManualClock(1);
    SetPVQSleep([](int) {});

    // The library named by the environment.
    SetPVQDriverPath("");
    ASSERT_NE(std::getenv("OST_DRIVER_PATH"), nullptr);
    EXPECT_EQ(PVQDriverPath(), std::getenv("OST_DRIVER_PATH"));
    ASSERT_EQ(LoadPVQDriver(), 0);

    g_InstrumentAddress = "10.0.0.1";
    // The connect action toggles: this call connects, and the same call at the end disconnects.
    RunControl().ConnectActionExecute();
    ASSERT_EQ(g_ConnectState, kConnected);

    // Two fundamentals, the first with its second harmonic and the second at 2 MHz. The simulator
    // reports three frequencies, with the harmonic right after its fundamental.
    SetDefaultStdConfig();
    g_StdConfig.numFunds = 2;
    g_Fundamentals[0].h2 = 1;
    SetDefaultFundamental(g_Fundamentals[1], 2000000);
    g_StdConfig.dataUpdateRate = 1000;
    BuildFreqList();
    ASSERT_EQ(WritePVQConfig(), PVQ_SUCCESS);
    // The buffer holds 8, so an extra frequency would show up in the returned count.
    std::uint32_t measured[8] = {};
    ASSERT_EQ(sim.getFreqList(0, measured, 8), kScan);
    EXPECT_EQ(std::vector<std::uint32_t>(measured, measured + kScan),
              (std::vector<std::uint32_t>{13560000, 27120000, 2000000}));

    // ResetSettings runs after the configuration is written. The run uses a voltage threshold of
    // 5, a 2 s stop time and autosave into the scratch folder.
    ResetSettings();
    g_StartDoc = 2;
    g_ThrVUse = true, g_ThrV = 5;
    g_StopUse = true, g_Stop = 2;
    g_AutoSaveAtStop = true;
    g_AutoSavePath = dir.string();
    // With manual pacing the acquisition thread waits for each StepAcquisition call.
    SetAcquisitionPacing(EAcquisitionPacing::Manual);

    RunControl().RunActionExecute();
    // g_RunningDoc becomes null once the run ends, which is what ends the loop.
    CDoc* doc = g_RunningDoc;
    ASSERT_NE(doc, nullptr);

    // Run second k: low for k < 3, a burst for 3 <= k < 7, low again; the
    // stop comes 2 s after the fall, at second 9.
    int tick = 0;
    // Each tick waits for the thread to pause, queues one scan and advances the simulator clock
    // one run second. It then lets the thread take one step, and the timer tick checks the trigger
    // and the stop.
    for (; g_RunningDoc && tick < 30; ++tick) {
        ASSERT_TRUE(WaitAcquisitionPaused());
        const bool burst = tick >= 3 && tick < 7;
        // Burst values are 6.5 + tick, above the threshold of 5; low values of 1.5 are below it.
        // The last high tick is 6, the fall is at 7 and the stop follows 2 s later at 9, so the
        // loop exits with tick = 10.
        const float v = burst ? 6.5f + static_cast<float>(tick) : 1.5f;
        // Per scan, the second reading halves v and the third adds 1, so the three series can be
        // told apart.
        const PvqSimReading scan[kScan] = {{v, 1.25f, -30.5f, 0x11},
                                           {v / 2, 0.625f, 12.25f, 0x22},
                                           {v + 1, 2.5f, 45.75f, 0x80000001u}};
        ASSERT_EQ(queueScan(0, scan, kScan), 0);
        ASSERT_EQ(sim.advanceClock(0, 1000), 0);
        ASSERT_TRUE(StepAcquisition());
        RunControl().RunTimerTick();
    }
    EXPECT_EQ(tick, 10) << "stopped at run second 9";
    EXPECT_EQ(RunControl().runState, kRunStopped);
    EXPECT_TRUE(messages.entries.empty());

    // The recording: from the last waiting tick (second 2) to the stop.
    ASSERT_EQ(doc->dataSets->Count(), 2);
    const CDataSet* set = doc->dataSets->Get(1);
    ASSERT_EQ(set->Count(), kScan);
    for (int s = 0; s < kScan; ++s) {
        const CData* series = set->Get(s);
        // Eight records, for seconds 2 to 9, with times rebased to 0 to 7. Record 1 is tick 3, the
        // first burst scan: 6.5 + 3 = 9.5 on the first series.
        ASSERT_EQ(series->Count(), 8);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(series->GetRecord(k)->t, k);
    }
    EXPECT_EQ(set->Get(0)->GetRecord(1)->v, 9.5);
    EXPECT_EQ(set->Get(2)->GetRecord(1)->status, 0x80000001u);

    // Saved under its automatic name, and no longer modified.
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir))
        files.push_back(entry.path());
    ASSERT_EQ(files.size(), 1u);
    // The file name is built from the clock time and the window caption. fileName holds the
    // absolute, normalised path, the title drops the extension, and saving clears the modified
    // flag.
    EXPECT_EQ(files[0].filename(), "20240104_153012_Run1.ost");
    EXPECT_EQ(fs::path(doc->fileName), fs::absolute(files[0]).lexically_normal());
    EXPECT_EQ(doc->title, "20240104_153012_Run1");
    EXPECT_FALSE(doc->modified);

    CDoc loaded;
    // Each field is compared after reading back. f is compared with DOUBLE_EQ, and FormatDataRec
    // checks that the text form matches too.
    ASSERT_TRUE(loaded.LoadFromFile(files[0].string()));
    ASSERT_EQ(loaded.dataSets->Count(), doc->dataSets->Count());
    for (int d = 0; d < doc->dataSets->Count(); ++d) {
        SCOPED_TRACE("data set " + std::to_string(d));
        const CDataSet* a = doc->dataSets->Get(d);
        const CDataSet* b = loaded.dataSets->Get(d);
        EXPECT_EQ(b->name, a->name);
        EXPECT_EQ(b->id, a->id);
        EXPECT_EQ(b->selected, a->selected);
        ASSERT_EQ(b->Count(), a->Count());
        for (int s = 0; s < a->Count(); ++s) {
            const CData* x = a->Get(s);
            const CData* y = b->Get(s);
            EXPECT_EQ(CFreq::Compare(x->freq.get(), y->freq.get()), 0);
            ASSERT_EQ(y->Count(), x->Count());
            for (int k = 0; k < x->Count(); ++k) {
                const SDataRec& r = *x->GetRecord(k);
                const SDataRec& q = *y->GetRecord(k);
                EXPECT_EQ(q.t, r.t);
                EXPECT_EQ(q.v, r.v);
                EXPECT_EQ(q.i, r.i);
                EXPECT_EQ(q.phase, r.phase);
                EXPECT_DOUBLE_EQ(q.f, r.f);
                EXPECT_EQ(q.status, r.status);
                EXPECT_EQ(FormatDataRec(&q), FormatDataRec(&r));
            }
        }
    }

    RunControl().ConnectActionExecute();
    // The second toggle disconnects, and the simulator confirms it.
    EXPECT_EQ(g_ConnectState, kDisconnected);
    EXPECT_EQ(sim.isConnected(0), 0);
}
