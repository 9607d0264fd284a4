// The settings dialog's pages as plain state: what each page shows, the
// input rules of its Apply, and the stop at the first rejected field with
// the fields before it stored.
#include <climits>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "app/SettingsPages.h"
#include "common/FakeWindows.h"
#include "common/Recorders.h"
#include "data/Quantities.h"
#include "document/Settings.h"
#include "document/SettingsList.h"
#include "instrument/PvqConfig.h"

namespace {

// Joins a field name and a message with a newline, the form of the per-field warnings the pages
// show.
std::string Warning(const std::string& field, const std::string& message) { return field + "\n" + message; }

// Requires exactly one recorded message and checks that it is a warning with the given caption and
// text.
void ExpectOneWarning(const MessageRecorder& rec, const std::string& caption, const std::string& text)
{
    ASSERT_EQ(rec.Count(), 1u);
    EXPECT_EQ(rec.Last().kind, MessageKind::Warning);
    EXPECT_EQ(rec.Last().caption, caption);
    EXPECT_EQ(rec.Last().text, text);
}

// A fresh temporary folder per test.
class TempDir {
public:
    // The folder lies under the system temporary directory and is named after the process id and
    // the running test, so different processes and tests never share it. Leftovers of an earlier
    // run are removed before it is created.
    TempDir()
    {
        path_ = std::filesystem::temp_directory_path() /
                ("ost_settings_" + std::to_string(::getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    // The folder and everything written into it are removed when the test ends.
    ~TempDir() { std::filesystem::remove_all(path_); }
    // Path of a file inside the folder; the file itself is not created.
    std::string File(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

} // namespace

// ---------------------------------------------------------------------------
// Configuration
// ---------------------------------------------------------------------------

TEST(SettingsConfigPage, AttenuationShowsTheFirstItemNotBelowTheStoredValue)
{
    // Each case stores a value and expects the first item whose value is not below it. 7 and 12
    // both show item 2, and 30 and 200 show the last item, 5.
    struct Case {
        int stored;
        int item;  // index shown
    };
    for (const Case c : {Case{0, 0}, Case{7, 2}, Case{12, 2}, Case{30, 5}, Case{200, 5}}) {
        g_Attenuation.attnVdB = static_cast<std::uint8_t>(c.stored);
        SConfigPage page;
        ShowConfigPage(page);
        EXPECT_EQ(page.attV, c.item) << c.stored;
    }
    g_Attenuation.resetDelayms = 250;
    SConfigPage page;
    ShowConfigPage(page);
    EXPECT_EQ(page.delay, 6);  // "100", the last item

    // Applying what is shown stores the item's value: 7 dB becomes 12 dB.
    g_Attenuation.attnVdB = 7;
    // By the same rule, 13 dB on the current side is stored back as the 18 dB item, and a 3 ms
    // delay as 4 ms.
    g_Attenuation.attnIdB = 13;
    g_Attenuation.resetDelayms = 3;
    ShowConfigPage(page);
    ASSERT_TRUE(ApplyConfigPage(page));
    EXPECT_EQ(g_Attenuation.attnVdB, 12);
    EXPECT_EQ(g_Attenuation.attnIdB, 18);
    EXPECT_EQ(g_Attenuation.resetDelayms, 4);
}

TEST(SettingsConfigPage, NumberFieldsAndTheirRules)
{
    // "-3" is stored as its unsigned 32-bit wrap, and spaces around a number are accepted.
    struct Case {
        const char* size;
        const char* rate;
        std::uint32_t storedSize;
        std::uint32_t storedRate;
    };
    // Any integer size is stored as it is; a rate below 1 becomes 100.
    for (const Case c : {Case{"0", "0", 0u, 100u}, Case{"-3", "-5", static_cast<std::uint32_t>(-3), 100u},
                         Case{"40", "1", 40u, 1u}, Case{" 8 ", "250", 8u, 250u}}) {
        MessageRecorder rec;
        SConfigPage page;
        ShowConfigPage(page);
        page.avgSize = c.size;
        page.dataRate = c.rate;
        EXPECT_TRUE(ApplyConfigPage(page)) << c.size;
        EXPECT_EQ(g_Averaging.averageWindowSize, c.storedSize) << c.size;
        EXPECT_EQ(g_StdConfig.dataUpdateRate, c.storedRate) << c.rate;
        EXPECT_EQ(rec.Count(), 0u);
    }
}

TEST(SettingsConfigPage, BadSizeStopsAfterTheAttenuationAndTheCheckBoxes)
{
    // The AGC box, the attenuation items and the averaging box are stored before the size is
    // parsed. Item 3 gives 18 dB, item 1 gives 6 dB and delay item 4 gives 20 ms. The bad size
    // stops Apply before the data rate.
    MessageRecorder rec;
    g_StdConfig.dataUpdateRate = 100;
    g_Averaging.averageWindowSize = 4;
    SConfigPage page;
    ShowConfigPage(page);
    page.agc = true;
    page.attV = 3;
    page.attI = 1;
    page.delay = 4;
    page.avg = true;
    page.avgSize = "abc";
    page.dataRate = "500";
    EXPECT_FALSE(ApplyConfigPage(page));
    ExpectOneWarning(rec, "", Warning("Size", "Invalid number"));
    EXPECT_EQ(g_Attenuation.isAGCOn, 1);
    EXPECT_EQ(g_Attenuation.attnVdB, 18);
    EXPECT_EQ(g_Attenuation.attnIdB, 6);
    EXPECT_EQ(g_Attenuation.resetDelayms, 20);
    EXPECT_EQ(g_Averaging.isAverageEnabled, 1);
    EXPECT_EQ(g_Averaging.averageWindowSize, 4u);
    EXPECT_EQ(g_StdConfig.dataUpdateRate, 100u);  // after the bad field: not stored

    // With a good size, the rate is the first bad field, and size 5 is stored before its warning.
    page.avgSize = "5";
    page.dataRate = "fast";
    rec.entries.clear();
    EXPECT_FALSE(ApplyConfigPage(page));
    ExpectOneWarning(rec, "", Warning("Data update rate", "Invalid number"));
    EXPECT_EQ(g_Averaging.averageWindowSize, 5u);
}

// ---------------------------------------------------------------------------
// AutoRun
// ---------------------------------------------------------------------------

TEST(SettingsRunPage, UpdateRateAndThresholdRules)
{
    // Rates of 0 or below become 100, and negative thresholds, pauses and stops become 0.
    struct Case {
        const char* rate;
        const char* value;  // every threshold, pause and stop
        int storedRate;
        double storedValue;
    };
    for (const Case c : {Case{"0", "-1", 100, 0.0}, Case{"-5", "0", 100, 0.0}, Case{"250", "2.5", 250, 2.5},
                         Case{"1", "1e-3", 1, 1e-3}}) {
        MessageRecorder rec;
        SRunPage page;
        ShowRunPage(page);
        page.updateRate = c.rate;
        for (SThresholdField* f : {&page.thrV, &page.thrI, &page.thrP, &page.pause, &page.stop})
            f->value = c.value;
        ASSERT_TRUE(ApplyRunPage(page)) << c.rate;
        EXPECT_EQ(g_UpdateRate, c.storedRate);
        for (double v : {g_ThrV, g_ThrI, g_ThrP, g_Pause, g_Stop})
            EXPECT_DOUBLE_EQ(v, c.storedValue) << c.value;
        EXPECT_EQ(rec.Count(), 0u);
    }
}

TEST(SettingsRunPage, EachBadNumberStopsWithItsOwnWarning)
{
    // Comma decimals, units, empty text and fractional minutes all give "Invalid number". 99 999
    // 999 999 seconds exceeds the range of int and gives the same. 1e999 overflows a double and
    // gives "Infinite value".
    struct Case {
        const char* field;
        const char* text;
        const char* message;
    };
    for (const Case c : {Case{"Update rate", "abc", "Invalid number"},
                         Case{"V threshold", "x", "Invalid number"},
                         Case{"I threshold", "1e999", "Infinite value"},
                         Case{"P threshold", "1,5", "Invalid number"},
                         Case{"Pause after below threshold", "", "Invalid number"},
                         Case{"Stop after below threshold", "2s", "Invalid number"},
                         Case{"Stop after minutes", "1.5", "Invalid number"},
                         Case{"Stop after seconds", "99999999999", "Invalid number"}}) {
        MessageRecorder rec;
        SRunPage page;
        ShowRunPage(page);
        const std::string field = c.field;
        // Picks the text member of the field named in the case.
        std::string* text = field == "Update rate"                    ? &page.updateRate
                            : field == "V threshold"                  ? &page.thrV.value
                            : field == "I threshold"                  ? &page.thrI.value
                            : field == "P threshold"                  ? &page.thrP.value
                            : field == "Pause after below threshold" ? &page.pause.value
                            : field == "Stop after below threshold"  ? &page.stop.value
                            : field == "Stop after minutes"           ? &page.maxMinutes
                                                                      : &page.maxSeconds;
        *text = c.text;
        EXPECT_FALSE(ApplyRunPage(page)) << c.field;
        ExpectOneWarning(rec, "", Warning(c.field, c.message));
    }
}

TEST(SettingsRunPage, TickingAThresholdWithABadUpdateRateStoresNothing)
{
    // The update rate is parsed before anything is stored. The ticked V threshold and
    // start-document choice 0 are both dropped, so g_StartDoc keeps 2. The page shown again has
    // the stored rate 100.
    MessageRecorder rec;
    SRunPage page;
    ShowRunPage(page);
    page.updateRate = "abc";
    page.thrV.use = true;
    page.startDoc = 0;
    EXPECT_FALSE(ApplyRunPage(page));
    EXPECT_FALSE(g_ThrVUse);
    EXPECT_EQ(g_StartDoc, 2);
    ShowRunPage(page);
    EXPECT_FALSE(page.thrV.use);
    EXPECT_EQ(page.updateRate, "100");
}

TEST(SettingsRunPage, MaximumTimeInMinutesAndSeconds)
{
    MessageRecorder rec;
    SRunPage page;
    ShowRunPage(page);
    // 2 minutes and 90 seconds store 2×60 + 90 = 210 s, shown back as 3 minutes and 30 seconds.
    page.maxMinutes = "2";
    page.maxSeconds = "90";
    ASSERT_TRUE(ApplyRunPage(page));
    EXPECT_EQ(g_MaxTime, 210);
    ShowRunPage(page);
    EXPECT_EQ(page.maxMinutes, "3");
    EXPECT_EQ(page.maxSeconds, "30");

    // A bad seconds text after good minutes leaves 60 x minutes.
    page.maxMinutes = "4";
    page.maxSeconds = "x";
    EXPECT_FALSE(ApplyRunPage(page));
    EXPECT_EQ(g_MaxTime, 240);

    // Negative parts count as 0; a huge minute count is held within int
    // instead of wrapping to a negative time.
    page.maxMinutes = "-3";
    page.maxSeconds = "-7";
    ASSERT_TRUE(ApplyRunPage(page));
    EXPECT_EQ(g_MaxTime, 0);
    page.maxMinutes = "2000000000";
    page.maxSeconds = "59";
    ASSERT_TRUE(ApplyRunPage(page));
    EXPECT_EQ(g_MaxTime, INT_MAX);
}

TEST(SettingsRunPage, EnablingFollowsTheStoredFlags)
{
    g_PauseUse = true;
    g_Pause = 3;
    g_StopUse = true;
    g_Stop = 4;
    g_StopStart = true;
    SRunPage page;
    ShowRunPage(page);
    // No threshold: the frequency list and the pause and stop boxes are off,
    // and so are their edits; "then start new document" follows the stop flag.
    EXPECT_FALSE(page.freqEnabled);
    EXPECT_FALSE(page.pauseBoxEnabled);
    EXPECT_FALSE(page.pause.enabled);
    EXPECT_FALSE(page.stopBoxEnabled);
    EXPECT_FALSE(page.stop.enabled);
    EXPECT_TRUE(page.stopStartEnabled);
    EXPECT_FALSE(page.thrV.enabled);
    EXPECT_FALSE(page.maxTimeStartEnabled);
    EXPECT_FALSE(page.closeEnabled);

    // The next apply writes the pause and stop values back unchanged.
    ASSERT_TRUE(ApplyRunPage(page));
    EXPECT_TRUE(g_PauseUse);
    EXPECT_EQ(g_Pause, 3);
    EXPECT_TRUE(g_StopUse);
    EXPECT_EQ(g_Stop, 4);

    g_ThrIUse = true;
    g_MaxTimeUse = true;
    g_AutoSaveAtStop = true;
    ShowRunPage(page);
    EXPECT_TRUE(page.freqEnabled);
    EXPECT_TRUE(page.pause.enabled);
    EXPECT_TRUE(page.stop.enabled);
    EXPECT_TRUE(page.thrI.enabled);
    EXPECT_FALSE(page.thrP.enabled);
    EXPECT_TRUE(page.maxTimeStartEnabled);
    EXPECT_TRUE(page.closeEnabled);
}

TEST(SettingsRunPage, CloseNeedsAutoSave)
{
    // Unticking AutoSave also clears the close flag, and the page then shows close unticked and
    // disabled.
    g_AutoSaveAtStop = true;
    g_CloseAtStop = true;
    SRunPage page;
    ShowRunPage(page);
    page.autoSave = false;  // unticking "AutoSave when stopped"
    ASSERT_TRUE(ApplyRunPage(page));
    EXPECT_FALSE(g_AutoSaveAtStop);
    EXPECT_FALSE(g_CloseAtStop);
    ShowRunPage(page);
    EXPECT_FALSE(page.close);
    EXPECT_FALSE(page.closeEnabled);
}

TEST(SettingsRunPage, TriggerFundamentalList)
{
    // Items are "All" followed by each fundamental in MHz, so trigger 2, the second fundamental,
    // is item 2.
    g_StdConfig.numFunds = 2;
    SetDefaultFundamental(g_Fundamentals[0], 2000000);
    SetDefaultFundamental(g_Fundamentals[1], 13560000);
    g_TriggerFund = 2;
    SRunPage page;
    ShowRunPage(page);
    EXPECT_EQ(page.freqItems, (std::vector<std::string>{"All", "2", "13.56"}));
    EXPECT_EQ(page.freqIndex, 2);

    // A number beyond the fundamentals shows "All" and the next apply stores 0.
    g_TriggerFund = 5;
    ShowRunPage(page);
    EXPECT_EQ(page.freqIndex, 0);
    ASSERT_TRUE(ApplyRunPage(page));
    EXPECT_EQ(g_TriggerFund, 0);
}

// ---------------------------------------------------------------------------
// Monitor, Traces, AutoSave
// ---------------------------------------------------------------------------

TEST(SettingsMonitorPage, DigitsAndRefresh)
{
    // 10 digits matches no item, so the list shows -1 and Apply stores 6; item 5 stores 8. Apply
    // sends one "monitor+resize" notification.
    AppNotifyRecorder notify;
    g_MonitorDigits = 10;  // from a file
    SMonitorPage page;
    ShowMonitorPage(page);
    EXPECT_EQ(page.digitsIndex, -1);
    ASSERT_TRUE(ApplyMonitorPage(page));
    EXPECT_EQ(g_MonitorDigits, 6);  // no selection stores 6
    EXPECT_EQ(notify.events, (std::vector<std::string>{"monitor+resize"}));

    page.digitsIndex = 5;
    page.hide = true;
    page.par = {};
    page.par[QZ] = true;
    ASSERT_TRUE(ApplyMonitorPage(page));
    EXPECT_EQ(g_MonitorDigits, 8);
    EXPECT_TRUE(g_MonitorHide);
    EXPECT_TRUE(g_MonitorPar[QZ]);
    EXPECT_FALSE(g_MonitorPar[QV]);
}

TEST(SettingsTracesPage, StoredFlagsAndChoices)
{
    g_RunTracesAllFreqs = 5;  // any non-zero value means all frequencies
    g_SmithTracesAllFreqs = 0;
    STracesPage page;
    ShowTracesPage(page);
    // The stored 5 is shown as 1, and Apply writes 1 back.
    EXPECT_EQ(page.runAllFreqs, 1);
    EXPECT_EQ(page.smithAllFreqs, 0);
    page.smithAllFreqs = 1;
    page.tablePar = {};
    page.tablePar[QFreq] = true;
    ASSERT_TRUE(ApplyTracesPage(page));
    EXPECT_EQ(g_RunTracesAllFreqs, 1);
    EXPECT_EQ(g_SmithTracesAllFreqs, 1);
    EXPECT_TRUE(g_TableColumnPar[QFreq]);
    EXPECT_FALSE(g_TableColumnPar[QV]);
}

TEST(SettingsAutosavePage, ExampleFollowsTheStoredSettings)
{
    // With the ResetSettings defaults and run counter 7, the example is date, time and run joined
    // by "_" (delimiter item 1). With a path, the tool part, no date or time and delimiter item 0,
    // the parts are joined by a space under the typed path.
    FakeClock clock({2024, 1, 4, 15, 30, 12, 0});
    ResetSettings();
    g_RunCounter = 7;
    SAutoSavePage page;
    ShowAutosavePage(page);
    EXPECT_EQ(page.example, "20240104_153012_Run7.ost");
    EXPECT_EQ(page.delimiter, 1);

    page.path = "/data/runs";
    page.tool = true;
    page.date = false;
    page.time = false;
    page.delimiter = 0;
    ASSERT_TRUE(ApplyAutosavePage(page));
    EXPECT_EQ(g_AutoSavePath, "/data/runs");  // stored as typed
    ShowAutosavePage(page);
    EXPECT_EQ(page.example, "/data/runs/Tool Run7.ost");
    EXPECT_EQ(g_RunCounter, 7);  // the example does not advance the counter
}

// ---------------------------------------------------------------------------
// Document defaults
// ---------------------------------------------------------------------------

TEST(SettingsDocumentPage, ReferenceImpedanceMustBePositive)
{
    // Z0 is checked before the tool and run, so a zero, negative or unparsable Z0 stores nothing:
    // g_DefaultZ0Re stays 50, the tool stays empty and the run counter stays 1. Overflow is
    // reported here as a wrong format, not as infinite.
    struct Case {
        const char* z0;
        const char* message;
    };
    for (const Case c : {Case{"0", "Re (Z0) <= 0"}, Case{"-50", "Re (Z0) <= 0"},
                         Case{"abc", "Re (Z0): wrong number format"}, Case{"1e999", "Re (Z0): wrong number format"}}) {
        MessageRecorder rec;
        SDocumentPage page;
        ShowDocumentPage(page);
        page.z0Re = c.z0;
        page.tool = "T1";
        page.run = "9";
        EXPECT_FALSE(ApplyDocumentPage(page)) << c.z0;
        ExpectOneWarning(rec, "", c.message);
        EXPECT_EQ(g_DefaultZ0Re, 50);
        EXPECT_EQ(g_DefaultTool, "");
        EXPECT_EQ(g_RunCounter, 1);
    }
}

TEST(SettingsDocumentPage, BadRunNumberKeepsTheFieldsBeforeIt)
{
    // Z0, tool, operator, recipe and batch are stored before the run is checked, so they survive a
    // run of 0, below 0 or not a number, and the counter stays 1.
    for (const auto& [run, message] : {std::pair{"0", "Run <= 0"}, std::pair{"-2", "Run <= 0"},
                                       std::pair{"x1", "Run: wrong number format"}}) {
        MessageRecorder rec;
        g_DefaultZ0Re = 50;
        SDocumentPage page;
        ShowDocumentPage(page);
        page.z0Re = "75";
        page.tool = "Tool A";
        page.operatorName = "Op";
        page.recipe = "R";
        page.batch = "B";
        page.run = run;
        EXPECT_FALSE(ApplyDocumentPage(page)) << run;
        ExpectOneWarning(rec, "", message);
        EXPECT_EQ(g_DefaultZ0Re, 75);
        EXPECT_EQ(g_DefaultTool, "Tool A");
        EXPECT_EQ(g_DefaultOperator, "Op");
        EXPECT_EQ(g_DefaultRecipe, "R");
        EXPECT_EQ(g_DefaultBatch, "B");
        EXPECT_EQ(g_RunCounter, 1);
    }
    // The stored 75 is shown back, and a valid run number is stored.
    SDocumentPage page;
    ShowDocumentPage(page);
    EXPECT_EQ(page.z0Re, "75");
    page.run = "12";
    ASSERT_TRUE(ApplyDocumentPage(page));
    EXPECT_EQ(g_RunCounter, 12);
}

// ---------------------------------------------------------------------------
// The instrument page's fields
// ---------------------------------------------------------------------------

TEST(SettingsPVQPage, TimeoutIsAnyIntegerAndTheAddressIsStoredFirst)
{
    // The unconnected page shows the default address, time-out 100 and no instrument buttons. The
    // address is stored before the time-out is parsed, and a negative time-out is accepted like
    // any integer.
    MessageRecorder rec;
    SPVQPage page;
    ShowPVQPage(page);
    EXPECT_EQ(page.address, kDefaultInstrumentAddress);
    EXPECT_EQ(page.timeout, "100");
    EXPECT_FALSE(page.instrumentButtons);

    page.address = "10.0.0.7";
    page.timeout = "abc";
    EXPECT_FALSE(ApplyPVQPage(page));
    ExpectOneWarning(rec, "", Warning("Time-out", "Invalid number"));
    EXPECT_EQ(g_InstrumentAddress, "10.0.0.7");
    EXPECT_EQ(g_ConnectTimeout, 100);

    page.timeout = "-5";
    EXPECT_TRUE(ApplyPVQPage(page));
    EXPECT_EQ(g_ConnectTimeout, -5);
}

// ---------------------------------------------------------------------------
// Settings files
// ---------------------------------------------------------------------------

TEST(SettingsFilePage, SaveAndOpenAnotherFile)
{
    // Save As writes the other file and Load reads it back, restoring both values, while the
    // current settings file name stays as set.
    TempDir dir;
    MessageRecorder rec;
    g_SettingsFileName = dir.File("current.oss");
    g_UpdateRate = 321;
    g_DefaultTool = "Saved tool";
    const std::string other = dir.File("other.oss");
    ASSERT_TRUE(SaveSettingsAs(other));

    g_UpdateRate = 100;
    g_DefaultTool = "";
    ASSERT_TRUE(LoadSettingsFrom(other));
    EXPECT_EQ(g_UpdateRate, 321);
    EXPECT_EQ(g_DefaultTool, "Saved tool");
    EXPECT_EQ(g_SettingsFileName, dir.File("current.oss"));  // neither command changes it
    EXPECT_EQ(rec.Count(), 0u);
}

TEST(SettingsFilePage, FailuresAreReportedUnderTheirCaptions)
{
    // Each failure gives one warning under the command's caption, with the path and the reason on
    // their own lines. A file without the expected root element changes no setting.
    TempDir dir;
    {
        MessageRecorder rec;
        const std::string path = dir.File("missing-folder/x.oss");
        EXPECT_FALSE(SaveSettingsAs(path));
        ExpectOneWarning(rec, "Save Settings", "Cannot save settings file:\n" + path + "\nNo such file or directory");
    }
    {
        MessageRecorder rec;
        const std::string path = dir.File("not-settings.oss");
        std::ofstream(path) << "<Other/>";
        g_UpdateRate = 123;
        EXPECT_FALSE(LoadSettingsFrom(path));
        ExpectOneWarning(rec, "Load Settings",
                         "Cannot load settings, or wrong file format:\n" + path + "\nThe file holds no OST_settings element");
        EXPECT_EQ(g_UpdateRate, 123);
    }
    {
        // Malformed text is reported in the same box, with the reason after it.
        MessageRecorder rec;
        const std::string path = dir.File("broken.oss");
        // The element is left unclosed; the parser's reason follows the path, so only the prefix
        // is checked.
        std::ofstream(path) << "<OST_settings><Run update_rate=\"5\"";
        EXPECT_FALSE(LoadSettingsFrom(path));
        ASSERT_EQ(rec.Count(), 1u);
        EXPECT_EQ(rec.Last().caption, "Load Settings");
        EXPECT_EQ(rec.Last().text.rfind("Cannot load settings, or wrong file format:\n" + path + "\n", 0), 0u)
            << rec.Last().text;
    }
}

TEST(SettingsFilePage, ResetAsksAndKeepsTheInstrument)
{
    // The first question is answered No and changes nothing. After Yes, the run settings return to
    // their defaults, while the instrument address, time-out, fundamentals and default Z0 keep
    // their values.
    MessageRecorder rec;
    g_UpdateRate = 500;
    g_InstrumentIndex = 3;
    g_InstrumentAddress = "10.1.1.1";
    g_ConnectTimeout = 900;
    g_StdConfig.numFunds = 2;
    g_DefaultZ0Re = 75;

    EXPECT_FALSE(ResetSettingsAsked());  // No
    EXPECT_EQ(g_UpdateRate, 500);
    EXPECT_EQ(g_InstrumentIndex, 3);

    rec.Answer(true);
    EXPECT_TRUE(ResetSettingsAsked());
    ASSERT_EQ(rec.Count(), 2u);
    EXPECT_EQ(rec.Last().caption, "Settings");
    EXPECT_EQ(rec.Last().text, "Reset all settings to default?");
    EXPECT_EQ(g_UpdateRate, 100);
    EXPECT_EQ(g_InstrumentIndex, 0);
    EXPECT_EQ(g_InstrumentAddress, "10.1.1.1");
    EXPECT_EQ(g_ConnectTimeout, 900);
    EXPECT_EQ(g_StdConfig.numFunds, 2u);
    EXPECT_EQ(g_DefaultZ0Re, 75);
}

TEST(SettingsFilePage, StartupChoiceAndSettingsListFile)
{
    // SetStartupChoice(1) sets the startup flag. ApplySettingsPage shows the choice and the
    // current settings path on the page and writes the list file, which the load below (first
    // argument false) reads back.
    TempDir dir;
    g_SettingsListFileName = dir.File("list.osl");
    g_SettingsFileName = "/somewhere/current.oss";
    SetStartupChoice(1);
    EXPECT_TRUE(g_ShowSettingsAtStartup);

    SSettingsPage page;
    ASSERT_TRUE(ApplySettingsPage(page));
    EXPECT_EQ(page.startupIndex, 1);
    EXPECT_EQ(page.settingsPath, "/somewhere/current.oss");
    // The flag reaches the settings-list file.
    g_ShowSettingsAtStartup = false;
    ASSERT_TRUE(LoadSaveSettingsList(false, g_SettingsListFileName));
    EXPECT_TRUE(g_ShowSettingsAtStartup);

    SetStartupChoice(0);
    EXPECT_FALSE(g_ShowSettingsAtStartup);

    // A list that cannot be saved is reported, and the page applies all the
    // same.
    MessageRecorder rec;
    // A directory stands where the list file should be, so saving fails with "Is a directory", yet
    // Apply returns true.
    std::filesystem::create_directory(dir.File("folder.osl"));
    g_SettingsListFileName = dir.File("folder.osl");
    EXPECT_TRUE(ApplySettingsPage(page));
    ExpectOneWarning(rec, "Settings", "Error saving file:\n" + g_SettingsListFileName + "\nIs a directory");
}
