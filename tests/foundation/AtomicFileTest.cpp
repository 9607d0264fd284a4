// Whole-or-nothing saving: long target names, symbolic links, the folder
// sync, leftovers of saves killed half-way next to live saves, and the
// file-size limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/OtherUser.h"
#include "common/ScratchDir.h"
#include "foundation/AtomicFile.h"
#include "foundation/XmlNode.h"

namespace fs = std::filesystem;

// Every fsync of the test program comes here: while g_syncLog is set it
// notes, for each synced folder, what the file g_syncWatch then holds.
namespace {
std::mutex g_syncMutex;
std::vector<std::string>* g_syncLog = nullptr;
std::string g_syncWatch;

std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}
} // namespace

extern "C" int fsync(int fd)
{
    {
        std::lock_guard lock(g_syncMutex);
        struct stat st;
        if (g_syncLog && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
            g_syncLog->push_back(ReadFile(g_syncWatch));
    }
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

class AtomicFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(scratch_.ok()); }

    std::string Path(const std::string& leaf) const { return scratch_ / leaf; }
    static void Write(const std::string& path, const std::string& bytes)
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << bytes;
    }
    // Names in a folder of the test, sorted.
    std::vector<std::string> Entries(const std::string& sub = "") const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(sub.empty() ? scratch_.path : Path(sub)))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static bool SaveText(const std::string& target, const std::string& text)
    {
        return SaveFileAtomically(target, [&](int fd) { return WriteAllToFd(fd, text.data(), text.size()); });
    }
    // Runs a save in a child process that dies after writing `written`
    // bytes, leaving its temporary file behind as a killed save does.
    static void SaveKilledHalfWay(const std::string& target, std::size_t written)
    {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            SaveFileAtomically(target, [&](int fd) {
                const std::string part(written, 'x');
                WriteAllToFd(fd, part.data(), part.size());
                ::_exit(0);
                return true;
            });
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    ScratchDir scratch_{"ost-atomic"};
};

// A temporary name must stay short: targets up to the longest name the file
// system takes are saved, and nothing else is left in the folder.
TEST_F(AtomicFile, LongTargetNamesSave)
{
    CXMLNode a("A");
    a.SetAttr("x", "1");
    for (const std::size_t length : {1u, 200u, 237u, 246u, 255u}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        const std::string target = Path(name);
        ASSERT_TRUE(a.SaveToFile(target));
        CXMLNode back("A");
        ASSERT_TRUE(back.LoadFromFile(target));
        EXPECT_EQ(back.GetAttr("x", ""), "1");
        EXPECT_EQ(Entries(), std::vector<std::string>{name});
        ASSERT_TRUE(a.SaveToFile(target)) << "replacing it as well";
        EXPECT_EQ(Entries(), std::vector<std::string>{name});
        fs::remove(target);
    }
}

