// The table text's writers against the functions they stand in for: every
// value must come out character for character as FormatNumber and
// FormatFixed write it (near rounding ties, carries into the next power of
// ten and at the ends of the double range included), and a record's row of
// quantities bit for bit as CalcQuantity gives each.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "data/DataStore.h"
#include "data/Quantities.h"
#include "foundation/NumText.h"
#include "views/TableWinText.h"

namespace {

std::string NumberText(double v, int digits)
{
    std::string out;
    CTextSink sink(out);
    PutNumberText(sink, v, digits);
    sink.Finish();
    return out;
}

std::string TimeText(double t)
{
    std::string out;
    CTextSink sink(out);
    PutTimeText(sink, t);
    sink.Finish();
    return out;
}

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(TableWinText, NumbersAsFormatNumberWritesThem)
{
    const double values[] = {
        0, -0.0, 1, -1, 50, 1000, 0.1, 1500, -0.00025, 13560000, 123456789, 999.9999, 1e-15, 2.5e-7,
        // Carries: to the next integer digit, and to 1000 (the next exponent).
        9.9999996, 99.999996, 999.99996, 9.99999999, 99.9995, 999.9995, 0.99999999, 999999.9999,
        // Decimal ties that are not binary ties, and binary ties.
        1.0005, 1.00005, 2.675, 0.125, 1.5, 2.5, 12.345, 123.4565, 1.000005, 100.0005,
        // The ends of the double range.
        1.7976931348623157e308, -1.7976931348623157e308, 2.2250738585072014e-308, 5e-324, -5e-324, 1e300,
        1e-300, 4.9406564584124654e-320,
        // Values the table shows every day.
        120.4567891, -45.123456, 1.5e-3, 0.3333333333, 2.718281828, 13.56, 27.12, 0.000123456789,
        kInf, -kInf};
    for (int digits = 1; digits <= 12; ++digits)
        for (const double v : values)
            EXPECT_EQ(NumberText(v, digits), FormatNumber(v, digits)) << v << " digits " << digits;
}

TEST(TableWinText, NumbersOverManyMagnitudesAndDigits)
{
    std::mt19937_64 rng(20240104);
    std::uniform_real_distribution<double> mantissa(1, 10);
    std::uniform_int_distribution<int> exponent(-40, 40);
    std::uniform_int_distribution<int> places(0, 9);
    std::uniform_int_distribution<std::int64_t> integer(0, 999999999);
    int mismatches = 0;
    for (int k = 0; k < 200000 && mismatches < 10; ++k) {
        double v = 0;
        switch (k % 4) {
        case 0: // any value
            v = mantissa(rng) * std::pow(10.0, exponent(rng));
            break;
        case 1: // a short decimal: trailing zeros and ties in decimal
            v = static_cast<double>(integer(rng) % 100000) / std::pow(10.0, places(rng));
            break;
        case 2: // just below a power of ten
            v = std::pow(10.0, exponent(rng) % 12) * (1 - std::ldexp(1.0, -(20 + places(rng) * 3)));
            break;
        default: // any bit pattern of a finite double
            do {
                const std::uint64_t bits = rng();
                std::memcpy(&v, &bits, sizeof v);
            } while (!std::isfinite(v));
            break;
        }
        if (k & 1)
            v = -v;
        for (int digits = 3; digits <= 8; ++digits) {
            const std::string expected = FormatNumber(v, digits);
            const std::string got = NumberText(v, digits);
            if (got != expected) {
                ++mismatches;
                ADD_FAILURE() << v << " digits " << digits << ": " << got << " instead of " << expected;
            }
        }
    }
}

TEST(TableWinText, TimesAsFormatFixedWritesThem)
{
    const double times[] = {0, -0.0, 0.1, 1.25, 2, 0.0000004, -0.0000004, 0.0000005, 0.0000015, -0.0000005,
                            1234.5678901, 4294.967295, 100, 0.1000037 * 5, 0.1000037 * 123457, 1099510.9999996,
                            1099511, 1099511.0000004, -1099511.5, 1e15, 1.5e17, 1e300, -2.5, 5e-324, kInf, -kInf};
    for (const double t : times)
        EXPECT_EQ(TimeText(t), FormatFixed(t, 6, true)) << t;

    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    int mismatches = 0;
    for (int k = 0; k < 200000 && mismatches < 10; ++k) {
        double t = 0;
        switch (k % 4) {
        case 0: t = u(rng) * 2e6; break;                                   // up to 23 days
        case 1: t = 0.1000037 * (k / 4); break;                            // a run's times
        case 2: t = std::floor(u(rng) * 1e10) * 1e-7 + 5e-7 * (k % 8 == 2); break; // near ties
        default: t = u(rng) * std::pow(10.0, static_cast<int>(u(rng) * 20) - 10); break;
        }
        if (k % 7 == 0)
            t = -t;
        const std::string expected = FormatFixed(t, 6, true);
        const std::string got = TimeText(t);
        if (got != expected) {
            ++mismatches;
            ADD_FAILURE() << t << ": " << got << " instead of " << expected;
        }
    }
}

TEST(TableWinText, SinkGrowsFromNothingAndKeepsEverything)
{
    std::string out = "head";
    std::string expected = "head";
    {
        CTextSink sink(out);
        for (int k = 0; k < 100000; ++k) {
            const std::string piece = std::to_string(k) + (k % 10 ? "\t" : "\r\n");
            sink.Put(piece);
            expected += piece;
            if (k % 1000 == 0) {
                PutNumberText(sink, k * 0.5, 6);
                expected += FormatNumber(k * 0.5, 6);
            }
        }
    } // the sink cuts the string when it goes
    EXPECT_EQ(out.size(), expected.size());
    EXPECT_EQ(out, expected);
}

} // namespace

