/*
 * Checks the number-text helpers: engineering-style and fixed-decimal formatting, strict and
 * lenient parsing, warning boxes for bad input fields, and math wrappers that throw an EMathError
 * naming the function. The table checks are functions in an anonymous namespace that InBothLocales
 * runs first as they are and then under CommaLocale, so every table must give the same text while
 * a comma-decimal locale is active. FormatNumber is also compared with a printf-based reference on
 * 20000 seeded random values. Warnings go to a MessageRecorder, whose entries and beep count the
 * tests read.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>
#include <string>

#include "common/Recorders.h"
#include "foundation/Exceptions.h"
#include "foundation/NumText.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Runs the checks once as they are and once under a comma-decimal locale.
void InBothLocales(const std::function<void()>& checks)
{
    {
        SCOPED_TRACE("C locale");
        checks();
    }
    // Held to the end of the function, so the second run sees the comma locale.
    CommaLocale comma;
    // Without that locale, the skip is reported after the first run has already checked.
    if (!comma.ok())
        GTEST_SKIP() << "no comma-decimal locale installed";
    SCOPED_TRACE("comma locale");
    checks();
}

void CheckFormatNumberTable()
{
    struct Case {
        double v;
        int digits;
        const char* text;
    };
    // The mantissa lies in [1, 1000) and the exponent is a multiple of three, left out when it is
    // zero. E.g. 13560000 at 12 digits is 13.56 times 10^6, "13.56e+6". 999.9999 at 4 digits
    // rounds to 1000, which carries on to "1e+3".
    const Case cases[] = {
        {0, 12, "0"},
        {50, 12, "50"},
        {1000, 12, "1e+3"},
        {0.1, 12, "100e-3"},
        {1500, 6, "1.5e+3"},
        {-0.00025, 6, "-250e-6"},
        {13560000, 12, "13.56e+6"},
        {123456789, 4, "123.5e+6"},
        {999.9999, 4, "1e+3"},
        {-999.9999, 4, "-1e+3"},
        {1e-15, 12, "1e-15"},
        {-1e6, 4, "-1e+6"},
        {4.2, 12, "4.2"},
        {2.5e-7, 6, "250e-9"},
        {1.7976931348623157e308, 12, "179.769313486e+306"},
        {5e-324, 12, "4.94065645841e-324"},
        {0.000999999, 4, "1e-3"},
        {13.56, 12, "13.56"},
        {0.123456789012345, 12, "123.456789012e-3"},
        {kInf, 12, "inf"},
        {-kInf, 6, "-inf"},
        // Fewer than four digits: the mantissa stays in plain notation and a
        // carry to 1000 moves on to the next power of a thousand.
        {999.9, 3, "1e+3"},
        {999.5e-6, 3, "1e-3"},
        {150, 2, "150"},
        {15, 1, "20"},
        {1.5e-3, 1, "2e-3"},
        {123.4, 3, "123"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatNumber(c.v, c.digits), c.text) << c.v << " at " << c.digits << " digits";
}

void CheckFormatFixedTable()
{
    struct Case {
        double v;
        int decimals;
        bool trim;
        const char* text;
    };
    // trim drops trailing zeros and the point, rounding goes half away from zero, and a result
    // that rounds to zero loses its sign.
    const Case cases[] = {
        {13.56, 6, true, "13.56"},
        {14, 6, true, "14"},
        {0, 6, true, "0"},
        {0.0000004, 6, true, "0"},
        {-0.5, 6, true, "-0.5"},
        {4294.967295, 6, true, "4294.967295"},
        {100, 6, true, "100"},
        {-0.0000004, 6, true, "0"},  // never "-0"
        {-0.0, 6, false, "0.000000"},
        {-0.0000004, 6, false, "0.000000"},
        {1.5, 6, false, "1.500000"},
        {0.0000015, 6, true, "0.000002"},
        {9.9999996, 6, true, "10"},
        {-0.9999996, 6, true, "-1"},
        {2.5, 0, true, "3"},   // half away from zero
        {-2.5, 0, false, "-3"},
        {0.4, 0, false, "0"},
        {0.5, 0, false, "1"},
        {123.456, -2, true, "123"},
        {13.56, 2, false, "13.56"},
        {1e20, 6, true, "100000000000000000000"},
        {-1e20, 2, false, "-100000000000000000000.00"},
        {0.1, 25, false, "0.100000000000000006"},  // 18 decimals at most, 18 digits exact
        {kNaN, 6, true, "NAN"},
        {kInf, 6, true, "INF"},
        {-kInf, 6, true, "-INF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatFixed(c.v, c.decimals, c.trim), c.text)
            << c.v << " decimals " << c.decimals << " trim " << c.trim;
}

void CheckIntParsing()
{
    struct Case {
        const char* text;
        bool ok;
        int value;
    };
    // Whitespace is allowed around the number but not after a sign; values outside int, hex and
    // trailing text fail.
    const Case cases[] = {
        {"12", true, 12},
        {" -7 ", true, -7},
        {"+3", true, 3},
        {"12 ", true, 12},
        {"\t\n 42\r\n", true, 42},
        {"007", true, 7},
        {"2147483647", true, 2147483647},
        {"-2147483648", true, -2147483647 - 1},
        {"", false, 0},
        {"   ", false, 0},
        {"abc", false, 0},
        {"12abc", false, 0},
        {"12a", false, 0},
        {"1.5", false, 0},
        {"1 2", false, 0},
        {"-", false, 0},
        {"+-3", false, 0},
        {"- 3", false, 0},
        {"0x10", false, 0},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"99999999999", false, 0},
        {"99999999999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        // A sentinel shows that a failure leaves out untouched.
        int out = -12345;
        EXPECT_EQ(TryParseInt(c.text, &out), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(out, c.ok ? c.value : -12345) << '"' << c.text << '"';
    }
    // out may be null, and the result is still reported.
    EXPECT_TRUE(TryParseInt("5", nullptr));
    // The whole four-byte string is checked, NUL included, so it fails like "1 2".
    EXPECT_FALSE(TryParseInt(std::string("1\0 2", 4), nullptr));
}

void CheckDoubleParsing()
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Decimal forms only: inf, nan and hex are rejected and overflow fails, while underflow to
    // zero succeeds.
    const Case cases[] = {
        {"1e3", true, 1000},
        {" -0.5 ", true, -0.5},
        {".5", true, 0.5},
        {"5.", true, 5},
        {"+2.5", true, 2.5},
        {"13.56e+6", true, 13.56e6},
        {"1E-3\t", true, 0.001},
        {"1e-999", true, 0},  // underflows to zero, as the C scan does
        {"", false, 0},
        {" ", false, 0},
        {"1,5", false, 0},
        {"2x", false, 0},
        {"1e999", false, 0},
        {"-1e999", false, 0},
        {"inf", false, 0},
        {"-infinity", false, 0},
        {"nan", false, 0},
        {"NaN", false, 0},
        {"0x1p3", false, 0},
        {"0x10", false, 0},
        {".", false, 0},
        {"e5", false, 0},
        {"1e", false, 0},
        {"--1", false, 0},
        {"+-1", false, 0},
        {"1 2", false, 0},
    };
    for (const Case& c : cases) {
        double out = -99.0;
        EXPECT_EQ(TryParseDouble(c.text, &out), c.ok) << '"' << c.text << '"';
        EXPECT_EQ(out, c.ok ? c.value : -99.0) << '"' << c.text << '"';
    }
    EXPECT_TRUE(TryParseDouble("5", nullptr));
}

void CheckParseNumber()
{
    struct Case {
        const char* text;
        double value;
    };
    // ParseNumber reads the longest leading number, ignores what follows and gives 0 when there is
    // none. E.g. "1,5" reads 1 in either locale and "0x1A" reads only the 0. Unlike TryParseDouble
    // it accepts inf, nan and overflow to infinity.
    const Case cases[] = {
        {"12abc", 12},
        {"abc", 0},
        {"", 0},
        {"  3.5e2xyz", 350},
        {"-0.25", -0.25},
        {"+7", 7},
        {"1,5", 1},
        {"0x1A", 0},
        {"13.56e+6", 13.56e6},
        {"179.769313486e+306", 179.769313486e306},
        {"1e999", kInf},
        {"-1e999", -kInf},
        {"inf", kInf},
        {"-inf", -kInf},
        {"1e-999", 0},
        {"-", 0},
        {"1e", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseNumber(c.text), c.value) << '"' << c.text << '"';
    EXPECT_TRUE(std::isnan(ParseNumber("nan")));
    EXPECT_TRUE(std::isnan(ParseNumber(" -nan")));
    // What FormatNumber writes reads back.
    for (double v : {13.56e6, -250e-9, 1e-15, 4.2, 0.0, kInf, -kInf})
        EXPECT_EQ(ParseNumber(FormatNumber(v, 12)), v) << v;
}

} // namespace

// Each table runs twice through InBothLocales.
TEST(NumText, FormatNumberTable) { InBothLocales(CheckFormatNumberTable); }
TEST(NumText, FormatFixedTable) { InBothLocales(CheckFormatFixedTable); }
TEST(NumText, TryParseIntTable) { InBothLocales(CheckIntParsing); }
TEST(NumText, TryParseDoubleTable) { InBothLocales(CheckDoubleParsing); }
TEST(NumText, ParseNumberTable) { InBothLocales(CheckParseNumber); }

// The mantissa must be exactly what "%-.*lg" prints; printf itself is the
// reference here (the test process stays in the C locale).
TEST(NumText, FormatNumberMatchesPrintf)
{
    // The reference depends on printf in the C locale.
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    auto reference = [](double v, int digits) {
        int e = 0;
        if (v != 0) {
            // Scales by thousands until the mantissa is in [1, 1000), adjusting the exponent by
            // three each step.
            while (std::fabs(v) < 1) {
                v = v * 1000;
                e -= 3;
            }
            while (std::fabs(v) >= 1000) {
                v = v * 0.001;
                e += 3;
            }
        }
        char s[128];
        std::snprintf(s, sizeof s, "%-.*lg", digits, v);
        const std::string str = s;
        const std::string body = str[0] == '-' ? str.substr(1) : str;
        // A four-digit body with no point means printf rounded up to 1000, e.g. 999.9999 at 4
        // digits prints "1000". The value is then scaled by 0.001 and reprinted as "1", with the
        // exponent three higher.
        if (body.size() == 4 && body.find('.') == std::string::npos) {
            v = v * 0.001;
            e += 3;
            std::snprintf(s, sizeof s, "%-.*lg", digits, v);
        }
        std::string out = s;
        if (e != 0) {
            char exp[16];
            // The exponent always carries a sign, e.g. "e+3" or "e-6".
            std::snprintf(exp, sizeof exp, "e%-+d", e);
            out += exp;
        }
        return out;
    };
    // A fixed seed makes any failure repeat.
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
    std::uniform_int_distribution<int> exponent(-300, 300);
    std::uniform_int_distribution<int> digits(4, 17);
    for (int i = 0; i < 20000; ++i) {
        // Magnitudes run up to about 1e301, with either sign.
        const double v = mantissa(rng) * std::pow(10.0, exponent(rng));
        const int d = digits(rng);
        ASSERT_EQ(FormatNumber(v, d), reference(v, d)) << v << " at " << d;
    }
    // Values just below a power of a thousand round up to it.
    for (int d = 4; d <= 17; ++d)
        for (double v : {999.99999999999, 0.99999999999999, 999999.99999999, -0.000999999999999})
            ASSERT_EQ(FormatNumber(v, d), reference(v, d)) << v << " at " << d;
}

TEST(NumText, IntToText)
{
    EXPECT_EQ(IntToText(0), "0");
    EXPECT_EQ(IntToText(-17), "-17");
    EXPECT_EQ(IntToText(2147483647), "2147483647");
    EXPECT_EQ(IntToText(-2147483647 - 1), "-2147483648");
    // Under a comma locale the integers still get no grouping separators.
    CommaLocale comma;
    EXPECT_EQ(IntToText(1234567), "1234567");
}

TEST(NumText, WarningsNameTheField)
{
    MessageRecorder rec;
    int i = 5;
    double d = 2.5;

    EXPECT_FALSE(ParseDoubleOrWarn("Update rate", "abc", &d));
    ASSERT_EQ(rec.Count(), 1u);
    EXPECT_EQ(rec.Last().kind, MessageKind::Warning);
    // Warnings have an empty caption; the field name heads the text.
    EXPECT_EQ(rec.Last().caption, "");
    EXPECT_EQ(rec.Last().text, "Update rate\nInvalid number");

    EXPECT_FALSE(ParseDoubleOrWarn("Threshold", "1e999x", &d));
    EXPECT_EQ(rec.Last().text, "Threshold\nInfinite value");
    EXPECT_FALSE(ParseDoubleOrWarn("", "-1e999", &d));
    // With an empty field name the text is the reason alone.
    EXPECT_EQ(rec.Last().text, "Infinite value");
    EXPECT_FALSE(ParseDoubleOrWarn("", "nan", &d));
    EXPECT_EQ(rec.Last().text, "Invalid number");
    // Failed parses leave the target unchanged.
    EXPECT_EQ(d, 2.5);

    EXPECT_FALSE(ParseIntOrWarn("Averaging", "99999999999", &i));
    EXPECT_EQ(rec.Last().text, "Averaging\nInvalid number");
    EXPECT_FALSE(ParseIntOrWarn("", "1.5", &i));
    EXPECT_EQ(rec.Last().text, "Invalid number");
    EXPECT_EQ(rec.Last().caption, "");
    EXPECT_EQ(i, 5);
    // One beep per warning: six failures.
    EXPECT_EQ(rec.beeps, 6);

    // Successful parses add no entries.
    const std::size_t shown = rec.Count();
    EXPECT_TRUE(ParseIntOrWarn("Averaging", " 16 ", &i));
    EXPECT_TRUE(ParseDoubleOrWarn("Update rate", "0.25", &d));
    // A null target is accepted when the parse succeeds.
    EXPECT_TRUE(ParseIntOrWarn("Averaging", "1", nullptr));
    EXPECT_EQ(i, 16);
    EXPECT_EQ(d, 0.25);
    EXPECT_EQ(rec.Count(), shown);
}

TEST(NumText, CheckedMathRaisesNamingTheFunction)
{
    struct Case {
        const char* name;
        std::function<double()> call;
    };
    // Each case must throw an EMathError whose what() is the bare function name: out-of-domain
    // arguments, log10 and a negative power at zero, and overflow such as 10^400.
    const Case failing[] = {
        {"log10", [] { return CheckedLog10(-1); }},
        {"log10", [] { return CheckedLog10(0); }},
        {"sqrt", [] { return CheckedSqrt(-1e-300); }},
        {"pow", [] { return CheckedPow(-8, 1.0 / 3); }},
        {"pow", [] { return CheckedPow(0, -1); }},
        {"pow", [] { return CheckedPow(10, 400); }},
        {"exp", [] { return CheckedExp(1000); }},
        {"asin", [] { return CheckedAsin(1.0000001); }},
        {"asin", [] { return CheckedAsin(-2); }},
    };
    for (const Case& c : failing) {
        try {
            c.call();
            ADD_FAILURE() << c.name << " did not raise";
        } catch (const EMathError& e) {
            EXPECT_STREQ(e.what(), c.name);
        }
    }
    // Sound arguments, and NaN passing through as an undefined value.
    EXPECT_EQ(CheckedLog10(1000), 3);
    EXPECT_EQ(CheckedSqrt(16), 4);
    // -0.0 is not outside sqrt's domain.
    EXPECT_EQ(CheckedSqrt(-0.0), 0);
    EXPECT_EQ(CheckedPow(-2, 3), -8);
    // 0 to the power 0 is 1, not an error.
    EXPECT_EQ(CheckedPow(0, 0), 1);
    EXPECT_EQ(CheckedExp(-1000), 0); // underflow is not an error
    EXPECT_EQ(CheckedAsin(1), std::asin(1.0));
    EXPECT_TRUE(std::isnan(CheckedLog10(kNaN)));
    EXPECT_TRUE(std::isnan(CheckedSqrt(kNaN)));
    EXPECT_TRUE(std::isnan(CheckedPow(kNaN, 2)));
    EXPECT_TRUE(std::isnan(CheckedExp(kNaN)));
    EXPECT_TRUE(std::isnan(CheckedAsin(kNaN)));
}
