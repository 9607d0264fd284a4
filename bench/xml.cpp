// XML printing, parsing, saving and loading of a document-sized tree (a
// million sample records, about 60 MB of text, nearly all of it in the text
// of a hundred "Data" elements), beside pugixml parsing and printing the
// same text as the reference.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <charconv>
#include <cstdio>
#include <memory>
#include <string>

#include <unistd.h>

#include "foundation/XmlNode.h"

namespace {

// The tree's shape: kDataSets DataSet elements, each with kFreqs Data children, so the hundred
// Data elements carry every record.
constexpr int kDataSets = 10;
constexpr int kFreqs = 10;
constexpr int kRecordsPerSeries = 10000;  // 10 x 10 x 10,000 = 1,000,000 records

// Appends v in general format with 12 significant digits and trailing zeros dropped, as printf's
// %.12g does, with no terminating NUL; 120.0 becomes "120" and 13.56 * 2 becomes "27.12".
void AppendNumber(std::string& s, double v)
{
    char buf[32];
    s.append(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 12).ptr);
}

// Builds the root's attributes, a Windows element of three Run children with four Trace children
// each, then DataSets holding all the record text.
std::unique_ptr<CXMLNode> BuildDocument()
{
    auto root = std::make_unique<CXMLNode>("OSTDocument");
    root->SetAttr("version", 1);
    root->SetAttrEncoded("tool", "Chamber 3");
    root->SetAttr("z0re", 50.0);
    root->SetAttr("z0im", 0.0);
    CXMLNode* wins = root->AddChild("Windows");
    for (int w = 0; w < 3; ++w) {
        CXMLNode* run = wins->AddChild("Run");
        run->SetAttr("left", 10 * w);
        run->SetAttr("t0", 0.0);
        run->SetAttr("t1", 3600.0);
        for (int t = 0; t < 4; ++t) {
            CXMLNode* tr = run->AddChild("Trace");
            tr->SetAttr("q", t);
            tr->SetAttr("color", MakeColor(0x00FF8040u + static_cast<unsigned>(t)));
            tr->SetAttrEncoded("name", "V @ 13.56 MHz");
        }
    }
    CXMLNode* sets = root->AddChild("DataSets");
    sets->SetAttr("id", kDataSets);
    // t is shared by all series, so time keeps rising over the whole million records: about
    // 100.003 after the first series and about 10000.3 at the end.
    double t = 0;
    for (int d = 0; d < kDataSets; ++d) {
        CXMLNode* set = sets->AddChild("DataSet");
        set->SetAttrEncoded("name", "Run " + std::to_string(d + 1));
        set->SetAttrEncoded("label", "");
        set->SetAttr("selected", true);
        set->SetAttr("id", d + 1);
        for (int f = 0; f < kFreqs; ++f) {
            CXMLNode* data = set->AddChild("Data");
            data->SetAttr("size", kRecordsPerSeries);
            // Space, CR LF and a header naming six columns; each record then adds CR LF and six
            // comma-separated fields with status always 0, and a final CR LF closes the text.
            std::string text = " \r\nt,status,f,v,i,phase";
            // Reserves 64 bytes a record up front, 640,000 bytes for a series of 10,000.
            text.reserve(kRecordsPerSeries * 64);
            const double mhz = 13.56 * (f + 1);
            for (int r = 0; r < kRecordsPerSeries; ++r) {
                t += 0.0100003;
                text += "\r\n";
                AppendNumber(text, t);
                text += ",0,";
                AppendNumber(text, mhz);
                text += ',';
                // v, i and phase ramp linearly with r and restart at 120, 1.5 and -45 in each
                // series; at r = 9999, v is about 132.344.
                AppendNumber(text, 120.0 + 0.001234567 * r);
                text += ',';
                AppendNumber(text, 1.5 + 0.0000123457 * r);
                text += ',';
                AppendNumber(text, -45.0 + 0.000987654 * r);
            }
            text += "\r\n";
            data->SetText(std::move(text));
        }
    }
    return root;
}

// Built once and shared by every benchmark: the tree, its printed text as the byte count for
// throughput, and a scratch file path that carries the process id, so separate runs use separate
// files.
struct Fixture {
    std::unique_ptr<CXMLNode> tree = BuildDocument();
    std::string fileText;  // the bytes SaveToFile writes
    std::string path;
    Fixture()
    {
        // The declaration and CR LF come first, then the tree printed from indent level 0.
        fileText = "<?xml version=\"1.0\"?>\r\n";
        tree->PrintLines(fileText, 0);
        path = "/tmp/ost-bench-xml-" + std::to_string(::getpid()) + ".ost";
    }
    // Deletes the scratch file when the static fixture is destroyed at program exit.
    ~Fixture() { std::remove(path.c_str()); }
};

