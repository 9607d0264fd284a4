// The instrument page's driver commands and its log.
#include <string>

#include "app/SettingsPages.h"
#include "document/RunControl.h"
#include "foundation/Messages.h"
#include "instrument/PvqConfig.h"
#include "platform/GlobalReset.h"
#include "platform/Seams.h"

namespace {

CInstrumentLog g_log;

// Clears the lines before dropping onChange, so a listener still attached is told once that the
// log is now empty.
void ResetInstrumentLog()
{
    g_log.Clear();
    g_log.onChange = nullptr;
}
// Registers the reset during static initialisation of this file; InstrumentLog names g_registered
// only to use the flag.
const bool g_registered = RegisterGlobalReset(ResetInstrumentLog);

// The identity lines of a revision record.
void AddRevisionLines(CInstrumentLog& log, const SPVQRevision& rev)
{
    // Each revision prints four lines under whatever heading the caller added just before.
    log.Add("Name : " + PVQFieldText(rev.name));
    // The casts make the fields print as signed 16-bit numbers, so a field holding 65535 prints as
    // -1.
    log.Add("Major : " + std::to_string(static_cast<std::int16_t>(rev.major)));
    log.Add("Minor : " + std::to_string(static_cast<std::int16_t>(rev.minor)));
    log.Add("Date : " + FormatPVQDate(static_cast<int>(rev.date)));
}

} // namespace

// ---------------------------------------------------------------------------
// The log
// ---------------------------------------------------------------------------

void CInstrumentLog::Add(const std::string& line)
{
    // Splits the text at CR, LF or CRLF and keeps each piece as its own line. "a\r\nb" gives "a"
    // and "b". "a\n" gives just "a", because a break at the very end adds nothing. "" gives one
    // empty line, which the callers use as a separator. "\n\n" gives two empty lines.
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = line.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            lines_.push_back(line.substr(start));
            break;
        }
        lines_.push_back(line.substr(start, end - start));
        start = end + 1;
        // Counting CRLF as one break; without this step "\r\n" would leave an extra empty line.
        if (line[end] == '\r' && start < line.size() && line[start] == '\n')
            ++start;
        if (start >= line.size())
            break;
    }
    // onChange fires once per Add, however many lines the text was split into.
    if (onChange)
        onChange();
}

void CInstrumentLog::Clear()
{
    lines_.clear();
    if (onChange)
        onChange();
}

// Every line, the last included, ends with CRLF; an empty log gives "".
std::string CInstrumentLog::ClipboardText() const
{
    std::string text;
    for (const std::string& line : lines_)
        text += line + "\r\n";
    return text;
}

CInstrumentLog& InstrumentLog()
{
    (void)g_registered;
    return g_log;
}

void CopyInstrumentLog() { Clipboard().SetText(InstrumentLog().ClipboardText()); }

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

void SetConnectionState(int state) { RunControl().SetConnectionState(state); }

bool ConnectInstrument(SPVQPage& page)
{
    // The page is applied before anything else; if that fails, neither the driver check nor the
    // connection state is touched.
    if (!ApplyPVQPage(page))
        return false;
    if (!CheckPVQDriverLoaded("Connect"))
        return false;
    // The state reads "connecting" for the whole blocking call, then ends as connected or
    // disconnected depending on what ReportDriverError returns.
    SetConnectionState(kConnecting);
    int code = 0;
    {
        // The wait cursor covers only the driver call, so it is gone before any error box appears.
        CWaitCursor wait;
        code = pvq2dll_connectTCPIP(g_InstrumentIndex, g_InstrumentAddress.c_str(), g_ConnectTimeout);
    }
    if (ReportDriverError("Connect", code)) {
        SetConnectionState(kConnected);
        ShowPVQPage(page);
        return true;
    }
    SetConnectionState(kDisconnected);
    return false;
}

void DisconnectInstrument(SPVQPage& page)
{
    // Without the library there is nothing to disconnect; the state is
    // "not connected" all the same.
    if (PVQDriverLoaded())
        pvq2dll_disconnect(g_InstrumentIndex);
    SetConnectionState(kDisconnected);
    ShowPVQPage(page);
}

