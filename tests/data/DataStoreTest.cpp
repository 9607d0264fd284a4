#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <malloc.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/Recorders.h"
#include "data/DataStore.h"
#include "foundation/Messages.h"
#include "foundation/XmlNode.h"

namespace {

SDataRec Rec(double t, std::uint32_t status = 0, double f = 13.56, double v = 12.3, double i = 0.45, double phase = -30)
{
    SDataRec r;
    r.t = t;
    r.status = status;
    r.f = f;
    r.v = v;
    r.i = i;
    r.phase = phase;
    return r;
}

void Fill(CData& data, int n)
{
    for (int k = 0; k < n; ++k) {
        const SDataRec r = Rec(k, static_cast<std::uint32_t>(k));
        ASSERT_TRUE(data.Append(&r));
    }
}

std::string Reference6(double v)
{
    char buf[64];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 6).ptr);
}

// Heap bytes in use as the C library counts them; 0 where it does not (a
// sanitizer's allocator).
std::size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

} // namespace

TEST(DataStore, BlockBoundaries)
{
    for (const int n : {4095, 4096, 4097}) {
        SCOPED_TRACE(n);
        CData data;
        Fill(data, n);
        EXPECT_EQ(data.Count(), n);
        EXPECT_EQ(data.BlockCount(), (n + 4095) / 4096);
        EXPECT_EQ(data.GetBlock(0)->count, std::min(n, 4096));
        if (n > 4096) {
            EXPECT_EQ(data.GetBlock(1)->count, n - 4096);
        }

        for (const int index : {0, 4095, 4096, n - 1}) {
            if (index >= n)
                continue;
            int b = -9, o = -9;
            EXPECT_TRUE(data.Locate(index, &b, &o));
            EXPECT_EQ(b, index / 4096);
            EXPECT_EQ(o, index % 4096);
            const SDataRec* r = data.GetRecord(index);
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->status, static_cast<std::uint32_t>(index));
            EXPECT_EQ(r, &data.GetBlockRecords(b)[o]);
        }
        int b = -9, o = -9;
        EXPECT_FALSE(data.Locate(n, &b, &o)); // filled, but past the end
        EXPECT_EQ(b, n / 4096);
        EXPECT_EQ(o, n % 4096);
        b = o = -9;
        EXPECT_FALSE(data.Locate(-1, &b, &o));
        EXPECT_EQ(b, -9);
        EXPECT_EQ(o, -9);
        EXPECT_EQ(data.GetRecord(n), nullptr);
        EXPECT_EQ(data.GetRecord(-1), nullptr);
        EXPECT_EQ(data.GetBlock(data.BlockCount()), nullptr);
        EXPECT_EQ(data.GetBlockRecords(-1), nullptr);
    }
}

TEST(DataStore, RecordsNeverMoveAndClearKeepsTheFrequency)
{
    CData data;
    data.freq->Set(13560000, 1, 0, 0);
    Fill(data, 10);
    const SDataRec* first = data.GetRecord(0);
    Fill(data, 3 * 4096);
    EXPECT_EQ(data.GetRecord(0), first);
    EXPECT_EQ(data.GetRecord(9)->status, 9u);

    data.Clear();
    EXPECT_EQ(data.Count(), 0);
    EXPECT_EQ(data.BlockCount(), 0);
    EXPECT_EQ(data.GetRecord(0), nullptr);
    EXPECT_EQ(data.FindByTime(5), -1);
    EXPECT_EQ(data.freq->f1, 13560000u);

    const SDataRec r = Rec(1, 77);
    EXPECT_TRUE(data.Append(&r));
    EXPECT_EQ(data.BlockCount(), 1);
    EXPECT_EQ(data.GetRecord(0)->status, 77u);
    EXPECT_FALSE(data.Append(nullptr));
    EXPECT_EQ(data.Count(), 1);
}

