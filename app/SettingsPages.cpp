/*
 * Moves settings between the program's stored globals and the plain page records the settings
 * dialog edits. Each Show function fills a record from the globals, formatting numbers as text and
 * stored values as list indices; the Apply functions parse the record and write back, warning and
 * returning false on a bad number, with fields before it already stored. The frequency functions
 * also edit the fundamentals table in place, keeping g_ActiveFundamental, partner numbers and
 * g_TriggerFund on the same fundamentals, and most end by calling ShowFreqPage.
 */
#include "app/SettingsPages.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <exception>

#include "data/Freqs.h"
#include "document/AppNotify.h"
#include "document/SettingsFile.h"
#include "document/SettingsList.h"
#include "foundation/Messages.h"
#include "foundation/NumText.h"
#include "instrument/PvqConfig.h"

namespace {

// Indexed by the ESettingsPage value; SettingsPageCaption gives an empty caption outside 0 to
// kSettingsPageCount-1.
const char* const kPageCaptions[kSettingsPageCount] = {
    "Settings", "PVQ", "Frequencies", "Configuration", "AutoRun", "AutoSave", "Monitor", "Document", "Traces",
};

// The item at index, "" outside the list.
std::string ItemText(const std::vector<std::string>& items, std::int64_t index)
{
    // e.g. a four-item list gives "" for index 4 or -1.
    return index >= 0 && index < static_cast<std::int64_t>(items.size()) ? items[static_cast<std::size_t>(index)]
                                                                          : std::string();
}

// index when it names an item of a list of `count`, else -1.
int IndexIn(std::int64_t index, std::size_t count)
{
    // e.g. IndexIn(3, 3) is -1 and IndexIn(2, 3) is 2; callers treat -1 as no selection.
    return index >= 0 && index < static_cast<std::int64_t>(count) ? static_cast<int>(index) : -1;
}

int ClampToInt(std::int64_t v)
{
    // Values beyond int's range become INT_MIN or INT_MAX instead of wrapping.
    return static_cast<int>(std::clamp<std::int64_t>(v, INT_MIN, INT_MAX));
}

std::string Fixed(double v) { return FormatFixed(v, 6, true); }

// The fundamental the frequency page shows (0-based); the count must be
// above 0. A stored index outside the fundamentals in use is moved to the
// nearest one.
int ActiveIndex(std::uint32_t count)
{
    // Writes the corrected index back to g_ActiveFundamental, e.g. with two fundamentals a stored
    // 3 becomes 1 and -1 becomes 0.
    if (g_ActiveFundamental >= static_cast<int>(count))
        g_ActiveFundamental = static_cast<int>(count) - 1;
    if (g_ActiveFundamental < 0)
        g_ActiveFundamental = 0;
    return g_ActiveFundamental;
}

// The first fundamental in use at hz, -1 when none.
int FundamentalAt(std::uint32_t hz)
{
    // Matches exact Hz values only.
    const std::uint32_t n = FundamentalCount();
    for (std::uint32_t k = 0; k < n; ++k)
        if (g_Fundamentals[k].freqHz == hz)
            return static_cast<int>(k);
    return -1;
}

// An intermodulation product f +- k x f2 stays within the plan's limits.
bool OrderFits(std::int64_t f, std::int64_t f2, int k)
{
    // Computed in 64 bits, so f - k*f2 can go below zero without wrapping and then fails the lower
    // limit.
    return f - k * f2 >= kMinPlanHz && f + k * f2 <= kMaxPlanHz;
}

// A noise level as the record stores it: false when it does not fit a
// 32-bit float (it would be infinite there).
bool NoiseLevelOrWarn(const std::string& field, const std::string& text, float* out)
{
    // ParseDoubleOrWarn shows its own warning on a bad number; *out is written only when both
    // checks pass.
    double v = 0;
    if (!ParseDoubleOrWarn(field, text, &v))
        return false;
    if (std::fabs(v) > static_cast<double>(FLT_MAX)) {
        WarningBox("", field + "\n" + "Infinite value");
        return false;
    }
    *out = static_cast<float>(v);
    return true;
}

std::string TrackingText(const SPVQFundamental& f)
{
    // Item 0 "Fixed" when tracking is off, else viTracking + 1: 0 gives "Auto", 1 "V", 2 "I", and
    // higher gives "".
    const std::int64_t item = f.trackingMode ? static_cast<std::int64_t>(f.viTracking) + 1 : 0;
    return ItemText(kTrackingItems, item);
}

} // namespace

