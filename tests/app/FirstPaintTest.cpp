// A new document window shows the whole picture from its first paint: the
// same picture a later repaint of the same view gives (a resize there and
// back). Every way a window is made, through the main window.
#include <QApplication>
#include <QImage>
#include <QMdiSubWindow>

#include <cmath>
#include <functional>
#include <string>

#include "MainWindowTestFixture.h"
#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Freqs.h"
#include "document/Doc.h"
#include "document/RunControl.h"
#include "document/Settings.h"
#include "document/Wins.h"
#include "instrument/PvqConfig.h"
#include "views/PlotFrame.h"
#include "views/RunWin.h"
#include "views/SmithWin.h"
#include "views/TableWin.h"
#include "views/WindowPlacement.h"

namespace {

class FirstPaint : public MainWindowFixture {
protected:
    static void Settle()
    {
        for (int k = 0; k < 3; ++k)
            QApplication::processEvents();
    }

    // The picture the window shows now.
    static QImage Picture(IDocWindow* form)
    {
        if (auto* run = dynamic_cast<TRunWinForm*>(form))
            return run->PaintBox()->Frame().copy();
        if (auto* smith = dynamic_cast<TSmithWinForm*>(form))
            return smith->PaintBox->Frame().copy();
        if (auto* table = dynamic_cast<TTableWinForm*>(form))
            return table->grab().toImage();
        return {};
    }

    // The picture after the window was made one pixel wider and back: a
    // whole repaint of the same view.
    static QImage Repainted(IDocWindow* form)
    {
        QWidget* host = HostFrame(dynamic_cast<QWidget*>(form));
        const QSize size = host->size();
        host->resize(size.width() + 1, size.height());
        Settle();
        host->resize(size);
        Settle();
        return Picture(form);
    }

    static int Differing(const QImage& a, const QImage& b)
    {
        if (a.size() != b.size())
            return -1;
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    }

    // Every window of the document shows what a repaint shows.
    void ExpectWholePictures(CDoc* doc, const std::string& how)
    {
        ASSERT_NE(doc, nullptr) << how;
        Settle();
        for (int k = 0; k < doc->wins->Count(); ++k) {
            IDocWindow* win = doc->wins->Get(k)->form;
            ASSERT_NE(win, nullptr) << how;
            const QImage first = Picture(win);
            ASSERT_FALSE(first.isNull()) << how;
            EXPECT_EQ(Differing(first, Repainted(win)), 0) << how << ", window " << k;
        }
    }

    // A data set with a spiral of readings on every configured frequency.
    static void AddReadings(CDoc* doc)
    {
        CDataSet* set = doc->dataSets->Add();
        set->name = "Data";
        set->selected = true;
        set->id = doc->dataSets->NewId();
        for (int k = 0; k < g_Freqs.Count(); ++k) {
            CData* data = set->Add();
            data->freq->Assign(g_Freqs.Get(k));
            for (int n = 0; n < 400; ++n) {
                SDataRec rec;
                rec.t = n * 0.25;
                rec.v = 40 + 30 * std::sin(n * 0.05 + k);
                rec.i = 1 + 0.5 * std::cos(n * 0.03);
                rec.phase = -80 + 0.4 * n;
                rec.f = g_Freqs.Get(k)->f / 1e6;
                data->Append(&rec);
            }
        }
        doc->UpdateFreqs();
    }
};

TEST_F(FirstPaint, EveryNewWindowShowsTheWholePictureAtOnce)
{
    Make();
    CDoc* doc = form->FileNew();
    ExpectWholePictures(doc, "File > New");

    AddReadings(doc);
    doc->RepaintWindows(true);
    for (EAction a : {actAddRun, actAddSmith, actAddData}) {
        const int before = doc->wins->Count();
        form->Execute(a);
        ASSERT_EQ(doc->wins->Count(), before + 1) << a;
        Settle();
        IDocWindow* made = doc->wins->Get(before)->form;
        const QImage first = Picture(made);
        EXPECT_EQ(Differing(first, Repainted(made)), 0) << "command " << a;
    }

    // The same document saved and opened again.
    const std::string path = File("pictures.ost");
    ASSERT_TRUE(doc->SaveToFile(path));
    form->OpenFile(path);
    ExpectWholePictures(g_ActiveDoc != doc ? g_ActiveDoc : nullptr, "File > Open");
    EXPECT_EQ(messages.Count(), 0u);
}

TEST_F(FirstPaint, ARunThatMakesItsDocumentShowsItsWindowWhole)
{
    Make();
    g_DemoMode = true;
    g_StartDoc = 2;  // every run records into a new document
    SetAcquisitionPacing(EAcquisitionPacing::Manual);
    form->UpdateActions();
    form->Execute(actRun);
    CDoc* doc = g_RunningDoc;
    ASSERT_NE(doc, nullptr);
    for (int tick = 0; tick < 4; ++tick) {
        ASSERT_TRUE(StepAcquisition(3));
        form->RunTimerTimer();
    }
    ExpectWholePictures(doc, "a run's new document");
    form->Execute(actStop);
}

} // namespace

namespace {

// A Run window that comes to the front shows the whole picture without a
// whole paint when what it shows has not changed, as the one a file just
// read is activated; and the whole picture of records that came meanwhile.
TEST_F(FirstPaint, ActivationKeepsAnUnchangedRunWindowsPicture)
{
    Make();
    CDoc* doc = form->FileNew();
    AddReadings(doc);
    doc->RepaintWindows(true);
    const std::string path = File("once.ost");
    ASSERT_TRUE(doc->SaveToFile(path));
    form->CloseDocument(doc);
    form->OpenFile(path);
    CDoc* opened = g_ActiveDoc;
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(opened->wins->Count(), 1);
    auto* run = dynamic_cast<TRunWinForm*>(opened->wins->Get(0)->form);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(g_ActiveForm, static_cast<IDocWindow*>(run));
    // Drawn once, when it is first shown with what the document holds (the
    // window made before the file was read is not drawn empty first).
    Settle();
    EXPECT_EQ(run->WholePaints(), 1);
    ExpectWholePictures(opened, "File > Open");

    const int paints = run->WholePaints();
    run->FormActivate();
    EXPECT_EQ(run->WholePaints(), paints);
    ExpectWholePictures(opened, "activated again");

    CData* series = opened->dataSets->Get(0)->Get(0);
    SDataRec rec = *series->GetRecord(series->Count() - 1);
    for (int n = 0; n < 40; ++n) {
        rec.t += 0.25;
        rec.v += n % 2 ? 7 : -5;
        series->Append(&rec);
    }
    run->FormActivate();
    ExpectWholePictures(opened, "records added, then activated");
    EXPECT_EQ(messages.Count(), 0u);
}

} // namespace
