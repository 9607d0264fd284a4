// A settings or settings-list file that failed to load is kept as
// <name>.bak before the first save over it; files that load, or are not
// there, are never copied; a copy that cannot be made stops the save.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/OtherUser.h"
#include "common/ScratchDir.h"
#include "document/ConfigBackup.h"
#include "document/Settings.h"
#include "document/SettingsFile.h"
#include "document/SettingsList.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

void WriteAll(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// One kind of file: how it is read and written.
struct Kind {
    const char* what;
    std::function<bool(const std::string&)> load;
    std::function<bool(const std::string&)> save;
};

const Kind kSettings{"settings", [](const std::string& p) { return LoadSaveSettings(false, p); },
                     [](const std::string& p) { return LoadSaveSettings(true, p); }};
const Kind kList{"settings list", [](const std::string& p) { return LoadSaveSettingsList(false, p); },
                 [](const std::string& p) { return LoadSaveSettingsList(true, p); }};

TEST(ConfigFileBackup, AFileThatFailedToLoadIsKeptOnceBeforeTheFirstSave)
{
    struct Case {
        const Kind& kind;
        const char* what;
        std::string text;
    };
    const std::vector<Case> cases = {
        {kSettings, "text in an integer",
         "<OST_settings><Run update_rate=\"fast\" /><MRU><File>/a.ost</File></MRU></OST_settings>"},
        {kSettings, "malformed", "<OST_settings><Run update_rate="},
        {kSettings, "another root", "<OST_preferences />"},
        {kSettings, "binary bytes", std::string("\x00\x1B\xFF<OST_sett", 12)},
        {kSettings, "cut short by a NUL",
         "<OST_settings><PVQ />\0<Run update_rate=\"250\" /><MRU><File>/a.ost</File></MRU></OST_settings>"s},
        {kList, "cut short by a NUL", "<OST_settings_list><File Title=\"Lab\" />\0<File /></OST_settings_list>"s},
        {kList, "malformed", "<OST_settings_list><File Title=\"Lab\""},
        {kList, "another root", "<OST_settings />"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind.what) + ": " + c.what);
        ScratchDir dir("ost-config-backup");
        ASSERT_TRUE(dir.ok());
        const std::string path = dir / "ostrane.cfg";
        const std::string bak = path + ".bak";
        WriteAll(path, c.text);
        WriteAll(bak, "an older backup");

        EXPECT_FALSE(c.kind.load(path));
        EXPECT_TRUE(ConfigFileNeedsBackup(path));
        EXPECT_EQ(ConfigBackupNote(path, "settings"), "It will be kept as " + bak + " when the settings are saved.");
        EXPECT_EQ(ReadAll(bak), "an older backup");

        ASSERT_TRUE(c.kind.save(path));
        EXPECT_EQ(ReadAll(bak), c.text);
        EXPECT_TRUE(c.kind.load(path));
        EXPECT_FALSE(ConfigFileNeedsBackup(path));
        EXPECT_EQ(ConfigBackupNote(path, "settings"), "");

        // Later saves replace the program's own file, and keep no copy.
        WriteAll(bak, "kept");
        ASSERT_TRUE(c.kind.save(path));
        EXPECT_EQ(ReadAll(bak), "kept");
        int entries = 0;
        for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path))
            ++entries;
        EXPECT_EQ(entries, 2);  // no temporary file left behind
    }
}

TEST(ConfigFileBackup, FilesThatLoadOrAreMissingAreNeverCopied)
{
    for (const Kind* kind : {&kSettings, &kList}) {
        SCOPED_TRACE(kind->what);
        ScratchDir dir("ost-config-backup");
        const std::string path = dir / "ostrane.cfg";
        EXPECT_TRUE(kind->load(path));  // not there
        ASSERT_TRUE(kind->save(path));
        EXPECT_TRUE(kind->load(path));
        ASSERT_TRUE(kind->save(path));
        EXPECT_FALSE(fs::exists(path + ".bak"));

        // Mended between a failed read and a good one: nothing to keep.
        const std::string good = ReadAll(path);
        WriteAll(path, "<OST_");
        EXPECT_FALSE(kind->load(path));
        WriteAll(path, good);
        EXPECT_TRUE(kind->load(path));
        ASSERT_TRUE(kind->save(path));
        EXPECT_FALSE(fs::exists(path + ".bak"));

        // Gone between the failed read and the save: nothing to keep either.
        WriteAll(path, "<OST_");
        EXPECT_FALSE(kind->load(path));
        fs::remove(path);
        ASSERT_TRUE(kind->save(path));
        EXPECT_FALSE(fs::exists(path + ".bak"));
    }
}

