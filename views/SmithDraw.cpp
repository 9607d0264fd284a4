#include "views/SmithDraw.h"

#include <QImage>

#include <algorithm>
#include <bit>
#include <functional>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <numbers>
#include <span>

#include "data/DataSets.h"
#include "data/DataStore.h"
#include "document/Doc.h"
#include "document/Preferences.h"
#include "document/Traces.h"
#include "foundation/Messages.h"
#include "views/PlotFrame.h"
#include "views/PlotUtils.h"
#include "views/SharedWork.h"
#include "views/SmithDrawLayers.h"
#include "views/SmithDrawPath.h"
#include "views/ViewFonts.h"

namespace {

using i64 = std::int64_t;
constexpr double kPi = std::numbers::pi;

int ToIntSaturated(i64 v)
{
    return static_cast<int>(
        std::clamp<i64>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Limits the canvas clip to r (within the caller's clip) for the life of
// the guard and puts the caller's clip back afterwards.
class ClipTo {
public:
    ClipTo(TCanvas& canvas, const TRect& r) : canvas_(canvas), had_(canvas.HasClip()), old_(canvas.ClipRect())
    {
        // Within the caller's clip, when there is one.
        if (had_)
            canvas_.SetClipRect(TRect{std::max(r.left, old_.left), std::max(r.top, old_.top),
                                      std::min(r.right, old_.right), std::min(r.bottom, old_.bottom)});
        else
            canvas_.SetClipRect(r);
    }
    ~ClipTo()
    {
        if (had_)
            canvas_.SetClipRect(old_);
        else
            canvas_.ClearClip();
    }
    ClipTo(const ClipTo&) = delete;
    ClipTo& operator=(const ClipTo&) = delete;

private:
    TCanvas& canvas_;
    bool had_;
    TRect old_;
};

// Single-pixel dots in one colour, skipped cheaply outside the clip; takes
// 64-bit coordinates so that mirrored points cannot overflow.
class DotPainter {
public:
    DotPainter(TCanvas& canvas, TColor color) : canvas_(canvas), clip_(canvas.ClipRect()), color_(color) {}
    void operator()(i64 x, i64 y)
    {
        if (x < clip_.left || x >= clip_.right || y < clip_.top || y >= clip_.bottom)
            return;
        canvas_.SetPixel(static_cast<int>(x), static_cast<int>(y), color_);
    }
    const TRect& Clip() const { return clip_; }

private:
    TCanvas& canvas_;
    TRect clip_;
    TColor color_;
};

double UsableLegendPos(double v, double def)
{
    if (!std::isfinite(v))
        return def;
    return std::clamp(v, -1e6, 1e6);
}

// Dots every `stride` pixels along one axis, from `from` while below `to`,
// only where the clip [lo, hi) can show them: the same dots as a walk from
// `from`, at a cost that follows what is visible.
template <class F>
void DotRow(i64 from, i64 to, i64 lo, i64 hi, int stride, F&& dot)
{
    i64 p = from;
    if (p < lo)
        p += (lo - p + stride - 1) / stride * stride;
    for (; p < to && p < hi; p += stride)
        dot(p);
}

} // namespace

// ---------------------------------------------------------------------------
// Sound values and the pixel mapping
// ---------------------------------------------------------------------------

double SmithUsableScale(double scale)
{
    if (!(scale > 0))  // zero, negative, NaN
        return 1;
    return std::clamp(scale, kSmithMinScale, kSmithMaxScale);
}

double SmithUsableCentre(double v)
{
    if (std::isnan(v))
        return 0;
    return std::clamp(v, -kSmithMaxCentre, kSmithMaxCentre);
}

TRect SmithChartSquare(const TRect& r, double x, double y, double scale)
{
    const double s = SmithUsableScale(scale);
    const double xc = SmithUsableCentre(x);
    const double yc = SmithUsableCentre(y);
    const i64 side = std::max<i64>(0, std::min(i64{r.right} - r.left, i64{r.bottom} - r.top));
    const i64 d = std::clamp<i64>(static_cast<i64>(std::trunc(static_cast<double>(side) / s * 0.9)), 0,
                                  std::numeric_limits<int>::max() / 4);
    const i64 cx = (i64{r.left} + r.right) / 2;
    const i64 cy = (i64{r.top} + r.bottom) / 2;
    const double dd = static_cast<double>(d);
    const int left = SaturatingToInt(static_cast<double>(cx) - dd * (1 + xc) * 0.5);
    const int top = SaturatingToInt(static_cast<double>(cy) - dd * (1 + yc) * 0.5);
    return TRect{left, top, ToIntSaturated(left + d), ToIntSaturated(top + d)};
}

TPoint SmithGammaToPixel(const TRect& chart, double re, double im)
{
    const double w = static_cast<double>(i64{chart.right} - chart.left);
    const double h = static_cast<double>(i64{chart.bottom} - chart.top);
    return TPoint{SaturatingToInt(w * (re + 1) * 0.5 + chart.left), SaturatingToInt(chart.bottom - h * (im + 1) * 0.5)};
}

bool SmithPixelToGamma(const TRect& chart, double px, double py, double* re, double* im)
{
    const double w = static_cast<double>(i64{chart.right} - chart.left);
    const double h = static_cast<double>(i64{chart.bottom} - chart.top);
    if (!(w > 0) || !(h > 0))
        return false;
    *re = (px - chart.left) / (w * 0.5) - 1;
    *im = -((py - chart.top) / (h * 0.5) - 1);
    return true;
}

// ---------------------------------------------------------------------------
// The grid table
// ---------------------------------------------------------------------------

SSmithGridArc g_SmithGridTable[] = {
    {1, 0.2, 2, 0.2, 0, 0, 0, 0, 0, 0},
    {1, 0.5, 5, 0.5, 0, 0, 0, 0, 0, 0},
    {1, 1, 5, 1, 0, 0, 0, 0, 0, 0},
    {1, 2, 40, 2, 0, 0, 0, 0, 0, 0},
    {1, 5, 80, 5, 0, 0, 0, 0, 0, 0},
    {2, 0, 0.2, 2, 0.2, 0, 0, 0, 0, 0},
    {2, 0, 0.5, 5, 0.5, 0, 0, 0, 0, 0},
    {2, 0, 1, 5, 1, 0, 0, 0, 0, 0},
    {2, 0, 2, 40, 2, 0, 0, 0, 0, 0},
    {2, 0, 5, 80, 5, 0, 0, 0, 0, 0},
    {3, 0.2, 90, 0.2, 0, 0, 0, 0, 0, 0},
    {3, 0.5, 90, 0.5, 0, 0, 0, 0, 0, 0},
    {4, 0.1, 30, 0, 0, 0, 0, 0, 0, 0},
    {4, 0.5, 60, 0, 0, 0, 0, 0, 0, 0},
    {4, 1, 80, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

void InitSmithGridTable()
{
    for (SSmithGridArc* row = g_SmithGridTable; row->kind != 0; ++row) {
        const double p1 = row->p1, p2 = row->p2, p3 = row->p3, p4 = row->p4;
        switch (row->kind) {
        case 1: // resistance circle r = p1, from reactance +-p2 round to the left edge
            row->radius = 1 / (1 + p1);
            row->cx = 1 - row->radius;
            row->cy = 0;
            row->start = std::asin(2 * p2 / ((p1 + 1) * (p1 + 1) + p2 * p2) / row->radius);
            row->end = kPi;
            break;
        case 2: // reactance arc x = p2 from resistance p1 to p3
            row->radius = 1 / p2;
            row->cx = 1;
            row->cy = row->radius;
            row->start = std::asin(1 - 2 * p2 / ((p1 + 1) * (p1 + 1) + p2 * p2) / row->radius) + kPi;
            row->end = std::asin(1 - 2 * p4 / ((p3 + 1) * (p3 + 1) + p4 * p4) / row->radius) + kPi;
            break;
        case 3: { // |z| = p1 circle
            const double g = (1 - p1) / (1 + p1);
            row->radius = (1 / g - g) * 0.5;
            row->cx = -row->radius - g;
            row->cy = 0;
            row->start = -std::asin(1 / (row->radius + g));
            row->end = -row->start;
            break;
        }
        case 4: // phase p2 degrees, trimmed by p1 degrees at both ends
            row->radius = 1 / std::sin(p2 * kPi / 180);
            row->cx = 0;
            row->cy = -std::sqrt(row->radius * row->radius - 1);
            row->start = (90 - p2 + p1) * kPi / 180;
            row->end = (90 + p2 - p1) * kPi / 180;
            break;
        default:
            break;
        }
    }
}

namespace {
const bool g_smithGridReady = (InitSmithGridTable(), true);
} // namespace

// ---------------------------------------------------------------------------
// Drawing
// ---------------------------------------------------------------------------

void DrawSmithGrid(TCanvas& canvas, const TRect& r, const SSmithState& state)
{
    (void)g_smithGridReady;
    ClipTo clip(canvas, r);
    const TRect& chart = state.chart;
    const i64 d = i64{chart.right} - chart.left;
    if (d <= 0 || i64{chart.bottom} - chart.top <= 0)
        return;

    // The unit circle, from G = 1 all the way round.
    const TPoint one = SmithGammaToPixel(chart, 1, 0);
    canvas.Arc(chart.left, chart.top, chart.right, chart.bottom, one.x, one.y, one.x, one.y);

    DotPainter dot(canvas, canvas.pen.color);
    const TRect& c = dot.Clip();
    const TPoint centre = SmithGammaToPixel(chart, 0, 0);
    const i64 cx = centre.x;
    const i64 cy = centre.y;

    // The real axis.
    DotRow(chart.left, chart.right, c.left, c.right, 8, [&](i64 px) { dot(px, cy); });

    const double dd = static_cast<double>(d);
    auto walkArc = [&](const SSmithGridArc& row, auto&& plot) {
        const double step = 12 / row.radius / dd;
        if (!(step > 0) || !std::isfinite(row.start) || !std::isfinite(row.end))
            return;
        for (double a = row.start; a < row.end; a += step)
            plot(std::cos(a) * row.radius + row.cx, std::sin(a) * row.radius + row.cy);
    };
    auto imaginaryAxis = [&] {
        DotRow(chart.top, chart.bottom, c.top, c.bottom, 8, [&](i64 py) { dot(cx, py); });
    };
    // A dot and its mirrors: in x (2 cx - px, py), in y (px, 2 cy - py).
    auto dotMirrored = [&](double re, double im, bool mirrorX, bool mirrorY) {
        const TPoint p = SmithGammaToPixel(chart, re, im);
        dot(p.x, p.y);
        if (mirrorX)
            dot(2 * cx - p.x, p.y);
        if (mirrorY)
            dot(p.x, 2 * cy - p.y);
        if (mirrorX && mirrorY)
            dot(2 * cx - p.x, 2 * cy - p.y);
    };

    switch (state.grid) {
    case 0:
    case 1: {
        const bool admittance = state.grid == 1;
        for (const SSmithGridArc* row = g_SmithGridTable; row->kind != 0; ++row) {
            if (row->kind != 1 && row->kind != 2)
                continue;
            walkArc(*row, [&](double re, double im) { dotMirrored(admittance ? -re : re, im, false, true); });
        }
        break;
    }
    case 2:
        imaginaryAxis();
        for (const SSmithGridArc* row = g_SmithGridTable; row->kind != 0; ++row) {
            if (row->kind == 3)
                walkArc(*row, [&](double re, double im) { dotMirrored(re, im, true, false); });
            else if (row->kind == 4)
                walkArc(*row, [&](double re, double im) { dotMirrored(re, im, false, true); });
        }
        break;
    case 3:
        imaginaryAxis();
        for (int k = 1; k <= 3; ++k) {
            const double angle = k * kPi / 8;
            const double ca = std::cos(angle), sa = std::sin(angle);
            for (double rho = 0.25; rho < 1; rho += 16 / dd)
                dotMirrored(rho * ca, rho * sa, true, true);
        }
        for (double rho : {0.25, 0.5, 0.75}) {
            const double step = 16 / rho / dd;
            for (double a = 0; a <= kPi / 2; a += step)
                dotMirrored(rho * std::cos(a), rho * std::sin(a), true, true);
        }
        break;
    default:
        break;
    }
}

namespace {

// The traces over the data sets, in drawing order, as f(trace, series,
// dimmed, colour): the dimmed pass (data mode 1), then the shown data sets
// from the last to the first, each with its traces from the last to the
// first.
template <class F>
void ForEachSmithEntry(const SSmithState& state, const CDoc& doc, const CTraces& traces, F&& f)
{
    if (!doc.dataSets)
        return;
    const CDataSets& sets = *doc.dataSets;
    if (state.dataMode == 1) {
        const TColor dimmed = SchemeColor(ColorDimmed);
        for (int s = sets.Count() - 1; s >= 0; --s) {
            const CDataSet* set = sets.Get(s);
            if (!set || set->selected)
                continue;
            for (int t = 0; t < traces.Count(); ++t) {
                const CTrace* trace = traces.Get(t);
                if (const CData* series = trace ? set->FindByFreq(trace->freq.get()) : nullptr)
                    f(trace, series, true, dimmed);
            }
        }
    }
    for (int s = sets.Count() - 1; s >= 0; --s) {
        const CDataSet* set = sets.Get(s);
        if (!set || (state.dataMode != 2 && !set->selected))
            continue;
        for (int t = traces.Count() - 1; t >= 0; --t) {
            const CTrace* trace = traces.Get(t);
            if (const CData* series = trace ? set->FindByFreq(trace->freq.get()) : nullptr)
                f(trace, series, false, trace->color);
        }
    }
}

void ListSmithEntries(const SSmithState& state, const CDoc& doc, const CTraces& traces,
                      std::vector<SSmithPaintCache::SEntry>& out)
{
    out.clear();
    ForEachSmithEntry(state, doc, traces, [&](const CTrace* trace, const CData* series, bool dimmed, TColor color) {
        out.push_back(SSmithPaintCache::SEntry{trace, series, dimmed, color, {}});
    });
}

// Whether the traces over the data sets are still those of `entries`.
bool SameSmithEntries(const SSmithState& state, const CDoc& doc, const CTraces& traces,
                      const std::vector<SSmithPaintCache::SEntry>& entries)
{
    std::size_t k = 0;
    bool same = true;
    ForEachSmithEntry(state, doc, traces, [&](const CTrace* trace, const CData* series, bool dimmed, TColor color) {
        if (same && k < entries.size()) {
            const SSmithPaintCache::SEntry& e = entries[k];
            same = e.trace == trace && e.series == series && e.dimmed == dimmed && e.color == color;
        }
        ++k;
    });
    return same && k == entries.size();
}

// Everything besides the records and the entries that the picture depends
// on, bit for bit (a view read as NaN from a file is the same view at the
// next paint), into `key`.
void SmithPaintKey(const TRect& r, const SSmithState& state, const CDoc& doc, const CTraces& traces,
                   std::vector<std::uint64_t>& key)
{
    key.clear();
    auto add = [&key](double v) { key.push_back(std::bit_cast<std::uint64_t>(v)); };
    auto ptr = [&key](const void* p) { key.push_back(reinterpret_cast<std::uintptr_t>(p)); };
    auto text = [&key](const std::string& s) { key.push_back(std::hash<std::string>{}(s)); };
    add(r.left), add(r.top), add(r.right), add(r.bottom);
    add(state.x), add(state.y), add(state.scale), add(state.grid), add(state.line), add(state.points);
    add(state.dataMode), add(state.gradient), add(state.legendVisible), add(state.legendX), add(state.legendY);
    for (const TFont* f : {&g_GraphFont, &g_LegendFont}) {
        text(f->Name), add(f->Size), add(f->Bold), add(f->Italic), add(ColorValue(f->Color));
    }
    for (int role : {ColorFont, ColorBck, ColorGrid, ColorDimmed})
        add(ColorValue(SchemeColor(role)));
    add(ActiveColorScheme()), add(ColorValue(g_LegendTextColor)), add(ColorValue(g_LegendBckColor));
    add(g_PointSize), add(doc.z0Re), add(doc.z0Im);
    add(traces.Count());
    for (int k = 0; k < traces.Count(); ++k) {
        const CTrace* tr = traces.Get(k);
        // The legend's caption (a label from a file may be megabytes).
        ptr(tr), add(ColorValue(tr->color)), add(tr->width);
        text(CaptionText(tr->label.empty() ? tr->name : tr->label));
    }
}

} // namespace
namespace {

using namespace smithdraw;

TRect Intersection(const TRect& a, const TRect& b)
{
    return TRect{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
}

TRect Bounds(const TRect& a, const TRect& b)
{
    return TRect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom)};
}

// The tails (held points) of every entry over `areas` of the canvas (each
// within the image), each under the settled drawing of the entries after
// it, as a whole paint draws them.
void ComposeTails(TCanvas& canvas, std::span<const TRect> areas, SSmithPaintCache& cache,
                  std::vector<SSmithOp>& tail)
{
    if (areas.empty())
        return;
    TRect all = areas.front();
    for (const TRect& area : areas)
        all = Bounds(all, area);
    TCanvas scratch(cache.scratch);
    const SPixels layers(cache.layers), drawn(cache.scratch), out(canvas.Image());
    for (std::size_t k = 0; k < cache.entries.size(); ++k) {
        const SSmithPaintCache::SEntry& e = cache.entries[k];
        e.path.Tail(tail);
        TRect reach;
        if (tail.empty() || !e.path.Reach(tail, &reach))
            continue;
        const TRect box = Intersection(reach, all);
        if (box.IsEmpty())
            continue;
        // Drawn once into the scratch image, taken where an area lies, and
        // wiped.
        scratch.SetClipRect(box);
        CSmithOpPainter painter(scratch, e.path.Width(), e.path.MarkHalf(), LayerColor(k));
        if (e.path.PenDown())
            painter.MoveTo(e.path.LastDrawn());
        painter.Paint(tail);
        const std::uint32_t id = static_cast<std::uint32_t>(k + 1);
        const std::uint32_t pixel = CanvasPixel(e.color);
        for (const TRect& area : areas) {
            const TRect part = Intersection(box, area);
            for (int y = part.top; y < part.bottom; ++y) {
                const std::uint32_t* d = drawn.Row(y);
                const std::uint32_t* l = layers.Row(y);
                std::uint32_t* o = out.Row(y);
                for (int x = part.left; x < part.right; ++x)
                    if (d[x] != 0 && (l[x] & kLayerMask) <= id)
                        o[x] = pixel;
            }
        }
        for (int y = box.top; y < box.bottom; ++y)
            std::fill(drawn.Row(y) + box.left, drawn.Row(y) + box.right, 0u);
    }
}

// The graph font at a pixel height of twice its point size.
void SetGraphFont(TCanvas& canvas)
{
    canvas.font = ToCanvasFont(g_GraphFont);
    canvas.font.height = 2 * std::clamp(g_GraphFont.Size, 1, 500);
    canvas.font.color = SchemeColor(ColorFont);
}

void DrawSmithLegend(TCanvas& canvas, const TRect& r, SSmithState& state, const CTraces* traces)
{
    DrawLegend(canvas, r, traces, UsableLegendPos(state.legendX, 0.95), UsableLegendPos(state.legendY, 0.05),
               &state.legendRect);
}

// The pixel value of each layer, 0 for none, into `colors`.
void LayerPixels(const SSmithPaintCache& cache, std::vector<std::uint32_t>& colors)
{
    colors.assign(cache.entries.size() + 1, 0);
    for (std::size_t k = 0; k < cache.entries.size(); ++k)
        colors[k + 1] = CanvasPixel(cache.entries[k].color);
}

// `areas` of the picture (each within the image) made again from the
// layers: the picture under the traces, every entry's settled drawing and
// the tails; the legend is the caller's.
void Recompose(TCanvas& canvas, std::span<const TRect> areas, SSmithPaintCache& cache,
               const std::vector<std::uint32_t>& colors, std::vector<SSmithOp>& tail)
{
    const SPixels base(cache.base), layers(cache.layers), out(canvas.Image());
    for (const TRect& area : areas) {
        // In bands of rows, which a large area shares with the helpers.
        const int rows = area.Height();
        const std::size_t bands = static_cast<std::size_t>(std::clamp(rows / 16, 1, 64));
        ForEachShared(bands, std::int64_t{area.Width()} * rows, [&](std::size_t n) {
            const int from = area.top + static_cast<int>(std::int64_t{rows} * static_cast<std::int64_t>(n) /
                                                         static_cast<std::int64_t>(bands));
            const int to = area.top + static_cast<int>(std::int64_t{rows} * static_cast<std::int64_t>(n + 1) /
                                                       static_cast<std::int64_t>(bands));
            for (int y = from; y < to; ++y) {
                const std::uint32_t* b = base.Row(y);
                const std::uint32_t* l = layers.Row(y);
                std::uint32_t* o = out.Row(y);
                for (int x = area.left; x < area.right; ++x) {
                    const std::uint32_t id = l[x] & kLayerMask;
                    o[x] = id ? colors[id] : b[x];
                }
            }
        });
    }
    ComposeTails(canvas, areas, cache, tail);
}

// Rectangles that overlap so much that their bounds are no larger than
// both together become one, so that those pixels are not made again twice.
// The pairs are compared only for a list of common length (an update after
// a long pause may bring thousands, spread over the chart).
void MergeAreas(std::vector<TRect>& areas)
{
    if (areas.size() > 512)
        return;
    auto joinable = [](const TRect& a, const TRect& b) {
        const TRect u = Bounds(a, b);
        const i64 joined = i64{u.Width()} * u.Height();
        const i64 apart = i64{a.Width()} * a.Height() + i64{b.Width()} * b.Height();
        return joined <= apart;
    };
    for (std::size_t i = 0; i < areas.size(); ++i) {
        // Whatever joins areas[i] is taken into it, and the others are
        // looked at again with the larger rectangle.
        for (std::size_t j = i + 1; j < areas.size();) {
            if (joinable(areas[i], areas[j])) {
                areas[i] = Bounds(areas[i], areas[j]);
                areas[j] = areas.back();
                areas.pop_back();
                j = i + 1;
            } else {
                ++j;
            }
        }
    }
}

} // namespace

void DrawSmithChart(TCanvas& canvas, const TRect& r, SSmithState& state, const CDoc* doc, const CTraces* traces,
                    SSmithPaintCache* cache)
{
    // The summaries of the series drawn now, shared with the other caches
    // that draw them; only they are kept (each where it was: the walks
    // point at them).
    std::vector<const CData*> used;
    auto summaryOf = [&](const CData& series) -> const SSmithSeriesSummary* {
        if (!cache)
            return nullptr;
        std::shared_ptr<SSmithSeriesSummary>& summary = cache->summaries[&series];
        if (std::find(used.begin(), used.end(), &series) == used.end()) {
            used.push_back(&series);
            if (!summary)
                summary = SharedSummary(series);
            summary->Update(series, *doc);
        }
        return summary.get();
    };
    if (cache) {
        cache->valid = false;
        cache->layered = false;
        cache->changed.clear();
    }
    // 1. The graph font at a pixel height of twice its point size; the text
    // margin follows from it.
    const int points = std::clamp(g_GraphFont.Size, 1, 500);
    SetGraphFont(canvas);
    const int margin = 2 * points + 2;
    state.plotHeight = std::max(0, ToIntSaturated(i64{r.bottom} - 2 * margin));

    // 2. Background.
    canvas.brush = TBrush{SchemeColor(ColorBck), TBrushStyle::Solid};
    canvas.bkMode = TBkMode::Transparent;
    canvas.FillRect(r);
    canvas.pen = TPen{SchemeColor(ColorGrid), 1, TPenStyle::Solid, TPenMode::Copy};

    // 3. The colour bar of the gradient (never in black and white).
    if (state.gradient && ActiveColorScheme() != 2) {
        const TColor grid = canvas.pen.color;
        canvas.pen.color = clWhite;
        DrawRectOutline(canvas, 8, 8, 161, 26);
        canvas.pen.color = clBlack;
        DrawRectOutline(canvas, 9, 9, 160, 25);
        for (int i = 0; i < 150; ++i) {
            canvas.pen.color = RainbowColor(i, 150);
            canvas.MoveTo(10 + i, 10);
            canvas.LineTo(10 + i, 25);
        }
        canvas.pen.color = grid;
    }

    // 4, 5. Chart square and grid.
    state.chart = SmithChartSquare(r, state.x, state.y, state.scale);
    canvas.pen = TPen{SchemeColor(ColorGrid), 1, TPenStyle::Solid, TPenMode::Copy};
    DrawSmithGrid(canvas, r, state);

    // 6. Extents of what this paint draws.
    state.gxMax = state.gyMax = -1e99;
    state.gxMin = state.gyMin = 1e99;

    std::vector<SSmithPaintCache::SEntry> local;
    std::vector<SSmithPaintCache::SEntry>& entries = cache ? cache->entries : local;
    entries.clear();
    std::vector<SSmithOp> ops;
    if (doc && doc->dataSets && traces) {
        // 7, 8. The dimmed pass under the shown data sets; the first data
        // set and the first trace end on top.
        ListSmithEntries(state, *doc, *traces, entries);
        for (SSmithPaintCache::SEntry& e : entries)
            e.path.Begin(e.series, e.trace->width, state, e.dimmed, summaryOf(*e.series));
        // Without the colour ramp every trace has one colour: the traces
        // are drawn as layers (which trace is on top where), from which the
        // picture is made, and a later paint can add to them.
        const bool layered = cache && !state.gradient && r == canvas.ClientRect() && entries.size() < kMaxLayers &&
                             canvas.IsValid();
        ClipTo clip(canvas, r);
        if (layered && MakeLayers(canvas, *cache)) {
            PaintLayers(r, state, *doc, *cache, ops);
            LayerPixels(*cache, cache->colors);
            const TRect whole = canvas.ClientRect();
            Recompose(canvas, std::span(&whole, 1), *cache, cache->colors, ops);
        } else {
            for (SSmithPaintCache::SEntry& e : entries) {
                CSmithOpPainter painter(canvas, e.path.Width(), e.path.MarkHalf(), e.color);
                const bool ramp = state.gradient && !e.dimmed;
                if (ramp)
                    painter.SetRamp(e.series->Count());
                WalkAndPaint(e, state, *doc, painter, ops);
                e.path.Tail(ops);
                painter.Paint(ops);
            }
        }
    }
    if (cache && !cache->layered)
        FreeLayers(*cache);
    if (cache)
        DropSummaries(
            *cache,
            [](const CData* series, const void* context) {
                const auto& drawn = *static_cast<const std::vector<const CData*>*>(context);
                return std::find(drawn.begin(), drawn.end(), series) == drawn.end();
            },
            &used);

    // 9. Legend.
    if (state.legendVisible && traces) {
        DrawSmithLegend(canvas, r, state, traces);
        if (cache) {
            // The box, its frame and captions that may reach below it.
            const TRect& box = state.legendRect;
            const int text = canvas.TextHeight();
            cache->legendReach = TRect{SaturateInt64(i64{box.left} - 4), SaturateInt64(i64{box.top} - 4),
                                       SaturateInt64(i64{box.right} + 4), SaturateInt64(i64{box.bottom} + 4 + text)};
        }
    }
    if (cache) {
        cache->legendRect = state.legendRect;
        if (doc && traces) {
            SmithPaintKey(r, state, *doc, *traces, cache->key);
            cache->valid = true;
        }
    }
}

bool DrawSmithChartUpdate(TCanvas& canvas, const TRect& r, SSmithState& state, const CDoc* doc,
                          const CTraces* traces, SSmithPaintCache& cache)
{
    cache.changed.clear();
    if (!cache.valid || !doc || !traces || !SameSmithEntries(state, *doc, *traces, cache.entries))
        return false;
    SmithPaintKey(r, state, *doc, *traces, cache.keyNow);
    if (cache.keyNow != cache.key)
        return false;
    // The series still hold what was drawn, and which have grown.
    std::vector<SSmithOp>& ops = cache.ops;
    bool grown = false;
    for (SSmithPaintCache::SEntry& e : cache.entries) {
        if (!e.path.Extend(state, *doc, ops, e.path.Walked()))
            return cache.valid = false;
        grown = grown || e.path.Behind();
    }
    state.legendRect = cache.legendRect;
    if (!grown)
        return true; // the picture is the one a whole paint gives
    // The colour ramp runs over the whole series: it changes with every
    // record.
    if (!cache.layered || canvas.Width() != cache.layers.width() || canvas.Height() != cache.layers.height())
        return cache.valid = false;
    cache.valid = false; // until the update is complete

    // The new records go into the layers; what to make again is where
    // they, the old and the new held points lie.
    std::vector<TRect>& dirty = cache.changed;
    TCanvas scratch(cache.scratch);
    scratch.SetClipRect(r);
    const SPixels drawn(cache.scratch), layers(cache.layers);
    std::vector<TRect>& boxes = cache.boxes;
    for (std::size_t k = 0; k < cache.entries.size(); ++k) {
        SSmithPaintCache::SEntry& e = cache.entries[k];
        if (!e.path.Behind())
            continue;
        if (auto it = cache.summaries.find(e.series); it != cache.summaries.end())
            it->second->Update(*e.series, *doc);
        TRect box;
        e.path.Tail(ops);
        if (e.path.Reach(ops, &box))
            dirty.push_back(box);
        boxes.clear();
        CSmithOpPainter painter(scratch, e.path.Width(), e.path.MarkHalf(), LayerColor(k));
        painter.SetBoxes(&boxes);
        if (!WalkAndPaint(e, state, *doc, painter, ops))
            return false;
        const std::uint32_t id = static_cast<std::uint32_t>(k + 1);
        for (const TRect& b : boxes) {
            for (int y = b.top; y < b.bottom; ++y) {
                std::uint32_t* d = drawn.Row(y);
                std::uint32_t* l = layers.Row(y);
                for (int x = b.left; x < b.right; ++x) {
                    if (d[x] == 0)
                        continue;
                    d[x] = 0;
                    if ((l[x] & kLayerMask) < id)
                        l[x] = id;
                }
            }
            dirty.push_back(b);
        }
        e.path.Tail(ops);
        if (e.path.Reach(ops, &box))
            dirty.push_back(box);
    }

    // Those rectangles, within the paint area and joined where they meet.
    std::size_t kept = 0;
    for (const TRect& d : dirty) {
        const TRect area = Intersection(d, r);
        if (!area.IsEmpty())
            dirty[kept++] = area;
    }
    dirty.resize(kept);
    MergeAreas(dirty);
    // The part of the legend's reach that they touch is made again whole,
    // so that the legend is drawn once, over the picture a whole paint has
    // under it.
    TRect legend{};
    if (state.legendVisible) {
        for (const TRect& d : dirty) {
            const TRect part = Intersection(d, cache.legendReach);
            if (!part.IsEmpty())
                legend = legend.IsEmpty() ? part : Bounds(legend, part);
        }
        if (!legend.IsEmpty())
            dirty.push_back(legend);
    }
    // Made again from the layers, in the order of a whole paint.
    LayerPixels(cache, cache.colors);
    Recompose(canvas, dirty, cache, cache.colors, ops);
    if (!legend.IsEmpty()) {
        ClipTo clip(canvas, legend);
        DrawSmithLegend(canvas, r, state, traces);
    }
    cache.valid = true;
    return true;
}

SSmithPaintCache::~SSmithPaintCache()
{
    DropSummaries(*this, [](const CData*, const void*) { return true; }, nullptr);
}

std::size_t SSmithPaintCache::PictureBytes() const
{
    std::size_t bytes = markStamps.capacity() * sizeof(std::uint16_t);
    for (const QImage* image : {&base, &layers, &scratch})
        bytes += static_cast<std::size_t>(std::max<qsizetype>(0, image->sizeInBytes()));
    return bytes;
}

void SSmithPaintCache::GiveBackPicture()
{
    valid = false;
    GiveBackLayers();
}

void SSmithPaintCache::GiveBackLayers()
{
    FreeLayers(*this);
    changed.clear();
}

void FrameSmithImage(QImage& image)
{
    TCanvas canvas(image);
    if (!canvas.IsValid())
        return;
    canvas.pen = TPen{clBlack, 1, TPenStyle::Solid, TPenMode::Copy};
    DrawRectOutline(canvas, 0, 0, canvas.Width() - 1, canvas.Height() - 1);
}

void RenderSmithImage(QImage& image, int width, int height, SSmithState& state, const CDoc* doc,
                      const CTraces* traces)
{
    TCanvas canvas(image);
    canvas.SetSize(std::max(0, width), std::max(0, height));
    if (!canvas.IsValid())
        return;
    try {
        DrawSmithChart(canvas, canvas.ClientRect(), state, doc, traces);
    } catch (...) {
        // What was drawn before the failure stays.
    }
    FrameSmithImage(image);
}
