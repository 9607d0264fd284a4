// Configuration of the simulated instrument: defaults, validation and error texts.
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <set>

#include "SimDriverFixture.h"

namespace {

using DriverConfig = SimDriverTest;

// initStdConfig only fills the caller's records with defaults. Reading back afterwards still
// returns the two-frequency configuration at rate 250 that was written first, so nothing reached
// the instrument.
TEST_F(DriverConfig, InitFillsDefaultsWithoutTouchingTheInstrument)
{
    Connect();
    Config written = MakeConfig({2000000, 27120000}, 250);
    ASSERT_EQ(Write(written), PVQ_SUCCESS);

    Config c{};
    // The records are filled with a non-zero byte pattern first, so the checks below see values
    // that initStdConfig wrote and not zeros left from value-initialisation.
    std::memset(&c.cfg, 0xEE, sizeof c.cfg);
    std::memset(c.funds, 0xEE, sizeof c.funds);
    std::memset(c.states, 0xEE, sizeof c.states);
    ASSERT_EQ(d.initStdConfig(0, &c.cfg, c.funds, c.states), PVQ_SUCCESS);
    EXPECT_EQ(c.cfg.numFunds, 1u);
    EXPECT_EQ(c.cfg.dataUpdateRate, 100u);
    EXPECT_EQ(c.cfg.numStates, 1u);
    EXPECT_EQ(c.funds[0].freqHz, 13560000u);
    EXPECT_EQ(c.funds[0].h1, 1u);
    EXPECT_EQ(c.funds[0].h2, 0u);
    EXPECT_EQ(c.funds[0].intermodSel, 0u);
    EXPECT_EQ(c.funds[0].detFilter, 0u);
    EXPECT_FLOAT_EQ(c.funds[0].vNoiseLevel, 2.5f);
    EXPECT_FLOAT_EQ(c.funds[0].iNoiseLevel, 0.03f);
    // This is read from the instrument, not from the defaults just filled in.
    Config back{};
    ASSERT_EQ(d.getStdConfig(0, &back.cfg, back.funds, back.states), PVQ_SUCCESS);
    EXPECT_EQ(back.cfg.numFunds, 2u);
    EXPECT_EQ(back.cfg.dataUpdateRate, 250u);
    EXPECT_EQ(back.funds[1].freqHz, 27120000u);
    EXPECT_EQ(Write(c), PVQ_SUCCESS);  // the defaults are a valid configuration

    // Every field starts at 9, so the zeros expected below must come from initAttenuation.
    SPVQAttenuation att{9, 9, 9, 9};
    ASSERT_EQ(d.initAttenuation(0, &att), PVQ_SUCCESS);
    EXPECT_EQ(att.isAGCOn, 0);
    EXPECT_EQ(att.attnVdB, 0);
    EXPECT_EQ(att.attnIdB, 0);
    // setAvgConfig was never called on this connection, so this reads the instrument's default
    // averaging: off, with a window of 1.
    SPVQAveraging avg{};
    ASSERT_EQ(d.getAvgConfig(0, &avg), PVQ_SUCCESS);
    EXPECT_EQ(avg.isAverageEnabled, 0);
    EXPECT_EQ(avg.averageWindowSize, 1u);
}

// Each case changes one field of a valid three-frequency configuration. The write must fail with
// the code for that field and leave the instrument's stored configuration byte for byte as it was.
// The code must also have a text of its own rather than the fallback. Together with the accepted
// cases further down, the bounds are: numFunds 1..3, rate 1..10000, numStates 1..4, frequency
// 100000..200000000 Hz, harmonic flags 0 or 1, intermod order 0..3, detFilter 0..3, and finite,
// non-negative noise levels.
TEST_F(DriverConfig, EachBadFieldIsRejectedWithItsOwnCode)
{
    Connect();
    struct Case {
        const char* what;
        std::function<void(Config&)> change;
        int expected;
    };
    // The NaN and the infinity are captured by value in the lambdas that use them.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Case cases[] = {
        {"numFunds 0", [](Config& c) { c.cfg.numFunds = 0; }, PVQ_ERR_CFG_NUM_FUNDS},
        {"numFunds 4", [](Config& c) { c.cfg.numFunds = 4; }, PVQ_ERR_CFG_NUM_FUNDS},
        {"rate 0", [](Config& c) { c.cfg.dataUpdateRate = 0; }, PVQ_ERR_CFG_UPDATE_RATE},
        {"rate 10001", [](Config& c) { c.cfg.dataUpdateRate = 10001; }, PVQ_ERR_CFG_UPDATE_RATE},
        {"numStates 0", [](Config& c) { c.cfg.numStates = 0; }, PVQ_ERR_CFG_NUM_STATES},
        {"numStates 5", [](Config& c) { c.cfg.numStates = 5; }, PVQ_ERR_CFG_NUM_STATES},
        {"freq 99999", [](Config& c) { c.funds[1].freqHz = 99999; }, PVQ_ERR_CFG_FREQUENCY},
        {"freq 200000001", [](Config& c) { c.funds[2].freqHz = 200000001; }, PVQ_ERR_CFG_FREQUENCY},
        {"freq 0", [](Config& c) { c.funds[0].freqHz = 0; }, PVQ_ERR_CFG_FREQUENCY},
        {"h4 2", [](Config& c) { c.funds[2].h4 = 2; }, PVQ_ERR_CFG_HARMONIC},
        {"h1 7", [](Config& c) { c.funds[0].h1 = 7; }, PVQ_ERR_CFG_HARMONIC},
        {"intermodSel 4", [](Config& c) { c.funds[0].intermodSel = 4; }, PVQ_ERR_CFG_INTERMOD_ORDER},
        {"partner 0",
         [](Config& c) {
             // A non-zero order makes intermodFund2 count. The partner is numbered from 1, so 0
             // names no fundamental.
             c.funds[0].intermodSel = 1;
             c.funds[0].intermodFund2 = 0;
         },
         PVQ_ERR_CFG_INTERMOD_PARTNER},
        {"partner itself",
         [](Config& c) {
             // funds[1] is fundamental number 2, so a partner of 2 names itself.
             c.funds[1].intermodSel = 2;
             c.funds[1].intermodFund2 = 2;
         },
         PVQ_ERR_CFG_INTERMOD_PARTNER},
        {"partner 4",
         [](Config& c) {
             c.funds[0].intermodSel = 1;
             c.funds[0].intermodFund2 = 4;
         },
         PVQ_ERR_CFG_INTERMOD_PARTNER},
        {"partner beyond numFunds",
         [](Config& c) {
             // With numFunds cut to 2, partner 3 is out of range even though funds[2] still holds
             // a valid frequency.
             c.cfg.numFunds = 2;
             c.funds[0].intermodSel = 3;
             c.funds[0].intermodFund2 = 3;
         },
         PVQ_ERR_CFG_INTERMOD_PARTNER},
        {"detFilter 4", [](Config& c) { c.funds[1].detFilter = 4; }, PVQ_ERR_CFG_DET_FILTER},
        {"vNoise -1", [](Config& c) { c.funds[0].vNoiseLevel = -1.0f; }, PVQ_ERR_CFG_NOISE_LEVEL},
        {"vNoise NaN", [nan](Config& c) { c.funds[2].vNoiseLevel = nan; }, PVQ_ERR_CFG_NOISE_LEVEL},
        {"iNoise inf", [inf](Config& c) { c.funds[1].iNoiseLevel = inf; }, PVQ_ERR_CFG_NOISE_LEVEL},
    };
    // The baseline is written first so that each rejected write can be compared with what the
    // instrument already held.
    const Config good = MakeConfig({2000000, 13560000, 27120000}, 100);
    ASSERT_EQ(Write(good), PVQ_SUCCESS);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from a fresh copy, so one case's change never carries into the next.
        Config bad = good;
        c.change(bad);
        EXPECT_EQ(Write(bad), c.expected);
        Config back{};
        ASSERT_EQ(d.getStdConfig(0, &back.cfg, back.funds, back.states), PVQ_SUCCESS);
        // The whole Config is compared, fundamentals and states included, not only the field the
        // case changed.
        EXPECT_EQ(std::memcmp(&back, &good, sizeof back), 0) << "a rejected write changed the instrument";
        // The code under test must map to a library text, not to the "Unknown error code"
        // fallback.
        const std::string text = d.ErrorText(c.expected);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find("Unknown"), std::string::npos);
    }
}

