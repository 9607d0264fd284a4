// Closing documents of many windows through the real main window
// (offscreen, on a desktop of 1600 x 1000 the main window covers): File >
// Close, File > Exit and closing the main window (as its title bar's close
// button does), each with the document of 1,000 Smith charts stored at
// 700 x 600 open. Exit and the main window's close are timed until the
// main window is gone, as the program's end goes.
//
// - BM_CloseThousandWindows: each command once after a window was brought
//   forward through the Window menu (as the user switches windows), and once
//   without that step, in turn, on a main window of its own each time; the
//   medians of both, and their ratio.
// - BM_CloseGrowsWithTheWindows: File > Close of 250 and of 1,000 such
//   windows, one brought forward from the Window menu, in turn: the ratio of
//   the medians next to 4, the ratio of the windows (16 would be their
//   square).
#include <benchmark/benchmark.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/MainWindow.h"
#include "document/Doc.h"
#include "document/Wins.h"

#include "BenchSupport.h"
#include "MainWindowBench.h"
#include "tests/app/ManyWindowsDocument.h"

namespace {

using bench::Median;

enum ECloseCommand { kFileClose, kFileExit, kCloseMainWindow };

const char* LabelOf(ECloseCommand command)
{
    switch (command) {
    case kFileClose:
        return "file_close";
    case kFileExit:
        return "file_exit";
    default:
        return "close_main_window";
    }
}

class CCloseBench {
public:
    CCloseBench() { QApplication::setQuitOnLastWindowClosed(false); }
    ~CCloseBench()
    {
        for (const std::string& path : files_)
            std::remove(path.c_str());
    }

    // The document of `count` Smith charts stored at 700 x 600.
    std::string Document(int count)
    {
        const std::string path = dir_.filePath(QString("smith%1.ost").arg(count)).toStdString();
        if (std::find(files_.begin(), files_.end(), path) == files_.end()) {
            const std::string text = ManyWindows("Smith", count, 700, 600);
            QFile file(QString::fromStdString(path));
            if (file.open(QIODevice::WriteOnly))
                file.write(text.data(), static_cast<qint64>(text.size()));
            files_.push_back(path);
        }
        return path;
    }

    // A new main window with the document open (and, when asked, its second
    // window brought forward through the Window menu); seconds until the
    // command is done. -1 when the document did not open whole.
    double Close(ECloseCommand command, int count, bool broughtForward)
    {
        auto form = MakeBenchMainWindow(dir_, false);
        OpenFromFileDialog(*form, Document(count));
        if (!g_ActiveDoc || g_ActiveDoc->wins->Count() != count)
            return -1;
        if (broughtForward && !BringForward(*form, 2))
            return -1;
        Settle();
        const auto start = SteadyClock::now();
        switch (command) {
        case kFileClose:
            form->Execute(actFileClose);
            Settle();
            break;
        case kFileExit:
            form->Execute(actFileExit);
            form.reset();
            Settle();
            break;
        case kCloseMainWindow:
            form->close();
            form.reset();
            Settle();
            break;
        }
        const double seconds = Since(start);
        const bool closed = !form || form->Documents().Count() == 0;
        form.reset();
        Settle();
        return closed ? seconds : -1;
    }

private:
    // The Window menu's item "&<number> ..." triggered, as a click on it.
    static bool BringForward(TMainForm& form, int number)
    {
        QMenu* menu = nullptr;
        for (QAction* a : form.menuBar()->actions())
            if (a->text() == "&Window")
                menu = a->menu();
        if (!menu)
            return false;
        emit menu->aboutToShow();
        const QString prefix = QString("&%1 ").arg(number);
        for (QAction* item : menu->actions())
            if (item->text().startsWith(prefix)) {
                item->trigger();
                Settle();
                return true;
            }
        return false;
    }

    QTemporaryDir dir_;
    std::vector<std::string> files_;
};

CCloseBench* g_bench = nullptr;

void BM_CloseThousandWindows(benchmark::State& state)
{
    const auto command = static_cast<ECloseCommand>(state.range(0));
    std::vector<double> plain, forward;
    bool failed = false;
    for (auto _ : state) {
        const double p = g_bench->Close(command, kMaxStoredWindows, false);
        const double f = g_bench->Close(command, kMaxStoredWindows, true);
        failed = failed || p < 0 || f < 0;
        plain.push_back(p);
        forward.push_back(f);
    }
    if (failed)
        state.SkipWithError("a document did not open or close whole");
    state.SetLabel(LabelOf(command));
    state.counters["brought_forward_s"] = Median(forward);
    state.counters["reference_s"] = Median(plain);
    state.counters["ratio"] = Median(plain) > 0 ? Median(forward) / Median(plain) : 0;
}
BENCHMARK(BM_CloseThousandWindows)
    ->ArgName("command")
    ->DenseRange(kFileClose, kCloseMainWindow)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);

void BM_CloseGrowsWithTheWindows(benchmark::State& state)
{
    std::vector<double> small, large;
    bool failed = false;
    for (auto _ : state) {
        const double s = g_bench->Close(kFileClose, kMaxStoredWindows / 4, true);
        const double l = g_bench->Close(kFileClose, kMaxStoredWindows, true);
        failed = failed || s < 0 || l < 0;
        small.push_back(s);
        large.push_back(l);
    }
    if (failed)
        state.SkipWithError("a document did not open or close whole");
    state.counters["close_250_s"] = Median(small);
    state.counters["close_1000_s"] = Median(large);
    state.counters["ratio_1000_to_250"] = Median(small) > 0 ? Median(large) / Median(small) : 0;
    state.counters["ratio_linear"] = 4;
}
BENCHMARK(BM_CloseGrowsWithTheWindows)->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return RunMainWindowBenchmarks(argc, argv, g_bench, QSize(1600, 1000)); }
