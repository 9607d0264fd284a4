#include "views/SmithDrawPath.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include "data/DataStore.h"
#include "document/Doc.h"
#include "document/Preferences.h"
#include "views/PlotUtils.h"
#include "views/SmithDraw.h"

namespace {

using i64 = std::int64_t;
constexpr double kPi = std::numbers::pi;

int SatInt(i64 v) { return static_cast<int>(std::clamp<i64>(v, INT_MIN, INT_MAX)); }

} // namespace

void CSmithTracePath::Begin(const CData* series, int width, const SSmithState& state, bool dimmed,
                            const SSmithSeriesSummary* summary)
{
    m_series = series;
    m_summary = summary;
    m_chart = state.chart;
    m_line = state.line;
    m_points = state.points;
    m_dimmed = dimmed;
    m_width = std::clamp(width, 1, 1000);
    m_half = std::clamp(g_PointSize, 0, 1000);
    m_next = 0;
    m_lastRec = nullptr;
    m_lastT = 0;
    m_penUp = true;
    m_isHeld = false;
    m_held = m_last = TPoint{};
    m_colorK = 0;
    m_ops.clear();
}

void CSmithTracePath::Push(std::vector<SSmithOp>& out, TPoint p, SSmithOp::Kind kind) const
{
    out.push_back(SSmithOp{p.x, p.y, m_colorK, kind});
}

void CSmithTracePath::Flush(std::vector<SSmithOp>& out, bool& isHeld) const
{
    if (!isHeld)
        return;
    if (m_line)
        Push(out, m_held, SSmithOp::Line);
    if (m_points)
        Push(out, m_held, SSmithOp::Marker);
    isHeld = false;
}

bool CSmithTracePath::Extend(SSmithState& state, const CDoc& doc)
{
    if (!m_series)
        return true;
    const CData& series = *m_series;
    const int count = series.Count();
    if (m_next > 0 && (count < m_next || series.GetRecord(m_next - 1) != m_lastRec ||
                       series.GetRecord(m_next - 1)->t != m_lastT))
        return false;
    const i64 n = m_width + 1; // merge distance
    const SSmithSeriesSummary* summary = m_summary;
    const int summed = summary ? static_cast<int>(summary->runs.size()) * kSmithRun : 0;
    auto widen = [&](double reLo, double reHi, double imLo, double imHi) {
        if (m_dimmed)
            return;
        state.gxMin = std::min(state.gxMin, reLo);
        state.gxMax = std::max(state.gxMax, reHi);
        state.gyMin = std::min(state.gyMin, imLo);
        state.gyMax = std::max(state.gyMax, imHi);
    };
    int k = m_next;
    for (; k < count; ++k) {
        // A run whose points would all be held back: the last of them is
        // the held one.
        if (k < summed && !m_penUp && k % kSmithRun == 0) {
            const SSmithSeriesSummary::SRun& run = summary->runs[static_cast<std::size_t>(k / kSmithRun)];
            if (run.allValid) {
                const TPoint lo = SmithGammaToPixel(m_chart, run.reMin, run.imMax);
                const TPoint hi = SmithGammaToPixel(m_chart, run.reMax, run.imMin);
                const i64 mx = std::max(std::abs(i64{lo.x} - m_last.x), std::abs(i64{hi.x} - m_last.x));
                const i64 my = std::max(std::abs(i64{lo.y} - m_last.y), std::abs(i64{hi.y} - m_last.y));
                // Within the square (markers) or the diamond (lines) about
                // the last drawn point: its corners bound every point.
                if (m_points ? (mx <= n && my <= n) : (mx + my <= n)) {
                    m_colorK = k + kSmithRun - 1;
                    widen(run.reMin, run.reMax, run.imMin, run.imMax);
                    m_held = SmithGammaToPixel(m_chart, run.reLast, run.imLast);
                    m_isHeld = true;
                    k += kSmithRun - 1;
                    continue;
                }
            }
        }
        const SDataRec* rec = series.GetRecord(k);
        if (!rec)
            break;
        if (!(std::fabs(rec->i) >= 1e-12)) { // also a NaN current
            Flush(m_ops, m_isHeld);
            m_penUp = true;
            continue;
        }
        const double m = rec->v / rec->i;
        const double a = rec->phase * kPi / 180;
        const double zRe = m * std::cos(a);
        const double zIm = m * std::sin(a);
        m_colorK = k;

        double gRe = 0, gIm = 0;
        if (!doc.ImpedanceToGamma(zRe, zIm, &gRe, &gIm) || !std::isfinite(gRe) || !std::isfinite(gIm)) {
            Flush(m_ops, m_isHeld);
            m_penUp = true;
            continue;
        }
        widen(gRe, gRe, gIm, gIm);

        const TPoint p = SmithGammaToPixel(m_chart, gRe, gIm);
        const i64 dx = std::abs(i64{p.x} - m_last.x);
        const i64 dy = std::abs(i64{p.y} - m_last.y);
        if (m_points) {
            if (!m_penUp && dx <= n && dy <= n) {
                m_held = p;
                m_isHeld = true;
                continue;
            }
            if (!m_penUp && m_line)
                Push(m_ops, p, SSmithOp::Line);
            Push(m_ops, p, SSmithOp::Marker);
            Push(m_ops, p, SSmithOp::Move);
            m_isHeld = false;
        } else if (m_penUp) {
            Push(m_ops, p, SSmithOp::Move);
        } else {
            if (dx + dy <= n) {
                m_held = p;
                m_isHeld = true;
                continue;
            }
            Push(m_ops, p, m_line ? SSmithOp::Line : SSmithOp::Move);
            m_isHeld = false;
        }
        m_last = p;
        m_penUp = false;
    }
    m_next = k;
    if (m_next > 0) {
        const SDataRec* rec = series.GetRecord(m_next - 1);
        m_lastRec = rec;
        m_lastT = rec ? rec->t : 0;
    }
    return true;
}