Fixture& Data()
{
    // A function-local static is built on the first call, which each benchmark makes before its
    // timed loop, so building the tree is never timed.
    static Fixture f;
    return f;
}

void BM_Print(benchmark::State& state)
{
    Fixture& f = Data();
    for (auto _ : state) {
        std::string out;
        f.tree->PrintLines(out, 0);
        benchmark::DoNotOptimize(out.data());
    }
    // Throughput is counted against fileText's size in every benchmark, so rates compare across
    // them.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.fileText.size()));
}

void BM_Parse(benchmark::State& state)
{
    Fixture& f = Data();
    for (auto _ : state) {
        CXMLNode root("OSTDocument");
        // Parsing starts where FindElementStart finds the OSTDocument element in the text, past
        // the declaration.
        root.ParseElement(f.fileText, FindElementStart(f.fileText, "OSTDocument"));
        benchmark::DoNotOptimize(root.ChildCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.fileText.size()));
}

void BM_SaveToFile(benchmark::State& state)
{
    Fixture& f = Data();
    // Each iteration overwrites the same file; a failed write ends the benchmark with an error.
    for (auto _ : state)
        if (!f.tree->SaveToFile(f.path))
            state.SkipWithError("save failed");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.fileText.size()));
}

void BM_LoadFromFile(benchmark::State& state)
{
    Fixture& f = Data();
    // The file is written once before timing, so only loading is measured.
    if (!f.tree->SaveToFile(f.path))
        state.SkipWithError("save failed");
    for (auto _ : state) {
        CXMLNode root("OSTDocument");
        if (!root.LoadFromFile(f.path))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(root.ChildCount());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.fileText.size()));
}

// pugixml parsing the same text from a const buffer (it copies it first).
void BM_PugiParse(benchmark::State& state)
{
    Fixture& f = Data();
    for (auto _ : state) {
        pugi::xml_document doc;
        const auto r = doc.load_buffer(f.fileText.data(), f.fileText.size(), pugi::parse_default, pugi::encoding_utf8);
        if (!r)
            state.SkipWithError(r.description());
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.fileText.size()));
}

// pugixml parsing in place, its fastest mode (the copy is made outside the timing).
void BM_PugiParseInPlace(benchmark::State& state)
{
    Fixture& f = Data();
    std::string copy;
    for (auto _ : state) {
        // In-place parsing rewrites the buffer it is given, so each iteration needs a fresh copy,
        // made with the clock stopped.
        state.PauseTiming();
        copy = f.fileText;
        state.ResumeTiming();
        pugi::xml_document doc;
        const auto r = doc.load_buffer_inplace(copy.data(), copy.size(), pugi::parse_default, pugi::encoding_utf8);
        if (!r)
            state.SkipWithError(r.description());
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.fileText.size()));
}

// pugixml reading the file SaveToFile wrote.
void BM_PugiLoadFile(benchmark::State& state)
{
    Fixture& f = Data();
    // Writes the file the way BM_LoadFromFile does, so both read the same bytes.
    if (!f.tree->SaveToFile(f.path))
        state.SkipWithError("save failed");
    for (auto _ : state) {
        pugi::xml_document doc;
        const auto r = doc.load_file(f.path.c_str(), pugi::parse_default, pugi::encoding_utf8);
        if (!r)
            state.SkipWithError(r.description());
        benchmark::DoNotOptimize(doc.first_child());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.fileText.size()));
}

// Gathers the chunks pugixml writes into one string.
struct StringWriter : pugi::xml_writer {
    std::string out;
    void write(const void* data, size_t size) override { out.append(static_cast<const char*>(data), size); }
};

// pugixml printing a parsed copy of the same document.
void BM_PugiPrint(benchmark::State& state)
{
    Fixture& f = Data();
    pugi::xml_document doc;
    // Parsed once, outside the timing, so only printing is measured.
    doc.load_buffer(f.fileText.data(), f.fileText.size(), pugi::parse_default, pugi::encoding_utf8);
    for (auto _ : state) {
        StringWriter w;
        // Two-space indentation, and format_no_escapes writes text and attribute values without
        // escaping characters.
        doc.save(w, "  ", pugi::format_indent | pugi::format_no_escapes, pugi::encoding_utf8);
        benchmark::DoNotOptimize(w.out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.fileText.size()));
}

}  // namespace

// Each of the tree's own operations is registered next to its pugixml reference.
BENCHMARK(BM_Print)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugiPrint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugiParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugiParseInPlace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveToFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PugiLoadFile)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
