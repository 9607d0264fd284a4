// Plot drawing helpers, the axis-step rule, the plot clip limits and the
// view fonts.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QGuiApplication>
#include <QScreen>

#include <climits>
#include <functional>
#include <memory>
#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

#include "document/Preferences.h"
#include "document/Traces.h"
#include "foundation/Messages.h"
#include "views/PlotUtils.h"
#include "views/ViewFonts.h"

namespace {

// Non-numbers and infinities feed the helpers the unusable inputs that the tables below check.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A picture in which every pixel differs, so an XOR figure that covers a
// pixel twice, or misses restoring one, shows.
void FillPattern(TCanvas& c)
{
    // Neighbouring pixels differ in colour, so a pixel left changed by a figure drawn twice stands
    // out against the original picture.
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x)
            c.SetPixel(x, y, RGBColor(x * 7, y * 5, (x ^ y) * 3));
}

// Collects the coordinates of pixels of exactly this colour as a set, so figures are compared
// regardless of drawing order.
std::set<std::pair<int, int>> PixelsOf(const TCanvas& c, TColor color)
{
    std::set<std::pair<int, int>> s;
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x)
            if (c.GetPixel(x, y) == color)
                s.insert({x, y});
    return s;
}

// The pixels of the closed outline (x1, y1)-(x2, y2), corners included.
std::set<std::pair<int, int>> Outline(int x1, int y1, int x2, int y2)
{
    // Both corners are inclusive, and the set merges the corner pixels shared by two sides.
    std::set<std::pair<int, int>> s;
    for (int x = x1; x <= x2; ++x) {
        s.insert({x, y1});
        s.insert({x, y2});
    }
    for (int y = y1; y <= y2; ++y) {
        s.insert({x1, y});
        s.insert({x2, y});
    }
    return s;
}

} // namespace

// ---------------------------------------------------------------- outlines

TEST(PlotOutline, RectOutlineCoversEachPerimeterPixelOnly)
{
    TCanvas c(20, 20);
    c.pen.color = clBlack;
    // The corners are inclusive: column 8 and row 7 are drawn.
    DrawRectOutline(c, 2, 3, 8, 7);
    EXPECT_EQ(PixelsOf(c, clBlack), Outline(2, 3, 8, 7));

    // Corners drawn in XOR show whether any pixel is covered twice.
    TCanvas x(20, 20);
    x.pen.mode = TPenMode::Xor;
    // Each pixel drawn once turns black; a pixel drawn twice would turn back to white and drop out
    // of the set.
    x.pen.color = clWhite; // white XOR white = black
    DrawRectOutline(x, 2, 3, 8, 7);
    EXPECT_EQ(PixelsOf(x, clBlack), Outline(2, 3, 8, 7));
}

TEST(PlotOutline, SquareMarkerIsCentredOutline)
{
    TCanvas c(30, 30);
    c.pen.color = clBlack;
    // A half-size of 3 around (10, 12) gives the outline from (7, 9) to (13, 15), 7 pixels a side.
    DrawSquareMarker(c, 10, 12, 3);
    EXPECT_EQ(PixelsOf(c, clBlack), Outline(7, 9, 13, 15));
    // Extreme coordinates do not overflow.
    DrawSquareMarker(c, INT_MAX, INT_MIN, INT_MAX);
}

// ---------------------------------------------------------------- XOR figures

