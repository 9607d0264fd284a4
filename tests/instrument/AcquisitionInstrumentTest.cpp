// Acquisition from the (simulated) instrument: the drain of stale readings,
// the configuration write and the scan start, the conversion of readings,
// failures, an early stop, and a run under load where the GUI side must only
// ever see whole scans.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/Recorders.h"
#include "instrument/PvqBinding.h"
#include "instrument/PvqConfig.h"
#include "instrument/RunThread.h"
#include "tests/instrument/BindingSim.h"

namespace {

// Control functions the shared helper does not resolve.
struct SimScans {
    Pfn_pvqsim_produceScans produceScans = nullptr;
    Pfn_pvqsim_queueScan queueScan = nullptr;
    Pfn_pvqsim_pendingReadings pendingReadings = nullptr;

    static const SimScans& Get()
    {
        static const SimScans scans = [] {
            SimScans s;
            // The helper keeps the library open; take another reference.
            void* h = dlopen(SimLib::DriverPath().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
            if (h) {
                s.produceScans = reinterpret_cast<Pfn_pvqsim_produceScans>(dlsym(h, "pvqsim_produceScans"));
                s.queueScan = reinterpret_cast<Pfn_pvqsim_queueScan>(dlsym(h, "pvqsim_queueScan"));
                s.pendingReadings = reinterpret_cast<Pfn_pvqsim_pendingReadings>(dlsym(h, "pvqsim_pendingReadings"));
            }
            return s;
        }();
        return scans;
    }
    bool ok() const { return produceScans && queueScan && pendingReadings; }
};

// The logged call names with repeats of one name folded into one.
std::vector<std::string> FoldedNames(const std::vector<std::string>& names)
{
    std::vector<std::string> out;
    for (const std::string& n : names)
        if (out.empty() || out.back() != n)
            out.push_back(n);
    return out;
}

const std::vector<std::string> kConfigWrite = {"initStdConfig", "setStdConfig", "setAvgConfig", "initAttenuation",
                                               "setAttenuation"};

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class InstrumentAcquisitionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_SIM();
        ASSERT_TRUE(scans.ok());
        sim.setManualClock(1); // 2024-04-01 12:00:00.000, moved only by the test
        ASSERT_EQ(LoadPVQDriver(), 0);
        // Two fundamentals, the first with its second harmonic: scans of 3.
        SetDefaultStdConfig();
        g_StdConfig.numFunds = 2;
        g_Fundamentals[0].h2 = 1;
        SetDefaultFundamental(g_Fundamentals[1], 2000000);
        BuildFreqList();
        ASSERT_EQ(g_Freqs.Count(), kScan);
        ASSERT_EQ(pvq2dll_connectTCPIP(0, "10.0.0.1", 100), PVQ_SUCCESS);
        ASSERT_EQ(WritePVQConfig(), PVQ_SUCCESS); // as a previous session left it
        sim.clearCallLog();
        SetAcquisitionPacing(EAcquisitionPacing::Manual);
    }
    void TearDown() override
    {
        StopAcquisition();
        UnloadPVQDriver();
    }

    static constexpr int kScan = 3;
    SimLib& sim = SimLib::Get();
    const SimScans& scans = SimScans::Get();
    MessageRecorder messages;
};

