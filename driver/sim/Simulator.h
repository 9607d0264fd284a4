// State and behaviour of the simulated PVQ instrument driver. Every member is
// used with `mutex` held; the exported functions in Exports.cpp take it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "driver/PvqDriver.h"
#include "driver/PvqSimControl.h"

namespace pvqsim {

// Entry points by their position in kPvqEntryPointNames.
enum Entry : int {
    kGetDLLRevision,
    kConnectTCPIP,
    kDisconnect,
    kGetPVQ2Revision,
    kSetSystemTime,
    kGetSystemTime,
    kGetSystemInfo,
    kInitAttenuation,
    kSetAttenuation,
    kGetAttenuation,
    kSetAvgConfig,
    kGetAvgConfig,
    kInitStdConfig,
    kSetStdConfig,
    kGetStdConfig,
    kStartScan,
    kStopScan,
    kGetStdNumMeasurements,
    kGetStdSingleDataset,
    kGetLastError,
    kFinalize,
    kEntryCount
};
static_assert(kEntryCount == kPvqEntryPointCount);

// Entry index of a name given with or without the "pvq2dll_" prefix; -1 unknown.
int EntryFromName(const char* name);
// Name without the prefix.
const char* ShortEntryName(int entry);

// Measured frequencies of a configuration, in scan order.
std::vector<std::uint32_t> MeasuredFrequencies(const SPVQStdConfig& cfg, const SPVQFundamental funds[3]);

// Text of a result code (never empty).
std::string ErrorText(int code);

// The configuration checks of the instrument; PVQ_SUCCESS or the error code.
int ValidateStdConfig(const SPVQStdConfig& cfg, const SPVQFundamental funds[3]);
int ValidateAttenuation(const SPVQAttenuation& att);
int ValidateAveraging(const SPVQAveraging& avg);

inline constexpr std::size_t kQueueCapacity = 10000;  // readings
inline constexpr std::size_t kLogCapacity = 10000;    // lines

class Simulator {
public:
    std::mutex mutex;

    // Applies the start state (and OST_PVQSIM) on the first call.
    void EnsureStarted();

    // Control.
    void ResetAll();
    int Configure(const char* spec);
    int SetFailure(int entry, std::uint32_t fromCall, std::uint32_t times, int code);
    void ClearFailures();
    void SetSeed(std::uint32_t seed) { seed_ = seed; }
    void SetManualClock(bool on);
    int AdvanceClock(int dev, std::uint32_t ms);
    int ProduceScans(int dev, std::uint32_t n);
    int QueueScan(int dev, const PvqSimReading* readings, std::uint32_t count);
    int SetLevels(int dev, const PvqSimLevels* levels);
    int ClearScript(int dev);
    int SetInstrumentConfig(int dev, const SPVQStdConfig* cfg, const SPVQFundamental* funds,
                            const SPVQTrackState* states);
    int SetInstrumentAttenuation(int dev, const SPVQAttenuation* att, const SPVQAveraging* avg);
    int SetRevision(int dev, const SPVQRevision* rev);
    int GetFreqList(int dev, std::uint32_t* freqHz, std::uint32_t max);
    int IsConnected(int dev);
    int IsScanning(int dev);
    int PendingReadings(int dev);
    std::size_t CopyCallLog(char* buffer, std::size_t size) const;
    void ClearCallLog();
    int CallCount(int entry) const { return counts_[static_cast<std::size_t>(entry)]; }

    // Entry-point support: the injected result of this call, if any, and the log.
    std::optional<int> Injected(int entry);
    void Log(int entry, const std::string& args, int rc);

    // Entry points.
    int GetDLLRevision(SPVQRevision* rev);
    int Connect(int dev, const char* address, int timeout);
    int Disconnect(int dev);
    int GetPVQ2Revision(int dev, SPVQRevision* rev);
    int SetSystemTime(int dev, const SPVQTime* t);
    int GetSystemTime(int dev, SPVQTime* t);
    int GetSystemInfo(int dev, SPVQSystemInfo* info);
    int InitAttenuation(int dev, SPVQAttenuation* att);
    int SetAttenuation(int dev, const SPVQAttenuation* att);
    int GetAttenuation(int dev, SPVQAttenuation* att);
    int SetAvgConfig(int dev, const SPVQAveraging* avg);
    int GetAvgConfig(int dev, SPVQAveraging* avg);
    int InitStdConfig(int dev, SPVQStdConfig* cfg, SPVQFundamental* funds, SPVQTrackState* states);
    int SetStdConfig(int dev, const SPVQStdConfig* cfg, const SPVQFundamental* funds,
                     const SPVQTrackState* states);
    int GetStdConfig(int dev, SPVQStdConfig* cfg, SPVQFundamental* funds, SPVQTrackState* states);
    int StartScan(int dev);
    int StopScan(int dev);
    int GetStdNumMeasurements(int dev, std::uint32_t* count);
    int GetStdSingleDataset(int dev, SPVQDatasetHeader* header, SPVQDatasetData* data);
    int GetLastError(SPVQError* err);
    int Finalize(SPVQError* err);

private:
    struct QueuedReading {
        SPVQDatasetHeader header;
        SPVQDatasetData data;
    };

    // What the instrument itself holds; finalize forgets it.
    struct Instrument {
        bool connected = false;
        bool scanning = false;
        bool clockReady = false;
        std::int64_t manualMono = 0;   // device time in manual mode, us
        std::int64_t clockOffset = 0;  // clock = device time + offset
        std::int64_t nextScanMono = 0;
        std::uint32_t scanCounter = 0;
        SPVQStdConfig cfg{};
        SPVQFundamental funds[3]{};
        SPVQTrackState states[4]{};
        SPVQAttenuation att{};
        SPVQAveraging avg{};
        SPVQRevision rev{};
        std::deque<QueuedReading> queue;
    };

    // What the tests script; finalize keeps it.
    struct Script {
        std::deque<std::vector<PvqSimReading>> scans;
        bool hasLevels = false;
        PvqSimLevels levels{};
        std::uint64_t levelScan = 0;
    };

    struct FailRule {
        bool active = false;
        std::uint32_t from = 1;
        std::uint32_t times = 0;
        std::uint32_t seen = 0;
        int code = 0;
    };

    struct Device {
        Instrument inst;
        Script script;
    };

    void InitInstrument(int dev);
    Device* Dev(int dev);  // null for a bad index; readies the clock
    std::int64_t Mono(const Instrument& inst) const;
    std::int64_t Clock(const Instrument& inst) const { return Mono(inst) + inst.clockOffset; }
    void Pump(Device& d);
    void ProduceScan(Device& d, std::int64_t stampMicros);
    void NextValues(Device& d, std::size_t count, std::vector<PvqSimReading>& out);
    // Device checks shared by the entry points: index, connection (the
    // device's due scans are made then), every pointer in `required` set.
    // PVQ_SUCCESS, or the code of the first check that fails.
    int Connected(int dev, Device*& d, std::initializer_list<const void*> required = {});

    bool started_ = false;
    bool manual_ = false;
    std::uint32_t seed_ = 1;
    std::optional<std::uint32_t> envNumFunds_;
    SPVQRevision libRev_{};
    std::array<Device, PVQ_MAX_DEVICES> devices_{};
    std::array<FailRule, kEntryCount> failures_{};
    std::array<int, kEntryCount> counts_{};
    std::deque<std::string> log_;
};

// The one instance of the library (never destroyed, so calls during process
// exit stay safe).
Simulator& Sim();

}  // namespace pvqsim
