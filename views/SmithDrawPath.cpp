/*
 * Turns a series' records into Move, Line and Marker operations, then paints them.
 * CSmithTracePath::Begin resets the walk, and ResumeAfter can optionally restart it mid-series.
 * Extend walks records up to a limit. It takes each record's pixel from the summary's float G
 * where that settles the pixel, otherwise from the exact G, and holds back points that lie within
 * the merge distance of the last drawn point. Tail and Reach give the pending held point and its
 * bounds. CSmithOpPainter replays operations with a pen position kept across Paint calls:
 * one-pixel work goes straight into the image, the rest goes through the canvas, and optional
 * boxes record what changed.
 */
#include "views/SmithDrawPath.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "data/DataStore.h"
#include "document/Doc.h"
#include "document/Preferences.h"
#include "views/PlotUtils.h"
#include "views/SmithDraw.h"

namespace {

using i64 = std::int64_t;

// Clamps a 64-bit value into int, so a padded box edge below INT_MIN becomes INT_MIN rather than
// wrapping.
int SatInt(i64 v) { return static_cast<int>(std::clamp<i64>(v, INT_MIN, INT_MAX)); }

static_assert(kDataBlockSize % kSmithRun == 0, "a run never crosses a block of the series");

} // namespace

// ---------------------------------------------------------------------------
// The walk

void CSmithTracePath::Begin(const CData* series, int width, const SSmithState& state, bool dimmed,
                            const SSmithSeriesSummary* summary)
{
    m_series = series;
    m_summary = summary;
    m_map = CSmithPixelMap(state.chart);
    m_line = state.line;
    m_points = state.points;
    m_dimmed = dimmed;
    // The clamp keeps the merge distance width + 1 between 2 and 1001.
    m_width = std::clamp(width, 1, 1000);
    m_half = std::clamp(g_PointSize, 0, 1000);
    m_next = 0;
    // Cleared because nothing has been walked yet; Extend only checks the mark once m_next is
    // above 0.
    m_lastWalked.Clear();
    m_penUp = true;
    m_isHeld = false;
    m_held = m_last = TPoint{};
    m_colorK = 0;
}

bool CSmithTracePath::ResumeAfter(const CDoc& doc, int k)
{
    // A null series or an index outside the series cannot resume.
    if (!m_series || k < 0 || k >= m_series->Count())
        return false;
    TPoint p, before;
    const bool valid = PixelOf(doc, k, &p);
    // The distance test only applies when both k and k - 1 have a pixel. For markers with width 1
    // (n = 2), before at (10,10) and p at (13,10) gives 3 <= 4, so the walk cannot resume; p at
    // (15,10) gives 5 > 4, so it can.
    if (valid && k > 0 && PixelOf(doc, k - 1, &before)) {
        // The last drawn point lies within the merge distance n of the
        // point before; more than 2 n from that, this one is beyond n
        // from the last drawn one (the square's and the diamond's
        // distances both obey the triangle inequality).
        const i64 n = m_width + 1;
        const i64 dx = std::abs(i64{p.x} - before.x), dy = std::abs(i64{p.y} - before.y);
        if (m_points ? std::max(dx, dy) <= 2 * n : dx + dy <= 2 * n)
            return false;
    }
    // An invalid record k leaves the pen up, so the next valid record starts with a Move.
    m_penUp = !valid;
    m_isHeld = false;
    if (valid) {
        m_last = p;
        m_colorK = k;
    }
    m_next = k + 1;
    // Remembers record k so that Extend can tell if the series changed under it.
    m_lastWalked.Take(*m_series, k);
    return true;
}

void CSmithTracePath::Push(std::vector<SSmithOp>& out, TPoint p, SSmithOp::Kind kind) const
{
    out.push_back(SSmithOp{p.x, p.y, m_colorK, kind});
}

void CSmithTracePath::Flush(std::vector<SSmithOp>& out, bool& isHeld) const
{
    // The flag is taken by reference so Tail can flush a copy while staying const.
    if (!isHeld)
        return;
    if (m_line)
        Push(out, m_held, SSmithOp::Line);
    if (m_points)
        Push(out, m_held, SSmithOp::Marker);
    isHeld = false;
}

bool CSmithTracePath::Behind() const { return m_series && m_next < m_series->Count(); }

