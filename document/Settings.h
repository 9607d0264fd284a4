// The program's process-wide settings: the configuration file names and the
// settings list, run control and trigger values, the monitor's choices, the
// defaults of new documents, the default traces of new windows, the rules of
// automatic file names and the recent-files list. Plain globals, used on the
// GUI thread only.
//
// Each value has a start value (what it holds before any code runs, and what
// the registered global reset restores) and, for most, a reset value that
// ResetSettings gives it at every start-up before the settings file is read.
// The two differ in places (g_StartDoc starts at 2 and resets to 0,
// g_AutoSavePath starts as "c:\" and resets to ""). Nothing here checks
// ranges: a value read from a file is kept as it is; users clamp where they
// use it (see the helpers at the end).
//
// The instrument's connection values and records are in
// instrument/PvqBinding.h and instrument/PvqConfig.h; the settings file
// (document/SettingsFile.h) stores them together with these.
#pragma once

#include <array>
#include <string>
#include <vector>

// A flag per quantity (index 0..11: V, I, Phase, R, X, Z, Gamma, VSWR, Pdlv,
// Prfl, Pfwd, Freq).
using QuantityFlags = std::array<bool, 12>;

// ---- configuration files and the settings list ------------------------------
extern std::string g_PrefsFileName;            // .osp; ""
extern std::string g_SettingsFileName;         // read at start-up, written at exit; ""
extern std::string g_DefaultSettingsFileName;  // .oss; ""
extern std::string g_SettingsListFileName;     // .osl; ""
// Consecutive pairs: item 2k the title of entry k, item 2k + 1 its path.
extern std::vector<std::string> g_SettingsList;
// At start-up, let the user pick a settings file from the list; false.
extern bool g_ShowSettingsAtStartup;

// ---- run control ("Run") -----------------------------------------------------
extern int g_UpdateRate;   // run timer interval, ms; start 100, reset 100
extern int g_StartDoc;     // 0 active document, 1 clear it first, 2 new; start 2, reset 0
extern int g_TriggerFund;  // 0 every fundamental, n the n-th; 0
extern bool g_ThrVUse;
extern double g_ThrV;  // volts
extern bool g_ThrIUse;
extern double g_ThrI;  // amperes
extern bool g_ThrPUse;
extern double g_ThrP;  // watts
extern bool g_PauseUse;
extern double g_Pause;  // seconds below every threshold
extern bool g_StopUse;
extern double g_Stop;  // seconds below every threshold
extern bool g_StopStart;
extern bool g_MaxTimeUse;
extern int g_MaxTime;  // whole seconds
extern bool g_MaxTimeStart;
extern bool g_AutoSaveAtStop;
extern bool g_CloseAtStop;

// ---- monitor ("Monitor") -----------------------------------------------------
extern bool g_MonitorHide;
extern int g_MonitorDigits;          // start 4, reset 4
extern QuantityFlags g_MonitorPar;   // start none, reset V, I, Phase

// ---- defaults of new documents ("Properties"; ResetSettings leaves them) -----
extern double g_DefaultZ0Re;  // 50
extern double g_DefaultZ0Im;  // 0
extern int g_RunCounter;      // 1
extern std::string g_DefaultTool;
extern std::string g_DefaultOperator;
extern std::string g_DefaultRecipe;
extern std::string g_DefaultBatch;

// ---- default traces ("Traces") -----------------------------------------------
extern int g_RunTracesAllFreqs;          // non-zero: every configured frequency; 0
extern QuantityFlags g_RunTracePar;      // start none, reset V, I, Phase, Pdlv
extern int g_SmithTracesAllFreqs;        // 0
extern QuantityFlags g_TableColumnPar;   // start none, reset V, I, Phase, Pdlv

// ---- automatic file names ("AutoSave") ---------------------------------------
extern std::string g_AutoSavePath;  // start "c:\", reset ""
extern bool g_AutoSaveTool;
extern bool g_AutoSaveOperator;
extern bool g_AutoSaveRecipe;
extern bool g_AutoSaveBatch;
extern bool g_AutoSaveDate;      // true
extern bool g_AutoSaveTime;      // true
extern bool g_AutoSaveRun;       // true
extern int g_AutoSaveDelimiter;  // non-zero "_", 0 a blank; 1

// ---- recent files ("MRU") ----------------------------------------------------
// Most recent first; the main window keeps it to 10 entries.
extern std::vector<std::string> g_MRUList;

// Gives the strings of the settings their start values. Run once at program
// start, before the main window exists.
void InitSharedGlobals();
// Releases the strings and lists at exit.
void ExitSharedGlobals();
// The reset values of run control, monitor, default traces and automatic file
// names, and device index 0. Leaves the file names, the settings list and its
// start-up flag, the document defaults, the recent files and every other
// instrument value.
void ResetSettings();
// Called after a settings file was read; checks nothing and changes nothing.
void ValidateSettings();

// ---- indexes clamped at the point of use ---------------------------------------
// A settings file may hold any number; these give values that are safe to
// index with. The stored values are not changed.

// g_ActiveFundamental within the fundamentals in use: 0..count-1, 0 when
// there are none.
int ClampedActiveFundamental();
// g_TriggerFund when it names a fundamental in use (1..count), else 0 (every
// fundamental), as the settings dialog shows it.
int ClampedTriggerFund();