TEST_F(InstrumentAcquisitionTest, StaleReadingsAreDrainedAndTheFirstReadingIsTimeZero)
{
    ASSERT_EQ(scans.produceScans(0, 4), 0); // left waiting from before the run
    ASSERT_EQ(scans.pendingReadings(0), 4 * kScan);

    ASSERT_TRUE(StartAcquisition());
    ASSERT_TRUE(WaitAcquisitionPaused()); // after the first (empty) poll round
    EXPECT_EQ(scans.pendingReadings(0), 0);
    EXPECT_EQ(sim.isScanning(0), 1);
    EXPECT_EQ(FetchRecords(), 0.0);
    EXPECT_EQ(g_FetchedRecords.Count(), 0);

    // The run's first scan, with values of our own: 100 ms after the start.
    const PvqSimReading first[kScan] = {
        {10.5f, 1.25f, -30.5f, 0x11}, {20.25f, 2.5f, 45.75f, 0x22}, {30.125f, 0.375f, 60.5f, 0x80000001u}};
    ASSERT_EQ(scans.queueScan(0, first, kScan), 0);
    ASSERT_EQ(sim.advanceClock(0, 100), 0);
    ASSERT_TRUE(StepAcquisition());
    EXPECT_EQ(FetchRecords(), 0.0);
    ASSERT_EQ(g_FetchedRecords.Count(), kScan);
    for (int k = 0; k < kScan; ++k) {
        SCOPED_TRACE(k);
        const SDataRec& rec = *g_FetchedRecords.GetRecord(k);
        EXPECT_EQ(rec.t, 0.0) << "exactly";
        EXPECT_EQ(rec.v, static_cast<double>(first[k].v));
        EXPECT_EQ(rec.i, static_cast<double>(first[k].i));
        EXPECT_EQ(rec.phase, static_cast<double>(first[k].phase));
        EXPECT_EQ(rec.status, first[k].status);
        EXPECT_DOUBLE_EQ(rec.f, RunFreqs().Get(k)->f * 1e-6);
    }

    ASSERT_EQ(sim.advanceClock(0, 100), 0);
    ASSERT_TRUE(StepAcquisition());
    const double now = FetchRecords();
    EXPECT_NEAR(now, 0.1, 1e-6);
    ASSERT_EQ(g_FetchedRecords.Count(), 2 * kScan);
    for (int k = kScan; k < 2 * kScan; ++k)
        EXPECT_EQ(g_FetchedRecords.GetRecord(k)->t, now);
    EXPECT_EQ(AcquisitionSleeps(), (std::vector<int>{50, 50, 50})) << "half the interval";

    ASSERT_TRUE(StopAcquisition());
    EXPECT_EQ(g_RunStatus, PVQ_SUCCESS);
    EXPECT_EQ(sim.isScanning(0), 0);
    EXPECT_EQ(FoldedNames(sim.LoggedNames()),
              Concat(Concat({"getStdSingleDataset"}, kConfigWrite), {"startScan", "getStdSingleDataset", "stopScan"}));
    EXPECT_EQ(messages.Count(), 0u);
}

// A stamp of 1970-01-01 00:00:00.000 is 0 s: the run's origin must still be
// taken from it once, not again from every later reading.
TEST_F(InstrumentAcquisitionTest, OriginTakenOnceEvenFromAZeroStamp)
{
    const SPVQTime epoch{1970, 1, 1, 0, 0, 0, 0};
    ASSERT_EQ(pvq2dll_setSystemTime(0, &epoch), PVQ_SUCCESS);
    ASSERT_TRUE(StartAcquisition());
    ASSERT_TRUE(WaitAcquisitionPaused());
    ASSERT_EQ(scans.produceScans(0, 1), 0); // stamped 0 s
    ASSERT_TRUE(StepAcquisition());
    ASSERT_EQ(sim.advanceClock(0, 100), 0); // the scan due 100 ms after the start
    ASSERT_TRUE(StepAcquisition());
    EXPECT_NEAR(FetchRecords(), 0.1, 1e-9);
    ASSERT_EQ(g_FetchedRecords.Count(), 2 * kScan);
    EXPECT_EQ(g_FetchedRecords.GetRecord(0)->t, 0.0);
    EXPECT_NEAR(g_FetchedRecords.GetRecord(kScan)->t, 0.1, 1e-9);
}

