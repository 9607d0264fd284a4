// The settings file: its exact text, round trips, the counted children and
// what a damaged file does to the settings.
#include <gtest/gtest.h>

#include <charconv>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "common/OtherUser.h"
#include "common/Recorders.h"
#include "common/ScratchDir.h"
#include "document/Settings.h"
#include "document/SettingsFile.h"
#include "instrument/PvqConfig.h"
#include "platform/GlobalReset.h"

namespace fs = std::filesystem;

namespace {

// Formats with std::to_chars and no format argument, which gives the shortest text that reads back
// to the same double and ignores the C locale. Two dumps therefore differ whenever any stored
// double differs in any bit.
std::string DoubleText(double v)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    // to_chars writes no terminator, so the string is built from the start of the buffer up to
    // r.ptr, the end of what was written.
    return std::string(buf, r.ptr);
}

// Every value the settings file holds, one "name=value" line each, so that
// a failed comparison names the value that differs.
std::string SettingsDump()
{
    std::string out;
    // The name and value are joined as written, with nothing escaped. A value holding a newline
    // would split into two dump lines, but the lines still compare as text.
    auto add = [&out](const std::string& name, const std::string& value) { out += name + "=" + value + "\n"; };
    // Taking long long makes byte-sized fields such as the attenuation values print as numbers,
    // not as characters.
    auto num = [&add](const std::string& name, long long v) { add(name, std::to_string(v)); };
    auto dbl = [&add](const std::string& name, double v) { add(name, DoubleText(v)); };
    // One character per flag, in the flags' own order: true, true, false gives "110". A change to
    // any single flag changes one character.
    auto flags = [&add](const std::string& name, const QuantityFlags& f) {
        std::string s;
        for (bool b : f)
            s += b ? '1' : '0';
        add(name, s);
    };

    // The dump follows the groups of the settings file: instrument, run, monitor, properties,
    // traces, autosave, recent files.
    num("index", g_InstrumentIndex);
    num("port", g_InstrumentPort);
    add("ip", g_InstrumentAddress);
    num("timeout", g_ConnectTimeout);
    num("isAGCOn", g_Attenuation.isAGCOn);
    num("attnIdB", g_Attenuation.attnIdB);
    num("attnVdB", g_Attenuation.attnVdB);
    num("resetDelayms", g_Attenuation.resetDelayms);
    num("isAverageEnabled", g_Averaging.isAverageEnabled);
    num("averageWindowSize", g_Averaging.averageWindowSize);
    num("numFunds", g_StdConfig.numFunds);
    num("pulseTriggerDelay", g_StdConfig.pulseTriggerDelay);
    num("dataUpdateRate", g_StdConfig.dataUpdateRate);
    num("numStates", g_StdConfig.numStates);
    num("pulsePeriod", g_StdConfig.pulsePeriod);
    // Each of the four multi-state entries gets its own prefix, S1. to S4., so a value landing in
    // the wrong slot shows in the name.
    for (int k = 0; k < 4; ++k) {
        const std::string s = "S" + std::to_string(k + 1) + ".";
        num(s + "delay", g_MultiStates[k].trkStateDelay);
        num(s + "duration", g_MultiStates[k].trkStateDuration);
        num(s + "frames", g_MultiStates[k].trkStateNumberOfFrames);
    }
    num("active", g_ActiveFundamental);
    for (int k = 0; k < 3; ++k) {
        const SPVQFundamental& f = g_Fundamentals[k];
        const std::string p = "F" + std::to_string(k + 1) + ".";
        num(p + "freqHz", f.freqHz);
        // Packs the five harmonic fields into one decimal number. F1 of SetEverythingNonDefault
        // (1, 0, 1, 0, 1) gives 10101, and F2 (1, 1, 1, 1, 1) gives 11111. This holds only while
        // each field is a single digit, as in these tests.
        num(p + "h", f.h1 * 10000 + f.h2 * 1000 + f.h3 * 100 + f.h4 * 10 + f.h5);
        num(p + "intermodFund2", f.intermodFund2);
        num(p + "intermodSel", f.intermodSel);
        num(p + "detFilter", f.detFilter);
        num(p + "measMode", f.measMode);
        num(p + "viTracking", f.viTracking);
        num(p + "trackingMode", f.trackingMode);
        // The noise levels are floats widened to double, so the dump shows the float's exact
        // value.
        dbl(p + "vNoiseLevel", f.vNoiseLevel);
        dbl(p + "iNoiseLevel", f.iNoiseLevel);
        for (int s = 0; s < 4; ++s)
            num(p + "stateFreqHz" + std::to_string(s + 1), f.stateFreqHz[s]);
    }

    num("update_rate", g_UpdateRate);
    num("start_doc", g_StartDoc);
    num("fund", g_TriggerFund);
    num("thr_V_use", g_ThrVUse);
    dbl("thr_V", g_ThrV);
    num("thr_I_use", g_ThrIUse);
    dbl("thr_I", g_ThrI);
    num("thr_P_use", g_ThrPUse);
    dbl("thr_P", g_ThrP);
    num("pause_use", g_PauseUse);
    dbl("pause", g_Pause);
    num("stop_use", g_StopUse);
    dbl("stop", g_Stop);
    num("stop_start", g_StopStart);
    num("max_time_use", g_MaxTimeUse);
    num("max_time", g_MaxTime);
    num("max_time_start", g_MaxTimeStart);
    num("autosave", g_AutoSaveAtStop);
    num("close", g_CloseAtStop);

    num("hide", g_MonitorHide);
    num("digits", g_MonitorDigits);
    flags("monitor.par", g_MonitorPar);

    dbl("z0re", g_DefaultZ0Re);
    dbl("z0im", g_DefaultZ0Im);
    num("run", g_RunCounter);
    add("Tool", g_DefaultTool);
    add("Operator", g_DefaultOperator);
    add("Recipe", g_DefaultRecipe);
    add("Batch", g_DefaultBatch);

    num("traces.run.freq", g_RunTracesAllFreqs);
    flags("traces.run.par", g_RunTracePar);
    num("traces.smith.freq", g_SmithTracesAllFreqs);
    flags("traces.table.par", g_TableColumnPar);

    add("path", g_AutoSavePath);
    num("delimiter", g_AutoSaveDelimiter);
    num("as.tool", g_AutoSaveTool);
    num("as.operator", g_AutoSaveOperator);
    num("as.recipe", g_AutoSaveRecipe);
    num("as.batch", g_AutoSaveBatch);
    num("as.date", g_AutoSaveDate);
    num("as.time", g_AutoSaveTime);
    num("as.run", g_AutoSaveRun);

    // One line per entry, in list order, so a lost, added or reordered recent file changes the
    // dump.
    for (const std::string& f : g_MRUList)
        add("MRU", f);
    return out;
}

