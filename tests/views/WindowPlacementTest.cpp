// Top-level window placement: a client rectangle kept inside the available
// area with its frame, the frame the window system draws (injected here:
// offscreen windows have none), and a save -> place -> save cycle that gives
// the same numbers.
#include <gtest/gtest.h>

#include <QRect>
#include <QWidget>

#include <climits>
#include <string>
#include <vector>

#include "foundation/XmlNode.h"
#include "views/WindowPlacement.h"

namespace {

// A title bar of 30 px and borders of 4 px.
const QMargins kFrame(4, 30, 4, 4);
// The screen for most cases, 1600 by 1000 from the origin; the expected numbers below are this
// size less the frame's 4 px borders and 30 px title bar.
const TRect kScreen{0, 0, 1600, 1000};

// Scoped frame: the constructor sets the margins override and the destructor clears it with
// nullopt, so a later test sees the window's own, empty offscreen frame again, as the check after
// the inner block shows.
struct FrameOverride {
    explicit FrameOverride(const QMargins& m) { SetWindowFrameMarginsOverride(m); }
    ~FrameOverride() { SetWindowFrameMarginsOverride(std::nullopt); }
};

// Worked case: the control window's right edge is 1526 + 324 + 4 = 1854, past 1600, so left
// becomes 1600 - 4 - 324 = 1272; its bottom, 589 + 334 + 4 = 927, is inside, so top stays. A title
// bar case: top 10 less 30 is above 0, so top becomes 30.
TEST(TopLevelPlacement, TheFrameIsKeptInsideTheAreaAndTheSizeWhereItFits)
{
    struct Case {
        const char* what;
        SWindowBounds client;
        QMargins frame;
        TRect area;
        SWindowBounds want;
    };
    // Too large for the area: the width becomes 1600 - 4 - 4 = 1592 and the height 1000 - 30 - 4 =
    // 966, at the inner corner 4, 30. INT_MAX and INT_MIN must clamp to the edges without wrapping
    // round.
    const std::vector<Case> cases = {
        {"inside with its frame: unchanged", {100, 200, 640, 480}, kFrame, kScreen, {100, 200, 640, 480}},
        {"the control window's design place is a quarter off the screen", {1526, 589, 324, 334}, kFrame, kScreen,
         {1600 - 4 - 324, 589, 324, 334}},
        {"a title bar above the screen comes down", {100, 10, 646, 319}, kFrame, kScreen, {100, 30, 646, 319}},
        {"a window far above the screen", {100, -29, 646, 319}, kFrame, kScreen, {100, 30, 646, 319}},
        {"below the bottom: the lower border stays on", {100, 990, 300, 200}, kFrame, kScreen,
         {100, 1000 - 4 - 200, 300, 200}},
        {"left of the screen", {-900, 100, 300, 200}, kFrame, kScreen, {4, 100, 300, 200}},
        {"larger than the screen: as large as it, frame included", {-50, -50, 2000, 1500}, kFrame, kScreen,
         {4, 30, 1600 - 8, 1000 - 34}},
        {"a screen right of the primary one", {1700, 100, 300, 200}, kFrame, {1600, 0, 3520, 1080},
         {1700, 100, 300, 200}},
        {"moved onto a screen right of the primary one", {100, 100, 300, 200}, kFrame, {1600, 0, 3520, 1080},
         {1604, 100, 300, 200}},
        {"a work area below a top panel", {100, 5, 300, 200}, kFrame, {0, 28, 1600, 1000}, {100, 58, 300, 200}},
        {"without a frame the client meets the edges", {1526, -5, 324, 334}, QMargins(), kScreen,
         {1600 - 324, 0, 324, 334}},
        {"extreme values do not overflow", {INT_MAX, INT_MIN, 300, 200}, kFrame, kScreen,
         {1600 - 4 - 300, 30, 300, 200}},
        {"an empty area changes nothing", {10, 20, 300, 200}, kFrame, TRect{0, 0, 0, 0}, {10, 20, 300, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each field is compared on its own so a failure names the coordinate that moved.
        const SWindowBounds got = FitClientIntoArea(c.client, c.frame, c.area);
        EXPECT_EQ(got.left, c.want.left);
        EXPECT_EQ(got.top, c.want.top);
        EXPECT_EQ(got.width, c.want.width);
        EXPECT_EQ(got.height, c.want.height);
        // Fitting again moves nothing: a placement read back stays put.
        EXPECT_EQ(FitClientIntoArea(got, c.frame, c.area), got);
    }
}

TEST(TopLevelPlacement, FrameMarginsComeFromTheWindowOrTheOverride)
{
    QWidget window;
    // Offscreen windows have no frame, shown or not.
    EXPECT_EQ(WindowFrameMargins(&window), QMargins());
    {
        // The override wins over the window's own frame and is also returned for a null window.
        FrameOverride frame(kFrame);
        EXPECT_EQ(WindowFrameMargins(&window), kFrame);
        EXPECT_EQ(WindowFrameMargins(nullptr), kFrame);
    }
    EXPECT_EQ(WindowFrameMargins(&window), QMargins());
}

TEST(TopLevelPlacement, SavePlaceSaveGivesTheSameNumbersWithAFrame)
{
    FrameOverride frame(kFrame);
    // The last start sits exactly at the inner corner of the frame, where any off-by-frame error
    // in saving would move it.
    const SWindowBounds places[] = {{41, 41, 646, 319}, {1200, 600, 324, 334}, {4, 30, 500, 300}};
    for (const SWindowBounds& start : places) {
        QWidget window(nullptr, Qt::Tool);
        window.setGeometry(start.left, start.top, start.width, start.height);
        CXMLNode first("Monitor");
        // A fresh node stores: the saved Left and Top must be the client corner that was set, not
        // shifted by the frame.
        XchgToolWindowBounds(&first, &window);
        EXPECT_EQ(first.GetAttr("Left", 0), start.left);
        EXPECT_EQ(first.GetAttr("Top", 0), start.top);

        // Three restarts: read into a new window, placed, saved again.
        SWindowBounds saved{first.GetAttr("Left", 0), first.GetAttr("Top", 0), first.GetAttr("Width", 0),
                            first.GetAttr("Height", 0)};
        // Three cycles catch drift: if saving or placing added or dropped part of the frame, the
        // numbers would move by 4 or 30 each round.
        for (int cycle = 0; cycle < 3; ++cycle) {
            CXMLNode read("Monitor");
            read.SetAttr("Left", saved.left);
            read.SetAttr("Top", saved.top);
            read.SetAttr("Width", saved.width);
            read.SetAttr("Height", saved.height);
            // With storing cleared the node is the source the exchange reads from, and its result
            // goes to the placement within kScreen.
            read.storing = false;
            QWidget next(nullptr, Qt::Tool);
            PlaceTopLevelWindow(&next, XchgToolWindowBounds(&read, &next), kScreen);
            EXPECT_EQ(next.geometry(), QRect(start.left, start.top, start.width, start.height));
            CXMLNode again("Monitor");
            saved = XchgToolWindowBounds(&again, &next);
            EXPECT_EQ(saved, start) << "cycle " << cycle;
        }
    }
}

// ---- cascade

TEST(Cascade, WindowsStepDownFromTheCornerAndKeepAtLeastHalfTheArea)
{
    const QSize area(1000, 600);
    struct Case {
        const char* what;
        std::vector<QSize> sizes;
        std::vector<QRect> rects;
    };
    // The 1200 by 900 windows are cut to the area: 1000 by 600 at the corner, then 980 by 580 at
    // 20, 20, the area less the offset.
    const std::vector<Case> cases = {
        {"one window keeps its size", {{640, 420}}, {{0, 0, 640, 420}}},
        {"a small window is not enlarged", {{200, 100}, {120, 28}}, {{0, 0, 200, 100}, {20, 20, 120, 28}}},
        {"a large window is cut to what fits from its corner",
         {{1200, 900}, {1200, 900}},
         {{0, 0, 1000, 600}, {20, 20, 980, 580}}},
        {"a negative size counts as none", {{-5, -5}}, {{0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CascadeRects(area, c.sizes, 20), c.rects);
    }

    // Past the middle of the area the cascade starts again at the corner:
    // 300 / 20 + 1 = 16 corners; every window keeps half the area or more.
    const std::vector<QRect> many = CascadeRects(area, std::vector<QSize>(20, QSize(900, 500)), 20);
    ASSERT_EQ(many.size(), 20u);
    EXPECT_EQ(many[15].topLeft(), QPoint(300, 300));
    EXPECT_EQ(many[16].topLeft(), QPoint(0, 0));
    // At the 16th corner, 300, 300, a 900 by 500 window is cut to 700 by 300, which meets the
    // half-height bound of 300 exactly.
    for (const QRect& r : many) {
        EXPECT_GE(r.width(), 500);
        EXPECT_GE(r.height(), 300);
        EXPECT_TRUE(QRect(QPoint(0, 0), area).contains(r));
    }
}

// Over the edges: 1300 + 400 + 4 = 1704 > 1600, so left becomes 1600 - 4 - 400 = 1196; 800 + 300 +
// 4 = 1104 > 1000, so top becomes 696. A window already across the right edge before growing is
// left where it is.
TEST(TopLevelPlacement, GrowingKeepsTheEdgesTheWindowKeptInside)
{
    const FrameOverride frame(kFrame);
    struct Case {
        const char* what;
        QRect before;
        QSize size;
        QPoint after;
    };
    const std::vector<Case> cases = {
        {"room enough: the corner stays", {100, 100, 200, 100}, {400, 300}, {100, 100}},
        {"over the right and bottom edges: moved back in", {1300, 800, 200, 100}, {400, 300}, {1196, 696}},
        {"wider than the area: at its left edge", {1300, 100, 200, 100}, {1700, 100}, {4, 100}},
        {"left across the right edge by the user: stays", {1500, 100, 200, 100}, {400, 100}, {1500, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh tool window per case, so no geometry carries over from the previous one.
        QWidget window(nullptr, Qt::Tool);
        window.setGeometry(c.before);
        ResizeWithinArea(&window, c.size, kScreen);
        EXPECT_EQ(window.geometry(), QRect(c.after, c.size));
    }
}

} // namespace
