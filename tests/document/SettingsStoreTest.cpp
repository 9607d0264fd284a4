// The settings store: start values against reset values, the clamped
// fundamental indexes, and where the configuration files lie.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "common/Recorders.h"
#include "common/ScratchDir.h"
#include "document/ConfigPaths.h"
#include "document/Settings.h"
#include "instrument/PvqConfig.h"
#include "platform/GlobalReset.h"

namespace fs = std::filesystem;

namespace {

// Builds a `QuantityFlags` with only the listed quantity indexes set, so an expected flag set
// reads as a short list. Each index must be below the array's size.
QuantityFlags Flags(std::initializer_list<int> on)
{
    QuantityFlags f{};
    for (int q : on)
        f[static_cast<std::size_t>(q)] = true;
    return f;
}

// `ResetSettings` writes the display, monitor, threshold, trace and auto-save settings. It leaves
// the instrument connection, the settings file name and list, the default impedance, the run
// counter, the default texts and the recently used list.
TEST(SettingsStore, ResetGivesTheEffectiveDefaultsAndLeavesTheRest)
{
    // Start values where they differ from the reset values.
    EXPECT_EQ(g_StartDoc, 2);
    EXPECT_EQ(g_AutoSavePath, "c:\\");
    EXPECT_EQ(g_MonitorPar, QuantityFlags{});
    EXPECT_EQ(g_RunTracePar, QuantityFlags{});

    // Every global is first moved away from both its start and its reset value, so each check
    // after the reset tells whether the reset wrote that global.
    g_InstrumentIndex = 5;
    g_InstrumentPort = 1234;
    g_InstrumentAddress = "10.1.1.1";
    g_SettingsFileName = "/x/a.oss";
    g_SettingsList = {"Title", "/x/a.oss"};
    g_ShowSettingsAtStartup = true;
    g_DefaultZ0Re = 75;
    g_DefaultZ0Im = 3;
    g_RunCounter = 9;
    g_DefaultTool = "T";
    g_DefaultBatch = "B";
    g_MRUList = {"/x/doc.ost"};
    g_UpdateRate = 7;
    g_ThrVUse = true;
    g_ThrP = 12;
    g_MaxTime = 60;
    g_AutoSaveDelimiter = 0;
    g_AutoSaveDate = false;
    g_AutoSaveBatch = true;
    g_RunTracesAllFreqs = 1;
    g_MonitorDigits = 8;
    g_MonitorHide = true;

    ResetSettings();

    EXPECT_EQ(g_InstrumentIndex, 0);
    EXPECT_EQ(g_UpdateRate, 100);
    EXPECT_EQ(g_StartDoc, 0);
    EXPECT_FALSE(g_ThrVUse);
    EXPECT_EQ(g_ThrP, 0.0);
    EXPECT_EQ(g_MaxTime, 0);
    EXPECT_FALSE(g_MonitorHide);
    EXPECT_EQ(g_MonitorDigits, 4);
    // After the reset the monitor shows quantities 0 to 2, and the run traces and the table
    // columns add quantity 8.
    EXPECT_EQ(g_MonitorPar, Flags({0, 1, 2}));
    EXPECT_EQ(g_RunTracePar, Flags({0, 1, 2, 8}));
    EXPECT_EQ(g_TableColumnPar, Flags({0, 1, 2, 8}));
    EXPECT_EQ(g_RunTracesAllFreqs, 0);
    EXPECT_EQ(g_AutoSavePath, "");
    EXPECT_EQ(g_AutoSaveDelimiter, 1);
    EXPECT_TRUE(g_AutoSaveDate);
    EXPECT_FALSE(g_AutoSaveBatch);

    // Not the reset's business.
    EXPECT_EQ(g_InstrumentPort, 1234);
    EXPECT_EQ(g_InstrumentAddress, "10.1.1.1");
    EXPECT_EQ(g_SettingsFileName, "/x/a.oss");
    EXPECT_EQ(g_SettingsList.size(), 2u);
    EXPECT_TRUE(g_ShowSettingsAtStartup);
    EXPECT_EQ(g_DefaultZ0Re, 75);
    EXPECT_EQ(g_DefaultZ0Im, 3);
    EXPECT_EQ(g_RunCounter, 9);
    EXPECT_EQ(g_DefaultTool, "T");
    EXPECT_EQ(g_DefaultBatch, "B");
    EXPECT_EQ(g_MRUList, std::vector<std::string>{"/x/doc.ost"});
}

// `RestoreAllGlobals` gives each global the value it had at program start, not its reset value:
// start document 2, the "c:\\" path and empty flag sets. It also clears the lists and counters
// that `ResetSettings` leaves alone.
TEST(SettingsStore, GlobalResetRestoresStartValuesNotResetValues)
{
    ResetSettings();
    g_SettingsList = {"a", "b"};
    g_MRUList = {"c"};
    g_DefaultZ0Re = 1;
    g_RunCounter = 5;
    g_PrefsFileName = "p";

    RestoreAllGlobals();

    EXPECT_EQ(g_StartDoc, 2);
    EXPECT_EQ(g_AutoSavePath, "c:\\");
    EXPECT_EQ(g_MonitorPar, QuantityFlags{});
    EXPECT_EQ(g_TableColumnPar, QuantityFlags{});
    EXPECT_TRUE(g_SettingsList.empty());
    EXPECT_TRUE(g_MRUList.empty());
    EXPECT_EQ(g_DefaultZ0Re, 50);
    EXPECT_EQ(g_RunCounter, 1);
    EXPECT_EQ(g_PrefsFileName, "");
}

// The getters clamp and the stored values never change. The active index is clamped to
// 0..min(numFunds,3)-1, and to 0 when numFunds is 0: with 9 fundamentals a stored 4 gives 2, and
// with 2 fundamentals a stored 1000000 gives 1. The trigger keeps a value in 0..min(numFunds,3),
// else 0: 3 with 3 fundamentals stays 3, and 4 with 9 gives 0.
TEST(SettingsStore, FundamentalIndexesAreClampedWhereUsed)
{
    struct Case {
        std::uint32_t numFunds;
        int stored;
        int active;   // ClampedActiveFundamental with g_ActiveFundamental = stored
        int trigger;  // ClampedTriggerFund with g_TriggerFund = stored
    };
    const Case cases[] = {
        {3, 0, 0, 0},  {3, 2, 2, 2},   {3, 3, 2, 3},  {3, 4, 2, 0},  {3, -1, 0, 0},
        {1, 1, 0, 1},  {1, 2, 0, 0},   {0, 0, 0, 0},  {0, 1, 0, 0},  {9, 3, 2, 3},
        {9, 4, 2, 0},  {2, 1000000, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "numFunds " << c.numFunds << ", stored " << c.stored);
        g_StdConfig.numFunds = c.numFunds;
        g_ActiveFundamental = c.stored;
        g_TriggerFund = c.stored;
        EXPECT_EQ(ClampedActiveFundamental(), c.active);
        EXPECT_EQ(ClampedTriggerFund(), c.trigger);
        EXPECT_EQ(g_ActiveFundamental, c.stored);  // the stored value stays
        EXPECT_EQ(g_TriggerFund, c.stored);
    }
}

// Sets or unsets an environment variable for its lifetime.
class ScopedEnv {
public:
    // Saves any value the variable already has, so the destructor can put it back. A null value
    // unsets the variable for the object's lifetime.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the caller's name string must outlive the object. The tests
    // pass string literals.
    const char* name_;
    // Empty when the variable was unset at construction, so the destructor unsets it again instead
    // of setting it to an empty string.
    std::optional<std::string> old_;
};

// Each test gets its own scratch folder with a bin subfolder. Executable paths point into bin,
// which is writable unless a test removes its permission.
class ConfigPaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The test stops here if the scratch folder could not be made, since every path below
        // depends on it.
        ASSERT_TRUE(scratch_.ok());
        dir_ = scratch_.path;
        fs::create_directory(dir_ + "/bin");
    }
    ScratchDir scratch_{"ost-paths"};
    std::string dir_;
};

