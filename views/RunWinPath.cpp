#include "views/RunWinPath.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "data/DataStore.h"
#include "data/Quantities.h"
#include "views/PlotUtils.h"

namespace {

using i64 = std::int64_t;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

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
    return std::isfinite(v) ? v : kNaN;
}

int SatInt(i64 v) { return static_cast<int>(std::clamp<i64>(v, INT_MIN, INT_MAX)); }

} // namespace

void SSeriesSummary::Update(const CData* data, int quantity, std::complex<double> z0)
{
    const int count = data ? data->Count() : 0;
    // Still the series summed up before, holding what was summed up?
    bool same = data == m_data && quantity == m_quantity && z0 == m_z0;
    if (same && !runs.empty()) {
        const int last = static_cast<int>(runs.size()) * kSummaryRun - 1;
        same = count > last && data->GetRecord(0) == m_firstRec && m_firstRec->t == m_firstT &&
               data->GetRecord(last) == m_lastRec && m_lastRec->t == m_lastT;
    }
    if (!same) {
        runs.clear();
        m_data = data;
        m_quantity = quantity;
        m_z0 = z0;
        m_firstRec = data ? data->GetRecord(0) : nullptr;
        m_firstT = m_firstRec ? m_firstRec->t : 0;
    }
    const int complete = count / kSummaryRun;
    if (static_cast<int>(runs.size()) >= complete)
        return;
    for (int r = static_cast<int>(runs.size()); r < complete; ++r) {
        const int k0 = r * kSummaryRun;
        // A run never crosses a block: kDataBlockSize is a multiple of it.
        const SDataRec* recs = data->GetBlockRecords(k0 >> kDataBlockShift);
        if (!recs)
            break;
        recs += k0 & kDataBlockMask;
        SRun run;
        run.tFirst = recs[0].t;
        run.tLast = recs[kSummaryRun - 1].t;
        double prevT = recs[0].t;
        run.sorted = !std::isnan(prevT);
        for (int i = 0; i < kSummaryRun; ++i) {
            const SDataRec& rec = recs[i];
            if (!(rec.t >= prevT))
                run.sorted = false;
            prevT = rec.t;
            const double v = QuantityOf(rec, quantity, z0);
            if (std::isnan(v)) {
                run.hasNaN = true;
                continue;
            }
            if (i == 0 || v < run.vMin) {
                run.vMin = v;
                run.iMin = static_cast<std::uint8_t>(i);
            }
            if (i == 0 || v > run.vMax) {
                run.vMax = v;
                run.iMax = static_cast<std::uint8_t>(i);
            }
            run.vLast = v;
        }
        runs.push_back(run);
    }
    if (!runs.empty()) {
        m_lastRec = data->GetRecord(static_cast<int>(runs.size()) * kSummaryRun - 1);
        m_lastT = m_lastRec ? m_lastRec->t : 0;
    }
}

void CRunTracePath::Begin(const CData* data, int first, const SPathGeometry& geometry,
                          const SSeriesSummary* summary)
{
    m_data = data;
    m_summary = summary;
    m_geo = geometry;
    m_first = std::max(0, first);
    m_next = m_first;
    m_lastRec = nullptr;
    m_lastT = 0;
    m_rule = SRule{};
    m_col = SColumn{};
    m_ops.clear();
    m_sorted = true;
    rangeValid = false;
    yMin = yMax = 0;
    const i64 inView = data ? i64{data->Count()} - m_first : 0;
    m_reduce = m_geo.width > 0 && inView >= m_geo.width;
}