const char* SettingsPageCaption(ESettingsPage page)
{
    const int k = static_cast<int>(page);
    return k >= 0 && k < kSettingsPageCount ? kPageCaptions[k] : "";
}

std::string MHzText(std::uint32_t hz) { return Fixed(hz * 1e-6); }

// Rounds half up by adding 0.5, e.g. 13.56 gives 13560000.5 and stores 13560000; the test is
// written so NaN, anything below 0 and anything from 2^32 up fail.
bool MHzToHz(double mhz, std::uint32_t* hz)
{
    const double x = mhz * 1e6 + 0.5;
    if (!(x >= 0.0 && x < 4294967296.0))
        return false;
    *hz = static_cast<std::uint32_t>(x);
    return true;
}

// The first item not below value, else the last item, and -1 for an empty list; e.g. with {0, 6,
// 12, 18, 24, 30}, 10 gives 2 (12) and 40 gives 5 (30).
int ItemAtLeast(const std::vector<int>& items, int value)
{
    if (items.empty())
        return -1;
    for (std::size_t k = 0; k < items.size(); ++k)
        if (items[k] >= value)
            return static_cast<int>(k);
    return static_cast<int>(items.size()) - 1;
}

// ---------------------------------------------------------------------------
// "Settings"
// ---------------------------------------------------------------------------

void ShowSettingsPage(SSettingsPage& page)
{
    // Index 1 means settings are shown at startup, 0 that they are not; SetStartupChoice reads it
    // the same way.
    page.startupIndex = g_ShowSettingsAtStartup ? 1 : 0;
    page.settingsPath = g_SettingsFileName;
}

// The page has no fields of its own to store: it refreshes the record and saves the settings list;
// a failed save only warns, and the result is true either way.
bool ApplySettingsPage(SSettingsPage& page)
{
    ShowSettingsPage(page);
    std::string reason;
    if (!LoadSaveSettingsList(true, g_SettingsListFileName, &reason))
        WarningBox("Settings", FileFailureText("Error saving file:", g_SettingsListFileName, reason));
    return true;
}

void SetStartupChoice(int index) { g_ShowSettingsAtStartup = index == 1; }

// Save and load both return false after a warning naming the path and the reason LoadSaveSettings
// gave.
bool SaveSettingsAs(const std::string& path)
{
    std::string reason;
    if (LoadSaveSettings(true, path, &reason))
        return true;
    WarningBox("Save Settings", FileFailureText("Cannot save settings file:", path, reason));
    return false;
}

bool LoadSettingsFrom(const std::string& path)
{
    std::string error;
    if (LoadSaveSettings(false, path, &error))
        return true;
    WarningBox("Load Settings", FileFailureText("Cannot load settings, or wrong file format:", path, error));
    return false;
}

// Resets only after a yes; false means the question was declined.
bool ResetSettingsAsked()
{
    if (!AskYesNo("Settings", "Reset all settings to default?"))
        return false;
    ResetSettings();
    return true;
}

// ---------------------------------------------------------------------------
// "PVQ"
// ---------------------------------------------------------------------------

void ShowPVQPage(SPVQPage& page)
{
    page.address = g_InstrumentAddress;
    page.timeout = IntToText(g_ConnectTimeout);
    page.instrumentButtons = g_ConnectState > 0;
}

// The address is stored before the time-out is parsed, so a bad time-out warns and returns false
// with the new address already kept.
bool ApplyPVQPage(SPVQPage& page)
{
    g_InstrumentAddress = page.address;
    int timeout = 0;
    if (!ParseIntOrWarn("Time-out", page.timeout, &timeout))
        return false;
    g_ConnectTimeout = timeout;
    return true;
}

// ---------------------------------------------------------------------------
// "Frequencies"
// ---------------------------------------------------------------------------

const std::vector<std::string> kFundamentalChoices = {"0.35", "0.4", "1", "2", "4", "13.56", "27.12"};
// The index in kDetFilterItems is the stored detFilter; the low list starts one item later, so its
// index is detFilter - 1 (detFilter 1 is its index 0).
const std::vector<std::string> kDetFilterItems = {"1 MHz", "100 kHz", "10 kHz", "1 kHz"};
const std::vector<std::string> kDetFilterLowItems = {"100 kHz", "10 kHz", "1 kHz"};
const std::vector<std::string> kMeasModeItems = {"CW", "Pulsed", "Multi-Level"};
const std::vector<std::string> kTrackingItems = {"Fixed", "Auto", "V", "I"};
const std::array<std::string, 8> kFreqGridHeader = {"Fund", "Harm", "IM", "IM freq", "Freq", "DF", "Mode", "Track"};

