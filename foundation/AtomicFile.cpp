#include "foundation/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <exception>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "foundation/Messages.h"

namespace {

constexpr char kTempStart[] = ".ostrane-";
constexpr char kTempEnd[] = ".tmp";
constexpr int kRandomChars = 10;
constexpr int kMaxLinkHops = 40;
constexpr char kAccessAcl[] = "system.posix_acl_access";

std::string LastComponent(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The text of a symbolic link; empty when it cannot be read.
std::string ReadLink(const std::string& path, std::size_t sizeHint)
{
    std::vector<char> buf(std::max<std::size_t>(sizeHint, 255) + 1);
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
        if (n < 0)
            return std::string();
        if (static_cast<std::size_t>(n) < buf.size())
            return std::string(buf.data(), static_cast<std::size_t>(n));
        if (buf.size() > (std::size_t{1} << 20))
            return std::string();
        buf.resize(buf.size() * 2);
    }
}

// Whether a save may use a file or link of user `owner` in a folder (stat
// gave `folder`). In a sticky folder that everyone may write (as /tmp)
// anyone may plant a link or a file under a name another user is about to
// save; as the kernel does for the links it follows and the files it opens
// to create there, only those of the saving user or of the folder's owner
// are used.
bool MayUseInFolder(const struct stat& folder, uid_t owner)
{
    if ((folder.st_mode & (S_ISVTX | S_IWOTH)) != (S_ISVTX | S_IWOTH))
        return true;
    return owner == ::geteuid() || owner == folder.st_uid;
}

// Whether this thread may ignore the ownership of files (CAP_FOWNER in its
// effective set), as root normally may.
bool MayIgnoreOwnership()
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return ::geteuid() == 0;
    return (data[CAP_TO_INDEX(CAP_FOWNER)].effective & CAP_TO_MASK(CAP_FOWNER)) != 0;
}

// Whether the kernel lets this process replace (or remove) a file of user
// `owner` in a folder (stat gave `folder`). In any sticky folder, whoever
// may write it, only the file's owner, the folder's owner or a process that
// may ignore ownership may: the rename over anyone else's file fails
// (EPERM), after the temporary file was written.
bool KernelLetsReplace(const struct stat& folder, uid_t owner)
{
    if ((folder.st_mode & S_ISVTX) == 0)
        return true;
    const uid_t me = ::geteuid();
    return owner == me || folder.st_uid == me || MayIgnoreOwnership();
}

// Whether a save may follow the symbolic link `link` (lstat gave st).
bool MayFollowLink(const std::string& link, const struct stat& st)
{
    struct stat folder;
    return ::stat(FolderOf(link).c_str(), &folder) == 0 && MayUseInFolder(folder, st.st_uid);
}

// Follows the chain of symbolic links that starts at target: 0 with *path
// the file it finally names, or the error number that stops a save (ELOOP:
// a loop, more than kMaxLinkHops links or a link that cannot be read;
// EACCES: a link MayFollowLink refuses).
int ResolveLinks(const std::string& target, std::string* path)
{
    *path = target;
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st;
        if (::lstat(path->c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return 0;
        if (!MayFollowLink(*path, st))
            return EACCES;
        const std::string link = ReadLink(*path, static_cast<std::size_t>(std::max<off_t>(st.st_size, 0)));
        if (link.empty())
            return ELOOP;
        const auto slash = path->rfind('/');
        if (link.front() == '/' || slash == std::string::npos)
            *path = link;
        else
            *path = path->substr(0, slash + 1) + link;
    }
    return ELOOP;
}

std::string RandomChars()
{
    std::uint64_t v = 0;
    if (::getrandom(&v, sizeof v, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof v)) {
        static std::atomic<std::uint64_t> counter{0};
        v = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
            (static_cast<std::uint64_t>(::getpid()) << 32) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
    }
    static constexpr char kAlphabet[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string s(kRandomChars, '0');
    for (char& c : s) {
        c = kAlphabet[v % 36];
        v /= 36;
    }
    return s;
}

// Removes the temporary file `name` when no live save holds it: its lock can
// be taken and the name still stands for the file that was locked.
void RemoveIfLeftOver(int dirFd, const std::string& name)
{
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::openat(dirFd, name.c_str(), O_RDONLY | kFlags);
    if (fd < 0 && errno == EACCES)
        fd = ::openat(dirFd, name.c_str(), O_WRONLY | kFlags);
    if (fd < 0)
        return;
    FdCloser closer(fd);
    struct stat locked;
    struct stat named;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &locked) == 0 && S_ISREG(locked.st_mode) &&
        locked.st_nlink > 0 && ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == locked.st_dev && named.st_ino == locked.st_ino)
        ::unlinkat(dirFd, name.c_str(), 0);
}

