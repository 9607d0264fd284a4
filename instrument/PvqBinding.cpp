/*
 * Binds the instrument driver library at run time: LoadPVQDriver picks a file (explicit path, then
 * the environment variable, then the executable's directory), opens it with dlopen, and resolves
 * each name of kPvqEntryPointNames into the PvqEntry slots, keeping them all or none. Calls then
 * go through those slots, each under the driver lock, while UnloadPVQDriver stops and disconnects
 * a connected instrument before finalize and dlclose. All records, slots, buffers, the sleep hook
 * and the GUI thread id are process-wide; ResetBinding, registered with the global reset, returns
 * every one to its start value. The rest turns the driver's result codes, dates and stamps into
 * text and seconds.
 */
#include "instrument/PvqBinding.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

#include "foundation/Messages.h"
#include "instrument/PvqConfig.h"
#include "platform/GlobalReset.h"
#include "platform/Seams.h"

// ---------------------------------------------------------------------------
// Records
// ---------------------------------------------------------------------------

SPVQStdConfig g_StdConfig{};
SPVQFundamental g_Fundamentals[3]{};
SPVQTrackState g_MultiStates[4]{};
SPVQAttenuation g_Attenuation{};
SPVQAveraging g_Averaging{};

SPVQError g_DriverError{};
SPVQRevision g_DllRevision{};
SPVQRevision g_PVQRevision{};
SPVQTime g_PVQTime{};
SPVQSystemInfo g_SystemInfo{};

SPVQDatasetHeader g_DatasetHeader{};
SPVQDatasetData g_DatasetData{};

SPVQStdConfig g_SpareStdConfig{};
SPVQFundamental g_SpareFundamentals[3]{};
SPVQTrackState g_SpareMultiStates[4]{};
SPVQAttenuation g_SpareAttenuation{};

// ---------------------------------------------------------------------------
// Binding state
// ---------------------------------------------------------------------------

void* g_PVQDll = nullptr;

namespace pvqdll {
// Each slot stays null until StoreEntries fills it, and ClearEntries nulls it again when a load
// fails or the library is released.
PvqEntry<Pfn_pvq2dll_getDLLRevision> pvq2dll_getDLLRevision;
PvqEntry<Pfn_pvq2dll_connectTCPIP> pvq2dll_connectTCPIP;
PvqEntry<Pfn_pvq2dll_disconnect> pvq2dll_disconnect;
PvqEntry<Pfn_pvq2dll_getPVQ2Revision> pvq2dll_getPVQ2Revision;
PvqEntry<Pfn_pvq2dll_setSystemTime> pvq2dll_setSystemTime;
PvqEntry<Pfn_pvq2dll_getSystemTime> pvq2dll_getSystemTime;
PvqEntry<Pfn_pvq2dll_getSystemInfo> pvq2dll_getSystemInfo;
PvqEntry<Pfn_pvq2dll_initAttenuation> pvq2dll_initAttenuation;
PvqEntry<Pfn_pvq2dll_setAttenuation> pvq2dll_setAttenuation;
PvqEntry<Pfn_pvq2dll_getAttenuation> pvq2dll_getAttenuation;
PvqEntry<Pfn_pvq2dll_setAvgConfig> pvq2dll_setAvgConfig;
PvqEntry<Pfn_pvq2dll_getAvgConfig> pvq2dll_getAvgConfig;
PvqEntry<Pfn_pvq2dll_initStdConfig> pvq2dll_initStdConfig;
PvqEntry<Pfn_pvq2dll_setStdConfig> pvq2dll_setStdConfig;
PvqEntry<Pfn_pvq2dll_getStdConfig> pvq2dll_getStdConfig;
PvqEntry<Pfn_pvq2dll_startScan> pvq2dll_startScan;
PvqEntry<Pfn_pvq2dll_stopScan> pvq2dll_stopScan;
PvqEntry<Pfn_pvq2dll_getStdNumMeasurements> pvq2dll_getStdNumMeasurements;
PvqEntry<Pfn_pvq2dll_getStdSingleDataset> pvq2dll_getStdSingleDataset;
PvqEntry<Pfn_pvq2dll_getLastError> pvq2dll_getLastError;
PvqEntry<Pfn_pvq2dll_finalize> pvq2dll_finalize;
} // namespace pvqdll

// Only ever set to null in this file; load and reset drop the pointer without deleting anything.
CRunThread* g_RunThread = nullptr;

