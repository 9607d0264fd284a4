// A Run window trace over one series, as the drawing operations it makes.
//
// The records are walked once, in time order, through the line rule: a
// point within the pen width + 1 pixel of the last drawn point is held back
// and drawn only when a NaN or the end follows it, a NaN breaks the line, and
// the walk stops after the first drawn point right of the plot.
//
// Without markers, the records that fall into one pixel column are reduced
// to the column's first, lowest, highest and last point (in the order they
// came) before the rule sees them, so what a trace costs to draw follows the
// columns it covers, not its records; runs of records within one column are
// taken from the series' summary without reading them. A trace with fewer
// records in view than the plot has columns, and any column of four records
// or fewer, is drawn record by record.
//
// With markers, the rule sees every record, and each point it draws gets its
// marker, as in the record-by-record drawing (one marker per pixel: another
// one on the same pixel would paint the same pixels again). Only the lines
// joining the drawn points of one column are reduced to its first, lowest,
// highest and last drawn point, which covers the same pixels. Runs of
// records that the rule holds back as a whole are passed over by their
// summary.
//
// What the rule has settled is kept as a list of operations (move, line) and
// a list of marker points; the open column and a held point are settled only
// by later records, so they are drawn as a separate tail. A path can take
// the records appended to its series later (Extend) and then makes exactly
// the operations a walk over all of them would have made.
#pragma once

#include <complex>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/qt/Canvas.h"

class CData;
struct SDataRec;

struct SPathOp {
    enum Kind : std::uint8_t { Move, Line, Marker };
    int x = 0;
    int y = 0;
    Kind kind = Move;
};

// How a path maps and draws its records.
struct SPathGeometry {
    int width = 0;          // plot width W, pixels
    int height = 0;         // plot height H, pixels (markers beyond it are not kept)
    double sx = 1, ox = 0;  // x = t sx + ox
    double sy = 1, oy = 0;  // y = v sy + oy
    bool line = true;
    bool points = false;
    int penWidth = 1;       // the trace's width (1..kMaxTraceWidth)
    int markerHalf = 0;     // marker half-size
    int quantity = 0;
    std::complex<double> z0;
};

// A series' values summed up by runs of kSummaryRun records, so that a walk
// can pass over a run that lies within one pixel column without reading its
// records, and by spans of kSummaryFan runs, kSummaryFan of those and so on,
// so that a column of many records is passed over in a few steps. Kept up
// to date as the series grows.
inline constexpr int kSummaryRun = 16;
struct SSeriesSummary;
// A summary to bring up to date with a series, for a quantity.
struct SSummaryUpdate {
    SSeriesSummary* summary = nullptr;
    const CData* data = nullptr;
    int quantity = 0;
    std::complex<double> z0;
};
// Brings each summary up to date as its Update alone would, to the same
// values; the new runs and spans are summed up in parts shared with the
// helper threads when there are many records.
// A summary given more than once is brought up to date by its first update.
void UpdateSummaries(const std::vector<SSummaryUpdate>& updates);

inline constexpr int kSummaryFan = 8;
inline constexpr int kSummaryLevels = 5; // spans of 128 .. 524288 records
static_assert(kSummaryRun == 16 && kSummaryFan == 8, "SpanShift counts on these");

struct SSeriesSummary {
    struct SRun {
        double tFirst = 0, tLast = 0;  // times of its first and last record
        double vMin = 0, vMax = 0;     // lowest and highest value
        double vLast = 0;              // value of its last record
        std::uint8_t iMin = 0, iMax = 0; // offsets of the earliest lowest and highest
        bool hasNaN = false;           // a value is undefined: walk it record by record
        bool sorted = true;            // times never decrease within it
    };
    // A span of kSummaryRun x kSummaryFan^(level + 1) records: the same
    // values over its runs; iMin and iMax count from its first record.
    struct SSpan {
        double tFirst = 0, tLast = 0;
        double vMin = 0, vMax = 0;
        double vLast = 0;
        int iMin = 0, iMax = 0;
        bool hasNaN = false;
        bool sorted = true; // times never decrease within it
    };
    // Brings the summary up to date with the series' complete runs and
    // spans; a series that no longer holds what was summed up is summed up
    // again. Summed up on the calling thread alone, in the parts of
    // UpdateSummaries, to the same values (what a run tick's few new
    // records need).
    void Update(const CData* data, int quantity, std::complex<double> z0);
    // The series and quantity last summed up (null and -1 before the first
    // Update).
    const CData* Data() const { return m_data; }
    int Quantity() const { return m_quantity; }
    std::complex<double> Z0() const { return m_z0; }
    // Records in a span of the level: 1 << SpanShift(level).
    static constexpr int SpanShift(int level) { return 7 + 3 * level; }
    static constexpr int SpanSize(int level) { return 1 << SpanShift(level); }

