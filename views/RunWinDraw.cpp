#include "views/RunWinDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <climits>
#include <cstdlib>
#include <functional>
#include <string>

#include "data/DataSets.h"
#include "data/DataStore.h"
#include "document/Doc.h"
#include "document/Preferences.h"
#include "document/Traces.h"
#include "foundation/NumText.h"
#include "views/PlotUtils.h"
#include "views/RunWinCursor.h"
#include "views/SharedWork.h"
#include "views/ViewFonts.h"

// ---------------------------------------------------------------------------
// SRunView
// ---------------------------------------------------------------------------

namespace {

using i64 = std::int64_t;

double FiniteOr(double v, double otherwise) { return std::isfinite(v) ? v : otherwise; }

bool TimeBoundsSound(const SRunView& v) { return std::isfinite(v.left) && std::isfinite(v.right); }

// Removes the canvas clip when it goes out of scope, also on an exception.
class ScopedClip {
public:
    ScopedClip(TCanvas& canvas, const TRect& r) : m_canvas(canvas) { m_canvas.SetClipRect(r); }
    ~ScopedClip() { m_canvas.ClearClip(); }
    ScopedClip(const ScopedClip&) = delete;
    ScopedClip& operator=(const ScopedClip&) = delete;

private:
    TCanvas& m_canvas;
};

} // namespace

int SRunView::DataMode() const { return (dataMode >= 0 && dataMode <= 2) ? dataMode : 2; }
int SRunView::VertMode() const { return (vertMode == 0 || vertMode == 1) ? vertMode : 1; }
int SRunView::RunMode() const { return (runMode >= 0 && runMode <= 3) ? runMode : 0; }
int SRunView::TableFontSize() const { return std::clamp(tableFontSize, 5, 40); }
double SRunView::LegendX() const { return FiniteOr(legendX, 0.95); }
double SRunView::LegendY() const { return FiniteOr(legendY, 0.05); }
double SRunView::ViewLeft() const { return TimeBoundsSound(*this) ? left : 0.0; }
double SRunView::ViewRight() const { return TimeBoundsSound(*this) ? right : 100.0; }

double SRunView::XToTime(int px, int width) const
{
    const int w = width < 1 ? 1 : width;
    return left + (right - left) * px / w;
}

bool SRunView::ShowsDataSet(const CDataSet* set) const
{
    return set && (DataMode() == 2 || set->selected);
}

bool SRunView::ScalesTrace(const CTrace* trace) const
{
    return trace && (VertMode() == 1 || trace->selected);
}

// ---------------------------------------------------------------------------
// Grids
// ---------------------------------------------------------------------------

void DrawRunTimeGrid(TCanvas& canvas, const TRect& rect, const SRunView& view)
{
    const int W = rect.right;
    const int H = rect.bottom;
    if (W <= 2)
        return;
    const double left = view.ViewLeft();
    const double right = view.ViewRight();
    const double span = right - left;
    const double step = NiceStep(g_VertSize * span / W);
    double t = CeilToMultiple(step, left);
    canvas.pen.style = TPenStyle::Dot;
    // At most 100 lines, whatever the bounds: a step that no longer moves t
    // (huge bounds) cannot keep the loop going.
    for (int n = 0; n < 100 && t < right; ++n) {
        if (std::fabs(t) < std::fabs(step) * 1e-8)
            t = 0;
        const int x = SaturatingToInt((t - left) * W / span);
        if (x > 0) {
            canvas.MoveTo(x, rect.top);
            canvas.LineTo(x, rect.bottom);
        }
        const std::string label = FormatNumber(t, 12);
        if (static_cast<std::int64_t>(canvas.TextWidth(label)) + x < static_cast<std::int64_t>(W) - 2)
            canvas.TextOut(x + 4, H - view.margin - 2, label);
        t += step;
    }
}

