#include "foundation/Messages.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include <locale.h>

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

// Bytes of the first maxChars characters of text (all of it when it has
// fewer); *utf8 becomes false when a byte in them is not part of a UTF-8
// sequence (it then counts as one character). *count (when given) receives
// the number of characters taken.
std::size_t PrefixBytes(const std::string& text, std::size_t maxChars, bool* utf8, std::size_t* count = nullptr)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t at = 0;
    std::size_t chars = 0;
    for (; chars < maxChars && at < n; ++chars) {
        const std::size_t len = Utf8SequenceLength(p + at, n - at);
        if (len == 0)
            *utf8 = false;
        at += len == 0 ? 1 : len;
    }
    if (count)
        *count = chars;
    return at;
}

std::size_t CharCount(const std::string& text, bool* utf8)
{
    std::size_t chars = 0;
    PrefixBytes(text, text.size(), utf8, &chars);
    return chars;
}

const char* Ellipsis(bool utf8) { return utf8 ? "\xE2\x80\xA6" : "..."; }

// The C locale, in which the C library words its error texts in English.
locale_t CLocale()
{
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

} // namespace

std::string ShortenText(const std::string& text, std::size_t maxChars)
{
    bool utf8 = true;
    const std::size_t at = PrefixBytes(text, maxChars, &utf8);
    if (at >= text.size())
        return text;
    std::string out(text, 0, at);
    out += Ellipsis(utf8);
    return out;
}

std::string QuotedValue(const std::string& value) { return ShortenText(value, kQuotedValueMax); }

std::string ShowNuls(const std::string& text)
{
    if (text.find('\0') == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size() + 8);
    for (const char c : text) {
        if (c == '\0')
            out += kNulShown;
        else
            out += c;
    }
    return out;
}

std::string ExcerptAround(const std::string& text, std::size_t at, std::size_t chars)
{
    if (at >= text.size())
        return ShowNuls(ShortenText(text, 2 * chars + 1));
    bool utf8 = true;
    // The last `chars` characters before `at`.
    const std::string before = text.substr(0, at);
    const std::size_t beforeChars = CharCount(before, &utf8);
    const std::size_t from = beforeChars > chars ? PrefixBytes(before, beforeChars - chars, &utf8) : 0;
    // The byte at `at` and `chars` characters after it.
    const std::size_t to = at + PrefixBytes(text.substr(at, 4 * (chars + 1)), chars + 1, &utf8);
    // One ellipsis for both ends, fitting the kept part: a UTF-8 one beside
    // bytes that are not would turn the whole message into Latin-1.
    bool keptUtf8 = true;
    CharCount(text.substr(from, to - from), &keptUtf8);
    std::string out;
    if (from > 0)
        out += Ellipsis(keptUtf8);
    out += text.substr(from, to - from);
    if (to < text.size())
        out += Ellipsis(keptUtf8);
    return ShowNuls(out);
}

std::string CaptionText(const std::string& text) { return ShortenText(text, kCaptionMax); }

namespace {

// The last `chars` characters of text (all of it when it has fewer).
std::string SuffixChars(const std::string& text, std::size_t chars, bool* utf8)
{
    const std::size_t total = CharCount(text, utf8);
    if (total <= chars)
        return text;
    return text.substr(PrefixBytes(text, total - chars, utf8));
}

// A path at most kPathShownMax characters long.
std::string ShortenPath(const std::string& path, bool* utf8)
{
    // The last component with its '/' (a trailing '/' belongs to it).
    const std::size_t slash = path.size() < 2 ? std::string::npos : path.rfind('/', path.size() - 2);
    std::string tail = slash == std::string::npos ? path : path.substr(slash);
    // The start of the path keeps at least a line.
    tail = SuffixChars(tail, kPathShownMax - kPathLineMax - 1, utf8);
    const std::size_t headChars = kPathShownMax - CharCount(tail, utf8) - 1;
    return path.substr(0, PrefixBytes(path, headChars, utf8)) + Ellipsis(*utf8) + tail;
}

// The path in lines of at most kPathLineMax characters, each broken after
// a '/' where the line has one.
std::string BreakPathIntoLines(const std::string& path, bool* utf8)
{
    std::string out;
    std::size_t at = 0;
    bool insideName = false; // breaking a name longer than any file name
    while (at < path.size()) {
        const std::string rest = path.substr(at);
        const std::size_t lineBytes = PrefixBytes(rest, kPathLineMax, utf8);
        if (lineBytes >= rest.size()) {
            out += rest;
            break;
        }
        std::size_t cut = rest.rfind('/', lineBytes - 1);
        if (cut != std::string::npos && (cut > 0 || insideName)) {
            cut += 1;
            insideName = false;
        } else {
            // A name longer than a line: whole on a line of its own, unless
            // it is longer than any file name.
            const std::size_t next = rest.find('/', 1);
            const std::size_t nameEnd = next == std::string::npos ? rest.size() : next + 1;
            insideName = insideName || CharCount(rest.substr(0, nameEnd), utf8) > kPathNameMax + 1;
            cut = insideName ? lineBytes : nameEnd;
        }
        out.append(rest, 0, cut);
        at += cut;
        if (at < path.size())
            out += '\n';
    }
    return out;
}

} // namespace

std::string PathForMessage(const std::string& path)
{
    bool utf8 = true;
    if (CharCount(path, &utf8) <= kPathShownMax)
        return BreakPathIntoLines(path, &utf8);
    return BreakPathIntoLines(ShortenPath(path, &utf8), &utf8);
}

std::string SystemErrorText(int errorNumber)
{
    const int saved = errno;
    const locale_t c = CLocale();
    std::string text = c != static_cast<locale_t>(nullptr) ? ::strerror_l(errorNumber, c) : std::strerror(errorNumber);
    errno = saved;
    return text;
}

std::string FileFailureText(const std::string& head, const std::string& path, const std::string& reason)
{
    std::string text = head + "\n" + PathForMessage(path);
    if (!reason.empty())
        text += "\n" + reason;
    return text;
}

std::string ExceptionReason(const std::exception_ptr& e)
{
    try {
        if (e)
            std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
        return SystemErrorText(ENOMEM);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
    }
    return "Unknown error";
}

void ReportCommandFailure(const std::string& command, const std::exception_ptr& e) noexcept
{
    try {
        const std::string reason = ExceptionReason(e);
        ShowWarning(command, command.empty() ? reason : command + " failed:\n" + reason);
        return;
    } catch (...) {
    }
    // No box: the message at least where a terminal sees it, without
    // allocating.
    const char* what = "unknown error";
    try {
        if (e)
            std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
        what = "out of memory";
    } catch (const std::exception& x) {
        what = x.what();
    } catch (...) {
    }
    std::fprintf(stderr, "%s failed: %s\n", command.empty() ? "A command" : command.c_str(), what);
}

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
