// The plot windows' kept pictures share one budget: the least recently
// shown give back their owners' parts first and their frames only when no
// part is left, a frame kept is shown as it is when its window is raised,
// a picture that is given back is drawn whole again when it is shown (and
// the run ticks after that add to it as before), and a picture that cannot
// be made for lack of memory is tried once more with the others given
// back, then reported once. The budget follows the machine's memory within
// a range of screens.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <cmath>
#include <complex>
#include <cstddef>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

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
// keeps `ownBytes` beside the frame, and can give them back alone when
// `partAlone`.
struct SPlot {
    TPlotFrame frame;
    std::size_t ownBytes = 0;
    std::vector<char> own;
    int renders = 0;
    int givenBack = 0;
    int partsGivenBack = 0;

    SPlot(int w, int h, std::size_t bytes, bool partAlone = false) : ownBytes(bytes)
    {
        frame.onRender = [this] {
            ++renders;
            own.assign(ownBytes, 1);
            frame.Canvas().brush.color = RGBColor(10, 20 + renders, 30);
            frame.Canvas().FillRect(frame.Canvas().ClientRect());
        };
        frame.onKeptBytes = [this] { return own.size(); };
        frame.onGiveBack = [this] {
            ++givenBack;
            std::vector<char>().swap(own);
        };
        if (partAlone)
            frame.onGiveBackPart = [this] {
                ++partsGivenBack;
                std::vector<char>().swap(own);
            };
        frame.resize(w, h);
    }
};

// Gives back whatever pictures earlier tests left.
void SweepPictures()
{
    ScopedBudget budget(1);
    SPlot sweep(1, 1, 0);
    sweep.frame.Render();
}

} // namespace

// Pictures over the budget: the one shown least recently goes first, with
// the owner's part; showing a picture moves it to the back of the queue;
// the budget counts what is kept, frame and owner's part.
TEST(KeptPictures, LeastRecentlyShownAreGivenBackFirst)
{
    constexpr std::size_t kFrame = 100 * 50 * 4;
    constexpr std::size_t kOwn = 3000;
    constexpr std::size_t kPicture = kFrame + kOwn;
    SweepPictures();
    ASSERT_EQ(KeptPictureBytes(), 0u);
    ScopedBudget budget(3 * kPicture);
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
    EXPECT_EQ(shown.pixel(99, 49), qRgb(10, 22, 30));
    EXPECT_EQ(plots[1]->renders, 2);
    EXPECT_EQ(holding(), "++-+");
    EXPECT_EQ(KeptPictureBytes(), 3 * kPicture);

    // A widget that goes takes its share with it.
    plots.pop_back();
    EXPECT_EQ(KeptPictureBytes(), 2 * kPicture);
    plots.clear();
    EXPECT_EQ(KeptPictureBytes(), 0u);
}

