// A Run window series' summary: its runs and spans summed up from the
// records, kept up to date as the series grows. The new records of an
// update are summed up in parts of whole low-level spans, which the helper
// threads share; the few spans above a part are summed up after them.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

#include "data/DataStore.h"
#include "views/RunWinDraw.h"
#include "views/RunWinPath.h"
#include "views/RunWinValue.h"
#include "views/SharedWork.h"

namespace {

// Records summed up by one part of an update, which also sums up the spans
// of the levels up to kPartLevel that lie within it (8192 records).
constexpr int kPartLevel = 2;
constexpr int kPartShift = SSeriesSummary::SpanShift(kPartLevel);
constexpr int kPartRuns = (1 << kPartShift) / kSummaryRun;
static_assert(kPartLevel < kSummaryLevels && kPartShift <= 30, "a part holds whole spans of its levels");

} // namespace

void SSeriesSummary::Update(const CData* data, int quantity, std::complex<double> z0)
{
    const SSummaryUpdate u{this, data, quantity, z0};
    SGrowth g;
    if (!Grow(u, &g))
        return;
    try {
        const int complete = static_cast<int>(runs.size());
        for (int r0 = g.runs0, r1 = 0; r0 < complete; r0 = r1) {
            r1 = std::min(complete, (r0 / kPartRuns + 1) * kPartRuns);
            SumUp(u, g, r0, r1);
        }
        Finish(u, g);
    } catch (...) {
        Forget();
        throw;
    }
}

bool SSeriesSummary::Grow(const SSummaryUpdate& u, SGrowth* g)
{
    const CData* data = u.data;
    const int count = data ? data->Count() : 0;
    // Still the series summed up before, holding what was summed up?
    bool same = data == m_data && u.quantity == m_quantity && u.z0 == m_z0;
    if (same && !runs.empty()) {
        const int last = static_cast<int>(runs.size()) * kSummaryRun - 1;
        same = count > last && data->GetRecord(0) == m_firstRec && m_firstRec->t == m_firstT &&
               data->GetRecord(last) == m_lastRec && m_lastRec->t == m_lastT;
    }
    if (!same) {
        runs.clear();
        for (std::vector<SSpan>& level : spans)
            level.clear();
        m_data = data;
        m_quantity = u.quantity;
        m_z0 = u.z0;
        m_firstRec = data ? data->GetRecord(0) : nullptr;
        m_firstT = m_firstRec ? m_firstRec->t : 0;
    }
    g->runs0 = static_cast<int>(runs.size());
    int complete = count / kSummaryRun;
    if (g->runs0 >= complete)
        return false;
    // Only runs whose records are there (a run never crosses a block:
    // kDataBlockSize is a multiple of it).
    constexpr int kBlockRuns = kDataBlockSize / kSummaryRun;
    for (int b = g->runs0 / kBlockRuns; b * kBlockRuns < complete; ++b)
        if (!data->GetBlockRecords(b)) {
            complete = b * kBlockRuns;
            break;
        }
    if (g->runs0 >= complete)
        return false;
    // Room first, so that running out of it leaves the summary as it was;
    // a power of two, as appending one at a time would leave it, so that
    // the run ticks after a whole paint find room for their records.
    const auto spanCount = [complete](int level) {
        return static_cast<std::size_t>((std::int64_t{complete} * kSummaryRun) >> SpanShift(level));
    };
    const auto room = [](auto& v, std::size_t n) {
        if (v.capacity() < n)
            v.reserve(std::max(std::bit_ceil(n), 2 * v.capacity()));
    };
    room(runs, static_cast<std::size_t>(complete));
    for (int level = 0; level < kSummaryLevels; ++level)
        room(spans[level], spanCount(level));
    runs.resize(static_cast<std::size_t>(complete));
    for (int level = 0; level < kSummaryLevels; ++level) {
        g->spans0[level] = spans[level].size();
        spans[level].resize(spanCount(level));
    }
    return true;
}

void SSeriesSummary::SumUp(const SSummaryUpdate& u, const SGrowth& g, int r0, int r1)
{
    for (int r = r0; r < r1; ++r) {
        const int k0 = r * kSummaryRun;
        const SDataRec* recs = u.data->GetBlockRecords(k0 >> kDataBlockShift) + (k0 & kDataBlockMask);
        SRun& run = runs[static_cast<std::size_t>(r)];
        run = SRun{};
        run.tFirst = recs[0].t;
        run.tLast = recs[kSummaryRun - 1].t;
        double prevT = recs[0].t;
        run.sorted = !std::isnan(prevT);
        for (int i = 0; i < kSummaryRun; ++i) {
            const SDataRec& rec = recs[i];
            if (!(rec.t >= prevT))
                run.sorted = false;
            prevT = rec.t;
            const double v = QuantityOf(rec, u.quantity, u.z0);
            if (std::isnan(v)) {
                run.hasNaN = true;
                continue;
            }
            if (i == 0 || v < run.vMin) {
                run.vMin = v;
                run.iMin = static_cast<std::uint8_t>(i);
            }
            if (i == 0 || v > run.vMax) {
                run.vMax = v;
                run.iMax = static_cast<std::uint8_t>(i);
            }
            run.vLast = v;
        }
    }
    // The new spans of the lower levels within the part, each after the
    // ones below it that it sums up.
    const std::int64_t first = std::int64_t{r0 / kPartRuns} * kPartRuns * kSummaryRun;
    const std::int64_t end = first + (std::int64_t{1} << kPartShift);
    for (int level = 0; level <= kPartLevel; ++level) {
        const std::size_t lo = std::max(g.spans0[level], static_cast<std::size_t>(first >> SpanShift(level)));
        const std::size_t hi = std::min(spans[level].size(), static_cast<std::size_t>(end >> SpanShift(level)));
        for (std::size_t n = lo; n < hi; ++n)
            SumSpan(level, n);
    }
}

