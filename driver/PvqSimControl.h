// Control interface of the simulated PVQ driver library (libostpvq2.so).
//
// Besides the 21 driver entry points the simulated library exports the
// functions below (C linkage, prefix pvqsim_). Tests resolve them with dlsym
// like the entry points; the program never calls them.
//
// Simulated instrument
// --------------------
// * Devices 0..PVQ_MAX_DEVICES-1, each with its own connection, clock,
//   configuration, scan state, reading queue and script.
// * connectTCPIP: the address must be a dotted IPv4 address ("10.0.0.1"),
//   else PVQ_ERR_INVALID_ADDRESS (also for "" and null). 0.0.0.0 and
//   255.255.255.255 are refused (PVQ_ERR_CONNECT_FAILED); 192.0.2.x (the
//   documentation range) never answers (PVQ_ERR_CONNECT_TIMEOUT). Any time-out
//   is accepted (the simulator never waits). Connecting a connected device reconnects it (scan stopped, queue
//   emptied) and succeeds. disconnect always succeeds; it stops the scan and
//   empties the queue. Every other device call needs a connection, else
//   PVQ_ERR_NOT_CONNECTED.
// * The instrument keeps its configuration, attenuation, averaging and clock
//   across connections (until finalize or pvqsim_reset).
// * Clock: starts from the computer's local time (automatic mode) or at
//   2024-04-01 12:00:00.000 (manual mode, see pvqsim_setManualClock);
//   setSystemTime sets it and it runs on from there.
// * startScan while scanning succeeds and changes nothing; stopScan while not
//   scanning succeeds. Configuration may be written while scanning; the new
//   frequency list and rate apply from the next scan.
// * Scans: while scanning, one scan every dataUpdateRate ms of the device's
//   clock (the first one rate ms after startScan). A scan is one reading per
//   measured frequency, all queued at once and stamped with the scan's clock
//   time. Measured frequencies in order: for each fundamental k = 1..numFunds:
//   the fundamental; its harmonics n = 2..5 whose hn is non-zero; when
//   intermodSel N is 1..3 and intermodFund2 names another fundamental
//   1..numFunds, the products F + m*F2 for m = -N..N without 0 (frequency in
//   unsigned 32-bit arithmetic). An intermod partner that names no valid
//   fundamental gives no products; a stored numFunds above 3 counts as 3,
//   below 1 as 1.
// * The queue holds at most 10000 readings; beyond that whole oldest scans
//   are dropped.
// * getStdSingleDataset returns one reading per call (header count = readings
//   waiting, this one included), or PVQ_NO_DATA with count 0 when none waits.
// * Readings: the next scripted scan if any (pvqsim_queueScan), else the level
//   pattern if set (pvqsim_setLevels), else a smooth deterministic signal
//   depending on the seed: v 50..200 V, i 0.5..5 A, phase -90..90 deg,
//   status 0.
// * finalize disconnects every device and forgets every device's state; the
//   control settings (failures, manual mode, seed, call log) stay.
//
// Environment variable OST_PVQSIM, read on the first call into the library
// and again by pvqsim_reset: items separated by ';', each one of
//   seed=N                      seed of the default readings (default 1)
//   manual=0|1                  manual clock mode (default 0)
//   fail=ENTRY:FROM:CODE[:TIMES]  fail entry point ENTRY (with or without the
//                               "pvq2dll_" prefix) with CODE from its FROM-th
//                               call on (1 = the first), for TIMES calls
//                               (0 or omitted = for ever); may repeat
//   levels=VLO,ILO,VHI,IHI,NLO,NHI  level pattern on every device (see
//                               PvqSimLevels)
//   numfunds=N                  every device reports numFunds N (unchecked)
// Numbers are decimal or 0x-prefixed hexadecimal; levels take decimals with a
// point. Example: "fail=connectTCPIP:1:0x2000010;manual=0;seed=3".
// A malformed item is ignored.
#pragma once

#include <cstddef>
#include <cstdint>

