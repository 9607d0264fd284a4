// Files of CXMLNode: saving a tree with its declaration line (through
// SaveFileAtomically), and loading a file into a tree.
#include "foundation/XmlNode.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unistd.h>

#include "foundation/AtomicFile.h"
#include "foundation/Messages.h"
#include "foundation/XmlInternal.h"

using xmldetail::kBlanks;

namespace {

// Streams into a file through one buffer; large pieces (element texts) are
// written straight from the tree. The first failing write sticks.
struct FileSink {
    static constexpr std::size_t kCapacity = std::size_t{1} << 20;
    int fd;
    bool failed = false;
    int error = 0;  // errno of the failed write
    std::unique_ptr<char[]> buf{new char[kCapacity]};
    std::size_t fill = 0;

    void Write(const char* p, std::size_t len)
    {
        failed = !WriteAllToFd(fd, p, len);
        error = failed ? errno : 0;
    }
    void Flush()
    {
        if (fill > 0 && !failed)
            Write(buf.get(), fill);
        fill = 0;
    }
    void Put(const char* p, std::size_t len)
    {
        if (failed)
            return;
        if (fill + len > kCapacity) {
            Flush();
            if (len >= kCapacity) {
                Write(p, len);
                return;
            }
        }
        std::memcpy(buf.get() + fill, p, len);
        fill += len;
    }
    void Put(const std::string& s) { Put(s.data(), s.size()); }
    void Put(char c) { Put(&c, 1); }
    void Blanks(int count)
    {
        while (count > 0) {
            const int k = std::min<int>(count, sizeof kBlanks - 1);
            Put(kBlanks, static_cast<std::size_t>(k));
            count -= k;
        }
    }
    void EndLine() { Put("\r\n", 2); }
};

constexpr char kDeclaration[] = "<?xml version=\"1.0\"?>";

#if !defined(__SSE2__)
// 0x80 in every byte of v that is zero, 0 in the others (exact, no carries).
inline std::uint64_t ZeroBytes(std::uint64_t v)
{
    constexpr std::uint64_t m = 0x7F7F7F7F7F7F7F7Full;
    return ~(((v & m) + m) | v | m);
}
#endif

// Counts the line breaks that are not part of a CR LF pair (a lone CR, a
// lone LF), fed piece by piece as the file is read, so that each piece is
// counted while it is still in the cache. Many bytes at a time, without a
// branch per line: most files use CR LF throughout and hold a line break
// every few dozen bytes.
struct LoneBreakCounter {
    std::size_t lone = 0;
    bool prevCr = false;

    void Feed(const char* b, std::size_t n)
    {
        std::size_t i = 0;
#if defined(__SSE2__)
        // 16 bytes at a time: a byte is a lone break when "it is LF" differs
        // from "the byte before it is CR". Per-byte counts add up in 8 bits
        // and are summed into `lone` before they can overflow.
        if (n >= 17) {
            if (prevCr != (b[0] == '\n'))
                ++lone;
            i = 1;
            const __m128i cr = _mm_set1_epi8('\r');
            const __m128i lf = _mm_set1_epi8('\n');
            while (i + 16 <= n) {
                __m128i acc = _mm_setzero_si128();
                for (int k = 0; k < 255 && i + 16 <= n; ++k, i += 16) {
                    const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
                    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i - 1));
                    const __m128i lone16 = _mm_xor_si128(_mm_cmpeq_epi8(cur, lf), _mm_cmpeq_epi8(before, cr));
                    acc = _mm_sub_epi8(acc, lone16);  // 0xFF is -1: adds 1
                }
                const __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
                lone += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                        static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
            }
            prevCr = b[i - 1] == '\r';
        }
#else
        constexpr std::uint64_t kCR = 0x0D0D0D0D0D0D0D0Dull;
        constexpr std::uint64_t kLF = 0x0A0A0A0A0A0A0A0Aull;
        std::uint64_t carry = prevCr ? 0x80 : 0;  // the byte before the word is CR
        for (; i + 8 <= n; i += 8) {
            std::uint64_t w;
            std::memcpy(&w, b + i, 8);
            const std::uint64_t crs = ZeroBytes(w ^ kCR);
            const std::uint64_t lfs = ZeroBytes(w ^ kLF);
            // A CR must be followed by LF and an LF preceded by CR (little
            // endian: the following byte is the next higher one). Each marked
            // byte holds 0x80: sum the bytes' top bits.
            const std::uint64_t marks = (lfs ^ ((crs << 8) | carry)) >> 7;
            lone += static_cast<std::size_t>((marks * 0x0101010101010101ull) >> 56);
            carry = crs >> 56;
        }
        prevCr = carry != 0;
#endif
        for (; i < n; ++i) {
            lone += prevCr != (b[i] == '\n');
            prevCr = b[i] == '\r';
        }
    }
    std::size_t Total() const { return lone + prevCr; }
};