// With the override variable unset, the executable's own folder is used because it is writable.
// The executable file itself does not exist; only its folder counts. Each file takes the
// executable's base name with .osp, .osl or .oss.
TEST_F(ConfigPaths, FilesLieBesideAWritableExecutable)
{
    ScopedEnv over("OSTRANE_CONFIG_DIR", nullptr);
    const SConfigPaths p = ComputeConfigPaths(dir_ + "/bin/ostrane");
    EXPECT_EQ(p.folder, dir_ + "/bin");
    EXPECT_EQ(p.prefs, dir_ + "/bin/ostrane.osp");
    EXPECT_EQ(p.settingsList, dir_ + "/bin/ostrane.osl");
    EXPECT_EQ(p.defaultSettings, dir_ + "/bin/ostrane.oss");
    // The extension of the executable is replaced.
    EXPECT_EQ(ComputeConfigPaths(dir_ + "/bin/probe.exe").prefs, dir_ + "/bin/probe.osp");
}

// When the executable's folder is missing or not writable, the files go to an "ostrane" folder
// under XDG_CONFIG_HOME, or under HOME/.config when that variable is unset. A trailing slash on
// XDG_CONFIG_HOME does not double the separator.
TEST_F(ConfigPaths, UnwritableFolderFallsBackToTheUserConfigFolder)
{
    ScopedEnv over("OSTRANE_CONFIG_DIR", nullptr);
    const std::string exe = dir_ + "/missing-folder/ostrane";  // no folder: not writable
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", (dir_ + "/xdg/").c_str());
        const SConfigPaths p = ComputeConfigPaths(exe);
        EXPECT_EQ(p.folder, dir_ + "/xdg/ostrane");
        EXPECT_EQ(p.defaultSettings, dir_ + "/xdg/ostrane/ostrane.oss");
        EXPECT_TRUE(fs::is_directory(p.folder));  // made, so that saving works
    }
    {
        ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        ScopedEnv home("HOME", (dir_ + "/home").c_str());
        const SConfigPaths p = ComputeConfigPaths(exe);
        EXPECT_EQ(p.prefs, dir_ + "/home/.config/ostrane/ostrane.osp");
    }
    // Write permission is added back afterwards so the scratch folder can still be removed.
    if (geteuid() != 0) {  // root may write anywhere
        fs::permissions(dir_ + "/bin", fs::perms::owner_write, fs::perm_options::remove);
        ScopedEnv xdg("XDG_CONFIG_HOME", (dir_ + "/xdg").c_str());
        EXPECT_EQ(ComputeConfigPaths(dir_ + "/bin/ostrane").folder, dir_ + "/xdg/ostrane");
        fs::permissions(dir_ + "/bin", fs::perms::owner_write, fs::perm_options::add);
    }
}

