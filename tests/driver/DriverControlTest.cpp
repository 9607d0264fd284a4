// Test controls of the simulated driver: failure injection, call log,
// finalize, the OST_PVQSIM variable and the variant with an entry point missing.
#include <cstdlib>
#include <cstring>
#include <string>

#include "SimDriverFixture.h"
#include "common/Recorders.h"

namespace {

using DriverControl = SimDriverTest;

// failEntry makes the from-th call counted after the rule is set fail with the given code,
// together with the next times-1 calls. times 0 fails every call from then on, and from 0 behaves
// like 1. Setting a new rule on the same entry replaces the old one: after the endless "FFFFFF"
// rule, "..FFFF" lets two calls through again.
TEST_F(DriverControl, FailureFromTheNthCallForKCalls)
{
    struct Case {
        std::uint32_t from;
        std::uint32_t times;
        const char* pattern;  // six calls: F fails, . succeeds
    };
    const Case cases[] = {
        {1, 0, "FFFFFF"}, {3, 0, "..FFFF"}, {2, 1, ".F...."}, {1, 3, "FFF..."}, {0, 2, "FF...."},
    };
    SPVQRevision rev{};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        d.getDLLRevision(&rev);  // calls before the rule do not count
        ASSERT_EQ(d.failEntry("getDLLRevision", c.from, c.times, 0x2000077), 0);
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(d.getDLLRevision(&rev), c.pattern[k] == 'F' ? 0x2000077 : PVQ_SUCCESS) << k;
    }
    d.clearFailures();
    EXPECT_EQ(d.getDLLRevision(&rev), PVQ_SUCCESS);

    // An unknown or null name is refused with -1; a name with or without the pvq2dll_ prefix is
    // accepted.
    EXPECT_EQ(d.failEntry("noSuchEntry", 1, 0, 1), -1);
    EXPECT_EQ(d.failEntry(nullptr, 1, 0, 1), -1);
    ASSERT_EQ(d.failEntry("pvq2dll_connectTCPIP", 1, 1, PVQ_ERR_CONNECT_FAILED), 0);
    EXPECT_EQ(d.connectTCPIP(0, "10.0.0.1", 100), PVQ_ERR_CONNECT_FAILED);
    // An injected connect failure leaves the device disconnected; the next call, beyond the single
    // failing one, connects.
    EXPECT_EQ(d.isConnected(0), 0);
    EXPECT_EQ(d.connectTCPIP(0, "10.0.0.1", 100), PVQ_SUCCESS);
}

// An injected failure returns before the entry point does any work. Outputs, the reading queue,
// the stored configuration and the scan state all stay as they were.
TEST_F(DriverControl, AFailedCallChangesNothing)
{
    d.setManualClock(1);
    Connect();
    // One scan of the default single fundamental queues one reading.
    ASSERT_EQ(d.produceScans(0, 1), 0);

    ASSERT_EQ(d.failEntry("getStdSingleDataset", 1, 1, PVQ_ERR_NOT_CONNECTED), 0);
    SPVQDatasetHeader h{};
    SPVQDatasetData data{};
    // A filled header shows whether the failing call wrote to it.
    std::memset(&h, 0x11, sizeof h);
    EXPECT_EQ(d.getStdSingleDataset(0, &h, &data), PVQ_ERR_NOT_CONNECTED);
    EXPECT_EQ(h.status, 0x11111111u);  // outputs untouched
    EXPECT_EQ(d.pendingReadings(0), 1);
    EXPECT_EQ(d.getStdSingleDataset(0, &h, &data), PVQ_SUCCESS);

    // With times 0 every later setStdConfig fails too, so the instrument keeps its default
    // frequency.
    ASSERT_EQ(d.failEntry("setStdConfig", 1, 0, PVQ_ERR_CFG_FREQUENCY), 0);
    EXPECT_EQ(Write(MakeConfig({2000000})), PVQ_ERR_CFG_FREQUENCY);
    Config back{};
    ASSERT_EQ(d.getStdConfig(0, &back.cfg, back.funds, back.states), PVQ_SUCCESS);
    EXPECT_EQ(back.funds[0].freqHz, 13560000u);

    // An injected code unknown to the library still has a text.
    ASSERT_EQ(d.failEntry("startScan", 1, 0, 0x7654321), 0);
    EXPECT_EQ(d.startScan(0), 0x7654321);
    EXPECT_EQ(d.isScanning(0), 0);
    EXPECT_EQ(d.ErrorText(0x7654321), "Unknown error code 0x7654321");
}

