// The drawing canvas: pixel rules of lines, rectangles, ellipses and text,
// XOR drawing, clipping, and safety with extreme coordinates.
#include "platform/qt/Canvas.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pixel = std::pair<int, int>; // (x, y)
using PixelSet = std::set<Pixel>;

// Test colours that differ from the white background and from black, the pen colour the tests
// expect by default. This lets PaintedIn tell brush pixels from pen pixels.
constexpr TColor kRed = RGBColor(255, 0, 0);
constexpr TColor kGreen = RGBColor(0, 200, 0);
constexpr TColor kBlue = RGBColor(0, 0, 255);

// Pixels that differ from the background colour.
PixelSet Painted(const TCanvas& c, TColor background = clWhite)
{
    // Collects every pixel whose colour is not the background. Because it returns an ordered set,
    // whole pictures can be compared with EXPECT_EQ no matter how they were drawn.
    PixelSet s;
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x)
            if (c.GetPixel(x, y) != background)
                s.insert({x, y});
    return s;
}

// Counts only exact matches of one colour, so the outline and the fill of one shape can be checked
// apart.
PixelSet PaintedIn(const TCanvas& c, TColor colour)
{
    PixelSet s;
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x)
            if (c.GetPixel(x, y) == colour)
                s.insert({x, y});
    return s;
}

// A background where every pixel differs, so XOR errors cannot hide.
void FillGradient(TCanvas& c)
{
    // Each pixel's colour is built from its own coordinates. A pixel XORed an odd number of times,
    // or drawn in the wrong place, then shows as a difference from the copy taken before drawing.
    for (int y = 0; y < c.Height(); ++y)
        for (int x = 0; x < c.Width(); ++x)
            c.SetPixel(x, y, RGBColor(x * 7, y * 11, (x * 3 + y * 5) & 0xFF));
}

// Uses the same half-open rule as the canvas: right and bottom are excluded. For example,
// TRect{10, 10, 30, 25} admits x 10..29 and y 10..24.
bool Inside(const Pixel& p, const TRect& r)
{
    return p.first >= r.left && p.first < r.right && p.second >= r.top && p.second < r.bottom;
}

// Number of 8-connected components of a pixel set.
int Components(const PixelSet& s)
{
    // Works on a copy. Each pass of the outer loop starts from the smallest remaining pixel and
    // removes every pixel 8-connected to it, so the number of passes is the number of components.
    // An empty set gives 0.
    PixelSet left = s;
    int n = 0;
    while (!left.empty()) {
        ++n;
        std::vector<Pixel> stack{*left.begin()};
        left.erase(left.begin());
        while (!stack.empty()) {
            const Pixel p = stack.back();
            stack.pop_back();
            // The nine offsets include (0, 0), but p was erased when it was pushed, so it is not
            // found again. Erasing on push also means each pixel is visited once.
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    auto it = left.find({p.first + dx, p.second + dy});
                    if (it != left.end()) {
                        stack.push_back(*it);
                        left.erase(it);
                    }
                }
        }
    }
    return n;
}

// ---------------------------------------------------------------------------

TEST(CanvasConversion, SaturatingToIntTruncatesAndSaturates)
{
    // NaN goes to 0, and infinities and out-of-range values go to the int limits. Values truncate
    // toward zero: 2.9 gives 2, -2.9 gives -2 and -0.5 gives 0. 2147483647.9 stays INT_MAX, and
    // 2147483646.5 gives 2147483646, which shows no rounding up.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double in;
        int out;
    } cases[] = {
        {nan, 0},          {inf, INT_MAX},   {-inf, INT_MIN},
        {1e300, INT_MAX},  {-1e300, INT_MIN}, {0.0, 0},
        {2.9, 2},          {-2.9, -2},        {-0.5, 0},
        {2147483647.9, INT_MAX}, {-2147483648.9, INT_MIN}, {2147483646.5, 2147483646},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SaturatingToInt(c.in), c.out) << c.in;
}

TEST(CanvasConversion, ClampToIntKeepsLimits)
{
    // NaN is treated as 0 and then clamped, so the range 5..10 turns it into 5. Other values
    // truncate toward zero first: -3999.5 gives -3999, and 8000.5 gives 8000 and then stays at the
    // upper limit.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double in;
        int lo, hi, out;
    } cases[] = {
        {nan, -4000, 8000, 0},
        {nan, 5, 10, 5},
        {1e30, -4000, 8000, 8000},
        {-1e30, -4000, 8000, -4000},
        {-std::numeric_limits<double>::infinity(), -4000, 8000, -4000},
        {123.9, -4000, 8000, 123},
        {-3999.5, -4000, 8000, -3999},
        {8000.5, -4000, 8000, 8000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClampToInt(c.in, c.lo, c.hi), c.out) << c.in;
}

TEST(CanvasConversion, RectSizesSaturate)
{
    EXPECT_EQ((TRect{INT_MIN, 0, INT_MAX, 5}).Width(), INT_MAX);
    EXPECT_EQ((TRect{0, INT_MAX, 0, INT_MIN}).Height(), INT_MIN);
    EXPECT_EQ((TRect{2, 3, 10, 7}).Width(), 8);
    EXPECT_TRUE((TRect{5, 0, 5, 10}).IsEmpty());
}

// ---------------------------------------------------------------------------
// One-pixel lines

TEST(CanvasLine, KnownPixelsStartIncludedEndExcluded)
{
    // From (0,0) to (5,2) there are five steps along x, and y is round(i*2/5): 0, 0.4, 0.8, 1.2
    // and 1.6 give rows 0, 0, 1, 1 and 2. The end (5,2) is not painted, but the pen position moves
    // to it.
    TCanvas c(20, 20);
    c.MoveTo(0, 0);
    c.LineTo(5, 2);
    EXPECT_EQ(Painted(c), (PixelSet{{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}}));
    EXPECT_EQ(c.PenPos(), (TPoint{5, 2}));

    // An upward vertical line paints rows 9 down to 6. Row 5, the end, is excluded.
    TCanvas v(20, 20);
    v.MoveTo(3, 9);
    v.LineTo(3, 5);
    EXPECT_EQ(Painted(v), (PixelSet{{3, 9}, {3, 8}, {3, 7}, {3, 6}}));
}