// The state of a first start: start values, instrument defaults, reset.
void FirstStartState()
{
    // The three resets run in this order before every case, so each case starts from the same
    // globals whatever an earlier test changed.
    RestoreAllGlobals();
    SetDefaultStdConfig();
    ResetSettings();
}

// A configuration in which nothing is at its default or start value.
void SetEverythingNonDefault()
{
    g_InstrumentIndex = 3;
    g_InstrumentPort = 4242;
    // The strings carry spaces, '+', '%', quotes, '<', '&', a backslash and bytes above 0x7F. The
    // round trip thus passes through every escape the file uses.
    g_InstrumentAddress = "10.0.0.7 lab+1%\xE4\xF6";
    g_ConnectTimeout = 2500;
    // Brace order is the struct's member order. The saved file shows attnIdB="12" and
    // attnVdB="30", so attnVdB is the second member, not the attribute order of the file.
    g_Attenuation = {1, 30, 12, 200};
    g_Averaging.isAverageEnabled = 1;
    g_Averaging.averageWindowSize = 64;
    // numFunds of 3 means all three fundamentals are written and read back. The read takes only as
    // many F elements as this count, as CountedChildrenAreCapped shows.
    g_StdConfig = {3, 7, 250, 2, 10000};
    for (int k = 0; k < 4; ++k)
        g_MultiStates[k] = {static_cast<std::uint32_t>(10 + k), static_cast<std::uint32_t>(20 + k),
                            static_cast<std::uint32_t>(30 + k)};
    g_ActiveFundamental = 2;
    const std::uint32_t hz[3] = {2000000, 13560000, 27120000};
    for (std::uint32_t k = 0; k < 3; ++k) {
        SPVQFundamental& f = g_Fundamentals[k];
        f.freqHz = hz[k];
        f.h1 = 1;
        // h2 and h4 vary with k, so F1 to F3 each hold a different set of values.
        f.h2 = k;
        f.h3 = 1;
        f.h4 = k % 2;
        f.h5 = 1;
        f.intermodFund2 = k == 0 ? 2 : 1;
        f.intermodSel = k + 1;
        f.detFilter = 3 - k;
        f.measMode = 5 + k;
        f.viTracking = 1;
        f.trackingMode = 2 + k;
        f.vNoiseLevel = 1.7f + static_cast<float>(k);
        f.iNoiseLevel = 0.045f;
        for (std::uint32_t s = 0; s < 4; ++s)
            f.stateFreqHz[s] = hz[k] + 1000 * (s + 1);
    }

    g_UpdateRate = 250;
    g_StartDoc = 1;
    g_TriggerFund = 2;
    // The chained assignment sets all five use flags true, the opposite of their start values.
    g_ThrVUse = g_ThrIUse = g_ThrPUse = g_PauseUse = g_StopUse = true;
    g_ThrV = 13.56;
    g_ThrI = 0.25;
    g_ThrP = 1500;
    g_Pause = 2.5;
    g_Stop = -30.125;
    g_StopStart = g_MaxTimeUse = g_MaxTimeStart = g_AutoSaveAtStop = g_CloseAtStop = true;
    g_MaxTime = 3600;

    g_MonitorHide = true;
    g_MonitorDigits = 7;
    // These patterns are the opposite of the start flags. The monitor defaults to par1 to par3
    // true, and here they are false with the rest true. Run traces default to par1 to par3 and
    // par9 true, and here exactly those indices (0, 1, 2 and 8) are false. Table columns get the
    // odd indices.
    for (std::size_t q = 0; q < 12; ++q) {
        g_MonitorPar[q] = q >= 3;
        g_RunTracePar[q] = !(q <= 2 || q == 8);
        g_TableColumnPar[q] = q % 2 == 1;
    }
    g_DefaultZ0Re = 75;
    g_DefaultZ0Im = -12.5;
    g_RunCounter = 42;
    g_DefaultTool = " Tool A+B ";
    g_DefaultOperator = "Op 100%";
    g_DefaultRecipe = "R\xE9" "cipe <1> & \"2\"";
    g_DefaultBatch = "Batch/7\\x=y";
    g_RunTracesAllFreqs = 1;
    g_SmithTracesAllFreqs = 1;

    g_AutoSavePath = "/home/me/runs dir/+%\xC4";
    // Delimiter 0 and the three false date, time and run flags invert the autosave defaults seen
    // in the first-start file.
    g_AutoSaveDelimiter = 0;
    g_AutoSaveTool = g_AutoSaveOperator = g_AutoSaveRecipe = g_AutoSaveBatch = true;
    g_AutoSaveDate = g_AutoSaveTime = g_AutoSaveRun = false;

    g_MRUList = {"/data/run 1.ost", "/data/a+b%.ost", "/data/\xFC" "ber.ost"};
}

