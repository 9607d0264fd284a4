// Switching between the windows of a document through the real main window
// (offscreen, on a desktop of 1600 x 1000 the main window covers). The
// documents hold one data set of 10 series of scattered readings (10^6 or
// 10^7 records in all), each window a trace per series.
//
// - BM_SwitchSmithCharts, BM_SwitchRunWindows: 8 or 16 windows, each made
//   the size of the MDI area and cascaded (Window > Cascade), every one
//   shown once. The next window is brought up as Ctrl+Tab brings it
//   (QMdiArea::activateNextSubWindow) and the events processed until it is
//   painted: the median of three rounds through all the windows. Reference,
//   in the same run: the same switching with the kept pictures as they were
//   before their owners' parts could be given back alone (an owner's part
//   goes only with its frame, the budget four screens' worth). What the
//   pictures hold after the rounds is shown for both.
// - BM_FirstShowingAfterOpen: File > Open of a document of 10^7 records with
//   two Smith charts, or with 32 Run windows, each the size of the MDI area
//   and cascaded; then every window not shown yet is brought up in turn as
//   above: the median and the longest of those first showings, and their
//   sum.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QObject>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Quantities.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/Traces.h"
#include "document/Wins.h"
#include "views/PlotFrame.h"
#include "views/RunWin.h"
#include "views/SmithWin.h"

#include "BenchSupport.h"
#include "MainWindowBench.h"

namespace {

using bench::Median;

constexpr int kSeries = 10;
constexpr int kRounds = 3;
// The budget of the kept pictures before the machine's memory was asked:
// four screens of 1600 x 1000 at 20 bytes a pixel.
constexpr std::size_t kFourScreens = std::size_t{4} * 20 * 1600 * 1000;

// One data set of kSeries series, `records` in all.
void Fill(CDoc& doc, std::int64_t records)
{
    std::mt19937 rng(4242);
    CDataSet* set = doc.dataSets->Add();
    set->id = doc.dataSets->NewId();
    set->name = "2024/01/04 09:10:07";
    set->selected = true;
    std::vector<CData*> series;
    for (int s = 0; s < kSeries; ++s) {
        CData* data = set->Add();
        data->freq->Set(13560000.0 * (s + 1), s + 1, 0, 0);
        series.push_back(data);
    }
    for (std::int64_t k = 0; k < records / kSeries; ++k)
        for (int s = 0; s < kSeries; ++s) {
            const SDataRec rec = bench::ScatteredReading(s, k, rng);
            series[static_cast<std::size_t>(s)]->Append(&rec);
        }
    doc.UpdateFreqs();
}

// A trace per series of the data set: Z on a Smith chart, V on a Run window
// (whose view shows every record).
void SetTraces(CWin* win, const CDataSet& set, std::int64_t records)
{
    CTraces* traces = win->form->Traces();
    traces->Clear();
    int s = 0;
    for (const auto& data : set.items) {
        auto* t = new CTrace(traces);
        t->SetQuantity(win->kind == kWinSmith ? QZ : QV, data->freq.get());
        t->color = RGBColor(25 * s, 200 - 15 * s, 90 + 10 * s);
        t->width = 1;
        traces->Add(t);
        ++s;
    }
    if (auto* run = dynamic_cast<TRunWinForm*>(win->form)) {
        run->View().left = 0;
        run->View().right = static_cast<double>(records / kSeries) * 1e-3;
    }
    win->form->Repaint(true);
}

TPlotFrame* PaintBoxOf(QMdiSubWindow* sub)
{
    QWidget* w = sub ? sub->widget() : nullptr;
    if (auto* smith = qobject_cast<TSmithWinForm*>(w))
        return smith->PaintBox;
    if (auto* run = qobject_cast<TRunWinForm*>(w))
        return run->PaintBox();
    return nullptr;
}

// Counts the paint events of the widgets it watches.
class CPaintCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints[watched];
        return false;
    }
    std::map<QObject*, int> paints;
};

class CSwitchBench : public CBenchMainWindow<std::string> {
public:
    QMdiArea& Area() { return *form_->MdiArea(); }

    // A new document of `count` windows of `kind` over `records` records.
    CDoc* MakeDocument(int kind, int count, std::int64_t records)
    {
        CDoc* doc = form_->FileNew();
        Fill(*doc, records);
        // The Run window a new document starts with stays only in a
        // document of Run windows.
        CWin* first = doc->wins->Get(0);
        const CDataSet& set = *doc->dataSets->Get(0);
        if (kind == kWinRun)
            SetTraces(first, set, records);
        for (int k = kind == kWinRun ? 1 : 0; k < count; ++k)
            if (CWin* win = doc->OpenWindow(kind, false))
                SetTraces(win, set, records);
        if (kind != kWinRun)
            if (auto* widget = dynamic_cast<QWidget*>(first->form))
                widget->parentWidget()->close(); // as its close box does
        Settle();
        return doc;
    }

    // Every window the size of the MDI area, then Window > Cascade.
    void Cascade()
    {
        const QSize size = Area().viewport()->size();
        for (QMdiSubWindow* sub : Area().subWindowList())
            sub->resize(size);
        form_->Execute(actWindowCascade);
        Settle();
    }

    // Watches the paint boxes of the windows there are now.
    void Watch()
    {
        for (QMdiSubWindow* sub : Area().subWindowList())
            if (TPlotFrame* box = PaintBoxOf(sub))
                box->installEventFilter(&counter_);
    }