namespace {

bool SameValue(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(TableWinText, RowOfQuantitiesEqualsEachQuantityBitForBit)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Records at the edges: no current, a current just below and at the
    // limit, non-finite inputs, an open circuit, a matched load.
    std::vector<SDataRec> records;
    auto add = [&](double v, double i, double phase, double f = 13.56) {
        SDataRec rec;
        rec.t = 1;
        rec.v = v;
        rec.i = i;
        rec.phase = phase;
        rec.f = f;
        records.push_back(rec);
    };
    add(12.5, 0.5, -30);
    add(10, 0, 0);
    add(10, 0.99e-12, 10);
    add(10, 1e-12, 10);
    add(10, -1e-12, 10);
    add(nan, 1, 45);
    add(1, nan, 45);
    add(1, 1, nan);
    add(kInf, 1, 0);
    add(1, 1, -kInf, kInf);
    add(1e300, 1e-11, 0.5);
    add(50, 1, 0);
    add(1e308, 1e-300, 90);
    add(-3, 2, 180);
    add(5, 0.1, 1e6);
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int k = 0; k < 20000; ++k)
        add(200 * u(rng), 3 * u(rng) * std::pow(10.0, static_cast<int>(8 * u(rng))), 360 * u(rng), 100 * u(rng));

    std::vector<int> qs;
    for (int q = -1; q <= kQuantityCount; ++q)
        qs.push_back(q);  // with an index either side of the range
    qs.push_back(QR);     // a quantity twice
    const std::complex<double> z0s[] = {{50, 0}, {75, -10}, {0, 0}, {-50, 0}, {nan, 0}, {50, kInf}};
    std::vector<double> row(qs.size());
    for (const auto z0 : z0s)
        for (const SDataRec& rec : records) {
            CalcQuantityRow(rec, z0, qs.data(), static_cast<int>(qs.size()), row.data());
            for (std::size_t k = 0; k < qs.size(); ++k) {
                const double expected = CalcQuantity(&rec, z0, qs[k]);
                ASSERT_TRUE(SameValue(row[k], expected))
                    << "q " << qs[k] << " v " << rec.v << " i " << rec.i << " phase " << rec.phase << " z0 " << z0
                    << ": " << row[k] << " instead of " << expected;
            }
        }
}

} // namespace
