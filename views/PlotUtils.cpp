/*
 * Implements the shared plot helpers: one global record of clip limits, XOR rubber-band figures,
 * the legend box, a colour ramp and axis-step rounding. SetPlotClipLimits and
 * SetPlotClipLimitsFromScreens write g_PlotClipLimits, and ClipPixelX and ClipPixelY read it.
 * ResetPlotClipLimits is handed to RegisterGlobalReset as this file's statics are set up, and it
 * puts the defaults back. The XOR figures swap in a scoped pen and restore the caller's pen on
 * exit. Coordinate sums are done in 64 bits and saturated to the int range before they reach the
 * canvas, so extreme inputs clamp rather than wrap.
 */
#include "views/PlotUtils.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "document/Preferences.h"
#include "document/Traces.h"
#include "foundation/Messages.h"
#include "platform/GlobalReset.h"
#include "views/ViewFonts.h"

SPlotClipLimits g_PlotClipLimits;

namespace {

// Draws with the XOR pen and puts the caller's pen back afterwards.
class XorPen {
public:
    // The whole pen is copied by value first, so the destructor restores mode, style, width and
    // colour together. Copying the guard is deleted, so each saved pen is restored once.
    explicit XorPen(TCanvas& canvas) : m_canvas(canvas), m_saved(canvas.pen)
    {
        m_canvas.pen.mode = TPenMode::Xor;
        m_canvas.pen.style = TPenStyle::Solid;
        m_canvas.pen.width = 1;
        m_canvas.pen.color = XorPenColor();
    }
    ~XorPen() { m_canvas.pen = m_saved; }
    XorPen(const XorPen&) = delete;
    XorPen& operator=(const XorPen&) = delete;

private:
    TCanvas& m_canvas;
    TPen m_saved;
};

// The legend font size in points, kept within a range that keeps the box
// geometry sound whatever a preferences file holds.
int LegendPoints()
{
    return std::clamp(g_LegendFont.Size, 1, 500);
}

const bool g_clipLimitsReset = RegisterGlobalReset(&ResetPlotClipLimits);

} // namespace

int SaturateInt64(std::int64_t v)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                      std::numeric_limits<int>::max()));
}

void ResetPlotClipLimits()
{
    g_PlotClipLimits = SPlotClipLimits{};
}

void SetPlotClipLimits(int left, int top, int width, int height)
{
    if (width < 1 || height < 1)
        return;
    // The values are widened so that 2 x height and the sums cannot overflow int before
    // saturation. A 1920 x 1080 desktop at (0, 0) gives x from -1920 to 3840 and y from -1080 to
    // 2160.
    const std::int64_t l = left, t = top, w = width, h = height;
    g_PlotClipLimits.yMin = SaturateInt64(t - h);
    g_PlotClipLimits.yMax = SaturateInt64(t + 2 * h);
    g_PlotClipLimits.xMin = SaturateInt64(l - w);
    g_PlotClipLimits.xMax = SaturateInt64(l + 2 * w);
}

void SetPlotClipLimitsFromScreens()
{
    // A default QRect is null, and united() with a null rectangle yields the other one, so the
    // loop builds the bounding box of all screens. With no screen the rectangle stays null,
    // isValid() fails and the limits keep their values.
    QRect desktop;
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (screen)
            desktop = desktop.united(screen->geometry());
    }
    if (desktop.isValid())
        SetPlotClipLimits(desktop.left(), desktop.top(), desktop.width(), desktop.height());
}

int ClipPixelX(double xf)
{
    // The max keeps the range from being inverted: were xMax ever below xMin, every coordinate
    // would clip to xMin. ClipPixelY uses the same rule.
    return ClampToInt(xf, g_PlotClipLimits.xMin, std::max(g_PlotClipLimits.xMin, g_PlotClipLimits.xMax));
}

int ClipPixelY(double yf)
{
    return ClampToInt(yf, g_PlotClipLimits.yMin, std::max(g_PlotClipLimits.yMin, g_PlotClipLimits.yMax));
}

void DrawRectOutline(TCanvas& canvas, int x1, int y1, int x2, int y2)
{
    // Each LineTo leaves its end pixel uncovered, and the last segment ends on the start pixel
    // that the first segment covered. So every corner pixel is drawn once, which is what lets an
    // XOR outline drawn twice cancel.
    canvas.MoveTo(x1, y1);
    canvas.LineTo(x2, y1);
    canvas.LineTo(x2, y2);
    canvas.LineTo(x1, y2);
    canvas.LineTo(x1, y1);
}

void DrawSquareMarker(TCanvas& canvas, int x, int y, int half)
{
    const std::int64_t h = half;
    DrawRectOutline(canvas, SaturateInt64(x - h), SaturateInt64(y - h), SaturateInt64(x + h),
                    SaturateInt64(y + h));
}

