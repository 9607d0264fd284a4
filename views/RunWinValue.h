// The value a Run window trace draws of a record, for the walks over the
// records and the series' summaries.
#pragma once

#include <cmath>
#include <complex>
#include <limits>

#include "data/DataStore.h"
#include "data/Quantities.h"

// The trace's value of a record; NaN where it is undefined. The quantities
// read straight from the record are taken here, the others from the model.
inline double QuantityOf(const SDataRec& rec, int q, std::complex<double> z0)
{
    double v;
    switch (q) {
    case QV: v = rec.v; break;
    case QI: v = rec.i; break;
    case QPhase: v = rec.phase; break;
    default: return CalcQuantity(&rec, z0, q);
    }
    return std::isfinite(v) ? v : std::numeric_limits<double>::quiet_NaN();
}