// A save onto a symbolic link writes the file the link chain names, in that
// file's folder, and leaves the links as they were.
TEST_F(AtomicFile, SaveWritesThroughSymbolicLinks)
{
    fs::create_directory(Path("real"));
    fs::create_directory(Path("links"));
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> links; // (link, its text); the first is saved
        std::string file;                                        // the file the chain names
    };
    const std::vector<Case> cases = {
        {"absolute", {{"links/abs", Path("real/a.xml")}}, "real/a.xml"},
        {"relative", {{"links/rel", "../real/b.xml"}}, "real/b.xml"},
        {"chain", {{"links/first", "second"}, {"links/second", "../real/c.xml"}}, "real/c.xml"},
        {"same folder", {{"real/d-link", "d.xml"}}, "real/d.xml"},
    };
    for (const bool exists : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (exists ? ", file exists" : ", dangling"));
            for (const auto& [link, text] : c.links)
                fs::create_symlink(text, Path(link));
            if (exists)
                Write(Path(c.file), "old content");
            EXPECT_EQ(fs::weakly_canonical(ResolveSaveTarget(Path(c.links.front().first))),
                      fs::weakly_canonical(Path(c.file)));
            ASSERT_TRUE(SaveText(Path(c.links.front().first), "new content"));
            EXPECT_EQ(ReadFile(Path(c.file)), "new content");
            for (const auto& [link, text] : c.links) {
                EXPECT_TRUE(fs::is_symlink(Path(link))) << link;
                EXPECT_EQ(fs::read_symlink(Path(link)).string(), text);
            }
            for (const auto& [link, text] : c.links)
                fs::remove(Path(link));
            fs::remove(Path(c.file));
            EXPECT_TRUE(Entries("real").empty()) << "no temporary file left";
            EXPECT_TRUE(Entries("links").empty());
        }
    }

    // A loop cannot be saved through; the links stay.
    fs::create_symlink("loop-b", Path("links/loop-a"));
    fs::create_symlink("loop-a", Path("links/loop-b"));
    EXPECT_EQ(ResolveSaveTarget(Path("links/loop-a")), "");
    EXPECT_FALSE(SaveText(Path("links/loop-a"), "x"));
    EXPECT_EQ(Entries("links"), (std::vector<std::string>{"loop-a", "loop-b"}));
    EXPECT_TRUE(fs::is_symlink(Path("links/loop-a")));
}

// The folder is synced once the new name is in place, so that a crash right
// after a save cannot take the new name back.
TEST_F(AtomicFile, FolderIsSyncedAfterTheRename)
{
    const std::string target = Path("doc.xml");
    Write(target, "old content");
    std::vector<std::string> folderSyncs;
    {
        std::lock_guard lock(g_syncMutex);
        g_syncWatch = target;
        g_syncLog = &folderSyncs;
    }
    const bool saved = SaveText(target, "new content");
    {
        std::lock_guard lock(g_syncMutex);
        g_syncLog = nullptr;
    }
    ASSERT_TRUE(saved);
    ASSERT_FALSE(folderSyncs.empty()) << "the folder was not synced";
    EXPECT_EQ(folderSyncs.back(), "new content") << "synced before the rename";
}

// Saves killed half-way leave temporary files; the next save of the same
// target removes them, but not those of other targets, and never the file
// of a save that is still under way (it holds its lock).
TEST_F(AtomicFile, NextSaveRemovesLeftOversButNotLiveSaves)
{
    const std::string target = Path("big.ost");
    const std::string other = Path("other.ost");
    Write(target, "old content");
    for (int k = 0; k < 3; ++k)
        SaveKilledHalfWay(target, 100000);
    SaveKilledHalfWay(other, 10);
    const std::string prefix = SaveTempPrefix(target);
    const std::string otherPrefix = SaveTempPrefix(other);
    ASSERT_NE(prefix, otherPrefix);
    auto countTemps = [&](const std::string& p) {
        const auto names = Entries();
        return std::count_if(names.begin(), names.end(), [&](const std::string& n) { return n.starts_with(p); });
    };
    ASSERT_EQ(countTemps(prefix), 1) << "each killed save removed what the one before had left";
    // Two more, as an older program might have left them.
    for (const char* leftOver : {"0123456789.tmp", "abcdefghij.tmp"})
        Write(Path(prefix + leftOver), "half a document");
    ASSERT_EQ(countTemps(prefix), 3);
    ASSERT_EQ(countTemps(otherPrefix), 1);
    EXPECT_EQ(ReadFile(target), "old content");

    // A live save of the same target: its file is open and locked.
    const std::string live = Path(prefix + "livesave00.tmp");
    const int liveFd = ::open(live.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(liveFd, 0);
    ASSERT_EQ(::flock(liveFd, LOCK_EX | LOCK_NB), 0);

    ASSERT_TRUE(SaveText(target, "new content"));
    EXPECT_EQ(ReadFile(target), "new content");
    EXPECT_EQ(countTemps(prefix), 1) << "only the live save's file stays";
    EXPECT_TRUE(fs::exists(live));
    EXPECT_EQ(countTemps(otherPrefix), 1) << "another target's leftovers are its own";

    // Once that save has died, its file is a leftover too.
    ::close(liveFd);
    ASSERT_TRUE(SaveText(target, "newer content"));
    EXPECT_EQ(countTemps(prefix), 0);
    EXPECT_EQ(Entries().size(), 2u) << "big.ost and the leftover of other.ost";
}

// Threads saving one target at the same time, with leftovers lying about:
// every save succeeds (no save removes another's file), the target always
// holds one whole version, and nothing is left at the end.
TEST_F(AtomicFile, ConcurrentSavesOfOneTargetDoNotDisturbEachOther)
{
    const std::string target = Path("shared.ost");
    SaveKilledHalfWay(target, 1000);
    constexpr int kThreads = 4;
    constexpr int kSaves = 40;
    std::atomic<int> failures{0};
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string text(50000 + 1000 * t, static_cast<char>('a' + t));
            for (int k = 0; k < kSaves; ++k) {
                if (!SaveText(target, text))
                    ++failures;
                const std::string now = ReadFile(target);
                if (now.empty() || now.find_first_not_of(now[0]) != std::string::npos ||
                    now.size() != 50000u + 1000u * static_cast<unsigned>(now[0] - 'a'))
                    ++torn;
            }
        });
    }
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(Entries(), std::vector<std::string>{"shared.ost"});
}

