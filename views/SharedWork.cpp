#include "views/SharedWork.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// One call's parts. A part is taken by raising `next`; only a thread that
// took one calls fn, and the caller waits until every part taken has ended,
// so fn outlives every call of it.
struct SJob {
    const std::function<void(std::size_t)>* fn = nullptr;
    std::size_t n = 0;
    // Parts taken at a time: many small parts (a trace over thousands of
    // short data sets) would otherwise keep every thread on the counters.
    std::size_t chunk = 1;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::mutex m;
    std::condition_variable finished;
    std::exception_ptr failure;

    void Work()
    {
        for (std::size_t k = next.fetch_add(chunk); k < n; k = next.fetch_add(chunk)) {
            const std::size_t end = std::min(n, k + chunk);
            for (std::size_t part = k; part < end; ++part) {
                try {
                    (*fn)(part);
                } catch (...) {
                    std::lock_guard<std::mutex> lock(m);
                    if (!failure)
                        failure = std::current_exception();
                }
            }
            if (done.fetch_add(end - k) + (end - k) == n) {
                std::lock_guard<std::mutex> lock(m);
                finished.notify_all();
            }
        }
    }
};

// The helper threads, started on first use and kept for the process's life
// (waiting for work costs nothing). Never destroyed: a helper may still
// wait on it while the process ends.
class CHelpers {
public:
    static CHelpers& Get()
    {
        static CHelpers* helpers = new CHelpers;
        return *helpers;
    }
    int Count() const { return m_count; }
    void Offer(const std::shared_ptr<SJob>& job)
    {
        std::lock_guard<std::mutex> lock(m_m);
        m_job = job;
        ++m_generation;
        m_offered.notify_all();
    }
    void Withdraw()
    {
        std::lock_guard<std::mutex> lock(m_m);
        m_job.reset();
    }

private:
    CHelpers()
    {
        const unsigned cores = std::min(8u, std::thread::hardware_concurrency());
        for (unsigned k = 1; k < cores; ++k) {
            try {
                std::thread(&CHelpers::Serve, this).detach();
                ++m_count;
            } catch (...) {
                break; // fewer helpers
            }
        }
    }
    void Serve()
    {
        std::uint64_t seen = 0;
        for (;;) {
            std::shared_ptr<SJob> job;
            {
                std::unique_lock<std::mutex> lock(m_m);
                m_offered.wait(lock, [&] { return m_job && m_generation != seen; });
                seen = m_generation;
                job = m_job;
            }
            job->Work();
        }
    }

    std::mutex m_m;
    std::condition_variable m_offered;
    std::shared_ptr<SJob> m_job;
    std::uint64_t m_generation = 0;
    int m_count = 0;
};

} // namespace

std::size_t SharedThreadCount()
{
    if (std::thread::hardware_concurrency() < 2)
        return 1;
    return static_cast<std::size_t>(CHelpers::Get().Count()) + 1;
}

void ForEachShared(std::size_t n, std::int64_t work, const std::function<void(std::size_t)>& fn)
{
    constexpr std::int64_t kSharedWork = 100000;
    if (n < 2 || work < kSharedWork || std::thread::hardware_concurrency() < 2 || CHelpers::Get().Count() == 0) {
        for (std::size_t k = 0; k < n; ++k)
            fn(k);
        return;
    }
    auto job = std::make_shared<SJob>();
    job->fn = &fn;
    job->n = n;
    CHelpers& helpers = CHelpers::Get();
    // About 16 takes per thread: enough to even out parts of unequal size.
    job->chunk = std::max<std::size_t>(1, n / (16 * static_cast<std::size_t>(helpers.Count() + 1)));
    helpers.Offer(job);
    job->Work();
    {
        std::unique_lock<std::mutex> lock(job->m);
        job->finished.wait(lock, [&] { return job->done.load() == n; });
    }
    helpers.Withdraw();
    if (job->failure)
        std::rethrow_exception(job->failure);
}
