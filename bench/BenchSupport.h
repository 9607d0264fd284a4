// What the benchmarks share: the process's resident sizes, and the plain
// reference load of a document file (pugixml, with the records' numbers
// converted by std::from_chars).
#pragma once

#include <pugixml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <vector>

#include "data/DataStore.h"
#include "tests/common/ProcessMemory.h"

namespace bench {

// This process's resident sizes, as the tests read them.
using ::ResetPeakResident;
using ::StatusKb;

// The reference: pugixml loads the file, then every "Data" text is read
// into records with std::from_chars.
inline std::size_t ParseCsvWithFromChars(const char* p, const char* end, std::vector<SDataRec>& out)
{
    std::size_t n = 0;
    // Skip the blank line and the header.
    for (int skip = 0; skip < 2 && p < end; ++skip) {
        const void* nl = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        p = nl ? static_cast<const char*>(nl) + 1 : end;
    }
    while (p < end) {
        SDataRec r;
        auto num = [&](double& v) {
            const auto res = std::from_chars(p, end, v);
            p = res.ptr;
            if (p < end && *p == ',')
                ++p;
            return res.ec == std::errc();
        };
        bool ok = num(r.t);
        const auto st = std::from_chars(p, end, r.status);
        ok = ok && st.ec == std::errc();
        p = st.ptr;
        if (p < end && *p == ',')
            ++p;
        ok = ok && num(r.f) && num(r.v) && num(r.i) && num(r.phase);
        if (!ok)
            break;
        out.push_back(r);
        ++n;
        while (p < end && (*p == '\r' || *p == '\n'))
            ++p;
    }
    return n;
}

inline std::size_t PugiLoad(const std::string& path, std::vector<std::vector<SDataRec>>& series)
{
    pugi::xml_document doc;
    if (!doc.load_file(path.c_str(), pugi::parse_default, pugi::encoding_utf8))
        return 0;
    std::size_t records = 0;
    for (pugi::xml_node set : doc.child("Ostrane").child("Doc").child("DataSets").children())
        for (pugi::xml_node data : set.children()) {
            const char* text = data.child_value();
            series.emplace_back();
            records += ParseCsvWithFromChars(text, text + std::strlen(text), series.back());
        }
    return records;
}

// The median of the figures (0 for none).
inline double Median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A reading of series s at index k, as the Smith chart benchmarks make
// them: a slow wander of the impedance with a scatter of a few per cent in
// voltage and current and a degree in phase.
inline SDataRec ScatteredReading(int s, std::int64_t k, std::mt19937& rng)
{
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const double wave = std::sin(static_cast<double>(k) * 1e-5 * (s + 1));
    SDataRec rec;
    rec.t = static_cast<double>(k) * 1e-3;
    rec.v = (30 + 6 * s + 20 * wave) * (1 + 0.02 * u(rng));
    rec.i = (1 + 0.2 * std::cos(s + wave)) * (1 + 0.02 * u(rng));
    rec.phase = 15 * s - 60 + 30 * wave + u(rng);
    rec.f = 13.56 * (s + 1);
    return rec;
}

} // namespace bench