// With SIGXFSZ ignored as the program does at start-up, a save past the
// file-size limit fails and is reported; the process lives on and the old
// file stays. (In a child process: the signal and the limit are the whole
// process's.)
TEST_F(AtomicFile, FileSizeLimitFailsTheSaveInsteadOfKillingTheProgram)
{
    const std::string target = Path("doc.ost");
    Write(target, "old content");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        IgnoreFileSizeSignal();
        struct rlimit limit;
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 65536;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        CXMLNode big("Doc");
        big.AddChild("Data")->SetText(std::string(300000, 'd'));
        std::string reason;
        if (big.SaveToFile(target, &reason))
            ::_exit(1);
        ::_exit(reason == "File too large" ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_FALSE(WIFSIGNALED(status)) << "killed by signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 1) << "the save did not report the failure";
    EXPECT_NE(WEXITSTATUS(status), 2) << "the failure did not say \"File too large\"";
    EXPECT_EQ(ReadFile(target), "old content");
    EXPECT_EQ(Entries(), std::vector<std::string>{"doc.ost"});
}

// Each way a save can fail says why in the system's words, the same words
// the check before a save gives; the target stays as it was and nothing is
// left behind.
TEST_F(AtomicFile, AFailedSaveSaysWhy)
{
    Write(Path("plain"), "a regular file");
    fs::create_directory(Path("folder"));
    Write(Path("read-only.ost"), "kept");
    ASSERT_EQ(::chmod(Path("read-only.ost").c_str(), 0444), 0);
    fs::create_symlink("loop-b", Path("loop-a"));
    fs::create_symlink("loop-a", Path("loop-b"));
    ASSERT_EQ(::mkfifo(Path("pipe").c_str(), 0666), 0);
    struct Case {
        const char* what;
        std::string target;
        std::string reason;
    };
    const std::vector<Case> cases = {
        {"no such folder", Path("none/x.ost"), "No such file or directory"},
        {"a file where a folder should be", Path("plain/x.ost"), "Not a directory"},
        {"a folder in the way", Path("folder"), "Is a directory"},
        {"a link loop", Path("loop-a"), "Too many levels of symbolic links"},
        {"a name too long", Path(std::string(256, 'n')), "File name too long"},
        // The folder may be written, but the file may not: not even by root.
        {"a read-only file", Path("read-only.ost"), "Permission denied"},
        // A device, a pipe or a socket is not a file a save may put in its
        // place (a save as /dev/null must not replace the device).
        {"a pipe in the way", Path("pipe"), "Operation not permitted"},
    };
    const auto before = Entries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string reason = "stale";
        EXPECT_FALSE(SaveFileAtomically(c.target, [](int fd) { return WriteAllToFd(fd, "new", 3); }, &reason));
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(SaveBlockedReason(c.target), c.reason);
        EXPECT_EQ(Entries(), before);
    }
    EXPECT_EQ(ReadFile(Path("read-only.ost")), "kept");
    EXPECT_EQ(ReadFile(Path("plain")), "a regular file");
    EXPECT_TRUE(fs::is_fifo(Path("pipe")));

    // A writer that fails says why through errno.
    std::string reason;
    EXPECT_FALSE(SaveFileAtomically(Path("new.ost"), [](int) { errno = ENOSPC; return false; }, &reason));
    EXPECT_EQ(reason, "No space left on device");
    EXPECT_FALSE(SaveFileAtomically(Path("new.ost"), [](int) -> bool { throw std::bad_alloc(); }, &reason));
    EXPECT_EQ(reason, "Cannot allocate memory");
    EXPECT_EQ(Entries(), before);

    // A save that can go ahead: no reason, and none is invented.
    EXPECT_EQ(SaveBlockedReason(Path("plain")), "");
    EXPECT_EQ(SaveBlockedReason(Path("new.ost")), "");
    reason = "untouched";
    EXPECT_TRUE(SaveFileAtomically(Path("plain"), [](int fd) { return WriteAllToFd(fd, "new", 3); }, &reason));
    EXPECT_EQ(reason, "untouched");
}