// e.g. order 2 gives "±1, ±2".
std::string OrderCaption(int order)
{
    std::string text;
    for (int k = 1; k <= order; ++k) {
        if (k > 1)
            text += ", ";
        text += "\xC2\xB1" + std::to_string(k);  // plus-minus sign
    }
    return text;
}

// Rebuilds the whole record: tabs, harmonics, intermodulation partner and orders, list indices and
// noise texts for the active fundamental, then the grid of all frequencies from BuildFreqList. It
// also clears the active fundamental's stored partner and order when they no longer fit.
void ShowFreqPage(SFreqPage& page)
{
    const std::uint32_t n = FundamentalCount();
    page.tabs.clear();
    page.partnerItems = {"None"};
    page.partnerIndex = 0;
    page.partnerEnabled = false;
    page.orderShown = {};
    page.orderChecked = {};
    // With no fundamentals the grid still gets one empty row and the active index is reset to 0.
    if (n == 0) {
        BuildFreqList();
        page.hasFunds = false;
        page.tabIndex = -1;
        g_ActiveFundamental = 0;
        page.grid.assign(1, {});
        AppNotify().RefreshMonitor(true);
        return;
    }

    const int a = ActiveIndex(n);
    SPVQFundamental& F = g_Fundamentals[a];
    const std::int64_t f = F.freqHz;

    page.hasFunds = true;
    for (std::uint32_t k = 0; k < n; ++k)
        page.tabs.push_back(MHzText(g_Fundamentals[k].freqHz) + " MHz");
    page.tabIndex = a;

    // The first harmonic is always on; ApplyFreqPage stores h1 as 1 regardless.
    page.harm[0] = true;
    page.harm[1] = F.h2 != 0;
    page.harm[2] = F.h3 != 0;
    page.harm[3] = F.h4 != 0;
    page.harm[4] = F.h5 != 0;

    // Partners: the lower fundamentals whose difference and sum products
    // stay within the plan's limits.
    if (F.intermodSel == 0)
        F.intermodFund2 = 0;
    // Lower fundamentals are tried from the first up, and the loop stops at the first whose
    // difference or sum leaves the limits; partner item k is fundamental k-1, and intermodFund2
    // holds that 1-based item, 0 meaning none.
    for (int k = 1; k <= a; ++k) {
        const std::int64_t f2 = g_Fundamentals[k - 1].freqHz;
        if (f - f2 < kMinPlanHz || f + f2 > kMaxPlanHz)
            break;
        page.partnerItems.push_back(MHzText(g_Fundamentals[k - 1].freqHz) + " MHz");
    }
    const std::uint32_t listed = static_cast<std::uint32_t>(page.partnerItems.size() - 1);
    if (listed == 0) {
        F.intermodFund2 = 0;
        F.intermodSel = 0;
    } else {
        page.partnerEnabled = true;
        // A partner number beyond the listed items, e.g. 2 when only one partner fits, is cleared
        // together with its order.
        if (F.intermodFund2 == 0 || F.intermodFund2 > listed) {
            F.intermodFund2 = 0;
            F.intermodSel = 0;
        } else {
            page.partnerIndex = static_cast<int>(F.intermodFund2);
            const std::int64_t f2 = g_Fundamentals[F.intermodFund2 - 1].freqHz;
            page.orderShown[0] = true;
            // Order 1 is always offered with a partner; orders 2 and 3 only when f ± 2·f2 or f ±
            // 3·f2 stay within the limits.
            page.orderShown[1] = OrderFits(f, f2, 2);
            page.orderShown[2] = OrderFits(f, f2, 3);
            for (int k = 0; k < 3; ++k)
                page.orderChecked[k] = F.intermodSel == static_cast<std::uint32_t>(k + 1);
        }
    }

    // Below 1 MHz the low filter list is used, e.g. detFilter 1 shows "100 kHz" there and
    // detFilter 0 shows no selection.
    page.lowFilter = f < 1000000;
    if (page.lowFilter)
        page.dfLowIndex = IndexIn(static_cast<std::int64_t>(F.detFilter) - 1, kDetFilterLowItems.size());
    else
        page.dfIndex = IndexIn(F.detFilter, kDetFilterItems.size());
    page.mmIndex = 0;
    page.ftIndex = IndexIn(F.trackingMode ? static_cast<std::int64_t>(F.viTracking) + 1 : 0, kTrackingItems.size());
    page.vNoise = Fixed(F.vNoiseLevel);
    page.iNoise = Fixed(F.iNoiseLevel);

    BuildFreqList();
    page.grid.clear();
    // Each row: fundamental, harmonic, signed intermodulation order (empty for 0) with its second
    // frequency, the frequency, and filter, mode and tracking when the entry's fundamental is in
    // the table.
    for (int i = 0; i < g_Freqs.Count(); ++i) {
        const CFreq* e = g_Freqs.Get(i);
        std::array<std::string, 8> row;
        row[0] = MHzText(e->f1);
        row[1] = IntToText(static_cast<int>(e->m1));
        if (e->m2 > 0)
            row[2] = "+" + std::to_string(e->m2);
        else if (e->m2 < 0)
            row[2] = std::to_string(e->m2);
        if (e->m2 != 0)
            row[3] = MHzText(e->f2);
        row[4] = MHzText(e->f);
        if (const int r = FundamentalAt(e->f1); r >= 0) {
            const SPVQFundamental& R = g_Fundamentals[r];
            row[5] = ItemText(kDetFilterItems, R.detFilter);
            row[6] = ItemText(kMeasModeItems, R.measMode);
            row[7] = TrackingText(R);
        }
        page.grid.push_back(std::move(row));
    }
    // The grid is never left empty; one blank row is used when BuildFreqList gives nothing.
    if (page.grid.empty())
        page.grid.assign(1, {});
    AppNotify().RefreshMonitor(true);
}

