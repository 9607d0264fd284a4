// The XML element tree: structure, typed attributes, the two printers, the
// parser and files (URL-style encoding: UrlCode.cpp).
#include "foundation/XmlNode.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <charconv>
#include <chrono>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <unistd.h>

#include "foundation/Exceptions.h"
#include "foundation/Messages.h"
#include "foundation/NumText.h"

// ---------------------------------------------------------------------------
// Structure
// ---------------------------------------------------------------------------

CXMLNode::CXMLNode() = default;
CXMLNode::CXMLNode(const std::string& name_) : name(name_) {}
CXMLNode::CXMLNode(const char* name_) : name(name_ ? name_ : "") {}

CXMLNode::~CXMLNode() { Clear(); }

void CXMLNode::Clear()
{
    // Release the child and attribute lists themselves, not only their items.
    std::vector<std::unique_ptr<CXMLNode>>().swap(children_);
    std::vector<std::pair<std::string, std::string>>().swap(attributes_);
    text.clear();
    storing = true;
    nulStop_ = 0;
}

CXMLNode* CXMLNode::AddChild(const std::string& childName)
{
    children_.push_back(std::make_unique<CXMLNode>(childName));
    CXMLNode* child = children_.back().get();
    child->storing = storing;
    return child;
}

CXMLNode* CXMLNode::GetChild(int index)
{
    if (index < 0 || index >= ChildCount())
        return nullptr;
    CXMLNode* child = children_[static_cast<std::size_t>(index)].get();
    child->storing = storing;
    return child;
}

CXMLNode* CXMLNode::FindChild(const std::string& childName, int start)
{
    if (children_.empty())
        return nullptr;
    searchName_ = childName;
    searchIndex_ = std::max(start, 0);
    for (;;) {
        if (searchIndex_ >= ChildCount())
            return nullptr;
        CXMLNode* child = GetChild(searchIndex_);
        if (searchName_.empty() || child->name == searchName_)
            return child;
        ++searchIndex_;
    }
}

void CXMLNode::DeleteChild(int index)
{
    if (index < 0 || index >= ChildCount())
        return;
    children_.erase(children_.begin() + index);
    if (children_.empty())
        std::vector<std::unique_ptr<CXMLNode>>().swap(children_);
}

// ---------------------------------------------------------------------------
// Attributes and text
// ---------------------------------------------------------------------------

namespace {

// The 1-based line of the 1-based position pos in s (lines end with LF);
// 0 for position 0.
std::ptrdiff_t LineOfPosition(const char* s, std::ptrdiff_t pos)
{
    if (pos <= 0)
        return 0;
    const char* const end = s + pos - 1;
    std::ptrdiff_t line = 1;
    for (const char* p = s; p < end; ++p) {
        p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!p)
            break;
        ++line;
    }
    return line;
}

std::string IntText(int value)
{
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// Reads one integer of a colour triple: optional white space, an optional
// sign and at least one digit. Only the low byte matters, so the value is
// taken modulo 256 and any number of digits is fine.
bool ReadColorComponent(const char*& p, const char* end, unsigned* lowByte)
{
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    if (p == end || *p < '0' || *p > '9')
        return false;
    unsigned v = 0;
    while (p < end && *p >= '0' && *p <= '9')
        v = (v * 10u + static_cast<unsigned>(*p++ - '0')) & 0xFFu;
    *lowByte = negative ? (0u - v) & 0xFFu : v;
    return true;
}

}  // namespace

bool CXMLNode::SetAttr(const std::string& attrName, const std::string& value)
{
    attributes_.emplace_back(attrName, value);
    return true;
}

bool CXMLNode::SetAttr(const std::string& attrName, const char* value)
{
    attributes_.emplace_back(attrName, value ? value : "");
    return true;
}

bool CXMLNode::SetAttr(const std::string& attrName, int value)
{
    attributes_.emplace_back(attrName, IntText(value));
    return true;
}

bool CXMLNode::SetAttr(const std::string& attrName, bool value)
{
    attributes_.emplace_back(attrName, value ? "true" : "false");
    return true;
}

bool CXMLNode::SetAttr(const std::string& attrName, double value)
{
    attributes_.emplace_back(attrName, FormatNumber(value, 12));
    return true;
}

bool CXMLNode::SetAttr(const std::string& attrName, TColor value)
{
    std::string s = IntText(ColorRed(value));
    s += ',';
    s += IntText(ColorGreen(value));
    s += ',';
    s += IntText(ColorBlue(value));
    attributes_.emplace_back(attrName, std::move(s));
    return true;
}

