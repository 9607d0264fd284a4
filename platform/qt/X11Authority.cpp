#include "platform/qt/X11Authority.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

// The steps the file is read in.
constexpr std::size_t kStep = 64 * 1024;

// A file descriptor closed at the end of its scope.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

// The file's bytes up to the limit; nothing when it is not a regular file,
// cannot be read or the reading was stopped.
std::optional<std::string> ReadSmallRegularFile(const std::string& path, const std::function<bool()>& stop)
{
    // Looked at before it is opened: opening a device may do something of
    // its own, and a FIFO's opener waits for a writer (unless it does not
    // wait at all, as here). Looked at again once open, as the path may
    // have changed meanwhile.
    struct stat before {};
    if (path.empty() || stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode))
        return std::nullopt;
    const Fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat opened {};
    if (fd.Get() < 0 || fstat(fd.Get(), &opened) != 0 || !S_ISREG(opened.st_mode))
        return std::nullopt;
    std::string bytes;
    while (bytes.size() < kX11AuthorityMaxBytes) {
        if (stop && stop())
            return std::nullopt;
        const std::size_t had = bytes.size();
        const std::size_t step = std::min(kStep, kX11AuthorityMaxBytes - had);
        bytes.resize(had + step);
        const ssize_t n = read(fd.Get(), bytes.data() + had, step);
        if (n < 0 && errno == EINTR) {
            bytes.resize(had);
            continue;
        }
        if (n < 0)
            return std::nullopt;
        bytes.resize(had + static_cast<std::size_t>(n));
        if (n == 0)
            break;
    }
    return bytes;
}

// Reads the fields of the file's entries in turn, big-endian as the file
// holds them; false at the end (a field cut short ends the file, as it does
// for libXau).
class Reader {
public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}

    bool Short(std::uint16_t& value)
    {
        if (rest_.size() < 2)
            return false;
        value = static_cast<std::uint16_t>(static_cast<unsigned char>(rest_[0]) << 8 |
                                           static_cast<unsigned char>(rest_[1]));
        rest_.remove_prefix(2);
        return true;
    }
    bool Counted(std::string_view& value)
    {
        std::uint16_t length = 0;
        if (!Short(length) || rest_.size() < length)
            return false;
        value = rest_.substr(0, length);
        rest_.remove_prefix(length);
        return true;
    }

private:
    std::string_view rest_;
};

} // namespace

std::string X11AuthorityFile()
{
    if (const char* file = std::getenv("XAUTHORITY"))
        return file;
    const char* home = std::getenv("HOME");
    if (!home)
        return {};
    // A home of one character ("/") takes no separator, as with libXau.
    const std::string folder = home;
    return folder + (folder.size() == 1 ? "" : "/") + ".Xauthority";
}

std::optional<X11Authorization> FindX11Authorization(const std::string& path, std::uint16_t family,
                                                     std::string_view address, std::string_view number,
                                                     std::string_view name, const std::function<bool()>& stop)
{
    // As libXau: a file this user may not read (by the real user's rights)
    // holds nothing for it.
    if (path.empty() || access(path.c_str(), R_OK) != 0)
        return std::nullopt;
    const std::optional<std::string> bytes = ReadSmallRegularFile(path, stop);
    if (!bytes)
        return std::nullopt;
    Reader entries(*bytes);
    for (;;) {
        std::uint16_t entryFamily = 0;
        std::string_view entryAddress, entryNumber, entryName, entryData;
        if (!entries.Short(entryFamily) || !entries.Counted(entryAddress) || !entries.Counted(entryNumber) ||
            !entries.Counted(entryName) || !entries.Counted(entryData))
            return std::nullopt;
        const bool host = family == kX11FamilyWild || entryFamily == kX11FamilyWild ||
                          (entryFamily == family && entryAddress == address);
        const bool display = number.empty() || entryNumber.empty() || entryNumber == number;
        if (host && display && entryName == name)
            return X11Authorization{std::string(entryName), std::string(entryData)};
    }
}
