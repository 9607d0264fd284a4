#include "data/Quantities.h"

#include <cmath>
#include <limits>

#include "data/DataStore.h"

namespace {

constexpr const char* kNames[kQuantityCount] = {"V",    "I",    "Phase", "R",    "X",    "Z",
                                                "Gamma", "VSWR", "Pdlv", "Prfl", "Pfwd", "Freq"};
constexpr double kPi = 3.141592653589793;
constexpr double kMinCurrent = 1e-12;
constexpr double kOpen = 1e90;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

bool Finite(double a) { return std::isfinite(a); }
bool Finite(double a, double b) { return std::isfinite(a) && std::isfinite(b); }
bool Finite(double a, double b, double c) { return std::isfinite(a) && std::isfinite(b) && std::isfinite(c); }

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
    if (r == 1)
        return false;
    if (vswr)
        *vswr = (1 + r) / (1 - r);
    return true;
}

double CalcQuantity(const SDataRec* rec, std::complex<double> z0, int q)
{
    if (!rec)
        return kNaN;
    const double v = rec->v;
    const double i = rec->i;
    const double phase = rec->phase;
    const double rad = phase * kPi * (1.0 / 180);
    double result = kNaN;
    switch (q) {
    case QV:
        result = v;
        break;
    case QI:
        result = i;
        break;
    case QPhase:
        result = phase;
        break;
    case QR:
    case QX:
    case QZ:
    case QGamma:
    case QVSWR: {
        if (!Finite(v, i, phase) || !(std::fabs(i) >= kMinCurrent))
            return kNaN;
        const double z = v / i;
        const double r = std::cos(rad) * z;
        const double x = std::sin(rad) * z;
        if (q == QR) {
            result = r;
        } else if (q == QX) {
            result = x;
        } else if (q == QZ) {
            result = z;
        } else if (!Finite(z0.real(), z0.imag())) {
            return kNaN;
        } else if (q == QGamma) {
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
        if (Finite(v, i, phase))
            result = std::cos(rad) * (v * i);
        break;
    case QPrfl:
        if (Finite(v, i, phase))
            result = std::sin(rad) * (v * i);
        break;
    case QPfwd:
        if (Finite(v, i))
            result = v * i;
        break;
    case QFreq:
        result = rec->f;
        break;
    default:
        break;
    }
    return Finite(result) ? result : kNaN;
}
