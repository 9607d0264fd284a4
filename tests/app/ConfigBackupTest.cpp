// A configuration file that fails to load is kept as <name>.bak before the
// program first saves over it: through a start and an exit of the real main
// window for each of the three files, and through the settings dialog's
// "Open settings..." and "Save settings...". A file cut short by a NUL byte,
// or holding one anywhere, is one that failed to load; a file that cannot be saved at exit is
// reported, with the reason, and the exit goes on.
#include <QPushButton>

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "FileDialogAnswer.h"
#include "MainWindowTestFixture.h"
#include "app/PrefsFile.h"
#include "app/SettingsDialog.h"
#include "document/ConfigPaths.h"
#include "document/Settings.h"
#include "document/SettingsFile.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class ConfigBackup : public MainWindowFixture {
protected:
    // The three files as the main window names them (the folder is this
    // test's).
    std::string Base() const
    {
        return (fs::path(dir.path().toStdString()) / fs::path(ExecutablePath()).stem()).string();
    }
    void RemoveAllFiles()
    {
        for (const auto& entry : fs::directory_iterator(dir.path().toStdString()))
            fs::remove_all(entry.path());
    }
    // A file's text without the window placement (it follows the desktop,
    // not the file).
    static std::string WithoutPlacement(const std::string& text)
    {
        const auto end = text.find("</Windows>");
        return end == std::string::npos ? text : text.substr(end);
    }
    // Starts the main window and exits it through its close.
    void StartAndExit()
    {
        Make();
        ASSERT_TRUE(form->close());
        form.reset();
    }
};

TEST_F(ConfigBackup, AFileThatFailedToLoadIsKeptAsBakBeforeExitSavesTheDefaults)
{
    const std::string base = Base();
    struct Case {
        const char* what;
        std::string file;
        std::string text;  // what the user's file holds
        std::string caption;
        std::string kind;  // as the warning words it
    };
    const std::vector<Case> cases = {
        {"settings with text in an integer", base + ".oss",
         "<OST_settings><PVQ><Connection index=\"first\" port=\"4000\" /></PVQ>"
         "<Run update_rate=\"250\" /><MRU><File>/data/run1.ost</File></MRU></OST_settings>",
         "Settings", "settings"},
        {"malformed settings list", base + ".osl",
         "<OST_settings_list Startup=\"false\"><File Title=\"Lab\" Name=\"/lab.oss\" /><File",
         "Settings", "settings"},
        {"malformed preferences", base + ".osp", "<OST_preferences><Preferences><Graph Name=\"Arial\"",
         "Preferences", "preferences"},
    };

    // What a first start writes: the defaults.
    StartAndExit();
    std::map<std::string, std::string> defaults;
    for (const Case& c : cases) {
        ASSERT_TRUE(fs::exists(c.file)) << c.file;
        defaults[c.file] = WithoutPlacement(ReadAll(c.file));
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAllFiles();
        const std::string bak = c.file + ".bak";
        WriteAll(bak, "an older backup");
        WriteAll(c.file, c.text);
        messages.entries.clear();

        Make();
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Last().caption, c.caption);
        const std::string& text = messages.Last().text;
        EXPECT_EQ(text.find("Error reading file:\n" + c.file + "\n"), 0u) << text;
        const std::string note = "\nIt will be kept as " + bak + " when the " + c.kind + " are saved.";
        EXPECT_EQ(text.substr(text.size() - std::min(text.size(), note.size())), note) << text;
        // Nothing is written before the program saves.
        EXPECT_EQ(ReadAll(c.file), c.text);
        EXPECT_EQ(ReadAll(bak), "an older backup");

        ASSERT_TRUE(form->close());
        form.reset();
        EXPECT_EQ(ReadAll(bak), c.text);
        EXPECT_EQ(WithoutPlacement(ReadAll(c.file)), defaults[c.file]);

        // The file now loads: the next exit keeps no copy.
        fs::remove(bak);
        messages.entries.clear();
        StartAndExit();
        EXPECT_EQ(messages.Count(), 0u);
        EXPECT_FALSE(fs::exists(bak));
        EXPECT_EQ(WithoutPlacement(ReadAll(c.file)), defaults[c.file]);
    }

    // Good files make no copy at all.
    RemoveAllFiles();
    StartAndExit();
    StartAndExit();
    for (const Case& c : cases)
        EXPECT_FALSE(fs::exists(c.file + ".bak")) << c.file;
}

