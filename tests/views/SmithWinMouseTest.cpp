// The Smith chart window as a widget: the mouse, wheel and keys through the
// paint box, the view commands, the readout and the pictures it renders.
#include "SmithWinFixture.h"

namespace {

// ---------------------------------------------------------------------------
// Mouse, wheel and keys
// ---------------------------------------------------------------------------

// A 400 x 200 paint box at scale 1 has the chart square (110, 10)-(290, 190):
// G = 0 at (200, 100), 90 pixels to the unit radius.
class SmithMouseTest : public SmithWinTest {
protected:
    void SetUp() override
    {
        SmithWinTest::SetUp();
        f = Open();
        ASSERT_TRUE(ShowWithPaintBox(f, 400, 200));
        f->FormPaint();
        ASSERT_EQ(f->state.chart, (TRect{110, 10, 290, 190}));
        box = f->PaintBox;
    }
    TSmithWinForm* f = nullptr;
    TPlotFrame* box = nullptr;
};

TEST_F(SmithMouseTest, ZoomBandKeepsTheAspectAndZoomsOnRelease)
{
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(100, 80));
    EXPECT_TRUE(f->IsDragging());
    EXPECT_EQ(f->state.drag, kSmithDragBand);
    QTest::mouseMove(box, QPoint(150, 85));
    QTest::mouseMove(box, QPoint(200, 90));
    EXPECT_EQ(f->state.bandRect, (TRect{100, 80, 200, 130}));
    EXPECT_EQ(f->state.bandMode, 3);
    EXPECT_EQ(notify.smithEdits, 0);
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(200, 90));
    EXPECT_FALSE(f->IsDragging());
    // Band centre (150, 105); its height 50 of 200.
    EXPECT_NEAR(f->state.x, 40.0 / 90 - 1, 1e-12);
    EXPECT_NEAR(f->state.y, 95.0 / 90 - 1, 1e-12);
    EXPECT_DOUBLE_EQ(f->state.scale, 0.25);
    EXPECT_EQ(notify.smithEdits, 1);

    // A click without moving repaints and changes nothing: the cross is gone.
    f->FormPaint();
    const QImage before = box->Frame().copy();
    const SSmithState was = f->state;
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_NE(box->Frame(), before);  // the cross at the pointer
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(60, 60));
    EXPECT_EQ(box->Frame(), before);
    EXPECT_EQ(f->state.x, was.x);
    EXPECT_EQ(f->state.scale, was.scale);

    // A tiny band zooms no further than the limit.
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(box, QPoint(18, 10));
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(18, 10));
    EXPECT_DOUBLE_EQ(f->state.scale, 0.01);
}

TEST_F(SmithMouseTest, DragMarksAreErasedByDrawingThemAgain)
{
    // Band: after any number of moves the frame holds exactly one band.
    const QImage clean = box->Frame().copy();
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(120, 60));
    for (QPoint p : {QPoint(125, 62), QPoint(160, 70), QPoint(90, 150), QPoint(300, 20)})
        QTest::mouseMove(box, p);
    EXPECT_NE(box->Frame(), clean);
    TCanvas& canvas = box->Canvas();
    DrawXorZoomBand(canvas, f->ClientRect(), f->state.dragStart, f->state.bandRect, f->state.bandMode);
    EXPECT_EQ(box->Frame(), clean);
    DrawXorZoomBand(canvas, f->ClientRect(), f->state.dragStart, f->state.bandRect, f->state.bandMode);
    // A repaint during the drag (a resize) keeps the mark, so the next step
    // still erases it.
    f->FormPaint();
    QTest::mouseMove(box, QPoint(310, 30));
    DrawXorZoomBand(canvas, f->ClientRect(), f->state.dragStart, f->state.bandRect, f->state.bandMode);
    EXPECT_EQ(box->Frame(), clean);
    DrawXorZoomBand(canvas, f->ClientRect(), f->state.dragStart, f->state.bandRect, f->state.bandMode);
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(310, 30));

    // Legend: the moving frame leaves nothing behind.
    AddData(f, {0});
    f->state.legendVisible = true;
    f->FormPaint();
    const QImage withLegend = box->Frame().copy();
    const TRect legend = f->state.legendRect;
    const QPoint grab(legend.left + 5, legend.top + 5);
    QTest::mousePress(box, Qt::LeftButton, {}, grab);
    EXPECT_EQ(f->state.drag, kSmithDragLegend);
    QTest::mouseMove(box, grab + QPoint(-30, 10));
    QTest::mouseMove(box, grab + QPoint(-50, 20));
    DrawXorRect(canvas, f->state.legendRect);
    EXPECT_EQ(box->Frame(), withLegend);
    DrawXorRect(canvas, f->state.legendRect);
    QTest::mouseRelease(box, Qt::LeftButton, {}, grab + QPoint(-50, 20));
}

