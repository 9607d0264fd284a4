// The instrument page's commands against the simulated driver library:
// connecting, the identity log, reading and writing the configuration,
// setting the clock, the failure captions, and the log's clipboard text.
#include <dlfcn.h>

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Dialogs.h"
#include "app/SettingsPages.h"
#include "common/FakeWindows.h"
#include "common/Recorders.h"
#include "document/RunControl.h"
#include "instrument/PvqConfig.h"
#include "tests/instrument/BindingSim.h"

namespace {

// Each test loads the simulated driver library afresh and unloads it afterwards. The sleep hook is
// replaced by one that returns at once, so waits made through SetPVQSleep take no time, and the
// simulator's call log starts empty.
class SettingsInstrument : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_SIM();
        SetPVQSleep([](int) {});
        ASSERT_EQ(LoadPVQDriver(), 0);
        SimLib::Get().clearCallLog();
    }
    void TearDown() override { UnloadPVQDriver(); }

    // The simulator instance, used to read its call log and to make chosen entries fail.
    SimLib& sim = SimLib::Get();

    // Connects to a simulated instrument through the page.
    void Connect()
    {
        SPVQPage page;
        ShowPVQPage(page);
        page.address = "10.0.0.1";
        ASSERT_TRUE(ConnectInstrument(page));
        sim.clearCallLog();
    }

    // A control function the shared test access does not resolve.
    template <typename Fn>
    Fn SimFunction(const char* name)
    {
        void* handle = dlopen(SimLib::DriverPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(handle, nullptr);
        return handle ? reinterpret_cast<Fn>(dlsym(handle, name)) : nullptr;
    }
};

// The log's lines copied into a vector, for comparing the whole log at once.
std::vector<std::string> LogLines() { return InstrumentLog().Lines(); }

} // namespace

// A successful connect reports no message and sets both connection states to 1. It shows the page
// again with its instrument buttons and sends the typed address and time-out in one connectTCPIP
// call. The wait cursor is begun at least once and ended as often as it was begun.
TEST_F(SettingsInstrument, ConnectAndDisconnect)
{
    MessageRecorder rec;
    AppNotifyRecorder notify;
    WaitCursorRecorder wait;
    SPVQPage page;
    ShowPVQPage(page);
    page.address = "10.0.0.1";
    page.timeout = "5000";
    ASSERT_TRUE(ConnectInstrument(page));
    EXPECT_EQ(rec.Count(), 0u);
    EXPECT_EQ(g_ConnectState, 1);
    EXPECT_EQ(RunControl().connectionState, 1);
    EXPECT_TRUE(page.instrumentButtons);  // the page was shown again
    EXPECT_EQ(sim.Log(), (std::vector<std::string>{"connectTCPIP(0,\"10.0.0.1\",5000)=0x2000002"}));
    EXPECT_EQ(notify.events, (std::vector<std::string>{"status", "status"}));  // connecting, connected
    EXPECT_GE(wait.begins, 1);
    EXPECT_EQ(wait.depth, 0);

    // Disconnecting sets both states to -1, hides the instrument buttons and leaves the simulator
    // unconnected.
    DisconnectInstrument(page);
    EXPECT_EQ(g_ConnectState, -1);
    EXPECT_EQ(RunControl().connectionState, -1);
    EXPECT_FALSE(page.instrumentButtons);
    EXPECT_EQ(sim.isConnected(0), 0);

    // Disconnecting while not connected still calls the library.
    sim.clearCallLog();
    DisconnectInstrument(page);
    EXPECT_EQ(sim.LoggedNames(), (std::vector<std::string>{"disconnect"}));
    EXPECT_EQ(g_ConnectState, -1);
}

