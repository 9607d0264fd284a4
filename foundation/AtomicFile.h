// Whole-or-nothing saving. Every file the program writes goes through
// SaveFileAtomically: the content goes into a temporary file in the target's
// folder, which is synced and renamed over the target; then the folder is
// synced, so that after a crash the target holds either its old or its new
// content under its name. A failed save leaves the old file untouched and
// removes its temporary file.
//
// - A target that is a symbolic link (or a chain of them) is written
//   through: the file the chain finally names is replaced, the links stay,
//   and the temporary file lies in that file's folder. In a sticky folder
//   that everyone may write (as /tmp), a link is followed (as the kernel
//   follows one there) and a file replaced only when it belongs to the
//   saving user or to the folder's owner; another user's link or file there
//   fails the save ("Permission denied") and nothing changes.
// - In any sticky folder, whoever may write it, the kernel lets a file be
//   replaced only by its owner, the folder's owner or a process that may
//   ignore ownership (CAP_FOWNER, as root); a save it would refuse fails
//   ("Operation not permitted") before anything is written.
// - Temporary names are short whatever the target's length (a 255-byte
//   target name saves): ".ostrane-", 16 hex digits standing for the target's
//   name, "-", 10 random characters, ".tmp".
// - Nobody but the saver may open the temporary file until it carries the
//   access the saved file keeps: it is made with no access for group and
//   others (a default ACL of the folder masked to nothing), then given its
//   owner, group, attributes, ACL and mode, and only then written. A file
//   saved where there was none ends with the access a plain create gives
//   (the umask, or the folder's default ACL), as an empty probe file made
//   and removed beside it shows.
// - A save holds an advisory lock (flock) on its temporary file from its
//   creation until the rename. A save killed half-way leaves its temporary
//   file unlocked; the next save of the same target removes every such
//   leftover whose lock it can take before it writes, and leaves the file of
//   a live save (another thread or process) alone. On a file system without
//   flock the saves still work and leftovers stay.
// - With SIGXFSZ ignored (IgnoreFileSizeSignal), a write past the file-size
//   limit fails like any other write and the save reports it.
// - A file its user may not write is not replaced, although a writable
//   folder would let the rename do it: the save fails with "Permission
//   denied" (or the system's reason) and the file stays as it was. Root may
//   write any file, so for root too a file with no write bit for anyone
//   counts as one it may not write. A device, a pipe or a socket under the
//   name is not replaced either ("Operation not permitted").
// - The new file keeps the mode, owner, group, extended attributes and
//   access ACL of the file it replaces as far as the system allows, and
//   grants no one more access than the old file did. A user who may not
//   give a file away (or to its group) gets the new file as their own, with
//   exactly the access they had to the old one as the owner's. The old
//   owner keeps what it had through an ACL entry of its own (the mask
//   widened for it alone), and so does an old group that cannot be kept
//   unless everyone else has just what it had; the saver's group, which
//   replaces it, gets no more than everyone else, the old group and every
//   named group had. Where the file system takes no ACL and such an entry is
//   needed, the save fails ("Operation not permitted") and the file stays
//   as it was. Root, who may read and write any file, needs no entry. Where
//   the ACL cannot be carried otherwise, the owning group keeps only what
//   the ACL gave it. A file with other hard links gets the new content under
//   the saved name only: the rename gives that name a new file, and the
//   other names keep the old content.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

struct stat;

// Writes the whole content into fd (a new, empty file open for writing);
// false on failure. Exceptions count as failure.
using FileContentWriter = std::function<bool(int fd)>;

// Saves a file as described above; true when the new content is in place.
// On failure *reason (when given) says why, in the system's words
// (SystemErrorText of foundation/Messages.h); it is left alone on success.
bool SaveFileAtomically(const std::string& target, const FileContentWriter& write, std::string* reason = nullptr);

// Why a save of target would fail before it writes anything, as far as can
// be told without writing: a link loop, a missing or unwritable folder, a
// folder in the target's place, a target its user may not write or, in a
// sticky folder, may not replace. "" when nothing stands in the way.
std::string SaveBlockedReason(const std::string& target);

// Removes the temporary files that saves of target killed half-way left
// behind (as a save of target does before it writes).
void RemoveSaveLeftOvers(const std::string& target);

// One version of a file: a file replaced (another inode), rewritten or
// touched since differs in at least one field.
struct SFileStamp {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = 0;
    long long mtimeSec = 0;
    long long mtimeNsec = 0;
    friend bool operator==(const SFileStamp&, const SFileStamp&) = default;
};
// The stamp of a file as stat or fstat told it.
SFileStamp FileStampOf(const struct stat& st);

// Owns a descriptor and closes it when it goes; -1 holds none.
struct FdCloser {
    int fd = -1;
    FdCloser() = default;
    explicit FdCloser(int descriptor) : fd(descriptor) {}
    ~FdCloser();
    // Gives the descriptor up without closing it.
    int Release()
    {
        const int given = fd;
        fd = -1;
        return given;
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
};

// Writes all len bytes, going on after short writes and EINTR; false on an
// error.
bool WriteAllToFd(int fd, const void* data, std::size_t len);

// The file a save of `target` replaces: the target itself, or the file its
// chain of symbolic links finally names (which need not exist). Empty when
// the chain loops or is longer than 40 links, a link cannot be read, or a
// link may not be followed (see above).
std::string ResolveSaveTarget(const std::string& target);

// The start of the name of every temporary file a save of the file at
// `path` makes (only the last component of path counts):
// ".ostrane-<16 hex digits>-". For a link, pass ResolveSaveTarget's result.
std::string SaveTempPrefix(const std::string& path);

// Ignores SIGXFSZ for the whole process, so that exceeding the file-size
// limit (ulimit -f) fails the write (EFBIG) instead of killing the program.
// Called at start-up.
void IgnoreFileSizeSignal();
