// The sample store and its text forms: appending, the time search on ten
// million records, the CSV text of a million records both ways, and storing
// and reading a "DataSets" element of a million records through the XML
// printer and parser, beside pugixml parsing the same text and converting
// its numbers with std::from_chars as the reference. Memory: the bytes a
// million records cost in the store, and the peak of saving and loading
// them, counted by this program's own operators new and delete.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

#include "data/DataSets.h"
#include "data/DataStore.h"
#include "foundation/XmlNode.h"

namespace {

// BuildDataSets makes 10 sets of 10 series of 10,000 records each, so every full build holds
// exactly kMillion records. StoredRecords and the reference's count of six numbers per record both
// check against that total.
constexpr int kDataSets = 10;
constexpr int kFreqs = 10;
constexpr int kRecordsPerSeries = 10000; // 10 x 10 x 10,000 = 1,000,000 records
constexpr int kMillion = 1000000;

// Readings as the instrument gives them: full double precision.
SDataRec Reading(std::mt19937_64& rng, double t, double mhz)
{
    // Each value is drawn around a fixed centre: v in 105..135, i in 1.3..1.7, phase in -55..-35.
    // The status is 0x11 on about one record in fifty (rng() % 50 == 0) and 0 on the rest, so the
    // status column is not constant.
    std::uniform_real_distribution<double> u(-1, 1);
    SDataRec r;
    r.t = t;
    r.status = (rng() % 50 == 0) ? 0x11u : 0u;
    r.f = mhz;
    r.v = 120 + 15 * u(rng);
    r.i = 1.5 + 0.2 * u(rng);
    r.phase = -45 + 10 * u(rng);
    return r;
}

// Times step by 0.1000037 s from t0, so they rise strictly and are not round numbers. For example,
// k = 10 gives t0 + 1.000037.
void FillSeries(CData& data, int n, std::mt19937_64& rng, double t0 = 0, double mhz = 13.56)
{
    for (int k = 0; k < n; ++k) {
        const SDataRec r = Reading(rng, t0 + 0.1000037 * k, mhz);
        data.Append(&r);
    }
}

std::unique_ptr<CDataSets> BuildDataSets()
{
    auto sets = std::make_unique<CDataSets>();
    std::mt19937_64 rng(7);
    // Set d starts its times at d * 1000 s. Its series f is set through freq->Set with f + 1 and
    // holds readings at 13.56 * (f + 1) MHz.
    for (int d = 0; d < kDataSets; ++d) {
        CDataSet* set = sets->Add();
        set->name = "2024/01/04 09:05:0";
        // Only the name's last character changes, to the digit of d. With d below 10 it stays one
        // digit, so the ten names differ in that character alone.
        set->name.back() = static_cast<char>('0' + d);
        set->id = sets->NewId();
        for (int f = 0; f < kFreqs; ++f) {
            CData* data = set->Add();
            data->freq->Set(13560000, static_cast<std::uint32_t>(f + 1), 0, 0);
            FillSeries(*data, kRecordsPerSeries, rng, d * 1000.0, 13.56 * (f + 1));
        }
    }
    return sets;
}

// The "DataSets" element of a document file, as its lines are saved.
std::string StoreAndPrint(const CDataSets& sets)
{
    CXMLNode node("DataSets");
    // Xchg takes a non-const object, hence the cast; the node here is fresh and empty.
    const_cast<CDataSets&>(sets).Xchg(&node);
    std::string text;
    node.PrintLines(text, 0);
    return text;
}

const std::string& FileText()
{
    // Built on the first call only. The CDataSets is a temporary and is gone after printing, so
    // only the text stays in memory. BM_Memory calls this before it takes its baseline, so the
    // text is left out of its load figures.
    static const std::string text = StoreAndPrint(*BuildDataSets());
    return text;
}

std::size_t StoredRecords(const CDataSets& sets)
{
    // Sums the record counts of every series of every set; zero for an empty CDataSets.
    std::size_t n = 0;
    for (int d = 0; d < sets.Count(); ++d)
        for (int f = 0; f < sets.Get(d)->Count(); ++f)
            n += static_cast<std::size_t>(sets.Get(d)->Get(f)->Count());
    return n;
}

// ---------------------------------------------------------------------------

void BM_Append(benchmark::State& state)
{
    // 4096 readings are made before the timing starts, so the timed loop costs only Append. The
    // index k & 4095 cycles through them.
    std::mt19937_64 rng(1);
    std::vector<SDataRec> recs;
    for (int k = 0; k < 4096; ++k)
        recs.push_back(Reading(rng, k, 13.56));
    for (auto _ : state) {
        // A fresh store each iteration: every iteration appends a million records into an empty
        // CData, and that store's destruction falls inside the timed loop too.
        CData data;
        for (int k = 0; k < kMillion; ++k)
            data.Append(&recs[static_cast<std::size_t>(k) & 4095]);
        benchmark::DoNotOptimize(data.Count());
    }
    state.SetItemsProcessed(state.iterations() * kMillion);
}
BENCHMARK(BM_Append)->Unit(benchmark::kMillisecond);

void BM_FindByTime(benchmark::State& state)
{
    // Ten million records are built once, on the first run of this benchmark, and kept for later
    // runs. Their last time is about 1,000,036.9 s.
    static CData* data = [] {
        auto* d = new CData;
        std::mt19937_64 rng(2);
        FillSeries(*d, 10 * kMillion, rng);
        return d;
    }();
    const double span = data->GetRecord(data->Count() - 1)->t;
    std::mt19937_64 rng(3);
    // Queries run from 1 s before the first record to 1 s after the last, so both ends of the
    // search are reached as well as the middle.
    std::uniform_real_distribution<double> u(-1, span + 1);
    std::vector<double> queries(4096);
    for (double& q : queries)
        q = u(rng);
    std::size_t k = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(data->FindByTime(queries[k++ & 4095]));
    state.SetItemsProcessed(state.iterations());
    state.counters["records"] = data->Count();
}
BENCHMARK(BM_FindByTime);

void BM_CsvFormat(benchmark::State& state)
{
    CData data;
    std::mt19937_64 rng(4);
    FillSeries(data, kMillion, rng);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = data.FormatText();
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(state.iterations() * kMillion);
}
BENCHMARK(BM_CsvFormat)->Unit(benchmark::kMillisecond);

// Seed 4, as in BM_CsvFormat, so this parses the same text that benchmark formats. The iteration
// is flagged if any record is lost.
void BM_CsvParse(benchmark::State& state)
{
    CData source;
    std::mt19937_64 rng(4);
    FillSeries(source, kMillion, rng);
    const std::string text = source.FormatText();
    for (auto _ : state) {
        CData data;
        data.ParseText(text.data(), text.size());
        if (data.Count() != kMillion)
            state.SkipWithError("records lost");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetItemsProcessed(state.iterations() * kMillion);
}
BENCHMARK(BM_CsvParse)->Unit(benchmark::kMillisecond);

// The document's "DataSets": exchange into a tree and print its lines.
void BM_StoreAndPrint(benchmark::State& state)
{
    const auto sets = BuildDataSets();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = StoreAndPrint(*sets);
        bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(state.iterations() * kMillion);
}
BENCHMARK(BM_StoreAndPrint)->Unit(benchmark::kMillisecond);

// Parse the text into a tree and read the data sets out of it.
void BM_ParseAndRead(benchmark::State& state)
{
    const std::string& text = FileText();
    for (auto _ : state) {
        CDataSets sets;
        {
            // The node lives in this inner scope, so the tree is freed, and that freeing is timed,
            // before the records are counted.
            CXMLNode node;
            node.ParseElement(text, 1);
            sets.Xchg(&node);
        }
        if (StoredRecords(sets) != static_cast<std::size_t>(kMillion))
            state.SkipWithError("records lost");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetItemsProcessed(state.iterations() * kMillion);
}
BENCHMARK(BM_ParseAndRead)->Unit(benchmark::kMillisecond);

// The reference: pugixml parses the same text, then every number of every
// "Data" text goes through std::from_chars.
template <bool kInPlace>
void BM_PugixmlReference(benchmark::State& state)
{
    const std::string& text = FileText();
    // The in-place parse writes into its buffer, so each iteration gets a fresh copy of the text,
    // made with the timing paused.
    std::string copy;
    for (auto _ : state) {
        pugi::xml_document doc;
        pugi::xml_parse_result ok;
        if constexpr (kInPlace) {
            state.PauseTiming();
            copy = text;
            state.ResumeTiming();
            ok = doc.load_buffer_inplace(copy.data(), copy.size());
        } else {
            ok = doc.load_buffer(text.data(), text.size());
        }
        if (!ok)
            state.SkipWithError("pugixml parse failed");
        std::size_t numbers = 0;
        double sum = 0;
        for (pugi::xml_node set : doc.child("DataSets").children()) {
            for (pugi::xml_node data : set.children()) {
                const char* p = data.child_value();
                const char* end = p + std::strlen(p);
                // Each "Data" text begins with an empty line and a header line. Both are skipped
                // up to and past their line breaks, and p stops at end if a text is shorter.
                for (int skip = 0; skip < 2 && p != end; ++skip) { // blank line and header
                    while (p != end && *p != '\n')
                        ++p;
                    if (p != end)
                        ++p;
                }
                while (p < end) {
                    // Six fields per record. Field 1 is the status, read as unsigned; the other
                    // five are read as doubles. After each number exactly one character is stepped
                    // over.
                    for (int field = 0; field < 6; ++field) {
                        if (field == 1) {
                            unsigned status = 0;
                            p = std::from_chars(p, end, status).ptr;
                            sum += status;
                        } else {
                            double v = 0;
                            p = std::from_chars(p, end, v).ptr;
                            sum += v;
                        }
                        ++numbers;
                        ++p; // ',' or the line break
                    }
                }
            }
        }
        // 6 numbers times 1,000,000 records gives 6,000,000. A miscount means the text did not
        // match the six-fields-per-record layout.
        if (numbers != 6u * kMillion)
            state.SkipWithError("numbers lost");
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.SetItemsProcessed(state.iterations() * kMillion);
}
BENCHMARK(BM_PugixmlReference<false>)->Name("BM_PugixmlParseAndFromChars")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugixmlReference<true>)->Name("BM_PugixmlInPlaceParseAndFromChars")->Unit(benchmark::kMillisecond);

// The printing side of the reference: pugixml prints a tree holding the same
// "Data" texts, each number made by std::to_chars in the "%g" form.
void BM_PugixmlPrintReference(benchmark::State& state)
{
    const auto sets = BuildDataSets();
    std::size_t bytes = 0;
    for (auto _ : state) {
        pugi::xml_document doc;
        pugi::xml_node root = doc.append_child("DataSets");
        std::string text;
        for (int d = 0; d < sets->Count(); ++d) {
            pugi::xml_node set = root.append_child("DataSet");
            for (int f = 0; f < sets->Get(d)->Count(); ++f) {
                const CData* data = sets->Get(d)->Get(f);
                text.clear();
                text.reserve(static_cast<std::size_t>(data->Count()) * 82 + 32);
                // The leading " \r\n" and the header give the same two lines the parse reference
                // skips.
                text += " \r\nt,status,f,v,i,phase";
                char buf[32];
                for (int k = 0; k < data->Count(); ++k) {
                    const SDataRec* r = data->GetRecord(k);
                    text += "\r\n";
                    // General format with precision 6 matches "%g": trailing zeros are dropped, so
                    // a time of 1000.0037 prints as "1000" and 13.56 prints as "13.56".
                    text.append(buf, std::to_chars(buf, buf + 32, r->t, std::chars_format::general, 6).ptr);
                    text += ',';
                    text.append(buf, std::to_chars(buf, buf + 32, r->status).ptr);
                    for (const double v : {r->f, r->v, r->i, r->phase}) {
                        text += ',';
                        text.append(buf, std::to_chars(buf, buf + 32, v, std::chars_format::general, 6).ptr);
                    }
                }
                text += "\r\n";
                set.append_child("Data").text().set(text.c_str());
            }
        }
        // The sink collects pugixml's output in a string, so saving costs no file writes. With
        // format_raw no indentation is written, so the "  " indent has no effect.
        struct Sink : pugi::xml_writer {
            std::string out;
            void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
        } sink;
        doc.save(sink, "  ", pugi::format_raw | pugi::format_no_declaration);
        bytes += sink.out.size();
        benchmark::DoNotOptimize(sink.out.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
    state.SetItemsProcessed(state.iterations() * kMillion);
}
BENCHMARK(BM_PugixmlPrintReference)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Memory: every allocation of this program goes through the operators new
// and delete below, which keep the bytes in use and their peak.

struct HeapCount {
    // inUse counts malloc_usable_size bytes, which can exceed the sizes asked for. peak is the
    // highest inUse since a benchmark last set it.
    std::size_t inUse = 0;
    std::size_t peak = 0;
};
HeapCount g_heap;

double Mb(std::size_t bytes) { return static_cast<double>(bytes) / 1e6; }

void BM_Memory(benchmark::State& state)
{
    double recordsMb = 0, perRecord = 0, saveMb = 0, loadPeakMb = 0, loadedMb = 0;
    for (auto _ : state) {
        {
            // The difference is taken while data is still alive, inside its scope, so it is the
            // store's own cost for a million records.
            const std::size_t before = g_heap.inUse;
            CData data;
            std::mt19937_64 rng(5);
            FillSeries(data, kMillion, rng);
            recordsMb = Mb(g_heap.inUse - before);
            perRecord = static_cast<double>(g_heap.inUse - before) / kMillion;
        }
        {
            const auto sets = BuildDataSets();
            const std::size_t before = g_heap.inUse;
            // peak is reset to the current level, so peak - before is the rise during
            // StoreAndPrint alone. The sets were built earlier and are not counted.
            g_heap.peak = before;
            const std::string printed = StoreAndPrint(*sets);
            saveMb = Mb(g_heap.peak - before);
        }
        const std::string& text = FileText();
        // FileText is already built here, so its text is excluded; only the tree and the parsed
        // records count.
        const std::size_t before = g_heap.inUse;
        g_heap.peak = before;
        CDataSets sets;
        {
            CXMLNode node;
            node.ParseElement(text, 1);
            sets.Xchg(&node);
        }
        // Taken after the node's scope ends: the peak includes the tree, while inUse - before is
        // what the read sets keep without it.
        loadPeakMb = Mb(g_heap.peak - before);
        loadedMb = Mb(g_heap.inUse - before);
    }
    state.counters["records_MB_per_1e6"] = recordsMb;
    state.counters["bytes_per_record"] = perRecord;
    state.counters["save_peak_MB"] = saveMb;     // tree and printed text, over the stored records
    state.counters["load_peak_MB"] = loadPeakMb; // tree and records, over the file text
    state.counters["loaded_MB"] = loadedMb;      // what stays once the tree is gone
    state.counters["text_MB"] = Mb(FileText().size());
    struct rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    // ru_maxrss is given in kilobytes on Linux, so dividing by 1e3 gives megabytes.
    state.counters["process_maxrss_MB"] = static_cast<double>(ru.ru_maxrss) / 1e3;
}
BENCHMARK(BM_Memory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

void* operator new(std::size_t size)
{
    // A zero-size request is turned into one byte so each call returns a distinct pointer. The
    // usable size is added here and the same usable size is subtracted in delete, so a matched
    // pair leaves inUse unchanged.
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    g_heap.inUse += malloc_usable_size(p);
    g_heap.peak = std::max(g_heap.peak, g_heap.inUse);
    return p;
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    void* p = std::malloc(size ? size : 1);
    if (p) {
        g_heap.inUse += malloc_usable_size(p);
        g_heap.peak = std::max(g_heap.peak, g_heap.inUse);
    }
    return p;
}
// The array forms forward to the single-object forms, so they are counted the same way.
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept
{
    if (p) {
        g_heap.inUse -= malloc_usable_size(p);
        std::free(p);
    }
}
// The sized and nothrow deletes ignore their extra argument. The bytes taken off come from
// malloc_usable_size, as in new.
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

// Google Benchmark's main runs every benchmark registered above.
BENCHMARK_MAIN();
