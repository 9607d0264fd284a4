// Loads the simulated driver library named by OST_DRIVER_PATH (once per
// process), resolves its entry points and control functions, and puts it back
// to its start state before every test.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "driver/PvqDriver.h"
#include "driver/PvqSimControl.h"

// Holds the handle from dlopen and one function pointer per library entry point. The constructor
// loads the library and resolves each pointer; a pointer stays null when the load fails or its
// symbol is absent, and the absent names go into `missing`. SetUp checks both before a test calls
// anything.
struct SimDriverApi {
    void* handle = nullptr;
    std::string path;

    Pfn_pvq2dll_getDLLRevision getDLLRevision = nullptr;
    Pfn_pvq2dll_connectTCPIP connectTCPIP = nullptr;
    Pfn_pvq2dll_disconnect disconnect = nullptr;
    Pfn_pvq2dll_getPVQ2Revision getPVQ2Revision = nullptr;
    Pfn_pvq2dll_setSystemTime setSystemTime = nullptr;
    Pfn_pvq2dll_getSystemTime getSystemTime = nullptr;
    Pfn_pvq2dll_getSystemInfo getSystemInfo = nullptr;
    Pfn_pvq2dll_initAttenuation initAttenuation = nullptr;
    Pfn_pvq2dll_setAttenuation setAttenuation = nullptr;
    Pfn_pvq2dll_getAttenuation getAttenuation = nullptr;
    Pfn_pvq2dll_setAvgConfig setAvgConfig = nullptr;
    Pfn_pvq2dll_getAvgConfig getAvgConfig = nullptr;
    Pfn_pvq2dll_initStdConfig initStdConfig = nullptr;
    Pfn_pvq2dll_setStdConfig setStdConfig = nullptr;
    Pfn_pvq2dll_getStdConfig getStdConfig = nullptr;
    Pfn_pvq2dll_startScan startScan = nullptr;
    Pfn_pvq2dll_stopScan stopScan = nullptr;
    Pfn_pvq2dll_getStdNumMeasurements getStdNumMeasurements = nullptr;
    Pfn_pvq2dll_getStdSingleDataset getStdSingleDataset = nullptr;
    Pfn_pvq2dll_getLastError getLastError = nullptr;
    Pfn_pvq2dll_finalize finalize = nullptr;

    Pfn_pvqsim_reset reset = nullptr;
    Pfn_pvqsim_configure configure = nullptr;
    Pfn_pvqsim_failEntry failEntry = nullptr;
    Pfn_pvqsim_clearFailures clearFailures = nullptr;
    Pfn_pvqsim_setSeed setSeed = nullptr;
    Pfn_pvqsim_setManualClock setManualClock = nullptr;
    Pfn_pvqsim_advanceClock advanceClock = nullptr;
    Pfn_pvqsim_produceScans produceScans = nullptr;
    Pfn_pvqsim_queueScan queueScan = nullptr;
    Pfn_pvqsim_setLevels setLevels = nullptr;
    Pfn_pvqsim_clearScript clearScript = nullptr;
    Pfn_pvqsim_setInstrumentConfig setInstrumentConfig = nullptr;
    Pfn_pvqsim_setInstrumentAttenuation setInstrumentAttenuation = nullptr;
    Pfn_pvqsim_setRevision setRevision = nullptr;
    Pfn_pvqsim_getFreqList getFreqList = nullptr;
    Pfn_pvqsim_isConnected isConnected = nullptr;
    Pfn_pvqsim_isScanning isScanning = nullptr;
    Pfn_pvqsim_pendingReadings pendingReadings = nullptr;
    Pfn_pvqsim_getCallLog getCallLog = nullptr;
    Pfn_pvqsim_clearCallLog clearCallLog = nullptr;
    Pfn_pvqsim_callCount callCount = nullptr;

    // Every symbol that did not resolve, by name.
    std::vector<std::string> missing;

    template <class Fn>
    void Resolve(Fn& fn, const char* name)
    {
        // dlsym gives a void*, cast to the member's own function-pointer type. A null result is
        // only recorded, so resolving goes on and every absent name is collected; SetUp reports
        // only the first.
        fn = reinterpret_cast<Fn>(dlsym(handle, name));
        if (!fn)
            missing.push_back(name);
    }