bool ApplyFreqPage(SFreqPage& page)
{
    const std::uint32_t n = FundamentalCount();
    if (n == 0)
        return true;  // no fundamental whose details could be stored
    const int a = ActiveIndex(n);
    SPVQFundamental& A = g_Fundamentals[a];

    double mhz = 0;
    // A fundamental text that does not parse is put back to the active frequency; one naming an
    // existing fundamental makes it active, but the details below still go to A, the fundamental
    // active on entry.
    if (!ParseDoubleOrWarn("Fundamental", page.fundText, &mhz)) {
        page.fundText = MHzText(A.freqHz);
    } else {
        std::uint32_t hz = 0;
        if (MHzToHz(mhz, &hz))
            if (const int k = FundamentalAt(hz); k >= 0)
                g_ActiveFundamental = k;
    }

    A.h1 = 1;
    A.h2 = page.harm[1] ? 1 : 0;
    A.h3 = page.harm[2] ? 1 : 0;
    A.h4 = page.harm[3] ? 1 : 0;
    A.h5 = page.harm[4] ? 1 : 0;
    // Measurement mode is always stored as 0, the "CW" item.
    A.measMode = 0;
    // A list without a selection (a stored value it has no item for) keeps
    // what is stored.
    if (page.ftIndex == 0) {
        A.trackingMode = 0;
        A.viTracking = 0;
    } else if (page.ftIndex > 0) {
        A.trackingMode = 1;
        A.viTracking = static_cast<std::uint32_t>(page.ftIndex - 1);
    }
    // The filter list used depends on A's own frequency, e.g. low index 2 stores detFilter 3; -1
    // keeps the stored filter.
    if (A.freqHz < 1000000) {
        if (page.dfLowIndex >= 0)
            A.detFilter = static_cast<std::uint32_t>(page.dfLowIndex + 1);
    } else if (page.dfIndex >= 0) {
        A.detFilter = static_cast<std::uint32_t>(page.dfIndex);
    }

    // Noise levels come last; a failure returns false with harmonics, tracking and filter already
    // stored.
    if (!NoiseLevelOrWarn("Voltage noise level", page.vNoise, &A.vNoiseLevel))
        return false;
    if (!NoiseLevelOrWarn("Current noise level", page.iNoise, &A.iNoiseLevel))
        return false;
    return true;
}

// Leaves fundText unchanged when there are no fundamentals.
void FillFundamentalText(SFreqPage& page)
{
    const std::uint32_t n = FundamentalCount();
    if (n > 0)
        page.fundText = MHzText(g_Fundamentals[ActiveIndex(n)].freqHz);
}

// The result of ApplyFreqPage is ignored; the page is re-shown even after a warning.
void FreqChanged(SFreqPage& page)
{
    ApplyFreqPage(page);
    ShowFreqPage(page);
}

// An index outside the fundamentals only re-shows the page.
void FreqTabChanged(SFreqPage& page, int index)
{
    const std::uint32_t n = FundamentalCount();
    if (index >= 0 && index < static_cast<int>(n)) {
        g_ActiveFundamental = index;
        page.fundText = MHzText(g_Fundamentals[index].freqHz);
    }
    ShowFreqPage(page);
}

