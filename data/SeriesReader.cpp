#include "data/SeriesReader.h"

#include <algorithm>
#include <atomic>
#include <numeric>
#include <thread>

#include "data/DataSets.h"

namespace {

constexpr unsigned kMaxThreads = 8;

} // namespace

void CSeriesReader::Add(const CDataSet& set, CData& data, std::string_view text)
{
    jobs_.push_back(SJob{&set, &data, text, set.Count(), {}, nullptr});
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

    // The longest texts first, so that no thread is left with a long one at
    // the end.
    std::vector<std::size_t> order(jobs.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&jobs](std::size_t a, std::size_t b) { return jobs[a].text.size() > jobs[b].text.size(); });
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t k = next.fetch_add(1); k < order.size(); k = next.fetch_add(1))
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
