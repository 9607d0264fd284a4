#include "views/TableWinText.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "data/DataStore.h"
#include "data/Quantities.h"
#include "foundation/NumText.h"

// ---------------------------------------------------------------------------
// CTextSink
// ---------------------------------------------------------------------------

CTextSink::CTextSink(std::string& out, std::size_t expected) : out_(out)
{
    const std::size_t used = out_.size();
    out_.resize(used + std::max<std::size_t>(expected, 256));
    pos_ = out_.data() + used;
    end_ = out_.data() + out_.size();
}

void CTextSink::Grow(std::size_t n)
{
    const std::size_t used = static_cast<std::size_t>(pos_ - out_.data());
    out_.resize(std::max(used + n, out_.size() + out_.size() / 2));
    pos_ = out_.data() + used;
    end_ = out_.data() + out_.size();
}

void CTextSink::Finish()
{
    if (finished_)
        return;
    finished_ = true;
    out_.resize(static_cast<std::size_t>(pos_ - out_.data()));
}

// ---------------------------------------------------------------------------
// Numbers
// ---------------------------------------------------------------------------

namespace {

// The most characters the short paths below write.
constexpr std::size_t kShortRoom = 40;

constexpr std::uint64_t kPow10[] = {1,      10,      100,      1000,      10000,
                                    100000, 1000000, 10000000, 100000000, 1000000000};

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The `width` low decimal digits of m, with leading zeros, ending at end.
inline void PutDigitsBefore(char* end, std::uint64_t m, int width)
{
    while (width >= 2) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * (m % 100), 2);
        m /= 100;
        width -= 2;
    }
    if (width > 0)
        end[-1] = static_cast<char>('0' + m % 10);
}

// The number of decimal digits of m (at least 1).
inline int DigitCount(std::uint64_t m)
{
    int n = 1;
    while (m >= 10 && n < 20) {
        m /= 10;
        ++n;
    }
    return n;
}

// The decimal digits of m at p; returns the end.
inline char* PutDigits(char* p, std::uint64_t m)
{
    const int n = DigitCount(m);
    PutDigitsBefore(p + n, m, n);
    return p + n;
}

// Rounds s (non-negative, below 2^53) to the nearest integer into *m; false
// when s lies within `tie` of a half, where the rounding of s itself may
// have decided the result.
inline bool RoundClear(double s, double tie, std::uint64_t* m)
{
    const auto whole = static_cast<std::int64_t>(s);
    const double frac = s - static_cast<double>(whole); // exact
    if (std::fabs(frac - 0.5) < tie)
        return false;
    *m = static_cast<std::uint64_t>(whole) + (frac > 0.5 ? 1 : 0);
    return true;
}

