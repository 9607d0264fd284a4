// Connection, identity, system information and clock of the simulated instrument.
#include <cstring>
#include <functional>

#include "SimDriverFixture.h"

namespace {

using DriverConnection = SimDriverTest;

TEST_F(DriverConnection, AddressDecidesTheConnectResult)
{
    struct Case {
        const char* address;
        int expected;
    };
    const Case cases[] = {
        {"10.0.0.1", PVQ_SUCCESS},
        {"192.168.1.20", PVQ_SUCCESS},
        {"", PVQ_ERR_INVALID_ADDRESS},
        {nullptr, PVQ_ERR_INVALID_ADDRESS},
        {"fail", PVQ_ERR_INVALID_ADDRESS},
        {"10.0.0", PVQ_ERR_INVALID_ADDRESS},
        {"10.0.0.256", PVQ_ERR_INVALID_ADDRESS},
        {"10.0.0.1.5", PVQ_ERR_INVALID_ADDRESS},
        {" 10.0.0.1", PVQ_ERR_INVALID_ADDRESS},
        {"10.0.0.1x", PVQ_ERR_INVALID_ADDRESS},
        {"10..0.1", PVQ_ERR_INVALID_ADDRESS},
        {"0.0.0.0", PVQ_ERR_CONNECT_FAILED},
        {"255.255.255.255", PVQ_ERR_CONNECT_FAILED},
        {"192.0.2.7", PVQ_ERR_CONNECT_TIMEOUT},
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE cannot take a null pointer, so the null case is traced under a placeholder
        // name.
        SCOPED_TRACE(c.address ? c.address : "(null)");
        // Each case starts disconnected; disconnecting a device that is not connected also
        // succeeds.
        d.disconnect(0);
        EXPECT_EQ(d.connectTCPIP(0, c.address, 100), c.expected);
        // Only a successful connect leaves the device connected; every failing address leaves it
        // disconnected.
        EXPECT_EQ(d.isConnected(0), c.expected == PVQ_SUCCESS ? 1 : 0);
        const std::string text = d.ErrorText(c.expected);
        EXPECT_FALSE(text.empty());
        EXPECT_EQ(text.find("Unknown"), std::string::npos) << text;
    }
}

TEST_F(DriverConnection, AnyTimeOutIsAccepted)
{
    // The timeout is not validated: negative, zero and very large values all connect.
    for (int timeout : {-5, 0, 1, 100000}) {
        d.disconnect(0);
        EXPECT_EQ(d.connectTCPIP(0, "10.0.0.1", timeout), PVQ_SUCCESS) << timeout;
    }
}

// Every device entry point returns PVQ_ERR_NOT_CONNECTED before connecting and after
// disconnecting, and succeeds while connected. The one exception is getStdSingleDataset, which may
// report PVQ_NO_DATA because no scan has produced readings yet.
TEST_F(DriverConnection, DeviceCallsNeedAConnection)
{
    SPVQRevision rev{};
    // A valid time, so setSystemTime succeeds once connected.
    SPVQTime t{2024, 4, 1, 9, 5, 3, 7};
    SPVQSystemInfo info{};
    SPVQAttenuation att{};
    // Window 1 is the smallest accepted, so setAvgConfig succeeds once connected.
    SPVQAveraging avg{0, {}, 1};
    // The calls run in list order. initStdConfig replaces c with the defaults, which are also
    // valid, so the following setStdConfig succeeds.
    Config c = MakeConfig({13560000});
    SPVQDatasetHeader h{};
    SPVQDatasetData data{};
    std::uint32_t count = 0;
    const std::pair<const char*, std::function<int()>> calls[] = {
        {"getPVQ2Revision", [&] { return d.getPVQ2Revision(0, &rev); }},
        {"setSystemTime", [&] { return d.setSystemTime(0, &t); }},
        {"getSystemTime", [&] { return d.getSystemTime(0, &t); }},
        {"getSystemInfo", [&] { return d.getSystemInfo(0, &info); }},
        {"initAttenuation", [&] { return d.initAttenuation(0, &att); }},
        {"setAttenuation", [&] { return d.setAttenuation(0, &att); }},
        {"getAttenuation", [&] { return d.getAttenuation(0, &att); }},
        {"setAvgConfig", [&] { return d.setAvgConfig(0, &avg); }},
        {"getAvgConfig", [&] { return d.getAvgConfig(0, &avg); }},
        {"initStdConfig", [&] { return d.initStdConfig(0, &c.cfg, c.funds, c.states); }},
        {"setStdConfig", [&] { return d.setStdConfig(0, &c.cfg, c.funds, c.states); }},
        {"getStdConfig", [&] { return d.getStdConfig(0, &c.cfg, c.funds, c.states); }},
        {"startScan", [&] { return d.startScan(0); }},
        {"stopScan", [&] { return d.stopScan(0); }},
        {"getStdNumMeasurements", [&] { return d.getStdNumMeasurements(0, &count); }},
        {"getStdSingleDataset", [&] { return d.getStdSingleDataset(0, &h, &data); }},
    };
    for (const auto& [name, call] : calls)
        EXPECT_EQ(call(), PVQ_ERR_NOT_CONNECTED) << name;

    Connect();
    for (const auto& [name, call] : calls) {
        const int rc = call();
        // Starting and at once stopping the scan leaves no reading to fetch, so PVQ_NO_DATA is
        // accepted here.
        EXPECT_TRUE(rc == PVQ_SUCCESS || (rc == PVQ_NO_DATA && std::string(name) == "getStdSingleDataset"))
            << name << " 0x" << std::hex << rc;
    }

    EXPECT_EQ(d.disconnect(0), PVQ_SUCCESS);
    for (const auto& [name, call] : calls)
        EXPECT_EQ(call(), PVQ_ERR_NOT_CONNECTED) << name;
    // Neither a second disconnect nor the library revision needs a connection.
    EXPECT_EQ(d.disconnect(0), PVQ_SUCCESS);
    EXPECT_EQ(d.getDLLRevision(&rev), PVQ_SUCCESS);
    // This text is checked word for word.
    EXPECT_EQ(d.ErrorText(PVQ_ERR_NOT_CONNECTED), "PVQ not connected");
}

// The device index is checked before the connection state: out-of-range indexes give
// PVQ_ERR_INVALID_DEVICE while nothing is connected.
TEST_F(DriverConnection, BadDeviceIndexAndNullRecordsAreRejected)
{
    for (int dev : {-1, PVQ_MAX_DEVICES, 1000}) {
        EXPECT_EQ(d.connectTCPIP(dev, "10.0.0.1", 100), PVQ_ERR_INVALID_DEVICE) << dev;
        EXPECT_EQ(d.disconnect(dev), PVQ_ERR_INVALID_DEVICE) << dev;
        EXPECT_EQ(d.startScan(dev), PVQ_ERR_INVALID_DEVICE) << dev;
    }
    // The null checks run while connected, so PVQ_ERR_NOT_CONNECTED cannot hide them.
    Connect();
    SPVQStdConfig cfg{};
    SPVQFundamental funds[3]{};
    SPVQTrackState states[4]{};
    SPVQDatasetHeader h{};
    EXPECT_EQ(d.getDLLRevision(nullptr), PVQ_ERR_NULL_POINTER);
    EXPECT_EQ(d.getPVQ2Revision(0, nullptr), PVQ_ERR_NULL_POINTER);
    EXPECT_EQ(d.getSystemTime(0, nullptr), PVQ_ERR_NULL_POINTER);
    EXPECT_EQ(d.setSystemTime(0, nullptr), PVQ_ERR_NULL_POINTER);
    EXPECT_EQ(d.getSystemInfo(0, nullptr), PVQ_ERR_NULL_POINTER);
    EXPECT_EQ(d.setAttenuation(0, nullptr), PVQ_ERR_NULL_POINTER);
    EXPECT_EQ(d.setAvgConfig(0, nullptr), PVQ_ERR_NULL_POINTER);
    // cfg is all zeros, which would fail validation, yet the null pointer is reported first. A
    // single null among the three record pointers is enough.
    EXPECT_EQ(d.setStdConfig(0, &cfg, nullptr, states), PVQ_ERR_NULL_POINTER);
    EXPECT_EQ(d.getStdConfig(0, &cfg, funds, nullptr), PVQ_ERR_NULL_POINTER);
    EXPECT_EQ(d.getStdSingleDataset(0, &h, nullptr), PVQ_ERR_NULL_POINTER);
    EXPECT_EQ(d.getStdNumMeasurements(0, nullptr), PVQ_ERR_NULL_POINTER);
    EXPECT_EQ(d.getLastError(nullptr), PVQ_ERR_NULL_POINTER);
}

// The library revision is fixed at 2.10 with date 20240401. The instrument reports a different
// name and a date between 19700101 and 99991231, until setRevision scripts another identity.
TEST_F(DriverConnection, RevisionsOfLibraryAndInstrument)
{
    SPVQRevision lib{};
    ASSERT_EQ(d.getDLLRevision(&lib), PVQ_SUCCESS);
    EXPECT_GT(std::strlen(lib.name), 0u);
    EXPECT_EQ(lib.major, 2);
    EXPECT_EQ(lib.minor, 10);
    EXPECT_EQ(lib.date, 20240401u);

    Connect();
    SPVQRevision inst{};
    ASSERT_EQ(d.getPVQ2Revision(0, &inst), PVQ_SUCCESS);
    EXPECT_GT(std::strlen(inst.name), 0u);
    EXPECT_STRNE(inst.name, lib.name);
    EXPECT_GE(inst.date, 19700101u);
    EXPECT_LE(inst.date, 99991231u);

    // A scripted identity, with a name filling its whole field.
    SPVQRevision custom{};
    // 255 'N' characters, with the last byte left zero by value-initialisation, so the name fills
    // its field and is still terminated.
    std::memset(custom.name, 'N', sizeof custom.name - 1);
    custom.major = 0xFFFF;
    custom.minor = 3;
    custom.date = 20991231;
    // setRevision is a control function: it returns 0, not a PVQ code.
    ASSERT_EQ(d.setRevision(0, &custom), 0);
    ASSERT_EQ(d.getPVQ2Revision(0, &inst), PVQ_SUCCESS);
    EXPECT_EQ(std::strlen(inst.name), 255u);
    EXPECT_EQ(inst.major, 0xFFFF);
    EXPECT_EQ(inst.date, 20991231u);
    // Device -1 makes setRevision change the library revision, which getDLLRevision then reports
    // with minor 3.
    ASSERT_EQ(d.setRevision(-1, &custom), 0);
    ASSERT_EQ(d.getDLLRevision(&lib), PVQ_SUCCESS);
    EXPECT_EQ(lib.minor, 3);
}

// Components 0, 1 and 2 are known. The driver keeps the requested component in the record, fills
// in a non-empty name, model and serial, and gives neighbouring components different names.
TEST_F(DriverConnection, SystemInfoOfTheThreeComponents)
{
    Connect();
    std::string names[3];
    for (std::uint32_t c = 0; c < 3; ++c) {
        SPVQSystemInfo info{};
        info.component = c;
        ASSERT_EQ(d.getSystemInfo(0, &info), PVQ_SUCCESS) << c;
        EXPECT_EQ(info.component, c);
        names[c] = info.name;
        EXPECT_FALSE(names[c].empty());
        EXPECT_GT(std::strlen(info.model), 0u);
        EXPECT_GT(std::strlen(info.serial), 0u);
    }
    EXPECT_NE(names[0], names[1]);
    EXPECT_NE(names[1], names[2]);

    // Both the first value past the range and the largest 32-bit value are rejected.
    for (std::uint32_t c : {3u, 0xFFFFFFFFu}) {
        SPVQSystemInfo info{};
        info.component = c;
        EXPECT_EQ(d.getSystemInfo(0, &info), PVQ_ERR_UNKNOWN_COMPONENT) << c;
    }
    EXPECT_EQ(d.ErrorText(PVQ_ERR_UNKNOWN_COMPONENT), "Unknown system component");
}

// Builds a time from ints in year-to-millisecond order. The values are narrowed to the record's
// 16-bit fields, so negative values can be passed to test rejection.
SPVQTime Time(int y, int mo, int dd, int h, int mi, int s, int ms)
{
    return SPVQTime{static_cast<std::int16_t>(y), static_cast<std::int16_t>(mo), static_cast<std::int16_t>(dd),
                    static_cast<std::int16_t>(h), static_cast<std::int16_t>(mi), static_cast<std::int16_t>(s),
                    static_cast<std::int16_t>(ms)};
}

// Equal only when every byte of the two records matches.
bool SameTime(const SPVQTime& a, const SPVQTime& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// In manual mode the clock starts at 2024-04-01 12:00:00.000 and moves only by advanceClock.
// Carries run through seconds, days, month lengths, leap years and the year. For example,
// 09:05:03.007 plus 1500 ms gives 09:05:04.507, and 36 hours from April 30 12:00 crosses a 30-day
// month to May 2 00:00.
TEST_F(DriverConnection, ManualClockRunsOnFromTheTimeSet)
{
    // Manual mode is chosen before connecting, so the first reading shows the fixed start time.
    d.setManualClock(1);
    Connect();
    SPVQTime t{};
    ASSERT_EQ(d.getSystemTime(0, &t), PVQ_SUCCESS);
    EXPECT_TRUE(SameTime(t, Time(2024, 4, 1, 12, 0, 0, 0)));

    struct Case {
        SPVQTime set;
        std::uint32_t advanceMs;
        SPVQTime expected;
    };
    const Case cases[] = {
        {Time(2024, 4, 1, 9, 5, 3, 7), 0, Time(2024, 4, 1, 9, 5, 3, 7)},
        {Time(2024, 4, 1, 9, 5, 3, 7), 1500, Time(2024, 4, 1, 9, 5, 4, 507)},
        {Time(2024, 2, 28, 23, 59, 59, 500), 1000, Time(2024, 2, 29, 0, 0, 0, 500)},
        {Time(2023, 2, 28, 23, 59, 59, 500), 1000, Time(2023, 3, 1, 0, 0, 0, 500)},
        {Time(2023, 12, 31, 23, 59, 59, 999), 1, Time(2024, 1, 1, 0, 0, 0, 0)},
        {Time(2024, 4, 30, 12, 0, 0, 0), 36 * 3600 * 1000, Time(2024, 5, 2, 0, 0, 0, 0)},
    };
    for (const auto& c : cases) {
        // Setting the time in each case keeps the advances from adding up across cases.
        ASSERT_EQ(d.setSystemTime(0, &c.set), PVQ_SUCCESS);
        ASSERT_EQ(d.advanceClock(0, c.advanceMs), 0);
        ASSERT_EQ(d.getSystemTime(0, &t), PVQ_SUCCESS);
        EXPECT_TRUE(SameTime(t, c.expected))
            << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute << ":" << t.second
            << "." << t.millisecond;
    }
}

TEST_F(DriverConnection, AutomaticClockRunsOnInRealTime)
{
    Connect();
    // advanceClock returns -1 unless the clock is manual.
    EXPECT_EQ(d.advanceClock(0, 10), -1);  // manual mode only
    const SPVQTime set = Time(2030, 6, 15, 8, 30, 0, 0);
    ASSERT_EQ(d.setSystemTime(0, &set), PVQ_SUCCESS);
    SPVQTime t{};
    ASSERT_EQ(d.getSystemTime(0, &t), PVQ_SUCCESS);
    // The clock runs from the time set: same day and minute, some time after.
    EXPECT_EQ(t.year, 2030);
    EXPECT_EQ(t.month, 6);
    EXPECT_EQ(t.day, 15);
    EXPECT_EQ(t.hour, 8);
    EXPECT_EQ(t.minute, 30);
}

// Each rejected time has exactly one field out of range. 2023-02-29 is rejected as a non-leap day,
// and 1969 falls before the earliest accepted year. Since nothing advances the manual clock, it
// must still show its start time afterwards.
TEST_F(DriverConnection, InvalidClockFieldsAreRejected)
{
    d.setManualClock(1);
    Connect();
    const SPVQTime bad[] = {
        Time(2024, 0, 1, 0, 0, 0, 0),   Time(2024, 13, 1, 0, 0, 0, 0),  Time(2024, 4, 0, 0, 0, 0, 0),
        Time(2024, 4, 31, 0, 0, 0, 0),  Time(2024, 2, 30, 0, 0, 0, 0),  Time(2023, 2, 29, 0, 0, 0, 0),
        Time(2024, 4, 1, 24, 0, 0, 0),  Time(2024, 4, 1, -1, 0, 0, 0),  Time(2024, 4, 1, 0, 60, 0, 0),
        Time(2024, 4, 1, 0, 0, 60, 0),  Time(2024, 4, 1, 0, 0, 0, 1000), Time(2024, 4, 1, 0, 0, 0, -1),
        Time(1969, 12, 31, 0, 0, 0, 0),
    };
    for (const auto& t : bad) {
        EXPECT_EQ(d.setSystemTime(0, &t), PVQ_ERR_INVALID_TIME)
            << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute << ":" << t.second
            << "." << t.millisecond;
    }
    SPVQTime now{};
    ASSERT_EQ(d.getSystemTime(0, &now), PVQ_SUCCESS);
    EXPECT_TRUE(SameTime(now, Time(2024, 4, 1, 12, 0, 0, 0)));
    const SPVQTime leap = Time(2024, 2, 29, 23, 59, 59, 999);
    // February 29 is accepted in the leap year 2024, up to its last millisecond.
    EXPECT_EQ(d.setSystemTime(0, &leap), PVQ_SUCCESS);
}

// Each device index has its own connection, configuration, clock, scan and reading queue. Work on
// device 1 leaves device 3 at its defaults, and disconnecting device 3 leaves device 1's readings
// queued.
TEST_F(DriverConnection, DevicesAreIndependent)
{
    d.setManualClock(1);
    Connect(1);
    Connect(3);
    EXPECT_EQ(d.isConnected(0), 0);
    EXPECT_EQ(d.isConnected(1), 1);
    SPVQTime t{};
    EXPECT_EQ(d.getSystemTime(0, &t), PVQ_ERR_NOT_CONNECTED);

    Config c = MakeConfig({2000000, 27120000}, 50);
    ASSERT_EQ(Write(c, 1), PVQ_SUCCESS);
    const SPVQTime set = Time(2025, 1, 2, 3, 4, 5, 6);
    ASSERT_EQ(d.setSystemTime(1, &set), PVQ_SUCCESS);
    ASSERT_EQ(d.startScan(1), PVQ_SUCCESS);

    Config other{};
    ASSERT_EQ(d.getStdConfig(3, &other.cfg, other.funds, other.states), PVQ_SUCCESS);
    // Device 3 still has the default single fundamental at 13560000 Hz.
    EXPECT_EQ(other.cfg.numFunds, 1u);
    EXPECT_EQ(other.funds[0].freqHz, 13560000u);
    ASSERT_EQ(d.getSystemTime(3, &t), PVQ_SUCCESS);
    EXPECT_TRUE(SameTime(t, Time(2024, 4, 1, 12, 0, 0, 0)));
    EXPECT_EQ(d.isScanning(3), 0);

    ASSERT_EQ(d.advanceClock(1, 100), 0);
    EXPECT_EQ(d.pendingReadings(1), 4);  // two scans of two frequencies
    EXPECT_EQ(d.pendingReadings(3), 0);
    EXPECT_EQ(d.disconnect(3), PVQ_SUCCESS);
    EXPECT_EQ(d.isConnected(1), 1);
    EXPECT_EQ(d.pendingReadings(1), 4);
}

// Reconnecting or disconnecting stops the scan and empties the queue, but the written
// configuration stays on the instrument. The expected 3 readings come from 60 ms at a rate value
// of 20, giving three scans of the single frequency.
TEST_F(DriverConnection, InstrumentKeepsItsSettingsAcrossConnections)
{
    d.setManualClock(1);
    Connect();
    Config c = MakeConfig({500000}, 20);
    ASSERT_EQ(Write(c), PVQ_SUCCESS);
    ASSERT_EQ(d.startScan(0), PVQ_SUCCESS);
    ASSERT_EQ(d.advanceClock(0, 60), 0);
    ASSERT_EQ(d.pendingReadings(0), 3);

    // Reconnecting a connected device stops the scan and empties the queue.
    Connect();
    EXPECT_EQ(d.isScanning(0), 0);
    EXPECT_EQ(d.pendingReadings(0), 0);
    ASSERT_EQ(d.startScan(0), PVQ_SUCCESS);
    ASSERT_EQ(d.advanceClock(0, 20), 0);
    // A disconnect clears the scan and the queue, just as a reconnect did.
    EXPECT_EQ(d.disconnect(0), PVQ_SUCCESS);
    EXPECT_EQ(d.isScanning(0), 0);
    EXPECT_EQ(d.pendingReadings(0), 0);

    Connect();
    Config back{};
    ASSERT_EQ(d.getStdConfig(0, &back.cfg, back.funds, back.states), PVQ_SUCCESS);
    EXPECT_EQ(back.cfg.dataUpdateRate, 20u);
    // Both the rate and the frequency written before the two reconnects are still there.
    EXPECT_EQ(back.funds[0].freqHz, 500000u);
}

}  // namespace
