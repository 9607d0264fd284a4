// Interface of the PVQ instrument driver library: result codes, the records that
// cross the library boundary, and the types and names of its 21 entry points.
//
// The library is a shared object loaded at run time (dlopen) and its entry
// points are resolved by name (dlsym) in the order of kPvqEntryPointNames.
// Every entry point uses the plain C calling convention and returns a 32-bit
// result code: PVQ_SUCCESS, PVQ_NO_DATA (no dataset waiting yet) or an error
// whose text pvq2dll_getLastError gives.
//
// The records are a wire format: integers little-endian, texts NUL-terminated
// single-byte characters. Every size and offset is pinned below.
//
// This header is shared by the program's driver binding and by the simulated
// library in driver/sim; it uses no Qt and no other library.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Result codes
// ---------------------------------------------------------------------------

inline constexpr int PVQ_SUCCESS = 0x2000002;  // call succeeded
inline constexpr int PVQ_NO_DATA = 0x2000018;  // no dataset waiting yet

// Errors reported by the library. Any other value is an error too; its text is
// "Unknown error code 0x...".
inline constexpr int PVQ_ERR_INVALID_DEVICE = 0x2000003;  // device index outside 0..PVQ_MAX_DEVICES-1
inline constexpr int PVQ_ERR_NULL_POINTER = 0x2000004;    // a record pointer was null
inline constexpr int PVQ_ERR_NOT_CONNECTED = 0x2000005;   // the call needs a connected instrument

inline constexpr int PVQ_ERR_CONNECT_FAILED = 0x2000010;   // instrument refused or unreachable
inline constexpr int PVQ_ERR_CONNECT_TIMEOUT = 0x2000011;  // no answer within the time-out
inline constexpr int PVQ_ERR_INVALID_ADDRESS = 0x2000012;  // empty or malformed address

inline constexpr int PVQ_ERR_UNKNOWN_COMPONENT = 0x2000020;  // system info: component not 0, 1 or 2
inline constexpr int PVQ_ERR_INVALID_TIME = 0x2000021;       // clock: a field out of range

// Configuration rejected by the instrument (setStdConfig, setAttenuation, setAvgConfig).
inline constexpr int PVQ_ERR_CFG_NUM_FUNDS = 0x2000030;        // numFunds not 1..3
inline constexpr int PVQ_ERR_CFG_UPDATE_RATE = 0x2000031;      // dataUpdateRate not 1..10000 ms
inline constexpr int PVQ_ERR_CFG_NUM_STATES = 0x2000032;       // numStates not 1..4
inline constexpr int PVQ_ERR_CFG_FREQUENCY = 0x2000033;        // freqHz not 100 kHz..200 MHz
inline constexpr int PVQ_ERR_CFG_HARMONIC = 0x2000034;         // h1..h5 not 0 or 1
inline constexpr int PVQ_ERR_CFG_INTERMOD_ORDER = 0x2000035;   // intermodSel not 0..3
inline constexpr int PVQ_ERR_CFG_INTERMOD_PARTNER = 0x2000036; // intermodFund2 not another fundamental 1..numFunds
inline constexpr int PVQ_ERR_CFG_DET_FILTER = 0x2000037;       // detFilter not 0..3
inline constexpr int PVQ_ERR_CFG_NOISE_LEVEL = 0x2000038;      // noise level negative or not finite
inline constexpr int PVQ_ERR_CFG_ATTENUATION = 0x2000039;      // isAGCOn not 0/1, attenuation above 60 dB
inline constexpr int PVQ_ERR_CFG_AVERAGING = 0x200003A;        // isAverageEnabled not 0/1, window not 1..1024

// Number of device indexes the library serves (0 .. PVQ_MAX_DEVICES-1).
inline constexpr int PVQ_MAX_DEVICES = 8;

// System information components.
inline constexpr std::uint32_t PVQ_COMPONENT_PROBE = 0;
inline constexpr std::uint32_t PVQ_COMPONENT_CABLE = 1;
inline constexpr std::uint32_t PVQ_COMPONENT_RECEIVER = 2;

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