bool CXMLNode::SetAttrEncoded(const std::string& attrName, const std::string& value)
{
    attributes_.emplace_back(attrName, UrlEncode(value));
    return true;
}

bool CXMLNode::SetText(std::string value)
{
    text = std::move(value);
    return true;
}

bool CXMLNode::SetTextEncoded(const std::string& value)
{
    text = UrlEncode(value);
    return true;
}

const std::string* CXMLNode::FindAttr(const std::string& attrName) const
{
    for (const auto& a : attributes_)
        if (a.first == attrName)
            return &a.second;
    return nullptr;
}

std::string CXMLNode::GetAttr(const std::string& attrName, const std::string& def) const
{
    const std::string* v = FindAttr(attrName);
    return v ? *v : def;
}

std::string CXMLNode::GetAttr(const std::string& attrName, const char* def) const
{
    const std::string* v = FindAttr(attrName);
    return v ? *v : std::string(def ? def : "");
}

int CXMLNode::GetAttr(const std::string& attrName, int def) const
{
    const std::string* v = FindAttr(attrName);
    if (!v || v->empty())
        return def;
    int value = 0;
    if (!TryParseInt(*v, &value))
        throw EConvertError("'" + QuotedValue(*v) + "' is not a valid integer value");
    return value;
}

bool CXMLNode::GetAttr(const std::string& attrName, bool def) const
{
    const std::string* v = FindAttr(attrName);
    if (!v || v->empty())
        return def;
    return *v == "true";
}

double CXMLNode::GetAttr(const std::string& attrName, double def) const
{
    const std::string* v = FindAttr(attrName);
    if (!v || v->empty())
        return def;
    return ParseNumber(*v);
}

TColor CXMLNode::GetAttr(const std::string& attrName, TColor def) const
{
    const std::string* v = FindAttr(attrName);
    if (!v || v->empty())
        return def;
    const char* p = v->data();
    const char* end = p + v->size();
    unsigned rgb[3];
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            if (p == end || *p != ',')
                return def;
            ++p;
        }
        if (!ReadColorComponent(p, end, &rgb[k]))
            return def;
    }
    return MakeColor(rgb[0] | (rgb[1] << 8) | (rgb[2] << 16));
}

std::string CXMLNode::GetAttrDecoded(const std::string& attrName, const std::string& def) const
{
    const std::string* v = FindAttr(attrName);
    return UrlDecode(v ? *v : def);
}

std::string CXMLNode::GetTextDecoded() const { return UrlDecode(text); }

// ---------------------------------------------------------------------------
// Two-way exchange
// ---------------------------------------------------------------------------

CXMLNode* CXMLNode::Child(const std::string& childName)
{
    return storing ? AddChild(childName) : FindChild(childName, 0);
}

std::string CXMLNode::Xchg(const std::string& attrName, const std::string& current)
{
    if (storing) {
        SetAttr(attrName, current);
        return current;
    }
    return GetAttr(attrName, current);
}

std::string CXMLNode::Xchg(const std::string& attrName, const char* current)
{
    return Xchg(attrName, std::string(current ? current : ""));
}

int CXMLNode::Xchg(const std::string& attrName, int current)
{
    if (storing) {
        SetAttr(attrName, current);
        return current;
    }
    return GetAttr(attrName, current);
}

bool CXMLNode::Xchg(const std::string& attrName, bool current)
{
    if (storing) {
        SetAttr(attrName, current);
        return current;
    }
    return GetAttr(attrName, current);
}

double CXMLNode::Xchg(const std::string& attrName, double current)
{
    if (storing) {
        SetAttr(attrName, current);
        return current;
    }
    return GetAttr(attrName, current);
}

TColor CXMLNode::Xchg(const std::string& attrName, TColor current)
{
    if (storing) {
        SetAttr(attrName, current);
        return current;
    }
    return GetAttr(attrName, current);
}

std::string CXMLNode::XchgEncoded(const std::string& attrName, const std::string& current)
{
    if (storing) {
        SetAttrEncoded(attrName, current);
        return current;
    }
    return GetAttrDecoded(attrName, current);
}

std::string CXMLNode::XchgText(const std::string& current)
{
    if (storing) {
        SetText(current);
        return current;
    }
    return text;
}

std::string CXMLNode::XchgTextEncoded(const std::string& current)
{
    if (storing) {
        SetTextEncoded(current);
        return current;
    }
    return GetTextDecoded();
}

