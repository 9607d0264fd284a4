#include "views/RunWinPath.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "data/DataStore.h"
#include "data/Quantities.h"
#include "views/PlotUtils.h"
#include "views/RunWinValue.h"

namespace {

using i64 = std::int64_t;

int SatInt(i64 v) { return static_cast<int>(std::clamp<i64>(v, INT_MIN, INT_MAX)); }

// The drawing's buffers, kept from draw to draw on the thread that draws
// (one set, not one per path: a window draws many paths, one at a time).
struct SDrawScratch {
    std::vector<std::uint8_t> markerRows; // the marker rows of a column
    std::vector<TPoint> swappedMarks;     // marker centres, x and y swapped
    std::vector<TPoint> swappedLine;      // a polyline, x and y swapped
};

SDrawScratch& DrawScratch()
{
    thread_local SDrawScratch scratch;
    return scratch;
}

} // namespace

SRunDrawWays& RunDrawWays()
{
    static SRunDrawWays ways;
    return ways;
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
    m_ops.clear();
    m_marks.clear();
    m_sorted = true;
    rangeValid = false;
    yMin = yMax = 0;
    m_reduce = Reduces(data, m_first, m_geo);
    if (!m_reduce && !m_geo.points) {
        m_columns.reset();
        return;
    }
    if (!m_columns)
        m_columns = std::make_unique<SColumns>();
    SColumns& c = *m_columns;
    c.col = SColumn{};
    c.columnStart = m_first;
    c.markColumnSet = false;
    c.markRows.clear();
    if (m_geo.points && m_geo.height > 0)
        c.markRows.resize(static_cast<std::size_t>((i64{m_geo.height} + 2 * i64{Pad()} + 64) / 64));
}

bool CRunTracePath::Reduces(const CData* data, int first, const SPathGeometry& geometry)
{
    const i64 inView = data ? i64{data->Count()} - std::max(0, first) : 0;
    return geometry.width > 0 && inView >= geometry.width;
}

namespace {

// The pixel of a floating coordinate within the clip limits lo..hi (whole
// numbers): ClampToInt, inline. NaN gives 0 clamped.
inline int ClipTo(double v, double lo, double hi)
{
    if (std::isnan(v))
        v = 0.0;
    return v < lo ? static_cast<int>(lo) : (v > hi ? static_cast<int>(hi) : static_cast<int>(v));
}

} // namespace

CRunTracePath::SLimits CRunTracePath::Limits()
{
    return SLimits{double(g_PlotClipLimits.xMin), double(std::max(g_PlotClipLimits.xMin, g_PlotClipLimits.xMax)),
                   double(g_PlotClipLimits.yMin), double(std::max(g_PlotClipLimits.yMin, g_PlotClipLimits.yMax))};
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
    m_next = m_geo.points ? WalkMarked(m_next, count) : WalkReduced(m_next, count);
    if (m_next > m_first) {
        m_lastRec = m_data->GetRecord(m_next - 1);
        m_lastT = m_lastRec ? m_lastRec->t : 0;
    }
    return true;
}

inline void CRunTracePath::TakeExtent(double yf)
{
    if (!rangeValid) {
        yMin = yMax = yf;
        rangeValid = true;
    } else {
        yMin = std::min(yMin, yf);
        yMax = std::max(yMax, yf);
    }
}