bool CRunTracePath::Extend()
{
    if (!m_data)
        return true;
    const int count = m_data->Count();
    if (m_lastRec) {
        if (count < m_next || m_data->GetRecord(m_next - 1) != m_lastRec || m_lastRec->t != m_lastT)
            return false;
    } else if (m_next > m_first && count < m_next) {
        return false;
    }
    // A trace drawn record by record that now has as many records in view
    // as the plot has columns is drawn reduced: a new walk.
    if (!m_reduce && m_geo.width > 0 && i64{count} - m_first >= m_geo.width)
        return false;
    if (m_rule.stopped)
        return true;

    const double sx = m_geo.sx, ox = m_geo.ox, sy = m_geo.sy, oy = m_geo.oy;
    const double W = m_geo.width;
    const int q = m_geo.quantity;
    const std::complex<double> z0 = m_geo.z0;
    const double xLo = g_PlotClipLimits.xMin, xHi = std::max(g_PlotClipLimits.xMin, g_PlotClipLimits.xMax);
    const double yLo = g_PlotClipLimits.yMin, yHi = std::max(g_PlotClipLimits.yMin, g_PlotClipLimits.yMax);
    // ClampToInt with the clip limits, inline: NaN gives 0 clamped.
    const bool useRuns = m_reduce && m_summary && sy != 0;
    auto clip = [](double v, double lo, double hi) {
        if (std::isnan(v))
            v = 0.0;
        return v < lo ? static_cast<int>(lo) : (v > hi ? static_cast<int>(hi) : static_cast<int>(v));
    };
    int k = m_next;
    while (k < count && !m_rule.stopped) {
        const int b = k >> kDataBlockShift;
        const SDataRec* recs = m_data->GetBlockRecords(b);
        const CDataBlock* block = m_data->GetBlock(b);
        if (!recs || !block)
            break;
        const int end = std::min(block->count, count - (b << kDataBlockShift));
        for (int off = k & kDataBlockMask; off < end; ++off, ++k) {
            // A whole summed-up run inside the open (reduced) column is
            // taken from the summary: its extremes and its last record.
            if (useRuns && (k % kSummaryRun) == 0 && m_col.open && m_col.n >= 5) {
                const std::size_t r = static_cast<std::size_t>(k / kSummaryRun);
                if (r < m_summary->runs.size()) {
                    const SSeriesSummary::SRun& run = m_summary->runs[r];
                    const double xa = run.tFirst * sx + ox, xb = run.tLast * sx + ox;
                    const double yA = run.vMin * sy + oy, yB = run.vMax * sy + oy;
                    const double yEnd = run.vLast * sy + oy;
                    if (!run.hasNaN && run.sorted && xb <= W && clip(xa, xLo, xHi) == m_col.x &&
                        clip(xb, xLo, xHi) == m_col.x && std::isfinite(yA) && std::isfinite(yB)) {
                        const bool flip = sy < 0; // the highest value is drawn on top
                        SPoint top, bottom, last;
                        top.yf = flip ? yB : yA;
                        top.seq = k + (flip ? run.iMax : run.iMin);
                        bottom.yf = flip ? yA : yB;
                        bottom.seq = k + (flip ? run.iMin : run.iMax);
                        last.yf = yEnd;
                        last.seq = k + kSummaryRun - 1;
                        for (SPoint* q : {&top, &bottom, &last}) {
                            q->x = m_col.x;
                            q->y = clip(q->yf, yLo, yHi);
                            q->xf = xb;
                        }
                        if (!rangeValid) {
                            yMin = top.yf;
                            yMax = bottom.yf;
                            rangeValid = true;
                        } else {
                            yMin = std::min(yMin, top.yf);
                            yMax = std::max(yMax, bottom.yf);
                        }
                        SColumn& col = m_col;
                        col.n += kSummaryRun;
                        if (top.yf < col.pts[1].yf)
                            col.pts[1] = top;
                        if (bottom.yf > col.pts[2].yf)
                            col.pts[2] = bottom;
                        col.pts[3] = last;
                        off += kSummaryRun - 1;
                        k += kSummaryRun - 1;
                        continue;
                    }
                }
            }
            const SDataRec& rec = recs[off];
            const double v = QuantityOf(rec, q, z0);
            if (std::isnan(v)) {
                FlushColumn(m_col, m_rule, m_ops);
                if (m_rule.pending) {
                    DrawHeld(m_rule, m_ops);
                    m_rule.pending = false;
                }
                m_rule.restart = true;
                continue;
            }
            const double xf = rec.t * sx + ox;
            const double yf = v * sy + oy;
            SPoint p;
            p.x = clip(xf, xLo, xHi);
            p.y = clip(yf, yLo, yHi);
            p.xf = xf;
            p.yf = yf;
            p.seq = k;
            // Drawn extents: every point inside the plot width. A value drawn
            // at the clip limit (infinite) cannot be fitted to.
            if (p.x >= 0 && p.x <= W && std::isfinite(yf)) {
                if (!rangeValid) {
                    yMin = yMax = yf;
                    rangeValid = true;
                } else {
                    yMin = std::min(yMin, yf);
                    yMax = std::max(yMax, yf);
                }
            }
            if (m_reduce && p.x >= 0 && xf <= W) {
                SColumn& col = m_col;
                if (col.open && p.x == col.x && col.n >= 5) {
                    // The common case of a dense trace: one more record in
                    // a column already reduced.
                    ++col.n;
                    if (p.yf < col.pts[1].yf)
                        col.pts[1] = p;
                    if (p.yf > col.pts[2].yf)
                        col.pts[2] = p;
                    col.pts[3] = p;
                } else {
                    AddToColumn(p);
                }
            } else {
                FlushColumn(m_col, m_rule, m_ops);
                Feed(m_rule, m_ops, p);
                if (m_rule.stopped) {
                    ++k;
                    break;
                }
            }
        }
    }
    m_next = k;
    if (m_next > m_first) {
        m_lastRec = m_data->GetRecord(m_next - 1);
        m_lastT = m_lastRec ? m_lastRec->t : 0;
    }
    return true;
}