// A file's bytes, read without first filling the buffer with zeros.
struct RawText {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::size_t capacity = 0;

    void Reserve(std::size_t cap)
    {
        std::unique_ptr<char[]> bigger(new char[cap]);
        if (size > 0)
            std::memcpy(bigger.get(), data.get(), size);
        data = std::move(bigger);
        capacity = cap;
    }
};

// Reads the whole file (of about `size` bytes) in pieces, counting its lone
// line breaks and noting whether it holds a NUL byte on the way (each piece
// while it is still in the cache); false on a read error.
bool ReadAll(int fd, off_t size, RawText& t, LoneBreakCounter& breaks, bool& nul)
{
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    const std::size_t expected = size > 0 ? static_cast<std::size_t>(size) : 0;
    // Room for the file, the CR LF that may end it, and one byte to see EOF.
    t.Reserve(expected + 3);
    for (;;) {
        if (t.size + 2 >= t.capacity)
            t.Reserve(t.capacity * 2);
        char* at = t.data.get() + t.size;
        const ssize_t r = ::read(fd, at, std::min(kPiece, t.capacity - 2 - t.size));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (r == 0)
            return true;
        breaks.Feed(at, static_cast<std::size_t>(r));
        nul = nul || std::memchr(at, '\0', static_cast<std::size_t>(r)) != nullptr;
        t.size += static_cast<std::size_t>(r);
    }
}

// Brings every line end to CR LF (CR LF, a lone CR and a lone LF each end a
// line) and ends the last line with CR LF, as reading the file line by line
// and joining the lines with CR LF would. One pass; in place when the text
// already uses CR LF throughout.
void NormalizeLineEnds(RawText& t, std::size_t extra)
{
    const char* b = t.data.get();
    const std::size_t n = t.size;
    if (extra == 0) {
        if (n > 0 && b[n - 1] != '\n') {  // capacity keeps room for these two
            t.data[n] = '\r';
            t.data[n + 1] = '\n';
            t.size += 2;
        }
        return;
    }
    RawText out;
    out.Reserve(n + extra + 2);
    char* o = out.data.get();
    std::size_t i = 0;
    while (i < n) {
        const char* brk = b + i;
        const char* end = b + n;
        while (brk < end && *brk != '\r' && *brk != '\n')
            ++brk;
        const auto j = static_cast<std::size_t>(brk - b);
        std::memcpy(o, b + i, j - i);
        o += j - i;
        *o++ = '\r';
        *o++ = '\n';
        if (j == n)
            break;
        i = (b[j] == '\r' && j + 1 < n && b[j + 1] == '\n') ? j + 2 : j + 1;
    }
    out.size = static_cast<std::size_t>(o - out.data.get());
    t = std::move(out);
}

