// Documents of many plot windows, the cap on the address space they are
// opened under and the growth allowed meanwhile; the tests and the
// many-window benchmark share them.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <string>

#include "tests/common/ProcessMemory.h"

namespace {

constexpr char kFreq[] = "13560000,1,0,0,13560000";

// The whole address space capped at `bytes` (the soft limit, which
// RaiseAddressSpaceLimit of common/MemoryLimit.h lifts again).
inline bool CapAddressSpace(rlim_t bytes)
{
    struct rlimit limit;
    if (::getrlimit(RLIMIT_AS, &limit) != 0)
        return false;
    limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? bytes : std::min(bytes, limit.rlim_max);
    return ::setrlimit(RLIMIT_AS, &limit) == 0;
}

// The documents of a thousand windows a user may be given: their windows
// stored far larger than any screen, or at a plain size. Each opens within
// kAllowedPeakGrowthKb of the program before it, with the address space
// capped at 8 GB.
struct SLargeWindowDocument {
    const char* what;   // for messages
    const char* label;  // for file names and benchmark labels
    const char* kind;
    int width, height;
};
inline constexpr SLargeWindowDocument kLargeWindowDocuments[] = {
    {"Smith charts stored at 30000 x 30000", "smith30000", "Smith", 30000, 30000},
    {"Smith charts stored at 700 x 600", "smith700x600", "Smith", 700, 600},
    {"Run windows stored at 30000 x 30000", "run30000", "Run", 30000, 30000},
};
inline constexpr long kAllowedPeakGrowthKb = 1024 * 1024;
inline constexpr rlim_t kLargeWindowsAddressSpace = rlim_t{8} << 30;

// A document of `count` windows of one kind ("Smith" or "Run"), each with
// a Z trace and stored at width x height, spread over the area as a user's
// are; one data set of a few hundred readings.
inline std::string ManyWindows(const char* kind, int count, int width, int height)
{
    std::string text = "<?xml version=\"1.0\"?>\r\n<Ostrane>\r\n<Doc>\r\n<Windows>\r\n";
    for (int k = 0; k < count; ++k)
        text += std::string("<") + kind + "><Traces><Trace type=\"Z\" Freq=\"" + kFreq + "\" /></Traces>" +
                "<Window state=\"0\" top=\"" + std::to_string(k * 13 % 500) + "\" left=\"" +
                std::to_string(k * 29 % 900) + "\" width=\"" + std::to_string(width) + "\" height=\"" +
                std::to_string(height) + "\" /></" + kind + ">\r\n";
    text += "</Windows>\r\n<DataSets id=\"2\">\r\n<DataSet name=\"A\" label=\"\" selected=\"true\" id=\"1\">\r\n"
            "<Data Freq=\"" + std::string(kFreq) + "\" size=\"0\"> \r\nt,status,f,v,i,phase";
    for (int k = 0; k < 400; ++k)
        text += "\r\n" + std::to_string(k) + ",0,13.56," + std::to_string(20 + k * 37 % 200) + ",1," +
                std::to_string(k * 13 % 180 - 90);
    return text + "\r\n</Data>\r\n</DataSet>\r\n</DataSets>\r\n</Doc>\r\n</Ostrane>\r\n";
}

} // namespace