std::string CXMLNode::XchgChildText(const std::string& childName, const std::string& current)
{
    if (storing) {
        AddChild(childName)->SetTextEncoded(current);
        return current;
    }
    CXMLNode* child = FindChild(childName, 0);
    return child ? child->GetTextDecoded() : current;
}

// ---------------------------------------------------------------------------
// Printing
// ---------------------------------------------------------------------------

namespace {

constexpr char kBlanks[] = "                                                                ";

// Counts the bytes a print would produce, so the output can be reserved once.
struct CountSink {
    std::size_t n = 0;
    void Put(const char*, std::size_t len) { n += len; }
    void Put(const std::string& s) { n += s.size(); }
    void Put(char) { ++n; }
    void Blanks(int count) { n += static_cast<std::size_t>(std::max(count, 0)); }
    void EndLine() { n += 2; }
};

// Appends to one string; lines end with CR LF.
struct StringSink {
    std::string& out;
    void Put(const char* p, std::size_t len) { out.append(p, len); }
    void Put(const std::string& s) { out += s; }
    void Put(char c) { out += c; }
    void Blanks(int count)
    {
        if (count > 0)
            out.append(static_cast<std::size_t>(count), ' ');
    }
    void EndLine() { out.append("\r\n", 2); }
};

// Collects lines without their line ends.
struct LinesSink {
    std::vector<std::string>& lines;
    std::string current;
    void Put(const char* p, std::size_t len) { current.append(p, len); }
    void Put(const std::string& s) { current += s; }
    void Put(char c) { current += c; }
    void Blanks(int count)
    {
        if (count > 0)
            current.append(static_cast<std::size_t>(count), ' ');
    }
    void EndLine()
    {
        lines.push_back(std::move(current));
        current.clear();
    }
};

bool WriteAll(int fd, const char* p, std::size_t len)
{
    while (len > 0) {
        const ssize_t w = ::write(fd, p, std::min<std::size_t>(len, std::size_t{1} << 30));
        if (w < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (w == 0)
            return false;
        p += w;
        len -= static_cast<std::size_t>(w);
    }
    return true;
}

// Streams into a file through one buffer; large pieces (element texts) are
// written straight from the tree. The first failing write sticks.
struct FileSink {
    static constexpr std::size_t kCapacity = std::size_t{1} << 20;
    int fd;
    bool failed = false;
    std::unique_ptr<char[]> buf{new char[kCapacity]};
    std::size_t fill = 0;

    void Flush()
    {
        if (fill > 0 && !failed)
            failed = !WriteAll(fd, buf.get(), fill);
        fill = 0;
    }
    void Put(const char* p, std::size_t len)
    {
        if (failed)
            return;
        if (fill + len > kCapacity) {
            Flush();
            if (len >= kCapacity) {
                failed = !WriteAll(fd, p, len);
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

}  // namespace

template <class Sink>
struct XmlPrinter {
    static void StartTag(Sink& sink, const CXMLNode& e)
    {
        sink.Put('<');
        sink.Put(e.name);
        for (const auto& a : e.attributes_) {
            sink.Put(' ');
            sink.Put(a.first);
            sink.Put("=\"", 2);
            sink.Put(a.second);
            sink.Put('"');
        }
    }

    static void EndTag(Sink& sink, const CXMLNode& e)
    {
        sink.Put("</", 2);
        sink.Put(e.name);
        sink.Put('>');
    }

    // One element with its subtree; lines = true gives the indented form.
    static void Element(Sink& sink, const CXMLNode& e, int indent, bool lines)
    {
        if (lines)
            sink.Blanks(indent);
        StartTag(sink, e);
        if (!e.children_.empty()) {
            sink.Put('>');
            if (lines)
                sink.EndLine();
            for (const auto& c : e.children_)
                Element(sink, *c, indent + 2, lines);
            if (lines)
                sink.Blanks(indent);
            EndTag(sink, e);
        } else if (!e.text.empty()) {
            sink.Put('>');
            sink.Put(e.text);
            EndTag(sink, e);
        } else {
            sink.Put(" />", 3);
        }
        if (lines)
            sink.EndLine();
    }
};

void CXMLNode::Print(std::vector<std::string>& lines, int indent) const
{
    LinesSink sink{lines, {}};
    XmlPrinter<LinesSink>::Element(sink, *this, indent, true);
}

void CXMLNode::Print(std::string& out) const
{
    CountSink count;
    XmlPrinter<CountSink>::Element(count, *this, 0, false);
    out.reserve(out.size() + count.n);
    StringSink sink{out};
    XmlPrinter<StringSink>::Element(sink, *this, 0, false);
}

void CXMLNode::PrintLines(std::string& out, int indent) const
{
    CountSink count;
    XmlPrinter<CountSink>::Element(count, *this, indent, true);
    out.reserve(out.size() + count.n);
    StringSink sink{out};
    XmlPrinter<StringSink>::Element(sink, *this, indent, true);
}

// ---------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------

namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\"?>";

// Creates a new file beside `target` with a name no other file has.
int CreateTempBeside(const std::string& target, std::string* tempName)
{
    static std::atomic<unsigned> counter{0};
    const auto seed = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[64];
        const unsigned long long mix = seed ^ (static_cast<unsigned long long>(::getpid()) << 32) ^
                                       (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
        char* end = std::to_chars(suffix, suffix + sizeof suffix, mix, 36).ptr;
        *tempName = target + ".~" + std::string(suffix, end) + ".tmp";
        const int fd = ::open(tempName->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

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

// Reads the whole file in pieces, counting its lone line breaks on the way;
// false on a read error.
bool ReadAll(int fd, RawText& t, LoneBreakCounter& breaks)
{
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    struct stat st;
    const std::size_t expected =
        (::fstat(fd, &st) == 0 && st.st_size > 0) ? static_cast<std::size_t>(st.st_size) : 0;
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

std::ptrdiff_t FindElementStartIn(std::string_view text, const std::string& name)
{
    std::size_t at = text.find("<" + name + ">");
    if (at == std::string_view::npos)
        at = text.find("<" + name + " ");
    return at == std::string_view::npos ? 0 : static_cast<std::ptrdiff_t>(at) + 1;
}

}  // namespace

bool CXMLNode::SaveToFile(const std::string& fileName) const
{
    std::string tempName;
    int fd = -1;
    if (fileName.empty())
        return false;
    try {
        fd = CreateTempBeside(fileName, &tempName);
        if (fd < 0)
            return false;
        struct stat old;
        if (::stat(fileName.c_str(), &old) == 0 && S_ISREG(old.st_mode))
            (void)::fchmod(fd, old.st_mode & 07777);
        FileSink sink{fd};
        sink.Put(kDeclaration, sizeof kDeclaration - 1);
        sink.EndLine();
        XmlPrinter<FileSink>::Element(sink, *this, 0, true);
        sink.Flush();
        bool ok = !sink.failed && ::fsync(fd) == 0;
        ok = (::close(fd) == 0) && ok;
        fd = -1;
        if (ok && ::rename(tempName.c_str(), fileName.c_str()) == 0)
            return true;
    } catch (...) {
    }
    if (fd >= 0)
        ::close(fd);
    if (!tempName.empty())
        ::unlink(tempName.c_str());
    return false;
}

bool CXMLNode::LoadFromFile(const std::string& fileName)
{
    storing = false;
    struct stat st;
    if (::stat(fileName.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR;
    if (!S_ISREG(st.st_mode))
        return false;
    RawText content;
    {
        const int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        bool ok = false;
        try {
            LoneBreakCounter breaks;
            ok = ReadAll(fd, content, breaks);
            if (ok)
                NormalizeLineEnds(content, breaks.Total());
        } catch (const std::bad_alloc&) {
            ok = false;
        }
        ::close(fd);
        if (!ok)
            return false;
    }
    const char* s = content.data.get();
    const auto n = static_cast<std::ptrdiff_t>(content.size);
    const std::ptrdiff_t pos = FindElementStartIn(std::string_view(s, content.size), name);
    if (pos == 0)
        return false;
    nulStop_ = 0;
    ParseElementAt(s, n, pos, 1);
    nulStop_ = LineOfPosition(s, nulStop_);
    return true;
}

// ---------------------------------------------------------------------------
// Parsing (positions are 1-based; index = position - 1)
// ---------------------------------------------------------------------------

namespace {

[[noreturn]] void Truncated()
{
    throw EXmlParseError("Unexpected end of XML text");
}

bool IsTrimmed(char c) { return static_cast<unsigned char>(c) < 33; }


void AssignTrimmed(std::string& dst, const char* b, const char* e)
{
    while (b < e && IsTrimmed(*b))
        ++b;
    while (e > b && IsTrimmed(e[-1]))
        --e;
    dst.assign(b, e);
}

}  // namespace

std::ptrdiff_t CXMLNode::ParseElement(const std::string& src, std::ptrdiff_t pos)
{
    nulStop_ = 0;
    const std::ptrdiff_t end = ParseElementAt(src.data(), static_cast<std::ptrdiff_t>(src.size()), pos, 1);
    nulStop_ = LineOfPosition(src.data(), nulStop_);
    return end;
}

std::ptrdiff_t CXMLNode::ParseAttributes(const std::string& src, std::ptrdiff_t pos)
{
    return ParseAttributesAt(src.data(), static_cast<std::ptrdiff_t>(src.size()), pos);
}

std::ptrdiff_t CXMLNode::ParseContent(const std::string& src, std::ptrdiff_t pos)
{
    return ParseContentAt(src.data(), static_cast<std::ptrdiff_t>(src.size()), pos, 1);
}

std::ptrdiff_t CXMLNode::ParseElementAt(const char* s, std::ptrdiff_t n, std::ptrdiff_t pos, int depth)
{
    storing = false;
    if (pos < 1)
        return 0;
    if (depth > kXmlMaxDepth)
        throw EXmlParseError("XML elements nested deeper than " + IntText(kXmlMaxDepth) + " levels");
    // The name runs from after the '<' to the first blank or '>'; a slash
    // does not end it.
    std::ptrdiff_t j = pos;  // index of the character after '<'
    if (pos > n)
        Truncated();
    while (j < n && s[j] != ' ' && s[j] != '>')
        ++j;
    if (j >= n)
        Truncated();
    name.assign(s + pos, s + j);
    std::ptrdiff_t p = j + 1;  // position of that blank or '>'
    if (s[j] == ' ')
        p = ParseAttributesAt(s, n, p + 1);
    if (s[p - 1] == '/') {
        if (p >= n)
            Truncated();
        return p + 2;
    }
    return ParseContentAt(s, n, p + 1, depth);
}

std::ptrdiff_t CXMLNode::ParseAttributesAt(const char* s, std::ptrdiff_t n, std::ptrdiff_t pos)
{
    std::ptrdiff_t i = std::max<std::ptrdiff_t>(pos, 1) - 1;
    for (;;) {
        std::ptrdiff_t k = i;
        while (k < n && s[k] != '=' && s[k] != '>' && s[k] != '/')
            ++k;
        if (k >= n)
            Truncated();
        if (s[k] != '=')
            return k + 1;
        // The character after '=' is taken to be the opening quote.
        const std::ptrdiff_t v = k + 2;
        if (v > n)
            Truncated();
        const void* q = std::memchr(s + v, '"', static_cast<std::size_t>(n - v));
        if (!q)
            Truncated();
        const std::ptrdiff_t qi = static_cast<const char*>(q) - s;
        attributes_.emplace_back();
        AssignTrimmed(attributes_.back().first, s + i, s + k);
        AssignTrimmed(attributes_.back().second, s + v, s + qi);
        i = qi + 1;
    }
}

std::ptrdiff_t CXMLNode::ParseContentAt(const char* s, std::ptrdiff_t n, std::ptrdiff_t pos, int depth)
{
    std::ptrdiff_t i = std::max<std::ptrdiff_t>(pos, 1) - 1;
    if (i >= n)
        Truncated();
    if (s[i] != '<' && s[i] != '\r' && s[i] != '\n') {
        const void* lt = std::memchr(s + i, '<', static_cast<std::size_t>(n - i));
        if (!lt)
            Truncated();
        const std::ptrdiff_t li = static_cast<const char*>(lt) - s;
        text.assign(s + i, s + li);
        i = li;
    }
    for (;;) {
        if (i >= n)
            Truncated();
        const char c = s[i];
        if (c == '\0') {
            nulStop_ = i + 1;
            return i + 1;
        }
        if (c != '<') {
            ++i;
            continue;
        }
        if (i + 1 >= n)
            Truncated();
        if (s[i + 1] == '/') {
            const void* gt = std::memchr(s + i + 2, '>', static_cast<std::size_t>(n - i - 2));
            if (!gt)
                Truncated();
            return static_cast<const char*>(gt) - s + 2;
        }
        children_.push_back(std::make_unique<CXMLNode>());
        i = children_.back()->ParseElementAt(s, n, i + 1, depth + 1) - 1;
    }
}

std::ptrdiff_t FindElementStart(const std::string& text, const std::string& name)
{
    return FindElementStartIn(text, name);
}