// Position 0 ("None") clears partner and order; position p > 0 picks partner item p with order 1;
// a negative position changes nothing.
void FreqPartnerChanged(SFreqPage& page, int position)
{
    const std::uint32_t n = FundamentalCount();
    if (n > 0 && position >= 0) {
        SPVQFundamental& A = g_Fundamentals[ActiveIndex(n)];
        A.intermodFund2 = static_cast<std::uint32_t>(position);
        A.intermodSel = position > 0 ? 1 : 0;
    }
    ShowFreqPage(page);
}

// Orders outside 1 to 3 are ignored; the page is re-shown either way.
void FreqOrderClicked(SFreqPage& page, int order)
{
    const std::uint32_t n = FundamentalCount();
    if (n > 0 && order >= 1 && order <= 3)
        g_Fundamentals[ActiveIndex(n)].intermodSel = static_cast<std::uint32_t>(order);
    ShowFreqPage(page);
}

// An entry g_Freqs does not have returns false without re-showing; an entry whose fundamental is
// in the table makes that fundamental active.
bool FreqListEntrySelected(SFreqPage& page, int entry)
{
    const CFreq* e = g_Freqs.Get(entry);
    if (!e)
        return false;
    if (const int k = FundamentalAt(e->f1); k >= 0) {
        g_ActiveFundamental = k;
        page.fundText = MHzText(g_Fundamentals[k].freqHz);
    }
    ShowFreqPage(page);
    return true;
}

// The text must parse, name no existing fundamental and lie from 0.3071 to 252.0 MHz inclusive,
// and the table must be below kMaxFundamentals.
bool CanAddFundamental(const std::string& text)
{
    double mhz = 0;
    return FundamentalCount() < kMaxFundamentals && TryParseDouble(text, &mhz) && !IsFundamentalFreq(mhz) &&
           mhz >= 0.3071 && mhz <= 252.0;
}

bool AddFundamental(SFreqPage& page, const std::string& text)
{
    // The button is enabled only for a valid new frequency; the command
    // checks again, so that no call can put a fourth fundamental or a
    // frequency outside the plan's limits into the records.
    if (!CanAddFundamental(text))
        return false;
    double mhz = 0;
    TryParseDouble(text, &mhz);
    std::uint32_t hz = 0;
    if (!MHzToHz(mhz, &hz))
        return false;
    const std::uint32_t n = FundamentalCount();
    // p is the insertion point that keeps the table in ascending Hz order, e.g. with 2 and 13.56
    // MHz, adding 4 MHz gives p = 1; an equal Hz after rounding refuses the add before anything
    // changes.
    std::uint32_t p = n;
    for (std::uint32_t k = 0; k < n; ++k) {
        if (g_Fundamentals[k].freqHz == hz)
            return false;
        if (g_Fundamentals[k].freqHz > hz) {
            p = k;
            break;
        }
    }
    // The count is raised first, then the records from p up shift one slot and p gets a default
    // fundamental.
    g_StdConfig.numFunds = n + 1;
    for (std::uint32_t k = n; k > p; --k)
        g_Fundamentals[k] = g_Fundamentals[k - 1];
    SetDefaultFundamental(g_Fundamentals[p], hz);
    // Partner numbers are 1-based, so any partner at slot p or above has moved and is bumped, e.g.
    // partner 2 becomes 3 after an insert at p = 1.
    for (std::uint32_t k = p + 1; k <= n; ++k)
        if (g_Fundamentals[k].intermodFund2 >= p + 1)
            ++g_Fundamentals[k].intermodFund2;
    g_ActiveFundamental = static_cast<int>(p);
    // g_TriggerFund is 1-based with 0 for "All", so a trigger above p has moved too: trigger 2
    // becomes 3 after an insert at p = 1.
    if (g_TriggerFund > static_cast<int>(p))
        ++g_TriggerFund;
    ShowFreqPage(page);
    return true;
}

bool CanRemoveFundamental() { return FundamentalCount() > 0; }

