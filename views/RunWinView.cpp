// The Run window's view logic on its plain state: zooming, fitting, panning,
// the wheel, the double click, the zoom band and the run tick's axis move.
#include "views/RunWin.h"

#include <cmath>

#include "data/DataSets.h"
#include "data/DataStore.h"
#include "document/Doc.h"
#include "document/Traces.h"

namespace {

// Every axis bound must lie strictly within ±kBoundLimit; the checks below compare against it, and
// that also refuses infinities and NaN, which fail every comparison.
constexpr double kBoundLimit = 1e20;

// Calls f on each trace that view.ScalesTrace accepts, and does nothing when the view has no trace
// list.
template <class F>
void ForScaledTraces(SRunView& view, F&& f)
{
    if (!view.traces)
        return;
    for (int k = 0; k < view.traces->Count(); ++k) {
        CTrace* tr = view.traces->Get(k);
        if (view.ScalesTrace(tr))
            f(*tr);
    }
}

} // namespace

// Checks only the range of the two bounds, not their order; NaN fails here as well.
bool InViewBounds(double a, double b)
{
    return a > -kBoundLimit && a < kBoundLimit && b > -kBoundLimit && b < kBoundLimit;
}

// Writes both bounds or neither and returns which happened, so a step that would leave the range
// simply leaves the axis as it was.
bool SetViewBounds(double* a, double* b, double na, double nb)
{
    if (!InViewBounds(na, nb))
        return false;
    *a = na;
    *b = nb;
    return true;
}

// Zooming in keeps the middle half: 0..100 gives q = 25 and so 25..75. Zooming out doubles the
// span about the centre: 0..100 gives -50..150, with h cut so that neither edge passes
// ±kBoundLimit.
void RunHorZoom(SRunView& view, bool in)
{
    double nl, nr;
    if (in) {
        const double q = (view.right - view.left) / 4;
        nl = view.left + q;
        nr = view.right - q;
    } else {
        const double c = (view.left + view.right) / 2;
        double h = view.right - view.left;
        if (c - h < -kBoundLimit)
            h = c + kBoundLimit;
        if (c + h > kBoundLimit)
            h = kBoundLimit - c;
        nl = c - h;
        nr = c + h;
        // A centre outside the limits (typed bounds) would turn the axis
        // over: such a zoom changes nothing.
        if (!(nl < nr))
            return;
    }
    // Writes the new edges only when both are finite.
    if (std::isfinite(nl) && std::isfinite(nr)) {
        view.left = nl;
        view.right = nr;
    }
}

// Reads only the first and last record of each series as its time range. It takes the widest range
// over every data set (only selected ones when DataMode is 0) and every trace's frequency.
bool RunHorFit(SRunView& view)
{
    if (!view.doc || !view.doc->dataSets || !view.traces)
        return false;
    double tmin = 1e99;
    double tmax = -1e99;
    const CDataSets& sets = *view.doc->dataSets;
    for (int s = 0; s < sets.Count(); ++s) {
        const CDataSet* set = sets.Get(s);
        if (view.DataMode() == 0 && !set->selected)
            continue;
        for (int k = 0; k < view.traces->Count(); ++k) {
            const CData* data = set->FindByFreq(view.traces->Get(k)->freq.get());
            if (!data || data->Count() == 0)
                continue;
            tmin = std::min(tmin, data->GetRecord(0)->t);
            tmax = std::max(tmax, data->GetRecord(data->Count() - 1)->t);
        }
    }
    // When no series has records, tmax stays at -1e99 and tmin at 1e99, so the axis is left alone.
    if (tmax < tmin)
        return false;
    double lo = tmin, hi = tmax;
    // A single instant is widened by one on each side, so the span is never zero.
    if (tmax == tmin) {
        lo = tmin - 1;
        hi = tmax + 1;
    }
    // Adds a 1% margin on each side: 10..20 becomes 9.9..20.1.
    const double m = (hi - lo) * 0.01;
    // Times that are not sound (a file can hold anything) leave the axis.
    return SetViewBounds(&view.left, &view.right, lo - m, hi + m);
}