// Boundary values, and fields that validation does not look at, are accepted. They are also stored
// exactly as written, which the byte comparison after each write shows.
TEST_F(DriverConfig, LimitsAndUnusedFieldsAreAccepted)
{
    Connect();
    struct Case {
        const char* what;
        std::function<void(Config&)> change;
    };
    const Case cases[] = {
        {"lowest frequency", [](Config& c) { c.funds[0].freqHz = 100000; }},
        {"highest frequency", [](Config& c) { c.funds[1].freqHz = 200000000; }},
        {"rate 1", [](Config& c) { c.cfg.dataUpdateRate = 1; }},
        {"rate 10000", [](Config& c) { c.cfg.dataUpdateRate = 10000; }},
        {"numStates 4", [](Config& c) { c.cfg.numStates = 4; }},
        {"all harmonics", [](Config& c) { c.funds[0].h2 = c.funds[0].h3 = c.funds[0].h4 = c.funds[0].h5 = 1; }},
        {"h1 0", [](Config& c) { c.funds[0].h1 = 0; }},
        {"partner ignored without order",
         [](Config& c) {
             c.funds[0].intermodSel = 0;
             // With order 0 the partner field is ignored, so even 9 passes.
             c.funds[0].intermodFund2 = 9;
         }},
        {"order 3 with a higher partner",
         [](Config& c) {
             // Any other fundamental may be the partner; here funds[0] pairs with fundamental
             // number 2.
             c.funds[0].intermodSel = 3;
             c.funds[0].intermodFund2 = 2;
         }},
        {"fundamentals beyond numFunds are not checked",
         [](Config& c) {
             // With numFunds 1 only funds[0] is validated. The zero frequency, detFilter 99 and h2
             // 5 in the later entries are still stored and read back unchanged.
             c.cfg.numFunds = 1;
             c.funds[1].freqHz = 0;
             c.funds[2].detFilter = 99;
             c.funds[2].h2 = 5;
         }},
        {"detFilter 3 with noise 0",
         [](Config& c) {
             // 3 is the highest accepted filter, and zero is the lowest accepted noise level.
             c.funds[2].detFilter = 3;
             c.funds[2].vNoiseLevel = 0;
             c.funds[2].iNoiseLevel = 0;
         }},
    };
    for (const auto& c : cases) {
        Config cfg = MakeConfig({2000000, 13560000, 27120000});
        c.change(cfg);
        EXPECT_EQ(Write(cfg), PVQ_SUCCESS) << c.what;
        Config back{};
        ASSERT_EQ(d.getStdConfig(0, &back.cfg, back.funds, back.states), PVQ_SUCCESS);
        // The instrument returns exactly the bytes that were accepted, including every entry
        // beyond numFunds.
        EXPECT_EQ(std::memcmp(&back, &cfg, sizeof back), 0) << c.what;
    }
}

