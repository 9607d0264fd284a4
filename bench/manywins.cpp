// File > Open of documents that list many small windows, through the real
// main window (offscreen), as the user opens them: the file dialog is the
// active window while the file is read, and the main window comes back
// after it. The documents hold no data sets; their windows are Run, Smith
// chart and table windows in turn, 200 x 150, spread over the area.
//
// - The cost per window: documents of 500 and 2,000 windows are opened (and
//   closed again) in the same iteration; the ratio of their times is printed
//   next to the ratio of their window counts (4: cost in proportion to the
//   windows listed), with the time per listed window of each. A file opens
//   at most kMaxStoredWindows windows (opened_of_2000 shows how many). The
//   close of the larger one and the memory per opened window are shown too.
// - A document of 10,000 windows: the time until it is open, with the
//   warning about what was left out answered at once.
// - Documents of 1,000 large windows, each with a trace over a data set of
//   400 readings, spread over the area: Smith charts stored at 30000 x 30000
//   (cut to the desktop), at 700 x 600, and Run windows at 30000 x 30000.
//   The time until each is open, the peak memory over the program before it,
//   and what the windows' kept pictures hold once it is open (their budget
//   follows the machine's memory within four and sixteen screens' worth,
//   however many windows there are).
//
// The offscreen desktop is 1600 x 1000, the main window covers it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "app/MainWindow.h"
#include "document/Doc.h"
#include "document/Settings.h"
#include "document/Wins.h"
#include "foundation/XmlNode.h"
#include "instrument/PvqBinding.h"
#include "platform/Seams.h"
#include "platform/qt/QtSeams.h"
#include "views/PlotFrame.h"

#include "BenchSupport.h"
#include "MainWindowBench.h"
#include "tests/app/ManyWindowsDocument.h"

namespace {

// Boxes are answered at once and counted.
class CQuietMessages : public IMessages {
public:
    void Beep() override {}
    int Show(MessageKind, const std::string&, const std::string& text) override
    {
        ++shown;
        last = text;
        return ID_OK;
    }
    int shown = 0;
    std::string last;
};

// A document file of `count` windows of one kind, stored at width x
// height, each with a trace over the one data set of 400 readings.
void WriteLargeWindows(const std::string& path, const char* kind, int count, int width, int height)
{
    const std::string text = ManyWindows(kind, count, width, height);
    QFile file(QString::fromStdString(path));
    if (file.open(QIODevice::WriteOnly))
        file.write(text.data(), static_cast<qint64>(text.size()));
}

// A document file of `count` windows (Run, Smith, table in turn).
void WriteDocument(const std::string& path, int count)
{
    static const char* const kKinds[] = {"Run", "Smith", "Table"};
    CXMLNode root("Ostrane");
    CXMLNode* doc = root.AddChild("Doc");
    CXMLNode* windows = doc->AddChild("Windows");
    for (int k = 0; k < count; ++k) {
        CXMLNode* place = windows->AddChild(kKinds[k % 3])->AddChild("Window");
        place->SetAttr("state", 0);
        place->SetAttr("top", (k * 13) % 500);
        place->SetAttr("left", (k * 29) % 900);
        place->SetAttr("width", 200);
        place->SetAttr("height", 150);
    }
    doc->AddChild("DataSets");
    root.SaveToFile(path);
}

class CBenchApp {
public:
    CBenchApp()
    {
        SetMessages(&messages_);
        form_ = MakeBenchMainWindow(dir_, false);
    }
    ~CBenchApp()
    {
        for (const auto& [count, path] : files_)
            std::remove(path.c_str());
        form_.reset();
        SetMessages(nullptr);
    }

    const std::string& File(int count)
    {
        auto it = files_.find(count);
        if (it != files_.end())
            return it->second;
        const std::string path =
            dir_.filePath(QString("wins%1.ost").arg(count)).toStdString();
        WriteDocument(path, count);
        return files_.emplace(count, path).first->second;
    }

    // Seconds until the document is open and the main window's events done.
    double Open(int count)
    {
        const std::string& path = File(count);
        return OpenFromFileDialog(*form_, path);
    }
    double OpenFile(const std::string& path) { return OpenFromFileDialog(*form_, path); }
    std::string Path(const char* name) const { return dir_.filePath(name).toStdString(); }