template <class Run>
inline bool CRunTracePath::PassRun(const Run& run, int k, int size, const SLimits& lim)
{
    if (run.hasNaN || !run.sorted)
        return false;
    // Without markers the run must fall into the open column, already
    // reduced; with them the rule must hold back each of its records.
    const bool points = m_geo.points;
    if (points ? m_rule.restart : !(m_columns->col.open && m_columns->col.n >= 5))
        return false;
    const double xa = run.tFirst * m_geo.sx + m_geo.ox, xb = run.tLast * m_geo.sx + m_geo.ox;
    const double yA = run.vMin * m_geo.sy + m_geo.oy, yB = run.vMax * m_geo.sy + m_geo.oy;
    if (!(xb <= m_geo.width) || !std::isfinite(yA) || !std::isfinite(yB))
        return false;
    const int cxa = ClipTo(xa, lim.xLo, lim.xHi), cxb = ClipTo(xb, lim.xLo, lim.xHi);
    if (cxa < 0)
        return false;
    const bool flip = m_geo.sy < 0; // the highest value is drawn on top
    const double yTop = flip ? yB : yA, yBottom = flip ? yA : yB;
    const int top = ClipTo(yTop, lim.yLo, lim.yHi), bottom = ClipTo(yBottom, lim.yLo, lim.yHi);
    if (points) {
        // Every record lies within the pen width + 1 pixel of the last drawn
        // point.
        const i64 near = i64{m_geo.penWidth} + 1;
        const i64 lx = m_rule.lastX, ly = m_rule.lastY;
        if (std::llabs(cxa - lx) > near || std::llabs(cxb - lx) > near || std::llabs(top - ly) > near ||
            std::llabs(bottom - ly) > near)
            return false;
        const double yEnd = run.vLast * m_geo.sy + m_geo.oy;
        m_rule.heldX = cxb;
        m_rule.heldY = ClipTo(yEnd, lim.yLo, lim.yHi);
        m_rule.heldSeq = k + size - 1;
        m_rule.pending = true;
    } else {
        SColumn& col = m_columns->col;
        if (cxa != col.x || cxb != col.x)
            return false;
        col.n += size;
        if (yTop < col.pts[1].yf)
            col.pts[1] = SPoint{cxb, top, xb, yTop, k + (flip ? run.iMax : run.iMin)};
        if (yBottom > col.pts[2].yf)
            col.pts[2] = SPoint{cxb, bottom, xb, yBottom, k + (flip ? run.iMin : run.iMax)};
        const double yEnd = run.vLast * m_geo.sy + m_geo.oy;
        col.pts[3] = SPoint{cxb, ClipTo(yEnd, lim.yLo, lim.yHi), xb, yEnd, k + size - 1};
    }
    TakeExtent(yTop);
    TakeExtent(yBottom);
    return true;
}

template <bool kEveryRecord, class Pass, class Visit>
int CRunTracePath::Walk(int k, int count, Pass&& pass, Visit&& visit)
{
    const bool useRuns = m_reduce && m_summary && m_geo.sy != 0;
    const bool spans = RunDrawWays().spans;
    while (k < count && !m_rule.stopped) {
        const int b = k >> kDataBlockShift;
        const SDataRec* recs = m_data->GetBlockRecords(b);
        const CDataBlock* block = m_data->GetBlock(b);
        if (!recs || !block)
            break;
        const int end = std::min(block->count, count - (b << kDataBlockShift));
        for (int off = k & kDataBlockMask; off < end; ++off, ++k) {
            if (useRuns && (k % kSummaryRun) == 0) {
                int skip = 0;
                for (int level = spans ? kSummaryLevels - 1 : -1; level >= 0 && skip == 0; --level) {
                    const int shift = SSeriesSummary::SpanShift(level);
                    if ((k & ((1 << shift) - 1)) != 0)
                        continue;
                    const int size = 1 << shift;
                    const std::size_t i = static_cast<std::size_t>(k >> shift);
                    const std::vector<SSeriesSummary::SSpan>& spans = m_summary->spans[level];
                    if (i < spans.size() && pass(spans[i], k, size))
                        skip = size;
                }
                const std::size_t r = static_cast<std::size_t>(k / kSummaryRun);
                if (skip == 0 && r < m_summary->runs.size() && pass(m_summary->runs[r], k, kSummaryRun))
                    skip = kSummaryRun;
                if (skip > 0) {
                    off += skip - 1;
                    k += skip - 1;
                    continue;
                }
            }
            // A walk that reads nearly every record asks for them ahead; one
            // that passes over most of them would only fetch in vain.
            if constexpr (kEveryRecord)
                __builtin_prefetch(recs + off + 24);
            visit(recs[off], k);
            if (m_rule.stopped) {
                ++k;
                break;
            }
        }
    }
    return k;
}