// Rejected attenuation and averaging settings return their own codes and leave the last accepted
// settings in place. For averaging, the enable flag must be 0 or 1 and the window 1..1024.
TEST_F(DriverConfig, AttenuationAndAveragingAreCheckedAndKept)
{
    Connect();
    const SPVQAttenuation goodAtt{1, 60, 30, 100};
    ASSERT_EQ(d.setAttenuation(0, &goodAtt), PVQ_SUCCESS);
    // Each bad record has one field out of range.
    for (const SPVQAttenuation bad : {SPVQAttenuation{2, 0, 0, 1}, SPVQAttenuation{0, 61, 0, 1},
                                      SPVQAttenuation{0, 0, 255, 1}}) {
        EXPECT_EQ(d.setAttenuation(0, &bad), PVQ_ERR_CFG_ATTENUATION);
    }
    SPVQAttenuation att{};
    ASSERT_EQ(d.getAttenuation(0, &att), PVQ_SUCCESS);
    // The three rejected records left the accepted attenuation untouched.
    EXPECT_EQ(std::memcmp(&att, &goodAtt, sizeof att), 0);

    // 1024 is the largest window accepted; 1025 and 0 are rejected below.
    const SPVQAveraging goodAvg{1, {}, 1024};
    ASSERT_EQ(d.setAvgConfig(0, &goodAvg), PVQ_SUCCESS);
    for (const SPVQAveraging bad : {SPVQAveraging{2, {}, 4}, SPVQAveraging{1, {}, 0}, SPVQAveraging{0, {}, 1025}})
        EXPECT_EQ(d.setAvgConfig(0, &bad), PVQ_ERR_CFG_AVERAGING);
    SPVQAveraging avg{};
    ASSERT_EQ(d.getAvgConfig(0, &avg), PVQ_SUCCESS);
    EXPECT_EQ(avg.isAverageEnabled, 1);
    EXPECT_EQ(avg.averageWindowSize, 1024u);
}