// Closes a folder listing when it goes.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Removes the temporary files that saves of the same target left behind.
void RemoveLeftOvers(int dirFd, const std::string& prefix)
{
    FdCloser listFd(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (listFd.fd < 0)
        return;
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(listFd.fd));
    if (!dir)
        return;
    listFd.Release();  // the listing owns it now
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name.size() > prefix.size() + sizeof kTempEnd - 1 && name.starts_with(prefix) &&
            name.ends_with(kTempEnd))
            names.emplace_back(name);
    }
    for (const std::string& name : names)
        RemoveIfLeftOver(dirFd, name);
}

// Creates a new temporary file in the folder and locks it; -1 on failure.
// Only its owner, the saver, has any access to it (whatever the umask or the
// folder's default ACL would give): another process could keep a descriptor
// it opened now, which no later narrowing of the access takes back.
int CreateLockedTemp(int dirFd, const std::string& prefix, std::string* name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = prefix + RandomChars() + kTempEnd;
        FdCloser temp(::openat(dirFd, name->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (temp.fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        if (::flock(temp.fd, LOCK_EX | LOCK_NB) != 0) {
            // Another save's clean-up found the file between its creation
            // and the lock; it removes it.
            if (errno == EWOULDBLOCK || errno == EINTR)
                continue;
            return temp.Release();  // no locks on this file system
        }
        // Locked, but perhaps only after a clean-up had removed it.
        struct stat st;
        if (::fstat(temp.fd, &st) == 0 && st.st_nlink == 0)
            continue;
        return temp.Release();
    }
    errno = EEXIST;
    return -1;
}

// Where a save of a target goes: its folder, open, and the name in it.
struct SSaveSpot {
    std::string base;
    FdCloser dir;
    bool listable = false;  // the folder may be listed: clean-up and sync
};

// Opens the folder a save of target writes into; 0, or the error number
// that stops the save.
int OpenSaveSpot(const std::string& target, SSaveSpot* spot)
{
    std::string path;
    if (const int err = ResolveLinks(target, &path))
        return err;
    spot->base = LastComponent(path);
    if (spot->base.empty() || spot->base == "." || spot->base == "..")
        return EISDIR;
    const std::string folder = FolderOf(path);
    // A folder that may be written but not listed is still saved into,
    // without the clean-up and the folder sync.
    spot->dir.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    spot->listable = spot->dir.fd >= 0;
    if (spot->dir.fd < 0 && errno == EACCES)
        spot->dir.fd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    return spot->dir.fd >= 0 ? 0 : errno;
}

// Whether the file now under the save's name may be replaced: 0 when there
// is none or it may, else the error number that stops the save. *old
// receives what stands there (st_nlink 0 when nothing does).
int ReplaceBlockedError(const SSaveSpot& spot, struct stat* old)
{
    // No link under the name: ResolveLinks followed every one, so one that
    // is there now was put there since, and is no regular file.
    if (::fstatat(spot.dir.fd, spot.base.c_str(), old, AT_SYMLINK_NOFOLLOW) != 0) {
        old->st_nlink = 0;
        return errno == ENOENT ? 0 : errno;
    }
    if (S_ISDIR(old->st_mode))
        return EISDIR;
    // A device, a pipe or a socket under the name is not put aside for a
    // file (a save as /dev/null must not replace the device).
    if (!S_ISREG(old->st_mode))
        return EPERM;
    // Another user's file planted in a shared folder does not receive what
    // this user saves.
    struct stat folder;
    if (::fstat(spot.dir.fd, &folder) != 0)
        return errno;
    if (!MayUseInFolder(folder, old->st_uid))
        return EACCES;
    // What the kernel will refuse is refused before anything is written; it
    // looks at the folder's access first.
    if (!KernelLetsReplace(folder, old->st_uid))
        return ::faccessat(spot.dir.fd, ".", W_OK | X_OK, AT_EACCESS) != 0 ? errno : EPERM;
    // The rename needs only the folder: a file its user may not write is
    // refused here. Root may write every file, so a file that no one may
    // write is refused to root as well.
    if (::faccessat(spot.dir.fd, spot.base.c_str(), W_OK, AT_EACCESS) != 0)
        return errno;
    return (old->st_mode & 0222) == 0 ? EACCES : 0;
}

// Reads what the kernel hands out whole (an extended attribute's value, the
// list of their names) into *out: read(buffer, size) is asked for the size
// first (buffer null, size 0), then for the bytes, again while they grow in
// between. 0, or the error number.
template <class Read>
int ReadWhole(std::string* out, Read read)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0)
            return errno;
        out->resize(static_cast<std::size_t>(size));
        if (size == 0)
            return 0;
        const ssize_t n = read(out->data(), out->size());
        if (n >= 0) {
            out->resize(static_cast<std::size_t>(n));
            return 0;
        }
        if (errno != ERANGE)  // else it grew in between
            return errno;
    }
    return ERANGE;
}

