/*
 * Moves the program's settings between memory and an XML tree rooted at "OST_settings", with one
 * function per group serving both directions. Each field is assigned from Xchg, or a sibling call,
 * given the field's current value, so the same calls serve saving and loading. node->storing is
 * checked only where the two directions differ: the cap on the fundamental count and the
 * recent-file list. A group or subgroup missing from the tree is skipped and its values stay as
 * they were. LoadSaveSettings hands the whole exchange to ExchangeConfigFile.
 */
#include "document/SettingsFile.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>

#include "document/ConfigBackup.h"
#include "document/Settings.h"
#include "foundation/XmlNode.h"
#include "instrument/PvqConfig.h"

namespace {

// The instrument records hold unsigned fields; the file holds them as int
// (a value above INT_MAX is written negative and read back the same).
std::uint32_t XchgU32(CXMLNode* node, const char* name, std::uint32_t value)
{
    // Example: 4000000000 goes out as -294967296 and comes back as 4000000000, because both
    // conversions are modular (guaranteed from C++20, implementation-defined before). A negative
    // value in the file therefore reads as a large unsigned one.
    return static_cast<std::uint32_t>(node->Xchg(name, static_cast<int>(value)));
}

// A byte as its decimal value; reading keeps the low byte of the integer.
std::uint8_t XchgByte(CXMLNode* node, const char* name, std::uint8_t value)
{
    // A file value of 300 reads as 44, and -1 reads as 255.
    return static_cast<std::uint8_t>(node->Xchg(name, static_cast<int>(value)) & 0xFF);
}

// A 32-bit float through the floating form; a value beyond the float range
// becomes an infinity of its sign.
float XchgFloat(CXMLNode* node, const char* name, float value)
{
    // Converting a double outside the float range to float is undefined, so the range checks come
    // before the cast: 1e39 reads as +infinity, -1e39 as -infinity, and a NaN stays a NaN.
    const double d = node->Xchg(name, static_cast<double>(value));
    if (std::isnan(d))
        return std::numeric_limits<float>::quiet_NaN();
    if (d > FLT_MAX)
        return std::numeric_limits<float>::infinity();
    if (d < -FLT_MAX)
        return -std::numeric_limits<float>::infinity();
    return static_cast<float>(d);
}

// The twelve quantity flags as "par1" .. "par12".
void XchgFlags(CXMLNode* node, QuantityFlags& flags)
{
    // The attribute number is the index plus one, so V at index 0 is "par1" and Freq at index 11
    // is "par12".
    for (std::size_t q = 0; q < flags.size(); ++q)
        flags[q] = node->Xchg("par" + std::to_string(q + 1), static_cast<bool>(flags[q]));
}

void XchgFundamental(CXMLNode* node, SPVQFundamental& f)
{
    f.freqHz = XchgU32(node, "freqHz", f.freqHz);
    f.h1 = XchgU32(node, "h1", f.h1);
    f.h2 = XchgU32(node, "h2", f.h2);
    f.h3 = XchgU32(node, "h3", f.h3);
    f.h4 = XchgU32(node, "h4", f.h4);
    f.h5 = XchgU32(node, "h5", f.h5);
    f.intermodFund2 = XchgU32(node, "intermodFund2", f.intermodFund2);
    f.intermodSel = XchgU32(node, "intermodSel", f.intermodSel);
    f.detFilter = XchgU32(node, "detFilter", f.detFilter);
    f.measMode = XchgU32(node, "measMode", f.measMode);
    f.viTracking = XchgU32(node, "viTracking", f.viTracking);
    f.trackingMode = XchgU32(node, "trackingMode", f.trackingMode);
    f.vNoiseLevel = XchgFloat(node, "vNoiseLevel", f.vNoiseLevel);
    f.iNoiseLevel = XchgFloat(node, "iNoiseLevel", f.iNoiseLevel);
    // The four state frequencies are named "stateFreqHz1" to "stateFreqHz4" for array indexes 0 to
    // 3.
    for (int k = 0; k < 4; ++k) {
        const std::string name = "stateFreqHz" + std::to_string(k + 1);
        f.stateFreqHz[k] = XchgU32(node, name.c_str(), f.stateFreqHz[k]);
    }
}

void XchgConnection(CXMLNode* node)
{
    g_InstrumentIndex = node->Xchg("index", g_InstrumentIndex);
    g_InstrumentPort = node->Xchg("port", g_InstrumentPort);
    g_InstrumentAddress = node->XchgEncoded("ip", g_InstrumentAddress);
    g_ConnectTimeout = node->Xchg("timeout", g_ConnectTimeout);
}

void XchgAttenuation(CXMLNode* node)
{
    // Every attenuation field is a byte, so a value read above 255 keeps only its low byte.
    g_Attenuation.isAGCOn = XchgByte(node, "isAGCOn", g_Attenuation.isAGCOn);
    g_Attenuation.attnIdB = XchgByte(node, "attnIdB", g_Attenuation.attnIdB);
    g_Attenuation.attnVdB = XchgByte(node, "attnVdB", g_Attenuation.attnVdB);
    g_Attenuation.resetDelayms = XchgByte(node, "resetDelayms", g_Attenuation.resetDelayms);
}

void XchgAveraging(CXMLNode* node)
{
    g_Averaging.isAverageEnabled = XchgByte(node, "isAverageEnabled", g_Averaging.isAverageEnabled);
    g_Averaging.averageWindowSize = XchgU32(node, "averageWindowSize", g_Averaging.averageWindowSize);
}

void XchgStdConfig(CXMLNode* node)
{
    // Only three fundamental records exist: a larger count is stored as 3
    // the moment it is read.
    const std::uint32_t numFunds = XchgU32(node, "numFunds", g_StdConfig.numFunds);
    // When storing, the in-memory count is written unchanged even if it is larger; on reading, a
    // file's 7 is held as kSettingsMaxFundamentals. This runs before XchgFundamentals, which takes
    // its record count from the value set here.
    g_StdConfig.numFunds = (!node->storing && numFunds > kSettingsMaxFundamentals)
                               ? static_cast<std::uint32_t>(kSettingsMaxFundamentals)
                               : numFunds;
    g_StdConfig.pulseTriggerDelay = XchgU32(node, "pulseTriggerDelay", g_StdConfig.pulseTriggerDelay);
    g_StdConfig.dataUpdateRate = XchgU32(node, "dataUpdateRate", g_StdConfig.dataUpdateRate);
    g_StdConfig.numStates = XchgU32(node, "numStates", g_StdConfig.numStates);
    g_StdConfig.pulsePeriod = XchgU32(node, "pulsePeriod", g_StdConfig.pulsePeriod);
}

void XchgMultiStates(CXMLNode* node)
{
    // Always written as 4; a file's larger count reads the first four.
    int count = node->Xchg("size", kSettingsMaxStates);
    // A smaller count reads only that many states and leaves the rest of g_MultiStates as they
    // were; zero or a negative count reads none.
    if (count > kSettingsMaxStates)
        count = kSettingsMaxStates;
    for (int k = 1; k <= count; ++k) {
        CXMLNode* s = node->Child("S" + std::to_string(k));
        // A missing "S" element is skipped and that state keeps its values; the names are 1-based,
        // hence index k - 1.
        if (!s)
            continue;
        SPVQTrackState& state = g_MultiStates[k - 1];
        state.trkStateDelay = XchgU32(s, "trkStateDelay", state.trkStateDelay);
        state.trkStateDuration = XchgU32(s, "trkStateDuration", state.trkStateDuration);
        state.trkStateNumberOfFrames = XchgU32(s, "trkStateNumberOfFrames", state.trkStateNumberOfFrames);
    }
}

void XchgFundamentals(CXMLNode* node)
{
    // The active index is taken as stored; users clamp it with ClampedActiveFundamental.
    g_ActiveFundamental = node->Xchg("active", g_ActiveFundamental);
    // The count in memory: on reading, the file's own "numFunds" (capped).
    std::uint32_t count = g_StdConfig.numFunds;
    // Capped again because storing does not cap g_StdConfig.numFunds: with 5 in memory, "numFunds"
    // is written as 5 but only F1 to F3 are written. Records beyond the count are neither written
    // nor read.
    if (count > kSettingsMaxFundamentals)
        count = kSettingsMaxFundamentals;
    for (std::uint32_t k = 1; k <= count; ++k) {
        if (CXMLNode* f = node->Child("F" + std::to_string(k)))
            XchgFundamental(f, g_Fundamentals[k - 1]);
    }
}

}  // namespace