bool CSmithTracePath::PixelOf(const CDoc& doc, int k, TPoint* p) const
{
    // A NaN real part is how the summary marks a record without G. When the float cannot settle
    // the pixel, the exact G is used instead.
    if (m_summary && k < m_summary->Count()) {
        const SSmithSeriesSummary::SGamma& g = m_summary->At(k);
        if (std::isnan(g.re))
            return false;
        if (m_map.FromFloat(g.re, g.im, p))
            return true;
    }
    return ExactPixelOf(doc, k, p);
}

bool CSmithTracePath::ExactPixelOf(const CDoc& doc, int k, TPoint* p) const
{
    double re = 0, im = 0;
    const SDataRec* rec = m_series->GetRecord(k);
    if (!rec || !SmithRecordGamma(*rec, doc, &re, &im))
        return false;
    *p = m_map.Exact(re, im);
    return true;
}

bool CSmithTracePath::Extend(SSmithState& state, const CDoc& doc, std::vector<SSmithOp>& out, int end)
{
    if (!m_series)
        return true;
    const CData& series = *m_series;
    const int count = series.Count();
    // Returns false if the record before m_next is no longer the one walked.
    if (m_next > 0 && !m_lastWalked.Holds(series, m_next - 1))
        return false;
    const int stop = std::min(count, end);
    if (m_next >= stop)
        return true;
    const i64 n = m_width + 1; // merge distance
    const SSmithSeriesSummary* summary = m_summary;
    // summed counts records with a float G; runsEnd stops at the last complete run the summary
    // holds.
    const int summed = summary ? std::min(summary->Count(), count) : 0;
    const int runsEnd = summary ? std::min(summary->RunCount() * kSmithRun, summed) : 0;
    auto widen = [&](double reLo, double reHi, double imLo, double imHi) {
        if (m_dimmed)
            return;
        state.gxMin = std::min(state.gxMin, reLo);
        state.gxMax = std::max(state.gxMax, reHi);
        state.gyMin = std::min(state.gyMin, imLo);
        state.gyMax = std::max(state.gyMax, imHi);
    };
    // The summed-up records widen the extents as a whole (the walk goes on
    // over every one of them in this paint).
    double eReMin = 0, eReMax = 0, eImMin = 0, eImMax = 0;
    // Records inside the summary widen the extents once, as a whole. Records past it widen one by
    // one below.
    if (m_next < summed && summary->Extents(&eReMin, &eReMax, &eImMin, &eImMax))
        widen(eReMin, eReMax, eImMin, eImMax);
    const CSmithPixelMap& map = m_map;
    int k = m_next;
    for (; k < stop; ++k) {
        // A run whose points would all be held back: the last of them is
        // the held one.
        if (k < runsEnd && !m_penUp && k % kSmithRun == 0 && k + kSmithRun <= stop) {
            const SSmithSeriesSummary::SRun& run = summary->Run(k / kSmithRun);
            if (run.allValid) {
                const TPoint lo = map.Exact(run.reMin, run.imMax);
                const TPoint hi = map.Exact(run.reMax, run.imMin);
                const i64 mx = std::max(std::abs(i64{lo.x} - m_last.x), std::abs(i64{hi.x} - m_last.x));
                const i64 my = std::max(std::abs(i64{lo.y} - m_last.y), std::abs(i64{hi.y} - m_last.y));
                // Within the square (markers) or the diamond (lines) about
                // the last drawn point: its corners bound every point.
                TPoint held;
                // m_last stays as it is, since a held point is not drawn. Adding kSmithRun - 1,
                // then the loop's ++k, lands on the next run's start.
                if ((m_points ? (mx <= n && my <= n) : (mx + my <= n)) &&
                    PixelOf(doc, k + kSmithRun - 1, &held)) {
                    m_colorK = k + kSmithRun - 1;
                    m_held = held;
                    m_isHeld = true;
                    k += kSmithRun - 1;
                    continue;
                }
            }
        }
        TPoint p;
        bool valid = false;
        if (k < summed) {
            const SSmithSeriesSummary::SGamma& g = summary->At(k);
            // A float G that does not settle to one pixel falls back to the exact G.
            valid = !std::isnan(g.re) && (map.FromFloat(g.re, g.im, &p) || ExactPixelOf(doc, k, &p));
        } else {
            const SDataRec* rec = series.GetRecord(k);
            double gRe = 0, gIm = 0;
            valid = rec && SmithRecordGamma(*rec, doc, &gRe, &gIm);
            if (valid) {
                widen(gRe, gRe, gIm, gIm);
                p = map.Exact(gRe, gIm);
            }
        }
        if (!valid) {
            // A break draws the held point first, then lifts the pen.
            Flush(out, m_isHeld);
            m_penUp = true;
            continue;
        }
        // Later operations take this record's ramp colour.
        m_colorK = k;
        const i64 dx = std::abs(i64{p.x} - m_last.x);
        const i64 dy = std::abs(i64{p.y} - m_last.y);
        if (m_points) {
            // Markers use the square test: with n = 2, a point at (2,2) from the last drawn point
            // is held, and one at (3,0) is drawn.
            if (!m_penUp && dx <= n && dy <= n) {
                m_held = p;
                m_isHeld = true;
                continue;
            }
            if (!m_penUp && m_line)
                Push(out, p, SSmithOp::Line);
            // The Move leaves the painter's pen at p. A later Line then starts here even when
            // lines are off or the pen was up. A held point is dropped once a later point is
            // drawn.
            Push(out, p, SSmithOp::Marker);
            Push(out, p, SSmithOp::Move);
            m_isHeld = false;
        } else if (m_penUp) {
            Push(out, p, SSmithOp::Move);
        } else {
            // Lines use the diamond test: with n = 2, (1,1) is held and (2,1) is drawn.
            if (dx + dy <= n) {
                m_held = p;
                m_isHeld = true;
                continue;
            }
            Push(out, p, m_line ? SSmithOp::Line : SSmithOp::Move);
            m_isHeld = false;
        }
        m_last = p;
        m_penUp = false;
    }
    m_next = k;
    // Marks the last walked record for the next Extend's check.
    m_lastWalked.Take(series, m_next - 1);
    return true;
}