void RemoveFundamental(SFreqPage& page)
{
    const std::uint32_t n = FundamentalCount();
    if (n == 0)
        return;
    // A trigger on a later fundamental moves down one; a trigger on the removed one (a + 1)
    // becomes a, the fundamental below it, or "All" when a is 0.
    const std::uint32_t a = static_cast<std::uint32_t>(ActiveIndex(n));
    if (g_TriggerFund > static_cast<int>(a))
        --g_TriggerFund;
    // Later fundamentals that used the removed one as partner lose partner and order; those with a
    // higher partner number move down with it.
    for (std::uint32_t k = a + 1; k < n; ++k) {
        SPVQFundamental& F = g_Fundamentals[k];
        if (F.intermodFund2 == a + 1) {
            F.intermodFund2 = 0;
            F.intermodSel = 0;
        } else if (F.intermodFund2 > a + 1) {
            --F.intermodFund2;
        }
    }
    for (std::uint32_t k = a; k + 1 < n; ++k)
        g_Fundamentals[k] = g_Fundamentals[k + 1];
    g_StdConfig.numFunds = n - 1;
    // The active index stays on the same slot, which now holds the next fundamental, or moves to
    // the new last one; e.g. removing the last of three makes 1 active.
    if (n - 1 > 0) {
        if (g_ActiveFundamental >= static_cast<int>(n - 1))
            g_ActiveFundamental = static_cast<int>(n - 2);
        page.fundText = MHzText(g_Fundamentals[g_ActiveFundamental].freqHz);
    }
    ShowFreqPage(page);
}

bool CanDeleteAllFundamentals() { return FundamentalCount() > 0; }

bool DeleteAllFundamentals(SFreqPage& page)
{
    if (!AskYesNo("Frequencies", "Do you want to delete all fundamentals?"))
        return false;
    // Only the count and indices are reset; the records stay in the table but are no longer
    // counted.
    g_StdConfig.numFunds = 0;
    g_ActiveFundamental = 0;
    g_TriggerFund = 0;
    ShowFreqPage(page);
    return true;
}

// ---------------------------------------------------------------------------
// "Configuration"
// ---------------------------------------------------------------------------

const std::vector<int> kAttenuationItems = {0, 6, 12, 18, 24, 30};
const std::vector<int> kResetDelayItems = {1, 2, 4, 10, 20, 40, 100};

// Stored values map to the first list item at or above them, e.g. attnVdB 10 shows "12", and a
// later apply stores 12.
void ShowConfigPage(SConfigPage& page)
{
    page.agc = g_Attenuation.isAGCOn == 1;
    page.attV = ItemAtLeast(kAttenuationItems, g_Attenuation.attnVdB);
    page.attI = ItemAtLeast(kAttenuationItems, g_Attenuation.attnIdB);
    page.delay = ItemAtLeast(kResetDelayItems, g_Attenuation.resetDelayms);
    page.avg = g_Averaging.isAverageEnabled == 1;
    page.avgSize = IntToText(static_cast<int>(g_Averaging.averageWindowSize));
    page.dataRate = IntToText(static_cast<int>(g_StdConfig.dataUpdateRate));
}

// List indices of -1 leave values unchanged; the size is stored as parsed, and a rate below 1
// becomes 100.
bool ApplyConfigPage(SConfigPage& page)
{
    g_Attenuation.isAGCOn = page.agc ? 1 : 0;
    if (const int k = IndexIn(page.attV, kAttenuationItems.size()); k >= 0)
        g_Attenuation.attnVdB = static_cast<std::uint8_t>(kAttenuationItems[k]);
    if (const int k = IndexIn(page.attI, kAttenuationItems.size()); k >= 0)
        g_Attenuation.attnIdB = static_cast<std::uint8_t>(kAttenuationItems[k]);
    if (const int k = IndexIn(page.delay, kResetDelayItems.size()); k >= 0)
        g_Attenuation.resetDelayms = static_cast<std::uint8_t>(kResetDelayItems[k]);
    g_Averaging.isAverageEnabled = page.avg ? 1 : 0;
    int size = 0;
    if (!ParseIntOrWarn("Size", page.avgSize, &size))
        return false;
    g_Averaging.averageWindowSize = static_cast<std::uint32_t>(size);
    int rate = 0;
    if (!ParseIntOrWarn("Data update rate", page.dataRate, &rate))
        return false;
    if (rate < 1)
        rate = 100;
    g_StdConfig.dataUpdateRate = static_cast<std::uint32_t>(rate);
    return true;
}

// ---------------------------------------------------------------------------
// "AutoRun"
// ---------------------------------------------------------------------------

const std::vector<std::string> kStartDocItems = {"Add data to active document",
                                                 "Delete old data in active document", "Create new document"};