TEST_F(SettingsInstrument, ConnectFailures)
{
    {
        // A time-out that is no integer: no connect, the address stored.
        MessageRecorder rec;
        SPVQPage page;
        ShowPVQPage(page);
        page.address = "10.0.0.9";
        page.timeout = "abc";
        EXPECT_FALSE(ConnectInstrument(page));
        EXPECT_EQ(g_InstrumentAddress, "10.0.0.9");
        EXPECT_EQ(sim.Calls("connectTCPIP"), 0);
        EXPECT_EQ(g_ConnectState, -1);
        ASSERT_EQ(rec.Count(), 1u);
        EXPECT_EQ(rec.Last().text, "Time-out\nInvalid number");
    }
    {
        // An empty address and a negative time-out go to the library as they are.
        MessageRecorder rec;
        AppNotifyRecorder notify;
        SPVQPage page;
        page.address = "";
        page.timeout = "-5";
        EXPECT_FALSE(ConnectInstrument(page));
        ASSERT_FALSE(sim.Log().empty());
        // The library rejects the call, and the page reports it under the "Connect" caption; both
        // status notifications are still sent.
        EXPECT_EQ(sim.Log().front(), "connectTCPIP(0,\"\",-5)=0x2000012");
        ASSERT_EQ(rec.Count(), 1u);
        EXPECT_EQ(rec.Last().caption, "Connect");
        EXPECT_EQ(g_ConnectState, -1);
        EXPECT_EQ(notify.events, (std::vector<std::string>{"status", "status"}));
    }
}

// With the library unloaded, each of the four commands returns false with the same warning and no
// status notification, and the connection state stays -1.
TEST_F(SettingsInstrument, CommandsWithoutTheLibraryOnlyWarn)
{
    UnloadPVQDriver();
    MessageRecorder rec;
    AppNotifyRecorder notify;
    SPVQPage page;
    ShowPVQPage(page);
    EXPECT_FALSE(ConnectInstrument(page));
    EXPECT_FALSE(ReadInstrumentInfo());
    EXPECT_FALSE(ReadInstrumentConfig(nullptr, nullptr));
    EXPECT_FALSE(SetInstrumentTime());
    ASSERT_EQ(rec.Count(), 4u);
    EXPECT_EQ(rec.entries[0].caption, "Connect");
    for (const auto& e : rec.entries)
        EXPECT_EQ(e.text, "Driver library not loaded");
    EXPECT_TRUE(notify.events.empty());
    EXPECT_EQ(g_ConnectState, -1);
}

// The date number 20240401 is shown as 2024/04/01. Reading replaces the old log line. Without a
// connection the log ends with "PVQ not connected", the call returns false and no message box
// appears.
TEST_F(SettingsInstrument, InformationWhileNotConnected)
{
    MessageRecorder rec;
    auto setRevision = SimFunction<Pfn_pvqsim_setRevision>("pvqsim_setRevision");
    ASSERT_NE(setRevision, nullptr);
    SPVQRevision rev{};
    std::snprintf(rev.name, sizeof rev.name, "Sim DLL");
    rev.major = 2;
    rev.minor = 10;
    rev.date = 20240401;
    ASSERT_EQ(setRevision(-1, &rev), 0);
    InstrumentLog().Add("old line");

    EXPECT_FALSE(ReadInstrumentInfo());
    EXPECT_EQ(LogLines(), (std::vector<std::string>{"DLL", "Name : Sim DLL", "Major : 2", "Minor : 10",
                                                    "Date : 2024/04/01", "", "PVQ not connected"}));
    EXPECT_EQ(rec.Count(), 0u);
}

// The log has 29 lines: DLL at 0, System time at 6 and PVQ at 9. Three sections follow at 15, 20
// and 25, each with a blank line, a heading, then name, model and serial number. getSystemInfo is
// called once per section, in the order probe, cable, receiver.
TEST_F(SettingsInstrument, InformationWhileConnected)
{
    MessageRecorder rec;
    Connect();
    ASSERT_TRUE(ReadInstrumentInfo());
    const std::vector<std::string> lines = LogLines();
    ASSERT_EQ(lines.size(), 29u);
    EXPECT_EQ(lines[0], "DLL");
    EXPECT_EQ(lines[6], "System time");
    EXPECT_EQ(lines[9], "PVQ");
    EXPECT_EQ(lines[10].rfind("Name : ", 0), 0u);
    for (const auto& [index, name] : {std::pair{15, "Probe"}, std::pair{20, "Cable"}, std::pair{25, "Receiver"}}) {
        EXPECT_EQ(lines[index - 1], "");
        EXPECT_EQ(lines[index], name);
        EXPECT_EQ(lines[index + 1].rfind("Name : ", 0), 0u);
        EXPECT_EQ(lines[index + 2].rfind("Model : ", 0), 0u);
        EXPECT_EQ(lines[index + 3].rfind("SN : ", 0), 0u);
    }
    EXPECT_EQ(sim.LoggedNames(), (std::vector<std::string>{"getDLLRevision", "getSystemTime", "getPVQ2Revision",
                                                           "getSystemInfo", "getSystemInfo", "getSystemInfo"}));
    EXPECT_EQ(rec.Count(), 0u);
}