void CSmithTracePath::Tail(std::vector<SSmithOp>& out) const
{
    out.clear();
    bool isHeld = m_isHeld;
    Flush(out, isHeld);
}

int CSmithTracePath::Pad() const
{
    return m_width / 2 + (m_points ? m_half + (m_width + 2) / 3 : 0) + 2;
}

bool CSmithTracePath::Reach(std::size_t from, const std::vector<SSmithOp>& tail, TRect* box) const
{
    i64 l = LLONG_MAX, t = LLONG_MAX, r = LLONG_MIN, b = LLONG_MIN;
    auto take = [&](i64 x, i64 y) {
        l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
    };
    for (std::size_t k = from; k < m_ops.size(); ++k)
        take(m_ops[k].x, m_ops[k].y);
    if (from > 0 && from < m_ops.size())
        take(m_ops[from - 1].x, m_ops[from - 1].y); // the segment into the first of them
    for (const SSmithOp& op : tail)
        take(op.x, op.y);
    if (!tail.empty() && !m_penUp)
        take(m_last.x, m_last.y);
    if (l > r)
        return false;
    const int pad = Pad();
    *box = TRect{SatInt(l - pad), SatInt(t - pad), SatInt(r + pad + 1), SatInt(b + pad + 1)};
    return true;
}

void CSmithTracePath::Draw(TCanvas& canvas, const TRect& area, bool gradient, int count,
                           const std::vector<SSmithOp>& tail) const
{
    const int w = m_width;
    const int mw = (w + 2) / 3;
    canvas.pen.style = TPenStyle::Solid;
    canvas.pen.width = w;
    const i64 pad = Pad();
    const i64 al = i64{area.left} - pad, ar = i64{area.right} + pad;
    const i64 at = i64{area.top} - pad, ab = i64{area.bottom} + pad;
    auto play = [&](const SSmithOp& op) {
        if (gradient)
            canvas.pen.color = RainbowColor(op.colorK, count);
        switch (op.kind) {
        case SSmithOp::Move: canvas.MoveTo(op.x, op.y); break;
        case SSmithOp::Line: {
            // A segment wholly beside the area only moves the pen.
            const TPoint from = canvas.PenPos();
            if ((from.x < al && op.x < al) || (from.x > ar && op.x > ar) || (from.y < at && op.y < at) ||
                (from.y > ab && op.y > ab))
                canvas.MoveTo(op.x, op.y);
            else
                canvas.LineTo(op.x, op.y);
            break;
        }
        case SSmithOp::Marker:
            canvas.pen.width = mw;
            DrawSquareMarker(canvas, op.x, op.y, m_half);
            canvas.pen.width = w;
            break;
        }
    };
    for (const SSmithOp& op : m_ops)
        play(op);
    for (const SSmithOp& op : tail)
        play(op);
}