TColor XorPenColor()
{
    // Over a background pixel the XOR gives Bck ^ Sel ^ Bck = Sel. The scheme is read on every
    // call, so a figure is erased only if the scheme colours have not changed since it was drawn.
    return MakeColor(ColorValue(SchemeColor(ColorSel)) ^ ColorValue(SchemeColor(ColorBck)));
}

void DrawXorZoomBand(TCanvas& canvas, const TRect& paint, TPoint start, const TRect& band, int mode)
{
    XorPen xor_(canvas);
    switch (mode) {
    case 1:
        canvas.MoveTo(band.left, 0);
        canvas.LineTo(band.left, paint.bottom);
        canvas.MoveTo(band.right, 0);
        canvas.LineTo(band.right, paint.bottom);
        break;
    case 2:
        canvas.MoveTo(0, band.top);
        canvas.LineTo(paint.right, band.top);
        canvas.MoveTo(0, band.bottom);
        canvas.LineTo(paint.right, band.bottom);
        break;
    case 3:
    case 4:
        DrawRectOutline(canvas, band.left, band.top, band.right, band.bottom);
        break;
    default: {
        // The start point is widened so the 8-px arms saturate near the int limits. A start of
        // (100, 50) gives a vertical stroke from y 42 toward 58 and a horizontal one from x 92
        // toward 108.
        const std::int64_t sx = start.x, sy = start.y;
        canvas.MoveTo(start.x, SaturateInt64(sy - 8));
        canvas.LineTo(start.x, SaturateInt64(sy + 8));
        canvas.MoveTo(SaturateInt64(sx - 8), start.y);
        canvas.LineTo(SaturateInt64(sx + 8), start.y);
        break;
    }
    }
}

void DrawXorRect(TCanvas& canvas, const TRect& r)
{
    XorPen xor_(canvas);
    DrawRectOutline(canvas, r.left, r.top, r.right, r.bottom);
}

void DrawLegend(TCanvas& canvas, const TRect& paint, const CTraces* traces, double x, double y, TRect* out)
{
    const int n = traces ? traces->Count() : 0;
    if (n <= 0)
        return;

    const int points = LegendPoints();
    TFont legendFont = g_LegendFont;
    legendFont.Size = points;
    canvas.font = ToCanvasFont(legendFont);

    // The row height comes from the point size: 9 points gives 9 + 3 + 10 = 22 px. The caption
    // column is at least 20 px wide.
    const std::int64_t h = points + points / 3 + 10;
    std::int64_t w = 20;
    // A name read from a file may be megabytes: the legend shows what a
    // line of it can.
    std::vector<std::string> captions(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        if (const CTrace* trace = traces->Get(i)) {
            std::string& caption = captions[static_cast<std::size_t>(i)];
            caption = CaptionText(trace->label.empty() ? trace->name : trace->label);
            w = std::max<std::int64_t>(w, canvas.TextWidth(caption));
        }
    }
    // The swatch column is 1.7 row heights, truncated, so h = 22 gives 37. The box is the widest
    // caption plus that column plus 4 px wide, and n rows plus 2 px high.
    const std::int64_t sw = static_cast<std::int64_t>(1.7 * static_cast<double>(h));
    const std::int64_t bw = w + sw + 4;
    const std::int64_t bh = h * n + 2;

    const std::int64_t W = paint.Width();
    const std::int64_t H = paint.Height();
    // R is the box's right edge. Capping it at W + bw - 30 keeps the left edge at most W - 30, and
    // the floor of 30 keeps 30 px of the right side in the area. With W = 400 and bw = 150, x =
    // 0.95 gives R = 380, while x = 1.5 gives 600, capped to 520.
    std::int64_t R = SaturatingToInt(static_cast<double>(W) * x);
    if (R > W + bw - 30)
        R = W + bw - 30;
    if (R < 30)
        R = 30;
    std::int64_t T = SaturatingToInt(static_cast<double>(H) * y);
    if (T > H - 30)
        T = H - 30;
    if (T < 30 - bh)
        T = 30 - bh;

    const int boxLeft = SaturateInt64(R - bw);
    const int boxTop = SaturateInt64(T);
    const int boxRight = SaturateInt64(R);
    const int boxBottom = SaturateInt64(T + bh);

    canvas.brush.color = g_LegendBckColor;
    canvas.brush.style = TBrushStyle::Solid;
    canvas.FillRect(TRect{boxLeft, boxTop, boxRight, boxBottom});
    canvas.pen.style = TPenStyle::Solid;
    canvas.pen.mode = TPenMode::Copy;
    canvas.font.color = g_LegendTextColor;
    canvas.bkMode = TBkMode::Transparent;

    // Rows wholly outside the drawable area are skipped (a long list in a
    // small window); a caption may reach below its row in a large font.
    const TRect clip = canvas.ClipRect();
    const std::int64_t rowReach = std::max<std::int64_t>(h, 2 + canvas.TextHeight());
    for (int i = 0; i < n; ++i) {
        const std::int64_t top = T + i * h;
        if (top >= clip.bottom)
            break; // this row and every later one lie below what is drawn
        if (top + rowReach < clip.top)
            continue;
        const CTrace* trace = traces->Get(i);
        if (!trace)
            continue;
        canvas.TextOut(SaturateInt64(R - bw + sw), SaturateInt64(top + 2), captions[static_cast<std::size_t>(i)]);
        canvas.pen.width = 1;
        canvas.pen.color = g_LegendTextColor;
        canvas.brush.color = trace->color;
        // The swatch is inset 3 px from the box's left edge and the row top. It stops 5 px short
        // of the caption column and 2 px short of the next row. With h = 22 and sw = 37 the
        // corners passed are 3 and 32 across and 3 and 20 down.
        canvas.Rectangle(SaturateInt64(R - bw + 3), SaturateInt64(top + 3), SaturateInt64(R - bw + sw - 5),
                         SaturateInt64(top + h - 2));
    }

    canvas.pen.color = g_LegendTextColor;
    canvas.pen.style = TPenStyle::Solid;
    canvas.pen.width = 2;
    DrawRectOutline(canvas, SaturateInt64(R - bw - 1), SaturateInt64(T - 1), SaturateInt64(R + 1),
                    SaturateInt64(T + bh + 1));

    if (out)
        *out = TRect{boxLeft, boxTop, boxRight, boxBottom};
}

