#include "document/ConfigBackup.h"
#include "foundation/XmlNode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <system_error>

#include "platform/GlobalReset.h"

namespace fs = std::filesystem;

namespace {

// The files that failed to load and have not been kept since, by Key.
std::set<std::string> g_unreadable;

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

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool WriteAllTo(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Copies the bytes of in to out; false on any read or write failure.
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
        if (!WriteAllTo(out, buffer, static_cast<std::size_t>(n)))
            return false;
    }
}

enum class ECopy { Kept, Gone, Failed };

// The file at from copied to to: a temporary file beside to (short name),
// synced and renamed over it, then the folder synced.
ECopy CopyThroughTemporary(const std::string& from, const std::string& to)
{
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return (errno == ENOENT || errno == ENOTDIR) ? ECopy::Gone : ECopy::Failed;
    struct stat st;
    if (::fstat(in, &st) != 0) {
        ::close(in);
        return ECopy::Failed;
    }
    if (!S_ISREG(st.st_mode)) {
        // No file to lose: a save cannot replace what is there now.
        ::close(in);
        return ECopy::Gone;
    }
    const std::string folder = FolderOf(to);
    std::string temp = (folder == "/" ? std::string() : folder) + "/.ost-bak-XXXXXX";
    const int out = ::mkostemp(temp.data(), O_CLOEXEC);
    if (out < 0) {
        ::close(in);
        return ECopy::Failed;
    }
    bool ok = CopyBytes(in, out);
    ::close(in);
    ok = ok && ::fchmod(out, st.st_mode & 07777) == 0;
    ok = ok && ::fsync(out) == 0;
    ok = (::close(out) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), to.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return ECopy::Failed;
    }
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return ECopy::Kept;
}

}  // namespace

void NoteConfigFileRead(const std::string& path, bool loaded)
{
    if (path.empty())
        return;
    if (loaded || !IsRegularFile(path))
        g_unreadable.erase(Key(path));
    else
        g_unreadable.insert(Key(path));
}

bool ConfigFileNeedsBackup(const std::string& path)
{
    return !path.empty() && g_unreadable.count(Key(path)) > 0;
}

std::string ConfigBackupPath(const std::string& path) { return path + ".bak"; }

bool KeepConfigFileBeforeSave(const std::string& path)
{
    if (!ConfigFileNeedsBackup(path))
        return true;
    if (CopyThroughTemporary(path, ConfigBackupPath(path)) == ECopy::Failed)
        return false;
    g_unreadable.erase(Key(path));
    return true;
}

std::string ConfigBackupNote(const std::string& path, const std::string& what)
{
    if (!ConfigFileNeedsBackup(path))
        return std::string();
    return "It will be kept as " + ConfigBackupPath(path) + " when the " + what + " are saved.";
}

std::string WithConfigBackupNote(const std::string& detail, const std::string& path, const std::string& what)
{
    const std::string note = ConfigBackupNote(path, what);
    if (note.empty())
        return detail;
    return detail.empty() ? note : detail + "\n" + note;
}

bool SaveConfigFile(const CXMLNode& root, const std::string& path)
{
    return KeepConfigFileBeforeSave(path) && root.SaveToFile(path);
}
