// Simulated acquisition: the synthetic readings, their timing and the phase
// carried from run to run. The thread's sleeps are stepped by the test, and
// no driver library is loaded (simulation needs none).
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "instrument/PvqBinding.h"
#include "instrument/PvqConfig.h"
#include "instrument/RunThread.h"

namespace {

struct SExpected {
    double v, i, phase;
};

// The synthetic values at run time t and signal phase ph.
SExpected Synthetic(double t, double ph)
{
    const double x = std::fmod(t, 10.0);
    const bool burst = 2 < x && x < 9;
    return {burst ? 5 * std::sin(ph) + 10 : 0, burst ? 0.5 * std::cos(0.72 * ph) + 1 : 0,
            60 * std::sin(0.47 * ph + 0.3) + 30};
}

class SimulationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(PVQDriverLoaded());
        g_DemoMode = true;
        g_StdConfig.dataUpdateRate = 100;
        g_Freqs.Add(1, 13560000, 1, 0, 0);
        g_Freqs.Add(0, 13560000, 2, 0, 0);
        SetAcquisitionPacing(EAcquisitionPacing::Manual);
    }
    void TearDown() override { StopAcquisition(); }

    // One more round: lets the pending sleep pass and fetches what the round
    // produced; returns the fetch's time.
    double NextRound()
    {
        EXPECT_TRUE(StepAcquisition());
        return FetchRecords();
    }
    // The records of the last batch of `n`.
    std::vector<SDataRec> LastBatch(int n) const
    {
        std::vector<SDataRec> out;
        for (int k = g_FetchedRecords.Count() - n; k < g_FetchedRecords.Count(); ++k)
            out.push_back(*g_FetchedRecords.GetRecord(k));
        return out;
    }
};

TEST_F(SimulationTest, FirstRoundIsEmptyAndTheFirstBatchComesAtOneInterval)
{
    ASSERT_TRUE(StartAcquisition());
    EXPECT_EQ(g_RunStatus, PVQ_SUCCESS) << "simulation runs without the library";
    ASSERT_TRUE(WaitAcquisitionPaused());
    EXPECT_EQ(FetchRecords(), 0.0);
    EXPECT_EQ(g_FetchedRecords.Count(), 0) << "the first round appends nothing";

    EXPECT_DOUBLE_EQ(NextRound(), 0.1);
    ASSERT_EQ(g_FetchedRecords.Count(), 2);
    const SExpected first = Synthetic(0.1, 0.0);
    const double mhz[2] = {13.56, 27.12};
    for (int k = 0; k < 2; ++k) {
        const SDataRec& rec = *g_FetchedRecords.GetRecord(k);
        EXPECT_DOUBLE_EQ(rec.t, 0.1);
        EXPECT_DOUBLE_EQ(rec.f, mhz[k]);
        EXPECT_EQ(rec.v, 0.0) << "no burst at t = 0.1";
        EXPECT_EQ(rec.i, 0.0);
        EXPECT_DOUBLE_EQ(rec.phase, first.phase);
        EXPECT_EQ(rec.status, 0u);
    }

    // The next batch: one interval later, the phase 0.2 further on.
    EXPECT_DOUBLE_EQ(NextRound(), 0.2);
    ASSERT_EQ(g_FetchedRecords.Count(), 4);
    for (const SDataRec& rec : LastBatch(2)) {
        EXPECT_DOUBLE_EQ(rec.t, 0.2);
        EXPECT_DOUBLE_EQ(rec.phase, Synthetic(0.2, 0.2).phase);
    }
    EXPECT_EQ(AcquisitionSleeps(), (std::vector<int>{100, 100, 100}));
    ASSERT_TRUE(StopAcquisition());
    EXPECT_NEAR(g_DemoPhase, 0.4, 1e-12);
}

// At 500 ms per round the batch times run 0.5, 1.0, ... 12.0 s and cross
// both edges of the burst window (2 < t mod 10 < 9, strict) and its repeat.
TEST_F(SimulationTest, LevelsFollowTheBurstWindow)
{
    g_StdConfig.dataUpdateRate = 500;
    ASSERT_TRUE(StartAcquisition());
    ASSERT_TRUE(WaitAcquisitionPaused());
    int bursts = 0;
    for (int round = 1; round <= 24; ++round) {
        const double t = 0.5 * round;
        const double ph = (round - 1) * 1.0; // 500 * 0.002 per batch
        ASSERT_DOUBLE_EQ(NextRound(), t);
        const SExpected want = Synthetic(t, ph);
        const double x = std::fmod(t, 10.0);
        const bool burst = 2 < x && x < 9;
        bursts += burst;
        for (const SDataRec& rec : LastBatch(2)) {
            SCOPED_TRACE(testing::Message() << "t = " << t);
            EXPECT_EQ(rec.t, t);
            if (burst) {
                EXPECT_NEAR(rec.v, want.v, 1e-12);
                EXPECT_NEAR(rec.i, want.i, 1e-12);
                EXPECT_GE(rec.v, 5.0);
                EXPECT_LE(rec.v, 15.0);
                EXPECT_GE(rec.i, 0.5);
                EXPECT_LE(rec.i, 1.5);
            } else {
                EXPECT_EQ(rec.v, 0.0);
                EXPECT_EQ(rec.i, 0.0);
            }
            EXPECT_NEAR(rec.phase, want.phase, 1e-12);
            EXPECT_GE(rec.phase, -30.0);
            EXPECT_LE(rec.phase, 90.0);
        }
    }
    // 2.5 .. 8.5 s: 13 batches in the burst; 2.0, 9.0, 9.5, 10 .. 12 are out.
    EXPECT_EQ(bursts, 13);
}