// With top 100 and bot -100, q is 50: zooming in gives 50..-50 and zooming out gives 150..-150.
void RunVertZoom(SRunView& view, bool in)
{
    ForScaledTraces(view, [in](CTrace& tr) {
        const double q = (tr.top - tr.bot) / 4;
        if (in)
            SetViewBounds(&tr.top, &tr.bot, tr.top - q, tr.bot + q);
        else
            SetViewBounds(&tr.top, &tr.bot, tr.top + q, tr.bot - q);
    });
}

// fTop and fBottom are fractions of the plot height, measured from its top. With top 100, bot
// -100, fTop 0.25 and fBottom 0.75, the trace becomes 50..-50. In mode 1 every trace takes the
// shared drawn range; otherwise each selected trace with a valid range takes its own.
bool RunVertFit(SRunView& view)
{
    if (!view.traces || !view.traces->drawnValid)
        return false;
    CTraces& traces = *view.traces;
    const bool all = view.VertMode() == 1;
    for (int k = 0; k < traces.Count(); ++k) {
        CTrace& tr = *traces.Get(k);
        double fTop, fBottom;
        if (all) {
            fTop = traces.drawnTop;
            fBottom = traces.drawnBottom;
        } else {
            if (!tr.selected || !tr.rangeValid)
                continue;
            fTop = tr.yMin;
            fBottom = tr.yMax;
        }
        const double s = tr.top - tr.bot;
        if (s == 0)
            continue;
        double nt = tr.top - s * fTop;
        // Snaps rounding remnants near zero to an exact zero.
        if (std::fabs(nt) < std::fabs(tr.top) * 1e-12)
            nt = 0;
        double nb = tr.bot + (1 - fBottom) * s;
        if (std::fabs(nb) < std::fabs(tr.bot) * 1e-12)
            nb = 0;
        // Pushes nearly equal bounds apart so that the span stays non-zero.
        if (std::fabs(nt - nb) < 1e-12) {
            nt += 1e-9;
            nb -= 1e-9;
        }
        if (std::isfinite(nt) && std::isfinite(nb)) {
            tr.top = nt;
            tr.bot = nb;
        }
    }
    return true;
}

void RunVertHome(SRunView& view)
{
    ForScaledTraces(view, [](CTrace& tr) {
        tr.top = 100;
        tr.bot = -100;
    });
}

// Moves by the pixels dragged since dragLast, and width is clamped to 1 to keep the division
// defined. A drag of 20 pixels downward with top 100, bot -100 and plotHeight 200 gives dv = -20,
// so the trace becomes 120..-80.
void RunPanStep(SRunView& view, int x, int y, int width)
{
    const int w = std::max(1, width);
    const double dt = (view.right - view.left) * (static_cast<double>(view.dragLast.x) - x) / w;
    SetViewBounds(&view.left, &view.right, view.left + dt, view.right + dt);
    if (view.plotHeight > 0) {
        const double dy = static_cast<double>(view.dragLast.y) - y;
        ForScaledTraces(view, [&](CTrace& tr) {
            const double dv = (tr.top - tr.bot) * dy / view.plotHeight;
            SetViewBounds(&tr.top, &tr.bot, tr.top - dv, tr.bot - dv);
        });
    }
}

// Bit 1 marks a horizontal band and bit 2 a vertical one, each once the drag has moved at least 8
// pixels along its axis from dragStart. The 64-bit differences cannot overflow.
int RunBandMode(const SRunView& view, int x, int y)
{
    const std::int64_t dx = static_cast<std::int64_t>(x) - view.dragStart.x;
    const std::int64_t dy = static_cast<std::int64_t>(y) - view.dragStart.y;
    int mode = 0;
    if (std::llabs(dx) >= 8)
        mode |= 1;
    if (std::llabs(dy) >= 8)
        mode |= 2;
    return mode;
}