// In every octant, on the axes and diagonals: one pixel per step of the major
// axis from the start up to (not including) the end, each within half a pixel
// of the ideal line.
TEST(CanvasLine, EveryOctantCoversTheBresenhamPixels)
{
    // End offsets from the centre (20,20) of a 41x41 canvas. They cover both axes, the diagonals,
    // shallow and steep lines in all eight octants, and short lines. Magnitudes of at most 13 keep
    // every line inside the canvas.
    const Pixel ends[] = {{13, 0},  {13, 4},  {9, 9},    {4, 13},  {0, 13},  {-4, 13}, {-9, 9},
                          {-13, 4}, {-13, 0}, {-13, -4}, {-9, -9}, {-4, -13}, {0, -13}, {4, -13},
                          {9, -9},  {13, -4}, {7, 1},    {1, -7},  {-12, 5}, {2, 1}};
    const int x0 = 20, y0 = 20;
    for (const auto& [dx, dy] : ends) {
        SCOPED_TRACE(testing::Message() << "to (" << dx << ", " << dy << ")");
        TCanvas c(41, 41);
        c.pen.color = clBlack;
        c.MoveTo(x0, y0);
        c.LineTo(x0 + dx, y0 + dy);
        const PixelSet s = Painted(c);
        // On diagonals, where |dx| == |dy|, x counts as the major axis.
        const bool xMajor = std::abs(dx) >= std::abs(dy);
        const int n = std::max(std::abs(dx), std::abs(dy));
        // Exactly n pixels means one pixel for each step of the major axis.
        ASSERT_EQ(static_cast<int>(s.size()), n);
        EXPECT_TRUE(s.count({x0, y0}));
        EXPECT_FALSE(s.count({x0 + dx, y0 + dy}));
        std::set<int> majors;
        for (const auto& [x, y] : s) {
            const int major = xMajor ? x - x0 : y - y0;
            const int minor = xMajor ? y - y0 : x - x0;
            const double along = xMajor ? dx : dy, across = xMajor ? dy : dx;
            // The pixel's minor coordinate may be at most half a pixel from the ideal line at that
            // major coordinate. The tiny epsilon absorbs rounding in the division.
            EXPECT_LE(std::fabs(minor - major * across / along), 0.5 + 1e-12) << x << "," << y;
            // The major coordinate lies between the start, which is included, and the end, which
            // is excluded, in the direction of travel.
            EXPECT_TRUE(along > 0 ? (major >= 0 && major < along) : (major <= 0 && major > along));
            majors.insert(major);
        }
        // n distinct major values mean no step got two pixels and no step was skipped.
        EXPECT_EQ(static_cast<int>(majors.size()), n);
    }
}

TEST(CanvasLine, ZeroLengthPaintsNothingInAnyPen)
{
    // Both pen widths and both pen modes are tried. In Xor mode a stray pixel from a zero-length
    // segment would show as well.
    for (int width : {1, 3}) {
        for (TPenMode mode : {TPenMode::Copy, TPenMode::Xor}) {
            TCanvas c(10, 10);
            c.pen.width = width;
            c.pen.mode = mode;
            c.MoveTo(4, 4);
            c.LineTo(4, 4);
            const TPoint pts[] = {{2, 2}, {2, 2}};
            c.Polyline(pts);
            EXPECT_TRUE(Painted(c).empty()) << width;
        }
    }
}

// Points in a row along one pixel row (a column of a dense trace drawn
// transposed) paint what their segments paint one by one: the end pixel of
// the last one only where an earlier segment covers it, nothing for a row of
// equal points, and only what lies in the clip.
TEST(CanvasLine, PolylineAlongOneRowIsItsSegmentsOneByOne)
{
    // Every chain except one runs along row 5. Its comment names which end case it checks.
    const std::vector<std::vector<TPoint>> chains = {
        {{3, 5}, {9, 5}, {2, 5}, {7, 5}},          // last inside
        {{3, 5}, {2, 5}, {9, 5}},                  // last the highest, reached at the end only
        {{9, 5}, {4, 5}, {1, 5}},                  // last the lowest, reached at the end only
        {{9, 5}, {2, 5}, {9, 5}},                  // last the highest, left before
        {{2, 5}, {9, 5}, {9, 5}, {2, 5}, {2, 5}},  // repeated points, last the lowest, left before
        {{4, 5}, {8, 5}, {8, 5}, {8, 5}},          // the highest only at the end, repeated
        {{6, 5}, {6, 5}, {6, 5}},                  // one pixel: nothing
        {{0, 1}, {5, 4}, {5, 4}, {1, 4}, {8, 4}, {3, 4}, {7, 9}, {7, 2}}, // a row between other segments
        {{-4, 6}, {30, 6}, {-9, 6}, {12, 6}},      // beyond the image on both sides
        {{5, -3}, {1, -3}, {9, -3}},               // above the image
    };
    // Three clips: the whole 20x12 canvas, a small box, and a single column at x = 4.
    const TRect clips[] = {{0, 0, 20, 12}, {3, 4, 8, 7}, {4, 0, 5, 12}};
    for (std::size_t n = 0; n < chains.size(); ++n) {
        for (TPenStyle style : {TPenStyle::Solid, TPenStyle::Dot}) {
            for (TPenMode mode : {TPenMode::Copy, TPenMode::Xor}) {
                for (const TRect& clip : clips) {
                    SCOPED_TRACE(testing::Message() << "chain " << n << " style " << static_cast<int>(style)
                                                    << " mode " << static_cast<int>(mode) << " clip " << clip.left);
                    // joined draws each chain with one Polyline call, and single draws the same
                    // segments with MoveTo and LineTo. Their pictures must match for every pen
                    // style, mode and clip.
                    TCanvas joined(20, 12), single(20, 12);
                    for (TCanvas* c : {&joined, &single}) {
                        c->pen.color = kBlue;
                        c->pen.style = style;
                        c->pen.mode = mode;
                        c->SetClipRect(clip);
                    }
                    joined.Polyline(chains[n]);
                    // Each LineTo starts where the previous one ended, so every segment is drawn
                    // separately, with its end excluded.
                    single.MoveTo(chains[n][0].x, chains[n][0].y);
                    for (std::size_t k = 1; k < chains[n].size(); ++k)
                        single.LineTo(chains[n][k].x, chains[n][k].y);
                    EXPECT_EQ(Painted(joined), Painted(single));
                }
            }
        }
    }
}

