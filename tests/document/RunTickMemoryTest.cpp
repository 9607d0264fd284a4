// The memory of a steady run: the record queues between the acquisition
// thread and the run tick keep their blocks from tick to tick, so ticks
// that record, and ticks that wait for a trigger, allocate no record block
// once the run is going (the recorded series grow by a block every 4096
// records, which these runs do not reach).
#include <gtest/gtest.h>

#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Freqs.h"
#include "document/Doc.h"
#include "document/RunControl.h"
#include "document/Settings.h"
#include "document/Trigger.h"
#include "instrument/PvqConfig.h"
#include "instrument/RunThread.h"

#include "RunFixture.h"

namespace {

constexpr int kScan = 30;

class RunTickMemoryTest : public RunFixture<> {
protected:
    void SetUp() override
    {
        ResetSettings();
        g_StdConfig.numFunds = 1;
        g_Freqs.Clear();
        for (int k = 0; k < kScan; ++k)
            g_Freqs.Add(k == 0 ? 1 : 0, 13560000, static_cast<std::uint32_t>(k + 1), 0, 0);
        g_DemoMode = true;
        SetAcquisitionPacing(EAcquisitionPacing::Manual);
        SetAcquisitionHoldAtStart(true); // the thread makes no readings
    }
    // One scan at time t, as the acquisition thread queues it.
    static void QueueScan(double t, double v)
    {
        CDataLockGuard lock(g_DataLock);
        for (int k = 0; k < kScan; ++k) {
            SDataRec rec;
            rec.t = t;
            rec.v = v;
            rec.i = 1;
            g_NewRecords.Append(&rec);
        }
        g_Elapsed = t;
    }
    // Block allocations of `ticks` ticks of one or two scans each, after a
    // few ticks to get going.
    static long long AllocationsOfTicks(int ticks, double v, double& t)
    {
        for (int k = 0; k < 5; ++k) {
            QueueScan(t += 0.05, v);
            QueueScan(t += 0.05, v);
            RunControl().RunTimerTick();
        }
        const long long before = CDataBlock::Allocations();
        for (int k = 0; k < ticks; ++k) {
            QueueScan(t += 0.05, v);
            if (k % 2)
                QueueScan(t += 0.05, v);
            RunControl().RunTimerTick();
        }
        return CDataBlock::Allocations() - before;
    }
};

} // namespace

TEST_F(RunTickMemoryTest, RecordingTicksAllocateNoRecordBlocks)
{
    CDoc* doc = main.FileNew();
    RunControl().StartRun(true);
    ASSERT_EQ(g_RunningDoc, doc);
    double t = 0;
    EXPECT_EQ(AllocationsOfTicks(1000, 10, t), 0);
    ASSERT_EQ(g_TriggerState, kTriggerRecording);
    EXPECT_EQ(doc->recordingDataSet->Get(kScan - 1)->Count(), 5 * 2 + 1500);
}

TEST_F(RunTickMemoryTest, WaitingTicksAllocateNoRecordBlocks)
{
    g_ThrVUse = true;
    g_ThrV = 5;
    CDoc* doc = main.FileNew();
    RunControl().StartRun(true);
    ASSERT_EQ(g_RunningDoc, doc);
    double t = 0;
    EXPECT_EQ(AllocationsOfTicks(1000, 1, t), 0);
    ASSERT_EQ(g_TriggerState, kTriggerWaiting);
    EXPECT_EQ(g_FetchedRecords.Count(), kScan); // the latest scan, for the monitor
}