TEST(PlotXor, EveryFigureDrawnTwiceRestoresPictureAndPen)
{
    const TRect paint{0, 0, 60, 40};
    const TRect band{10, 8, 35, 30};
    const TPoint start{20, 15};
    // A pen unlike anything the XOR figures use, to check that every figure hands the caller's pen
    // back unchanged.
    const TPen callerPen{RGBColor(1, 2, 3), 3, TPenStyle::Dash, TPenMode::Copy};

    struct Case {
        const char* name;
        std::function<void(TCanvas&)> draw;
        bool visible = true;
    };
    const std::vector<Case> cases = {
        {"cross", [&](TCanvas& c) { DrawXorZoomBand(c, paint, start, band, 0); }},
        {"vertical", [&](TCanvas& c) { DrawXorZoomBand(c, paint, start, band, 1); }},
        {"horizontal", [&](TCanvas& c) { DrawXorZoomBand(c, paint, start, band, 2); }},
        {"rect3", [&](TCanvas& c) { DrawXorZoomBand(c, paint, start, band, 3); }},
        {"rect4", [&](TCanvas& c) { DrawXorZoomBand(c, paint, start, band, 4); }},
        {"other mode", [&](TCanvas& c) { DrawXorZoomBand(c, paint, start, band, 9); }},
        {"xor rect", [&](TCanvas& c) { DrawXorRect(c, band); }},
        {"cross at edge", [&](TCanvas& c) { DrawXorZoomBand(c, paint, TPoint{0, 0}, band, 0); }},
        {"rect beyond area", [&](TCanvas& c) { DrawXorRect(c, TRect{-5, -5, 70, 50}); }, false},
    };
    // The XOR colour depends on the colour scheme, so every scheme is checked. When that colour's
    // value is 0 an XOR changes nothing, so the figure-shows check is skipped.
    for (int scheme = 0; scheme < kColorSchemes; ++scheme) {
        g_ColorScheme = scheme;
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.name) + " scheme " + std::to_string(scheme));
            TCanvas c(60, 40);
            FillPattern(c);
            const QImage before = c.Image().copy();
            c.pen = callerPen;
            k.draw(c);
            EXPECT_EQ(c.pen, callerPen);
            if (k.visible && ColorValue(XorPenColor()) != 0) {
                EXPECT_NE(c.Image(), before) << "the figure shows";
            }
            // The second drawing must undo the first exactly; this is how XOR marks are erased.
            k.draw(c);
            EXPECT_EQ(c.pen, callerPen);
            EXPECT_EQ(c.Image(), before);
        }
    }
}

// On the scheme's background the XOR figure must come out in the scheme's selection colour, so the
// XOR colour is the one that turns ColorBck into ColorSel.
TEST(PlotXor, FigureShowsInSelColourOverBackground)
{
    for (int scheme = 0; scheme < kColorSchemes; ++scheme) {
        SCOPED_TRACE(scheme);
        g_ColorScheme = scheme;
        const TColor bck = SchemeColor(ColorBck);
        const TColor sel = SchemeColor(ColorSel);
        TCanvas c(40, 40);
        c.brush.color = bck;
        c.FillRect(c.ClientRect());
        DrawXorRect(c, TRect{5, 6, 20, 25});
        EXPECT_EQ(PixelsOf(c, sel), Outline(5, 6, 20, 25));
    }
}

TEST(PlotXor, ZoomBandFigures)
{
    g_ColorScheme = 1;
    const TColor bck = SchemeColor(ColorBck);
    const TColor sel = SchemeColor(ColorSel);
    const TRect paint{0, 0, 50, 40};
    const TRect band{10, 8, 30, 20};
    // Each mode is drawn once on a plain background, and the pixels in the selection colour are
    // returned as the figure.
    auto draw = [&](int mode, TPoint start) {
        auto c = std::make_unique<TCanvas>(50, 40);
        c->brush.color = bck;
        c->FillRect(c->ClientRect());
        DrawXorZoomBand(*c, paint, start, band, mode);
        return PixelsOf(*c, sel);
    };

    std::set<std::pair<int, int>> vertical, horizontal, cross;
    for (int y = 0; y < 40; ++y) {
        vertical.insert({10, y});
        vertical.insert({30, y});
    }
    for (int x = 0; x < 50; ++x) {
        horizontal.insert({x, 8});
        horizontal.insert({x, 20});
    }
    // End pixels are excluded: the cross runs from -8 to +7 on each axis;
    // both strokes cover the centre, whose two XORs cancel.
    for (int d = -8; d < 8; ++d) {
        if (d == 0)
            continue;
        cross.insert({25 + d, 15});
        cross.insert({25, 15 + d});
    }
    // Mode 1 draws vertical lines at the band's left and right across the whole paint area. Mode 2
    // draws horizontal lines at its top and bottom. Modes 3 and 4 draw the band's outline. Mode 0
    // draws a cross at the start point.
    EXPECT_EQ(draw(1, {25, 15}), vertical);
    EXPECT_EQ(draw(2, {25, 15}), horizontal);
    EXPECT_EQ(draw(3, {25, 15}), Outline(10, 8, 30, 20));
    EXPECT_EQ(draw(4, {25, 15}), Outline(10, 8, 30, 20));
    EXPECT_EQ(draw(0, {25, 15}), cross);
}