#include "driver/PvqDriver.h"

// One reading of a scripted scan.
struct PvqSimReading {
    float v;      // volts (NaN allowed)
    float i;      // amperes (NaN allowed)
    float phase;  // degrees (NaN allowed)
    std::uint32_t status;
};

// Level pattern: repeating cycles of lowScans scans at the low levels followed
// by highScans scans at the high levels (a burst); every frequency of a scan
// gets the same values. The first scan after the pattern is set starts a cycle.
struct PvqSimLevels {
    float vLow;
    float iLow;
    float vHigh;
    float iHigh;
    float phase;
    std::uint32_t lowScans;
    std::uint32_t highScans;
    std::uint32_t status;
};

// Control functions. Unless said otherwise they return 0 on success and -1 for
// a bad argument (device index, null pointer, unknown entry point name).
extern "C" {
// Everything to start state: devices, failures, manual mode, seed, scripts,
// call log; then OST_PVQSIM is applied again.
void pvqsim_reset(void);
// Applies a text of the OST_PVQSIM syntax on top of the current state;
// returns the number of items not understood.
int pvqsim_configure(const char* spec);

// Failure injection: the entry point (name with or without "pvq2dll_") returns
// code from its fromCall-th call after this call on (1 = the next call), for
// `times` calls (0 = for ever); the failing call does nothing else (outputs
// untouched) but is logged. One rule per entry point: a new one replaces it.
int pvqsim_failEntry(const char* name, std::uint32_t fromCall, std::uint32_t times, int code);
void pvqsim_clearFailures(void);

// Seed of the default readings (applies to scans produced afterwards).
void pvqsim_setSeed(std::uint32_t seed);

// Manual clock mode (all devices): on, every clock is set to
// 2024-04-01 12:00:00.000 and then stands still except for
// pvqsim_advanceClock and setSystemTime, and scans come only from
// pvqsim_advanceClock and pvqsim_produceScans. Off, the clocks run on in real
// time from where they stand.
void pvqsim_setManualClock(int on);
// Manual mode only (-1 otherwise): moves the device's clock by ms; while
// scanning, produces the scans whose times the clock passes, each stamped
// with its own time.
int pvqsim_advanceClock(int dev, std::uint32_t ms);
// Produces n scans at once, each stamped with the device's current clock
// (which does not move), whether or not the scan is started; -2 when the
// device is not connected. Works in both clock modes.
int pvqsim_produceScans(int dev, std::uint32_t n);

// Scripted readings: appends one scan's values, element k for the k-th
// measured frequency; a scan with more frequencies than count takes the
// default values for the rest.
int pvqsim_queueScan(int dev, const PvqSimReading* readings, std::uint32_t count);
// Level pattern for the device; null switches back to the default signal.
int pvqsim_setLevels(int dev, const PvqSimLevels* levels);
// Drops the scripted scans and the level pattern.
int pvqsim_clearScript(int dev);

// The instrument's stored configuration, set without any check (so that
// getStdConfig can report e.g. numFunds 4 or an invalid partner). Each
// pointer may be null to keep that part; funds is an array of 3, states of 4.
int pvqsim_setInstrumentConfig(int dev, const SPVQStdConfig* cfg, const SPVQFundamental* funds,
                               const SPVQTrackState* states);
int pvqsim_setInstrumentAttenuation(int dev, const SPVQAttenuation* att, const SPVQAveraging* avg);
// Identity reported by getDLLRevision (dev -1) or getPVQ2Revision (dev 0..).
int pvqsim_setRevision(int dev, const SPVQRevision* rev);

// State for assertions. pvqsim_getFreqList copies up to max frequencies (Hz)
// of the device's measured list and returns the list's length (or -1).
int pvqsim_getFreqList(int dev, std::uint32_t* freqHz, std::uint32_t max);
int pvqsim_isConnected(int dev);  // 1 or 0 (-1 bad index)
int pvqsim_isScanning(int dev);   // 1 or 0 (-1 bad index)
int pvqsim_pendingReadings(int dev);  // readings waiting (-1 bad index)

// Call log. Every entry-point call adds one line
//   name(arguments)=0xRESULT      e.g. connectTCPIP(0,"10.0.0.1",5000)=0x2000002
// (name without "pvq2dll_"; the latest 10000 lines are kept). Arguments:
// device index first; connectTCPIP address in quotes (its first 64
// characters; null as null) and time-out;
// getSystemInfo the component; setSystemTime "yyyy-mm-dd hh:mm:ss.mmm";
// setAttenuation isAGCOn,attnVdB,attnIdB,resetDelayms; setAvgConfig
// isAverageEnabled,averageWindowSize; setStdConfig numFunds,dataUpdateRate,
// then freqHz of the first min(numFunds,3) fundamentals; getLastError the
// code (hex); a null record pointer as null.
// pvqsim_getCallLog copies the lines, each ending in '\n', NUL-terminated and
// truncated to size bytes; returns the length of the whole log text.
std::size_t pvqsim_getCallLog(char* buffer, std::size_t size);
void pvqsim_clearCallLog(void);
// Calls of an entry point (name with or without "pvq2dll_") since the last
// reset or log clear; -1 for an unknown name.
int pvqsim_callCount(const char* name);

// Thread-safety switch. Off (0), the 21 entry points no longer take the
// library's lock, as a driver library that is not thread-safe behaves: the
// caller alone must keep its calls apart. The control functions keep the
// lock, so a test calls them only while no entry point runs. Each switch
// and pvqsim_reset (which switches it on) set the overlap count to 0.
void pvqsim_setLocking(int on);
// Entry-point calls that began while another one (from any thread) was
// still running, since the last switch or reset. Always 0 while locking.
int pvqsim_overlappedCalls(void);
}

