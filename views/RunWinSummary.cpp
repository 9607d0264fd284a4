// A Run window series' summary: its runs and spans summed up from the
// records, kept up to date as the series grows.
#include <cmath>
#include <cstdint>

#include "data/DataStore.h"
#include "views/RunWinPath.h"
#include "views/RunWinValue.h"

void SSeriesSummary::Update(const CData* data, int quantity, std::complex<double> z0)
{
    const int count = data ? data->Count() : 0;
    // Still the series summed up before, holding what was summed up?
    bool same = data == m_data && quantity == m_quantity && z0 == m_z0;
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
        m_quantity = quantity;
        m_z0 = z0;
        m_firstRec = data ? data->GetRecord(0) : nullptr;
        m_firstT = m_firstRec ? m_firstRec->t : 0;
    }
    const int complete = count / kSummaryRun;
    if (static_cast<int>(runs.size()) >= complete)
        return;
    for (int r = static_cast<int>(runs.size()); r < complete; ++r) {
        const int k0 = r * kSummaryRun;
        // A run never crosses a block: kDataBlockSize is a multiple of it.
        const SDataRec* recs = data->GetBlockRecords(k0 >> kDataBlockShift);
        if (!recs)
            break;
        recs += k0 & kDataBlockMask;
        SRun run;
        run.tFirst = recs[0].t;
        run.tLast = recs[kSummaryRun - 1].t;
        double prevT = recs[0].t;
        run.sorted = !std::isnan(prevT);
        for (int i = 0; i < kSummaryRun; ++i) {
            const SDataRec& rec = recs[i];
            if (!(rec.t >= prevT))
                run.sorted = false;
            prevT = rec.t;
            const double v = QuantityOf(rec, quantity, z0);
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
        runs.push_back(run);
    }
    // The spans over the runs (level 0) and over the spans below.
    for (int level = 0; level < kSummaryLevels; ++level) {
        std::vector<SSpan>& out = spans[level];
        const std::size_t below = level == 0 ? runs.size() : spans[level - 1].size();
        const int childSize = level == 0 ? kSummaryRun : SpanSize(level - 1);
        for (std::size_t n = out.size(); (n + 1) * kSummaryFan <= below; ++n) {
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
                // The earliest lowest and highest, as a walk through the runs
                // in turn finds them.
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
            out.push_back(span);
        }
    }
    if (!runs.empty()) {
        m_lastRec = data->GetRecord(static_cast<int>(runs.size()) * kSummaryRun - 1);
        m_lastT = m_lastRec ? m_lastRec->t : 0;
    }
}