// Each entry-point call, failed or not, appends one line: the name without prefix, its logged
// arguments and the result in hex. Times are formatted as date and time, a null address as null,
// setStdConfig as device, numFunds, rate and each frequency, and getLastError as the code it was
// given.
TEST_F(DriverControl, CallLogHasOneLinePerCall)
{
    d.setManualClock(1);
    SPVQRevision rev{};
    SPVQSystemInfo info{};
    info.component = 1;
    const SPVQTime t{2024, 4, 1, 9, 5, 3, 7};
    const SPVQAttenuation att{1, 6, 12, 4};
    const SPVQAveraging avg{1, {}, 16};
    const Config cfg = MakeConfig({13560000, 2000000});
    SPVQDatasetHeader h{};
    SPVQDatasetData data{};
    SPVQError err{};
    err.code = PVQ_ERR_CONNECT_FAILED;

    d.getDLLRevision(&rev);
    d.connectTCPIP(0, "10.0.0.1", 5000);
    d.getSystemInfo(0, &info);
    d.setSystemTime(0, &t);
    d.setAttenuation(0, &att);
    d.setAvgConfig(0, &avg);
    Write(cfg);
    d.startScan(1);
    d.getStdSingleDataset(0, &h, &data);
    d.getLastError(&err);
    d.connectTCPIP(2, nullptr, -5);
    ASSERT_EQ(d.failEntry("disconnect", 1, 0, 0x2000099), 0);
    d.disconnect(0);
    d.finalize(&err);

    EXPECT_EQ(d.CallLog(),
              "getDLLRevision()=0x2000002\n"
              "connectTCPIP(0,\"10.0.0.1\",5000)=0x2000002\n"
              "getSystemInfo(0,1)=0x2000002\n"
              "setSystemTime(0,2024-04-01 09:05:03.007)=0x2000002\n"
              "setAttenuation(0,1,6,12,4)=0x2000002\n"
              "setAvgConfig(0,1,16)=0x2000002\n"
              "setStdConfig(0,2,100,13560000,2000000)=0x2000002\n"
              "startScan(1)=0x2000005\n"
              "getStdSingleDataset(0)=0x2000018\n"
              "getLastError(0x2000010)=0x2000002\n"
              "connectTCPIP(2,null,-5)=0x2000012\n"
              "disconnect(0)=0x2000099\n"
              "finalize()=0x2000002\n");
    // callCount accepts both forms of a name and counts both connect calls.
    EXPECT_EQ(d.callCount("connectTCPIP"), 2);
    EXPECT_EQ(d.callCount("pvq2dll_connectTCPIP"), 2);
    EXPECT_EQ(d.callCount("disconnect"), 1);
    EXPECT_EQ(d.callCount("stopScan"), 0);
    // An entry never called counts 0; a name that is not an entry point gives -1.
    EXPECT_EQ(d.callCount("bogus"), -1);
    // Control functions are not entry-point calls.
    d.produceScans(0, 1);
    d.isConnected(0);
    EXPECT_EQ(d.callCount("getStdSingleDataset"), 1);

    // A short buffer gets a terminated prefix; the result is the whole length.
    const std::string whole = d.CallLog();
    char small[10];
    std::memset(small, 'x', sizeof small);
    // getCallLog copies at most size-1 characters plus a terminator and always returns the full
    // length, even when the size is 0.
    EXPECT_EQ(d.getCallLog(small, sizeof small), whole.size());
    EXPECT_STREQ(small, whole.substr(0, 9).c_str());
    EXPECT_EQ(d.getCallLog(small, 0), whole.size());

    d.clearCallLog();
    // Clearing the log also resets the call counts.
    EXPECT_EQ(d.CallLog(), "");
    EXPECT_EQ(d.callCount("connectTCPIP"), 0);
}