void DrawRunValueGrid(TCanvas& canvas, const TRect& rect, const SRunView& view)
{
    // The scale is common when every selected trace has exactly the top and
    // bottom of the first selected one; without traces it is 100 / -100.
    bool common = false;
    double top = 100;
    double bottom = -100;
    const CTraces* traces = view.traces;
    if (!traces || traces->Count() == 0) {
        common = true;
    } else {
        bool first = true;
        for (int k = 0; k < traces->Count(); ++k) {
            const CTrace* tr = traces->Get(k);
            if (!tr->selected)
                continue;
            if (first) {
                top = tr->top;
                bottom = tr->bot;
                common = true;
                first = false;
            } else if (tr->top != top || tr->bot != bottom) {
                common = false;
                break;
            }
        }
    }

    const int m = std::abs(canvas.font.height) + 2;
    const int W = rect.right;
    const int H = rect.bottom;
    const int Hp = H - 2 * m;
    if (Hp <= 0)
        return;
    canvas.pen.style = TPenStyle::Dot;

    auto threeLines = [&] {
        for (int y : {rect.top + m, (rect.top + rect.bottom) / 2, rect.bottom - m}) {
            canvas.MoveTo(0, y);
            canvas.LineTo(W, y);
        }
    };
    if (!common || !(top > bottom)) {
        threeLines();
        return;
    }

    // Widen the range to the full height, then look for a step below half
    // of it, shrinking the wanted spacing until it reaches 0 px.
    const double d = (top - bottom) * m / Hp;
    const double topW = top + d;
    const double bottomW = bottom - d;
    const double range = topW - bottomW;
    if (!std::isfinite(range) || !(range > 0)) {
        threeLines();
        return;
    }
    int s = g_HorSize;
    double step = 0;
    bool found = false;
    for (;;) {
        step = NiceStep(range * s / H);
        if (range / 2 > step) {
            found = true;
            break;
        }
        if (s == 0)
            break;
        s = static_cast<int>(s * 0.8);
    }
    if (!found) {
        // A range too small for any step (repeated zooming in): no labels.
        threeLines();
        return;
    }

    double v = CeilToMultiple(step, bottomW);
    for (int n = 0; n < 200 && v < topW; ++n) {
        if (std::fabs(v) < std::fabs(step) * 1e-8)
            v = 0;
        int y = SaturatingToInt(H - (v - bottomW) / range * H);
        if (y <= H) {
            canvas.MoveTo(0, y);
            canvas.LineTo(W, y);
            if (y <= H - m) {
                if (y > H - 2 * m)
                    y -= m; // a label in the bottom margin moves up
                canvas.TextOut(6, y + 1, FormatNumber(v, 12));
            }
        }
        v += step;
    }
}

// ---------------------------------------------------------------------------
// One trace over one series
// ---------------------------------------------------------------------------

void DrawTraceTime(CTrace& trace, const CData* data, TCanvas& canvas, const TRect& rect, int margin,
                   const SRunView& view)
{
    if (!data)
        return;
    const int W = rect.right;
    const int H = rect.bottom;
    int Hp = rect.bottom - rect.top - 2 * margin;
    if (Hp < 0)
        Hp = 1;
    const int w = std::clamp(trace.width, 1, kMaxTraceWidth);
    const int markerWidth = (w + 2) / 3;
    const std::int64_t near = w + 1;
    canvas.pen.style = TPenStyle::Solid;
    canvas.pen.width = w;

    ScopedClip clip(canvas, rect);

    const double left = view.ViewLeft();
    const double right = view.ViewRight();
    double sx = 1, ox = 0;
    if (right != left) {
        sx = W / (right - left);
        ox = -left * sx;
    }
    double sy = 1, oy = 0;
    if (trace.top != trace.bot) {
        sy = -Hp / (trace.top - trace.bot);
        oy = H * 0.5 - (trace.top + trace.bot) * sy * 0.5;
    }

    auto marker = [&](int x, int y) {
        canvas.pen.width = markerWidth;
        DrawSquareMarker(canvas, x, y, g_PointSize);
        canvas.pen.width = w;
    };
    TPoint held;
    auto drawHeld = [&] {
        if (view.line)
            canvas.LineTo(held.x, held.y);
        if (view.points)
            marker(held.x, held.y);
    };

    bool restart = true;
    bool pending = false;
    int lastX = 0, lastY = 0;
    int k = data->FindByTime(left) - 1;
    if (k < 0)
        k = 0;
    const int count = data->Count();
    for (; k < count; ++k) {
        const SDataRec* rec = data->GetRecord(k);
        if (!rec)
            break;
        const double v = CalcQuantity(rec, view.doc, trace.quantity);
        if (std::isnan(v)) {
            if (pending) {
                drawHeld();
                pending = false;
            }
            restart = true;
            continue;
        }
        const double xf = rec->t * sx + ox;
        const double yf = v * sy + oy;
        const int x = ClipPixelX(xf);
        const int y = ClipPixelY(yf);

        // Drawn extents: every point inside the plot width, held ones too.
        // A value drawn at the clip limit (infinite) cannot be fitted to.
        if (x >= 0 && x <= W && std::isfinite(yf)) {
            if (!trace.rangeValid) {
                trace.yMin = trace.yMax = yf;
                trace.rangeValid = true;
            } else {
                trace.yMin = std::min(trace.yMin, yf);
                trace.yMax = std::max(trace.yMax, yf);
            }
        }

        const std::int64_t dx = std::llabs(static_cast<std::int64_t>(x) - lastX);
        const std::int64_t dy = std::llabs(static_cast<std::int64_t>(y) - lastY);
        if (view.points) {
            if (!restart && dx <= near && dy <= near) {
                held = {x, y};
                pending = true;
                continue;
            }
            if (!restart && view.line)
                canvas.LineTo(x, y);
            marker(x, y);
            canvas.MoveTo(x, y);
            pending = false;
        } else {
            if (!restart && dx + dy <= near) {
                held = {x, y};
                pending = true;
                continue;
            }
            if (!restart) {
                if (view.line)
                    canvas.LineTo(x, y);
                pending = false;
            } else {
                canvas.MoveTo(x, y);
            }
        }
        lastX = x;
        lastY = y;
        restart = false;
        if (xf > W)
            break;
    }
    if (pending)
        drawHeld();
}

