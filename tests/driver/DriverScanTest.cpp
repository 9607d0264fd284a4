// Scans of the simulated instrument: order of the readings, time stamps,
// hand-out one reading at a time, the bounded queue, scripted readings.
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <thread>

#include "SimDriverFixture.h"

namespace {

// Every test here starts connected, with time moving only when advanceClock is called.
class DriverScan : public SimDriverTest {
protected:
    void SetUp() override
    {
        SimDriverTest::SetUp();
        d.setManualClock(1);
        Connect();
    }

    // A failed ASSERT inside this helper returns only from the helper, not from the calling test.
    void SetClock(int y, int mo, int dd, int h, int mi, int s, int ms)
    {
        const SPVQTime t{static_cast<std::int16_t>(y), static_cast<std::int16_t>(mo), static_cast<std::int16_t>(dd),
                         static_cast<std::int16_t>(h), static_cast<std::int16_t>(mi), static_cast<std::int16_t>(s),
                         static_cast<std::int16_t>(ms)};
        ASSERT_EQ(d.setSystemTime(0, &t), PVQ_SUCCESS);
    }

    // The list has room for 64 frequencies; a negative return, which is an error, yields an empty
    // vector.
    std::vector<std::uint32_t> FreqList(int dev = 0)
    {
        std::vector<std::uint32_t> list(64);
        const int n = d.getFreqList(dev, list.data(), static_cast<std::uint32_t>(list.size()));
        list.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return list;
    }

