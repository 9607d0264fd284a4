#include "platform/qt/AvxState.h"

#if defined(__x86_64__) || defined(__i386__)
#define OST_X86 1
#include <cpuid.h>
#include <immintrin.h>
#else
#define OST_X86 0
#endif

#if OST_X86

namespace {

// AVX on the CPU and its registers saved by the system.
bool CpuHasAvx()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}

// XGETBV with ECX = 1 (the state components in use).
bool CpuReportsStateInUse()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid_count(0xD, 1, &a, &b, &c, &d))
        return false;
    return (a & (1u << 2)) != 0;
}

// Asked once, at start-up.
const bool g_hasAvx = CpuHasAvx();
const bool g_reportsInUse = g_hasAvx && CpuReportsStateInUse();

// Compiled for AVX on its own, so the rest of the program stays baseline;
// never inlined into a caller built without AVX.
__attribute__((target("avx"), noinline)) void ZeroUpper() { _mm256_zeroupper(); }

} // namespace

void ClearUpperAvxState()
{
    if (g_hasAvx)
        ZeroUpper();
}

std::optional<bool> UpperAvxStateInUse()
{
    if (!g_reportsInUse)
        return std::nullopt;
    unsigned lo = 0, hi = 0;
    asm volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1u));
    (void)hi;
    return (lo & (1u << 2)) != 0;
}

#else

void ClearUpperAvxState() {}

std::optional<bool> UpperAvxStateInUse() { return std::nullopt; }

#endif