TEST_F(DriverControl, CallLogKeepsTheLatestLines)
{
    // Calls alternate between devices 0 and 1, so after the oldest lines k=0..4 are dropped, the
    // first line kept is k=5, which is a disconnect of device 1.
    for (int k = 0; k < 10005; ++k)
        d.disconnect(k % 2);
    const std::string log = d.CallLog();
    std::size_t lines = 0;
    for (char ch : log)
        lines += ch == '\n';
    EXPECT_EQ(lines, 10000u);
    EXPECT_EQ(log.substr(0, 15), "disconnect(1)=0");  // the first five lines were dropped
    // Counts keep every call, even those whose lines were dropped from the log.
    EXPECT_EQ(d.callCount("disconnect"), 10005);
}

// finalize disconnects every device, stops scans, empties queues and returns the instrument to its
// defaults. Failure rules, the manual clock mode and call counts survive it. It accepts a null
// error record and may be called twice.
TEST_F(DriverControl, FinalizeReleasesTheInstrumentButKeepsTheControls)
{
    d.setManualClock(1);
    Connect();
    ASSERT_EQ(Write(MakeConfig({2000000}, 50)), PVQ_SUCCESS);
    ASSERT_EQ(d.startScan(0), PVQ_SUCCESS);
    ASSERT_EQ(d.advanceClock(0, 100), 0);
    ASSERT_EQ(d.failEntry("getPVQ2Revision", 1, 0, 0x2000066), 0);

    SPVQError err{};
    EXPECT_EQ(d.finalize(&err), PVQ_SUCCESS);
    // A successful finalize reports the success code in the record.
    EXPECT_EQ(err.code, static_cast<std::uint32_t>(PVQ_SUCCESS));
    EXPECT_EQ(d.finalize(nullptr), PVQ_SUCCESS);
    EXPECT_EQ(d.isConnected(0), 0);
    EXPECT_EQ(d.isScanning(0), 0);
    EXPECT_EQ(d.pendingReadings(0), 0);

    // Usable again afterwards, with the instrument back at its defaults.
    Connect();
    Config back{};
    ASSERT_EQ(d.getStdConfig(0, &back.cfg, back.funds, back.states), PVQ_SUCCESS);
    EXPECT_EQ(back.funds[0].freqHz, 13560000u);
    SPVQTime t{};
    ASSERT_EQ(d.getSystemTime(0, &t), PVQ_SUCCESS);
    EXPECT_EQ(t.hour, 12);  // still the manual clock
    SPVQRevision rev{};
    EXPECT_EQ(d.getPVQ2Revision(0, &rev), 0x2000066);
    EXPECT_EQ(d.callCount("finalize"), 2);
}