// failEntry makes the named entry return the error at the given call, so the third getSystemInfo
// call hits the receiver. The log keeps everything up to the failing step's heading, and the box
// caption names the step. For example, a failing getSystemTime leaves 7 lines ending with "System
// time", under the caption "Read system time".
TEST_F(SettingsInstrument, FailingInformationStepEndsWithItsCaption)
{
    struct Case {
        const char* entry;
        std::uint32_t fromCall;
        const char* caption;
        std::size_t lines;  // kept: up to the failing step's heading
        const char* last;
    };
    for (const Case c : {Case{"getDLLRevision", 1, "DLL", 1, "DLL"},
                         Case{"getSystemTime", 1, "Read system time", 7, "System time"},
                         Case{"getPVQ2Revision", 1, "PVQ", 10, "PVQ"},
                         Case{"getSystemInfo", 1, "Probe", 16, "Probe"},
                         Case{"getSystemInfo", 3, "Receiver", 26, "Receiver"}}) {
        Connect();
        MessageRecorder rec;
        sim.failEntry(c.entry, c.fromCall, 1, PVQ_ERR_NOT_CONNECTED);
        EXPECT_FALSE(ReadInstrumentInfo()) << c.entry;
        ASSERT_EQ(rec.Count(), 1u) << c.entry;
        EXPECT_EQ(rec.Last().caption, c.caption);
        ASSERT_EQ(LogLines().size(), c.lines) << c.caption;
        EXPECT_EQ(LogLines().back(), c.last);
    }
}

// The simulator holds 27.12, 13.56 and 2 MHz in that order, and the plan shown after reading is
// ascending. The first callback refreshes the frequency page and the second the configuration
// page. The second runs once and shows the data rate 250.
TEST_F(SettingsInstrument, ReadConfigurationOrdersTheFundamentals)
{
    MessageRecorder rec;
    Connect();
    SPVQStdConfig cfg{3, 0, 250, 1, 0};
    SPVQFundamental funds[3]{};
    SetDefaultFundamental(funds[0], 27120000);
    SetDefaultFundamental(funds[1], 13560000);
    SetDefaultFundamental(funds[2], 2000000);
    ASSERT_EQ(sim.setInstrumentConfig(0, &cfg, funds, nullptr), 0);

    SFreqPage freq;
    SConfigPage config;
    int configShown = 0;
    ASSERT_TRUE(ReadInstrumentConfig([&] { ShowFreqPage(freq); }, [&] {
        ShowConfigPage(config);
        ++configShown;
    }));
    EXPECT_EQ(freq.tabs, (std::vector<std::string>{"2 MHz", "13.56 MHz", "27.12 MHz"}));
    EXPECT_EQ(config.dataRate, "250");
    EXPECT_EQ(configShown, 1);
    EXPECT_EQ(rec.Count(), 0u);
}