inline bool CRunTracePath::MapPoint(const SDataRec& rec, int k, const SLimits& lim, SPoint* p)
{
    const double v = QuantityOf(rec, m_geo.quantity, m_geo.z0);
    if (std::isnan(v))
        return false;
    p->xf = rec.t * m_geo.sx + m_geo.ox;
    p->yf = v * m_geo.sy + m_geo.oy;
    p->x = ClipTo(p->xf, lim.xLo, lim.xHi);
    p->y = ClipTo(p->yf, lim.yLo, lim.yHi);
    p->seq = k;
    // Drawn extents: every point inside the plot width. A value drawn at the
    // clip limit (infinite) cannot be fitted to.
    if (p->x >= 0 && p->x <= m_geo.width && std::isfinite(p->yf))
        TakeExtent(p->yf);
    return true;
}

int CRunTracePath::WalkReduced(int k, int count)
{
    const SLimits lim = Limits();
    auto pass = [&](const auto& run, int at, int size) { return PassRun(run, at, size, lim); };
    // Only a reducing walk has columns.
    SColumn* const col = m_reduce ? &m_columns->col : nullptr;
    return Walk<false>(k, count, pass, [&](const SDataRec& rec, int at) {
        SPoint p;
        if (!MapPoint(rec, at, lim, &p)) {
            Break();
            return;
        }
        if (col) {
            if (p.x >= 0 && p.xf <= m_geo.width) {
                if (col->open && p.x != col->x)
                    FlushColumn(*col, m_rule, m_ops);
                if (!col->open)
                    AheadOfColumn(at);
                AddPoint(*col, p);
                return;
            }
            FlushColumn(*col, m_rule, m_ops);
        }
        Feed(m_rule, m_ops, p);
    });
}

// A column of many records is passed over by its summary, but its ends are
// read record by record, run by run, far apart in memory: the walk asks for
// those of the column after next ahead, where the columns so far put it.
void CRunTracePath::AheadOfColumn(int k)
{
    const int per = k - m_columns->columnStart;
    m_columns->columnStart = k;
    if (!m_summary || per < 2 * kSummaryRun || m_data->Count() - k < 4 * per)
        return;
    const int end = k + 2 * per; // about where the column after next begins
    const SDataRec* a = m_data->GetRecord(end - kSummaryRun);
    const SDataRec* b = m_data->GetRecord(end + kSummaryRun);
    if (a && b && b > a && b - a == 2 * kSummaryRun) // within one block
        for (const char* p = reinterpret_cast<const char*>(a); p < reinterpret_cast<const char*>(b); p += 64)
            __builtin_prefetch(p);
    const std::vector<SSeriesSummary::SRun>& runs = m_summary->runs;
    const std::size_t run = static_cast<std::size_t>(end / kSummaryRun);
    for (std::size_t r = run >= 8 ? run - 8 : 0; r < std::min(runs.size(), run + 2); r += 2)
        __builtin_prefetch(&runs[r]);
    const std::vector<SSeriesSummary::SSpan>& spans = m_summary->spans[0];
    const std::size_t span = static_cast<std::size_t>(end / SSeriesSummary::SpanSize(0));
    if (span < spans.size())
        __builtin_prefetch(&spans[span]);
}

// The walk with markers: every record through the rule (every record of a
// dense noisy trace is drawn).
int CRunTracePath::WalkMarked(int k, int count)
{
    const SLimits lim = Limits();
    const i64 near = i64{m_geo.penWidth} + 1;
    auto pass = [&](const auto& run, int at, int size) { return PassRun(run, at, size, lim); };
    SColumn& col = m_columns->col; // a walk with markers has columns
    return Walk<true>(k, count, pass, [&](const SDataRec& rec, int at) {
        SPoint p;
        if (!MapPoint(rec, at, lim, &p)) {
            Break();
            return;
        }
        SRule& rule = m_rule;
        if (!rule.restart && std::llabs(i64{p.x} - rule.lastX) <= near && std::llabs(i64{p.y} - rule.lastY) <= near) {
            rule.heldX = p.x;
            rule.heldY = p.y;
            rule.heldSeq = at;
            rule.pending = true;
            return;
        }
        // Drawn: its marker, and the line to it.
        PushMark(p.x, p.y);
        Drawn(col, m_ops, p.x, p.y, at, !rule.restart);
        rule.pending = false;
        rule.lastX = p.x;
        rule.lastY = p.y;
        rule.restart = false;
        if (p.xf > m_geo.width)
            rule.stopped = true;
    });
}


