// The exported functions of the simulated driver: the 21 entry points and the
// pvqsim_ control functions. Each takes the library's one lock, so the GUI
// thread and the acquisition thread may call concurrently (unless a test has
// switched the lock off for the entry points, pvqsim_setLocking).
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <type_traits>

#include "driver/PvqDriver.h"
#include "driver/PvqSimControl.h"
#include "driver/sim/Simulator.h"

// C linkage keeps the exported names unmangled, so dlsym finds them by the exact strings of
// kPvqEntryPointNames. Default visibility keeps each symbol exported whatever visibility the rest
// of the build uses.
#define OST_EXPORT extern "C" __attribute__((visibility("default")))

using namespace pvqsim;

namespace {

// The format attribute lets the compiler check each call's arguments against its printf-style
// format string.
std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));

std::string Fmt(const char* format, ...)
{
    // Output longer than 159 characters is cut off and stays NUL-terminated. The %.64s in
    // connectTCPIP keeps a long address from filling the buffer.
    char buf[160];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    return buf;
}

// Test switch (pvqsim_setLocking): whether the entry points take the lock,
// and, while they do not, how many calls overlapped another one.
std::atomic<bool> g_entryLocking{true};
// The number of entry points running right now. It is kept whether or not the lock is taken.
std::atomic<int> g_callsInside{0};
// Only grows while locking is off: under the lock, g_callsInside is always 0 when a call begins.
std::atomic<int> g_overlappedCalls{0};

// Runs one entry point: lock, start state, injected failure or the body, log.
template <class Body>
int Call(Entry entry, const std::string& args, Body&& body)
{
    // The one simulator shared by every device and thread. Entry points and control functions
    // reach it only through here.
    Simulator& s = Sim();
    // Built unlocked so that locking can be skipped. When it is taken, it is released at return,
    // after the log line and the decrement below.
    std::unique_lock<std::mutex> lock(s.mutex, std::defer_lock);
    if (g_entryLocking.load())
        lock.lock();
    // fetch_add returns the count before this call. A non-zero value means another entry point is
    // still between its own increment and decrement, so this call overlapped it.
    if (g_callsInside.fetch_add(1) != 0)
        g_overlappedCalls.fetch_add(1);
    // Runs before the failure check, so that even the first call into the library sees the state
    // set up at start, including fail= rules from OST_PVQSIM.
    s.EnsureStarted();
    int rc;
    // An injected code replaces the body entirely: the records are left untouched. The call still
    // counts and is logged.
    if (const auto injected = s.Injected(entry))
        rc = *injected;
    else
        rc = body(s);
    // Every call is logged with its result, injected or not. The argument text was built before
    // the body ran, so it shows what the caller passed, even for a rejected call.
    s.Log(entry, args, rc);
    g_callsInside.fetch_sub(1);
    return rc;
}

std::string Dev(int dev)
{
    return std::to_string(dev);
}

// Appends ",null" only for a null record, e.g. DevPtr(2, nullptr) gives "2,null". A non-null
// record gives just "2".
std::string DevPtr(int dev, const void* p)
{
    return p ? std::to_string(dev) : std::to_string(dev) + ",null";
}

// Control functions: lock and start state.
template <class Body>
auto Control(Body&& body)
{
    // Always takes the lock, whatever pvqsim_setLocking chose for the entry points. auto passes on
    // the body's result type, void or int.
    Simulator& s = Sim();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.EnsureStarted();
    return body(s);
}

}  // namespace

// ---------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------

OST_EXPORT int pvq2dll_getDLLRevision(SPVQRevision* rev)
{
    // This entry point has no device index, so the argument text is empty, or "null" for a null
    // record.
    return Call(kGetDLLRevision, rev ? "" : "null", [&](Simulator& s) { return s.GetDLLRevision(rev); });
}

OST_EXPORT int pvq2dll_connectTCPIP(int dev, const char* address, int timeout)
{
    const std::string args = address ? Fmt("%d,\"%.64s\",%d", dev, address, timeout) : Fmt("%d,null,%d", dev, timeout);
    return Call(kConnectTCPIP, args, [&](Simulator& s) { return s.Connect(dev, address, timeout); });
}

OST_EXPORT int pvq2dll_disconnect(int dev)
{
    return Call(kDisconnect, Dev(dev), [&](Simulator& s) { return s.Disconnect(dev); });
}

OST_EXPORT int pvq2dll_getPVQ2Revision(int dev, SPVQRevision* rev)
{
    return Call(kGetPVQ2Revision, DevPtr(dev, rev), [&](Simulator& s) { return s.GetPVQ2Revision(dev, rev); });
}