TColor RainbowColor(int i, int n)
{
    if (n < 2)
        return RGBColor(0, 0, 255);
    // t runs from 0 to 1 over five bands of 0.2. i = 3 of n = 6 gives t = 0.6, the fourth band:
    // red 255, green 256 x (4 - 3) = 256 clamped to 255, blue 0, which is yellow. The factor 256
    // lets a channel reach full at a band's end, and the clamp caps it.
    const double t = static_cast<double>(i) / static_cast<double>(n - 1);
    double r, g, b;
    if (t < 0.2) {
        r = 0; g = 256 * (5 * t); b = 255;
    } else if (t < 0.4) {
        r = 0; g = 255; b = 256 * (2 - 5 * t);
    } else if (t < 0.6) {
        r = 256 * (5 * t - 2); g = 255; b = 0;
    } else if (t < 0.8) {
        r = 255; g = 256 * (4 - 5 * t); b = 0;
    } else {
        r = 255; g = 0; b = 256 * (5 * t - 4);
    }
    return RGBColor(ClampToInt(r, 0, 255), ClampToInt(g, 0, 255), ClampToInt(b, 0, 255));
}

double NiceStep(double x)
{
    // Inputs outside 1e-20..1e20 (NaN included) are taken as 1 and 1e20.
    double v;
    if (x > 1e20)
        v = 1e20;
    else if (x >= 1e-20)
        v = x;
    else
        v = 1;
    // v = m x 10^e with 1 <= m < 10. m is taken as v / 10^e rather than
    // 10^(log10(v) - e), so that exact inputs such as 2, 4 or 5 stay exact;
    // the tolerance absorbs the last bit of a rounded quotient.
    double p = std::pow(10.0, std::floor(std::log10(v)));
    double m = v / p;
    // log10 of a value near a power of ten can round across the decade, leaving m just under 1 or
    // at 10. These branches move p one decade so that 1 <= m < 10 holds before the choice below.
    if (m < 1) {
        p /= 10;
        m = v / p;
    } else if (m >= 10) {
        p *= 10;
        m = v / p;
    }
    constexpr double tol = 1 + 1e-12;
    // x = 3 gives p = 1, m = 3 and a step of 4. x = 20 gives p = 10, m = 2 and a step of 20,
    // unchanged. x = 7 gives 10.
    if (m <= 2 * tol)
        return 2 * p;
    if (m <= 4 * tol)
        return 4 * p;
    if (m <= 5 * tol)
        return 5 * p;
    return 10 * p;
}

double CeilToMultiple(double step, double x)
{
    if (step == 0 || !std::isfinite(step))
        return x;
    // fmod keeps the sign of x. With x = 7 and step 5, r = 2 becomes -3 and the result is 10. With
    // x = -7, r = -2 is not positive, so the result is -5. An exact multiple gives r = 0 and
    // returns x.
    double r = std::fmod(x, step);
    if (r > 0)
        r -= step;
    return x - r;
}