// ---------------------------------------------------------------- legend

namespace {

struct LegendFixture : ::testing::Test {
    // A traces list with no owner, filled by AddTrace for each test.
    CTraces traces{nullptr};

    void AddTrace(const std::string& label, TColor color)
    {
        auto* t = new CTrace(&traces);
        t->label = label;
        t->color = color;
        traces.Add(t);
    }

    // The caption width the legend measures, for the current legend font.
    static int CaptionWidth(const std::vector<std::string>& captions)
    {
        TCanvas probe(1, 1);
        TFont f = g_LegendFont;
        f.Size = std::clamp(f.Size, 1, 500);
        probe.font = ToCanvasFont(f);
        int w = 20;
        for (const auto& s : captions)
            w = std::max(w, probe.TextWidth(s));
        return w;
    }
};

} // namespace

TEST_F(LegendFixture, EmptyListDrawsNothingAndKeepsRect)
{
    TCanvas c(100, 80);
    FillPattern(c);
    const QImage before = c.Image().copy();
    const TRect kept{1, 2, 3, 4};
    TRect out = kept;
    // An empty list or a null list leaves the out rectangle untouched and draws nothing.
    DrawLegend(c, c.ClientRect(), &traces, 0.5, 0.5, &out);
    EXPECT_EQ(out, kept);
    DrawLegend(c, c.ClientRect(), nullptr, 0.5, 0.5, &out);
    EXPECT_EQ(out, kept);
    EXPECT_EQ(c.Image(), before);
}

TEST_F(LegendFixture, RowHeightAndSwatchFollowFontSize)
{
    AddTrace("V(13.56)", RGBColor(255, 0, 0));
    AddTrace("I", RGBColor(0, 255, 0));
    struct Case {
        int points;    // legend font size as stored
        int rowHeight; // S + S / 3 + 10 with S kept within 1..500
        int swatch;    // trunc(1.7 x row height)
    };
    // For 10 pt: 10 + 3 + 10 = 23, and 1.7 × 23 = 39.1 gives 39. For 0 or below the size is raised
    // to 1, giving 1 + 0 + 10 = 11. 100000 is cut to 500, giving 500 + 166 + 10 = 676. The box is
    // two rows plus 2 high, and caption width plus swatch plus 4 wide.
    const Case cases[] = {
        {10, 23, 39}, {20, 36, 61}, {7, 19, 32}, {0, 11, 18}, {-40, 11, 18}, {100000, 676, 1149},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.points);
        g_LegendFont.Size = k.points;
        const int w = CaptionWidth({"V(13.56)", "I"});
        TCanvas c(4000, 3000);
        TRect out;
        DrawLegend(c, c.ClientRect(), &traces, 0.9, 0.1, &out);
        EXPECT_EQ(out.Height(), 2 * k.rowHeight + 2);
        EXPECT_EQ(out.Width(), w + k.swatch + 4);
    }
}

TEST_F(LegendFixture, AMegabyteLabelIsShownAsMuchAsALineCanHold)
{
    g_LegendFont.Size = 10;
    AddTrace(std::string(4 << 20, 'L'), RGBColor(255, 0, 0));
    // The caption is cut to kCaptionMax characters followed by the suffix shown, and the box is
    // measured on that cut text.
    const std::string shown = std::string(kCaptionMax, 'L') + "\xE2\x80\xA6";
    TCanvas c(400, 300);
    TRect out;
    DrawLegend(c, c.ClientRect(), &traces, 0.9, 0.1, &out);
    EXPECT_EQ(out.Width(), CaptionWidth({shown}) + 39 + 4);
    EXPECT_EQ(traces.Get(0)->label.size(), std::size_t{4 << 20});  // the trace keeps it
}

