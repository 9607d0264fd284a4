// The settings-list file and automatic file names.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/Recorders.h"
#include "common/ScratchDir.h"
#include "document/Doc.h"
#include "document/Settings.h"
#include "document/SettingsList.h"

namespace fs = std::filesystem;

namespace {

// Opens in binary mode so the "\r\n" sequences in the test texts reach the file unchanged. Nothing
// checks whether the file opened, so a failed write only shows up in what the code under test then
// reads.
void WriteAll(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Reads the file in binary mode, so the exact bytes come back, including "\r\n" line ends, for
// comparison with the expected text.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

using List = std::vector<std::string>;

} // namespace

// The list is saved with `true` and loaded with `false`. Loading over different values shows that
// a load replaces the list and the startup flag instead of merging with them.
TEST(SettingsList, RoundTrip)
{
    ScratchDir dir;
    // The six strings form three title and file-name pairs. Between them they hold spaces,
    // XML-special characters, a percent sign, bytes above 0x7F and an empty title, so the writer's
    // escaping is exercised. The expected text shows that a space is written as "+" and "/" as
    // "%2F".
    const List entries{"Plasma A", "/opt/settings/plasma a.oss", "<odd> 100%", "/tmp/\xC3\xA9t\xE9.oss",
                       "", "/empty/title.oss"};
    g_SettingsList = entries;
    g_ShowSettingsAtStartup = true;
    ASSERT_TRUE(LoadSaveSettingsList(true, dir / "list.osl"));
    const std::string text = ReadAll(dir / "list.osl");
    // `rfind` with position 0 can only match at the start. So this checks that the file begins
    // with the XML declaration, the root with Startup="true" and the first File element, each line
    // ending in "\r\n".
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>\r\n<OST_settings_list Startup=\"true\">\r\n"
                         "  <File Title=\"Plasma+A\" Name=\"%2Fopt%2Fsettings%2Fplasma+a.oss\" />",
                         0),
              0u)
        << text;

    // Different values go in first so the reload has to overwrite them. This proves that
    // Startup="true" in the file sets the flag and that the old entries are not kept.
    g_SettingsList = {"stale", "entry"};
    g_ShowSettingsAtStartup = false;
    ASSERT_TRUE(LoadSaveSettingsList(false, dir / "list.osl"));
    EXPECT_EQ(g_SettingsList, entries);
    EXPECT_TRUE(g_ShowSettingsAtStartup);
}

// With an odd count the last title has no file name. It is still written, and reading gives it an
// empty name, so three strings come back as four.
TEST(SettingsList, WriterStopsAtTheEndOfAnOddList)
{
    ScratchDir dir;
    g_SettingsList = {"one", "/a.oss", "dangling title"};
    ASSERT_TRUE(LoadSaveSettingsList(true, dir / "odd.osl"));
    g_SettingsList.clear();
    ASSERT_TRUE(LoadSaveSettingsList(false, dir / "odd.osl"));
    EXPECT_EQ(g_SettingsList, (List{"one", "/a.oss", "dangling title", ""}));
}

// Shows several reading rules. A File element without Name gives an empty name, and "+" in a Title
// reads as a space. An element with another name, here Entry, is read the same way. Title then
// name is the list order whatever the attribute order.
TEST(SettingsList, ReadingRules)
{
    ScratchDir dir;
    WriteAll(dir / "loose.osl",
             "<?xml version=\"1.0\"?>\r\n<OST_settings_list>\r\n"
             "  <File Title=\"no+path\" />\r\n  <Entry Name=\"%2Fx.oss\" Title=\"other\" />\r\n"
             "</OST_settings_list>\r\n");
    // The flag is set beforehand so the check below shows that a root without Startup leaves the
    // flag as it was instead of clearing it.
    g_ShowSettingsAtStartup = true;
    ASSERT_TRUE(LoadSaveSettingsList(false, dir / "loose.osl"));
    EXPECT_EQ(g_SettingsList, (List{"no path", "", "other", "/x.oss"}));
    EXPECT_TRUE(g_ShowSettingsAtStartup) << "a missing Startup keeps the flag";

    // A file that does not exist: an empty list, the flag kept.
    ASSERT_TRUE(LoadSaveSettingsList(false, dir / "none.osl"));
    EXPECT_TRUE(g_SettingsList.empty());
    EXPECT_TRUE(g_ShowSettingsAtStartup);
}