    std::vector<SRun> runs;
    std::vector<SSpan> spans[kSummaryLevels]; // complete spans, by level

private:
    friend void UpdateSummaries(const std::vector<SSummaryUpdate>& updates);
    // How far the summary reached before an update grew it.
    struct SGrowth {
        int runs0 = 0;
        std::size_t spans0[kSummaryLevels] = {};
    };
    // Takes the series (summed up afresh when it no longer holds what was
    // summed up) and makes room for its new complete runs and spans, which
    // are left to sum up; false when there are none.
    bool Grow(const SSummaryUpdate& u, SGrowth* g);
    // Sums up the new runs r0 .. r1 (excluded), which lie in one part, and
    // then the new spans of the lower levels that lie within that part.
    void SumUp(const SSummaryUpdate& u, const SGrowth& g, int r0, int r1);
    // Sums up span n of the level from the runs or spans below it.
    void SumSpan(int level, std::size_t n);
    // Sums up the new spans of the higher levels, after every part.
    void Finish(const SSummaryUpdate& u, const SGrowth& g);
    // Empties the summary, so that the next update sums the series up afresh.
    void Forget();

    const CData* m_data = nullptr;
    int m_quantity = -1;
    std::complex<double> m_z0;
    const SDataRec* m_firstRec = nullptr;
    double m_firstT = 0;
    const SDataRec* m_lastRec = nullptr;
    double m_lastT = 0;
};

// The ways a walk and a paint may take to the same picture, for the tests
// and benchmarks that hold them against each other: passing over the
// summaries' spans (else over runs only), drawing dense traces on a
// transposed copy of the plot (-1 when it pays, 0 never, 1 whenever it can).
struct SRunDrawWays {
    bool spans = true;
    int transposed = -1;
};
SRunDrawWays& RunDrawWays();

// How far a path's lists of operations and markers reach.
struct SPathSize {
    std::size_t ops = 0;
    std::size_t marks = 0;
};

class CRunTracePath {
public:
    // Starts a path over data from record `first` on. A summary of the
    // series (for the same quantity), kept up to date by the caller, lets
    // the walk pass over runs of records without reading them; only a path
    // that reduces its records (Reduces) reads it.
    void Begin(const CData* data, int first, const SPathGeometry& geometry,
               const SSeriesSummary* summary = nullptr);
    // Whether a path begun so reduces the records of a column (it has at
    // least as many records in view as the plot has columns), and so can
    // use a summary of the series.
    static bool Reduces(const CData* data, int first, const SPathGeometry& geometry);
    // Walks the records not walked yet; false when the series no longer
    // holds the records walked before (cleared or replaced).
    bool Extend();

    const CData* Data() const { return m_data; }
    const SSeriesSummary* Summary() const { return m_summary; }
    const SPathGeometry& Geometry() const { return m_geo; }
    // The record the walk started from.
    int First() const { return m_first; }
    // Moves and lines.
    const std::vector<SPathOp>& Ops() const { return m_ops; }
    // Marker centres, in the order drawn, one per pixel.
    const std::vector<TPoint>& Marks() const { return m_marks; }
    SPathSize Size() const { return SPathSize{m_ops.size(), m_marks.size()}; }
    // The operations the end of the walk adds now: the open column and the
    // held point (with a Marker operation when markers are drawn).
    void Tail(std::vector<SPathOp>& out) const;
    // Whether the records are walked one by one into the lines (no column
    // reduction).
    bool Exact() const { return !m_reduce; }
    int Walked() const { return m_next; }

    // Pixel y extents of the points inside the plot width (unclamped).
    bool rangeValid = false;
    double yMin = 0;
    double yMax = 0;