// After "All" the frequency list names each fundamental in MHz; a g_TriggerFund matching none
// stays on "All".
void ShowRunPage(SRunPage& page)
{
    const bool anyThr = g_ThrVUse || g_ThrIUse || g_ThrPUse;
    page.startDoc = IndexIn(g_StartDoc, kStartDocItems.size());
    page.updateRate = IntToText(g_UpdateRate);

    const std::uint32_t n = FundamentalCount();
    page.freqItems = {"All"};
    page.freqIndex = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        page.freqItems.push_back(MHzText(g_Fundamentals[i].freqHz));
        if (static_cast<std::int64_t>(i) + 1 == g_TriggerFund)
            page.freqIndex = static_cast<int>(i) + 1;
    }
    page.freqEnabled = anyThr;

    // Fills one threshold field: its check, its value as text and whether its edit is enabled.
    auto threshold = [](SThresholdField& field, bool use, double value, bool enabled) {
        field.use = use;
        field.value = Fixed(value);
        field.enabled = enabled;
    };
    threshold(page.thrV, g_ThrVUse, g_ThrV, g_ThrVUse);
    threshold(page.thrI, g_ThrIUse, g_ThrI, g_ThrIUse);
    threshold(page.thrP, g_ThrPUse, g_ThrP, g_ThrPUse);
    page.pauseBoxEnabled = anyThr;
    // Pause and stop edits are enabled only when their own box is checked and some threshold is in
    // use.
    threshold(page.pause, g_PauseUse, g_Pause, g_PauseUse && anyThr);
    page.stopBoxEnabled = anyThr;
    threshold(page.stop, g_StopUse, g_Stop, g_StopUse && anyThr);
    page.stopStart = g_StopStart;
    page.stopStartEnabled = g_StopUse;

    page.maxTimeUse = g_MaxTimeUse;
    // g_MaxTime is in seconds, e.g. 125 shows as 2 minutes 5 seconds.
    page.maxMinutes = IntToText(g_MaxTime / 60);
    page.maxSeconds = IntToText(g_MaxTime % 60);
    page.maxTimeStart = g_MaxTimeStart;
    page.maxTimeStartEnabled = g_MaxTimeUse;

    page.autoSave = g_AutoSaveAtStop;
    page.close = g_CloseAtStop;
    page.closeEnabled = g_AutoSaveAtStop;
}

// Stops at the first field that does not parse; the globals before it are already written.
bool ApplyRunPage(SRunPage& page)
{
    int rate = 0;
    if (!ParseIntOrWarn("Update rate", page.updateRate, &rate))
        return false;
    g_UpdateRate = rate <= 0 ? 100 : rate;

    if (page.startDoc >= 0)
        g_StartDoc = page.startDoc;
    // No selection (-1) stores 0, the "All" item.
    g_TriggerFund = std::max(page.freqIndex, 0);

    // The check is stored before the value is parsed, so a bad value still keeps the check; values
    // not above 0, NaN included, are stored as 0.
    auto threshold = [](const SThresholdField& field, const char* name, bool* use, double* value) {
        *use = field.use;
        double v = 0;
        if (!ParseDoubleOrWarn(name, field.value, &v))
            return false;
        *value = v > 0 ? v : 0.0;
        return true;
    };
    if (!threshold(page.thrV, "V threshold", &g_ThrVUse, &g_ThrV))
        return false;
    if (!threshold(page.thrI, "I threshold", &g_ThrIUse, &g_ThrI))
        return false;
    if (!threshold(page.thrP, "P threshold", &g_ThrPUse, &g_ThrP))
        return false;
    if (!threshold(page.pause, "Pause after below threshold", &g_PauseUse, &g_Pause))
        return false;
    if (!threshold(page.stop, "Stop after below threshold", &g_StopUse, &g_Stop))
        return false;

    g_StopStart = page.stopStart;
    g_MaxTimeUse = page.maxTimeUse;
    int minutes = 0;
    if (!ParseIntOrWarn("Stop after minutes", page.maxMinutes, &minutes))
        return false;
    // In 64 bits and held within int: a large minute count must not wrap.
    g_MaxTime = ClampToInt(60 * static_cast<std::int64_t>(std::max(minutes, 0)));
    g_MaxTimeStart = page.maxTimeStart;
    int seconds = 0;
    if (!ParseIntOrWarn("Stop after seconds", page.maxSeconds, &seconds))
        return false;
    // Seconds are added to the clamped minutes, e.g. 2 min and 5 s give 125; negative parts count
    // as 0.
    g_MaxTime = ClampToInt(static_cast<std::int64_t>(g_MaxTime) + std::max(seconds, 0));

    g_AutoSaveAtStop = page.autoSave;
    // Closing at stop is kept only with AutoSave on.
    g_CloseAtStop = g_AutoSaveAtStop && page.close;
    return true;
}

// ---------------------------------------------------------------------------
// "Monitor"
// ---------------------------------------------------------------------------