// Two cases must fail and keep the earlier list and flag: a folder where the file should be, and a
// file whose root element has another name.
TEST(SettingsList, UnreadableFilesChangeNothing)
{
    ScratchDir dir;
    fs::create_directory(dir / "folder.osl");
    WriteAll(dir / "other.osl", "<?xml version=\"1.0\"?>\r\n<OST_settings />\r\n");
    for (const char* name : {"folder.osl", "other.osl"}) {
        g_SettingsList = {"kept", "/kept.oss"};
        g_ShowSettingsAtStartup = true;
        EXPECT_FALSE(LoadSaveSettingsList(false, dir / name)) << name;
        EXPECT_EQ(g_SettingsList, (List{"kept", "/kept.oss"})) << name;
        EXPECT_TRUE(g_ShowSettingsAtStartup) << name;
    }

    // The text breaks off inside an attribute value. The load fails and the parser's message comes
    // back through the optional third argument. The list and the flag stay as they were, even
    // though this file's Startup="false" was already read.
    WriteAll(dir / "broken.osl", "<?xml version=\"1.0\"?>\r\n<OST_settings_list Startup=\"false\">\r\n  <File Title=\"x");
    std::string error;
    EXPECT_FALSE(LoadSaveSettingsList(false, dir / "broken.osl", &error));
    EXPECT_EQ(error, "Unexpected end of XML text");
    EXPECT_EQ(g_SettingsList, (List{"kept", "/kept.oss"}));
    EXPECT_TRUE(g_ShowSettingsAtStartup);

    // Saving into a folder that does not exist fails and returns false.
    EXPECT_FALSE(LoadSaveSettingsList(true, dir / "missing/x.osl"));
}

namespace {

// One row of the name table. The seven bools choose which parts go into the name, in the order
// `ApplyAutoSave` copies them. As the expected names show, `delimiter` 1 joins the parts with "_"
// and 0 with a space. `counter` seeds the run counter, and `texts` fills the document.
struct AutoSaveCase {
    const char* what;
    std::string path;
    bool tool, op, recipe, batch, date, time, run;
    int delimiter;
    int counter;
    const char* texts[4];  // tool, operator, recipe, batch of the document
    std::string expected;
};

// Copies a row's choices into the auto-save globals. The run counter is set by the caller, because
// the table test also needs the value to check how much it grew.
void ApplyAutoSave(const AutoSaveCase& c)
{
    g_AutoSavePath = c.path;
    g_AutoSaveTool = c.tool;
    g_AutoSaveOperator = c.op;
    g_AutoSaveRecipe = c.recipe;
    g_AutoSaveBatch = c.batch;
    g_AutoSaveDate = c.date;
    g_AutoSaveTime = c.time;
    g_AutoSaveRun = c.run;
    g_AutoSaveDelimiter = c.delimiter;
}

} // namespace

