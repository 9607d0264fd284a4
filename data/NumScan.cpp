/*
 * Gives the value strtod returns for a decimal text that from_chars rejected as out of range for a
 * double. It sums the decimal exponent of the first significant digit and the written exponent. A
 * positive sum means an overflow and gives infinity; otherwise it is an underflow and gives 0. The
 * sign of the text is kept in either case.
 */
#include "data/NumScan.h"

#include <limits>

namespace numscan {

double OutOfRangeValue(const char* s, const char* e)
{
    const bool negative = s != e && *s == '-';
    if (s != e && (*s == '-' || *s == '+'))
        ++s;
    // Decimal exponent of the first significant digit, without the
    // exponent part: 0 for "1.5", 2 for "123", -3 for "0.00123".
    long long lead = 0;
    bool seenDigit = false;
    bool afterPoint = false;
    for (; s != e; ++s) {
        const char c = *s;
        if (c == '.') {
            afterPoint = true;
        } else if (IsDigit(c)) {
            // Zeros before the first significant digit shift the exponent only after the point.
            // For "0.00123", lead ends at -3.
            if (!seenDigit && c == '0') {
                if (afterPoint)
                    --lead;
            } else if (!seenDigit) {
                seenDigit = true;
                if (afterPoint)
                    --lead;
            } else if (!afterPoint) {
                // Each further digit before the point raises the exponent. For "123", lead is 2.
                ++lead;
            }
        } else {
            break; // 'e' or 'E'
        }
    }
    long long exponent = 0;
    if (s != e && (*s == 'e' || *s == 'E')) {
        ++s;
        bool expNegative = false;
        if (s != e && (*s == '-' || *s == '+')) {
            expNegative = *s == '-';
            ++s;
        }
        for (; s != e && IsDigit(*s); ++s)
            if (exponent < 1000000000)
                exponent = exponent * 10 + (*s - '0');
        if (expNegative)
            exponent = -exponent;
    }
    // "1e400" sums to 400 and gives infinity; "1e-400" gives 0. A text with no significant digit
    // always gives 0.
    const double magnitude = (seenDigit && lead + exponent > 0) ? std::numeric_limits<double>::infinity() : 0.0;
    return negative ? -magnitude : magnitude;
}

} // namespace numscan
