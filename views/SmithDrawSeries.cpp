#include "views/SmithDrawSeries.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <numbers>
#include <vector>

#include "data/DataStore.h"
#include "document/Doc.h"
#include "views/SharedWork.h"

namespace {

constexpr double kPi = std::numbers::pi;
// 2^-50: well above the rounding of one evaluation of the pixel formula.
constexpr double kRound = 1.0 / 1125899906842624.0;
// 2^-24 (a float's relative rounding) with room to spare.
constexpr double kFloatRound = 1.001 / 16777216.0;
// Coordinates the float test takes: well inside the int range (others are
// computed exactly, and saturate there).
constexpr double kNear = 1e9;

bool SameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

} // namespace

bool SmithRecordGamma(const SDataRec& rec, const CDoc& doc, double* gRe, double* gIm)
{
    if (!(std::fabs(rec.i) >= 1e-12)) // also a NaN current
        return false;
    const double m = rec.v / rec.i;
    const double a = rec.phase * kPi / 180;
    const double zRe = m * std::cos(a);
    const double zIm = m * std::sin(a);
    return doc.ImpedanceToGamma(zRe, zIm, gRe, gIm) && std::isfinite(*gRe) && std::isfinite(*gIm);
}

void CSmithRecordMark::Take(const CData& series, int index)
{
    m_at = series.GetRecord(index);
    if (m_at)
        m_copy = *m_at;
}

bool CSmithRecordMark::Holds(const CData& series, int index) const
{
    const SDataRec* rec = series.GetRecord(index);
    return rec && rec == m_at && SameBits(rec->t, m_copy.t) && SameBits(rec->v, m_copy.v) &&
           SameBits(rec->i, m_copy.i) && SameBits(rec->phase, m_copy.phase) && SameBits(rec->f, m_copy.f) &&
           rec->status == m_copy.status;
}

// ---------------------------------------------------------------------------
// Pixel mapping

CSmithPixelMap::CSmithPixelMap(const TRect& chart)
    : m_w(static_cast<double>(std::int64_t{chart.right} - chart.left)),
      m_h(static_cast<double>(std::int64_t{chart.bottom} - chart.top)), m_left(chart.left), m_bottom(chart.bottom)
{
    // The exact G differs from the float by at most a float's rounding,
    // which moves a coordinate by up to w |G| 2^-25; each evaluation of the
    // formula rounds by far less than 2^-50 of the terms' size (and only
    // coordinates below kNear are taken).
    m_slopeX = m_w * (0.5 * kFloatRound + kRound);
    m_slopeY = m_h * (0.5 * kFloatRound + kRound);
    m_slackX = kRound * (m_w + std::fabs(m_left) + kNear + 1);
    m_slackY = kRound * (m_h + std::fabs(m_bottom) + kNear + 1);
}

TPoint CSmithPixelMap::Exact(double re, double im) const
{
    return TPoint{SaturatingToInt(m_w * (re + 1) * 0.5 + m_left), SaturatingToInt(m_bottom - m_h * (im + 1) * 0.5)};
}

namespace {

// The coordinate v truncated, when every value within `slack` of it
// truncates alike.
inline bool Settled(double v, double slack, int* out)
{
    if (!(std::fabs(v) < kNear))
        return false;
    const int t = static_cast<int>(v);
    if (static_cast<int>(v - slack) != t || static_cast<int>(v + slack) != t)
        return false;
    *out = t;
    return true;
}

} // namespace

bool CSmithPixelMap::FromFloat(float re, float im, TPoint* p) const
{
    const double r = re, i = im;
    const double x = m_w * (r + 1) * 0.5 + m_left;
    const double y = m_bottom - m_h * (i + 1) * 0.5;
    return Settled(x, m_slopeX * std::fabs(r) + m_slackX, &p->x) &&
           Settled(y, m_slopeY * std::fabs(i) + m_slackY, &p->y);
}

// ---------------------------------------------------------------------------
// Summary

void SSmithSeriesSummary::Reset(const CData& series, const CDoc& doc)
{
    m_gamma.clear();
    m_runs.clear();
    m_lastSize = 0;
    m_count = 0;
    m_reMin = m_imMin = 1e99;
    m_reMax = m_imMax = -1e99;
    m_anyValid = false;
    m_data = &series;
    m_z0Re = doc.z0Re;
    m_z0Im = doc.z0Im;
    m_first.Take(series, 0);
    m_last.Clear();
}

