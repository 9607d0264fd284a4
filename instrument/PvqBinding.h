// Binding of the PVQ instrument driver library: loading and releasing it,
// its 21 entry points, the records that travel to and from it, the record
// buffers shared with the acquisition thread, and the driver's codes, dates
// and times as text.
//
// The library is a shared object found beside the executable (directory of
// /proc/self/exe) under kPvqDriverFileName; the environment variable
// OST_DRIVER_PATH names another file, and SetPVQDriverPath names one
// explicitly (tests). Nothing here uses Qt.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "data/DataStore.h"
#include "driver/PvqDriver.h"

// ---------------------------------------------------------------------------
// Records (process-wide, living for the whole process)
// ---------------------------------------------------------------------------

// The instrument configuration (edited by the configuration code, the
// settings dialog and the settings file). Fundamental number n is element n-1.
extern SPVQStdConfig g_StdConfig;
extern SPVQFundamental g_Fundamentals[3];
extern SPVQTrackState g_MultiStates[4];
extern SPVQAttenuation g_Attenuation;
extern SPVQAveraging g_Averaging;

// Filled by the settings dialog's instrument page.
extern SPVQError g_DriverError;
extern SPVQRevision g_DllRevision;
extern SPVQRevision g_PVQRevision;
extern SPVQTime g_PVQTime;
extern SPVQSystemInfo g_SystemInfo;

// The acquisition thread's poll records.
extern SPVQDatasetHeader g_DatasetHeader;
extern SPVQDatasetData g_DatasetData;

// Receive the outputs of the two init calls of WritePVQConfig; never read.
extern SPVQStdConfig g_SpareStdConfig;
extern SPVQFundamental g_SpareFundamentals[3];
extern SPVQTrackState g_SpareMultiStates[4];
extern SPVQAttenuation g_SpareAttenuation;

// ---------------------------------------------------------------------------
// Binding state
// ---------------------------------------------------------------------------

// dlopen handle of the library; null when not loaded.
extern void* g_PVQDll;

// Every call into the library goes through one lock, the driver lock
// (PVQDriverLock): the settings dialog's buttons on the GUI thread and the
// acquisition thread's polling never run inside the library at the same
// time, since a driver library need not be thread-safe. The lock is held for
// one library call at a time, never across a sleep or a wait of ours.
// Lock order: when both are held, the driver lock is taken first and
// g_DataLock second; no code calls the library while it holds g_DataLock
// (the acquisition thread polls into a local batch and hands it over
// afterwards), so the two never deadlock.
std::mutex& PVQDriverLock();

// One entry point: the library's function pointer (null until resolved),
// called like the function itself; each call holds the driver lock.
template <typename Pointer>
class PvqEntry;

template <typename R, typename... Args>
class PvqEntry<R (*)(Args...)> {
public:
    using Pointer = R (*)(Args...);

    constexpr PvqEntry() = default;
    PvqEntry& operator=(Pointer fn)
    {
        fn_ = fn;
        return *this;
    }
    // The resolved function itself (for tests that put their own in front).
    operator Pointer() const { return fn_; }
    Pointer Raw() const { return fn_; }

    R operator()(Args... args) const
    {
        std::lock_guard<std::mutex> lock(PVQDriverLock());
        return fn_(args...);
    }

private:
    Pointer fn_ = nullptr;
};

