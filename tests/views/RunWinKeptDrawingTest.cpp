// What a Run window keeps of its drawing between paints for a document of
// many short series, as a long run with frequent triggers leaves them: the
// drawing state of every trace x data set pair is kept for the run tick, so
// it must cost about what the pair's few drawing operations need, not a
// fixed block per pair (a summary structure, a column, buffers) that only a
// long series uses.
#include <gtest/gtest.h>

#include <malloc.h>

#include <QImage>

#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "RunWinFixture.h"
#include "views/RunWinDraw.h"

namespace {

// Heap bytes in use as the C library counts them (main arena); 0 where it
// does not (a sanitizer's allocator).
std::size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace

using RunWinKeptDrawing = RunWinFixture;

// The window's paint of V and I over data sets of one record, and of a few
// records (fewer than the plot has columns, drawn record by record): the
// heap the kept drawing takes per pair. The walks stay on this thread (too
// few records to share), so the C library's count sees all of it.
TEST_F(RunWinKeptDrawing, ShortSeriesKeepAboutTheirOperations)
{
    struct SCase {
        int sets;
        int records;
        double bytesPerPair; // at most
    };
    // One record: one move. Twenty records: twenty operations of 12 bytes
    // (in a vector that grew to 32).
    const SCase cases[] = {{20000, 1, 360.0}, {2000, 20, 720.0}};
    AddTrace(QV, f1);
    AddTrace(QI, f1);
    ShowAt(640, 360); // the frame's image is made here, before counting
    for (const SCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.records) + " records");
        doc->dataSets->Clear();
        form->Repaint();
        for (int s = 0; s < c.sets; ++s) {
            std::vector<std::pair<double, double>> points;
            for (int r = 0; r < c.records; ++r)
                points.emplace_back(0.1 * s + 0.001 * r, 100.0 * ((s + r) % 7) / 7);
            AddSeries(AddSet("s" + std::to_string(s), false), f1, points);
        }
        const std::size_t before = HeapInUse();
        form->Repaint();
        const std::size_t after = HeapInUse();
        // Every pair was drawn: the traces' extents cover the data.
        EXPECT_TRUE(form->Traces()->drawnValid);
        if (before == 0)
            GTEST_SKIP() << "the heap in use is not known with this allocator";
        const double pairs = 2.0 * c.sets;
        const double perPair = (static_cast<double>(after) - static_cast<double>(before)) / pairs;
        EXPECT_LE(perPair, c.bytesPerPair);
        // A paint again reuses that room.
        form->Repaint();
        EXPECT_LE(static_cast<double>(HeapInUse()), static_cast<double>(after) + 8.0 * pairs);
    }
}

namespace {

int DifferingPixels(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

} // namespace

// Many data sets of one to three records (a one-record series paints
// nothing with lines alone, and its drawing is passed over) hold the
// picture of each series drawn record by record, in the drawing order:
// lines, markers and both, pens of 1 and 3 pixels, drawn straight, on the
// transposed plot and the default way; and a tick onto the kept picture
// ends as the whole paint.
TEST_F(RunWinKeptDrawing, ManyShortSeriesDrawAsEachRecordByRecord)
{
    constexpr int kW = 400, kH = 240;
    ShowAt(kW, kH);
    ASSERT_EQ(Box().width(), kW);
    CTrace* v = AddTrace(QV, f1);
    CTrace* w = AddTrace(QV, f2);
    v->top = w->top = 120;
    v->bot = w->bot = -20;
    v->color = RGBColor(200, 30, 30);
    w->color = RGBColor(30, 30, 200);
    std::vector<CData*> series;
    for (int s = 0; s < 300; ++s) {
        CDataSet* set = AddSet("s" + std::to_string(s), true);
        const int records = s % 5 == 2 ? 3 : s % 5 == 3 ? 2 : 1;
        std::vector<std::pair<double, double>> points;
        for (int r = 0; r < records; ++r) {
            const bool nan = s % 11 == 3 && r == 1;
            points.emplace_back(0.3 * s + 0.4 * r, nan ? std::nan("") : 10.0 * ((s * 7 + r * 3) % 11));
        }
        series.push_back(AddSeries(set, s % 2 ? f1 : f2, points));
    }
    View().left = 0;
    View().right = 100;
    View().legendVisible = false;
    View().dataMode = 2;
    const TRect rect{0, 0, kW, kH};
    struct SKind {
        const char* name;
        bool line, points;
    };
    const SKind kinds[] = {{"lines", true, false}, {"markers", false, true}, {"both", true, true}};
    for (const SKind& kind : kinds) {
        for (int pen : {1, 3}) {
            for (int way : {-1, 0, 1}) {
                SCOPED_TRACE(testing::Message() << kind.name << ", pen " << pen << ", way " << way);
                View().line = kind.line;
                View().points = kind.points;
                v->width = w->width = pen;
                RunDrawWays().transposed = way;
                // The plot without the series, then each drawn record by
                // record, the last data set and the last trace first.
                for (auto& set : doc->dataSets->sets)
                    set->selected = false;
                View().dataMode = 0;
                TCanvas exact(kW, kH);
                DrawRunPlot(exact, rect, View());
                for (auto& set : doc->dataSets->sets)
                    set->selected = true;
                View().dataMode = 2;
                for (int s = doc->dataSets->Count() - 1; s >= 0; --s)
                    for (CTrace* t : {w, v})
                        if (const CData* data = doc->dataSets->Get(s)->FindByFreq(t->freq.get())) {
                            exact.pen.color = t->color;
                            DrawTraceTime(*t, data, exact, rect, View().margin, View());
                        }
                TCanvas kept(kW, kH);
                SRunPaths paths;
                DrawRunPlot(kept, rect, View(), &paths);
                EXPECT_EQ(DifferingPixels(kept.Image(), exact.Image()), 0);

                // A tick: records for a series of three and for the last
                // data set's.
                SDataRec rec;
                rec.t = 0.3 * 297 + 1.5;
                rec.v = 55;
                rec.i = 1;
                series[297]->Append(&rec);
                rec.t = 0.3 * 299 + 0.7;
                rec.v = 5;
                series[299]->Append(&rec);
                TRect changed;
                ASSERT_TRUE(DrawRunPlotUpdate(kept, rect, View(), paths, &changed));
                TCanvas whole(kW, kH);
                DrawRunPlot(whole, rect, View());
                EXPECT_EQ(DifferingPixels(kept.Image(), whole.Image()), 0);
                series[297]->Clear();
                series[299]->Clear();
                for (CData* d : {series[297], series[299]}) {
                    const bool three = d == series[297];
                    for (int r = 0; r < (three ? 3 : 1); ++r) {
                        const int s = three ? 297 : 299;
                        SDataRec again;
                        again.t = 0.3 * s + 0.4 * r;
                        again.v = 10.0 * ((s * 7 + r * 3) % 11);
                        again.i = 1;
                        d->Append(&again);
                    }
                }
            }
        }
    }
    RunDrawWays() = SRunDrawWays{};
}