TEST_F(SmithMouseTest, LegendDragMovesTheLegendWithoutTouchingTheView)
{
    AddData(f, {0});
    f->state.legendVisible = true;
    f->FormPaint();
    const TRect legend = f->state.legendRect;
    const QPoint grab(legend.left + 5, legend.top + 5);
    QTest::mousePress(box, Qt::LeftButton, {}, grab);
    QTest::mouseMove(box, grab + QPoint(-30, 10));
    f->FormPaint();  // a repaint in between (a resize) keeps the dragged box
    QTest::mouseMove(box, grab + QPoint(-50, 20));
    EXPECT_EQ(f->state.legendRect, (TRect{legend.left - 50, legend.top + 20, legend.right - 50, legend.bottom + 20}));
    QTest::mouseRelease(box, Qt::LeftButton, {}, grab + QPoint(-50, 20));
    EXPECT_DOUBLE_EQ(f->state.legendX, (legend.right - 50) / 400.0);
    EXPECT_DOUBLE_EQ(f->state.legendY, (legend.top + 20) / 200.0);
    EXPECT_NEAR(f->state.legendRect.right, legend.right - 50, 1);  // drawn at its new place
    EXPECT_EQ(f->state.scale, 1);
    EXPECT_EQ(notify.smithEdits, 0);

    // A press and release in place leaves the position as it was.
    const double x = f->state.legendX;
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(f->state.legendRect.left + 2, f->state.legendRect.top + 2));
    EXPECT_EQ(f->state.legendX, x);
}

