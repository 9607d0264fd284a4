// The settings dialog's pages as plain state: for each page a record of
// what its controls hold, a Show function that fills the record from the
// settings and an Apply function that stores it back, field by field in the
// page's order, stopping at the first rejected field (its warning shown,
// the fields before it stay stored). The dialog (app/SettingsDialog.h) only
// copies these records to and from its controls; everything here runs
// without a widget.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "document/Settings.h"

// ---------------------------------------------------------------------------
// Pages
// ---------------------------------------------------------------------------

// The nine pages in tree order.
enum class ESettingsPage {
    Settings,
    PVQ,
    Frequencies,
    Configuration,
    AutoRun,
    AutoSave,
    Monitor,
    Document,
    Traces,
};
inline constexpr int kSettingsPageCount = 9;

// The caption of a page (its tree node text): "Settings", "PVQ", ...
const char* SettingsPageCaption(ESettingsPage page);

// ---------------------------------------------------------------------------
// Shared helpers
// ---------------------------------------------------------------------------

// A frequency as MHz text: 13560000 -> "13.56", 2000000 -> "2".
std::string MHzText(std::uint32_t hz);
// MHz to whole hertz (rounded half up); false when the result is not a
// frequency that fits 32 bits.
bool MHzToHz(double mhz, std::uint32_t* hz);
// The index of the first item not below value, the last when none is; -1
// for no items.
int ItemAtLeast(const std::vector<int>& items, int value);

// ---------------------------------------------------------------------------
// "Settings"
// ---------------------------------------------------------------------------

struct SSettingsPage {
    int startupIndex = 0;   // 0 "Default", 1 "Settings list"
    std::string settingsPath;
};
void ShowSettingsPage(SSettingsPage& page);
// Writes the settings-list file (its result is not looked at); true.
bool ApplySettingsPage(SSettingsPage& page);
// The startup choice, stored at once.
void SetStartupChoice(int index);
// Export the stored settings to a file; false (after its warning) when the
// file was not written.
bool SaveSettingsAs(const std::string& path);
// Read another settings file into the current settings; false (after its
// warning) when it was not read or is not a settings file. The caller
// shows every page and repaints the documents in either case.
bool LoadSettingsFrom(const std::string& path);
// Asks, then resets the settings except the instrument configuration; true
// when they were reset (the caller shows every page and repaints).
bool ResetSettingsAsked();

// ---------------------------------------------------------------------------
// "PVQ" (the instrument; the driver commands are in the instrument section)
// ---------------------------------------------------------------------------

struct SPVQPage {
    std::string address;  // IPComboBox
    std::string timeout;  // TimeOutEdit
    bool instrumentButtons = false;  // Write, Read and Set time enabled
};
void ShowPVQPage(SPVQPage& page);
bool ApplyPVQPage(SPVQPage& page);

// ---------------------------------------------------------------------------
// "Frequencies"
// ---------------------------------------------------------------------------

inline constexpr std::uint32_t kMinPlanHz = 307100;     // 0.3071 MHz
inline constexpr std::uint32_t kMaxPlanHz = 252000000;  // 252 MHz
inline constexpr int kMaxFundamentals = 3;

// Item texts of the page's lists and grid columns.
extern const std::vector<std::string> kFundamentalChoices;   // "0.35" ... "27.12"
extern const std::vector<std::string> kDetFilterItems;       // "1 MHz" ... "1 kHz"
extern const std::vector<std::string> kDetFilterLowItems;    // "100 kHz" ... "1 kHz"
extern const std::vector<std::string> kMeasModeItems;        // "CW", "Pulsed", "Multi-Level"
extern const std::vector<std::string> kTrackingItems;        // "Fixed", "Auto", "V", "I"
extern const std::array<std::string, 8> kFreqGridHeader;     // "Fund" ... "Track"
// The order buttons' captions: "±1", "±1, ±2", "±1, ±2, ±3".
std::string OrderCaption(int order);

