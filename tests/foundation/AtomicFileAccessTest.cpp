// Who may do what with a saved file: a save keeps the replaced file's
// extended attributes and access ACL and never grants anyone more than the
// old file did; a user who cannot keep the file's owner keeps their own
// access, and so does the owner, and so does the old group when the file's
// group cannot be kept; a link or a file planted in a shared folder is
// not followed or replaced, and a save the kernel would refuse in a sticky
// folder fails before it writes.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "common/FileAcl.h"
#include "common/OtherUser.h"
#include "common/ScratchDir.h"
#include "foundation/AtomicFile.h"
#include "foundation/XmlNode.h"

namespace fs = std::filesystem;

// While g_refuseAclSet is set, setting an access ACL on an open file fails
// as on a file system that takes none.
namespace {
std::atomic<bool> g_refuseAclSet{false};
} // namespace

extern "C" int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags)
{
    if (g_refuseAclSet && std::strcmp(name, "system.posix_acl_access") == 0) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return static_cast<int>(::syscall(SYS_fsetxattr, fd, name, value, size, flags));
}

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
}

// Saves a small document the way the program saves its files; "" when it
// was saved, else the reason.
std::string SaveDocument(const std::string& path, const std::string& text)
{
    CXMLNode doc("Doc");
    doc.SetAttr("text", text);
    std::string reason;
    return doc.SaveToFile(path, &reason) ? std::string() : reason;
}

struct SFileState {
    unsigned uid = 0, gid = 0, mode = 0;
    unsigned long long inode = 0;
};
SFileState StateOf(const std::string& path)
{
    struct stat st {};
    SFileState s;
    if (::stat(path.c_str(), &st) == 0)
        s = {st.st_uid, st.st_gid, static_cast<unsigned>(st.st_mode & 07777), st.st_ino};
    return s;
}

std::string Octal(unsigned mode)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04o", mode);
    return text;
}

// What the other user (or user uid) may do with a file: "r", "w", "rw" or
// "".
std::string OtherUsersAccess(const std::string& path, unsigned uid = kOtherUserId)
{
    std::string access;
    for (const auto& [flag, letter] : {std::pair{O_RDONLY, "r"}, std::pair{O_WRONLY, "w"}}) {
        const int f = flag;
        if (RunAsOtherUser([&] {
                const int fd = ::open(path.c_str(), f | O_CLOEXEC);
                if (fd < 0)
                    return false;
                ::close(fd);
                return true;
            }, uid))
            access += letter;
    }
    return access;
}

class AtomicFileAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch_.ok());
        // The other user must reach the files.
        ASSERT_EQ(::chmod(scratch_.path.c_str(), 0755), 0);
    }
    void TearDown() override { g_refuseAclSet = false; }

    std::string Path(const std::string& leaf) const { return scratch_ / leaf; }

    ScratchDir scratch_{"ost-access"};
};

