// The table window's copy: the text of a table of a million records with
// the time and all twelve quantity columns (about 100 MB), as the control
// window's "Copy table to clipboard" takes it. The reference writes the same
// numbers (the time and the twelve values of every record) into one buffer
// with std::to_chars in its shortest form, TAB and CR LF between them.
#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <complex>
#include <random>
#include <string>
#include <vector>

#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Quantities.h"
#include "document/Doc.h"
#include "views/TableWin.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A recorded series: readings at 10 per second, their times from the
// instrument's microsecond stamps, with the spread of a real run, some with
// no current (R, X, Z, Gamma and VSWR empty).
CDataSet* RecordedSet(CDoc& doc, int records)
{
    CDataSet* set = doc.dataSets->Add();
    set->id = doc.dataSets->NewId();
    set->name = "2024/01/04 09:05:07";
    CData* series = set->Add();
    series->freq->Set(13560000, 1, 0, 0);
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int k = 0; k < records; ++k) {
        SDataRec rec;
        rec.t = (100000.0 * k + static_cast<double>(rng() % 2000)) * 1e-6;
        rec.f = 13.56;
        const bool on = k % 100 < 95;
        rec.v = on ? 120 + 15 * u(rng) : 0;
        rec.i = on ? 1.5 + 0.2 * u(rng) : 0;
        rec.phase = -45 + 10 * u(rng);
        series->Append(&rec);
    }
    return set;
}

std::vector<int> AllQuantities()
{
    std::vector<int> q;
    for (int k = 0; k < kQuantityCount; ++k)
        q.push_back(k);
    return q;
}

void BM_TableCopy(benchmark::State& state)
{
    const int records = static_cast<int>(state.range(0));
    CDoc doc;
    const CDataSet* set = RecordedSet(doc, records);
    const CData* series = set->Get(0);
    const std::vector<int> quantities = AllQuantities();
    CTableGrid grid;
    grid.Show(&doc, set->id, 0, quantities, records, 6, doc.Z0());

    double copy = 0;
    double reference = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        const std::string text = grid.Text();
        copy += Since(start);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());

        start = Clock::now();
        std::string ref;
        ref.reserve(bytes + 64);
        char buf[64];
        for (int r = 0; r < records; ++r) {
            const SDataRec* rec = series->GetRecord(r);
            if (r > 0)
                ref += "\r\n";
            ref.append(buf, std::to_chars(buf, buf + sizeof buf, rec->t).ptr);
            for (int q : quantities) {
                ref += '\t';
                const double v = CalcQuantity(rec, doc.Z0(), q);
                if (!std::isnan(v))
                    ref.append(buf, std::to_chars(buf, buf + sizeof buf, v).ptr);
            }
        }
        reference += Since(start);
        benchmark::DoNotOptimize(ref.data());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["copy_s"] = copy / n;
    state.counters["reference_s"] = reference / n;
    state.counters["ratio_to_reference"] = copy / reference;
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
    state.SetItemsProcessed(state.iterations() * records);
}
BENCHMARK(BM_TableCopy)->ArgName("records")->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
