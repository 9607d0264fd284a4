/*
 * Checks CFreq, a frequency built from a base f1 with multiplier m1 and an optional partner f2
 * with multiplier m2, and the CFreqs list that holds such values. Values are built with Make, then
 * checked for the resulting frequency that Set stores in f, the order given by Compare, the text
 * from GetText, and the round trip through the "Freq" XML attribute by Xchg, which writes when the
 * node is storing and reads when it is not. The list tests check that bad indexes are ignored, and
 * that SortUnique and CFreqCollector both keep the earliest of the entries Compare calls equal.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Recorders.h"
#include "data/Freqs.h"
#include "foundation/XmlNode.h"

namespace {

constexpr std::uint32_t k1356 = 13560000;
constexpr std::uint32_t k2 = 2000000;

// Set runs before id is assigned because Set resets id to -1, as the first test shows.
CFreq Make(std::uint32_t f1, std::uint32_t m1, std::uint32_t f2 = 0, std::int32_t m2 = 0, int id = -1)
{
    CFreq f;
    f.Set(f1, m1, f2, m2);
    f.id = id;
    return f;
}

// A node as the parser leaves it, holding one "Freq" attribute (or none).
struct ReadNode {
    // Clearing storing makes Xchg read from the node; a null freq leaves the node with no
    // attribute, which gives the missing-attribute case.
    explicit ReadNode(const char* freq)
    {
        node.storing = false;
        if (freq)
            node.SetAttr("Freq", std::string(freq));
    }
    CXMLNode node{"Data"};
};

} // namespace

TEST(Freq, SetComputesTheResultingFrequencyIn32Bits)
{
    CFreq f;
    f.id = 7;
    // 13560000 + (-2) x 2000000 = 9560000; Set also drops the id from 7 back to -1.
    f.Set(k1356, 1, k2, -2);
    EXPECT_EQ(f.f, 9560000u);
    EXPECT_EQ(f.id, -1);
    f.Set(3000000000u, 2, 0, 0); // 6e9 does not fit: wraps like the instrument's unsigned field
    // 6000000000 - 4294967296 = 1705032704 is what remains in 32 bits.
    EXPECT_EQ(f.f, static_cast<std::uint32_t>(6000000000ull & 0xFFFFFFFFu));
}

TEST(Freq, CompareOrdersByBaseThenPartnerThenMultiplier)
{
    struct Case {
        CFreq a, b;
        int expected;
    };
    // Differs from its partner case only in id, to show that id takes no part in the order.
    CFreq sameButId = Make(k1356, 1, 0, 0, 3);
    CFreq otherF = Make(k1356, 1);
    otherF.f = 1; // f is never compared
    const std::vector<Case> cases = {
        {Make(k1356, 1), Make(k1356, 2), -1},
        {Make(k1356, 2), Make(k2, 1), 1},                  // f1 decides before the resulting frequency
        {Make(k1356, 3), Make(k1356, 1, k2, -1), -1},      // harmonics before products
        {Make(k1356, 1, k2, -1), Make(k1356, 1, k2, 1), -1},
        {Make(k1356, 5, k2, 1), Make(k1356, 1, k2, 1), 0}, // m1 ignored for a product
        {Make(k1356, 2, 0, 5), Make(k1356, 2, 0, -5), 0},  // m2 ignored for a harmonic
        {Make(k1356, 1, 0, 0, 1), sameButId, 0},
        {Make(k1356, 1), otherF, 0},
        {Make(4000000000u, 1), Make(1, 1), 1}, // unsigned comparison
        {Make(k1356, 1, 4000000000u, 1), Make(k1356, 1, 1, 1), 1},
    };
    // Each case is also checked with its operands swapped, so an expected -1 must turn into 1 and
    // an expected 0 must hold both ways.
    for (std::size_t n = 0; n < cases.size(); ++n) {
        EXPECT_EQ(CFreq::Compare(&cases[n].a, &cases[n].b), cases[n].expected) << "case " << n;
        EXPECT_EQ(CFreq::Compare(&cases[n].b, &cases[n].a), -cases[n].expected) << "case " << n;
    }
    const CFreq f = Make(k1356, 1);
    // A null entry sorts before any frequency, and two nulls are equal.
    EXPECT_EQ(CFreq::Compare(nullptr, nullptr), 0);
    EXPECT_EQ(CFreq::Compare(nullptr, &f), -1);
    EXPECT_EQ(CFreq::Compare(&f, nullptr), 1);
}

TEST(Freq, GetTextTable)
{
    struct Case {
        CFreq freq;
        const char* text;
    };
    // The text is in MHz with no trailing zeros, so 13560000 gives "13.56" and 1 gives "0.000001".
    // A zero base gives empty text even with a partner. An m1 of 0 or 1 shows no multiplier. The
    // sign of m2 gives the operator, and "*" appears only when its size is not 1. The last row
    // prints the size of INT32_MIN as 2147483648.
    const std::vector<Case> cases = {
        {Make(0, 1), ""},
        {Make(0, 1, k2, 1), ""},
        {Make(k1356, 1), "13.56"},
        {Make(k1356, 0), "13.56"},
        {Make(2000000, 1), "2"},
        {Make(k1356, 3), "13.56*3"},
        {Make(k1356, 3, k2, 1), "13.56*3"}, // the partner is not shown for a harmonic
        {Make(k1356, 1, k2, -2), "13.56-2*2"},
        {Make(k1356, 1, k2, 1), "13.56+2"},
        {Make(k1356, 1, k2, -1), "13.56-2"},
        {Make(k1356, 1, 400000, 3), "13.56+0.4*3"},
        {Make(1, 1), "0.000001"},
        {Make(4294967295u, 1), "4294.967295"},
        {Make(k1356, 1, k2, -2147483647 - 1), "13.56-2*2147483648"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.freq.GetText(), c.text);
}

TEST(Freq, AttributeIsWrittenAndReadBack)
{
    CXMLNode node("Data");
    CFreq f = Make(k1356, 1, k2, -2, 4);
    ASSERT_TRUE(f.Xchg(&node));
    // The attribute holds five comma-separated integers: f1, m1, f2, m2 and the resulting f.
    EXPECT_EQ(node.GetAttr("Freq", ""), "13560000,1,2000000,-2,9560000");
    EXPECT_EQ(Make(k1356, 1).FreqAttrText(), "13560000,1,0,0,13560000");

    // Switching the same node to reading lets a fresh CFreq load what was just written.
    node.storing = false;
    CFreq back;
    back.id = 9;
    ASSERT_TRUE(back.Xchg(&node));
    EXPECT_EQ(CFreq::Compare(&back, &f), 0);
    EXPECT_EQ(back.f, 9560000u);
    EXPECT_EQ(back.id, 9); // the id is never stored nor read

    // With no node to exchange with, Xchg reports failure.
    EXPECT_FALSE(f.Xchg(nullptr));
}

TEST(Freq, AttributeReadingIsStrict)
{
    struct Case {
        const char* text; // null: no attribute
        bool ok;
        std::uint32_t f1, m1, f2;
        std::int32_t m2;
        std::uint32_t f;
    };
    // The starting values are 1,1,1,1,1: a field that does not convert keeps
    // its value, as do those after it.
    const std::vector<Case> cases = {
        {"13560000,1,0,0,13560000", true, 13560000, 1, 0, 0, 13560000},
        {"13560000,1", false, 13560000, 1, 1, 1, 1},
        {nullptr, false, 1, 1, 1, 1, 1},
        {"", false, 1, 1, 1, 1, 1},
        {"-1,2,3,4,5", false, 1, 1, 1, 1, 1},                       // no wrap into an unsigned field
        {"4294967296,2,3,4,5", false, 1, 1, 1, 1, 1},               // beyond 32 bits
        {"99999999999999999999999,2,3,4,5", false, 1, 1, 1, 1, 1},
        {"4294967295,2,3,-2147483648,5", true, 4294967295u, 2, 3, -2147483647 - 1, 5},
        {"7,2,3,2147483648,5", false, 7, 2, 3, 1, 1},
        {" 7, +2,3,-4,5", true, 7, 2, 3, -4, 5},                     // blanks before a number, a plus sign
        {"7 ,2,3,4,5", false, 7, 1, 1, 1, 1},                        // but none before a comma
        {"7,2,3,4,5 and more", true, 7, 2, 3, 4, 5},
        {"7.5,2,3,4,5", false, 7, 1, 1, 1, 1},
        {"7,+-2,3,4,5", false, 7, 1, 1, 1, 1},
        {"-0,2,3,4,5", true, 0, 2, 3, 4, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(missing)");
        ReadNode n(c.text);
        CFreq f;
        // Every field starts at 1 so that untouched fields show. Fields are read in order, and the
        // first one that fails ends the read with false. For example, "7,2,3,2147483648,5" fills
        // f1, m1 and f2, but m2 is out of int32 range, so m2 and f stay 1. The id 3 must survive
        // every case.
        f.f1 = f.m1 = f.f2 = f.f = 1;
        f.m2 = 1;
        f.id = 3;
        EXPECT_EQ(f.Xchg(&n.node), c.ok);
        EXPECT_EQ(f.f1, c.f1);
        EXPECT_EQ(f.m1, c.m1);
        EXPECT_EQ(f.f2, c.f2);
        EXPECT_EQ(f.m2, c.m2);
        EXPECT_EQ(f.f, c.f);
        EXPECT_EQ(f.id, 3);
    }
}

TEST(Freq, NumberTextIgnoresACommaDecimalLocale)
{
    // Runs only where a comma-decimal locale can be set. Both the text output and the attribute
    // parsing must still use '.' and plain integers.
    CommaLocale locale;
    if (!locale.ok())
        GTEST_SKIP() << "no comma-decimal locale installed";
    EXPECT_EQ(Make(k1356, 1, 1500000, 1).GetText(), "13.56+1.5");
    ReadNode n("13560000,1,0,0,13560000");
    CFreq f;
    EXPECT_TRUE(f.Xchg(&n.node));
    EXPECT_EQ(f.f1, k1356);
}

TEST(Freqs, OutOfRangeIndexesAreHarmless)
{
    CFreqs list;
    list.Add(1, k1356, 1, 0, 0);
    list.Add(2, k2, 1, 0, 0);
    // Get gives null outside 0..Count()-1, and the Delete and Swap calls below with such indexes
    // change neither the count nor the order.
    EXPECT_EQ(list.Get(-1), nullptr);
    EXPECT_EQ(list.Get(2), nullptr);
    list.Delete(2);
    list.Delete(-1);
    list.Swap(0, 2);
    list.Swap(-1, 0);
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list.Get(0)->id, 1);
    list.Swap(0, 1);
    EXPECT_EQ(list.Get(0)->id, 2);
    list.Delete(0);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0)->id, 1);
    EXPECT_EQ(list.Get(0)->f, k1356);

    CFreqs copy;
    // AddCopy stores a separate object, as the differing pointers show. A null passed to AddCopy
    // or Append adds nothing.
    copy.AddCopy(list.Get(0));
    copy.AddCopy(nullptr);
    copy.Append(nullptr);
    ASSERT_EQ(copy.Count(), 1);
    EXPECT_EQ(copy.Get(0)->id, 1);
    EXPECT_NE(copy.Get(0), list.Get(0));
}

TEST(Freqs, SortUniqueAndTheCollectorKeepTheEarliestOfEqualEntries)
{
    struct Case {
        std::vector<std::pair<std::uint32_t, int>> in;  // (f1, id)
        std::vector<std::pair<std::uint32_t, int>> out;
    };
    // In every case the output is sorted by f1 and keeps, among equal entries, the one added
    // first. In the first case f1 5 arrives with ids 1 and 3, and only id 1 remains.
    const std::vector<Case> cases = {
        {{{5, 1}, {3, 2}, {5, 3}, {1, 4}}, {{1, 4}, {3, 2}, {5, 1}}},
        {{{5, 1}, {3, 2}, {5, 3}, {3, 4}}, {{3, 2}, {5, 1}}},
        {{{2, 1}, {2, 2}, {2, 3}}, {{2, 1}}},
        {{}, {}},
        {{{9, 1}}, {{9, 1}}},
        {{{4, 1}, {3, 2}, {2, 3}, {1, 4}}, {{1, 4}, {2, 3}, {3, 2}, {4, 1}}},
    };
    auto entries = [](const CFreqs& list) {
        std::vector<std::pair<std::uint32_t, int>> got;
        for (int k = 0; k < list.Count(); ++k)
            got.emplace_back(list.Get(k)->f1, list.Get(k)->id);
        return got;
    };
    for (const Case& c : cases) {
        CFreqs list;
        for (const auto& [f1, id] : c.in)
            list.Add(id, f1, 1, 0, 0);
        // The collector makes the same list from the same frequencies, into
        // a list that held others before.
        CFreqs collected;
        // This entry is absent from the expected output, so Finish leaves only the collected
        // frequencies in the list.
        collected.Add(99, 77, 1, 0, 0);
        CFreqCollector collect(collected);
        for (const auto& f : list.items)
            collect.Add(f.get());
        // A null handed to the collector is skipped.
        collect.Add(nullptr);
        collect.Finish();
        list.SortUnique();
        EXPECT_EQ(entries(list), c.out);
        EXPECT_EQ(entries(collected), c.out);
    }
}

TEST(Freqs, SortUniquePutsHarmonicsBeforeProducts)
{
    CFreqs list;
    // The expected order puts f1 2 first, then for base 13.56 the harmonics by m1, then the
    // products by m2 (-1, 1, 2). The m1 = 7 product folds into the earlier m1 = 1 product with the
    // same partner.
    list.Add(0, k1356, 1, k2, 2);
    list.Add(0, k1356, 3, 0, 0);
    list.Add(0, k1356, 1, k2, -1);
    list.Add(0, k2, 1, 0, 0);
    list.Add(0, k1356, 1, 0, 0);
    list.Add(0, k1356, 1, k2, 1);
    list.Add(0, k1356, 2, 0, 0);
    list.Add(0, k1356, 7, k2, 1); // equal to the product above (m1 ignored)
    list.SortUnique();
    std::vector<std::string> texts;
    for (int k = 0; k < list.Count(); ++k)
        texts.push_back(list.Get(k)->GetText());
    EXPECT_EQ(texts, (std::vector<std::string>{"2", "13.56", "13.56*2", "13.56*3", "13.56-2", "13.56+2", "13.56+2*2"}));
}
