// The record buffers and the life of the acquisition thread: fetching,
// starting, stopping, and a stop that has to cut a long sleep short.
#include <vector>

#include <gtest/gtest.h>

#include "common/Recorders.h"
#include "instrument/PvqBinding.h"
#include "instrument/PvqConfig.h"
#include "instrument/RunThread.h"

namespace {

// Queues n records under the data lock, numbered from `from` in both t and status, so their order
// can be checked after fetching.
void Queue(int from, int n)
{
    CDataLockGuard lock(g_DataLock);
    for (int k = from; k < from + n; ++k) {
        SDataRec rec;
        rec.t = k;
        rec.status = static_cast<std::uint32_t>(k);
        g_NewRecords.Append(&rec);
    }
}

// Records 0 to n-1 must carry statuses 0 to n-1: nothing lost, duplicated or out of order.
void ExpectSequence(const CData& data, int n)
{
    ASSERT_EQ(data.Count(), n);
    for (int k = 0; k < n; ++k)
        ASSERT_EQ(data.GetRecord(k)->status, static_cast<std::uint32_t>(k)) << "record " << k;
}

TEST(RecordBuffersTest, FetchMovesQueuedRecordsInOrderAndReturnsTheTime)
{
    // More than one block of queued records, fetched twice.
    Queue(0, kDataBlockSize + 904);
    // g_Elapsed is set under the lock, and FetchRecords is expected to return it.
    LockData();
    g_Elapsed = 2.5;
    UnlockData();
    // One fetch moves the whole queue, more than one block, and leaves g_NewRecords empty.
    EXPECT_EQ(FetchRecords(), 2.5);
    EXPECT_EQ(g_NewRecords.Count(), 0);
    ExpectSequence(g_FetchedRecords, kDataBlockSize + 904);

    Queue(kDataBlockSize + 904, 3);
    EXPECT_EQ(FetchRecords(), 2.5);
    ExpectSequence(g_FetchedRecords, kDataBlockSize + 907);
    // The search at t = kDataBlockSize + 0.5 is expected to give index kDataBlockSize, the first
    // record of the second block.
    EXPECT_EQ(g_FetchedRecords.FindByTime(kDataBlockSize + 0.5), kDataBlockSize) << "time search still works";

    // Nothing queued: nothing moves, the time is still given.
    EXPECT_EQ(FetchRecords(), 2.5);
    EXPECT_EQ(g_FetchedRecords.Count(), kDataBlockSize + 907);
}

TEST(RunThreadTest, StopWithoutThreadChangesNothing)
{
    Queue(0, 2);
    SDataRec rec;
    g_FetchedRecords.Append(&rec);
    // Non-default state in every buffer and in the status, so a stop with no thread can be seen to
    // change nothing.
    g_RunStatus = PVQ_ERR_NOT_CONNECTED;

    EXPECT_FALSE(StopAcquisition());
    EXPECT_EQ(g_NewRecords.Count(), 2);
    EXPECT_EQ(g_FetchedRecords.Count(), 1);
    EXPECT_EQ(g_RunStatus, PVQ_ERR_NOT_CONNECTED);
    EXPECT_FALSE(g_Acquiring);
}

TEST(RunThreadTest, StartClearsTheRunStateAndStopKeepsUnfetchedRecords)
{
    // Demo mode, one list frequency and manual pacing: the thread makes records only when stepped.
    g_DemoMode = true;
    g_Freqs.Add(1, 13560000, 1, 0, 0);
    SetAcquisitionPacing(EAcquisitionPacing::Manual);
    Queue(0, 5);
    SDataRec rec;
    g_FetchedRecords.Append(&rec);
    g_RunStatus = PVQ_ERR_NOT_CONNECTED;
    LockData();
    g_Elapsed = 7;
    UnlockData();

    // The start must clear the status, both record buffers and the elapsed time left from before.
    ASSERT_TRUE(StartAcquisition());
    EXPECT_EQ(g_RunStatus, PVQ_SUCCESS);
    EXPECT_TRUE(g_Acquiring);
    ASSERT_NE(g_RunThread, nullptr);
    EXPECT_EQ(g_FetchedRecords.Count(), 0);
    EXPECT_EQ(FetchRecords(), 0.0) << "the previous run's queue and time are gone";
    EXPECT_EQ(g_FetchedRecords.Count(), 0);

    CRunThread* first = g_RunThread;
    EXPECT_FALSE(StartAcquisition()) << "one run at a time";
    EXPECT_EQ(g_RunThread, first);
    EXPECT_TRUE(g_Acquiring);

    ASSERT_TRUE(WaitAcquisitionPaused());
    // With one frequency in the list, each step yields a batch of one record.
    ASSERT_TRUE(StepAcquisition(2));
    FetchRecords();
    EXPECT_EQ(g_FetchedRecords.Count(), 2) << "two batches of one";
    ASSERT_TRUE(StepAcquisition());
    ASSERT_TRUE(StopAcquisition());
    EXPECT_EQ(g_RunThread, nullptr);
    EXPECT_FALSE(g_Acquiring);
    // The batch made after the last fetch waits for the run's last fetch.
    EXPECT_DOUBLE_EQ(FetchRecords(), 0.3);
    ASSERT_EQ(g_FetchedRecords.Count(), 3);
    EXPECT_DOUBLE_EQ(g_FetchedRecords.GetRecord(2)->t, 0.3);
    // Empties both buffers and the elapsed time, after which a stop with no thread returns false.
    ClearRecordBuffers();
    EXPECT_EQ(g_FetchedRecords.Count(), 0);
    EXPECT_EQ(FetchRecords(), 0.0);
    EXPECT_EQ(g_FetchedRecords.Count(), 0);
    EXPECT_FALSE(StopAcquisition());
}

// Real sleeps of an hour: a stop that waited for them would hang the test.
TEST(RunThreadTest, StopCutsLongSleepsShort)
{
    // Both the demo run and the run without a library must end promptly despite the one-hour
    // update period.
    g_StdConfig.dataUpdateRate = 3600000;
    g_Freqs.Add(1, 13560000, 1, 0, 0);
    for (const bool demo : {true, false}) {
        SCOPED_TRACE(demo ? "simulation" : "instrument without library");
        g_DemoMode = demo;
        ASSERT_TRUE(StartAcquisition());
        EXPECT_TRUE(StopAcquisition());
    }
    // A thread held at its start is released by the stop.
    SetAcquisitionHoldAtStart(true);
    ASSERT_TRUE(StartAcquisition());
    EXPECT_TRUE(StopAcquisition());
}

TEST(RunThreadTest, InstrumentRunWithoutLibraryReportsNotLoadedAtOnce)
{
    // A precondition: no library is bound.
    ASSERT_FALSE(PVQDriverLoaded());
    MessageRecorder messages;
    SetAcquisitionPacing(EAcquisitionPacing::Manual);

    ASSERT_TRUE(StartAcquisition());
    // The status is already set when StartAcquisition returns.
    EXPECT_EQ(g_RunStatus, PVQ_ERR_NOT_LOADED) << "visible to the very first tick";
    ASSERT_TRUE(WaitAcquisitionPaused());
    ASSERT_TRUE(StepAcquisition(3));
    EXPECT_EQ(g_RunStatus, PVQ_ERR_NOT_LOADED);
    // Without a library, every recorded sleep is 100 and no records are made.
    EXPECT_EQ(AcquisitionSleeps(), (std::vector<int>{100, 100, 100, 100}));
    EXPECT_EQ(FetchRecords(), 0.0);
    EXPECT_EQ(g_FetchedRecords.Count(), 0);
    ASSERT_TRUE(StopAcquisition());
    EXPECT_EQ(g_RunStatus, PVQ_ERR_NOT_LOADED);
    // Nothing is posted: the thread leaves reporting to the run tick.
    EXPECT_EQ(RunPostedTasks(), 0);
    EXPECT_EQ(messages.Count(), 0u) << "the run tick reports the code";
}

} // namespace