OST_EXPORT int pvq2dll_setSystemTime(int dev, const SPVQTime* t)
{
    // The text is formatted from the record's fields as given, before any range check. So a
    // rejected time still shows in the log, e.g. 0,2024-04-01 12:00:00.000.
    const std::string args = t ? Fmt("%d,%04d-%02d-%02d %02d:%02d:%02d.%03d", dev, t->year, t->month, t->day,
                                     t->hour, t->minute, t->second, t->millisecond)
                               : DevPtr(dev, t);
    return Call(kSetSystemTime, args, [&](Simulator& s) { return s.SetSystemTime(dev, t); });
}

OST_EXPORT int pvq2dll_getSystemTime(int dev, SPVQTime* t)
{
    return Call(kGetSystemTime, DevPtr(dev, t), [&](Simulator& s) { return s.GetSystemTime(dev, t); });
}

OST_EXPORT int pvq2dll_getSystemInfo(int dev, SPVQSystemInfo* info)
{
    // The component is read from the caller's record before the body runs. The body may fill the
    // rest of the record.
    const std::string args = info ? Fmt("%d,%u", dev, info->component) : DevPtr(dev, info);
    return Call(kGetSystemInfo, args, [&](Simulator& s) { return s.GetSystemInfo(dev, info); });
}

OST_EXPORT int pvq2dll_initAttenuation(int dev, SPVQAttenuation* att)
{
    return Call(kInitAttenuation, DevPtr(dev, att), [&](Simulator& s) { return s.InitAttenuation(dev, att); });
}

OST_EXPORT int pvq2dll_setAttenuation(int dev, const SPVQAttenuation* att)
{
    // The four byte fields are promoted to int for printing, in record order.
    const std::string args =
        att ? Fmt("%d,%u,%u,%u,%u", dev, att->isAGCOn, att->attnVdB, att->attnIdB, att->resetDelayms)
            : DevPtr(dev, att);
    return Call(kSetAttenuation, args, [&](Simulator& s) { return s.SetAttenuation(dev, att); });
}

OST_EXPORT int pvq2dll_getAttenuation(int dev, SPVQAttenuation* att)
{
    return Call(kGetAttenuation, DevPtr(dev, att), [&](Simulator& s) { return s.GetAttenuation(dev, att); });
}

OST_EXPORT int pvq2dll_setAvgConfig(int dev, const SPVQAveraging* avg)
{
    const std::string args = avg ? Fmt("%d,%u,%u", dev, avg->isAverageEnabled, avg->averageWindowSize)
                                 : DevPtr(dev, avg);
    return Call(kSetAvgConfig, args, [&](Simulator& s) { return s.SetAvgConfig(dev, avg); });
}

OST_EXPORT int pvq2dll_getAvgConfig(int dev, SPVQAveraging* avg)
{
    return Call(kGetAvgConfig, DevPtr(dev, avg), [&](Simulator& s) { return s.GetAvgConfig(dev, avg); });
}

OST_EXPORT int pvq2dll_initStdConfig(int dev, SPVQStdConfig* cfg, SPVQFundamental* funds, SPVQTrackState* states)
{
    // A single ",null" marker stands for any of the three pointers being null.
    const std::string args = cfg && funds && states ? Dev(dev) : Dev(dev) + ",null";
    return Call(kInitStdConfig, args, [&](Simulator& s) { return s.InitStdConfig(dev, cfg, funds, states); });
}

OST_EXPORT int pvq2dll_setStdConfig(int dev, const SPVQStdConfig* cfg, const SPVQFundamental* funds,
                                    const SPVQTrackState* states)
{
    std::string args;
    if (cfg && funds && states) {
        // Only numFunds and the rate are logged from the configuration record. The other fields of
        // cfg do not appear.
        args = Fmt("%d,%u,%u", dev, cfg->numFunds, cfg->dataUpdateRate);
        // The k < 3 bound keeps the loop inside the array of 3 even when numFunds is larger. For
        // example, numFunds 2, rate 100 and frequencies 13560000 and 27120000 give
        // "0,2,100,13560000,27120000"; numFunds 0 logs no frequency.
        for (std::uint32_t k = 0; k < cfg->numFunds && k < 3; ++k)
            args += Fmt(",%u", funds[k].freqHz);
    } else {
        // As in initStdConfig, one null marker covers cfg, funds and states.
        args = Dev(dev) + ",null";
    }
    return Call(kSetStdConfig, args, [&](Simulator& s) { return s.SetStdConfig(dev, cfg, funds, states); });
}

OST_EXPORT int pvq2dll_getStdConfig(int dev, SPVQStdConfig* cfg, SPVQFundamental* funds, SPVQTrackState* states)
{
    const std::string args = cfg && funds && states ? Dev(dev) : Dev(dev) + ",null";
    return Call(kGetStdConfig, args, [&](Simulator& s) { return s.GetStdConfig(dev, cfg, funds, states); });
}

OST_EXPORT int pvq2dll_startScan(int dev)
{
    return Call(kStartScan, Dev(dev), [&](Simulator& s) { return s.StartScan(dev); });
}

