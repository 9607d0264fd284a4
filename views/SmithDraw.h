// The Smith chart window's plain state, its pixel mapping, its drawing and
// the arithmetic of its view operations, all without a widget.
//
// A Smith chart shows each record of a trace's series as the reflection
// coefficient G = (Z - Z0) / (Z + Z0) of its impedance against the
// document's Z0. G is mapped onto a square of pixels (the "chart square")
// that holds the unit circle; the view is given by its centre (x, -y in G
// units: y is stored negated) and its scale (the unit circle spans
// 0.9 / scale of the paint area's shorter side).
//
// SSmithState holds what the window shows and remembers between events; the
// form (SmithWin.h) owns one. Drawing goes to a TCanvas, so tests render
// into a QImage of any size.
//
// Sound ranges: the document file and the control window may give any
// scale and centre. The stored fields keep what was given; the drawing and
// the view operations work with SmithUsableScale / SmithUsableCentre, so a
// zero, negative, NaN or extreme value can neither overflow the pixel
// arithmetic nor make the grid walk spin.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/Canvas.h"
#include "views/SmithDrawPath.h"

class CData;
class CDoc;
class CTrace;
class CTraces;
class QImage;

// Drag states of the chart (the codes the Run window uses too).
enum : int {
    kSmithDragNone = 0,
    kSmithDragBand = 1,
    kSmithDragPan = 5,
    kSmithDragLegend = 6,
};

// Screen cursor numbers of the chart's pointer shapes.
enum : int {
    kSmithPointerKeep = 0,  // leave the pointer as it is
    kSmithPointerHand = 1,  // "HAND"
    kSmithPointerGrab = 2,  // "GRAB"
    kSmithPointerArrow = 3, // "ARROW"
};

// Limits of the interactive operations, and of the values the drawing uses.
inline constexpr double kSmithMinScale = 0.01;
inline constexpr double kSmithMaxScale = 20;
// The view centre the drawing uses lies within +-kSmithMaxCentre (G units);
// at the largest scale the chart shows about +-22 around its centre.
inline constexpr double kSmithMaxCentre = 100;

struct SSmithState {
    // ---- view, as the document file stores it ---------------------------
    double x = 0;      // Re G at the centre of the paint area
    double y = 0;      // -Im G at the centre of the paint area
    double scale = 1;  // the unit circle spans 0.9 / scale of the shorter side
    // 0 impedance, 1 admittance, 2 impedance magnitude and phase, 3 polar;
    // any other value draws only the unit circle and the real axis.
    int grid = 0;
    bool line = true;     // join consecutive points
    bool points = false;  // a square marker at every point
    // 0 selected data sets, 1 selected ones plus the others dimmed, 2 all.
    int dataMode = 2;
    bool gradient = false;  // colour by record position, with the colour bar
    bool legendVisible = false;
    double legendX = 0.95;  // right edge, fraction of the paint width
    double legendY = 0.05;  // top edge, fraction of the paint height
    // Readout: 0 R and X, 1 |Z| and phase, 2 G re and im, 3 |G| and phase,
    // 4 VSWR; any other value shows nothing.
    int statusMode = 0;

    // ---- results of the last paint -----------------------------------------
    TRect chart;  // pixel square of G from -1 to +1 on both axes
    // Extents of the G points drawn (dimmed ones not counted); +-1e99 when
    // nothing was drawn.
    double gxMax = 0;
    double gxMin = 0;
    double gyMax = 0;
    double gyMin = 0;
    int plotHeight = 0;  // paint height less twice the text margin, >= 0
    TRect legendRect;    // legend box, for hit tests

    // ---- interaction -----------------------------------------------------
    int mouseMode = 0;  // 0 selection (drag = zoom band), 1 hand (drag = pan)
    bool shiftDown = false;
    bool skipMouseDown = false;  // set by a double click
    int drag = kSmithDragNone;
    TPoint dragLast;
    TPoint dragStart;
    TRect bandRect;    // normalised
    int bandMode = 0;  // 0 a cross at the start point, 3 a rectangle
};

// ---------------------------------------------------------------------------
// Sound values and the pixel mapping
// ---------------------------------------------------------------------------

