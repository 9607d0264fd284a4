#include "views/SmithDraw.h"

#include <QImage>

#include <algorithm>
#include <climits>
#include <functional>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "data/DataSets.h"
#include "data/DataStore.h"
#include "document/Doc.h"
#include "document/Preferences.h"
#include "document/Traces.h"
#include "views/PlotUtils.h"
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

// G of a record: false when its current is below 1e-12 (or NaN), or G is
// undefined or not finite.
inline bool RecordGamma(const SDataRec& rec, const CDoc& doc, double* gRe, double* gIm)
{
    if (!(std::fabs(rec.i) >= 1e-12))
        return false;
    const double m = rec.v / rec.i;
    const double a = rec.phase * kPi / 180;
    const double zRe = m * std::cos(a);
    const double zIm = m * std::sin(a);
    return doc.ImpedanceToGamma(zRe, zIm, gRe, gIm) && std::isfinite(*gRe) && std::isfinite(*gIm);
}

} // namespace

void SSmithSeriesSummary::Update(const CData& series, const CDoc& doc)
{
    const int count = series.Count();
    bool same = &series == m_data && doc.z0Re == m_z0Re && doc.z0Im == m_z0Im;
    if (same && !runs.empty()) {
        const int last = static_cast<int>(runs.size()) * kSmithRun - 1;
        const SDataRec* first = series.GetRecord(0);
        const SDataRec* lastRec = series.GetRecord(last);
        same = count > last && first == m_firstRec && first->t == m_firstT && lastRec == m_lastRec &&
               lastRec->t == m_lastT;
    }
    if (!same) {
        runs.clear();
        m_data = &series;
        m_z0Re = doc.z0Re;
        m_z0Im = doc.z0Im;
        const SDataRec* first = series.GetRecord(0);
        m_firstRec = first;
        m_firstT = first ? first->t : 0;
    }
    const int complete = count / kSmithRun;
    if (static_cast<int>(runs.size()) >= complete)
        return;
    for (int n = static_cast<int>(runs.size()); n < complete; ++n) {
        const int k0 = n * kSmithRun;
        // A run never crosses a block: kDataBlockSize is a multiple of it.
        const SDataRec* recs = series.GetBlockRecords(k0 >> kDataBlockShift);
        if (!recs)
            break;
        recs += k0 & kDataBlockMask;
        SRun run;
        run.allValid = true;
        for (int i = 0; i < kSmithRun && run.allValid; ++i) {
            double gRe = 0, gIm = 0;
            if (!RecordGamma(recs[i], doc, &gRe, &gIm)) {
                run.allValid = false;
                break;
            }
            if (i == 0) {
                run.reMin = run.reMax = gRe;
                run.imMin = run.imMax = gIm;
            } else {
                run.reMin = std::min(run.reMin, gRe);
                run.reMax = std::max(run.reMax, gRe);
                run.imMin = std::min(run.imMin, gIm);
                run.imMax = std::max(run.imMax, gIm);
            }
            run.reLast = gRe;
            run.imLast = gIm;
        }
        runs.push_back(run);
    }
    if (!runs.empty()) {
        const SDataRec* lastRec = series.GetRecord(static_cast<int>(runs.size()) * kSmithRun - 1);
        m_lastRec = lastRec;
        m_lastT = lastRec ? lastRec->t : 0;
    }
}

void DrawSmithTrace(TCanvas& canvas, const TRect& r, SSmithState& state, const CDoc& doc, const CTrace& trace,
                    const CData& series, bool dimmed, const SSmithSeriesSummary* summary)
{
    CSmithTracePath path;
    path.Begin(&series, trace.width, state, dimmed, summary);
    path.Extend(state, doc);
    std::vector<SSmithOp> tail;
    path.Tail(tail);
    ClipTo clip(canvas, r);
    path.Draw(canvas, r, state.gradient && !dimmed, series.Count(), tail);
}

namespace {

// The traces over the data sets, in drawing order: the dimmed pass (data
// mode 1), then the shown data sets from the last to the first, each with
// its traces from the last to the first.
void ListSmithEntries(const SSmithState& state, const CDoc& doc, const CTraces& traces,
                      std::vector<SSmithPaintCache::SEntry>& out)
{
    out.clear();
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
                    out.push_back(SSmithPaintCache::SEntry{trace, series, true, dimmed, {}});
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
                out.push_back(SSmithPaintCache::SEntry{trace, series, false, trace->color, {}});
        }
    }
}

// Everything besides the records that the picture depends on.
std::vector<double> SmithPaintKey(const TRect& r, const SSmithState& state, const CDoc& doc, const CTraces& traces,
                                  const std::vector<SSmithPaintCache::SEntry>& entries)
{
    std::vector<double> key;
    auto add = [&key](double v) { key.push_back(v); };
    auto ptr = [&key](const void* p) { key.push_back(static_cast<double>(reinterpret_cast<std::uintptr_t>(p))); };
    auto text = [&key](const std::string& s) { key.push_back(static_cast<double>(std::hash<std::string>{}(s))); };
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
        ptr(tr), add(ColorValue(tr->color)), add(tr->width), text(tr->GetCaption());
    }
    for (const SSmithPaintCache::SEntry& e : entries)
        ptr(e.trace), ptr(e.series), add(e.dimmed), add(ColorValue(e.color));
    return key;
}

} // namespace