// ---------------------------------------------------------------------------
// The whole plot
// ---------------------------------------------------------------------------

namespace {

// Font, margins, background and grids: what lies under the traces.
void DrawRunBackground(TCanvas& canvas, const TRect& rect, SRunView& view)
{
    // Font: the graph font in the Font colour, its cell 2 x its size high.
    TCanvasFont font = ToCanvasFont(g_GraphFont);
    font.height = 2 * std::clamp(g_GraphFont.Size, 1, 500);
    font.color = SchemeColor(ColorFont);
    canvas.font = font;
    view.margin = std::abs(font.height) + 2;
    view.plotHeight = std::max(0, rect.bottom - 2 * view.margin);

    // Background.
    canvas.brush = TBrush{SchemeColor(ColorBck), TBrushStyle::Solid};
    canvas.bkMode = TBkMode::Transparent;
    canvas.FillRect(rect);

    // Grids.
    canvas.pen = TPen{SchemeColor(ColorGrid), 1, TPenStyle::Solid, TPenMode::Copy};
    DrawRunValueGrid(canvas, rect, view);
    DrawRunTimeGrid(canvas, rect, view);
}

// Visits the traces over the data sets in drawing order: the dimmed pass
// (data mode 1: the data sets that are not selected), then the coloured pass
// from the last data set and trace to the first, so that the first ones end
// up on top. fn(trace index, trace, series, colour) returns false to stop
// the visit; the result is false when it did.
template <class Fn>
bool ForEachRunEntry(const SRunView& view, Fn&& fn)
{
    CTraces& traces = *view.traces;
    const CDataSets* sets = view.doc->dataSets.get();
    const int setCount = sets ? sets->Count() : 0;
    if (view.DataMode() == 1) {
        const TColor dimmed = SchemeColor(ColorDimmed);
        for (int s = setCount - 1; s >= 0; --s) {
            const CDataSet* set = sets->Get(s);
            if (set->selected)
                continue;
            for (int k = 0; k < traces.Count(); ++k) {
                CTrace* tr = traces.Get(k);
                if (const CData* data = set->FindByFreq(tr->freq.get()))
                    if (!fn(k, tr, data, dimmed))
                        return false;
            }
        }
    }
    for (int s = setCount - 1; s >= 0; --s) {
        const CDataSet* set = sets->Get(s);
        if (!view.ShowsDataSet(set))
            continue;
        for (int k = traces.Count() - 1; k >= 0; --k) {
            CTrace* tr = traces.Get(k);
            if (const CData* data = set->FindByFreq(tr->freq.get()))
                if (!fn(k, tr, data, tr->color))
                    return false;
        }
    }
    return true;
}

// Whether the kept entries are still the pairs the view draws, in order and
// colour.
bool SameRunEntries(const SRunView& view, const std::vector<SRunPaths::SEntry>& entries)
{
    std::size_t n = 0;
    const bool same = ForEachRunEntry(view, [&](int, const CTrace* tr, const CData* data, TColor color) {
        if (n >= entries.size())
            return false;
        const SRunPaths::SEntry& e = entries[n++];
        return e.trace == tr && e.path.Data() == data && ColorValue(e.color) == ColorValue(color);
    });
    return same && n == entries.size();
}

// Everything besides the records and the pairs drawn (SameRunEntries) that
// the picture depends on; a kept drawing is only added to while this stays
// the same.
std::vector<double> RunPaintKey(const TRect& rect, const SRunView& view)
{
    std::vector<double> key;
    auto add = [&key](double v) { key.push_back(v); };
    auto ptr = [&key](const void* p) { key.push_back(static_cast<double>(reinterpret_cast<std::uintptr_t>(p))); };
    auto text = [&key](const std::string& s) { key.push_back(static_cast<double>(std::hash<std::string>{}(s))); };
    add(rect.left), add(rect.top), add(rect.right), add(rect.bottom);
    add(view.ViewLeft()), add(view.ViewRight()), add(view.line), add(view.points), add(view.DataMode());
    add(view.legendVisible), add(view.LegendX()), add(view.LegendY()), add(view.cursorVisible), add(view.cursorTime);
    for (const TFont* f : {&g_GraphFont, &g_LegendFont}) {
        text(f->Name), add(f->Size), add(f->Bold), add(f->Italic), add(ColorValue(f->Color));
    }
    for (int role : {ColorFont, ColorBck, ColorGrid, ColorCurs, ColorDimmed})
        add(ColorValue(SchemeColor(role)));
    add(ColorValue(g_LegendTextColor)), add(ColorValue(g_LegendBckColor));
    add(g_PointSize), add(g_VertSize), add(g_HorSize), add(g_CursorWidth);
    add(g_PlotClipLimits.xMin), add(g_PlotClipLimits.xMax), add(g_PlotClipLimits.yMin), add(g_PlotClipLimits.yMax);
    add(view.doc->z0Re), add(view.doc->z0Im);
    const CTraces& traces = *view.traces;
    add(traces.Count());
    for (int k = 0; k < traces.Count(); ++k) {
        const CTrace* tr = traces.Get(k);
        ptr(tr), add(tr->top), add(tr->bot), add(ColorValue(tr->color)), add(tr->width), add(tr->quantity);
        add(tr->selected), text(tr->GetCaption());
    }
    return key;
}

} // namespace