// As a user without root's privileges: a read-only file of their own in a
// folder they may write is not replaced, a read-only folder is not written
// into, and their other files save as ever.
TEST_F(AtomicFile, AUserMayNotReplaceWhatTheyMayNotWrite)
{
    const std::string readOnly = Path("read-only.ost");
    const std::string locked = Path("locked");
    const std::string inLocked = Path("locked/file.ost");
    const std::string plain = Path("plain.ost");
    fs::create_directory(locked);
    Write(readOnly, "kept");
    Write(inLocked, "kept");
    Write(plain, "old");
    for (const std::string& p : {scratch_.path, readOnly, locked, inLocked, plain})
        ASSERT_TRUE(GiveToOtherUser(p)) << p;
    ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);

    const bool asExpected = RunAsOtherUser([&] {
        bool ok = true;
        auto expectFailure = [&](const std::string& target) {
            std::string reason;
            const bool saved =
                SaveFileAtomically(target, [](int fd) { return WriteAllToFd(fd, "new", 3); }, &reason);
            if (saved || reason != "Permission denied" || SaveBlockedReason(target) != "Permission denied") {
                std::fprintf(stderr, "%s: saved %d, reason \"%s\"\n", target.c_str(), saved, reason.c_str());
                ok = false;
            }
        };
        expectFailure(readOnly);
        expectFailure(inLocked);
        return ok && SaveText(plain, "new");
    });
    EXPECT_TRUE(asExpected);
    EXPECT_EQ(ReadFile(readOnly), "kept");
    EXPECT_EQ(ReadFile(inLocked), "kept");
    EXPECT_EQ(ReadFile(plain), "new");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"locked", "plain.ost", "read-only.ost"}));
    ::chmod(locked.c_str(), 0755);
}

// The new file takes the owner, group and mode of the one it replaces; a
// second hard link keeps the old content.
TEST_F(AtomicFile, TheReplacedFilesOwnerGroupAndModeAreKept)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user needs root";
    const std::string target = Path("users.ost");
    Write(target, "old");
    ASSERT_EQ(::chown(target.c_str(), kOtherUserId, kOtherUserId), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    fs::create_hard_link(target, Path("other-name.ost"));

    ASSERT_TRUE(SaveText(target, "new"));
    struct stat st;
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOtherUserId);
    EXPECT_EQ(st.st_gid, kOtherUserId);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadFile(target), "new");
    EXPECT_EQ(ReadFile(Path("other-name.ost")), "old");
}

} // namespace