// A series that is emptied and refilled again and again (the record queues
// of a run) reuses its first block instead of allocating a new one, and
// starts afresh in it: counts, times and records of before are gone.
TEST(DataStore, ClearKeepsOneBlockForTheNextFilling)
{
    CData data;
    Fill(data, 4096 + 10);
    const SDataRec* firstBlock = data.GetBlockRecords(0);
    data.Clear();
    EXPECT_EQ(data.BlockCount(), 0);
    EXPECT_EQ(data.FindByTime(100), -1);

    const long long before = CDataBlock::Allocations();
    for (int round = 0; round < 100; ++round) {
        const SDataRec r = Rec(1000.0 + round, static_cast<std::uint32_t>(round));
        ASSERT_TRUE(data.Append(&r));
        ASSERT_TRUE(data.Append(&r));
        EXPECT_EQ(data.GetBlockRecords(0), firstBlock);
        EXPECT_EQ(data.GetBlock(0)->count, 2);
        EXPECT_EQ(data.FindByTime(999), -1);
        EXPECT_EQ(data.FindByTime(1000.0 + round), 1);
        data.Clear();
    }
    EXPECT_EQ(CDataBlock::Allocations(), before);

    // A filling beyond the kept block takes new blocks for the rest only.
    Fill(data, 3 * 4096);
    EXPECT_EQ(data.GetBlockRecords(0), firstBlock);
    EXPECT_EQ(CDataBlock::Allocations(), before + 2);
    EXPECT_EQ(data.FindByTime(5000.5), 5000);
}

// Two series exchange their records without copying: the queue and the
// records just taken from it.
TEST(DataStore, SwapRecordsExchangesRecordsAndKeptBlocks)
{
    CData queue;
    CData taken;
    queue.freq->Set(13560000, 1, 0, 0);
    taken.freq->Set(2000000, 1, 0, 0);
    Fill(queue, 4097);
    const SDataRec* queued = queue.GetRecord(4096);

    queue.SwapRecords(taken);
    EXPECT_EQ(queue.Count(), 0);
    EXPECT_EQ(queue.BlockCount(), 0);
    EXPECT_EQ(queue.FindByTime(10), -1);
    EXPECT_EQ(taken.Count(), 4097);
    EXPECT_EQ(taken.GetRecord(4096), queued);
    EXPECT_EQ(taken.FindByTime(4096.5), 4096);
    EXPECT_EQ(queue.freq->f1, 13560000u);  // the frequencies stay
    EXPECT_EQ(taken.freq->f1, 2000000u);

    // The block `taken` keeps on Clear goes to the queue at the next swap,
    // and the queue fills it without allocating.
    const SDataRec* kept = taken.GetBlockRecords(0);
    taken.Clear();
    taken.SwapRecords(queue);
    const long long before = CDataBlock::Allocations();
    const SDataRec r = Rec(7);
    ASSERT_TRUE(queue.Append(&r));
    EXPECT_EQ(queue.GetBlockRecords(0), kept);
    EXPECT_EQ(CDataBlock::Allocations(), before);
    EXPECT_EQ(queue.FindByTime(7), 0);
}

TEST(DataStore, FindByTimeExamples)
{
    CData empty;
    EXPECT_EQ(empty.FindByTime(0), -1);

    CData data;
    Fill(data, 5000); // times 0, 1, 2, ...
    EXPECT_EQ(data.FindByTime(-0.5), -1);
    EXPECT_EQ(data.FindByTime(0), 0);
    EXPECT_EQ(data.FindByTime(4096.5), 4096);
    EXPECT_EQ(data.FindByTime(4095.5), 4095);
    EXPECT_EQ(data.FindByTime(4096), 4096);
    EXPECT_EQ(data.FindByTime(4095.9999999), 4095);
    EXPECT_EQ(data.FindByTime(4096 * (1 - 1e-13)), 4096); // equal within the tolerance
    EXPECT_EQ(data.FindByTime(1e9), 4999);
    EXPECT_EQ(data.FindByTime(std::numeric_limits<double>::infinity()), 4999);

    CData same;
    for (const double t : {2.0, 2.0, 2.0, 3.0}) {
        const SDataRec r = Rec(t);
        same.Append(&r);
    }
    EXPECT_EQ(same.FindByTime(2), 2);
    EXPECT_EQ(same.FindByTime(1.9), -1);
    EXPECT_EQ(same.FindByTime(2 * (1 - 1e-13)), 2);

    CData zero; // a time of exactly 0 equals only 0
    for (const double t : {0.0, 1e-300}) {
        const SDataRec r = Rec(t);
        zero.Append(&r);
    }
    EXPECT_EQ(zero.FindByTime(0), 0);
    EXPECT_EQ(zero.FindByTime(-1e-300), -1);
}