TEST_F(SmithMouseTest, PanningFollowsThePointer)
{
    struct Case {
        const char* name;
        int mouseMode;
        Qt::KeyboardModifiers keys;
        bool pans;
    };
    const Case cases[] = {
        {"hand mode", 1, Qt::NoModifier, true},
        {"shift in selection mode", 0, Qt::ShiftModifier, true},
        {"ctrl in hand mode draws a band", 1, Qt::ControlModifier, false},
        {"shift wins over ctrl", 1, Qt::ShiftModifier | Qt::ControlModifier, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f->ResetView();
        f->state.mouseMode = c.mouseMode;
        notify.smithEdits = 0;
        QTest::mousePress(box, Qt::LeftButton, c.keys, QPoint(200, 100));
        EXPECT_EQ(f->state.drag, c.pans ? kSmithDragPan : kSmithDragBand);
        QTest::mouseMove(box, QPoint(230, 100));
        QTest::mouseMove(box, QPoint(245, 70));
        if (c.pans) {
            // G = 0 went with the pointer; the control window waits for the release.
            const TPoint zero = f->GammaToPixel(0, 0);
            EXPECT_NEAR(zero.x, 245, 1);
            EXPECT_NEAR(zero.y, 70, 1);
            EXPECT_EQ(notify.smithEdits, 0);
            EXPECT_EQ(f->StatusText(0), "");  // no readout while panning
        }
        QTest::mouseRelease(box, Qt::LeftButton, c.keys, QPoint(245, 70));
        EXPECT_EQ(notify.smithEdits, 1);
        if (c.pans) {
            EXPECT_DOUBLE_EQ(f->state.x, -0.5);
            EXPECT_DOUBLE_EQ(f->state.y, 1.0 / 3);
            EXPECT_EQ(f->state.scale, 1);
        }
    }
}

TEST_F(SmithMouseTest, DoubleClickRecentres)
{
    QTest::mouseDClick(box, Qt::LeftButton, {}, QPoint(245, 55));
    EXPECT_DOUBLE_EQ(f->state.x, 0.5);
    EXPECT_DOUBLE_EQ(f->state.y, -0.5);
    EXPECT_EQ(f->state.scale, 1);
    EXPECT_EQ(notify.smithEdits, 1);
    // A press that follows a double click directly belongs to it.
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(245, 55));
    EXPECT_FALSE(f->IsDragging());
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(245, 55));

    // As Qt delivers a double click (press, release, double click,
    // release), the user's next press is not swallowed.
    const QPoint at(200, 100);
    SendButton(box, QEvent::MouseButtonPress, at);
    SendButton(box, QEvent::MouseButtonRelease, at);
    SendButton(box, QEvent::MouseButtonDblClick, at);
    SendButton(box, QEvent::MouseButtonRelease, at);
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_TRUE(f->IsDragging());
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(100, 100));

    // On the legend a double click neither recentres nor drags.
    AddData(f, {0});
    f->state.legendVisible = true;
    f->FormPaint();
    const double x = f->state.x;
    const TRect legend = f->state.legendRect;
    QTest::mouseDClick(box, Qt::LeftButton, {}, QPoint(legend.left + 3, legend.top + 3));
    EXPECT_EQ(f->state.x, x);
    EXPECT_FALSE(f->IsDragging());
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(legend.left + 3, legend.top + 3));
}

