// The plot windows' kept pictures share one budget: the least recently
// shown give theirs back first, a picture that is given back is drawn whole
// again when it is shown (and the run ticks after that add to it as
// before), and a picture that cannot be made for lack of memory is tried
// once more with the others given back, then reported once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>

#include <cmath>
#include <complex>
#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include "SmithWinFixture.h"
#include "common/Recorders.h"
#include "views/PlotFrame.h"
#include "views/SmithDraw.h"

namespace {

// The budget of a test; the screens' share again afterwards.
class ScopedBudget {
public:
    explicit ScopedBudget(std::size_t bytes) { SetKeptPictureBudget(bytes); }
    ~ScopedBudget() { SetKeptPictureBudget(0); }
};

// A plot widget of w x h, not shown (it draws when asked), whose owner
// keeps `ownBytes` beside the frame.
struct SPlot {
    TPlotFrame frame;
    std::size_t ownBytes = 0;
    std::vector<char> own;
    int renders = 0;
    int givenBack = 0;

    SPlot(int w, int h, std::size_t bytes) : ownBytes(bytes)
    {
        frame.onRender = [this] {
            ++renders;
            own.assign(ownBytes, 1);
            frame.Canvas().brush.color = RGBColor(10, 20, 30);
            frame.Canvas().FillRect(frame.Canvas().ClientRect());
        };
        frame.onKeptBytes = [this] { return own.size(); };
        frame.onGiveBack = [this] {
            ++givenBack;
            std::vector<char>().swap(own);
        };
        frame.resize(w, h);
    }
};

} // namespace

// Pictures over the budget: the one shown least recently goes first, with
// the owner's part; showing a picture moves it to the back of the queue;
// the budget counts what is kept, frame and owner's part.
TEST(KeptPictures, LeastRecentlyShownAreGivenBackFirst)
{
    constexpr std::size_t kFrame = 100 * 50 * 4;
    constexpr std::size_t kOwn = 3000;
    constexpr std::size_t kPicture = kFrame + kOwn;
    ScopedBudget budget(1);
    {
        // Whatever pictures earlier tests left go first.
        SPlot sweep(1, 1, 0);
        sweep.frame.Render();
    }
    ASSERT_EQ(KeptPictureBytes(), 0u);
    SetKeptPictureBudget(3 * kPicture);
    std::vector<std::unique_ptr<SPlot>> plots;
    for (int k = 0; k < 4; ++k)
        plots.push_back(std::make_unique<SPlot>(100, 50, kOwn));

    auto holding = [&] {
        std::string s;
        for (const auto& p : plots)
            s += p->frame.HasPicture() ? '+' : '-';
        return s;
    };
    for (int k = 0; k < 3; ++k)
        plots[static_cast<std::size_t>(k)]->frame.Render();
    EXPECT_EQ(holding(), "+++-");
    EXPECT_EQ(KeptPictureBytes(), 3 * kPicture);
    EXPECT_EQ(plots[0]->frame.KeptBytes(), kPicture);

    plots[0]->frame.Shown();
    plots[3]->frame.Render();
    EXPECT_EQ(holding(), "+-++") << "the second was shown least recently";
    EXPECT_EQ(plots[1]->givenBack, 1);
    EXPECT_TRUE(plots[1]->own.empty()) << "the owner's part goes with the frame";
    EXPECT_EQ(plots[1]->frame.KeptBytes(), 0u);
    EXPECT_EQ(KeptPictureBytes(), 3 * kPicture);

    // A picture given back is drawn again when it is shown.
    const QImage shown = plots[1]->frame.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.pixel(99, 49), qRgb(10, 20, 30));
    EXPECT_EQ(plots[1]->renders, 2);
    EXPECT_EQ(holding(), "++-+");
    EXPECT_EQ(KeptPictureBytes(), 3 * kPicture);

    // A widget that goes takes its share with it.
    plots.pop_back();
    EXPECT_EQ(KeptPictureBytes(), 2 * kPicture);
    plots.clear();
    EXPECT_EQ(KeptPictureBytes(), 0u);
}