void CRunTracePath::Push(std::vector<SPathOp>& out, int x, int y, SPathOp::Kind kind) const
{
    if (&out == &m_ops && !m_ops.empty() && x < m_ops.back().x)
        m_sorted = false;
    out.push_back(SPathOp{x, y, kind});
}

void CRunTracePath::Feed(SRule& rule, std::vector<SPathOp>& out, const SPoint& p) const
{
    const i64 near = i64{m_geo.penWidth} + 1;
    const i64 dx = std::llabs(i64{p.x} - rule.lastX);
    const i64 dy = std::llabs(i64{p.y} - rule.lastY);
    if (m_geo.points) {
        if (!rule.restart && dx <= near && dy <= near) {
            rule.heldX = p.x;
            rule.heldY = p.y;
            rule.pending = true;
            return;
        }
        if (!rule.restart && m_geo.line)
            Push(out, p.x, p.y, SPathOp::Line);
        Push(out, p.x, p.y, SPathOp::Marker);
        Push(out, p.x, p.y, SPathOp::Move);
        rule.pending = false;
    } else {
        if (!rule.restart && dx + dy <= near) {
            rule.heldX = p.x;
            rule.heldY = p.y;
            rule.pending = true;
            return;
        }
        if (!rule.restart) {
            if (m_geo.line)
                Push(out, p.x, p.y, SPathOp::Line);
            rule.pending = false;
        } else {
            Push(out, p.x, p.y, SPathOp::Move);
        }
    }
    rule.lastX = p.x;
    rule.lastY = p.y;
    rule.restart = false;
    if (p.xf > m_geo.width)
        rule.stopped = true;
}

void CRunTracePath::DrawHeld(SRule& rule, std::vector<SPathOp>& out) const
{
    if (m_geo.line)
        Push(out, rule.heldX, rule.heldY, SPathOp::Line);
    if (m_geo.points)
        Push(out, rule.heldX, rule.heldY, SPathOp::Marker);
}

void CRunTracePath::FlushColumn(SColumn& col, SRule& rule, std::vector<SPathOp>& out) const
{
    if (!col.open)
        return;
    col.open = false;
    if (col.n <= 4) {
        for (int k = 0; k < col.n; ++k)
            Feed(rule, out, col.pts[k]);
        return;
    }
    SPoint pts[4] = {col.pts[0], col.pts[1], col.pts[2], col.pts[3]};
    std::sort(pts, pts + 4, [](const SPoint& a, const SPoint& b) { return a.seq < b.seq; });
    for (int k = 0; k < 4; ++k)
        if (k == 0 || pts[k].seq != pts[k - 1].seq)
            Feed(rule, out, pts[k]);
}

void CRunTracePath::AddToColumn(const SPoint& p)
{
    SColumn& col = m_col;
    if (col.open && p.x != col.x)
        FlushColumn(col, m_rule, m_ops);
    if (!col.open) {
        col.open = true;
        col.x = p.x;
        col.n = 1;
        col.pts[0] = p;
        return;
    }
    ++col.n;
    if (col.n <= 4) {
        col.pts[col.n - 1] = p;
        return;
    }
    if (col.n == 5) {
        // From here on: first, lowest, highest, last (the earliest of equal
        // values).
        SPoint lo = col.pts[0], hi = col.pts[0];
        for (int k = 1; k < 4; ++k) {
            if (col.pts[k].yf < lo.yf)
                lo = col.pts[k];
            if (col.pts[k].yf > hi.yf)
                hi = col.pts[k];
        }
        col.pts[1] = lo;
        col.pts[2] = hi;
    }
    if (p.yf < col.pts[1].yf)
        col.pts[1] = p;
    if (p.yf > col.pts[2].yf)
        col.pts[2] = p;
    col.pts[3] = p;
}