// OSTRANE_CONFIG_DIR wins even though bin is writable. `SetConfigFileNames` stores the three paths
// in the globals, makes the current settings file the default one and creates the folder.
TEST_F(ConfigPaths, EnvironmentOverridesBothAndSetsTheGlobals)
{
    ScopedEnv over("OSTRANE_CONFIG_DIR", (dir_ + "/cfg").c_str());
    SetConfigFileNames(dir_ + "/bin/ostrane");
    EXPECT_EQ(g_PrefsFileName, dir_ + "/cfg/ostrane.osp");
    EXPECT_EQ(g_SettingsListFileName, dir_ + "/cfg/ostrane.osl");
    EXPECT_EQ(g_DefaultSettingsFileName, dir_ + "/cfg/ostrane.oss");
    EXPECT_EQ(g_SettingsFileName, g_DefaultSettingsFileName);
    EXPECT_TRUE(fs::is_directory(dir_ + "/cfg"));
}

// With an empty detail the text is only the header line and the file name. `ReportConfigFileError`
// adds the detail on a third line and reports it once, as a warning with the given caption.
TEST(ConfigFileError, WarningNamesTheFile)
{
    EXPECT_EQ(ConfigFileErrorText("/a/b.oss", ""), "Error reading file:\n/a/b.oss");
    MessageRecorder rec;
    ReportConfigFileError("Settings", "/a/b.oss", "unexpected end of text");
    ASSERT_EQ(rec.Count(), 1u);
    EXPECT_EQ(rec.Last().kind, MessageKind::Warning);
    EXPECT_EQ(rec.Last().caption, "Settings");
    EXPECT_EQ(rec.Last().text, "Error reading file:\n/a/b.oss\nunexpected end of text");
}

}  // namespace