using Pfn_pvqsim_reset = void (*)(void);
using Pfn_pvqsim_configure = int (*)(const char* spec);
using Pfn_pvqsim_failEntry = int (*)(const char* name, std::uint32_t fromCall, std::uint32_t times, int code);
using Pfn_pvqsim_clearFailures = void (*)(void);
using Pfn_pvqsim_setSeed = void (*)(std::uint32_t seed);
using Pfn_pvqsim_setManualClock = void (*)(int on);
using Pfn_pvqsim_advanceClock = int (*)(int dev, std::uint32_t ms);
using Pfn_pvqsim_produceScans = int (*)(int dev, std::uint32_t n);
using Pfn_pvqsim_queueScan = int (*)(int dev, const PvqSimReading* readings, std::uint32_t count);
using Pfn_pvqsim_setLevels = int (*)(int dev, const PvqSimLevels* levels);
using Pfn_pvqsim_clearScript = int (*)(int dev);
using Pfn_pvqsim_setInstrumentConfig = int (*)(int dev, const SPVQStdConfig* cfg, const SPVQFundamental* funds,
                                               const SPVQTrackState* states);
using Pfn_pvqsim_setInstrumentAttenuation = int (*)(int dev, const SPVQAttenuation* att, const SPVQAveraging* avg);
using Pfn_pvqsim_setRevision = int (*)(int dev, const SPVQRevision* rev);
using Pfn_pvqsim_getFreqList = int (*)(int dev, std::uint32_t* freqHz, std::uint32_t max);
using Pfn_pvqsim_isConnected = int (*)(int dev);
using Pfn_pvqsim_isScanning = int (*)(int dev);
using Pfn_pvqsim_pendingReadings = int (*)(int dev);
using Pfn_pvqsim_getCallLog = std::size_t (*)(char* buffer, std::size_t size);
using Pfn_pvqsim_clearCallLog = void (*)(void);
using Pfn_pvqsim_callCount = int (*)(const char* name);
using Pfn_pvqsim_setLocking = void (*)(int on);
using Pfn_pvqsim_overlappedCalls = int (*)(void);
