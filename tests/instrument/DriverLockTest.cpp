// The driver lock: the settings dialog's instrument buttons on the GUI thread
// and the acquisition thread's polling call the driver library at the same
// time; a library that is not thread-safe must never be entered twice at
// once. (Run under ThreadSanitizer as well.)
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/Recorders.h"
#include "instrument/PvqBinding.h"
#include "instrument/PvqConfig.h"
#include "instrument/RunThread.h"
#include "tests/instrument/BindingSim.h"

namespace {

class DriverLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_SIM();
        ASSERT_TRUE(sim.setLocking && sim.overlappedCalls);
        ASSERT_EQ(LoadPVQDriver(), 0);
        SetDefaultStdConfig();
        g_StdConfig.numFunds = 2;
        g_Fundamentals[0].h2 = 1;
        SetDefaultFundamental(g_Fundamentals[1], 2000000);
        g_StdConfig.dataUpdateRate = 1; // a scan every millisecond of the instrument's own clock
        BuildFreqList();
        g_InstrumentAddress = "10.0.0.1";
        ASSERT_EQ(pvq2dll_connectTCPIP(0, "10.0.0.1", 100), PVQ_SUCCESS);
    }
    void TearDown() override
    {
        StopAcquisition();
        if (sim.setLocking)
            sim.setLocking(1);
        UnloadPVQDriver();
    }

    SimLib& sim = SimLib::Get();
    MessageRecorder messages;
    WaitCursorRecorder cursor;
};

// The acquisition thread polls without pause while the GUI thread does what
// the dialog's Connect (revision and system information), Read, Write and
// Set time buttons do, and fetches the readings as the run tick does. With
// the simulated library's own lock off, only the binding keeps the calls
// apart: none may overlap another.
TEST_F(DriverLockTest, DialogAndAcquisitionNeverMeetInsideTheLibrary)
{
    SetAcquisitionPacing(EAcquisitionPacing::NoSleep);
    sim.setLocking(0);
    ASSERT_TRUE(StartAcquisition());

    // At least 200 rounds, and on until readings have come in (the bound
    // only keeps a broken library from hanging the suite).
    int fetched = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (int k = 0; k < 200 || (fetched < 30 && std::chrono::steady_clock::now() < giveUp); ++k) {
        SPVQRevision revision{};
        EXPECT_EQ(pvq2dll_getDLLRevision(&revision), PVQ_SUCCESS);
        EXPECT_EQ(pvq2dll_getPVQ2Revision(0, &revision), PVQ_SUCCESS);
        SPVQSystemInfo info{};
        info.component = static_cast<std::uint32_t>(k % 3);
        EXPECT_EQ(pvq2dll_getSystemInfo(0, &info), PVQ_SUCCESS);
        EXPECT_EQ(ReadPVQConfig(), PVQ_SUCCESS);
        g_StdConfig.dataUpdateRate = 1;
        EXPECT_EQ(WritePVQConfig(), PVQ_SUCCESS);
        SPVQTime time{};
        GetLocalPVQTime(time);
        EXPECT_EQ(pvq2dll_setSystemTime(0, &time), PVQ_SUCCESS);
        EXPECT_EQ(pvq2dll_getSystemTime(0, &time), PVQ_SUCCESS);
        EXPECT_FALSE(GetPVQErrorText(PVQ_ERR_NOT_CONNECTED).empty());
        FetchRecords();
        fetched = g_FetchedRecords.Count();
    }
    EXPECT_TRUE(StopAcquisition());
    EXPECT_EQ(g_RunStatus.load(), PVQ_SUCCESS);
    EXPECT_EQ(sim.overlappedCalls(), 0) << "the library was entered by two threads at once";
    EXPECT_GT(fetched, 0) << "the acquisition polled readings meanwhile";
    EXPECT_TRUE(messages.entries.empty());
}

} // namespace