    // Draws the operations and markers and then the tail with the canvas pen
    // (colour set by the caller); x0..x1 (inclusive, pixels) limits which
    // are visited: only those that can reach those columns.
    void Draw(TCanvas& canvas, int x0, int x1, const std::vector<SPathOp>& tail) const;
    // Whether the path's pixels are the same drawn with x and y swapped on a
    // transposed canvas (thin lines, markers of a 1-px outline): what
    // DrawTransposed needs.
    bool Transposable() const;
    // Draws the whole path, as Draw over every column does, with x and y
    // swapped: onto a canvas that holds the plot transposed, where the
    // path's steep lines run along the image's rows. Paths may be drawn so
    // on several threads at once (onto different clips).
    void DrawTransposed(TCanvas& canvas, const std::vector<SPathOp>& tail) const;
    // About how many pixels the path's lines and markers cover along y.
    std::int64_t VerticalPixels(const std::vector<SPathOp>& tail) const;
    // Whether Draw and DrawTransposed with that tail paint no pixel, leaving
    // only the pen where the path ends: one operation at most (a path begins
    // with a move), no marker and no tail. Told without reading the
    // operations, so that a paint of many one-record series need not visit
    // each one's.
    bool PaintsNothing(const std::vector<SPathOp>& tail) const
    {
        return m_ops.size() <= 1 && m_marks.empty() && tail.empty();
    }
    // The columns the operations and markers from `from` on, and the tail
    // (drawn from the path's current end), can reach, widened by the pen and
    // the markers; false when there are none.
    bool Reach(const SPathSize& from, const std::vector<SPathOp>& tail, int* x0, int* x1) const;

private:
    struct SPoint {
        int x = 0, y = 0;
        double xf = 0, yf = 0;
        int seq = 0; // the record's index
    };
    // The line rule's state.
    struct SRule {
        bool restart = true;
        bool pending = false;
        bool stopped = false;
        int heldX = 0, heldY = 0;
        int heldSeq = 0;
        int lastX = 0, lastY = 0;
    };
    // The open column: of records (no markers) or of drawn points (markers).
    struct SColumn {
        bool open = false;
        bool joined = false; // drawn points: the first is joined to the point before
        int x = 0;
        int n = 0;           // points in it
        SPoint pts[4];       // up to four as they came, then first, min, max, last
    };
    // What only a walk that reduces its columns or draws markers keeps
    // between records; a path drawn record by record without markers (most
    // of a document's short series) has none.
    struct SColumns {
        SColumn col;
        int columnStart = 0; // the record the open column began with
        // The rows of the markers' current column that have a marker, from
        // -Pad() on.
        int markColumn = 0;
        bool markColumnSet = false;
        std::vector<std::uint64_t> markRows;
    };

    // The clip limits of g_PlotClipLimits, as the walks use them.
    struct SLimits {
        double xLo, xHi, yLo, yHi;
    };
    static SLimits Limits();

    // The walks over records k.. (of count) without and with markers;
    // return the record after the last walked.
    int WalkReduced(int k, int count);
    int WalkMarked(int k, int count);
    // Visits records k.. in turn until the rule stops: the largest summed-up
    // span or run from k that pass(run, k, size) passes over as a whole, else
    // each record, visit(rec, k).
    // kEveryRecord: few runs are passed over.
    template <bool kEveryRecord, class Pass, class Visit>
    int Walk(int k, int count, Pass&& pass, Visit&& visit);
    // A summed-up run or span of `size` records from record k passed over as
    // a whole when the rule allows it; false when it must be walked in
    // smaller parts.
    template <class Run>
    bool PassRun(const Run& run, int k, int size, const SLimits& lim);
    // A record's point and its part of the extents; false for a NaN.
    bool MapPoint(const SDataRec& rec, int k, const SLimits& lim, SPoint* p);
    void TakeExtent(double yf);
    // A new column begins at record k: fetches ahead where later ones end.
    void AheadOfColumn(int k);
    // A NaN: the held point is drawn and the line restarts.
    void Break();
    // Draws the open column and the held point into `out` (their lines;
    // the held point's marker is the caller's).
    void Settle(SRule& rule, SColumn& col, std::vector<SPathOp>& out) const;
    static void AddPoint(SColumn& col, const SPoint& p);
    // Closes the open column and gives its points to draw (0 when none is
    // open).
    static int CloseColumn(SColumn& col, SPoint (&out)[4]);

    // Without markers: records into columns, columns through the rule.
    void Feed(SRule& rule, std::vector<SPathOp>& out, const SPoint& p) const;
    void FlushColumn(SColumn& col, SRule& rule, std::vector<SPathOp>& out) const;
    // With markers: drawn points into columns, and their markers.
    void Drawn(SColumn& col, std::vector<SPathOp>& out, int x, int y, int seq, bool joined) const;
    void FlushDrawn(SColumn& col, std::vector<SPathOp>& out) const;
    void PushMark(int x, int y);

    void Push(std::vector<SPathOp>& out, int x, int y, SPathOp::Kind kind) const;
    // How far beyond an operation's column its pixels can lie.
    int Pad() const;

    const CData* m_data = nullptr;
    const SSeriesSummary* m_summary = nullptr;
    SPathGeometry m_geo;
    bool m_reduce = false;
    // Whether the operations' and markers' columns never decrease (records
    // in time order), so that a range of columns can be found by bisection.
    mutable bool m_sorted = true;
    int m_first = 0;
    int m_next = 0;
    // The last record walked, to see that the series still holds it.
    const SDataRec* m_lastRec = nullptr;
    double m_lastT = 0;
    SRule m_rule;
    std::vector<SPathOp> m_ops;
    std::vector<TPoint> m_marks;
    std::unique_ptr<SColumns> m_columns; // made by Begin when the walk needs it
};