// Clipping only removes pixels: what is drawn inside the clip is exactly what
// the unclipped line draws there, including the dash phase.
TEST(CanvasLine, ClippedLineIsTheUnclippedLineCutToTheClip)
{
    // The clip sits in the middle of a 50x40 canvas. The lines come in from far outside, run along
    // an axis, have zero length, or join the clip's corners in both directions, as in {11, 8, 37,
    // 31} and its reverse.
    const TRect clip{12, 9, 37, 31};
    const int lines[][4] = {{-50, -30, 90, 70}, {40, 2, 5, 35},   {0, 20, 49, 20},  {24, -100, 24, 100},
                            {-7, 45, 60, -3},   {13, 10, 13, 10}, {100, 31, -100, 8}, {30, 0, 10, 49},
                            {11, 8, 37, 31},    {36, 30, 12, 9}};
    for (TPenStyle style : {TPenStyle::Solid, TPenStyle::Dot, TPenStyle::DashDotDot}) {
        for (const auto& l : lines) {
            SCOPED_TRACE(testing::Message() << l[0] << "," << l[1] << " -> " << l[2] << "," << l[3]);
            TCanvas full(50, 40), clipped(50, 40);
            for (TCanvas* c : {&full, &clipped}) {
                c->pen.style = style;
                // With a transparent background, dash gaps stay unpainted instead of taking the
                // brush colour.
                c->bkMode = TBkMode::Transparent;
                c->MoveTo(l[0], l[1]);
            }
            // Only the second canvas is clipped. Both start from the same pen position, so the
            // dash pattern begins at the same point, and the expected picture is the unclipped
            // pixels that fall inside the clip.
            clipped.SetClipRect(clip);
            full.LineTo(l[2], l[3]);
            clipped.LineTo(l[2], l[3]);
            PixelSet expected;
            for (const Pixel& p : Painted(full))
                if (Inside(p, clip))
                    expected.insert(p);
            EXPECT_EQ(Painted(clipped), expected);
        }
    }
}

// Many random segments and clips, in one polyline per pen: every pixel is
// the one the Bresenham rule gives for its step, start included, end
// excluded, nothing outside the clip, and Xor of each pixel once per
// segment (a polyline's shared corners are painted by both segments).
TEST(CanvasLine, RandomPolylinesMatchTheStepRuleInsideTheClip)
{
    // This is a linear congruential generator that wraps modulo 2^32. It drops the low 8 bits and
    // then reduces to the inclusive range [lo, hi]. The fixed seed makes every failing round
    // repeatable.
    unsigned seed = 7;
    auto next = [&seed](int lo, int hi) {
        seed = seed * 1103515245u + 12345u;
        return lo + static_cast<int>((seed >> 8) % static_cast<unsigned>(hi - lo + 1));
    };
    for (int round = 0; round < 60; ++round) {
        // left is at most 20 and right at least 25, and top is at most 15 and bottom at least 20.
        // So the clip is never empty, though it can reach past the 64x48 canvas.
        const TRect clip{next(-5, 20), next(-5, 15), next(25, 70), next(20, 50)};
        std::vector<TPoint> pts;
        // Six points give five segments, and many of their ends lie off the canvas.
        for (int k = 0; k < 6; ++k)
            pts.push_back({next(-40, 100), next(-30, 80)});
        for (TPenMode mode : {TPenMode::Copy, TPenMode::Xor}) {
            SCOPED_TRACE(testing::Message() << "round " << round << (mode == TPenMode::Xor ? " xor" : " copy"));
            TCanvas c(64, 48);
            c.pen.color = kBlue;
            c.pen.mode = mode;
            c.SetClipRect(clip);
            c.Polyline(pts);
            // The expected picture, pixel by pixel.
            std::map<Pixel, int> hits;
            for (std::size_t s = 1; s < pts.size(); ++s) {
                // The work is done in long long so that products such as 2*i*amin cannot overflow.
                const long long x0 = pts[s - 1].x, y0 = pts[s - 1].y, dx = pts[s].x - x0, dy = pts[s].y - y0;
                const bool xMajor = std::llabs(dx) >= std::llabs(dy);
                const long long n = std::max(std::llabs(dx), std::llabs(dy));
                const long long amin = xMajor ? std::llabs(dy) : std::llabs(dx);
                for (long long i = 0; i < n; ++i) {
                    // This is round(i*amin/n) with halves rounded up, in integer arithmetic. For n
                    // = 5 and amin = 2, i = 1 gives (4+5)/10 = 0 and i = 2 gives (8+5)/10 = 1,
                    // which matches the known-pixel line.
                    const long long kk = (2 * i * amin + n) / (2 * n);
                    // A zero delta counts as +1. That does no harm: a zero minor delta makes kk
                    // always 0, and a zero major delta makes n 0, so the loop does not run.
                    const long long sM = (xMajor ? dx : dy) < 0 ? -1 : 1, sm = (xMajor ? dy : dx) < 0 ? -1 : 1;
                    const long long x = xMajor ? x0 + sM * i : x0 + sm * kk;
                    const long long y = xMajor ? y0 + sm * kk : y0 + sM * i;
                    // A pixel is visible only where the clip and the 64x48 canvas overlap.
                    if (x >= std::max(0, clip.left) && x < std::min(64, clip.right) && y >= std::max(0, clip.top) &&
                        y < std::min(48, clip.bottom))
                        ++hits[{static_cast<int>(x), static_cast<int>(y)}];
                }
            }
            PixelSet expected;
            for (const auto& [p, count] : hits)
                if (mode == TPenMode::Copy || count % 2 == 1)
                    expected.insert(p);
            EXPECT_EQ(Painted(c), expected);
        }
    }
}

TEST(CanvasLine, HugeAndNaNCoordinatesDrawOnlyTheVisiblePart)
{
    // The line falls 2 rows over 2e9 steps, so y is round(i/1e9). The view's columns 0..99 are
    // about step 1e9, which is well inside the half-open band from 5e8 to 1.5e9 that gives row 11.
    TCanvas c(100, 60);
    // Nearly horizontal through the view: one pixel per column, on row 11.
    c.MoveTo(-1000000000, 10);
    c.LineTo(1000000000, 12);
    PixelSet row;
    for (int x = 0; x < 100; ++x)
        row.insert({x, 11});
    EXPECT_EQ(Painted(c), row);

    // Many lines across the whole int range: each costs only its visible part.
    for (int k = 0; k < 200; ++k) {
        // The endpoints have differences that do not fit in an int. The only check is that every
        // painted pixel stays on the canvas.
        c.MoveTo(INT_MIN, INT_MIN + k);
        c.LineTo(INT_MAX, INT_MAX - k);
        c.MoveTo(INT_MAX, INT_MIN);
        c.LineTo(INT_MIN + k, INT_MAX);
        // Following the conversion test, these calls give the segment from (0, INT_MIN) to
        // (INT_MAX, 0).
        c.MoveTo(SaturatingToInt(std::nan("")), SaturatingToInt(-1e300));
        c.LineTo(SaturatingToInt(1e300), SaturatingToInt(std::nan("")));
    }
    for (const Pixel& p : Painted(c))
        EXPECT_TRUE(Inside(p, c.ClientRect()));

    // Wide pens too.
    c.pen.width = 5;
    for (int k = 0; k < 50; ++k) {
        c.MoveTo(INT_MIN, INT_MIN + k);
        c.LineTo(INT_MAX, INT_MAX);
    }
}

