// Measured frequencies. The instrument measures at fundamentals, at their
// harmonics and at intermodulation products of two fundamentals; a CFreq
// names one of them as f1 x m1 + f2 x m2. Two frequencies are the same
// exactly when CFreq::Compare gives 0.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CXMLNode;

class CFreq {
public:
    // -1 when made or Set; in the configured list the 1-based number of the
    // fundamental (0 for a harmonic or product); a copy carries its source's.
    int id = -1;
    std::uint32_t f1 = 0; // base fundamental in Hz; 0 means no frequency
    std::uint32_t m1 = 0; // harmonic multiplier of f1
    std::uint32_t f2 = 0; // partner fundamental in Hz of a product, else 0
    std::int32_t m2 = 0;  // multiplier of f2 (negative: difference product)
    std::uint32_t f = 0;  // resulting frequency in Hz (32-bit arithmetic)

    CFreq() = default;
    CFreq(const CFreq&) = default;
    CFreq& operator=(const CFreq&) = default;
    virtual ~CFreq() = default;

    // Stores the four values, id = -1, f = f1 x m1 + f2 x m2 (mod 2^32).
    void Set(std::uint32_t f1, std::uint32_t m1, std::uint32_t f2, std::int32_t m2);
    // Copies every field, id included; nothing when src is null.
    void Assign(const CFreq* src);

    // Order: f1, then f2 (harmonics before products), then m2 for a product
    // or m1 for a harmonic. id and f are never compared. -1, 0 or 1; a null
    // pointer comes before any frequency.
    static int Compare(const CFreq* a, const CFreq* b);

    // Display text in MHz: "" (no frequency), "13.56", "13.56*3",
    // "13.56+2", "13.56-2*2".
    std::string GetText() const;

    // The "Freq" attribute "f1,m1,f2,m2,f" of node, both ways. Reading is
    // true only when all five numbers convert; the ones read before a
    // failure keep their new values; the id is never stored or touched.
    bool Xchg(CXMLNode* node);

    // The attribute text, "13560000,1,0,0,13560000".
    std::string FreqAttrText() const;
    // Reads the attribute text as Xchg does.
    bool ParseFreqAttr(const std::string& text);
};

class CFreqs {
public:
    CFreqs() = default;
    CFreqs(const CFreqs&) = delete;
    CFreqs& operator=(const CFreqs&) = delete;
    virtual ~CFreqs();

    void Clear();
    int Count() const { return static_cast<int>(items.size()); }
    // Appends a new entry with f = f1 x m1 + f2 x m2.
    void Add(int id, std::uint32_t f1, std::uint32_t m1, std::uint32_t f2, std::int32_t m2);
    // Appends freq and takes ownership; null is ignored.
    void Append(CFreq* freq);
    // Appends a copy (id included); null is ignored.
    void AddCopy(const CFreq* freq);
    // Replaces the whole list with copies of src's entries.
    void Assign(const CFreqs& src);
    // Null when index is out of range.
    CFreq* Get(int index) const;
    // Index of the first entry comparing equal to freq, -1 when none.
    int Find(const CFreq* freq) const;
    // An invalid index does nothing.
    void Delete(int index);
    // Exchanges two positions; an invalid index does nothing.
    void Swap(int i, int j);
    // Ascending by Compare without entries that compare equal; of equal
    // entries the one earliest in the list stays, with its id.
    void SortUnique();

    std::vector<std::unique_ptr<CFreq>> items;
};

// Makes a list the sorted distinct frequencies of many, as AddCopy of each
// and SortUnique would (the earliest of equal ones stays, with its id), but
// copies each distinct one only once: the many data sets of a document
// hold the same few frequencies.
class CFreqCollector {
public:
    // Empties `out`, which receives the distinct frequencies.
    explicit CFreqCollector(CFreqs& out);
    // A copy of freq unless one equal to it was added before; null is
    // ignored. freq must stay until Finish.
    void Add(const CFreq* freq);
    // Sorts the list.
    void Finish();

private:
    struct SLess {
        bool operator()(const CFreq* a, const CFreq* b) const { return CFreq::Compare(a, b) < 0; }
    };
    CFreqs& out_;
    std::set<const CFreq*, SLess> seen_;
    const CFreq* last_ = nullptr; // the last one added, the likeliest next
};