// A picture that cannot be made: every other picture is given back and the
// drawing tried once more; when that fails too, one "Window" box says why,
// and the paints that follow show the background without trying again
// until a paint is asked for, which draws the picture once memory is back.
TEST(KeptPictures, APictureThatCannotBeMadeIsReportedOnce)
{
    MessageRecorder messages;
    SPlot other(80, 40, 0);
    other.frame.Render();
    ASSERT_TRUE(other.frame.HasPicture());

    TPlotFrame frame;
    int tries = 0;
    bool memory = false;
    frame.onRender = [&] {
        ++tries;
        if (!memory)
            throw std::bad_alloc();
        frame.Canvas().brush.color = RGBColor(0, 200, 0);
        frame.Canvas().FillRect(frame.Canvas().ClientRect());
    };
    frame.resize(60, 30);
    EXPECT_NO_THROW(frame.Render());
    EXPECT_EQ(tries, 2) << "tried again with the other pictures given back";
    EXPECT_FALSE(other.frame.HasPicture());
    for (int k = 0; k < 3; ++k)
        frame.grab();
    EXPECT_EQ(tries, 2) << "a paint does not try again";
    frame.Render();
    QApplication::processEvents();
    ASSERT_EQ(messages.Count(), 1u) << "reported once";
    EXPECT_EQ(messages.Last().kind, MessageKind::Warning);
    EXPECT_EQ(messages.Last().caption, "Window");
    EXPECT_EQ(messages.Last().text, "Window failed:\nCannot allocate memory");

    memory = true;
    const int before = tries;
    frame.Render();
    EXPECT_EQ(tries, before + 1);
    EXPECT_EQ(frame.Canvas().GetPixel(59, 29), RGBColor(0, 200, 0));
    // Failing again after a success is told again.
    memory = false;
    frame.Render();
    QApplication::processEvents();
    EXPECT_EQ(messages.Count(), 2u);
}

class SmithKeptPicture : public SmithWinTest {};

// A Smith chart whose picture was given back draws the whole picture when
// it is shown again, the one a whole paint gives, with lines, markers,
// both and the colour ramp; the run ticks after that draw onto it as
// before (no whole paint), and still end as a whole paint.
TEST_F(SmithKeptPicture, APictureGivenBackIsDrawnWholeAgain)
{
    struct Case {
        const char* name;
        bool line, points, gradient;
    };
    const Case cases[] = {
        {"lines", true, false, false},
        {"markers", false, true, false},
        {"both", true, true, false},
        {"colour ramp", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TSmithWinForm* f = Open();
        ASSERT_NE(f, nullptr);
        ASSERT_TRUE(ShowWithPaintBox(f, 420, 300));
        f->state.line = c.line;
        f->state.points = c.points;
        f->state.gradient = c.gradient;
        f->state.legendVisible = true;
        std::vector<std::complex<double>> loci;
        for (int k = 0; k < 300; ++k)
            loci.push_back(std::polar(0.2 + 0.7 * k / 300.0, 0.11 * k));
        AddData(f, loci);
        CData* series = doc->dataSets->Get(doc->dataSets->Count() - 1)->Get(0);
        auto grow = [&](int n) {
            for (int k = 0; k < n; ++k) {
                const SDataRec r = RecordForGamma(std::polar(0.9 - 0.001 * k, -0.07 * k));
                series->Append(&r);
            }
        };
        auto exact = [&] {
            QImage image;
            SSmithState view = f->state;
            RenderSmithImage(image, f->PaintBox->width(), f->PaintBox->height(), view, doc.get(), f->traces.get());
            return image;
        };
        auto shown = [&] {
            QImage image = f->PaintBox->Frame().copy();
            FrameSmithImage(image);
            return image;
        };
        f->FormPaint();
        grow(20);
        f->FormPaint();
        ASSERT_TRUE(f->PaintBox->HasPicture());
        const std::size_t held = f->PaintBox->KeptBytes();
        const auto frameBytes = static_cast<std::size_t>(f->PaintBox->Frame().sizeInBytes());
        // The layers a paint without the colour ramp draws from (a paint
        // with it keeps none).
        if (c.gradient)
            EXPECT_EQ(held, frameBytes);
        else
            EXPECT_GE(held, 4 * frameBytes);

        f->PaintBox->GiveBack();
        EXPECT_FALSE(f->PaintBox->HasPicture());
        EXPECT_EQ(f->PaintBox->KeptBytes(), 0u);
        // Meanwhile records came.
        grow(15);
        f->FormPaint(); // a tick: not seen, nothing drawn
        EXPECT_FALSE(f->PaintBox->HasPicture());
        const int paints = f->WholePaints();
        f->PaintBox->repaint(); // shown again
        EXPECT_EQ(f->WholePaints(), paints + 1);
        EXPECT_EQ(shown(), exact());
        EXPECT_EQ(f->PaintBox->KeptBytes(), held);

        grow(25);
        f->FormPaint();
        EXPECT_EQ(f->WholePaints(), paints + 1 + (c.gradient ? 1 : 0))
            << "a tick adds to the picture drawn again, as to the first";
        EXPECT_EQ(shown(), exact());
        f->Close();
        FlushDeletes();
    }
}
