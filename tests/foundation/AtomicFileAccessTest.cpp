// Who may do what with a saved file: a save keeps the replaced file's
// extended attributes and access ACL and never grants anyone more than the
// old file did; a user who cannot keep the file's owner keeps their own
// access, and so does the owner; a link or a file planted in a shared folder
// is not followed or replaced.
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
// through the group or other class, so the next save goes through; the
// group, which is no longer root's, gets no more than everyone else had.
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
        {"a writer through the other class, 0606 root:root", 0, 0606, "", 0606, ""},
        {"group above the other class, 0676 root:root", 0, 0676, "", 0666, ""},
        {"a named user of the ACL, root:root", 0, 0660, "u::r--,u:65534:rw-,g::r--,m::rw-,o::---", 0660,
         "u::rw-,u:65534:rw-,g::---,m::rw-,o::---"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.acl.empty() && !acls) {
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
        {"0606, written through the other class", 0606, "", false, "", "u::rw-,u:1:rw-,g::---,m::rw-,o::rw-", 0666,
         "rw"},
        {"an owner who may only read, 0446", 0446, "", false, "", "u::rw-,u:1:r--,g::r--,m::r--,o::rw-", 0646, "r"},
        {"the owner's x, which the mask hid from a named group", 0760,
         "u::rwx,u:65534:rw-,g::---,g:0:rwx,m::rw-,o::---", false, "",
         "u::rw-,u:1:rwx,u:65534:rw-,g::---,g:0:rw-,m::rwx,o::---", 0670, "rw"},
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

} // namespace
