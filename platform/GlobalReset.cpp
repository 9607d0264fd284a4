/*
 * Keeps reset functions in a function-local static vector, built on first use, so other files'
 * static initialisers can register.
 */
#include "platform/GlobalReset.h"

#include <vector>

namespace {
std::vector<GlobalResetFn>& Registry()
{
    static std::vector<GlobalResetFn> fns;
    return fns;
}
} // namespace

bool RegisterGlobalReset(GlobalResetFn fn)
{
    Registry().push_back(fn);
    return true;
}

void RestoreAllGlobals()
{
    for (GlobalResetFn fn : Registry())
        fn();
}
