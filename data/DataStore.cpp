#include "data/DataStore.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>
#include <utility>

#include "data/NumScan.h"
#include "foundation/Messages.h"
#include "foundation/XmlNode.h"

namespace {

constexpr char kCsvHeader[] = "t,status,f,v,i,phase";
constexpr double kTimeTolerance = 1e-12;

// The exact conversion (at most 13 characters for six digits).
[[gnu::noinline, gnu::cold]] char* PrintGeneral6Slow(char* out, double v)
{
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6);
    const std::size_t n = static_cast<std::size_t>(r.ptr - buf);
    std::memcpy(out, buf, n);
    return out + n;
}

// 10^n for n from -45 to 45, each the double nearest to it.
constexpr int kPow10Bias = 45;
constexpr double kPow10[] = {
    1e-45, 1e-44, 1e-43, 1e-42, 1e-41, 1e-40, 1e-39, 1e-38, 1e-37, 1e-36, 1e-35, 1e-34, 1e-33, 1e-32, 1e-31,
    1e-30, 1e-29, 1e-28, 1e-27, 1e-26, 1e-25, 1e-24, 1e-23, 1e-22, 1e-21, 1e-20, 1e-19, 1e-18, 1e-17, 1e-16,
    1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10, 1e-9, 1e-8, 1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1,
    1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20,
    1e21, 1e22, 1e23, 1e24, 1e25, 1e26, 1e27, 1e28, 1e29, 1e30, 1e31, 1e32, 1e33, 1e34, 1e35, 1e36, 1e37, 1e38,
    1e39, 1e40, 1e41, 1e42, 1e43, 1e44, 1e45};
inline double Pow10(int n) { return kPow10[n + kPow10Bias]; }

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline void PutPair(char* p, std::uint32_t n) { std::memcpy(p, kDigitPairs + 2 * n, 2); }

// The two digit characters of n < 100 in the low two bytes (little-endian).
inline std::uint64_t PairWord(std::uint32_t n)
{
    std::uint16_t pair = 0;
    std::memcpy(&pair, kDigitPairs + 2 * n, 2);
    return pair;
}

// v as C's "%g" prints it: six significant digits, trailing zeros dropped,
// exponent form below 1e-4 and from 1e6 on.
//
// s = |v| x 10^(5 - k), k the decimal exponent, is v's six digits as an
// integer part. The scale 10^(5 - k) is the nearest double and the product
// is rounded once more, so s may be off by about 2e-10; that can only change
// the result when s lies that close to a rounding tie (x.5). Values within
// 1e-6 of one, zero, subnormal and non-finite values, and magnitudes beyond
// 1e-40 to 1e40 go to the standard library's exact conversion.
[[gnu::always_inline]] inline char* PrintGeneral6(char* out, double v)
{
    if constexpr (std::endian::native != std::endian::little)
        return PrintGeneral6Slow(out, v); // the digits below are put together as little-endian words
    std::uint64_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    // floor(log10(|v|)) from the binary exponent: exact or one too low, and
    // the comparison puts it right (see the checks on s below).
    int k = ((biased - 1023) * 1233) >> 12;
    if (biased == 0 || k < -40 || k > 40)
        return PrintGeneral6Slow(out, v); // also infinite and NaN (k = 308)
    const double a = std::fabs(v);
    k += static_cast<int>(a >= Pow10(k + 1)); // no branch: it would mispredict around each 2^n
    const double s = a * Pow10(5 - k);
    if (!(s >= 99999.0 && s < 1000000.0))
        return PrintGeneral6Slow(out, v);
    const auto whole = static_cast<std::uint32_t>(s);
    const double frac = s - whole; // exact
    if (std::fabs(frac - 0.5) < 1e-6) // one test: two would mispredict half the time
        return PrintGeneral6Slow(out, v);
    std::uint32_t m = whole + (frac > 0.5 ? 1u : 0u);
    if (m < 100000u)
        return PrintGeneral6Slow(out, v);
    if (m == 1000000u) {
        m = 100000u;
        ++k;
    }

    // The six digits as characters in the low six bytes of d (the first
    // digit in the lowest byte), put together in a register: storing the
    // pieces and loading the word back would stall on the store buffer.
    const std::uint32_t hi = m / 10000;
    const std::uint32_t low4 = m - hi * 10000;
    const std::uint32_t mid = low4 / 100;
    const std::uint64_t d = PairWord(hi) | (PairWord(mid) << 16) | (PairWord(low4 - mid * 100) << 32);
    // Bytes that hold '0' become 0; the highest non-zero byte is the last
    // significant digit (the first digit is never '0').
    const int nd = 8 - __builtin_clzll(d ^ 0x303030303030ull) / 8;

    char* p = out;
    *p = '-';
    p += bits >> 63;
    if (k < 0 && k >= -4) {
        std::memcpy(p, "0.000000", 8);
        p += 1 - k; // "0." and -k - 1 zeros
        std::memcpy(p, &d, sizeof d);
        return p + nd;
    }
    // intLen digits, the point, the other digits, assembled in one word.
    const bool exponentForm = k < 0 || k >= 6;
    const int intLen = exponentForm ? 1 : k + 1;
    const std::uint64_t low = d & ((std::uint64_t{1} << (8 * intLen)) - 1);
    const std::uint64_t word = low | (std::uint64_t{'.'} << (8 * intLen)) | ((d ^ low) << 8);
    std::memcpy(p, &word, sizeof word);
    p += nd > intLen ? nd + 1 : intLen;
    if (exponentForm) {
        *p++ = 'e';
        *p++ = k < 0 ? '-' : '+';
        const int ek = k < 0 ? -k : k;
        PutPair(p, static_cast<std::uint32_t>(ek));
        p += 2;
    }
    return p;
}

