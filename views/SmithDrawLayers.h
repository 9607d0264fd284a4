// The Smith chart's layers (for every pixel, the last trace whose drawing
// covers it), the drawing of a whole paint's traces into them, shared with
// the helper threads, and the series' summaries that the windows' caches
// share. Used by SmithDraw.cpp only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "views/SmithDraw.h"

class QImage;

namespace smithdraw {

// The colour of entry k in the layers: its pixel value is 1 + k.
TColor LayerColor(std::size_t k);
inline constexpr std::uint32_t kLayerMask = 0x00FFFFFFu;
inline constexpr std::size_t kMaxLayers = kLayerMask - 1;

// Pixels of an image, row by row.
struct SPixels {
    explicit SPixels(QImage& image);
    std::uint32_t* Row(int y) const { return bits + static_cast<std::ptrdiff_t>(y) * stride; }
    std::uint32_t* bits;
    std::ptrdiff_t stride;
};

// The layers for a whole paint of the canvas, which holds the picture
// under the traces: that picture kept, no entry on any pixel. False when
// the memory for them is missing.
bool MakeLayers(const TCanvas& canvas, SSmithPaintCache& cache);
// The layer images and the marker stamps freed (a paint without layers
// keeps none).
void FreeLayers(SSmithPaintCache& cache);
// The walk of an entry's records not walked yet, each stretch drawn by the
// painter as it is walked. False when the series no longer holds what was
// walked before.
bool WalkAndPaint(SSmithPaintCache::SEntry& e, SSmithState& state, const CDoc& doc, CSmithOpPainter& painter,
                  std::vector<SSmithOp>& ops);
// Every entry's settled drawing into the layers (made for the paint area
// r), each over the ones before it; a marker once per pixel and entry. The
// entries are drawn in lanes that may be shared with the helper threads.
void PaintLayers(const TRect& r, SSmithState& state, const CDoc& doc, SSmithPaintCache& cache,
                 std::vector<SSmithOp>& ops);

// The summary of the series, shared with every cache that holds it.
std::shared_ptr<SSmithSeriesSummary> SharedSummary(const CData& series);
// The cache lets go of the summaries of the series `drop` names; those no
// cache holds any more are forgotten.
void DropSummaries(SSmithPaintCache& cache, bool (*drop)(const CData* series, const void* context),
                   const void* context);

} // namespace smithdraw