    // OST_DRIVER_PATH, else the library beside the test program (both are
    // built into the same bin/ folder).
    static std::string DriverPath()
    {
        const char* p = std::getenv("OST_DRIVER_PATH");
        // An empty OST_DRIVER_PATH counts as unset.
        if (p && *p)
            return p;
        char exe[4096] = {};
        // readlink writes no terminating zero, so the length n is used. When it fails (n <= 0),
        // dir is empty and the bare file name is returned, which dlopen then looks up on its
        // search path.
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        std::string dir = n > 0 ? std::string(exe, static_cast<std::size_t>(n)) : std::string();
        const auto slash = dir.rfind('/');
        // Keeps the trailing slash, e.g. "/w/bin/tests" becomes "/w/bin/" and then "/w/bin/" +
        // kPvqDriverFileName.
        dir = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
        return dir + kPvqDriverFileName;
    }

    // Path of a file beside the driver library.
    static std::string Sibling(const char* fileName)
    {
        // Calls DriverPath on each call, so the environment variable is honoured. A path with no
        // slash gives just fileName.
        std::string dir = DriverPath();
        const auto slash = dir.rfind('/');
        dir = slash == std::string::npos ? std::string() : dir.substr(0, slash + 1);
        return dir + fileName;
    }

    explicit SimDriverApi(const std::string& libraryPath) : path(libraryPath)
    {
        // RTLD_NOW binds all undefined symbols at load, so a library with unresolvable
        // dependencies fails here rather than on a later call. On failure every pointer stays
        // null.
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return;
        Resolve(getDLLRevision, "pvq2dll_getDLLRevision");
        Resolve(connectTCPIP, "pvq2dll_connectTCPIP");
        Resolve(disconnect, "pvq2dll_disconnect");
        Resolve(getPVQ2Revision, "pvq2dll_getPVQ2Revision");
        Resolve(setSystemTime, "pvq2dll_setSystemTime");
        Resolve(getSystemTime, "pvq2dll_getSystemTime");
        Resolve(getSystemInfo, "pvq2dll_getSystemInfo");
        Resolve(initAttenuation, "pvq2dll_initAttenuation");
        Resolve(setAttenuation, "pvq2dll_setAttenuation");
        Resolve(getAttenuation, "pvq2dll_getAttenuation");
        Resolve(setAvgConfig, "pvq2dll_setAvgConfig");
        Resolve(getAvgConfig, "pvq2dll_getAvgConfig");
        Resolve(initStdConfig, "pvq2dll_initStdConfig");
        Resolve(setStdConfig, "pvq2dll_setStdConfig");
        Resolve(getStdConfig, "pvq2dll_getStdConfig");
        Resolve(startScan, "pvq2dll_startScan");
        Resolve(stopScan, "pvq2dll_stopScan");
        Resolve(getStdNumMeasurements, "pvq2dll_getStdNumMeasurements");
        Resolve(getStdSingleDataset, "pvq2dll_getStdSingleDataset");
        Resolve(getLastError, "pvq2dll_getLastError");
        Resolve(finalize, "pvq2dll_finalize");
        Resolve(reset, "pvqsim_reset");
        Resolve(configure, "pvqsim_configure");
        Resolve(failEntry, "pvqsim_failEntry");
        Resolve(clearFailures, "pvqsim_clearFailures");
        Resolve(setSeed, "pvqsim_setSeed");
        Resolve(setManualClock, "pvqsim_setManualClock");
        Resolve(advanceClock, "pvqsim_advanceClock");
        Resolve(produceScans, "pvqsim_produceScans");
        Resolve(queueScan, "pvqsim_queueScan");
        Resolve(setLevels, "pvqsim_setLevels");
        Resolve(clearScript, "pvqsim_clearScript");
        Resolve(setInstrumentConfig, "pvqsim_setInstrumentConfig");
        Resolve(setInstrumentAttenuation, "pvqsim_setInstrumentAttenuation");
        Resolve(setRevision, "pvqsim_setRevision");
        Resolve(getFreqList, "pvqsim_getFreqList");
        Resolve(isConnected, "pvqsim_isConnected");
        Resolve(isScanning, "pvqsim_isScanning");
        Resolve(pendingReadings, "pvqsim_pendingReadings");
        Resolve(getCallLog, "pvqsim_getCallLog");
        Resolve(clearCallLog, "pvqsim_clearCallLog");
        Resolve(callCount, "pvqsim_callCount");
    }

