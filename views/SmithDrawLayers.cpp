#include "views/SmithDrawLayers.h"

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "data/DataStore.h"
#include "views/PlotFrame.h"
#include "views/SharedWork.h"
#include "views/SmithDrawPath.h"

namespace smithdraw {

SPixels::SPixels(QImage& image)
    : bits(reinterpret_cast<std::uint32_t*>(image.bits())), stride(image.bytesPerLine() / 4)
{
}

TColor LayerColor(std::size_t k)
{
    const std::uint32_t id = static_cast<std::uint32_t>(k + 1);
    return MakeColor(((id & 0xFFu) << 16) | (id & 0xFF00u) | ((id >> 16) & 0xFFu));
}

namespace {

// Records walked at a time: the operations of one stretch are drawn before
// the next is walked.
constexpr int kWalkStretch = 8192;

// Makes an image width x height in the canvas format (its pixels are
// undefined when it had to be made anew).
void EnsureImage(QImage& image, int width, int height)
{
    if (image.width() != width || image.height() != height || image.format() != QImage::Format_RGB32)
        image = QImage(width, height, QImage::Format_RGB32);
}

void CopyPixels(const QImage& from, QImage& to)
{
    const int w = std::min(from.width(), to.width());
    SPixels out(to);
    for (int y = 0; y < std::min(from.height(), to.height()); ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(from.constScanLine(y));
        std::copy(row, row + w, out.Row(y));
    }
}

void FillPixels(QImage& image, std::uint32_t value)
{
    SPixels px(image);
    for (int y = 0; y < image.height(); ++y)
        std::fill(px.Row(y), px.Row(y) + image.width(), value);
}

} // namespace

// The layers for a whole paint of the canvas, which holds the picture
// under the traces: that picture kept, no entry on any pixel. False when
// the memory for them is missing.
bool MakeLayers(const TCanvas& canvas, SSmithPaintCache& cache)
{
    const int w = canvas.Width(), h = canvas.Height();
    // Three images and the marker stamps, with room beside them; without
    // it the chart is drawn without layers.
    const bool made = cache.base.width() == w && cache.base.height() == h;
    if (!made && !AddressSpaceHasRoom(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 14)) {
        cache.base = cache.layers = cache.scratch = QImage();
        return false;
    }
    EnsureImage(cache.base, w, h);
    EnsureImage(cache.layers, w, h);
    EnsureImage(cache.scratch, w, h);
    if (cache.base.isNull() || cache.layers.isNull() || cache.scratch.isNull()) {
        cache.base = cache.layers = cache.scratch = QImage();
        return false;
    }
    CopyPixels(canvas.Image(), cache.base);
    FillPixels(cache.layers, 0);
    FillPixels(cache.scratch, 0);
    return true;
}

// The layer images and the marker stamps freed (a paint without layers
// keeps none).
void FreeLayers(SSmithPaintCache& cache)
{
    cache.layered = false;
    cache.base = cache.layers = cache.scratch = QImage();
    std::vector<std::uint16_t>().swap(cache.markStamps);
}

// The walk of an entry's records not walked yet, each stretch drawn by the
// painter as it is walked. False when the series no longer holds what was
// walked before.
bool WalkAndPaint(SSmithPaintCache::SEntry& e, SSmithState& state, const CDoc& doc, CSmithOpPainter& painter,
                  std::vector<SSmithOp>& ops)
{
    const int count = e.series->Count();
    if (e.path.PenDown())
        painter.MoveTo(e.path.LastDrawn());
    do {
        ops.clear();
        const int end = static_cast<int>(std::min<std::int64_t>(std::int64_t{e.path.Walked()} + kWalkStretch, count));
        if (!e.path.Extend(state, doc, ops, end))
            return false;
        painter.Paint(ops);
    } while (e.path.Walked() < count);
    return true;
}

namespace {

// Records of the entries' series from which a paint's walks are shared
// with the helper threads.
constexpr std::int64_t kSharedWalk = 200000;
// Records of a part of a long series walked on its own, at least, and
// how far beyond a part's planned start a record is looked for after
// which every walk stands alike.
constexpr std::int64_t kMinPart = 1 << 15;
constexpr int kCutWithin = 4096;

// A stretch of an entry's records that one lane walks and draws: the whole
// series, or a part of a long one. Its walk starts in the state in which
// the walk over every record before it ends, so that it draws just what
// that walk draws.
struct SPart {
    std::size_t entry = 0;
    int begin = 0, end = 0;
    CSmithTracePath path;
};

// The entries as parts, about four for every lane in all: a series longer
// than that share is cut after records after which every walk stands alike
// (CSmithTracePath::ResumeAfter), the first such near each planned cut; a
// cut that finds none soon is left out.
std::vector<SPart> MakeParts(SSmithPaintCache& cache, const CDoc& doc, std::size_t lanes, std::int64_t records)
{
    std::vector<SPart> parts;
    const std::int64_t share = std::max<std::int64_t>(kMinPart, records / static_cast<std::int64_t>(4 * lanes));
    for (std::size_t k = 0; k < cache.entries.size(); ++k) {
        const CSmithTracePath& walk = cache.entries[k].path;
        const int count = cache.entries[k].series->Count();
        const std::int64_t pieces = lanes > 1 ? std::max<std::int64_t>(1, count / share) : 1;
        SPart part;
        part.entry = k;
        part.path = walk;
        for (std::int64_t j = 1; j < pieces; ++j) {
            const int planned = static_cast<int>(count * j / pieces);
            if (planned <= part.begin)
                continue;
            CSmithTracePath next = walk;
            const int last = std::min(count - 1, planned + kCutWithin);
            int after = planned - 1;
            while (after < last && !next.ResumeAfter(doc, after))
                ++after;
            if (after >= last)
                continue;
            part.end = after + 1;
            parts.push_back(part);
            part.begin = after + 1;
            part.path = next;
        }
        part.end = count;
        parts.push_back(std::move(part));
    }
    return parts;
}

// A lane of the layers' drawing: a run of consecutive parts, drawn in
// their order into an image of their own (zeroed, the layers' size) by one
// thread, with the extents they widen. A later lane holds later entries,
// whose layer values are larger: the layers are the largest value of every
// lane at each pixel, as one drawing of every entry in order leaves them.
struct SLane {
    std::size_t from = 0, to = 0; // parts
    QImage own;
    QImage* image = nullptr;
    bool zeroed = false; // the image's pixels are 0 already
    std::vector<std::uint16_t> ownStamps;
    std::vector<std::uint16_t>* stamps = nullptr;
    std::uint16_t* stamp = nullptr;
    std::uint16_t ownStamp = 0;
    SSmithState state; // its extents
    std::vector<SSmithOp> ops;
};

// Lanes that pay for `records` (or cache.lanes), as far as the memory for
// their images is there.
std::size_t WantedLanes(const SSmithState& state, const SSmithPaintCache& cache, std::int64_t records)
{
    std::size_t want = 1;
    if (cache.lanes > 0)
        want = static_cast<std::size_t>(cache.lanes);
    else if (records >= kSharedWalk)
        want = SharedThreadCount();
    const std::size_t pixels =
        static_cast<std::size_t>(cache.layers.width()) * static_cast<std::size_t>(cache.layers.height());
    auto extra = [&](std::size_t lanes) {
        return (lanes > 2 ? lanes - 2 : 0) * pixels * 4 + (state.points ? (lanes - 1) * pixels * 2 : 0);
    };
    while (want > 1 && !AddressSpaceHasRoom(extra(want)))
        --want;
    return want;
}

// The lanes for the parts: at most `want`, fewer when an image cannot be
// had, each with about an equal share of the records; the first draws
// into the layers, the second into the scratch image.
std::vector<SLane> MakeLanes(const SSmithState& state, SSmithPaintCache& cache, std::size_t want,
                             const std::vector<SPart>& parts)
{
    const std::size_t n = parts.size();
    want = std::clamp<std::size_t>(want, 1, std::max<std::size_t>(1, n));
    const int w = cache.layers.width(), h = cache.layers.height();
    const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    std::vector<SLane> lanes(want);
    std::size_t made = 1;
    try {
        for (; made < want; ++made) {
            SLane& lane = lanes[made];
            if (made == 1) {
                lane.image = &cache.scratch;
                lane.zeroed = true;
            } else {
                lane.own = QImage(w, h, QImage::Format_RGB32);
                if (lane.own.isNull())
                    break;
                lane.image = &lane.own;
            }
            if (state.points) {
                lane.ownStamps.assign(pixels, 0);
                lane.stamps = &lane.ownStamps;
            }
            lane.stamp = &lane.ownStamp;
        }
    } catch (const std::bad_alloc&) {
        // Fewer lanes.
    }
    lanes.resize(made);
    lanes[0].image = &cache.layers;
    lanes[0].zeroed = true;
    lanes[0].stamps = &cache.markStamps;
    lanes[0].stamp = &cache.stamp;
    // Each lane's parts up to where its share of the records ends.
    std::vector<std::int64_t> before(n + 1, 0);
    for (std::size_t k = 0; k < n; ++k)
        before[k + 1] = before[k] + 1 + (parts[k].end - parts[k].begin);
    const std::int64_t total = before[n];
    std::size_t at = 0;
    for (std::size_t j = 0; j < lanes.size(); ++j) {
        lanes[j].from = at;
        const std::int64_t until = total * static_cast<std::int64_t>(j + 1) / static_cast<std::int64_t>(lanes.size());
        while (at < n && (before[at + 1] <= until || j + 1 == lanes.size() || at == lanes[j].from))
            ++at;
        lanes[j].to = at;
        lanes[j].state = state;
    }
    std::erase_if(lanes, [](const SLane& lane) { return lane.from == lane.to; });
    return lanes;
}

} // namespace

// Every entry's settled drawing into the layers (made for the paint area
// r), each over the ones before it; a marker once per pixel and entry. The
// entries (or parts of long ones) are drawn in lanes that may be shared
// with the helper threads.
void PaintLayers(const TRect& r, SSmithState& state, const CDoc& doc, SSmithPaintCache& cache,
                 std::vector<SSmithOp>& ops)
{
    const std::size_t pixels = static_cast<std::size_t>(cache.layers.width()) * static_cast<std::size_t>(cache.layers.height());
    if (!state.points)
        std::vector<std::uint16_t>().swap(cache.markStamps);
    else if (cache.markStamps.size() != pixels)
        cache.markStamps.assign(pixels, 0);
    std::int64_t records = 0;
    for (const SSmithPaintCache::SEntry& e : cache.entries)
        records += e.series->Count();
    const std::size_t want = WantedLanes(state, cache, records);
    std::vector<SPart> parts = MakeParts(cache, doc, want, records);
    std::vector<SLane> lanes = MakeLanes(state, cache, want, parts);
    if (lanes.empty()) {
        cache.layered = true;
        return;
    }
    std::swap(lanes[0].ops, ops); // the first lane's buffer is the caller's
    const int h = cache.layers.height();
    ForEachShared(lanes.size(), records, [&](std::size_t j) {
        SLane& lane = lanes[j];
        if (!lane.zeroed)
            FillPixels(*lane.image, 0);
        TCanvas canvas(*lane.image);
        canvas.SetClipRect(r);
        for (std::size_t m = lane.from; m < lane.to; ++m) {
            SPart& part = parts[m];
            CSmithOpPainter painter(canvas, part.path.Width(), part.path.MarkHalf(), LayerColor(part.entry));
            if (state.points) {
                std::uint16_t& stamp = *lane.stamp;
                if (++stamp == 0) {
                    std::fill(lane.stamps->begin(), lane.stamps->end(), std::uint16_t{0});
                    stamp = 1;
                }
                painter.SetMarkerStamps(lane.stamps, stamp);
            }
            if (part.path.PenDown())
                painter.MoveTo(part.path.LastDrawn());
            do {
                lane.ops.clear();
                const int stop =
                    static_cast<int>(std::min<std::int64_t>(std::int64_t{part.path.Walked()} + kWalkStretch, part.end));
                if (!part.path.Extend(lane.state, doc, lane.ops, stop))
                    break;
                painter.Paint(lane.ops);
            } while (part.path.Walked() < part.end);
        }
    });
    std::swap(lanes[0].ops, ops);
    // Each entry's walk is where its last part ended.
    for (std::size_t m = 0; m < parts.size(); ++m)
        if (m + 1 == parts.size() || parts[m + 1].entry != parts[m].entry)
            cache.entries[parts[m].entry].path = std::move(parts[m].path);
    for (const SLane& lane : lanes) {
        state.gxMin = std::min(state.gxMin, lane.state.gxMin);
        state.gxMax = std::max(state.gxMax, lane.state.gxMax);
        state.gyMin = std::min(state.gyMin, lane.state.gyMin);
        state.gyMax = std::max(state.gyMax, lane.state.gyMax);
    }
    if (lanes.size() > 1) {
        // The lanes' largest value at every pixel, in bands of rows; the
        // scratch image is left zeroed.
        const std::size_t bands = static_cast<std::size_t>(std::clamp(h / 16, 1, 64));
        const SPixels out(cache.layers);
        ForEachShared(bands, static_cast<std::int64_t>(pixels * (lanes.size() - 1)), [&](std::size_t b) {
            const int from = static_cast<int>(std::int64_t{h} * static_cast<std::int64_t>(b) / static_cast<std::int64_t>(bands));
            const int to = static_cast<int>(std::int64_t{h} * static_cast<std::int64_t>(b + 1) / static_cast<std::int64_t>(bands));
            const int w = cache.layers.width();
            for (std::size_t j = 1; j < lanes.size(); ++j) {
                const SPixels in(*lanes[j].image);
                for (int y = from; y < to; ++y) {
                    std::uint32_t* o = out.Row(y);
                    std::uint32_t* l = in.Row(y);
                    for (int x = 0; x < w; ++x)
                        o[x] = std::max(o[x], l[x]);
                    if (lanes[j].image == &cache.scratch)
                        std::fill(l, l + w, 0u);
                }
            }
        });
    }
    cache.layered = true;
}

// The summary of every series that some cache draws, by series: a cache
// that comes to draw a series another one draws already takes its summary,
// so that the records are summed up once and kept once however many
// windows show them. A summary lives while a cache holds it; it follows
// its series' records and the document's Z0 by itself (a series emptied
// and filled again, or a new series at the same address, is summed up
// afresh by whichever cache draws it next, and every other cache that
// drew it finds that its walks no longer hold and paints anew).
namespace {

struct SKnownSummaries {
    std::mutex m;
    std::map<const CData*, std::weak_ptr<SSmithSeriesSummary>> bySeries;
};

SKnownSummaries& KnownSummaries()
{
    // Never destroyed: a cache may end after the statics at exit.
    static auto* known = new SKnownSummaries;
    return *known;
}

} // namespace

std::shared_ptr<SSmithSeriesSummary> SharedSummary(const CData& series)
{
    SKnownSummaries& known = KnownSummaries();
    std::lock_guard<std::mutex> lock(known.m);
    std::weak_ptr<SSmithSeriesSummary>& slot = known.bySeries[&series];
    std::shared_ptr<SSmithSeriesSummary> summary = slot.lock();
    if (!summary) {
        summary = std::make_shared<SSmithSeriesSummary>();
        slot = summary;
    }
    return summary;
}

void DropSummaries(SSmithPaintCache& cache, bool (*drop)(const CData* series, const void* context),
                   const void* context)
{
    std::vector<const CData*> dropped;
    for (auto it = cache.summaries.begin(); it != cache.summaries.end();) {
        if (drop(it->first, context)) {
            dropped.push_back(it->first);
            it = cache.summaries.erase(it);
        } else {
            ++it;
        }
    }
    if (dropped.empty())
        return;
    SKnownSummaries& known = KnownSummaries();
    std::lock_guard<std::mutex> lock(known.m);
    for (const CData* series : dropped)
        if (auto it = known.bySeries.find(series); it != known.bySeries.end() && it->second.expired())
            known.bySeries.erase(it);
}


} // namespace smithdraw
