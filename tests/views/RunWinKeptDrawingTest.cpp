// What a Run window keeps of its drawing between paints for a document of
// many short series, as a long run with frequent triggers leaves them: the
// drawing state of every trace x data set pair is kept for the run tick, so
// it must cost about what the pair's few drawing operations need, not a
// fixed block per pair (a summary structure, a column, buffers) that only a
// long series uses.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "RunWinFixture.h"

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