TEST_F(ConfigBackup, ASettingsFileTheSettingsDialogCouldNotOpenIsKeptBeforeItIsSavedOver)
{
    const std::string other = File("lab settings.oss");
    const std::string text = "<OST_settings><Run update_rate=\"fast\" /><MRU><File>/a.ost</File></MRU></OST_settings>";
    WriteAll(other, text);

    Make();
    form->Execute(actEditSettings);
    TSettingsForm* settings = SettingsForm();
    ASSERT_NE(settings, nullptr);
    AnswerFileDialog(form.get(), other);
    settings->LoadBtn->click();
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last().caption, "Load Settings");
    EXPECT_FALSE(fs::exists(other + ".bak"));

    AnswerFileDialog(form.get(), other);
    settings->SaveBtn->click();
    EXPECT_EQ(messages.Count(), 1u);
    EXPECT_EQ(ReadAll(other + ".bak"), text);
    g_UpdateRate = 1;
    EXPECT_TRUE(LoadSaveSettings(false, other));
    EXPECT_EQ(g_UpdateRate, 100);

    // Saved once, the file is the program's own: a second save keeps no
    // newer copy.
    fs::remove(other + ".bak");
    AnswerFileDialog(form.get(), other);
    settings->SaveBtn->click();
    EXPECT_FALSE(fs::exists(other + ".bak"));
    settings->close();
}

TEST_F(ConfigBackup, AFileCutShortByANulIsReportedAtStartUpAndKeptAtExit)
{
    const std::string base = Base();
    struct Case {
        std::string file;
        std::string text;  // a NUL byte on line 3
        std::string caption;
        std::string kind;
    };
    const std::vector<Case> cases = {
        {base + ".oss",
         "<OST_settings>\r\n  <Properties run=\"7\" />\r\n\0  <Run update_rate=\"250\" />\r\n"
         "  <MRU>\r\n    <File>/data/run1.ost</File>\r\n  </MRU>\r\n</OST_settings>\r\n"s,
         "Settings", "settings"},
        {base + ".osl",
         "<OST_settings_list Startup=\"false\">\r\n  <File Title=\"Lab\" Name=\"/lab.oss\" />\r\n\0"
         "  <File Title=\"Hall\" Name=\"/hall.oss\" />\r\n</OST_settings_list>\r\n"s,
         "Settings", "settings"},
        {base + ".osp",
         "<OST_preferences>\r\n  <Windows />\r\n\0  <Preferences>\r\n    <Graph VertSize=\"55\" />\r\n"
         "  </Preferences>\r\n</OST_preferences>\r\n"s,
         "Preferences", "preferences"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        RemoveAllFiles();
        WriteAll(c.file, c.text);
        messages.entries.clear();

        Make();
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Last().caption, c.caption);
        EXPECT_EQ(messages.Last().text, "Error reading file:\n" + c.file +
                                            "\nA NUL byte on line 3 ends the text: nothing after it was read"
                                            "\nIt will be kept as " + c.file + ".bak when the " + c.kind +
                                            " are saved.");
        const std::size_t atStart = messages.Count();
        ASSERT_TRUE(form->close());
        form.reset();
        EXPECT_EQ(messages.Count(), atStart);
        EXPECT_EQ(ReadAll(c.file + ".bak"), c.text);
        EXPECT_NE(ReadAll(c.file), c.text);
    }
}