// The entry points, null until resolved (and all null again when a load
// fails or the library is released). They live in their own namespace so that
// their symbols never clash with the library's exported functions; the
// using-declarations below let call sites read like the entry points:
//     pvq2dll_connectTCPIP(g_InstrumentIndex, address, timeout)
// Code that may run without the library checks PVQDriverLoaded() first.
namespace pvqdll {
extern PvqEntry<Pfn_pvq2dll_getDLLRevision> pvq2dll_getDLLRevision;
extern PvqEntry<Pfn_pvq2dll_connectTCPIP> pvq2dll_connectTCPIP;
extern PvqEntry<Pfn_pvq2dll_disconnect> pvq2dll_disconnect;
extern PvqEntry<Pfn_pvq2dll_getPVQ2Revision> pvq2dll_getPVQ2Revision;
extern PvqEntry<Pfn_pvq2dll_setSystemTime> pvq2dll_setSystemTime;
extern PvqEntry<Pfn_pvq2dll_getSystemTime> pvq2dll_getSystemTime;
extern PvqEntry<Pfn_pvq2dll_getSystemInfo> pvq2dll_getSystemInfo;
extern PvqEntry<Pfn_pvq2dll_initAttenuation> pvq2dll_initAttenuation;
extern PvqEntry<Pfn_pvq2dll_setAttenuation> pvq2dll_setAttenuation;
extern PvqEntry<Pfn_pvq2dll_getAttenuation> pvq2dll_getAttenuation;
extern PvqEntry<Pfn_pvq2dll_setAvgConfig> pvq2dll_setAvgConfig;
extern PvqEntry<Pfn_pvq2dll_getAvgConfig> pvq2dll_getAvgConfig;
extern PvqEntry<Pfn_pvq2dll_initStdConfig> pvq2dll_initStdConfig;
extern PvqEntry<Pfn_pvq2dll_setStdConfig> pvq2dll_setStdConfig;
extern PvqEntry<Pfn_pvq2dll_getStdConfig> pvq2dll_getStdConfig;
extern PvqEntry<Pfn_pvq2dll_startScan> pvq2dll_startScan;
extern PvqEntry<Pfn_pvq2dll_stopScan> pvq2dll_stopScan;
extern PvqEntry<Pfn_pvq2dll_getStdNumMeasurements> pvq2dll_getStdNumMeasurements;
extern PvqEntry<Pfn_pvq2dll_getStdSingleDataset> pvq2dll_getStdSingleDataset;
extern PvqEntry<Pfn_pvq2dll_getLastError> pvq2dll_getLastError;
extern PvqEntry<Pfn_pvq2dll_finalize> pvq2dll_finalize;
} // namespace pvqdll

using pvqdll::pvq2dll_getDLLRevision;
using pvqdll::pvq2dll_connectTCPIP;
using pvqdll::pvq2dll_disconnect;
using pvqdll::pvq2dll_getPVQ2Revision;
using pvqdll::pvq2dll_setSystemTime;
using pvqdll::pvq2dll_getSystemTime;
using pvqdll::pvq2dll_getSystemInfo;
using pvqdll::pvq2dll_initAttenuation;
using pvqdll::pvq2dll_setAttenuation;
using pvqdll::pvq2dll_getAttenuation;
using pvqdll::pvq2dll_setAvgConfig;
using pvqdll::pvq2dll_getAvgConfig;
using pvqdll::pvq2dll_initStdConfig;
using pvqdll::pvq2dll_setStdConfig;
using pvqdll::pvq2dll_getStdConfig;
using pvqdll::pvq2dll_startScan;
using pvqdll::pvq2dll_stopScan;
using pvqdll::pvq2dll_getStdNumMeasurements;
using pvqdll::pvq2dll_getStdSingleDataset;
using pvqdll::pvq2dll_getLastError;
using pvqdll::pvq2dll_finalize;

// The acquisition thread (its class belongs to the acquisition code); null
// when none runs.
class CRunThread;
extern CRunThread* g_RunThread;

// The data lock and the two record buffers. They exist for the whole process,
// whether or not the library loaded, so that a simulated run works without
// it. g_DataLock guards g_NewRecords (and the acquisition's elapsed time);
// g_FetchedRecords is the GUI thread's own. The library is never called
// while g_DataLock is held (see the driver lock above).
extern std::mutex g_DataLock;
extern CData g_NewRecords;
extern CData g_FetchedRecords;

// ---------------------------------------------------------------------------
// Loading and releasing
// ---------------------------------------------------------------------------

// Result of a command that needs the library while it is not loaded; never a
// code of the library itself.
inline constexpr int PVQ_ERR_NOT_LOADED = -1;

// The caption and texts of the load warnings and of a command that finds the
// library missing.
inline constexpr const char* kPVQCaption = "PVQ";
inline constexpr const char* kPVQNotFoundText = "DLL not found";
inline constexpr const char* kPVQFunctionNotFoundText = "DLL function not found";
inline constexpr const char* kPVQNotLoadedText = "Driver library not loaded";

