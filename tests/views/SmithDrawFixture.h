// The Smith drawing tests' shared part: records of a chosen reflection
// coefficient and a small document with a Smith trace list.
#pragma once

#include <gtest/gtest.h>

#include <QImage>

#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <vector>

#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Quantities.h"
#include "document/Doc.h"
#include "document/Traces.h"
#include "views/SmithDraw.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = std::numbers::pi;
constexpr TColor kTraceColor = RGBColor(0x12, 0x34, 0xEE);
constexpr TColor kDimmedColor = RGBColor(0x44, 0x99, 0x22);

// A record whose impedance has the reflection coefficient g against 50 ohm.
inline SDataRec RecordForGamma(std::complex<double> g, double t = 0)
{
    const std::complex<double> z = 50.0 * (1.0 + g) / (1.0 - g);
    SDataRec rec;
    rec.t = t;
    rec.v = std::abs(z);
    rec.i = 1;
    rec.phase = std::arg(z) * 180 / kPi;
    return rec;
}

inline SDataRec ZeroCurrent()
{
    SDataRec rec;
    rec.v = 10;
    rec.i = 0;
    return rec;
}

// A document with data sets at 13.56 MHz and a Smith trace list with one "Z"
// trace at that frequency.
class SmithScene {
public:
    SmithScene() : traces(nullptr)
    {
        doc.z0Re = 50;
        auto* trace = new CTrace(&traces);
        CFreq f;
        f.Set(13560000, 1, 0, 0);
        trace->SetQuantity(QZ, &f);
        trace->color = kTraceColor;
        trace->width = 1;
        traces.Add(trace);
    }

    CData* AddSeries(bool selected, const std::vector<SDataRec>& records)
    {
        CDataSet* set = doc.dataSets->Add();
        set->id = doc.dataSets->NewId();
        set->selected = selected;
        CData* series = set->Add();
        series->freq->Set(13560000, 1, 0, 0);
        for (const SDataRec& r : records)
            series->Append(&r);
        return series;
    }

    TCanvas& Render(int w = 600, int h = 400)
    {
        canvas = std::make_unique<TCanvas>(w, h);
        DrawSmithChart(*canvas, canvas->ClientRect(), state, &doc, &traces);
        return *canvas;
    }
    TColor At(int x, int y) const { return canvas->GetPixel(x, y); }
    // Whether the colour is at (x, y) or one of its eight neighbours (for
    // points whose G carries rounding errors).
    bool Near(int x, int y, TColor c) const
    {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (canvas->GetPixel(x + dx, y + dy) == c)
                    return true;
        return false;
    }
    int Count(TColor c) const
    {
        int n = 0;
        for (int y = 0; y < canvas->Height(); ++y)
            for (int x = 0; x < canvas->Width(); ++x)
                n += canvas->GetPixel(x, y) == c;
        return n;
    }

    CDoc doc;
    CTraces traces;
    SSmithState state;
    std::unique_ptr<TCanvas> canvas;
};

inline QImage RenderNoDoc(SSmithState state, int w = 600, int h = 400)
{
    TCanvas canvas(w, h);
    DrawSmithChart(canvas, canvas.ClientRect(), state, nullptr, nullptr);
    return canvas.Image().copy();
}

// Whether two canvases hold the same pixels; on a difference, where.
inline testing::AssertionResult SamePicture(const TCanvas& a, const TCanvas& b)
{
    if (a.Image() == b.Image())
        return testing::AssertionSuccess();
    int n = 0, fx = -1, fy = -1;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if (a.GetPixel(x, y) != b.GetPixel(x, y) && n++ == 0)
                fx = x, fy = y;
    return testing::AssertionFailure() << n << " pixels differ, the first at " << fx << "," << fy;
}

} // namespace