void DrawSmithChart(TCanvas& canvas, const TRect& r, SSmithState& state, const CDoc* doc, const CTraces* traces,
                    SSmithPaintCache* cache)
{
    // The summaries of the series drawn now; only they are kept.
    std::map<const CData*, SSmithSeriesSummary> summaries;
    auto summaryOf = [&](const CData& series) -> const SSmithSeriesSummary* {
        if (!cache)
            return nullptr;
        auto [it, made] = summaries.try_emplace(&series);
        if (made) {
            if (auto old = cache->summaries.find(&series); old != cache->summaries.end())
                it->second = std::move(old->second);
            it->second.Update(series, *doc);
        }
        return &it->second;
    };
    // 1. The graph font at a pixel height of twice its point size; the text
    // margin follows from it.
    const int points = std::clamp(g_GraphFont.Size, 1, 500);
    canvas.font = ToCanvasFont(g_GraphFont);
    canvas.font.height = 2 * points;
    canvas.font.color = SchemeColor(ColorFont);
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
    if (cache)
        cache->valid = false;
    if (doc && doc->dataSets && traces) {
        // 7, 8. The dimmed pass under the shown data sets; the first data
        // set and the first trace end on top.
        ListSmithEntries(state, *doc, *traces, entries);
        std::vector<SSmithOp> tail;
        ClipTo clip(canvas, r);
        for (SSmithPaintCache::SEntry& e : entries) {
            e.path.Begin(e.series, e.trace->width, state, e.dimmed, summaryOf(*e.series));
            e.path.Extend(state, *doc);
            e.path.Tail(tail);
            canvas.pen.color = e.color;
            e.path.Draw(canvas, r, state.gradient && !e.dimmed, e.series->Count(), tail);
        }
    } else {
        entries.clear();
    }
    if (cache)
        cache->summaries = std::move(summaries);

    // 9. Legend.
    if (state.legendVisible && traces)
        DrawLegend(canvas, r, traces, UsableLegendPos(state.legendX, 0.95), UsableLegendPos(state.legendY, 0.05),
                   &state.legendRect);
    if (cache && doc && traces) {
        cache->key = SmithPaintKey(r, state, *doc, *traces, cache->entries);
        cache->valid = true;
    }
}

bool DrawSmithChartUpdate(TCanvas& canvas, const TRect& r, SSmithState& state, const CDoc* doc,
                          const CTraces* traces, SSmithPaintCache& cache, TRect* changed)
{
    if (changed)
        *changed = TRect{};
    // The colour ramp runs over the whole series: it changes with every
    // record.
    if (!cache.valid || !doc || !traces || state.gradient)
        return false;
    cache.valid = false; // until the update is complete
    std::vector<SSmithPaintCache::SEntry> now;
    ListSmithEntries(state, *doc, *traces, now);
    if (now.size() != cache.entries.size() || SmithPaintKey(r, state, *doc, *traces, now) != cache.key)
        return false;

    // Walk the new records; what to draw again is where the old and the
    // new held points and the new operations lie.
    i64 l = LLONG_MAX, t = LLONG_MAX, rr = LLONG_MIN, b = LLONG_MIN;
    auto take = [&](const TRect& box) {
        l = std::min<i64>(l, box.left), t = std::min<i64>(t, box.top);
        rr = std::max<i64>(rr, box.right), b = std::max<i64>(b, box.bottom);
    };
    std::vector<SSmithOp> oldTail;
    std::vector<std::vector<SSmithOp>> tails(cache.entries.size());
    for (std::size_t k = 0; k < cache.entries.size(); ++k) {
        SSmithPaintCache::SEntry& e = cache.entries[k];
        if (auto it = cache.summaries.find(e.series); it != cache.summaries.end())
            it->second.Update(*e.series, *doc);
        const std::size_t size0 = e.path.OpCount();
        const int walked = e.path.Walked();
        e.path.Tail(oldTail);
        if (!e.path.Extend(state, *doc))
            return false;
        e.path.Tail(tails[k]);
        if (e.path.Walked() == walked)
            continue;
        TRect box;
        if (e.path.Reach(size0, oldTail, &box))
            take(box);
        if (e.path.Reach(size0, tails[k], &box))
            take(box);
    }
    cache.valid = true;
    const TRect area{static_cast<int>(std::max<i64>(l, r.left)), static_cast<int>(std::max<i64>(t, r.top)),
                     static_cast<int>(std::min<i64>(rr, r.right)), static_cast<int>(std::min<i64>(b, r.bottom))};
    if (l > rr || area.IsEmpty())
        return true;

    // That rectangle again from the background up, in the order of a
    // whole paint.
    ClipTo clip(canvas, area);
    canvas.font = ToCanvasFont(g_GraphFont);
    canvas.font.height = 2 * std::clamp(g_GraphFont.Size, 1, 500);
    canvas.font.color = SchemeColor(ColorFont);
    canvas.brush = TBrush{SchemeColor(ColorBck), TBrushStyle::Solid};
    canvas.bkMode = TBkMode::Transparent;
    canvas.FillRect(r);
    canvas.pen = TPen{SchemeColor(ColorGrid), 1, TPenStyle::Solid, TPenMode::Copy};
    DrawSmithGrid(canvas, r, state);
    for (std::size_t k = 0; k < cache.entries.size(); ++k) {
        const SSmithPaintCache::SEntry& e = cache.entries[k];
        canvas.pen.color = e.color;
        e.path.Draw(canvas, area, false, e.series->Count(), tails[k]);
    }
    if (state.legendVisible)
        DrawLegend(canvas, r, traces, UsableLegendPos(state.legendX, 0.95), UsableLegendPos(state.legendY, 0.05),
                   &state.legendRect);
    if (changed)
        *changed = area;
    return true;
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
    canvas.ClearClip();
    canvas.pen = TPen{clBlack, 1, TPenStyle::Solid, TPenMode::Copy};
    DrawRectOutline(canvas, 0, 0, canvas.Width() - 1, canvas.Height() - 1);
}