// The two binary searches against the definition, on sorted series with
// runs of repeated and nearly equal times, across block boundaries.
TEST(DataStore, FindByTimeMatchesALinearSearch)
{
    std::mt19937_64 rng(12345);
    const auto after = [](double rec, double t) { return rec > t && !SameTime(rec, t); };
    for (const int n : {1, 2, 4095, 4096, 4097, 8193, 20000}) {
        CData data;
        std::vector<double> times;
        double t = -50;
        for (int k = 0; k < n; ++k) {
            switch (rng() % 4) {
            case 0: break;                                   // repeat
            case 1: t = std::nextafter(t, 1e9); break;      // nearly equal
            default: t += static_cast<double>(rng() % 1000) / 100; break;
            }
            times.push_back(t);
            const SDataRec r = Rec(t);
            ASSERT_TRUE(data.Append(&r));
        }
        std::vector<double> queries = {times.front() - 1, times.back() + 1, 0.0};
        for (int q = 0; q < 400; ++q) {
            const double base = times[rng() % times.size()];
            queries.push_back(base);
            queries.push_back(base + 0.005);
            queries.push_back(base - 0.005);
            queries.push_back(base * (1 + 1e-13));
            queries.push_back(std::nextafter(base, -1e9));
        }
        for (const double query : queries) {
            int expected = -1;
            for (int k = 0; k < n; ++k)
                if (!after(times[static_cast<std::size_t>(k)], query))
                    expected = k;
            ASSERT_EQ(data.FindByTime(query), expected) << "n " << n << " t " << query;
        }
    }
}

TEST(DataStore, CsvLineExampleBothWays)
{
    EXPECT_EQ(CData::CsvHeader(), "t,status,f,v,i,phase");
    const SDataRec r = Rec(0.5, 0, 13.56, 12.3, 0.45, -30);
    EXPECT_EQ(FormatDataRec(&r), "0.5,0,13.56,12.3,0.45,-30");

    SDataRec back;
    ASSERT_TRUE(ParseDataRec(&back, "0.5,0,13.56,12.3,0.45,-30"));
    EXPECT_EQ(back.t, 0.5);
    EXPECT_EQ(back.status, 0u);
    EXPECT_EQ(back.f, 13.56);
    EXPECT_EQ(back.v, 12.3);
    EXPECT_EQ(back.i, 0.45);
    EXPECT_EQ(back.phase, -30);

    const SDataRec rounded = Rec(1234.5678, 4294967295u, 1e-5, 1e6, -123456789, 0.000123456);
    EXPECT_EQ(FormatDataRec(&rounded), "1234.57,4294967295,1e-05,1e+06,-1.23457e+08,0.000123456");
    ASSERT_TRUE(ParseDataRec(&back, FormatDataRec(&rounded)));
    EXPECT_EQ(back.t, 1234.57);
    EXPECT_EQ(back.status, 4294967295u);
}

// The fast path of the writer must give the C library's "%g" text for
// every value; compared against the exact conversion.
TEST(DataStore, CsvNumbersAreTheCGeneralForm)
{
    std::mt19937_64 rng(99);
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0,
                                  -1.0,
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(),
                                  -std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(),
                                  999999.5,
                                  999999.4999999999,
                                  99999.95,
                                  9.999995e-5,
                                  0.0001,
                                  0.000099999949,
                                  123456.5,
                                  123457.5,
                                  1e15,
                                  1e22,
                                  1e23,
                                  1e-17,
                                  1e-18};
    // Random bit patterns cover every magnitude.
    for (int k = 0; k < 200000; ++k) {
        double d;
        const std::uint64_t bits = rng();
        std::memcpy(&d, &bits, sizeof d);
        values.push_back(d);
    }
    // Decimal values with a seventh digit of 5 sit at or near rounding ties;
    // powers of ten test the exponent estimate.
    std::uniform_int_distribution<int> exp10(-50, 50);
    for (int k = 0; k < 200000; ++k) {
        const double mant = static_cast<double>(1000000 + rng() % 9000000);
        const double tie = (static_cast<double>(static_cast<std::int64_t>(mant / 10)) * 10 + 5);
        values.push_back(mant * std::pow(10.0, exp10(rng)));
        values.push_back(-tie * std::pow(10.0, exp10(rng)));
        values.push_back(std::pow(10.0, exp10(rng)) * (1 + (static_cast<double>(rng() % 3) - 1) * 1e-16));
    }
    for (int k = 0; k < 20000; ++k)
        values.push_back(static_cast<double>(static_cast<std::int64_t>(rng() % 2000001) - 1000000) / 1000);

    int mismatches = 0;
    for (const double v : values) {
        const SDataRec r = Rec(v, 1, v, v, v, v);
        const std::string field = Reference6(v);
        const std::string expected = field + ",1," + field + "," + field + "," + field + "," + field;
        if (FormatDataRec(&r) != expected && ++mismatches < 10)
            ADD_FAILURE() << "value " << v << ": " << FormatDataRec(&r) << " expected " << expected;
    }
    EXPECT_EQ(mismatches, 0);
}