void SSmithSeriesSummary::Update(const CData& series, const CDoc& doc)
{
    const int count = series.Count();
    bool same = &series == m_data && SameBits(doc.z0Re, m_z0Re) && SameBits(doc.z0Im, m_z0Im);
    if (same && m_count > 0)
        same = count >= m_count && m_first.Holds(series, 0) && m_last.Holds(series, m_count - 1);
    if (!same)
        Reset(series, doc);
    if (m_count >= count)
        return;
    // Room for the new records, block by block; out of memory, the rest is
    // walked record by record.
    std::vector<SPart> parts;
    for (int k = m_count; k < count;) {
        const std::size_t b = static_cast<std::size_t>(k) >> kBlockShift;
        // Within one block of the series and of the summary.
        const int end = std::min(count, static_cast<int>((b + 1) << kBlockShift));
        if (!series.GetBlockRecords(k >> kDataBlockShift) ||
            !MakeRoom(static_cast<std::size_t>(k), static_cast<std::size_t>(end)))
            break;
        try {
            SPart part;
            part.begin = k;
            part.end = end;
            parts.push_back(part);
        } catch (const std::bad_alloc&) {
            break;
        }
        k = end;
    }
    if (parts.empty())
        return;
    // The blocks are independent but for the run the last update left
    // open, which only the first part carries on; they may be shared with
    // the helper threads. The extents are merged after.
    parts.front().run = m_run;
    ForEachShared(parts.size(), std::int64_t{parts.back().end} - parts.front().begin,
                  [&](std::size_t n) { SumUp(series, doc, parts[n]); });
    for (const SPart& part : parts) {
        if (part.anyValid) {
            m_reMin = std::min(m_reMin, part.reMin);
            m_reMax = std::max(m_reMax, part.reMax);
            m_imMin = std::min(m_imMin, part.imMin);
            m_imMax = std::max(m_imMax, part.imMax);
            m_anyValid = true;
        }
    }
    m_run = parts.back().run;
    m_count = parts.back().end;
    m_first.Take(series, 0);
    m_last.Take(series, m_count - 1);
}

void SSmithSeriesSummary::SumUp(const CData& series, const CDoc& doc, SPart& part)
{
    const std::size_t b = static_cast<std::size_t>(part.begin) >> kBlockShift;
    SGamma* gamma = m_gamma[b].get();
    SRun* runs = m_runs[b].get();
    const SDataRec* recs = series.GetBlockRecords(part.begin >> kDataBlockShift);
    double reMin = 1e99, reMax = -1e99, imMin = 1e99, imMax = -1e99;
    bool anyValid = false;
    SRun run = part.run;
    for (int k = part.begin; k < part.end; ++k) {
        const std::size_t o = static_cast<std::size_t>(k) & kBlockMask;
        double re = 0, im = 0;
        SGamma g;
        const bool valid = SmithRecordGamma(recs[o], doc, &re, &im);
        if (valid) {
            g = SGamma{static_cast<float>(re), static_cast<float>(im)};
            if (!std::isfinite(g.re) || !std::isfinite(g.im))
                g = SGamma{std::numeric_limits<float>::infinity(), 0};
            reMin = std::min(reMin, re);
            reMax = std::max(reMax, re);
            imMin = std::min(imMin, im);
            imMax = std::max(imMax, im);
            anyValid = true;
        } else {
            g = SGamma{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()};
        }
        gamma[o] = g;
        // The run this record belongs to.
        const int i = k % kSmithRun;
        if (i == 0)
            run = SRun{re, re, im, im, valid};
        else if (run.allValid && valid) {
            run.reMin = std::min(run.reMin, re);
            run.reMax = std::max(run.reMax, re);
            run.imMin = std::min(run.imMin, im);
            run.imMax = std::max(run.imMax, im);
        } else {
            run.allValid = false;
        }
        if (i == kSmithRun - 1)
            runs[o / kSmithRun] = run;
    }
    part.run = run;
    part.reMin = reMin, part.reMax = reMax, part.imMin = imMin, part.imMax = imMax;
    part.anyValid = anyValid;
}

bool SSmithSeriesSummary::MakeRoom(std::size_t k, std::size_t end)
{
    const std::size_t b = k >> kBlockShift;
    const std::size_t need = end - (b << kBlockShift);
    if (b < m_gamma.size() && (b + 1 < m_gamma.size() || need <= m_lastSize))
        return true;
    // A new last block, or a larger one: at least twice the old size.
    std::size_t size = b < m_gamma.size() ? 2 * m_lastSize : kSmithRun;
    while (size < need)
        size *= 2;
    size = std::min(size, kBlockSize);
    std::unique_ptr<SGamma[]> gamma(new (std::nothrow) SGamma[size]);
    std::unique_ptr<SRun[]> runs(new (std::nothrow) SRun[size / kSmithRun]);
    if (!gamma || !runs)
        return false;
    if (b == m_gamma.size()) {
        try {
            m_gamma.emplace_back();
        } catch (const std::bad_alloc&) {
            return false;
        }
        try {
            m_runs.emplace_back();
        } catch (const std::bad_alloc&) {
            m_gamma.pop_back();
            return false;
        }
    }
    // What the block holds so far goes along.
    const std::size_t held = k & kBlockMask;
    if (held > 0) {
        std::copy_n(m_gamma[b].get(), held, gamma.get());
        std::copy_n(m_runs[b].get(), held / kSmithRun, runs.get());
    }
    m_gamma[b] = std::move(gamma);
    m_runs[b] = std::move(runs);
    m_lastSize = size;
    return true;
}

bool SSmithSeriesSummary::Extents(double* reMin, double* reMax, double* imMin, double* imMax) const
{
    if (!m_anyValid)
        return false;
    *reMin = m_reMin;
    *reMax = m_reMax;
    *imMin = m_imMin;
    *imMax = m_imMax;
    return true;
}