void ShowMonitorPage(SMonitorPage& page)
{
    page.hide = g_MonitorHide;
    // Digits 3 to 8 map to indices 0 to 5, e.g. 6 gives 3; anything else gives -1.
    page.digitsIndex = IndexIn(static_cast<std::int64_t>(g_MonitorDigits) - 3, 6);
    page.par = g_MonitorPar;
}

bool ApplyMonitorPage(SMonitorPage& page)
{
    g_MonitorHide = page.hide;
    // No selection gives 2, outside 3 to 8, so 6 is stored.
    const int digits = page.digitsIndex + 3;
    g_MonitorDigits = digits >= 3 && digits <= 8 ? digits : 6;
    g_MonitorPar = page.par;
    AppNotify().RefreshMonitor(true);
    return true;
}

// ---------------------------------------------------------------------------
// "Document"
// ---------------------------------------------------------------------------

void ShowDocumentPage(SDocumentPage& page)
{
    page.z0Re = FormatNumber(g_DefaultZ0Re, 6);
    page.tool = g_DefaultTool;
    page.operatorName = g_DefaultOperator;
    page.recipe = g_DefaultRecipe;
    page.batch = g_DefaultBatch;
    page.run = IntToText(g_RunCounter);
}

// Re(Z0) is checked first: it must parse and be above 0, which also turns NaN away; the run is
// checked after the text fields are stored, so a bad run keeps the new Z0 and texts but returns
// false.
bool ApplyDocumentPage(SDocumentPage& page)
{
    double z0 = 0;
    if (!TryParseDouble(page.z0Re, &z0)) {
        WarningBox("", "Re (Z0): wrong number format");
        return false;
    }
    if (!(z0 > 0)) {
        WarningBox("", "Re (Z0) <= 0");
        return false;
    }
    g_DefaultZ0Re = z0;
    g_DefaultTool = page.tool;
    g_DefaultOperator = page.operatorName;
    g_DefaultRecipe = page.recipe;
    g_DefaultBatch = page.batch;
    int run = 0;
    if (!TryParseInt(page.run, &run)) {
        WarningBox("", "Run: wrong number format");
        return false;
    }
    if (run <= 0) {
        WarningBox("", "Run <= 0");
        return false;
    }
    g_RunCounter = run;
    return true;
}

// ---------------------------------------------------------------------------
// "Traces"
// ---------------------------------------------------------------------------

const std::vector<std::string> kTraceFreqItems = {"Fundamentals only", "All frequencies"};

void ShowTracesPage(STracesPage& page)
{
    // The stored values are used as flags: any non-zero value is "All".
    page.runAllFreqs = g_RunTracesAllFreqs != 0 ? 1 : 0;
    page.runPar = g_RunTracePar;
    page.smithAllFreqs = g_SmithTracesAllFreqs != 0 ? 1 : 0;
    page.tablePar = g_TableColumnPar;
}

bool ApplyTracesPage(STracesPage& page)
{
    // An index of -1 leaves the stored choice.
    if (page.runAllFreqs >= 0)
        g_RunTracesAllFreqs = page.runAllFreqs;
    g_RunTracePar = page.runPar;
    if (page.smithAllFreqs >= 0)
        g_SmithTracesAllFreqs = page.smithAllFreqs;
    g_TableColumnPar = page.tablePar;
    return true;
}

// ---------------------------------------------------------------------------
// "AutoSave"
// ---------------------------------------------------------------------------

void ShowAutosavePage(SAutoSavePage& page)
{
    page.path = g_AutoSavePath;
    page.tool = g_AutoSaveTool;
    page.operatorName = g_AutoSaveOperator;
    page.recipe = g_AutoSaveRecipe;
    page.batch = g_AutoSaveBatch;
    page.date = g_AutoSaveDate;
    page.time = g_AutoSaveTime;
    page.run = g_AutoSaveRun;
    page.delimiter = g_AutoSaveDelimiter != 0 ? 1 : 0;
    // The example is built from the stored globals, not from this record, so the dialog has to
    // store choices before re-showing for the example to follow them.
    page.example = MakeAutoSaveFileName(nullptr);
}

// The example is never read back; -1 keeps the stored delimiter.
bool ApplyAutosavePage(SAutoSavePage& page)
{
    g_AutoSavePath = page.path;
    g_AutoSaveTool = page.tool;
    g_AutoSaveOperator = page.operatorName;
    g_AutoSaveRecipe = page.recipe;
    g_AutoSaveBatch = page.batch;
    g_AutoSaveDate = page.date;
    g_AutoSaveTime = page.time;
    g_AutoSaveRun = page.run;
    if (page.delimiter >= 0)
        g_AutoSaveDelimiter = page.delimiter;
    return true;
}