OST_EXPORT int pvq2dll_stopScan(int dev)
{
    return Call(kStopScan, Dev(dev), [&](Simulator& s) { return s.StopScan(dev); });
}

OST_EXPORT int pvq2dll_getStdNumMeasurements(int dev, std::uint32_t* count)
{
    // The count pointer is checked for null only in the log text. What the body does with a null
    // pointer is up to GetStdNumMeasurements.
    return Call(kGetStdNumMeasurements, DevPtr(dev, count),
                [&](Simulator& s) { return s.GetStdNumMeasurements(dev, count); });
}

#ifndef OST_PVQSIM_OMIT_SINGLE_DATASET
// This definition is left out when OST_PVQSIM_OMIT_SINGLE_DATASET is defined, which builds the
// variant whose load finds this name missing.
OST_EXPORT int pvq2dll_getStdSingleDataset(int dev, SPVQDatasetHeader* header, SPVQDatasetData* data)
{
    const std::string args = header && data ? Dev(dev) : Dev(dev) + ",null";
    return Call(kGetStdSingleDataset, args, [&](Simulator& s) { return s.GetStdSingleDataset(dev, header, data); });
}
// Kept inside the same conditional block, since the function it checks does not exist in the
// variant.
static_assert(std::is_same_v<decltype(&pvq2dll_getStdSingleDataset), Pfn_pvq2dll_getStdSingleDataset>);
#endif

OST_EXPORT int pvq2dll_getLastError(SPVQError* err)
{
    // Logs the code whose text the caller asks for, in hex, e.g. "0x2000005".
    const std::string args = err ? Fmt("0x%X", err->code) : "null";
    return Call(kGetLastError, args, [&](Simulator& s) { return s.GetLastError(err); });
}

OST_EXPORT int pvq2dll_finalize(SPVQError* err)
{
    // Like getDLLRevision, finalize takes no device index, so only a null record is marked.
    return Call(kFinalize, err ? "" : "null", [&](Simulator& s) { return s.Finalize(err); });
}

// Every entry point has exactly the type callers resolve it as.
static_assert(std::is_same_v<decltype(&pvq2dll_getDLLRevision), Pfn_pvq2dll_getDLLRevision>);
static_assert(std::is_same_v<decltype(&pvq2dll_connectTCPIP), Pfn_pvq2dll_connectTCPIP>);
static_assert(std::is_same_v<decltype(&pvq2dll_disconnect), Pfn_pvq2dll_disconnect>);
static_assert(std::is_same_v<decltype(&pvq2dll_getPVQ2Revision), Pfn_pvq2dll_getPVQ2Revision>);
static_assert(std::is_same_v<decltype(&pvq2dll_setSystemTime), Pfn_pvq2dll_setSystemTime>);
static_assert(std::is_same_v<decltype(&pvq2dll_getSystemTime), Pfn_pvq2dll_getSystemTime>);
static_assert(std::is_same_v<decltype(&pvq2dll_getSystemInfo), Pfn_pvq2dll_getSystemInfo>);
static_assert(std::is_same_v<decltype(&pvq2dll_initAttenuation), Pfn_pvq2dll_initAttenuation>);
static_assert(std::is_same_v<decltype(&pvq2dll_setAttenuation), Pfn_pvq2dll_setAttenuation>);
static_assert(std::is_same_v<decltype(&pvq2dll_getAttenuation), Pfn_pvq2dll_getAttenuation>);
static_assert(std::is_same_v<decltype(&pvq2dll_setAvgConfig), Pfn_pvq2dll_setAvgConfig>);
static_assert(std::is_same_v<decltype(&pvq2dll_getAvgConfig), Pfn_pvq2dll_getAvgConfig>);
static_assert(std::is_same_v<decltype(&pvq2dll_initStdConfig), Pfn_pvq2dll_initStdConfig>);
static_assert(std::is_same_v<decltype(&pvq2dll_setStdConfig), Pfn_pvq2dll_setStdConfig>);
static_assert(std::is_same_v<decltype(&pvq2dll_getStdConfig), Pfn_pvq2dll_getStdConfig>);
static_assert(std::is_same_v<decltype(&pvq2dll_startScan), Pfn_pvq2dll_startScan>);
static_assert(std::is_same_v<decltype(&pvq2dll_stopScan), Pfn_pvq2dll_stopScan>);
static_assert(std::is_same_v<decltype(&pvq2dll_getStdNumMeasurements), Pfn_pvq2dll_getStdNumMeasurements>);
static_assert(std::is_same_v<decltype(&pvq2dll_getLastError), Pfn_pvq2dll_getLastError>);
static_assert(std::is_same_v<decltype(&pvq2dll_finalize), Pfn_pvq2dll_finalize>);