// Saved over by root, who may give the file back to its owner: the extended
// attributes stay and so does the access ACL, so the named user may still
// write and the owning group (read-only, although the mode's group bits are
// the ACL's mask rw-) may not. Where the ACL cannot be set the new mode gives
// the group only what the ACL gave it; an ACL inherited from the folder that
// the old file did not have is not kept either.
TEST_F(AtomicFileAccess, AttributesAndTheAccessAclAreKept)
{
    if (const std::string gap = AclSupportGap(scratch_.path); !gap.empty())
        GTEST_SKIP() << gap;
    const std::string kAcl = "u::rw-,u:65534:rw-,g::r--,m::rw-,o::---";
    struct Case {
        const char* what;
        std::string acl;         // of the old file ("" none: mode 0640)
        std::string folderAcl;   // the folder's default ACL
        bool refuseAclSet;
        std::string expectedAcl;
        unsigned expectedMode;
        std::string otherUserMay;  // what uid 65534 may do with the new file
    };
    const std::vector<Case> cases = {
        {"ACL and attribute", kAcl, "", false, kAcl, 0660, "rw"},
        {"the ACL cannot be set", kAcl, "", true, "", 0640, ""},
        {"no ACL, the folder has a default one", "", "u::rwx,u:65534:rw-,g::r-x,m::rwx,o::---", false, "", 0640, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = Path("case" + std::to_string(n++));
        fs::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        const std::string file = folder + "/report.ost";
        ASSERT_EQ(SaveDocument(file, "old"), "");
        if (!c.folderAcl.empty()) {
            ASSERT_TRUE(SetAcl(folder, c.folderAcl, true));
        }
        ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
        if (!c.acl.empty()) {
            ASSERT_TRUE(SetAcl(file, c.acl));
        }
        ASSERT_EQ(::setxattr(file.c_str(), "user.note", "checked", 7, 0), 0);
        const SFileState before = StateOf(file);

        g_refuseAclSet = c.refuseAclSet;
        ASSERT_EQ(SaveDocument(file, "new"), "");
        g_refuseAclSet = false;
        const SFileState after = StateOf(file);
        EXPECT_NE(after.inode, before.inode) << "replaced, not rewritten";
        EXPECT_NE(ReadFile(file).find("\"new\""), std::string::npos);
        EXPECT_EQ(AttributeOf(file, "user.note"), "checked");
        EXPECT_EQ(AclOf(file), c.expectedAcl);
        EXPECT_EQ(Octal(after.mode), Octal(c.expectedMode));
        EXPECT_EQ(after.uid, before.uid);
        EXPECT_EQ(after.gid, before.gid);
        if (::geteuid() == 0) {
            EXPECT_EQ(OtherUsersAccess(file), c.otherUserMay);
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
}

// A user who may write a file of root's saves it: the new file is theirs
// (they may not give it away), and its owner class holds what they had
// through the group or other class, so the next save goes through. Group
// root, which they cannot keep either, keeps its access through an entry
// of its own; their group gets no more than everyone else and group root
// had.
TEST_F(AtomicFileAccess, AUserWhoCannotKeepTheOwnerKeepsTheirAccessAndGrantsNoMore)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a file of root's for another user needs root";
    const bool acls = AclSupportGap(scratch_.path).empty();
    struct Case {
        const char* what;
        unsigned gid;
        unsigned mode;
        std::string acl;
        unsigned expectedMode;
        std::string expectedAcl;
    };
    const std::vector<Case> cases = {
        {"a group member, 0464 root:nogroup", kOtherUserId, 0464, "", 0664, ""},
        {"a writer through the other class, 0606 root:root", 0, 0606, "", 0606, "u::rw-,g::---,g:0:---,m::---,o::rw-"},
        {"group above the other class, 0676 root:root", 0, 0676, "", 0676, "u::rw-,g::rw-,g:0:rwx,m::rwx,o::rw-"},
        {"a named user of the ACL, root:root", 0, 0660, "u::r--,u:65534:rw-,g::r--,m::rw-,o::---", 0660,
         "u::rw-,u:65534:rw-,g::---,g:0:r--,m::rw-,o::---"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if ((!c.acl.empty() || !c.expectedAcl.empty()) && !acls) {
            std::printf("[ SKIPPED  ] %s: no ACLs under %s\n", c.what, scratch_.path.c_str());
            continue;
        }
        const std::string folder = Path("case" + std::to_string(n++));
        fs::create_directory(folder);
        ASSERT_TRUE(GiveToOtherUser(folder));
        const std::string file = folder + "/settings.oss";
        ASSERT_EQ(SaveDocument(file, "old"), "");
        ASSERT_EQ(::chown(file.c_str(), 0, c.gid), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        if (!c.acl.empty()) {
            ASSERT_TRUE(SetAcl(file, c.acl));
        }

        const bool savedTwice = RunAsOtherUser([&] {
            for (const char* text : {"first", "second"}) {
                if (const std::string reason = SaveDocument(file, text); !reason.empty()) {
                    std::fprintf(stderr, "the %s save failed: %s\n", text, reason.c_str());
                    return false;
                }
            }
            return true;
        });
        EXPECT_TRUE(savedTwice);
        const SFileState after = StateOf(file);
        EXPECT_EQ(after.uid, kOtherUserId);
        EXPECT_EQ(after.gid, kOtherUserId);
        EXPECT_EQ(Octal(after.mode), Octal(c.expectedMode));
        EXPECT_EQ(AclOf(file), c.expectedAcl);
    }
}

// In a sticky, world-writable folder (as /tmp) a save follows a link only as
// the kernel would: when the link is the saver's or the folder owner's.
// Otherwise it fails with the reason and changes nothing.
TEST_F(AtomicFileAccess, ALinkPlantedInASharedFolderIsNotFollowed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting a link of another user needs root";
    constexpr unsigned kRoot = 0;
    constexpr unsigned kStranger = kOtherUserId - 1;
    struct Case {
        const char* what;
        bool otherUserSaves;  // else root
        unsigned folderOwner;
        unsigned folderMode;
        unsigned linkOwner;
        bool throughAnotherLink;  // the save names a link to the planted one
        bool followed;
    };
    const std::vector<Case> cases = {
        {"another user's link in /tmp", false, kRoot, 01777, kOtherUserId, false, false},
        {"reached through a link of one's own", false, kRoot, 01777, kOtherUserId, true, false},
        {"the saver's own link", false, kRoot, 01777, kRoot, false, true},
        {"the folder owner's link", false, kOtherUserId, 01777, kOtherUserId, false, true},
        {"a folder that is not sticky", false, kRoot, 0777, kOtherUserId, false, true},
        {"a sticky folder not everyone may write", false, kRoot, 01775, kOtherUserId, false, true},
        {"a stranger's link, saved by a user", true, kRoot, 01777, kStranger, false, false},
        {"root's link in root's folder, saved by a user", true, kRoot, 01777, kRoot, false, true},
        {"the user's own link", true, kRoot, 01777, kOtherUserId, false, true},
    };
    // The files the links name lie where either user may save.
    const std::string victims = Path("victims");
    fs::create_directory(victims);
    ASSERT_TRUE(GiveToOtherUser(victims));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string id = std::to_string(n++);
        const std::string shared = Path("shared" + id);
        const std::string victim = victims + "/victim" + id + ".ost";
        const std::string planted = shared + "/report.ost";
        const std::string ownLink = Path("mine" + id + ".ost");
        fs::create_directory(shared);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        WriteFile(victim, "precious");
        if (c.otherUserSaves) {
            ASSERT_TRUE(GiveToOtherUser(victim));
        }
        fs::create_symlink(victim, planted);
        ASSERT_EQ(::lchown(planted.c_str(), c.linkOwner, c.linkOwner), 0);
        if (c.throughAnotherLink) {
            fs::create_symlink(planted, ownLink);
        }
        const std::string target = c.throughAnotherLink ? ownLink : planted;

        auto attempt = [&] {
            const std::string reason = SaveDocument(target, "new");
            const std::string blocked = SaveBlockedReason(target);
            const std::string expected = c.followed ? "" : "Permission denied";
            if (reason != expected || blocked != expected) {
                std::fprintf(stderr, "%s: save \"%s\", check \"%s\", expected \"%s\"\n", c.what, reason.c_str(),
                             blocked.c_str(), expected.c_str());
                return false;
            }
            return true;
        };
        EXPECT_TRUE(c.otherUserSaves ? RunAsOtherUser(attempt) : attempt());
        EXPECT_EQ(ReadFile(victim) == "precious", !c.followed);
        EXPECT_TRUE(fs::is_symlink(planted));
        EXPECT_EQ(fs::read_symlink(planted).string(), victim);
        EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1)
            << "nothing left in the shared folder";
    }
}

// Another user saves a file they may write but whose owner they cannot keep
// (daemon's file, saved by uid 65534 in a folder of theirs): the new file is
// theirs, and the old owner keeps what its owner bits gave it through an ACL
// entry of its own. The mask grows for that entry only: every other entry
// keeps what it gave before, no more. Where the file system takes no ACL the
// save fails and the file stays as it was, its owner's.
TEST_F(AtomicFileAccess, TheOwnerKeepsTheirAccessWhenAnotherUserSavesTheirFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of two other users need root";
    if (const std::string gap = AclSupportGap(scratch_.path); !gap.empty())
        GTEST_SKIP() << gap;
    constexpr unsigned kDaemon = 1;
    struct Case {
        const char* what;
        unsigned mode;
        std::string acl;  // "" none
        bool refuseAclSet;
        std::string reason;  // of the save; "" saved
        std::string expectedAcl;
        unsigned expectedMode;
        std::string ownerMay;  // what daemon may do with the file afterwards
    };
    const std::vector<Case> cases = {
        {"0600 shared through u:65534:rw-", 0600, "u::rw-,u:65534:rw-,g::---,m::rw-,o::---", false, "",
         "u::rw-,u:1:rw-,u:65534:rw-,g::---,m::rw-,o::---", 0660, "rw"},
        {"0606, written through the other class", 0606, "", false, "",
         "u::rw-,u:1:rw-,g::---,g:1:---,m::rw-,o::rw-", 0666, "rw"},
        {"an owner who may only read, 0446", 0446, "", false, "", "u::rw-,u:1:r--,g::r--,g:1:r--,m::r--,o::rw-", 0646,
         "r"},
        {"the owner's x, which the mask hid from a named group", 0760,
         "u::rwx,u:65534:rw-,g::---,g:0:rwx,m::rw-,o::---", false, "",
         "u::rw-,u:1:rwx,u:65534:rw-,g::---,g:0:rw-,g:1:---,m::rwx,o::---", 0670, "rw"},
        {"no ACLs on the file system", 0606, "", true, "Operation not permitted", "", 0606, "rw"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = Path("case" + std::to_string(n++));
        fs::create_directory(folder);
        ASSERT_TRUE(GiveToOtherUser(folder));
        const std::string file = folder + "/report.ost";
        ASSERT_EQ(SaveDocument(file, "old"), "");
        ASSERT_EQ(::chown(file.c_str(), kDaemon, kDaemon), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        if (!c.acl.empty()) {
            ASSERT_TRUE(SetAcl(file, c.acl));
        }
        const SFileState before = StateOf(file);

        g_refuseAclSet = c.refuseAclSet;
        const bool asExpected = RunAsOtherUser([&] {
            // Saved twice: the second save is the new owner's own.
            for (const char* text : {"first", "second"}) {
                if (const std::string reason = SaveDocument(file, text); reason != c.reason) {
                    std::fprintf(stderr, "the %s save: \"%s\"\n", text, reason.c_str());
                    return false;
                }
            }
            return true;
        });
        g_refuseAclSet = false;
        EXPECT_TRUE(asExpected);
        const SFileState after = StateOf(file);
        if (c.reason.empty()) {
            EXPECT_EQ(after.uid, kOtherUserId);
            EXPECT_NE(ReadFile(file).find("\"second\""), std::string::npos);
            EXPECT_EQ(AclOf(file), c.expectedAcl);
        } else {
            EXPECT_EQ(after.uid, kDaemon);
            EXPECT_EQ(after.inode, before.inode);
            EXPECT_NE(ReadFile(file).find("\"old\""), std::string::npos);
        }
        EXPECT_EQ(Octal(after.mode), Octal(c.expectedMode));
        EXPECT_EQ(OtherUsersAccess(file, kDaemon), c.ownerMay);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
}

// A user as the access tests try one: their id, primary group and
// supplementary groups.
struct SUser {
    const char* who;
    unsigned uid, gid;
    std::vector<unsigned> groups;
};

// What `user` may do with a file, tried as that user in a child process:
// any of "r", "w", "rw" (both at once) and "x", each followed by a blank.
std::string AccessAs(const std::string& path, const SUser& user)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return "?";
    const bool ran = RunAsUserInGroups(
        [&] {
            std::string access;
            for (const auto& [flag, text] :
                 {std::pair{O_RDONLY, "r "}, std::pair{O_WRONLY, "w "}, std::pair{O_RDWR, "rw "}}) {
                const int fd = ::open(path.c_str(), flag | O_CLOEXEC);
                if (fd >= 0) {
                    ::close(fd);
                    access += text;
                }
            }
            if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0)
                access += "x ";
            return ::write(fds[1], access.data(), access.size()) == static_cast<ssize_t>(access.size());
        },
        user.uid, user.gid, user.groups);
    ::close(fds[1]);
    char buf[64];
    const ssize_t n = ::read(fds[0], buf, sizeof buf);
    ::close(fds[0]);
    return ran && n >= 0 ? std::string(buf, static_cast<std::size_t>(n)) : "?";
}

// Whether every access in `after` (AccessAs's form) is also in `before`.
bool NoMoreThan(const std::string& after, const std::string& before)
{
    for (std::size_t at = 0; at < after.size();) {
        const std::size_t end = after.find(' ', at);
        if (end == std::string::npos || (" " + before).find(" " + after.substr(at, end - at + 1)) == std::string::npos)
            return false;
        at = end + 1;
    }
    return true;
}

// Another user saves a file whose group they cannot keep (not a member,
// not privileged): uid 65534 saves a file of group daemon. The new file's
// group is theirs; the old group keeps exactly the access it had through an
// ACL entry of its own, and every user, tried as that user, may do what they
// could before: the owner, members of the old group (also when they are in
// the saver's group too or in a named group), a named group's member and
// anyone else. Members of the saver's group gain nothing. Where the file
// system takes no ACL and the old group's access would change, the save
// fails and the file stays as it was.
TEST_F(AtomicFileAccess, TheOldGroupKeepsItsAccessWhenAnotherUserSavesTheFile)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of other users and groups need root";
    if (const std::string gap = AclSupportGap(scratch_.path); !gap.empty())
        GTEST_SKIP() << gap;
    constexpr unsigned kDaemon = 1;
    constexpr unsigned kNamedGroup = 7;
    const std::vector<SUser> users = {
        {"the old owner, daemon", kDaemon, kDaemon, {}},
        {"the saver", kOtherUserId, kOtherUserId, {}},
        {"a member of group daemon", 2, 2, {kDaemon}},
        {"a member of daemon and of the saver's group", 3, 3, {kDaemon, kOtherUserId}},
        {"a member of the named group", 4, 4, {kNamedGroup}},
        {"a member of daemon and of the named group", 8, 8, {kDaemon, kNamedGroup}},
        {"anyone else", 5, 5, {}},
    };
    // They gain nothing; they may lose what everyone else has and the old
    // group or the named group had not.
    const std::vector<SUser> saversGroup = {
        {"a member of the saver's group", 6, kOtherUserId, {}},
        {"a member of the saver's group and of the named group", 7, kOtherUserId, {kNamedGroup}},
    };
    const std::string kNobody = "u:65534:rw-";
    struct Case {
        const char* what;
        unsigned owner;
        unsigned mode;
        std::string acl;  // "" none
        bool refuseAclSet;
        std::string reason;  // of the save; "" saved
    };
    const std::vector<Case> cases = {
        {"0642", kDaemon, 0642, "", false, ""},
        {"0642 with u:nobody:rw-", kDaemon, 0642, "u::rw-," + kNobody + ",g::r--,m::rw-,o::-w-", false, ""},
        {"0640 with u:nobody:rw-", kDaemon, 0640, "u::rw-," + kNobody + ",g::r--,m::rw-,o::---", false, ""},
        {"0660 with u:nobody:rw-", kDaemon, 0660, "u::rw-," + kNobody + ",g::rw-,m::rw-,o::---", false, ""},
        {"0604 with u:nobody:rw-", kDaemon, 0604, "u::rw-," + kNobody + ",g::---,m::rw-,o::r--", false, ""},
        {"0606", kDaemon, 0606, "", false, ""},
        {"0646", kDaemon, 0646, "", false, ""},
        {"0666", kDaemon, 0666, "", false, ""},
        {"0751 with u:nobody:rw-", kDaemon, 0751, "u::rwx," + kNobody + ",g::r-x,m::rwx,o::--x", false, ""},
        {"the group's x, which the mask hid", kDaemon, 0764, "u::rwx," + kNobody + ",g::rwx,m::rw-,o::r--", false, ""},
        {"a named group", kDaemon, 0666, "u::rw-," + kNobody + ",g::rw-,g:7:r--,m::rw-,o::rw-", false, ""},
        {"a named group, the old group with what everyone has", kDaemon, 0664,
         "u::rw-," + kNobody + ",g::r--,g:7:-w-,m::rw-,o::r--", false, ""},
        {"the saver's own file of group daemon, 0640", kOtherUserId, 0640, "", false, ""},
        {"the saver's own file with a named group", kOtherUserId, 0600, "u::rw-,g::---,g:7:rw-,m::rw-,o::---", false,
         ""},
        {"no ACLs, the saver's own file, 0640", kOtherUserId, 0640, "", true, "Operation not permitted"},
        {"no ACLs, the saver's own file, 0606", kOtherUserId, 0606, "", true, "Operation not permitted"},
        {"no ACLs, the saver's own file, 0644", kOtherUserId, 0644, "", true, ""},
        {"no ACLs, root's file, 0642", 0, 0642, "", true, "Operation not permitted"},
        {"no ACLs, root's file, 0666", 0, 0666, "", true, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = Path("case" + std::to_string(n++));
        fs::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);  // everyone may write
        const std::string file = folder + "/report.ost";
        ASSERT_EQ(SaveDocument(file, "old"), "");
        ASSERT_EQ(::chown(file.c_str(), c.owner, kDaemon), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
        if (!c.acl.empty()) {
            ASSERT_TRUE(SetAcl(file, c.acl));
        }
        const SFileState before = StateOf(file);
        std::vector<std::string> had, saversGroupHad;
        for (const SUser& u : users)
            had.push_back(AccessAs(file, u));
        for (const SUser& u : saversGroup)
            saversGroupHad.push_back(AccessAs(file, u));

        g_refuseAclSet = c.refuseAclSet;
        const bool asExpected = RunAsOtherUser([&] {
            // Saved twice: the second save is of the saver's own file.
            for (const char* text : {"first", "second"}) {
                if (const std::string reason = SaveDocument(file, text); reason != c.reason) {
                    std::fprintf(stderr, "the %s save: \"%s\"\n", text, reason.c_str());
                    return false;
                }
            }
            return true;
        });
        g_refuseAclSet = false;
        EXPECT_TRUE(asExpected);
        const SFileState after = StateOf(file);
        if (c.reason.empty()) {
            EXPECT_EQ(after.uid, kOtherUserId);
            EXPECT_EQ(after.gid, kOtherUserId);
            EXPECT_NE(ReadFile(file).find("\"second\""), std::string::npos);
        } else {
            EXPECT_EQ(after.uid, before.uid);
            EXPECT_EQ(after.gid, before.gid);
            EXPECT_EQ(Octal(after.mode), Octal(before.mode));
            EXPECT_EQ(after.inode, before.inode);
            EXPECT_NE(ReadFile(file).find("\"old\""), std::string::npos);
        }
        for (std::size_t i = 0; i < users.size(); ++i)
            EXPECT_EQ(AccessAs(file, users[i]), had[i]) << users[i].who << ", ACL now " << AclOf(file);
        for (std::size_t i = 0; i < saversGroup.size(); ++i) {
            const std::string has = AccessAs(file, saversGroup[i]);
            EXPECT_TRUE(NoMoreThan(has, saversGroupHad[i]))
                << saversGroup[i].who << " had \"" << saversGroupHad[i] << "\", has \"" << has << "\"";
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
    }
}

// In a sticky folder that everyone may write (as /tmp), a save replaces a
// file only when it belongs to the saver or to the folder's owner, as the
// kernel protects the files there: another user's file planted under the
// name fails the save with "Permission denied", the check before a save says
// so too, and the file stays as it was.
TEST_F(AtomicFileAccess, AFilePlantedInASharedFolderIsNotReplaced)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting a file of another user needs root";
    constexpr unsigned kRoot = 0;
    constexpr unsigned kStranger = kOtherUserId - 1;
    struct Case {
        const char* what;
        bool otherUserSaves;  // else root
        unsigned folderOwner;
        unsigned folderMode;
        unsigned fileOwner;
        bool replaced;
    };
    const std::vector<Case> cases = {
        {"another user's file in /tmp", false, kRoot, 01777, kOtherUserId, false},
        {"the saver's own file", false, kRoot, 01777, kRoot, true},
        {"the folder owner's file", false, kOtherUserId, 01777, kOtherUserId, true},
        {"a folder that is not sticky", false, kRoot, 0777, kOtherUserId, true},
        {"a sticky folder not everyone may write", false, kRoot, 01775, kOtherUserId, true},
        {"a stranger's file, saved by a user", true, kRoot, 01777, kStranger, false},
        {"the user's own file", true, kRoot, 01777, kOtherUserId, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string shared = Path("shared" + std::to_string(n++));
        const std::string planted = shared + "/report.ost";
        fs::create_directory(shared);
        ASSERT_EQ(::chown(shared.c_str(), c.folderOwner, c.folderOwner), 0);
        ASSERT_EQ(::chmod(shared.c_str(), c.folderMode), 0);
        WriteFile(planted, "planted");
        ASSERT_EQ(::chown(planted.c_str(), c.fileOwner, c.fileOwner), 0);
        ASSERT_EQ(::chmod(planted.c_str(), 0666), 0);
        const SFileState before = StateOf(planted);

        auto attempt = [&] {
            const std::string reason = SaveDocument(planted, "new");
            const std::string blocked = SaveBlockedReason(planted);
            const std::string expected = c.replaced ? "" : "Permission denied";
            if (reason != expected || (!c.replaced && blocked != expected)) {
                std::fprintf(stderr, "%s: save \"%s\", check \"%s\", expected \"%s\"\n", c.what, reason.c_str(),
                             blocked.c_str(), expected.c_str());
                return false;
            }
            return true;
        };
        EXPECT_TRUE(c.otherUserSaves ? RunAsOtherUser(attempt) : attempt());
        const SFileState after = StateOf(planted);
        EXPECT_EQ(ReadFile(planted) == "planted", !c.replaced);
        EXPECT_EQ(after.uid, c.fileOwner);
        EXPECT_EQ(Octal(after.mode), "0666");
        if (!c.replaced) {
            EXPECT_EQ(after.inode, before.inode);
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1)
            << "nothing left in the shared folder";
    }
}

// In a sticky folder the kernel lets a file be replaced only by its owner,
// the folder's owner or a process that may ignore ownership, whoever may
// write the folder; a rename over any other file fails ("Operation not
// permitted"). A save of another user's file there is refused before it
// writes a byte (the content's writer is never asked), the check before a
// save says so too, and the file stays as it was; the planted-file rule of
// folders everyone may write holds beside it.
TEST_F(AtomicFileAccess, ASaveTheKernelWouldRefuseInAStickyFolderFailsFirst)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "files of other users need root";
    constexpr unsigned kRoot = 0;
    constexpr unsigned kDaemon = 1;
    struct Case {
        const char* what;
        unsigned folderOwner;
        unsigned folderGroup;
        unsigned folderMode;
        unsigned fileOwner;
        std::string reason;  // of the save and of the check; "" saved
    };
    const std::vector<Case> cases = {
        {"daemon's file in daemon's folder everyone may write", kDaemon, kDaemon, 01777, kDaemon,
         "Operation not permitted"},
        {"root's file in root's folder everyone may write (as /tmp)", kRoot, kRoot, 01777, kRoot,
         "Operation not permitted"},
        {"daemon's file in a sticky folder only its group may write", kDaemon, kOtherUserId, 01770, kDaemon,
         "Operation not permitted"},
        {"the saver's own file in daemon's folder", kDaemon, kDaemon, 01777, kOtherUserId, ""},
        {"daemon's file in the saver's sticky folder", kOtherUserId, kOtherUserId, 01755, kDaemon, ""},
        {"daemon's file in daemon's folder that is not sticky", kDaemon, kDaemon, 0777, kDaemon, ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = Path("shared" + std::to_string(n++));
        const std::string file = folder + "/report.ost";
        fs::create_directory(folder);
        WriteFile(file, "theirs");
        ASSERT_EQ(::chown(file.c_str(), c.fileOwner, c.fileOwner), 0);
        ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
        ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderGroup), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        const SFileState before = StateOf(file);

        const bool asExpected = RunAsOtherUser([&] {
            const std::string blocked = SaveBlockedReason(file);
            bool written = false;
            std::string reason;
            const bool saved = SaveFileAtomically(
                file,
                [&written](int fd) {
                    written = true;
                    return WriteAllToFd(fd, "plain", 5);
                },
                &reason);
            const std::string document = SaveDocument(file, "new");
            if (blocked != c.reason || reason != c.reason || document != c.reason || saved != c.reason.empty() ||
                written != c.reason.empty()) {
                std::fprintf(stderr, "%s: check \"%s\", save \"%s\"%s, document \"%s\", expected \"%s\"\n",
                             c.what, blocked.c_str(), reason.c_str(), written ? " (written)" : "",
                             document.c_str(), c.reason.c_str());
                return false;
            }
            return true;
        });
        EXPECT_TRUE(asExpected);
        const SFileState after = StateOf(file);
        if (c.reason.empty()) {
            EXPECT_NE(ReadFile(file).find("\"new\""), std::string::npos);
        } else {
            EXPECT_EQ(ReadFile(file), "theirs");
            EXPECT_EQ(after.inode, before.inode);
            EXPECT_EQ(after.uid, c.fileOwner);
        }
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
            << "nothing left in the folder";
    }
}

} // namespace
