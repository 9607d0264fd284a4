// The Run window's plain state and its drawing.
//
// SRunView holds everything a Run window shows and remembers between events,
// without a widget, so that the drawing, the cursor table and the view
// operations can be driven and checked on their own. The form (RunWin.h)
// owns one and keeps the widgets around it.
//
// The drawing renders the whole plot onto a TCanvas: background, dotted
// value and time grids with their labels, every shown data set of every
// trace, the legend and the cursor line. The rectangle passed in is the paint
// box's client rectangle and has its origin at (0, 0).
//
// Coordinates: with W and H the rectangle's width and height and
// margin = |graph font height| + 2, a time t lies at
// x = (t - left) x W / (right - left), and a value v of a trace with the
// bounds top and bot at y = H/2 - (v - (top + bot)/2) x Hp / (top - bot),
// Hp = H - 2 x margin: the trace's top value lies margin pixels below the
// upper edge and its bottom value margin pixels above the lower edge.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/Color.h"
#include "platform/qt/Canvas.h"
#include "views/RunWinPath.h"

class CData;
class CDataSet;
class CDoc;
class CTrace;
class CTraces;

// Drag states of the plot.
enum : int {
    kRunDragNone = 0,
    kRunDragBand = 1,
    kRunDragCursor = 4,
    kRunDragPan = 5,
    kRunDragLegend = 6,
};

// One data row of the cursor table: a trace at a data set.
struct SCursorRow {
    std::string trace;    // the trace's caption
    TColor color{};       // the trace's colour (the swatch before the caption)
    std::string dataSet;  // the data set's caption
    std::string value;    // the value at the cursor time; empty when undefined
};

struct SRunView {
    CDoc* doc = nullptr;        // the document shown; null once the window is detached
    CTraces* traces = nullptr;  // the window's trace list (the form owns it)

    // ---- view, as the document file stores it ---------------------------
    double left = 0;     // time at the left edge, seconds
    double right = 100;  // time at the right edge, seconds
    bool line = true;    // join successive points by lines
    bool points = false; // square marker at each point
    // 0 selected data sets, 1 selected ones in colour and the others dimmed,
    // 2 all data sets.
    int dataMode = 2;
    // Traces the vertical operations change: 0 the selected ones, 1 all.
    int vertMode = 1;
    // How a running acquisition moves the time axis: 0 Zoom, 1 Scroll,
    // 2 Scope, 3 Continuous.
    int runMode = 0;
    bool cursorVisible = false;
    std::vector<SCursorRow> cells;  // cursor table rows (FillCursorTable)
    double cursorTime = 50;          // seconds
    int cursorX = 0;                 // pixel column of the cursor as last drawn
    int tableFontSize = 10;          // cursor table font, points
    bool legendVisible = true;
    double legendX = 0.95;  // the legend's right edge, fraction of the plot width
    double legendY = 0.05;  // the legend's top edge, fraction of the plot height

    // ---- results of the last paint, read by the mouse handlers ------------
    TRect legendRect;    // the legend box as last drawn
    int margin = 0;      // |graph font height| + 2
    int plotHeight = 0;  // paint height - 2 x margin, at least 0

    // ---- interaction -----------------------------------------------------
    int mouseMode = 0;  // 0 selection, 1 hand (every left drag pans)
    bool shiftDown = false;
    bool skipMouseDown = false;
    int drag = kRunDragNone;
    TPoint dragLast;
    TPoint dragStart;
    TRect bandRect;    // normalised
    int bandMode = 0;  // bit 0 time, bit 1 value

    // The values the window works with. A document file may hold anything;
    // what lies outside the sound range is replaced here, at the point of
    // use, while the fields keep what was read (and is written back).
    int DataMode() const;   // 0..2, else 2
    int VertMode() const;   // 0..1, else 1
    int RunMode() const;    // 0..3, else 0 (Zoom)
    int TableFontSize() const;  // clamped to 5..40 points
    double LegendX() const;     // 0.95 when not finite
    double LegendY() const;     // 0.05 when not finite
    // The time bounds to draw with: 0 to 100 when either is not finite.
    double ViewLeft() const;
    double ViewRight() const;

    // left + (right - left) x px / width; a width below 1 counts as 1.
    double XToTime(int px, int width) const;
    // Whether a data set is drawn in its trace colours and listed in the
    // cursor table: data mode 2, or the data set is selected.
    bool ShowsDataSet(const CDataSet* set) const;
    // Whether a vertical operation (pan, band, wheel, zoom, home) changes
    // the trace: every trace in vertical mode 1, the selected ones in 0.
    bool ScalesTrace(const CTrace* trace) const;
};