// Rebuilds the log as sections separated by empty lines. The first driver error stops it and
// leaves the sections written so far. The DLL revision is read even without a connection; a
// negative g_ConnectState ends the report after that section with false.
bool ReadInstrumentInfo()
{
    if (!CheckPVQDriverLoaded("DLL"))
        return false;
    CInstrumentLog& log = InstrumentLog();
    log.Clear();

    log.Add("DLL");
    int code = 0;
    {
        CWaitCursor wait;
        code = pvq2dll_getDLLRevision(&g_DllRevision);
    }
    if (!ReportDriverError("DLL", code))
        return false;
    AddRevisionLines(log, g_DllRevision);

    if (g_ConnectState < 0) {
        log.Add("");
        log.Add("PVQ not connected");
        return false;
    }

    log.Add("");
    log.Add("System time");
    {
        CWaitCursor wait;
        code = pvq2dll_getSystemTime(g_InstrumentIndex, &g_PVQTime);
    }
    if (!ReportDriverError("Read system time", code))
        return false;
    log.Add(FormatPVQTime(g_PVQTime));

    log.Add("");
    log.Add("PVQ");
    {
        CWaitCursor wait;
        code = pvq2dll_getPVQ2Revision(g_InstrumentIndex, &g_PVQRevision);
    }
    if (!ReportDriverError("PVQ", code))
        return false;
    AddRevisionLines(log, g_PVQRevision);

    static const char* const kComponents[3] = {"Probe", "Cable", "Receiver"};
    for (std::uint32_t c = 0; c < 3; ++c) {
        log.Add("");
        log.Add(kComponents[c]);
        // The component index is written into the shared g_SystemInfo before each query. The same
        // struct is reused, so its name, model and serial are overwritten on every pass.
        g_SystemInfo.component = c;
        {
            CWaitCursor wait;
            code = pvq2dll_getSystemInfo(g_InstrumentIndex, &g_SystemInfo);
        }
        if (!ReportDriverError(kComponents[c], code))
            return false;
        log.Add("Name : " + PVQFieldText(g_SystemInfo.name));
        log.Add("Model : " + PVQFieldText(g_SystemInfo.model));
        log.Add("SN : " + PVQFieldText(g_SystemInfo.serial));
    }
    return true;
}

bool ReadInstrumentConfig(const std::function<void()>& showFreqPage, const std::function<void()>& showConfigPage)
{
    if (!CheckPVQDriverLoaded(kCaptionReadConfig))
        return false;
    int code = 0;
    {
        CWaitCursor wait;
        code = pvq2dll_getStdConfig(g_InstrumentIndex, &g_StdConfig, g_Fundamentals, g_MultiStates);
    }
    if (!ReportDriverError(kCaptionReadConfig, code))
        return false;
    // Visits the pairs 1–2, 0–1, then 1–2. If each call puts its pair in order, that sequence
    // leaves all three entries ordered.
    OrderFundamentals(1, 2);
    OrderFundamentals(0, 1);
    OrderFundamentals(1, 2);
    // The frequency page is refreshed as soon as the standard configuration is read, even if the
    // averaging or attenuation read fails later. The config page is refreshed only after all three
    // reads succeed.
    if (showFreqPage)
        showFreqPage();

    {
        CWaitCursor wait;
        code = pvq2dll_getAvgConfig(g_InstrumentIndex, &g_Averaging);
    }
    if (!ReportDriverError(kCaptionReadAveraging, code))
        return false;

    {
        CWaitCursor wait;
        code = pvq2dll_getAttenuation(g_InstrumentIndex, &g_Attenuation);
    }
    if (!ReportDriverError(kCaptionReadAttenuation, code))
        return false;
    if (showConfigPage)
        showConfigPage();
    return true;
}

int WriteInstrumentConfig() { return WritePVQConfig(); }

bool SetInstrumentTime()
{
    if (!CheckPVQDriverLoaded("Set system time"))
        return false;
    CInstrumentLog& log = InstrumentLog();
    log.Clear();
    log.Add("System time");
    // Takes the local time, then logs it before sending it, so the log shows the time that was
    // sent even when the call fails.
    GetLocalPVQTime(g_PVQTime);
    log.Add(FormatPVQTime(g_PVQTime));
    int code = 0;
    {
        CWaitCursor wait;
        code = pvq2dll_setSystemTime(g_InstrumentIndex, &g_PVQTime);
    }
    return ReportDriverError("Set system time", code);
}

std::string InstrumentClockText()
{
    // Overwrites the shared g_PVQTime, replacing any time last read from the instrument.
    GetLocalPVQTime(g_PVQTime);
    return FormatPVQTime(g_PVQTime);
}