TEST_F(LegendFixture, BoxPlacementKeeps30PixelsInside)
{
    AddTrace("first trace", RGBColor(255, 0, 0));
    const int W = 400, H = 300;
    const int w = CaptionWidth({"first trace"});
    const int bw = w + 39 + 4; // 10 pt: swatch 39
    const int bh = 23 + 2;
    struct Case {
        double x, y;
        int right, top;
    };
    // The box's right edge starts at x × width and its top at y × height. The right is then kept
    // within 30..W + bw - 30, so 30 px stay visible. The top is kept within 30 - bh..H - 30, so
    // the bottom is never above 30. For (1.0, 0.0) the top 0 is raised to 30 - 25 = 5.
    const Case cases[] = {
        {0.9, 0.1, 360, 30},             // inside: right and top as fractions
        {1.0, 0.0, 400, 30 - bh},        // right edge on the area's edge; 30 px of height
        {1.5, 0.5, W + bw - 30, 150},    // beyond the right: 30 px stay visible
        {-1.0, 0.5, 30, 150},            // beyond the left
        {0.5, -1.0, 200, 30 - bh},       // beyond the top
        {0.5, 2.0, 200, H - 30},         // beyond the bottom
        {kNaN, kNaN, 30, 30 - bh},       // unusable fractions: as for 0
        {kInf, -kInf, W + bw - 30, 30 - bh},
        {1e300, 1e300, W + bw - 30, H - 30},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.x << ", " << k.y);
        TCanvas c(W, H);
        TRect out;
        DrawLegend(c, c.ClientRect(), &traces, k.x, k.y, &out);
        EXPECT_EQ(out, (TRect{k.right - bw, k.top, k.right, k.top + bh}));
    }
}

TEST_F(LegendFixture, WiderThanAreaStillLeaves30PixelsFromLeft)
{
    AddTrace("a caption far wider than the tiny plot area", RGBColor(1, 2, 3));
    TCanvas c(50, 40);
    TRect out;
    // With x at 0 the right edge goes to 30 even though the box's left then lies far outside the
    // area.
    DrawLegend(c, c.ClientRect(), &traces, 0.0, 0.0, &out);
    EXPECT_EQ(out.right, 30);
    EXPECT_GT(out.Width(), 50);
}

TEST_F(LegendFixture, PaintsBackgroundSwatchesAndFrame)
{
    g_LegendBckColor = RGBColor(250, 250, 200);
    g_LegendTextColor = RGBColor(0, 0, 128);
    const TColor red = RGBColor(255, 0, 0), green = RGBColor(0, 200, 0);
    AddTrace("V", red);
    AddTrace("I", green);
    TCanvas c(300, 200);
    TRect out;
    DrawLegend(c, c.ClientRect(), &traces, 0.8, 0.2, &out);
    // Each row is 23 high at the default size; the swatch takes the first 39 columns and the
    // caption the rest.
    const int L = out.left, T = out.top, h = 23;

    // Background: the two spare pixel rows under the last row.
    EXPECT_EQ(c.GetPixel(out.right - 2, out.bottom - 1), g_LegendBckColor);
    // Swatches: outline in the text colour, interior in the trace colour.
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const int top = T + i * h;
        EXPECT_EQ(c.GetPixel(L + 3, top + 10), g_LegendTextColor);
        EXPECT_EQ(c.GetPixel(L + 10, top + 3), g_LegendTextColor);
        EXPECT_EQ(c.GetPixel(L + 10, top + 10), i == 0 ? red : green);
        EXPECT_EQ(c.GetPixel(L + 39 - 7, top + h - 4), i == 0 ? red : green);
        // Between a swatch's right side and the caption the background colour shows.
        EXPECT_EQ(c.GetPixel(L + 39 - 5, top + 10), g_LegendBckColor) << "right of the swatch";
    }
    // Frame: on the box grown by one pixel, in the text colour.
    EXPECT_EQ(c.GetPixel(L - 1, T + 5), g_LegendTextColor);
    EXPECT_EQ(c.GetPixel(out.right + 1, T + 5), g_LegendTextColor);
    EXPECT_EQ(c.GetPixel(L + 20, T - 1), g_LegendTextColor);
    // The frame lies one pixel outside the out rectangle on every side.
    EXPECT_EQ(c.GetPixel(L + 20, out.bottom + 1), g_LegendTextColor);
    // Outside the frame nothing changes.
    EXPECT_EQ(c.GetPixel(L - 4, T + 5), clWhite);
    EXPECT_EQ(c.GetPixel(out.right + 4, T + 5), clWhite);
    EXPECT_EQ(c.GetPixel(L + 20, out.bottom + 4), clWhite);
    // Some caption pixels in the text colour within the text column.
    int textPixels = 0;
    for (int y = T; y < T + h; ++y)
        for (int x = L + 39; x < out.right; ++x)
            textPixels += c.GetPixel(x, y) == g_LegendTextColor;
    EXPECT_GT(textPixels, 0);
}

