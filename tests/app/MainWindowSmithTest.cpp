// The Smith chart through the main window: how often opening a document
// and coming back to the chart draw its picture.
#include <QApplication>
#include <QClipboard>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <complex>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "MainWindowTestFixture.h"
#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Quantities.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/Traces.h"
#include "document/Wins.h"
#include "views/PlotUtils.h"
#include "views/SmithDraw.h"
#include "views/SmithWin.h"

namespace {

class MainWindowSmith : public MainWindowFixture {
protected:
    // A saved document whose only window is a Smith chart with one "Z"
    // trace over a locus of 2000 readings.
    std::string SavedChart()
    {
        CDoc* doc = form->FileNew();
        CDataSet* set = doc->dataSets->Add();
        set->id = doc->dataSets->NewId();
        set->selected = true;
        CData* series = set->Add();
        series->freq->Set(13560000, 1, 0, 0);
        for (int k = 0; k < 2000; ++k) {
            const std::complex<double> g = std::polar(0.2 + 0.6 * k / 2000.0, k * 0.01);
            const std::complex<double> z = 50.0 * (1.0 + g) / (1.0 - g);
            SDataRec rec;
            rec.t = k * 0.01;
            rec.v = std::abs(z);
            rec.i = 1;
            rec.phase = std::arg(z) * 180 / std::numbers::pi;
            series->Append(&rec);
        }
        form->Execute(actAddSmith);
        auto* smith = dynamic_cast<TSmithWinForm*>(g_ActiveForm);
        EXPECT_NE(smith, nullptr);
        if (smith && smith->traces->Count() == 0) {
            auto* trace = new CTrace(smith->traces.get());
            trace->SetQuantity(QZ, series->freq.get());
            smith->traces->Add(trace);
        }
        saveAnswer = File("chart");
        form->Execute(actFileSave);
        form->Execute(actFileClose);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return File("chart.ost");
    }
};

// File > Open draws the chart once with its document (the window made
// before the file was read is not drawn empty first), and coming back to
// it, from another document window or from another top-level window, shows
// the kept picture without drawing it again; also for a view the file gives as NaN
// (kept as read, drawn as a sound one).
TEST_F(MainWindowSmith, OpeningAndComingBackDrawTheChartOnce)
{
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> edits; // of the saved chart's element
    };
    const Case cases[] = {
        {"as saved", {}},
        {"NaN view", {{"<Screen ", R"(<Screen x="nan" y="nan" scale="nan" )"},
                      {"<Legend ", R"(<Legend visible="1" x="nan" y="nan" )"}}},
    };
    Make();
    const std::string saved = SavedChart();
    const std::string text = ReadAll(saved);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string edited = text;
        for (const auto& [from, to] : c.edits) {
            const std::size_t at = edited.find(from, edited.find("<Smith "));
            ASSERT_NE(at, std::string::npos) << from;
            edited.replace(at, from.size(), to);
        }
        const std::string path = File(std::string("open ") + c.name + ".ost");
        WriteAll(path, edited);
        form->chooseOpenFile = [&](QWidget*) { return path; };
        form->Execute(actFileOpen);
        ASSERT_EQ(form->Documents().Count(), 1);
        CDoc* doc = form->GetDocument(0);
        ASSERT_EQ(doc->wins->Count(), 2);
        auto* smith = dynamic_cast<TSmithWinForm*>(doc->wins->Get(1)->form);
        ASSERT_NE(smith, nullptr);
        QApplication::processEvents();
        EXPECT_EQ(g_ActiveForm, static_cast<IDocWindow*>(smith));
        EXPECT_EQ(smith->WholePaints(), 1);
        // The picture is the one of the document.
        QImage exact;
        SSmithState state = smith->state;
        RenderSmithImage(exact, smith->PaintBox->width(), smith->PaintBox->height(), state, doc, smith->traces.get());
        QImage shown = smith->PaintBox->Frame().copy();
        FrameSmithImage(shown);
        EXPECT_EQ(shown, exact);

