// The Run window's interaction: the view operations on the plain state (the
// -1e20..1e20 rule, zooms, fits, the run tick's axis move) and the mouse,
// wheel and keys through the paint box of a window shown offscreen.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>

#include <cmath>
#include <limits>
#include <string>

#include "foundation/NumText.h"
#include "views/Cursors.h"
#include "views/RunWinCursor.h"
#include "RunWinFixture.h"

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
} // namespace

// ---------------------------------------------------------------------------
// View logic without widgets
// ---------------------------------------------------------------------------

TEST(RunViewBounds, NewBoundsMustLieStrictlyInsideTheLimits)
{
    struct Case {
        double a, b;
        bool taken;
    };
    // The bounds must lie strictly inside the limits: -1e20 and 1e20 themselves are refused, as
    // are NaN and infinities, while a reversed pair such as 5, -5 is taken unchanged.
    const Case cases[] = {
        {0, 100, true},          {-1e20, 0, false},      {0, 1e20, false}, {-9.9e19, 9.9e19, true},
        {kNaN, 0, false},        {0, kInf, false},       {-kInf, 0, false}, {5, -5, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        // Starting at 1 and 2 makes a refused case visible, because the outputs must keep those
        // values.
        double a = 1, b = 2;
        EXPECT_EQ(SetViewBounds(&a, &b, c.a, c.b), c.taken);
        EXPECT_EQ(a, c.taken ? c.a : 1);
        EXPECT_EQ(b, c.taken ? c.b : 2);
    }
}

TEST(RunViewZoom, HorizontalZoomHalvesOrDoublesTheSpan)
{
    struct Case {
        const char* name;
        double left, right;
        bool in;
        double newLeft, newRight;
    };
    // Zooming in halves the 100 s span about its centre of 50 (25..75); zooming out doubles it
    // (-50..150). Near a limit, both edges move out by only the 1e19 left before 1e20, not by half
    // the span. A centre already past the limit leaves the view as it was.
    const Case cases[] = {
        {"in", 0, 100, true, 25, 75},
        {"out", 0, 100, false, -50, 150},
        {"out near the upper limit", 0, 9e19, false, -1e19, 1e20},
        {"out near the lower limit", -9e19, 0, false, -1e20, 1e19},
        {"out with a centre past the limit changes nothing", 2e20, 3e20, false, 2e20, 3e20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SRunView v;
        v.left = c.left;
        v.right = c.right;
        RunHorZoom(v, c.in);
        EXPECT_DOUBLE_EQ(v.left, c.newLeft);
        EXPECT_DOUBLE_EQ(v.right, c.newRight);
    }
}

using RunWinLogic = RunWinFixture;

TEST_F(RunWinLogic, VerticalOperationsFollowTheVerticalMode)
{
    // Only the first trace is selected, which lets vertical mode 0 be told apart from modes that
    // act on all traces.
    CTrace* sel = AddTrace(QV, f1, true);
    CTrace* other = AddTrace(QI, f1, false);
    struct Case {
        const char* name;
        int vertMode;
        void (*op)(SRunView&);
        double selTop, selBot, otherTop, otherBot;
    };
    // A vertical zoom in halves a 200 span about 0, to 50 / -50. A zoom out widens it to 300 (150
    // / -150), unlike the horizontal doubling. Mode 0 changes only the selected trace; mode 1 and
    // an out-of-range 5 change both.
    const Case cases[] = {
        {"zoom in, all", 1, [](SRunView& v) { RunVertZoom(v, true); }, 50, -50, 50, -50},
        {"zoom out, selected", 0, [](SRunView& v) { RunVertZoom(v, false); }, 150, -150, 100, -100},
        {"mode out of range counts as all", 5, [](SRunView& v) { RunVertZoom(v, true); }, 50, -50, 50, -50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sel->top = other->top = 100;
        sel->bot = other->bot = -100;
        View().vertMode = c.vertMode;
        c.op(View());
        EXPECT_EQ(sel->top, c.selTop);
        EXPECT_EQ(sel->bot, c.selBot);
        EXPECT_EQ(other->top, c.otherTop);
        EXPECT_EQ(other->bot, c.otherBot);
    }
    // A zoom out that would pass 1e20 leaves the range; home resets it.
    sel->top = 8e19;
    sel->bot = -8e19;
    View().vertMode = 0;
    RunVertZoom(View(), false);
    EXPECT_EQ(sel->top, 8e19);
    RunVertHome(View());
    EXPECT_EQ(sel->top, 100);
    EXPECT_EQ(sel->bot, -100);
}

TEST_F(RunWinLogic, HorizontalFitCoversTheDrawnRecords)
{
    AddTrace(QV, f1);
    CDataSet* a = AddSet("A", true);
    // Nothing recorded: nothing changes.
    EXPECT_FALSE(RunHorFit(View()));
    EXPECT_EQ(View().left, 0);
    EXPECT_EQ(View().right, 100);

    AddSeries(a, f1, {{5, 1}});
    ASSERT_TRUE(RunHorFit(View()));
    // A single time gives a zero span, which is widened to 2 s (5 ± 1) and then given 1 % margins
    // of 0.02: 3.98..6.02.
    EXPECT_DOUBLE_EQ(View().left, 3.98);
    EXPECT_DOUBLE_EQ(View().right, 6.02);

    CDataSet* b = AddSet("B", false);
    CData* bData = AddSeries(b, f1, {{-100, 1}, {300, 1}});
    AddSeries(a, f2, {{1000, 1}}); // no trace on f2: not counted
    struct Case {
        int mode;
        double left, right;
    };
    // Mode 0 counts only selected data sets (A). Modes 1 and 2 also count the unselected B, so
    // -100..300 plus 1 % of 400 gives -104..304.
    for (const Case& c : {Case{0, 3.98, 6.02}, Case{1, -104, 304}, Case{2, -104, 304}}) {
        SCOPED_TRACE(c.mode);
        View().dataMode = c.mode;
        ASSERT_TRUE(RunHorFit(View()));
        EXPECT_DOUBLE_EQ(View().left, c.left);
        EXPECT_DOUBLE_EQ(View().right, c.right);
    }
    // Times a file may hold that no axis can show leave the axis alone.
    View().left = 1;
    View().right = 2;
    SDataRec late;
    late.t = kInf;
    bData->Append(&late);
    EXPECT_FALSE(RunHorFit(View()));
    EXPECT_EQ(View().left, 1);
}

TEST_F(RunWinLogic, VerticalFitSpansTheDrawnValues)
{
    CTrace* trace = AddTrace(QV, f1);
    CData* data = AddSeries(AddSet("A", true), f1, {{10, 20}, {50, 60}, {90, 40}});
    TCanvas canvas(400, 300);
    // Nothing drawn yet: nothing happens.
    EXPECT_FALSE(RunVertFit(View()));
    EXPECT_EQ(trace->top, 100);

    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        View().vertMode = mode;
        trace->top = 100;
        trace->bot = -100;
        DrawRunPlot(canvas, canvas.ClientRect(), View());
        ASSERT_TRUE(RunVertFit(View()));
        // With a single selected trace, modes 0 and 1 agree: values 20, 60 and 40 give exactly 60
        // / 20, with no margin, unlike the time axis.
        EXPECT_NEAR(trace->top, 60, 1e-9);
        EXPECT_NEAR(trace->bot, 20, 1e-9);
    }

    // All points of one value: a range of 2e-9 about it, top above bottom.
    data->Clear();
    SDataRec rec;
    rec.v = 1.5;
    for (double t : {10.0, 50.0}) {
        rec.t = t;
        data->Append(&rec);
    }
    // A redraw is needed after the data changes, because the fit reads the extents of the last
    // draw.
    DrawRunPlot(canvas, canvas.ClientRect(), View());
    ASSERT_TRUE(RunVertFit(View()));
    EXPECT_NEAR(trace->top, 1.5 + 1e-9, 1e-12);
    EXPECT_NEAR(trace->bot, 1.5 - 1e-9, 1e-12);
    EXPECT_GT(trace->top, trace->bot);
}

TEST(RunViewFollow, RunTickMovesTheAxisByRunMode)
{
    struct Case {
        const char* name;
        int runMode;
        double tNow;
        double left, right;
    };
    // The view starts at 0..100 and moves only once tNow passes the right edge; 99 and 100 both
    // leave it alone. Zoom sets right to tNow + 1 (151). Scroll keeps the 100 s span (51..151).
    // Scope jumps by one page (100..200). Continuous never moves.
    const Case cases[] = {
        {"zoom keeps the left edge", 0, 150, 0, 151},
        {"scroll keeps the span", 1, 150, 51, 151},
        {"scope moves one page", 2, 150, 100, 200},
        {"continuous stays", 3, 150, 0, 100},
        {"run mode out of range acts as zoom", 9, 150, 0, 151},
        {"right edge not yet reached", 1, 99, 0, 100},
        {"right edge reached exactly", 1, 100, 0, 100},
        {"time not a number", 0, kNaN, 0, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SRunView v;
        v.runMode = c.runMode;
        RunFollow(v, c.tNow);
        EXPECT_DOUBLE_EQ(v.left, c.left);
        EXPECT_DOUBLE_EQ(v.right, c.right);
    }
}

TEST_F(RunWinLogic, DocumentRunTickReachesTheWindow)
{
    View().runMode = 1;
    // FollowRun applies the same rule to the window's own view: in scroll mode, 250 gives
    // 151..251.
    form->FollowRun(250);
    EXPECT_DOUBLE_EQ(View().right, 251);
    EXPECT_DOUBLE_EQ(View().left, 151);
}

// ---------------------------------------------------------------------------
// Mouse, wheel and keys on a shown window (400 x 300 paint box, margin 22,
// plot height 256, time 0..100 s, traces 100 / -100)
// ---------------------------------------------------------------------------

class RunWinMouse : public RunWinFixture {
protected:
    void SetUp() override
    {
        RunWinFixture::SetUp();
        trace = AddTrace(QV, f1);
        AddSeries(AddSet("A", true), f1, {{10, 20}, {90, 40}});
        // The legend is hidden so that its box cannot take the clicks these tests aim at the plot.
        View().legendVisible = false;
        ShowAt(400, 300);
        ASSERT_EQ(Box().width(), 400);
        ASSERT_EQ(Box().height(), 300);
        ASSERT_EQ(View().margin, 22);
        // With these numbers, x maps 4 px to 1 s from x 0, and y = 22 + (100 - value) * 256 / 200.
        // For example, y 86 is the value 50.
        ASSERT_EQ(View().plotHeight, 256);
    }
    CTrace* trace = nullptr;
    ViewNotifyRecorder notify;
};

TEST_F(RunWinMouse, ZoomBandTakesTheAxesItSpans)
{
    struct Case {
        const char* name;
        QPoint from, to;
        int mode;
        double left, right, top, bot;
    };
    // An axis the band spans by 5 px or less is left out. A 200 x 5 band sets time only (x
    // 100..300 is 25..75 s). A 5 x 100 band sets values only (y 100 is 39.0625, y 200 is
    // -39.0625). A drag made from right to left works the same. A 3 x 3 click changes no axis.
    const Case cases[] = {
        {"wide and flat: time only", {100, 100}, {300, 105}, 1, 25, 75, 100, -100},
        {"narrow and tall: values only", {100, 100}, {105, 200}, 2, 0, 100, 39.0625, -39.0625},
        {"both", {300, 200}, {100, 100}, 3, 25, 75, 39.0625, -39.0625},
        {"5 px right, 30 px down", {200, 100}, {205, 130}, 2, 0, 100, 39.0625, 15.625},
        {"30 px right, 5 px down", {200, 100}, {230, 105}, 1, 50, 57.5, 100, -100},
        {"a plain click", {200, 100}, {203, 103}, 0, 0, 100, 100, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View().left = 0;
        View().right = 100;
        trace->top = 100;
        trace->bot = -100;
        // The frame is copied before the press, so a drawn band can be detected by comparing
        // frames while the button is held.
        const QImage frame = Box().Frame().copy();
        const int edits = notify.screenEdits;
        Press(c.from);
        EXPECT_EQ(View().drag, kRunDragBand);
        EXPECT_TRUE(form->IsDragging());
        MoveHeld(c.to);
        EXPECT_EQ(View().bandMode, c.mode);
        if (c.mode != 0) {
            EXPECT_NE(Box().Frame(), frame); // the band shows
        }
        Release(c.to);
        EXPECT_EQ(View().drag, kRunDragNone);
        EXPECT_DOUBLE_EQ(View().left, c.left);
        EXPECT_DOUBLE_EQ(View().right, c.right);
        EXPECT_DOUBLE_EQ(trace->top, c.top);
        EXPECT_DOUBLE_EQ(trace->bot, c.bot);
        // Every release notifies the Screen page once, even a plain click that changed nothing.
        EXPECT_EQ(notify.screenEdits, edits + 1);
    }
}

TEST_F(RunWinMouse, PanFollowsTheMouse)
{
    struct Case {
        const char* name;
        Qt::KeyboardModifiers mods;
        int mouseMode;
    };
    for (const Case& c : {Case{"Shift drag", Qt::ShiftModifier, 0}, Case{"hand mode", Qt::NoModifier, 1}}) {
        SCOPED_TRACE(c.name);
        View().left = 0;
        View().right = 100;
        trace->top = 100;
        trace->bot = -100;
        form->SetMouseMode(c.mouseMode);
        Press({200, 100}, c.mods);
        EXPECT_EQ(View().drag, kRunDragPan);
        if (c.mouseMode == 1) {
            EXPECT_EQ(form->MousePointer(), EPlotPointer::Grab);
        }
        MoveHeld({300, 164}, c.mods);
        Release({300, 164}, c.mods);
        // 100 px right: 25 s earlier; 64 px down: values 50 higher.
        EXPECT_DOUBLE_EQ(View().left, -25);
        EXPECT_DOUBLE_EQ(View().right, 75);
        EXPECT_DOUBLE_EQ(trace->top, 150);
        EXPECT_DOUBLE_EQ(trace->bot, -50);
    }
    // Near the limits the pan stops instead of passing them.
    form->SetMouseMode(0);
    View().left = 0;
    View().right = 9.9e19;
    // Dragging 100 px left would move a 9.9e19 span by a quarter of itself, past 1e20, so the
    // whole pan is refused rather than clamped.
    Drag({100, 100}, {0, 100}, Qt::ShiftModifier);
    EXPECT_EQ(View().left, 0);
    EXPECT_EQ(View().right, 9.9e19);
}

TEST_F(RunWinMouse, WheelZoomsAndPansAboutThePointer)
{
    struct Case {
        const char* name;
        Qt::KeyboardModifiers mods;
        int delta;
        double left, right, top, bot;
    };
    // Pointer at x 100 (25 s) and y 86 (value 50).
    const Case cases[] = {
        {"up widens time 1.4x", Qt::NoModifier, 120, -10, 130, 100, -100},
        {"down narrows time 0.6x", Qt::NoModifier, -120, 10, 70, 100, -100},
        {"Shift up: 5 % later", Qt::ShiftModifier, 120, 5, 105, 100, -100},
        {"Shift down: 5 % earlier", Qt::ShiftModifier, -120, -5, 95, 100, -100},
        {"Ctrl up widens values", Qt::ControlModifier, 120, 0, 100, 120, -160},
        {"Ctrl+Shift up: 5 % higher", Qt::ControlModifier | Qt::ShiftModifier, 120, 0, 100, 110, -90},
        {"two steps at once", Qt::ShiftModifier, 240, 10, 110, 100, -100},
        {"half a step", Qt::NoModifier, 60, 0, 100, 100, -100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View().left = 0;
        View().right = 100;
        trace->top = 100;
        trace->bot = -100;
        Wheel(Box(), {100, 86}, c.delta, c.mods);
        EXPECT_NEAR(View().left, c.left, 1e-9);
        EXPECT_NEAR(View().right, c.right, 1e-9);
        EXPECT_NEAR(trace->top, c.top, 1e-9);
        EXPECT_NEAR(trace->bot, c.bot, 1e-9);
    }
    // Over the cursor table the plot stays.
    form->SetCursorVisible(true);
    View().left = 0;
    View().right = 100;
    // The wheel goes to the table's viewport, not to the paint box.
    Wheel(*form->CursorGrid()->viewport(), {20, 20}, 120);
    EXPECT_EQ(View().left, 0);
    EXPECT_EQ(View().right, 100);
}

TEST_F(RunWinMouse, DoubleClickRecentresAndTheNextClickStillCounts)
{
    // The sequence starts with a press and release at one point, which is a plain click and leaves
    // the view as it was, so only the double click moves it.
    DoubleClick({300, 86});
    // 75 s moves to the centre; the value at y 86 (50) to the middle.
    EXPECT_DOUBLE_EQ(View().left, 25);
    EXPECT_DOUBLE_EQ(View().right, 125);
    EXPECT_DOUBLE_EQ(trace->top, 150);
    EXPECT_DOUBLE_EQ(trace->bot, -50);
    // The flag is clear again after the final release, so the next press starts a band as usual.
    EXPECT_FALSE(View().skipMouseDown);
    Press({100, 100});
    EXPECT_EQ(View().drag, kRunDragBand);
    Release({100, 100});

    // In the legend a double click changes nothing.
    form->SetLegendVisible(true);
    const TRect legend = View().legendRect;
    ASSERT_FALSE(legend.IsEmpty());
    const QPoint inLegend(legend.left + 2, legend.top + 2);
    // The double click in the legend is sent without the press and release that DoubleClick adds
    // first.
    Mouse(QEvent::MouseButtonDblClick, inLegend, Qt::LeftButton, Qt::LeftButton);
    Release(inLegend);
    EXPECT_DOUBLE_EQ(View().left, 25);
    EXPECT_DOUBLE_EQ(trace->top, 150);
}

TEST_F(RunWinMouse, CtrlClickShowsAndPlacesTheCursor)
{
    ASSERT_FALSE(View().cursorVisible);
    Press({100, 50}, Qt::ControlModifier);
    EXPECT_TRUE(View().cursorVisible);
    EXPECT_FALSE(form->TablePanel()->isHidden());
    EXPECT_EQ(View().drag, kRunDragCursor);
    EXPECT_DOUBLE_EQ(View().cursorTime, 25);
    EXPECT_EQ(View().cursorX, 100);
    // The table lists the trace at the cursor time: 20 + (40 - 20) x 15 / 80.
    ASSERT_EQ(View().cells.size(), 1u);
    // Between (10, 20) and (90, 40), 25 s lies 15 s into the 80 s span, giving 23.75, formatted
    // with the cursor digits.
    EXPECT_EQ(View().cells[0].value, FormatNumber(23.75, g_CursorDigits));
    EXPECT_EQ(form->CursorGrid()->RowCount(), 2);

    // Dragging moves it, erasing the old line: the frame equals a fresh paint.
    MoveHeld({200, 50}, Qt::ControlModifier);
    Release({200, 50}, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(View().cursorTime, 50);
    const QImage dragged = Box().Frame().copy();
    form->Repaint();
    // The dragged frame must match a full repaint, so any trace of the old cursor line left behind
    // would fail here.
    EXPECT_EQ(Box().Frame(), dragged);
}

TEST_F(RunWinMouse, ClickNearTheCursorGrabsIt)
{
    form->SetCursorVisible(true);
    View().cursorTime = 50;
    form->Repaint();
    ASSERT_EQ(View().cursorX, 200);
    struct Case {
        int x;
        int drag;
    };
    // A press within 7 px of the cursor at x 200 grabs it, with the HorResize pointer on hover; at
    // 8 px the press starts a band instead.
    for (const Case& c : {Case{207, kRunDragCursor}, Case{193, kRunDragCursor}, Case{208, kRunDragBand},
                          Case{192, kRunDragBand}}) {
        SCOPED_TRACE(c.x);
        View().cursorTime = 50;
        form->Repaint();
        Hover({c.x, 40});
        EXPECT_EQ(form->MousePointer(), c.drag == kRunDragCursor ? EPlotPointer::HorResize : EPlotPointer::Arrow);
        Press({c.x, 40});
        EXPECT_EQ(View().drag, c.drag);
        if (c.drag == kRunDragCursor) {
            // The grabbed cursor takes the press position itself, not the line's old x.
            EXPECT_EQ(View().cursorX, c.x);
        }
        Release({c.x, 40});
    }
}

TEST_F(RunWinMouse, LegendDragMovesTheLegend)
{
    form->SetLegendVisible(true);
    const TRect start = View().legendRect;
    ASSERT_FALSE(start.IsEmpty());
    const QPoint grip(start.left + 5, start.top + 5);
    Hover(grip);
    EXPECT_EQ(form->MousePointer(), EPlotPointer::Hand);
    Press(grip);
    EXPECT_EQ(View().drag, kRunDragLegend);
    EXPECT_EQ(form->MousePointer(), EPlotPointer::Grab);
    MoveHeld(grip + QPoint(-100, 60));
    EXPECT_EQ(View().legendRect.left, start.left - 100);
    Release(grip + QPoint(-100, 60));
    // The legend's place is stored as fractions of the box: its right edge over the width of 400
    // and its top over the height of 300.
    EXPECT_DOUBLE_EQ(View().legendX, static_cast<double>(start.right - 100) / 400);
    EXPECT_DOUBLE_EQ(View().legendY, static_cast<double>(start.top + 60) / 300);
    // The repaint places the box from the new fractions.
    EXPECT_NEAR(View().legendRect.left, start.left - 100, 1);
    EXPECT_NEAR(View().legendRect.top, start.top + 60, 1);
}

TEST_F(RunWinMouse, ShiftKeyShowsTheHandAtOnce)
{
    Hover({50, 50});
    EXPECT_EQ(form->MousePointer(), EPlotPointer::Arrow);
    Press({50, 50});
    Release({50, 50});
    QTest::keyPress(&Box(), Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(View().shiftDown);
    // The Shift key alone, with no mouse move, switches the pointer to the hand.
    EXPECT_EQ(form->MousePointer(), EPlotPointer::Hand);
    QTest::keyRelease(&Box(), Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_FALSE(View().shiftDown);
    EXPECT_EQ(form->MousePointer(), EPlotPointer::Arrow);

    // Hand mode shows the hand too; a negative mode toggles.
    EXPECT_TRUE(form->SetMouseMode(-1));
    EXPECT_EQ(View().mouseMode, 1);
    EXPECT_EQ(form->MousePointer(), EPlotPointer::Hand);
    form->SetMouseMode(-1);
    EXPECT_EQ(View().mouseMode, 0);
    EXPECT_EQ(form->MousePointer(), EPlotPointer::Arrow);
}

TEST_F(RunWinMouse, DragHoldsOffTheRunningDocument)
{
    g_RunningDoc = doc.get();
    Press({100, 100});
    // A press on the document that is running marks it busy until the release.
    EXPECT_TRUE(doc->busy);
    // The document's repaint pass leaves the window alone while it drags.
    const QImage frame = Box().Frame().copy();
    View().left = 50;
    // The left edge is changed just before the repaint pass, so an unchanged frame proves that the
    // pass skipped the window; the edge is restored before the release repaints.
    doc->RepaintWindows(true);
    EXPECT_EQ(Box().Frame(), frame);
    View().left = 0;
    Release({100, 100});
    EXPECT_FALSE(doc->busy);

    // Another document's run is not held off.
    g_RunningDoc = nullptr;
    Press({100, 100});
    EXPECT_FALSE(doc->busy);
    Release({100, 100});
}

TEST_F(RunWinMouse, ViewCommandsRepaintAndTellTheControlWindow)
{
    struct Case {
        const char* name;
        void (*op)(TRunWinForm&);
        int edits; // calls of the control window's Screen page
    };
    // The fit of both axes notifies twice and the run mode change not at all; every other command
    // notifies once.
    const Case cases[] = {
        {"zoom in", [](TRunWinForm& f) { f.HorZoom(true); }, 1},
        {"vertical zoom", [](TRunWinForm& f) { f.VertZoom(false); }, 1},
        {"vertical home", [](TRunWinForm& f) { f.VertHome(); }, 1},
        {"fit both", [](TRunWinForm& f) { f.FitScreen(); }, 2},
        {"vertical mode", [](TRunWinForm& f) { f.SetVertMode(0); }, 1},
        {"run mode", [](TRunWinForm& f) { f.SetRunMode(2); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = notify.screenEdits;
        c.op(*form);
        EXPECT_EQ(notify.screenEdits, before + c.edits);
    }
    // The fit spans the records with 1 % margins and their values.
    EXPECT_DOUBLE_EQ(View().left, 9.2);
    EXPECT_DOUBLE_EQ(View().right, 90.8);
    EXPECT_NEAR(trace->top, 40, 1e-9);
    EXPECT_NEAR(trace->bot, 20, 1e-9);
    EXPECT_EQ(View().runMode, 2);
}