SPathGeometry RunPathGeometry(const CTrace& trace, const TRect& rect, int margin, const SRunView& view)
{
    const int W = rect.right;
    const int H = rect.bottom;
    int Hp = rect.bottom - rect.top - 2 * margin;
    if (Hp < 0)
        Hp = 1;
    SPathGeometry g;
    g.width = W;
    g.height = H;
    const double left = view.ViewLeft();
    const double right = view.ViewRight();
    if (right != left) {
        g.sx = W / (right - left);
        g.ox = -left * g.sx;
    }
    if (trace.top != trace.bot) {
        g.sy = -Hp / (trace.top - trace.bot);
        g.oy = H * 0.5 - (trace.top + trace.bot) * g.sy * 0.5;
    }
    g.line = view.line;
    g.points = view.points;
    g.penWidth = std::clamp(trace.width, 1, kMaxTraceWidth);
    g.markerHalf = g_PointSize;
    g.quantity = trace.quantity;
    g.z0 = view.doc ? view.doc->Z0() : std::complex<double>();
    return g;
}

namespace {

// The traces' drawn extents from their paths, as fractions of the plot
// height. Without a plot height there is nothing to fit to: the extents
// stay invalid.
void SetRunExtents(SRunView& view, const std::vector<SRunPaths::SEntry>& entries)
{
    CTraces& traces = *view.traces;
    for (int k = 0; k < traces.Count(); ++k) {
        CTrace* tr = traces.Get(k);
        tr->yMin = 0;
        tr->yMax = 1;
        tr->rangeValid = false;
    }
    traces.drawnTop = 0;
    traces.drawnBottom = 1;
    traces.drawnValid = false;
    for (const SRunPaths::SEntry& e : entries) {
        const CRunTracePath& p = e.path;
        if (!p.rangeValid)
            continue;
        CTrace* tr = e.trace;
        if (!tr->rangeValid) {
            tr->yMin = p.yMin;
            tr->yMax = p.yMax;
            tr->rangeValid = true;
        } else {
            tr->yMin = std::min(tr->yMin, p.yMin);
            tr->yMax = std::max(tr->yMax, p.yMax);
        }
    }
    for (int k = 0; k < traces.Count(); ++k) {
        CTrace* tr = traces.Get(k);
        if (!tr->rangeValid)
            continue;
        if (view.plotHeight <= 0) {
            tr->rangeValid = false;
            continue;
        }
        tr->yMin = (tr->yMin - view.margin) / view.plotHeight;
        tr->yMax = (tr->yMax - view.margin) / view.plotHeight;
        if (!traces.drawnValid) {
            traces.drawnTop = tr->yMin;
            traces.drawnBottom = tr->yMax;
            traces.drawnValid = true;
        } else {
            traces.drawnTop = std::min(traces.drawnTop, tr->yMin);
            traces.drawnBottom = std::max(traces.drawnBottom, tr->yMax);
        }
    }
}

// The legend and the cursor, over everything else.
void DrawRunOverlays(TCanvas& canvas, const TRect& rect, SRunView& view)
{
    CTraces& traces = *view.traces;
    if (view.legendVisible) {
        // Without traces no legend is drawn, and none is left to catch the
        // mouse where an earlier one stood.
        if (traces.Count() == 0)
            view.legendRect = TRect{};
        DrawLegend(canvas, rect, &traces, view.LegendX(), view.LegendY(), &view.legendRect);
    }
    if (view.cursorVisible) {
        const double left = view.ViewLeft();
        const double span = view.ViewRight() - left;
        const double xf = span > 0 ? rect.right / span * (view.cursorTime - left) + 0.5 : 0.0;
        view.cursorX = ClipPixelX(xf);
        DrawCursorLine(canvas, rect, view.cursorX);
        FillCursorTable(view);
    }
}

// The drawn pixels (not 0) of the rows from..to - 1 (w pixels from x 0) of
// an image at s, transposed onto the columns from..to - 1 of one at d (row
// strides ss and ds pixels).
void CopyDrawnTransposed(const std::uint32_t* s, i64 ss, std::uint32_t* d, i64 ds, int w, int from, int to)
{
    constexpr int kTile = 32;
    for (int y0 = from; y0 < to; y0 += kTile) {
        const int y1 = std::min(to, y0 + kTile);
        for (int x0 = 0; x0 < w; x0 += kTile) {
            const int x1 = std::min(w, x0 + kTile);
            for (int y = y0; y < y1; ++y) {
                const std::uint32_t* row = s + y * ss;
                for (int x = x0; x < x1; ++x)
                    if (row[x] != 0)
                        d[x * ds + y] = row[x];
            }
        }
    }
}

// The record a trace's walk starts from: one before the last record at or
// before the left edge.
int FirstInView(const CData* data, const SRunView& view)
{
    return std::max(0, data->FindByTime(view.ViewLeft()) - 1);
}

// Whether the drawing of pair k is passed over: its path paints nothing.
// The last pair is drawn all the same, so that the canvas's pen ends as its
// drawing leaves it.
bool PassedOver(const std::vector<SRunPaths::SEntry>& entries, const std::vector<std::vector<SPathOp>>& tails,
                std::size_t k)
{
    return k + 1 < entries.size() && entries[k].path.PaintsNothing(tails[k]);
}

// Draws the walked paths (with their tails in paths.scratchTails) on a
// transposed plot and copies them onto the plot: a dense trace is mostly
// steep lines, which a row-major image takes one row, one cache line, per
// pixel, and a transposed one along its rows. The pixels are those of Draw.
// False, with nothing drawn, when that does not pay or cannot be had (a
// wide pen, a rectangle not at the image's origin).
bool DrawRunTracesTransposed(TCanvas& canvas, const TRect& rect, SRunPaths& paths)
{
    QImage& image = canvas.Image();
    const int w = std::min(rect.right, canvas.Width());
    const int h = std::min(rect.bottom, canvas.Height());
    const int way = RunDrawWays().transposed;
    if (way == 0 || rect.left != 0 || rect.top != 0 || w <= 0 || h <= 0 || image.format() != QImage::Format_RGB32)
        return false;
    i64 pixels = 0;
    for (std::size_t k = 0; k < paths.entries.size(); ++k) {
        const CRunTracePath& path = paths.entries[k].path;
        if (!path.Transposable())
            return false;
        pixels += path.VerticalPixels(paths.scratchTails[k]);
    }
    // Two copies of the plot against the rows the steep lines would touch.
    if (way < 0 && pixels < i64{w} * h)
        return false;
    if (!paths.transposed)
        paths.transposed = std::make_unique<TCanvas>(h, w);
    TCanvas& t = *paths.transposed;
    if (t.Width() != h || t.Height() != w)
        t.SetSize(h, w);
    if (!t.IsValid())
        return false;
    // The traces go onto an empty plot (no pixel is 0 but an undrawn one)
    // and only their pixels come back: they cover what lies under them.
    // Bands of the plot's columns are drawn apart, each clipped to its own,
    // and may be shared with helper threads; a band's canvas has an image of
    // its own over the same pixels, so that no QImage is shared.
    QImage& empty = t.Image();
    t.pen = TPen{clBlack, 1, TPenStyle::Solid, TPenMode::Copy};
    t.ClearClip();
    uchar* const bits = empty.bits();
    const i64 perRow = empty.bytesPerLine();
    auto* const plot = reinterpret_cast<std::uint32_t*>(image.bits());
    const i64 plotRow = image.bytesPerLine() / 4;
    const std::size_t bands = static_cast<std::size_t>(std::clamp(w / 64, 1, 8));
    std::vector<QImage> images;
    std::vector<std::unique_ptr<TCanvas>> band;
    images.reserve(bands); // the canvases point to them
    for (std::size_t b = 0; b < bands; ++b) {
        images.emplace_back(bits, h, w, static_cast<qsizetype>(perRow), QImage::Format_RGB32);
        band.push_back(std::make_unique<TCanvas>(images.back()));
        band.back()->pen = t.pen;
    }
    ForEachShared(bands, pixels, [&](std::size_t b) {
        const int from = static_cast<int>(i64{w} * static_cast<i64>(b) / static_cast<i64>(bands));
        const int to = static_cast<int>(i64{w} * static_cast<i64>(b + 1) / static_cast<i64>(bands));
        std::fill_n(bits + from * perRow, (to - from) * perRow, std::uint8_t{0});
        TCanvas& c = *band[b];
        c.SetClipRect(TRect{0, from, h, to});
        for (std::size_t k = 0; k < paths.entries.size(); ++k) {
            if (PassedOver(paths.entries, paths.scratchTails, k))
                continue;
            const SRunPaths::SEntry& e = paths.entries[k];
            c.pen.color = e.color;
            e.path.DrawTransposed(c, paths.scratchTails[k]);
        }
        CopyDrawnTransposed(reinterpret_cast<const std::uint32_t*>(bits), perRow / 4, plot, plotRow, h, from, to);
    });
    // The canvas as the direct drawing leaves it.
    const TPoint at = band[0]->PenPos();
    canvas.MoveTo(at.y, at.x);
    canvas.pen = band[0]->pen;
    t.MoveTo(at.x, at.y);
    t.pen = band[0]->pen;
    return true;
}

} // namespace

