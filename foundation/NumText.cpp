#include "foundation/NumText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>
#include <system_error>

#include "foundation/Exceptions.h"
#include "foundation/Messages.h"

namespace {

// White space as the C library's isspace sees it in the "C" locale; fixed
// here so that the user's locale never changes what a field accepts.
bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

const char* SkipBlanks(const char* p, const char* end)
{
    while (p != end && IsBlank(*p))
        ++p;
    return p;
}

bool OnlyBlanks(const char* p, const char* end) { return SkipBlanks(p, end) == end; }

// More significant digits than any double needs; larger requests print the
// same text, so they are clamped to keep the buffer small.
constexpr int kMaxPrecision = 800;

// v printed as C's "%.*g" does (general notation, trailing zeros dropped).
std::string PrintGeneral(double v, int precision)
{
    if (precision < 0)
        precision = 6; // a negative precision counts as omitted
    precision = std::min(precision, kMaxPrecision);
    char buf[kMaxPrecision + 40];
    const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, precision);
    if (res.ec != std::errc())
        return {};
    return std::string(buf, res.ptr);
}

// The mantissa of FormatNumber: v (in [1, 1000) in magnitude, 0 or not
// finite) with `digits` significant digits, never in exponent form unless
// the rounding carried it to 1000, which *carried reports.
std::string PrintMantissa(double v, int digits, bool* carried)
{
    *carried = false;
    std::string s = PrintGeneral(v, digits);
    if (!std::isfinite(v))
        return s;
    const std::size_t ePos = s.find('e');
    if (ePos == std::string::npos) {
        // At four digits and more, a mantissa rounded up to 1000 prints as
        // "1000": four characters without a point.
        const std::size_t signLen = (!s.empty() && s[0] == '-') ? 1 : 0;
        if (s.size() - signLen == 4 && s.find('.') == std::string::npos)
            *carried = true;
        return s;
    }
    // Fewer digits than the integer part has: C switches to its own exponent
    // form ("1.5e+02", "1e+03"). Write the same rounded value out in full,
    // or report the carry to 1000.
    int exp10 = 0;
    std::from_chars(s.data() + ePos + 1 + (s[ePos + 1] == '+' ? 1 : 0), s.data() + s.size(), exp10);
    if (exp10 >= 3) {
        *carried = true;
        return s;
    }
    std::string out;
    std::string digitsOnly;
    for (std::size_t i = 0; i < ePos; ++i) {
        if (s[i] == '-')
            out += '-';
        else if (s[i] != '.')
            digitsOnly += s[i];
    }
    const std::size_t intLen = static_cast<std::size_t>(exp10) + 1;
    if (digitsOnly.size() < intLen)
        digitsOnly.append(intLen - digitsOnly.size(), '0');
    out += digitsOnly.substr(0, intLen);
    if (digitsOnly.size() > intLen)
        out += '.' + digitsOnly.substr(intLen);
    return out;
}

// The decimal digits of |v| rounded to 18 significant digits, with the power
// of ten of the first one: |v| ~ d0.d1d2... x 10^exp10.
void EighteenDigits(double v, std::string* digits, int* exp10)
{
    char buf[64];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 17);
    const std::string_view s(buf, static_cast<std::size_t>(res.ptr - buf));
    const std::size_t ePos = s.find('e');
    digits->clear();
    for (std::size_t i = 0; i < ePos; ++i)
        if (s[i] != '.')
            *digits += s[i];
    const char* p = s.data() + ePos + 1;
    if (*p == '+')
        ++p;
    *exp10 = 0;
    std::from_chars(p, s.data() + s.size(), *exp10);
}

struct ScanResult {
    bool converted = false; // a number was read
    double value = 0.0;
    const char* end = nullptr; // first character after it
};