void CSmithTracePath::Tail(std::vector<SSmithOp>& out) const
{
    out.clear();
    // Copies the held flag so the walk state stays untouched and Tail can be called again.
    bool isHeld = m_isHeld;
    Flush(out, isHeld);
}

int CSmithTracePath::Pad() const
{
    // Example: width 3 with markers of half 4 gives 1 + (4 + 1) + 2 = 8 pixels.
    return m_width / 2 + (m_points ? m_half + (m_width + 2) / 3 : 0) + 2;
}

bool CSmithTracePath::Reach(const std::vector<SSmithOp>& tail, TRect* box) const
{
    i64 l = LLONG_MAX, t = LLONG_MAX, r = LLONG_MIN, b = LLONG_MIN;
    auto take = [&](i64 x, i64 y) {
        l = std::min(l, x), r = std::max(r, x), t = std::min(t, y), b = std::max(b, y);
    };
    for (const SSmithOp& op : tail)
        take(op.x, op.y);
    // The tail's line starts at the last drawn point.
    if (!tail.empty() && !m_penUp)
        take(m_last.x, m_last.y);
    // This happens only when nothing was taken, that is, the tail is empty.
    if (l > r)
        return false;
    const int pad = Pad();
    *box = TRect{SatInt(l - pad), SatInt(t - pad), SatInt(r + pad + 1), SatInt(b + pad + 1)};
    return true;
}

// ---------------------------------------------------------------------------
// The painter

CSmithOpPainter::CSmithOpPainter(TCanvas& canvas, int width, int half, TColor color)
    : m_canvas(canvas), m_width(std::clamp(width, 1, 1000)), m_markWidth((m_width + 2) / 3),
      m_half(std::clamp(half, 0, 1000)), m_color(color)
{
    m_clip = canvas.ClipRect();
    // With an invalid canvas or an empty clip, m_bits stays null and Paint draws nothing.
    if (canvas.IsValid() && !m_clip.IsEmpty()) {
        QImage& image = canvas.Image();
        m_bits = reinterpret_cast<std::uint32_t*>(image.bits());
        // Stride is in 32-bit pixels, not bytes.
        m_stride = image.bytesPerLine() / 4;
    }
    m_pixel = CanvasPixel(color);
}