namespace {

bool SummaryOf(const SSeriesSummary* summary, const CData* data, const SPathGeometry& geometry)
{
    return summary && summary->Data() == data && summary->Quantity() == geometry.quantity &&
           summary->Z0() == geometry.z0;
}

// Where a paint finds the summaries of the series whose paths reduce their
// records. A paint that keeps its drawing in the store's owner (`own`)
// leaves in the store exactly the summaries of the pairs it draws, at their
// positions: those of the last paint that it draws again, found at their
// old position or by their series, and new ones; the others are dropped
// with this object. A paint for a window (`share`) takes new ones from
// those the windows share, any other makes them for itself. Any other paint must not change what a kept drawing
// points to: it brings the summaries it finds at their positions up to
// date, puts new ones only where a position has none, and makes the rest
// for itself.
class CRunSummaryStore {
public:
    CRunSummaryStore(SRunSummaries& store, std::size_t entries, bool own, bool share)
        : m_store(store), m_own(own), m_share(share)
    {
        if (m_own) {
            m_previous.swap(m_store);
            m_store.clear();
            m_store.resize(entries);
        } else if (m_store.size() < entries) {
            m_store.resize(entries);
        }
    }
    CRunSummaryStore(const CRunSummaryStore&) = delete;
    CRunSummaryStore& operator=(const CRunSummaryStore&) = delete;

