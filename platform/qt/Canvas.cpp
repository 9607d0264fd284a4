/*
 * Draws lines, rectangles, pixels, flood fills, images and text into a 32-bit RGB QImage, either
 * owned by the canvas or borrowed from a caller. Most drawing methods first call Writable, which
 * converts the image to Format_RGB32 when needed, and then ClipBox, the image bounds cut by an
 * optional clip rectangle; lines fetch both once into a LineContext through BeginLines. One-pixel
 * lines use an integer Bresenham that works out the range of visible steps instead of testing each
 * pixel, wider lines use a per-row scan of a band with round ends. Image drawing and text go
 * through QPainter and are followed by ClearUpperAvxState, and the resolved font is cached in
 * m_font.
 */
#include "platform/qt/Canvas.h"

#include <QFontMetrics>
#include <QPainter>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "platform/qt/AvxState.h"
#include "platform/qt/CanvasPixels.h"

namespace {

using i64 = std::int64_t;
using i128 = __int128;
using canvas_detail::kOpaque;
using canvas_detail::Pixels;

// Slack in the wide-line pixel tests, so a pixel lying exactly on the pen's edge is still painted.
constexpr double kEps = 1e-9;

i64 Clamp64(i64 v, i64 lo, i64 hi) { return v < lo ? lo : (v > hi ? hi : v); }

template <class Int>
Int CeilDiv(Int a, Int b) // b > 0
{
    // Truncating division rounds toward zero, so a negative numerator is negated to get the
    // ceiling: -7/2 gives -(7/2) = -3 = ceil(-3.5); 7/2 gives (7+1)/2 = 4.
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// Below this every product the clipping of a segment forms (two of these
// times one more, plus as much) fits in 64 bits; beyond it (ends far off
// the plot) the clipping works in 128 bits.
constexpr i64 kNarrow = i64{1} << 30;
bool Narrow(i64 v) { return v > -kNarrow && v < kNarrow; }

// On/off run lengths of the dashed one-pixel pens.
struct DashPattern {
    std::array<int, 6> runs{};
    int count = 0;
    int period = 0;
    // Step modulo period, then walking the runs, picks the run the step falls in; even runs are
    // on. Dash (18, 6) at step 20: pos 20, minus 18 leaves 2 < 6, run 1, off.
    bool On(i64 step) const
    {
        if (count == 0)
            return true;
        int pos = static_cast<int>(step % period);
        for (int k = 0; k < count; ++k) {
            if (pos < runs[k])
                return k % 2 == 0;
            pos -= runs[k];
        }
        return true;
    }
};

// Solid and every style without a case keep count 0, which On treats as always on.
DashPattern PatternOf(TPenStyle style)
{
    DashPattern p;
    auto set = [&p](std::initializer_list<int> runs) {
        for (int r : runs) {
            p.runs[p.count++] = r;
            p.period += r;
        }
    };
    switch (style) {
    case TPenStyle::Dash: set({18, 6}); break;
    case TPenStyle::Dot: set({3, 3}); break;
    case TPenStyle::DashDot: set({9, 6, 3, 6}); break;
    case TPenStyle::DashDotDot: set({9, 3, 3, 3, 3, 3}); break;
    default: break;
    }
    return p;
}

// Liang-Barsky: the part t0..t1 of (x0, y0) + t (dx, dy), t in 0..1, inside
// the box; false when nothing of it is.
bool ClipParam(double x0, double y0, double dx, double dy, double xmin, double xmax, double ymin,
               double ymax, double& t0, double& t1)
{
    // Each of the four edges gives p (the motion toward it) and q (the distance inside it); p zero
    // means parallel, rejected only when outside. Negative p enters the box and raises t0,
    // positive p leaves it and lowers t1.
    t0 = 0.0;
    t1 = 1.0;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - xmin, xmax - x0, y0 - ymin, ymax - y0};
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0.0) {
            if (q[k] < 0.0)
                return false;
            continue;
        }
        const double r = q[k] / p[k];
        if (p[k] < 0.0) {
            if (r > t1)
                return false;
            t0 = std::max(t0, r);
        } else {
            if (r < t0)
                return false;
            t1 = std::min(t1, r);
        }
    }
    return t0 <= t1;
}

} // namespace

// ---------------------------------------------------------------------------
// Conversions and small types