// Automatic names on 4 January 2024 at 15:30:12.
TEST(AutoSaveName, NameTable)
{
    FakeClock clock{{2024, 1, 4, 15, 30, 12, 0}};
    // Worked rows follow. Delimiter 0 gives "/runs/T1 Run1.ost", and the empty operator text drops
    // out instead of leaving two separators. "/runs" and "/runs/" both give one slash. With no
    // part chosen the name is just ".ost". Unsafe texts have "/", tab, newline and 0x7F turned
    // into "_", while dots and bytes above 0x7F stay.
    const AutoSaveCase cases[] = {
        {"reset settings", "", false, false, false, false, true, true, true, 1, 7, {"T", "O", "R", "B"},
         "20240104_153012_Run7.ost"},
        {"folder, blank, empty operator", "/runs", true, true, false, false, false, false, true, 0, 1,
         {"T1", "", "R", "B"}, "/runs/T1 Run1.ost"},
        {"folder with its slash", "/runs/", false, false, false, false, true, false, false, 1, 5,
         {"", "", "", ""}, "/runs/20240104.ost"},
        {"every part", "", true, true, true, true, true, true, true, 1, 3, {"Etch", "Ann", "R12", "B7"},
         "Etch_Ann_R12_B7_20240104_153012_Run3.ost"},
        {"nothing", "/runs", false, false, false, false, false, false, false, 1, 5, {"T", "O", "R", "B"},
         "/runs/.ost"},
        {"no folder, nothing", "", false, false, false, false, false, false, false, 1, 5, {"T", "O", "R", "B"},
         ".ost"},
        {"unsafe texts", "", true, true, true, true, false, false, false, 1, 5,
         {"../../etc", "a\tb\nc", "x/y", "\x7F\xC3\xA9"}, ".._.._etc_a_b_c_x_y__\xC3\xA9.ost"},
    };
    for (const AutoSaveCase& c : cases) {
        ApplyAutoSave(c);
        g_RunCounter = c.counter;
        // A fresh `CDoc` for each row, so only that row's four texts are in the document.
        CDoc doc;
        doc.tool = c.texts[0];
        doc.operatorName = c.texts[1];
        doc.recipe = c.texts[2];
        doc.batch = c.texts[3];
        EXPECT_EQ(MakeAutoSaveFileName(&doc), c.expected) << c.what;
        // The name uses the current counter, here "Run7" with a counter of 7. The counter then
        // grows by one only when the run part is in the name.
        EXPECT_EQ(g_RunCounter, c.run ? c.counter + 1 : c.counter) << c.what;
    }
}

// With a null document an example name is built. The words Tool, Operator, Recipe and Batch take
// the place of the document's texts, and the run counter is read but not advanced.
TEST(AutoSaveName, ExampleWithoutDocument)
{
    FakeClock clock{{2024, 1, 4, 15, 30, 12, 0}};
    // Reset gives date, time and run joined by "_", as the first expected name shows.
    ResetSettings();
    g_RunCounter = 7;
    EXPECT_EQ(MakeAutoSaveFileName(nullptr), "20240104_153012_Run7.ost");
    EXPECT_EQ(g_RunCounter, 7) << "the example leaves the counter";

    g_AutoSaveTool = g_AutoSaveOperator = g_AutoSaveRecipe = g_AutoSaveBatch = true;
    EXPECT_EQ(MakeAutoSaveFileName(nullptr), "Tool_Operator_Recipe_Batch_20240104_153012_Run7.ost");
    g_AutoSaveDelimiter = 0;
    EXPECT_EQ(MakeAutoSaveFileName(nullptr), "Tool Operator Recipe Batch 20240104 153012 Run7.ost");
    EXPECT_EQ(g_RunCounter, 7);
}

// With a document the name must be free in the folder. An existing file or folder makes it try
// "_2", then "_3" and so on. The third call skips "_3" because a folder has that name.
TEST(AutoSaveName, NeverNamesAnExistingFile)
{
    FakeClock clock{{2024, 1, 4, 15, 30, 12, 0}};
    ScratchDir dir;
    ResetSettings();
    g_AutoSavePath = dir.path;
    // With the run part off the counter cannot make the names differ, so only the suffix does.
    g_AutoSaveRun = false;
    CDoc doc;
    const std::string base = dir / "20240104_153012";
    EXPECT_EQ(MakeAutoSaveFileName(&doc), base + ".ost");
    WriteAll(base + ".ost", "taken");
    EXPECT_EQ(MakeAutoSaveFileName(&doc), base + "_2.ost");
    WriteAll(base + "_2.ost", "taken");
    fs::create_directory(base + "_3.ost");
    EXPECT_EQ(MakeAutoSaveFileName(&doc), base + "_4.ost");
    // The example is only an example: it looks at no file.
    EXPECT_EQ(MakeAutoSaveFileName(nullptr), base + ".ost");
}

// At `INT_MAX` the name still shows 2147483647, and the counter then goes back to 1 instead of
// overflowing.
TEST(AutoSaveName, CounterAtTheTopOfItsRange)
{
    // The clock's value does not matter here, since date and time are switched off below.
    FakeClock clock;
    ResetSettings();
    g_RunCounter = INT_MAX;
    g_AutoSaveDate = g_AutoSaveTime = false;
    CDoc doc;
    EXPECT_EQ(MakeAutoSaveFileName(&doc), "Run2147483647.ost");
    EXPECT_EQ(g_RunCounter, 1);
}