void CRunTracePath::Tail(std::vector<SPathOp>& out) const
{
    out.clear();
    SRule rule = m_rule;
    SColumn col = m_col;
    FlushColumn(col, rule, out);
    if (rule.pending)
        DrawHeld(rule, out);
}

int CRunTracePath::Pad() const
{
    const int w = m_geo.penWidth;
    const int marker = m_geo.points ? m_geo.markerHalf + (w + 2) / 3 : 0;
    return w / 2 + marker + 2;
}

bool CRunTracePath::Reach(std::size_t from, const std::vector<SPathOp>& tail, int* x0, int* x1) const
{
    i64 lo = LLONG_MAX, hi = LLONG_MIN;
    auto take = [&](i64 x) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    };
    for (std::size_t k = from; k < m_ops.size(); ++k)
        take(m_ops[k].x);
    if (from < m_ops.size() && from > 0)
        take(m_ops[from - 1].x); // the segment into the first of them
    for (const SPathOp& op : tail)
        take(op.x);
    if (!tail.empty() && !m_rule.restart)
        take(m_rule.lastX);
    if (lo > hi)
        return false;
    if (!m_sorted) {
        lo = INT_MIN;
        hi = INT_MAX;
    }
    *x0 = SatInt(lo - Pad());
    *x1 = SatInt(hi + Pad());
    return true;
}

void CRunTracePath::Draw(TCanvas& canvas, int x0, int x1, const std::vector<SPathOp>& tail) const
{
    const int w = m_geo.penWidth;
    const int markerWidth = (w + 2) / 3;
    const int half = m_geo.markerHalf;
    canvas.pen.style = TPenStyle::Solid;
    canvas.pen.width = w;
    // A marker on a pixel this trace has marked already is not drawn again
    // (it would paint the same pixels in the same colour).
    const TRect area = canvas.ClientRect();
    const i64 areaW = area.right, areaH = area.bottom;
    std::vector<std::uint64_t>& marked = m_marked; // kept, so that its memory is reused
    if (m_geo.points && areaW > 0 && areaH > 0)
        marked.assign(static_cast<std::size_t>((areaW * areaH + 63) / 64), 0);
    auto firstMark = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= areaW || y >= areaH)
            return true;
        const std::size_t bit = static_cast<std::size_t>(i64{y} * areaW + x);
        const std::uint64_t mask = std::uint64_t{1} << (bit % 64);
        if (marked[bit / 64] & mask)
            return false;
        marked[bit / 64] |= mask;
        return true;
    };
    auto play = [&](const SPathOp& op) {
        switch (op.kind) {
        case SPathOp::Move: canvas.MoveTo(op.x, op.y); break;
        case SPathOp::Line: canvas.LineTo(op.x, op.y); break;
        case SPathOp::Marker:
            if (!firstMark(op.x, op.y)) {
                // DrawSquareMarker leaves the pen at the square's corner.
                const i64 h = half;
                canvas.MoveTo(SaturateInt64(op.x - h), SaturateInt64(op.y - h));
                break;
            }
            canvas.pen.width = markerWidth;
            DrawSquareMarker(canvas, op.x, op.y, half);
            canvas.pen.width = w;
            break;
        }
    };

    const std::size_t n = m_ops.size();
    std::size_t start = 0;
    i64 stopAfter = LLONG_MAX;
    if (m_sorted && (x0 > INT_MIN || x1 < INT_MAX)) {
        const i64 from = i64{x0} - Pad();
        const auto it = std::lower_bound(m_ops.begin(), m_ops.end(), from,
                                         [](const SPathOp& op, i64 x) { return op.x < x; });
        start = static_cast<std::size_t>(it - m_ops.begin());
        if (start > 0)
            --start;
        stopAfter = i64{x1} + Pad();
    }
    for (std::size_t k = start; k < n; ++k) {
        const SPathOp& op = m_ops[k];
        if (k == start && start > 0 && op.kind == SPathOp::Line)
            canvas.MoveTo(op.x, op.y); // the segment into it lies left of the columns
        else
            play(op);
        if (op.x > stopAfter)
            break;
    }
    if (!tail.empty()) {
        if (!m_rule.restart)
            canvas.MoveTo(m_rule.lastX, m_rule.lastY);
        for (const SPathOp& op : tail)
            play(op);
    }
}
