// The Smith chart through the main window: how often opening a document
// and coming back to the chart draw its picture.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include <complex>
#include <numbers>
#include <string>

#include "MainWindowTestFixture.h"
#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Quantities.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/Traces.h"
#include "document/Wins.h"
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

// File > Open draws the chart once with its document (besides the empty
// picture of the window as it is made), and coming back to it, from
// another document window or from another top-level window, shows the kept
// picture without drawing it again.
TEST_F(MainWindowSmith, OpeningAndComingBackDrawTheChartOnce)
{
    Make();
    const std::string path = SavedChart();
    form->chooseOpenFile = [&](QWidget*) { return path; };
    form->Execute(actFileOpen);
    ASSERT_EQ(form->Documents().Count(), 1);
    CDoc* doc = form->GetDocument(0);
    ASSERT_EQ(doc->wins->Count(), 2);
    auto* smith = dynamic_cast<TSmithWinForm*>(doc->wins->Get(1)->form);
    ASSERT_NE(smith, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(g_ActiveForm, static_cast<IDocWindow*>(smith));
    EXPECT_EQ(smith->WholePaints(), 2);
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
}

} // namespace