TEST(CanvasLine, XorDrawsTheColourDifferenceAndTwiceRestores)
{
    TCanvas c(40, 30);
    FillGradient(c);
    const QImage before = c.Image().copy();
    c.pen.mode = TPenMode::Xor;
    c.pen.color = RGBColor(0x12, 0x34, 0x56);
    // The start pixel is painted, so its colour is read before drawing.
    const TColor under = c.GetPixel(3, 4);
    c.MoveTo(3, 4);
    c.LineTo(35, 20);
    // The XOR mask 0x563412 shows how the colour is packed: red sits in the lowest byte and blue
    // in the highest.
    EXPECT_EQ(ColorValue(c.GetPixel(3, 4)), ColorValue(under) ^ 0x563412u);
    EXPECT_NE(c.Image(), before);
    c.MoveTo(3, 4);
    c.LineTo(35, 20);
    // Drawing the same line a second time toggles each of its pixels back.
    EXPECT_EQ(c.Image(), before);
}

// A closed path drawn with LineTo covers each corner once, so the XOR
// rubber-band rectangle erases itself completely, corners included.
TEST(CanvasLine, XorClosedPathTwiceRestoresCorners)
{
    // Each side paints its start corner but not its end, so each of the four corners is painted
    // exactly once.
    TCanvas c(40, 30);
    FillGradient(c);
    const QImage before = c.Image().copy();
    c.pen.mode = TPenMode::Xor;
    c.pen.color = RGBColor(255, 255, 255);
    auto outline = [&c] {
        c.MoveTo(5, 4);
        c.LineTo(30, 4);
        c.LineTo(30, 20);
        c.LineTo(5, 20);
        c.LineTo(5, 4);
    };
    outline();
    for (const Pixel& corner : {Pixel{5, 4}, Pixel{30, 4}, Pixel{30, 20}, Pixel{5, 20}})
        EXPECT_NE(c.Image().pixel(corner.first, corner.second),
                  before.pixel(corner.first, corner.second));
    outline();
    EXPECT_EQ(c.Image(), before);

    // The path returns to its start. Polyline neither uses nor moves the pen position, so it stays
    // at (1,1).
    const TPoint path[] = {{5, 4}, {30, 4}, {30, 20}, {5, 20}, {5, 4}};
    c.MoveTo(1, 1);
    c.Polyline(path);
    EXPECT_EQ(c.PenPos(), (TPoint{1, 1}));
    EXPECT_NE(c.Image(), before);
    // The picture comes back only if the second call toggles the same pixels as the first.
    c.Polyline(path);
    EXPECT_EQ(c.Image(), before);
}

TEST(CanvasLine, DashedPensAndTheirGaps)
{
    // Builds a 40x3 canvas with a 30-pixel line on row 1 and a green brush, so any gap filled by
    // an opaque background shows in green.
    auto draw = [](TPenStyle style, TBkMode mode) {
        auto c = std::make_unique<TCanvas>(40, 3);
        c->pen.style = style;
        c->bkMode = mode;
        c->brush.color = kGreen;
        c->MoveTo(0, 1);
        c->LineTo(30, 1);
        return c;
    };
    std::string dots;
    auto dotted = draw(TPenStyle::Dot, TBkMode::Transparent);
    for (int x = 0; x < 32; ++x)
        dots += dotted->GetPixel(x, 1) == clBlack ? '#' : '.';
    // Dots are 3 pixels on and 3 off, starting at x = 0. The last dot covers 24..26, and 27..29
    // are a gap. Positions 30 and 31 lie past the excluded end.
    EXPECT_EQ(dots, "###...###...###...###...###.....");

    auto opaque = draw(TPenStyle::Dot, TBkMode::Opaque);
    // x = 3 falls in the first gap, so an opaque background fills it with the brush colour.
    EXPECT_EQ(opaque->GetPixel(3, 1), kGreen);
    EXPECT_EQ(opaque->GetPixel(30, 1), clWhite); // end pixel excluded

    auto dashed = draw(TPenStyle::Dash, TBkMode::Transparent);
    // 24 of the 30 pixels are black, written as 18 + 6.
    EXPECT_EQ(PaintedIn(*dashed, clBlack).size(), 18u + 6u);

    // A clear pen paints nothing, not even background in its gaps, even when the background mode
    // is opaque.
    auto clear = draw(TPenStyle::Clear, TBkMode::Opaque);
    EXPECT_TRUE(Painted(*clear).empty());
}

// ---------------------------------------------------------------------------
// Wide pens

TEST(CanvasWideLine, CoversItsWidthAcrossTheLine)
{
    // For each width from 2 to 6, the horizontal line is sampled at column 25 and the vertical
    // line at row 30. Each must be exactly w pixels thick and must include its nominal row or
    // column.
    for (int w = 2; w <= 6; ++w) {
        TCanvas c(60, 60);
        c.pen.width = w;
        c.MoveTo(10, 20);
        c.LineTo(40, 20);
        c.MoveTo(50, 5);
        c.LineTo(50, 45);
        std::set<int> rows, cols;
        for (const auto& [x, y] : Painted(c)) {
            if (x == 25)
                rows.insert(y);
            if (y == 30)
                cols.insert(x);
        }
        EXPECT_EQ(static_cast<int>(rows.size()), w);
        EXPECT_EQ(static_cast<int>(cols.size()), w);
        EXPECT_TRUE(rows.count(20) && cols.count(50)) << w;
    }
}

TEST(CanvasWideLine, XorTwiceRestoresAndClipHolds)
{
    TCanvas c(50, 40);
    FillGradient(c);
    const QImage before = c.Image().copy();
    c.pen.mode = TPenMode::Xor;
    c.pen.color = kGreen;
    c.pen.width = 4;
    const TPoint path[] = {{2, 3}, {45, 17}, {10, 36}, {10, 5}};
    c.Polyline(path);
    EXPECT_NE(c.Image(), before);
    c.Polyline(path);
    EXPECT_EQ(c.Image(), before);

    // A 7-pixel pen spreads past the thin line, and even that spread must stay inside the clip.
    TCanvas k(50, 40);
    const TRect clip{10, 10, 30, 25};
    k.SetClipRect(clip);
    k.pen.width = 7;
    k.Polyline(path);
    const PixelSet s = Painted(k);
    EXPECT_FALSE(s.empty());
    for (const Pixel& p : s)
        EXPECT_TRUE(Inside(p, clip));
}