TEST_F(LegendFixture, LongListInSmallAreaIsBounded)
{
    // 2000 traces are far more than a 90-pixel area can hold. The box is not shortened: it keeps
    // the full height, and only the part inside the canvas is painted.
    for (int i = 0; i < 2000; ++i)
        AddTrace("T" + std::to_string(i), RainbowColor(i, 2000));
    TCanvas c(120, 90);
    TRect out;
    DrawLegend(c, c.ClientRect(), &traces, 0.5, 0.5, &out);
    EXPECT_EQ(out.Height(), 2000 * 23 + 2);
    // The top is 0.5 × 90 = 45; the box runs down off the canvas.
    EXPECT_EQ(out.top, 45);
    EXPECT_EQ(c.GetPixel(60, 89), g_LegendBckColor) << "the visible part is painted";
}

// ---------------------------------------------------------------- rainbow

TEST(PlotRainbow, ColourTable)
{
    struct Case {
        int i, n;
        int r, g, b;
    };
    // Positions run from blue at the first through cyan, green, yellow and red to magenta at the
    // last. With n = 6 each position lands on a band edge.
    const Case cases[] = {
        {0, 150, 0, 0, 255},     {149, 150, 255, 0, 255},   {74, 150, 123, 255, 0},
        {1, 150, 0, 8, 255},
        // Six positions land on the band edges: 256 x 1 must clamp to 255,
        // not wrap to 0.
        {0, 6, 0, 0, 255},       {1, 6, 0, 255, 255},       {2, 6, 0, 255, 0},
        {3, 6, 255, 255, 0},     {4, 6, 255, 0, 0},         {5, 6, 255, 0, 255},
        // Fewer than two positions: blue.
        {0, 0, 0, 0, 255},       {5, 1, 0, 0, 255},         {-7, -3, 0, 0, 255},
        {0, INT_MIN, 0, 0, 255},
        // Outside the ramp: the end colours.
        {200, 150, 255, 0, 255}, {-3, 150, 0, 0, 255},      {INT_MAX, 2, 255, 0, 255},
        {INT_MIN, INT_MAX, 0, 0, 255},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.i << " of " << k.n);
        EXPECT_EQ(RainbowColor(k.i, k.n), RGBColor(k.r, k.g, k.b));
    }
    // ColorValue keeps red in the lowest byte and blue in the third, so pure blue is 0x00FF0000.
    EXPECT_EQ(ColorValue(RainbowColor(0, 150)), 0x00FF0000u);
    EXPECT_EQ(ColorValue(RainbowColor(149, 150)), 0x00FF00FFu);
}

// ---------------------------------------------------------------- axis steps

TEST(PlotAxisStep, NiceStepTable)
{
    // The step is the smallest of 2, 4, 5 and 10 times the power of ten at or below x that is not
    // below x. For example, 123 gives 200, 7 gives 10 and 10 gives 20. Zero, negative and
    // non-number inputs give 2, and very large ones give 2e20.
    const std::pair<double, double> cases[] = {
        {0.03, 0.04},  {0.045, 0.05}, {7, 10},      {0, 2},         {-5, 2},
        {kNaN, 2},     {-kInf, 2},    {1e-30, 2},   {1e30, 2e20},   {kInf, 2e20},
        {1e20, 2e20},  {1, 2},        {2, 2},       {2.0000001, 4}, {4, 4},
        {5, 5},        {5.5, 10},     {10, 20},     {0.2, 0.2},     {0.4, 0.4},
        {0.005, 0.005}, {123, 200},   {0.1, 0.2},   {3e-7, 4e-7},   {9.99, 10},
    };
    for (const auto& [x, expected] : cases) {
        SCOPED_TRACE(x);
        EXPECT_DOUBLE_EQ(NiceStep(x), expected);
    }
}