// Returns false only when the group node is missing; any mix of missing children still gives true.
// StdConfig must run before Fundamentals, because it sets the record count that Fundamentals uses.
bool XchgInstrumentSettings(CXMLNode* pvq)
{
    if (!pvq)
        return false;
    if (CXMLNode* n = pvq->Child("Connection"))
        XchgConnection(n);
    if (CXMLNode* n = pvq->Child("Attenuation"))
        XchgAttenuation(n);
    if (CXMLNode* n = pvq->Child("Averaging"))
        XchgAveraging(n);
    if (CXMLNode* n = pvq->Child("StdConfig"))
        XchgStdConfig(n);
    if (CXMLNode* n = pvq->Child("MultiStates"))
        XchgMultiStates(n);
    if (CXMLNode* n = pvq->Child("Fundamentals"))
        XchgFundamentals(n);
    return true;
}

bool XchgRunSettings(CXMLNode* run)
{
    if (!run)
        return false;
    // No value is range-checked here: a "start_doc" of 7 or a negative "update_rate" is kept as
    // read. StartRun later turns an update_rate of 0 or less into kDefaultRunTimerInterval.
    g_UpdateRate = run->Xchg("update_rate", g_UpdateRate);
    g_StartDoc = run->Xchg("start_doc", g_StartDoc);
    g_TriggerFund = run->Xchg("fund", g_TriggerFund);
    g_ThrVUse = run->Xchg("thr_V_use", g_ThrVUse);
    g_ThrV = run->Xchg("thr_V", g_ThrV);
    g_ThrIUse = run->Xchg("thr_I_use", g_ThrIUse);
    g_ThrI = run->Xchg("thr_I", g_ThrI);
    g_ThrPUse = run->Xchg("thr_P_use", g_ThrPUse);
    g_ThrP = run->Xchg("thr_P", g_ThrP);
    g_PauseUse = run->Xchg("pause_use", g_PauseUse);
    g_Pause = run->Xchg("pause", g_Pause);
    g_StopUse = run->Xchg("stop_use", g_StopUse);
    g_Stop = run->Xchg("stop", g_Stop);
    g_StopStart = run->Xchg("stop_start", g_StopStart);
    g_MaxTimeUse = run->Xchg("max_time_use", g_MaxTimeUse);
    g_MaxTime = run->Xchg("max_time", g_MaxTime);
    g_MaxTimeStart = run->Xchg("max_time_start", g_MaxTimeStart);
    g_AutoSaveAtStop = run->Xchg("autosave", g_AutoSaveAtStop);
    g_CloseAtStop = run->Xchg("close", g_CloseAtStop);
    return true;
}