struct SPVQError {
    std::uint32_t code;  // set by the caller: the result code whose text is wanted
    char text[256];      // filled by the library, NUL-terminated
};

struct SPVQRevision {
    char name[256];
    std::uint16_t major;
    std::uint16_t minor;
    std::uint32_t date;  // decimal yyyymmdd, e.g. 20240401
};

// 14 bytes; callers may pass a larger area (the library writes 14 bytes only).
struct SPVQTime {
    std::int16_t year;
    std::int16_t month;
    std::int16_t day;
    std::int16_t hour;
    std::int16_t minute;
    std::int16_t second;
    std::int16_t millisecond;
};

struct SPVQSystemInfo {
    std::uint32_t component;  // set by the caller: PVQ_COMPONENT_*
    char name[128];
    char model[128];
    char serial[128];
};

struct SPVQAttenuation {
    std::uint8_t isAGCOn;
    std::uint8_t attnVdB;       // voltage attenuation, dB
    std::uint8_t attnIdB;       // current attenuation, dB
    std::uint8_t resetDelayms;  // ms
};

struct SPVQAveraging {
    std::uint8_t isAverageEnabled;
    std::uint8_t padding[3];
    std::uint32_t averageWindowSize;
};

struct SPVQStdConfig {
    std::uint32_t numFunds;  // fundamentals in use, 1..3
    std::uint32_t pulseTriggerDelay;
    std::uint32_t dataUpdateRate;  // ms between scans
    std::uint32_t numStates;
    std::uint32_t pulsePeriod;
};

// An array of 3 travels; only the first numFunds are meaningful.
struct SPVQFundamental {
    std::uint32_t freqHz;
    std::uint32_t h1;  // the fundamental itself (always measured)
    std::uint32_t h2;  // harmonic n measured when hn is non-zero
    std::uint32_t h3;
    std::uint32_t h4;
    std::uint32_t h5;
    std::uint32_t intermodFund2;  // 1-based partner fundamental, 0 none
    std::uint32_t intermodSel;    // intermodulation order 1..3, 0 none
    std::uint32_t detFilter;      // 0 1 MHz, 1 100 kHz, 2 10 kHz, 3 1 kHz
    float vNoiseLevel;
    float iNoiseLevel;
    std::uint32_t viTracking;
    std::uint32_t measMode;
    std::uint32_t trackingMode;
    std::uint32_t stateFreqHz[4];
};

// An array of 4 travels.
struct SPVQTrackState {
    std::uint32_t trkStateDelay;
    std::uint32_t trkStateDuration;
    std::uint32_t trkStateNumberOfFrames;
};

struct SPVQDatasetHeader {
    std::uint32_t status;  // instrument status word
    std::uint16_t count;   // 0 = no dataset; else readings waiting, this one included (capped at 65535)
    std::uint16_t reserved0;
    std::uint32_t date;          // decimal yyyymmdd
    std::uint32_t time;          // decimal hhmmss
    std::uint32_t microseconds;  // 0..999999
    std::uint32_t reserved1;
};

struct SPVQDatasetData {
    std::uint32_t scanNumber;  // running scan number of the reading (callers need not read it)
    std::uint32_t freqIndex;   // position of the reading within its scan (callers need not read it)
    std::uint32_t freqHz;
    float v;      // volts
    float i;      // amperes
    float phase;  // degrees
    std::uint8_t reserved[48];
};

static_assert(sizeof(SPVQError) == 260);
static_assert(offsetof(SPVQError, code) == 0);
static_assert(offsetof(SPVQError, text) == 4);

static_assert(sizeof(SPVQRevision) == 264);
static_assert(offsetof(SPVQRevision, name) == 0);
static_assert(offsetof(SPVQRevision, major) == 256);
static_assert(offsetof(SPVQRevision, minor) == 258);
static_assert(offsetof(SPVQRevision, date) == 260);