TEST_F(InstrumentAcquisitionTest, FailedConfigurationWriteStartsNoScanAndKeepsItsCode)
{
    ASSERT_EQ(sim.failEntry("setStdConfig", 1, 0, PVQ_ERR_CFG_NUM_FUNDS), 0);
    ASSERT_TRUE(StartAcquisition());
    ASSERT_TRUE(WaitAcquisitionPaused()); // waiting in the error path
    ASSERT_TRUE(StepAcquisition(2));
    EXPECT_EQ(g_RunStatus, PVQ_ERR_CFG_NUM_FUNDS);
    EXPECT_EQ(sim.Calls("startScan"), 0);
    EXPECT_EQ(sim.Calls("stopScan"), 1);
    EXPECT_EQ(AcquisitionSleeps(), (std::vector<int>{100, 100, 100}));

    // The failure box is posted to the GUI thread, never shown by the thread.
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(RunPostedTasks(), 1);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last().kind, MessageKind::Warning);
    EXPECT_EQ(messages.Last().caption, kCaptionWriteConfig);
    EXPECT_EQ(messages.Last().text, GetPVQErrorText(PVQ_ERR_CFG_NUM_FUNDS));

    ASSERT_TRUE(StopAcquisition());
    EXPECT_EQ(g_RunStatus, PVQ_ERR_CFG_NUM_FUNDS) << "the stop does not overwrite the failure";
    EXPECT_EQ(FoldedNames(sim.LoggedNames()),
              (std::vector<std::string>{"getStdSingleDataset", "initStdConfig", "setStdConfig", "stopScan",
                                        "getLastError"}));
}

TEST_F(InstrumentAcquisitionTest, FailedScanStartKeepsItsCode)
{
    ASSERT_EQ(sim.failEntry("startScan", 1, 0, PVQ_ERR_NOT_CONNECTED), 0);
    ASSERT_TRUE(StartAcquisition());
    ASSERT_TRUE(WaitAcquisitionPaused());
    EXPECT_EQ(g_RunStatus, PVQ_ERR_NOT_CONNECTED);
    EXPECT_EQ(sim.Calls("stopScan"), 1);
    EXPECT_EQ(RunPostedTasks(), 0) << "only the configuration steps show a box";
    ASSERT_TRUE(StopAcquisition());
    EXPECT_EQ(g_RunStatus, PVQ_ERR_NOT_CONNECTED);
    EXPECT_EQ(sim.Calls("getStdSingleDataset"), 1) << "no poll after the failed start";
}

// A failed poll is not overwritten by the success of a later round: polling
// ends, the scan is stopped and the code waits for the run tick.
TEST_F(InstrumentAcquisitionTest, FailedPollKeepsItsCodeForTheRunTick)
{
    ASSERT_TRUE(StartAcquisition());
    ASSERT_TRUE(WaitAcquisitionPaused());
    ASSERT_EQ(sim.failEntry("getStdSingleDataset", 1, 1, PVQ_ERR_NOT_CONNECTED), 0);
    ASSERT_EQ(sim.advanceClock(0, 100), 0);
    ASSERT_TRUE(StepAcquisition());
    EXPECT_EQ(g_RunStatus, PVQ_ERR_NOT_CONNECTED);
    const int polls = sim.Calls("getStdSingleDataset");
    ASSERT_EQ(sim.advanceClock(0, 100), 0);
    ASSERT_TRUE(StepAcquisition(3));
    EXPECT_EQ(g_RunStatus, PVQ_ERR_NOT_CONNECTED);
    EXPECT_EQ(sim.Calls("getStdSingleDataset"), polls);
    EXPECT_EQ(sim.isScanning(0), 0);
    FetchRecords();
    EXPECT_EQ(g_FetchedRecords.Count(), 0);
    ASSERT_TRUE(StopAcquisition());
    EXPECT_EQ(g_RunStatus, PVQ_ERR_NOT_CONNECTED);
    EXPECT_EQ(sim.Calls("stopScan"), 1);
}