    int OpenWindows() const { return g_ActiveDoc ? g_ActiveDoc->wins->Count() : 0; }

    double CloseAll()
    {
        const auto start = SteadyClock::now();
        while (CDoc* doc = form_->GetDocument(0))
            form_->CloseDocument(doc);
        Settle();
        return Since(start);
    }

    CQuietMessages& Boxes() { return messages_; }

private:
    QTemporaryDir dir_;
    CQuietMessages messages_;
    std::unique_ptr<TMainForm> form_;
    std::map<int, std::string> files_;
};

CBenchApp* g_app = nullptr;

// Peak resident growth since the last ResetPeakResident, in MB.
double PeakGrowthMb(long before) { return static_cast<double>(bench::StatusKb("VmHWM") - before) / 1024.0; }

long StartPeak()
{
    bench::ResetPeakResident();
    return bench::StatusKb("VmRSS");
}

void BM_OpenManyWindows(benchmark::State& state)
{
    CBenchApp& app = *g_app;
    double small = 0, large = 0, closeLarge = 0, peak = 0;
    int opened = 0;
    for (auto _ : state) {
        small += app.Open(500);
        app.CloseAll();
        const long before = StartPeak();
        large += app.Open(2000);
        peak = std::max(peak, PeakGrowthMb(before));
        opened = app.OpenWindows();
        closeLarge += app.CloseAll();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["open_500_s"] = small / n;
    state.counters["open_2000_s"] = large / n;
    state.counters["ratio_2000_to_500"] = large / small;
    state.counters["ratio_reference"] = 4;
    state.counters["ms_per_window_500"] = 1e3 * small / n / 500;
    state.counters["ms_per_window_2000"] = 1e3 * large / n / 2000;
    state.counters["opened_of_2000"] = opened;
    state.counters["close_s"] = closeLarge / n;
    state.counters["MB_per_opened_window"] = opened > 0 ? peak / opened : 0;
}
BENCHMARK(BM_OpenManyWindows)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_OpenTenThousandWindows(benchmark::State& state)
{
    CBenchApp& app = *g_app;
    double open = 0;
    int opened = 0, warnings = 0;
    for (auto _ : state) {
        const int before = app.Boxes().shown;
        open += app.Open(10000);
        warnings = app.Boxes().shown - before;
        opened = app.OpenWindows();
        app.CloseAll();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["open_s"] = open / n;
    state.counters["ms_per_window"] = 1e3 * open / n / 10000;
    state.counters["opened"] = opened;
    state.counters["warnings"] = warnings;
}
BENCHMARK(BM_OpenTenThousandWindows)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_OpenLargeWindows(benchmark::State& state)
{
    CBenchApp& app = *g_app;
    const SLargeWindowDocument& d = kLargeWindowDocuments[state.range(0)];
    const std::string path = app.Path((std::string(d.label) + ".ost").c_str());
    WriteLargeWindows(path, d.kind, kMaxStoredWindows, d.width, d.height);
    double open = 0, peak = 0, kept = 0;
    int opened = 0, pictures = 0;
    for (auto _ : state) {
        const long before = StartPeak();
        open += app.OpenFile(path);
        peak = std::max(peak, PeakGrowthMb(before));
        opened = app.OpenWindows();
        kept = static_cast<double>(KeptPictureBytes()) / (1 << 20);
        pictures = KeptPictureCount();
        app.CloseAll();
    }
    std::remove(path.c_str());
    state.SetLabel(d.label);
    const double n = static_cast<double>(state.iterations());
    state.counters["open_s"] = open / n;
    state.counters["peak_MB"] = peak;
    state.counters["opened"] = opened;
    state.counters["kept_MB"] = kept;
    state.counters["pictures"] = pictures;
    state.counters["budget_MB"] = static_cast<double>(KeptPictureBudget()) / (1 << 20);
}
BENCHMARK(BM_OpenLargeWindows)->ArgName("document")->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

// On an offscreen desktop of 1600 x 1000, as the user's: stored sizes are
// cut to it.
int main(int argc, char** argv) { return RunMainWindowBenchmarks(argc, argv, g_app, QSize(1600, 1000)); }