// A function-local static, so the mutex exists on the first call from any entry point, whatever
// order other files' globals are initialized in.
std::mutex& PVQDriverLock()
{
    static std::mutex lock;
    return lock;
}

std::mutex g_DataLock;
CData g_NewRecords;
CData g_FetchedRecords;

namespace {

// Where each entry point goes, in resolution order (the order of the
// library's name table).
template <typename Pointer>
void StoreEntry(PvqEntry<Pointer>& slot, void* symbol)
{
    // A null symbol gives a null slot, which is how ClearEntries empties every slot.
    slot = reinterpret_cast<Pointer>(symbol);
}

// The order here must match kPvqEntryPointNames: k advances by one per slot, so a reordered line
// would silently bind a slot to another function's address.
void StoreEntries(void* const symbols[kPvqEntryPointCount])
{
    using namespace pvqdll;
    int k = 0;
    StoreEntry(pvq2dll_getDLLRevision, symbols[k++]);
    StoreEntry(pvq2dll_connectTCPIP, symbols[k++]);
    StoreEntry(pvq2dll_disconnect, symbols[k++]);
    StoreEntry(pvq2dll_getPVQ2Revision, symbols[k++]);
    StoreEntry(pvq2dll_setSystemTime, symbols[k++]);
    StoreEntry(pvq2dll_getSystemTime, symbols[k++]);
    StoreEntry(pvq2dll_getSystemInfo, symbols[k++]);
    StoreEntry(pvq2dll_initAttenuation, symbols[k++]);
    StoreEntry(pvq2dll_setAttenuation, symbols[k++]);
    StoreEntry(pvq2dll_getAttenuation, symbols[k++]);
    StoreEntry(pvq2dll_setAvgConfig, symbols[k++]);
    StoreEntry(pvq2dll_getAvgConfig, symbols[k++]);
    StoreEntry(pvq2dll_initStdConfig, symbols[k++]);
    StoreEntry(pvq2dll_setStdConfig, symbols[k++]);
    StoreEntry(pvq2dll_getStdConfig, symbols[k++]);
    StoreEntry(pvq2dll_startScan, symbols[k++]);
    StoreEntry(pvq2dll_stopScan, symbols[k++]);
    StoreEntry(pvq2dll_getStdNumMeasurements, symbols[k++]);
    StoreEntry(pvq2dll_getStdSingleDataset, symbols[k++]);
    StoreEntry(pvq2dll_getLastError, symbols[k++]);
    StoreEntry(pvq2dll_finalize, symbols[k++]);
}

void ClearEntries()
{
    void* const none[kPvqEntryPointCount] = {};
    StoreEntries(none);
}

std::string g_driverPath;       // explicit path; "" = environment or default
std::string g_loadFailure;      // the warning of the last failed load; "" after a good one
PVQSleepFn g_sleep;             // null = real sleep
std::atomic<std::thread::id> g_guiThread{std::thread::id()};
std::mutex g_errorTextLock;     // g_DriverError is shared by every text request

void ClearBuffers()
{
    // The acquisition thread hands batches into g_NewRecords under this lock, so clearing must
    // hold it too.
    std::lock_guard lock(g_DataLock);
    g_NewRecords.Clear();
    g_FetchedRecords.Clear();
}

// Start values of everything in this file. A library left bound by a test is
// released without calling into it.
void ResetBinding()
{
    // Only dlclose: finalize is not called, so a test's library is released without running driver
    // code.
    if (g_PVQDll)
        dlclose(g_PVQDll);
    g_PVQDll = nullptr;
    ClearEntries();
    g_RunThread = nullptr;
    ClearBuffers();

    g_StdConfig = {};
    for (auto& f : g_Fundamentals)
        f = {};
    for (auto& s : g_MultiStates)
        s = {};
    g_Attenuation = {};
    g_Averaging = {};
    g_DriverError = {};
    g_DllRevision = {};
    g_PVQRevision = {};
    g_PVQTime = {};
    g_SystemInfo = {};
    g_DatasetHeader = {};
    g_DatasetData = {};
    g_SpareStdConfig = {};
    for (auto& f : g_SpareFundamentals)
        f = {};
    for (auto& s : g_SpareMultiStates)
        s = {};
    g_SpareAttenuation = {};

    g_driverPath.clear();
    g_loadFailure.clear();
    g_sleep = nullptr;
    g_guiThread.store(std::thread::id());
}

// Runs during static initialization; SetPVQDriverPath references the flag.
const bool g_registered = RegisterGlobalReset(ResetBinding);

std::string ExecutableDirectory()
{
    char buf[4096];
    // readlink does not NUL-terminate, so only the n bytes it reports are used; a failure (n <= 0)
    // gives "" and PVQDriverPath then falls back to the bare file name, which dlopen searches for
    // on the library path.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    std::string path(buf, static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// Days from 1970-01-01 to a proleptic Gregorian date (any month and day
// values are taken arithmetically). Not std::chrono's calendar: it leaves
// months outside 1..12 and years past 32767 unspecified, and a malformed
// stamp must keep giving the value it always gave.
std::int64_t DaysFromCivil(std::int64_t y, std::int64_t m, std::int64_t d)
{
    // Shifting January and February into the previous year puts the leap day at the end of a year.
    // Check for 1970-01-01: y=1969, era=4, yoe=369, mp=10, doy=306, doe=135080, and
    // 4*146097+135080-719468 = 0.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (m + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

} // namespace

// ---------------------------------------------------------------------------
// Loading and releasing
// ---------------------------------------------------------------------------

std::string PVQDriverPath()
{
    if (!g_driverPath.empty())
        return g_driverPath;
    // An empty OST_DRIVER_PATH counts as unset.
    if (const char* env = std::getenv("OST_DRIVER_PATH"); env && *env)
        return env;
    const std::string dir = ExecutableDirectory();
    return dir.empty() ? std::string(kPvqDriverFileName) : dir + "/" + kPvqDriverFileName;
}

void SetPVQDriverPath(const std::string& path)
{
    (void)g_registered;
    g_driverPath = path;
}

bool PVQDriverLoaded() { return g_PVQDll != nullptr; }

namespace {

// The loader's message without the path it starts with (the warning names
// the path already).
std::string LoaderReason(const std::string& path)
{
    // dlerror returns the pending message and clears it. For path "/x/lib.so" and message
    // "/x/lib.so: cannot open" the reason becomes "cannot open".
    const char* error = dlerror();
    std::string reason = error ? error : "";
    if (!path.empty() && reason.rfind(path + ": ", 0) == 0)
        reason.erase(0, path.size() + 2);
    return reason;
}

} // namespace

std::string PVQDriverLoadFailureText() { return g_loadFailure; }

int LoadPVQDriver()
{
    // Before the loaded check, so even a repeated or failing call makes the caller the GUI thread.
    SetPVQGuiThread();
    if (g_PVQDll)
        return 0;
    const std::string path = PVQDriverPath();
    // Without this, LoaderReason could report an older, unrelated loader message.
    dlerror(); // forget an older message
    // RTLD_NOW makes unresolved dependencies fail here rather than at the first call; RTLD_LOCAL
    // keeps the library's symbols out of the global lookup.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        g_loadFailure = FileFailureText(kPVQNotFoundText, path, LoaderReason(path));
        return -1;
    }

    // All or nothing: a library without one of the entry points is released
    // again, so no caller can reach a half-bound library.
    void* symbols[kPvqEntryPointCount] = {};
    // Symbols are gathered in a local array and reach the slots only after every one is found.
    for (int k = 0; k < kPvqEntryPointCount; ++k) {
        symbols[k] = dlsym(handle, kPvqEntryPointNames[k]);
        if (!symbols[k]) {
            dlclose(handle);
            ClearEntries();
            g_loadFailure = FileFailureText(kPVQFunctionNotFoundText, path,
                                            std::string("Missing entry point: ") + kPvqEntryPointNames[k]);
            return -2;
        }
    }
    StoreEntries(symbols);
    g_PVQDll = handle;
    g_loadFailure.clear();

    // A fresh binding starts with no acquisition thread and empty buffers.
    g_RunThread = nullptr;
    ClearBuffers();
    g_StdConfig.dataUpdateRate = 100;
    SetDriverErrorTextProvider(GetPVQErrorText);
    return 0;
}

void UnloadPVQDriver()
{
    if (g_PVQDll) {
        // Each call below takes the driver lock for itself alone, so the pauses run without
        // holding it.
        if (g_ConnectState > 0) {
            CWaitCursor wait;
            pvq2dll_stopScan(g_InstrumentIndex);
            PVQSleep(500);
            pvq2dll_disconnect(g_InstrumentIndex);
            PVQSleep(100);
            g_ConnectState = -1;
        }
        // An exception thrown out of finalize does not keep dlclose from running.
        try {
            pvq2dll_finalize(&g_DriverError);
        } catch (...) {
        }
        try {
            dlclose(g_PVQDll);
        } catch (...) {
        }
        // Cleared only after the calls above, which still need the slots.
        g_PVQDll = nullptr;
        ClearEntries();
    }
    // Runs whether or not a library was bound.
    ClearBuffers();
}

bool CheckPVQDriverLoaded(const std::string& caption)
{
    if (PVQDriverLoaded())
        return true;
    const std::string title = caption.empty() ? std::string(kPVQCaption) : caption;
    // Off the GUI thread the warning is posted with its own copy of the title, since the caller's
    // caption may be gone when it runs.
    if (OnPVQGuiThread())
        WarningBox(title, kPVQNotLoadedText);
    else
        GuiDispatcher().Post([title] { WarningBox(title, kPVQNotLoadedText); });
    return false;
}

void SetPVQSleep(PVQSleepFn fn) { g_sleep = std::move(fn); }

void PVQSleep(int ms)
{
    // An installed hook receives every value, zero and negative included; the real sleep skips
    // those.
    if (g_sleep) {
        g_sleep(ms);
        return;
    }
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---------------------------------------------------------------------------
// The GUI thread
// ---------------------------------------------------------------------------

void SetPVQGuiThread() { g_guiThread.store(std::this_thread::get_id()); }

bool OnPVQGuiThread()
{
    const std::thread::id gui = g_guiThread.load();
    // A default id means no GUI thread was set, so every thread passes.
    return gui == std::thread::id() || gui == std::this_thread::get_id();
}

bool ReportPVQError(const std::string& caption, int code)
{
    if (code == PVQ_SUCCESS)
        return true;
    if (OnPVQGuiThread())
        return ReportDriverError(caption, code);
    // Never let the caller (the acquisition thread) wait for a message box.
    GuiDispatcher().Post([caption, code] { ReportDriverError(caption, code); });
    // The posted report's outcome is unknown to this caller, so a failure always returns false
    // here.
    return false;
}

// ---------------------------------------------------------------------------
// Texts, dates and times
// ---------------------------------------------------------------------------

std::string GetPVQErrorText(int code)
{
    if (!PVQDriverLoaded())
        return kPVQNotLoadedText;
    // This lock is taken before the entry point's driver lock, so the lock order is this lock,
    // then the driver lock.
    std::lock_guard lock(g_errorTextLock);
    g_DriverError.code = static_cast<std::uint32_t>(code);
    // Emptied first, so a driver that writes no text gives "" rather than an older message.
    g_DriverError.text[0] = '\0';
    pvq2dll_getLastError(&g_DriverError);
    return PVQFieldText(g_DriverError.text);
}

std::string FormatPVQDate(int yyyymmdd)
{
    // For 20240401: year 2024, month (20240401-20240000)/100 = 4, day 1.
    const int year = yyyymmdd / 10000;
    const int month = (yyyymmdd - year * 10000) / 100;
    const int day = yyyymmdd - year * 10000 - month * 100;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%4d/%02d/%02d", year, month, day);
    return buf;
}

std::string FormatPVQTime(const SPVQTime& t)
{
    char buf[96];
    std::snprintf(buf, sizeof buf, "%4d/%02d/%02d %02d:%02d:%02d.%03d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.millisecond);
    return buf;
}

void GetLocalPVQTime(SPVQTime& time)
{
    const SLocalDateTime now = Clock().Now();
    // Each field is narrowed to 16 bits.
    time.year = static_cast<std::int16_t>(now.year);
    time.month = static_cast<std::int16_t>(now.month);
    time.day = static_cast<std::int16_t>(now.day);
    time.hour = static_cast<std::int16_t>(now.hour);
    time.minute = static_cast<std::int16_t>(now.minute);
    time.second = static_cast<std::int16_t>(now.second);
    time.millisecond = static_cast<std::int16_t>(now.millisecond);
}

double PVQStampToSeconds(std::uint32_t date, std::uint32_t time, std::uint32_t microseconds)
{
    // The fields come from unsigned decimal digits: time 123456 gives 12 h 34 min 56 s, that is
    // 45296 seconds; 500000 microseconds adds 0.5.
    const std::int64_t year = date / 10000;
    const std::int64_t month = (date / 100) % 100;
    const std::int64_t day = date % 100;
    const std::int64_t hour = time / 10000;
    const std::int64_t minute = (time / 100) % 100;
    const std::int64_t second = time % 100;
    // Months and days outside their ranges are not checked; DaysFromCivil takes them
    // arithmetically.
    const std::int64_t whole = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    return static_cast<double>(whole) + static_cast<double>(microseconds) * 1e-6;
}