        const int paints = smith->WholePaints();
        auto* area = form->findChild<QMdiArea*>();
        ASSERT_NE(area, nullptr);
        QMdiSubWindow* runSub = nullptr;
        QMdiSubWindow* smithSub = nullptr;
        for (QMdiSubWindow* sub : area->subWindowList())
            (sub->widget() == smith ? smithSub : runSub) = sub;
        ASSERT_TRUE(runSub && smithSub);
        for (int round = 0; round < 3; ++round) {
            area->setActiveSubWindow(runSub);
            QApplication::processEvents();
            EXPECT_NE(g_ActiveForm, static_cast<IDocWindow*>(smith));
            area->setActiveSubWindow(smithSub);
            QApplication::processEvents();
            EXPECT_EQ(g_ActiveForm, static_cast<IDocWindow*>(smith));
            smith->FormActivate(); // as the main window coming back does
        }
        EXPECT_EQ(smith->WholePaints(), paints);
        form->Execute(actFileClose);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Image > Copy while the legend is dragged copies the chart and leaves the
// drag as it was: its mark stays where the legend is dragged, so the next
// move erases it, and the release puts the legend where it was dropped.
TEST_F(MainWindowSmith, CopyingTheImageDuringALegendDragKeepsTheDrag)
{
    Make();
    const std::string path = SavedChart();
    form->chooseOpenFile = [&](QWidget*) { return path; };
    form->Execute(actFileOpen);
    ASSERT_EQ(form->Documents().Count(), 1);
    CDoc* doc = form->GetDocument(0);
    auto* smith = dynamic_cast<TSmithWinForm*>(doc->wins->Get(1)->form);
    ASSERT_NE(smith, nullptr);
    QApplication::processEvents();
    smith->state.legendVisible = true;
    smith->FormPaint();
    const int w = smith->PaintBox->width(), h = smith->PaintBox->height();
    auto exact = [&] {
        QImage image;
        SSmithState state = smith->state;
        RenderSmithImage(image, w, h, state, doc, smith->traces.get());
        return image;
    };
    const QImage clean = smith->PaintBox->Frame().copy();
    const TRect legend = smith->state.legendRect;
    ASSERT_FALSE(legend.IsEmpty());
    const QPoint grab(legend.left + 5, legend.top + 5);

    QTest::mousePress(smith->PaintBox, Qt::LeftButton, {}, grab);
    ASSERT_EQ(smith->state.drag, kSmithDragLegend);
    QTest::mouseMove(smith->PaintBox, grab + QPoint(-30, 10));
    const std::size_t boxes = messages.Count();
    form->Execute(actImageCopy);
    EXPECT_EQ(messages.Count(), boxes + 1); // the copy is confirmed
    EXPECT_EQ(QApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32),
              exact().convertToFormat(QImage::Format_RGB32));
    QTest::mouseMove(smith->PaintBox, grab + QPoint(-50, 20));
    EXPECT_EQ(smith->state.legendRect,
              (TRect{legend.left - 50, legend.top + 20, legend.right - 50, legend.bottom + 20}));
    // One mark on the frame, at the dragged box.
    TCanvas& canvas = smith->PaintBox->Canvas();
    DrawXorRect(canvas, smith->state.legendRect);
    EXPECT_EQ(smith->PaintBox->Frame(), clean);
    DrawXorRect(canvas, smith->state.legendRect);
    QTest::mouseRelease(smith->PaintBox, Qt::LeftButton, {}, grab + QPoint(-50, 20));
    EXPECT_DOUBLE_EQ(smith->state.legendX, (legend.right - 50) / static_cast<double>(w));
    EXPECT_DOUBLE_EQ(smith->state.legendY, (legend.top + 20) / static_cast<double>(h));
    QImage shown = smith->PaintBox->Frame().copy();
    FrameSmithImage(shown);
    EXPECT_EQ(shown, exact());
}

} // namespace