TEST(ConfigFileBackup, WhenTheCopyCannotBeMadeTheFileIsNotOverwritten)
{
    ScratchDir dir("ost-config-backup");
    const std::string path = dir / "ostrane.oss";
    const std::string text = "<OST_settings><Run update_rate=\"x\" /></OST_settings>";
    WriteAll(path, text);
    EXPECT_FALSE(LoadSaveSettings(false, path));
    // Something that a file cannot replace stands where the copy goes: the
    // warning says so at once, instead of promising a copy.
    fs::create_directories(path + ".bak/inside");
    EXPECT_EQ(ConfigBackupNote(path, "settings"),
              "It cannot be kept as " + path + ".bak (Is a directory), so the settings will not be saved over it.");

    std::string reason;
    EXPECT_FALSE(LoadSaveSettings(true, path, &reason));
    EXPECT_EQ(reason, "It could not be read and cannot be kept as " + path + ".bak.\nIs a directory");
    EXPECT_EQ(ReadAll(path), text);
    EXPECT_TRUE(ConfigFileNeedsBackup(path));
    int entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path))
        ++entries;
    EXPECT_EQ(entries, 2);  // no temporary file left behind

    fs::remove_all(path + ".bak");
    EXPECT_TRUE(LoadSaveSettings(true, path));
    EXPECT_EQ(ReadAll(path + ".bak"), text);
}

TEST(ConfigFileBackup, OneFileUnderTwoSpellingsIsOneFile)
{
    ScratchDir dir("ost-config-backup");
    fs::create_directories(dir / "sub");
    const std::string path = dir / "ostrane.osl";
    const std::string link = dir / "link.osl";
    fs::create_symlink(path, link);
    WriteAll(path, "<OST_settings_list><File");

    EXPECT_FALSE(LoadSaveSettingsList(false, dir / "sub/../ostrane.osl"));
    EXPECT_TRUE(ConfigFileNeedsBackup(path));
    EXPECT_TRUE(ConfigFileNeedsBackup(link));
    // Saved through the link: the copy lies beside the name the save used,
    // and holds the bytes the link led to.
    ASSERT_TRUE(LoadSaveSettingsList(true, link));
    EXPECT_EQ(ReadAll(link + ".bak"), "<OST_settings_list><File");
    EXPECT_FALSE(ConfigFileNeedsBackup(path));
}

TEST(ConfigFileBackup, TheWarningLineFollowsTheDetail)
{
    ScratchDir dir("ost-config-backup");
    const std::string path = dir / "ostrane.oss";
    EXPECT_EQ(WithConfigBackupNote("Unexpected end of XML text", path, "settings"), "Unexpected end of XML text");
    WriteAll(path, "<OST_settings><Run");
    EXPECT_FALSE(LoadSaveSettings(false, path));
    const std::string note = "It will be kept as " + path + ".bak when the settings are saved.";
    EXPECT_EQ(WithConfigBackupNote("Unexpected end of XML text", path, "settings"),
              "Unexpected end of XML text\n" + note);
    EXPECT_EQ(WithConfigBackupNote("", path, "settings"), note);
}