void CRunTracePath::Push(std::vector<SPathOp>& out, int x, int y, SPathOp::Kind kind) const
{
    if (&out == &m_ops && !m_ops.empty() && x < m_ops.back().x)
        m_sorted = false;
    out.push_back(SPathOp{x, y, kind});
}

void CRunTracePath::Break()
{
    if (m_geo.points && m_rule.pending)
        PushMark(m_rule.heldX, m_rule.heldY);
    SColumn none; // a walk without columns never opens one
    Settle(m_rule, m_columns ? m_columns->col : none, m_ops);
    m_rule.pending = false;
    m_rule.restart = true;
}

void CRunTracePath::Settle(SRule& rule, SColumn& col, std::vector<SPathOp>& out) const
{
    if (m_geo.points) {
        if (rule.pending)
            Drawn(col, out, rule.heldX, rule.heldY, rule.heldSeq, true);
        FlushDrawn(col, out);
    } else {
        FlushColumn(col, rule, out);
        if (rule.pending && m_geo.line)
            Push(out, rule.heldX, rule.heldY, SPathOp::Line);
    }
}

inline void CRunTracePath::AddPoint(SColumn& col, const SPoint& p)
{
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

namespace {

// A column's points in the order they came: all of up to four, else its
// first, lowest, highest and last, each once. Returns how many.
template <class Point>
int ColumnPoints(const Point (&in)[4], int n, Point (&out)[4])
{
    if (n <= 4) {
        std::copy(in, in + n, out);
        return n;
    }
    Point pts[4] = {in[0], in[1], in[2], in[3]};
    std::sort(pts, pts + 4, [](const Point& a, const Point& b) { return a.seq < b.seq; });
    int m = 0;
    for (int k = 0; k < 4; ++k)
        if (k == 0 || pts[k].seq != pts[k - 1].seq)
            out[m++] = pts[k];
    return m;
}

} // namespace

inline int CRunTracePath::CloseColumn(SColumn& col, SPoint (&out)[4])
{
    if (!col.open)
        return 0;
    col.open = false;
    return ColumnPoints(col.pts, col.n, out);
}

// ---- without markers: the rule over the reduced records -----------------------------

void CRunTracePath::Feed(SRule& rule, std::vector<SPathOp>& out, const SPoint& p) const
{
    const i64 near = i64{m_geo.penWidth} + 1;
    if (!rule.restart && std::llabs(i64{p.x} - rule.lastX) + std::llabs(i64{p.y} - rule.lastY) <= near) {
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
    rule.lastX = p.x;
    rule.lastY = p.y;
    rule.restart = false;
    if (p.xf > m_geo.width)
        rule.stopped = true;
}

void CRunTracePath::FlushColumn(SColumn& col, SRule& rule, std::vector<SPathOp>& out) const
{
    SPoint pts[4];
    const int n = CloseColumn(col, pts);
    for (int k = 0; k < n; ++k)
        Feed(rule, out, pts[k]);
}

// ---- with markers: the rule over every record ----------------------------------------

// The line to a point the rule draws (from the point drawn before when
// joined, else the line starts there); its marker is the caller's.
inline void CRunTracePath::Drawn(SColumn& col, std::vector<SPathOp>& out, int x, int y, int seq, bool joined) const
{
    if (!m_geo.line)
        return;
    if (!m_reduce) {
        Push(out, x, y, joined ? SPathOp::Line : SPathOp::Move);
        return;
    }
    // The lines within one column are vertical: its first, lowest, highest
    // and last drawn point cover the pixels of all of them.
    if (col.open && (col.x != x || !joined))
        FlushDrawn(col, out);
    SPoint p;
    p.x = x;
    p.y = y;
    p.yf = y;
    p.seq = seq;
    if (!col.open)
        col.joined = joined;
    AddPoint(col, p);
}

void CRunTracePath::FlushDrawn(SColumn& col, std::vector<SPathOp>& out) const
{
    SPoint pts[4];
    const int n = CloseColumn(col, pts);
    for (int k = 0; k < n; ++k)
        Push(out, pts[k].x, pts[k].y, (k == 0 && !col.joined) ? SPathOp::Move : SPathOp::Line);
}

inline void CRunTracePath::PushMark(int x, int y)
{
    // A marker that cannot reach the plot is not kept.
    const i64 pad = Pad();
    if (x < -pad || x > m_geo.width + pad)
        return;
    if (m_geo.height > 0) {
        if (y < -pad || y > m_geo.height + pad)
            return;
        // One marker per pixel: the records come column by column.
        SColumns& c = *m_columns;
        if (!c.markColumnSet || x != c.markColumn) {
            c.markColumn = x;
            c.markColumnSet = true;
            std::fill(c.markRows.begin(), c.markRows.end(), 0);
        }
        const std::size_t row = static_cast<std::size_t>(i64{y} + pad);
        const std::uint64_t bit = std::uint64_t{1} << (row % 64);
        std::uint64_t& word = c.markRows[row / 64];
        if (word & bit)
            return;
        word |= bit;
    }
    if (!m_marks.empty() && x < m_marks.back().x)
        m_sorted = false;
    m_marks.push_back(TPoint{x, y});
}

// ---- drawing ------------------------------------------------------------------------

void CRunTracePath::Tail(std::vector<SPathOp>& out) const
{
    out.clear();
    if (!m_columns && !m_rule.pending)
        return; // no open column and no held point: nothing to settle
    SRule rule = m_rule;
    SColumn col = m_columns ? m_columns->col : SColumn{};
    Settle(rule, col, out);
    if (m_geo.points && rule.pending)
        out.push_back(SPathOp{rule.heldX, rule.heldY, SPathOp::Marker});
}

int CRunTracePath::Pad() const
{
    const int w = m_geo.penWidth;
    const int marker = m_geo.points ? m_geo.markerHalf + (w + 2) / 3 : 0;
    return w / 2 + marker + 2;
}

bool CRunTracePath::Reach(const SPathSize& from, const std::vector<SPathOp>& tail, int* x0, int* x1) const
{
    i64 lo = LLONG_MAX, hi = LLONG_MIN;
    auto take = [&](i64 x) {
        lo = std::min(lo, x);
        hi = std::max(hi, x);
    };
    for (std::size_t k = from.ops; k < m_ops.size(); ++k)
        take(m_ops[k].x);
    if (from.ops < m_ops.size() && from.ops > 0)
        take(m_ops[from.ops - 1].x); // the segment into the first of them
    for (std::size_t k = from.marks; k < m_marks.size(); ++k)
        take(m_marks[k].x);
    for (const SPathOp& op : tail)
        take(op.x);
    if (!tail.empty() && !m_ops.empty())
        take(m_ops.back().x); // the tail's line starts there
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

namespace {

// Square markers of half-size `half` centred on the points, with the canvas
// pen at width `width`: the outlines DrawSquareMarker draws. One-pixel
// outlines in copy mode are written straight into the image, clipped; the
// markers of one column (consecutive points of equal x) together, as the
// rows and the two side columns their outlines cover; `rows` is scratch.
void DrawMarkers(TCanvas& canvas, const TPoint* pts, std::size_t n, int half, int width,
                 std::vector<std::uint8_t>& rows)
{
    QImage& image = canvas.Image();
    const bool direct = width == 1 && half >= 1 && half <= 10000 && canvas.pen.mode == TPenMode::Copy &&
                        canvas.pen.style == TPenStyle::Solid && image.format() == QImage::Format_RGB32;
    if (!direct) {
        const int w = canvas.pen.width;
        canvas.pen.width = width;
        for (std::size_t k = 0; k < n; ++k)
            DrawSquareMarker(canvas, pts[k].x, pts[k].y, half);
        canvas.pen.width = w;
        return;
    }
    const TRect clip = canvas.ClipRect();
    if (clip.IsEmpty() || n == 0)
        return;
    const TColor c = canvas.pen.color;
    const std::uint32_t rgb = CanvasPixel(c);
    std::uint32_t* const bits = reinterpret_cast<std::uint32_t*>(image.bits());
    const i64 stride = image.bytesPerLine() / 4;
    const i64 cl = clip.left, ct = clip.top, cr = clip.right - 1, cb = clip.bottom - 1;
    const i64 h = half;
    auto row = [&](i64 y, i64 xs, i64 xe) { std::fill(bits + y * stride + xs, bits + y * stride + xe + 1, rgb); };
    for (std::size_t k = 0; k < n;) {
        const i64 x = pts[k].x;
        std::size_t e = k + 1;
        while (e < n && pts[e].x == x)
            ++e;
        const i64 l = x - h, r = x + h;
        const i64 xs = std::max(l, cl), xe = std::min(r, cr);
        if (r < cl || l > cr) {
            k = e;
            continue;
        }
        if (e - k < 4) {
            for (; k < e; ++k) {
                const i64 t = i64{pts[k].y} - h, b = i64{pts[k].y} + h;
                if (b < ct || t > cb)
                    continue;
                for (const i64 y : {t, b})
                    if (y >= ct && y <= cb)
                        row(y, xs, xe);
                const i64 ys = std::max(t + 1, ct), ye = std::min(b - 1, cb);
                for (const i64 side : {l, r})
                    if (side >= cl && side <= cr)
                        for (i64 y = ys; y <= ye; ++y)
                            bits[y * stride + side] = rgb;
            }
            continue;
        }
        // Rows lo..hi can be touched; centres are marked over lo - h .. hi + h.
        i64 yMin = LLONG_MAX, yMax = LLONG_MIN;
        for (std::size_t j = k; j < e; ++j) {
            yMin = std::min<i64>(yMin, pts[j].y);
            yMax = std::max<i64>(yMax, pts[j].y);
        }
        const i64 lo = std::max(yMin - h, ct), hi = std::min(yMax + h, cb);
        if (lo > hi) {
            k = e;
            continue;
        }
        const i64 base = lo - h;
        rows.assign(static_cast<std::size_t>(hi + h - base + 1), 0); // the column's centres, by row
        for (; k < e; ++k)
            if (pts[k].y >= base && pts[k].y <= hi + h)
                rows[static_cast<std::size_t>(pts[k].y - base)] = 1;
        // A row is a whole top or bottom edge when a centre lies h above or
        // below it; else it has the side pixels when a centre lies within
        // h - 1 of it (counted over a sliding window).
        const bool left = l >= cl && l <= cr, right = r >= cl && r <= cr;
        int window = 0;
        for (i64 i = 1; i <= 2 * h - 1; ++i)
            window += rows[static_cast<std::size_t>(i)];
        for (i64 y = lo; y <= hi; ++y) {
            const std::size_t i = static_cast<std::size_t>(y - base);
            if (rows[i - static_cast<std::size_t>(h)] || rows[i + static_cast<std::size_t>(h)]) {
                row(y, xs, xe);
            } else if (window > 0) {
                if (left)
                    bits[y * stride + l] = rgb;
                if (right)
                    bits[y * stride + r] = rgb;
            }
            if (y < hi)
                window += rows[i + static_cast<std::size_t>(h)] - rows[i + 1 - static_cast<std::size_t>(h)];
        }
    }
}

} // namespace

void CRunTracePath::Draw(TCanvas& canvas, int x0, int x1, const std::vector<SPathOp>& tail) const
{
    const int w = m_geo.penWidth;
    const int markerWidth = (w + 2) / 3;
    const int half = m_geo.markerHalf;
    canvas.pen.style = TPenStyle::Solid;
    canvas.pen.width = w;
    const bool limited = m_sorted && (x0 > INT_MIN || x1 < INT_MAX);
    const i64 from = i64{x0} - Pad();
    const i64 stopAfter = limited ? i64{x1} + Pad() : LLONG_MAX;

    // Lines.
    std::size_t start = 0;
    if (limited) {
        const auto it = std::lower_bound(m_ops.begin(), m_ops.end(), from,
                                         [](const SPathOp& op, i64 x) { return op.x < x; });
        start = static_cast<std::size_t>(it - m_ops.begin());
        if (start > 0)
            --start; // the segment into it lies left of the columns: a move
    }
    for (std::size_t k = start; k < m_ops.size(); ++k) {
        const SPathOp& op = m_ops[k];
        if (op.kind == SPathOp::Line && !(k == start && start > 0))
            canvas.LineTo(op.x, op.y);
        else
            canvas.MoveTo(op.x, op.y);
        if (op.x > stopAfter)
            break;
    }

    // Markers.
    auto m0 = m_marks.begin(), m1 = m_marks.end();
    if (limited) {
        m0 = std::lower_bound(m_marks.begin(), m_marks.end(), from, [](const TPoint& p, i64 x) { return p.x < x; });
        m1 = std::upper_bound(m0, m_marks.end(), stopAfter, [](i64 x, const TPoint& p) { return x < p.x; });
    }
    if (m1 > m0)
        DrawMarkers(canvas, &*m0, static_cast<std::size_t>(m1 - m0), half, markerWidth, DrawScratch().markerRows);

    // The tail, from the end of the lines.
    if (!tail.empty()) {
        if (!m_ops.empty())
            canvas.MoveTo(m_ops.back().x, m_ops.back().y);
        for (const SPathOp& op : tail) {
            if (op.kind == SPathOp::Marker) {
                const TPoint centre{op.x, op.y};
                DrawMarkers(canvas, &centre, 1, half, markerWidth, DrawScratch().markerRows);
            } else if (op.kind == SPathOp::Line) {
                canvas.LineTo(op.x, op.y);
            } else {
                canvas.MoveTo(op.x, op.y);
            }
        }
    }
}

bool CRunTracePath::Transposable() const
{
    // A 1-px line's Bresenham pixels are the same along either axis (a
    // diagonal steps both at once); a marker's 1-px square outline is its own
    // mirror image. Wider pens are drawn as they are.
    return m_geo.penWidth == 1 && (!m_geo.points || (m_geo.markerHalf >= 1 && m_geo.markerHalf <= 10000));
}

std::int64_t CRunTracePath::VerticalPixels(const std::vector<SPathOp>& tail) const
{
    i64 n = 0;
    i64 lastY = 0;
    auto take = [&](const SPathOp& op) {
        if (op.kind == SPathOp::Line)
            n += std::llabs(i64{op.y} - lastY);
        if (op.kind != SPathOp::Marker)
            lastY = op.y;
    };
    // A lone operation is a move: it covers nothing, and only a tail starts
    // from it.
    if (m_ops.size() > 1 || !tail.empty())
        for (const SPathOp& op : m_ops)
            take(op);
    for (const SPathOp& op : tail)
        take(op);
    const i64 markers = static_cast<i64>(m_marks.size()) + (m_geo.points ? 1 : 0);
    return n + markers * (2 * i64{m_geo.markerHalf} + 1);
}

void CRunTracePath::DrawTransposed(TCanvas& canvas, const std::vector<SPathOp>& tail) const
{
    const int w = m_geo.penWidth;
    const int markerWidth = (w + 2) / 3;
    const int half = m_geo.markerHalf;
    canvas.pen.style = TPenStyle::Solid;
    canvas.pen.width = w;
    // The lines joined up as polylines: what LineTo by LineTo draws, with
    // the canvas's pen looked at once a polyline.
    SDrawScratch& scratch = DrawScratch();
    std::vector<TPoint>& line = scratch.swappedLine;
    line.clear();
    auto flush = [&] {
        if (line.size() >= 2)
            canvas.Polyline(line);
        if (!line.empty())
            canvas.MoveTo(line.back().x, line.back().y);
        line.clear();
    };
    for (const SPathOp& op : m_ops) {
        if (op.kind == SPathOp::Line) {
            if (line.empty())
                line.push_back(canvas.PenPos());
            line.push_back(TPoint{op.y, op.x});
        } else {
            flush();
            line.push_back(TPoint{op.y, op.x});
        }
    }
    flush();
    if (!m_marks.empty()) {
        std::vector<TPoint>& swapped = scratch.swappedMarks;
        swapped.resize(m_marks.size());
        for (std::size_t k = 0; k < m_marks.size(); ++k)
            swapped[k] = TPoint{m_marks[k].y, m_marks[k].x};
        DrawMarkers(canvas, swapped.data(), swapped.size(), half, markerWidth, scratch.markerRows);
    }
    if (!tail.empty()) {
        if (!m_ops.empty())
            canvas.MoveTo(m_ops.back().y, m_ops.back().x);
        for (const SPathOp& op : tail) {
            if (op.kind == SPathOp::Marker) {
                const TPoint centre{op.y, op.x};
                DrawMarkers(canvas, &centre, 1, half, markerWidth, DrawScratch().markerRows);
            } else if (op.kind == SPathOp::Line) {
                canvas.LineTo(op.y, op.x);
            } else {
                canvas.MoveTo(op.y, op.x);
            }
        }
    }
}
