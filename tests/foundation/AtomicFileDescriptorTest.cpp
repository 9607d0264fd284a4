// No failure path of a save keeps a descriptor open: memory that runs out at
// any allocation of a save (leftovers of earlier saves to clean up, the
// old file's attributes, the text) fails the save and closes what it opened.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <string>

#include <sys/xattr.h>

#include "common/ScratchDir.h"
#include "foundation/AtomicFile.h"
#include "foundation/XmlNode.h"

namespace fs = std::filesystem;

// Every operator new of the test program comes here: while g_failAt is
// above 0 it counts down, and the allocation that brings it to 0 fails.
namespace {
std::atomic<long> g_failAt{0};

void* Allocate(std::size_t size)
{
    if (g_failAt.load(std::memory_order_relaxed) > 0 && g_failAt.fetch_sub(1) == 1)
        return nullptr;
    return std::malloc(size == 0 ? 1 : size);
}

// Not inlined: the compiler would take free inside an inlined delete for a
// mismatch with the new it sees.
[[gnu::noinline]] void Release(void* p) noexcept
{
    std::free(p);
}
} // namespace

void* operator new(std::size_t size)
{
    if (void* p = Allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

namespace {

int OpenDescriptors()
{
    int n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// A save of a document whose folder holds 40 leftovers of killed saves,
// with the n-th allocation from its start failing, for every n until the
// save gets through: each failed save says "Cannot allocate memory" (or
// raises bad_alloc where even that text cannot be made), leaves the old
// file, and as many descriptors open as before it.
TEST(AtomicFileDescriptors, NoSaveThatRunsOutOfMemoryLeavesADescriptorOpen)
{
    ScratchDir scratch("ost-fds");
    ASSERT_TRUE(scratch.ok());
    const std::string target = scratch / "doc.ost";
    {
        std::ofstream(target) << "old";
    }
    (void)::setxattr(target.c_str(), "user.note", "checked", 7, 0);  // copied by the save, where it can be
    CXMLNode doc("Doc");
    doc.SetAttr("text", "new");
    doc.AddChild("Body")->SetText("records");
    const std::string prefix = SaveTempPrefix(target);

    bool saved = false;
    int failures = 0;
    for (long n = 1; n < 100000 && !saved; ++n) {
        for (int k = 0; k < 40; ++k) {
            char name[24];
            std::snprintf(name, sizeof name, "leftover%02d", k);
            std::ofstream(scratch / (prefix + name + ".tmp")) << "half a document";
        }
        const int before = OpenDescriptors();
        std::string reason;
        bool raised = false;
        g_failAt = n;
        try {
            saved = doc.SaveToFile(target, &reason);
        } catch (const std::bad_alloc&) {
            raised = true;
        }
        g_failAt = 0;
        const int after = OpenDescriptors();
        SCOPED_TRACE("allocation " + std::to_string(n));
        ASSERT_EQ(after, before) << "descriptors open after the save";
        if (!saved) {
            ++failures;
            if (!raised) {
                ASSERT_EQ(reason, "Cannot allocate memory");
            }
            ASSERT_EQ(ReadFile(target), "old");
        }
    }
    EXPECT_TRUE(saved);
    EXPECT_GT(failures, 40) << "the allocations of the clean-up were among those that failed";
    EXPECT_NE(ReadFile(target).find("records"), std::string::npos);
}

} // namespace