TEST_F(ConfigBackup, ANulInsideANameOrAValueFailsTheReadAsOneBetweenElementsDoes)
{
    // The program never writes a NUL byte: one anywhere in the file means
    // the file is not what was saved. The reason names its line and shows
    // it as \0 (a NUL would end the text where it is shown).
    const std::string base = Base();
    const std::string longTitle(300, 'T');
    struct Case {
        const char* what;
        std::string file;
        std::string text;    // the NUL on line 3
        std::string reason;  // before the note about the .bak
        std::string caption;
        std::string kind;
    };
    auto settingsWith = [](const std::string& line) {
        return "<OST_settings>\r\n  <Properties run=\"7\" />\r\n" + line +
               "\r\n  <MRU>\r\n    <File>%2Fdata%2Frun1.ost</File>\r\n  </MRU>\r\n</OST_settings>\r\n";
    };
    const std::vector<Case> cases = {
        {"in a tag name", base + ".oss", settingsWith("  <Ru\0n update_rate=\"250\" />"s),
         "A NUL byte on line 3, shown as \\0: <Ru\\0n update_rate=\"250\" />", "Settings", "settings"},
        {"in an attribute name", base + ".oss", settingsWith("  <Run update_r\0ate=\"250\" />"s),
         "A NUL byte on line 3, shown as \\0: <Run update_r\\0ate=\"250\" />", "Settings", "settings"},
        {"in an integer value", base + ".oss", settingsWith("  <Run update_rate=\"25\0x\" />"s),
         "'25\\0x' is not a valid integer value\n"
         "A NUL byte on line 3, shown as \\0: <Run update_rate=\"25\\0x\" />",
         "Settings", "settings"},
        {"in an element's text", base + ".oss",
         "<OST_settings>\r\n  <MRU>\r\n    <File>%2Fdata%2F\0run1.ost</File>\r\n  </MRU>\r\n</OST_settings>\r\n"s,
         "A NUL byte on line 3, shown as \\0: <File>%2Fdata%2F\\0run1.ost</File>", "Settings", "settings"},
        {"far into a long line", base + ".osl",
         "<OST_settings_list Startup=\"false\">\r\n  <File Title=\"Lab\" Name=\"/lab.oss\" />\r\n"
         "  <File Title=\"" + longTitle + "\0\" Name=\"/hall.oss\" />\r\n</OST_settings_list>\r\n"s,
         "A NUL byte on line 3, shown as \\0: \u2026" + std::string(40, 'T') + "\\0\" Name=\"/hall.oss\" />",
         "Settings", "settings"},
        {"in the root's name", base + ".osp",
         "<?xml version=\"1.0\"?>\r\n<OST_pref\0erences>\r\n</OST_preferences>\r\n"s,
         "The file holds no OST_preferences element\n"
         "A NUL byte on line 2, shown as \\0: <OST_pref\\0erences>",
         "Preferences", "preferences"},
        {"in a preference's value", base + ".osp",
         "<OST_preferences>\r\n  <Preferences>\r\n    <Graph VertSize=\"55\" HorSize=\"\0\" />\r\n"
         "  </Preferences>\r\n</OST_preferences>\r\n"s,
         "A NUL byte on line 3, shown as \\0: <Graph VertSize=\"55\" HorSize=\"\\0\" />", "Preferences",
         "preferences"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAllFiles();
        WriteAll(c.file, c.text);
        messages.entries.clear();

        Make();
        EXPECT_EQ(messages.Count(), 1u);
        const MessageRecorder::Entry shown = messages.Count() > 0 ? messages.Last() : MessageRecorder::Entry{};
        EXPECT_EQ(shown.caption, c.caption);
        const std::string& text = shown.text;
        EXPECT_EQ(text, "Error reading file:\n" + c.file + "\n" + c.reason + "\nIt will be kept as " + c.file +
                            ".bak when the " + c.kind + " are saved.");
        EXPECT_EQ(text.find('\0'), std::string::npos);
        const std::size_t atStart = messages.Count();
        ASSERT_TRUE(form->close());
        form.reset();
        EXPECT_EQ(messages.Count(), atStart);
        EXPECT_EQ(ReadAll(c.file + ".bak"), c.text);
        EXPECT_NE(ReadAll(c.file), c.text);
    }
}

TEST_F(ConfigBackup, ASaveThatFailsAtExitIsReportedInOneBoxAndTheExitGoesOn)
{
    const std::string base = Base();
    const std::string prefs = base + ".osp";
    const std::string list = base + ".osl";
    const std::string settings = base + ".oss";
    const std::string unreadable = "<OST_settings><Run update_rate=\"fast\" /></OST_settings>";
    struct Case {
        const char* what;
        std::function<void()> arrange;  // on a folder holding the files of a first start
        std::string atStart;            // the start-up warning, "" for none
        std::string atExit;             // the exit's warning
    };
    const std::vector<Case> cases = {
        {"a folder in the settings file's place",
         [&] {
             fs::remove(settings);
             fs::create_directory(settings);
         },
         "Error reading file:\n" + settings + "\nIs a directory", "Error saving file:\n" + settings + "\nIs a directory"},
        {"the copy's place taken by a folder",
         [&] {
             WriteAll(settings, unreadable);
             fs::create_directory(settings + ".bak");
         },
         "Error reading file:\n" + settings + "\n'fast' is not a valid integer value\nIt cannot be kept as " + settings +
             ".bak (Is a directory), so the settings will not be saved over it.",
         "Error saving file:\n" + settings + "\nIt could not be read and cannot be kept as " + settings +
             ".bak.\nIs a directory"},
        {"a read-only settings file", [&] { fs::permissions(settings, fs::perms::owner_read | fs::perms::group_read); },
         "", "Error saving file:\n" + settings + "\nPermission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveAllFiles();
        StartAndExit();
        c.arrange();
        const std::string arranged = ReadAll(settings);
        messages.entries.clear();

        Make();
        ASSERT_EQ(messages.Count(), c.atStart.empty() ? 0u : 1u);
        if (!c.atStart.empty()) {
            EXPECT_EQ(messages.Last().text, c.atStart);
        }
        fs::remove(prefs);
        fs::remove(list);
        EXPECT_TRUE(form->close());
        form.reset();
        ASSERT_EQ(messages.Count(), c.atStart.empty() ? 1u : 2u);
        EXPECT_EQ(messages.Last().kind, MessageKind::Warning);
        EXPECT_EQ(messages.Last().caption, "Save");
        EXPECT_EQ(messages.Last().text, c.atExit);
        // The other files are saved all the same.
        EXPECT_TRUE(fs::exists(prefs));
        EXPECT_TRUE(fs::exists(list));
        EXPECT_EQ(ReadAll(settings), arranged);
    }

    // Past the file-size limit nothing can be saved: one box names each file.
    RemoveAllFiles();
    messages.entries.clear();
    Make();
    struct rlimit old;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit tiny = old;
    tiny.rlim_cur = 16;
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    const bool closed = form->close();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_TRUE(closed);
    form.reset();
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last().text, "Error saving file:\n" + prefs + "\nFile too large\n\n"
                                    "Error saving file:\n" + list + "\nFile too large\n\n"
                                    "Error saving file:\n" + settings + "\nFile too large");
    EXPECT_FALSE(fs::exists(settings));
}

} // namespace