// Reads the six fields of a CSV line at p; on success p is just after the
// sixth. Fields are stored as they convert.
template <bool kSkipLineBreaks>
inline bool ScanDataRec(const char*& p, const char* end, SDataRec* out)
{
    using namespace numscan;
    return ScanDouble<kSkipLineBreaks>(p, end, out->t) && ScanChar(p, end, ',') &&
           ScanU32<kSkipLineBreaks>(p, end, out->status) && ScanChar(p, end, ',') &&
           ScanDouble<kSkipLineBreaks>(p, end, out->f) && ScanChar(p, end, ',') &&
           ScanDouble<kSkipLineBreaks>(p, end, out->v) && ScanChar(p, end, ',') &&
           ScanDouble<kSkipLineBreaks>(p, end, out->i) && ScanChar(p, end, ',') &&
           ScanDouble<kSkipLineBreaks>(p, end, out->phase);
}

// The start of the next line after p (past CR LF, CR or LF); end when the
// text has no further line break.
inline const char* NextLine(const char* p, const char* end)
{
    while (p != end && *p != '\n' && *p != '\r')
        ++p;
    if (p == end)
        return end;
    if (*p == '\r' && p + 1 != end && p[1] == '\n')
        return p + 2;
    return p + 1;
}

// The end of the line that starts at line, whose next line starts at next
// (before its CR LF, CR or LF).
inline const char* LineEnd(const char* line, const char* next)
{
    while (next != line && (next[-1] == '\n' || next[-1] == '\r'))
        --next;
    return next;
}

// How many lines the text from p to end has (a final line break starts no
// further line).
int CountLines(const char* p, const char* end)
{
    int lines = 0;
    for (const char* q = p; q != end; ++q)
        if (*q == '\n' || (*q == '\r' && (q + 1 == end || q[1] != '\n')))
            ++lines;
    if (p != end && end[-1] != '\n' && end[-1] != '\r')
        ++lines;
    return lines;
}

// Below this length a series text holds fewer than kDataBlockSize records
// for certain: a record line has eleven characters and a line break at the
// least.
constexpr std::size_t kShortTextMax = std::size_t{kDataBlockSize} * 12;

