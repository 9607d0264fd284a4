// Documents: saving and loading a document of a million records (one data
// set, ten frequencies of 100,000 records each) through CDoc::SaveToFile and
// CDoc::LoadFromFile, beside pugixml loading the same file and converting
// its numbers with std::from_chars as the reference; the peak memory of a
// load against the file's size; and CDoc::UpdateFreqs on a document of a
// thousand data sets with a Run and a Smith chart window.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Freqs.h"
#include "data/Quantities.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/Traces.h"
#include "document/Wins.h"
#include "foundation/XmlNode.h"
#include "instrument/PvqConfig.h"

#include "BenchSupport.h"

namespace {

using bench::PugiLoad;
using bench::ResetPeakResident;
using bench::StatusKb;

// Ten frequencies of 100,000 records each make the document that the fixture saves and that every
// load benchmark reads back.
constexpr int kSeries = 10;
constexpr int kRecordsPerSeries = 100000;  // 10 x 100,000 = 1,000,000 records
// Every benchmark in this file reports this as items processed per iteration. The reference load
// must also return exactly this many records, or its run is marked as an error.
constexpr int kMillion = kSeries * kRecordsPerSeries;

// A window with a trace list and nothing to show.
class BenchWindow : public IDocWindow {
public:
    // The window registers itself as the CWin's form. Table windows get no trace list, so Traces()
    // returns null for them and Xchg skips their "Traces" child.
    explicit BenchWindow(CWin* win) : kind_(win->kind)
    {
        win->form = this;
        if (kind_ != kWinTable)
            traces_ = std::make_unique<CTraces>(win);
    }
    int Kind() const override { return kind_; }
    void SetCaption(const std::string&) override {}
    void SetWindowNumber(int) override {}
    void Repaint(bool) override {}
    void Refresh() override {}
    bool IsDragging() const override { return false; }
    void Detach() override {}
    void Close() override {}
    // Returns false only for a null node. With a trace list, the node's "Traces" child is
    // exchanged with it; otherwise the node is accepted untouched.
    bool Xchg(CXMLNode* node) override
    {
        if (!node)
            return false;
        if (traces_)
            traces_->Xchg(node->Child("Traces"));
        return true;
    }
    CTraces* Traces() override { return traces_.get(); }

private:
    int kind_;
    std::unique_ptr<CTraces> traces_;
};

// The factory owns every window it creates, in creation order. Nothing here removes them, so they
// live as long as the static factory.
class BenchFactory : public IWindowFactory {
public:
    IDocWindow* CreateWindow(CWin* win) override
    {
        windows.push_back(std::make_unique<BenchWindow>(win));
        return windows.back().get();
    }
    std::vector<std::unique_ptr<BenchWindow>> windows;
};

// The factory is built once, but it is registered again on each call. Callers therefore call this
// before opening windows, so that the windows are made by BenchFactory.
BenchFactory& Factory()
{
    static BenchFactory f;
    SetWindowFactory(&f);
    return f;
}

// Gives whole multiples of 13.56 MHz: s = 0 gives 13,560,000 and s = 19 gives 271,200,000. The
// product stays within uint32 up to s = 315.
std::uint32_t SeriesHz(int s) { return 13560000u * static_cast<std::uint32_t>(s + 1); }

// Rebuilds the global frequency list. The first three entries get 1, 2 and 3 as their first
// argument, and the rest get 0.
void ConfigureFreqs(int count)
{
    g_Freqs.Clear();
    for (int s = 0; s < count; ++s)
        g_Freqs.Add(s < 3 ? s + 1 : 0, SeriesHz(s), 1, 0, 0);
}

// Readings as the instrument gives them: full double precision.
std::unique_ptr<CDoc> BuildDocument()
{
    auto doc = std::make_unique<CDoc>();
    doc->tool = "Chamber 3";
    doc->created = doc->modifiedDate = "2024/01/04 15:30:12";
    CDataSet* set = doc->dataSets->Add();
    // The id is taken from the collection after Add, so each new set gets the next id NewId hands
    // out.
    set->id = doc->dataSets->NewId();
    set->name = "2024/01/04 15:30:12";
    // The fixed seed gives the same readings on every build, so each document BuildDocument makes
    // holds the same values.
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-1, 1);
    for (int s = 0; s < kSeries; ++s) {
        CData* series = set->Add();
        series->freq->Set(SeriesHz(s), 1, 0, 0);
        for (int k = 0; k < kRecordsPerSeries; ++k) {
            SDataRec r;
            r.t = 0.1000037 * k;
            // About one record in 50 gets status 0x11; the rest get 0.
            r.status = (rng() % 50 == 0) ? 0x11u : 0u;
            // The frequency is stored in MHz: series 0 gives 13.56.
            r.f = SeriesHz(s) * 1e-6;
            r.v = 120 + 15 * u(rng);
            r.i = 1.5 + 0.2 * u(rng);
            r.phase = -45 + 10 * u(rng);
            series->Append(&r);
        }
    }
    return doc;
}