// A count of 0 or more turns on the per-operation ramp colour; the default -1 keeps one colour.
void CSmithOpPainter::SetRamp(int count) { m_rampCount = count; }

void CSmithOpPainter::SetMarkerStamps(std::vector<std::uint16_t>* stamps, std::uint16_t stamp)
{
    const std::size_t pixels =
        static_cast<std::size_t>(std::max(0, m_canvas.Width())) * static_cast<std::size_t>(std::max(0, m_canvas.Height()));
    // Stamps are ignored unless there is exactly one per canvas pixel.
    m_stamps = stamps && stamps->size() == pixels ? stamps : nullptr;
    m_stamp = stamp;
}

void CSmithOpPainter::SetBoxes(std::vector<TRect>* boxes) { m_boxes = boxes; }

void CSmithOpPainter::SetColor(TColor c)
{
    m_color = c;
    m_pixel = CanvasPixel(c);
}

void CSmithOpPainter::Paint(std::span<const SSmithOp> ops)
{
    if (!m_bits)
        return;
    for (const SSmithOp& op : ops) {
        if (m_rampCount >= 0)
            SetColor(RainbowColor(op.colorK, m_rampCount));
        const TPoint p{op.x, op.y};
        switch (op.kind) {
        case SSmithOp::Move: m_pos = p; break;
        case SSmithOp::Line: Line(p); break;
        case SSmithOp::Marker: Marker(p); break;
        }
    }
}

// Where the drawing went: boxes that lie close are merged, so that what is
// drawn again afterwards stays near what changed.
void CSmithOpPainter::Box(i64 l, i64 t, i64 r, i64 b)
{
    // Boxes are clipped first; a box empty after clipping is dropped.
    l = std::max<i64>(l, m_clip.left), t = std::max<i64>(t, m_clip.top);
    r = std::min<i64>(r, m_clip.right), b = std::min<i64>(b, m_clip.bottom);
    if (l >= r || t >= b)
        return;
    if (!m_boxes->empty()) {
        TRect& last = m_boxes->back();
        const i64 ul = std::min<i64>(l, last.left), ut = std::min<i64>(t, last.top);
        const i64 ur = std::max<i64>(r, last.right), ub = std::max<i64>(b, last.bottom);
        const i64 joined = (ur - ul) * (ub - ut);
        const i64 apart = (r - l) * (b - t) + i64{last.Width()} * last.Height();
        // Two boxes merge when their union costs at most twice their areas plus 1024. Example: two
        // 10x10 boxes 10 apart give a 30x10 union, and 300 <= 200 * 2 + 1024, so they merge.
        if (joined <= 2 * apart + 1024) {
            last = TRect{static_cast<int>(ul), static_cast<int>(ut), static_cast<int>(ur), static_cast<int>(ub)};
            return;
        }
    }
    m_boxes->push_back(TRect{static_cast<int>(l), static_cast<int>(t), static_cast<int>(r), static_cast<int>(b)});
}