int SaturatingToInt(double v)
{
    // NaN gives 0, values beyond int saturate, and the rest truncate toward zero: 2.7 gives 2,
    // -2.7 gives -2.
    if (std::isnan(v))
        return 0;
    if (v >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (v <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(v);
}

int ClampToInt(double v, int lo, int hi)
{
    // NaN is treated as 0 and then clamped like any other value.
    if (std::isnan(v))
        v = 0.0;
    if (v < lo)
        return lo;
    if (v > hi)
        return hi;
    return static_cast<int>(v);
}

// Subtracting in 64 bits and saturating keeps a rectangle wider than int range from overflowing.
int TRect::Width() const { return static_cast<int>(Clamp64(i64{right} - left, INT_MIN, INT_MAX)); }
int TRect::Height() const { return static_cast<int>(Clamp64(i64{bottom} - top, INT_MIN, INT_MAX)); }

void TCanvasFont::SetSize(int points)
{
    // -MulDiv(points, 96, 72), rounded half away from zero.
    const i64 p = points;
    // Ten points: (10 * 96 + 36) / 72 = 13, stored as height -13 (a character height); negative
    // points give a positive (cell) height.
    const i64 px = (std::llabs(p) * 96 + 36) / 72;
    // The lower bound INT_MIN + 1 keeps the height's negation inside int.
    height = static_cast<int>(Clamp64(p >= 0 ? -px : px, INT_MIN + 1, INT_MAX));
}

int TCanvasFont::Size() const
{
    const i64 h = height;
    // Inverts SetSize: height -13 gives (13 * 72 + 48) / 96 = 10 points; a positive cell height
    // comes back as a negative size.
    const i64 pt = (std::llabs(h) * 72 + 48) / 96;
    return static_cast<int>(h <= 0 ? pt : -pt);
}

// ---------------------------------------------------------------------------
// Image and clip

TCanvas::TCanvas(int width, int height) : m_image(&m_own) { SetSize(width, height); }

// Borrows the caller's image, which must outlive the canvas; Writable converts it to RGB32 at
// once.
TCanvas::TCanvas(QImage& image) : m_image(&image)
{
    Writable();
    // The caller has usually just filled the image with Qt.
    ClearUpperAvxState();
}

// A zero or negative dimension leaves a null image, and every drawing method that calls Writable
// then does nothing.
void TCanvas::SetSize(int width, int height)
{
    QImage img;
    if (width > 0 && height > 0) {
        img = QImage(width, height, QImage::Format_RGB32);
        if (!img.isNull()) {
            img.fill(Qt::white);
            // 3780 dots per metre.
            img.setDotsPerMeterX(3780); // 96 dpi
            img.setDotsPerMeterY(3780);
        }
    }
    *m_image = std::move(img);
    ClearUpperAvxState();
}

// False for a null image; otherwise converts to RGB32 when needed and reports whether the result
// is still non-null.
bool TCanvas::Writable()
{
    if (m_image->isNull())
        return false;
    if (m_image->format() != QImage::Format_RGB32) {
        m_image->convertTo(QImage::Format_RGB32);
        ClearUpperAvxState();
    }
    return !m_image->isNull();
}

void TCanvas::SetClipRect(const TRect& r)
{
    m_clip = r;
    m_hasClip = true;
}

void TCanvas::ClearClip() { m_hasClip = false; }

// The clip rectangle can only shrink the image bounds; an empty or null result comes back as all
// zeros, which callers test with Empty.
TCanvas::Box TCanvas::ClipBox() const
{
    Box b{0, 0, Width(), Height()};
    if (m_image->isNull())
        return Box{0, 0, 0, 0};
    if (m_hasClip) {
        b.l = std::max(b.l, m_clip.left);
        b.t = std::max(b.t, m_clip.top);
        b.r = std::min(b.r, m_clip.right);
        b.b = std::min(b.b, m_clip.bottom);
    }
    if (b.Empty())
        return Box{0, 0, 0, 0};
    return b;
}

TRect TCanvas::ClipRect() const
{
    const Box b = ClipBox();
    return TRect{b.l, b.t, b.r, b.b};
}

// A width of 0 or below still draws one pixel; the cap of 1000 bounds the wide-line work.
int TCanvas::PenWidth(int w) { return std::clamp(w, 1, 1000); }

// ---------------------------------------------------------------------------
// Lines

void TCanvas::MoveTo(int x, int y) { m_penPos = TPoint{x, y}; }

// The pen position moves even when nothing is drawn (a Clear pen, a null image or an empty clip).
void TCanvas::LineTo(int x, int y)
{
    if (const LineContext ctx = BeginLines(); ctx.bits)
        Segment(ctx, m_penPos.x, m_penPos.y, x, y);
    m_penPos = TPoint{x, y};
}

// Fewer than two points draw nothing, not even a dot.
void TCanvas::Polyline(std::span<const TPoint> points)
{
    if (points.size() < 2)
        return;
    const LineContext ctx = BeginLines();
    if (!ctx.bits)
        return;
    // Thin solid lines in copy mode: segments in a row along one pixel row (a
    // dense trace's column drawn transposed) are painted as the pixels they cover.
    const bool rows = ctx.width == 1 && ctx.dashCount == 0 && !ctx.xorMode;
    const std::size_t n = points.size();
    for (std::size_t k = 1; k < n;) {
        // Needs three points in a row on one y, so a lone horizontal segment, and any dashed, wide
        // or Xor line, goes through Segment. Points 2..6 on one row with k = 3 give e = 7: span
        // 2..6, then 6 to 7 as a segment.
        if (rows && k + 1 < n && points[k - 1].y == points[k].y && points[k + 1].y == points[k].y) {
            std::size_t e = k + 2;
            while (e < n && points[e].y == points[k].y)
                ++e;
            RowSegments(ctx, points.subspan(k - 1, e - (k - 1)));
            k = e;
            continue;
        }
        Segment(ctx, points[k - 1].x, points[k - 1].y, points[k].x, points[k].y);
        ++k;
    }
}

// Segments p0->p1->... along one row, thin, solid, in copy mode. Together
// they cover every pixel from the lowest to the highest x, but the last
// point when it is the lowest or the highest and reached at the end only: a
// pixel between is left in one direction by some segment, which covers its
// start, and so is an end that the points leave before the last.
void TCanvas::RowSegments(const LineContext& c, std::span<const TPoint> points)
{
    // lo..hi is the row's x range; if all points share one x nothing is drawn, as ThinSegment
    // draws nothing for a zero-length segment.
    const i64 y = points.front().y;
    i64 lo = points.front().x, hi = lo;
    for (const TPoint& p : points) {
        lo = std::min<i64>(lo, p.x);
        hi = std::max<i64>(hi, p.x);
    }
    if (lo == hi || y < c.t || y >= c.b)
        return;
    // t finds where the trailing run of points at the last x begins, and left says whether any
    // earlier point was there too. x 0, 5, 10 leaves 10 unvisited before the end, so hi becomes 9;
    // x 10, 0, 10 keeps 0..10; x 0, 5, 2 keeps 0..5.
    const i64 last = points.back().x;
    if (last == lo || last == hi) {
        std::size_t t = points.size() - 1;
        while (t > 0 && points[t - 1].x == last)
            --t;
        bool left = false;
        for (std::size_t k = 0; k < t && !left; ++k)
            left = points[k].x == last;
        if (!left && last == lo)
            ++lo;
        else if (!left)
            --hi;
    }
    // The clip box is exclusive on the right, hence c.r - 1.
    const i64 x0 = std::max(lo, c.l), x1 = std::min(hi, c.r - 1);
    if (x0 <= x1)
        std::fill(c.bits + y * c.stride + x0, c.bits + y * c.stride + x1 + 1, c.rgb | kOpaque);
}

// Everything a line needs from the canvas and its image, fetched once: the
// clip box, the pixel pointer and stride, the colours and the dash pattern.
TCanvas::LineContext TCanvas::BeginLines()
{
    // A context with null bits means nothing to draw: a Clear pen, an unwritable image or an empty
    // clip box.
    LineContext ctx;
    if (pen.style == TPenStyle::Clear || !Writable())
        return ctx;
    const Box c = ClipBox();
    if (c.Empty())
        return ctx;
    ctx.l = c.l;
    ctx.t = c.t;
    ctx.r = c.r;
    ctx.b = c.b;
    ctx.bits = reinterpret_cast<std::uint32_t*>(m_image->bits());
    // Stride in pixels: RGB32 has four bytes per pixel.
    ctx.stride = m_image->bytesPerLine() / 4;
    ctx.width = PenWidth(pen.width);
    ctx.xorMode = pen.mode == TPenMode::Xor;
    ctx.rgb = CanvasRgb(pen.color);
    // With an opaque background the gaps of dashed lines take the brush colour.
    ctx.gapsPainted = bkMode == TBkMode::Opaque;
    ctx.gapRgb = CanvasRgb(brush.color);
    const DashPattern pattern = PatternOf(pen.style);
    ctx.style = pen.style;
    ctx.dashCount = pattern.count;
    ctx.dashPeriod = pattern.period;
    for (int k = 0; k < pattern.count; ++k)
        ctx.dash[static_cast<std::size_t>(k)] = pattern.runs[static_cast<std::size_t>(k)];
    return ctx;
}

void TCanvas::Segment(const LineContext& ctx, int x0, int y0, int x1, int y1)
{
    // A zero-length segment draws nothing, even with a wide pen.
    if (x0 == x1 && y0 == y1)
        return;
    if (ctx.width == 1) {
        ThinSegment(ctx, x0, y0, x1, y1);
    } else {
        // An even width has no centre pixel: the extra pixel goes right and down.
        const double s = (ctx.width % 2 == 0) ? 0.5 : 0.0;
        WideSegment(ctx, x0 + s, y0 + s, x1 + s, y1 + s);
    }
}

// Fetches a fresh context on each call, so Rectangle's dashed sides pick up the current pen, clip
// and image.
void TCanvas::ThinSegment(i64 x0, i64 y0, i64 x1, i64 y1)
{
    const LineContext ctx = BeginLines();
    if (ctx.bits)
        ThinSegment(ctx, x0, y0, x1, y1);
}

// Bresenham from (x0, y0) to (x1, y1), end pixel excluded. Step i along the
// major axis moves the minor coordinate by floor((2 i minor + major) /
// (2 major)). Only the steps whose pixels lie in the clip box are visited.
void TCanvas::ThinSegment(const LineContext& c, i64 x0, i64 y0, i64 x1, i64 y1)
{
    const i64 dx = x1 - x0, dy = y1 - y0;
    const i64 adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    // Ties go x-major; n is the number of pixels, since the end pixel is excluded.
    const bool xMajor = adx >= ady;
    const i64 n = xMajor ? adx : ady; // pixels drawn
    if (n == 0)
        return;
    const i64 amin = xMajor ? ady : adx;
    const i64 M0 = xMajor ? x0 : y0, m0 = xMajor ? y0 : x0;
    const i64 dM = xMajor ? dx : dy, dm = xMajor ? dy : dx;
    const i64 sM = dM < 0 ? -1 : 1, sm = dm < 0 ? -1 : 1;
    const i64 Mlo = xMajor ? c.l : c.t, Mhi = (xMajor ? c.r : c.b) - 1;
    const i64 mlo = xMajor ? c.t : c.l, mhi = (xMajor ? c.b : c.r) - 1;

    i64 ilo = 0, ihi = n - 1;
    const i64 twoMaj = 2 * n, twoMin = 2 * amin;
    // rem is the remainder of 2 i amin + n over 2n, n at step 0; each step adds twoMin and, on
    // reaching twoMaj, moves one minor pixel. (0,0) to (5,2): rem 5, 9, 13 to 3, 7, 11 to 1,
    // giving pixels (0,0) (1,0) (2,1) (3,1) (4,2).
    i64 k = 0, rem = n; // at step 0
    // A segment with both ends in the clip box is drawn whole: no clipping.
    const bool inside = x0 >= c.l && x0 < c.r && x1 >= c.l && x1 < c.r && y0 >= c.t && y0 < c.b && y1 >= c.t &&
                        y1 < c.b;
    if (!inside) {
        // Steps whose major coordinate is visible.
        if (sM > 0) {
            // Step i lies at major coordinate M0 + sM i, so the visible major range Mlo..Mhi
            // bounds i directly, in either direction.
            ilo = std::max(ilo, Mlo - M0);
            ihi = std::min(ihi, Mhi - M0);
        } else {
            ilo = std::max(ilo, M0 - Mhi);
            ihi = std::min(ihi, M0 - Mlo);
        }
        if (ilo > ihi)
            return;
        // Steps whose minor offset k lies in kmin..kmax.
        const i64 kmin = sm > 0 ? mlo - m0 : m0 - mhi;
        const i64 kmax = sm > 0 ? mhi - m0 : m0 - mlo;
        // A horizontal or vertical segment keeps k = 0 throughout, so only 0 needs to lie in
        // kmin..kmax.
        if (amin == 0) {
            if (kmin > 0 || kmax < 0)
                return;
        } else if (Narrow(n) && Narrow(kmin) && Narrow(kmax)) {
            const i64 maj2 = 2 * n, min2 = 2 * amin;
            // k(i) >= kmin exactly when i >= (2n kmin - n) / (2 amin), and k(i) <= kmax exactly
            // when i < (2n (kmax + 1) - n) / (2 amin); the ceilings turn both into integer step
            // bounds.
            ilo = std::max(ilo, CeilDiv(maj2 * kmin - n, min2));
            ihi = std::min(ihi, CeilDiv(maj2 * (kmax + 1) - n, min2) - 1);
        } else {
            const i128 maj2 = i128{2} * n, min2 = i128{2} * amin;
            ilo = static_cast<i64>(std::max<i128>(ilo, CeilDiv(maj2 * kmin - n, min2)));
            ihi = static_cast<i64>(std::min<i128>(ihi, CeilDiv(maj2 * (i128{kmax} + 1) - n, min2) - 1));
        }
        if (ilo > ihi)
            return;

        // The first and the last visited step's minor offset.
        i64 kLast = 0;
        // Starts the incremental walk at step ilo instead of 0 by evaluating the step formula
        // there; kLast is the minor offset at ihi.
        if (Narrow(n) && Narrow(ilo) && Narrow(ihi)) {
            const i64 num = 2 * ilo * amin + n;
            k = num / twoMaj;
            rem = num % twoMaj;
            kLast = (2 * ihi * amin + n) / twoMaj;
        } else {
            const i128 num = i128{2} * ilo * amin + n;
            k = static_cast<i64>(num / twoMaj);
            rem = static_cast<i64>(num % twoMaj);
            kLast = static_cast<i64>((i128{2} * ihi * amin + n) / twoMaj);
        }

        // The visited steps lie in the clip box: check the first and the last
        // pixel (the line is monotone in both coordinates, so the ones between
        // follow), then walk the pixels by pointer.
        auto inBox = [&](i64 i, i64 kk) {
            const i64 M = M0 + sM * i, m = m0 + sm * kk;
            const i64 x = xMajor ? M : m, y = xMajor ? m : M;
            return x >= c.l && x < c.r && y >= c.t && y < c.b;
        };
        if (!inBox(ilo, k) || !inBox(ihi, kLast)) {
            // Not expected from the range above; kept safe pixel by pixel.
            const DashPattern pattern = PatternOf(c.style);
            Pixels px(c.bits, c.stride);
            for (i64 i = ilo; i <= ihi; ++i) {
                const i64 M = M0 + sM * i, m = m0 + sm * k;
                const i64 x = xMajor ? M : m, y = xMajor ? m : M;
                if (x >= c.l && x < c.r && y >= c.t && y < c.b && (c.dashCount == 0 || pattern.On(i)))
                    px.Put(x, y, c.rgb, c.xorMode);
                rem += twoMin;
                if (rem >= twoMaj) {
                    rem -= twoMaj;
                    ++k;
                }
            }
            return;
        }
    }
    // Pixel of step ilo; after this the walk moves a pointer, one major step and at most one minor
    // step per pixel.
    const i64 xs = xMajor ? M0 + sM * ilo : m0 + sm * k;
    const i64 ys = xMajor ? m0 + sm * k : M0 + sM * ilo;
    std::uint32_t* p = c.bits + ys * c.stride + xs;
    const std::ptrdiff_t majorStep = static_cast<std::ptrdiff_t>(xMajor ? sM : sM * c.stride);
    const std::ptrdiff_t minorStep = static_cast<std::ptrdiff_t>(xMajor ? sm * c.stride : sm);
    const i64 steps = ihi - ilo + 1;

    if (c.dashCount == 0) {
        // Xor uses the colour without kOpaque, so the pixel's kOpaque bits are left as they were;
        // copy mode sets them.
        const std::uint32_t rgb = c.xorMode ? c.rgb : (c.rgb | kOpaque);
        if (c.xorMode) {
            for (i64 s = 0; s < steps; ++s) {
                *p ^= rgb;
                p += majorStep;
                rem += twoMin;
                if (rem >= twoMaj) {
                    rem -= twoMaj;
                    p += minorStep;
                }
            }
        } else if (xMajor && twoMin * 4 <= twoMaj) {
            // A flat line is runs of pixels along a row: each run is filled
            // at once. A run ends where the minor coordinate steps: after
            // ceil((twoMaj - rem) / twoMin) pixels.
            for (i64 s = 0; s < steps;) {
                // (0,0) to (10,2): twoMaj 20, twoMin 4, rem 10 give runs of ceil(10 / 4) = 3, then
                // ceil(18 / 4) = 5, then the 2 left: pixels 0..2, 3..7, 8..9.
                const i64 run = twoMin == 0 ? steps - s : std::min(steps - s, (twoMaj - rem + twoMin - 1) / twoMin);
                if (sM > 0)
                    std::fill(p, p + run, rgb);
                else
                    std::fill(p - run + 1, p + 1, rgb);
                p += majorStep * run;
                s += run;
                rem += twoMin * run;
                if (rem >= twoMaj) {
                    rem -= twoMaj;
                    p += minorStep;
                }
            }
        } else {
            for (i64 s = 0; s < steps; ++s) {
                *p = rgb;
                p += majorStep;
                rem += twoMin;
                if (rem >= twoMaj) {
                    rem -= twoMaj;
                    p += minorStep;
                }
            }
        }
        return;
    }
    // Dashed: the pattern runs from the segment's start pixel.
    int run = 0;
    // Phase of the clipped start step: Dash (18, 6) with ilo 20 starts 2 pixels into the gap. Each
    // segment restarts the pattern, so it does not carry across polyline vertices.
    int pos = static_cast<int>(ilo % c.dashPeriod);
    while (pos >= c.dash[static_cast<std::size_t>(run)]) {
        pos -= c.dash[static_cast<std::size_t>(run)];
        run = (run + 1) % c.dashCount;
    }
    for (i64 s = 0; s < steps; ++s) {
        if (run % 2 == 0)
            *p = c.xorMode ? (*p ^ c.rgb) : (c.rgb | kOpaque);
        else if (c.gapsPainted)
            *p = c.xorMode ? (*p ^ c.gapRgb) : (c.gapRgb | kOpaque);
        if (++pos >= c.dash[static_cast<std::size_t>(run)]) {
            pos = 0;
            run = (run + 1) % c.dashCount;
        }
        p += majorStep;
        rem += twoMin;
        if (rem >= twoMaj) {
            rem -= twoMaj;
            p += minorStep;
        }
    }
}

// Every pixel within width/2 of the segment: a band with round ends. The
// segment is first cut to the clip box grown by the pen radius, which keeps
// the arithmetic small and the cost to the visible rows.
void TCanvas::WideSegment(const LineContext& ctx, double x0, double y0, double x1, double y1)
{
    const Box c{static_cast<int>(ctx.l), static_cast<int>(ctx.t), static_cast<int>(ctx.r), static_cast<int>(ctx.b)};
    const double r = ctx.width / 2.0;
    const double dx = x1 - x0, dy = y1 - y0;
    const double len = std::hypot(dx, dy);
    if (!(len > 0.0))
        return;
    // The box is grown by the radius plus two pixels so caps just outside the clip can still reach
    // into it.
    const double grow = r + 2.0;
    double t0 = 0.0, t1 = 1.0;
    // Ends far outside the plot are moved to the grown box, so the arithmetic stays small and only
    // visible rows are scanned.
    if (!ClipParam(x0, y0, dx, dy, c.l - grow, c.r - 1 + grow, c.t - grow, c.b - 1 + grow, t0, t1))
        return;
    const double ax = x0 + t0 * dx, ay = y0 + t0 * dy;
    const double bx = x0 + t1 * dx, by = y0 + t1 * dy;
    const double ux = dx / len, uy = dy / len;
    const double L = (t1 - t0) * len;

    // Rows that the band or either cap can reach, cut to the clip box.
    const i64 rowLo = std::max<i64>(c.t, static_cast<i64>(std::ceil(std::min(ay, by) - r - kEps)));
    const i64 rowHi = std::min<i64>(c.b - 1, static_cast<i64>(std::floor(std::max(ay, by) + r + kEps)));
    const bool xorMode = ctx.xorMode;
    const std::uint32_t rgb = ctx.rgb;
    Pixels px(ctx.bits, ctx.stride);

    for (i64 row = rowLo; row <= rowHi; ++row) {
        const double Y = static_cast<double>(row);
        double lo = HUGE_VAL, hi = -HUGE_VAL;
        // Adds the span of row Y covered by the round cap of radius r centred at (cx, cy).
        auto disc = [&](double cx, double cy) {
            const double d = Y - cy;
            if (std::fabs(d) <= r + kEps) {
                const double h = std::sqrt(std::max(0.0, r * r - d * d));
                lo = std::min(lo, cx - h);
                hi = std::max(hi, cx + h);
            }
        };
        disc(ax, ay);
        disc(bx, by);
        // The band: 0 <= (P - A).u <= L and |(P - A).n| <= r, n = (-uy, ux).
        double blo = -HUGE_VAL, bhi = HUGE_VAL;
        bool band = true;
        // For P = (X, Y), (P - A).u = (X - ax) ux + q must lie in 0..L, which bounds X - ax by
        // -q/ux and (L - q)/ux.
        const double q = (Y - ay) * uy;
        // With a vertical segment the along-axis test no longer depends on X, so it either admits
        // the whole row or none of it.
        if (std::fabs(ux) < 1e-12) {
            band = q >= -kEps && q <= L + kEps;
        } else {
            double e0 = -q / ux, e1 = (L - q) / ux;
            if (e0 > e1)
                std::swap(e0, e1);
            blo = std::max(blo, e0);
            bhi = std::min(bhi, e1);
        }
        // (P - A).n = p - (X - ax) uy must lie within r, which bounds X - ax by (p - r)/uy and (p
        // + r)/uy; a horizontal segment tests the row as a whole.
        const double p = (Y - ay) * ux;
        if (std::fabs(uy) < 1e-12) {
            band = band && std::fabs(p) <= r + kEps;
        } else {
            double e0 = (r + p) / uy, e1 = (p - r) / uy;
            if (e0 > e1)
                std::swap(e0, e1);
            blo = std::max(blo, e0);
            bhi = std::min(bhi, e1);
        }
        if (band && blo <= bhi) {
            lo = std::min(lo, ax + blo);
            hi = std::max(hi, ax + bhi);
        }
        if (!(lo <= hi))
            continue;
        // Bounds are limited to plus or minus 4e18 before conversion, so the infinite starting
        // values of lo and hi stay inside 64 bits.
        const i64 xa = std::max<i64>(c.l, static_cast<i64>(std::ceil(std::max(lo, -4e18) - kEps)));
        const i64 xb = std::min<i64>(c.r - 1, static_cast<i64>(std::floor(std::min(hi, 4e18) + kEps)));
        px.Run(row, xa, xb, rgb, xorMode);
    }
}

// ---------------------------------------------------------------------------
// Rectangles

void TCanvas::Rectangle(int x1, int y1, int x2, int y2)
{
    if (!Writable())
        return;
    // Corners may come in either order; right and bottom are exclusive, so the outline runs over
    // columns l..r-1 and rows t..b-1.
    i64 l = std::min(x1, x2), r = std::max(x1, x2), t = std::min(y1, y2), b = std::max(y1, y2);
    if (l == r || t == b)
        return;
    const Box c = ClipBox();
    if (c.Empty())
        return;
    const bool xorMode = pen.mode == TPenMode::Xor;
    const bool fill = brush.style == TBrushStyle::Solid;
    const std::uint32_t penRgb = CanvasRgb(pen.color), brushRgb = CanvasRgb(brush.color);
    Pixels px(*m_image);
    auto run = [&](i64 y, i64 xa, i64 xb, std::uint32_t rgb) {
        px.Run(y, std::max<i64>(xa, c.l), std::min<i64>(xb, c.r - 1), rgb, xorMode);
    };

    // With a Clear pen only the brush is drawn, over the whole rectangle.
    if (pen.style == TPenStyle::Clear) {
        if (fill)
            for (i64 y = std::max<i64>(t, c.t); y < std::min<i64>(b, c.b); ++y)
                run(y, l, r - 1, brushRgb);
        return;
    }
    const int w = PenWidth(pen.width);
    // Dashed outlines: the brush fills only inside the one-pixel border, and each side excludes
    // its end pixel, so each corner is drawn once.
    if (w == 1 && pen.style != TPenStyle::Solid) {
        if (fill)
            for (i64 y = std::max<i64>(t + 1, c.t); y < std::min<i64>(b - 1, c.b); ++y)
                run(y, l + 1, r - 2, brushRgb);
        ThinSegment(l, t, r - 1, t);
        ThinSegment(r - 1, t, r - 1, b - 1);
        ThinSegment(r - 1, b - 1, l, b - 1);
        ThinSegment(l, b - 1, l, t);
        return;
    }
    // The outline is the ring between the outer box and the inner one; each
    // pixel is painted once, so Xor twice restores everything.
    const i64 lo = (w - 1) / 2, hi = w / 2;
    const i64 oL = l - lo, oR = r - 1 + hi, oT = t - lo, oB = b - 1 + hi; // inclusive
    const i64 iL = l + hi + 1, iR = r - 2 - lo, iT = t + hi + 1, iB = b - 2 - lo;
    for (i64 y = std::max<i64>(oT, c.t); y <= std::min<i64>(oB, c.b - 1); ++y) {
        // Rows inside the inner box get pen, brush, pen; other rows of the ring, or every row when
        // the inner box is empty, are pen from edge to edge.
        if (y >= iT && y <= iB && iL <= iR) {
            run(y, oL, iL - 1, penRgb);
            if (fill)
                run(y, iL, iR, brushRgb);
            run(y, iR + 1, oR, penRgb);
        } else {
            run(y, oL, oR, penRgb);
        }
    }
}

void TCanvas::FillRect(const TRect& rect)
{
    // Only a Solid brush fills; rect's right and bottom are exclusive.
    if (brush.style != TBrushStyle::Solid || !Writable())
        return;
    const Box c = ClipBox();
    const i64 l = std::max(rect.left, c.l), r = std::min(rect.right, c.r);
    const i64 t = std::max(rect.top, c.t), b = std::min(rect.bottom, c.b);
    if (l >= r || t >= b)
        return;
    Pixels px(*m_image);
    const std::uint32_t rgb = CanvasRgb(brush.color);
    for (i64 y = t; y < b; ++y)
        px.Run(y, l, r - 1, rgb, false);
}

// ---------------------------------------------------------------------------
// Pixels, flood fill, images

void TCanvas::SetPixel(int x, int y, TColor color)
{
    if (!Writable())
        return;
    const Box c = ClipBox();
    // Pixels outside the clip box are ignored.
    if (x < c.l || x >= c.r || y < c.t || y >= c.b)
        return;
    Pixels(*m_image).Put(x, y, CanvasRgb(color), false);
}

TColor TCanvas::GetPixel(int x, int y) const
{
    // Reads ignore the clip box; outside the image the answer is clInvalidPixel.
    if (x < 0 || y < 0 || x >= Width() || y >= Height())
        return clInvalidPixel;
    const QRgb p = m_image->pixel(x, y);
    return RGBColor(qRed(p), qGreen(p), qBlue(p));
}

// Surface fills the pixels connected to (x, y) that have the given colour; Border fills those that
// do not, up to that colour. The fill stays inside the clip box.
void TCanvas::FloodFill(int x, int y, TColor color, TFillStyle style)
{
    if (!Writable())
        return;
    const Box c = ClipBox();
    if (x < c.l || x >= c.r || y < c.t || y >= c.b)
        return;
    const std::uint32_t target = CanvasRgb(color);
    const std::uint32_t fillRgb = CanvasRgb(brush.color);
    const i64 w = c.r - c.l;
    // One flag per clip-box pixel marks pixels already filled; without it a fill colour equal to
    // the target (Surface) or different from the border (Border) would be refilled without end.
    std::vector<std::uint8_t> done(static_cast<std::size_t>(w * (c.b - c.t)), 0);
    Pixels px(*m_image);
    auto fillable = [&](i64 fx, i64 fy) {
        if (done[static_cast<std::size_t>((fy - c.t) * w + (fx - c.l))])
            return false;
        // Only the RGB bits are compared, not the top byte.
        const bool same = (px.At(fx, fy) & 0xFFFFFFu) == target;
        return style == TFillStyle::Border ? !same : same;
    };
    std::vector<std::pair<i64, i64>> stack{{x, y}};
    while (!stack.empty()) {
        auto [sx, sy] = stack.back();
        stack.pop_back();
        if (!fillable(sx, sy))
            continue;
        // Scanline fill: the run through the seed is widened both ways, painted, and then each row
        // above and below gets one seed per run of fillable pixels under it.
        i64 xa = sx, xb = sx;
        while (xa > c.l && fillable(xa - 1, sy))
            --xa;
        while (xb + 1 < c.r && fillable(xb + 1, sy))
            ++xb;
        for (i64 fx = xa; fx <= xb; ++fx)
            done[static_cast<std::size_t>((sy - c.t) * w + (fx - c.l))] = 1;
        px.Run(sy, xa, xb, fillRgb, false);
        for (i64 ny : {sy - 1, sy + 1}) {
            if (ny < c.t || ny >= c.b)
                continue;
            bool inRun = false;
            for (i64 fx = xa; fx <= xb; ++fx) {
                const bool f = fillable(fx, ny);
                if (f && !inRun)
                    stack.emplace_back(fx, ny);
                inRun = f;
            }
        }
    }
}

void TCanvas::Draw(int x, int y, const QImage& image)
{
    if (image.isNull() || !Writable())
        return;
    const Box c = ClipBox();
    // The image's rectangle cut to the clip box, in 64 bits so x plus the width cannot overflow.
    const i64 l = std::max<i64>(x, c.l), r = std::min<i64>(i64{x} + image.width(), c.r);
    const i64 t = std::max<i64>(y, c.t), b = std::min<i64>(i64{y} + image.height(), c.b);
    if (l >= r || t >= b)
        return;
    {
        // The painter is scoped to close before the AVX state is cleared.
        QPainter p(m_image);
        p.setClipRect(QRect(int(l), int(t), int(r - l), int(b - t)));
        p.drawImage(QPoint(x, y), image);
    }
    ClearUpperAvxState();
}

// ---------------------------------------------------------------------------
// Text

QString TCanvas::ToQString(std::string_view text)
{
    // Decodes UTF-8; text with invalid bytes is decoded as Latin-1 instead, one character per
    // byte.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QByteArrayView bytes(text.data(), static_cast<qsizetype>(text.size()));
    QString s = decoder.decode(bytes);
    if (decoder.hasError())
        return QString::fromLatin1(bytes);
    return s;
}

const TCanvas::FontCache& TCanvas::Font() const
{
    const TCanvasFont& k = m_font.key;
    // The cache is keyed by name, height, bold and italic only; colour is applied at drawing time.
    if (m_font.valid && k.name == font.name && k.height == font.height && k.bold == font.bold &&
        k.italic == font.italic)
        return m_font;
    QFont q(ToQString(font.name));
    q.setBold(font.bold);
    q.setItalic(font.italic);
    q.setStyleStrategy(QFont::NoAntialias);
    const i64 h = font.height;
    const int kMaxPixels = 1000;
    // Height 0 gives 13 pixels; a negative height is the character height, a positive one the cell
    // height, both clamped to 1..1000.
    int em = h == 0 ? 13 : static_cast<int>(Clamp64(h < 0 ? -h : h, 1, kMaxPixels));
    q.setPixelSize(em);
    if (h > 0) {
        // A cell height: scale the character height until the cell fits.
        const int cell = QFontMetrics(q).height();
        if (cell > 0 && cell != h) {
            // Height 20 with a cell of 24 at 20 pixels: (20 * 20 + 12) / 24 = 17, then shrunk
            // while the cell still exceeds 20.
            em = static_cast<int>(Clamp64((em * h + cell / 2) / cell, 1, kMaxPixels));
            q.setPixelSize(em);
            while (em > 1 && QFontMetrics(q).height() > h)
                q.setPixelSize(--em);
        }
    }
    const QFontMetrics fm(q);
    m_font.key = font;
    m_font.qfont = q;
    m_font.ascent = fm.ascent();
    m_font.height = fm.height();
    m_font.valid = true;
    return m_font;
}

QFont TCanvas::QtFont() const { return Font().qfont; }
int TCanvas::FontAscent() const { return Font().ascent; }
// The cell height of the current font, whatever the text.
int TCanvas::TextHeight(std::string_view) const { return Font().height; }
int TCanvas::TextWidth(std::string_view text) const { return TextWidth(ToQString(text)); }
int TCanvas::TextWidth(const QString& text) const
{
    return QFontMetrics(Font().qfont).horizontalAdvance(text);
}

void TCanvas::TextOut(int x, int y, std::string_view text) { TextOut(x, y, ToQString(text)); }

void TCanvas::TextOut(int x, int y, const QString& text)
{
    if (text.isEmpty() || !Writable())
        return;
    const FontCache& f = Font();
    const int width = QFontMetrics(f.qfont).horizontalAdvance(text);
    const Box c = ClipBox();
    // The cell's rows bound the glyphs; horizontally only the clip does, as
    // italic overhangs may pass the advance width.
    const i64 t = std::max<i64>(y, c.t), b = std::min<i64>(i64{y} + f.height, c.b);
    // Rows are cut to the cell; the left test allows the cell height as room for italic overhang.
    if (t >= b || i64{x} >= c.r || i64{x} + width + f.height < c.l)
        return;
    // An opaque background paints the advance width over the visible rows in the brush colour
    // before the glyphs.
    if (bkMode == TBkMode::Opaque && brush.style == TBrushStyle::Solid) {
        Pixels px(*m_image);
        const i64 l = std::max<i64>(x, c.l), r = std::min<i64>(i64{x} + width, c.r);
        for (i64 row = t; row < b; ++row)
            px.Run(row, l, r - 1, CanvasRgb(brush.color), false);
    }
    {
        QPainter p(m_image);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setRenderHint(QPainter::TextAntialiasing, false);
        p.setClipRect(QRect(c.l, int(t), c.r - c.l, int(b - t)));
        p.setFont(f.qfont);
        const std::uint32_t v = ColorValue(font.color);
        // The colour value keeps red in the low byte, green next and blue in bits 16..23.
        p.setPen(QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF)));
        // y is the top of the cell; drawText takes the baseline, ascent lower.
        p.drawText(QPoint(x, y + f.ascent), text);
    }
    ClearUpperAvxState();
}
