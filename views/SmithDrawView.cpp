// The Smith chart's status readout, pointer shapes and the arithmetic of
// its view operations (zoom, reset, fit, pan, recentre, zoom band, wheel).
#include "views/SmithDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "document/Doc.h"
#include "foundation/NumText.h"

namespace {

using i64 = std::int64_t;
constexpr double kPi = std::numbers::pi;

} // namespace

// ---------------------------------------------------------------------------
// Readout
// ---------------------------------------------------------------------------

SSmithReadout SmithReadout(const SSmithState& state, const CDoc* doc, int px, int py, bool show, int digits)
{
    SSmithReadout out;
    // An empty readout, with both panels blank, comes back when the readout is switched off or the
    // plot has no height to map a pixel through.
    if (!show || state.plotHeight <= 0)
        return out;
    double gx = 0, gy = 0;
    // A pixel that SmithPixelToGamma cannot map, or one that maps to an infinite or NaN G, also
    // leaves both panels blank.
    if (!SmithPixelToGamma(state.chart, px, py, &gx, &gy) || !std::isfinite(gx) || !std::isfinite(gy))
        return out;
    const int d = std::clamp(digits, 1, 17);
    const double g = std::sqrt(gx * gx + gy * gy);
    // den is |1 - G|^2, and z = (1 + G)/(1 - G) splits into rn and xn over it. For example, G =
    // 0.5 gives den 0.25, rn 3 and xn 0. Near G = 1 the impedance is unbounded, so R and X are
    // left out.
    const double den = 1 - 2 * gx + gx * gx + gy * gy;
    const bool zDefined = doc && std::fabs(den) > 1e-9;
    double R = 0, X = 0;
    if (zDefined) {
        const double rn = (1 - gx * gx - gy * gy) / den;
        const double xn = 2 * gy / den;
        // Z is z times Z0 as a complex product: with Z0 = 50 and G = 0, R is 50 and X is 0.
        R = rn * doc->z0Re - xn * doc->z0Im;
        X = rn * doc->z0Im + xn * doc->z0Re;
    }
    constexpr double kDeg = 180 / kPi;
    // The labels and values of the two panels; a panel without a label
    // stays empty.
    const char* label0 = nullptr;
    const char* label1 = nullptr;
    double v0 = 0, v1 = 0;
    // Mode 0 shows R and X, mode 1 shows |Z| and its phase in degrees, mode 2 shows Re and Im of
    // G, mode 3 shows |G| and its phase, and mode 4 shows VSWR alone. Any other mode shows
    // nothing.
    switch (state.statusMode) {
    case 0:
        if (zDefined) {
            label0 = " R = ";
            v0 = R;
            label1 = " X = ";
            v1 = X;
        }
        break;
    case 1:
        if (zDefined) {
            const double mag = std::sqrt(R * R + X * X);
            label0 = " Z = ";
            v0 = mag;
            label1 = " Ph = ";
            // A zero magnitude shows phase 0, since atan2 of signed zeros can give plus or minus
            // 180.
            v1 = mag == 0 ? 0.0 : std::atan2(X, R) * kDeg;
        }
        break;
    case 2:
        label0 = " Re = ";
        v0 = gx;
        label1 = " Im = ";
        v1 = gy;
        break;
    case 3:
        label0 = " G = ";
        v0 = g;
        label1 = " Ph = ";
        v1 = g == 0 ? 0.0 : std::atan2(gy, gx) * kDeg;
        break;
    case 4:
        // VSWR is (1 + |G|)/(1 - |G|), for example 3 for |G| = 0.5. Within 1e-6 of |G| = 1 the
        // panel stays blank, and panel 1 is never filled in this mode.
        if (std::fabs(g - 1) >= 1e-6) {
            label0 = " VSWR = ";
            v0 = (1 + g) / (1 - g);
        }
        break;
    default:
        break;
    }
    // Every value is tested before it is written: an undefined one (a
    // document whose Z0 is not a number) leaves the readout empty.
    if ((label0 && std::isnan(v0)) || (label1 && std::isnan(v1)))
        return out;
    // (+ 0.0 writes a negative zero as "0".)
    if (label0)
        out.panel0 = label0 + FormatNumber(v0 + 0.0, d);
    if (label1)
        out.panel1 = label1 + FormatNumber(v1 + 0.0, d);
    return out;
}

// ---------------------------------------------------------------------------
// Pointer shape and view operations
// ---------------------------------------------------------------------------

int SmithPointerAt(const SSmithState& state, const TRect& client, int x, int y)
{
    // Gives the hand while no drag runs, the grab while the drag is of this zone's kind, and keep
    // (no change) during another kind of drag.
    auto dragChoice = [&](int grabbing) {
        if (state.drag == kSmithDragNone)
            return int{kSmithPointerHand};
        if (state.drag == grabbing)
            return int{kSmithPointerGrab};
        return int{kSmithPointerKeep};
    };
    // Shift over the client area, or pan mode, wins over the legend box; everywhere else the
    // pointer is the plain arrow.
    if (state.shiftDown && client.ContainsInclusive(x, y))
        return dragChoice(kSmithDragPan);
    if (state.mouseMode == 1)
        return dragChoice(kSmithDragPan);
    if (state.legendVisible && state.legendRect.ContainsInclusive(x, y))
        return dragChoice(kSmithDragLegend);
    return kSmithPointerArrow;
}

// Each step changes the visible span by a factor of 1.5, so in turns 1 into 0.667 and out turns 1
// into 1.5, clamped to the scale limits.
void SmithZoom(SSmithState& state, bool in)
{
    const double s = SmithUsableScale(state.scale);
    if (in)
        state.scale = std::max(s * 2 / 3, kSmithMinScale);
    else
        state.scale = std::min(s * 1.5, kSmithMaxScale);
}

