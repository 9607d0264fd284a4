/*
 * Checks the twelve named quantities: their names both ways, and CalcQuantity, which derives each
 * quantity from an SDataRec (voltage, current, phase in degrees, frequency) and a complex
 * reference impedance z0. ImpedanceToGamma and ImpedanceToVSWR are checked on their own as well.
 * Throughout, a quantity with no defined value must come out as NaN, never as infinity or a stale
 * number.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "data/DataStore.h"
#include "data/Quantities.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
const std::complex<double> kZ50{50, 0};

// The default f of 13.56 is passed through unchanged as the Freq quantity.
SDataRec Rec(double v, double i, double phase, double f = 13.56)
{
    SDataRec r;
    r.v = v;
    r.i = i;
    r.phase = phase;
    r.f = f;
    return r;
}

// NaN where NaN is expected, else equal within a relative 1e-12.
void ExpectValue(double got, double expected, const std::string& what)
{
    // The tolerance is 1e-12 absolute for values below 1 in size and relative above that.
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(got)) << what << " gave " << got;
    } else {
        EXPECT_NEAR(got, expected, 1e-12 * std::max(1.0, std::fabs(expected))) << what;
    }
}

} // namespace

TEST(Quantities, NamesBothWays)
{
    const std::vector<std::string> names = {"V",    "I",    "Phase", "R",    "X",    "Z",
                                            "Gamma", "VSWR", "Pdlv", "Prfl", "Pfwd", "Freq"};
    // Names are case-sensitive, so "v" is not found. Indexes outside the table give "None", and
    // "None" does not map back to an index.
    for (int q = 0; q < kQuantityCount; ++q) {
        EXPECT_EQ(QuantityName(q), names[static_cast<std::size_t>(q)]);
        EXPECT_EQ(QuantityFromName(QuantityName(q)), q);
    }
    EXPECT_EQ(QuantityName(12), "None");
    EXPECT_EQ(QuantityName(-1), "None");
    EXPECT_EQ(QuantityFromName("v"), -1);
    EXPECT_EQ(QuantityFromName("None"), -1);
    EXPECT_EQ(QuantityFromName(""), -1);
    EXPECT_EQ(QuantityFromName("Prfl"), QPrfl);
    EXPECT_EQ(QuantityFromName("Pfwd"), QPfwd);
}

TEST(Quantities, ValueTable)
{
    struct Case {
        const char* what;
        SDataRec rec;
        std::complex<double> z0;
        // V I Phase R X Z Gamma VSWR Pdlv Prfl Pfwd Freq
        std::vector<double> expected;
    };
    // At 90 degrees the cosine in floating point is a tiny nonzero number, so R is tiny times |Z|
    // = 5, not 0, as checked below.
    const double tiny = std::cos(3.141592653589793 * 90 / 180) * 5; // cos(pi/2) x 5, not 0
    const std::vector<Case> cases = {
        {"matched load", Rec(50, 1, 0), kZ50, {50, 1, 0, 50, 0, 50, 0, 1, 50, 0, 50, 13.56}},
        {"twice Z0", Rec(100, 1, 0), kZ50, {100, 1, 0, 100, 0, 100, 1.0 / 3, 2, 100, 0, 100, 13.56}},
        {"short", Rec(0, 1, 0), kZ50, {0, 1, 0, 0, 0, 0, 1, NaN, 0, 0, 0, 13.56}},
        {"no current", Rec(10, 0, 30), kZ50, {10, 0, 30, NaN, NaN, NaN, NaN, NaN, 0, 0, 0, 13.56}},
        {"smallest current", Rec(1e-10, 1e-12, 0), kZ50, {1e-10, 1e-12, 0, 100, 0, 100, 1.0 / 3, 2, 1e-22, 0, 1e-22, 13.56}},
        {"below smallest current", Rec(1e-10, -9.99e-13, 0), kZ50, {1e-10, -9.99e-13, 0, NaN, NaN, NaN, NaN, NaN, -9.99e-23, 0, -9.99e-23, 13.56}},
        {"quarter phase", Rec(10, 2, 90), kZ50, {10, 2, 90, tiny, 5, 5, 1, NaN, std::cos(3.141592653589793 / 2) * 20, 20, 20, 13.56}},
        {"Z equal to -Z0", Rec(-50, 1, 0), kZ50, {-50, 1, 0, -50, 0, -50, NaN, NaN, -50, 0, -50, 13.56}},
        {"negative real part", Rec(-25, 1, 0), kZ50, {-25, 1, 0, -25, 0, -25, 3, -2, -25, 0, -25, 13.56}},
        {"open circuit", Rec(1e95, 1, 0), kZ50, {1e95, 1, 0, 1e95, 0, 1e95, 1, NaN, 1e95, 0, 1e95, 13.56}},
        {"complex Z0", Rec(50, 1, 0), {50, 50}, {50, 1, 0, 50, 0, 50, std::sqrt(0.2), (1 + std::sqrt(0.2)) / (1 - std::sqrt(0.2)), 50, 0, 50, 13.56}},
        {"frequency unchanged", Rec(1, 1, 0, 2.712e-5), kZ50, {1, 1, 0, 1, 0, 1, 49.0 / 51, 50, 1, 0, 1, 2.712e-5}},
    };
    for (const Case& c : cases) {
        for (int q = 0; q < kQuantityCount; ++q) {
            ExpectValue(CalcQuantity(&c.rec, c.z0, q), c.expected[static_cast<std::size_t>(q)], std::string(c.what) + " " + QuantityName(q));
        }
        // Indexes outside 0..11, and a null record below, give NaN.
        EXPECT_TRUE(std::isnan(CalcQuantity(&c.rec, c.z0, -1)));
        EXPECT_TRUE(std::isnan(CalcQuantity(&c.rec, c.z0, 12)));
    }
    const SDataRec quarter = Rec(10, 2, 90);
    EXPECT_NE(CalcQuantity(&quarter, kZ50, QR), 0.0); // a tiny number, not exactly 0
    EXPECT_TRUE(std::isnan(CalcQuantity(nullptr, kZ50, QV)));
}

TEST(Quantities, NonFiniteInputsGiveNaN)
{
    struct Case {
        SDataRec rec;
        std::complex<double> z0;
        std::vector<int> finite; // quantities that stay defined
    };
    // Each case lists the quantities that stay finite, and all others must be NaN. An infinite
    // frequency spoils only Freq. A non-finite z0 spoils only Gamma and VSWR. Pfwd survives a bad
    // phase. 1e200 x 1e200 overflows the three powers.
    const std::vector<Case> cases = {
        {Rec(Inf, 1, 0), kZ50, {QI, QPhase, QFreq}},
        {Rec(NaN, 1, 0), kZ50, {QI, QPhase, QFreq}},
        {Rec(10, -Inf, 0), kZ50, {QV, QPhase, QFreq}},
        {Rec(10, 1, Inf), kZ50, {QV, QI, QPfwd, QFreq}},
        {Rec(10, 1, NaN), kZ50, {QV, QI, QPfwd, QFreq}},
        {Rec(10, 1, 0, Inf), kZ50, {QV, QI, QPhase, QR, QX, QZ, QGamma, QVSWR, QPdlv, QPrfl, QPfwd}},
        {Rec(10, 1, 0), {Inf, 0}, {QV, QI, QPhase, QR, QX, QZ, QPdlv, QPrfl, QPfwd, QFreq}},
        {Rec(10, 1, 0), {0, NaN}, {QV, QI, QPhase, QR, QX, QZ, QPdlv, QPrfl, QPfwd, QFreq}},
        {Rec(1e200, 1e200, 0), kZ50, {QV, QI, QPhase, QR, QX, QZ, QGamma, QVSWR, QFreq}}, // the powers overflow
    };
    for (std::size_t n = 0; n < cases.size(); ++n) {
        for (int q = 0; q < kQuantityCount; ++q) {
            const double value = CalcQuantity(&cases[n].rec, cases[n].z0, q);
            const bool defined = std::find(cases[n].finite.begin(), cases[n].finite.end(), q) != cases[n].finite.end();
            EXPECT_EQ(std::isfinite(value), defined) << "case " << n << " " << QuantityName(q) << " = " << value;
            if (!defined) {
                EXPECT_TRUE(std::isnan(value)) << "case " << n << " " << QuantityName(q);
            }
        }
    }
}

TEST(Quantities, ImpedanceOperations)
{
    double gRe = 7, gIm = 7;
    // An impedance above about 1e90 in size is taken as an open circuit and gives exactly 1 + j0.
    // A large negative real part is computed normally and lands only near 1.
    EXPECT_TRUE(ImpedanceToGamma(1e91, 0, kZ50, &gRe, &gIm)); // an open circuit
    EXPECT_EQ(gRe, 1);
    EXPECT_EQ(gIm, 0);
    EXPECT_TRUE(ImpedanceToGamma(0, 2e90, kZ50, &gRe, &gIm));
    EXPECT_EQ(gRe, 1);
    EXPECT_TRUE(ImpedanceToGamma(-1e91, 0, kZ50, &gRe, &gIm)); // no such rule for large negative values
    EXPECT_NEAR(gRe, 1, 1e-12);

    gRe = gIm = 7;
    // When Z equals -Z0 the denominator is zero, so the call fails and leaves both outputs as they
    // were; this also holds for a complex Z0.
    EXPECT_FALSE(ImpedanceToGamma(-50, 0, kZ50, &gRe, &gIm));
    EXPECT_EQ(gRe, 7);
    EXPECT_EQ(gIm, 7);
    EXPECT_FALSE(ImpedanceToGamma(-50, -10, {50, 10}, &gRe, &gIm));

    EXPECT_TRUE(ImpedanceToGamma(0, 50, kZ50, &gRe, &gIm)); // (j50 - 50) / (j50 + 50) = j
    EXPECT_NEAR(gRe, 0, 1e-15);
    EXPECT_NEAR(gIm, 1, 1e-15);

    double vswr = 7;
    // VSWR fails when |G| is exactly 1 or G is undefined, and the output keeps 7. For 25 ohms G =
    // -25/75, giving 2. The final call shows a null output pointer is accepted.
    EXPECT_FALSE(ImpedanceToVSWR(0, 0, kZ50, &vswr)); // |G| exactly 1
    EXPECT_FALSE(ImpedanceToVSWR(-50, 0, kZ50, &vswr));
    EXPECT_EQ(vswr, 7);
    EXPECT_TRUE(ImpedanceToVSWR(25, 0, kZ50, &vswr));
    EXPECT_DOUBLE_EQ(vswr, 2);
    EXPECT_TRUE(ImpedanceToVSWR(-100, 0, kZ50, &vswr)); // |G| = 3: negative, not clipped
    EXPECT_DOUBLE_EQ(vswr, -2);
    EXPECT_TRUE(ImpedanceToVSWR(25, 0, kZ50, nullptr));
}