// ---------------------------------------------------------------------------
// Rectangles

TEST(CanvasRectangle, OutlineAndInteriorExcludeRightAndBottom)
{
    // The three corner orders are normal, both swapped, and only x swapped. All must give the same
    // box, with the outline at x 2 and 7 and y 3 and 6, since right and bottom are excluded.
    for (const auto& corners : {TRect{2, 3, 8, 7}, TRect{8, 7, 2, 3}, TRect{8, 3, 2, 7}}) {
        TCanvas c(12, 10);
        c.pen.color = clBlack;
        c.brush.color = kRed;
        c.Rectangle(corners);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 12; ++x) {
                TColor want = clWhite;
                if (x >= 2 && x < 8 && y >= 3 && y < 7)
                    want = (x == 2 || x == 7 || y == 3 || y == 6) ? clBlack : kRed;
                EXPECT_EQ(c.GetPixel(x, y), want) << x << "," << y;
            }
    }
}

TEST(CanvasRectangle, PenAndBrushVariants)
{
    TCanvas empty(12, 10);
    // A box of zero width paints nothing, not even an outline.
    empty.Rectangle(4, 2, 4, 8);
    EXPECT_TRUE(Painted(empty).empty());

    TCanvas hollow(12, 10);
    hollow.brush.style = TBrushStyle::Clear;
    hollow.Rectangle(2, 2, 6, 6);
    // The outline of the 4x4 box has 16 - 4 = 12 pixels. The 2x2 inside stays white.
    EXPECT_EQ(Painted(hollow).size(), 12u);
    EXPECT_EQ(hollow.GetPixel(3, 3), clWhite);

    TCanvas noPen(12, 10);
    noPen.pen.style = TPenStyle::Clear;
    noPen.brush.color = kRed;
    noPen.Rectangle(2, 2, 6, 6);
    // Without a pen, the brush fills all 4x4 = 16 pixels, including where the outline would be.
    EXPECT_EQ(PaintedIn(noPen, kRed).size(), 16u);

    // A 3-pixel pen is centred on the one-pixel outline.
    TCanvas wide(20, 20);
    wide.pen.width = 3;
    wide.brush.color = kRed;
    // The outline runs on x 5 and 14 and on y 5 and 13, so the pen covers x 4..6 and 13..15 and y
    // up to 14. That is why (16,9) and (9,15) stay unpainted.
    wide.Rectangle(5, 5, 15, 14);
    const PixelSet black = PaintedIn(wide, clBlack);
    EXPECT_TRUE(black.count({4, 9}) && black.count({6, 9}) && !black.count({3, 9}));
    EXPECT_TRUE(black.count({15, 9}) && !black.count({16, 9}));
    EXPECT_TRUE(black.count({9, 14}) && !black.count({9, 15}));
    // (7,7) lies inside, beyond the pen's reach, so it shows the brush.
    EXPECT_EQ(wide.GetPixel(7, 7), kRed);
}

TEST(CanvasRectangle, FillRectCoversTheHalfOpenBox)
{
    // Expected counts: 6x4 = 24. A reversed or zero-width box gives 0, so FillRect does not
    // reorder corners. {-5,-5,3,2} is cut to 3x2 = 6, {8,6,100,100} to 4x4 = 16, and the full int
    // range to all 120 pixels.
    const struct {
        TRect r;
        std::size_t count;
    } cases[] = {
        {{2, 3, 8, 7}, 24}, {{8, 7, 2, 3}, 0}, {{4, 4, 4, 9}, 0}, {{-5, -5, 3, 2}, 6}, {{8, 6, 100, 100}, 16},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 120},
    };
    for (const auto& k : cases) {
        TCanvas c(12, 10);
        c.brush.color = kBlue;
        c.pen.mode = TPenMode::Xor; // FillRect always copies
        c.FillRect(k.r);
        EXPECT_EQ(PaintedIn(c, kBlue).size(), k.count) << k.r.left << "," << k.r.top;
        // Painted equals the blue count, so no pixel other than the box was touched.
        EXPECT_EQ(Painted(c).size(), k.count);
    }
    TCanvas clear(12, 10);
    clear.brush.style = TBrushStyle::Clear;
    // With a clear brush, FillRect paints nothing.
    clear.FillRect({0, 0, 12, 10});
    EXPECT_TRUE(Painted(clear).empty());
}

TEST(CanvasRectangle, XorTwiceRestoresEveryPixel)
{
    // The widths include even ones. The boxes include one that is only 2x1 and one that hangs off
    // the canvas.
    for (int w : {1, 2, 3, 6}) {
        for (const TRect& r : {TRect{3, 4, 30, 22}, TRect{5, 5, 7, 6}, TRect{-10, 10, 20, 60}}) {
            TCanvas c(40, 30);
            FillGradient(c);
            const QImage before = c.Image().copy();
            c.pen.mode = TPenMode::Xor;
            c.pen.width = w;
            // The pen and brush colours differ, so a wrong overlap between outline and interior
            // would leave a visible trace.
            c.pen.color = RGBColor(0xF0, 0x0F, 0x55);
            c.brush.color = RGBColor(0x0A, 0xA0, 0x33);
            c.Rectangle(r);
            EXPECT_NE(c.Image(), before);
            c.Rectangle(r);
            EXPECT_EQ(c.Image(), before) << "width " << w << " at " << r.left << "," << r.top;
        }
    }
}

// ---------------------------------------------------------------------------
// Ellipses and arcs