TEST_F(SimulationTest, PhaseGoesOnFromThePreviousRun)
{
    ASSERT_TRUE(StartAcquisition());
    ASSERT_TRUE(WaitAcquisitionPaused());
    for (int k = 0; k < 3; ++k)
        NextRound();
    ASSERT_TRUE(StopAcquisition());
    EXPECT_NEAR(g_DemoPhase, 0.6, 1e-12) << "0.2 per batch at 100 ms";

    ASSERT_TRUE(StartAcquisition());
    ASSERT_TRUE(WaitAcquisitionPaused());
    EXPECT_EQ(g_FetchedRecords.Count(), 0);
    EXPECT_DOUBLE_EQ(NextRound(), 0.1) << "time starts again";
    ASSERT_EQ(g_FetchedRecords.Count(), 2);
    EXPECT_NEAR(g_FetchedRecords.GetRecord(0)->phase, Synthetic(0.1, 0.6).phase, 1e-12);
    ASSERT_TRUE(StopAcquisition());
    EXPECT_NEAR(g_DemoPhase, 0.8, 1e-12);
}

TEST_F(SimulationTest, RunKeepsItsFrequencyListWhileTheLiveOneChanges)
{
    ASSERT_TRUE(StartAcquisition());
    ASSERT_TRUE(WaitAcquisitionPaused());
    // The frequency page rebuilds the list during the run.
    g_Freqs.Clear();
    g_Freqs.Add(1, 2000000, 1, 0, 0);
    g_Freqs.Add(2, 3000000, 1, 0, 0);
    g_Freqs.Add(0, 3000000, 3, 0, 0);

    NextRound();
    ASSERT_EQ(g_FetchedRecords.Count(), 2);
    EXPECT_DOUBLE_EQ(g_FetchedRecords.GetRecord(0)->f, 13.56);
    EXPECT_DOUBLE_EQ(g_FetchedRecords.GetRecord(1)->f, 27.12);
    ASSERT_EQ(RunFreqs().Count(), 2);
    EXPECT_EQ(RunFreqs().Get(0)->f, 13560000u);
    EXPECT_EQ(RunFreqs().Get(0)->id, 1);
    EXPECT_EQ(RunFreqs().Get(1)->f, 27120000u);
    ASSERT_TRUE(StopAcquisition());

    // The next run takes the new list.
    ASSERT_TRUE(StartAcquisition());
    EXPECT_EQ(RunFreqs().Count(), 3);
}

// The interval is read at the top of every round: a change reaches the
// thread through the next fetch (or PublishRunUpdateRate) and applies from
// the next round on, to the sleep, the time step and the phase step alike.
TEST_F(SimulationTest, IntervalChangeAppliesFromTheNextRound)
{
    ASSERT_TRUE(StartAcquisition());
    ASSERT_TRUE(WaitAcquisitionPaused());
    g_StdConfig.dataUpdateRate = 250;
    PublishRunUpdateRate();
    EXPECT_DOUBLE_EQ(NextRound(), 0.1) << "the sleep under way keeps its length";
    EXPECT_DOUBLE_EQ(NextRound(), 0.35);
    ASSERT_EQ(g_FetchedRecords.Count(), 4);
    EXPECT_NEAR(LastBatch(2)[0].phase, Synthetic(0.35, 0.5).phase, 1e-12);
    EXPECT_EQ(AcquisitionSleeps(), (std::vector<int>{100, 250, 250}));
}

TEST_F(SimulationTest, IntervalBelowOneMillisecondCountsAsOneHundred)
{
    struct Case {
        std::uint32_t configured;
        int slept;
        double step;
    };
    const Case cases[] = {
        {0, 100, 0.1},
        {1, 1, 0.001},
        {0x80000000u, 100, 0.1}, // a negative value stored as unsigned
        {0xFFFFFFFFu, 100, 0.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rate " << c.configured);
        g_StdConfig.dataUpdateRate = c.configured;
        ASSERT_TRUE(StartAcquisition());
        ASSERT_TRUE(WaitAcquisitionPaused());
        EXPECT_DOUBLE_EQ(NextRound(), c.step);
        EXPECT_EQ(AcquisitionSleeps(), (std::vector<int>{c.slept, c.slept}));
        ASSERT_TRUE(StopAcquisition());
    }
}

} // namespace