TEST(PlotAxisStep, NiceStepIsAlwaysAStepAtLeastTheInput)
{
    // Ratios of 1.37 sweep every mantissa over 38 decades. The step must stay finite and within
    // x..10x, with a small tolerance for rounding.
    for (double x = 1e-19; x < 1e19; x *= 1.37) {
        const double s = NiceStep(x);
        ASSERT_TRUE(std::isfinite(s)) << x;
        ASSERT_GE(s, x * (1 - 1e-12)) << x;
        ASSERT_LE(s, x * 10 * (1 + 1e-12)) << x;
    }
}

TEST(PlotAxisStep, CeilToMultipleTable)
{
    struct Case {
        double step, x, expected;
    };
    // The result is the smallest multiple of step not below x, so -7 with step 5 gives -5. A zero,
    // non-number or infinite step returns x unchanged.
    const Case cases[] = {
        {5, 7, 10},     {5, -7, -5},     {5, 10, 10},  {0.5, -0.2, 0},   {5, 0, 0},
        {2, -10, -10},  {1e-300, 1e300, 1e300},        {1e20, 1.5e20, 2e20},
        // A step that cannot make multiples leaves x as it is.
        {0, 7, 7},      {kNaN, 7, 7},    {kInf, 7, 7}, {-kInf, -3, -3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.step << ", " << k.x);
        EXPECT_DOUBLE_EQ(CeilToMultiple(k.step, k.x), k.expected);
    }
    // A non-number or infinite x has no multiple and comes back as a non-number.
    EXPECT_TRUE(std::isnan(CeilToMultiple(5, kNaN)));
    EXPECT_TRUE(std::isnan(CeilToMultiple(5, kInf)));
}

TEST(PlotAxisStep, GridLoopOverAnySpanEnds)
{
    // The grids step from CeilToMultiple(step, left) while t < right with a
    // bounded count; every step must be usable for any span.
    const double spans[][2] = {{0, 0}, {0, 1e-300}, {-1e300, 1e300}, {kNaN, 1}, {1, kInf}, {5, -5}};
    for (const auto& s : spans) {
        // Imitates an axis of 640 pixels with about 100 pixels per grid line. Zero, reversed,
        // non-number and infinite spans must still give a finite positive step.
        const double step = NiceStep(100 * (s[1] - s[0]) / 640);
        EXPECT_TRUE(std::isfinite(step) && step > 0);
        double t = CeilToMultiple(step, s[0]);
        int lines = 0;
        // A non-number t fails the comparison at once and ends the loop; the count cap bounds the
        // rest.
        while (t < s[1] && lines < 100) {
            t += step;
            ++lines;
        }
        EXPECT_LE(lines, 100);
    }
}

// ---------------------------------------------------------------- clip limits

TEST(PlotClip, StartValuesAndDesktopExtension)
{
    // Before any desktop is known, both axes run from -4000 to 8000.
    EXPECT_EQ(g_PlotClipLimits, (SPlotClipLimits{-4000, 8000, -4000, 8000}));

    // The arguments are left, top, width and height. Each axis reaches one desktop size before the
    // left or top edge and one beyond the far edge. For 1920 by 1080 at (0, 0), x runs from -1920
    // to 3840 and y from -1080 to 2160.
    SetPlotClipLimits(0, 0, 1920, 1080);
    EXPECT_EQ(g_PlotClipLimits, (SPlotClipLimits{-1080, 2160, -1920, 3840}));
    SetPlotClipLimits(-1920, -200, 3840, 1280);
    EXPECT_EQ(g_PlotClipLimits, (SPlotClipLimits{-1480, 2360, -5760, 5760}));
    // An empty desktop changes nothing.
    SetPlotClipLimits(0, 0, 0, 500);
    EXPECT_EQ(g_PlotClipLimits, (SPlotClipLimits{-1480, 2360, -5760, 5760}));
    // Huge values saturate instead of wrapping.
    SetPlotClipLimits(INT_MAX - 10, INT_MIN + 10, INT_MAX, INT_MAX);
    EXPECT_EQ(g_PlotClipLimits.xMax, INT_MAX);
    EXPECT_EQ(g_PlotClipLimits.yMin, INT_MIN);
    EXPECT_LE(g_PlotClipLimits.xMin, g_PlotClipLimits.xMax);

    // Resetting to the default-constructed limits keeps this test's desktop out of the later ones.
    ResetPlotClipLimits();
    EXPECT_EQ(g_PlotClipLimits, SPlotClipLimits{});
}

