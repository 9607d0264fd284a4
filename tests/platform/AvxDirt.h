// Test support: puts the upper halves of the YMM registers in use, as Qt's
// AVX2 image code leaves them, so that a test can see whether the code it
// runs next clears them.
#pragma once

#include <optional>

#include "platform/qt/AvxState.h"

// True when the state is now in use and the CPU says so; false where it
// can be neither made nor read (no AVX, or no XGETBV with ECX = 1): the
// test is then skipped.
inline bool MakeUpperAvxStateDirty()
{
#if defined(__x86_64__) || defined(__i386__)
    if (!UpperAvxStateInUse().has_value()) // also false without AVX
        return false;
    static const float one = 1.0f;
    asm volatile("vbroadcastss %0, %%ymm0" : : "m"(one) : "xmm0");
    return UpperAvxStateInUse() == std::optional<bool>(true);
#else
    return false;
#endif
}

inline constexpr const char* kNoUpperAvxState = "this CPU does not report its upper AVX state";
