// A Smith chart trace over one series, as the drawing operations it makes.
//
// The walk follows the chart's line rule record by record (a record with a
// current below 1e-12, or an undefined G, breaks the locus; a point within
// the merge distance of the last drawn point is held back and drawn only
// when a break or the end follows it), passing over runs of held-back
// records with the series' summary. What the rule has settled is kept as
// operations; a held point is settled only by later records and is drawn
// as a separate tail. A path can take the records appended to its series
// later (Extend) and then holds exactly the operations of one walk over all
// of them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/qt/Canvas.h"

class CData;
class CDoc;
struct SSmithSeriesSummary;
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
    // chart square, line and points of the state.
    void Begin(const CData* series, int width, const SSmithState& state, bool dimmed,
               const SSmithSeriesSummary* summary);
    // Walks the records not walked yet, widening the state's extents unless
    // dimmed; false when the series no longer holds the records walked
    // before.
    bool Extend(SSmithState& state, const CDoc& doc);
    // The operations the end of the walk adds now (a held point).
    void Tail(std::vector<SSmithOp>& out) const;
    // Draws the operations and the tail with the canvas pen (its colour, or
    // the ramp over `count` records with the gradient); segments that cannot
    // reach `area` are passed over.
    void Draw(TCanvas& canvas, const TRect& area, bool gradient, int count,
              const std::vector<SSmithOp>& tail) const;
    // The rectangle the operations from index `from` on and the tail can
    // paint (pen and markers included); false when there are none.
    bool Reach(std::size_t from, const std::vector<SSmithOp>& tail, TRect* box) const;

    const CData* Series() const { return m_series; }
    std::size_t OpCount() const { return m_ops.size(); }
    int Walked() const { return m_next; }

private:
    void Push(std::vector<SSmithOp>& out, TPoint p, SSmithOp::Kind kind) const;
    void Flush(std::vector<SSmithOp>& out, bool& isHeld) const;
    int Pad() const;

    const CData* m_series = nullptr;
    const SSmithSeriesSummary* m_summary = nullptr;
    TRect m_chart;
    bool m_line = true, m_points = false, m_dimmed = false;
    int m_width = 1, m_half = 0;
    int m_next = 0;
    const void* m_lastRec = nullptr;
    double m_lastT = 0;
    // The line rule's state.
    bool m_penUp = true;
    bool m_isHeld = false;
    TPoint m_held;
    TPoint m_last;
    int m_colorK = 0;
    std::vector<SSmithOp> m_ops;
};