// The value of the extended attribute `name` of the open file fd; 0, or the
// error number (ENODATA: the file has none of that name).
int AttributeOf(int fd, const char* name, std::string* value)
{
    return ReadWhole(value, [fd, name](char* buffer, std::size_t size) { return ::fgetxattr(fd, name, buffer, size); });
}

// The names of the extended attributes of the open file fd that this user
// may see; empty when there are none or they cannot be listed.
std::vector<std::string> AttributeNames(int fd)
{
    std::vector<std::string> names;
    std::string list;
    if (ReadWhole(&list, [fd](char* buffer, std::size_t size) { return ::flistxattr(fd, buffer, size); }) != 0)
        return names;
    for (std::size_t at = 0; at < list.size();) {
        const std::size_t end = std::min(list.find('\0', at), list.size());
        if (end > at)
            names.emplace_back(list, at, end - at);
        at = end + 1;
    }
    return names;
}

// Copies the extended attributes of the file `from` onto the new file `to`,
// as far as the file system and this user's rights allow, except the access
// ACL (KeepAccess sets that) and what the kernel keeps by itself (the
// integrity checks' hashes and signatures).
void CopyAttributes(int from, int to)
{
    static constexpr std::string_view kNotCopied[] = {kAccessAcl, "system.posix_acl_default", "security.evm",
                                                      "security.ima"};
    std::string value;
    for (const std::string& name : AttributeNames(from)) {
        if (std::find(std::begin(kNotCopied), std::end(kNotCopied), name) != std::end(kNotCopied))
            continue;
        if (AttributeOf(from, name.c_str(), &value) == 0)
            (void)::fsetxattr(to, name.c_str(), value.data(), value.size(), 0);
    }
}

// An access ACL as the kernel stores it in kAccessAcl: a version word (2),
// then 8-byte entries of a tag, the permission bits (rwx = 7) and an id;
// 4, 2, 2 and 4 bytes, little-endian. The kernel takes the entries sorted
// by tag, and those of one tag by id.
enum EAclTag : unsigned {
    kAclUserObj = 0x01,
    kAclUser = 0x02,
    kAclGroupObj = 0x04,
    kAclGroup = 0x08,
    kAclMask = 0x10,
    kAclOther = 0x20,
};
struct SAclEntry {
    unsigned tag = 0;
    unsigned bits = 0;
    std::uint32_t id = 0xFFFFFFFFu;  // a user's or group's, for kAclUser and kAclGroup
};
using Acl = std::vector<SAclEntry>;

std::uint32_t LittleEndian(const std::string& value, std::size_t at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(value[at + static_cast<std::size_t>(i)]);
    return v;
}

// The entries of an ACL attribute value; false when the value is none.
bool ParseAcl(const std::string& value, Acl* acl)
{
    acl->clear();
    if (value.size() < 4 || (value.size() - 4) % 8 != 0 || LittleEndian(value, 0, 4) != 2)
        return false;
    for (std::size_t at = 4; at < value.size(); at += 8)
        acl->push_back({LittleEndian(value, at, 2), LittleEndian(value, at + 2, 2) & 07u, LittleEndian(value, at + 4, 4)});
    return true;
}

