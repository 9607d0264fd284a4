/*
 * Defines the settings globals with their start values and the routines that put them back.
 * RestoreStartValues is registered with the global reset and returns each value defined here to
 * its definition's value, taking the strings from InitSharedGlobals. ResetSettings writes the
 * reset values before a settings file is read. ExitSharedGlobals frees the strings and lists at
 * exit. The two clamp helpers check the stored indexes against FundamentalCount and never write
 * them.
 */
#include "document/Settings.h"

#include "instrument/PvqConfig.h"
#include "platform/GlobalReset.h"

// Start values, as the program holds them before any code runs.
std::string g_PrefsFileName;
std::string g_SettingsFileName;
std::string g_DefaultSettingsFileName;
std::string g_SettingsListFileName;
std::vector<std::string> g_SettingsList;
bool g_ShowSettingsAtStartup = false;

int g_UpdateRate = 100;
int g_StartDoc = 2;
int g_TriggerFund = 0;
bool g_ThrVUse = false;
double g_ThrV = 0.0;
bool g_ThrIUse = false;
double g_ThrI = 0.0;
bool g_ThrPUse = false;
double g_ThrP = 0.0;
bool g_PauseUse = false;
double g_Pause = 0.0;
bool g_StopUse = false;
double g_Stop = 0.0;
bool g_StopStart = false;
bool g_MaxTimeUse = false;
int g_MaxTime = 0;
bool g_MaxTimeStart = false;
bool g_AutoSaveAtStop = false;
bool g_CloseAtStop = false;

bool g_MonitorHide = false;
int g_MonitorDigits = 4;
QuantityFlags g_MonitorPar{};

double g_DefaultZ0Re = 50.0;
double g_DefaultZ0Im = 0.0;
int g_RunCounter = 1;
std::string g_DefaultTool;
std::string g_DefaultOperator;
std::string g_DefaultRecipe;
std::string g_DefaultBatch;

int g_RunTracesAllFreqs = 0;
QuantityFlags g_RunTracePar{};
int g_SmithTracesAllFreqs = 0;
QuantityFlags g_TableColumnPar{};

std::string g_AutoSavePath = "c:\\";
bool g_AutoSaveTool = false;
bool g_AutoSaveOperator = false;
bool g_AutoSaveRecipe = false;
bool g_AutoSaveBatch = false;
bool g_AutoSaveDate = true;
bool g_AutoSaveTime = true;
bool g_AutoSaveRun = true;
int g_AutoSaveDelimiter = 1;

std::vector<std::string> g_MRUList;

namespace {

// Quantity indexes of the flags the reset switches on.
constexpr int kV = 0, kI = 1, kPhase = 2, kPdlv = 8;

// Must match the initializers above value for value, because a global reset stands in for program
// start. The fill(false) calls give the same all-false arrays as the {} initializers. The strings
// come from InitSharedGlobals, and the two lists are emptied here rather than there.
void RestoreStartValues()
{
    InitSharedGlobals();
    g_SettingsList.clear();
    g_ShowSettingsAtStartup = false;

    g_UpdateRate = 100;
    g_StartDoc = 2;
    g_TriggerFund = 0;
    g_ThrVUse = g_ThrIUse = g_ThrPUse = g_PauseUse = g_StopUse = false;
    g_ThrV = g_ThrI = g_ThrP = g_Pause = g_Stop = 0.0;
    g_StopStart = g_MaxTimeUse = g_MaxTimeStart = g_AutoSaveAtStop = g_CloseAtStop = false;
    g_MaxTime = 0;

    g_MonitorHide = false;
    g_MonitorDigits = 4;
    g_MonitorPar.fill(false);

    g_DefaultZ0Re = 50.0;
    g_DefaultZ0Im = 0.0;
    g_RunCounter = 1;

    g_RunTracesAllFreqs = 0;
    g_RunTracePar.fill(false);
    g_SmithTracesAllFreqs = 0;
    g_TableColumnPar.fill(false);

    g_AutoSaveTool = g_AutoSaveOperator = g_AutoSaveRecipe = g_AutoSaveBatch = false;
    g_AutoSaveDate = g_AutoSaveTime = g_AutoSaveRun = true;
    g_AutoSaveDelimiter = 1;

    g_MRUList.clear();
}

// Initializing this bool makes the registration happen during this file's static initialization;
// nothing here reads its value.
const bool g_registered = RegisterGlobalReset(RestoreStartValues);

}  // namespace

