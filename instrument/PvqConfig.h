// The instrument's connection values and configuration: defaults, ordering
// of the fundamentals, the configured-frequency list, and the sequences that
// write the configuration to the instrument and read it back.
// The records themselves (g_StdConfig, g_Fundamentals, g_MultiStates,
// g_Attenuation, g_Averaging) are in PvqBinding.h.
#pragma once

#include <cstdint>
#include <string>

#include "data/Freqs.h"
#include "instrument/PvqBinding.h"

// ---------------------------------------------------------------------------
// Connection values (settings file element "Connection")
// ---------------------------------------------------------------------------

// The address the program starts with.
inline constexpr const char* kDefaultInstrumentAddress = "192.168.0.100";

extern int g_InstrumentIndex;           // device index, first argument of every device call; 0
extern std::string g_InstrumentAddress; // IPv4 address for connectTCPIP; kDefaultInstrumentAddress
extern int g_InstrumentPort;            // stored and shown only; 10050
extern int g_ConnectTimeout;            // passed to connectTCPIP unchanged; 100

// -1 not connected (start), 0 connecting, 1 connected. GUI thread only.
extern int g_ConnectState;

// 0-based index of the fundamental the frequency page shows; 0.
extern int g_ActiveFundamental;

// The configured-frequency list, rebuilt only by BuildFreqList. Its order is
// the order of a scan's readings.
extern CFreqs g_Freqs;

// ---------------------------------------------------------------------------
// Configuration
// ---------------------------------------------------------------------------

// numFunds 1, pulseTriggerDelay 0, dataUpdateRate 100, numStates 1,
// pulsePeriod 0; fundamental 1 the default at 13.56 MHz; attenuation all 0;
// averaging off with a window of 1. Fundamentals 2 and 3 and g_MultiStates
// are left as they are. Sends nothing to the instrument.
void SetDefaultStdConfig();

// A default fundamental at hz: h1 on, no harmonics, no intermodulation,
// detector filter 100 kHz below 1 MHz (1) else 1 MHz (0), noise levels 2.5 V
// and 0.03 A, stateFreqHz[1..3] = hz (element 0 unchanged).
void SetDefaultFundamental(SPVQFundamental& rec, std::uint32_t hz);

// True when one of the fundamentals in use is at mhz, rounded to whole hertz.
bool IsFundamentalFreq(double mhz);

// Puts fundamentals i and j (0-based, both in use) in ascending frequency
// order, keeping every partner reference on the same frequency.
void OrderFundamentals(std::uint32_t i, std::uint32_t j);

// The number of fundamentals in use, numFunds clamped to 0..3.
std::uint32_t FundamentalCount();

// Rebuilds g_Freqs: per fundamental in use, the fundamental (id = its
// number), its harmonics 2..5 that are on, and for an intermodulation order
// N of 1..3 with a partner 1..count the products F + m*F2, m = -N..N
// without 0. A partner outside 1..count gives no products.
void BuildFreqList();

// Writes the configuration: init config, write config (with
// pulseTriggerDelay 0, numStates 1, pulsePeriod 10000 stored into
// g_StdConfig first), write averaging, init attenuation, write attenuation.
// The first failing step is reported under its caption and ends the
// sequence (done steps stay done); returns its code, else PVQ_SUCCESS.
// Safe on the acquisition thread: its report is then posted to the GUI
// thread. Without the library: a warning and PVQ_ERR_NOT_LOADED.
int WritePVQConfig();

// A copy of the configuration for the acquisition thread, taken on the GUI
// thread at the start of a run, so that the settings dialog can edit the
// live values meanwhile. The spare records receive the init calls' output.
struct SPVQConfigSet {
    int instrumentIndex = 0;
    SPVQStdConfig stdConfig{};
    SPVQFundamental fundamentals[3]{};
    SPVQTrackState multiStates[4]{};
    SPVQAttenuation attenuation{};
    SPVQAveraging averaging{};
    SPVQStdConfig spareStdConfig{};
    SPVQFundamental spareFundamentals[3]{};
    SPVQTrackState spareMultiStates[4]{};
    SPVQAttenuation spareAttenuation{};
};

// The live configuration and device index as a set. GUI thread.
SPVQConfigSet TakePVQConfigSnapshot();

// WritePVQConfig on a set: the same steps, captions and results; the three
// fixed values of step 2 go into set.stdConfig, not into g_StdConfig.
// Touches no global, so it may run on the acquisition thread while the GUI
// thread edits the configuration.
int WritePVQConfig(SPVQConfigSet& set);

// Reads the configuration back: read config (then the fundamentals are put
// in ascending order), read averaging, read attenuation; same error rule.
// Returns PVQ_SUCCESS or the failing step's code. GUI thread.
int ReadPVQConfig();

// Captions of the steps.
inline constexpr const char* kCaptionInitConfig = "Init config";
inline constexpr const char* kCaptionWriteConfig = "Write config";
inline constexpr const char* kCaptionWriteAveraging = "Write averaging";
inline constexpr const char* kCaptionInitAttenuation = "Init attenuation";
inline constexpr const char* kCaptionWriteAttenuation = "Write attenuation";
inline constexpr const char* kCaptionReadConfig = "Read config";
inline constexpr const char* kCaptionReadAveraging = "Read averaging";
inline constexpr const char* kCaptionReadAttenuation = "Read attenuation";
