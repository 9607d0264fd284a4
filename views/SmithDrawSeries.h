// What the Smith chart windows keep of a series between paints (one for
// all the windows that draw it): the reflection coefficient G of every
// record, so that a new view maps points to pixels without converting
// impedances again, and bounds of G over runs of records, so that a run
// that the line rule would hold back as a whole is passed over.
//
// G is kept as a pair of floats (8 bytes a record; with the bounds of the
// runs 10.5 bytes, and a short series takes no more than it needs). A
// pixel is taken from
// the float only where the float cannot fall on another pixel than the
// exact value; elsewhere (rarely) the record's G is computed again, so the
// pixels are always those of the exact G.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "data/DataStore.h"
#include "platform/qt/Canvas.h"

class CDoc;

// Runs of this many records carry bounds of their G.
inline constexpr int kSmithRun = 16;

// G of a record: false when its current is below 1e-12 (or NaN), or G is
// undefined or not finite.
bool SmithRecordGamma(const SDataRec& rec, const CDoc& doc, double* gRe, double* gIm);

// A record of a series as it was seen: where it was stored and what it
// held. A series that was emptied and filled again (or a new one in the
// same place) shows itself by a record that differs at the same index.
class CSmithRecordMark {
public:
    void Take(const CData& series, int index);
    void Clear() { m_at = nullptr; }
    // Whether the series holds, at the same index and place, the record
    // taken.
    bool Holds(const CData& series, int index) const;

private:
    const SDataRec* m_at = nullptr;
    SDataRec m_copy;
};

// The pixel mapping of one chart square, with what the float test needs.
class CSmithPixelMap {
public:
    explicit CSmithPixelMap(const TRect& chart);
    // The pixel of G as SmithGammaToPixel gives it.
    TPoint Exact(double re, double im) const;
    // The same pixel from G rounded to floats; false when rounding may have
    // moved it to a neighbour (then *p may be partly written).
    bool FromFloat(float re, float im, TPoint* p) const;

private:
    double m_w, m_h, m_left, m_bottom;
    // How far the exact coordinate may lie from the one of the float:
    // slope x |G| + slack.
    double m_slopeX, m_slopeY, m_slackX, m_slackY;
};

struct SSmithSeriesSummary {
    // Left unset when made (the blocks are written by the threads that sum
    // them up, not zeroed before).
    struct SGamma {
        // NaN: the record has no G (it breaks the locus); re = +inf: G is
        // beyond the float range and is computed again from the record.
        float re, im;
    };
    struct SRun {
        double reMin, reMax, imMin, imMax; // bounds of its G
        bool allValid; // every record has a G
    };

    // Brought up to date with the series for the document's Z0: records
    // added since are summed up; a series that no longer holds what was
    // summed up is summed up afresh. The blocks are shared with the helper
    // threads when there are many records. Stops early (Count() below the
    // series' count) when memory runs out.
    void Update(const CData& series, const CDoc& doc);

    // Records summed up, from the first.
    int Count() const { return m_count; }
    const SGamma& At(int k) const
    {
        return m_gamma[static_cast<std::size_t>(k) >> kBlockShift][static_cast<std::size_t>(k) & kBlockMask];
    }
    // The run of records n * kSmithRun .. n * kSmithRun + kSmithRun - 1, for
    // n below RunCount().
    int RunCount() const { return m_count / kSmithRun; }
    const SRun& Run(int n) const
    {
        const std::size_t k = static_cast<std::size_t>(n) * kSmithRun;
        return m_runs[k >> kBlockShift][(k & kBlockMask) / kSmithRun];
    }
    // The exact extents of G over the records summed up (false when none
    // has a G).
    bool Extents(double* reMin, double* reMax, double* imMin, double* imMax) const;

private:
    // A block of the summary covers a block of the series: record k of
    // the series lies in block k >> kBlockShift of both.
    static constexpr int kBlockShift = kDataBlockShift;
    static constexpr std::size_t kBlockSize = std::size_t{1} << kBlockShift;
    static constexpr std::size_t kBlockMask = kBlockSize - 1;
    void Reset(const CData& series, const CDoc& doc);
    // Records begin .. end (excluded), within one block, summed up: their
    // G and runs into the block, their extents into the part.
    struct SPart {
        int begin = 0, end = 0;
        SRun run{}; // the run being summed up: at the start, then at the end
        double reMin = 1e99, reMax = -1e99, imMin = 1e99, imMax = -1e99;
        bool anyValid = false;
    };
    void SumUp(const CData& series, const CDoc& doc, SPart& part);
    // Room for the records k up to `end` (excluded), which lie in one
    // block, and all before them; false when the memory is missing.
    bool MakeRoom(std::size_t k, std::size_t end);

    // G of the records and the bounds of their runs, block by block. Every
    // block holds kBlockSize records but the last, which holds m_lastSize
    // (a power of two of at least kSmithRun, doubled as the series grows).
    std::vector<std::unique_ptr<SGamma[]>> m_gamma;
    std::vector<std::unique_ptr<SRun[]>> m_runs;
    std::size_t m_lastSize = 0;
    SRun m_run{}; // the run being summed up
    int m_count = 0;
    double m_reMin = 1e99, m_reMax = -1e99, m_imMin = 1e99, m_imMax = -1e99;
    bool m_anyValid = false;
    // What the summary was made from.
    const CData* m_data = nullptr;
    double m_z0Re = 0, m_z0Im = 0;
    CSmithRecordMark m_first, m_last;
};
