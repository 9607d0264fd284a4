// Documents of many plot windows, and the cap on the address space a test
// opens them under.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <string>

#include "common/ProcessMemory.h"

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