// The scale the chart is drawn with: 1 for zero, negative or NaN; else
// clamped into [kSmithMinScale, kSmithMaxScale].
double SmithUsableScale(double scale);
// A centre coordinate the chart is drawn with: 0 for NaN; else clamped into
// [-kSmithMaxCentre, kSmithMaxCentre].
double SmithUsableCentre(double v);

// The chart square for the paint area r and the view: D = trunc(side /
// scale x 0.9) with side the shorter of r's sides, placed so that the
// centre of r shows Re G = x, Im G = -y. Uses the usable values.
TRect SmithChartSquare(const TRect& r, double x, double y, double scale);
// The pixel of G = re + j im in the chart square (truncated toward zero,
// saturated; NaN gives 0).
TPoint SmithGammaToPixel(const TRect& chart, double re, double im);
// G at pixel (px, py) of the chart square; false, with the outputs
// untouched, when the square is empty.
bool SmithPixelToGamma(const TRect& chart, double px, double py, double* re, double* im);

// ---------------------------------------------------------------------------
// The grid table
// ---------------------------------------------------------------------------

// One arc of the impedance (kinds 1, 2) or magnitude and phase (kinds 3, 4)
// grid: the parameters, and the circle in G units with its angles in
// radians, computed from them once.
struct SSmithGridArc {
    int kind;  // 1 resistance circle, 2 reactance arc, 3 |z| circle, 4 phase arc; 0 ends the table
    double p1, p2, p3, p4;
    double radius, cx, cy, start, end;
};
// Ended by a row of kind 0. Filled at start-up.
extern SSmithGridArc g_SmithGridTable[];
// Computes the circles of every row (done once at start-up; calling it
// again changes nothing).
void InitSmithGridTable();

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

// What a window keeps of its last paint: the series' summaries, the
// traces' walks, and, for a paint without the colour ramp, the layers of
// the picture, so that a later paint of the same view draws only what
// changed.
struct SSmithPaintCache {
    struct SEntry {
        const CTrace* trace = nullptr;
        const CData* series = nullptr;
        bool dimmed = false;
        TColor color{};
        CSmithTracePath path;
    };
    std::vector<SEntry> entries;    // in drawing order
    std::vector<std::uint64_t> key; // what else the picture depends on
    bool valid = false;
    // The series' summaries, shared with every other cache that draws the
    // same series (held while drawn here).
    std::map<const CData*, std::shared_ptr<SSmithSeriesSummary>> summaries;

    // The layers (valid with `layered`): the picture under the traces
    // (background, colour bar and grid); for every pixel the last entry
    // whose settled drawing covers it (0 none, else 1 + its index, in the
    // low 24 bits); and a zeroed image to draw in.
    bool layered = false;
    QImage base;
    QImage layers;
    QImage scratch;
    // One marker per pixel and trace: the stamp of the trace that drew one.
    std::vector<std::uint16_t> markStamps;
    std::uint16_t stamp = 0;
    // Lanes (threads' shares) in which a whole paint draws the layers, at
    // most: 0 as many as the machine has threads, when the records pay for
    // sharing; tests choose others.
    int lanes = 0;
    TRect legendRect;  // the legend box of the last paint
    TRect legendReach; // and what drawing it can paint
    // The rectangles the last update drew again.
    std::vector<TRect> changed;
    // Buffers an update reuses.
    std::vector<std::uint64_t> keyNow;
    std::vector<SSmithOp> ops;
    std::vector<std::uint32_t> colors;
    std::vector<TRect> boxes;

    SSmithPaintCache() = default;
    SSmithPaintCache(const SSmithPaintCache&) = delete;
    SSmithPaintCache& operator=(const SSmithPaintCache&) = delete;
    ~SSmithPaintCache();

    // Bytes of what grows with the paint area: the layer images and the
    // marker stamps.
    std::size_t PictureBytes() const;
    // Frees those, with the picture they were made for: the next paint is
    // a whole one. The series' summaries stay.
    void GiveBackPicture();
    // Frees the layer images and the marker stamps alone: the frame still
    // shows the chart as drawn, so a paint of the same view draws nothing,
    // and one that must add records finds no layers and paints whole.
    void GiveBackLayers();
};