    // The summary of the pair at position k, to be brought up to date by
    // Update before it is read.
    SSeriesSummary* Get(std::size_t k, const CData* data, const SPathGeometry& geometry)
    {
        const int quantity = geometry.quantity;
        std::shared_ptr<SSeriesSummary>& slot = m_store[k];
        SSeriesSummary* summary = nullptr;
        if (m_own) {
            if (k < m_previous.size() && SummaryOf(m_previous[k].get(), data, geometry))
                slot = std::move(m_previous[k]);
            else
                slot = TakePrevious(data, geometry);
            if (!slot)
                slot = New(data, geometry);
            summary = slot.get();
        } else if (!slot) {
            slot = New(data, geometry);
            summary = slot.get();
        } else if (SummaryOf(slot.get(), data, geometry)) {
            summary = slot.get();
        } else {
            m_local.push_back(New(data, geometry));
            summary = m_local.back().get();
        }
        m_updates.push_back(SSummaryUpdate{summary, data, quantity, geometry.z0});
        return summary;
    }
    // Brings the summaries given out up to date, all at once: the new
    // records of a window's long series are summed up on the helper threads.
    void Update()
    {
        UpdateSummaries(m_updates);
        m_updates.clear();
    }

private:
    std::shared_ptr<SSeriesSummary> New(const CData* data, const SPathGeometry& geometry) const
    {
        return m_share ? SharedRunSummary(data, geometry.quantity, geometry.z0) : std::make_shared<SSeriesSummary>();
    }
    // A summary of the last paint of the series, wherever it was drawn.
    std::shared_ptr<SSeriesSummary> TakePrevious(const CData* data, const SPathGeometry& geometry)
    {
        if (!m_indexed) {
            m_indexed = true;
            for (std::size_t k = 0; k < m_previous.size(); ++k)
                if (const SSeriesSummary* s = m_previous[k].get())
                    m_index.push_back(SIndex{s->Data(), s->Quantity(), k});
            std::sort(m_index.begin(), m_index.end());
        }
        const SIndex key{data, geometry.quantity, 0};
        for (auto it = std::lower_bound(m_index.begin(), m_index.end(), key);
             it != m_index.end() && it->data == data && it->quantity == geometry.quantity; ++it)
            if (SummaryOf(m_previous[it->at].get(), data, geometry))
                return std::move(m_previous[it->at]);
        return nullptr;
    }

