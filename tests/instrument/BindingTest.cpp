// Loading and releasing the driver library, its error texts, and the date,
// time and stamp conversions.
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "common/Recorders.h"
#include "foundation/Messages.h"
#include "instrument/PvqBinding.h"
#include "instrument/PvqConfig.h"
#include "tests/instrument/BindingSim.h"

namespace {

// The 21 entry pointers in resolution order, as addresses.
std::vector<void*> EntryPointers()
{
    using namespace pvqdll;
    return {
        reinterpret_cast<void*>(pvq2dll_getDLLRevision.Raw()), reinterpret_cast<void*>(pvq2dll_connectTCPIP.Raw()),
        reinterpret_cast<void*>(pvq2dll_disconnect.Raw()), reinterpret_cast<void*>(pvq2dll_getPVQ2Revision.Raw()),
        reinterpret_cast<void*>(pvq2dll_setSystemTime.Raw()), reinterpret_cast<void*>(pvq2dll_getSystemTime.Raw()),
        reinterpret_cast<void*>(pvq2dll_getSystemInfo.Raw()), reinterpret_cast<void*>(pvq2dll_initAttenuation.Raw()),
        reinterpret_cast<void*>(pvq2dll_setAttenuation.Raw()), reinterpret_cast<void*>(pvq2dll_getAttenuation.Raw()),
        reinterpret_cast<void*>(pvq2dll_setAvgConfig.Raw()), reinterpret_cast<void*>(pvq2dll_getAvgConfig.Raw()),
        reinterpret_cast<void*>(pvq2dll_initStdConfig.Raw()), reinterpret_cast<void*>(pvq2dll_setStdConfig.Raw()),
        reinterpret_cast<void*>(pvq2dll_getStdConfig.Raw()), reinterpret_cast<void*>(pvq2dll_startScan.Raw()),
        reinterpret_cast<void*>(pvq2dll_stopScan.Raw()), reinterpret_cast<void*>(pvq2dll_getStdNumMeasurements.Raw()),
        reinterpret_cast<void*>(pvq2dll_getStdSingleDataset.Raw()), reinterpret_cast<void*>(pvq2dll_getLastError.Raw()),
        reinterpret_cast<void*>(pvq2dll_finalize.Raw()),
    };
}

int CountNonNull(const std::vector<void*>& ptrs)
{
    int n = 0;
    for (void* p : ptrs)
        n += p != nullptr;
    return n;
}

void AddRecords(CData& data, int n)
{
    SDataRec rec;
    for (int k = 0; k < n; ++k) {
        rec.t = k;
        data.Append(&rec);
    }
}

class BindingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_SIM();
        // Each pause the binding asks for is recorded here instead of slept, so a test can check
        // the pause lengths, or check that `sleeps` is empty when no pause was due.
        SetPVQSleep([this](int ms) { sleeps.push_back(ms); });
    }
    // Unloading after every test means each test starts with no library bound, whatever it left
    // behind.
    void TearDown() override { UnloadPVQDriver(); }

    SimLib& sim = SimLib::Get();
    MessageRecorder messages;
    WaitCursorRecorder cursor;
    std::vector<int> sleeps;
};

TEST_F(BindingTest, LoadBindsEveryEntryPointAndInstallsTheErrorText)
{
    // The rate is set to a value the load must overwrite; the check below sees 100 after a
    // successful load.
    g_StdConfig.dataUpdateRate = 7;
    ASSERT_EQ(LoadPVQDriver(), 0);
    EXPECT_TRUE(PVQDriverLoaded());
    EXPECT_NE(g_PVQDll, nullptr);
    EXPECT_EQ(CountNonNull(EntryPointers()), kPvqEntryPointCount);
    EXPECT_EQ(g_StdConfig.dataUpdateRate, 100u);
    // Loading again while already loaded returns 0 as well.
    EXPECT_EQ(LoadPVQDriver(), 0) << "a second load keeps the binding";

    // A failure box now carries the library's own text for the code.
    const std::string text = GetPVQErrorText(PVQ_ERR_NOT_CONNECTED);
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text, "PVQ not connected");
    // A failure code gives false and exactly one box, captioned with the command name and holding
    // the library's text; PVQ_SUCCESS gives true and adds no box, so the count stays at 1.
    EXPECT_FALSE(ReportPVQError("Connect", PVQ_ERR_NOT_CONNECTED));
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last().caption, "Connect");
    EXPECT_EQ(messages.Last().text, text);
    EXPECT_TRUE(ReportPVQError("Connect", PVQ_SUCCESS));
    EXPECT_EQ(messages.Count(), 1u);
}