TEST_F(DriverControl, EnvironmentVariableConfiguresAReset)
{
    // The variable is read by reset. Items are separated by ';', and spaces around them are
    // ignored. A fail item with from 2 and no count makes every connect from the second onward
    // fail.
    setenv("OST_PVQSIM", "fail=connectTCPIP:2:0x2000010; manual=1 ;seed=3;numfunds=4", 1);
    d.reset();
    // Connecting an already connected device is allowed, so the first call succeeds and only the
    // later ones fail.
    EXPECT_EQ(d.connectTCPIP(0, "10.0.0.1", 100), PVQ_SUCCESS);
    EXPECT_EQ(d.connectTCPIP(0, "10.0.0.1", 100), 0x2000010);
    EXPECT_EQ(d.connectTCPIP(0, "10.0.0.1", 100), 0x2000010);
    SPVQTime t{};
    ASSERT_EQ(d.getSystemTime(0, &t), PVQ_SUCCESS);
    EXPECT_EQ(t.year, 2024);
    EXPECT_EQ(t.hour, 12);
    Config c{};
    ASSERT_EQ(d.getStdConfig(0, &c.cfg, c.funds, c.states), PVQ_SUCCESS);
    EXPECT_EQ(c.cfg.numFunds, 4u);

    // The same seed gives the same readings as one set by hand.
    ASSERT_EQ(d.produceScans(0, 1), 0);
    const auto fromEnv = TakeAll();
    // The variable is removed before this reset, so the rule from it does not come back; the two
    // connects below confirm this.
    unsetenv("OST_PVQSIM");
    d.reset();
    d.setManualClock(1);
    d.setSeed(3);
    Connect();
    // setInstrumentConfig loads the same four-fundamental configuration as numfunds=4 gave.
    // Together with the equal seed, this should reproduce the readings byte for byte.
    ASSERT_EQ(d.setInstrumentConfig(0, &c.cfg, c.funds, c.states), 0);
    ASSERT_EQ(d.produceScans(0, 1), 0);
    const auto byHand = TakeAll();
    ASSERT_EQ(fromEnv.size(), 3u);
    ASSERT_EQ(byHand.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ(std::memcmp(&fromEnv[k].data, &byHand[k].data, sizeof byHand[k].data), 0) << k;

    // Without the variable a reset leaves no rule behind.
    EXPECT_EQ(d.connectTCPIP(0, "10.0.0.1", 100), PVQ_SUCCESS);
    EXPECT_EQ(d.connectTCPIP(0, "10.0.0.1", 100), PVQ_SUCCESS);
}

TEST_F(DriverControl, ConfigureTextItems)
{
    CommaLocale comma;  // decimals with a point whatever the locale
    // levels gives (v, i) pairs for the readings in order: (1.5, 0.1), (120.25, 3) and (1, 2). The
    // four-field fail item makes only the second startScan fail.
    EXPECT_EQ(d.configure("levels=1.5,0.1,120.25,3,1,2;fail=pvq2dll_startScan:2:0x2000099:1;manual=1"), 0);
    Connect();
    ASSERT_EQ(d.produceScans(0, 3), 0);
    const auto rs = TakeAll();
    ASSERT_EQ(rs.size(), 3u);
    EXPECT_FLOAT_EQ(rs[0].data.v, 1.5f);
    EXPECT_FLOAT_EQ(rs[1].data.v, 120.25f);
    EXPECT_FLOAT_EQ(rs[2].data.i, 3.0f);
    EXPECT_EQ(d.startScan(0), PVQ_SUCCESS);
    EXPECT_EQ(d.startScan(0), 0x2000099);
    EXPECT_EQ(d.startScan(0), PVQ_SUCCESS);

    // Each of the eight items is malformed or unknown, and the return value is the number of items
    // rejected.
    EXPECT_EQ(d.configure("bogus;seed=x;fail=nope:1:2;fail=startScan:1;levels=1,2;manual=2;numfunds=;x=1"), 8);
    // Empty, blank or null text holds no items, so nothing is rejected.
    EXPECT_EQ(d.configure(""), 0);
    EXPECT_EQ(d.configure(" ; ;"), 0);
    EXPECT_EQ(d.configure(nullptr), 0);
    EXPECT_EQ(d.startScan(0), PVQ_SUCCESS);  // the bad fail items left the rules alone
}

// A second build of the driver lacks only pvq2dll_getStdSingleDataset. SimDriverApi lists the
// names it could not resolve, and the library loads as an instance separate from the main one.
TEST(DriverMissingEntry, VariantLacksOnlyTheSingleDatasetEntryPoint)
{
    SimDriverApi api(SimDriverApi::Sibling(kPvqDriverMissingEntryFileName));
    // On a load failure dlerror gives the loader's reason.
    ASSERT_NE(api.handle, nullptr) << api.path << ": " << dlerror();
    ASSERT_EQ(api.missing.size(), 1u);
    EXPECT_EQ(api.missing[0], "pvq2dll_getStdSingleDataset");

    // Resolving in order stops at the 19th name.
    int firstMissing = -1;
    // Entry names are tried in table order, and index 18 is the first one that does not resolve.
    for (int k = 0; k < kPvqEntryPointCount && firstMissing < 0; ++k)
        if (!dlsym(api.handle, kPvqEntryPointNames[k]))
            firstMissing = k;
    EXPECT_EQ(firstMissing, 18);

    // It is a separate instance: its state does not reach the main library.
    api.reset();
    EXPECT_EQ(api.connectTCPIP(0, "10.0.0.1", 100), PVQ_SUCCESS);
    SimDriverApi& main = SimDriverApi::Main();
    main.reset();
    EXPECT_EQ(main.isConnected(0), 0);
    // Resetting again leaves the variant's device disconnected.
    api.reset();
}

}  // namespace
