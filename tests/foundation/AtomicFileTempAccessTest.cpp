// Who may open a save's temporary file: nobody but the saver before it
// carries the access the saved file will keep (a descriptor opened in
// between would outlive any later narrowing), and a file saved for the first
// time still ends with the access a plain create gives it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "common/FileAcl.h"
#include "common/OtherUser.h"
#include "common/ScratchDir.h"
#include "foundation/AtomicFile.h"
#include "foundation/XmlNode.h"

namespace fs = std::filesystem;

namespace {

std::string SaveDocument(const std::string& path, const std::string& text)
{
    CXMLNode doc("Doc");
    doc.SetAttr("text", text);
    doc.AddChild("Body")->SetText(std::string(20000, 'b'));
    std::string reason;
    return doc.SaveToFile(path, &reason) ? std::string() : reason;
}

std::string Octal(unsigned mode)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04o", mode);
    return text;
}

std::vector<std::string> Entries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A process of uid 65534 that watches a folder and opens every temporary
// file of a save there for reading the moment it appears.
class TempFileRacer {
public:
    explicit TempFileRacer(std::string folder) : folder_(std::move(folder)) {}
    ~TempFileRacer() { Finish(); }

    // False when the racer could not start watching.
    bool Start()
    {
        int ready[2], stop[2], report[2];
        if (::pipe(ready) != 0 || ::pipe(stop) != 0 || ::pipe(report) != 0)
            return false;
        child_ = StartAsOtherUser([&] {
            ::close(ready[0]);
            ::close(stop[1]);
            ::close(report[0]);
            return Race(ready[1], stop[0], report[1]);
        });
        ::close(ready[1]);
        ::close(stop[0]);
        ::close(report[1]);
        stop_ = stop[1];
        report_ = report[0];
        char c = 0;
        const bool started = child_ > 0 && ::read(ready[0], &c, 1) == 1;
        ::close(ready[0]);
        return started;
    }

    // Ends the race: false when the racer failed.
    bool Finish()
    {
        if (child_ <= 0)
            return false;
        ::close(stop_);
        char text[64] = {};
        ssize_t got = 0;
        for (ssize_t r; (r = ::read(report_, text + got, sizeof text - 1 - static_cast<std::size_t>(got))) > 0;)
            got += r;
        ::close(report_);
        const bool ok = FinishedWell(child_);
        child_ = -1;
        return ok && std::sscanf(text, "%d %d", &seen, &opened) == 2;
    }

    int seen = 0;    // temporary files that appeared
    int opened = 0;  // of those, opened by the racer

private:
    bool Race(int ready, int stop, int report) const
    {
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (watch < 0 || ::inotify_add_watch(watch, folder_.c_str(), IN_CREATE) < 0)
            return false;
        if (::write(ready, "r", 1) != 1)
            return false;
        int seenHere = 0, openedHere = 0;
        alignas(inotify_event) char buf[65536];
        for (bool stopping = false;;) {
            pollfd fds[2] = {{watch, POLLIN, 0}, {stop, POLLIN, 0}};
            if (!stopping && ::poll(fds, 2, -1) < 0 && errno != EINTR)
                return false;
            stopping = stopping || fds[1].revents != 0;
            const ssize_t n = ::read(watch, buf, sizeof buf);
            if (n <= 0 && stopping)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buf + at);
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                if (event->len == 0 || std::string_view(event->name).find(".ostrane-") != 0)
                    continue;
                ++seenHere;
                const std::string path = folder_ + "/" + event->name;
                const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
                if (fd >= 0) {
                    ++openedHere;
                    ::close(fd);
                }
            }
        }
        char text[64];
        const int len = std::snprintf(text, sizeof text, "%d %d", seenHere, openedHere);
        return ::write(report, text, static_cast<std::size_t>(len)) == len;
    }

    std::string folder_;
    pid_t child_ = -1;
    int stop_ = -1;
    int report_ = -1;
};

class AtomicFileTempAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch_.ok());
        ASSERT_EQ(::chmod(scratch_.path.c_str(), 0755), 0);
    }

    std::string Path(const std::string& leaf) const { return scratch_ / leaf; }

    ScratchDir scratch_{"ost-tempaccess"};
};