// A failing getStdConfig calls neither callback. A failure in the averaging or attenuation read
// comes after the frequency callback and before the configuration callback, so the plan already
// read stays shown.
TEST_F(SettingsInstrument, FailingReadStepKeepsWhatWasRead)
{
    struct Case {
        const char* entry;
        const char* caption;
        bool freqShown, configShown;
    };
    for (const Case c : {Case{"getStdConfig", "Read config", false, false},
                         Case{"getAvgConfig", "Read averaging", true, false},
                         Case{"getAttenuation", "Read attenuation", true, false}}) {
        Connect();
        MessageRecorder rec;
        sim.failEntry(c.entry, 1, 1, PVQ_ERR_NOT_CONNECTED);
        bool freqShown = false, configShown = false;
        EXPECT_FALSE(ReadInstrumentConfig([&] { freqShown = true; }, [&] { configShown = true; }));
        ASSERT_EQ(rec.Count(), 1u);
        EXPECT_EQ(rec.Last().caption, c.caption);
        EXPECT_EQ(freqShown, c.freqShown) << c.entry;
        EXPECT_EQ(configShown, c.configShown) << c.entry;
    }
}

// A full write calls five entries in this order. When setAvgConfig fails, its code is returned,
// the caption names the step and the attenuation is not written.
TEST_F(SettingsInstrument, WriteConfigurationReportsTheFailingStep)
{
    SetDefaultStdConfig();
    Connect();
    {
        MessageRecorder rec;
        g_StdConfig.dataUpdateRate = 500;
        EXPECT_EQ(WriteInstrumentConfig(), PVQ_SUCCESS);
        EXPECT_EQ(rec.Count(), 0u);
        EXPECT_EQ(sim.LoggedNames(), (std::vector<std::string>{"initStdConfig", "setStdConfig", "setAvgConfig",
                                                               "initAttenuation", "setAttenuation"}));
    }
    {
        MessageRecorder rec;
        sim.clearCallLog();
        sim.failEntry("setAvgConfig", 1, 1, PVQ_ERR_CFG_AVERAGING);
        EXPECT_EQ(WriteInstrumentConfig(), PVQ_ERR_CFG_AVERAGING);
        ASSERT_EQ(rec.Count(), 1u);
        EXPECT_EQ(rec.Last().caption, "Write averaging");
        EXPECT_EQ(sim.Calls("setAttenuation"), 0);
    }
}

// FakeClock fixes the computer's time down to milliseconds. The time is logged under a heading and
// sent as one setSystemTime call, and InstrumentClockText shows the same text.
TEST_F(SettingsInstrument, SetTimeSendsTheComputersClock)
{
    FakeClock clock({2024, 4, 1, 9, 5, 3, 7});
    Connect();
    {
        MessageRecorder rec;
        ASSERT_TRUE(SetInstrumentTime());
        EXPECT_EQ(LogLines(), (std::vector<std::string>{"System time", "2024/04/01 09:05:03.007"}));
        EXPECT_EQ(sim.Log(), (std::vector<std::string>{"setSystemTime(0,2024-04-01 09:05:03.007)=0x2000002"}));
        EXPECT_EQ(InstrumentClockText(), "2024/04/01 09:05:03.007");
    }
    {
        MessageRecorder rec;
        sim.failEntry("setSystemTime", 1, 1, PVQ_ERR_INVALID_TIME);
        EXPECT_FALSE(SetInstrumentTime());
        ASSERT_EQ(rec.Count(), 1u);
        EXPECT_EQ(rec.Last().caption, "Set system time");
        EXPECT_EQ(LogLines().size(), 2u);  // the time that was sent
    }
}

// Copying an empty log puts empty text on the clipboard. A line holding CR LF is split into two
// lines, and an empty line is kept. The clipboard text ends every line, the last included, with CR
// LF. Clear empties the log.
TEST(SettingsInstrumentLog, ClipboardTextAndLinesFromElsewhere)
{
    CopyInstrumentLog();
    EXPECT_EQ(Clipboard().GetText(), "");

    AddInstrumentLogLine("Driver error");
    AddInstrumentLogLine("");
    AddInstrumentLogLine("two\r\nlines");
    EXPECT_EQ(InstrumentLog().Lines(), (std::vector<std::string>{"Driver error", "", "two", "lines"}));
    CopyInstrumentLog();
    EXPECT_EQ(Clipboard().GetText(), "Driver error\r\n\r\ntwo\r\nlines\r\n");

    InstrumentLog().Clear();
    EXPECT_TRUE(InstrumentLog().Lines().empty());
}