// Each test gets a new scratch directory. SetUp stops the test at once if it could not be made.
class SettingsFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch_.ok());
        dir_ = scratch_.path;
    }
    std::string Path(const std::string& leaf) const { return dir_ + "/" + leaf; }
    static void Write(const std::string& path, const std::string& bytes)
    {
        // Binary mode writes the bytes exactly, with no line-end translation. The temporary stream
        // flushes and closes at the end of the statement, before any read.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        // Reads the whole file as bytes. A file that cannot be opened yields an empty string.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Writes a settings file holding `body` inside the root and reads it.
    bool Load(const std::string& body, std::string* error = nullptr)
    {
        const std::string path = Path("in.oss");
        // Wraps the body in the declaration and root element with CRLF line ends, as the writer
        // lays them out. The false argument selects reading.
        Write(path, "<?xml version=\"1.0\"?>\r\n<OST_settings>\r\n" + body + "\r\n</OST_settings>\r\n");
        return LoadSaveSettings(false, path, error);
    }

    ScratchDir scratch_{"ost-settings"};
    std::string dir_;
};

std::string Lines(const std::vector<std::string>& lines)
{
    std::string s;
    // Every line, the last included, ends in CRLF, matching the saved file.
    for (const std::string& l : lines)
        s += l + "\r\n";
    return s;
}

