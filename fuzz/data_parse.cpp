// Fuzz target: the data layer's readers of untrusted text on arbitrary
// bytes: the CSV series text of a "Data" element, the "Freq" attribute and
// the pasted data-set text. None of them raises; a crash, a read past the
// input, undefined behaviour or an exception is a fault, and so is any of:
// - a series read from text, printed and read again does not give the same
//   records, or its printed text is not C's "%g,%u,%g,%g,%g,%g" per record;
// - a number field reads differently from strtod (the "C" locale; the
//   readers take no hexadecimal text), an integer field differently from
//   strtoll or strtoull within its type's range;
// - a "Freq" attribute that reads does not print and read back the same;
// - pasted data sets, copied and pasted again, do not copy the same;
// - a series text without its blank first line (a script trimmed the blank
//   and the line break after the start tag) reads other records;
// - a pasted text with blanks XML allows inside its tags (space, tab, CR,
//   LF) pastes other data sets than the text as the program writes it.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Freqs.h"
#include "data/NumScan.h"
#include "foundation/XmlNode.h"
#include "platform/Seams.h"
#include "tests/common/TagBlanks.h"

namespace {

[[noreturn]] void Fault(const char* what)
{
    std::fprintf(stderr, "data_parse fault: %s\n", what);
    std::abort();
}

bool SameDouble(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    std::uint64_t x = 0, y = 0;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

bool SameRecord(const SDataRec& a, const SDataRec& b)
{
    return SameDouble(a.t, b.t) && a.status == b.status && SameDouble(a.f, b.f) && SameDouble(a.v, b.v) &&
           SameDouble(a.i, b.i) && SameDouble(a.phase, b.phase);
}

bool SameSeries(const CData& a, const CData& b)
{
    if (a.Count() != b.Count())
        return false;
    for (int k = 0; k < a.Count(); ++k)
        if (!SameRecord(*a.GetRecord(k), *b.GetRecord(k)))
            return false;
    return true;
}

// The series text as the format promises it, through the C library.
std::string ReferenceText(const CData& data)
{
    std::string text = " \r\nt,status,f,v,i,phase";
    char line[256];
    for (int k = 0; k < data.Count(); ++k) {
        const SDataRec& r = *data.GetRecord(k);
        const int n = std::snprintf(line, sizeof line, "\r\n%g,%u,%g,%g,%g,%g", r.t, r.status, r.f, r.v, r.i,
                                    r.phase);
        text.append(line, static_cast<std::size_t>(n));
    }
    text += "\r\n";
    return text;
}

// One number field: the reader against strtod on the same bytes. Text that
// strtod would read as hexadecimal is left out (the readers take none).
void CheckNumberField(std::string_view field)
{
    const std::string copy(field); // strtod needs the terminating NUL
    const char* begin = copy.c_str();
    const char* end = begin + copy.size();
    const char* s = numscan::SkipBlanks<true>(begin, end);
    if (s != end && (*s == '+' || *s == '-'))
        ++s;
    if (end - s >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        return;

    const char* p = begin;
    double ours = 0;
    const bool read = numscan::ScanDouble<true>(p, end, ours);
    char* stop = nullptr;
    const double theirs = std::strtod(begin, &stop);
    if (!read) {
        if (stop != begin)
            Fault("a number strtod reads was refused");
        return;
    }
    if (p != stop)
        Fault("a number field ends elsewhere than strtod's");
    if (!SameDouble(ours, theirs))
        Fault("a number field reads differently from strtod");
}

// One integer field: the readers against strtoll and strtoull. They read
// what those read within their type's range, and refuse a value outside it
// (and a negative status word) instead of wrapping it.
void CheckIntegerField(std::string_view field)
{
    const std::string copy(field);
    const char* begin = copy.c_str();
    const char* end = begin + copy.size();
    const char* s = numscan::SkipBlanks<true>(begin, end);
    const bool negative = s != end && *s == '-';

    char* stop = nullptr;
    errno = 0;
    const unsigned long long unsignedValue = std::strtoull(begin, &stop, 10);
    const bool unsignedFits = stop != begin && errno == 0 && unsignedValue <= UINT32_MAX;
    const char* p = begin;
    std::uint32_t u = 0;
    if (numscan::ScanU32<true>(p, end, u)) {
        if (p != stop || !unsignedFits || u != unsignedValue)
            Fault("an unsigned field reads differently from strtoull");
    } else if (unsignedFits && !negative) {
        Fault("an unsigned field strtoull reads was refused");
    }

    errno = 0;
    const long long signedValue = std::strtoll(begin, &stop, 10);
    const bool signedFits = stop != begin && errno == 0 && signedValue >= INT32_MIN && signedValue <= INT32_MAX;
    p = begin;
    std::int32_t i = 0;
    if (numscan::ScanI32<true>(p, end, i)) {
        if (p != stop || !signedFits || i != signedValue)
            Fault("a signed field reads differently from strtoll");
    } else if (signedFits) {
        Fault("a signed field strtoll reads was refused");
    }
}

void CheckNumberFields(std::string_view text)
{
    int fields = 0;
    std::size_t start = 0;
    while (start <= text.size() && fields < 64) {
        std::size_t stop = text.find_first_of(",\n", start);
        if (stop == std::string_view::npos)
            stop = text.size();
        CheckNumberField(text.substr(start, stop - start));
        CheckIntegerField(text.substr(start, stop - start));
        ++fields;
        start = stop + 1;
    }
}

// A series read from text: printed as the format says, read back to the
// same records (once printed, six digits are a fixed point), printed the
// same again; the single-line reader agrees with the bulk one.
void CheckSeriesText(const std::string& text)
{
    CData first;
    const int appended = first.ParseText(text.data(), text.size());
    if (appended != first.Count())
        Fault("ParseText's count differs from the records appended");

    const std::string printed = first.FormatText();
    if (printed != ReferenceText(first))
        Fault("series text is not the C library's %g form");
    for (int k = 0; k < first.Count(); ++k) {
        SDataRec one;
        const std::string line = FormatDataRec(first.GetRecord(k));
        if (!ParseDataRec(&one, line))
            Fault("a printed line does not read");
        CData single;
        const std::string alone = " \r\nheader\r\n" + line;
        single.ParseText(alone.data(), alone.size());
        if (single.Count() != 1 || !SameRecord(*single.GetRecord(0), one))
            Fault("the line reader and the series reader differ");
    }

    CData second;
    if (second.ParseText(printed.data(), printed.size()) != first.Count())
        Fault("a printed series does not read back whole");
    const std::string reprinted = second.FormatText();
    if (reprinted != printed)
        Fault("a series printed twice differs");
    CData third;
    third.ParseText(reprinted.data(), reprinted.size());
    if (!SameSeries(second, third))
        Fault("a series read from its printed text differs");

    // A text whose first line holds more than blanks is the text without
    // the blank line before its header.
    const std::size_t firstBreak = text.find_first_of("\r\n");
    if (text.find_first_not_of(" \t\v\f", 0) < std::min(firstBreak, text.size())) {
        const std::string withBlank = " \r\n" + text;
        CData blank;
        blank.ParseText(withBlank.data(), withBlank.size());
        if (!SameSeries(blank, first))
            Fault("a series text reads differently without its blank line");
    }

    // The same text as a "Data" element.
    CXMLNode node("Data");
    node.storing = false;
    node.SetText(text);
    CData fromNode;
    if (!fromNode.Xchg(&node) || !SameSeries(fromNode, first))
        Fault("the Data element reads differently from its text");
}

// A "Freq" attribute: when it reads, its text reads back to the same values.
void CheckFreqAttr(const std::string& text)
{
    CFreq freq;
    if (!freq.ParseFreqAttr(text))
        return;
    (void)freq.GetText();
    const std::string printed = freq.FreqAttrText();
    CFreq again;
    if (!again.ParseFreqAttr(printed))
        Fault("a printed Freq attribute does not read");
    if (again.f1 != freq.f1 || again.m1 != freq.m1 || again.f2 != freq.f2 || again.m2 != freq.m2 ||
        again.f != freq.f || CFreq::Compare(&again, &freq) != 0)
        Fault("a Freq attribute reads back differently");
    if (again.FreqAttrText() != printed || again.GetText() != freq.GetText())
        Fault("a Freq attribute prints differently");
}

// The text the data sets pasted from a clipboard text copy to; "" when
// the text does not paste.
std::string PastedAndCopied(const std::string& clipboardText)
{
    IClipboard& clipboard = Clipboard();
    clipboard.SetText(clipboardText);
    CDataSets pasted;
    if (!pasted.PasteFromClipboard(true))
        return std::string();
    pasted.CopySelectedToClipboard();
    return clipboard.GetText();
}

// Pastes a clipboard text into a fresh list; every pasted set's series
// survives its own text; the pasted sets, copied and pasted again, copy the
// same.
void CheckPaste(const std::string& clipboardText)
{
    IClipboard& clipboard = Clipboard();
    clipboard.SetText(clipboardText);
    CDataSets pasted;
    const bool probe = pasted.PasteFromClipboard(false);
    if (probe != IsOstDataText(clipboardText))
        Fault("the paste probe disagrees with the text test");
    const bool ok = pasted.PasteFromClipboard(true);
    if (ok && !probe)
        Fault("pasted text the probe refused");
    for (const auto& set : pasted.sets)
        for (const auto& data : set->items) {
            const std::string printed = data->FormatText();
            CData again;
            again.ParseText(printed.data(), printed.size());
            if (again.FormatText() != printed)
                Fault("a pasted series does not survive its text");
        }

    pasted.CopySelectedToClipboard();
    const std::string copied = clipboard.GetText();
    CDataSets second;
    if (!second.PasteFromClipboard(true))
        Fault("copied data sets do not paste");
    if (second.Count() != pasted.CountSelected())
        Fault("pasting copied data sets gives another count");
    second.CopySelectedToClipboard();
    if (clipboard.GetText() != copied)
        Fault("copied data sets pasted and copied again differ");
}

// A paste text with the input as a data set's series and frequency, so that
// the readers behind the paste see fuzzed text from the first run on. The
// XML form escapes nothing, so the bytes that would end the text or the
// attribute are left out.
std::string WrapAsPasteText(const std::string& input)
{
    std::string series, freq;
    for (char c : input)
        if (c != '<')
            series += c;
    const std::size_t cut = series.find('\n');
    for (char c : series.substr(0, cut))
        if (c != '"' && c != '>')
            freq += c;
    CXMLNode root("OSTData");
    CXMLNode* set = root.AddChild("DataSets")->AddChild("DataSet");
    set->SetAttr("name", "x");
    CXMLNode* data = set->AddChild("Data");
    data->SetAttr("Freq", freq);
    data->SetText(series);
    std::string text;
    root.Print(text);
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(bytes), size);
    CheckNumberFields(input);
    CheckSeriesText(input);
    CheckFreqAttr(input);
    CheckPaste(input);
    const std::string wrapped = WrapAsPasteText(input);
    CheckPaste(wrapped);
    // The same text with blanks in its tags, chosen by the input's bytes.
    std::size_t next = 0;
    const std::string blanked = ReformatTags(wrapped, [&](TagBlank where) {
        return BlankRun(input.empty() ? 0 : static_cast<unsigned char>(input[next++ % input.size()]), where);
    });
    if (PastedAndCopied(blanked) != PastedAndCopied(wrapped))
        Fault("a paste text with blanks in its tags pastes differently");
    // The warnings of pastes that left something out (not shown here).
    RunPostedTasks();
    return 0;
}