// A NUL byte ends what can be read: the part before it is read, the read
// fails and says where, and the file is kept before it is saved over.
TEST(ConfigFileBackup, AFileCutShortByANulFailedToLoad)
{
    ScratchDir dir("ost-config-backup");
    const std::string settings = dir / "ostrane.oss";
    const std::string settingsText =
        "<OST_settings>\r\n  <Run update_rate=\"250\" />\r\n\0  <Monitor digits=\"7\" />\r\n</OST_settings>\r\n"s;
    WriteAll(settings, settingsText);
    g_UpdateRate = 100;
    g_MonitorDigits = 4;
    std::string error;
    EXPECT_FALSE(LoadSaveSettings(false, settings, &error));
    EXPECT_EQ(error, "A NUL byte on line 3 ends the text: nothing after it was read");
    EXPECT_EQ(g_UpdateRate, 250);
    EXPECT_EQ(g_MonitorDigits, 4);
    EXPECT_TRUE(ConfigFileNeedsBackup(settings));

    const std::string list = dir / "ostrane.osl";
    const std::string listText = "<OST_settings_list Startup=\"true\">\r\n  <File Title=\"Lab\" Name=\"/lab.oss\" />\r\n"
                                 "\0  <File Title=\"Hall\" Name=\"/hall.oss\" />\r\n</OST_settings_list>\r\n"s;
    WriteAll(list, listText);
    EXPECT_FALSE(LoadSaveSettingsList(false, list, &error));
    EXPECT_EQ(error, "A NUL byte on line 3 ends the text: nothing after it was read");
    EXPECT_EQ(g_SettingsList, (std::vector<std::string>{"Lab", "/lab.oss"}));
    EXPECT_TRUE(g_ShowSettingsAtStartup);
    EXPECT_TRUE(ConfigFileNeedsBackup(list));

    ASSERT_TRUE(LoadSaveSettings(true, settings));
    ASSERT_TRUE(LoadSaveSettingsList(true, list));
    EXPECT_EQ(ReadAll(settings + ".bak"), settingsText);
    EXPECT_EQ(ReadAll(list + ".bak"), listText);
}

// Two instances started on one unreadable file: the first to exit keeps it
// and saves its settings; the second finds another file there and never
// copies that over the kept one.
TEST(ConfigFileBackup, OnlyTheFileThatFailedToLoadIsKept)
{
    ScratchDir dir("ost-config-backup");
    const std::string path = dir / "ostrane.oss";
    const std::string bak = path + ".bak";
    const std::string original = "<OST_settings><Run update_rate=\"fast\" /></OST_settings>";
    WriteAll(path, original);
    ASSERT_FALSE(LoadSaveSettings(false, path));

    const pid_t first = ::fork();
    ASSERT_GE(first, 0);
    if (first == 0)
        ::_exit(LoadSaveSettings(true, path) ? 0 : 1);
    int status = 0;
    ASSERT_EQ(::waitpid(first, &status, 0), first);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(ReadAll(bak), original);
    const std::string firstSaved = ReadAll(path);

    g_UpdateRate = 321;
    ASSERT_TRUE(LoadSaveSettings(true, path));
    EXPECT_EQ(ReadAll(bak), original);
    EXPECT_NE(ReadAll(path), firstSaved);
    EXPECT_FALSE(ConfigFileNeedsBackup(path));

    // Rewritten in place since the failed read (same inode): not the file
    // that failed either.
    WriteAll(path, "<OST_settings><Run update_rate=\"slow\" /></OST_settings>");
    ASSERT_FALSE(LoadSaveSettings(false, path));
    WriteAll(path, "<OST_settings><Run update_rate=\"250\" /></OST_settings>");
    ASSERT_TRUE(LoadSaveSettings(true, path));
    EXPECT_EQ(ReadAll(bak), original);
}

// Runs body in a forked child as this process's user: true when it returned
// true.
bool RunInChild(const std::function<bool()>& body)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return false;
    if (pid == 0)
        ::_exit(body() ? 0 : 1);
    int status = 0;
    return ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file that is there but could not be opened failed to load like any