// Owners that can give back their parts alone: over the budget those parts
// go first, least recently shown first, and the frames stay; a frame goes
// (with its owner's part, if any) only once no other widget has a part left
// to give. A widget that kept its frame shows it as it is (no drawing),
// and its next whole paint takes its part back.
TEST(KeptPictures, OwnersPartsGoBeforeFrames)
{
    constexpr std::size_t kFrame = 100 * 50 * 4;
    constexpr std::size_t kOwn = 30000;
    constexpr std::size_t kBudget = 5 * kFrame + 2 * kOwn;
    SweepPictures();
    ASSERT_EQ(KeptPictureBytes(), 0u);
    ScopedBudget budget(kBudget);
    std::vector<std::unique_ptr<SPlot>> plots;
    for (int k = 0; k < 7; ++k)
        plots.push_back(std::make_unique<SPlot>(100, 50, kOwn, true));
    auto holding = [&] {
        std::string frames, parts;
        for (const auto& p : plots) {
            frames += p->frame.HasPicture() ? '+' : '-';
            parts += p->own.empty() ? '-' : '+';
            EXPECT_EQ(p->frame.KeptPartBytes(), p->own.size());
            EXPECT_EQ(p->frame.KeptBytes(), (p->frame.HasPicture() ? kFrame : 0) + p->own.size());
        }
        return frames + " " + parts;
    };

    for (int k = 0; k < 4; ++k)
        plots[static_cast<std::size_t>(k)]->frame.Render();
    EXPECT_EQ(holding(), "++++--- --++---") << "the two shown first keep their frames alone";
    EXPECT_EQ(KeptPictureBytes(), 4 * kFrame + 2 * kOwn);
    EXPECT_EQ(KeptPictureCount(), 4);
    EXPECT_EQ(plots[0]->partsGivenBack, 1);
    EXPECT_EQ(plots[0]->givenBack, 0);

    // Raised: the frame is shown as it is, nothing drawn, and it moves to
    // the back of the queue.
    const QImage before = plots[0]->frame.Frame().copy();
    const QImage shown = plots[0]->frame.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(plots[0]->renders, 1);
    EXPECT_EQ(shown, before.convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(plots[0]->frame.Frame(), before);
    plots[2]->frame.Shown();

    // The parts of those shown least recently go first: the fourth's, the
    // third having been shown since.
    plots[4]->frame.Render();
    EXPECT_EQ(holding(), "+++++-- --+-+--");
    // A frame goes only once no other part is left.
    plots[5]->frame.Render();
    EXPECT_EQ(holding(), "++++++- -----+-");
    EXPECT_EQ(KeptPictureBytes(), 6 * kFrame + kOwn);
    plots[6]->frame.Render();
    EXPECT_EQ(holding(), "+-+++++ ------+") << "the second was shown least recently";
    EXPECT_EQ(plots[1]->givenBack, 1);
    EXPECT_EQ(KeptPictureCount(), 6);

    // A whole paint of a widget that kept its frame takes its part back.
    plots[0]->frame.Render();
    EXPECT_EQ(plots[0]->renders, 2);
    EXPECT_EQ(holding(), "+-+++++ +------");
    EXPECT_EQ(KeptPictureBytes(), 6 * kFrame + kOwn);

    plots.clear();
    EXPECT_EQ(KeptPictureBytes(), 0u);
    EXPECT_EQ(KeptPictureCount(), 0);
}

// The budget: a sixteenth of the memory, within four and sixteen screens'
// worth of the largest picture (20 bytes a pixel), and never below 64 MB.
TEST(KeptPictures, TheBudgetFollowsTheMemoryWithinARangeOfScreens)
{
    constexpr std::size_t kMb = std::size_t{1} << 20;
    constexpr std::size_t kGb = std::size_t{1} << 30;
    constexpr std::size_t kScreen = 1600 * 1000;
    constexpr std::size_t kScreenBytes = 20 * kScreen;
    struct Case {
        const char* what;
        std::size_t memory, pixels, budget;
    };
    const Case cases[] = {
        {"little memory: four screens", 1 * kGb, kScreen, 4 * kScreenBytes},
        {"memory unknown: four screens", 0, kScreen, 4 * kScreenBytes},
        {"a sixteenth of the memory", 4 * kGb, kScreen, 4 * kGb / 16},
        {"much memory: sixteen screens", 64 * kGb, kScreen, 16 * kScreenBytes},
        {"all the memory there is: sixteen screens", ~std::size_t{0}, kScreen, 16 * kScreenBytes},
        {"small screens: 64 MB", 64 * kGb, 100 * 100, 64 * kMb},
        {"a sixteenth of the memory over four screens", 2 * kGb, kScreen, 2 * kGb / 16},
        {"four screens of all the screens", 2 * kGb, 2 * kScreen, 8 * kScreenBytes},
        {"large screens, much memory: 512 MB", 64 * kGb, 2560 * 1440, 512 * kMb},
        {"screens so large that four of them pass 512 MB: four screens", 64 * kGb, 7680 * 4320,
         4 * 20 * std::size_t{7680 * 4320}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeptPictureBudgetFor(c.memory, c.pixels), c.budget) << c.what;

    // Unless set, the budget of this machine and these screens.
    std::size_t pixels = 0;
    for (const QScreen* screen : QGuiApplication::screens())
        pixels += static_cast<std::size_t>(screen->size().width()) * static_cast<std::size_t>(screen->size().height());
    const std::size_t memory =
        static_cast<std::size_t>(::sysconf(_SC_PHYS_PAGES)) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    EXPECT_EQ(KeptPictureBudget(), KeptPictureBudgetFor(memory, pixels));
    {
        ScopedBudget budget(12345);
        EXPECT_EQ(KeptPictureBudget(), 12345u);
    }
    EXPECT_EQ(KeptPictureBudget(), KeptPictureBudgetFor(memory, pixels));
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

// Two charts of the same noisy data, side by side, and a budget that holds
// both frames but the layers of one. The chart that kept its frame alone
// is only copied when it is raised (no whole paint, the same pixels); when
// records come or its view changes it draws the whole picture again, the
// one the chart that kept its layers shows, and takes its layers back, so
// that the ticks after that draw onto it again.
TEST_F(SmithKeptPicture, AChartThatKeptItsFrameAloneIsCopiedWhenRaisedAndDrawsWholeWhenItMust)
{
    struct Case {
        const char* name;
        bool line, points;
        bool recordsCome; // else the view changes
    };
    const Case cases[] = {
        {"lines, records come", true, false, true},
        {"markers, records come", false, true, true},
        {"both, records come", true, true, true},
        {"both, the view changes", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SweepPictures();
        TSmithWinForm* a = Open();
        TSmithWinForm* b = Open();
        ASSERT_TRUE(a && b);
        ASSERT_TRUE(ShowWithPaintBox(a, 360, 260));
        ASSERT_TRUE(ShowWithPaintBox(b, 360, 260));
        std::vector<std::complex<double>> loci;
        for (int k = 0; k < 400; ++k)
            loci.push_back(std::polar(0.3 + 0.5 * ((k * 37) % 100) / 100.0, 0.05 * k));
        AddData(a, loci);
        CData* series = doc->dataSets->Get(doc->dataSets->Count() - 1)->Get(0);
        auto* trace = new CTrace(b->traces.get());
        trace->SetQuantity(QZ, series->freq.get());
        trace->color = a->traces->Get(0)->color;
        b->traces->Add(trace);
        for (TSmithWinForm* f : {a, b}) {
            f->state.line = c.line;
            f->state.points = c.points;
            f->state.legendVisible = true;
        }
        auto grow = [&](int n) {
            for (int k = 0; k < n; ++k) {
                const SDataRec r = RecordForGamma(std::polar(0.85 - 0.002 * k, -0.09 * k));
                series->Append(&r);
            }
        };
        auto exact = [&](TSmithWinForm* f) {
            QImage image;
            SSmithState view = f->state;
            RenderSmithImage(image, f->PaintBox->width(), f->PaintBox->height(), view, doc.get(), f->traces.get());
            return image;
        };
        auto shown = [](TSmithWinForm* f) {
            QImage image = f->PaintBox->Frame().copy();
            FrameSmithImage(image);
            return image;
        };

        a->FormPaint();
        b->FormPaint();
        QApplication::processEvents();
        const std::size_t frameBytes = static_cast<std::size_t>(a->PaintBox->Frame().sizeInBytes());
        const std::size_t held = a->PaintBox->KeptBytes();
        ASSERT_GE(held, 4 * frameBytes) << "the frame and the layers";
        ScopedBudget budget(held + frameBytes);
        b->PaintBox->Render(); // a whole paint of b: a's layers go
        EXPECT_TRUE(a->PaintBox->HasPicture());
        EXPECT_EQ(a->PaintBox->KeptPartBytes(), 0u);
        EXPECT_EQ(a->PaintBox->KeptBytes(), frameBytes);
        EXPECT_EQ(b->PaintBox->KeptBytes(), held);

        // Raised: a copy of the frame.
        const int paints = a->WholePaints();
        const QImage before = a->PaintBox->Frame().copy();
        a->FormActivate();
        a->PaintBox->repaint();
        QApplication::processEvents();
        EXPECT_EQ(a->WholePaints(), paints) << "raising draws nothing";
        EXPECT_EQ(a->PaintBox->Frame(), before);
        EXPECT_EQ(a->PaintBox->grab().toImage().convertToFormat(QImage::Format_RGB32),
                  before.convertToFormat(QImage::Format_RGB32));
        EXPECT_EQ(shown(a), exact(a));
        EXPECT_EQ(a->PaintBox->KeptPartBytes(), 0u);

        const int paintsB = b->WholePaints();
        if (c.recordsCome) {
            grow(40);
        } else {
            for (TSmithWinForm* f : {a, b}) {
                f->state.scale = 1.6;
                f->state.x = 0.2;
            }
        }
        b->FormPaint();
        a->FormPaint();
        EXPECT_EQ(b->WholePaints(), paintsB + (c.recordsCome ? 0 : 1))
            << "the chart with its layers adds the records to them";
        EXPECT_EQ(a->WholePaints(), paints + 1) << "the chart without draws the whole picture";
        EXPECT_EQ(shown(a), exact(a));
        EXPECT_EQ(shown(a), shown(b));
        EXPECT_EQ(a->PaintBox->KeptBytes(), held) << "its layers back";
        EXPECT_TRUE(b->PaintBox->HasPicture());

        grow(25);
        a->FormPaint();
        EXPECT_EQ(a->WholePaints(), paints + 1) << "a tick draws onto the picture drawn again";
        EXPECT_EQ(shown(a), exact(a));
        a->Close();
        b->Close();
        FlushDeletes();
    }
}
