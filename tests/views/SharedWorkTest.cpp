// Work shared with helper threads: every part runs once, whatever thread
// takes it, the caller returns only when all have ended, and a failing part
// comes back to the caller.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "views/SharedWork.h"

TEST(SharedWork, EveryPartRunsOnceAndHasEndedOnReturn)
{
    struct Case {
        const char* name;
        std::size_t parts;
        std::int64_t work;
    };
    const Case cases[] = {
        {"little work, on the caller", 40, 10},
        {"much work, shared", 40, 10000000},
        {"fewer parts than threads", 3, 10000000},
        {"one part", 1, 10000000},
        {"thousands of small parts, taken many at a time", 5003, 10000000},
        {"no part", 0, 10000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Many calls one after another: a late helper of one call must not
        // run a part of the next twice or touch a call that has returned.
        for (int call = 0; call < 300; ++call) {
            std::vector<std::atomic<int>> runs(c.parts);
            std::atomic<int> ended{0};
            ForEachShared(c.parts, c.work, [&](std::size_t k) {
                volatile std::uint64_t spin = 0;
                for (int i = 0; i < 200; ++i)
                    spin = spin + static_cast<std::uint64_t>(i) * k;
                runs[k].fetch_add(1);
                ended.fetch_add(1);
            });
            ASSERT_EQ(ended.load(), static_cast<int>(c.parts));
            for (std::size_t k = 0; k < c.parts; ++k)
                ASSERT_EQ(runs[k].load(), 1) << "part " << k;
        }
    }
}

TEST(SharedWork, FailingPartIsRaisedAfterTheOthersEnded)
{
    for (std::int64_t work : {std::int64_t{10}, std::int64_t{10000000}}) {
        SCOPED_TRACE(work);
        std::atomic<int> ended{0};
        EXPECT_THROW(ForEachShared(32, work,
                                   [&](std::size_t k) {
                                       if (k == 7)
                                           throw std::runtime_error("part 7");
                                       ended.fetch_add(1);
                                   }),
                     std::runtime_error);
        // On the caller alone the failure ends the loop; shared, the other
        // parts still run, and all have ended when it comes back.
        if (work > 100000) {
            EXPECT_EQ(ended.load(), 31);
        }
    }
}