TEST(PlotClip, FromScreens)
{
    QRect desktop;
    for (const QScreen* s : QGuiApplication::screens())
        desktop = desktop.united(s->geometry());
    ASSERT_TRUE(desktop.isValid());
    // The desktop is the union of every screen's geometry, extended in the same way as
    // SetPlotClipLimits does.
    SetPlotClipLimitsFromScreens();
    EXPECT_EQ(g_PlotClipLimits.xMin, desktop.left() - desktop.width());
    EXPECT_EQ(g_PlotClipLimits.xMax, desktop.left() + 2 * desktop.width());
    EXPECT_EQ(g_PlotClipLimits.yMin, desktop.top() - desktop.height());
    EXPECT_EQ(g_PlotClipLimits.yMax, desktop.top() + 2 * desktop.height());
}

TEST(PlotClip, ClampAndConvert)
{
    SetPlotClipLimits(0, 0, 1000, 500); // x -1000..2000, y -500..1000
    struct Case {
        double v;
        int x, y;
    };
    // Values are truncated toward zero, then clamped to the limits. Infinities go to the matching
    // limit, and a non-number goes to 0.
    const Case cases[] = {
        {123.9, 123, 123}, {-5.7, -5, -5},   {1500, 1500, 1000}, {-800, -800, -500},
        {kInf, 2000, 1000}, {-kInf, -1000, -500}, {1e300, 2000, 1000}, {kNaN, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.v);
        EXPECT_EQ(ClipPixelX(k.v), k.x);
        EXPECT_EQ(ClipPixelY(k.v), k.y);
    }
    // Limits that exclude 0: NaN lands on the nearer limit.
    SetPlotClipLimits(5000, 5000, 100, 100); // 4900..5200
    EXPECT_EQ(ClipPixelX(kNaN), 4900);
}

// ---------------------------------------------------------------- fonts

TEST(ViewFonts, WindowsFacesResolveToInstalledFamily)
{
    // Font face names, including the empty one, resolve to a family that is installed. An
    // installed family comes back unchanged.
    for (const char* face : {"Tahoma", "MS Sans Serif", ""}) {
        SCOPED_TRACE(face);
        const QString family = ResolveFontFace(face);
        EXPECT_FALSE(family.isEmpty());
        EXPECT_TRUE(QFontDatabase::hasFamily(family)) << family.toStdString();
    }
    if (QFontDatabase::hasFamily("DejaVu Serif")) {
        EXPECT_EQ(ResolveFontFace("DejaVu Serif"), "DejaVu Serif");
    }
}

TEST(ViewFonts, CanvasAndQtFontsFromPreferenceFont)
{
    TFont f;
    f.Name = "Tahoma";
    f.Size = 10;
    f.Bold = true;
    f.Italic = true;
    f.Color = RGBColor(10, 20, 30);
    const TCanvasFont cf = ToCanvasFont(f);
    // 10 pt at 96 dpi is 10 × 96 / 72 = 13.3 pixels, stored as -13. Size() turns it back into 10
    // points.
    EXPECT_EQ(cf.height, -13); // 10 pt at 96 dpi
    EXPECT_EQ(cf.Size(), 10);
    EXPECT_TRUE(cf.bold);
    EXPECT_TRUE(cf.italic);
    EXPECT_EQ(cf.color, f.Color);
    EXPECT_TRUE(QFontDatabase::hasFamily(QString::fromStdString(cf.name)));

    const QFont qf = ToQFont(f);
    EXPECT_EQ(qf.pointSize(), 10);
    EXPECT_TRUE(qf.bold());
    EXPECT_TRUE(qf.italic());
    EXPECT_EQ(qf.family(), ResolveFontFace("Tahoma"));

    // Sizes out of any sound range are kept within 1..500 points.
    for (const auto& [stored, used] : {std::pair{0, 1}, {-12, 1}, {100000, 500}, {INT_MIN, 1}}) {
        f.Size = stored;
        EXPECT_EQ(ToQFont(f).pointSize(), used) << stored;
        EXPECT_EQ(ToCanvasFont(f).Size(), used) << stored;
    }
}
