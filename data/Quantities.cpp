/*
 * Names the twelve quantities and computes them from a record's v, i, phase and f, along with the
 * reflection coefficient and VSWR against Z0. CalcQuantityRow is the general path. CalcQuantity
 * reads the raw fields directly and sends every other q through a one-element row. Any non-finite
 * result becomes NaN.
 */
#include "data/Quantities.h"

#include <cmath>
#include <limits>

#include "data/DataStore.h"

namespace {

// The order must match QuantityIndex, because both name functions index this array by q.
constexpr const char* kNames[kQuantityCount] = {"V",    "I",    "Phase", "R",    "X",    "Z",
                                                "Gamma", "VSWR", "Pdlv", "Prfl", "Pfwd", "Freq"};
constexpr double kPi = 3.141592653589793;
constexpr double kMinCurrent = 1e-12;
// A resistance or reactance above this is taken as an open circuit, with coefficient 1 + j0.
constexpr double kOpen = 1e90;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

std::string QuantityName(int q)
{
    if (q < 0 || q >= kQuantityCount)
        return "None";
    return kNames[q];
}

int QuantityFromName(const std::string& name)
{
    for (int q = 0; q < kQuantityCount; ++q)
        if (name == kNames[q])
            return q;
    return QNone;
}

bool ImpedanceToGamma(double zRe, double zIm, std::complex<double> z0, double* gRe, double* gIm)
{
    double re = 0;
    double im = 0;
    if (zRe > kOpen || zIm > kOpen) {
        re = 1;
        im = 0;
    } else {
        const double a = zRe - z0.real();
        const double b = zIm - z0.imag();
        const double c = zRe + z0.real();
        const double d = zIm + z0.imag();
        if (c == 0 && d == 0)
            return false;
        // This is (a + jb)/(c + jd) multiplied through by the conjugate. For Z = 100 and Z0 = 50:
        // a = 50, c = 150, k = 1/22500, so re = 1/3, im = 0, and the VSWR is 2.
        const double k = 1 / (c * c + d * d);
        re = (a * c + b * d) * k;
        im = (b * c - a * d) * k;
    }
    if (gRe)
        *gRe = re;
    if (gIm)
        *gIm = im;
    return true;
}

bool ImpedanceToVSWR(double zRe, double zIm, std::complex<double> z0, double* vswr)
{
    double gRe = 0;
    double gIm = 0;
    if (!ImpedanceToGamma(zRe, zIm, z0, &gRe, &gIm))
        return false;
    const double r = std::sqrt(gRe * gRe + gIm * gIm);
    // An exact |G| of 1 would divide by zero.
    if (r == 1)
        return false;
    if (vswr)
        *vswr = (1 + r) / (1 - r);
    return true;
}

void CalcQuantityRow(const SDataRec& rec, std::complex<double> z0, const int* qs, int n, double* out)
{
    const double v = rec.v;
    const double i = rec.i;
    const double phase = rec.phase;
    const bool finite = std::isfinite(v) && std::isfinite(i) && std::isfinite(phase);
    // Below kMinCurrent, v / i is not taken, and the impedance quantities stay NaN.
    const bool impedance = finite && std::fabs(i) >= kMinCurrent;
    const bool z0Finite = std::isfinite(z0.real()) && std::isfinite(z0.imag());
    bool trig = false;
    double cosine = 0;
    double sine = 0;
    // Cosine and sine are computed at most once per call, and only when a quantity needs the
    // phase.
    auto Trig = [&] {
        if (!trig) {
            const double rad = phase * kPi * (1.0 / 180);
            cosine = std::cos(rad);
            sine = std::sin(rad);
            trig = true;
        }
    };
    for (int k = 0; k < n; ++k) {
        double result = kNaN;
        switch (qs[k]) {
        case QV: result = v; break;
        case QI: result = i; break;
        case QPhase: result = phase; break;
        case QR:
        case QX:
        case QZ:
        case QGamma:
        case QVSWR: {
            if (!impedance)
                break;
            Trig();
            // For v = 10, i = 0.2 and phase 60: z = 50, r = 25, x ≈ 43.3.
            const double z = v / i;
            const double r = cosine * z;
            const double x = sine * z;
            if (qs[k] == QR) {
                result = r;
            } else if (qs[k] == QX) {
                result = x;
            } else if (qs[k] == QZ) {
                result = z;
            } else if (!z0Finite) {
                break;
            } else if (qs[k] == QGamma) {
                double gRe = 0;
                double gIm = 0;
                if (ImpedanceToGamma(r, x, z0, &gRe, &gIm))
                    result = std::sqrt(gRe * gRe + gIm * gIm);
            } else {
                double vswr = 0;
                if (ImpedanceToVSWR(r, x, z0, &vswr))
                    result = vswr;
            }
            break;
        }
        case QPdlv:
            if (finite) {
                Trig();
                result = cosine * (v * i);
            }
            break;
        case QPrfl:
            if (finite) {
                Trig();
                result = sine * (v * i);
            }
            break;
        case QPfwd:
            // Pfwd does not use the phase, so only v and i must be finite.
            if (std::isfinite(v) && std::isfinite(i))
                result = v * i;
            break;
        case QFreq: result = rec.f; break;
        default: break;
        }
        out[k] = std::isfinite(result) ? result : kNaN;
    }
}

double CalcQuantity(const SDataRec* rec, std::complex<double> z0, int q)
{
    if (!rec)
        return kNaN;
    // The fields themselves skip the row's set-up (plots ask for them most).
    double value = kNaN;
    switch (q) {
    case QV: value = rec->v; break;
    case QI: value = rec->i; break;
    case QPhase: value = rec->phase; break;
    case QFreq: value = rec->f; break;
    // A q that is unknown reaches the default case in the row and comes back NaN.
    default: CalcQuantityRow(*rec, z0, &q, 1, &value); return value;
    }
    return std::isfinite(value) ? value : kNaN;
}