// Loads the library and resolves every entry point. 0 bound (also when it
// already was: nothing changes), -1 library not found or not loadable, -2 an
// entry point missing (the library is released again and every entry
// pointer is null). Takes the calling thread as the GUI thread, whatever
// the result. On success sets dataUpdateRate of g_StdConfig to 100 and
// installs GetPVQErrorText as the driver error text of ReportDriverError.
int LoadPVQDriver();
// The warning for the last load that failed: "DLL not found" or "DLL
// function not found", then the path tried (as messages show paths), then
// the reason: the loader's message, or the name of the missing entry point.
// Empty after a load that succeeded.
std::string PVQDriverLoadFailureText();

// Releases the library: when connected (g_ConnectState > 0) stops the scan
// and disconnects (with the wait cursor and pauses of 500 ms and 100 ms)
// and sets g_ConnectState to -1, then finalize and dlclose, each guarded. Empties both record buffers
// whether or not the library was loaded. Must not run while an acquisition
// thread exists.
void UnloadPVQDriver();

// True while the library is bound (every entry point resolved).
bool PVQDriverLoaded();

// True when the library is bound; else shows the warning "Driver library not
// loaded" under `caption` (kPVQCaption when empty) and returns false. For
// commands that need the library.
bool CheckPVQDriverLoaded(const std::string& caption = std::string());

// The file LoadPVQDriver opens: the explicit path when one is set, else
// OST_DRIVER_PATH when set and not empty, else kPvqDriverFileName in the
// executable's directory.
std::string PVQDriverPath();
// Sets the explicit path; "" goes back to the environment and the default.
void SetPVQDriverPath(const std::string& path);

// The pauses of UnloadPVQDriver go through this function (milliseconds);
// tests install one that records instead of sleeping. Null restores the
// real sleep.
using PVQSleepFn = std::function<void(int ms)>;
void SetPVQSleep(PVQSleepFn fn);
void PVQSleep(int ms);

// ---------------------------------------------------------------------------
// The GUI thread
// ---------------------------------------------------------------------------

// Takes the calling thread as the GUI thread (LoadPVQDriver does it too).
// Until it is set, every thread counts as the GUI thread.
void SetPVQGuiThread();
bool OnPVQGuiThread();

// ReportDriverError that may be called from any thread: on the GUI thread it
// reports at once; on another thread a failure is posted to the GUI thread
// (GuiDispatcher().Post) and the caller does not wait for it. True for
// PVQ_SUCCESS.
bool ReportPVQError(const std::string& caption, int code);

// ---------------------------------------------------------------------------
// Texts, dates and times
// ---------------------------------------------------------------------------

// The library's text for a result code (through g_DriverError and
// pvq2dll_getLastError). "Driver library not loaded" when it is not loaded.
// GUI thread only.
std::string GetPVQErrorText(int code);

// A text field of a driver record (name, model, serial, error text) as a
// string: up to its first NUL, and never past the field's end.
template <std::size_t N>
std::string PVQFieldText(const char (&field)[N])
{
    std::size_t n = 0;
    while (n < N && field[n] != '\0')
        ++n;
    return std::string(field, n);
}

// "%4d/%02d/%02d" of a decimal yyyymmdd value: 20240401 -> "2024/04/01".
std::string FormatPVQDate(int yyyymmdd);
// "%4d/%02d/%02d %02d:%02d:%02d.%03d" of the seven fields.
std::string FormatPVQTime(const SPVQTime& time);
// The seven fields from the local clock (the clock seam).
void GetLocalPVQTime(SPVQTime& time);

// Seconds of a dataset stamp (decimal yyyymmdd, decimal hhmmss,
// microseconds) on a continuous scale: calendar days since 1970-01-01 times
// 86400 plus the time of day, so the difference of two stamps is the elapsed
// time across month and year ends too. Only differences are meaningful.
double PVQStampToSeconds(std::uint32_t date, std::uint32_t time, std::uint32_t microseconds);
