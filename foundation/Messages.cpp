#include "foundation/Messages.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/GlobalReset.h"
#include "platform/Seams.h"

std::string g_CustomColors;

namespace {

// The driver's success code (PVQ_SUCCESS; the driver's header lies above
// this layer).
constexpr int kDriverSuccess = 0x2000002;

DriverErrorTextProvider g_driverErrorText;

const bool g_registered = RegisterGlobalReset([] {
    g_driverErrorText = nullptr;
    g_CustomColors.clear();
});

// value as "%<width>d" (fill ' ') or "%0<width>d" (fill '0').
void AppendPadded(std::string& out, int value, int width, char fill)
{
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, value);
    std::string text(buf, res.ptr);
    const auto w = static_cast<std::size_t>(width);
    if (text.size() < w) {
        const std::size_t at = (fill == '0' && text[0] == '-') ? 1 : 0;
        text.insert(at, w - text.size(), fill);
    }
    out += text;
}

// Length of the UTF-8 sequence at p (at most n bytes there); 0 when the
// bytes there are not one.
std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t n)
{
    const unsigned char c = p[0];
    std::size_t len = 0;
    unsigned char lowest = 0x80; // smallest valid second byte
    unsigned char highest = 0xBF;
    if (c < 0x80)
        return 1;
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        if (c == 0xE0)
            lowest = 0xA0; // no overlong forms
        else if (c == 0xED)
            highest = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        if (c == 0xF0)
            lowest = 0x90;
        else if (c == 0xF4)
            highest = 0x8F;
    } else {
        return 0;
    }
    if (n < len || p[1] < lowest || p[1] > highest)
        return 0;
    for (std::size_t k = 2; k < len; ++k)
        if (p[k] < 0x80 || p[k] > 0xBF)
            return 0;
    return len;
}

// A line of a message box longer than this is cut: no box shows more, and a
// megabyte line would take the box many seconds to lay out.
constexpr std::size_t kMessageLineMax = 300;

// The text with every line longer than kMessageLineMax shortened.
std::string FitMessageLines(const std::string& text)
{
    std::size_t longest = 0;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    if (longest <= kMessageLineMax)
        return text;
    std::string out;
    for (std::size_t start = 0; start <= text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        out += ShortenText(text.substr(start, std::min(end - start, 4 * kMessageLineMax + 4)), kMessageLineMax);
        if (end < text.size())
            out += '\n';
        start = end + 1;
    }
    return out;
}

} // namespace

std::string ShortenText(const std::string& text, std::size_t maxChars)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t at = 0;
    bool utf8 = true;
    for (std::size_t chars = 0; chars < maxChars && at < n; ++chars) {
        const std::size_t len = Utf8SequenceLength(p + at, n - at);
        if (len == 0)
            utf8 = false;
        at += len == 0 ? 1 : len;
    }
    if (at >= n)
        return text;
    std::string out(text, 0, at);
    out += utf8 ? "\xE2\x80\xA6" : "...";
    return out;
}

std::string QuotedValue(const std::string& value) { return ShortenText(value, kQuotedValueMax); }

std::string CaptionText(const std::string& text) { return ShortenText(text, kCaptionMax); }

void BeepAlert() { Messages().Beep(); }

int WarningBox(const std::string& caption, const std::string& text)
{
    BeepAlert();
    return Messages().Show(MessageKind::Warning, FitMessageLines(caption), FitMessageLines(text));
}

void ShowWarning(const std::string& caption, const std::string& text) { WarningBox(caption, text); }

bool AskYesNo(const std::string& caption, const std::string& text)
{
    BeepAlert();
    return Messages().Show(MessageKind::Question, FitMessageLines(caption), FitMessageLines(text)) == ID_YES;
}

int InfoBox(const std::string& caption, const std::string& text)
{
    BeepAlert();
    return Messages().Show(MessageKind::Info, FitMessageLines(caption), FitMessageLines(text));
}

void SetDriverErrorTextProvider(DriverErrorTextProvider provider)
{
    (void)g_registered;
    g_driverErrorText = std::move(provider);
}

bool ReportDriverError(const std::string& caption, int code)
{
    if (code == kDriverSuccess)
        return true;
    std::string text = "Unknown error";
    if (g_driverErrorText) {
        try {
            text = g_driverErrorText(code);
        } catch (...) {
            text = "Unknown error";
        }
    }
    WarningBox(caption, text);
    return false;
}

CWaitCursor::CWaitCursor() { WaitCursor().Begin(); }

CWaitCursor::~CWaitCursor() { WaitCursor().End(); }

std::string NowText()
{
    const SLocalDateTime t = Clock().Now();
    std::string s;
    AppendPadded(s, t.year, 4, ' ');
    s += '/';
    AppendPadded(s, t.month, 2, '0');
    s += '/';
    AppendPadded(s, t.day, 2, '0');
    s += ' ';
    AppendPadded(s, t.hour, 2, '0');
    s += ':';
    AppendPadded(s, t.minute, 2, '0');
    s += ':';
    AppendPadded(s, t.second, 2, '0');
    return s;
}

void GetLocalDateTime(int* year, int* month, int* day, int* hour, int* minute, int* second)
{
    const SLocalDateTime t = Clock().Now();
    if (year)
        *year = t.year;
    if (month)
        *month = t.month;
    if (day)
        *day = t.day;
    if (hour)
        *hour = t.hour;
    if (minute)
        *minute = t.minute;
    if (second)
        *second = t.second;
}
