// Window sizes read from a file, as the windows use them.
#include <gtest/gtest.h>

#include <QWidget>

#include <climits>
#include <memory>

#include "foundation/XmlNode.h"
#include "views/WindowPlacement.h"

namespace {

// Each case is {stored, minimum, desktop, expected}: the stored extent is clamped to at least the
// minimum and at most the desktop, and the desktop wins when the two conflict. For example
// {100000, 150, 1920} gives 1920, {10, 150, 1920} gives 150, {400, 150, 100} gives 100, and a
// desktop of 0 still gives 1.
TEST(WindowSizeFromFile, StoredExtentsAreUsedWithinTheDesktop)
{
    struct Case {
        int stored, minimum, desktop, used;
    };
    const Case cases[] = {
        {500, 150, 1920, 500},      {100000, 150, 1920, 1920}, {INT_MAX, 0, 1080, 1080},
        {10, 150, 1920, 150},       {-40, 0, 1920, 0},         {INT_MIN, 150, 1920, 150},
        {400, 150, 100, 100},       // a desktop smaller than the least size wins
        {400, 0, 0, 1},             // no desktop: one pixel, never nothing
    };
    for (const Case& c : cases) {
        // The trace names the failing case's inputs, because one test body checks every row.
        SCOPED_TRACE(::testing::Message() << c.stored << " " << c.minimum << " " << c.desktop);
        EXPECT_EQ(UsableWindowExtent(c.stored, c.minimum, c.desktop), c.used);
    }
}

// Runs once for each fit mode, and both modes must agree. A too-large stored size is cut to the
// desktop on screen, while the stored size stays as read until the frame is resized.
TEST(WindowSizeFromFile, ASizeCutToTheDesktopIsStoredAsReadUntilTheUserChangesIt)
{
    const TRect desktop = AvailableDesktop();
    for (const EWindowFit fit : {EWindowFit::AsStored, EWindowFit::SizeWithinReason}) {
        SCOPED_TRACE(static_cast<int>(fit));
        QWidget frame;
        CXMLNode read("Window");
        read.SetAttr("state", 0);
        read.SetAttr("top", 0);
        read.SetAttr("left", 0);
        read.SetAttr("width", 100000);
        read.SetAttr("height", 90000);
        // With storing false, the exchange reads the node into the frame. A freshly built node, as
        // on the later calls, is written from the frame.
        read.storing = false;
        XchgWindowPlacement(&read, &frame, fit);
        EXPECT_LE(frame.width(), desktop.Width());
        EXPECT_LE(frame.height(), desktop.Height());

        CXMLNode stored("Window");
        // Nothing has resized the frame since it was read, so the stored extents, not the cut
        // ones, are expected back.
        XchgWindowPlacement(&stored, &frame, fit);
        EXPECT_EQ(stored.GetAttr("width", 0), 100000);
        EXPECT_EQ(stored.GetAttr("height", 0), 90000);

        // A resize after reading counts as the user's change, so the next store writes the frame's
        // own size.
        frame.resize(321, 234);
        CXMLNode changed("Window");
        XchgWindowPlacement(&changed, &frame, fit);
        EXPECT_EQ(changed.GetAttr("width", 0), 321);
        EXPECT_EQ(changed.GetAttr("height", 0), 234);

        // A size that fits is used and stored as it is.
        CXMLNode fits("Window");
        // No state, top or left is set here. Only the width and height are expected to carry
        // through.
        fits.SetAttr("width", 300);
        fits.SetAttr("height", 200);
        fits.storing = false;
        XchgWindowPlacement(&fits, &frame, fit);
        EXPECT_EQ(frame.width(), 300);
        CXMLNode again("Window");
        XchgWindowPlacement(&again, &frame, fit);
        EXPECT_EQ(again.GetAttr("width", 0), 300);
    }
}

} // namespace