struct Fixture {
    // The process id keeps this file name apart from the files of other processes running the
    // benchmark at the same time.
    std::string path = "/tmp/ost-bench-doc-" + std::to_string(::getpid()) + ".ost";
    // Stays 0 when saving or stat fails.
    std::size_t fileSize = 0;
    Fixture()
    {
        // The factory is registered before the two windows open, so the saved file also lists a
        // Run and a Smith window with their traces.
        Factory();
        ConfigureFreqs(kSeries);
        auto doc = BuildDocument();
        doc->OpenWindow(kWinRun, true);
        doc->OpenWindow(kWinSmith, true);
        if (doc->SaveToFile(path)) {
            struct stat st;
            if (::stat(path.c_str(), &st) == 0)
                fileSize = static_cast<std::size_t>(st.st_size);
        }
    }
    ~Fixture() { std::remove(path.c_str()); }
};

// The fixture is built on first use, so the first benchmark that runs also pays for building and
// saving it. The file is removed when the static fixture is destroyed at exit.
Fixture& Data()
{
    static Fixture f;
    return f;
}

// The document is built once, outside the timing. Each iteration overwrites the same side file,
// and the throughput uses the fixture's file size.
void BM_DocSave(benchmark::State& state)
{
    Fixture& f = Data();
    auto doc = BuildDocument();
    const std::string path = f.path + ".save.ost";
    for (auto _ : state)
        if (!doc->SaveToFile(path))
            state.SkipWithError("save failed");
    std::remove(path.c_str());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.fileSize));
    state.SetItemsProcessed(state.iterations() * kMillion);
}
BENCHMARK(BM_DocSave)->Unit(benchmark::kMillisecond);

// Each iteration constructs and destroys a fresh CDoc, so freeing a loaded document is timed too.
void BM_DocLoad(benchmark::State& state)
{
    Fixture& f = Data();
    for (auto _ : state) {
        CDoc doc;
        if (!doc.LoadFromFile(f.path))
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(doc.dataSets->Count());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.fileSize));
    state.SetItemsProcessed(state.iterations() * kMillion);
}
BENCHMARK(BM_DocLoad)->Unit(benchmark::kMillisecond);

// PugiLoad returns the number of records it converted.
void BM_PugiFromCharsLoad(benchmark::State& state)
{
    Fixture& f = Data();
    for (auto _ : state) {
        std::vector<std::vector<SDataRec>> series;
        const std::size_t n = PugiLoad(f.path, series);
        if (n != static_cast<std::size_t>(kMillion))
            state.SkipWithError("reference load failed");
        benchmark::DoNotOptimize(series.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.fileSize));
    state.SetItemsProcessed(state.iterations() * kMillion);
}
BENCHMARK(BM_PugiFromCharsLoad)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Memory: peak resident growth of one load, measured in a child process.