TEST_F(SettingsFile, FirstStartWritesTheDefaultsByteForByte)
{
    FirstStartState();
    const std::string path = Path("defaults.oss");
    // The true argument selects writing, from the first-start globals just set.
    ASSERT_TRUE(LoadSaveSettings(true, path));

    // The number forms are shown as the writer produces them. The float 0.03 widened to double
    // appears as "29.9999993294e-3", and booleans are written "true" or "false" in some groups and
    // "0" or "1" in others.
    const std::string expected = Lines({
        R"(<?xml version="1.0"?>)",
        R"(<OST_settings>)",
        R"(  <Version Copyright=" " Date="01/04/2024" Ver="1" Rev="1" />)",
        R"(  <PVQ>)",
        R"(    <Connection index="0" port="10050" ip="192.168.0.100" timeout="100" />)",
        R"(    <Attenuation isAGCOn="0" attnIdB="0" attnVdB="0" resetDelayms="0" />)",
        R"(    <Averaging isAverageEnabled="0" averageWindowSize="1" />)",
        R"(    <StdConfig numFunds="1" pulseTriggerDelay="0" dataUpdateRate="100" numStates="1" pulsePeriod="0" />)",
        R"(    <MultiStates size="4">)",
        R"(      <S1 trkStateDelay="0" trkStateDuration="0" trkStateNumberOfFrames="0" />)",
        R"(      <S2 trkStateDelay="0" trkStateDuration="0" trkStateNumberOfFrames="0" />)",
        R"(      <S3 trkStateDelay="0" trkStateDuration="0" trkStateNumberOfFrames="0" />)",
        R"(      <S4 trkStateDelay="0" trkStateDuration="0" trkStateNumberOfFrames="0" />)",
        R"(    </MultiStates>)",
        R"(    <Fundamentals active="0">)",
        R"(      <F1 freqHz="13560000" h1="1" h2="0" h3="0" h4="0" h5="0" intermodFund2="0" intermodSel="0" )"
        R"(detFilter="0" measMode="0" viTracking="0" trackingMode="0" vNoiseLevel="2.5" )"
        R"(iNoiseLevel="29.9999993294e-3" stateFreqHz1="0" stateFreqHz2="13560000" stateFreqHz3="13560000" )"
        R"(stateFreqHz4="13560000" />)",
        R"(    </Fundamentals>)",
        R"(  </PVQ>)",
        R"(  <Run update_rate="100" start_doc="0" fund="0" thr_V_use="false" thr_V="0" thr_I_use="false" )"
        R"(thr_I="0" thr_P_use="false" thr_P="0" pause_use="false" pause="0" stop_use="false" stop="0" )"
        R"(stop_start="false" max_time_use="false" max_time="0" max_time_start="false" autosave="false" )"
        R"(close="false" />)",
        R"(  <Monitor hide="0" digits="4" par1="true" par2="true" par3="true" par4="false" par5="false" )"
        R"(par6="false" par7="false" par8="false" par9="false" par10="false" par11="false" par12="false" />)",
        R"(  <Properties z0re="50" z0im="0" run="1">)",
        R"(    <Tool />)",
        R"(    <Operator />)",
        R"(    <Recipe />)",
        R"(    <Batch />)",
        R"(  </Properties>)",
        R"(  <Traces>)",
        R"(    <Run freq="0" par1="true" par2="true" par3="true" par4="false" par5="false" par6="false" )"
        R"(par7="false" par8="false" par9="true" par10="false" par11="false" par12="false" />)",
        R"(    <Smith freq="0" />)",
        R"(    <Table par1="true" par2="true" par3="true" par4="false" par5="false" par6="false" par7="false" )"
        R"(par8="false" par9="true" par10="false" par11="false" par12="false" />)",
        R"(  </Traces>)",
        R"(  <AutoSave path="" delimiter="1" tool="false" operator="false" recipe="false" batch="false" )"
        R"(date="true" time="true" run="true" />)",
        R"(  <MRU />)",
        R"(</OST_settings>)",
    });
    // The comparison is byte for byte, so any change in attribute order, spacing, quoting or line
    // ends fails here.
    EXPECT_EQ(Read(path), expected);
}

