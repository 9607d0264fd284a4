// The sample store: one reading (SDataRec), and the append-only time series
// of one measured frequency (CData), kept in blocks of 4096 records so that
// appending never moves a stored record, an index is found by a shift and a
// mask and a time by binary search. Besides the recorded series of a data
// set, the acquisition uses two CData as its record queues (Clear + Append).
//
// A series read from a text of fewer than 4096 records keeps them in a block
// of just their number instead (a document of many short data sets would
// otherwise hold a whole block per series), and so does the last block of a
// series whose recording has ended (ReleaseUnusedRoom); should such a
// series be appended to beyond that, the block grows to a whole one once,
// and its records move then.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "data/Freqs.h"

class CXMLNode;

// One sample, copied by value.
struct SDataRec {
    double t = 0;              // seconds since the first dataset of the run
    double v = 0;              // volts
    double i = 0;              // amperes
    double phase = 0;          // degrees, between voltage and current
    double f = 0;              // MHz
    std::uint32_t status = 0;  // the instrument's status word, passed on as it is
};
static_assert(sizeof(SDataRec) == 48, "a record is 48 bytes in memory");

inline constexpr int kDataBlockShift = 12;
inline constexpr int kDataBlockSize = 1 << kDataBlockShift; // 4096 records
inline constexpr int kDataBlockMask = kDataBlockSize - 1;

// A block of `capacity` records (kDataBlockSize, or fewer for the only
// block of a short series read from text), allocated in one piece; the
// records beyond `count` are undefined.
class CDataBlock {
public:
    explicit CDataBlock(int capacity = kDataBlockSize);
    CDataBlock(const CDataBlock&) = delete;
    CDataBlock& operator=(const CDataBlock&) = delete;
    virtual ~CDataBlock();

    // How many record arrays have been allocated so far in this process
    // (the record queues of a run must stop allocating once it is going).
    static long long Allocations();

    // Makes room for kDataBlockSize records, the stored ones moved there.
    // False, with the block as it was, when that cannot be allocated.
    bool GrowToWhole();
    // Keeps room for its records only (at least one), the stored ones moved
    // there. False, with the block as it was, when that cannot be allocated.
    bool ShrinkToCount();

    SDataRec* records = nullptr; // null when the allocation failed
    int count = 0;
    int capacity = 0;
};

// What reading a series text left out.
struct SDataTextLoss {
    // Lines, other than the first two and blank ones, that are not records.
    int skippedLines = 0;
    // The first of them, shortened for a message, and how many records the
    // series had before it.
    std::string firstSkipped;
    int recordsBeforeFirst = 0;
    // A record could not be stored (memory): it and the lines after it
    // were not read.
    bool outOfMemory = false;
    // An element stands in the text of the series element (the parser
    // reads no text after one): the first one's name, shortened for a
    // message, and whether the text before it was read (in an element with
    // children, a text that begins with a line break is none).
    bool elementInText = false;
    std::string elementName;
    bool textBeforeElement = false;

    bool Any() const { return skippedLines > 0 || outOfMemory || elementInText; }
    // Notes an element that stands in the text of the series element
    // `node` (its first child).
    void NoteElementIn(CXMLNode& node);
};

class CData {
public:
    CData();
    CData(const CData&) = delete;
    CData& operator=(const CData&) = delete;
    virtual ~CData();

    // Empties the series; `freq` stays. The first block is kept aside and
    // becomes the first block again at the next Append, so a series that
    // is emptied and refilled all the time (the record queues) does not
    // allocate its memory anew each time.
    void Clear();
    // Gives back the room of the last block beyond its records, and the
    // block kept aside by Clear: for a series that is complete (the
    // recording of a data set that has ended). Its last block's records may
    // move. Where the smaller block cannot be had, the series stays as it is.
    void ReleaseUnusedRoom();
    // Exchanges the records (blocks, count and the block kept aside) of the
    // two series, no record copied; `freq` stays with each.
    void SwapRecords(CData& other) noexcept;
    int Count() const { return count; }
    int BlockCount() const { return static_cast<int>(blocks.size()); }