// Every number text must read as the exact conversion reads it, whichever
// path the reader takes for it.
TEST(DataStore, CsvNumbersReadAsTheExactConversion)
{
    std::mt19937_64 rng(2024);
    std::vector<std::string> texts = {"0", "-0", "1.", ".5", "0.000", "9007199254740993", "9007199254740992",
                                      "123456789012345678901234", "1e22", "1e23", "4.9e-324", "2.2250738585072014e-308",
                                      "1.7976931348623157e308", "00000000000000000000000001.5", "1e-22", "1e-23",
                                      "0.1e-21", "1E+05", "1e0005", "5e-1"};
    char buf[64];
    for (int k = 0; k < 100000; ++k) {
        double d;
        const std::uint64_t bits = rng();
        std::memcpy(&d, &bits, sizeof d);
        if (!std::isfinite(d))
            continue;
        const int precision = 1 + static_cast<int>(rng() % 17);
        const auto format = (k % 3 == 0) ? std::chars_format::scientific : std::chars_format::general;
        texts.emplace_back(buf, std::to_chars(buf, buf + sizeof buf, d, format, precision).ptr);
        // Short decimals of every length around the usual range.
        const double scale = std::pow(10.0, static_cast<double>(rng() % 30) - 15);
        const double small = static_cast<double>(static_cast<std::int64_t>(rng() % 20000000000ull) - 10000000000ll) * scale;
        texts.emplace_back(buf, std::to_chars(buf, buf + sizeof buf, small, std::chars_format::general, precision).ptr);
        texts.emplace_back(buf, std::to_chars(buf, buf + sizeof buf, small, std::chars_format::fixed, precision % 12).ptr);
    }
    int mismatches = 0;
    for (const std::string& text : texts) {
        double expected = 0;
        const char* begin = text.data();
        std::from_chars(begin, begin + text.size(), expected);
        SDataRec r;
        const bool ok = ParseDataRec(&r, text + ",0," + text + ",0,0,0");
        const bool same = ok && std::memcmp(&r.t, &expected, sizeof expected) == 0 &&
                          std::memcmp(&r.f, &expected, sizeof expected) == 0;
        if (!same && ++mismatches < 10)
            ADD_FAILURE() << text << " read as " << r.t << ", expected " << expected;
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(DataStore, CsvParsingTable)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* line;
        bool ok;
        double t = 0;
        std::uint32_t status = 0;
        double phase = 0;
    };
    const std::vector<Case> cases = {
        {"1,2,3,4,5", false},
        {"", false},
        {"1,2,3,4,5,6", true, 1, 2, 6},
        {"1,2,3,4,5,6,7", true, 1, 2, 6},                 // text after the sixth field is ignored
        {"1,2,3,4,5,6 x", true, 1, 2, 6},
        {" 1, 2,\t3, 4, 5, 6", true, 1, 2, 6},           // blanks before a number, as scanf skips them
        {"1 ,2,3,4,5,6", false},                          // but not before a comma
        {"+1.5,+2,3,4,5,-6e2", true, 1.5, 2, -600},
        {"1,-1,3,4,5,6", false},                          // no wrap of a negative status
        {"1,4294967296,3,4,5,6", false},                  // status beyond 32 bits
        {"1,4294967295,3,4,5,6", true, 1, 4294967295u, 6},
        {"1,2.5,3,4,5,6", false},
        {"1,2,3,4,5,x", false},
        {"1;2;3;4;5;6", false},
        {"+-1,2,3,4,5,6", false},
        {"1e999,2,3,4,5,1e-999", true, inf, 2, 0},        // out of range as strtod reads it
        {"-1e999,2,3,4,5,-1e-999", true, -inf, 2, -0.0},
        {"inf,2,3,4,5,-inf", true, inf, 2, -inf},
        {"1,2,3,4,5,6\r\n7", true, 1, 2, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        SDataRec r = Rec(-1, 99, -1, -1, -1, -1);
        EXPECT_EQ(ParseDataRec(&r, c.line), c.ok);
        if (!c.ok)
            continue;
        EXPECT_EQ(r.t, c.t);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.phase, c.phase);
        EXPECT_EQ(std::signbit(r.phase), std::signbit(c.phase));
    }
    SDataRec r;
    EXPECT_TRUE(ParseDataRec(&r, "nan,0,NaN,-nan,1,2"));
    EXPECT_TRUE(std::isnan(r.t));
    EXPECT_TRUE(std::isnan(r.f));
    EXPECT_TRUE(std::isnan(r.v));
    EXPECT_FALSE(ParseDataRec(nullptr, "1,2,3,4,5,6"));
}

