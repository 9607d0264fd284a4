// Drawing helpers shared by the plot windows (Run, Smith chart) and the
// navigation bar, the axis-step rule and the plot clip limits.
//
// Every helper draws on a canvas the caller supplies and keeps no state of
// its own. Lines go through TCanvas::MoveTo/LineTo, which cover a segment's
// start pixel but not its end pixel.
#pragma once

#include <cstdint>

#include "foundation/Color.h"
#include "platform/qt/Canvas.h"

class CTraces;

// A 64-bit value clamped into the int range.
int SaturateInt64(std::int64_t v);

// Pixel limits that every coordinate a plot computes from a value is clamped
// into before it becomes an int: the virtual desktop extended by its own
// width and height on every side.
struct SPlotClipLimits {
    int yMin = -4000;
    int yMax = 8000;
    int xMin = -4000;
    int xMax = 8000;
    friend bool operator==(const SPlotClipLimits&, const SPlotClipLimits&) = default;
};
extern SPlotClipLimits g_PlotClipLimits;

// Back to the start values (-4000..8000 on both axes), usable without a screen.
void ResetPlotClipLimits();
// Limits from a virtual desktop with the given left, top, width and height:
// y from top - height to top + 2 x height, x from left - width to
// left + 2 x width (saturated to the int range). A width or height below 1
// leaves the limits as they are.
void SetPlotClipLimits(int left, int top, int width, int height);
// The same from the united geometry of all screens (QGuiApplication). With
// no screen the limits stay as they are.
void SetPlotClipLimitsFromScreens();

// A floating pixel coordinate clamped into the limits and truncated toward
// zero: the minimum below it, the maximum above it (infinities included); NaN
// gives 0 clamped into the limits.
int ClipPixelX(double xf);
int ClipPixelY(double yf);

// The closed path (x1, y1) -> (x2, y1) -> (x2, y2) -> (x1, y2) -> (x1, y1)
// with the canvas's current pen.
void DrawRectOutline(TCanvas& canvas, int x1, int y1, int x2, int y2);
// DrawRectOutline of (x - half, y - half, x + half, y + half); the caller
// sets the pen.
void DrawSquareMarker(TCanvas& canvas, int x, int y, int half);

// The XOR pen colour: Sel XOR Bck of the current colour scheme, so XOR
// figures show in the Sel colour over the plot background.
TColor XorPenColor();

// Rubber-band figures in XOR (pen colour XorPenColor(), solid, width 1);
// the canvas pen is left as it was found. Drawing the same figure twice
// restores every pixel.
// mode 1: vertical lines at band.left and band.right from y 0 to paint.bottom;
// mode 2: horizontal lines at band.top and band.bottom from x 0 to paint.right;
// mode 3 or 4: the band's outline; any other: a cross of +-8 px at start.
void DrawXorZoomBand(TCanvas& canvas, const TRect& paint, TPoint start, const TRect& band, int mode);
// The outline of r in XOR.
void DrawXorRect(TCanvas& canvas, const TRect& r);

// Paints the legend box of every trace of the list (captions and colour
// swatches, framed) and stores the box (without its frame) in *out. x and y
// place the box's right and top edges as fractions of the paint area (whose
// origin is (0, 0)); at least 30 px of the box stay inside the area on every
// side. With no trace (or a null list) nothing is drawn and *out is not
// written. out may be null. Changes the canvas font, pen, brush and bkMode.
void DrawLegend(TCanvas& canvas, const TRect& paint, const CTraces* traces, double x, double y, TRect* out);

// Position i of n on the ramp blue - cyan - green - yellow - red - magenta;
// n < 2 gives blue, i beyond the ends gives the end colours.
TColor RainbowColor(int i, int n);

// The axis step for a raw step x: 2, 4, 5 or 10 times a power of ten, the
// smallest of those >= x. Inputs below 1e-20 (0, negative, NaN) give 2,
// inputs above 1e20 (infinity) give 2e20.
double NiceStep(double x);
// x rounded up to a multiple of step (for step > 0 the smallest multiple
// >= x). A step of 0 or one that is not finite gives x unchanged.
double CeilToMultiple(double step, double x);