void SSeriesSummary::SumSpan(int level, std::size_t n)
{
    const int childSize = level == 0 ? kSummaryRun : SpanSize(level - 1);
    SSpan span;
    for (int c = 0; c < kSummaryFan; ++c) {
        const std::size_t i = n * kSummaryFan + static_cast<std::size_t>(c);
        SSpan child;
        if (level == 0) {
            const SRun& r = runs[i];
            child = SSpan{r.tFirst, r.tLast, r.vMin, r.vMax, r.vLast, r.iMin, r.iMax, r.hasNaN, r.sorted};
        } else {
            child = spans[level - 1][i];
        }
        const int offset = c * childSize;
        if (c == 0) {
            span = child;
            continue;
        }
        span.sorted = span.sorted && child.sorted && span.tLast <= child.tFirst;
        span.tLast = child.tLast;
        span.hasNaN = span.hasNaN || child.hasNaN;
        // The earliest lowest and highest, as a walk through the runs in
        // turn finds them.
        if (child.vMin < span.vMin) {
            span.vMin = child.vMin;
            span.iMin = offset + child.iMin;
        }
        if (child.vMax > span.vMax) {
            span.vMax = child.vMax;
            span.iMax = offset + child.iMax;
        }
        span.vLast = child.vLast;
    }
    spans[level][n] = span;
}

void SSeriesSummary::Finish(const SSummaryUpdate& u, const SGrowth& g)
{
    for (int level = kPartLevel + 1; level < kSummaryLevels; ++level)
        for (std::size_t n = g.spans0[level]; n < spans[level].size(); ++n)
            SumSpan(level, n);
    m_lastRec = u.data->GetRecord(static_cast<int>(runs.size()) * kSummaryRun - 1);
    m_lastT = m_lastRec ? m_lastRec->t : 0;
}

void SSeriesSummary::Forget()
{
    runs.clear();
    for (std::vector<SSpan>& level : spans)
        level.clear();
    m_data = nullptr;
    m_quantity = -1;
}

void UpdateSummaries(const std::vector<SSummaryUpdate>& updates)
{
    struct SPart {
        std::size_t update;
        int r0, r1;
    };
    std::vector<SSeriesSummary::SGrowth> growth(updates.size());
    std::vector<SPart> parts;
    std::vector<std::size_t> grown;
    // The first update of each summary (windows share summaries, and so may
    // two traces of one window).
    std::vector<std::size_t> order(updates.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = k;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return std::less<const SSeriesSummary*>()(updates[a].summary, updates[b].summary);
    });
    std::vector<bool> first(updates.size(), false);
    for (std::size_t n = 0; n < order.size(); ++n)
        first[order[n]] = n == 0 || updates[order[n]].summary != updates[order[n - 1]].summary;
    for (std::size_t k = 0; k < updates.size(); ++k) {
        if (!first[k])
            continue;
        SSeriesSummary& s = *updates[k].summary;
        if (!s.Grow(updates[k], &growth[k]))
            continue;
        grown.push_back(k);
        const int complete = static_cast<int>(s.runs.size());
        for (int r0 = growth[k].runs0; r0 < complete;) {
            const int r1 = std::min(complete, (r0 / kPartRuns + 1) * kPartRuns);
            parts.push_back(SPart{k, r0, r1});
            r0 = r1;
        }
    }
    try {
        auto sumUp = [&](std::size_t n) {
            const SPart& p = parts[n];
            updates[p.update].summary->SumUp(updates[p.update], growth[p.update], p.r0, p.r1);
        };
        std::int64_t records = 0;
        for (const SPart& p : parts)
            records += std::int64_t{p.r1 - p.r0} * kSummaryRun;
        ForEachShared(parts.size(), records, sumUp);
        for (std::size_t k : grown)
            updates[k].summary->Finish(updates[k], growth[k]);
    } catch (...) {
        // What is half summed up is summed up afresh next time.
        for (std::size_t k : grown)
            updates[k].summary->Forget();
        throw;
    }
}

namespace {

// The summaries some window holds, by series, quantity and Z0. Never
// destroyed: a summary may be let go of while the process ends.
struct SKnownSummaries {
    using Key = std::tuple<const CData*, int, double, double>;
    std::mutex m;
    std::map<Key, std::weak_ptr<SSeriesSummary>> byKey;
};

SKnownSummaries& Known()
{
    static SKnownSummaries* known = new SKnownSummaries;
    return *known;
}

} // namespace

std::shared_ptr<SSeriesSummary> SharedRunSummary(const CData* data, int quantity, std::complex<double> z0)
{
    SKnownSummaries& known = Known();
    const SKnownSummaries::Key key{data, quantity, z0.real(), z0.imag()};
    std::lock_guard<std::mutex> lock(known.m);
    std::weak_ptr<SSeriesSummary>& slot = known.byKey[key];
    if (std::shared_ptr<SSeriesSummary> summary = slot.lock())
        return summary;
    // The last window to let go of it forgets it, unless a new one has
    // taken its place meanwhile.
    std::shared_ptr<SSeriesSummary> summary(new SSeriesSummary, [key](SSeriesSummary* s) {
        {
            SKnownSummaries& k = Known();
            std::lock_guard<std::mutex> lock(k.m);
            const auto it = k.byKey.find(key);
            if (it != k.byKey.end() && it->second.expired())
                k.byKey.erase(it);
        }
        delete s;
    });
    slot = summary;
    return summary;
}
