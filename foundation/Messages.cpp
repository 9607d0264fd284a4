#include "foundation/Messages.h"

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

} // namespace

void BeepAlert() { Messages().Beep(); }

int WarningBox(const std::string& caption, const std::string& text)
{
    BeepAlert();
    return Messages().Show(MessageKind::Warning, caption, text);
}

void ShowWarning(const std::string& caption, const std::string& text) { WarningBox(caption, text); }

bool AskYesNo(const std::string& caption, const std::string& text)
{
    BeepAlert();
    return Messages().Show(MessageKind::Question, caption, text) == ID_YES;
}

int InfoBox(const std::string& caption, const std::string& text)
{
    BeepAlert();
    return Messages().Show(MessageKind::Info, caption, text);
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