// Root saves a file only root may read, again and again, while another user
// opens every temporary file the moment it appears: none of those opens
// succeeds, in a plain folder nor in one whose default ACL would let that
// user read new files.
TEST_F(AtomicFileTempAccess, AnotherUserCannotOpenTheTemporaryFileOfASave)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a second user to race with needs root";
    const bool acls = AclSupportGap(scratch_.path).empty();
    constexpr int kSaves = 300;
    struct Case {
        const char* what;
        std::string folderAcl;   // the folder's access ACL ("" none: 0755)
        std::string defaultAcl;  // its default ACL
    };
    const std::vector<Case> cases = {
        {"a 0755 folder", "", ""},
        {"a 0700 folder whose default ACL lets uid 65534 read", "u::rwx,u:65534:r-x,g::---,m::r-x,o::---",
         "u::rwx,u:65534:r--,g::---,m::rwx,o::---"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.folderAcl.empty() && !acls) {
            std::printf("[ SKIPPED  ] %s: no ACLs under %s\n", c.what, scratch_.path.c_str());
            continue;
        }
        const std::string folder = Path("case" + std::to_string(n++));
        fs::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderAcl.empty() ? 0755 : 0700), 0);
        if (!c.folderAcl.empty()) {
            ASSERT_TRUE(SetAcl(folder, c.folderAcl));
            ASSERT_TRUE(SetAcl(folder, c.defaultAcl, true));
        }
        const std::string file = folder + "/secret.ost";
        ASSERT_EQ(SaveDocument(file, "first"), "");
        (void)::removexattr(file.c_str(), "system.posix_acl_access");  // the one it inherited
        ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
        ASSERT_EQ(AclOf(file), "") << "the file itself has no ACL";

        TempFileRacer racer(folder);
        ASSERT_TRUE(racer.Start());
        int failed = 0;
        for (int k = 0; k < kSaves; ++k)
            failed += !SaveDocument(file, "secret " + std::to_string(k)).empty();
        ASSERT_TRUE(racer.Finish());
        EXPECT_EQ(failed, 0);
        EXPECT_GE(racer.seen, kSaves) << "the racer missed temporary files";
        EXPECT_EQ(racer.opened, 0) << "uid 65534 opened " << racer.opened << " of " << racer.seen
                                   << " temporary files";
        struct stat st;
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(Octal(st.st_mode & 07777), "0600");
        EXPECT_EQ(AclOf(file), "");
        EXPECT_EQ(Entries(folder), std::vector<std::string>{"secret.ost"});
    }
}

// A file saved where there was none has the mode, ACL and group a plain
// create of a file in that folder gives: the umask, or the folder's default
// ACL in its place, and the folder's group where the folder passes it on.
TEST_F(AtomicFileTempAccess, AFirstSaveGetsTheAccessOfAPlainCreate)
{
    const bool acls = AclSupportGap(scratch_.path).empty();
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        mode_t umask;
        std::string defaultAcl;
        bool setgidFolderOfAnotherGroup;
    };
    const std::string kNamedUser = "u::rwx,u:65534:r--,g::r-x,m::rwx,o::---";
    const std::vector<Case> cases = {
        {"umask 022", 022, "", false},
        {"umask 027", 027, "", false},
        {"umask 077", 077, "", false},
        {"umask 002", 002, "", false},
        {"umask 0", 0, "", false},
        {"a default ACL with a named user, umask 077", 077, kNamedUser, false},
        {"a default ACL of three entries, umask 027", 027, "u::rwx,g::r-x,o::r--", false},
        {"a set-group-id folder of another group, umask 027", 027, "", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if ((!c.defaultAcl.empty() && !acls) || (c.setgidFolderOfAnotherGroup && !root)) {
            std::printf("[ SKIPPED  ] %s: %s\n", c.what, root ? "no ACLs here" : "needs root");
            continue;
        }
        const std::string folder = Path("case" + std::to_string(n++));
        fs::create_directory(folder);
        if (!c.defaultAcl.empty()) {
            ASSERT_TRUE(SetAcl(folder, c.defaultAcl, true));
        }
        if (c.setgidFolderOfAnotherGroup) {
            ASSERT_EQ(::chown(folder.c_str(), 0, kOtherUserId), 0);
            ASSERT_EQ(::chmod(folder.c_str(), 02775), 0);
        }
        const std::string plain = folder + "/plain";
        const std::string saved = folder + "/saved.ost";

        const mode_t before = ::umask(c.umask);
        const int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        const std::string reason = SaveDocument(saved, "new");
        ::umask(before);
        ASSERT_GE(fd, 0);
        ::close(fd);
        ASSERT_EQ(reason, "");

        struct stat expected, got;
        ASSERT_EQ(::stat(plain.c_str(), &expected), 0);
        ASSERT_EQ(::stat(saved.c_str(), &got), 0);
        EXPECT_EQ(Octal(got.st_mode & 07777), Octal(expected.st_mode & 07777));
        EXPECT_EQ(AclOf(saved), AclOf(plain));
        EXPECT_EQ(got.st_gid, expected.st_gid);
        EXPECT_EQ(got.st_uid, expected.st_uid);
        EXPECT_EQ(Entries(folder), (std::vector<std::string>{"plain", "saved.ost"})) << "nothing else left";
    }
}

} // namespace
