// Whole-document commands through the real main window (offscreen, the Qt
// clipboard installed as the program installs it), on documents with a Run
// window of 40 traces, a Smith chart of one trace per frequency and a table:
//
// - File > Open of 10^6 and 10^7 records (1 data set x 10 series x 10^5,
//   10 x 10 x 10^5): the time until the opened windows are painted, and
//   the most memory it takes against the file's size. Reference: pugixml
//   loading the file with its numbers converted by std::from_chars, plus
//   the first paint of the same windows (twins of them, made afresh). The
//   document's load alone (no windows) is timed against pugixml as well.
// - The control window's data-set commands at 10^6 records (10 data sets):
//   select, rename (through the rename dialog) and remove. Reference: one
//   repaint of the document's windows.
// - Copy and paste of a data set of 10^6 records through the control
//   window, the paste command's enabling test included. References: making
//   the series' text (CData::FormatText), and reading it (CData::ParseText)
//   plus the first paint of the document's plots afresh (which paints the
//   data set that was there as well). Peak memory in units of the text.
// - The table's copy, 10^6 rows x 13 columns, through the control window
//   and the next enabling test, each right after a File > Open (whose
//   repaints may leave the upper AVX state in use). Reference: the table's
//   text alone, made after it from a clear state, as the command makes it.
//
// Readings scatter by about 1 % around a slow wave, so that a Smith chart
// draws them reading by reading.
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QItemSelectionModel>
#include <QListWidget>
#include <QTemporaryDir>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <malloc.h>
#include <map>
#include <memory>
#include <random>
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
#include "foundation/XmlNode.h"
#include "instrument/PvqBinding.h"
#include "platform/Seams.h"
#include "platform/qt/AvxState.h"
#include "platform/qt/QtSeams.h"
#include "views/TableWin.h"

#include "BenchSupport.h"
#include "MainWindowBench.h"

namespace {

using bench::StatusKb;
// Starts a new peak: free heap memory goes back to the system, and the
// peak resident size becomes the present one. Returns that size (kB).
long StartPeak()
{
    malloc_trim(0);
    bench::ResetPeakResident();
    return StatusKb("VmRSS");
}

// Growth of the peak resident size since StartPeak gave `before`, in MB.
double PeakGrowthMb(long before) { return static_cast<double>(StatusKb("VmHWM") - before) / 1024.0; }

// ---------------------------------------------------------------------------
// Documents

struct SShape {
    int sets;
    int series;
    int records;  // per series
};

void Fill(CDoc& doc, const SShape& shape)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> noise(-1, 1);
    for (int d = 0; d < shape.sets; ++d) {
        CDataSet* set = doc.dataSets->Add();
        set->id = doc.dataSets->NewId();
        set->name = "2024/01/04 09:" + std::to_string(10 + d) + ":07";
        set->selected = true;
        for (int s = 0; s < shape.series; ++s) {
            CData* data = set->Add();
            data->freq->Set(13560000.0 * (s + 1), 1, 0, 0);
            for (int k = 0; k < shape.records; ++k) {
                SDataRec r;
                r.t = 0.1 * k + 20000.0 * d;
                const double w = std::sin(k * 2e-5 * (s + 1));
                r.v = 40 + 10 * s + 15 * w + 0.5 * noise(rng);
                r.i = 1 + 0.3 * w + 0.01 * noise(rng);
                r.phase = 20 * w + noise(rng);
                r.f = 13.56 * (s + 1);
                data->Append(&r);
            }
        }
    }
}

void AddTraces(CWin* win, const std::vector<int>& quantities, const CDataSet& set)
{
    CTraces* traces = win->form->Traces();
    traces->Clear();
    for (const auto& data : set.items)
        for (int q : quantities) {
            auto* t = new CTrace(traces);
            t->SetQuantity(q, data->freq.get());
            traces->Add(t);
        }
}