    // A new empty block, or null when it cannot be allocated.
    static CDataBlock* NewBlock();
    // Block b and its records; null for an invalid block index.
    CDataBlock* GetBlock(int b) const
    {
        return (b < 0 || b >= BlockCount()) ? nullptr : blocks[static_cast<std::size_t>(b)].get();
    }
    SDataRec* GetBlockRecords(int b) const
    {
        const CDataBlock* block = GetBlock(b);
        return block ? block->records : nullptr;
    }

    // False for index < 0 (outputs untouched); else block = index / 4096,
    // offset = index mod 4096, and the result is index < count.
    bool Locate(int index, int* block, int* offset) const;
    // Copies *rec to the end. False, with nothing changed, when rec is null
    // or a block cannot be allocated (the record is lost).
    bool Append(const SDataRec* rec);
    // The stored record (valid until Clear), null when index is out of range.
    SDataRec* GetRecord(int index) const;
    // Index of the last record whose time is not after t, -1 when none.
    // Times within a relative 1e-12 of each other count as equal.
    int FindByTime(double t) const;

    // "t,status,f,v,i,phase"
    static std::string CsvHeader();

    // The "Data" element of this series, both ways: the "Freq" attribute,
    // "size" (written, never read) and the CSV text. Reading appends the
    // records of the text as ParseText does and, with `loss`, tells what it
    // left out, an element that stands in the text included. False for null.
    bool Xchg(CXMLNode* node, SDataTextLoss* loss = nullptr);
    // The element text as Xchg writes it: a blank, CR LF, the header, then
    // CR LF and a CSV line per record, and a final CR LF.
    std::string FormatText() const;
    // Appends the records of a text in that form: its first line when it
    // holds nothing but blanks, and the header line after it whatever that
    // holds, are skipped; a first line with more in it is the header (the
    // blank and the line break before it were trimmed). A line that is not
    // a record is passed over and the lines after it are read; a blank line
    // is passed over without counting. Reading stops when a record cannot
    // be stored. With `loss`, what was left out is added there. Returns the
    // number of records appended.
    int ParseText(const char* text, std::size_t length, SDataTextLoss* loss = nullptr);

    std::unique_ptr<CFreq> freq; // which frequency the series belongs to
    // Filled by Append only; read them, never add to them directly.
    std::vector<std::unique_ptr<CDataBlock>> blocks;
    int count = 0;

private:
    // About the length of the CSV lines of FormatText.
    std::size_t EstimateTextLength() const;

    // The time of each block's first record, side by side, so that the
    // search over the blocks stays within a few cache lines.
    std::vector<double> blockStartTimes_;
    // The block Clear kept aside, empty; null when there is none.
    std::unique_ptr<CDataBlock> spare_;
};

// Two times are equal when |a - b| <= min(|a|, |b|) x 1e-12.
bool SameTime(double a, double b);

// The CSV line of a record, "%lg,%u,%lg,%lg,%lg,%lg" of t, status, f, v, i,
// phase: six significant digits ("0.5,0,13.56,12.3,0.45,-30").
std::string FormatDataRec(const SDataRec* rec);
// Longest line FormatDataRec can produce.
inline constexpr std::size_t kDataRecTextMax = 5 * 13 + 10 + 5;
// Room FormatDataRecTo needs at out: it stores digits eight at a time, so
// a few bytes after the line may be overwritten.
inline constexpr std::size_t kDataRecTextRoom = kDataRecTextMax + 16;
// Writes the CSV line to out (kDataRecTextRoom bytes of room) and returns
// the end of the line.
char* FormatDataRecTo(char* out, const SDataRec* rec);
// Reads a CSV line; true only when all six fields convert. On false, fields
// read before the failing one may already be stored in *out. Text after the
// sixth field is ignored.
bool ParseDataRec(SDataRec* out, const std::string& line);