    // The library of OST_DRIVER_PATH, loaded once and never unloaded.
    static SimDriverApi& Main()
    {
        // The function-local static is initialised once, even with several threads. It is never
        // deleted, so the library stays loaded, a failed load is never retried, and every test in
        // the process shares one library and its state.
        static SimDriverApi* api = new SimDriverApi(DriverPath());
        return *api;
    }

    std::string CallLog() const
    {
        // A call with a null buffer and size 0 returns the log's length n. The buffer gets n + 1
        // bytes for the terminator, which resize then drops.
        const std::size_t n = getCallLog(nullptr, 0);
        std::string text(n + 1, '\0');
        getCallLog(text.data(), text.size());
        text.resize(n);
        return text;
    }

    std::string ErrorText(int code) const
    {
        SPVQError e{};
        // Selects the error whose text is wanted; getLastError fills e.text, read up to its first
        // zero byte.
        e.code = static_cast<std::uint32_t>(code);
        getLastError(&e);
        return std::string(e.text);
    }
};

// One reading as handed out by getStdSingleDataset.
struct TakenReading {
    // header.count of 0 means no reading was handed out; TakeAll stops on it.
    SPVQDatasetHeader header;
    SPVQDatasetData data;
};

class SimDriverTest : public ::testing::Test {
public:
    // A configuration as it travels: the three records.
    struct Config {
        SPVQStdConfig cfg{1, 0, 100, 1, 10000};
        SPVQFundamental funds[3]{};
        SPVQTrackState states[4]{};
    };

    // detFilter is 1 only below 1 MHz: 800000 gives 1, 13560000 gives 0. Every stateFreqHz entry
    // gets hz.
    static SPVQFundamental Fundamental(std::uint32_t hz)
    {
        SPVQFundamental f{};
        f.freqHz = hz;
        f.h1 = 1;
        f.detFilter = hz < 1000000 ? 1 : 0;
        f.vNoiseLevel = 2.5f;
        f.iNoiseLevel = 0.03f;
        for (auto& s : f.stateFreqHz)
            s = hz;
        return f;
    }

    // A valid configuration with fundamentals at the given frequencies.
    static Config MakeConfig(std::vector<std::uint32_t> hz, std::uint32_t rateMs = 100)
    {
        Config c;
        // numFunds counts the given frequencies, but all three slots are always filled. For
        // {13560000, 2000000}, numFunds is 2 and the third slot holds 1000000 Hz.
        c.cfg.numFunds = static_cast<std::uint32_t>(hz.size());
        c.cfg.dataUpdateRate = rateMs;
        for (std::size_t k = 0; k < 3; ++k)
            c.funds[k] = Fundamental(k < hz.size() ? hz[k] : 1000000);
        return c;
    }

protected:
    // Binds to the one shared library instance, so state carries between tests unless reset; SetUp
    // and TearDown both reset it.
    SimDriverApi& d = SimDriverApi::Main();

    void SetUp() override
    {
        ASSERT_NE(d.handle, nullptr) << "cannot load " << d.path << ": " << dlerror();
        // The streamed message is built only when the assertion fails, so front() is reached only
        // with a non-empty list.
        ASSERT_TRUE(d.missing.empty()) << "missing symbol " << d.missing.front();
        // Cleared at both ends so that a value set by one test does not reach the next.
        unsetenv("OST_PVQSIM");
        d.reset();
    }

    void TearDown() override
    {
        unsetenv("OST_PVQSIM");
        // TearDown runs even when SetUp's assertions failed, and then reset may be null.
        if (d.reset)
            d.reset();
    }

    // A failing ASSERT here returns only from this helper; the calling test goes on unless it
    // checks for a fatal failure.
    void Connect(int dev = 0) { ASSERT_EQ(d.connectTCPIP(dev, "10.0.0.1", 100), PVQ_SUCCESS); }

    // Every reading waiting on dev, in order; stops at the first non-success.
    std::vector<TakenReading> TakeAll(int dev = 0)
    {
        std::vector<TakenReading> out;
        for (;;) {
            TakenReading r{};
            // The return code is dropped, so PVQ_NO_DATA and real errors both end the list the
            // same way.
            if (d.getStdSingleDataset(dev, &r.header, &r.data) != PVQ_SUCCESS || r.header.count == 0)
                break;
            out.push_back(r);
        }
        return out;
    }

    // Returns the driver's code unchecked, so callers assert on it or ignore it.
    int Write(const Config& c, int dev = 0) { return d.setStdConfig(dev, &c.cfg, c.funds, c.states); }
};