void SmithResetView(SSmithState& state)
{
    state.scale = 1;
    state.x = 0;
    state.y = 0;
}

bool SmithFitScreen(SSmithState& state)
{
    // Both extents must be strictly positive; the negated test also rejects NaN bounds, and the
    // view then stays as it is.
    if (!(state.gxMax > state.gxMin) || !(state.gyMax > state.gyMin))
        return false;
    state.x = (state.gxMin + state.gxMax) / 2;
    // y is stored with Im negated. For example, Re 0.2..0.6 and Im -0.1..0.3 give x 0.4, y -0.1
    // and scale 0.2, the larger half-extent.
    state.y = -(state.gyMin + state.gyMax) / 2;
    const double s = std::max((state.gyMax - state.gyMin) / 2, (state.gxMax - state.gxMin) / 2);
    state.scale = std::clamp(s, kSmithMinScale, kSmithMaxScale);
    return true;
}

void SmithPan(SSmithState& state, TPoint from, TPoint to)
{
    const TRect& c = state.chart;
    const double w = static_cast<double>(i64{c.right} - c.left);
    const double h = static_cast<double>(i64{c.bottom} - c.top);
    if (!(w > 0) || !(h > 0))
        return;
    // A drag across the chart's full width or height moves the centre by 2 in that axis, against
    // the pointer's movement. The 64-bit differences cannot overflow.
    state.x = SmithUsableCentre(state.x) + static_cast<double>(i64{from.x} - to.x) / w * 2;
    state.y = SmithUsableCentre(state.y) + static_cast<double>(i64{from.y} - to.y) / h * 2;
}

void SmithCentreOn(SSmithState& state, int px, int py)
{
    double re = 0, im = 0;
    if (!SmithPixelToGamma(state.chart, px, py, &re, &im))
        return;
    state.x = re;
    state.y = -im;
}

TPoint SmithBandCorner(TPoint start, TPoint pointer, int width, int height, int* mode)
{
    const i64 dx = i64{pointer.x} - start.x;
    const i64 dy = i64{pointer.y} - start.y;
    *mode = (std::abs(dx) >= 8 || std::abs(dy) >= 8) ? 3 : 0;
    if (width <= 0 || height <= 0)
        return pointer;
    // The corner is forced to the client's ratio k = height/width, and the axis giving the larger
    // band is kept. For example, with a client of 200 by 100 (k 0.5), dx 40 and dy 10, 20 is more
    // than 10, so x stays and y becomes start.y + 20.
    const double k = static_cast<double>(height) / width;
    const double adx = static_cast<double>(std::abs(dx));
    const double ady = static_cast<double>(std::abs(dy));
    if (adx * k > ady) {
        const double sy = dy < 0 ? -1 : 1;
        return TPoint{pointer.x, SaturatingToInt(start.y + adx * k * sy)};
    }
    if (dx == 0)
        return TPoint{SaturatingToInt(start.x + static_cast<double>(dy) / k), pointer.y};
    const double sx = dx < 0 ? -1 : 1;
    return TPoint{SaturatingToInt(start.x + ady / k * sx), pointer.y};
}

void SmithZoomToBand(SSmithState& state, const TRect& band, int clientHeight)
{
    const TRect& c = state.chart;
    const double w = static_cast<double>(i64{c.right} - c.left);
    const double h = static_cast<double>(i64{c.bottom} - c.top);
    if (!(w > 0) || !(h > 0) || clientHeight <= 0)
        return;
    const i64 midX = (i64{band.left} + band.right) / 2;
    const i64 midY = (i64{band.top} + band.bottom) / 2;
    // The band's midpoint becomes the centre, running from -1 at the chart's left or top edge to
    // +1 at its right or bottom edge.
    state.x = static_cast<double>(midX - c.left) / (w * 0.5) - 1;
    state.y = static_cast<double>(midY - c.top) / (h * 0.5) - 1;
    // The span shrinks by the band's share of the client height: a band 50 pixels tall in a
    // 200-pixel client takes the scale to a quarter.
    const double s = SmithUsableScale(state.scale) * static_cast<double>(i64{band.bottom} - band.top) / clientHeight;
    state.scale = std::clamp(s, kSmithMinScale, kSmithMaxScale);
}

void SmithWheelStep(SSmithState& state, int px, int py, bool down, bool shift, bool ctrl)
{
    const double s = SmithUsableScale(state.scale);
    // Shift with Ctrl moves the view vertically and Shift alone moves it horizontally, by a tenth
    // of the span per step.
    if (shift && ctrl) {
        state.y = SmithUsableCentre(state.y) + (down ? 0.1 : -0.1) * s;
        return;
    }
    if (shift) {
        state.x = SmithUsableCentre(state.x) + (down ? -0.1 : 0.1) * s;
        return;
    }
    const TRect& c = state.chart;
    const double w = static_cast<double>(i64{c.right} - c.left);
    const double h = static_cast<double>(i64{c.bottom} - c.top);
    double next = down ? s * 2 / 3 : s * 1.5;
    next = std::clamp(next, kSmithMinScale, kSmithMaxScale);
    state.scale = next;
    if (!(w > 0) || !(h > 0))
        return;
    // G under the pointer stays on its pixel.
    const double mx = static_cast<double>(i64{px} - c.left) * 2 / w - 1;
    const double my = static_cast<double>(i64{c.bottom} - py) * 2 / h - 1;
    // The fixed point of this mapping is the pointer's place (x = mx, y = -my, with my measured
    // upward), so the G there keeps its pixel while the scale changes.
    state.x = (SmithUsableCentre(state.x) - mx) * next / s + mx;
    state.y = (SmithUsableCentre(state.y) + my) * next / s - my;
}