// A stop requested before the thread has begun: no drain, but the
// configuration is written and the scan started, then stopped at once.
TEST_F(InstrumentAcquisitionTest, StopBeforeTheThreadBeginsStillWritesAndStarts)
{
    ASSERT_EQ(scans.produceScans(0, 2), 0);
    SetAcquisitionHoldAtStart(true);
    ASSERT_TRUE(StartAcquisition());
    ASSERT_TRUE(StopAcquisition());
    EXPECT_EQ(sim.LoggedNames(), Concat(kConfigWrite, {"startScan", "stopScan"}));
    EXPECT_EQ(scans.pendingReadings(0), 2 * kScan) << "nothing drained";
    EXPECT_EQ(g_RunStatus, PVQ_SUCCESS);
    EXPECT_EQ(sim.isScanning(0), 0);
    EXPECT_EQ(g_FetchedRecords.Count(), 0);
}

// The run writes the configuration it was started with, whatever the
// settings dialog changes meanwhile, and leaves the live records alone.
TEST_F(InstrumentAcquisitionTest, RunWritesTheConfigurationOfItsStart)
{
    g_StdConfig.pulsePeriod = 0;
    SetAcquisitionHoldAtStart(true);
    ASSERT_TRUE(StartAcquisition());
    g_StdConfig.numFunds = 1;
    g_Fundamentals[0].freqHz = 5000000;
    g_InstrumentIndex = 3;
    ReleaseAcquisitionStart();
    ASSERT_TRUE(WaitAcquisitionPaused());
    const std::vector<std::string> log = sim.Log();
    const auto write = std::find_if(log.begin(), log.end(),
                                    [](const std::string& l) { return l.rfind("setStdConfig(", 0) == 0; });
    ASSERT_NE(write, log.end());
    EXPECT_EQ(*write, "setStdConfig(0,2,100,13560000,2000000)=0x2000002");
    EXPECT_EQ(g_StdConfig.pulsePeriod, 0u) << "the live configuration is not written to";
    EXPECT_EQ(g_RunStatus, PVQ_SUCCESS);
}

TEST_F(InstrumentAcquisitionTest, PollEveryHalfIntervalAtLeastOneMillisecond)
{
    struct Case {
        std::uint32_t rate;
        int sleep;
    };
    ASSERT_TRUE(StartAcquisition());
    ASSERT_TRUE(WaitAcquisitionPaused());
    const Case cases[] = {{101, 50}, {1, 1}, {3, 1}, {0, 50}, {2000, 1000}};
    std::vector<int> want = {50};
    for (const Case& c : cases) {
        g_StdConfig.dataUpdateRate = c.rate;
        FetchRecords(); // the tick hands the rate to the thread
        ASSERT_TRUE(StepAcquisition());
        want.push_back(c.sleep);
    }
    EXPECT_EQ(AcquisitionSleeps(), want);
}

// Counts the thread's polls and, at one of them, notes how many records have
// been handed over so far.
Pfn_pvq2dll_getStdSingleDataset g_realPoll = nullptr;
std::atomic<int> g_polls{0};
int g_noteAtPoll = 0;
std::atomic<int> g_handedOver{-1};

int NotingPoll(int dev, SPVQDatasetHeader* header, SPVQDatasetData* data)
{
    if (++g_polls == g_noteAtPoll) {
        CDataLockGuard lock(g_DataLock);
        g_handedOver = g_NewRecords.Count();
    }
    return g_realPoll(dev, header, data);
}