// Reads a decimal number as "%lg" would, without the C locale: optional
// leading white space, an optional sign, digits with an optional '.', an
// optional exponent, or the words "inf", "infinity" and "nan". Hexadecimal
// text is not read as a number ("0x10" reads as 0 followed by "x10").
// A value too large for a double reads as infinity, one too small as zero.
ScanResult ScanDouble(const std::string& text)
{
    ScanResult r;
    const char* const end = text.data() + text.size();
    const char* p = SkipBlanks(text.data(), end);
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
        if (p != end && (*p == '+' || *p == '-'))
            return r;
    }
    double v = 0.0;
    const auto res = std::from_chars(p, end, v, std::chars_format::general);
    if (res.ec == std::errc::invalid_argument)
        return r;
    if (res.ec == std::errc::result_out_of_range) {
        // Tell overflow from underflow by the power of ten of the first
        // significant digit.
        long long lead = 0;
        bool seenNonZero = false;
        long long intDigits = 0, leadingFracZeros = 0;
        const char* q = p;
        while (q != res.ptr && *q >= '0' && *q <= '9') {
            if (*q != '0' || seenNonZero) {
                seenNonZero = true;
                ++intDigits;
            }
            ++q;
        }
        if (q != res.ptr && *q == '.') {
            ++q;
            while (q != res.ptr && *q >= '0' && *q <= '9') {
                if (!seenNonZero) {
                    if (*q == '0')
                        ++leadingFracZeros;
                    else
                        seenNonZero = true;
                }
                ++q;
            }
        }
        lead = intDigits > 0 ? intDigits - 1 : -(leadingFracZeros + 1);
        long long exponent = 0;
        if (q != res.ptr && (*q == 'e' || *q == 'E')) {
            ++q;
            bool expNegative = false;
            if (q != res.ptr && (*q == '+' || *q == '-'))
                expNegative = *q++ == '-';
            while (q != res.ptr && *q >= '0' && *q <= '9') {
                if (exponent < 100000000)
                    exponent = exponent * 10 + (*q - '0');
                ++q;
            }
            if (expNegative)
                exponent = -exponent;
        }
        v = lead + exponent >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    r.converted = true;
    r.value = negative ? -v : v;
    r.end = res.ptr;
    return r;
}

// The integer and the ways it can fail.
enum class IntScan { Ok, Invalid };

IntScan ScanInt(const std::string& text, int* value)
{
    const char* const end = text.data() + text.size();
    const char* p = SkipBlanks(text.data(), end);
    bool negative = false;
    if (p != end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (p == end || *p < '0' || *p > '9')
        return IntScan::Invalid;
    // Read the magnitude as unsigned so that the smallest int is accepted.
    unsigned long long magnitude = 0;
    const auto res = std::from_chars(p, end, magnitude);
    if (res.ec != std::errc() || !OnlyBlanks(res.ptr, end))
        return IntScan::Invalid;
    const unsigned long long limit =
        negative ? static_cast<unsigned long long>(std::numeric_limits<int>::max()) + 1
                 : static_cast<unsigned long long>(std::numeric_limits<int>::max());
    if (magnitude > limit)
        return IntScan::Invalid;
    *value = negative ? static_cast<int>(-static_cast<long long>(magnitude)) : static_cast<int>(magnitude);
    return IntScan::Ok;
}

void WarnField(const std::string& fieldName, const char* message)
{
    ShowWarning("", fieldName.empty() ? std::string(message) : fieldName + "\n" + message);
}

[[noreturn]] void MathError(const char* function) { throw EMathError(function); }

} // namespace

std::string FormatNumber(double v, int digits)
{
    if (std::isinf(v))
        return v > 0 ? "inf" : "-inf";
    int e = 0;
    if (v != 0 && !std::isnan(v)) {
        while (std::fabs(v) < 1) {
            v = v * 1000;
            e -= 3;
        }
        while (std::fabs(v) >= 1000) {
            v = v * 0.001;
            e += 3;
        }
    }
    bool carried = false;
    std::string s = PrintMantissa(v, digits, &carried);
    if (carried) {
        v = v * 0.001;
        e += 3;
        s = PrintMantissa(v, digits, &carried);
    }
    if (e != 0) {
        char buf[16];
        buf[0] = 'e';
        buf[1] = e > 0 ? '+' : '-';
        const auto res = std::to_chars(buf + 2, buf + sizeof buf, e > 0 ? e : -e);
        s.append(buf, res.ptr);
    }
    return s;
}

