// A settings or settings-list file that failed to load is kept as
// <name>.bak before the first save over it; files that load, or are not
// there, are never copied; a copy that cannot be made stops the save.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/ScratchDir.h"
#include "document/ConfigBackup.h"
#include "document/Settings.h"
#include "document/SettingsFile.h"
#include "document/SettingsList.h"

namespace fs = std::filesystem;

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

// One kind of file: how it is read (false also when the reader raises) and
// written.
struct Kind {
    const char* what;
    std::function<bool(const std::string&)> load;
    std::function<bool(const std::string&)> save;
};

bool LoadList(const std::string& path)
{
    try {
        return LoadSaveSettingsList(false, path);
    } catch (const std::exception&) {
        return false;
    }
}

const Kind kSettings{"settings", [](const std::string& p) { return LoadSaveSettings(false, p); },
                     [](const std::string& p) { return LoadSaveSettings(true, p); }};
const Kind kList{"settings list", LoadList, [](const std::string& p) { return LoadSaveSettingsList(true, p); }};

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
    // Something that a file cannot replace stands where the copy goes.
    fs::create_directories(path + ".bak/inside");

    EXPECT_FALSE(LoadSaveSettings(true, path));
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

    EXPECT_FALSE(LoadList(dir / "sub/../ostrane.osl"));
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

} // namespace