// A round that finds thousands of readings waiting (a driver slower than the
// instrument would never see the end of its round) hands over its whole
// scans as it goes instead of holding them all back.
TEST_F(InstrumentAcquisitionTest, LongRoundHandsOverWholeScansAsItGoes)
{
    ASSERT_TRUE(StartAcquisition());
    ASSERT_TRUE(WaitAcquisitionPaused());
    g_realPoll = pvqdll::pvq2dll_getStdSingleDataset;
    g_polls = 0;
    g_noteAtPoll = 4099; // the first poll after 1366 whole scans (4098 readings)
    pvqdll::pvq2dll_getStdSingleDataset = NotingPoll;
    ASSERT_EQ(scans.produceScans(0, 1500), 0);
    const bool stepped = StepAcquisition();
    pvqdll::pvq2dll_getStdSingleDataset = g_realPoll; // the thread sits in its sleep again
    ASSERT_TRUE(stepped);
    EXPECT_EQ(g_handedOver, 4098);
    EXPECT_EQ(g_polls, 1500 * kScan + 1);
    FetchRecords();
    EXPECT_EQ(g_FetchedRecords.Count(), 1500 * kScan);
    for (int k = 0; k < g_FetchedRecords.Count(); ++k)
        ASSERT_DOUBLE_EQ(g_FetchedRecords.GetRecord(k)->f, RunFreqs().Get(k % kScan)->f * 1e-6) << k;
}

// Scans of 7 frequencies come in every 2 ms of the instrument's clock while
// the thread polls with real sleeps and the test fetches as fast as it can:
// each fetch takes whole scans only, and every scan arrives once, in order.
TEST_F(InstrumentAcquisitionTest, FetchSeesWholeScansOnlyUnderLoad)
{
    constexpr int kFreqs = 7;
    constexpr int kScans = 1500;
    g_Fundamentals[0].h3 = g_Fundamentals[0].h4 = g_Fundamentals[0].h5 = 1;
    g_Fundamentals[1].h2 = 1;
    g_StdConfig.dataUpdateRate = 2;
    BuildFreqList();
    ASSERT_EQ(g_Freqs.Count(), kFreqs);
    SetAcquisitionPacing(EAcquisitionPacing::Timed);

    ASSERT_TRUE(StartAcquisition());
    std::atomic<bool> produced{false};
    std::thread producer([&] {
        while (sim.isScanning(0) != 1 && g_RunStatus == PVQ_SUCCESS)
            std::this_thread::yield();
        for (int n = 0; n < kScans; ++n) {
            while (scans.pendingReadings(0) > 50 * kFreqs)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            sim.advanceClock(0, 2); // one scan
        }
        produced = true;
    });

    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2); // hang guard only
    int fetches = 0;
    int uneven = 0;
    while (g_FetchedRecords.Count() < kScans * kFreqs && g_RunStatus == PVQ_SUCCESS &&
           std::chrono::steady_clock::now() < giveUp) {
        const int before = g_FetchedRecords.Count();
        FetchRecords();
        const int got = g_FetchedRecords.Count() - before;
        if (got > 0)
            ++fetches;
        if (got % kFreqs != 0)
            ++uneven;
        std::this_thread::yield();
    }
    producer.join();
    EXPECT_TRUE(produced);
    EXPECT_EQ(g_RunStatus, PVQ_SUCCESS);
    EXPECT_EQ(uneven, 0) << "a fetch took part of a scan";
    EXPECT_GT(fetches, 1);
    ASSERT_EQ(g_FetchedRecords.Count(), kScans * kFreqs);

    for (int scan = 0; scan < kScans; ++scan) {
        const double t = g_FetchedRecords.GetRecord(scan * kFreqs)->t;
        ASSERT_NEAR(t, scan * 0.002, 1e-6) << "scan " << scan;
        for (int k = 0; k < kFreqs; ++k) {
            const SDataRec& rec = *g_FetchedRecords.GetRecord(scan * kFreqs + k);
            ASSERT_EQ(rec.t, t) << "scan " << scan << " position " << k;
            ASSERT_DOUBLE_EQ(rec.f, RunFreqs().Get(k)->f * 1e-6) << "scan " << scan << " position " << k;
        }
    }
    ASSERT_TRUE(StopAcquisition());
    EXPECT_EQ(g_RunStatus, PVQ_SUCCESS);
}

} // namespace