void CSmithOpPainter::Line(TPoint to)
{
    const TPoint from = m_pos;
    m_pos = to;
    // The pen still moves to `to`.
    if (from == to)
        return; // a segment of no length paints nothing
    const i64 x0 = from.x, y0 = from.y, x1 = to.x, y1 = to.y;
    // The reach covers half the pen plus a margin, for the clip test and the canvas-drawn box.
    const i64 reach = m_width / 2 + 2;
    const i64 l = std::min(x0, x1) - reach, r = std::max(x0, x1) + reach + 1;
    const i64 t = std::min(y0, y1) - reach, b = std::max(y0, y1) + reach + 1;
    if (r <= m_clip.left || l >= m_clip.right || b <= m_clip.top || t >= m_clip.bottom)
        return; // wholly beside the clip
    // With both ends inside the rectangular clip, every stepped pixel lies inside, so direct
    // writes stay in the image.
    const bool inside = x0 >= m_clip.left && x0 < m_clip.right && x1 >= m_clip.left && x1 < m_clip.right &&
                        y0 >= m_clip.top && y0 < m_clip.bottom && y1 >= m_clip.top && y1 < m_clip.bottom;
    if (m_width == 1 && inside) {
        // Bresenham as the canvas steps it: along the major axis from the
        // start pixel, the end pixel excluded; the minor coordinate of step
        // i is floor((2 i minor + major) / (2 major)) from the start.
        const i64 dx = x1 - x0, dy = y1 - y0;
        const i64 adx = std::abs(dx), ady = std::abs(dy);
        const bool xMajor = adx >= ady;
        const i64 major = xMajor ? adx : ady, minor = xMajor ? ady : adx;
        const std::ptrdiff_t sx = dx < 0 ? -1 : 1;
        const std::ptrdiff_t sy = dy < 0 ? -m_stride : m_stride;
        const std::ptrdiff_t majorStep = xMajor ? sx : sy, minorStep = xMajor ? sy : sx;
        std::uint32_t* p = m_bits + y0 * m_stride + x0;
        const std::uint32_t v = m_pixel;
        i64 rem = major;
        const i64 twoMajor = 2 * major, twoMinor = 2 * minor;
        // Example (0,0) to (4,2): major 4, minor 2, rem starts at 4. The loop paints (0,0), (1,1),
        // (2,1) and (3,2); (4,2) is left for the next segment.
        for (i64 s = 0; s < major; ++s) {
            *p = v;
            p += majorStep;
            rem += twoMinor;
            // Without a branch: the minor steps follow no pattern.
            const i64 step = rem >= twoMajor;
            rem -= step * twoMajor;
            p += step * minorStep;
        }
        if (m_boxes)
            Box(std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + 1, std::max(y0, y1) + 1);
        return;
    }
    // Wider pens, or segments reaching past the clip, go through the canvas with the trace's pen.
    m_canvas.pen = TPen{m_color, m_width, TPenStyle::Solid, TPenMode::Copy};
    m_canvas.MoveTo(from.x, from.y);
    m_canvas.LineTo(to.x, to.y);
    if (m_boxes)
        Box(l, t, r, b);
}

void CSmithOpPainter::Marker(TPoint at)
{
    const i64 h = m_half;
    if (h == 0)
        return; // a square of no size paints nothing
    const i64 x = at.x, y = at.y;
    // The reach covers the square's half size plus half the marker pen and a margin.
    const i64 reach = h + m_markWidth / 2 + 2;
    const i64 l = x - reach, r = x + reach + 1, t = y - reach, b = y + reach + 1;
    if (r <= m_clip.left || l >= m_clip.right || b <= m_clip.top || t >= m_clip.bottom)
        return;
    // Stamps are kept only for centres inside the clip. The index takes the canvas width as the
    // row length.
    if (m_stamps && x >= m_clip.left && x < m_clip.right && y >= m_clip.top && y < m_clip.bottom) {
        std::uint16_t& s = (*m_stamps)[static_cast<std::size_t>(y * m_canvas.Width() + x)];
        if (s == m_stamp)
            return; // one marker per pixel
        s = m_stamp;
    }
    // The direct outline needs a one-pixel pen and the whole square inside the clip. With h = 2,
    // the top and bottom rows get 5 pixels each, and the sides get rows 1 to 3.
    if (m_markWidth == 1 && x - h >= m_clip.left && x + h < m_clip.right && y - h >= m_clip.top &&
        y + h < m_clip.bottom) {
        // The outline of the square x - h .. x + h, y - h .. y + h.
        const std::uint32_t v = m_pixel;
        std::uint32_t* top = m_bits + (y - h) * m_stride + (x - h);
        std::uint32_t* bottom = m_bits + (y + h) * m_stride + (x - h);
        std::fill(top, top + 2 * h + 1, v);
        std::fill(bottom, bottom + 2 * h + 1, v);
        for (i64 k = 1; k < 2 * h; ++k) {
            top[k * m_stride] = v;
            top[k * m_stride + 2 * h] = v;
        }
        if (m_boxes)
            Box(x - h, y - h, x + h + 1, y + h + 1);
        return;
    }
    // Other markers are drawn by the canvas, with the marker pen one third of the trace width,
    // rounded up.
    m_canvas.pen = TPen{m_color, m_markWidth, TPenStyle::Solid, TPenMode::Copy};
    DrawSquareMarker(m_canvas, at.x, at.y, m_half);
    if (m_boxes)
        Box(l, t, r, b);
}