std::string FormatFixed(double v, int decimals, bool trim)
{
    if (std::isnan(v))
        return "NAN";
    if (std::isinf(v))
        return v > 0 ? "INF" : "-INF";
    const int dec = std::clamp(decimals, 0, 18);

    // Like the class library's conversion: first 18 significant digits,
    // then rounded half away from zero to the requested decimals.
    std::string digits;
    int exp10 = 0;
    EighteenDigits(v, &digits, &exp10);
    // `scaled` holds |v| x 10^dec as decimal digits.
    std::string scaled;
    const long long keep = static_cast<long long>(exp10) + 1 + dec;
    if (v == 0 || keep < 0) {
        scaled.assign(1, '0');
    } else if (keep == 0) {
        scaled.assign(1, digits[0] >= '5' ? '1' : '0');
    } else if (keep >= static_cast<long long>(digits.size())) {
        scaled = digits + std::string(static_cast<std::size_t>(keep) - digits.size(), '0');
    } else {
        scaled = digits.substr(0, static_cast<std::size_t>(keep));
        if (digits[static_cast<std::size_t>(keep)] >= '5') {
            std::size_t i = scaled.size();
            while (i > 0 && scaled[i - 1] == '9')
                scaled[--i] = '0';
            if (i == 0)
                scaled.insert(scaled.begin(), '1');
            else
                ++scaled[i - 1];
        }
    }
    const std::size_t firstNonZero = scaled.find_first_not_of('0');
    const bool isZero = firstNonZero == std::string::npos;
    scaled = isZero ? "0" : scaled.substr(firstNonZero);

    std::string s;
    if (v < 0 && !isZero)
        s = "-"; // never "-0"
    const auto d = static_cast<std::size_t>(dec);
    if (d > 0) {
        if (scaled.size() < d + 1)
            scaled.insert(0, d + 1 - scaled.size(), '0');
        s += scaled.substr(0, scaled.size() - d);
        s += '.';
        s += scaled.substr(scaled.size() - d);
    } else {
        s += scaled;
    }

    if (trim && s.find('.') != std::string::npos) {
        while (s.back() == '0')
            s.pop_back();
        if (s.back() == '.')
            s.pop_back();
    }
    return s;
}

std::string IntToText(int value)
{
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, res.ptr);
}

bool TryParseInt(const std::string& text, int* out)
{
    int v = 0;
    if (ScanInt(text, &v) != IntScan::Ok)
        return false;
    if (out)
        *out = v;
    return true;
}

bool TryParseDouble(const std::string& text, double* out)
{
    const ScanResult r = ScanDouble(text);
    if (!r.converted || !OnlyBlanks(r.end, text.data() + text.size()) || !std::isfinite(r.value))
        return false;
    if (out)
        *out = r.value;
    return true;
}

bool ParseIntOrWarn(const std::string& fieldName, const std::string& text, int* out)
{
    if (!TryParseInt(text, out)) {
        WarnField(fieldName, "Invalid number");
        return false;
    }
    return true;
}

bool ParseDoubleOrWarn(const std::string& fieldName, const std::string& text, double* out)
{
    const ScanResult r = ScanDouble(text);
    const char* message = nullptr;
    if (!r.converted || !OnlyBlanks(r.end, text.data() + text.size()) || std::isnan(r.value))
        message = "Invalid number";
    if (r.converted && std::isinf(r.value))
        message = "Infinite value"; // checked second: "1e999x" is reported as infinite
    if (message) {
        WarnField(fieldName, message);
        return false;
    }
    if (out)
        *out = r.value;
    return true;
}

double ParseNumber(const std::string& text)
{
    const ScanResult r = ScanDouble(text);
    return r.converted ? r.value : 0.0;
}

double CheckedLog10(double x)
{
    if (x <= 0) // negative: domain error; zero: pole
        MathError("log10");
    return std::log10(x);
}

double CheckedSqrt(double x)
{
    if (x < 0)
        MathError("sqrt");
    return std::sqrt(x);
}

double CheckedPow(double x, double y)
{
    if (std::isnan(x) || std::isnan(y))
        return std::pow(x, y);
    if (x == 0 && y < 0) // pole
        MathError("pow");
    if (x < 0 && std::isfinite(x) && std::isfinite(y) && std::trunc(y) != y) // domain
        MathError("pow");
    const double r = std::pow(x, y);
    if (std::isinf(r) && std::isfinite(x) && std::isfinite(y)) // overflow
        MathError("pow");
    return r;
}

double CheckedExp(double x)
{
    const double r = std::exp(x);
    if (std::isinf(r) && std::isfinite(x)) // overflow
        MathError("exp");
    return r;
}

double CheckedAsin(double x)
{
    if (x < -1 || x > 1)
        MathError("asin");
    return std::asin(x);
}