// The main window, made once, and the documents the cases open.
class CBenchApp : public CBenchMainWindow<std::string> {
public:
    // The file of a document of that shape (made the first time): a Run
    // window of 40 traces, a Smith chart and a table window with every
    // column, in this order.
    const std::string& File(const SShape& shape)
    {
        const std::string key = std::to_string(shape.sets) + "x" + std::to_string(shape.series) + "x" +
                                std::to_string(shape.records);
        auto it = files_.find(key);
        if (it != files_.end())
            return it->second;
        const std::string path = dir_.filePath(QString::fromStdString(key + ".ost")).toStdString();
        CDoc* doc = form_->FileNew();
        Fill(*doc, shape);
        doc->UpdateFreqs();
        AddTraces(doc->wins->Get(0), {QV, QI, QPhase, QZ}, *doc->dataSets->Get(0));
        AddTraces(doc->OpenWindow(kWinSmith, false), {QZ}, *doc->dataSets->Get(0));
        CWin* table = doc->OpenWindow(kWinTable, true);
        const bool all[kQuantityFlagCount] = {true, true, true, true, true, true, true, true, true, true, true, true};
        table->form->SetTableDefaults(all, doc->dataSets->Get(0)->id, 0);
        doc->SaveToFile(path);
        form_->CloseDocument(doc);
        Settle();
        return files_.emplace(key, path).first->second;
    }

    // Opens the document of that shape as File > Open does (the file dialog
    // is the active window when the file is read, and the main window comes
    // back after it), then makes its Smith chart (window 1) the active
    // window. Returns the time the open took, until the main window is back
    // and its events are done.
    double Open(const SShape& shape)
    {
        const std::string& path = File(shape);
        const double seconds = OpenFromFileDialog(*form_, path);
        form_->Factory()->ShowWindow(ActiveDoc().wins->Get(1));
        Settle();
        return seconds;
    }
};

CBenchApp* g_app = nullptr;

// The first paint of the active document's plots as they are: a twin of
// each Run and Smith window (its state and traces read from the window's
// own element) is made, painted once (timed) and closed again.
double FirstPaintSeconds()
{
    CDoc& doc = ActiveDoc();
    std::vector<CWin*> twins;
    for (int k = 0, n = doc.wins->Count(); k < n; ++k) {
        CWin* win = doc.wins->Get(k);
        if (win->kind != kWinRun && win->kind != kWinSmith)
            continue;
        CXMLNode state("Window");
        win->form->Xchg(&state);
        state.storing = false;
        CWin* twin = doc.OpenWindow(win->kind, false);
        twin->form->Xchg(&state);
        twins.push_back(twin);
    }
    Settle();
    const auto start = SteadyClock::now();
    for (CWin* twin : twins)
        twin->form->Repaint(false);
    Settle();
    const double seconds = Since(start);
    for (CWin* twin : twins)
        if (auto* widget = dynamic_cast<QWidget*>(twin->form))
            widget->parentWidget()->close();
    Settle();
    return seconds;
}

// The reference load: pugixml, and std::from_chars for the records.
double PugiLoadSeconds(const std::string& path)
{
    const auto start = SteadyClock::now();
    std::vector<std::vector<SDataRec>> series;
    bench::PugiLoad(path, series);
    benchmark::DoNotOptimize(series.data());
    return Since(start);
}

// The document's own load, without windows: CDoc::LoadFromFile with no
// window factory.
double LoadSeconds(const std::string& path)
{
    IWindowFactory* factory = WindowFactory();
    SetWindowFactory(nullptr);
    const auto start = SteadyClock::now();
    {
        CDoc doc;
        doc.LoadFromFile(path);
        benchmark::DoNotOptimize(doc.dataSets->Count());
    }
    const double seconds = Since(start);
    SetWindowFactory(factory);
    return seconds;
}

// ---------------------------------------------------------------------------
// Cases

