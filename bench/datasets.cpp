// Documents of many small data sets, as a long run with frequent triggers
// leaves them: every data set one series of one record.
//
// - File > Open through the real main window (offscreen), the control
//   window shown with its Data page filled, of 50,000 and 200,000 data sets.
//   Printed: the open's time, its ratio to the open of a document of a
//   quarter as many data sets just before it (linear is 4; medians of
//   several such pairs), the most memory the open takes against the file's
//   size, the resident memory the opened document keeps per data set, and
//   the heap the document's data alone (loaded without windows) takes per
//   data set.
// - The control window's data-set commands on the 200,000 data sets:
//   select one more, rename one (through the rename dialog) and remove one.
//   Reference: one repaint of the document's windows.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QItemSelectionModel>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/ControlWindow.h"
#include "app/DataSetList.h"
#include "app/MainWindow.h"
#include "app/WindowFactory.h"
#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Quantities.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/Settings.h"
#include "document/Traces.h"
#include "document/Wins.h"
#include "instrument/PvqBinding.h"
#include "platform/Seams.h"
#include "platform/qt/QtSeams.h"

#include "BenchSupport.h"
#include "MainWindowBench.h"

namespace {

using bench::Median;

using bench::StatusKb;
long StartPeak()
{
    malloc_trim(0);
    bench::ResetPeakResident();
    return StatusKb("VmRSS");
}

// `sets` data sets of one record at 13.56 MHz each, named by the time the
// trigger opened them; the last one selected, as a run leaves them.
void Fill(CDoc& doc, int sets)
{
    for (int d = 0; d < sets; ++d) {
        CDataSet* set = doc.dataSets->Add();
        set->id = doc.dataSets->NewId();
        char name[32];
        std::snprintf(name, sizeof name, "2024/01/%02d %02d:%02d:%02d", 1 + d / 86400, d / 3600 % 24, d / 60 % 60,
                      d % 60);
        set->name = name;
        set->selected = d == sets - 1;
        CData* data = set->Add();
        data->freq->Set(13560000, 1, 0, 0);
        SDataRec r;
        r.t = 0.1 * d;
        r.f = 13.56;
        r.v = 120 + (d % 7);
        r.i = 1.5;
        r.phase = -45 + (d % 5);
        data->Append(&r);
    }
}

class CBenchApp : public CBenchMainWindow<int> {
public:
    // The file of `sets` data sets (made the first time), with the Run
    // window of a new document showing V and I at 13.56 MHz.
    const std::string& File(int sets)
    {
        auto it = files_.find(sets);
        if (it != files_.end())
            return it->second;
        const std::string path = dir_.filePath(QString("sets%1.ost").arg(sets)).toStdString();
        CDoc* doc = form_->FileNew();
        Fill(*doc, sets);
        doc->UpdateFreqs();
        CTraces* traces = doc->wins->Get(0)->form->Traces();
        traces->Clear();
        for (int q : {QV, QI}) {
            auto* t = new CTrace(traces);
            t->SetQuantity(q, doc->dataSets->Get(0)->Get(0)->freq.get());
            traces->Add(t);
        }
        doc->SaveToFile(path);
        form_->CloseDocument(doc);
        Settle();
        return files_.emplace(sets, path).first->second;
    }

    // File > Open until its events are done; the Data page is the page shown.
    double Open(int sets)
    {
        const std::string& path = File(sets);
        Control().SetActivePage(TViewControlForm::kPageData);
        const auto start = SteadyClock::now();
        form_->OpenFile(path);
        Settle();
        return Since(start);
    }
};

CBenchApp* g_app = nullptr;

double FileMb(const std::string& path)
{
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    return static_cast<double>(file.tellg()) / (1 << 20);
}

// The heap the document's data takes, loaded without windows.
double DataHeapBytes(const std::string& path)
{
    IWindowFactory* factory = WindowFactory();
    SetWindowFactory(nullptr);
    malloc_trim(0);
    const auto before = mallinfo2().uordblks;
    double bytes = 0;
    {
        CDoc doc;
        doc.LoadFromFile(path);
        bytes = static_cast<double>(mallinfo2().uordblks) - static_cast<double>(before);
    }
    SetWindowFactory(factory);
    return bytes;
}

void BM_OpenManyDataSets(benchmark::State& state)
{
    const int sets = static_cast<int>(state.range(0));
    CBenchApp& app = *g_app;
    const std::string& path = app.File(sets);
    app.File(sets / 4);
    const double fileMb = FileMb(path);
    std::vector<double> opens, quarters, ratios;
    double peakMb = 0, keptKb = 0;
    for (auto _ : state) {
        // Both opens start from a heap given back to the system, as in a
        // program that has just started: the memory freed by the open
        // before must not make one of them cheaper.
        StartPeak();
        quarters.push_back(app.Open(sets / 4));
        app.CloseAll();
        const long before = StartPeak();
        opens.push_back(app.Open(sets));
        ratios.push_back(opens.back() / quarters.back());
        peakMb = std::max(peakMb, static_cast<double>(StatusKb("VmHWM") - before) / 1024.0);
        keptKb = static_cast<double>(StatusKb("VmRSS") - before);
        if (app.Control().DataListBox->model()->rowCount() != sets)
            state.SkipWithError("the Data page does not list every data set");
        app.CloseAll();
    }
    // Medians: on a shared machine one open now and then takes much longer.
    // The ratio is taken pair by pair, each pair opened back to back.
    state.counters["open_s"] = Median(opens);
    state.counters["quarter_open_s"] = Median(quarters);
    state.counters["ratio_to_quarter"] = Median(ratios);
    state.counters["file_MB"] = fileMb;
    state.counters["peak_per_file"] = peakMb / fileMb;
    state.counters["kept_B_per_set"] = keptKb * 1024.0 / sets;
    state.counters["data_B_per_set"] = DataHeapBytes(path) / sets;
}
BENCHMARK(BM_OpenManyDataSets)->ArgName("sets")->Arg(50000)->Arg(200000)->Iterations(7)->Unit(benchmark::kMillisecond);

void BM_DataSetCommandOfMany(benchmark::State& state)
{
    const auto command = static_cast<EDataSetCommand>(state.range(0));
    constexpr int kSets = 200000;
    CBenchApp& app = *g_app;
    TViewControlForm& control = app.Control();
    double seconds = 0, reference = 0;
    app.Open(kSets);
    for (auto _ : state) {
        SelectDataSet(control, 0, QItemSelectionModel::ClearAndSelect);
        Settle();
        reference += RepaintSeconds();
        seconds += DataSetCommandSeconds(control, command, kSets / 2);
    }
    app.CloseAll();
    const double n = static_cast<double>(state.iterations());
    state.counters["command_s"] = seconds / n;
    state.counters["repaint_s"] = reference / n;
    state.counters["ratio_to_reference"] = seconds / reference;
}
BENCHMARK(BM_DataSetCommandOfMany)
    ->ArgName("select_rename_remove")
    ->Arg(kSelect)
    ->Arg(kRename)
    ->Arg(kRemove)
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return RunMainWindowBenchmarks(argc, argv, g_app); }