TEST_F(BindingTest, LoadFailuresLeaveNoEntryPointAndTheBuffersUsable)
{
    struct Case {
        const char* name;
        std::string path;
        // -1 when the file cannot be opened as a library at all, -2 when it opens but an entry
        // point cannot be resolved.
        int result;
        std::string reason; // the loader's words, or the missing entry point
    };
    const Case cases[] = {
        {"missing library", SimLib::DriverDir() + "/no_such_driver.so", -1, "No such file or directory"},
        {"not a library", "/proc/self/status", -1, "invalid ELF header"},
        {"entry point missing", SimLib::DriverDir() + "/" + kPvqDriverMissingEntryFileName, -2,
         "Missing entry point: pvq2dll_getStdSingleDataset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetPVQDriverPath(c.path);
        EXPECT_EQ(LoadPVQDriver(), c.result);
        // The warning: the program's text, the path tried, then why.
        const std::string text = PVQDriverLoadFailureText();
        // The head is the program's own first line, chosen by the result code, then the path in
        // its message form, each followed by a newline; the loader's reason must come after it.
        const std::string head = std::string(c.result == -1 ? "DLL not found" : "DLL function not found") + "\n" +
                                 PathForMessage(c.path) + "\n";
        // rfind at position 0 returns 0 only when the text starts with the head.
        EXPECT_EQ(text.rfind(head, 0), 0u) << text;
        EXPECT_NE(text.find(c.reason, head.size()), std::string::npos) << text;
        // The raw path may appear only in the head, never repeated in the reason part.
        EXPECT_EQ(text.find(c.path, head.size()), std::string::npos) << "the path once: " << text;
        EXPECT_FALSE(PVQDriverLoaded());
        EXPECT_EQ(g_PVQDll, nullptr);
        // A failed load leaves all entry pointers null, including those resolved before the
        // missing one.
        EXPECT_EQ(CountNonNull(EntryPointers()), 0);

        // Commands that need the library say so instead of calling it.
        EXPECT_FALSE(CheckPVQDriverLoaded("Connect"));
        ASSERT_FALSE(messages.entries.empty());
        EXPECT_EQ(messages.Last().caption, "Connect");
        EXPECT_EQ(messages.Last().text, "Driver library not loaded");
        // With no library, the error-text lookup falls back to the same not-loaded text instead of
        // asking the library.
        EXPECT_EQ(GetPVQErrorText(PVQ_ERR_NOT_CONNECTED), "Driver library not loaded");

        // The record buffers serve a simulated run all the same; release
        // empties them without calling into anything.
        {
            // The new-records buffer is written under g_DataLock, the lock that guards it, while
            // the fetched buffer below is filled without it.
            std::lock_guard lock(g_DataLock);
            AddRecords(g_NewRecords, 3);
        }
        AddRecords(g_FetchedRecords, 5000);
        // The count is taken first, so an unchanged count proves that release made no finalize
        // call.
        const int finalizeBefore = sim.Calls("finalize");
        UnloadPVQDriver();
        EXPECT_EQ(g_NewRecords.Count(), 0);
        EXPECT_EQ(g_FetchedRecords.Count(), 0);
        EXPECT_EQ(sim.Calls("finalize"), finalizeBefore);
        EXPECT_TRUE(sleeps.empty());
        // With nothing connected, release neither pauses nor shows the wait cursor.
        EXPECT_EQ(cursor.begins, 0);
    }

    // After a failed load the right library still binds.
    SetPVQDriverPath(SimLib::DriverPath());
    EXPECT_EQ(LoadPVQDriver(), 0);
    // A successful load clears the failure text left by the earlier cases.
    EXPECT_EQ(PVQDriverLoadFailureText(), "");
}

TEST_F(BindingTest, DriverPathExplicitThenEnvironmentThenBesideTheExecutable)
{
    const char* env = std::getenv("OST_DRIVER_PATH");
    // The variable is saved so it can be restored below, unset or set as it was found.
    const std::string saved = env ? env : "";
    // An empty explicit path means none is set, so the lookup falls through to the environment.
    SetPVQDriverPath(""); // the fixture names the library explicitly

    unsetenv("OST_DRIVER_PATH");
    const std::string besideExe = PVQDriverPath();
    // An empty variable counts as unset; the result must equal the path beside the executable.
    setenv("OST_DRIVER_PATH", "", 1);
    const std::string emptyEnv = PVQDriverPath();
    setenv("OST_DRIVER_PATH", "/env/libpvq.so", 1);
    const std::string fromEnv = PVQDriverPath();
    // An explicit path takes precedence over the environment until it is cleared again.
    SetPVQDriverPath("/opt/x/libother.so");
    const std::string explicitPath = PVQDriverPath();
    SetPVQDriverPath("");
    const std::string backToEnv = PVQDriverPath();
    // The environment is restored before any assertion, since a failing ASSERT would return early
    // and leave it changed for later tests.
    if (env)
        setenv("OST_DRIVER_PATH", saved.c_str(), 1);
    else
        unsetenv("OST_DRIVER_PATH");

    // The expected directory is worked out the same way DriverPath does: the executable's link,
    // cut at its last slash.
    char exe[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    std::string dir = exe;
    dir = dir.substr(0, dir.rfind('/'));
    EXPECT_EQ(besideExe, dir + "/libostpvq2.so");
    EXPECT_EQ(emptyEnv, besideExe);
    EXPECT_EQ(fromEnv, "/env/libpvq.so");
    EXPECT_EQ(explicitPath, "/opt/x/libother.so");
    EXPECT_EQ(backToEnv, "/env/libpvq.so");
}

TEST_F(BindingTest, UnloadWhenConnectedStopsDisconnectsAndPausesFirst)
{
    ASSERT_EQ(LoadPVQDriver(), 0);
    // Index 2 is connected and scanning through the bound entry points themselves; g_ConnectState
    // = 1 marks the binding as connected, and clearing the log leaves only the calls made by the
    // unload.
    g_InstrumentIndex = 2;
    ASSERT_EQ(pvq2dll_connectTCPIP(2, "10.0.0.1", 100), PVQ_SUCCESS);
    ASSERT_EQ(pvq2dll_startScan(2), PVQ_SUCCESS);
    g_ConnectState = 1;
    sim.clearCallLog();

    // Where each pause falls among the calls, and the cursor meanwhile.
    std::vector<std::string> pauses;
    // At each pause this snapshots how many stop and disconnect calls have happened and how deep
    // the wait cursor is, fixing where the pause falls in the sequence.
    SetPVQSleep([&](int ms) {
        pauses.push_back(std::to_string(ms) + " after " + std::to_string(sim.Calls("stopScan")) + " stop, " +
                         std::to_string(sim.Calls("disconnect")) + " disconnect, cursor " +
                         std::to_string(cursor.depth));
    });
    UnloadPVQDriver();

    const std::vector<std::string> log = sim.Log();
    ASSERT_EQ(log.size(), 3u);
    // The order must be stop, then disconnect, then finalize, all for the connected index 2.
    EXPECT_EQ(log[0], "stopScan(2)=0x2000002");
    EXPECT_EQ(log[1], "disconnect(2)=0x2000002");
    EXPECT_EQ(sim.LoggedNames()[2], "finalize");
    // A 500 ms pause after stopping and before disconnecting, then 100 ms after disconnecting,
    // both while the wait cursor is shown once (depth 1).
    EXPECT_EQ(pauses, (std::vector<std::string>{"500 after 1 stop, 0 disconnect, cursor 1",
                                                "100 after 1 stop, 1 disconnect, cursor 1"}));
    EXPECT_EQ(cursor.begins, 1);
    EXPECT_EQ(cursor.depth, 0);
    EXPECT_EQ(sim.isConnected(2), 0);
    // Release leaves the state at -1 and the simulated instrument disconnected.
    EXPECT_EQ(g_ConnectState, -1);
    EXPECT_FALSE(PVQDriverLoaded());
    EXPECT_EQ(CountNonNull(EntryPointers()), 0);
}

TEST_F(BindingTest, UnloadWhenNotConnectedOnlyFinalizes)
{
    // Both -1 and 0 count as not connected: release makes only the finalize call, with no pause
    // and no cursor.
    for (int state : {-1, 0}) {
        SCOPED_TRACE(state);
        ASSERT_EQ(LoadPVQDriver(), 0);
        g_ConnectState = state;
        sim.clearCallLog();
        UnloadPVQDriver();
        EXPECT_EQ(sim.LoggedNames(), std::vector<std::string>{"finalize"});
        EXPECT_TRUE(sleeps.empty());
        EXPECT_EQ(cursor.begins, 0);
        EXPECT_FALSE(PVQDriverLoaded());
    }
}

TEST_F(BindingTest, FailureReportFromAnotherThreadIsPostedToTheGuiThread)
{
    ASSERT_EQ(LoadPVQDriver(), 0); // the loading thread is the GUI thread
    // Draining first means the single task run later can only be the report posted by the worker.
    ASSERT_EQ(RunPostedTasks(), 0);
    bool workerResult = true;
    // The worker gets false at once, but the box is queued for the loading thread instead of being
    // shown on the worker.
    std::thread worker([&] { workerResult = ReportPVQError("Write config", PVQ_ERR_CFG_NUM_FUNDS); });
    worker.join();
    EXPECT_FALSE(workerResult);
    EXPECT_EQ(messages.Count(), 0u) << "the worker must not show a box itself";

    // RunPostedTasks returns how many tasks it ran; the box appears only then.
    EXPECT_EQ(RunPostedTasks(), 1);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last().caption, "Write config");
    EXPECT_EQ(messages.Last().text, GetPVQErrorText(PVQ_ERR_CFG_NUM_FUNDS));
}

TEST(BindingRecords, GlobalsMatchTheLibraryLayout)
{
    // The two noise levels of a fundamental and the averaging window as the
    // library reads them: raw bytes at their wire offsets.
    g_Fundamentals[1].vNoiseLevel = 2.5f;
    g_Fundamentals[1].iNoiseLevel = 0.03f;
    g_Averaging.averageWindowSize = 0x01020304;
    // Each fundamental is 72 bytes, so index 1 starts at byte 72; its voltage and current noise
    // levels sit at +36 and +40 within it.
    const auto* bytes = reinterpret_cast<const unsigned char*>(g_Fundamentals);
    float v = 0, i = 0;
    std::memcpy(&v, bytes + 72 + 36, 4);
    std::memcpy(&i, bytes + 72 + 40, 4);
    EXPECT_EQ(v, 2.5f);
    EXPECT_EQ(i, 0.03f);
    // Three fundamentals, four 12-byte multi states, and the averaging window at byte 4 of its
    // record.
    EXPECT_EQ(sizeof g_Fundamentals, 3u * 72);
    EXPECT_EQ(sizeof g_MultiStates, 4u * 12);
    std::uint32_t window = 0;
    std::memcpy(&window, reinterpret_cast<const unsigned char*>(&g_Averaging) + 4, 4);
    EXPECT_EQ(window, 0x01020304u);
}

TEST(BindingText, DatesAndTimes)
{
    struct DateCase {
        int value;
        const char* text;
    };
    // The year is padded with spaces to four characters and month and day with zeros to two, so 0
    // gives "   0/00/00" and 20240401 gives "2024/04/01".
    for (const DateCase& c : {DateCase{20240401, "2024/04/01"}, DateCase{19991231, "1999/12/31"},
                              DateCase{20000101, "2000/01/01"}, DateCase{0, "   0/00/00"}}) {
        EXPECT_EQ(FormatPVQDate(c.value), c.text) << c.value;
    }

    // Milliseconds are zero-padded to three digits: 7 gives ".007".
    EXPECT_EQ(FormatPVQTime(SPVQTime{2024, 4, 1, 9, 5, 3, 7}), "2024/04/01 09:05:03.007");
    EXPECT_EQ(FormatPVQTime(SPVQTime{1999, 12, 31, 23, 59, 59, 999}), "1999/12/31 23:59:59.999");

    // The fake clock fixes local time on a leap day, so the conversion is checked against a known
    // value.
    FakeClock clock({2024, 2, 29, 23, 58, 1, 250});
    SPVQTime t{};
    GetLocalPVQTime(t);
    EXPECT_EQ(FormatPVQTime(t), "2024/02/29 23:58:01.250");
}

TEST(BindingText, DriverTextsStopAtTheirFieldSize)
{
    SPVQSystemInfo info{};
    // With no terminating NUL the text stops at the field size, 128 characters for the name.
    std::memset(&info, 'A', sizeof info); // no NUL anywhere
    EXPECT_EQ(PVQFieldText(info.name), std::string(128, 'A'));
    // Text ends at the first NUL, so the bytes after it are dropped.
    std::memcpy(info.serial, "SN-42\0junk", 10);
    EXPECT_EQ(PVQFieldText(info.serial), "SN-42");
    SPVQRevision rev{};
    EXPECT_EQ(PVQFieldText(rev.name), "");
}

TEST(BindingText, StampDifferencesAreElapsedSecondsAcrossCalendarEnds)
{
    struct Case {
        const char* name;
        std::uint32_t date0, time0, us0, date1, time1, us1;
        double seconds;
    };
    // For example "within a month" is 14 days plus 1 h 1 min 2.5 s, that is 14 * 86400 + 3662.5;
    // "leap February" spans 29 February 2024 and so adds 86400 to the 1 s; 2000 is a leap year, so
    // its case is two full days.
    const Case cases[] = {
        {"same stamp", 20240401, 120000, 0, 20240401, 120000, 0, 0.0},
        {"within a month", 20240401, 120000, 0, 20240415, 130102, 500000, 14 * 86400.0 + 3662.5},
        {"midnight", 20240401, 235959, 500000, 20240402, 0, 250000, 0.75},
        {"30-day month end", 20240430, 235959, 0, 20240501, 1, 0, 2.0},
        {"31-day month end", 20240131, 235959, 0, 20240201, 0, 0, 1.0},
        {"leap February", 20240228, 235959, 0, 20240301, 0, 0, 86401.0},
        {"plain February", 20230228, 235959, 0, 20230301, 0, 0, 1.0},
        {"year end", 20231231, 235959, 999999, 20240101, 0, 0, 1e-6},
        {"century leap year", 20000228, 120000, 0, 20000301, 120000, 0, 2 * 86400.0},
    };
    for (const Case& c : cases) {
        // Each stamp becomes an absolute count of seconds, so their difference is the elapsed time
        // across any month or year end.
        const double d = PVQStampToSeconds(c.date1, c.time1, c.us1) - PVQStampToSeconds(c.date0, c.time0, c.us0);
        EXPECT_NEAR(d, c.seconds, 1e-6) << c.name;
        EXPECT_GE(d, 0.0) << c.name;
    }
}

// A malformed date is read arithmetically: a day past the month's end runs
// on into the next month, day 0 is the last day of the month before, month 0
// December and month 13 January of the neighbouring years; years beyond
// four digits go on as well.
TEST(BindingText, MalformedStampDatesAreReadArithmetically)
{
    struct Case {
        std::uint32_t date, same;
    };
    // Worked cases: 30 February 2024 runs one day past the 29th into 1 March; day 0 of March 2024
    // is 29 February; month 0 of 2024 is December 2023; month 14 of 2024 is February 2025.
    const Case cases[] = {
        {20240230, 20240301}, {20230229, 20230301}, {20240300, 20240229}, {20240100, 20231231},
        {20240001, 20231201}, {20241301, 20250101}, {20241401, 20250201},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PVQStampToSeconds(c.date, 120000, 0), PVQStampToSeconds(c.same, 120000, 0)) << c.date;
    // Five-digit years still count: 1 January 40001 is one second after 31 December 40000 at
    // 23:59:59.
    EXPECT_EQ(PVQStampToSeconds(400010101, 0, 0) - PVQStampToSeconds(400001231, 235959, 0), 1.0);
    // From 31 December 42948 to 31 December 42949 the span is one common year, 365 days.
    EXPECT_EQ(PVQStampToSeconds(429491231, 0, 0) - PVQStampToSeconds(429481231, 0, 0), 365 * 86400.0);
}

} // namespace