static_assert(sizeof(SPVQTime) == 14);
static_assert(offsetof(SPVQTime, year) == 0);
static_assert(offsetof(SPVQTime, month) == 2);
static_assert(offsetof(SPVQTime, day) == 4);
static_assert(offsetof(SPVQTime, hour) == 6);
static_assert(offsetof(SPVQTime, minute) == 8);
static_assert(offsetof(SPVQTime, second) == 10);
static_assert(offsetof(SPVQTime, millisecond) == 12);

static_assert(sizeof(SPVQSystemInfo) == 388);
static_assert(offsetof(SPVQSystemInfo, component) == 0);
static_assert(offsetof(SPVQSystemInfo, name) == 4);
static_assert(offsetof(SPVQSystemInfo, model) == 132);
static_assert(offsetof(SPVQSystemInfo, serial) == 260);

static_assert(sizeof(SPVQAttenuation) == 4);
static_assert(offsetof(SPVQAttenuation, isAGCOn) == 0);
static_assert(offsetof(SPVQAttenuation, attnVdB) == 1);
static_assert(offsetof(SPVQAttenuation, attnIdB) == 2);
static_assert(offsetof(SPVQAttenuation, resetDelayms) == 3);

static_assert(sizeof(SPVQAveraging) == 8);
static_assert(offsetof(SPVQAveraging, isAverageEnabled) == 0);
static_assert(offsetof(SPVQAveraging, averageWindowSize) == 4);

static_assert(sizeof(SPVQStdConfig) == 20);
static_assert(offsetof(SPVQStdConfig, numFunds) == 0);
static_assert(offsetof(SPVQStdConfig, pulseTriggerDelay) == 4);
static_assert(offsetof(SPVQStdConfig, dataUpdateRate) == 8);
static_assert(offsetof(SPVQStdConfig, numStates) == 12);
static_assert(offsetof(SPVQStdConfig, pulsePeriod) == 16);

static_assert(sizeof(SPVQFundamental) == 72);
static_assert(offsetof(SPVQFundamental, freqHz) == 0);
static_assert(offsetof(SPVQFundamental, h1) == 4);
static_assert(offsetof(SPVQFundamental, h2) == 8);
static_assert(offsetof(SPVQFundamental, h3) == 12);
static_assert(offsetof(SPVQFundamental, h4) == 16);
static_assert(offsetof(SPVQFundamental, h5) == 20);
static_assert(offsetof(SPVQFundamental, intermodFund2) == 24);
static_assert(offsetof(SPVQFundamental, intermodSel) == 28);
static_assert(offsetof(SPVQFundamental, detFilter) == 32);
static_assert(offsetof(SPVQFundamental, vNoiseLevel) == 36);
static_assert(offsetof(SPVQFundamental, iNoiseLevel) == 40);
static_assert(offsetof(SPVQFundamental, viTracking) == 44);
static_assert(offsetof(SPVQFundamental, measMode) == 48);
static_assert(offsetof(SPVQFundamental, trackingMode) == 52);
static_assert(offsetof(SPVQFundamental, stateFreqHz) == 56);

static_assert(sizeof(SPVQTrackState) == 12);
static_assert(offsetof(SPVQTrackState, trkStateDelay) == 0);
static_assert(offsetof(SPVQTrackState, trkStateDuration) == 4);
static_assert(offsetof(SPVQTrackState, trkStateNumberOfFrames) == 8);

static_assert(sizeof(SPVQDatasetHeader) == 24);
static_assert(offsetof(SPVQDatasetHeader, status) == 0);
static_assert(offsetof(SPVQDatasetHeader, count) == 4);
static_assert(offsetof(SPVQDatasetHeader, date) == 8);
static_assert(offsetof(SPVQDatasetHeader, time) == 12);
static_assert(offsetof(SPVQDatasetHeader, microseconds) == 16);

static_assert(sizeof(SPVQDatasetData) == 72);
static_assert(offsetof(SPVQDatasetData, freqHz) == 8);
static_assert(offsetof(SPVQDatasetData, v) == 12);
static_assert(offsetof(SPVQDatasetData, i) == 16);
static_assert(offsetof(SPVQDatasetData, phase) == 20);
static_assert(offsetof(SPVQDatasetData, reserved) == 24);

