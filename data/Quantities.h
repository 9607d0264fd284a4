// The twelve quantities derived from a sample record: their indexes, their
// names (also the stored form of a trace's quantity) and their values, and
// the impedance operations against a reference impedance Z0. Undefined
// values are NaN; nothing here raises.
#pragma once

#include <complex>
#include <string>

struct SDataRec;

enum QuantityIndex : int {
    QNone = -1,
    QV = 0,   // "V"
    QI,       // "I"
    QPhase,   // "Phase", degrees
    QR,       // "R"
    QX,       // "X"
    QZ,       // "Z", |Z|
    QGamma,   // "Gamma", |reflection coefficient| against Z0
    QVSWR,    // "VSWR"
    QPdlv,    // "Pdlv", V x I x cos(phase)
    QPrfl,    // "Prfl", V x I x sin(phase)
    QPfwd,    // "Pfwd", V x I
    QFreq,    // "Freq", MHz
};
inline constexpr int kQuantityCount = 12;

// The name of q; "None" for any index outside 0..11.
std::string QuantityName(int q);
// The index whose name equals `name` exactly (case-sensitive); -1 otherwise,
// "None" included.
int QuantityFromName(const std::string& name);

// The value of quantity q for rec, with the reference impedance z0 (used by
// "Gamma" and "VSWR" only). NaN where the quantity is undefined: for
// |i| < 1e-12 (R, X, Z, Gamma, VSWR), an unknown q, a null record, an input
// that is not finite, or a result that is not finite.
double CalcQuantity(const SDataRec* rec, std::complex<double> z0, int q);
// The values of the n quantities qs of one record, into out[0..n): what
// CalcQuantity gives for each, with the phase's cosine and sine worked out
// once for the record instead of once per quantity.
void CalcQuantityRow(const SDataRec& rec, std::complex<double> z0, const int* qs, int n, double* out);

// Reflection coefficient (Z - Z0) / (Z + Z0) of Z = zRe + j zIm. An open
// circuit (zRe or zIm above 1e90) gives 1 + j0. False, outputs untouched,
// when Z + Z0 is exactly 0.
bool ImpedanceToGamma(double zRe, double zIm, std::complex<double> z0, double* gRe, double* gIm);
// VSWR (1 + |G|) / (1 - |G|) of Z against Z0. False, output untouched, when
// the reflection coefficient is undefined or |G| is exactly 1. Negative for
// |G| > 1 (a negative real part), not clipped.
bool ImpedanceToVSWR(double zRe, double zIm, std::complex<double> z0, double* vswr);