TEST_F(SmithMouseTest, WheelZoomsAroundThePointerAndPans)
{
    // Down zooms in around the G under the pointer.
    double re = 0, im = 0;
    ASSERT_TRUE(SmithPixelToGamma(f->state.chart, 250, 60, &re, &im));
    EXPECT_TRUE(SendWheel(box, QPoint(250, 60), -120));
    EXPECT_DOUBLE_EQ(f->state.scale, 2.0 / 3);
    const TPoint p = f->GammaToPixel(re, im);
    EXPECT_NEAR(p.x, 250, 1);
    EXPECT_NEAR(p.y, 60, 1);
    EXPECT_EQ(notify.smithEdits, 1);

    // Touchpad deltas add up to a step.
    EXPECT_TRUE(SendWheel(box, QPoint(250, 60), 60));
    EXPECT_DOUBLE_EQ(f->state.scale, 2.0 / 3);
    EXPECT_TRUE(SendWheel(box, QPoint(250, 60), 60));
    EXPECT_DOUBLE_EQ(f->state.scale, 1);

    // Shift moves sideways, Ctrl+Shift up and down, by a tenth of the scale.
    f->ResetView();
    SendWheel(box, QPoint(10, 10), 120, Qt::ShiftModifier);
    EXPECT_DOUBLE_EQ(f->state.x, 0.1);
    SendWheel(box, QPoint(10, 10), -120, Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(f->state.y, 0.1);
    EXPECT_EQ(f->state.scale, 1);

    // Repeated steps stop at the limits.
    for (int i = 0; i < 30; ++i)
        SendWheel(box, QPoint(200, 100), -120, Qt::ControlModifier);
    EXPECT_EQ(f->state.scale, 0.01);
    SendWheel(box, QPoint(200, 100), 120 * 40);
    EXPECT_EQ(f->state.scale, 20);

    // Nothing happens off the paint box's edge.
    const int edits = notify.smithEdits;
    TPlotWheelEvent outside;
    outside.x = 401;
    outside.y = 50;
    outside.steps = 1;
    EXPECT_FALSE(f->FormMouseWheel(outside));
    outside.x = 400;
    outside.steps = 0;
    EXPECT_FALSE(f->FormMouseWheel(outside));
    EXPECT_EQ(f->state.scale, 20);
    EXPECT_EQ(notify.smithEdits, edits);
}

TEST_F(SmithMouseTest, ReadoutFollowsThePointer)
{
    struct Case {
        int mode;
        QPoint at;
        const char* p0;
        const char* p1;
    };
    const Case cases[] = {
        {0, {200, 100}, " R = 50", " X = 0"},
        {0, {290, 100}, "", ""},  // G = 1: no impedance
        {1, {200, 10}, " Z = 50", " Ph = 90"},
        {2, {245, 55}, " Re = 500e-3", " Im = 500e-3"},
        {4, {230, 100}, " VSWR = 2", ""},
        {4, {380, 100}, " VSWR = -3", ""},  // outside the chart: G = 2
        {9, {200, 100}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        f->state.statusMode = c.mode;
        SendMove(box, c.at);
        EXPECT_EQ(f->StatusText(0), c.p0);
        EXPECT_EQ(f->StatusText(1), c.p1);
        EXPECT_EQ(f->StatusText(2), "");
    }
    // A press that starts a pan hides it.
    f->state.statusMode = 2;
    SendMove(box, QPoint(200, 100));
    EXPECT_NE(f->StatusText(0), "");
    QTest::mousePress(box, Qt::LeftButton, Qt::ShiftModifier, QPoint(200, 100));
    EXPECT_EQ(f->StatusText(0), "");
    QTest::mouseRelease(box, Qt::LeftButton, Qt::ShiftModifier, QPoint(200, 100));
    EXPECT_EQ(f->StatusText(0), " Re = 0");
    EXPECT_EQ(f->StatusText(1), " Im = 0");
}

TEST_F(SmithMouseTest, DragKeepsTheRunningDocumentBusy)
{
    g_RunningDoc = doc.get();
    doc->running = true;
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(100, 80));
    EXPECT_TRUE(doc->busy);
    QTest::mouseMove(box, QPoint(150, 90));
    EXPECT_TRUE(doc->busy);
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(150, 90));
    EXPECT_FALSE(doc->busy);

    // Another document's drag leaves the running one alone.
    CDoc other;
    g_RunningDoc = &other;
    QTest::mousePress(box, Qt::LeftButton, {}, QPoint(100, 80));
    EXPECT_FALSE(doc->busy);
    EXPECT_FALSE(other.busy);
    QTest::mouseRelease(box, Qt::LeftButton, {}, QPoint(100, 80));
    g_RunningDoc = nullptr;
}