// Vertically, the band's pixel edges less the margin become fractions of plotHeight: top 100, bot
// -100, fTop 0.25 and fBottom 0.5 give 50..0.
void RunApplyBand(SRunView& view, int width)
{
    const TRect band = view.bandRect;
    if (view.bandMode & 1) {
        const double nr = view.XToTime(band.right, width);
        const double nl = view.XToTime(band.left, width);
        view.right = nr;
        view.left = nl;
    }
    if ((view.bandMode & 2) && band.bottom - band.top >= 1 && view.plotHeight > 0) {
        const double fTop = (static_cast<double>(band.top) - view.margin) / view.plotHeight;
        const double fBottom = (static_cast<double>(band.bottom) - view.margin) / view.plotHeight;
        ForScaledTraces(view, [&](CTrace& tr) {
            const double t = tr.top;
            const double b = tr.bot;
            tr.top = t + (b - t) * fTop;
            tr.bot = t + (b - t) * fBottom;
        });
    }
}

// With ctrl and shift, traces move by 5% of their span; with shift alone, time moves by 5%.
// Otherwise the zoom centres on the cursor: wheel up moves each edge 40% further from the cursor
// value, so 100..-100 about 0 becomes 140..-140, and wheel down gives 60..-60.
void RunWheelStep(SRunView& view, bool up, bool ctrl, bool shift, int x, int y, int width)
{
    if (ctrl && shift) {
        ForScaledTraces(view, [up](CTrace& tr) {
            const double q = (tr.top - tr.bot) * 0.05;
            if (up)
                SetViewBounds(&tr.top, &tr.bot, tr.top + q, tr.bot + q);
            else
                SetViewBounds(&tr.top, &tr.bot, tr.top - q, tr.bot - q);
        });
    } else if (ctrl) {
        if (view.plotHeight <= 0)
            return;
        const double f = up ? 0.4 : -0.4;
        const double frac = (static_cast<double>(y) - view.margin) / view.plotHeight;
        ForScaledTraces(view, [&](CTrace& tr) {
            const double vm = tr.top + (tr.bot - tr.top) * frac;
            SetViewBounds(&tr.top, &tr.bot, tr.top - (vm - tr.top) * f, tr.bot - (vm - tr.bot) * f);
        });
    } else if (shift) {
        const double q = (view.right - view.left) * 0.05;
        if (up)
            SetViewBounds(&view.left, &view.right, view.left + q, view.right + q);
        else
            SetViewBounds(&view.left, &view.right, view.left - q, view.right - q);
    } else {
        const double tm = view.XToTime(x, width);
        const double f = up ? 0.4 : -0.4;
        SetViewBounds(&view.left, &view.right, view.left - (tm - view.left) * f, view.right - (tm - view.right) * f);
    }
}

// Shifts time so that the clicked x lands at half the axis width. It then moves every trace,
// scaled or not, so the clicked value sits mid-plot: with top 100, bot -100, plotHeight 200,
// margin 0 and y 150, off is 50 and d is -50, giving 50..-150.
void RunRecentre(SRunView& view, int x, int y, int width)
{
    const double tc = view.XToTime(x, width);
    const double tm = view.XToTime(50, 100);
    SetViewBounds(&view.left, &view.right, view.left + (tc - tm), view.right + (tc - tm));
    if (view.plotHeight > 0 && view.traces) {
        const double off = static_cast<double>(static_cast<std::int64_t>(y) - view.plotHeight / 2 - view.margin);
        for (int k = 0; k < view.traces->Count(); ++k) {
            CTrace& tr = *view.traces->Get(k);
            const double d = (tr.bot - tr.top) * off / view.plotHeight;
            SetViewBounds(&tr.top, &tr.bot, tr.top + d, tr.bot + d);
        }
    }
}

// Acts only once tNow passes the right edge. With left 0, right 10 and tNow 12, zoom mode gives
// 0..12.1, scroll gives 2.1..12.1 and scope gives 10..20.
void RunFollow(SRunView& view, double tNow)
{
    if (!(view.right < tNow))
        return;
    const double span = view.right - view.left;
    double nl = view.left, nr = view.right;
    switch (view.RunMode()) {
    case 0: // Zoom: the left edge stays
        nr = tNow + 0.01 * span;
        break;
    case 1: // Scroll: the span stays
        nr = tNow + 0.01 * span;
        nl = nr - span;
        break;
    case 2: // Scope: one page on
        nl = view.left + span;
        nr = view.right + span;
        break;
    default: // Continuous
        return;
    }
    if (std::isfinite(nl) && std::isfinite(nr)) {
        view.left = nl;
        view.right = nr;
    }
}