TEST(DataStore, NonFiniteValuesSurviveTheText)
{
    const double inf = std::numeric_limits<double>::infinity();
    const SDataRec r = Rec(std::numeric_limits<double>::quiet_NaN(), 3, inf, -inf, 0, -0.0);
    const std::string line = FormatDataRec(&r);
    EXPECT_EQ(line, "nan,3,inf,-inf,0,-0");
    SDataRec back;
    ASSERT_TRUE(ParseDataRec(&back, line));
    EXPECT_TRUE(std::isnan(back.t));
    EXPECT_EQ(back.f, inf);
    EXPECT_EQ(back.v, -inf);
    EXPECT_TRUE(std::signbit(back.phase));
}

TEST(DataStore, CsvTextIgnoresACommaDecimalLocale)
{
    CommaLocale locale;
    if (!locale.ok())
        GTEST_SKIP() << "no comma-decimal locale installed";
    const SDataRec r = Rec(1234.5678, 1, 13.56, 0.5, 1e-7, -30.25);
    EXPECT_EQ(FormatDataRec(&r), "1234.57,1,13.56,0.5,1e-07,-30.25");
    SDataRec back;
    ASSERT_TRUE(ParseDataRec(&back, "0.5,0,13.56,12.3,0.45,-30"));
    EXPECT_EQ(back.f, 13.56);
    // The comma stays a field separator: "0,5" is two fields.
    ASSERT_TRUE(ParseDataRec(&back, "0,5,0,13,56,12"));
    EXPECT_EQ(back.t, 0);
    EXPECT_EQ(back.status, 5u);
}