void BM_FileOpen(benchmark::State& state)
{
    const SShape shape{static_cast<int>(state.range(0)), 10, 100000};
    CBenchApp& app = *g_app;
    const std::string& path = app.File(shape);
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    const double fileMb = static_cast<double>(file.tellg()) / (1 << 20);
    double open = 0, reference = 0, paint = 0, peak = 0, load = 0;
    for (auto _ : state) {
        const long before = StartPeak();
        open += app.Open(shape);
        peak = std::max(peak, PeakGrowthMb(before));
        paint += FirstPaintSeconds();
        app.CloseAll();
        reference += PugiLoadSeconds(path);
        load += LoadSeconds(path);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["open_s"] = open / n;
    state.counters["pugixml_load_s"] = reference / n;
    state.counters["first_paint_s"] = paint / n;
    state.counters["ratio_to_reference"] = open / (reference + paint);
    state.counters["load_s"] = load / n;
    state.counters["load_ratio_to_pugixml"] = load / reference;
    state.counters["file_MB"] = fileMb;
    state.counters["peak_per_file"] = peak / fileMb;
}
BENCHMARK(BM_FileOpen)->ArgName("sets_of_1e6")->Arg(1)->Arg(10)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_DataSetCommand(benchmark::State& state)
{
    const auto command = static_cast<EDataSetCommand>(state.range(0));
    const SShape shape{10, 10, 10000};
    CBenchApp& app = *g_app;
    TViewControlForm& control = app.Control();
    double seconds = 0, reference = 0;
    app.Open(shape);
    for (auto _ : state) {
        if (command == kRemove && ActiveDoc().dataSets->Count() < 2) {
            app.CloseAll();
            app.Open(shape);
        }
        // One data set selected: the commands' own state.
        SelectDataSet(control, 0, QItemSelectionModel::ClearAndSelect);
        Settle();
        reference += RepaintSeconds();
        seconds += DataSetCommandSeconds(control, command, 1);
    }
    app.CloseAll();
    const double n = static_cast<double>(state.iterations());
    state.counters["command_s"] = seconds / n;
    state.counters["repaint_s"] = reference / n;
    state.counters["ratio_to_reference"] = seconds / reference;
}
BENCHMARK(BM_DataSetCommand)
    ->ArgName("select_rename_remove")
    ->Arg(kSelect)
    ->Arg(kRename)
    ->Arg(kRemove)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_CopyPasteDataSet(benchmark::State& state)
{
    const SShape shape{1, 10, 100000};
    CBenchApp& app = *g_app;
    TViewControlForm& control = app.Control();
    double copy = 0, paste = 0, format = 0, parse = 0, copyPeak = 0, pastePeak = 0, textMb = 0;
    app.Open(shape);
    for (auto _ : state) {
        CDataSets& sets = *ActiveDoc().dataSets;
        while (sets.Count() > 1)
            sets.Delete(sets.Count() - 1);
        control.UpdateDataPage();
        SelectDataSet(control, 0, QItemSelectionModel::Select);
        Settle();

        // References: the series' text made and read once each, and one repaint.
        std::vector<std::string> texts;
        auto start = SteadyClock::now();
        for (const auto& data : sets.Get(0)->items)
            texts.push_back(data->FormatText());
        format += Since(start);
        textMb = 0;
        for (const std::string& t : texts)
            textMb += static_cast<double>(t.size()) / (1 << 20);
        start = SteadyClock::now();
        for (const std::string& t : texts) {
            CData data;
            data.ParseText(t.data(), t.size());
        }
        parse += Since(start);
        texts.clear();
        Clipboard().SetText("");

        long before = StartPeak();
        start = SteadyClock::now();
        control.CopyDataAction->trigger();
        control.UpdateActions();  // the paste command's enabling test
        Settle();
        copy += Since(start);
        copyPeak = std::max(copyPeak, PeakGrowthMb(before));

        before = StartPeak();
        start = SteadyClock::now();
        control.PasteDataAction->trigger();
        Settle();
        paste += Since(start);
        pastePeak = std::max(pastePeak, PeakGrowthMb(before));
        parse += FirstPaintSeconds();
    }
    app.CloseAll();
    const double n = static_cast<double>(state.iterations());
    state.counters["copy_s"] = copy / n;
    state.counters["copy_reference_s"] = format / n;
    state.counters["copy_ratio"] = copy / format;
    state.counters["copy_peak_per_text"] = copyPeak / textMb;
    state.counters["paste_s"] = paste / n;
    state.counters["paste_reference_s"] = parse / n;
    state.counters["paste_ratio"] = paste / parse;
    state.counters["paste_peak_per_text"] = pastePeak / textMb;
    state.counters["text_MB"] = textMb;
}
BENCHMARK(BM_CopyPasteDataSet)->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_TableCopy(benchmark::State& state)
{
    const SShape shape{1, 1, 1000000};
    CBenchApp& app = *g_app;
    TViewControlForm& control = app.Control();
    double copy = 0, text = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Each copy follows a File > Open of its own, as the user meets it.
        app.Open(shape);
        CWin* win = ActiveDoc().wins->Get(2);
        app.Form().Factory()->ShowWindow(win);
        Clipboard().SetText("");
        Settle();
        auto start = SteadyClock::now();
        control.TableToClipboardAction->trigger();
        control.UpdateActions();  // the paste command's enabling test
        Settle();
        copy += Since(start);

        ClearUpperAvxState();
        start = SteadyClock::now();
        bytes = dynamic_cast<TTableWinForm*>(win->form)->GetTableText().size();
        text += Since(start);
        app.CloseAll();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["copy_s"] = copy / n;
    state.counters["text_s"] = text / n;
    state.counters["ratio_to_reference"] = copy / text;
    state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_TableCopy)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return RunMainWindowBenchmarks(argc, argv, g_app); }
