#include "document/ConfigBackup.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>

#include "data/DataSets.h"
#include "foundation/AtomicFile.h"
#include "foundation/Messages.h"
#include "platform/GlobalReset.h"

namespace fs = std::filesystem;

namespace {

// The files that failed to load and have not been kept since, by Key, with
// their stamps at the failed read.
std::map<std::string, SFileStamp> g_unreadable;

void ForgetAll() { g_unreadable.clear(); }
const bool g_registered = RegisterGlobalReset(&ForgetAll);

std::string Key(const std::string& path)
{
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    if (ec)
        return path;
    const fs::path resolved = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.string() : resolved.string();
}

// Copies the rest of in to out; false, with errno set, on a failure.
bool CopyBytes(int in, int out)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (!WriteAllToFd(out, buffer, static_cast<std::size_t>(n)))
            return false;
    }
}

// Why a file holding a NUL byte was not read whole: its line, shown.
std::string NulNote(const SXmlFileRead& read)
{
    return "A NUL byte on line " + std::to_string(read.nulLine) + ", shown as " + kNulShown + ": " + read.nulExcerpt;
}

// reason, with NulNote on a line of its own after it when the file holds a
// NUL byte (which may be what the reason is about).
std::string WithNulNote(const std::string& reason, const SXmlFileRead& read)
{
    if (read.nulLine == 0)
        return reason;
    return reason.empty() ? NulNote(read) : reason + "\n" + NulNote(read);
}

enum class ECopy { Kept, NotTheFile, Failed };

// The file at from copied to to, when it is still the version `stamp`
// names.
ECopy CopyIfUnchanged(const std::string& from, const SFileStamp& stamp, const std::string& to, std::string* reason)
{
    const FdCloser in{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
    if (in.fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return ECopy::NotTheFile;
        *reason = SystemErrorText(errno);
        return ECopy::Failed;
    }
    struct stat st;
    if (::fstat(in.fd, &st) != 0) {
        *reason = SystemErrorText(errno);
        return ECopy::Failed;
    }
    if (FileStampOf(st) != stamp)
        return ECopy::NotTheFile;
    // The copy is as private as the file; its owner may replace it.
    const mode_t mode = (st.st_mode & 0777) | S_IWUSR;
    const bool kept = SaveFileAtomically(
        to, [&](int out) { return CopyBytes(in.fd, out) && (::fchmod(out, mode) == 0); }, reason);
    return kept ? ECopy::Kept : ECopy::Failed;
}

}  // namespace

CConfigFileRead::CConfigFileRead(const std::string& path, std::string* error) : path_(path), error_(error)
{
    if (error_)
        error_->clear();
}

bool CConfigFileRead::Load(CXMLNode& root)
{
    if (root.LoadFromFile(path_, &read_))
        return true;
    if (error_)
        *error_ = WithNulNote(read_.reason, read_);
    NoteConfigFileRead(path_, read_, false);
    return false;
}

bool CConfigFileRead::Finish(const CXMLNode& root)
{
    // A NUL byte between elements ends the text there; one anywhere else
    // leaves the element or value it stands in unread.
    std::string why;
    if (root.NulStopLine() != 0)
        why = ReadNulNote(root.NulStopLine());
    else if (read_.nulLine != 0)
        why = NulNote(read_);
    const bool whole = why.empty();
    if (!whole && error_)
        *error_ = why;
    NoteConfigFileRead(path_, read_, whole);
    return whole;
}

bool CConfigFileRead::Failed(const std::string& what, const std::string& fallback)
{
    if (error_)
        *error_ = WithNulNote(what.empty() ? fallback : what, read_);
    NoteConfigFileRead(path_, read_, false);
    return false;
}

bool ExchangeConfigFile(bool save, CXMLNode& root, const std::string& path, std::string* error,
                        const std::function<void(CXMLNode&)>& xchg, const std::string& invalid)
{
    if (save) {
        if (error)
            error->clear();
        CXMLNode* version = root.AddChild("Version");
        version->SetAttr("Copyright", " ");
        version->SetAttr("Date", "01/04/2024");
        version->SetAttr("Ver", 1);
        version->SetAttr("Rev", 1);
        xchg(root);
        return SaveConfigFile(root, path, error);
    }
    CConfigFileRead read(path, error);
    try {
        if (!read.Load(root))
            return false;
        xchg(root);
    } catch (const std::exception& e) {
        // Malformed text (nothing read yet) or a value that cannot be
        // converted (what was read before it stays).
        return read.Failed(e.what(), invalid);
    }
    return read.Finish(root);
}

void NoteConfigFileRead(const std::string& path, const SXmlFileRead& read, bool loaded)
{
    if (path.empty())
        return;
    if (loaded || !read.stamped)
        g_unreadable.erase(Key(path));
    else
        g_unreadable[Key(path)] = read.stamp;
}

bool ConfigFileNeedsBackup(const std::string& path)
{
    return !path.empty() && g_unreadable.count(Key(path)) > 0;
}

std::string ConfigBackupPath(const std::string& path) { return path + ".bak"; }

bool KeepConfigFileBeforeSave(const std::string& path, std::string* reason)
{
    const auto marked = path.empty() ? g_unreadable.end() : g_unreadable.find(Key(path));
    if (marked == g_unreadable.end())
        return true;
    const std::string bak = ConfigBackupPath(path);
    std::string why;
    if (CopyIfUnchanged(path, marked->second, bak, &why) == ECopy::Failed) {
        if (reason)
            *reason = "It could not be read and cannot be kept as " + PathForMessage(bak) + ".\n" + why;
        return false;
    }
    g_unreadable.erase(marked);
    return true;
}

std::string ConfigBackupNote(const std::string& path, const std::string& what)
{
    if (!ConfigFileNeedsBackup(path))
        return std::string();
    const std::string bak = PathForMessage(ConfigBackupPath(path));
    std::string blocked = SaveBlockedReason(ConfigBackupPath(path));
    // A file its user may not read cannot be copied either.
    if (blocked.empty() && ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) != 0 && errno == EACCES)
        blocked = SystemErrorText(EACCES);
    if (!blocked.empty())
        return "It cannot be kept as " + bak + " (" + blocked + "), so the " + what + " will not be saved over it.";
    return "It will be kept as " + bak + " when the " + what + " are saved.";
}

std::string WithConfigBackupNote(const std::string& detail, const std::string& path, const std::string& what)
{
    const std::string note = ConfigBackupNote(path, what);
    if (note.empty())
        return detail;
    return detail.empty() ? note : detail + "\n" + note;
}

bool SaveConfigFile(const CXMLNode& root, const std::string& path, std::string* reason)
{
    // A copy's save removes them on its way; a marked file that is not
    // copied after all (changed or gone) leaves them to a later save.
    if (!ConfigFileNeedsBackup(path))
        RemoveSaveLeftOvers(ConfigBackupPath(path));
    return KeepConfigFileBeforeSave(path, reason) && root.SaveToFile(path, reason);
}