// Runs prepare, then work, in a child process; the growth of its peak
// resident size during work, in MB (-1 when the child failed).
template <class Prepare, class Work>
double PeakGrowthMb(Prepare prepare, Work work)
{
    // The measure runs in a forked child, so memory already held by this process (the fixture and
    // earlier benchmarks) cannot raise the peak. The child sends its growth in kB to the parent as
    // one long through the pipe.
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // prepare runs before the baseline is read, so its memory is not counted as growth.
        auto prepared = prepare();
        // Free heap pages the parent left resident would hide the growth.
        malloc_trim(0);
        const long before = StatusKb("VmRSS");
        long growth = -1;
        // If the peak cannot be reset, work is skipped and -1 is sent.
        if (ResetPeakResident()) {
            work(prepared);
            growth = StatusKb("VmHWM") - before;
        }
        // A short write ends the child with status 1. The parent's read then comes up short and
        // gives -1.
        if (write(fds[1], &growth, sizeof growth) != sizeof growth)
            _exit(1);
        _exit(0);
    }
    close(fds[1]);
    long growth = -1;
    // A failed fork (pid < 0) also gives -1, without a read.
    if (pid < 0 || read(fds[0], &growth, sizeof growth) != sizeof growth)
        growth = -1;
    close(fds[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    // Converts kB to MB, for example 204,800 kB gives 200.0.
    return growth < 0 ? -1 : growth / 1024.0;
}

void BM_DocMemory(benchmark::State& state)
{
    Fixture& f = Data();
    double loadMb = 0, saveMb = 0, pugiMb = 0;
    for (auto _ : state) {
        // Returns a dummy int, so these work lambdas take an int.
        const auto nothing = [] { return 0; };
        loadMb = PeakGrowthMb(nothing, [&f](int) {
            CDoc doc;
            doc.LoadFromFile(f.path);
            benchmark::DoNotOptimize(doc.dataSets->Count());
        });
        // The document is built in prepare, so only saving it counts toward the peak.
        saveMb = PeakGrowthMb([] { return BuildDocument(); },
                              [&f](std::unique_ptr<CDoc>& doc) {
                                  doc->SaveToFile(f.path + ".mem.ost");
                                  std::remove((f.path + ".mem.ost").c_str());
                              });
        pugiMb = PeakGrowthMb(nothing, [&f](int) {
            std::vector<std::vector<SDataRec>> series;
            PugiLoad(f.path, series);
            benchmark::DoNotOptimize(series.data());
        });
    }
    const double fileMb = f.fileSize / (1024.0 * 1024.0);
    state.counters["file_MB"] = fileMb;
    state.counters["load_peak_MB"] = loadMb;
    // Peak over file size, for example a 300 MB peak on a 100 MB file gives 3. A failed child's -1
    // makes this negative.
    state.counters["load_peak_per_file"] = loadMb / fileMb;
    state.counters["save_peak_MB"] = saveMb;
    state.counters["save_peak_per_file"] = saveMb / fileMb;
    state.counters["pugi_load_peak_MB"] = pugiMb;
}
BENCHMARK(BM_DocMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// UpdateFreqs on a thousand data sets of ten series each, with a Run window
// of 40 traces and a Smith chart window of 10.

void BM_UpdateFreqs(benchmark::State& state)
{
    Factory();
    ConfigureFreqs(kSeries);
    CDoc doc;
    // The series frequencies cycle through 20 multiples with (s + d) % 20. For example, d = 0 uses
    // multiples 0 to 9, and d = 15 uses 15 to 19 and 0 to 4. Data sets therefore hold frequencies
    // beyond the ten configured globally.
    for (int d = 0; d < 1000; ++d) {
        CDataSet* set = doc.dataSets->Add();
        set->id = doc.dataSets->NewId();
        for (int s = 0; s < kSeries; ++s)
            set->Add()->freq->Set(SeriesHz((s + d) % (2 * kSeries)), 1, 0, 0);
    }
    doc.OpenWindow(kWinRun, true);
    doc.OpenWindow(kWinSmith, true);
    for (auto _ : state) {
        doc.UpdateFreqs();
        benchmark::DoNotOptimize(doc.freqs->Count());
    }
    // Items are data sets times series: 10,000 per call.
    state.SetItemsProcessed(state.iterations() * 1000 * kSeries);
}
BENCHMARK(BM_UpdateFreqs)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
