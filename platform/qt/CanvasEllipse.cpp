// The canvas's ellipses and arcs.
#include "platform/qt/Canvas.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "platform/qt/CanvasPixels.h"

namespace {

using i64 = std::int64_t;
using canvas_detail::Pixels;

constexpr double kEps = 1e-9;

// sqrt(1 - t^2) without cancellation near |t| = 1; 0 outside -1..1.
double HalfChord(double t)
{
    const double a = std::fabs(t);
    return a >= 1.0 ? 0.0 : std::sqrt((1.0 - a) * (1.0 + a));
}

// Counterclockwise angle on screen (y grows downward) of (dx, dy).
double ScreenAngle(double dx, double dy) { return std::atan2(-dy, dx); }

} // namespace

// ---------------------------------------------------------------------------
// Ellipses and arcs

void TCanvas::Ellipse(int x1, int y1, int x2, int y2)
{
    EllipseFigure(x1, y1, x2, y2, false, 0.0, 0.0);
}

void TCanvas::Arc(int x1, int y1, int x2, int y2, int xs, int ys, int xe, int ye)
{
    const double cx = (double(std::min(x1, x2)) + std::max(x1, x2) - 1) / 2.0;
    const double cy = (double(std::min(y1, y2)) + std::max(y1, y2) - 1) / 2.0;
    EllipseFigure(x1, y1, x2, y2, true, ScreenAngle(xs - cx, ys - cy), ScreenAngle(xe - cx, ye - cy));
}

