// A Run window's series summary summed up in parts on the helper threads:
// the same runs and spans, value by value, as summed up on one thread, and
// the values the records give, as a series grows (stopping inside a run and
// inside spans), is emptied and filled again, and several series are summed
// up at once.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "data/DataStore.h"
#include "data/Quantities.h"
#include "views/RunWinPath.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
const std::complex<double> kZ0{50, 0};

// Record k of a test series: a noisy wave with repeated values (ties for the
// earliest lowest and highest), a NaN and an infinite voltage now and then,
// a stretch of NaN, and a stretch whose times go back.
SDataRec Record(std::int64_t k, std::mt19937& rng)
{
    std::uniform_int_distribution<int> level(0, 40);
    SDataRec rec;
    rec.t = static_cast<double>(k) * 1e-3;
    if (k % 70001 > 70000 - 50)
        rec.t -= 0.5; // times go back
    rec.v = 30 + level(rng) * 0.25 + ((k / 1000) % 7);
    rec.i = 1 + level(rng) * 0.01;
    rec.phase = level(rng) - 20.0;
    rec.f = 13.56;
    if (k % 9973 == 5)
        rec.v = kNaN;
    if (k % 12347 == 11)
        rec.v = -kInf;
    if (k >= 200000 && k < 200000 + 300)
        rec.v = kNaN; // whole runs and a span without a value
    if (k % 50021 == 17)
        rec.t = kNaN;
    return rec;
}

void Fill(CData& data, std::int64_t count, std::mt19937& rng)
{
    for (std::int64_t k = data.Count(); k < count; ++k) {
        const SDataRec rec = Record(k, rng);
        ASSERT_TRUE(data.Append(&rec));
    }
}

bool Same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

template <class T>
::testing::AssertionResult SameValues(const T& a, const T& b)
{
    if (Same(a.tFirst, b.tFirst) && Same(a.tLast, b.tLast) && Same(a.vMin, b.vMin) && Same(a.vMax, b.vMax) &&
        Same(a.vLast, b.vLast) && a.iMin == b.iMin && a.iMax == b.iMax && a.hasNaN == b.hasNaN &&
        a.sorted == b.sorted)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "min " << a.vMin << "/" << b.vMin << " at " << int(a.iMin) << "/"
                                         << int(b.iMin) << ", max " << a.vMax << "/" << b.vMax << " at "
                                         << int(a.iMax) << "/" << int(b.iMax) << ", last " << a.vLast << "/"
                                         << b.vLast << ", nan " << a.hasNaN << "/" << b.hasNaN << ", sorted "
                                         << a.sorted << "/" << b.sorted;
}

// The summary in parts on one thread: what the shared one must equal.
SSeriesSummary AloneOf(const CData& data, int quantity)
{
    SSeriesSummary s;
    s.Update(&data, quantity, kZ0);
    return s;
}

// The summary brought up to date in parts on the helper threads.
void UpdateShared(SSeriesSummary& s, const CData& data, int quantity)
{
    UpdateSummaries({SSummaryUpdate{&s, &data, quantity, kZ0}});
}

void ExpectSameSummary(const SSeriesSummary& got, const SSeriesSummary& want)
{
    ASSERT_EQ(got.runs.size(), want.runs.size());
    for (std::size_t r = 0; r < want.runs.size(); ++r)
        ASSERT_TRUE(SameValues(got.runs[r], want.runs[r])) << "run " << r;
    for (int level = 0; level < kSummaryLevels; ++level) {
        ASSERT_EQ(got.spans[level].size(), want.spans[level].size()) << "level " << level;
        for (std::size_t n = 0; n < want.spans[level].size(); ++n)
            ASSERT_TRUE(SameValues(got.spans[level][n], want.spans[level][n])) << "level " << level << " span " << n;
    }
}

// The values of records first .. first + size - 1 as a run or span must
// hold them: the earliest lowest and highest and the last value where no
// value is undefined, whether the times never decrease, and whether a
// value is undefined.
template <class T>
::testing::AssertionResult HoldsRecords(const T& s, const CData& data, int quantity, int first, int size)
{
    bool nan = false, sorted = true;
    double vMin = 0, vMax = 0, vLast = 0;
    int iMin = 0, iMax = 0;
    for (int i = 0; i < size; ++i) {
        const SDataRec& rec = *data.GetRecord(first + i);
        if (std::isnan(rec.t) || (i > 0 && !(rec.t >= data.GetRecord(first + i - 1)->t)))
            sorted = false;
        // The trace's value: a voltage, current or phase that is not
        // finite is undefined, as is a computed quantity's NaN.
        const bool read = quantity == QV || quantity == QI || quantity == QPhase;
        const double v = CalcQuantity(&rec, kZ0, quantity);
        if (read ? !std::isfinite(v) : std::isnan(v)) {
            nan = true;
            continue;
        }
        if (i == 0 || v < vMin)
            vMin = v, iMin = i;
        if (i == 0 || v > vMax)
            vMax = v, iMax = i;
        vLast = v;
    }
    if (s.hasNaN != nan || s.sorted != sorted || !Same(s.tFirst, data.GetRecord(first)->t) ||
        !Same(s.tLast, data.GetRecord(first + size - 1)->t))
        return ::testing::AssertionFailure() << "nan, sorted or times";
    if (!nan && !(Same(s.vMin, vMin) && Same(s.vMax, vMax) && Same(s.vLast, vLast) && int(s.iMin) == iMin &&
                  int(s.iMax) == iMax))
        return ::testing::AssertionFailure() << "values";
    return ::testing::AssertionSuccess();
}

