// A Run window's kept picture given back (its frame and the transposed plot
// it draws dense traces on): drawn whole again when it is shown, and the
// run ticks after that add to it as before. The transposed plot given back
// alone leaves the frame and the ticks as they were.
#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "RunWinFixture.h"
#include "views/RunWinPath.h"

namespace {

class RunWinKeptPicture : public RunWinFixture {
protected:
    void TearDown() override
    {
        g_RunningDoc = nullptr;
        RunDrawWays() = SRunDrawWays{};
        RunWinFixture::TearDown();
    }
    // n more records of a dense, noisy wave.
    void Add(int n)
    {
        for (int k = 0; k < n; ++k, ++next) {
            SDataRec rec;
            rec.t = next * 0.004;
            rec.i = 1;
            rec.v = 30 * std::sin(rec.t * 0.3) + 25 * std::sin(next * 1.9);
            rec.f = f1.f / 1e6;
            series->Append(&rec);
        }
    }
    // A shown window of one dense trace over 15,000 records, drawn on the
    // transposed plot (which the window keeps), its view holding still,
    // during a run.
    void ShowDenseTrace()
    {
        RunDrawWays().transposed = 1;
        series = AddSeries(AddSet("rec", true), f1, {});
        CTrace* trace = AddTrace(QV, f1);
        trace->top = 60;
        trace->bot = -60;
        View().left = 0;
        View().right = 100;
        View().runMode = 3;
        Add(15000);
        ShowAt(640, 360);
        g_RunningDoc = doc.get();
    }
    QImage WholePaint()
    {
        TCanvas whole(Box().width(), Box().height());
        DrawRunPlot(whole, whole.ClientRect(), View());
        return whole.Image();
    }
    CData* series = nullptr;
    int next = 0;
};

} // namespace

TEST_F(RunWinKeptPicture, APictureGivenBackIsDrawnWholeAgain)
{
    ShowDenseTrace();
    Add(300);
    form->Repaint(false);
    ASSERT_TRUE(Box().HasPicture());
    const std::size_t frameBytes = static_cast<std::size_t>(Box().Frame().sizeInBytes());
    const std::size_t held = Box().KeptBytes();
    EXPECT_GE(held, 2 * frameBytes) << "the frame and the transposed plot";

    Box().GiveBack();
    EXPECT_FALSE(Box().HasPicture());
    EXPECT_EQ(Box().KeptBytes(), 0u) << "the transposed plot goes too";
    Add(300);
    form->Repaint(false); // a tick while it cannot be seen: nothing drawn
    EXPECT_FALSE(Box().HasPicture());

    const int paints = form->WholePaints();
    Box().repaint(); // shown again
    EXPECT_EQ(form->WholePaints(), paints + 1);
    EXPECT_EQ(Box().Frame(), WholePaint());
    EXPECT_EQ(Box().KeptBytes(), held);

    for (int tick = 0; tick < 5; ++tick) {
        Add(200);
        form->Repaint(false);
    }
    EXPECT_EQ(form->WholePaints(), paints + 1) << "the ticks add to the picture drawn again";
    EXPECT_EQ(Box().Frame(), WholePaint());
}

// The transposed plot given back alone (the budget takes the owners' parts
// before any frame): the frame stays and is shown as it is when the window
// is raised, the run ticks still add to it, and the next whole paint (a
// view changed) makes the transposed plot again.
TEST_F(RunWinKeptPicture, TheTransposedPlotGoesAloneAndTheFrameStays)
{
    ShowDenseTrace();
    form->Repaint(false);
    ASSERT_TRUE(Box().HasPicture());
    const std::size_t frameBytes = static_cast<std::size_t>(Box().Frame().sizeInBytes());
    const std::size_t held = Box().KeptBytes();
    ASSERT_GE(held, 2 * frameBytes);

    Box().GiveBackPart();
    EXPECT_TRUE(Box().HasPicture());
    EXPECT_EQ(Box().KeptBytes(), frameBytes);
    EXPECT_EQ(Box().KeptPartBytes(), 0u);

    const int paints = form->WholePaints();
    const QImage before = Box().Frame().copy();
    form->FormActivate();
    Box().repaint();
    EXPECT_EQ(form->WholePaints(), paints) << "raising draws nothing";
    EXPECT_EQ(Box().Frame(), before);
    for (int tick = 0; tick < 3; ++tick) {
        Add(200);
        form->Repaint(false);
    }
    EXPECT_EQ(form->WholePaints(), paints) << "the ticks add to the frame";
    EXPECT_EQ(Box().Frame(), WholePaint());

    View().left = 10;
    View().right = 90;
    form->Repaint(true);
    EXPECT_EQ(form->WholePaints(), paints + 1);
    EXPECT_EQ(Box().Frame(), WholePaint());
    EXPECT_EQ(Box().KeptBytes(), held) << "the transposed plot made again";
}