TEST_F(SettingsFile, RoundTripRestoresEveryValue)
{
    SetEverythingNonDefault();
    // The dump is taken before saving, so it records what the globals held, not what the file
    // says.
    const std::string written = SettingsDump();
    const std::string path = Path("all.oss");
    ASSERT_TRUE(LoadSaveSettings(true, path));

    FirstStartState();
    // The reset must change the dump. Otherwise the load below could pass without restoring
    // anything.
    ASSERT_NE(SettingsDump(), written);
    // Starts as "stale" so the test sees that a successful read clears the error text.
    std::string error = "stale";
    ASSERT_TRUE(LoadSaveSettings(false, path, &error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(SettingsDump(), written);

    // The stored forms of the quirky fields.
    const std::string text = Read(path);
    EXPECT_NE(text.find(R"(<Monitor hide="1" digits="7")"), std::string::npos);
    EXPECT_NE(text.find(R"(<Attenuation isAGCOn="1" attnIdB="12" attnVdB="30" resetDelayms="200" />)"),
              std::string::npos);
    EXPECT_NE(text.find(R"(<Averaging isAverageEnabled="1" averageWindowSize="64" />)"), std::string::npos);
    // In the address, a space becomes '+', '+' becomes %2B, '%' becomes %25, and each byte above
    // 0x7F becomes '%' with two hex digits.
    EXPECT_NE(text.find(R"(ip="10.0.0.7+lab%2B1%25%E4%F6")"), std::string::npos);
    // Recent files are written as File elements whose text is escaped the same way: '/' becomes
    // %2F and a space becomes '+'.
    EXPECT_NE(text.find(R"(<File>%2Fdata%2Frun+1.ost</File>)"), std::string::npos);
    // The leading and trailing spaces survive as '+', so the read gets them back.
    EXPECT_NE(text.find(R"(<Tool>+Tool+A%2BB+</Tool>)"), std::string::npos);
    // measMode is written before viTracking.
    EXPECT_NE(text.find(R"(measMode="5" viTracking="1" trackingMode="2")"), std::string::npos);
}

TEST_F(SettingsFile, NumberTextIgnoresACommaDecimalLocale)
{
    CommaLocale comma;
    // The test is skipped, not failed, on systems without such a locale.
    if (!comma.ok())
        GTEST_SKIP() << "no comma-decimal locale installed";
    FirstStartState();
    g_ThrV = 13.56;
    g_DefaultZ0Re = 0.5e-3;
    g_Fundamentals[0].vNoiseLevel = 1.25f;
    const std::string path = Path("comma.oss");
    ASSERT_TRUE(LoadSaveSettings(true, path));
    const std::string text = Read(path);
    EXPECT_NE(text.find(R"(thr_V="13.56")"), std::string::npos);
    // The writer's exponent form for 0.5e-3, the same style as iNoiseLevel in the first-start
    // file.
    EXPECT_NE(text.find(R"(z0re="500e-6")"), std::string::npos);
    EXPECT_NE(text.find(R"(vNoiseLevel="1.25")"), std::string::npos);

    FirstStartState();
    ASSERT_TRUE(LoadSaveSettings(false, path));
    // Exact equality holds because the text reads back to the same bits under the comma locale.
    EXPECT_EQ(g_ThrV, 13.56);
    EXPECT_EQ(g_DefaultZ0Re, 0.5e-3);
    EXPECT_EQ(g_Fundamentals[0].vNoiseLevel, 1.25f);
}

TEST_F(SettingsFile, CountedChildrenAreCapped)
{
    // S1 to Sn carry a delay of 100 + k, so S3 read from the file holds 103.
    auto states = [](int n) {
        std::string s;
        for (int k = 1; k <= n; ++k)
            s += "<S" + std::to_string(k) + " trkStateDelay=\"" + std::to_string(100 + k) + "\" />";
        return s;
    };
    // F1 to Fn carry k MHz, so F2 read from the file holds 2000000.
    auto funds = [](int n) {
        std::string s;
        for (int k = 1; k <= n; ++k)
            s += "<F" + std::to_string(k) + " freqHz=\"" + std::to_string(k * 1000000) + "\" />";
        return s;
    };
    struct Case {
        const char* what;
        std::string pvq;
        int statesRead;      // S1..Sn took their delay from the file
        std::uint32_t numFunds;
        int fundsRead;       // F1..Fn took their frequency from the file
    };
    // Traced results: a size of 9 reads only the four slots, while 0 and -3 read none. A size of 2
    // reads S1 and S2, and a missing size reads all four. numFunds of 5 and of -1 are both held to
    // 3, with three F read. A count of 2 reads F1 and F2, and 0 reads none. Without StdConfig, the
    // count of 1 already in memory lets only F1 in.
    const Case cases[] = {
        {"size 9, nine states", "<MultiStates size=\"9\">" + states(9) + "</MultiStates>", 4, 1, 0},
        {"size 0", "<MultiStates size=\"0\">" + states(4) + "</MultiStates>", 0, 1, 0},
        {"size -3", "<MultiStates size=\"-3\">" + states(4) + "</MultiStates>", 0, 1, 0},
        {"size 2", "<MultiStates size=\"2\">" + states(4) + "</MultiStates>", 2, 1, 0},
        {"size missing", "<MultiStates>" + states(4) + "</MultiStates>", 4, 1, 0},
        {"size 4, S2 missing", "<MultiStates size=\"4\"><S1 trkStateDelay=\"101\" /><S3 trkStateDelay=\"103\" />"
                                "</MultiStates>", -1, 1, 0},
        {"numFunds 5, five F", "<StdConfig numFunds=\"5\" /><Fundamentals>" + funds(5) + "</Fundamentals>", 0, 3, 3},
        {"numFunds -1", "<StdConfig numFunds=\"-1\" /><Fundamentals>" + funds(3) + "</Fundamentals>", 0, 3, 3},
        {"numFunds 2, three F", "<StdConfig numFunds=\"2\" /><Fundamentals>" + funds(3) + "</Fundamentals>", 0, 2, 2},
        {"numFunds 0", "<StdConfig numFunds=\"0\" /><Fundamentals>" + funds(3) + "</Fundamentals>", 0, 0, 0},
        {"no StdConfig: count in memory", "<Fundamentals>" + funds(3) + "</Fundamentals>", 0, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FirstStartState();
        // The markers 7 and 5 match neither the defaults nor any file value, so an entry left
        // unread stays visible.
        for (int k = 0; k < 4; ++k)
            g_MultiStates[k].trkStateDelay = 7;
        for (int k = 0; k < 3; ++k)
            g_Fundamentals[k].freqHz = 5;
        ASSERT_TRUE(Load("<PVQ>" + c.pvq + "</PVQ>"));
        if (c.statesRead >= 0) {
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(g_MultiStates[k].trkStateDelay, k < c.statesRead ? 101u + k : 7u) << "S" << k + 1;
        } else {
            EXPECT_EQ(g_MultiStates[0].trkStateDelay, 101u);
            EXPECT_EQ(g_MultiStates[1].trkStateDelay, 7u);
            EXPECT_EQ(g_MultiStates[2].trkStateDelay, 103u);
            EXPECT_EQ(g_MultiStates[3].trkStateDelay, 7u);
        }
        EXPECT_EQ(g_StdConfig.numFunds, c.numFunds);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(g_Fundamentals[k].freqHz, k < c.fundsRead ? (k + 1) * 1000000u : 5u) << "F" << k + 1;
    }
}

TEST_F(SettingsFile, ReadsStoredFormsAsTheyAreWritten)
{
    FirstStartState();
    // A list that is already there shows whether the read replaces it or adds to it.
    g_MRUList = {"/old.ost"};
    ASSERT_TRUE(Load(R"(<PVQ><Attenuation isAGCOn="257" attnIdB="300" attnVdB="-1" resetDelayms="" />)"
                     R"(<Averaging isAverageEnabled="2" /></PVQ>)"
                     R"(<Run update_rate="0" thr_V_use="True" thr_I_use="true" thr_V="-5" thr_I="2x" />)"
                     R"(<Monitor hide="2" />)"
                     R"(<AutoSave path="c%3A%5Cruns" />)"
                     R"(<MRU><File>%2Fa.ost</File><File></File><Other>b+c.ost</Other><File /></MRU>)"));
    EXPECT_EQ(g_Attenuation.isAGCOn, 1);       // low byte of 257
    EXPECT_EQ(g_Attenuation.attnIdB, 44);      // low byte of 300
    EXPECT_EQ(g_Attenuation.attnVdB, 255);     // low byte of -1
    EXPECT_EQ(g_Attenuation.resetDelayms, 0);  // empty keeps the value
    EXPECT_EQ(g_Averaging.isAverageEnabled, 2);
    EXPECT_EQ(g_UpdateRate, 0);  // out of the dialog's range, kept
    EXPECT_FALSE(g_ThrVUse);     // only "true" is true
    EXPECT_TRUE(g_ThrIUse);
    EXPECT_EQ(g_ThrV, -5.0);
    EXPECT_EQ(g_ThrI, 2.0);  // the leading number
    EXPECT_TRUE(g_MonitorHide);
    EXPECT_EQ(g_AutoSavePath, "c:\\runs");
    // Empty File elements and <File /> are skipped, the Other element is still taken, '+' decodes
    // to a space, and file order is kept.
    EXPECT_EQ(g_MRUList, (std::vector<std::string>{"/a.ost", "b c.ost"}));

    // An MRU element holding only an empty File leaves the list empty. The list is replaced, not
    // merged.
    ASSERT_TRUE(Load(R"(<Monitor hide="0" /><MRU><File></File></MRU>)"));
    EXPECT_FALSE(g_MonitorHide);
    EXPECT_TRUE(g_MRUList.empty());
}

TEST_F(SettingsFile, FailedReadsChangeNothing)
{
    struct Case {
        const char* what;
        const char* content;  // null: no file at all
        bool leaf_is_dir;
        bool result;
        const char* error;  // why the read failed
    };
    // A missing file and a bare root both succeed with an empty error. The other cases fail with
    // the reason given. A directory yields the system's own message text.
    const Case cases[] = {
        {"missing file", nullptr, false, true, ""},
        {"only the root", "<OST_settings />", false, true, ""},
        {"a directory", nullptr, true, false, "Is a directory"},
        {"empty file", "", false, false, "The file holds no OST_settings element"},
        {"wrong root", "<?xml version=\"1.0\"?>\r\n<OST_preferences>\r\n  <Run update_rate=\"5\" />\r\n"
                       "</OST_preferences>\r\n", false, false, "The file holds no OST_settings element"},
        {"truncated text", "<OST_settings>\r\n  <Run update_rate=\"5\" start_doc=\"1", false, false,
         "Unexpected end of XML text"},
        {"unclosed root", "<OST_settings>\r\n  <Run update_rate=\"5\" />\r\n", false, false,
         "Unexpected end of XML text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FirstStartState();
        g_MRUList = {"/keep.ost"};
        g_DefaultTool = "keep";
        const std::string before = SettingsDump();
        const std::string path = Path("case.oss");
        // Clears whatever the previous case left, including a directory, before this case builds
        // its path.
        fs::remove_all(path);
        if (c.leaf_is_dir)
            fs::create_directory(path);
        else if (c.content)
            Write(path, c.content);
        std::string error = "stale";
        EXPECT_EQ(LoadSaveSettings(false, path, &error), c.result);
        EXPECT_EQ(error, c.error);
        // Success or failure, no case may change any value, the preset tool and recent file
        // included.
        EXPECT_EQ(SettingsDump(), before);
    }
}

// A save that fails says why, and leaves the file as it was: a read-only
// file (refused to root as well), and, as a user other than root, a
// read-only folder.
TEST_F(SettingsFile, AFailedSaveSaysWhyAndKeepsTheFile)
{
    const std::string readOnly = Path("read-only.oss");
    Write(readOnly, "<OST_settings />");
    // Mode 0444 removes write permission. The message is the system's text for a denied write, and
    // the content must stay.
    ASSERT_EQ(chmod(readOnly.c_str(), 0444), 0);
    std::string reason;
    EXPECT_FALSE(LoadSaveSettings(true, readOnly, &reason));
    EXPECT_EQ(reason, "Permission denied");
    EXPECT_EQ(Read(readOnly), "<OST_settings />");

    const std::string folder = Path("config");
    const std::string inFolder = folder + "/ostrane.oss";
    fs::create_directory(folder);
    Write(inFolder, "<OST_settings />");
    // The scratch directory goes to the other user as well, so that user can reach the folder
    // below it.
    ASSERT_TRUE(GiveToOtherUser(scratch_.path));
    ASSERT_TRUE(GiveToOtherUser(folder));
    ASSERT_TRUE(GiveToOtherUser(inFolder));
    // Only the folder is cut to read and execute. The file keeps the mode it was written with, and
    // the save is still expected to fail.
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    EXPECT_TRUE(RunAsOtherUser([&] {
        std::string why;
        return !LoadSaveSettings(true, inFolder, &why) && why == "Permission denied";
    }));
    EXPECT_EQ(Read(inFolder), "<OST_settings />");
    // Restores write permission so the scratch directory can be removed afterwards.
    chmod(folder.c_str(), 0755);
}

TEST_F(SettingsFile, BadIntegerStopsTheReadAndKeepsWhatCameBefore)
{
    // Three kinds of bad integer: trailing letters, a value too large, and a fraction.
    for (const char* bad : {"12abc", "99999999999", "1.5"}) {
        SCOPED_TRACE(bad);
        FirstStartState();
        g_MRUList = {"/keep.ost"};
        std::string error;
        const bool ok = Load(std::string(R"(<Run update_rate="250" start_doc=")") + bad +
                                 R"(" fund="2" thr_V_use="true" />)"
                                 R"(<Monitor digits="7" /><MRU><File>%2Fnew.ost</File></MRU>)",
                             &error);
        // The read fails with a reason. Attributes before the bad one stay read, and the bad one,
        // the rest of its element and every later group keep their first-start values.
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(g_UpdateRate, 250);  // read before the bad value
        EXPECT_EQ(g_StartDoc, 0);      // the bad value itself
        EXPECT_EQ(g_TriggerFund, 0);   // after it, in the same group
        EXPECT_FALSE(g_ThrVUse);
        EXPECT_EQ(g_MonitorDigits, 4);  // later groups
        EXPECT_EQ(g_MRUList, std::vector<std::string>{"/keep.ost"});
    }
}

TEST_F(SettingsFile, FailedWriteReportsFalseAndKeepsTheSettings)
{
    SetEverythingNonDefault();
    const std::string before = SettingsDump();
    // Both a path under missing folders and an empty path make the save fail.
    EXPECT_FALSE(LoadSaveSettings(true, Path("no/such/folder/x.oss")));
    EXPECT_FALSE(LoadSaveSettings(true, ""));
    // A failed save leaves every value in memory as it was.
    EXPECT_EQ(SettingsDump(), before);
}

TEST(SettingsGroups, NullElementChangesNothing)
{
    // Each exchange function given no element returns false, with no file involved.
    EXPECT_FALSE(XchgInstrumentSettings(nullptr));
    EXPECT_FALSE(XchgRunSettings(nullptr));
    EXPECT_FALSE(XchgMonitorSettings(nullptr));
    EXPECT_FALSE(XchgDocDefaults(nullptr));
    EXPECT_FALSE(XchgTraceSettings(nullptr));
    EXPECT_FALSE(XchgAutoSaveSettings(nullptr));
    EXPECT_FALSE(XchgRecentFiles(nullptr));
}

}  // namespace