// The first NUL byte of the text (with its line ends brought to CR LF)
// into found: its line, and the line around it - no more of a long line
// than the excerpt may show, and a byte more on either side, so that a cut
// still shows.
void NoteFirstNul(const char* s, std::size_t n, SXmlFileRead& found)
{
    const auto* nul = static_cast<const char*>(std::memchr(s, '\0', n));
    if (!nul)
        return;
    found.nulLine = xmldetail::LineOfPosition(s, nul - s + 1);
    constexpr std::ptrdiff_t kReach = 4 * (static_cast<std::ptrdiff_t>(kXmlNulExcerptChars) + 1) + 1;
    const char* const low = nul - s > kReach ? nul - kReach : s;
    const char* begin = nul;
    while (begin > low && begin[-1] != '\n')
        --begin;
    if (begin == s || begin[-1] == '\n') {  // the line's indentation is left out
        while (begin < nul && (*begin == ' ' || *begin == '\t'))
            ++begin;
    }
    const char* const high = s + n - nul > kReach ? nul + kReach : s + n;
    const char* end = nul;
    while (end < high && *end != '\r' && *end != '\n')
        ++end;
    found.nulExcerpt = ExcerptAround(std::string(begin, end), static_cast<std::size_t>(nul - begin),
                                     kXmlNulExcerptChars);
}

}  // namespace


bool CXMLNode::SaveToFile(const std::string& fileName, std::string* reason) const
{
    return SaveFileAtomically(
        fileName,
        [this](int fd) {
            FileSink sink{fd};
            sink.Put(kDeclaration, sizeof kDeclaration - 1);
            sink.EndLine();
            XmlPrinter<FileSink>::Element(sink, *this, 0, true);
            sink.Flush();
            errno = sink.error;
            return !sink.failed;
        },
        reason);
}

std::string MissingElementReason(const std::string& name) { return "The file holds no " + name + " element"; }

bool CXMLNode::LoadFromFile(const std::string& fileName, SXmlFileRead* read, const SXmlChildStream* stream)
{
    storing = false;
    SXmlFileRead unused;
    SXmlFileRead& found = read ? *read : unused;
    found = SXmlFileRead();
    auto fail = [&found](std::string reason) {
        found.reason = std::move(reason);
        return false;
    };
    struct stat st;
    if (::stat(fileName.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR || fail(SystemErrorText(errno));
    if (!S_ISREG(st.st_mode))
        return fail(S_ISDIR(st.st_mode) ? SystemErrorText(EISDIR) : "Not a regular file");
    // A file that is there but cannot be opened (its user may not read it,
    // no descriptor is left) failed to load as well: it is known by what
    // stat saw. Once it is open, by the open file's own stamp.
    found.stamped = true;
    found.stamp = FileStampOf(st);
    RawText content;
    {
        const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return fail(SystemErrorText(errno));
        if (::fstat(fd, &st) == 0)
            found.stamp = FileStampOf(st);
        int error = 0;
        try {
            LoneBreakCounter breaks;
            bool nul = false;
            if (ReadAll(fd, st.st_size, content, breaks, nul)) {
                NormalizeLineEnds(content, breaks.Total());
                if (nul)
                    NoteFirstNul(content.data.get(), content.size, found);
            } else {
                error = errno;
            }
        } catch (const std::bad_alloc&) {
            error = ENOMEM;
        }
        ::close(fd);
        if (error != 0)
            return fail(SystemErrorText(error));
    }
    const char* s = content.data.get();
    const auto n = static_cast<std::ptrdiff_t>(content.size);
    const std::ptrdiff_t pos = xmldetail::FindElementStartIn(std::string_view(s, content.size), name);
    if (pos == 0)
        return fail(MissingElementReason(name));
    // From here on the tree holds the file's text and leaves its long texts
    // in it, also when parsing fails part way. A node that holds a file's
    // text already (read twice) copies the texts of the second.
    const bool keep = !keptSource_;
    if (keep)
        keptSource_ = std::move(content.data);
    ParseTop(s, n, pos, keep, stream);
    return true;
}
