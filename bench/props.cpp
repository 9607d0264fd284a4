// The document properties dialog on a document with a long comment (50 MB
// of text in lines of 10, 70 and 2000 characters): how long it takes to
// show, to show its "Header" page with the comment, to be resized there, and
// to go back and forth between the pages, and the most memory
// the process takes beyond what it held before the dialog was shown. The
// reference is the least any way of showing the text must do: converting
// the comment to a QString once.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QString>
#include <QTabWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "app/PropertiesDialog.h"
#include "document/Doc.h"

#include "BenchSupport.h"
#include "QtBenchMain.h"

namespace {

using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A comment of about `bytes` bytes: numbered lines of `lineLength`
// characters, CR LF between them, as a long log pasted into the field.
std::string LongComment(std::size_t bytes, std::size_t lineLength)
{
    std::string text;
    text.reserve(bytes + lineLength + 2);
    std::size_t n = 0;
    while (text.size() < bytes) {
        if (!text.empty())
            text += "\r\n";
        std::string line = "line " + std::to_string(++n) + ": ";
        while (line.size() < lineLength)
            line += static_cast<char>('a' + line.size() % 26);
        text += line;
    }
    return text;
}

void Settle()
{
    for (int k = 0; k < 3; ++k)
        QApplication::processEvents();
}

void BM_PropertiesLongComment(benchmark::State& state)
{
    const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
    const std::size_t lineLength = static_cast<std::size_t>(state.range(1));
    CDoc doc;
    doc.title = "Noname1";
    doc.comments = LongComment(bytes, lineLength);
    g_ActiveDoc = &doc;

    double reference = 0;
    double show = 0;
    double header = 0;
    double away = 0;
    double back = 0;
    double resize = 0;
    double peakMB = 0;
    for (auto _ : state) {
        {
            const auto start = Clock::now();
            QString text = QString::fromUtf8(doc.comments.data(), static_cast<qsizetype>(doc.comments.size()));
            benchmark::DoNotOptimize(text.data());
            reference += Since(start);
        }
        Settle();
        const long before = bench::StatusKb("VmRSS");
        bench::ResetPeakResident();
        auto form = std::make_unique<TPropertiesForm>();
        form->resize(420, 360);
        auto start = Clock::now();
        form->SetDocument(&doc);
        form->show();
        Settle();
        form->repaint();
        show += Since(start);

        start = Clock::now();
        form->Pages->setCurrentIndex(1);
        Settle();
        form->repaint();
        header += Since(start);

        start = Clock::now();
        form->resize(600, 480);
        Settle();
        form->repaint();
        resize += Since(start);

        start = Clock::now();
        form->Pages->setCurrentIndex(2);
        Settle();
        form->repaint();
        away += Since(start);

        start = Clock::now();
        form->Pages->setCurrentIndex(1);
        Settle();
        form->repaint();
        back += Since(start);

        peakMB += static_cast<double>(bench::StatusKb("VmHWM") - before) / 1024.0;
        form.reset();
        Settle();
    }
    g_ActiveDoc = nullptr;
    const double n = static_cast<double>(state.iterations());
    state.counters["show_s"] = show / n;
    state.counters["header_page_s"] = header / n;
    state.counters["resize_s"] = resize / n;
    state.counters["other_page_s"] = away / n;
    state.counters["header_again_s"] = back / n;
    state.counters["peak_extra_MB"] = peakMB / n;
    state.counters["reference_s"] = reference / n;
    state.counters["ratio_to_reference"] = (show + header) / reference;
}
BENCHMARK(BM_PropertiesLongComment)
    ->ArgNames({"MB", "line_length"})
    ->Args({50, 10})
    ->Args({50, 70})
    ->Args({50, 2000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return RunQtBenchmarks(argc, argv); }