// other, and a save does not replace it before it is kept: a file its user
// may write but not read (as a user other than root, who reads everything),
// and a read that met the limit of open files (as this user, root on CI).
// Where the copy cannot be made either, the save is refused and says why.
TEST(ConfigFileBackup, AFileThatCouldNotBeOpenedIsNotSavedOverSilently)
{
    const std::string text = "<OST_settings><Run update_rate=\"250\" /></OST_settings>";
    struct Case {
        const char* what;
        mode_t mode;
        bool otherUser;
        bool noDescriptorLeft;  // for the read
        std::string why;        // the system's reason the read failed
        bool saved;             // after keeping the file
    };
    const Case cases[] = {
        {"writable, not readable", 0200, true, false, "Permission denied", false},
        {"no descriptor left", 0600, false, true, "Too many open files", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir("ost-config-backup");
        const std::string path = dir / "ostrane.oss";
        const std::string bak = path + ".bak";
        WriteAll(path, text);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        // The warning at the failed read tells what the save will do.
        const std::string note = c.saved ? "It will be kept as " + bak + " when the settings are saved."
                                         : "It cannot be kept as " + bak + " (" + c.why +
                                               "), so the settings will not be saved over it.";
        const std::string refusal =
            c.saved ? std::string() : "It could not be read and cannot be kept as " + bak + ".\n" + c.why;
        auto body = [&] {
            struct rlimit files;
            ::getrlimit(RLIMIT_NOFILE, &files);
            if (c.noDescriptorLeft) {
                // The lowest free descriptor is the first one past the limit.
                const int next = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
                ::close(next);
                struct rlimit none = files;
                none.rlim_cur = static_cast<rlim_t>(next);
                ::setrlimit(RLIMIT_NOFILE, &none);
            }
            std::string error;
            const bool loaded = LoadSaveSettings(false, path, &error);
            ::setrlimit(RLIMIT_NOFILE, &files);
            const std::string told = ConfigBackupNote(path, "settings");
            std::string reason;
            const bool saved = LoadSaveSettings(true, path, &reason);
            if (!loaded && error == c.why && told == note && saved == c.saved && reason == refusal)
                return true;
            std::fprintf(stderr, "loaded %d (%s), told \"%s\", saved %d (%s)\n", loaded, error.c_str(), told.c_str(),
                         saved, reason.c_str());
            return false;
        };
        if (c.otherUser) {
            ASSERT_TRUE(GiveToOtherUser(dir.path));
            ASSERT_TRUE(GiveToOtherUser(path));
        }
        EXPECT_TRUE(c.otherUser ? RunAsOtherUser(body) : RunInChild(body));
        ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        if (c.saved) {
            EXPECT_EQ(ReadAll(bak), text);
        } else {
            EXPECT_EQ(ReadAll(path), text);
            EXPECT_FALSE(fs::exists(bak));
        }
    }
}

// A backup killed half-way (here by the file-size limit's signal) leaves its
// temporary file; the next save of the configuration file removes it.
TEST(ConfigFileBackup, ABackupKilledHalfWayLeavesNothingForGood)
{
    ScratchDir dir("ost-config-backup");
    const std::string path = dir / "ostrane.oss";
    const std::string text = "<OST_settings><Run update_rate=\"x\" />" + std::string(20000, ' ') + "</OST_settings>";
    WriteAll(path, text);
    ASSERT_FALSE(LoadSaveSettings(false, path));
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        struct rlimit limit;
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        LoadSaveSettings(true, path);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "not killed during the copy";
    auto entries = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    ASSERT_EQ(entries().size(), 2u) << "the killed copy left its temporary file";

    // The file has been mended meanwhile, and loads: saving it cleans up.
    WriteAll(path, "<OST_settings />");
    ASSERT_TRUE(LoadSaveSettings(false, path));
    ASSERT_TRUE(LoadSaveSettings(true, path));
    EXPECT_EQ(entries(), std::vector<std::string>{"ostrane.oss"});
}

// The copy is as private as the file, and its owner may replace it with a
// later copy.
TEST(ConfigFileBackup, TheCopyTakesTheFilesModeAndStaysReplaceable)
{
    ScratchDir dir("ost-config-backup");
    const std::string path = dir / "ostrane.oss";
    for (const mode_t mode : {0600u, 0444u}) {
        SCOPED_TRACE(mode);
        ::chmod(path.c_str(), 0644);
        WriteAll(path, "<OST_settings><Run update_rate=\"x\" />");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_FALSE(LoadSaveSettings(false, path));
        ASSERT_TRUE(KeepConfigFileBeforeSave(path));
        struct stat st;
        ASSERT_EQ(::stat((path + ".bak").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode | 0200);
    }
}

} // namespace
