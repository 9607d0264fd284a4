// The plot paint box starts every drawing on its frame (a whole paint, a
// run tick, a mark) without the upper AVX state that Qt's painting of any
// widget may have left behind.
#include <gtest/gtest.h>

#include <optional>

#include "platform/AvxDirt.h"
#include "platform/qt/AvxState.h"
#include "views/PlotFrame.h"

namespace {

TEST(PlotFrameAvxState, DrawingStartsCleared)
{
    TPlotFrame frame;
    frame.resize(120, 80);
    std::optional<bool> atRender;
    frame.onRender = [&] { atRender = UpperAvxStateInUse(); };

    // The first paint makes the frame (a Qt fill); a repaint keeps it.
    for (const char* paint : {"first paint", "repaint"}) {
        SCOPED_TRACE(paint);
        if (!MakeUpperAvxStateDirty())
            GTEST_SKIP() << kNoUpperAvxState;
        atRender.reset();
        frame.Render();
        EXPECT_EQ(atRender, std::optional<bool>(false));
    }

    // A run tick or a mark draws on the canvas it fetches.
    if (!MakeUpperAvxStateDirty())
        GTEST_SKIP() << kNoUpperAvxState;
    TCanvas& canvas = frame.Canvas();
    EXPECT_EQ(UpperAvxStateInUse(), std::optional<bool>(false));
    EXPECT_EQ(canvas.Width(), 120);
}

} // namespace
