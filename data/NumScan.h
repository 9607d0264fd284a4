// Strict, locale-free scanning of the numbers in the data layer's text
// forms (the CSV line of a record, the "Freq" attribute). Each scanner reads
// one field at p, as C's scanf conversions would (leading white space, an
// optional sign), and moves p past it; it fails without wrapping or
// saturating a value that does not fit its type.
//
// The white space skipped before a field never includes CR or LF when
// kSkipLineBreaks is false: the bulk reader scans a whole text in place and a
// field must not run on into the next line.
#pragma once

#include <charconv>
#include <cstdint>
#include <limits>
#include <system_error>

namespace numscan {

template <bool kSkipLineBreaks>
inline const char* SkipBlanks(const char* p, const char* end)
{
    while (p != end) {
        const char c = *p;
        if (c == ' ' || c == '\t' || c == '\v' || c == '\f' || (kSkipLineBreaks && (c == '\n' || c == '\r')))
            ++p;
        else
            break;
    }
    return p;
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a decimal number too large or too small for a double, as
// strtod gives it: +-infinity for an overflow, +-0 for an underflow.
// [s, e) is the number's text as from_chars matched it.
double OutOfRangeValue(const char* s, const char* e);

// A signed decimal integer within [lo, hi].
template <bool kSkipLineBreaks>
inline bool ScanInt(const char*& p, const char* end, std::int64_t lo, std::int64_t hi, std::int64_t& out)
{
    const char* s = SkipBlanks<kSkipLineBreaks>(p, end);
    bool negative = false;
    if (s != end && (*s == '+' || *s == '-')) {
        negative = *s == '-';
        ++s;
    }
    if (s == end || !IsDigit(*s))
        return false;
    std::uint64_t magnitude = 0;
    const auto r = std::from_chars(s, end, magnitude);
    if (r.ec != std::errc())
        return false; // more than 64 bits
    std::int64_t v = 0;
    if (negative) {
        if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1u)
            return false;
        v = static_cast<std::int64_t>(0 - magnitude);
    } else {
        if (magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return false;
        v = static_cast<std::int64_t>(magnitude);
    }
    if (v < lo || v > hi)
        return false;
    out = v;
    p = r.ptr;
    return true;
}

template <bool kSkipLineBreaks>
inline bool ScanU32(const char*& p, const char* end, std::uint32_t& out)
{
    std::int64_t v = 0;
    if (!ScanInt<kSkipLineBreaks>(p, end, 0, std::numeric_limits<std::uint32_t>::max(), v))
        return false;
    out = static_cast<std::uint32_t>(v);
    return true;
}

template <bool kSkipLineBreaks>
inline bool ScanI32(const char*& p, const char* end, std::int32_t& out)
{
    std::int64_t v = 0;
    if (!ScanInt<kSkipLineBreaks>(p, end, std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max(), v))
        return false;
    out = static_cast<std::int32_t>(v);
    return true;
}

// Exact powers of ten as doubles (10^22 is the largest).
inline constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                         1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common short form "[-]ddd[.ddd][e[+-]dd]" with at most 19 digits: the
// digits as an integer w and the decimal exponent; when w < 2^53 and the
// exponent is within +-22, w x 10^e (or w / 10^-e) is one correctly rounded
// operation, the same double strtod gives. False, with p unmoved, for
// anything else (the general conversion then decides).
inline bool ScanShortDecimal(const char*& p, const char* end, double& out)
{
    const char* s = p;
    bool negative = false;
    if (s != end && (*s == '-' || *s == '+')) {
        negative = *s == '-';
        ++s;
    }
    std::uint64_t w = 0;
    int digits = 0;
    int fractionDigits = 0;
    while (s != end && IsDigit(*s)) {
        w = w * 10 + static_cast<std::uint64_t>(*s - '0');
        ++digits;
        ++s;
    }
    if (s != end && *s == '.') {
        ++s;
        while (s != end && IsDigit(*s)) {
            w = w * 10 + static_cast<std::uint64_t>(*s - '0');
            ++digits;
            ++fractionDigits;
            ++s;
        }
    }
    if (digits == 0 || digits > 19)
        return false;
    int exponent = 0;
    if (s != end && (*s == 'e' || *s == 'E')) {
        const char* e = s + 1;
        bool expNegative = false;
        if (e != end && (*e == '-' || *e == '+')) {
            expNegative = *e == '-';
            ++e;
        }
        if (e == end || !IsDigit(*e))
            return false;
        int expDigits = 0;
        while (e != end && IsDigit(*e) && expDigits < 4) {
            exponent = exponent * 10 + (*e - '0');
            ++expDigits;
            ++e;
        }
        if (e != end && IsDigit(*e))
            return false;
        if (expNegative)
            exponent = -exponent;
        s = e;
    }
    exponent -= fractionDigits;
    if (w > (std::uint64_t{1} << 53) || exponent < -22 || exponent > 22)
        return false;
    double v = static_cast<double>(w);
    v = exponent >= 0 ? v * kExactPow10[exponent] : v / kExactPow10[-exponent];
    out = negative ? -v : v;
    p = s;
    return true;
}

// A decimal floating-point number, "inf", "infinity" or "nan" (any case,
// optional sign). Out-of-range values become +-infinity or +-0 as with
// strtod. Hexadecimal floating text is not read.
template <bool kSkipLineBreaks>
inline bool ScanDouble(const char*& p, const char* end, double& out)
{
    const char* s = SkipBlanks<kSkipLineBreaks>(p, end);
    if (ScanShortDecimal(s, end, out)) {
        p = s;
        return true;
    }
    if (s != end && *s == '+') {
        ++s; // from_chars takes no '+'; "+-1" stays invalid below
        if (s != end && (*s == '-' || *s == '+'))
            return false;
    }
    double v = 0;
    const auto r = std::from_chars(s, end, v, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument)
        return false;
    if (r.ec == std::errc::result_out_of_range)
        v = OutOfRangeValue(s, r.ptr);
    out = v;
    p = r.ptr;
    return true;
}

// Matches one literal character (no white space before it, as in scanf).
inline bool ScanChar(const char*& p, const char* end, char c)
{
    if (p == end || *p != c)
        return false;
    ++p;
    return true;
}

} // namespace numscan