// The attribute value of an ACL, its entries sorted as the kernel wants them.
std::string AclValue(Acl acl)
{
    std::sort(acl.begin(), acl.end(),
              [](const SAclEntry& a, const SAclEntry& b) { return a.tag != b.tag ? a.tag < b.tag : a.id < b.id; });
    std::string value;
    auto put = [&value](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            value.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    put(2, 4);
    for (const SAclEntry& e : acl) {
        put(e.tag, 2);
        put(e.bits, 2);
        put(e.id, 4);
    }
    return value;
}

// The permission bits of the entry with that tag; 0 when there is none.
unsigned AclBits(const Acl& acl, EAclTag tag)
{
    for (const SAclEntry& e : acl)
        if (e.tag == tag)
            return e.bits;
    return 0;
}

void SetAclBits(Acl* acl, EAclTag tag, unsigned bits)
{
    for (SAclEntry& e : *acl)
        if (e.tag == tag)
            e.bits = bits & 07u;
}

bool InGroupClass(const SAclEntry& e)
{
    return e.tag == kAclUser || e.tag == kAclGroupObj || e.tag == kAclGroup;
}

bool HasMask(const Acl& acl)
{
    return std::any_of(acl.begin(), acl.end(), [](const SAclEntry& e) { return e.tag == kAclMask; });
}

// What the mask lets through (everything when there is none).
unsigned MaskBits(const Acl& acl)
{
    return HasMask(acl) ? AclBits(acl, kAclMask) : 07u;
}

// What the members of group `gid` had through the owning group's entry of
// an ACL and a named entry of theirs, as the mask let it through.
unsigned OwningGroupAccess(const Acl& acl, std::uint32_t gid)
{
    unsigned bits = AclBits(acl, kAclGroupObj);
    for (const SAclEntry& e : acl)
        if (e.tag == kAclGroup && e.id == gid)
            bits |= e.bits;
    return bits & MaskBits(acl);
}

// What every named group of an ACL has, as the mask lets it through (all
// when there is none).
unsigned CommonNamedGroupAccess(const Acl& acl)
{
    unsigned bits = 07u;
    for (const SAclEntry& e : acl)
        if (e.tag == kAclGroup)
            bits &= e.bits;
    return bits & MaskBits(acl);
}

bool HasNamedGroups(const Acl& acl)
{
    return std::any_of(acl.begin(), acl.end(), [](const SAclEntry& e) { return e.tag == kAclGroup; });
}

// Gives a user or a group (tag kAclUser or kAclGroup) `id` an entry of its
// own with `bits`. The mask grows to let those bits through; every other
// entry it limits is cut to what the old mask let through, so that no one
// else gains by it.
void GrantEntry(Acl* acl, EAclTag tag, std::uint32_t id, unsigned bits)
{
    const bool hasMask = HasMask(*acl);
    const unsigned oldMask = MaskBits(*acl);
    std::erase_if(*acl, [tag, id](const SAclEntry& e) { return e.tag == tag && e.id == id; });
    for (SAclEntry& e : *acl)
        if (InGroupClass(e))
            e.bits &= oldMask;
    acl->push_back({tag, bits & 07u, id});
    unsigned newMask = 0;
    for (const SAclEntry& e : *acl)
        if (InGroupClass(e))
            newMask |= e.bits;
    if (hasMask)
        SetAclBits(acl, kAclMask, newMask);
    else
        acl->push_back({kAclMask, newMask});
}

// Sets the mode of the new file fd. Where modes cannot be changed, one that
// grants no more will do. 0, or the error number that stops the save.
int SetMode(int fd, mode_t mode)
{
    if (::fchmod(fd, mode) == 0)
        return 0;
    const int err = errno;
    struct stat now;
    if (::fstat(fd, &now) != 0 || (now.st_mode & 0777 & ~mode) != 0)
        return err;
    return 0;
}

// Removes the access ACL the new file fd inherited from the folder's default
// ACL; 0, or the error number that stops the save.
int RemoveInheritedAcl(int fd)
{
    std::string inherited;
    if (AttributeOf(fd, kAccessAcl, &inherited) == 0 && ::fremovexattr(fd, kAccessAcl) != 0)
        return errno;
    return 0;
}

// What this user may do with the file the save replaces, as the bits of one
// class (r = 4, w = 2, x = 1), the ACL taken into account.
unsigned SaverAccess(const SSaveSpot& spot)
{
    unsigned bits = 0;
    for (const auto& [what, bit] : {std::pair{R_OK, 4u}, std::pair{W_OK, 2u}, std::pair{X_OK, 1u}})
        if (::faccessat(spot.dir.fd, spot.base.c_str(), what, AT_EACCESS) == 0)
            bits |= bit;
    return bits;
}

// Opens the file a save replaces to read its attributes: for reading, or,
// when its user may only write it, for writing (nothing is written). -1
// when it cannot be opened or is no longer the file `old`.
int OpenReplaced(const SSaveSpot& spot, const struct stat& old)
{
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::openat(spot.dir.fd, spot.base.c_str(), O_RDONLY | kFlags);
    if (fd < 0 && errno == EACCES)
        fd = ::openat(spot.dir.fd, spot.base.c_str(), O_WRONLY | kFlags);
    struct stat st;
    if (fd >= 0 && (::fstat(fd, &st) != 0 || st.st_dev != old.st_dev || st.st_ino != old.st_ino)) {
        ::close(fd);
        fd = -1;
    }
    return fd;
}

// Gives the new file fd what the file `old` it replaces had: owner, group,
// mode, extended attributes and access ACL, as far as the system lets this
// user give them, and never more access for anyone than the old file gave:
// - A user who may not give the file away gets it as their own; their owner
//   class then holds exactly what they could do with the old file (through
//   its group, other class or ACL), so that they are not locked out and gain
//   nothing. The old owner keeps what its owner class gave it through an ACL
//   entry of its own (root needs none: it may read and write any file);
//   where the file system takes no ACL, the save fails (EPERM) rather than
//   lock the owner out of their file. Set-id bits go with an owner or group
//   that is not kept.
// - A group that cannot be kept (the saver is no member of it) is replaced
//   by theirs. The old group keeps what its members had through an ACL entry
//   of its own, unless falling to the other class gives them just that;
//   where the file system takes no ACL, the save fails (EPERM) rather than
//   change their access. The new owning group gets only what its members
//   had whichever other group they were in: no more than everyone else, the
//   old group and every named group had.
// - Where the ACL cannot be set otherwise, the mode's group bits (the ACL's
//   mask while it has one) give the owning group only what its own entry
//   gave it; an ACL the new file inherited from the folder's default ACL
//   goes.
// 0, or the error number that stops the save.
int KeepAccess(int fd, const SSaveSpot& spot, const struct stat& old)
{
    struct stat now;
    if (::fstat(fd, &now) != 0)
        return errno;
    if ((now.st_uid != old.st_uid || now.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)::fchown(fd, static_cast<uid_t>(-1), old.st_gid);  // the group at least
    if (::fstat(fd, &now) != 0)
        return errno;
    const bool ownerKept = now.st_uid == old.st_uid;
    const bool groupKept = now.st_gid == old.st_gid;

    // The old file's attributes; aclKnown false when it cannot be told
    // whether it has an ACL.
    Acl acl;
    bool aclKnown = false;
    if (const FdCloser replaced(OpenReplaced(spot, old)); replaced.fd >= 0) {
        std::string value;
        const int err = AttributeOf(replaced.fd, kAccessAcl, &value);
        aclKnown = err == 0 ? ParseAcl(value, &acl) : (err == ENODATA || err == EOPNOTSUPP);
        if (!aclKnown)
            acl.clear();
        CopyAttributes(replaced.fd, fd);
    }
    if (const int err = RemoveInheritedAcl(fd))
        return err;

    mode_t mode = old.st_mode & 07777;
    unsigned owner = (mode >> 6) & 07;
    unsigned group = (mode >> 3) & 07;  // the ACL's mask when there is one
    const unsigned other = mode & 07;
    // What the old group's members had (nothing is assumed of an ACL that
    // could not be read).
    const unsigned oldGroup = !aclKnown ? 0 : acl.empty() ? group : OwningGroupAccess(acl, old.st_gid);
    if (!ownerKept) {
        owner = SaverAccess(spot);
        mode &= ~static_cast<mode_t>(S_ISUID);
        SetAclBits(&acl, kAclUserObj, owner);
    }
    if (!groupKept) {
        mode &= ~static_cast<mode_t>(S_ISGID);
        SetAclBits(&acl, kAclGroupObj, other & oldGroup & CommonNamedGroupAccess(acl));
    }
    if (!aclKnown)
        group = 0;
    else if (!acl.empty())
        group &= AclBits(acl, kAclGroupObj);
    else if (!groupKept)
        group &= other;
    const unsigned oldOwner = (old.st_mode >> 6) & 07;
    const bool ownerEntry = !ownerKept && old.st_uid != 0 && oldOwner != 0;
    // Without an entry the old group's members would have what everyone
    // else has, or what a named group they are in has.
    const bool groupEntryNeeded = !groupKept && oldGroup != other;
    const bool groupEntry = groupEntryNeeded || (!groupKept && HasNamedGroups(acl));
    if (ownerEntry || groupEntry) {
        if (acl.empty())
            acl = {{kAclUserObj, owner}, {kAclGroupObj, group}, {kAclOther, other}};
        if (ownerEntry)
            GrantEntry(&acl, kAclUser, old.st_uid, oldOwner);
        if (groupEntry)
            GrantEntry(&acl, kAclGroup, old.st_gid, oldGroup);
    }
    mode = (mode & ~static_cast<mode_t>(0777)) | (owner << 6) | (group << 3) | other;
    if (const int err = SetMode(fd, mode))
        return err;
    // Setting the ACL sets the mode's group bits to its mask again.
    if (!acl.empty()) {
        const std::string value = AclValue(acl);
        if (::fsetxattr(fd, kAccessAcl, value.data(), value.size(), 0) != 0 && (ownerEntry || groupEntryNeeded))
            return EPERM;  // as the owner or the group could not be kept
    }
    return 0;
}

// Gives the new file fd, made with access for its owner only, the access a
// plain create of a file (mode 0666) in the save's folder gives: the
// umask's, or the folder's default ACL's. The kernel tells it: an empty
// probe file is made there the same way and removed at once. (The umask
// cannot be read without setting it, for every thread of the process at
// once.) The probe never grants more than the saved file will, and holds
// nothing; one that a killed save left is a leftover like its temporary
// file. 0, or the error number that stops the save.
int TakeCreateAccess(int fd, const SSaveSpot& spot, const std::string& prefix)
{
    FdCloser probe;
    std::string name;
    for (int attempt = 0; probe.fd < 0; ++attempt) {
        if (attempt == 100)
            return EEXIST;
        name = prefix + RandomChars() + kTempEnd;
        probe.fd = ::openat(spot.dir.fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (probe.fd < 0 && errno != EEXIST)
            return errno;
    }
    struct stat made;
    if (::fstat(probe.fd, &made) != 0)
        return errno;
    // Only while the name still stands for the probe: another save's
    // clean-up may have removed it meanwhile.
    struct stat named;
    if (::fstatat(spot.dir.fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == made.st_dev &&
        named.st_ino == made.st_ino)
        ::unlinkat(spot.dir.fd, name.c_str(), 0);

    std::string acl;
    if (const int err = AttributeOf(probe.fd, kAccessAcl, &acl); err == 0)
        (void)::fsetxattr(fd, kAccessAcl, acl.data(), acl.size(), 0);  // else the inherited one, masked by the mode
    else if (err != ENODATA && err != EOPNOTSUPP)
        return err;
    else if (const int removeErr = RemoveInheritedAcl(fd))
        return removeErr;
    return SetMode(fd, made.st_mode & 07777);
}

// The save; 0 or the error number that made it fail.
int Save(const std::string& target, const FileContentWriter& write)
{
    SSaveSpot spot;
    if (const int err = OpenSaveSpot(target, &spot))
        return err;
    struct stat old;
    if (const int err = ReplaceBlockedError(spot, &old))
        return err;

    const std::string prefix = SaveTempPrefix(spot.base);
    if (spot.listable)
        RemoveLeftOvers(spot.dir.fd, prefix);

    std::string tempName;
    FdCloser temp(CreateLockedTemp(spot.dir.fd, prefix, &tempName));
    if (temp.fd < 0)
        return errno;
    int err = 0;
    try {
        // A regular file when there is one: ReplaceBlockedError refused
        // anything else.
        err = old.st_nlink > 0 ? KeepAccess(temp.fd, spot, old) : TakeCreateAccess(temp.fd, spot, prefix);
        errno = 0;
        if (err == 0 && !write(temp.fd))
            err = errno != 0 ? errno : EIO;
    } catch (const std::bad_alloc&) {
        err = ENOMEM;
    } catch (...) {
        err = EIO;
    }
    if (err == 0 && ::fsync(temp.fd) != 0)
        err = errno;
    if (err == 0 && ::renameat(spot.dir.fd, tempName.c_str(), spot.dir.fd, spot.base.c_str()) != 0)
        err = errno;
    if (err != 0)
        ::unlinkat(spot.dir.fd, tempName.c_str(), 0);
    // The lock goes with the descriptor, after the temporary name has gone.
    ::close(temp.Release());
    // The new name is durable only once the folder is synced. A file system
    // that cannot sync folders says EINVAL.
    if (err == 0 && spot.listable && ::fsync(spot.dir.fd) != 0 && errno != EINVAL)
        err = errno;
    return err;
}

int SaveBlockedError(const std::string& target)
{
    SSaveSpot spot;
    if (const int err = OpenSaveSpot(target, &spot))
        return err;
    if (::faccessat(spot.dir.fd, ".", W_OK | X_OK, AT_EACCESS) != 0)
        return errno;
    struct stat old;
    return ReplaceBlockedError(spot, &old);
}

// The error number for an exception caught on the way.
int ErrorOfException(const std::exception_ptr& e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    } catch (...) {
        return EIO;
    }
}

} // namespace

bool SaveFileAtomically(const std::string& target, const FileContentWriter& write, std::string* reason)
{
    int err = target.empty() ? ENOENT : EINVAL;
    if (!target.empty() && write) {
        try {
            err = Save(target, write);
        } catch (...) {
            err = ErrorOfException(std::current_exception());
        }
    }
    if (err != 0 && reason)
        *reason = SystemErrorText(err);
    return err == 0;
}

std::string SaveBlockedReason(const std::string& target)
{
    int err = 0;
    try {
        err = SaveBlockedError(target);
    } catch (...) {
        err = ErrorOfException(std::current_exception());
    }
    return err == 0 ? std::string() : SystemErrorText(err);
}

void RemoveSaveLeftOvers(const std::string& target)
{
    try {
        SSaveSpot spot;
        if (OpenSaveSpot(target, &spot) == 0 && spot.listable)
            RemoveLeftOvers(spot.dir.fd, SaveTempPrefix(spot.base));
    } catch (...) {
        // They stay for the next save.
    }
}

FdCloser::~FdCloser()
{
    if (fd >= 0)
        ::close(fd);
}

SFileStamp FileStampOf(const struct stat& st)
{
    SFileStamp stamp;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.mtimeSec = st.st_mtim.tv_sec;
    stamp.mtimeNsec = st.st_mtim.tv_nsec;
    return stamp;
}

bool WriteAllToFd(int fd, const void* data, std::size_t len)
{
    const char* p = static_cast<const char*>(data);
    while (len > 0) {
        const ssize_t w = ::write(fd, p, std::min<std::size_t>(len, std::size_t{1} << 30));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (w == 0) {
            errno = EIO;
            return false;
        }
        p += w;
        len -= static_cast<std::size_t>(w);
    }
    return true;
}

std::string ResolveSaveTarget(const std::string& target)
{
    std::string path;
    return ResolveLinks(target, &path) == 0 ? path : std::string();
}

std::string SaveTempPrefix(const std::string& path)
{
    // FNV-1a of the file's name.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const unsigned char c : LastComponent(path)) {
        h ^= c;
        h *= 0x100000001b3ull;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s(kTempStart);
    for (int shift = 60; shift >= 0; shift -= 4)
        s += kHex[(h >> shift) & 0xF];
    s += '-';
    return s;
}

void IgnoreFileSizeSignal()
{
    struct sigaction sa = {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGXFSZ, &sa, nullptr);
}
