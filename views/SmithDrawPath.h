// A Smith chart trace over one series: the walk that turns records into
// drawing operations, and the painter that draws them.
//
// The walk follows the chart's line rule record by record (a record with a
// current below 1e-12, or an undefined G, breaks the locus; a point within
// the merge distance of the last drawn point is held back and drawn only
// when a break or the end follows it), passing over runs of held-back
// records with the series' summary. It hands out what the rule has settled
// as operations, a stretch of records at a time, and keeps only the rule's
// state: a path can take the records appended to its series later (Extend)
// and hands out exactly the operations one walk over all of them would. A
// held point is settled only by later records; it is drawn as a separate
// tail.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/qt/Canvas.h"
#include "views/SmithDrawSeries.h"

class CData;
class CDoc;
struct SSmithState;

struct SSmithOp {
    enum Kind : std::uint8_t { Move, Line, Marker };
    int x = 0;
    int y = 0;
    int colorK = 0; // the record whose ramp colour the pen has (gradient)
    Kind kind = Move;
};

class CSmithTracePath {
public:
    // A path over series for a trace of the given width, drawn with the
    // chart square, line and points of the state. The summary, when given,
    // must be kept up to date with the series while the path is extended.
    void Begin(const CData* series, int width, const SSmithState& state, bool dimmed,
               const SSmithSeriesSummary* summary);
    // Walks the records not walked yet, up to record `end` (excluded),
    // appending the operations they settle to `out` and widening the
    // state's extents unless dimmed. False when the series no longer holds
    // the records walked before.
    bool Extend(SSmithState& state, const CDoc& doc, std::vector<SSmithOp>& out, int end = INT32_MAX);
    // The walk goes on after record k in the state in which every walk
    // over the series stands after it, when that state does not depend on
    // the records before k - 1: record k breaks the locus, or every walk
    // draws it (it is the first, follows a break, or lies more than twice
    // the merge distance from record k - 1, whose point lies within the
    // merge distance of the last drawn one). False, with nothing changed,
    // otherwise. A long series can so be cut into parts walked apart.
    bool ResumeAfter(const CDoc& doc, int k);
    // Whether records wait to be walked.
    bool Behind() const;
    // The operations the end of the walk adds now (a held point).
    void Tail(std::vector<SSmithOp>& out) const;
    // The rectangle the tail (as Tail gives it now) can paint, pen and
    // markers included; false when it is empty.
    bool Reach(const std::vector<SSmithOp>& tail, TRect* box) const;

    int Walked() const { return m_next; }
    int Width() const { return m_width; }
    int MarkHalf() const { return m_half; }
    // The last point drawn before the operations handed out next (valid
    // while the pen is down).
    bool PenDown() const { return !m_penUp; }
    TPoint LastDrawn() const { return m_last; }

private:
    // Pixels the pen and the markers reach around a point.
    int Pad() const;
    void Push(std::vector<SSmithOp>& out, TPoint p, SSmithOp::Kind kind) const;
    void Flush(std::vector<SSmithOp>& out, bool& isHeld) const;
    // The pixel of record k; false when it has no G.
    bool PixelOf(const CDoc& doc, int k, TPoint* p) const;
    // The same from the record's exact G, for a record whose float G may
    // fall on another pixel.
    bool ExactPixelOf(const CDoc& doc, int k, TPoint* p) const;

    const CData* m_series = nullptr;
    const SSmithSeriesSummary* m_summary = nullptr;
    CSmithPixelMap m_map{TRect{}}; // of the chart square
    bool m_line = true, m_points = false, m_dimmed = false;
    int m_width = 1, m_half = 0;
    int m_next = 0;
    CSmithRecordMark m_lastWalked;
    // The line rule's state.
    bool m_penUp = true;
    bool m_isHeld = false;
    TPoint m_held;
    TPoint m_last;
    int m_colorK = 0;
};

// Draws operations on a canvas in one colour (or the colour ramp over
// `count` records), within the canvas clip, as the canvas would draw the
// same MoveTo, LineTo and DrawSquareMarker calls. One-pixel segments and
// markers that lie inside the clip are written straight into the image;
// the rest goes through the canvas. The pen position carries over from one
// Paint to the next.
class CSmithOpPainter {
public:
    // width: the trace's pen; half: the markers' half size.
    CSmithOpPainter(TCanvas& canvas, int width, int half, TColor color);
    // Colours each operation by the ramp over `count` records.
    void SetRamp(int count);
    // Draws a marker once per pixel: `stamps` (one per pixel of the canvas,
    // kept by the caller) remember where this painter has drawn one under
    // `stamp`. Only for a painter whose marks all have the same colour.
    void SetMarkerStamps(std::vector<std::uint16_t>* stamps, std::uint16_t stamp);
    // Collects the boxes (within the clip) of what was drawn, merged where
    // they lie close.
    void SetBoxes(std::vector<TRect>* boxes);
    void MoveTo(TPoint p) { m_pos = p; }
    void Paint(std::span<const SSmithOp> ops);

private:
    void Line(TPoint to);
    void Marker(TPoint at);
    void Box(std::int64_t l, std::int64_t t, std::int64_t r, std::int64_t b);
    void SetColor(TColor c);

    TCanvas& m_canvas;
    std::uint32_t* m_bits = nullptr;
    std::int64_t m_stride = 0;
    TRect m_clip; // the canvas clip within the image
    int m_width, m_markWidth, m_half;
    TColor m_color;
    std::uint32_t m_pixel = 0;
    int m_rampCount = -1;
    std::vector<std::uint16_t>* m_stamps = nullptr;
    std::uint16_t m_stamp = 0;
    std::vector<TRect>* m_boxes = nullptr;
    TPoint m_pos;
};