// ---------------------------------------------------------------------------
// Control functions
// ---------------------------------------------------------------------------

OST_EXPORT void pvqsim_reset(void)
{
    // ResetAll runs under the lock. The two switches below are atomics kept outside the
    // simulator's lock, so they are set afterwards, apart from it.
    Control([](Simulator& s) { s.ResetAll(); });
    g_entryLocking = true;
    g_overlappedCalls = 0;
}

OST_EXPORT void pvqsim_setLocking(int on)
{
    // Takes no lock: only atomics change. Any non-zero value turns locking on.
    g_entryLocking = on != 0;
    g_overlappedCalls = 0;
}

OST_EXPORT int pvqsim_overlappedCalls(void)
{
    // Read without the lock; the value is whatever the atomic holds at that moment.
    return g_overlappedCalls.load();
}

OST_EXPORT int pvqsim_configure(const char* spec)
{
    return Control([&](Simulator& s) { return s.Configure(spec); });
}

OST_EXPORT int pvqsim_failEntry(const char* name, std::uint32_t fromCall, std::uint32_t times, int code)
{
    // The name is turned into an entry index first. An unknown name's result goes on to SetFailure
    // unchanged.
    return Control([&](Simulator& s) { return s.SetFailure(EntryFromName(name), fromCall, times, code); });
}

OST_EXPORT void pvqsim_clearFailures(void)
{
    Control([](Simulator& s) { s.ClearFailures(); });
}

OST_EXPORT void pvqsim_setSeed(std::uint32_t seed)
{
    Control([&](Simulator& s) { s.SetSeed(seed); });
}

OST_EXPORT void pvqsim_setManualClock(int on)
{
    // Any non-zero value turns manual mode on.
    Control([&](Simulator& s) { s.SetManualClock(on != 0); });
}

OST_EXPORT int pvqsim_advanceClock(int dev, std::uint32_t ms)
{
    return Control([&](Simulator& s) { return s.AdvanceClock(dev, ms); });
}

OST_EXPORT int pvqsim_produceScans(int dev, std::uint32_t n)
{
    return Control([&](Simulator& s) { return s.ProduceScans(dev, n); });
}

OST_EXPORT int pvqsim_queueScan(int dev, const PvqSimReading* readings, std::uint32_t count)
{
    return Control([&](Simulator& s) { return s.QueueScan(dev, readings, count); });
}

OST_EXPORT int pvqsim_setLevels(int dev, const PvqSimLevels* levels)
{
    return Control([&](Simulator& s) { return s.SetLevels(dev, levels); });
}

OST_EXPORT int pvqsim_clearScript(int dev)
{
    return Control([&](Simulator& s) { return s.ClearScript(dev); });
}

OST_EXPORT int pvqsim_setInstrumentConfig(int dev, const SPVQStdConfig* cfg, const SPVQFundamental* funds,
                                          const SPVQTrackState* states)
{
    return Control([&](Simulator& s) { return s.SetInstrumentConfig(dev, cfg, funds, states); });
}

OST_EXPORT int pvqsim_setInstrumentAttenuation(int dev, const SPVQAttenuation* att, const SPVQAveraging* avg)
{
    return Control([&](Simulator& s) { return s.SetInstrumentAttenuation(dev, att, avg); });
}

OST_EXPORT int pvqsim_setRevision(int dev, const SPVQRevision* rev)
{
    return Control([&](Simulator& s) { return s.SetRevision(dev, rev); });
}

OST_EXPORT int pvqsim_getFreqList(int dev, std::uint32_t* freqHz, std::uint32_t max)
{
    return Control([&](Simulator& s) { return s.GetFreqList(dev, freqHz, max); });
}

OST_EXPORT int pvqsim_isConnected(int dev)
{
    return Control([&](Simulator& s) { return s.IsConnected(dev); });
}

OST_EXPORT int pvqsim_isScanning(int dev)
{
    return Control([&](Simulator& s) { return s.IsScanning(dev); });
}

OST_EXPORT int pvqsim_pendingReadings(int dev)
{
    return Control([&](Simulator& s) { return s.PendingReadings(dev); });
}

OST_EXPORT std::size_t pvqsim_getCallLog(char* buffer, std::size_t size)
{
    // Copied under the lock, so the text is not cut between an entry point's log lines while
    // locking is on.
    return Control([&](Simulator& s) { return s.CopyCallLog(buffer, size); });
}

OST_EXPORT void pvqsim_clearCallLog(void)
{
    Control([](Simulator& s) { s.ClearCallLog(); });
}

OST_EXPORT int pvqsim_callCount(const char* name)
{
    return Control([&](Simulator& s) {
        // A negative index from an unknown name is answered with -1 here and never passed to
        // CallCount.
        const int entry = EntryFromName(name);
        return entry < 0 ? -1 : s.CallCount(entry);
    });
}
