// Running out of memory on purpose: a test body runs in a process of its
// own and, once it has made what it needs, limits that process's address
// space to what it holds plus a little, so that the next large allocation
// fails as it would under `ulimit -v`.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

// The sanitizers reserve terabytes of address space and end the process on
// a failed allocation instead of throwing: an address-space limit cannot be
// tested under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kAddressSpaceLimitWorks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
inline constexpr bool kAddressSpaceLimitWorks = false;
#else
inline constexpr bool kAddressSpaceLimitWorks = true;
#endif
#else
inline constexpr bool kAddressSpaceLimitWorks = true;
#endif

// Collects what the body found wrong; gtest's assertions would be lost with
// its process.
class ChildChecks {
public:
    void Expect(bool ok, const std::string& what)
    {
        if (!ok)
            failures_ += what + "\n";
    }
    const std::string& Failures() const { return failures_; }

private:
    std::string failures_;
};

// Runs body in a fresh process and returns what it found wrong: "" when it
// ran to its end and found nothing, else its failures, or how the process
// ended. The process is this test program started again for the current
// test alone, not a fork of this one: a forked copy of a process whose
// other threads are gone can wait forever on their locks (Qt paints with a
// pool of threads). There the test runs up to this call as here, then only
// the body of the case named `name` (a test may run several, each with a
// name of its own), and ends.
std::string RunInFreshProcess(const std::string& name, const std::function<void(ChildChecks&)>& body);

// From now on this process's address space may grow by about headroom bytes
// (the soft limit; RaiseAddressSpaceLimit lifts it again). False when the
// current size could not be read or the limit not set.
bool LimitAddressSpace(std::size_t headroom);
// Back to the hard limit.
void RaiseAddressSpaceLimit();