TEST(CanvasEllipse, OutlineFitsTheBoxIsClosedAndSymmetric)
{
    // Boxes range from 3x3 through odd and even sizes to wide, tall and 2-pixel-wide shapes.
    const TRect boxes[] = {{2, 2, 5, 5},   {2, 2, 9, 9},   {1, 3, 11, 9},  {5, 5, 45, 45},
                           {3, 10, 44, 27}, {0, 0, 60, 30}, {10, 2, 17, 58}, {4, 4, 6, 30}};
    for (const TRect& b : boxes) {
        SCOPED_TRACE(testing::Message() << b.left << "," << b.top << "," << b.right << "," << b.bottom);
        TCanvas c(64, 64);
        c.brush.style = TBrushStyle::Clear;
        c.Ellipse(b.left, b.top, b.right, b.bottom);
        const PixelSet s = Painted(c);
        std::set<int> xs, ys;
        for (const auto& [x, y] : s) {
            EXPECT_TRUE(Inside({x, y}, b)) << x << "," << y;
            xs.insert(x);
            ys.insert(y);
            // x maps to left + right - 1 - x, which swaps the first and last columns. For the box
            // {2,2,5,5}, column 2 pairs with column 4.
            EXPECT_TRUE(s.count({b.left + b.right - 1 - x, y})) << "mirror x of " << x << "," << y;
            EXPECT_TRUE(s.count({x, b.top + b.bottom - 1 - y})) << "mirror y of " << x << "," << y;
        }
        ASSERT_FALSE(s.empty());
        // The curve must touch all four sides of the half-open box.
        EXPECT_EQ(*xs.begin(), b.left);
        EXPECT_EQ(*xs.rbegin(), b.right - 1);
        EXPECT_EQ(*ys.begin(), b.top);
        EXPECT_EQ(*ys.rbegin(), b.bottom - 1);
        // A single 8-connected component means the outline is closed, with no gaps.
        EXPECT_EQ(Components(s), 1);
        // A thin curve: no 2x2 block of outline pixels on a large ellipse.
        if (b.Width() > 20 && b.Height() > 20) {
            for (const auto& [x, y] : s)
                EXPECT_FALSE(s.count({x + 1, y}) && s.count({x, y + 1}) && s.count({x + 1, y + 1}));
        }
    }
}

// The interior fills each row between the outline without holes, and XOR
// drawing of outline and interior restores the picture.
TEST(CanvasEllipse, InteriorIsGapFreeAndXorTwiceRestores)
{
    for (int w : {1, 2, 4}) {
        TCanvas c(64, 48);
        c.pen.width = w;
        c.brush.color = kRed;
        c.Ellipse(6, 4, 57, 41);
        // Records the leftmost and rightmost painted x of each row. Every pixel between them must
        // then be painted by the outline or the brush, so each row is one run.
        std::map<int, std::pair<int, int>> rowSpan;
        const PixelSet s = Painted(c);
        for (const auto& [x, y] : s) {
            auto [it, fresh] = rowSpan.try_emplace(y, x, x);
            it->second.first = std::min(it->second.first, x);
            it->second.second = std::max(it->second.second, x);
        }
        for (const auto& [y, span] : rowSpan)
            for (int x = span.first; x <= span.second; ++x)
                EXPECT_TRUE(s.count({x, y})) << "hole at " << x << "," << y << " width " << w;
        // The centre of the box shows the brush.
        EXPECT_EQ(c.GetPixel(31, 22), kRed);

        TCanvas x(64, 48);
        FillGradient(x);
        const QImage before = x.Image().copy();
        x.pen.mode = TPenMode::Xor;
        x.pen.width = w;
        x.pen.color = RGBColor(1, 2, 3);
        x.brush.color = RGBColor(0x80, 0x40, 0x20);
        x.Ellipse(6, 4, 57, 41);
        // The second ellipse hangs off the top-left of the canvas and overlaps the first.
        x.Ellipse(-20, -9, 30, 25);
        EXPECT_NE(x.Image(), before);
        x.Ellipse(6, 4, 57, 41);
        x.Ellipse(-20, -9, 30, 25);
        EXPECT_EQ(x.Image(), before) << w;
    }
}

TEST(CanvasEllipse, ArcRunsCounterclockwiseFromStartRayToEndRay)
{
    // The rays below are given as points: (60,24) is right of the centre, (24,0) above it, (0,24)
    // left of it and (24,60) below it. Counterclockwise on screen, with y growing downward, runs
    // right, then top, then left.
    const int l = 4, t = 4, r = 45, b = 45; // centre (24, 24)
    TCanvas whole(50, 50);
    whole.brush.style = TBrushStyle::Clear;
    whole.Ellipse(l, t, r, b);
    const PixelSet circle = Painted(whole);

    TCanvas same(50, 50);
    // When the start and end rays are equal, the arc is the whole outline, identical to Ellipse
    // with a clear brush.
    same.Arc(l, t, r, b, 44, 24, 44, 24); // same ray twice: the whole ellipse
    EXPECT_EQ(Painted(same), circle);

    // Quarters: right -> top -> left -> bottom -> right.
    const int rays[5][2] = {{60, 24}, {24, 0}, {0, 24}, {24, 60}, {60, 24}};
    PixelSet all;
    for (int q = 0; q < 4; ++q) {
        TCanvas c(50, 50);
        c.Arc(l, t, r, b, rays[q][0], rays[q][1], rays[q + 1][0], rays[q + 1][1]);
        const PixelSet s = Painted(c);
        EXPECT_GT(s.size(), 10u);
        for (const auto& [x, y] : s) {
            // Pixels on row 24 or column 24 count for both neighbouring quarters.
            const bool right = x >= 24, left = x <= 24, up = y <= 24, down = y >= 24;
            const bool ok = (q == 0 && right && up) || (q == 1 && left && up) ||
                            (q == 2 && left && down) || (q == 3 && right && down);
            EXPECT_TRUE(ok) << "quarter " << q << " has " << x << "," << y;
            EXPECT_TRUE(circle.count({x, y}));
        }
        all.insert(s.begin(), s.end());
    }
    // The union of the quarters must be the whole outline: no gaps, and no pixel off it.
    EXPECT_EQ(all, circle);
}

// A circle millions of pixels wide (a deeply zoomed chart) costs only its
// visible part: near its top it crosses the view as a flat curve.
TEST(CanvasEllipse, HugeCircleDrawsOnlyItsVisiblePart)
{
    TCanvas c(200, 150);
    FillGradient(c);
    const QImage before = c.Image().copy();
    c.pen.mode = TPenMode::Xor;
    c.pen.color = clWhite;
    c.brush.style = TBrushStyle::Clear;
    // The box is 2R+1 wide and high with its centre column at x = 100. Its bottom, 2000000051,
    // still fits in an int.
    const int R = 1000000000;
    for (int k = 0; k < 2; ++k) {
        c.Ellipse(100 - R, 50, 100 + R + 1, 50 + 2 * R + 1);
        // The view lies deep inside this circle of radius R around the origin, and start equal to
        // end asks for the whole curve.
        c.Arc(-R, -R, R, R, 1, 0, 1, 0);           // view lies inside: nothing
        c.Arc(INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 0, 0);
        // After the first pass, the check needs changed pixels in all 200 columns and only on rows
        // 50 or 51, so the other two arcs add nothing visible.
        if (k == 0) {
            std::set<int> cols;
            for (int x = 0; x < 200; ++x)
                for (int y = 0; y < 150; ++y)
                    if (c.Image().pixel(x, y) != before.pixel(x, y)) {
                        cols.insert(x);
                        EXPECT_TRUE(y == 50 || y == 51) << x << "," << y;
                    }
            EXPECT_EQ(cols.size(), 200u);
        }
    }
    // The second pass repeats the same XORs and restores the gradient.
    EXPECT_EQ(c.Image(), before);

    c.pen.mode = TPenMode::Copy;
    c.pen.width = 5;
    c.brush.style = TBrushStyle::Solid;
    c.Ellipse(100 - R, 50, 100 + R + 1, 50 + 2 * R + 1);
    EXPECT_EQ(c.GetPixel(100, 149), clWhite); // inside the huge circle: brush
}