struct SFreqPage {
    std::string fundText;  // FreqFundComboBox (the user's; Show leaves it)
    bool hasFunds = false;  // tab control shown (else "No fundamentals")
    std::vector<std::string> tabs;
    int tabIndex = -1;
    std::array<bool, 5> harm{};  // FreqH1CheckBox .. FreqH5CheckBox
    std::vector<std::string> partnerItems;  // "None", then the offered partners
    int partnerIndex = 0;
    bool partnerEnabled = false;
    std::array<bool, 3> orderShown{};
    std::array<bool, 3> orderChecked{};
    bool lowFilter = false;  // FreqDFLowComboBox shown instead of FreqDFComboBox
    int dfIndex = -1;        // -1: no item (a stored value outside the list)
    int dfLowIndex = -1;
    int mmIndex = 0;
    int ftIndex = 0;
    std::string vNoise;  // FreqVNLEdit
    std::string iNoise;  // FreqCNLEdit
    // The measurement list, one row per entry of g_Freqs (a single empty
    // row when there is none).
    std::vector<std::array<std::string, 8>> grid;
};

// Plan -> page; rebuilds g_Freqs and refreshes the monitor.
void ShowFreqPage(SFreqPage& page);
// Page -> plan (the fundamental text, then harmonics, tracking, filter and
// the two noise levels into the fundamental shown); false at a rejected
// noise level.
bool ApplyFreqPage(SFreqPage& page);
// Puts the active fundamental's frequency into the fundamental text (the
// dialog does it each time it is shown).
void FillFundamentalText(SFreqPage& page);

// The page's handlers; each shows the page again.
// A harmonic box or a list other than the partner's: apply, then show.
void FreqChanged(SFreqPage& page);
void FreqTabChanged(SFreqPage& page, int index);
void FreqPartnerChanged(SFreqPage& page, int position);
// order 1..3 (the first ticked order button); 0 leaves the order.
void FreqOrderClicked(SFreqPage& page, int order);
// A cell of the measurement list in row `entry` (0-based list entry): its
// fundamental becomes the one shown. False (nothing done) when no entry.
bool FreqListEntrySelected(SFreqPage& page, int entry);
bool CanAddFundamental(const std::string& text);
// Adds a fundamental at the MHz text; false when nothing was added.
bool AddFundamental(SFreqPage& page, const std::string& text);
bool CanRemoveFundamental();
void RemoveFundamental(SFreqPage& page);
bool CanDeleteAllFundamentals();
// Asks first; true when every fundamental was deleted.
bool DeleteAllFundamentals(SFreqPage& page);

// ---------------------------------------------------------------------------
// "Configuration"
// ---------------------------------------------------------------------------

extern const std::vector<int> kAttenuationItems;  // 0, 6, ... 30 dB
extern const std::vector<int> kResetDelayItems;   // 1, 2, 4, 10, 20, 40, 100 ms
inline constexpr int kAvgSizeItems = 16;          // "1" .. "16"

struct SConfigPage {
    bool agc = false;
    int attV = -1, attI = -1, delay = -1;  // item indexes
    bool avg = false;
    std::string avgSize;
    std::string dataRate;
};
void ShowConfigPage(SConfigPage& page);
bool ApplyConfigPage(SConfigPage& page);

// ---------------------------------------------------------------------------
// "AutoRun"
// ---------------------------------------------------------------------------

extern const std::vector<std::string> kStartDocItems;

struct SThresholdField {
    bool use = false;
    std::string value;
    bool enabled = false;  // the edit (white) or not (button face)
};

