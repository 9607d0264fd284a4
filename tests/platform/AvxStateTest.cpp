// The canvas leaves no upper AVX state behind Qt's image code: after every
// Qt call that fills or paints its image, SSE code runs without the
// transition penalty.
#include "platform/qt/AvxState.h"

#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <optional>

#include "AvxDirt.h"
#include "platform/qt/Canvas.h"

namespace {

TEST(AvxState, ClearingEndsTheUpperState)
{
    if (!MakeUpperAvxStateDirty())
        GTEST_SKIP() << kNoUpperAvxState;
    ClearUpperAvxState();
    EXPECT_EQ(UpperAvxStateInUse(), std::optional<bool>(false));
}

// Each case runs with the state in use just before it, as after a Qt fill.
// (Qt 6.4's text and image drawing happen to end with the state clear; the
// canvas does not rely on that.)
TEST(AvxState, CanvasClearsItAfterQtCalls)
{
    struct SCase {
        const char* name;
        std::function<void(TCanvas&)> step;
    };
    const SCase cases[] = {
        {"a new size (a Qt fill)", [](TCanvas& c) { c.SetSize(300, 200); }},
        {"text", [](TCanvas& c) { c.TextOut(2, 2, "Z = 50 Ohm"); }},
        {"an image",
         [](TCanvas& c) {
             QImage red(20, 20, QImage::Format_ARGB32);
             red.fill(Qt::red);
             c.Draw(5, 5, red);
         }},
        {"a caller's image, filled by Qt",
         [](TCanvas&) {
             QImage image(300, 200, QImage::Format_RGB32);
             image.fill(Qt::white);
             TCanvas wrapping(image);
         }},
        {"a caller's image in another format",
         [](TCanvas&) {
             QImage image(300, 200, QImage::Format_ARGB32_Premultiplied);
             image.fill(Qt::white);
             TCanvas wrapping(image);
         }},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        TCanvas canvas(120, 80);
        if (!MakeUpperAvxStateDirty())
            GTEST_SKIP() << kNoUpperAvxState;
        c.step(canvas);
        EXPECT_EQ(UpperAvxStateInUse(), std::optional<bool>(false));
    }
}

} // namespace
