// This process's memory as the kernel counts it, for tests that bound what
// an action costs: the current and peak resident sizes, and a new start of
// the peak.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); -1 when missing.
inline long StatusKb(const char* field)
{
    long kb = -1;
    if (FILE* file = std::fopen("/proc/self/status", "r")) {
        char line[256];
        const std::size_t len = std::strlen(field);
        while (std::fgets(line, sizeof line, file))
            if (std::strncmp(line, field, len) == 0 && line[len] == ':') {
                kb = std::strtol(line + len + 1, nullptr, 10);
                break;
            }
        std::fclose(file);
    }
    return kb;
}

// The peak resident size (VmHWM) starts again from the current one (Linux
// does so on "5" written to clear_refs).
inline bool ResetPeakResident()
{
    FILE* file = std::fopen("/proc/self/clear_refs", "w");
    if (!file)
        return false;
    const bool ok = std::fputs("5", file) >= 0;
    return std::fclose(file) == 0 && ok;
}