// ---------------------------------------------------------------------------
// Entry points (plain C calling convention, extern "C" symbols of these names)
// ---------------------------------------------------------------------------
// Device calls take the device index first. The configuration calls take an
// array of 3 fundamentals and an array of 4 tracking states.

extern "C" {
using Pfn_pvq2dll_getDLLRevision = int (*)(SPVQRevision* rev);
using Pfn_pvq2dll_connectTCPIP = int (*)(int dev, const char* address, int timeout);
using Pfn_pvq2dll_disconnect = int (*)(int dev);
using Pfn_pvq2dll_getPVQ2Revision = int (*)(int dev, SPVQRevision* rev);
using Pfn_pvq2dll_setSystemTime = int (*)(int dev, const SPVQTime* time);
using Pfn_pvq2dll_getSystemTime = int (*)(int dev, SPVQTime* time);
using Pfn_pvq2dll_getSystemInfo = int (*)(int dev, SPVQSystemInfo* info);
using Pfn_pvq2dll_initAttenuation = int (*)(int dev, SPVQAttenuation* att);
using Pfn_pvq2dll_setAttenuation = int (*)(int dev, const SPVQAttenuation* att);
using Pfn_pvq2dll_getAttenuation = int (*)(int dev, SPVQAttenuation* att);
using Pfn_pvq2dll_setAvgConfig = int (*)(int dev, const SPVQAveraging* avg);
using Pfn_pvq2dll_getAvgConfig = int (*)(int dev, SPVQAveraging* avg);
using Pfn_pvq2dll_initStdConfig = int (*)(int dev, SPVQStdConfig* cfg, SPVQFundamental* funds,
                                          SPVQTrackState* states);
using Pfn_pvq2dll_setStdConfig = int (*)(int dev, const SPVQStdConfig* cfg, const SPVQFundamental* funds,
                                         const SPVQTrackState* states);
using Pfn_pvq2dll_getStdConfig = int (*)(int dev, SPVQStdConfig* cfg, SPVQFundamental* funds,
                                         SPVQTrackState* states);
using Pfn_pvq2dll_startScan = int (*)(int dev);
using Pfn_pvq2dll_stopScan = int (*)(int dev);
// count receives the number of readings waiting.
using Pfn_pvq2dll_getStdNumMeasurements = int (*)(int dev, std::uint32_t* count);
using Pfn_pvq2dll_getStdSingleDataset = int (*)(int dev, SPVQDatasetHeader* header, SPVQDatasetData* data);
using Pfn_pvq2dll_getLastError = int (*)(SPVQError* err);
using Pfn_pvq2dll_finalize = int (*)(SPVQError* err);
}

inline constexpr int kPvqEntryPointCount = 21;

// Exported names, in resolution order.
inline constexpr const char* kPvqEntryPointNames[kPvqEntryPointCount] = {
    "pvq2dll_getDLLRevision",
    "pvq2dll_connectTCPIP",
    "pvq2dll_disconnect",
    "pvq2dll_getPVQ2Revision",
    "pvq2dll_setSystemTime",
    "pvq2dll_getSystemTime",
    "pvq2dll_getSystemInfo",
    "pvq2dll_initAttenuation",
    "pvq2dll_setAttenuation",
    "pvq2dll_getAttenuation",
    "pvq2dll_setAvgConfig",
    "pvq2dll_getAvgConfig",
    "pvq2dll_initStdConfig",
    "pvq2dll_setStdConfig",
    "pvq2dll_getStdConfig",
    "pvq2dll_startScan",
    "pvq2dll_stopScan",
    "pvq2dll_getStdNumMeasurements",
    "pvq2dll_getStdSingleDataset",
    "pvq2dll_getLastError",
    "pvq2dll_finalize",
};

// File name of the library; the program loads it from beside its executable.
inline constexpr const char* kPvqDriverFileName = "libostpvq2.so";
// A variant built without pvq2dll_getStdSingleDataset, next to the library,
// for tests of a load that finds an entry point missing.
inline constexpr const char* kPvqDriverMissingEntryFileName = "libostpvq2_missing.so";