    // Brings the next window up as Ctrl+Tab does; seconds until it is
    // painted and the events are done.
    double Switch()
    {
        const std::map<QObject*, int> before = counter_.paints;
        const auto start = SteadyClock::now();
        Area().activateNextSubWindow();
        QObject* box = PaintBoxOf(Area().activeSubWindow());
        auto painted = [&] {
            const auto it = before.find(box);
            return counter_.paints[box] > (it == before.end() ? 0 : it->second);
        };
        while (box && !painted() && Since(start) < 30)
            QApplication::processEvents();
        Settle();
        return Since(start);
    }

    // Rounds through all the windows; each switch's seconds.
    std::vector<double> Rounds(int rounds)
    {
        std::vector<double> seconds;
        const int windows = static_cast<int>(Area().subWindowList().size());
        for (int r = 0; r < rounds; ++r)
            for (int k = 0; k < windows; ++k)
                seconds.push_back(Switch());
        return seconds;
    }

    // The kept pictures as they were before an owner's part could go alone,
    // or as they are now.
    void KeepAsBefore(bool before)
    {
        for (QMdiSubWindow* sub : Area().subWindowList()) {
            TPlotFrame* box = PaintBoxOf(sub);
            if (!box)
                continue;
            if (before) {
                parts_[box] = box->onGiveBackPart;
                box->onGiveBackPart = nullptr;
                // Every window starts as the old budget left it.
                box->GiveBack();
            } else if (auto it = parts_.find(box); it != parts_.end()) {
                box->onGiveBackPart = it->second;
            }
        }
        if (!before)
            parts_.clear();
        SetKeptPictureBudget(before ? kFourScreens : 0);
    }

    // A document file of `count` windows of `kind` over `records`
    // records, each the size of the MDI area and cascaded (made once).
    const std::string& File(int kind, int count, std::int64_t records)
    {
        const std::string key = std::to_string(kind) + "x" + std::to_string(count) + "x" + std::to_string(records);
        if (auto it = files_.find(key); it != files_.end())
            return it->second;
        const std::string path = dir_.filePath(QString::fromStdString("switch" + key + ".ost")).toStdString();
        CDoc* doc = MakeDocument(kind, count, records);
        Cascade();
        doc->SaveToFile(path);
        form_->CloseDocument(doc);
        Settle();
        return files_.emplace(key, path).first->second;
    }

private:
    CPaintCounter counter_;
    std::map<TPlotFrame*, std::function<void()>> parts_;
};

CSwitchBench* g_bench = nullptr;

void Switching(benchmark::State& state, int kind)
{
    CSwitchBench& bench = *g_bench;
    const int count = static_cast<int>(state.range(0));
    const std::int64_t records = state.range(1);
    std::vector<double> now, before;
    double keptNow = 0, keptBefore = 0;
    int picturesNow = 0, picturesBefore = 0;
    for (auto _ : state) {
        bench.MakeDocument(kind, count, records);
        bench.Cascade();
        bench.Watch();
        bench.Rounds(1); // every window shown once
        now = bench.Rounds(kRounds);
        keptNow = static_cast<double>(KeptPictureBytes()) / (1 << 20);
        picturesNow = KeptPictureCount();
        bench.KeepAsBefore(true);
        bench.Rounds(1);
        before = bench.Rounds(kRounds);
        keptBefore = static_cast<double>(KeptPictureBytes()) / (1 << 20);
        picturesBefore = KeptPictureCount();
        bench.KeepAsBefore(false);
        bench.CloseAll();
    }
    state.counters["switch_ms"] = 1e3 * Median(now);
    state.counters["switch_max_ms"] = 1e3 * *std::max_element(now.begin(), now.end());
    state.counters["before_ms"] = 1e3 * Median(before);
    state.counters["ratio_to_before"] = Median(before) > 0 ? Median(now) / Median(before) : 0;
    state.counters["kept_MB"] = keptNow;
    state.counters["pictures"] = picturesNow;
    state.counters["before_kept_MB"] = keptBefore;
    state.counters["before_pictures"] = picturesBefore;
    state.counters["budget_MB"] = static_cast<double>(KeptPictureBudget()) / (1 << 20);
}

void BM_SwitchSmithCharts(benchmark::State& state) { Switching(state, kWinSmith); }
BENCHMARK(BM_SwitchSmithCharts)
    ->ArgNames({"charts", "records"})
    ->ArgsProduct({{8, 16}, {1000000, 10000000}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_SwitchRunWindows(benchmark::State& state) { Switching(state, kWinRun); }
BENCHMARK(BM_SwitchRunWindows)
    ->ArgNames({"windows", "records"})
    ->ArgsProduct({{8, 16}, {1000000, 10000000}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_FirstShowingAfterOpen(benchmark::State& state)
{
    CSwitchBench& bench = *g_bench;
    const int kind = state.range(0) == 0 ? kWinSmith : kWinRun;
    const int count = kind == kWinSmith ? 2 : 32;
    const std::string& path = bench.File(kind, count, 10000000);
    std::vector<double> first, all, opens;
    for (auto _ : state) {
        opens.push_back(OpenFromFileDialog(bench.Form(), path));
        bench.Watch();
        double sum = 0;
        for (int k = 1; k < count; ++k) {
            first.push_back(bench.Switch());
            sum += first.back();
        }
        all.push_back(sum);
        bench.CloseAll();
    }
    state.SetLabel(kind == kWinSmith ? "two Smith charts, 10^7 records" : "32 Run windows, 10^7 records");
    state.counters["first_showing_ms"] = 1e3 * Median(first);
    state.counters["first_showing_max_ms"] = 1e3 * *std::max_element(first.begin(), first.end());
    state.counters["all_first_showings_ms"] = 1e3 * Median(all);
    state.counters["open_s"] = Median(opens);
}
BENCHMARK(BM_FirstShowingAfterOpen)->ArgName("smith_run")->DenseRange(0, 1)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return RunMainWindowBenchmarks(argc, argv, g_bench, QSize(1600, 1000)); }