void InitSharedGlobals()
{
    g_PrefsFileName.clear();
    g_SettingsFileName.clear();
    g_DefaultSettingsFileName.clear();
    g_SettingsListFileName.clear();
    g_DefaultTool.clear();
    g_DefaultOperator.clear();
    g_DefaultRecipe.clear();
    g_DefaultBatch.clear();
    // The automatic save path is the one string set back to its start literal instead of being
    // emptied; ResetSettings is what empties it.
    g_AutoSavePath = "c:\\";
}

void ExitSharedGlobals()
{
    // Swapping with an empty temporary gives the storage back, which clear() alone does not have
    // to do; each string and list stays valid and empty.
    for (std::string* s : {&g_PrefsFileName, &g_SettingsFileName, &g_DefaultSettingsFileName,
                           &g_SettingsListFileName, &g_DefaultTool, &g_DefaultOperator, &g_DefaultRecipe,
                           &g_DefaultBatch, &g_AutoSavePath})
        std::string().swap(*s);
    std::vector<std::string>().swap(g_SettingsList);
    std::vector<std::string>().swap(g_MRUList);
}

void ResetSettings()
{
    g_InstrumentIndex = 0;
    g_UpdateRate = 100;
    g_StartDoc = 0;
    g_TriggerFund = 0;
    g_ThrVUse = false;
    g_ThrV = 0.0;
    g_ThrIUse = false;
    g_ThrI = 0.0;
    g_ThrPUse = false;
    g_ThrP = 0.0;
    g_PauseUse = false;
    g_Pause = 0.0;
    g_StopUse = false;
    g_Stop = 0.0;
    g_StopStart = false;
    g_MaxTimeUse = false;
    g_MaxTime = 0;
    g_MaxTimeStart = false;
    g_AutoSaveAtStop = false;
    g_CloseAtStop = false;
    g_MonitorHide = false;
    g_MonitorDigits = 4;
    // Filling first makes the named indexes the only true ones: g_MonitorPar ends true at 0, 1 and
    // 2 and false at 3 to 11.
    g_MonitorPar.fill(false);
    g_MonitorPar[kV] = g_MonitorPar[kI] = g_MonitorPar[kPhase] = true;
    g_AutoSavePath.clear();
    g_AutoSaveTool = false;
    g_AutoSaveOperator = false;
    g_AutoSaveRecipe = false;
    g_AutoSaveBatch = false;
    g_AutoSaveDate = true;
    g_AutoSaveTime = true;
    g_AutoSaveRun = true;
    g_AutoSaveDelimiter = 1;
    g_RunTracesAllFreqs = 0;
    g_SmithTracesAllFreqs = 0;
    g_RunTracePar.fill(false);
    g_TableColumnPar.fill(false);
    // Both arrays get the same four flags, indexes 0, 1, 2 and 8, after the fills above cleared
    // them.
    for (QuantityFlags* flags : {&g_RunTracePar, &g_TableColumnPar})
        (*flags)[kV] = (*flags)[kI] = (*flags)[kPhase] = (*flags)[kPdlv] = true;
}

void ValidateSettings() {}

// With three fundamentals in use, a stored 5 gives 2 and a stored -1 gives 0; with none in use,
// every value gives 0.
int ClampedActiveFundamental()
{
    const int count = static_cast<int>(FundamentalCount());
    if (count == 0 || g_ActiveFundamental < 0)
        return 0;
    return g_ActiveFundamental < count ? g_ActiveFundamental : count - 1;
}

// The index is 1-based, with 0 meaning every fundamental: with three in use, 3 stays 3 while 4 or
// -2 give 0.
int ClampedTriggerFund()
{
    const int count = static_cast<int>(FundamentalCount());
    return (g_TriggerFund >= 1 && g_TriggerFund <= count) ? g_TriggerFund : 0;
}