    struct SIndex {
        const CData* data;
        int quantity;
        std::size_t at;
        bool operator<(const SIndex& o) const
        {
            return std::less<const CData*>()(data, o.data) || (data == o.data && (quantity < o.quantity ||
                                                                                  (quantity == o.quantity && at < o.at)));
        }
    };
    SRunSummaries& m_store;
    bool m_own;
    bool m_share;
    SRunSummaries m_previous; // own: the last paint's, dropped at the end
    SRunSummaries m_local;    // made for this paint only
    bool m_indexed = false;
    std::vector<SIndex> m_index; // m_previous by series, made when first needed
    std::vector<SSummaryUpdate> m_updates; // the summaries given out
};

} // namespace

void DrawRunPlot(TCanvas& canvas, const TRect& rect, SRunView& view, SRunPaths* keep, SRunSummaries* summaries)
{
    SRunPaths local;
    SRunPaths& paths = keep ? *keep : local;
    SRunSummaries& store = summaries ? *summaries : paths.summaries;
    paths.valid = false;
    if (!view.doc || !view.traces)
        return;
    DrawRunBackground(canvas, rect, view);

    // The entries are filled in place: a paint reuses the room of the last.
    // New ones are made as they are filled, each written once.
    std::size_t count = 0;
    ForEachRunEntry(view, [&count](int, const CTrace*, const CData*, TColor) { return ++count, true; });
    std::vector<SRunPaths::SEntry>& entries = paths.entries;
    if (entries.capacity() > 2 * count + 64)
        std::vector<SRunPaths::SEntry>().swap(entries);
    entries.reserve(count);
    // Every pair of a trace has its geometry.
    const CTraces& traces = *view.traces;
    std::vector<SPathGeometry> geometries;
    geometries.reserve(static_cast<std::size_t>(traces.Count()));
    for (int k = 0; k < traces.Count(); ++k)
        geometries.push_back(RunPathGeometry(*traces.Get(k), rect, view.margin, view));
    CRunSummaryStore summaryStore(store, count, keep && &store == &paths.summaries, keep || summaries);
    std::size_t n = 0;
    i64 inView = 0;
    ForEachRunEntry(view, [&](int t, CTrace* tr, const CData* data, TColor color) {
        if (n == count)
            return false;
        if (n == entries.size())
            entries.emplace_back();
        SRunPaths::SEntry& e = entries[n];
        e.trace = tr;
        e.color = color;
        const SPathGeometry& geometry = geometries[static_cast<std::size_t>(t)];
        const int first = FirstInView(data, view);
        const SSeriesSummary* summary =
            CRunTracePath::Reduces(data, first, geometry) ? summaryStore.Get(n, data, geometry) : nullptr;
        e.path.Begin(data, first, geometry, summary);
        inView += data->Count() - e.path.First();
        ++n;
        return true;
    });
    entries.resize(n);
    summaryStore.Update();
    std::vector<std::vector<SPathOp>>& tails = paths.scratchTails;
    tails.resize(entries.size());
    // The walks read the records and the summaries and write their own
    // paths only: they may share the work.
    ForEachShared(entries.size(), inView, [&](std::size_t k) {
        entries[k].path.Extend();
        entries[k].path.Tail(tails[k]);
    });
    if (!DrawRunTracesTransposed(canvas, rect, paths)) {
        ScopedClip clip(canvas, rect);
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if (PassedOver(entries, tails, k))
                continue;
            const SRunPaths::SEntry& e = entries[k];
            canvas.pen.color = e.color;
            e.path.Draw(canvas, INT_MIN, INT_MAX, tails[k]);
        }
    }
    SetRunExtents(view, entries);
    DrawRunOverlays(canvas, rect, view);
    paths.key = RunPaintKey(rect, view);
    paths.valid = true;
}