void ExpectHoldsRecords(const SSeriesSummary& s, const CData& data, int quantity)
{
    ASSERT_EQ(s.runs.size(), static_cast<std::size_t>(data.Count() / kSummaryRun));
    for (std::size_t r = 0; r < s.runs.size(); ++r)
        ASSERT_TRUE(HoldsRecords(s.runs[r], data, quantity, static_cast<int>(r) * kSummaryRun, kSummaryRun))
            << "run " << r;
    for (int level = 0; level < kSummaryLevels; ++level) {
        const int size = SSeriesSummary::SpanSize(level);
        ASSERT_EQ(s.spans[level].size(), static_cast<std::size_t>(data.Count() / size)) << "level " << level;
        for (std::size_t n = 0; n < s.spans[level].size(); ++n)
            ASSERT_TRUE(HoldsRecords(s.spans[level][n], data, quantity, static_cast<int>(n) * size, size))
                << "level " << level << " span " << n;
    }
}

class RunWinSummary : public ::testing::Test {};

} // namespace

// A series summed up whole, for a quantity read from the records and one
// computed from them: past the largest span, so that every level has
// spans.
TEST_F(RunWinSummary, SharedEqualsAloneAndTheRecords)
{
    std::mt19937 rng(11);
    CData data;
    Fill(data, 3 * SSeriesSummary::SpanSize(kSummaryLevels - 1) / 2 + 21, rng);
    for (int quantity : {int(QV), int(QZ)}) {
        SCOPED_TRACE(quantity);
        SSeriesSummary shared;
        UpdateShared(shared, data, quantity);
        ExpectSameSummary(shared, AloneOf(data, quantity));
        ExpectHoldsRecords(shared, data, quantity);
    }
}

// A series that grows in steps that stop inside a run, inside spans of
// every level and on their ends, then is emptied and filled again with
// other records (and summed up for another quantity): each time what a new
// summary of it, summed up alone, holds.
TEST_F(RunWinSummary, GrowingEmptiedAndRefilledEqualsAFreshOne)
{
    std::mt19937 rng(5);
    CData data;
    SSeriesSummary grown;
    struct SStep {
        std::int64_t count;
        bool clearFirst;
        int quantity;
    };
    const SStep steps[] = {
        {5, false, QV},       {16, false, QV},      {100003, false, QV}, {100003, false, QV},
        {131077, false, QV},  {139264, false, QV},  {530001, false, QV}, {800017, false, QV},
        {250007, true, QV},   {250007, false, QPhase}, {700001, false, QPhase}, {0, true, QPhase},
        {300000, false, QPhase},
    };
    for (const SStep& step : steps) {
        SCOPED_TRACE("count " + std::to_string(step.count) + (step.clearFirst ? " after a clear" : ""));
        if (step.clearFirst) {
            data.Clear();
            rng.seed(static_cast<unsigned>(step.count));
        }
        Fill(data, step.count, rng);
        UpdateShared(grown, data, step.quantity);
        ExpectSameSummary(grown, AloneOf(data, step.quantity));
        ExpectHoldsRecords(grown, data, step.quantity);
    }
}

// Several series summed up at once, long and short, one of them already
// partly summed up and one given twice: each as its own summary alone.
TEST_F(RunWinSummary, ManyAtOnceEachAsAlone)
{
    std::mt19937 rng(3);
    CData series[4];
    const std::int64_t counts[] = {600011, 9, 70000, 333333};
    for (int k = 0; k < 4; ++k)
        Fill(series[k], counts[k], rng);
    SSeriesSummary summaries[4];
    UpdateShared(summaries[3], series[3], QV);
    Fill(series[3], 444449, rng);
    std::vector<SSummaryUpdate> updates;
    for (int k = 0; k < 4; ++k)
        updates.push_back(SSummaryUpdate{&summaries[k], &series[k], k == 2 ? int(QI) : int(QV), kZ0});
    // Windows share summaries, and two traces of one window may draw the
    // same series and quantity: a summary given twice.
    updates.push_back(updates[0]);
    UpdateSummaries(updates);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        ExpectSameSummary(summaries[k], AloneOf(series[k], updates[k].quantity));
        ExpectHoldsRecords(summaries[k], series[k], updates[k].quantity);
    }
}