bool XchgMonitorSettings(CXMLNode* monitor)
{
    if (!monitor)
        return false;
    // Stored as an integer; any non-zero value reads as true.
    g_MonitorHide = monitor->Xchg("hide", g_MonitorHide ? 1 : 0) != 0;
    g_MonitorDigits = monitor->Xchg("digits", g_MonitorDigits);
    XchgFlags(monitor, g_MonitorPar);
    return true;
}

bool XchgDocDefaults(CXMLNode* properties)
{
    if (!properties)
        return false;
    g_DefaultZ0Re = properties->Xchg("z0re", g_DefaultZ0Re);
    g_DefaultZ0Im = properties->Xchg("z0im", g_DefaultZ0Im);
    g_RunCounter = properties->Xchg("run", g_RunCounter);
    g_DefaultTool = properties->XchgChildText("Tool", g_DefaultTool);
    g_DefaultOperator = properties->XchgChildText("Operator", g_DefaultOperator);
    g_DefaultRecipe = properties->XchgChildText("Recipe", g_DefaultRecipe);
    g_DefaultBatch = properties->XchgChildText("Batch", g_DefaultBatch);
    return true;
}

bool XchgTraceSettings(CXMLNode* traces)
{
    if (!traces)
        return false;
    // Each of the three subgroups is optional on its own: a file with only "Table" changes the
    // table columns and leaves the trace defaults as they were.
    if (CXMLNode* run = traces->Child("Run")) {
        g_RunTracesAllFreqs = run->Xchg("freq", g_RunTracesAllFreqs);
        XchgFlags(run, g_RunTracePar);
    }
    if (CXMLNode* smith = traces->Child("Smith"))
        g_SmithTracesAllFreqs = smith->Xchg("freq", g_SmithTracesAllFreqs);
    if (CXMLNode* table = traces->Child("Table"))
        XchgFlags(table, g_TableColumnPar);
    return true;
}