// Summaries of the series a window draws (about 3 bytes per record), by the
// position of their trace x data set pair in the drawing order. Only a pair
// whose path reduces its records has one: a series with fewer records in
// view than the plot has columns (a one-record data set) has none. They do
// not depend on the plot's size, so a window's paints, its run ticks and its
// image export share them, and so do the windows that draw the same series
// and quantity (SharedRunSummary).
using SRunSummaries = std::vector<std::shared_ptr<SSeriesSummary>>;

// The summary of the series for the quantity and Z0, shared with every
// window that holds it; a new one, empty, when none does. Brought up to
// date on the GUI thread only, by whichever window paints first.
std::shared_ptr<SSeriesSummary> SharedRunSummary(const CData* data, int quantity, std::complex<double> z0);

// The traces' drawing of a paint, kept by a window so that the run tick can
// add the new records to it: one entry per trace x data set pair drawn,
// which for a short series drawn record by record holds little more than
// its few operations. A whole paint fills the entries in place, so their
// room is reused from paint to paint.
struct SRunPaths {
    struct SEntry {
        CTrace* trace = nullptr;
        TColor color{};     // the trace's, or the Dimmed colour
        CRunTracePath path; // over the data set's series (path.Data())
    };
    std::vector<SEntry> entries; // in drawing order
    std::vector<double> key;     // what else the picture depends on
    bool valid = false;
    // The summaries of the series drawn, kept from paint to paint while they
    // are drawn. The paths point to them.
    SRunSummaries summaries;
    // Buffers of the run tick's paint, kept so that their memory is reused.
    std::vector<SPathOp> scratchTail;
    std::vector<std::vector<SPathOp>> scratchTails;
    // The plot transposed, for drawing dense traces (made when first needed).
    std::unique_ptr<TCanvas> transposed;
};

// The whole picture: background, value grid, time grid, the dimmed pass
// (data mode 1), the coloured pass, the traces' drawn extents, the legend
// (legendRect) and the cursor (cursorX, line, cursor table rows). Sets
// margin and plotHeight. Does nothing without a document. Each trace's
// records are reduced per pixel column (RunWinPath.h), the traces' walks
// shared with helper threads when they read many records; dense traces are
// drawn on a transposed plot, pixel for pixel what drawing them on the plot
// gives. With `keep` the drawing is kept for DrawRunPlotUpdate. The series' summaries are taken
// from and added to `summaries` (by default keep's, else made for this
// paint); a paint that keeps its drawing in its own summaries keeps only
// those of the series it draws, any other paint drops and replaces none
// (a kept drawing may point to them). A paint with `keep` or `summaries`
// (a window's) shares its new summaries with the other windows
// (SharedRunSummary); one without makes its own.
void DrawRunPlot(TCanvas& canvas, const TRect& rect, SRunView& view, SRunPaths* keep = nullptr,
                 SRunSummaries* summaries = nullptr);

// The paint of a run tick on the canvas that holds the picture DrawRunPlot
// made with `kept`: when nothing besides the series' lengths changed since,
// only the records added since are walked, and only the columns their
// drawing changes are drawn again (background, grids, every trace, legend
// and cursor, in the order of a whole paint), so the picture is the one a
// whole paint gives. A trace whose first record in view has moved (new
// records at or before the left edge) is walked again from there. *changed
// is the rectangle drawn again (empty when none). False, with nothing
// drawn, when a whole paint is needed.
bool DrawRunPlotUpdate(TCanvas& canvas, const TRect& rect, SRunView& view, SRunPaths& kept, TRect* changed);

// The dotted time grid with its labels along the bottom; the pen colour and
// width are the caller's.
void DrawRunTimeGrid(TCanvas& canvas, const TRect& rect, const SRunView& view);
// The dotted value grid: labelled lines when the selected traces share one
// scale, else three plain lines (top margin, middle, bottom margin).
void DrawRunValueGrid(TCanvas& canvas, const TRect& rect, const SRunView& view);

// One trace over one data set's series, with the caller's pen colour. Keeps
// the trace's drawn extents (yMin, yMax, rangeValid: pixel y of the points
// inside the plot width). Starts one record before the left edge and stops
// after the first point right of the plot; points within the pen width + 1
// pixel of the last drawn point are skipped unless a NaN or the end follows.
// This is the exact, record-by-record picture; the window draws the reduced
// path below, and the pixel tests hold the two against each other.
void DrawTraceTime(CTrace& trace, const CData* data, TCanvas& canvas, const TRect& rect, int margin,
                   const SRunView& view);

// How a trace's path maps its records onto the rectangle (see the
// coordinates above) and draws them.
SPathGeometry RunPathGeometry(const CTrace& trace, const TRect& rect, int margin, const SRunView& view);

// The largest line width the plot uses (a wider stored width is drawn with
// this one).
inline constexpr int kMaxTraceWidth = 100;
