/*
 * Implements CFreq's frequency arithmetic, ordering, display text and "Freq" attribute exchange,
 * the owning list CFreqs, and CFreqCollector. The collector empties its output list when
 * constructed and copies into it each frequency that compares unequal to all earlier ones. Its set
 * holds the caller's pointers, so they must stay alive until Finish, which sorts the list.
 */
#include "data/Freqs.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>

#include "data/NumScan.h"
#include "foundation/NumText.h"
#include "foundation/XmlNode.h"

void CFreq::Set(std::uint32_t f1_, std::uint32_t m1_, std::uint32_t f2_, std::int32_t m2_)
{
    f1 = f1_;
    m1 = m1_;
    f2 = f2_;
    m2 = m2_;
    id = -1;
    // Unsigned 32-bit arithmetic: a difference product wraps back into range.
    f = f1 * m1 + f2 * static_cast<std::uint32_t>(m2);
}

void CFreq::Assign(const CFreq* src)
{
    if (src)
        *this = *src;
}

int CFreq::Compare(const CFreq* a, const CFreq* b)
{
    // Two nulls are equal, and a non-null a against a null b gives 1.
    if (!a || !b)
        return (a == b) ? 0 : (a ? 1 : -1);
    if (a->f1 != b->f1)
        return a->f1 < b->f1 ? -1 : 1;
    if (a->f2 != b->f2)
        return a->f2 < b->f2 ? -1 : 1;
    // A product compares only m2 and never m1. Harmonics all have f2 = 0, so they are ordered by
    // m1: 13.56 MHz with m1 2 against m1 3 gives -1.
    if (a->f2 != 0) {
        if (a->m2 != b->m2)
            return a->m2 < b->m2 ? -1 : 1;
    } else if (a->m1 != b->m1) {
        return a->m1 < b->m1 ? -1 : 1;
    }
    return 0;
}

std::string CFreq::GetText() const
{
    if (f1 == 0)
        return {};
    std::string s = FormatFixed(f1 * 1e-6, 6, true);
    // A multiplier of 2 or more ends the text here, so any m2 is not shown.
    if (m1 >= 2) {
        s += '*';
        s += std::to_string(m1);
        return s;
    }
    if (m2 == 0)
        return s;
    s += m2 > 0 ? '+' : '-';
    s += FormatFixed(f2 * 1e-6, 6, true);
    // m2 is widened before llabs so that the magnitude of the most negative int32 does not
    // overflow.
    const long long mag = std::llabs(static_cast<long long>(m2));
    if (mag > 1) {
        s += '*';
        s += std::to_string(mag);
    }
    return s;
}

std::string CFreq::FreqAttrText() const
{
    std::string s;
    s.reserve(56);
    const auto put = [&s](auto value) {
        // Sixteen bytes hold any field: 4294967295 has ten characters and -2147483648 has eleven.
        char buf[16];
        s.append(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
    };
    put(f1);
    s += ',';
    put(m1);
    s += ',';
    put(f2);
    s += ',';
    put(m2);
    s += ',';
    put(f);
    return s;
}

bool CFreq::ParseFreqAttr(const std::string& text)
{
    using namespace numscan;
    const char* p = text.data();
    const char* const end = p + text.size();
    // The && chain stops at the first field or comma that fails, so the fields read before it keep
    // their new values.
    return ScanU32<true>(p, end, f1) && ScanChar(p, end, ',') && ScanU32<true>(p, end, m1) && ScanChar(p, end, ',') &&
           ScanU32<true>(p, end, f2) && ScanChar(p, end, ',') && ScanI32<true>(p, end, m2) &&
           ScanChar(p, end, ',') && ScanU32<true>(p, end, f);
}

bool CFreq::Xchg(CXMLNode* node)
{
    if (!node)
        return false;
    if (node->storing)
        return node->SetAttr("Freq", FreqAttrText());
    const std::string* value = node->FindAttr("Freq");
    return ParseFreqAttr(value ? *value : std::string());
}

// ---------------------------------------------------------------------------

CFreqs::~CFreqs() { Clear(); }

void CFreqs::Clear() { items.clear(); }

void CFreqs::Add(int id, std::uint32_t f1, std::uint32_t m1, std::uint32_t f2, std::int32_t m2)
{
    auto freq = std::make_unique<CFreq>();
    freq->Set(f1, m1, f2, m2);
    freq->id = id;
    items.push_back(std::move(freq));
}

void CFreqs::Append(CFreq* freq)
{
    // The unique_ptr built in place owns freq from here on.
    if (freq)
        items.emplace_back(freq);
}

void CFreqs::AddCopy(const CFreq* freq)
{
    if (freq)
        items.push_back(std::make_unique<CFreq>(*freq));
}

void CFreqs::Assign(const CFreqs& src)
{
    if (&src == this)
        return;
    // The copies are built aside and moved in last, so an exception while copying leaves items as
    // it was.
    std::vector<std::unique_ptr<CFreq>> copy;
    copy.reserve(src.items.size());
    for (const auto& freq : src.items)
        copy.push_back(std::make_unique<CFreq>(*freq));
    items = std::move(copy);
}

CFreq* CFreqs::Get(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return items[static_cast<std::size_t>(index)].get();
}

int CFreqs::Find(const CFreq* freq) const
{
    for (int k = 0; k < Count(); ++k)
        if (CFreq::Compare(items[static_cast<std::size_t>(k)].get(), freq) == 0)
            return k;
    return -1;
}

void CFreqs::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    items.erase(items.begin() + index);
}

void CFreqs::Swap(int i, int j)
{
    if (i < 0 || i >= Count() || j < 0 || j >= Count())
        return;
    std::swap(items[static_cast<std::size_t>(i)], items[static_cast<std::size_t>(j)]);
}

void CFreqs::SortUnique()
{
    // A stable sort keeps equal entries in list order, so the first of each
    // run of equal entries is the one that came earliest.
    std::stable_sort(items.begin(), items.end(), [](const std::unique_ptr<CFreq>& a, const std::unique_ptr<CFreq>& b) {
        return CFreq::Compare(a.get(), b.get()) < 0;
    });
    // std::unique keeps the first of each run of equal entries, which the stable sort made the
    // earliest in list order. The moved-from tail is then erased.
    const auto last = std::unique(items.begin(), items.end(),
                                  [](const std::unique_ptr<CFreq>& a, const std::unique_ptr<CFreq>& b) {
                                      return CFreq::Compare(a.get(), b.get()) == 0;
                                  });
    items.erase(last, items.end());
}

CFreqCollector::CFreqCollector(CFreqs& out) : out_(out) { out_.Clear(); }

void CFreqCollector::Add(const CFreq* freq)
{
    // A repeat of the previous frequency skips the set lookup. The set compares by Compare, so a
    // different object with equal values is also not copied again.
    if (!freq || (last_ && CFreq::Compare(freq, last_) == 0))
        return;
    if (seen_.insert(freq).second)
        out_.AddCopy(freq);
    last_ = freq;
}

// The list is already distinct here, so SortUnique only sorts it.
void CFreqCollector::Finish() { out_.SortUnique(); }
