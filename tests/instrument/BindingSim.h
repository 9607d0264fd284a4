// Test access to the simulated driver library's control functions. The
// library is opened once more by the tests themselves (the same file the
// binding loads, from OST_DRIVER_PATH), so it stays mapped, with its state,
// while the binding loads and releases it.
#pragma once

#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/PvqSimControl.h"
#include "instrument/PvqBinding.h"

class SimLib {
public:
    static SimLib& Get()
    {
        static SimLib lib;
        return lib;
    }

    // OST_DRIVER_PATH when set, else the library beside the test program
    // (where the build puts both).
    static std::string DriverPath()
    {
        if (const char* env = std::getenv("OST_DRIVER_PATH"); env && *env)
            return env;
        char exe[4096] = {};
        if (readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0)
            return "";
        std::string dir = exe;
        return dir.substr(0, dir.rfind('/')) + "/" + kPvqDriverFileName;
    }
    static std::string DriverDir()
    {
        const std::string path = DriverPath();
        const auto slash = path.rfind('/');
        return slash == std::string::npos ? "." : path.substr(0, slash);
    }

    bool ok() const { return ok_; }

    Pfn_pvqsim_reset reset = nullptr;
    Pfn_pvqsim_failEntry failEntry = nullptr;
    Pfn_pvqsim_setManualClock setManualClock = nullptr;
    Pfn_pvqsim_advanceClock advanceClock = nullptr;
    Pfn_pvqsim_queueScan queueScan = nullptr;
    Pfn_pvqsim_setInstrumentConfig setInstrumentConfig = nullptr;
    Pfn_pvqsim_getFreqList getFreqList = nullptr;
    Pfn_pvqsim_isConnected isConnected = nullptr;
    Pfn_pvqsim_isScanning isScanning = nullptr;
    Pfn_pvqsim_getCallLog getCallLog = nullptr;
    Pfn_pvqsim_clearCallLog clearCallLog = nullptr;
    Pfn_pvqsim_callCount callCount = nullptr;
    Pfn_pvqsim_setLocking setLocking = nullptr;
    Pfn_pvqsim_overlappedCalls overlappedCalls = nullptr;

    // The call log as lines, e.g. "stopScan(0)=0x2000002".
    std::vector<std::string> Log() const
    {
        const std::size_t n = getCallLog(nullptr, 0);
        std::string text(n + 1, '\0');
        getCallLog(text.data(), text.size());
        text.resize(n);
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
            lines.push_back(text.substr(start, nl - start));
        return lines;
    }
    // The names of the logged calls, in order.
    std::vector<std::string> LoggedNames() const
    {
        std::vector<std::string> names;
        for (const std::string& line : Log())
            names.push_back(line.substr(0, line.find('(')));
        return names;
    }
    int Calls(const char* name) const { return callCount(name); }

private:
    SimLib()
    {
        const std::string path = DriverPath();
        if (path.empty())
            return;
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_)
            return;
        Resolve(reset, "pvqsim_reset");
        Resolve(failEntry, "pvqsim_failEntry");
        Resolve(setManualClock, "pvqsim_setManualClock");
        Resolve(advanceClock, "pvqsim_advanceClock");
        Resolve(queueScan, "pvqsim_queueScan");
        Resolve(setInstrumentConfig, "pvqsim_setInstrumentConfig");
        Resolve(getFreqList, "pvqsim_getFreqList");
        Resolve(isConnected, "pvqsim_isConnected");
        Resolve(isScanning, "pvqsim_isScanning");
        Resolve(getCallLog, "pvqsim_getCallLog");
        Resolve(clearCallLog, "pvqsim_clearCallLog");
        Resolve(callCount, "pvqsim_callCount");
        Resolve(setLocking, "pvqsim_setLocking");
        Resolve(overlappedCalls, "pvqsim_overlappedCalls");
        ok_ = resolved_;
    }
    template <typename Fn>
    void Resolve(Fn& fn, const char* name)
    {
        fn = reinterpret_cast<Fn>(dlsym(handle_, name));
        if (!fn)
            resolved_ = false;
    }

    void* handle_ = nullptr;
    bool resolved_ = true;
    bool ok_ = false;
};

// Opens the control side, puts the simulated instrument to its start state
// and points the binding at the same library.
#define REQUIRE_SIM()                                                                 \
    do {                                                                              \
        ASSERT_TRUE(SimLib::Get().ok()) << "simulated driver not found: OST_DRIVER_PATH=" \
                                        << SimLib::DriverPath();                       \
        SimLib::Get().reset();                                                        \
        SetPVQDriverPath(SimLib::DriverPath());                                       \
    } while (0)