// The ellipse inscribed in the box, with its centre and semi-axes measured
// between pixel centres. A one-pixel outline takes, per visible column of its
// flat parts and per visible row of its steep parts, the pixel nearest the
// curve, rounding halves away from the centre so the figure is symmetric.
// A wider outline is the ring between the ellipses grown and shrunk by
// half the pen width. The interior is what lies strictly inside and is not
// outline. Everything is computed for visible rows and columns only.
void TCanvas::EllipseFigure(int x1, int y1, int x2, int y2, bool isArc, double fromAngle, double toAngle)
{
    if (!Writable())
        return;
    const i64 L = std::min(x1, x2), R = std::max(x1, x2), T = std::min(y1, y2), B = std::max(y1, y2);
    if (L == R || T == B)
        return;
    const Box c = ClipBox();
    if (c.Empty())
        return;
    const double cx = (double(L) + double(R) - 1) / 2.0, cy = (double(T) + double(B) - 1) / 2.0;
    const double a = (double(R) - double(L) - 1) / 2.0, b = (double(B) - double(T) - 1) / 2.0;

    const double twoPi = 2.0 * std::numbers::pi;
    double sweep = std::fmod(toAngle - fromAngle + 2.0 * twoPi, twoPi);
    const bool whole = !isArc || sweep < 1e-12 || twoPi - sweep < 1e-12;
    auto onArc = [&](i64 x, i64 y) {
        if (whole)
            return true;
        const double d = std::fmod(ScreenAngle(double(x) - cx, double(y) - cy) - fromAngle + 2.0 * twoPi, twoPi);
        return d <= sweep + 1e-12;
    };

    const bool xorMode = pen.mode == TPenMode::Xor;
    const bool outline = pen.style != TPenStyle::Clear;
    const bool fill = !isArc && brush.style == TBrushStyle::Solid;
    const std::uint32_t penRgb = CanvasRgb(pen.color), brushRgb = CanvasRgb(brush.color);
    const int w = PenWidth(pen.width);
    Pixels px(*m_image);
    auto putRun = [&](i64 y, i64 xa, i64 xb, std::uint32_t rgb, bool arcOnly) {
        xa = std::max<i64>(xa, c.l);
        xb = std::min<i64>(xb, c.r - 1);
        if (!arcOnly || whole) {
            px.Run(y, xa, xb, rgb, xorMode);
            return;
        }
        for (i64 x = xa; x <= xb; ++x)
            if (onArc(x, y))
                px.Put(x, y, rgb, xorMode);
    };
    const i64 visTop = std::max<i64>(T, c.t), visBottom = std::min<i64>(B - 1, c.b - 1);

    if (outline && w > 1) {
        const double r = w / 2.0;
        const double ao = a + r, bo = b + r, ai = a - r, bi = b - r;
        const i64 rowLo = std::max<i64>(c.t, static_cast<i64>(std::ceil(cy - bo - kEps)));
        const i64 rowHi = std::min<i64>(c.b - 1, static_cast<i64>(std::floor(cy + bo + kEps)));
        for (i64 y = rowLo; y <= rowHi; ++y) {
            const double dy = double(y) - cy;
            const double ho = ao * HalfChord(dy / bo);
            const i64 xa = static_cast<i64>(std::ceil(cx - ho - kEps));
            const i64 xb = static_cast<i64>(std::floor(cx + ho + kEps));
            if (ai > 0 && bi > 0 && std::fabs(dy) < bi - kEps) {
                const double hi = ai * HalfChord(dy / bi);
                const i64 ia = static_cast<i64>(std::floor(cx - hi + kEps)) + 1;
                const i64 ib = static_cast<i64>(std::ceil(cx + hi - kEps)) - 1;
                if (ia <= ib) {
                    putRun(y, xa, ia - 1, penRgb, true);
                    putRun(y, ib + 1, xb, penRgb, true);
                    if (fill)
                        putRun(y, ia, ib, brushRgb, false);
                    continue;
                }
            }
            putRun(y, xa, xb, penRgb, true);
        }
        return;
    }

    // One-pixel outline (or none), as (y, x) pairs sorted by row.
    std::vector<std::pair<i64, i64>> pts;
    if (outline) {
        auto add = [&](i64 x, i64 y) {
            if (x >= c.l && x < c.r && y >= c.t && y < c.b && onArc(x, y))
                pts.emplace_back(y, x);
        };
        if (a == 0.0 || b == 0.0) {
            for (i64 y = visTop; y <= visBottom; ++y)
                for (i64 x = std::max<i64>(L, c.l); x <= std::min<i64>(R - 1, c.r - 1); ++x)
                    add(x, y);
        } else {
            // Columns sample the flat parts and rows the steep ones; both run
            // half a pixel past the points of slope 1 so that they meet.
            const double a2 = a * a, b2 = b * b, ab = std::sqrt(a2 + b2);
            const double colReach = a2 / ab + 0.5, rowReach = b2 / ab + 0.5;
            for (i64 x = std::max<i64>(L, c.l); x <= std::min<i64>(R - 1, c.r - 1); ++x) {
                const double dx = double(x) - cx;
                if (std::fabs(dx) > colReach)
                    continue;
                const double dy = b * HalfChord(dx / a);
                add(x, static_cast<i64>(std::ceil(cy - dy - 0.5)));
                add(x, static_cast<i64>(std::floor(cy + dy + 0.5)));
            }
            for (i64 y = visTop; y <= visBottom; ++y) {
                const double dy = double(y) - cy;
                if (std::fabs(dy) > rowReach)
                    continue;
                const double dx = a * HalfChord(dy / b);
                add(static_cast<i64>(std::ceil(cx - dx - 0.5)), y);
                add(static_cast<i64>(std::floor(cx + dx + 0.5)), y);
            }
            std::sort(pts.begin(), pts.end());
            pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
        }
        for (const auto& [y, x] : pts)
            px.Put(x, y, penRgb, xorMode);
    }

    if (!fill || a == 0.0 || b == 0.0)
        return;
    std::size_t next = 0;
    for (i64 y = visTop; y <= visBottom; ++y) {
        const double h = a * HalfChord((double(y) - cy) / b);
        i64 xa, xb;
        if (outline) { // strictly inside
            xa = static_cast<i64>(std::floor(cx - h + kEps)) + 1;
            xb = static_cast<i64>(std::ceil(cx + h - kEps)) - 1;
        } else {
            xa = static_cast<i64>(std::ceil(cx - h - kEps));
            xb = static_cast<i64>(std::floor(cx + h + kEps));
        }
        xa = std::max<i64>(xa, c.l);
        xb = std::min<i64>(xb, c.r - 1);
        while (next < pts.size() && pts[next].first < y)
            ++next;
        // Fill between the outline pixels of this row.
        i64 x = xa;
        for (std::size_t k = next; k < pts.size() && pts[k].first == y && x <= xb; ++k) {
            const i64 ox = pts[k].second;
            if (ox < x)
                continue;
            px.Run(y, x, std::min(ox - 1, xb), brushRgb, xorMode);
            x = ox + 1;
        }
        px.Run(y, x, xb, brushRgb, xorMode);
    }
}

