// File > Save and Save As and who may do what with the saved file: the
// document's ACL and extended attributes stay, a link or a file another
// user planted in a shared folder is not followed or replaced, and a save
// the kernel would refuse in a sticky folder fails before it begins.
#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "MainWindowTestFixture.h"
#include "common/FileAcl.h"
#include "common/OtherUser.h"
#include "document/Doc.h"

namespace {

namespace fs = std::filesystem;

class MainWindowSaveAccess : public MainWindowFixture {};

// While it lives, this thread lacks the right to ignore files' ownership
// (CAP_FOWNER) in its effective set, as any user but root does; it keeps it
// in its permitted set and takes it back at the end.
class WithoutFileOwnerCapability {
public:
    WithoutFileOwnerCapability()
    {
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[_LINUX_CAPABILITY_U32S_3];
        std::copy(std::begin(saved_), std::end(saved_), std::begin(reduced));
        reduced[CAP_TO_INDEX(CAP_FOWNER)].effective &= ~CAP_TO_MASK(CAP_FOWNER);
        dropped_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~WithoutFileOwnerCapability()
    {
        if (dropped_)
            (void)::syscall(SYS_capset, &header_, saved_);
    }
    bool Dropped() const { return dropped_; }

    WithoutFileOwnerCapability(const WithoutFileOwnerCapability&) = delete;
    WithoutFileOwnerCapability& operator=(const WithoutFileOwnerCapability&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[_LINUX_CAPABILITY_U32S_3] = {};
    bool dropped_ = false;
};

// A document shared with one more user through its ACL, and with a note in
// an extended attribute, saved again: the user may still write it, the
// owning group (read-only by its ACL entry, though the mode's group bits are
// the mask rw-) still may not, and the note stays.
TEST_F(MainWindowSaveAccess, SaveKeepsTheDocumentsAclAndAttributes)
{
    const std::string folder = dir.path().toStdString();
    if (const std::string gap = AclSupportGap(folder); !gap.empty())
        GTEST_SKIP() << gap;
    const std::string acl = "u::rw-,u:65534:rw-,g::r--,m::rw-,o::---";
    Make();
    CDoc* doc = form->FileNew();
    saveAnswer = File("report.ost");
    form->Execute(actFileSaveAs);
    ASSERT_EQ(messages.Count(), 0u);
    ASSERT_EQ(::chmod(saveAnswer.c_str(), 0640), 0);
    ASSERT_TRUE(SetAcl(saveAnswer, acl));
    ASSERT_EQ(::setxattr(saveAnswer.c_str(), "user.note", "checked", 7, 0), 0);
    struct stat before;
    ASSERT_EQ(::stat(saveAnswer.c_str(), &before), 0);

    doc->tool = "changed";
    doc->SetModified();
    form->Execute(actFileSave);
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_FALSE(doc->modified);
    struct stat after;
    ASSERT_EQ(::stat(saveAnswer.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not rewritten";
    EXPECT_NE(ReadAll(saveAnswer).find("changed"), std::string::npos);
    EXPECT_EQ(AclOf(saveAnswer), acl);
    EXPECT_EQ(AttributeOf(saveAnswer, "user.note"), "checked");
    EXPECT_EQ(after.st_mode & 07777, 0660u);
}

// Root saves as a name in a sticky, world-writable folder (as /tmp/shared),
// where another user has planted a link of that name to a file of root's:
// the save fails with the reason, root's file and the link stay as they
// were, and the document keeps its name.
TEST_F(MainWindowSaveAccess, SaveAsOntoALinkPlantedInASharedFolderIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting a link of another user needs root";
    const std::string shared = File("shared");
    const std::string mine = File("mine.ost");
    const std::string planted = shared + "/report.ost";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    WriteAll(mine, "precious");
    fs::create_symlink(mine, planted);
    ASSERT_EQ(::lchown(planted.c_str(), kOtherUserId, kOtherUserId), 0);

    Make();
    CDoc* doc = form->FileNew();
    doc->SetModified();
    saveAnswer = planted;
    form->Execute(actFileSaveAs);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last().caption, "Save");
    EXPECT_EQ(messages.Last().text, "Error saving file:\n" + planted + "\nPermission denied");
    EXPECT_EQ(ReadAll(mine), "precious");
    EXPECT_TRUE(fs::is_symlink(planted));
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);
    EXPECT_TRUE(doc->fileName.empty());
    EXPECT_TRUE(doc->modified);
}

// Root saves as a name in a sticky, world-writable folder where another user
// has planted a file of that name, writable by everyone: the save fails with
// the reason, the planted file keeps its content and owner (it does not
// receive root's document), and the document keeps its name.
TEST_F(MainWindowSaveAccess, SaveAsOntoAFilePlantedInASharedFolderIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "planting a file of another user needs root";
    const std::string shared = File("shared");
    const std::string planted = shared + "/report.ost";
    fs::create_directory(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    WriteAll(planted, "planted");
    ASSERT_EQ(::chown(planted.c_str(), kOtherUserId, kOtherUserId), 0);
    ASSERT_EQ(::chmod(planted.c_str(), 0666), 0);

    Make();
    CDoc* doc = form->FileNew();
    doc->tool = "root's tool";
    doc->SetModified();
    saveAnswer = planted;
    form->Execute(actFileSaveAs);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last().caption, "Save");
    EXPECT_EQ(messages.Last().text, "Error saving file:\n" + planted + "\nPermission denied");
    EXPECT_EQ(ReadAll(planted), "planted");
    struct stat st;
    ASSERT_EQ(::stat(planted.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kOtherUserId);
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1);
    EXPECT_TRUE(doc->fileName.empty());
    EXPECT_TRUE(doc->modified);
}

// Root without the right to ignore ownership (as any other user) saves as
// daemon's file, writable by everyone, in daemon's sticky folder that
// everyone may write: the kernel would refuse the rename over it, so the
// save fails with the kernel's reason before it makes anything in the
// folder; daemon's file stays as it was and the document keeps its name.
TEST_F(MainWindowSaveAccess, SaveAsOntoAFileTheKernelWouldNotLetGoIsRefusedFirst)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "a file of another user needs root";
    constexpr unsigned kDaemon = 1;
    const std::string shared = File("shared");
    const std::string theirs = shared + "/report.ost";
    fs::create_directory(shared);
    WriteAll(theirs, "daemon's");
    ASSERT_EQ(::chown(theirs.c_str(), kDaemon, kDaemon), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0666), 0);
    ASSERT_EQ(::chown(shared.c_str(), kDaemon, kDaemon), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);

    Make();
    CDoc* doc = form->FileNew();
    doc->SetModified();
    saveAnswer = theirs;
    {
        const WithoutFileOwnerCapability withoutIt;
        ASSERT_TRUE(withoutIt.Dropped());
        form->Execute(actFileSaveAs);
    }
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last().caption, "Save");
    EXPECT_EQ(messages.Last().text, "Error saving file:\n" + theirs + "\nOperation not permitted");
    EXPECT_EQ(ReadAll(theirs), "daemon's");
    struct stat st;
    ASSERT_EQ(::stat(theirs.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, kDaemon);
    EXPECT_EQ(std::distance(fs::directory_iterator(shared), fs::directory_iterator()), 1)
        << "nothing left in the folder";
    EXPECT_TRUE(doc->fileName.empty());
    EXPECT_TRUE(doc->modified);
}

} // namespace
