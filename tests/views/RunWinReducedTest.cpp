// The Run window's reduced drawing against the record-by-record drawing, as
// the user sees it: the window's frame and the exported image of dense
// traces, noisy and smooth, with lines, markers or both.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "RunWinFixture.h"
#include "views/RunWinDraw.h"

namespace {

// n records over 0..100 s: noisy, 30 sin(0.07 t) plus 25 x uniform noise in
// -1..1; smooth, a steeper wave of 50 sin(0.15 t) (a few pixels a column).
std::vector<std::pair<double, double>> Signal(int n, bool noisy)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> noise(-1, 1);
    std::vector<std::pair<double, double>> pts;
    for (int k = 0; k < n; ++k) {
        const double t = k * 100.0 / n;
        pts.emplace_back(t, noisy ? 30 * std::sin(t * 0.07) + 25 * noise(rng) : 50 * std::sin(t * 0.15));
    }
    return pts;
}

// Pixels that differ within (x0, y0)..(x0 + w, y0 + h) of a and of b, the
// latter taken from (bx, by) on.
int DifferingIn(const QImage& a, int x0, int y0, const QImage& b, int bx, int by, int w, int h)
{
    int n = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            n += a.pixel(x0 + x, y0 + y) != b.pixel(bx + x, by + y);
    return n;
}

} // namespace

class RunWinReduced : public RunWinFixture {};

// A plot of 600 x 300 px with 6, 10 or 200 records per pixel column: every
// marker the record-by-record drawing gives is drawn (a noisy markers-only
// trace is not a hollow band), and lines stay close to it. The window's
// frame and the exported image (inside its 1-px frame) are held against
// the record-by-record picture: within 0.5 % of the plot's pixels with
// markers, within 1 % with lines only.
TEST_F(RunWinReduced, WindowAndExportStayCloseToTheRecordByRecordDrawing)
{
    constexpr int kW = 600, kH = 300;
    ShowAt(kW, kH);
    ASSERT_EQ(Box().width(), kW);
    ASSERT_EQ(Box().height(), kH);
    CDataSet* set = AddSet("S", true);
    CTrace* trace = AddTrace(QV, f1);
    // The noise reaches beyond the plot: markers cut at its edges.
    trace->top = 50;
    trace->bot = -50;
    View().left = 0;
    View().right = 100;
    View().legendVisible = false;

    struct Kind {
        const char* name;
        bool line, points;
        double bound; // share of the plot's pixels
    };
    const Kind kinds[] = {
        {"lines", true, false, 0.01},
        {"markers", false, true, 0.005},
        {"lines and markers", true, true, 0.005},
    };
    for (bool noisy : {true, false}) {
        for (int perColumn : {6, 10, 200}) {
            set->Clear();
            CData* data = AddSeries(set, f1, Signal(kW * perColumn, noisy));
            for (const Kind& kind : kinds) {
                SCOPED_TRACE(std::string(noisy ? "noisy, " : "smooth, ") + kind.name + ", " +
                             std::to_string(perColumn) + " per column");
                View().line = kind.line;
                View().points = kind.points;

                // The record-by-record picture: the plot without the trace,
                // then the trace drawn record by record in its colour.
                set->selected = false;
                View().dataMode = 0;
                form->Repaint();
                TCanvas exact(kW, kH);
                exact.Image() = Box().Frame().copy();
                exact.pen.color = trace->color;
                DrawTraceTime(*trace, data, exact, exact.ClientRect(), View().margin, View());
                set->selected = true;
                View().dataMode = 2;

                form->Repaint();
                const int inWindow = DifferingIn(Box().Frame(), 0, 0, exact.Image(), 0, 0, kW, kH);
                EXPECT_LE(inWindow, kind.bound * kW * kH) << inWindow;
                const QImage exported = form->RenderToImage();
                ASSERT_EQ(exported.size(), QSize(kW, kH));
                const int inExport = DifferingIn(exported, 1, 1, exact.Image(), 1, 1, kW - 2, kH - 2);
                EXPECT_LE(inExport, kind.bound * kW * kH) << inExport;
            }
        }
    }
}