// Each library code needs a non-empty text that differs from every other code's text. Any other
// value is formatted as "Unknown error code 0x" followed by uppercase hex without padding.
TEST_F(DriverConfig, EveryCodeHasItsOwnText)
{
    const int codes[] = {PVQ_SUCCESS,
                         PVQ_NO_DATA,
                         PVQ_ERR_INVALID_DEVICE,
                         PVQ_ERR_NULL_POINTER,
                         PVQ_ERR_NOT_CONNECTED,
                         PVQ_ERR_CONNECT_FAILED,
                         PVQ_ERR_CONNECT_TIMEOUT,
                         PVQ_ERR_INVALID_ADDRESS,
                         PVQ_ERR_UNKNOWN_COMPONENT,
                         PVQ_ERR_INVALID_TIME,
                         PVQ_ERR_CFG_NUM_FUNDS,
                         PVQ_ERR_CFG_UPDATE_RATE,
                         PVQ_ERR_CFG_NUM_STATES,
                         PVQ_ERR_CFG_FREQUENCY,
                         PVQ_ERR_CFG_HARMONIC,
                         PVQ_ERR_CFG_INTERMOD_ORDER,
                         PVQ_ERR_CFG_INTERMOD_PARTNER,
                         PVQ_ERR_CFG_DET_FILTER,
                         PVQ_ERR_CFG_NOISE_LEVEL,
                         PVQ_ERR_CFG_ATTENUATION,
                         PVQ_ERR_CFG_AVERAGING};
    std::set<std::string> texts;
    for (int code : codes) {
        const std::string text = d.ErrorText(code);
        EXPECT_FALSE(text.empty()) << std::hex << code;
        EXPECT_EQ(text.find("Unknown error code"), std::string::npos) << text;
        texts.insert(text);
    }
    // The set drops duplicates, so equal sizes mean no two codes share a text.
    EXPECT_EQ(texts.size(), std::size(codes));

    EXPECT_EQ(d.ErrorText(0x1234567), "Unknown error code 0x1234567");
    // 0 is not one of the library's codes, so it gets the fallback text.
    EXPECT_EQ(d.ErrorText(0), "Unknown error code 0x0");
    // A negative value is printed as its 32-bit two's-complement pattern: -1 becomes 0xFFFFFFFF.
    EXPECT_EQ(d.ErrorText(-1), "Unknown error code 0xFFFFFFFF");

    // The text is always terminated within the field, whatever was there before.
    SPVQError e{};
    std::memset(e.text, 'x', sizeof e.text);
    // getLastError takes the code from the record and writes the text for that code; the code
    // itself is left as given.
    e.code = PVQ_ERR_CFG_FREQUENCY;
    ASSERT_EQ(d.getLastError(&e), PVQ_SUCCESS);
    EXPECT_NE(std::memchr(e.text, 0, sizeof e.text), nullptr);
    EXPECT_EQ(e.code, static_cast<std::uint32_t>(PVQ_ERR_CFG_FREQUENCY));
}

}  // namespace