// Whether the line from line to next holds nothing but blanks.
bool IsBlankLine(const char* line, const char* next)
{
    for (const char* q = line; q != next; ++q)
        if (*q != ' ' && *q != '\t' && *q != '\r' && *q != '\n' && *q != '\v' && *q != '\f')
            return false;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------

namespace {
std::atomic<long long> g_blockAllocations{0};
} // namespace

namespace {
SDataRec* NewRecords(int capacity)
{
    g_blockAllocations.fetch_add(1, std::memory_order_relaxed);
    return static_cast<SDataRec*>(::operator new(sizeof(SDataRec) * static_cast<std::size_t>(capacity), std::nothrow));
}
} // namespace

CDataBlock::CDataBlock(int capacity) : records(NewRecords(capacity)), capacity(records ? capacity : 0) {}

namespace {
// Moves the block's records to an array of `capacity` records.
bool MoveRecords(CDataBlock& block, int capacity)
{
    SDataRec* moved = NewRecords(capacity);
    if (!moved)
        return false;
    if (block.count > 0)
        std::memcpy(moved, block.records, sizeof(SDataRec) * static_cast<std::size_t>(block.count));
    ::operator delete(block.records);
    block.records = moved;
    block.capacity = capacity;
    return true;
}
} // namespace

bool CDataBlock::GrowToWhole() { return capacity >= kDataBlockSize || MoveRecords(*this, kDataBlockSize); }

bool CDataBlock::ShrinkToCount()
{
    const int want = std::max(count, 1);
    return capacity <= want || MoveRecords(*this, want);
}

CDataBlock::~CDataBlock() { ::operator delete(records); }

long long CDataBlock::Allocations() { return g_blockAllocations.load(std::memory_order_relaxed); }

CData::CData() : freq(std::make_unique<CFreq>()) {}

CData::~CData() { Clear(); }

void CData::Clear()
{
    if (!spare_ && !blocks.empty()) {
        spare_ = std::move(blocks.front());
        spare_->count = 0;
    }
    blocks.clear();
    blockStartTimes_.clear();
    count = 0;
}

void CData::ReleaseUnusedRoom()
{
    spare_.reset();
    if (!blocks.empty())
        blocks.back()->ShrinkToCount();
}

void CData::SwapRecords(CData& other) noexcept
{
    blocks.swap(other.blocks);
    blockStartTimes_.swap(other.blockStartTimes_);
    spare_.swap(other.spare_);
    std::swap(count, other.count);
}

CDataBlock* CData::NewBlock()
{
    auto* block = new (std::nothrow) CDataBlock;
    if (block && !block->records) {
        delete block;
        block = nullptr;
    }
    return block;
}

bool CData::Locate(int index, int* block, int* offset) const
{
    if (index < 0)
        return false;
    if (block)
        *block = index >> kDataBlockShift;
    if (offset)
        *offset = index & kDataBlockMask;
    return index < count;
}

bool CData::Append(const SDataRec* rec)
{
    if (!rec || count == std::numeric_limits<int>::max())
        return false;
    const std::size_t b = static_cast<std::size_t>(count) >> kDataBlockShift;
    const int o = count & kDataBlockMask;
    if (b == blocks.size()) {
        std::unique_ptr<CDataBlock> block = spare_ ? std::move(spare_) : std::unique_ptr<CDataBlock>(NewBlock());
        if (!block)
            return false;
        try {
            blockStartTimes_.push_back(rec->t);
        } catch (const std::bad_alloc&) {
            spare_ = std::move(block);
            return false;
        }
        try {
            blocks.push_back(std::move(block));
        } catch (const std::bad_alloc&) {
            blockStartTimes_.pop_back();
            spare_ = std::move(block);
            return false;
        }
    }
    CDataBlock& block = *blocks[b];
    if (o == block.capacity && !block.GrowToWhole())
        return false;
    block.records[o] = *rec;
    ++block.count;
    ++count;
    return true;
}

SDataRec* CData::GetRecord(int index) const
{
    if (index < 0 || index >= count)
        return nullptr;
    return &blocks[static_cast<std::size_t>(index) >> kDataBlockShift]->records[index & kDataBlockMask];
}

bool SameTime(double a, double b)
{
    return std::fabs(a - b) <= std::min(std::fabs(a), std::fabs(b)) * kTimeTolerance;
}

namespace {
inline bool IsAfter(double recordTime, double t) { return recordTime > t && !SameTime(recordTime, t); }
} // namespace

int CData::FindByTime(double t) const
{
    if (count == 0 || IsAfter(blockStartTimes_[0], t))
        return -1;
    // The last block whose first record is not after t.
    int lo = 0;
    int hi = BlockCount();
    do {
        const int mid = (lo + hi) / 2;
        if (IsAfter(blockStartTimes_[static_cast<std::size_t>(mid)], t))
            hi = mid;
        else
            lo = mid;
    } while (hi - lo > 1);
    const int b = hi - 1;
    const CDataBlock& block = *blocks[static_cast<std::size_t>(b)];
    lo = 0;
    hi = block.count;
    do {
        const int mid = (lo + hi) / 2;
        if (IsAfter(block.records[mid].t, t))
            hi = mid;
        else
            lo = mid;
    } while (hi - lo > 1);
    return (b << kDataBlockShift) + lo;
}

std::string CData::CsvHeader() { return kCsvHeader; }

// ---------------------------------------------------------------------------

namespace {

// Writes CSV lines; the text of ",status,f," is kept from the line before,
// since a series rarely changes its status word or frequency.
class RecordWriter {
public:
    char* Write(char* out, const SDataRec& rec)
    {
        char* p = PrintGeneral6(out, rec.t);
        std::uint64_t fBits = 0;
        std::memcpy(&fBits, &rec.f, sizeof fBits);
        if (!valid_ || rec.status != status_ || fBits != fBits_) {
            char* q = middle_;
            *q++ = ',';
            q = std::to_chars(q, q + 10, rec.status).ptr;
            *q++ = ',';
            q = PrintGeneral6(q, rec.f);
            *q++ = ',';
            middleLength_ = static_cast<std::size_t>(q - middle_);
            status_ = rec.status;
            fBits_ = fBits;
            valid_ = true;
        }
        std::memcpy(p, middle_, sizeof middle_);
        p += middleLength_;
        p = PrintGeneral6(p, rec.v);
        *p++ = ',';
        p = PrintGeneral6(p, rec.i);
        *p++ = ',';
        return PrintGeneral6(p, rec.phase);
    }

private:
    bool valid_ = false;
    std::uint32_t status_ = 0;
    std::uint64_t fBits_ = 0;
    std::size_t middleLength_ = 0;
    char middle_[32] = {}; // ",4294967295,-1.23457e-100," at the longest, and room
};

} // namespace

char* FormatDataRecTo(char* out, const SDataRec* rec)
{
    RecordWriter writer;
    return writer.Write(out, *rec);
}

std::string FormatDataRec(const SDataRec* rec)
{
    if (!rec)
        return {};
    char buf[kDataRecTextRoom];
    return std::string(buf, FormatDataRecTo(buf, rec));
}

bool ParseDataRec(SDataRec* out, const std::string& line)
{
    if (!out)
        return false;
    const char* p = line.data();
    return ScanDataRec<true>(p, p + line.size(), out);
}

std::size_t CData::EstimateTextLength() const
{
    // The lines of the first and the last records (times grow longer as a
    // run goes on), with a little to spare; a short guess only costs the
    // string one more growth.
    constexpr int kSample = 16;
    if (count <= 2 * kSample)
        return static_cast<std::size_t>(count) * (kDataRecTextMax + 2);
    char line[kDataRecTextRoom];
    std::size_t sampled = 0;
    for (int k = 0; k < kSample; ++k) {
        sampled += static_cast<std::size_t>(FormatDataRecTo(line, GetRecord(k)) - line);
        sampled += static_cast<std::size_t>(FormatDataRecTo(line, GetRecord(count - 1 - k)) - line);
    }
    const std::size_t perLine = sampled / (2 * kSample) + 2 + 4;
    return static_cast<std::size_t>(count) * perLine;
}

std::string CData::FormatText() const
{
    constexpr std::size_t kHeaderLength = sizeof kCsvHeader - 1;
    std::string text;
    text.reserve(3 + kHeaderLength + EstimateTextLength() + 2);
    text.append(" \r\n", 3);
    text.append(kCsvHeader, kHeaderLength);
    // Lines are made in a small buffer and appended a few hundred at a time.
    char chunk[16384];
    char* p = chunk;
    char* const flushAt = chunk + sizeof chunk - (kDataRecTextRoom + 2);
    RecordWriter writer;
    for (const auto& block : blocks) {
        for (int k = 0; k < block->count; ++k) {
            *p++ = '\r';
            *p++ = '\n';
            p = writer.Write(p, block->records[k]);
            if (p >= flushAt) {
                text.append(chunk, static_cast<std::size_t>(p - chunk));
                p = chunk;
            }
        }
    }
    *p++ = '\r';
    *p++ = '\n';
    text.append(chunk, static_cast<std::size_t>(p - chunk));
    return text;
}

int CData::ParseText(const char* text, std::size_t length, SDataTextLoss* loss)
{
    if (!text)
        return 0;
    const char* const end = text + length;
    // The blank line, then the header. A text whose blank and line break
    // after the start tag a script trimmed begins with the header itself.
    const char* p = NextLine(text, end);
    if (IsBlankLine(text, p))
        p = NextLine(p, end);
    // The records of a short text into an empty series go to a block of as
    // many records as the text has lines, not to a whole one.
    if (count == 0 && blocks.empty() && !spare_ && static_cast<std::size_t>(end - p) < kShortTextMax) {
        const int lines = CountLines(p, end);
        if (lines > 0 && lines < kDataBlockSize) {
            auto* block = new (std::nothrow) CDataBlock(lines);
            if (block && block->records)
                spare_.reset(block);
            else
                delete block;
        }
    }
    int appended = 0;
    while (p != end) {
        const char* const line = p;
        SDataRec rec;
        if (!ScanDataRec<false>(p, end, &rec)) {
            const char* const next = NextLine(line, end);
            if (loss && !IsBlankLine(line, next)) {
                if (loss->skippedLines == 0) {
                    // A value of kQuotedValueMax characters takes at most four bytes each.
                    const auto lineLength = static_cast<std::size_t>(LineEnd(line, next) - line);
                    loss->firstSkipped = QuotedValue(std::string(line, std::min(lineLength, 4 * kQuotedValueMax + 4)));
                    loss->recordsBeforeFirst = count;
                }
                if (loss->skippedLines < std::numeric_limits<int>::max())
                    ++loss->skippedLines;
            }
            p = next;
            continue;
        }
        if (!Append(&rec)) {
            if (loss)
                loss->outOfMemory = true;
            break;
        }
        ++appended;
        p = NextLine(p, end);
    }
    return appended;
}

void SDataTextLoss::NoteElementIn(CXMLNode& node)
{
    const CXMLNode* inner = node.GetChild(0);
    if (!inner)
        return;
    elementInText = true;
    elementName = ShowNuls(QuotedValue(inner->name));
    textBeforeElement = !node.TextView().empty();
}

bool CData::Xchg(CXMLNode* node, SDataTextLoss* loss)
{
    if (!node)
        return false;
    freq->Xchg(node);
    if (node->storing) {
        node->SetAttr("size", count);
        node->SetText(FormatText());
        return true;
    }
    if (loss)
        loss->NoteElementIn(*node);
    const std::string_view text = node->TextView();
    ParseText(text.data(), text.size(), loss);
    return true;
}