struct SRunPage {
    std::string updateRate;
    int startDoc = -1;
    std::vector<std::string> freqItems;  // "All", then the fundamentals
    int freqIndex = 0;
    bool freqEnabled = false;
    SThresholdField thrV, thrI, thrP;
    bool pauseBoxEnabled = false;
    SThresholdField pause;
    bool stopBoxEnabled = false;
    SThresholdField stop;
    bool stopStart = false;
    bool stopStartEnabled = false;
    bool maxTimeUse = false;
    std::string maxMinutes, maxSeconds;  // both always enabled; faded unless in use
    bool maxTimeStart = false;
    bool maxTimeStartEnabled = false;
    bool autoSave = false;
    bool close = false;
    bool closeEnabled = false;
};
void ShowRunPage(SRunPage& page);
bool ApplyRunPage(SRunPage& page);

// ---------------------------------------------------------------------------
// "Monitor"
// ---------------------------------------------------------------------------

struct SMonitorPage {
    bool hide = false;
    int digitsIndex = -1;  // "3" .. "8"
    QuantityFlags par{};
};
void ShowMonitorPage(SMonitorPage& page);
// Stores the page and refreshes the monitor; true.
bool ApplyMonitorPage(SMonitorPage& page);

// ---------------------------------------------------------------------------
// "Document"
// ---------------------------------------------------------------------------

struct SDocumentPage {
    std::string tool, operatorName, recipe, batch;
    std::string run;
    std::string z0Re;
};
void ShowDocumentPage(SDocumentPage& page);
bool ApplyDocumentPage(SDocumentPage& page);

// ---------------------------------------------------------------------------
// "Traces"
// ---------------------------------------------------------------------------

extern const std::vector<std::string> kTraceFreqItems;  // "Fundamentals only", "All frequencies"

struct STracesPage {
    int runAllFreqs = 0;
    QuantityFlags runPar{};
    int smithAllFreqs = 0;
    QuantityFlags tablePar{};
};
void ShowTracesPage(STracesPage& page);
bool ApplyTracesPage(STracesPage& page);

// ---------------------------------------------------------------------------
// "AutoSave"
// ---------------------------------------------------------------------------

struct SAutoSavePage {
    std::string path;
    bool tool = false, operatorName = false, recipe = false, batch = false;
    bool date = false, time = false, run = false;
    int delimiter = -1;  // 0 "Space", 1 "Underscore"
    std::string example;  // ASNameEdit
};
void ShowAutosavePage(SAutoSavePage& page);
bool ApplyAutosavePage(SAutoSavePage& page);

// ---------------------------------------------------------------------------
// The instrument: driver commands of the "PVQ" page and its log
// ---------------------------------------------------------------------------

// The page's log: plain text lines, kept for the whole program (also before
// the dialog is first shown) until a command clears it.
class CInstrumentLog {
public:
    // A line; a text holding line breaks becomes several lines.
    void Add(const std::string& line);
    void Clear();
    const std::vector<std::string>& Lines() const { return lines_; }
    // The clipboard form: every line followed by CR LF.
    std::string ClipboardText() const;
    // Called after every change (the dialog mirrors the lines).
    std::function<void()> onChange;

private:
    std::vector<std::string> lines_;
};
CInstrumentLog& InstrumentLog();

// Both copies of the connection state, then the status bar redrawn.
void SetConnectionState(int state);

// Connect: apply the page, then connect with the stored address and
// time-out. True when connected (the page is shown again).
bool ConnectInstrument(SPVQPage& page);
// Disconnect (result ignored), not connected, the page shown again.
void DisconnectInstrument(SPVQPage& page);
// The library's and the instrument's identity into the log (cleared
// first); true when every call succeeded.
bool ReadInstrumentInfo();
// The configuration read back from the instrument; the two callbacks show
// the frequency page (after the configuration record) and the
// configuration page (after the attenuation). True when every step
// succeeded.
bool ReadInstrumentConfig(const std::function<void()>& showFreqPage,
                          const std::function<void()>& showConfigPage);
// The configuration written to the instrument; the driver's result code.
int WriteInstrumentConfig();
// The computer's clock into the log and to the instrument; true on success.
bool SetInstrumentTime();
// The computer's clock as the page's clock field shows it.
std::string InstrumentClockText();
// Copies the log to the clipboard.
void CopyInstrumentLog();
