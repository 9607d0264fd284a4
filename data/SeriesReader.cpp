#include "data/SeriesReader.h"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <thread>

#include "data/DataSets.h"
#include "foundation/XmlNode.h"

namespace {

constexpr unsigned kMaxThreads = 8;
// Texts shorter than this are read in batches of kShortBatch, in the order
// they were queued.
constexpr std::size_t kShortText = std::size_t{64} << 10;
constexpr std::size_t kShortBatch = 64;

} // namespace

void CSeriesReader::Add(const CDataSet& set, CData& data, CXMLNode& element)
{
    jobs_.push_back(SJob{&set, &data, element.TextView(), set.Count(), {}, nullptr});
    if (notes_)
        jobs_.back().loss.NoteElementIn(element);
}

void CSeriesReader::Run(SJob& job) const
{
    try {
        job.data->ParseText(job.text.data(), job.text.size(), notes_ ? &job.loss : nullptr);
    } catch (...) {
        job.error = std::current_exception();
    }
}

void CSeriesReader::Finish()
{
    std::vector<SJob> jobs;
    jobs.swap(jobs_);
    if (jobs.empty())
        return;
    std::size_t total = 0;
    for (const SJob& job : jobs)
        total += job.text.size();
    unsigned threads = 1;
    if (total >= kParallelMin && jobs.size() > 1)
        threads = std::min({static_cast<unsigned>(jobs.size()), std::max(std::thread::hardware_concurrency(), 1u),
                            kMaxThreads});

    // The long texts first, longest first, so that no thread is left with a
    // long one at the end; the short ones after them in their order, taken
    // many at a time (a document of many small data sets has hundreds of
    // thousands of them).
    std::vector<std::size_t> order;
    order.reserve(jobs.size());
    for (std::size_t k = 0; k < jobs.size(); ++k)
        if (jobs[k].text.size() >= kShortText)
            order.push_back(k);
    std::stable_sort(order.begin(), order.end(),
                     [&jobs](std::size_t a, std::size_t b) { return jobs[a].text.size() > jobs[b].text.size(); });
    const std::size_t longJobs = order.size();
    for (std::size_t k = 0; k < jobs.size(); ++k)
        if (jobs[k].text.size() < kShortText)
            order.push_back(k);
    std::atomic<std::size_t> nextLong{0}, nextShort{longJobs};
    auto work = [&] {
        for (std::size_t k = nextLong.fetch_add(1); k < longJobs; k = nextLong.fetch_add(1))
            Run(jobs[order[k]]);
        for (std::size_t k = nextShort.fetch_add(kShortBatch); k < order.size(); k = nextShort.fetch_add(kShortBatch))
            for (std::size_t end = std::min(k + kShortBatch, order.size()); k < end; ++k)
                Run(jobs[order[k]]);
    };
    std::vector<std::thread> helpers;
    try {
        helpers.reserve(threads - 1);
        for (unsigned t = 1; t < threads; ++t)
            helpers.emplace_back(work);
    } catch (...) {
        // No more threads: those there are do the work.
    }
    work();
    for (std::thread& helper : helpers)
        helper.join();

    for (SJob& job : jobs) {
        if (notes_ && job.loss.Any())
            notes_->Add(SeriesReadNote(*job.set, job.seriesNumber, *job.data, job.loss));
    }
    for (SJob& job : jobs)
        if (job.error)
            std::rethrow_exception(job.error);
}