// A drag that ends without its release (the window hides, the paint box
// loses the mouse grab) ends all the same: the running document takes
// readings again, a band is neither applied nor left on the picture.
TEST_F(SmithMouseTest, InterruptedDragReleasesTheRunningDocument)
{
    struct Case {
        const char* name;
        Qt::KeyboardModifiers mods;
        bool hide;
    };
    const Case cases[] = {
        {"zoom band, window hidden", {}, true},
        {"zoom band, grab lost", {}, false},
        {"pan, window hidden", Qt::ShiftModifier, true},
        {"pan, grab lost", Qt::ShiftModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(ShowWithPaintBox(f, 400, 200));
        f->FormPaint();
        g_RunningDoc = doc.get();
        doc->running = true;
        const SSmithState was = f->state;
        QTest::mousePress(box, Qt::LeftButton, c.mods, QPoint(100, 80));
        QTest::mouseMove(box, QPoint(160, 120));
        ASSERT_TRUE(doc->busy);
        ASSERT_TRUE(f->IsDragging());
        if (c.hide) {
            f->hide();
        } else {
            QEvent lost(QEvent::UngrabMouse);
            QCoreApplication::sendEvent(box, &lost);
        }
        EXPECT_FALSE(doc->busy);
        EXPECT_FALSE(f->IsDragging());
        if (c.mods == Qt::KeyboardModifiers{}) {
            EXPECT_EQ(f->state.scale, was.scale);
            EXPECT_EQ(f->state.x, was.x);
        }
        // The picture is a whole paint of the view: no mark is left.
        const QImage frame = box->Frame().copy();
        f->FormPaint();
        EXPECT_EQ(box->Frame(), frame);
        doc->running = false;
        g_RunningDoc = nullptr;
        f->state = was;
    }
}

TEST_F(SmithMouseTest, MouseModeAndShiftChooseThePointer)
{
    EXPECT_TRUE(f->SetMouseMode(1));
    EXPECT_EQ(f->state.mouseMode, 1);
    f->UpdateMouseCursor(50, 50);
    EXPECT_EQ(box->Pointer(), EPlotPointer::Hand);
    EXPECT_TRUE(f->SetMouseMode(-1));
    EXPECT_EQ(f->state.mouseMode, 0);
    f->UpdateMouseCursor(50, 50);
    EXPECT_EQ(box->Pointer(), EPlotPointer::Arrow);
    EXPECT_TRUE(f->SetMouseMode(-1));
    EXPECT_EQ(f->state.mouseMode, 1);
    EXPECT_TRUE(f->SetMouseMode(0));
    EXPECT_EQ(f->state.mouseMode, 0);

    // Shift held: the hand; while panning, the closed hand.
    EXPECT_TRUE(f->FormKeyEvent(TPlotKeyEvent{Qt::Key_Shift, Qt::ShiftModifier, true, false}));
    EXPECT_TRUE(f->state.shiftDown);
    f->UpdateMouseCursor(50, 50);
    EXPECT_EQ(box->Pointer(), EPlotPointer::Hand);
    QTest::mousePress(box, Qt::LeftButton, Qt::ShiftModifier, QPoint(50, 50));
    EXPECT_EQ(box->Pointer(), EPlotPointer::Grab);
    QTest::mouseRelease(box, Qt::LeftButton, Qt::ShiftModifier, QPoint(50, 50));
    EXPECT_EQ(box->Pointer(), EPlotPointer::Hand);
    EXPECT_TRUE(f->FormKeyEvent(TPlotKeyEvent{Qt::Key_Shift, Qt::NoModifier, false, false}));
    EXPECT_FALSE(f->state.shiftDown);
    EXPECT_FALSE(f->FormKeyEvent(TPlotKeyEvent{Qt::Key_A, Qt::ShiftModifier, true, false}));
    EXPECT_TRUE(f->state.shiftDown);
    // The key reaches the form through the paint box as well.
    QTest::keyRelease(box, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_FALSE(f->state.shiftDown);
}

// ---------------------------------------------------------------------------
// Commands and pictures
// ---------------------------------------------------------------------------

TEST_F(SmithMouseTest, ZoomResetAndFitCommands)
{
    f->state.x = 0.2;
    for (int i = 0; i < 20; ++i)
        f->Zoom(true);
    EXPECT_EQ(f->state.scale, 0.01);
    EXPECT_EQ(f->state.x, 0.2);
    for (int i = 0; i < 20; ++i)
        f->Zoom(false);
    EXPECT_EQ(f->state.scale, 20);
    EXPECT_EQ(notify.smithEdits, 40);
    f->ResetView();
    EXPECT_EQ(f->state.scale, 1);
    EXPECT_EQ(f->state.x, 0);

    // An empty chart cannot be fitted.
    notify.smithEdits = 0;
    f->FitScreen();
    EXPECT_EQ(f->state.scale, 1);
    EXPECT_EQ(notify.smithEdits, 0);

    AddData(f, {{0, 0}, {0.5, 0.5}});
    f->FormPaint();
    f->FitScreen();
    EXPECT_NEAR(f->state.x, 0.25, 1e-9);
    EXPECT_NEAR(f->state.y, -0.25, 1e-9);
    EXPECT_NEAR(f->state.scale, 0.25, 1e-9);
    EXPECT_EQ(notify.smithEdits, 1);
    // The fitted chart shows both points in the paint box.
    for (auto g : {std::complex<double>(0, 0), std::complex<double>(0.5, 0.5)}) {
        const TPoint p = f->GammaToPixel(g.real(), g.imag());
        EXPECT_TRUE(f->ClientRect().ContainsInclusive(p.x, p.y));
    }
}

TEST_F(SmithMouseTest, PicturesShowTheDocument)
{
    AddData(f, {0, 0.5});
    f->FormPaint();
    const TColor trace = RGBColor(0x12, 0x34, 0xEE);
    EXPECT_EQ(box->Canvas().GetPixel(220, 100), trace);  // G = 0 to 0.5: (200, 100) to (245, 100)

    QImage picture;
    f->RenderToBitmap(picture);
    ASSERT_EQ(picture.size(), QSize(400, 200));
    EXPECT_EQ(picture.pixel(220, 100), qRgb(0x12, 0x34, 0xEE));
    for (QPoint corner : {QPoint(0, 0), QPoint(399, 0), QPoint(399, 199), QPoint(0, 199)})
        EXPECT_EQ(picture.pixel(corner), qRgb(0, 0, 0));

    // The document's repaint pass leaves a window alone while it is dragged.
    QTest::mousePress(box, Qt::LeftButton, Qt::ShiftModifier, QPoint(200, 100));
    EXPECT_TRUE(f->IsDragging());
    doc->dataSets->Get(0)->selected = false;
    f->state.dataMode = 0;
    doc->RepaintWindows(false);
    EXPECT_EQ(box->Canvas().GetPixel(220, 100), trace);
    QTest::mouseRelease(box, Qt::LeftButton, Qt::ShiftModifier, QPoint(200, 100));
    doc->RepaintWindows(false);
    EXPECT_NE(box->Canvas().GetPixel(220, 100), trace);
}

// Paints of a view that has not changed keep the frame: records added to
// the document are drawn onto it, and the picture, on the screen and
// exported, stays the whole paint of the document; a legend dragged but
// left where it was keeps its hit area on the drawn legend.
TEST_F(SmithMouseTest, RepaintsOfTheSameViewKeepTheFrame)
{
    AddData(f, {0, 0.5});
    f->state.legendVisible = true;
    f->traces->Get(0)->label = std::string(90, 'W'); // wider than the paint box
    f->FormPaint();
    const int paints = f->WholePaints();
    CData* series = doc->dataSets->Get(0)->Get(0);
    auto exact = [&] {
        QImage image;
        SSmithState state = f->state;
        RenderSmithImage(image, 400, 200, state, doc.get(), f->traces.get());
        return image;
    };
    for (int k = 0; k < 20; ++k) {
        const SDataRec r = RecordForGamma(std::polar(0.3 + 0.02 * k, k * 0.4));
        series->Append(&r);
        doc->RepaintWindows(false);
        QImage shown = box->Frame().copy();
        FrameSmithImage(shown);
        ASSERT_EQ(shown, exact()) << k;
    }
    EXPECT_EQ(f->WholePaints(), paints);
    QImage picture;
    f->RenderToBitmap(picture);
    EXPECT_EQ(picture, exact());

    const TRect legend = f->state.legendRect;
    const QPoint grab(std::max(legend.left, 0) + 5, legend.top + 5);
    QTest::mousePress(box, Qt::LeftButton, {}, grab);
    QTest::mouseMove(box, grab + QPoint(40, 0));
    QTest::mouseRelease(box, Qt::LeftButton, {}, grab + QPoint(40, 0));
    EXPECT_EQ(f->state.legendX, 0.95); // too wide to be placed by the pointer
    EXPECT_EQ(f->state.legendRect, legend);
    QImage shown = box->Frame().copy();
    FrameSmithImage(shown);
    EXPECT_EQ(shown, exact());
}

} // namespace