constexpr double kPow10Double[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// The two digit characters of n < 100 in the low two bytes, the first one
// lowest (the byte order of the text on a little-endian machine).
inline std::uint64_t PairWord(std::uint32_t n)
{
    std::uint16_t pair = 0;
    std::memcpy(&pair, kDigitPairs + 2 * n, 2);
    return pair;
}

// FormatNumber(v, digits) for finite v and 3 <= digits <= 8; null when the
// value needs the exact conversion. The mantissa is scaled into [1, 1000)
// by the same products FormatNumber makes, so it is the same double, and it
// has at least as many significant digits as it has integer digits: the C
// conversion prints it in fixed notation, rounded to `digits` digits. Its
// digits come from one product with an exact power of ten, off by at most
// half a unit in the last place (below 1e-8 for values below 10^8), so only
// a value that close to a rounding tie needs the exact conversion; so does
// a mantissa that rounds up to 1000 (it carries into the exponent).
char* PutNumberShort(char* p, double v, int digits)
{
    static_assert(std::endian::native == std::endian::little, "digits are put together as little-endian words");
    const bool negative = std::signbit(v);
    double a = std::fabs(v);
    if (a == 0) {
        if (negative)
            *p++ = '-';
        *p++ = '0';
        return p;
    }
    int e = 0;
    while (a < 1) {
        a = a * 1000;
        e -= 3;
    }
    while (a >= 1000) {
        a = a * 0.001;
        e += 3;
    }
    int intDigits = a >= 100 ? 3 : a >= 10 ? 2 : 1;
    std::uint64_t m = 0;
    if (!RoundClear(a * kPow10Double[digits - intDigits], 1e-6, &m))
        return nullptr;
    if (m >= kPow10[digits]) {
        // 9.99..., 99.99... rounded up to 10, 100: one integer digit more.
        if (intDigits == 3)
            return nullptr;
        ++intDigits;
        m /= 10;
    }

    // The eight digits of m (with leading zeros) as characters in a word,
    // then the `digits` significant ones in its low bytes, the first lowest.
    const auto m32 = static_cast<std::uint32_t>(m);
    const std::uint32_t hi = m32 / 10000;
    const std::uint32_t lo = m32 - hi * 10000;
    const std::uint64_t all = PairWord(hi / 100) | (PairWord(hi % 100) << 16) | (PairWord(lo / 100) << 32) |
                              (PairWord(lo % 100) << 48);
    const std::uint64_t w = all >> (8 * (8 - digits));
    const std::uint64_t used = digits == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * digits)) - 1;
    // The last digit that is not '0' (the first one never is).
    const int significant = 8 - std::countl_zero((w ^ 0x3030303030303030ull) & used) / 8;

    *p = '-';
    p += negative;
    std::memcpy(p, &w, sizeof w);
    if (significant > intDigits) {
        p[intDigits] = '.';
        const std::uint64_t rest = w >> (8 * intDigits);
        std::memcpy(p + intDigits + 1, &rest, sizeof rest);
        p += significant + 1;
    } else {
        p += intDigits;
    }
    if (e != 0) {
        *p++ = 'e';
        *p++ = e > 0 ? '+' : '-';
        p = PutDigits(p, static_cast<std::uint64_t>(e > 0 ? e : -e));
    }
    return p;
}

// Times below this (about 12.7 days) take the short path: |t| x 10^6 stays
// below 2^40, where its product is off by at most 2^-14.
constexpr double kShortTimeLimit = 1099511.0;

// FormatFixed(t, 6, true) for |t| below kShortTimeLimit; null when the value
// needs the exact conversion. FormatFixed rounds the value's first 18
// significant digits half away from zero; below the limit those digits are
// within 1e-11 of the value, so apart from values within 1e-9 of a
// rounding tie at the sixth decimal (taken wide, 1e-3 in units of the sixth
// decimal, to cover the product's error too) that is the value rounded to
// the nearest sixth decimal.
char* PutTimeShort(char* p, double t)
{
    const double a = std::fabs(t);
    if (!(a < kShortTimeLimit))
        return nullptr;
    std::uint64_t m = 0;
    if (!RoundClear(a * 1e6, 1e-3, &m))
        return nullptr;
    if (m == 0) {
        *p++ = '0'; // never "-0"
        return p;
    }
    if (t < 0)
        *p++ = '-';
    p = PutDigits(p, m / 1000000);
    std::uint64_t frac = m % 1000000;
    if (frac != 0) {
        int fracDigits = 6;
        while (frac % 10 == 0) {
            frac /= 10;
            --fracDigits;
        }
        *p = '.';
        p += 1 + fracDigits;
        PutDigitsBefore(p, frac, fracDigits);
    }
    return p;
}

} // namespace

void PutNumberText(CTextSink& sink, double v, int digits)
{
    if (digits >= 3 && digits <= 8 && std::isfinite(v)) {
        sink.Reserve(kShortRoom);
        if (char* end = PutNumberShort(sink.Pos(), v, digits)) {
            sink.Advance(end);
            return;
        }
    }
    sink.Put(FormatNumber(v, digits));
}

void PutTimeText(CTextSink& sink, double t)
{
    sink.Reserve(kShortRoom);
    if (char* end = PutTimeShort(sink.Pos(), t)) {
        sink.Advance(end);
        return;
    }
    sink.Put(FormatFixed(t, 6, true));
}