    static std::vector<std::uint32_t> Frequencies(const std::vector<TakenReading>& rs)
    {
        std::vector<std::uint32_t> out;
        for (const auto& r : rs)
            out.push_back(r.data.freqHz);
        return out;
    }
};

// Two fundamentals, a harmonic and intermodulation products of order 2.
SimDriverTest::Config TwoFundamentals()
{
    // The list this gives, traced at ReadingsComeInTheOrderOfTheMeasuredList: 13.56 MHz, its 2nd
    // harmonic 27.12, the order-2 products with the 2 MHz partner (13.56 - 4, - 2, + 2, + 4) in
    // ascending order, then 2 MHz.
    auto c = SimDriverTest::MakeConfig({13560000, 2000000});
    c.funds[0].h2 = 1;
    c.funds[0].intermodSel = 2;
    c.funds[0].intermodFund2 = 2;
    return c;
}

TEST_F(DriverScan, ReadingsComeInTheOrderOfTheMeasuredList)
{
    ASSERT_EQ(Write(TwoFundamentals()), PVQ_SUCCESS);
    const std::vector<std::uint32_t> expected = {13560000, 27120000, 9560000, 11560000,
                                                 15560000, 17560000, 2000000};
    EXPECT_EQ(FreqList(), expected);

    SetClock(2024, 4, 1, 9, 5, 3, 7);
    ASSERT_EQ(d.startScan(0), PVQ_SUCCESS);
    // 200 ms gives two scans at 100 and 200 ms after the start. 7 ms + 100 ms = 107 ms is 107000
    // microseconds, and time 90503 is 09:05:03 as hhmmss.
    ASSERT_EQ(d.advanceClock(0, 200), 0);
    const auto rs = TakeAll();
    ASSERT_EQ(rs.size(), 14u);
    for (std::size_t k = 0; k < rs.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(rs[k].data.freqHz, expected[k % 7]);
        EXPECT_EQ(rs[k].data.freqIndex, k % 7);
        EXPECT_EQ(rs[k].data.scanNumber, k / 7 + 1);
        EXPECT_EQ(rs[k].header.date, 20240401u);
        EXPECT_EQ(rs[k].header.time, 90503u);
        EXPECT_EQ(rs[k].header.microseconds, k < 7 ? 107000u : 207000u);
        // count is the number of readings still waiting, this one included: 14 for the first, down
        // to 1 for the last.
        EXPECT_EQ(static_cast<std::size_t>(rs[k].header.count), 14 - k);
    }
}

TEST_F(DriverScan, MeasuredListOfStoredConfigurations)
{
    struct Case {
        const char* what;
        std::function<void(Config&)> change;
        std::vector<std::uint32_t> expected;
    };
    // Each case edits a fresh configuration of fundamentals 2, 13.56 and 27.12 MHz (see MakeConfig
    // below). In the second case, h5 set before h2 still lists 2 * 13.56 before 5 * 13.56, and the
    // third fundamental's order-1 products with the 2 MHz partner are 25.12 and 29.12. The "h1 0"
    // case shows a nonzero h3 of 7 counting as on: 3 * 2 MHz = 6 MHz.
    const Case cases[] = {
        {"one fundamental", [](Config& c) { c.cfg.numFunds = 1; }, {2000000}},
        {"harmonics in ascending order and a product with a lower partner",
         [](Config& c) {
             c.funds[1].h5 = 1;
             c.funds[1].h2 = 1;
             c.funds[2].intermodSel = 1;
             c.funds[2].intermodFund2 = 1;
         },
         {2000000, 13560000, 27120000, 67800000, 27120000, 25120000, 29120000}},
        {"difference below zero wraps as unsigned",
         [](Config& c) {
             c.cfg.numFunds = 2;
             c.funds[0].intermodSel = 1;
             c.funds[0].intermodFund2 = 2;
         },
         {2000000, 2000000u - 13560000u, 15560000, 13560000}},
        {"numFunds 4 counts as 3", [](Config& c) { c.cfg.numFunds = 4; }, {2000000, 13560000, 27120000}},
        {"numFunds 0 counts as 1", [](Config& c) { c.cfg.numFunds = 0; }, {2000000}},
        {"partner 0 gives no products",
         [](Config& c) {
             c.funds[0].intermodSel = 2;
             c.funds[0].intermodFund2 = 0;
         },
         {2000000, 13560000, 27120000}},
        {"partner itself gives no products",
         [](Config& c) {
             c.funds[1].intermodSel = 1;
             c.funds[1].intermodFund2 = 2;
         },
         {2000000, 13560000, 27120000}},
        {"partner beyond numFunds gives no products",
         [](Config& c) {
             c.cfg.numFunds = 2;
             c.funds[0].intermodSel = 1;
             c.funds[0].intermodFund2 = 3;
         },
         {2000000, 13560000}},
        {"order above 3 gives no products",
         [](Config& c) {
             c.funds[0].intermodSel = 4;
             c.funds[0].intermodFund2 = 2;
         },
         {2000000, 13560000, 27120000}},
        {"h1 0 still measures the fundamental",
         [](Config& c) {
             c.cfg.numFunds = 1;
             c.funds[0].h1 = 0;
             c.funds[0].h3 = 7;
         },
         {2000000, 6000000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Config cfg = MakeConfig({2000000, 13560000, 27120000});
        c.change(cfg);
        ASSERT_EQ(d.setInstrumentConfig(0, &cfg.cfg, cfg.funds, cfg.states), 0);
        EXPECT_EQ(FreqList(), c.expected);
        // One produced scan must measure exactly the listed frequencies in the same order.
        ASSERT_EQ(d.produceScans(0, 1), 0);
        EXPECT_EQ(Frequencies(TakeAll()), c.expected);
        // The instrument reports what was stored, unchecked.
        Config back{};
        ASSERT_EQ(d.getStdConfig(0, &back.cfg, back.funds, back.states), PVQ_SUCCESS);
        EXPECT_EQ(back.cfg.numFunds, cfg.cfg.numFunds);
    }
}

TEST_F(DriverScan, ScansFollowTheRateOfTheClock)
{
    ASSERT_EQ(Write(MakeConfig({13560000}, 100)), PVQ_SUCCESS);
    SetClock(2024, 4, 1, 9, 5, 3, 7);
    ASSERT_EQ(d.startScan(0), PVQ_SUCCESS);
    SPVQDatasetHeader h{};
    SPVQDatasetData data{};
    // With a 100 ms rate, 99 ms gives no scan, and one more millisecond gives the first one.
    ASSERT_EQ(d.advanceClock(0, 99), 0);
    EXPECT_EQ(d.getStdSingleDataset(0, &h, &data), PVQ_NO_DATA);
    ASSERT_EQ(d.advanceClock(0, 1), 0);
    ASSERT_EQ(d.getStdSingleDataset(0, &h, &data), PVQ_SUCCESS);
    EXPECT_EQ(h.time, 90503u);
    EXPECT_EQ(h.microseconds, 107000u);

    // A second start changes nothing: the schedule goes on.
    ASSERT_EQ(d.advanceClock(0, 50), 0);
    ASSERT_EQ(d.startScan(0), PVQ_SUCCESS);
    ASSERT_EQ(d.advanceClock(0, 200), 0);
    auto rs = TakeAll();
    ASSERT_EQ(rs.size(), 2u);
    EXPECT_EQ(rs[0].header.microseconds, 207000u);
    EXPECT_EQ(rs[1].header.microseconds, 307000u);

    // A new rate applies from the next scan on; the clock set while scanning stamps the next ones.
    ASSERT_EQ(Write(MakeConfig({13560000}, 1000)), PVQ_SUCCESS);
    SetClock(2024, 4, 1, 10, 0, 0, 0);
    // The scan already due under the old rate falls 50 ms after the new clock setting, at
    // 10:00:00.050; the next comes 1000 ms later, at 10:00:01.050. 1050 ms covers both.
    ASSERT_EQ(d.advanceClock(0, 1050), 0);
    rs = TakeAll();
    ASSERT_EQ(rs.size(), 2u);  // the scan scheduled under the old rate, then one 1000 ms later
    EXPECT_EQ(rs[0].header.time, 100000u);
    EXPECT_EQ(rs[0].header.microseconds, 50000u);
    EXPECT_EQ(rs[1].header.time, 100001u);
    EXPECT_EQ(rs[1].header.microseconds, 50000u);

    // Stopped: what waits is still handed out, nothing new comes.
    ASSERT_EQ(d.advanceClock(0, 1000), 0);
    ASSERT_EQ(d.stopScan(0), PVQ_SUCCESS);
    ASSERT_EQ(d.stopScan(0), PVQ_SUCCESS);
    ASSERT_EQ(d.advanceClock(0, 5000), 0);
    EXPECT_EQ(TakeAll().size(), 1u);
    // Filling the header with 0x5A shows that PVQ_NO_DATA still writes count as 0.
    std::memset(&h, 0x5A, sizeof h);
    EXPECT_EQ(d.getStdSingleDataset(0, &h, &data), PVQ_NO_DATA);
    EXPECT_EQ(h.count, 0);
}

TEST_F(DriverScan, StampsCrossMidnightMonthAndYear)
{
    struct Case {
        int y, mo, dd;
        std::uint32_t nextDate;
    };
    // The cases cover a month end, a leap-year February 28 (next day the 29th), a common-year one
    // (next day March 1) and a year end.
    const Case cases[] = {
        {2024, 4, 1, 20240402}, {2024, 4, 30, 20240501}, {2024, 2, 28, 20240229},
        {2023, 2, 28, 20230301}, {2023, 12, 31, 20240101},
    };
    ASSERT_EQ(Write(MakeConfig({13560000}, 100)), PVQ_SUCCESS);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nextDate);
        // Each case starts stopped and drained, so no reading of the previous day is left over.
        ASSERT_EQ(d.stopScan(0), PVQ_SUCCESS);
        TakeAll();
        // 23:59:59.850 plus 100 ms gives .950 on the same day, and plus 200 ms gives 00:00:00.050
        // on the next.
        SetClock(c.y, c.mo, c.dd, 23, 59, 59, 850);
        ASSERT_EQ(d.startScan(0), PVQ_SUCCESS);
        ASSERT_EQ(d.advanceClock(0, 200), 0);
        const auto rs = TakeAll();
        ASSERT_EQ(rs.size(), 2u);
        EXPECT_EQ(rs[0].header.date, static_cast<std::uint32_t>(c.y * 10000 + c.mo * 100 + c.dd));
        EXPECT_EQ(rs[0].header.time, 235959u);
        EXPECT_EQ(rs[0].header.microseconds, 950000u);
        EXPECT_EQ(rs[1].header.date, c.nextDate);
        EXPECT_EQ(rs[1].header.time, 0u);
        EXPECT_EQ(rs[1].header.microseconds, 50000u);
    }
}

TEST_F(DriverScan, ProducedScansCarryTheCurrentClock)
{
    // Device 1 was never connected and gives -2; a negative device index gives -1.
    EXPECT_EQ(d.produceScans(1, 1), -2);  // not connected
    EXPECT_EQ(d.produceScans(-1, 1), -1);
    SetClock(2024, 4, 1, 9, 5, 3, 7);
    ASSERT_EQ(d.produceScans(0, 2), 0);  // no scan started: readings left over from before a run
    EXPECT_EQ(d.isScanning(0), 0);
    std::uint32_t waiting = 0;
    ASSERT_EQ(d.getStdNumMeasurements(0, &waiting), PVQ_SUCCESS);
    EXPECT_EQ(waiting, 2u);
    // The scan produced after 250 ms more is stamped 7 + 250 = 257 ms, and its scan number
    // continues from the two before it.
    ASSERT_EQ(d.advanceClock(0, 250), 0);
    ASSERT_EQ(d.produceScans(0, 1), 0);
    const auto rs = TakeAll();
    ASSERT_EQ(rs.size(), 3u);
    EXPECT_EQ(rs[0].header.microseconds, 7000u);
    EXPECT_EQ(rs[1].header.microseconds, 7000u);
    EXPECT_EQ(rs[2].header.microseconds, 257000u);
    EXPECT_EQ(rs[0].header.count, 3);
    EXPECT_EQ(rs[2].header.count, 1);
    EXPECT_EQ(rs[2].data.scanNumber, 3u);
}

TEST_F(DriverScan, QueueDropsTheOldestWholeScans)
{
    ASSERT_EQ(Write(TwoFundamentals()), PVQ_SUCCESS);  // 7 readings a scan
    // 2000 scans of 7 readings are 14000, above the 10000 cap. Whole scans only: 1428 * 7 = 9996
    // is the one value the bounds below allow, and the oldest kept scan is 2000 - 1428 + 1 = 573.
    ASSERT_EQ(d.produceScans(0, 2000), 0);
    const int waiting = d.pendingReadings(0);
    EXPECT_LE(waiting, 10000);
    EXPECT_GT(waiting, 10000 - 7);
    EXPECT_EQ(waiting % 7, 0);
    SPVQDatasetHeader h{};
    SPVQDatasetData data{};
    ASSERT_EQ(d.getStdSingleDataset(0, &h, &data), PVQ_SUCCESS);
    EXPECT_EQ(data.freqIndex, 0u);
    EXPECT_EQ(data.scanNumber, 2000u - static_cast<std::uint32_t>(waiting / 7) + 1);

    // Falling far behind in time keeps the newest scans too.
    TakeAll();
    // At a 1 ms rate, one hour gives 3600000 one-reading scans, far above the cap; the queue ends
    // full at exactly 10000.
    ASSERT_EQ(Write(MakeConfig({13560000}, 1)), PVQ_SUCCESS);
    ASSERT_EQ(d.startScan(0), PVQ_SUCCESS);
    ASSERT_EQ(d.advanceClock(0, 3600 * 1000), 0);
    EXPECT_EQ(d.pendingReadings(0), 10000);
}

TEST_F(DriverScan, ScriptedReadingsThenTheDefaultSignal)
{
    ASSERT_EQ(Write(MakeConfig({13560000, 2000000})), PVQ_SUCCESS);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each PvqSimReading gives v, i, phase and status. NaN values and an all-ones status pass
    // through unchanged.
    const PvqSimReading first[2] = {{nan, 1.5f, -45.0f, 0x55}, {150.0f, nan, nan, 0xFFFFFFFF}};
    const PvqSimReading partial[1] = {{7.0f, 0.7f, 70.0f, 7}};
    ASSERT_EQ(d.queueScan(0, first, 2), 0);
    // This script covers only the first frequency of the second scan; its second reading and the
    // whole third scan use the default signal (readings 3 to 5).
    ASSERT_EQ(d.queueScan(0, partial, 1), 0);
    ASSERT_EQ(d.produceScans(0, 3), 0);
    const auto rs = TakeAll();
    ASSERT_EQ(rs.size(), 6u);
    EXPECT_TRUE(std::isnan(rs[0].data.v));
    EXPECT_FLOAT_EQ(rs[0].data.i, 1.5f);
    EXPECT_FLOAT_EQ(rs[0].data.phase, -45.0f);
    EXPECT_EQ(rs[0].header.status, 0x55u);
    EXPECT_FLOAT_EQ(rs[1].data.v, 150.0f);
    EXPECT_TRUE(std::isnan(rs[1].data.i));
    EXPECT_EQ(rs[1].header.status, 0xFFFFFFFFu);
    EXPECT_FLOAT_EQ(rs[2].data.v, 7.0f);
    EXPECT_EQ(rs[2].header.status, 7u);
    for (std::size_t k : {3u, 4u, 5u}) {  // default values
        SCOPED_TRACE(k);
        EXPECT_GE(rs[k].data.v, 50.0f);
        EXPECT_LE(rs[k].data.v, 200.0f);
        EXPECT_GE(rs[k].data.i, 0.5f);
        EXPECT_LE(rs[k].data.i, 5.0f);
        EXPECT_GE(rs[k].data.phase, -90.0f);
        EXPECT_LE(rs[k].data.phase, 90.0f);
        EXPECT_EQ(rs[k].header.status, 0u);
    }
}

TEST_F(DriverScan, LevelPatternMakesBursts)
{
    // Two low scans (v 1, i 0.01) then three high ones (v 100, i 2) repeat with a constant phase
    // of 30, so 11 one-reading scans follow LLHHH LLHHH L.
    const PvqSimLevels lv{1.0f, 0.01f, 100.0f, 2.0f, 30.0f, 2, 3, 0};
    ASSERT_EQ(d.setLevels(0, &lv), 0);
    ASSERT_EQ(d.produceScans(0, 11), 0);
    const auto rs = TakeAll();
    ASSERT_EQ(rs.size(), 11u);
    const char pattern[] = "LLHHHLLHHHL";
    for (std::size_t k = 0; k < rs.size(); ++k) {
        const bool high = pattern[k] == 'H';
        EXPECT_FLOAT_EQ(rs[k].data.v, high ? 100.0f : 1.0f) << k;
        EXPECT_FLOAT_EQ(rs[k].data.i, high ? 2.0f : 0.01f) << k;
        EXPECT_FLOAT_EQ(rs[k].data.phase, 30.0f) << k;
    }
    // A scripted scan goes before the pattern; clearing returns to the default signal.
    const PvqSimReading one{5.0f, 5.0f, 5.0f, 0};
    ASSERT_EQ(d.queueScan(0, &one, 1), 0);
    ASSERT_EQ(d.produceScans(0, 2), 0);
    auto more = TakeAll();
    ASSERT_EQ(more.size(), 2u);
    EXPECT_FLOAT_EQ(more[0].data.v, 5.0f);
    // Pattern step 11 is 11 mod 5 = 1, which is low; had the scripted scan used a step, this would
    // be step 12 and high.
    EXPECT_FLOAT_EQ(more[1].data.v, 1.0f);  // pattern continues with its next scan: low
    // Clearing drops the level pattern as well, since the next reading is back in the default
    // range.
    ASSERT_EQ(d.clearScript(0), 0);
    ASSERT_EQ(d.produceScans(0, 1), 0);
    more = TakeAll();
    ASSERT_EQ(more.size(), 1u);
    EXPECT_GE(more[0].data.v, 50.0f);
}

TEST_F(DriverScan, DefaultSignalDependsOnlyOnTheSeed)
{
    // 50 scans of 7 readings from a fresh library with the given seed: v, i, phase of each.
    auto run = [&](std::uint32_t seed) {
        // Each run resets the library, so only the seed differs between the three runs.
        d.reset();
        d.setManualClock(1);
        d.setSeed(seed);
        EXPECT_EQ(d.connectTCPIP(0, "10.0.0.1", 100), PVQ_SUCCESS);
        EXPECT_EQ(Write(TwoFundamentals()), PVQ_SUCCESS);
        EXPECT_EQ(d.produceScans(0, 50), 0);
        std::vector<float> values;
        for (const auto& r : TakeAll()) {
            values.push_back(r.data.v);
            values.push_back(r.data.i);
            values.push_back(r.data.phase);
        }
        return values;
    };
    const auto a = run(3);
    const auto b = run(3);
    const auto c = run(4);
    ASSERT_EQ(a.size(), 50u * 7 * 3);
    EXPECT_EQ(a, b);
    ASSERT_EQ(c.size(), a.size());
    EXPECT_NE(a, c);

    // Slowly varying: a reading moves by little from one scan to the next,
    // and readings of one scan differ between frequencies.
    for (std::size_t k = 21; k < a.size(); ++k)
        EXPECT_LT(std::fabs(a[k] - a[k - 21]), 10.0f) << k;
    // a[0] and a[3] are the v of the first and second frequency of the first scan.
    EXPECT_NE(a[0], a[3]);
}

TEST_F(DriverScan, AutomaticClockProducesScansOverTime)
{
    // With the automatic clock, scans come from real time; the loop polls every 5 ms and gives up
    // after 10 s.
    d.setManualClock(0);
    ASSERT_EQ(Write(MakeConfig({13560000}, 10)), PVQ_SUCCESS);
    ASSERT_EQ(d.startScan(0), PVQ_SUCCESS);
    std::vector<TakenReading> rs;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (rs.size() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (const auto& r : TakeAll())
            rs.push_back(r);
    }
    ASSERT_GE(rs.size(), 3u);
    auto micros = [](const TakenReading& r) {
        const std::uint32_t t = r.header.time;
        // This converts hhmmss plus microseconds into microseconds since midnight, e.g. 90503 → (9
        // * 3600 + 5 * 60 + 3) * 1000000.
        return ((t / 10000) * 3600 + (t / 100 % 100) * 60 + t % 100) * 1000000LL + r.header.microseconds;
    };
    for (std::size_t k = 1; k < rs.size(); ++k) {
        EXPECT_EQ(rs[k].data.scanNumber, rs[k - 1].data.scanNumber + 1);
        // Pairs that cross midnight are skipped, since microseconds since midnight restart there.
        if (rs[k].header.date == rs[k - 1].header.date) {
            // A 10 ms rate puts consecutive stamps exactly 10000 microseconds apart.
            EXPECT_EQ(micros(rs[k]) - micros(rs[k - 1]), 10000);
        }
    }
}

}  // namespace