// ---------------------------------------------------------------------------
// Clip

TEST(CanvasClip, EveryPrimitiveStaysInsideTheClip)
{
    const TRect clip{10, 10, 30, 25};
    TCanvas c(40, 36);
    // A new clip replaces the old one rather than intersecting with it, as ClipRect confirms.
    c.SetClipRect(TRect{0, 0, 5, 5});
    c.SetClipRect(clip); // replaces the earlier clip
    EXPECT_TRUE(c.HasClip());
    EXPECT_EQ(c.ClipRect(), clip);
    c.brush.color = kRed;
    c.MoveTo(0, 0);
    c.LineTo(39, 35);
    c.pen.width = 5;
    c.MoveTo(39, 0);
    c.LineTo(0, 35);
    c.pen.width = 1;
    c.Rectangle(0, 0, 40, 20);
    c.Ellipse(-10, 5, 50, 40);
    // Start equal to end asks for the whole ellipse.
    c.Arc(0, 0, 40, 36, 0, 0, 0, 0);
    c.FillRect({25, 0, 40, 36});
    // (5,5) lies outside the clip and must stay white. (12,12) lies inside it.
    c.SetPixel(5, 5, kBlue);
    c.SetPixel(12, 12, kBlue);
    c.TextOut(5, 8, "Clipped text");
    c.FloodFill(20, 20, clBlack, TFillStyle::Border);
    QImage icon(30, 30, QImage::Format_RGB32);
    icon.fill(Qt::green);
    // The 30x30 image placed at (-5,-5) reaches (24,24), partly overlapping the clip.
    c.Draw(-5, -5, icon);
    const PixelSet s = Painted(c);
    // The lower bound makes sure clipping did not just suppress everything.
    EXPECT_GT(s.size(), 100u);
    for (const Pixel& p : s)
        EXPECT_TRUE(Inside(p, clip)) << p.first << "," << p.second;

    c.ClearClip();
    EXPECT_FALSE(c.HasClip());
    c.SetPixel(5, 5, kBlue);
    EXPECT_EQ(c.GetPixel(5, 5), kBlue);
    // A clip is cut to the canvas: {30,30,100,100} on a 40x36 canvas becomes {30,30,40,36}.
    c.SetClipRect({30, 30, 100, 100});
    EXPECT_EQ(c.ClipRect(), (TRect{30, 30, 40, 36}));
}

// ---------------------------------------------------------------------------
// Text