TEST(DataStore, TextFormAndItsLines)
{
    CData data;
    EXPECT_EQ(data.FormatText(), " \r\nt,status,f,v,i,phase\r\n");
    const SDataRec a = Rec(0.5, 0, 13.56, 12.3, 0.45, -30);
    const SDataRec b = Rec(1234.5678, 7, 27.12, 1, 2, 3);
    data.Append(&a);
    data.Append(&b);
    EXPECT_EQ(data.FormatText(),
              " \r\nt,status,f,v,i,phase\r\n0.5,0,13.56,12.3,0.45,-30\r\n1234.57,7,27.12,1,2,3\r\n");

    // A line that is not a record is passed over and counted; blank lines
    // are passed over without counting.
    using namespace std::string_literals;
    struct Case {
        std::string text;
        int records;
        double firstTime;
        int skipped;
        std::string firstSkipped;
        int recordsBefore;
    };
    const std::vector<Case> cases = {
        {" \r\nt,status,f,v,i,phase\r\n1,0,1,1,1,1\r\n2,0,1,1,1,1\r\n"s, 2, 1, 0, "", 0},
        {" \nheader\n1,0,1,1,1,1\n2,0,1,1,1,1"s, 2, 1, 0, "", 0},          // LF only, no final line break
        {" \rheader\r1,0,1,1,1,1\r2,0,1,1,1,1\r"s, 2, 1, 0, "", 0},        // CR only
        // The blank line and the header line are skipped whatever the header
        // line holds; without the blank line (trimmed by a script), the
        // first line is the header.
        {" \r\n3,0,1,1,1,1\r\n2,0,1,1,1,1\r\n1,0,1,1,1,1\r\n"s, 2, 2, 0, "", 0},
        {"\t \r\nh\r\n1,0,1,1,1,1\r\n"s, 1, 1, 0, "", 0},
        {"\r\nt,status,f,v,i,phase\r\n1,0,1,1,1,1\r\n2,0,1,1,1,1\r\n"s, 2, 1, 0, "", 0},
        {"t,status,f,v,i,phase\r\n1,0,1,1,1,1\r\n2,0,1,1,1,1\r\n"s, 2, 1, 0, "", 0},
        {" t,status,f,v,i,phase\n1,0,1,1,1,1\n2,0,1,1,1,1"s, 2, 1, 0, "", 0},
        {"3,0,1,1,1,1\r\n2,0,1,1,1,1\r\n1,0,1,1,1,1\r\n"s, 2, 2, 0, "", 0},
        {" \r\nh\r\n1,0,1,1,1,1\r\nbad\r\n3,0,1,1,1,1\r\n"s, 2, 1, 1, "bad", 1},
        {" \r\nh\r\nbad\r\n1,0,1,1,1,1\r\nworse\r\n"s, 1, 1, 2, "bad", 0},
        {" \r\nh\r\n1,0,1,1,1,1\r\n\r\n3,0,1,1,1,1\r\n  \t\r\n"s, 2, 1, 0, "", 0}, // blank lines
        {" \r\nh\r\n1,0,1,1,1,1\n\r3,0,1,1,1,1\r\n"s, 2, 1, 0, "", 0},     // LF CR is two line breaks
        {" \r\nh\r\n1,0,1,1,1,\r\n2,0,1,1,1,1\r\n"s, 1, 2, 1, "1,0,1,1,1,", 0}, // a field may not run on into the next line
        {" \r\nh\r\n1,0,1,1,1,1 extra\r\n2,0,1,1,1,1"s, 2, 1, 0, "", 0},
        {" \r\nh\r\n1,0,1,\0,1,1\r\n2,0,1,1,1,1"s, 1, 2, 1, "1,0,1,\0,1,1"s, 0}, // a NUL byte in a line
        {""s, 0, 0, 0, "", 0},
        {" \r\n"s, 0, 0, 0, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CData parsed;
        SDataTextLoss loss;
        EXPECT_EQ(parsed.ParseText(c.text.data(), c.text.size(), &loss), c.records);
        EXPECT_EQ(parsed.Count(), c.records);
        if (c.records > 0) {
            EXPECT_EQ(parsed.GetRecord(0)->t, c.firstTime);
        }
        EXPECT_EQ(loss.skippedLines, c.skipped);
        EXPECT_EQ(loss.firstSkipped, c.firstSkipped);
        EXPECT_EQ(loss.recordsBeforeFirst, c.recordsBefore);
        EXPECT_FALSE(loss.outOfMemory);
        CData quiet; // the same without telling
        EXPECT_EQ(quiet.ParseText(c.text.data(), c.text.size()), c.records);
    }
    {
        // A long bad line is quoted shortened.
        const std::string text = " \r\nh\r\n" + std::string(5000, 'x') + "\r\n1,0,1,1,1,1\r\n";
        CData parsed;
        SDataTextLoss loss;
        EXPECT_EQ(parsed.ParseText(text.data(), text.size(), &loss), 1);
        EXPECT_EQ(loss.firstSkipped, std::string(kQuotedValueMax, 'x') + "\xE2\x80\xA6");
    }
    CData twice; // records already in the series stay
    twice.ParseText(" \r\nh\r\n5,0,1,1,1,1\r\n", 19);
    twice.ParseText(" \r\nh\r\n6,0,1,1,1,1\r\n", 19);
    ASSERT_EQ(twice.Count(), 2);
    EXPECT_EQ(twice.GetRecord(1)->t, 6);
}

// A document of many short data sets (a run with frequent triggers) holds
// each series in about its own size: a series read from a text of one record
// takes no whole block of 4096 records (196,608 bytes).
TEST(DataStore, ShortSeriesReadFromTextTakeAboutTheirOwnSize)
{
    const std::string text = " \r\nt,status,f,v,i,phase\r\n0.5,0,13.56,12.3,0.45,-30\r\n";
    constexpr int kSeries = 2000;
    std::vector<std::unique_ptr<CData>> series;
    series.reserve(kSeries);
    const std::size_t before = HeapInUse();
    for (int k = 0; k < kSeries; ++k) {
        series.push_back(std::make_unique<CData>());
        ASSERT_EQ(series.back()->ParseText(text.data(), text.size()), 1);
    }
    const std::size_t after = HeapInUse();
    if (before == 0 || after <= before)
        GTEST_SKIP() << "the heap in use is not known with this allocator";
    // The series, its frequency, its block and the record, with the
    // allocator's overheads.
    EXPECT_LT((after - before) / kSeries, 512u);
}

// A series read from a short text is appended to as any other: its block
// grows to a whole one and the next blocks follow, the records read and the
// records appended in order, found by index and by time.
TEST(DataStore, ShortSeriesReadFromTextGrowOnAppend)
{
    struct Case {
        int records;      // in the text
        int badLines;     // lines that are not records, after the records
        int appended;     // afterwards
    };
    const std::vector<Case> cases = {
        {1, 0, 1}, {1, 0, 5000}, {3, 2, 1}, {3, 2, 4093}, {100, 0, 4000}, {4095, 0, 2}, {4096, 0, 1}, {0, 3, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.records << " + " << c.badLines << " bad + " << c.appended);
        std::string text = " \r\nt,status,f,v,i,phase\r\n";
        for (int k = 0; k < c.records; ++k) {
            const SDataRec r = Rec(k, static_cast<std::uint32_t>(k));
            text += FormatDataRec(&r) + "\r\n";
        }
        for (int k = 0; k < c.badLines; ++k)
            text += "bad\r\n";
        CData data;
        ASSERT_EQ(data.ParseText(text.data(), text.size()), c.records);
        for (int k = c.records; k < c.records + c.appended; ++k) {
            const SDataRec r = Rec(k, static_cast<std::uint32_t>(k));
            ASSERT_TRUE(data.Append(&r));
        }
        const int n = c.records + c.appended;
        ASSERT_EQ(data.Count(), n);
        EXPECT_EQ(data.BlockCount(), (n + 4095) / 4096);
        EXPECT_EQ(data.GetBlock(0)->count, std::min(n, 4096));
        for (int k = 0; k < n; ++k) {
            const SDataRec* r = data.GetRecord(k);
            ASSERT_NE(r, nullptr);
            ASSERT_EQ(r->status, static_cast<std::uint32_t>(k));
            ASSERT_EQ(r->t, k);
        }
        for (const int k : {0, n / 2, n - 1})
            EXPECT_EQ(data.FindByTime(k + 0.5), k);
    }
}

// A complete series gives back the room of its last block beyond its
// records (and the block Clear kept aside); it can still be appended to, its
// records in order and found by index and by time.
TEST(DataStore, ReleaseUnusedRoomKeepsTheRecords)
{
    for (const int n : {0, 1, 10, 4095, 4096, 4097, 8193}) {
        SCOPED_TRACE(n);
        CData data;
        Fill(data, 4100);
        data.Clear(); // keeps its first block aside
        Fill(data, n);
        data.ReleaseUnusedRoom();
        ASSERT_EQ(data.Count(), n);
        ASSERT_EQ(data.BlockCount(), (n + 4095) / 4096);
        if (n > 0) {
            const CDataBlock* last = data.GetBlock(data.BlockCount() - 1);
            EXPECT_EQ(last->capacity, last->count);
            EXPECT_EQ(data.GetBlock(0)->capacity, std::min(n, 4096));
        }
        const long long before = CDataBlock::Allocations();
        Fill(data, 1); // nothing kept aside, no room left: a new or a grown block
        EXPECT_EQ(CDataBlock::Allocations(), before + 1);
        for (int k = n; k < n + 5000; ++k) {
            const SDataRec r = Rec(k);
            ASSERT_TRUE(data.Append(&r));
        }
        const int count = n + 5001;
        ASSERT_EQ(data.Count(), count);
        for (int k = 0; k < count; ++k) {
            const SDataRec* r = data.GetRecord(k);
            ASSERT_NE(r, nullptr);
            ASSERT_EQ(r->t, k < n ? k : k == n ? 0 : k - 1);
        }
    }
}

// The series text is made line by line as FormatDataRec makes each line,
// also where the status word or the frequency changes from one line to the
// next.
TEST(DataStore, SeriesTextMatchesTheLines)
{
    CData data;
    std::string expected = " \r\nt,status,f,v,i,phase";
    const std::vector<std::pair<std::uint32_t, double>> middles = {
        {0, 13.56}, {0, 13.56}, {4294967295u, 13.56}, {4294967295u, -1.5e-100}, {0, -1.5e-100}, {0, 13.56}, {7, 0}, {7, -0.0}};
    for (std::size_t k = 0; k < middles.size(); ++k) {
        const SDataRec r = Rec(static_cast<double>(k) * 1000.25, middles[k].first, middles[k].second, 1.0 / 3, -2e-5, 179.9999999);
        data.Append(&r);
        expected += "\r\n" + FormatDataRec(&r);
    }
    expected += "\r\n";
    EXPECT_EQ(data.FormatText(), expected);
}

TEST(DataStore, DataElementBothWays)
{
    CData data;
    data.freq->Set(13560000, 1, 0, 0);
    for (int k = 0; k < 3; ++k) {
        const SDataRec r = Rec(k * 0.1, static_cast<std::uint32_t>(k), 13.56, 10 + k, 0.5, -45);
        data.Append(&r);
    }
    CXMLNode node("Data");
    ASSERT_TRUE(data.Xchg(&node));
    std::string printed;
    node.PrintLines(printed, 4);
    EXPECT_EQ(printed,
              "    <Data Freq=\"13560000,1,0,0,13560000\" size=\"3\"> \r\n"
              "t,status,f,v,i,phase\r\n"
              "0,0,13.56,10,0.5,-45\r\n"
              "0.1,1,13.56,11,0.5,-45\r\n"
              "0.2,2,13.56,12,0.5,-45\r\n"
              "</Data>\r\n");

    // "size" is written but never read.
    CXMLNode parsed;
    parsed.ParseElement("<Data Freq=\"27120000,2,0,0,54240000\" size=\"99\"> \r\nh\r\n1,5,2,3,4,5\r\n</Data>", 1);
    CData back;
    ASSERT_TRUE(back.Xchg(&parsed));
    EXPECT_EQ(back.Count(), 1);
    EXPECT_EQ(back.freq->m1, 2u);
    EXPECT_EQ(back.freq->f, 54240000u);
    EXPECT_EQ(back.GetRecord(0)->status, 5u);
    EXPECT_FALSE(back.Xchg(nullptr));

    // An element in the text: the parser reads no text after it, and the
    // loss names it.
    struct Case {
        const char* text;
        int records;
        bool textBefore;
    };
    for (const Case& c : {Case{"<Data> \r\nh\r\n1,0,1,1,1,1\r\n<Note />\r\n2,0,1,1,1,1\r\n</Data>", 1, true},
                          Case{"<Data>\r\nh\r\n1,0,1,1,1,1\r\n<Note />\r\n2,0,1,1,1,1\r\n</Data>", 0, false}}) {
        SCOPED_TRACE(c.text);
        CXMLNode withElement;
        withElement.ParseElement(c.text, 1);
        CData read;
        SDataTextLoss loss;
        ASSERT_TRUE(read.Xchg(&withElement, &loss));
        EXPECT_EQ(read.Count(), c.records);
        EXPECT_TRUE(loss.Any());
        EXPECT_TRUE(loss.elementInText);
        EXPECT_EQ(loss.elementName, "Note");
        EXPECT_EQ(loss.textBeforeElement, c.textBefore);
    }
}