bool XchgAutoSaveSettings(CXMLNode* autoSave)
{
    if (!autoSave)
        return false;
    g_AutoSavePath = autoSave->XchgEncoded("path", g_AutoSavePath);
    g_AutoSaveDelimiter = autoSave->Xchg("delimiter", g_AutoSaveDelimiter);
    g_AutoSaveTool = autoSave->Xchg("tool", g_AutoSaveTool);
    g_AutoSaveOperator = autoSave->Xchg("operator", g_AutoSaveOperator);
    g_AutoSaveRecipe = autoSave->Xchg("recipe", g_AutoSaveRecipe);
    g_AutoSaveBatch = autoSave->Xchg("batch", g_AutoSaveBatch);
    g_AutoSaveDate = autoSave->Xchg("date", g_AutoSaveDate);
    g_AutoSaveTime = autoSave->Xchg("time", g_AutoSaveTime);
    g_AutoSaveRun = autoSave->Xchg("run", g_AutoSaveRun);
    return true;
}

bool XchgRecentFiles(CXMLNode* mru)
{
    if (!mru)
        return false;
    // Saving writes one "File" child per entry, in the list's order.
    if (mru->storing) {
        for (const std::string& path : g_MRUList)
            mru->XchgChildText("File", path);
        return true;
    }
    // Loading replaces the list rather than adding to it, so a group with no children leaves it
    // empty. Children are read by position until GetChild returns null, whatever their names.
    // Empty texts are dropped, and no length limit is applied here.
    g_MRUList.clear();
    for (int i = 0; CXMLNode* child = mru->GetChild(i); ++i) {
        std::string path = child->GetTextDecoded();
        if (!path.empty())
            g_MRUList.push_back(std::move(path));
    }
    return true;
}

namespace {

// Every group, both ways.
void XchgAllSettings(CXMLNode& root)
{
    // The groups' return values are ignored. A group the file lacks leaves its settings as they
    // were: the reset values when ResetSettings ran before the read.
    XchgInstrumentSettings(root.Child("PVQ"));
    XchgRunSettings(root.Child("Run"));
    XchgMonitorSettings(root.Child("Monitor"));
    XchgDocDefaults(root.Child("Properties"));
    XchgTraceSettings(root.Child("Traces"));
    XchgAutoSaveSettings(root.Child("AutoSave"));
    XchgRecentFiles(root.Child("MRU"));
}

} // namespace

bool LoadSaveSettings(bool save, const std::string& path, std::string* error)
{
    CXMLNode root("OST_settings");
    const bool done = ExchangeConfigFile(save, root, path, error, XchgAllSettings, "Invalid settings file");
    // ValidateSettings runs only after a load that ExchangeConfigFile reports as done; a save or a
    // failed load skips it.
    if (done && !save)
        ValidateSettings();
    return done;
}
