// The navigation bar's layout, drawing and hit tests.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/NavBar.h"
#include "common/FakeWindows.h"
#include "document/Doc.h"
#include "document/Wins.h"
#include "platform/qt/Canvas.h"

namespace {

// Each test adds its documents with AddDoc, paints the bar on a new canvas and then reads the
// bar's layout, pixels and hit tests. The `docs` vector owns the documents, and the bar is handed
// plain pointers to them, so they must live as long as the test.
class NavBarTest : public ::testing::Test {
protected:
    CDoc* AddDoc(const std::string& title, int windows)
    {
        docs.push_back(std::make_unique<CDoc>());
        CDoc* doc = docs.back().get();
        doc->title = title;
        for (int k = 0; k < windows; ++k)
            doc->OpenStoredWindow(k % 3, k / 3 + 1); // Run, Smith chart, table, Run, ...
        return doc;
    }
    // The pointers keep the order in which the documents were added, and the tests expect tabs in
    // that order: layout[0] is the first AddDoc.
    std::vector<CDoc*> List() const
    {
        std::vector<CDoc*> out;
        for (const auto& d : docs)
            out.push_back(d.get());
        return out;
    }
    // Each paint gets a new canvas, so no pixel is left over from an earlier paint. The height is
    // fixed at 25, which the y values 0..24 and the active tab's bottom of 25 + 5 assume.
    void Paint(int width = 600)
    {
        canvas = std::make_unique<TCanvas>(width, 25);
        bar.Paint(*canvas, List());
    }
    // This is the integer midpoint, rounded down: a rect from 10 to 19 gives 14.
    static TPoint Centre(const TRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

    FakeWindowFactory factory;
    std::vector<std::unique_ptr<CDoc>> docs;
    CNavigationBar bar;
    std::unique_ptr<TCanvas> canvas;
};

// With no documents nothing is laid out and neither arrow is shown. Every sampled pixel, the
// corners included, is background, and a point in the middle hits nothing.
TEST_F(NavBarTest, WithoutDocumentsTheBarIsBackgroundOnly)
{
    Paint(300);
    EXPECT_TRUE(bar.layout.empty());
    EXPECT_FALSE(bar.leftArrowShown);
    EXPECT_FALSE(bar.rightArrowShown);
    for (TPoint p : {TPoint{0, 0}, TPoint{5, 12}, TPoint{150, 12}, TPoint{299, 24}})
        EXPECT_EQ(canvas->GetPixel(p.x, p.y), kNavBackground) << p.x << "," << p.y;
    EXPECT_EQ(bar.HitTest(150, 12, 300).what, ENavHit::None);
}

// Widths traced from the expectations: the first icon starts 20 past the title text. Each icon is
// 17 wide on a 20-pixel pitch. The close box is 9 square and starts 3 past the last icon's pitch.
// The tab ends 5 past the close box's right edge (close + 9 + 5).
TEST_F(NavBarTest, LayoutPlacesTitleIconsAndCloseBoxFromTheLeftZone)
{
    AddDoc("Noname1", 2);
    CDoc* second = AddDoc("Second", 1);
    // Only the active document's tab reaches below the bar; the first tab still ends at 23.
    g_ActiveDoc = second;
    Paint();
    ASSERT_EQ(bar.layout.size(), 2u);
    // The text width is measured on the same canvas the bar drew on, so the expected numbers
    // follow whatever font it uses.
    const int textWidth = canvas->TextWidth("Noname1");

    const SNavDocLayout& a = bar.layout[0];
    EXPECT_EQ(a.Tab.left, 27);  // zone 20 - 1, then 8
    EXPECT_EQ(a.Tab.top, 2);
    EXPECT_EQ(a.Tab.bottom, 23);
    const int icons = 27 + textWidth + 20;
    EXPECT_EQ(a.winCount, 2);
    EXPECT_EQ(a.Win[0], (TRect{icons, 4, icons + 17, 21}));
    EXPECT_EQ(a.Win[1].left, icons + 20);
    const int close = icons + 40 + 3;
    EXPECT_EQ(a.Close, (TRect{close, 7, close + 9, 16}));
    EXPECT_EQ(a.Tab.right, close + 14);

    // The active document's tab opens into the area below the bar.
    const SNavDocLayout& b = bar.layout[1];
    // Tabs are 8 apart: the second starts 8 past the first one's right edge.
    EXPECT_EQ(b.Tab.left, a.Tab.right + 8);
    EXPECT_EQ(b.Tab.bottom, 25 + 5);
    EXPECT_FALSE(bar.rightArrowShown);
}

// Rect edges count as inside: the close box's bottom-right corner still hits it. Each expected hit
// gives the kind, the tab's index, and the icon's index or -1; an empty hit means nothing was hit.
TEST_F(NavBarTest, HitTestsIncludeEdgesAndFindCloseIconAndTab)
{
    AddDoc("A", 3);
    AddDoc("B", 0);
    Paint();
    const SNavDocLayout& a = bar.layout[0];
    const SNavDocLayout& b = bar.layout[1];
    struct Case {
        const char* what;
        TPoint at;
        SNavHit hit;
    };
    // One past an icon's right edge lands back on the tab. Four past a tab's right edge lands in
    // the 8-pixel gap, which belongs to no tab.
    const std::vector<Case> cases = {
        {"close box centre", Centre(a.Close), {ENavHit::Close, 0, -1}},
        {"close box corner", {a.Close.right, a.Close.bottom}, {ENavHit::Close, 0, -1}},
        {"first icon", Centre(a.Win[0]), {ENavHit::Icon, 0, 0}},
        {"third icon's right edge", {a.Win[2].right, 10}, {ENavHit::Icon, 0, 2}},
        {"between icons: the tab", {a.Win[0].right + 1, 10}, {ENavHit::Tab, 0, -1}},
        {"title", {a.Tab.left + 5, 10}, {ENavHit::Tab, 0, -1}},
        {"tab's left edge", {a.Tab.left, a.Tab.top}, {ENavHit::Tab, 0, -1}},
        {"a tab without windows", {b.Tab.left + 3, 12}, {ENavHit::Tab, 1, -1}},
        {"the gap between tabs", {a.Tab.right + 4, 12}, {}},
        {"above the tabs", {a.Tab.left + 5, 0}, {}},
        {"left zone without an arrow", {5, 12}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bar.HitTest(c.at.x, c.at.y, 600), c.hit) << c.what;
}

// Twenty-five windows are capped at kNavMaxIcons. The close box follows icon 19 by the same pitch
// of 20 plus 3 used in the layout test.
TEST_F(NavBarTest, AtMostTwentyIconsAreLaidOut)
{
    AddDoc("Many", 25);
    Paint(1000);
    const SNavDocLayout& l = bar.layout[0];
    EXPECT_EQ(l.winCount, kNavMaxIcons);
    EXPECT_EQ(l.Close.left, l.Win[19].left + 20 + 3);
}

// Six tabs do not fit in 300 pixels, so only the right arrow shows. A click at x 295 scrolls one
// tab; a click at x 3 scrolls back.
TEST_F(NavBarTest, ArrowsScrollTheTabsOneByOne)
{
    for (int k = 0; k < 6; ++k)
        AddDoc("Document" + std::to_string(k), 1);
    Paint(300);
    EXPECT_FALSE(bar.leftArrowShown);
    ASSERT_TRUE(bar.rightArrowShown);
    // The right arrow's zone is drawn over the tabs: its face shows beside
    // the arrow's shaft.
    EXPECT_NE(canvas->GetPixel(300 - 15, 3), kNavBackground);

    // Click fills `hit` even when it returns false, as the last check shows with ENavHit::None.
    SNavHit hit;
    EXPECT_TRUE(bar.Click(295, 12, 300, &hit));
    EXPECT_EQ(hit.what, ENavHit::RightArrow);
    EXPECT_EQ(bar.firstVisibleTab, 1);
    Paint(300);
    EXPECT_TRUE(bar.leftArrowShown);
    // The hidden tab is not laid out; the first visible one starts at the zone.
    EXPECT_TRUE(bar.layout[0].Tab.IsEmpty());
    EXPECT_EQ(bar.layout[1].Tab.left, 27);
    EXPECT_EQ(bar.HitTest(bar.layout[1].Tab.left + 2, 12, 300), (SNavHit{ENavHit::Tab, 1, -1}));

    EXPECT_TRUE(bar.Click(3, 12, 300, &hit));
    EXPECT_EQ(hit.what, ENavHit::LeftArrow);
    EXPECT_EQ(bar.firstVisibleTab, 0);
    Paint(300);
    EXPECT_FALSE(bar.leftArrowShown);
    // Without the left arrow its zone does nothing.
    EXPECT_FALSE(bar.Click(3, 12, 300, &hit));
    EXPECT_EQ(hit.what, ENavHit::None);
    EXPECT_EQ(bar.firstVisibleTab, 0);
}

// A click in the right zone with no arrow returns false and reports no hit. A firstVisibleTab past
// the last document is pulled back when painting, here to 0 because there is only one document.
TEST_F(NavBarTest, ARightZoneWithoutArrowIgnoresClicksAndClosedDocumentsPullTheTabsBack)
{
    AddDoc("A", 1);
    Paint(600);
    ASSERT_FALSE(bar.rightArrowShown);
    SNavHit hit;
    EXPECT_FALSE(bar.Click(595, 12, 600, &hit));
    EXPECT_EQ(hit.what, ENavHit::None);

    // Scrolled past documents that have gone since: the last one stays in
    // view.
    bar.firstVisibleTab = 5;
    Paint(600);
    EXPECT_EQ(bar.firstVisibleTab, 0);
    EXPECT_FALSE(bar.layout[0].Tab.IsEmpty());
}

TEST_F(NavBarTest, ScrollArrowIsFilledInsideItsOutline)
{
    TCanvas c(200, 25);
    CNavigationBar::PaintScrollArrow(c, c.ClientRect(), false, true, 20, 25);
    // 12 is the middle row of the 25-high canvas (25 / 2 rounded down).
    const int m = 12;
    EXPECT_EQ(c.GetPixel(4, m), clBlack);          // the point
    EXPECT_EQ(c.GetPixel(8, m), kNavBackground);   // inside
    EXPECT_EQ(c.GetPixel(15, m), kNavBackground);  // the shaft
    EXPECT_NE(c.GetPixel(15, m - 7), kNavBackground);  // outside the shaft
    // The right zone mirrors it from the right edge.
    CNavigationBar::PaintScrollArrow(c, c.ClientRect(), true, true, 20, 25);
    EXPECT_EQ(c.GetPixel(200 - 4, m), clBlack);
    EXPECT_EQ(c.GetPixel(200 - 8, m), kNavBackground);
    // After painting, the pen is left black and the brush white.
    EXPECT_EQ(c.pen.color, clBlack);
    EXPECT_EQ(c.brush.color, clWhite);
}

} // namespace