// The whole chart on the paint area r (origin (0, 0)): background, colour
// bar (gradient on and the colour scheme not black and white), grid, the
// dimmed pass (data mode 1), every shown data set of every trace, and the
// legend. Stores chart, plotHeight, the extents and legendRect into the
// state. With a null document or trace list only the background, the grid
// and (with a trace list) the legend are drawn.
// With a cache the series' summaries are kept between paints (only those
// drawn now stay), and what a later DrawSmithChartUpdate needs.
void DrawSmithChart(TCanvas& canvas, const TRect& r, SSmithState& state, const CDoc* doc, const CTraces* traces,
                    SSmithPaintCache* cache = nullptr);
// A paint of the same view on the canvas that holds the picture
// DrawSmithChart made with `cache` (and the updates since): when nothing
// besides the series' lengths changed, it draws nothing; when records were
// added (and the colour ramp is off), only they are walked, and only the
// rectangles their drawing changes are made again from the layers, so the
// picture is the one a whole paint gives. cache.changed lists those
// rectangles (none when nothing was drawn). False, with nothing drawn, when
// a whole paint is needed.
bool DrawSmithChartUpdate(TCanvas& canvas, const TRect& r, SSmithState& state, const CDoc* doc,
                          const CTraces* traces, SSmithPaintCache& cache);
// The unit circle, the dotted real axis and the dots of the grid mode,
// clipped to r, in the canvas pen's colour; uses state.chart.
void DrawSmithGrid(TCanvas& canvas, const TRect& r, const SSmithState& state);
// The chart as an image of width x height (the paint box's size) with a
// one-pixel black frame on its outermost pixels, for copying and saving.
// A drawing failure leaves what was drawn so far.
void RenderSmithImage(QImage& image, int width, int height, SSmithState& state, const CDoc* doc,
                      const CTraces* traces);
// Adds the one-pixel black frame to an image of the chart.
void FrameSmithImage(QImage& image);

// ---------------------------------------------------------------------------
// Readout and view operations
// ---------------------------------------------------------------------------

// The two status texts for the pointer at pixel (px, py), by statusMode,
// with `digits` significant digits; both empty when show is false, when the
// last paint left no plot height, for an undefined value and for any other
// mode. Z0 comes from the document (none: the impedance modes stay empty).
struct SSmithReadout {
    std::string panel0;
    std::string panel1;
};
SSmithReadout SmithReadout(const SSmithState& state, const CDoc* doc, int px, int py, bool show, int digits);

// The pointer shape at (x, y) of the paint box's client rectangle, or
// kSmithPointerKeep.
int SmithPointerAt(const SSmithState& state, const TRect& client, int x, int y);

// Zoom in (scale x 2/3, at least 0.01) or out (x 1.5, at most 20); the
// centre stays.
void SmithZoom(SSmithState& state, bool in);
// Scale 1, centre 0.
void SmithResetView(SSmithState& state);
// Centre and scale that fit the extents of the last paint; false, with
// nothing changed, when they are empty.
bool SmithFitScreen(SSmithState& state);
// Moves the view so that the chart follows the pointer from `from` to `to`.
void SmithPan(SSmithState& state, TPoint from, TPoint to);
// The view centre moves to the G of pixel (px, py).
void SmithCentreOn(SSmithState& state, int px, int py);
// The zoom band's corner for the pointer at `pointer` of a band started at
// `start` in a client area of width x height: the band keeps the area's
// aspect ratio. *mode becomes 3 once the pointer is 8 pixels away, else 0.
TPoint SmithBandCorner(TPoint start, TPoint pointer, int width, int height, int* mode);
// Centre on the band's centre and scale by its height over the client
// height, clamped into [0.01, 20].
void SmithZoomToBand(SSmithState& state, const TRect& band, int clientHeight);
// One wheel step at pixel (px, py): Ctrl+Shift moves the centre vertically,
// Shift horizontally, otherwise the scale changes (down: in) around the G
// under the pointer.
void SmithWheelStep(SSmithState& state, int px, int py, bool down, bool shift, bool ctrl);