TEST(CanvasText, PlacedByTheTopLeftCornerOfItsCell)
{
    TCanvas c(200, 60);
    c.font.color = kBlue;
    c.bkMode = TBkMode::Transparent;
    c.TextOut(10, 12, "HgW|");
    const PixelSet s = Painted(c);
    ASSERT_FALSE(s.empty());
    int minX = INT_MAX, minY = INT_MAX, maxY = INT_MIN;
    for (const auto& [x, y] : s) {
        minX = std::min(minX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
        EXPECT_EQ(c.GetPixel(x, y), kBlue); // no antialiasing: one colour
    }
    // The text's top-left corner (10,12) is the top of the glyph cell, not the baseline.
    EXPECT_GE(minY, 12);
    EXPECT_LT(minY, 12 + c.FontAscent() / 2); // tall glyphs start near the top
    EXPECT_GT(maxY, 12 + c.FontAscent() - 1); // the descender of g
    EXPECT_LT(maxY, 12 + c.TextHeight());
    EXPECT_GE(minX, 10);
    // Up to 3 pixels of left side bearing are allowed before the first glyph.
    EXPECT_LE(minX, 13);
}

TEST(CanvasText, MetricsAreMeasuredFromTheFont)
{
    TCanvas c(10, 10);
    // The empty string has zero width, and four W glyphs are at least three times as wide as one.
    EXPECT_EQ(c.TextWidth(""), 0);
    const int one = c.TextWidth("W");
    EXPECT_GT(one, 0);
    EXPECT_GE(c.TextWidth("WWWW"), 3 * one);
    const int h = c.TextHeight();
    EXPECT_GE(h, 13);

    // Setting a point size stores a negative height in pixels. The expected values match points ×
    // 96 / 72 rounded: 13.3 gives 13 and 26.7 gives 27.
    c.font.SetSize(10);
    EXPECT_EQ(c.font.height, -13);
    EXPECT_EQ(c.font.Size(), 10);
    c.font.SetSize(20);
    EXPECT_EQ(c.font.height, -27);
    EXPECT_GT(c.TextWidth("W"), one);
    EXPECT_GT(c.TextHeight(), h);

    // A positive height is a cell height, and the measured TextHeight must come within 2 pixels of
    // it.
    for (int cell : {12, 20, 33}) {
        c.font.height = cell; // a cell height
        EXPECT_LE(c.TextHeight(), cell);
        EXPECT_GE(c.TextHeight(), cell - 2);
    }
    c.font.height = INT_MIN; // from a broken file: still a usable font
    EXPECT_GT(c.TextHeight(), 0);
    // A height of zero must also give a usable font.
    c.font.height = 0;
    EXPECT_GT(c.TextHeight(), 0);
}

TEST(CanvasText, OpaqueBackgroundFillsTheCell)
{
    TCanvas c(120, 40);
    c.brush.color = kGreen;
    c.font.color = clBlack;
    c.bkMode = TBkMode::Opaque;
    c.TextOut(5, 6, "Ab1");
    // The cell spans from the top-left point across TextWidth and down TextHeight.
    const TRect cell{5, 6, 5 + c.TextWidth("Ab1"), 6 + c.TextHeight()};
    for (const Pixel& p : Painted(c))
        EXPECT_TRUE(Inside(p, cell));
    // The number of white pixels equals the whole canvas minus the cell. So nothing outside the
    // cell changed, and no pixel inside it stayed white.
    EXPECT_TRUE(PaintedIn(c, clWhite).size() == 120u * 40u - std::size_t(cell.Width() * cell.Height()));
    EXPECT_EQ(c.GetPixel(cell.left, cell.top), kGreen);

    TCanvas t(120, 40);
    t.brush.color = kGreen;
    t.bkMode = TBkMode::Transparent;
    t.TextOut(5, 6, "Ab1");
    // In transparent mode no background is painted, so no green appears, while the glyphs still
    // do.
    EXPECT_TRUE(PaintedIn(t, kGreen).empty());
    EXPECT_FALSE(Painted(t).empty());
}

TEST(CanvasText, BytesThatAreNotUtf8AreLatin1)
{
    TCanvas c(10, 10);
    // Bytes that are not valid UTF-8 are read as Latin-1, so 0xE9 becomes é. Valid UTF-8 is
    // decoded as UTF-8, which gives the same character.
    EXPECT_EQ(TCanvas::ToQString("\xE9t\xE9"), QString::fromUtf8("\xC3\xA9t\xC3\xA9"));
    EXPECT_EQ(TCanvas::ToQString("\xC3\xA9"), QString(QChar(0xE9)));
    EXPECT_EQ(c.TextWidth("\xE9"), c.TextWidth("\xC3\xA9"));
    // Invalid bytes and a null pointer must not break TextOut.
    c.TextOut(0, 0, "\xFF\xFE\x80");
    c.TextOut(0, 0, static_cast<const char*>(nullptr));
}

// ---------------------------------------------------------------------------
// Image, pixels, flood fill

TEST(CanvasImage, WrapsTheCallersImageAndCopiesStayUntouched)
{
    QImage frame(30, 20, QImage::Format_RGB32);
    frame.fill(QColor(0, 0, 255));
    // The canvas draws straight into the caller's QImage, as the address check confirms. The
    // implicitly shared snapshot keeps its blue pixels because drawing detaches.
    TCanvas c(frame);
    const QImage snapshot = frame; // shared, must detach on drawing
    c.SetPixel(3, 4, kRed);
    EXPECT_EQ(frame.pixel(3, 4), qRgb(255, 0, 0));
    EXPECT_EQ(snapshot.pixel(3, 4), qRgb(0, 0, 255));
    EXPECT_EQ(&c.Image(), &frame);
    EXPECT_EQ(c.GetPixel(3, 4), kRed);
    EXPECT_EQ(c.GetPixel(0, 0), kBlue);

    QImage argb(8, 8, QImage::Format_ARGB32_Premultiplied);
    argb.fill(Qt::white);
    TCanvas a(argb);
    // Wrapping converts a premultiplied ARGB image to RGB32 in place.
    EXPECT_EQ(argb.format(), QImage::Format_RGB32);
    a.pen.mode = TPenMode::Xor;
    a.pen.color = clWhite;
    a.MoveTo(0, 0);
    a.LineTo(8, 0);
    // White XORed onto white gives black.
    EXPECT_EQ(argb.pixel(2, 0), qRgb(0, 0, 0));
}

TEST(CanvasImage, OwnImageIsWhiteAndInvalidSizesAreHarmless)
{
    TCanvas c(7, 5);
    EXPECT_TRUE(c.IsValid());
    EXPECT_EQ(c.Image().format(), QImage::Format_RGB32);
    EXPECT_TRUE(Painted(c).empty());
    // Reads outside the image return the clInvalidPixel sentinel.
    EXPECT_EQ(c.GetPixel(7, 0), TCanvas::clInvalidPixel);
    EXPECT_EQ(c.GetPixel(-1, 0), TCanvas::clInvalidPixel);
    c.SetPixel(-1, 2, kRed); // ignored
    c.SetPixel(7, 2, kRed);
    EXPECT_TRUE(Painted(c).empty());
    c.SetSize(12, 9);
    EXPECT_EQ(c.Width(), 12);
    EXPECT_EQ(c.Height(), 9);

    // A zero or negative size gives an invalid canvas. Every drawing call must then return without
    // effect.
    for (auto [w, h] : {std::pair{0, 10}, std::pair{10, -1}}) {
        TCanvas bad(w, h);
        EXPECT_FALSE(bad.IsValid());
        bad.LineTo(5, 5);
        bad.Rectangle(0, 0, 5, 5);
        bad.Ellipse(0, 0, 5, 5);
        bad.FillRect({0, 0, 5, 5});
        bad.TextOut(0, 0, "x");
        bad.FloodFill(0, 0, clBlack, TFillStyle::Border);
        EXPECT_EQ(bad.GetPixel(0, 0), TCanvas::clInvalidPixel);
    }
}

TEST(CanvasImage, FloodFillStopsAtTheBorderColour)
{
    TCanvas c(30, 20);
    c.brush.style = TBrushStyle::Clear;
    // The frame covers x 5..14 and y 5..11, so its interior is 8x5 = 40 pixels.
    c.Rectangle(5, 5, 15, 12); // black frame
    c.brush.style = TBrushStyle::Solid;
    c.brush.color = kRed;
    c.FloodFill(8, 8, clBlack, TFillStyle::Border);
    EXPECT_EQ(PaintedIn(c, kRed).size(), 8u * 5u);
    EXPECT_EQ(c.GetPixel(2, 2), clWhite);

    // Surface fill of the white outside; the frame keeps the inside red.
    c.brush.color = kGreen;
    // A surface fill recolours the white region connected to (0,0): 600 - 10*7 = 530 pixels. The
    // red interior, cut off by the frame, stays 40.
    c.FloodFill(0, 0, clWhite, TFillStyle::Surface);
    EXPECT_EQ(PaintedIn(c, kGreen).size(), 30u * 20u - 10u * 7u);
    EXPECT_EQ(PaintedIn(c, kRed).size(), 40u);

    // No border at all: the whole canvas, and it ends.
    TCanvas open(30, 20);
    open.brush.color = kBlue;
    // With no black pixel to stop it, the fill covers all 30*20 = 600 pixels.
    open.FloodFill(3, 3, clBlack, TFillStyle::Border);
    EXPECT_EQ(PaintedIn(open, kBlue).size(), 600u);
}

TEST(CanvasImage, DrawCopiesAnImageAtItsTopLeftCorner)
{
    QImage icon(4, 3, QImage::Format_RGB32);
    icon.fill(QColor(255, 0, 0));
    TCanvas c(10, 10);
    // At (8,2) only columns 8 and 9 of the 4x3 image fit. The draw at (INT_MAX, INT_MIN) paints
    // nothing.
    c.Draw(8, 2, icon);
    c.Draw(INT_MAX, INT_MIN, icon);
    EXPECT_EQ(PaintedIn(c, kRed), (PixelSet{{8, 2}, {9, 2}, {8, 3}, {9, 3}, {8, 4}, {9, 4}}));
}

} // namespace
