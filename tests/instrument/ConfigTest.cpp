// Instrument configuration: defaults, the measured-frequency list, ordering
// of fundamentals, and writing and reading the configuration through the
// simulated driver library.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/Recorders.h"
#include "instrument/PvqBinding.h"
#include "instrument/PvqConfig.h"
#include "tests/instrument/BindingSim.h"

namespace {

// Builds a record at hz with the values SetDefaultFundamental gives, then sets the intermodulation
// partner and order. The list cases show that the partner is a 1-based record number, with 0
// meaning none. With order n, products run over multipliers -n to -1 and 1 to n.
SPVQFundamental Fund(std::uint32_t hz, std::uint32_t partner = 0, std::uint32_t order = 0)
{
    SPVQFundamental f{};
    SetDefaultFundamental(f, hz);
    f.intermodFund2 = partner;
    f.intermodSel = order;
    return f;
}

// Always writes all three slots and zeroes the ones past the given records, so nothing from an
// earlier case carries over. numFunds is set on its own so cases can give a count above or below
// the number of records present.
void SetFundamentals(std::uint32_t numFunds, std::vector<SPVQFundamental> funds)
{
    g_StdConfig.numFunds = numFunds;
    for (std::size_t k = 0; k < 3; ++k)
        g_Fundamentals[k] = k < funds.size() ? funds[k] : SPVQFundamental{};
}

// One list entry as "id:f1*m1+f2*m2=f".
std::string Entry(int id, std::uint32_t f1, std::uint32_t m1, std::uint32_t f2, std::int32_t m2)
{
    // m2 is cast to unsigned, so a negative multiplier wraps and the 32-bit sum still gives the
    // difference frequency. For example, 13560000*1 + 2000000*(-2) yields 9560000.
    const std::uint32_t f = f1 * m1 + f2 * static_cast<std::uint32_t>(m2);
    return std::to_string(id) + ":" + std::to_string(f1) + "*" + std::to_string(m1) + "+" + std::to_string(f2) +
           "*" + std::to_string(m2) + "=" + std::to_string(f);
}

// Renders g_Freqs as Entry strings so a whole list compares in one assertion. It also checks each
// stored frequency against the sum of its factors.
std::vector<std::string> FreqList()
{
    std::vector<std::string> out;
    for (int k = 0; k < g_Freqs.Count(); ++k) {
        const CFreq* f = g_Freqs.Get(k);
        out.push_back(Entry(f->id, f->f1, f->m1, f->f2, f->m2));
        // The text after the last '=' is the sum that Entry computed, which must equal the
        // frequency the list stored.
        EXPECT_EQ(out.back().substr(out.back().rfind('=') + 1), std::to_string(f->f)) << "stored frequency";
    }
    return out;
}

// Returns only the stored frequencies in list order, for comparison with the instrument's list and
// with scan readings.
std::vector<std::uint32_t> FreqHz()
{
    std::vector<std::uint32_t> out;
    for (int k = 0; k < g_Freqs.Count(); ++k)
        out.push_back(g_Freqs.Get(k)->f);
    return out;
}

// ---------------------------------------------------------------------------

TEST(ConfigDefaults, StandardConfigurationAndFundamentals)
{
    // Puts non-default values in fields the reset should change and in fields it should keep, so
    // the assertions below can tell the two apart.
    SetFundamentals(3, {Fund(1), Fund(2000000, 1, 1), Fund(3000000)});
    g_Fundamentals[0].stateFreqHz[0] = 77;
    g_MultiStates[2].trkStateDelay = 5;
    g_StdConfig.pulsePeriod = 9;

    // Expected to reset the standard configuration, the first fundamental to 13.56 MHz,
    // attenuation and averaging. Fundamentals 2 and 3 and the tracking states must come through
    // unchanged.
    SetDefaultStdConfig();
    EXPECT_EQ(g_StdConfig.numFunds, 1u);
    EXPECT_EQ(g_StdConfig.pulseTriggerDelay, 0u);
    EXPECT_EQ(g_StdConfig.dataUpdateRate, 100u);
    EXPECT_EQ(g_StdConfig.numStates, 1u);
    EXPECT_EQ(g_StdConfig.pulsePeriod, 0u);
    const SPVQFundamental& f = g_Fundamentals[0];
    EXPECT_EQ(f.freqHz, 13560000u);
    EXPECT_EQ(f.h1, 1u);
    EXPECT_EQ(f.h2 + f.h3 + f.h4 + f.h5 + f.intermodFund2 + f.intermodSel, 0u);
    EXPECT_EQ(f.detFilter, 0u);
    EXPECT_EQ(f.vNoiseLevel, 2.5f);
    EXPECT_EQ(f.iNoiseLevel, 0.03f);
    EXPECT_EQ(f.viTracking + f.measMode + f.trackingMode, 0u);
    EXPECT_EQ(f.stateFreqHz[0], 77u) << "element 0 is not touched";
    // The state frequencies from element 1 on are expected to take the fundamental's frequency.
    EXPECT_EQ(f.stateFreqHz[3], 13560000u);
    EXPECT_EQ(g_Attenuation.isAGCOn + g_Attenuation.attnVdB + g_Attenuation.attnIdB + g_Attenuation.resetDelayms,
              0);
    EXPECT_EQ(g_Averaging.isAverageEnabled, 0);
    EXPECT_EQ(g_Averaging.averageWindowSize, 1u);
    // Fundamentals 2 and 3 and the tracking states stay.
    EXPECT_EQ(g_Fundamentals[1].freqHz, 2000000u);
    EXPECT_EQ(g_Fundamentals[1].intermodSel, 1u);
    EXPECT_EQ(g_MultiStates[2].trkStateDelay, 5u);

    // The detector filter follows the frequency: 100 kHz below 1 MHz.
    for (auto [hz, filter] : {std::pair{500000u, 1u}, {999999u, 1u}, {1000000u, 0u}, {200000000u, 0u}}) {
        // The cases bracket the 1 MHz threshold: 999999 Hz gets filter 1 and 1000000 Hz gets
        // filter 0.
        SPVQFundamental rec{};
        SetDefaultFundamental(rec, hz);
        EXPECT_EQ(rec.detFilter, filter) << hz;
    }
}

TEST(ConfigFreqs, IsFundamentalFreqRoundsToWholeHertz)
{
    // Only two records are in use. The third holds 27.12 MHz but lies beyond numFunds, so it must
    // not match.
    SetFundamentals(2, {Fund(13560000), Fund(2000000), Fund(27120000)});
    struct Case {
        double mhz;
        bool found;
    };
    // The MHz value is expected to be rounded to whole hertz before comparing. 13.5600004 MHz is
    // 13560000.4 Hz and rounds to a match, while 13.5600006 MHz rounds to 13560001. Zero,
    // negative, huge and NaN inputs must all report no match.
    const Case cases[] = {
        {13.56, true},
        {13.5600004, true},   // 0.4 Hz away
        {13.5599996, true},
        {13.5600006, false},  // rounds to the next hertz
        {2.0, true},
        {27.12, false},       // third record, not in use
        {0.0, false},
        {-13.56, false},
        {1e12, false},
        {std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsFundamentalFreq(c.mhz), c.found) << c.mhz;
}

TEST(ConfigFreqs, BuildFreqListInScanOrder)
{
    const std::uint32_t F = 13560000, F2 = 2000000, F3 = 27120000;
    // Record 1 names record 2 as its partner at order 2 and has the second harmonic on. That gives
    // one harmonic plus four intermodulation products.
    SPVQFundamental withH2 = Fund(F, 2, 2);
    withH2.h2 = 1;
    // h1 is cleared and the harmonics are set to 7, a nonzero value other than 1. This shows the
    // fundamental is listed regardless of h1 and that any nonzero harmonic flag counts.
    SPVQFundamental allHarmonics = Fund(F);
    allHarmonics.h1 = 0;
    allHarmonics.h2 = allHarmonics.h3 = allHarmonics.h4 = allHarmonics.h5 = 7;

    struct Case {
        const char* name;
        std::uint32_t numFunds;
        std::vector<SPVQFundamental> funds;
        std::vector<std::string> list;
    };
    // Expected order per fundamental: first the fundamental with its 1-based record number as id,
    // then harmonics 2 to 5 with id 0, then products f1 + m*f2 with id 0, then the next
    // fundamental. A partner of 0, beyond numFunds or equal to the record itself gives no
    // products, and neither does an order above 3. A count above 3 is taken as 3, and 0 gives an
    // empty list.
    const Case cases[] = {
        {"harmonic and intermodulation",
         2,
         {withH2, Fund(F2)},
         {Entry(1, F, 1, 0, 0), Entry(0, F, 2, 0, 0), Entry(0, F, 1, F2, -2), Entry(0, F, 1, F2, -1),
          Entry(0, F, 1, F2, 1), Entry(0, F, 1, F2, 2), Entry(2, F2, 1, 0, 0)}},
        {"order 1 on the second fundamental",
         2,
         {Fund(F2), Fund(F, 1, 1)},
         {Entry(1, F2, 1, 0, 0), Entry(2, F, 1, 0, 0), Entry(0, F, 1, F2, -1), Entry(0, F, 1, F2, 1)}},
        {"fundamental listed whatever h1 holds, harmonics 2 to 5",
         1,
         {allHarmonics},
         {Entry(1, F, 1, 0, 0), Entry(0, F, 2, 0, 0), Entry(0, F, 3, 0, 0), Entry(0, F, 4, 0, 0),
          Entry(0, F, 5, 0, 0)}},
        {"no partner", 2, {Fund(F, 0, 2), Fund(F2)}, {Entry(1, F, 1, 0, 0), Entry(2, F2, 1, 0, 0)}},
        {"partner above the count", 2, {Fund(F, 3, 2), Fund(F2), Fund(F3)},
         {Entry(1, F, 1, 0, 0), Entry(2, F2, 1, 0, 0)}},
        {"partner is itself", 2, {Fund(F, 1, 2), Fund(F2)}, {Entry(1, F, 1, 0, 0), Entry(2, F2, 1, 0, 0)}},
        {"order above 3", 2, {Fund(F, 2, 4), Fund(F2)}, {Entry(1, F, 1, 0, 0), Entry(2, F2, 1, 0, 0)}},
        {"count of 4 counts as 3",
         4,
         {Fund(F2), Fund(F), Fund(F3, 4, 1)},
         {Entry(1, F2, 1, 0, 0), Entry(2, F, 1, 0, 0), Entry(3, F3, 1, 0, 0)}},
        {"no fundamentals", 0, {Fund(F)}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A stray entry is added first, so each case also shows that BuildFreqList replaces the
        // old list rather than appending to it.
        g_Freqs.Add(9, 1, 1, 0, 0); // whatever was there goes
        SetFundamentals(c.numFunds, c.funds);
        BuildFreqList();
        EXPECT_EQ(FreqList(), c.list);
    }
    // The products' frequencies of the first case, in MHz.
    SetFundamentals(2, {withH2, Fund(F2)});
    BuildFreqList();
    EXPECT_EQ(FreqHz(), (std::vector<std::uint32_t>{13560000, 27120000, 9560000, 11560000, 15560000, 17560000,
                                                    2000000}));
}

TEST(ConfigOrder, OrderFundamentalsKeepsPartnersOnTheirFrequencies)
{
    const std::uint32_t A = 2000000, B = 13560000, C = 27120000;
    struct Case {
        const char* name;
        std::uint32_t numFunds;
        std::vector<SPVQFundamental> before;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> freqAndPartner;
    };
    // Partner numbers must be rewritten so each still names the same frequency. In the first case,
    // 27.12 MHz named record 3 (2 MHz) and must name record 1 once 2 MHz has moved there. Only
    // records within numFunds take part, so in "only the ones in use" the 2 MHz record stays in
    // slot 3.
    const Case cases[] = {
        {"reversed with a partner", 3, {Fund(C, 3, 1), Fund(B), Fund(A)}, {{A, 0}, {B, 0}, {C, 1}}},
        {"partners naming each other", 3, {Fund(C, 2, 1), Fund(B, 1, 1), Fund(A, 1, 1)},
         {{A, 3}, {B, 3}, {C, 2}}},
        {"already in order", 3, {Fund(A, 3, 1), Fund(B, 1, 1), Fund(C, 2, 1)}, {{A, 3}, {B, 1}, {C, 2}}},
        {"only the ones in use", 2, {Fund(C, 2, 1), Fund(B), Fund(A)}, {{B, 0}, {C, 1}, {A, 0}}},
        {"count of 4 counts as 3", 4, {Fund(C), Fund(B), Fund(A, 1, 1)}, {{A, 3}, {B, 0}, {C, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFundamentals(c.numFunds, c.before);
        // Compare-exchanges on pairs (1,2), (0,1), (1,2) are enough to sort three records into
        // ascending frequency.
        OrderFundamentals(1, 2);
        OrderFundamentals(0, 1);
        OrderFundamentals(1, 2);
        OrderFundamentals(2, 3); // beyond the records: nothing
        for (std::size_t k = 0; k < 3; ++k) {
            EXPECT_EQ(g_Fundamentals[k].freqHz, c.freqAndPartner[k].first) << k;
            EXPECT_EQ(g_Fundamentals[k].intermodFund2, c.freqAndPartner[k].second) << k;
        }
    }

    // Equal frequencies are not exchanged; the records travel whole.
    SPVQFundamental first = Fund(B), second = Fund(B);
    first.h3 = 1;
    second.vNoiseLevel = 9.0f;
    SetFundamentals(2, {first, second});
    // Equal frequencies stay in place, so record 1 keeps its h3.
    OrderFundamentals(0, 1);
    EXPECT_EQ(g_Fundamentals[0].h3, 1u);
    SetFundamentals(2, {Fund(C), second});
    // The swap moves every field: the 9.0 noise level travels with the lower frequency into slot
    // 0.
    OrderFundamentals(0, 1);
    EXPECT_EQ(g_Fundamentals[0].vNoiseLevel, 9.0f);
    EXPECT_EQ(g_Fundamentals[1].freqHz, C);
}

// ---------------------------------------------------------------------------
// Through the simulated library
// ---------------------------------------------------------------------------

class ConfigInstrumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_SIM();
        // The binding's sleeps return immediately, so no test waits in real time.
        SetPVQSleep([](int) {});
        ASSERT_EQ(LoadPVQDriver(), 0);
        Connect();
    }
    void TearDown() override { UnloadPVQDriver(); }

    // A fresh, connected instrument with a manual clock.
    void Connect()
    {
        // Resetting the simulator here drops configuration, injected failures and calls left by an
        // earlier loop pass.
        sim.reset();
        // With a manual clock, the simulated instrument's time moves only through advanceClock, as
        // the scan test relies on.
        sim.setManualClock(1);
        ASSERT_EQ(pvq2dll_connectTCPIP(g_InstrumentIndex, "10.0.0.1", g_ConnectTimeout), PVQ_SUCCESS);
        // Connecting went straight to the library, so the program's own connection flag is set
        // here by hand.
        g_ConnectState = 1;
        // Cleared after connecting, so counts and messages cover only the step under test.
        sim.clearCallLog();
        messages.entries.clear();
    }

    // Two fundamentals in ascending order (as the frequency plan keeps
    // them), a harmonic and intermodulation products, with averaging and
    // attenuation: a configuration the instrument accepts.
    static void SetSampleConfig()
    {
        // Starting from defaults means every field not set below holds a known value.
        SetDefaultStdConfig();
        SPVQFundamental f2 = Fund(13560000, 1, 2);
        f2.h2 = 1;
        f2.vNoiseLevel = 1.25f;
        // 2 MHz is record 1. 13.56 MHz is record 2, naming record 1 at order 2 with its second
        // harmonic on, which gives a seven-entry list.
        SetFundamentals(2, {Fund(2000000), f2});
        g_StdConfig.dataUpdateRate = 100;
        g_MultiStates[0] = {1, 2, 3};
        g_Averaging = {1, {0, 0, 0}, 8};
        g_Attenuation = {0, 10, 20, 5};
    }

    SimLib& sim = SimLib::Get();
    MessageRecorder messages;
};

TEST_F(ConfigInstrumentTest, WriteStopsAtTheFirstFailingStep)
{
    struct Step {
        const char* entry;
        const char* caption;
    };
    const Step steps[] = {
        {"initStdConfig", "Init config"},      {"setStdConfig", "Write config"},
        {"setAvgConfig", "Write averaging"},   {"initAttenuation", "Init attenuation"},
        {"setAttenuation", "Write attenuation"},
    };
    // The error-text lookup has no entry for this code, so the warning is expected to show it in
    // hex as an unknown error code.
    const int code = 0x2000077;
    // Each pass makes a different one of the five steps fail. The write must return that step's
    // code, raise one warning captioned for the step, and make no later call.
    for (int failing = 0; failing < 5; ++failing) {
        SCOPED_TRACE(steps[failing].caption);
        Connect();
        SetSampleConfig();
        ASSERT_EQ(sim.failEntry(steps[failing].entry, 1, 0, code), 0);

        EXPECT_EQ(WritePVQConfig(), code);

        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Last().kind, MessageKind::Warning);
        EXPECT_EQ(messages.Last().caption, steps[failing].caption);
        EXPECT_EQ(messages.Last().text, "Unknown error code 0x2000077");
        for (int k = 0; k < 5; ++k)
            EXPECT_EQ(sim.Calls(steps[k].entry), k <= failing ? 1 : 0) << steps[k].entry;
        // The fixed values are stored once the write step was reached.
        EXPECT_EQ(g_StdConfig.pulsePeriod, failing >= 1 ? 10000u : 0u);
        EXPECT_EQ(g_StdConfig.numStates, 1u);

        // Steps done before the failure stay done on the instrument.
        SPVQStdConfig cfg{};
        SPVQFundamental funds[3]{};
        SPVQTrackState states[4]{};
        SPVQAveraging avg{};
        ASSERT_EQ(pvq2dll_getStdConfig(g_InstrumentIndex, &cfg, funds, states), PVQ_SUCCESS);
        ASSERT_EQ(pvq2dll_getAvgConfig(g_InstrumentIndex, &avg), PVQ_SUCCESS);
        // setStdConfig, step 1, has succeeded only when step 2 or a later one failed. Averaging is
        // written only when a failure comes at step 3 or later.
        EXPECT_EQ(cfg.numFunds == 2 && funds[1].freqHz == 13560000, failing >= 2);
        EXPECT_EQ(avg.averageWindowSize == 8, failing >= 3);
    }

    Connect();
    SetSampleConfig();
    // With no failure, all five steps run once, in the order listed.
    EXPECT_EQ(WritePVQConfig(), PVQ_SUCCESS);
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(sim.LoggedNames(), (std::vector<std::string>{"initStdConfig", "setStdConfig", "setAvgConfig",
                                                           "initAttenuation", "setAttenuation"}));
}

TEST_F(ConfigInstrumentTest, ReadStopsAtTheFirstFailingStep)
{
    struct Step {
        const char* entry;
        const char* caption;
    };
    const Step steps[] = {
        {"getStdConfig", "Read config"}, {"getAvgConfig", "Read averaging"}, {"getAttenuation", "Read attenuation"}};
    const int code = PVQ_ERR_NOT_CONNECTED;
    for (int failing = 0; failing < 3; ++failing) {
        SCOPED_TRACE(steps[failing].caption);
        Connect();
        SetSampleConfig();
        // After a successful write, the program's copy is changed so that each read step shows
        // whether it replaced its record.
        ASSERT_EQ(WritePVQConfig(), PVQ_SUCCESS);
        // What the program holds now differs in every record.
        SetDefaultStdConfig();
        g_Averaging.averageWindowSize = 3;
        g_Attenuation.attnVdB = 33;
        sim.clearCallLog();
        ASSERT_EQ(sim.failEntry(steps[failing].entry, 1, 0, code), 0);

        // Steps before the failing one replace the program's records, while the failing and later
        // steps leave them. Attenuation is read last and so keeps 33 in every pass.
        EXPECT_EQ(ReadPVQConfig(), code);
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Last().caption, steps[failing].caption);
        EXPECT_EQ(messages.Last().text, "PVQ not connected");
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(sim.Calls(steps[k].entry), k <= failing ? 1 : 0) << steps[k].entry;
        EXPECT_EQ(g_StdConfig.numFunds == 2 && g_Fundamentals[1].freqHz == 13560000, failing >= 1);
        EXPECT_EQ(g_Averaging.averageWindowSize == 8, failing >= 2);
        EXPECT_EQ(g_Attenuation.attnVdB, 33);
    }
}

TEST_F(ConfigInstrumentTest, ReadPutsFundamentalsInAscendingOrder)
{
    SPVQStdConfig cfg{};
    cfg.numFunds = 3;
    cfg.dataUpdateRate = 100;
    cfg.numStates = 1;
    const SPVQFundamental funds[3] = {Fund(27120000, 3, 1), Fund(13560000), Fund(2000000)};
    // The instrument holds the fundamentals in descending order, with 27.12 MHz naming record 3 (2
    // MHz). After the read they must be ascending, with that partner renumbered to 1.
    ASSERT_EQ(sim.setInstrumentConfig(0, &cfg, funds, nullptr), 0);
    ASSERT_EQ(ReadPVQConfig(), PVQ_SUCCESS);
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(g_Fundamentals[0].freqHz, 2000000u);
    EXPECT_EQ(g_Fundamentals[1].freqHz, 13560000u);
    EXPECT_EQ(g_Fundamentals[2].freqHz, 27120000u);
    EXPECT_EQ(g_Fundamentals[2].intermodFund2, 1u) << "still names 2 MHz";
    EXPECT_EQ(g_Fundamentals[0].intermodFund2, 0u);
}

TEST_F(ConfigInstrumentTest, FundamentalCountAboveThreeFromTheInstrumentIsKeptAsThree)
{
    SPVQStdConfig cfg{};
    cfg.numFunds = 4;
    cfg.dataUpdateRate = 100;
    cfg.numStates = 1;
    const SPVQFundamental funds[3] = {Fund(27120000), Fund(2000000, 7, 2), Fund(13560000, 2, 1)};
    ASSERT_EQ(sim.setInstrumentConfig(0, &cfg, funds, nullptr), 0);
    ASSERT_EQ(ReadPVQConfig(), PVQ_SUCCESS);
    // The count is clamped while reading, so g_StdConfig and FundamentalCount agree on 3.
    EXPECT_EQ(g_StdConfig.numFunds, 3u);
    EXPECT_EQ(FundamentalCount(), 3u);
    BuildFreqList();
    // 2 MHz names no valid partner (7); 13.56 MHz's partner followed 2 MHz to number 1.
    EXPECT_EQ(FreqHz(), (std::vector<std::uint32_t>{2000000, 13560000, 11560000, 15560000, 27120000}));
}

TEST_F(ConfigInstrumentTest, WriteOnAnotherThreadPostsItsReportAndLeavesTheLiveValues)
{
    // pulsePeriod is set to 0 before the snapshot so the test can see whether the write's fixed
    // value reaches the live configuration.
    SetSampleConfig();
    g_StdConfig.pulsePeriod = 0;
    // The worker writes from this snapshot. The fixed pulse period therefore lands in the
    // snapshot, and the live g_StdConfig keeps its 0.
    SPVQConfigSet set = TakePVQConfigSnapshot();
    ASSERT_EQ(sim.failEntry("setAvgConfig", 1, 0, PVQ_ERR_CFG_AVERAGING), 0);
    // Runs tasks already posted, so the count after the worker covers only the worker's report.
    ASSERT_EQ(RunPostedTasks(), 0);

    int result = 0;
    // On this thread, the write's failure report is posted instead of shown. RunPostedTasks
    // delivers it here.
    std::thread worker([&] { result = WritePVQConfig(set); });
    worker.join();

    EXPECT_EQ(result, PVQ_ERR_CFG_AVERAGING);
    EXPECT_EQ(set.stdConfig.pulsePeriod, 10000u);
    EXPECT_EQ(g_StdConfig.pulsePeriod, 0u) << "the live configuration is the GUI thread's";
    EXPECT_EQ(messages.Count(), 0u) << "the worker shows no box itself";
    EXPECT_EQ(RunPostedTasks(), 1);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last().caption, "Write averaging");
    EXPECT_EQ(messages.Last().text, GetPVQErrorText(PVQ_ERR_CFG_AVERAGING));
    // The write stopped at averaging, so neither attenuation step ran.
    EXPECT_EQ(sim.Calls("initAttenuation"), 0);
}

TEST_F(ConfigInstrumentTest, WithoutTheLibraryWriteAndReadWarnAndCallNothing)
{
    UnloadPVQDriver();
    // Here LoadPVQDriver refuses the library with -2. Write and read must each return
    // PVQ_ERR_NOT_LOADED, warn once, and call nothing.
    SetPVQDriverPath(SimLib::DriverDir() + "/" + kPvqDriverMissingEntryFileName);
    ASSERT_EQ(LoadPVQDriver(), -2);
    SetSampleConfig();
    sim.clearCallLog();

    EXPECT_EQ(WritePVQConfig(), PVQ_ERR_NOT_LOADED);
    EXPECT_EQ(ReadPVQConfig(), PVQ_ERR_NOT_LOADED);
    ASSERT_EQ(messages.Count(), 2u);
    for (const auto& m : messages.entries) {
        EXPECT_EQ(m.caption, "PVQ");
        EXPECT_EQ(m.text, "Driver library not loaded");
    }
    EXPECT_TRUE(sim.Log().empty());
    // The write returned before storing its fixed values, so pulsePeriod stays 0.
    EXPECT_EQ(g_StdConfig.pulsePeriod, 0u);
}

// The whole path: bind the library, write a configuration, read it back,
// and receive a scan's readings in the order of the configured list.
TEST_F(ConfigInstrumentTest, WrittenConfigurationReadsBackAndScansInListOrder)
{
    SetSampleConfig();
    ASSERT_EQ(WritePVQConfig(), PVQ_SUCCESS);
    // Keeps what the write sent, including the values WritePVQConfig fixed, to compare byte for
    // byte after reading into zeroed globals.
    const SPVQStdConfig writtenCfg = g_StdConfig;
    SPVQFundamental writtenFunds[2];
    std::memcpy(writtenFunds, g_Fundamentals, sizeof writtenFunds);
    const SPVQTrackState writtenStates0 = g_MultiStates[0];

    // Zeroing every record ensures each matched value came from the read.
    g_StdConfig = {};
    std::memset(g_Fundamentals, 0, sizeof g_Fundamentals);
    std::memset(g_MultiStates, 0, sizeof g_MultiStates);
    g_Averaging = {};
    g_Attenuation = {};
    ASSERT_EQ(ReadPVQConfig(), PVQ_SUCCESS);
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(std::memcmp(&g_StdConfig, &writtenCfg, sizeof writtenCfg), 0);
    EXPECT_EQ(g_StdConfig.pulsePeriod, 10000u);
    EXPECT_EQ(std::memcmp(g_Fundamentals, writtenFunds, sizeof writtenFunds), 0);
    EXPECT_EQ(g_Fundamentals[1].vNoiseLevel, 1.25f);
    EXPECT_EQ(g_MultiStates[0].trkStateDuration, writtenStates0.trkStateDuration);
    EXPECT_EQ(g_Averaging.isAverageEnabled, 1);
    EXPECT_EQ(g_Averaging.averageWindowSize, 8u);
    EXPECT_EQ(g_Attenuation.attnVdB, 10);
    EXPECT_EQ(g_Attenuation.attnIdB, 20);
    EXPECT_EQ(g_Attenuation.resetDelayms, 5);

    // The program's list must equal the list the simulated instrument derives from the same
    // configuration, entry for entry.
    BuildFreqList();
    const std::vector<std::uint32_t> list = FreqHz();
    ASSERT_EQ(list.size(), 7u);
    std::vector<std::uint32_t> instrumentList(16);
    ASSERT_EQ(sim.getFreqList(0, instrumentList.data(), 16), 7);
    instrumentList.resize(7);
    EXPECT_EQ(instrumentList, list);

    ASSERT_EQ(pvq2dll_startScan(g_InstrumentIndex), PVQ_SUCCESS);
    std::vector<double> scanTimes;
    for (int scan = 0; scan < 2; ++scan) {
        SCOPED_TRACE(scan);
        // Advancing the clock by 100, one period at dataUpdateRate 100, queues exactly one scan's
        // readings.
        ASSERT_EQ(sim.advanceClock(0, 100), 0);
        std::vector<std::uint32_t> received;
        for (;;) {
            // Readings arrive one per call. The header count is the number still waiting, this one
            // included, so the first of seven reports 7. The loop ends on PVQ_NO_DATA.
            const int r = pvq2dll_getStdSingleDataset(g_InstrumentIndex, &g_DatasetHeader, &g_DatasetData);
            if (r != PVQ_SUCCESS || g_DatasetHeader.count == 0) {
                EXPECT_EQ(r, PVQ_NO_DATA);
                break;
            }
            EXPECT_EQ(g_DatasetHeader.count, list.size() - received.size());
            received.push_back(g_DatasetData.freqHz);
            const double t =
                PVQStampToSeconds(g_DatasetHeader.date, g_DatasetHeader.time, g_DatasetHeader.microseconds);
            if (received.size() == 1)
                scanTimes.push_back(t);
            else
                EXPECT_EQ(t, scanTimes.back()) << "one stamp per scan";
            EXPECT_TRUE(std::isfinite(g_DatasetData.v));
        }
        EXPECT_EQ(received, list);
    }
    ASSERT_EQ(scanTimes.size(), 2u);
    // Consecutive scan stamps are expected 0.1 s apart, matching the clock step of 100.
    EXPECT_NEAR(scanTimes[1] - scanTimes[0], 0.1, 1e-6);
}

} // namespace
