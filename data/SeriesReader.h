// Reading the record texts of the series of data sets (a document file, a
// paste) several series at a time. The data-set readers queue each series'
// text as they meet it and read them all once the data sets are made; the
// series are independent of each other, so a document of ten frequencies
// reads its records on as many threads as the machine offers.
#pragma once

#include <cstddef>
#include <exception>
#include <string_view>
#include <vector>

#include "data/DataStore.h"

class CDataSet;
class CReadNotes;
class CXMLNode;

class CSeriesReader {
public:
    // With notes, Finish adds there what the texts left out.
    explicit CSeriesReader(CReadNotes* notes) : notes_(notes) {}
    CSeriesReader(const CSeriesReader&) = delete;
    CSeriesReader& operator=(const CSeriesReader&) = delete;

    // Queues the records of the text of `element` for `data`, the newest
    // series of `set` (and notes an element that stands in that text); the
    // text, data and set must stay as they are until Finish, the element
    // need not.
    void Add(const CDataSet& set, CData& data, CXMLNode& element);
    // Reads every queued text into its series (on several threads when
    // there is enough text), then adds the notes of the series in the order
    // they were queued, and empties the queue. An exception a reading
    // raised (out of memory) comes out here once every text was read, the
    // one of the first series that raised one.
    void Finish();

    // Least amount of queued text that is read on more than one thread.
    static constexpr std::size_t kParallelMin = std::size_t{1} << 20;

private:
    struct SJob {
        const CDataSet* set;
        CData* data;
        std::string_view text;
        int seriesNumber;  // 1-based position in its data set
        SDataTextLoss loss;
        std::exception_ptr error;
    };
    void Run(SJob& job) const;

    CReadNotes* notes_;
    std::vector<SJob> jobs_;
};