bool DrawRunPlotUpdate(TCanvas& canvas, const TRect& rect, SRunView& view, SRunPaths& kept, TRect* changed)
{
    if (changed)
        *changed = TRect{};
    if (!kept.valid || !view.doc || !view.traces)
        return false;
    kept.valid = false; // until the update is complete
    if (RunPaintKey(rect, view) != kept.key || !SameRunEntries(view, kept.entries))
        return false;

    // Walk the new records; the columns to draw again are those that the
    // old tails reached and that the new operations and tails reach.
    i64 lo = LLONG_MAX, hi = LLONG_MIN;
    auto widen = [&](const CRunTracePath& path, const SPathSize& from, const std::vector<SPathOp>& tail) {
        int a = 0, b = 0;
        if (path.Reach(from, tail, &a, &b))
            lo = std::min<i64>(lo, a), hi = std::max<i64>(hi, b);
    };
    std::vector<SPathOp>& tail = kept.scratchTail;
    std::vector<std::vector<SPathOp>>& tails = kept.scratchTails;
    tails.resize(kept.entries.size());
    SRunSummaries& summaries = kept.summaries;
    for (std::size_t k = 0; k < kept.entries.size(); ++k) {
        CRunTracePath& path = kept.entries[k].path;
        const CData* data = path.Data();
        const SPathGeometry geometry = path.Geometry();
        // The path's summary is the one at its position.
        SSeriesSummary* summary = nullptr;
        if (path.Summary() && k < summaries.size() && summaries[k].get() == path.Summary()) {
            summary = summaries[k].get();
            summary->Update(data, geometry.quantity, geometry.z0);
        }
        const int walked = path.Walked();
        const int first = FirstInView(data, view);
        path.Tail(tail);
        if (first != path.First()) {
            // New records at or before the left edge (a view ahead of the
            // records): the walk starts where a whole paint starts it, and
            // everything the old walk drew is drawn again.
            widen(path, SPathSize{}, tail);
            if (!summary && CRunTracePath::Reduces(data, first, geometry)) {
                // A path that now reduces its records gets a summary, as in
                // a whole paint, where no other one is kept.
                if (summaries.size() < kept.entries.size())
                    summaries.resize(kept.entries.size());
                if (!summaries[k])
                    summaries[k] = SharedRunSummary(data, geometry.quantity, geometry.z0);
                if (SummaryOf(summaries[k].get(), data, geometry) || !summaries[k]->Data()) {
                    summary = summaries[k].get();
                    summary->Update(data, geometry.quantity, geometry.z0);
                }
            }
            path.Begin(data, first, geometry, summary);
            path.Extend();
            path.Tail(tails[k]);
            widen(path, SPathSize{}, tails[k]);
            continue;
        }
        // The old tail, drawn from the old end of the path.
        int oldA = 0, oldB = 0;
        const bool oldTail = path.Reach(path.Size(), tail, &oldA, &oldB);
        const SPathSize size0 = path.Size();
        if (!path.Extend())
            return false;
        path.Tail(tails[k]);
        if (path.Walked() == walked)
            continue; // no new records: nothing of it changes
        if (oldTail)
            lo = std::min<i64>(lo, oldA), hi = std::max<i64>(hi, oldB);
        widen(path, size0, tails[k]);
    }
    kept.valid = true;
    SetRunExtents(view, kept.entries);
    if (view.cursorVisible)
        FillCursorTable(view);
    const TRect band{static_cast<int>(std::max<i64>(lo, rect.left)), rect.top,
                     static_cast<int>(std::min<i64>(hi + 1, rect.right)), rect.bottom};
    if (lo > hi || band.IsEmpty())
        return true;

    // The band again from the background up, under the same clip.
    ScopedClip clip(canvas, band);
    DrawRunBackground(canvas, rect, view);
    for (std::size_t k = 0; k < kept.entries.size(); ++k) {
        if (PassedOver(kept.entries, tails, k))
            continue;
        const SRunPaths::SEntry& e = kept.entries[k];
        canvas.pen.color = e.color;
        e.path.Draw(canvas, band.left, band.right - 1, tails[k]);
    }
    DrawRunOverlays(canvas, rect, view);
    if (changed)
        *changed = band;
    return true;
}
