/*
 * Simulates the PVQ instrument driver: one Simulator, reached through Sim(), holds PVQ_MAX_DEVICES
 * devices, each pairing an Instrument state (connection, configuration, clock, dataset queue) with
 * a Script of test-supplied readings. Entry points go through Connected, which resolves the
 * device, lazily seeds its clock in Dev and runs Pump, so due scans are generated only when the
 * driver is called, never in the background. Each device's clock is a monotonic base, either the
 * steady clock or a manually advanced counter, plus clockOffset. Control functions let tests
 * choose the seed, switch to a manual clock, script readings, inject failures and read a log of
 * calls, and Configure applies the same settings from text.
 */
#include "driver/sim/Simulator.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "driver/sim/SimClock.h"

namespace pvqsim {

namespace {

// Limits that ValidateStdConfig, ValidateAttenuation and ValidateAveraging check against; the
// error texts in ErrorText quote the same ranges.
constexpr std::uint32_t kMinFreqHz = 100000;
constexpr std::uint32_t kMaxFreqHz = 200000000;
constexpr std::uint32_t kMaxRateMs = 10000;
constexpr std::uint32_t kMaxStates = 4;
constexpr std::uint32_t kMaxAttenuationDb = 60;
constexpr std::uint32_t kMaxAverageWindow = 1024;

// 2024-04-01 12:00:00.000, the clock of a device in manual mode.
const std::int64_t kManualStartMicros = MicrosFromCivil(CivilTime{2024, 4, 1, 12, 0, 0, 0});

// Copies at most N - 1 characters and zero-fills the rest, so dst is always terminated and longer
// text is cut off.
template <std::size_t N>
void CopyText(char (&dst)[N], std::string_view src)
{
    const std::size_t n = std::min(src.size(), N - 1);
    std::memcpy(dst, src.data(), n);
    std::memset(dst + n, 0, N - n);
}

SPVQRevision MakeRevision(std::string_view name, std::uint16_t major, std::uint16_t minor, std::uint32_t date)
{
    SPVQRevision r{};
    CopyText(r.name, name);
    r.major = major;
    r.minor = minor;
    r.date = date;
    return r;
}

// Only the fundamental itself (h1) is selected, the detector filter is 1 below 1 MHz and 0 above,
// and every tracking state starts at the fundamental frequency.
SPVQFundamental DefaultFundamental(std::uint32_t hz)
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

// Writes funds[0..2] and states[0..3], so callers must pass arrays of at least 3 and 4 elements.
void DefaultStdConfig(SPVQStdConfig& cfg, SPVQFundamental* funds, SPVQTrackState* states)
{
    cfg = SPVQStdConfig{1, 0, 100, 1, 10000};
    funds[0] = DefaultFundamental(13560000);
    funds[1] = DefaultFundamental(27120000);
    funds[2] = DefaultFundamental(40680000);
    for (int k = 0; k < 4; ++k)
        states[k] = SPVQTrackState{0, 1000, 1};
}

// Pump divides by this rate, and a configuration set through SetInstrumentConfig skips validation,
// so the clamp keeps the period between 1 ms and 10 s.
std::uint32_t ClampedRate(const SPVQStdConfig& cfg)
{
    return std::clamp<std::uint32_t>(cfg.dataUpdateRate, 1, kMaxRateMs);
}

std::int64_t SteadyMicros()
{
    // The epoch is taken on the first call, so monotonic values start near zero.
    static const auto epoch = std::chrono::steady_clock::now();
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - epoch)
        .count();
}

// Dotted IPv4 address: four decimal numbers 0..255.
bool ParseIPv4(std::string_view s, std::uint32_t (&parts)[4])
{
    std::size_t pos = 0;
    for (int k = 0; k < 4; ++k) {
        if (k > 0) {
            if (pos >= s.size() || s[pos] != '.')
                return false;
            ++pos;
        }
        const std::size_t start = pos;
        std::uint32_t v = 0;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9' && pos - start < 3) {
            v = v * 10 + static_cast<std::uint32_t>(s[pos] - '0');
            ++pos;
        }
        if (pos == start || v > 255)
            return false;
        parts[k] = v;
    }
    return pos == s.size();
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

// Decimal or 0x-prefixed hexadecimal, whole text.
bool ParseU32(std::string_view s, std::uint32_t& out)
{
    s = Trim(s);
    int base = 10;
    // A bare "0x" has size 2, so it stays decimal; from_chars then stops at 'x' and the whole-text
    // check fails.
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    if (s.empty())
        return false;
    // from_chars rejects a sign for unsigned output and reports overflow as an error, so "-1" and
    // values above 2^32-1 both return false.
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
    return ec == std::errc() && p == s.data() + s.size();
}

bool ParseFloat(std::string_view s, float& out)
{
    s = Trim(s);
    double v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || p != s.data() + s.size())
        return false;
    // Parsed as double, then narrowed to float.
    out = static_cast<float>(v);
    return true;
}

// Always yields at least one element: "" gives one empty view and "a;;b" gives "a", "", "b". The
// views point into s, so s must outlive the result.
std::vector<std::string_view> Split(std::string_view s, char sep)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t k = s.find(sep);
        parts.push_back(s.substr(0, k));
        if (k == std::string_view::npos)
            break;
        s.remove_prefix(k + 1);
    }
    return parts;
}

}  // namespace

// ---------------------------------------------------------------------------
// Free helpers
// ---------------------------------------------------------------------------

int EntryFromName(const char* name)
{
    if (!name)
        return -1;
    std::string_view n(name);
    constexpr std::string_view prefix = "pvq2dll_";
    // The prefix is optional, so both the full and the short entry name are accepted.
    if (n.substr(0, prefix.size()) == prefix)
        n.remove_prefix(prefix.size());
    for (int e = 0; e < kEntryCount; ++e)
        if (n == ShortEntryName(e))
            return e;
    return -1;
}

const char* ShortEntryName(int entry)
{
    // Skips the 8-character prefix; entry must be in 0..kEntryCount-1, because it is not checked
    // here.
    return kPvqEntryPointNames[entry] + 8;  // past "pvq2dll_"
}

std::vector<std::uint32_t> MeasuredFrequencies(const SPVQStdConfig& cfg, const SPVQFundamental funds[3])
{
    // numFunds is clamped, so at least one frequency is always listed, even for an invalid
    // configuration.
    const std::uint32_t numFunds = std::clamp<std::uint32_t>(cfg.numFunds, 1, 3);
    std::vector<std::uint32_t> list;
    // Order per fundamental: F, then 2F..5F for each enabled harmonic, then F + m*F2 for m = -N..N
    // without 0. Example: F = 13.56 MHz with h2 on and order 1 against 27.12 MHz gives 13.56,
    // 27.12, 13.56 - 27.12 and 40.68 MHz.
    for (std::uint32_t k = 0; k < numFunds; ++k) {
        const SPVQFundamental& f = funds[k];
        const std::uint32_t F = f.freqHz;
        list.push_back(F);
        const std::uint32_t harm[4] = {f.h2, f.h3, f.h4, f.h5};
        for (std::uint32_t n = 2; n <= 5; ++n)
            if (harm[n - 2] != 0)
                list.push_back(F * n);
        const std::uint32_t order = f.intermodSel;
        const std::uint32_t partner = f.intermodFund2;
        // Intermodulation terms are added only for a partner that ValidateStdConfig would also
        // accept; any other setting adds none.
        if (order >= 1 && order <= 3 && partner >= 1 && partner <= numFunds && partner != k + 1) {
            const std::uint32_t F2 = funds[partner - 1].freqHz;
            const int N = static_cast<int>(order);
            for (int m = -N; m <= N; ++m)
                if (m != 0)
                    list.push_back(F + F2 * static_cast<std::uint32_t>(m));  // unsigned wrap-around, as the program
        }
    }
    return list;
}

std::string ErrorText(int code)
{
    switch (code) {
    case PVQ_SUCCESS: return "No error";
    case PVQ_NO_DATA: return "No dataset available";
    case PVQ_ERR_INVALID_DEVICE: return "Invalid device index";
    case PVQ_ERR_NULL_POINTER: return "Invalid parameter: null pointer";
    case PVQ_ERR_NOT_CONNECTED: return "PVQ not connected";
    case PVQ_ERR_CONNECT_FAILED: return "Connection refused by the PVQ";
    case PVQ_ERR_CONNECT_TIMEOUT: return "No answer from the PVQ within the time-out";
    case PVQ_ERR_INVALID_ADDRESS: return "Invalid IP address";
    case PVQ_ERR_UNKNOWN_COMPONENT: return "Unknown system component";
    case PVQ_ERR_INVALID_TIME: return "Invalid date or time";
    case PVQ_ERR_CFG_NUM_FUNDS: return "Number of fundamentals out of range (1..3)";
    case PVQ_ERR_CFG_UPDATE_RATE: return "Data update rate out of range (1..10000 ms)";
    case PVQ_ERR_CFG_NUM_STATES: return "Number of states out of range (1..4)";
    case PVQ_ERR_CFG_FREQUENCY: return "Fundamental frequency out of range (100 kHz..200 MHz)";
    case PVQ_ERR_CFG_HARMONIC: return "Invalid harmonic selection (0 or 1)";
    case PVQ_ERR_CFG_INTERMOD_ORDER: return "Intermodulation order out of range (0..3)";
    case PVQ_ERR_CFG_INTERMOD_PARTNER: return "Invalid intermodulation partner fundamental";
    case PVQ_ERR_CFG_DET_FILTER: return "Detector filter out of range (0..3)";
    case PVQ_ERR_CFG_NOISE_LEVEL: return "Invalid noise level";
    case PVQ_ERR_CFG_ATTENUATION: return "Attenuation setting out of range (0..60 dB)";
    case PVQ_ERR_CFG_AVERAGING: return "Averaging setting out of range (window 1..1024)";
    default: break;
    }
    // Unknown codes are shown in hexadecimal, for example "Unknown error code 0x7".
    char buf[48];
    std::snprintf(buf, sizeof buf, "Unknown error code 0x%X", static_cast<unsigned>(code));
    return buf;
}

int ValidateStdConfig(const SPVQStdConfig& cfg, const SPVQFundamental funds[3])
{
    // Checks run in a fixed order and the first failure decides the code. Only the first numFunds
    // fundamentals are examined.
    if (cfg.numFunds < 1 || cfg.numFunds > 3)
        return PVQ_ERR_CFG_NUM_FUNDS;
    if (cfg.dataUpdateRate < 1 || cfg.dataUpdateRate > kMaxRateMs)
        return PVQ_ERR_CFG_UPDATE_RATE;
    if (cfg.numStates < 1 || cfg.numStates > kMaxStates)
        return PVQ_ERR_CFG_NUM_STATES;
    for (std::uint32_t k = 0; k < cfg.numFunds; ++k) {
        const SPVQFundamental& f = funds[k];
        if (f.freqHz < kMinFreqHz || f.freqHz > kMaxFreqHz)
            return PVQ_ERR_CFG_FREQUENCY;
        for (std::uint32_t h : {f.h1, f.h2, f.h3, f.h4, f.h5})
            if (h > 1)
                return PVQ_ERR_CFG_HARMONIC;
        if (f.intermodSel > 3)
            return PVQ_ERR_CFG_INTERMOD_ORDER;
        if (f.intermodSel != 0 &&
            (f.intermodFund2 < 1 || f.intermodFund2 > cfg.numFunds || f.intermodFund2 == k + 1))
            return PVQ_ERR_CFG_INTERMOD_PARTNER;
        if (f.detFilter > 3)
            return PVQ_ERR_CFG_DET_FILTER;
        // NaN fails every comparison, so isfinite is needed to reject it alongside infinities and
        // negatives.
        if (!std::isfinite(f.vNoiseLevel) || !std::isfinite(f.iNoiseLevel) || f.vNoiseLevel < 0 ||
            f.iNoiseLevel < 0)
            return PVQ_ERR_CFG_NOISE_LEVEL;
    }
    return PVQ_SUCCESS;
}

int ValidateAttenuation(const SPVQAttenuation& att)
{
    // isAGCOn is a 0/1 flag and both attenuations are limited to 0..60 dB.
    if (att.isAGCOn > 1 || att.attnVdB > kMaxAttenuationDb || att.attnIdB > kMaxAttenuationDb)
        return PVQ_ERR_CFG_ATTENUATION;
    return PVQ_SUCCESS;
}

int ValidateAveraging(const SPVQAveraging& avg)
{
    // The averaging flag must be 0 or 1 and the window 1..1024 samples.
    if (avg.isAverageEnabled > 1 || avg.averageWindowSize < 1 || avg.averageWindowSize > kMaxAverageWindow)
        return PVQ_ERR_CFG_AVERAGING;
    return PVQ_SUCCESS;
}

Simulator& Sim()
{
    // Allocated once and never destroyed, so it stays usable during static destruction.
    static Simulator* instance = new Simulator;
    return *instance;
}

// ---------------------------------------------------------------------------
// Control
// ---------------------------------------------------------------------------

void Simulator::EnsureStarted()
{
    // The first control or entry call performs the full reset.
    if (!started_)
        ResetAll();
}

void Simulator::ResetAll()
{
    // envNumFunds_ is cleared before InitInstrument so the defaults apply, and OST_PVQSIM is
    // parsed last so its settings override them.
    started_ = true;
    manual_ = false;
    seed_ = 1;
    envNumFunds_.reset();
    libRev_ = MakeRevision("Ostrane simulated PVQ driver", 2, 10, 20240401);
    for (auto& r : failures_)
        r = FailRule{};
    for (int d = 0; d < PVQ_MAX_DEVICES; ++d) {
        devices_[static_cast<std::size_t>(d)].script = Script{};
        InitInstrument(d);
    }
    ClearCallLog();
    if (const char* env = std::getenv("OST_PVQSIM"))
        Configure(env);
}

void Simulator::InitInstrument(int dev)
{
    Instrument& inst = devices_[static_cast<std::size_t>(dev)].inst;
    // The whole state is replaced, then the default configuration is applied; a numFunds set by
    // Configure is reapplied here, so it survives Finalize.
    inst = Instrument{};
    DefaultStdConfig(inst.cfg, inst.funds, inst.states);
    inst.att = SPVQAttenuation{0, 0, 0, 0};
    inst.avg = SPVQAveraging{0, {0, 0, 0}, 1};
    inst.rev = MakeRevision("Simulated PVQ instrument", 1, 4, 20231115);
    if (envNumFunds_)
        inst.cfg.numFunds = *envNumFunds_;
}

// spec is a ';'-separated list of key=value items, for example
// "seed=7;manual=1;levels=100,1,200,2,3,5". Valid items are applied even when others fail, and the
// return value counts the rejected ones.
int Simulator::Configure(const char* spec)
{
    if (!spec)
        return 0;
    int bad = 0;
    for (std::string_view item : Split(spec, ';')) {
        item = Trim(item);
        if (item.empty())
            continue;
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
            ++bad;
            continue;
        }
        const std::string_view key = Trim(item.substr(0, eq));
        const std::string_view value = Trim(item.substr(eq + 1));
        std::uint32_t u = 0;
        // A known key whose value fails to parse falls through to the final else and is counted as
        // bad.
        if (key == "seed" && ParseU32(value, u)) {
            seed_ = u;
        } else if (key == "manual" && ParseU32(value, u) && u <= 1) {
            SetManualClock(u == 1);
        } else if (key == "numfunds" && ParseU32(value, u)) {
            // numfunds is not range-checked here; ClampedRate-style clamping in
            // MeasuredFrequencies keeps the frequency list valid.
            envNumFunds_ = u;
            for (auto& d : devices_)
                d.inst.cfg.numFunds = u;
        } else if (key == "fail") {
            // Format fail=entry:fromCall:code[:times]; times defaults to 0, which means every call
            // from fromCall on fails.
            const auto parts = Split(value, ':');
            std::uint32_t from = 0, code = 0, times = 0;
            const std::string name(parts[0]);
            const int entry = EntryFromName(name.c_str());
            if (entry < 0 || (parts.size() != 3 && parts.size() != 4) || !ParseU32(parts[1], from) ||
                !ParseU32(parts[2], code) || (parts.size() == 4 && !ParseU32(parts[3], times))) {
                ++bad;
                continue;
            }
            SetFailure(entry, from, times, static_cast<int>(code));
        } else if (key == "levels") {
            const auto parts = Split(value, ',');
            PvqSimLevels lv{};
            // Phase is not part of the text and is fixed at 30.
            lv.phase = 30.0f;
            if (parts.size() != 6 || !ParseFloat(parts[0], lv.vLow) || !ParseFloat(parts[1], lv.iLow) ||
                !ParseFloat(parts[2], lv.vHigh) || !ParseFloat(parts[3], lv.iHigh) ||
                !ParseU32(parts[4], lv.lowScans) || !ParseU32(parts[5], lv.highScans)) {
                ++bad;
                continue;
            }
            for (int d = 0; d < PVQ_MAX_DEVICES; ++d)
                SetLevels(d, &lv);
        } else {
            ++bad;
        }
    }
    return bad;
}

int Simulator::SetFailure(int entry, std::uint32_t fromCall, std::uint32_t times, int code)
{
    if (entry < 0 || entry >= kEntryCount)
        return -1;
    FailRule& r = failures_[static_cast<std::size_t>(entry)];
    // fromCall 0 is treated as 1, and the call counter restarts at 0.
    r = FailRule{true, std::max<std::uint32_t>(fromCall, 1), times, 0, code};
    return 0;
}

void Simulator::ClearFailures()
{
    for (auto& r : failures_)
        r = FailRule{};
}

void Simulator::SetManualClock(bool on)
{
    if (on == manual_)
        return;
    // Switched on, every clock starts at the manual start time; switched off,
    // each clock goes on from where it stands. A pending scan keeps its distance.
    for (auto& d : devices_) {
        Instrument& inst = d.inst;
        if (!inst.clockReady)
            continue;
        Pump(d);
        // Pump runs first so scans already due under the old time base are produced before it
        // changes. untilNext is measured against the old base.
        const std::int64_t clock = on ? kManualStartMicros : Clock(inst);
        const std::int64_t untilNext = inst.nextScanMono - Mono(inst);
        // manualMono is not reset here, so the manual base goes on from its last value.
        const std::int64_t newMono = on ? inst.manualMono : SteadyMicros();
        inst.clockOffset = clock - newMono;
        inst.nextScanMono = newMono + untilNext;
    }
    manual_ = on;
}

int Simulator::AdvanceClock(int dev, std::uint32_t ms)
{
    Device* d = Dev(dev);
    if (!d || !manual_)
        return -1;
    // Only the manual base moves; Pump then produces every scan that became due.
    d->inst.manualMono += static_cast<std::int64_t>(ms) * 1000;
    Pump(*d);
    return 0;
}

int Simulator::ProduceScans(int dev, std::uint32_t n)
{
    Device* d = Dev(dev);
    if (!d)
        return -1;
    if (!d->inst.connected)
        return -2;
    // Scheduled scans are produced first so numbering and stamps stay in time order; these extra
    // scans ignore the scanning flag and carry the current clock.
    Pump(*d);
    for (std::uint32_t k = 0; k < n; ++k)
        ProduceScan(*d, Clock(d->inst));
    return 0;
}

int Simulator::QueueScan(int dev, const PvqSimReading* readings, std::uint32_t count)
{
    Device* d = Dev(dev);
    if (!d || (!readings && count > 0))
        return -1;
    // Each queued vector feeds one later scan, oldest first. Missing values take the default
    // signal and surplus values are ignored.
    d->script.scans.emplace_back(readings, readings + count);
    return 0;
}

int Simulator::SetLevels(int dev, const PvqSimLevels* levels)
{
    Device* d = Dev(dev);
    if (!d)
        return -1;
    d->script.hasLevels = levels != nullptr;
    d->script.levels = levels ? *levels : PvqSimLevels{};
    // Restarting the counter makes the next scan the first low scan of the cycle.
    d->script.levelScan = 0;
    return 0;
}

int Simulator::ClearScript(int dev)
{
    Device* d = Dev(dev);
    if (!d)
        return -1;
    d->script = Script{};
    return 0;
}

int Simulator::SetInstrumentConfig(int dev, const SPVQStdConfig* cfg, const SPVQFundamental* funds,
                                   const SPVQTrackState* states)
{
    Device* d = Dev(dev);
    if (!d)
        return -1;
    // Pending scans are produced with the old configuration before the change. No validation is
    // done, unlike SetStdConfig.
    Pump(*d);
    if (cfg)
        d->inst.cfg = *cfg;
    if (funds)
        std::copy(funds, funds + 3, d->inst.funds);
    if (states)
        std::copy(states, states + 4, d->inst.states);
    return 0;
}

int Simulator::SetInstrumentAttenuation(int dev, const SPVQAttenuation* att, const SPVQAveraging* avg)
{
    Device* d = Dev(dev);
    if (!d)
        return -1;
    if (att)
        d->inst.att = *att;
    if (avg)
        d->inst.avg = *avg;
    return 0;
}

int Simulator::SetRevision(int dev, const SPVQRevision* rev)
{
    if (!rev)
        return -1;
    // Device -1 addresses the library revision returned by GetDLLRevision.
    if (dev == -1) {
        libRev_ = *rev;
        return 0;
    }
    Device* d = Dev(dev);
    if (!d)
        return -1;
    d->inst.rev = *rev;
    return 0;
}

int Simulator::GetFreqList(int dev, std::uint32_t* freqHz, std::uint32_t max)
{
    Device* d = Dev(dev);
    if (!d || (!freqHz && max > 0))
        return -1;
    const auto list = MeasuredFrequencies(d->inst.cfg, d->inst.funds);
    // The full count is returned even when more than max frequencies exist, so callers can size a
    // buffer with max 0 first.
    std::copy_n(list.begin(), std::min<std::size_t>(list.size(), max), freqHz);
    return static_cast<int>(list.size());
}

int Simulator::IsConnected(int dev)
{
    Device* d = Dev(dev);
    return d ? (d->inst.connected ? 1 : 0) : -1;
}

int Simulator::IsScanning(int dev)
{
    Device* d = Dev(dev);
    return d ? (d->inst.scanning ? 1 : 0) : -1;
}

int Simulator::PendingReadings(int dev)
{
    Device* d = Dev(dev);
    if (!d)
        return -1;
    // Pump first, so the count includes scans due by now. It counts readings, not scans.
    Pump(*d);
    return static_cast<int>(d->inst.queue.size());
}

std::size_t Simulator::CopyCallLog(char* buffer, std::size_t size) const
{
    // Each line needs its length plus one byte for the newline, or for the terminator after the
    // last line. A buffer of total + 1 bytes receives every line with a newline after each.
    std::size_t total = 0;
    for (const auto& line : log_)
        total += line.size() + 1;
    if (buffer && size > 0) {
        std::size_t pos = 0;
        for (const auto& line : log_) {
            // Output is cut to size - 1 characters and always terminated. Example: the single line
            // "x()=0x0" with size 9 gives "x()=0x0\n" and returns 8.
            if (pos >= size - 1)
                break;
            const std::size_t n = std::min(line.size(), size - 1 - pos);
            std::memcpy(buffer + pos, line.data(), n);
            pos += n;
            if (pos < size - 1)
                buffer[pos++] = '\n';
        }
        buffer[pos] = '\0';
    }
    return total;
}

void Simulator::ClearCallLog()
{
    log_.clear();
    counts_.fill(0);
}

std::optional<int> Simulator::Injected(int entry)
{
    FailRule& r = failures_[static_cast<std::size_t>(entry)];
    if (!r.active)
        return std::nullopt;
    ++r.seen;
    // seen counts calls since the rule was set. Example: from 2 and times 3 fail calls 2, 3 and 4,
    // while calls 1 and 5 onward pass.
    if (r.seen >= r.from && (r.times == 0 || r.seen - r.from < r.times))
        return r.code;
    return std::nullopt;
}

void Simulator::Log(int entry, const std::string& args, int rc)
{
    ++counts_[static_cast<std::size_t>(entry)];
    char result[24];
    // Each line reads name(args)=0xRC.
    std::snprintf(result, sizeof result, ")=0x%X", static_cast<unsigned>(rc));
    std::string line = ShortEntryName(entry);
    line += '(';
    line += args;
    line += result;
    log_.push_back(std::move(line));
    // Only the newest kLogCapacity lines are kept.
    while (log_.size() > kLogCapacity)
        log_.pop_front();
}

// ---------------------------------------------------------------------------
// Devices, clock and scans
// ---------------------------------------------------------------------------

Simulator::Device* Simulator::Dev(int dev)
{
    if (dev < 0 || dev >= PVQ_MAX_DEVICES)
        return nullptr;
    Device& d = devices_[static_cast<std::size_t>(dev)];
    // On first access the offset is chosen so the clock reads local time now, or the manual start
    // time in manual mode.
    if (!d.inst.clockReady) {
        d.inst.clockReady = true;
        d.inst.clockOffset = (manual_ ? kManualStartMicros : LocalNowMicros()) - Mono(d.inst);
    }
    return &d;
}

std::int64_t Simulator::Mono(const Instrument& inst) const
{
    // The mode is global, so switching it changes the base of every device at once; SetManualClock
    // recomputes the offsets to keep their clocks continuous.
    return manual_ ? inst.manualMono : SteadyMicros();
}

int Simulator::Connected(int dev, Device*& d, std::initializer_list<const void*> required)
{
    d = Dev(dev);
    // Precedence: invalid device, then not connected, then a null pointer. Pump runs even when a
    // null pointer is reported.
    if (!d)
        return PVQ_ERR_INVALID_DEVICE;
    if (!d->inst.connected)
        return PVQ_ERR_NOT_CONNECTED;
    Pump(*d);
    for (const void* p : required)
        if (!p)
            return PVQ_ERR_NULL_POINTER;
    return PVQ_SUCCESS;
}

void Simulator::Pump(Device& d)
{
    Instrument& inst = d.inst;
    if (!inst.connected || !inst.scanning)
        return;
    const std::int64_t now = Mono(inst);
    // nextScanMono is the monotonic time of the next scheduled scan.
    if (inst.nextScanMono > now)
        return;
    const std::int64_t rateUs = static_cast<std::int64_t>(ClampedRate(inst.cfg)) * 1000;
    // Counts elapsed periods inclusively. Example: rate 100 ms, next due at 1.0 s and now 1.25 s
    // give 3 scans, stamped 1.0, 1.1 and 1.2 s, with the next scan due at 1.3 s.
    std::int64_t due = (now - inst.nextScanMono) / rateUs + 1;
    // Scans beyond what the queue can hold would be dropped anyway.
    const std::size_t perScan = std::max<std::size_t>(1, MeasuredFrequencies(inst.cfg, inst.funds).size());
    // ProduceScan drops whole oldest scans beyond kQueueCapacity, so older due scans are skipped
    // by advancing the schedule without producing them.
    const auto keep = static_cast<std::int64_t>(kQueueCapacity / perScan + 1);
    if (due > keep) {
        inst.nextScanMono += (due - keep) * rateUs;
        due = keep;
    }
    for (std::int64_t k = 0; k < due; ++k) {
        // Stamps use the scheduled time, not the time of the call, so a late poll still gets
        // evenly spaced timestamps.
        ProduceScan(d, inst.nextScanMono + inst.clockOffset);
        inst.nextScanMono += rateUs;
    }
}

void Simulator::NextValues(Device& d, std::size_t count, std::vector<PvqSimReading>& out)
{
    // Priority: a queued script scan, else the level pattern, else the default signal. A short
    // script scan is completed with the default signal.
    out.assign(count, PvqSimReading{});
    std::size_t scripted = 0;
    const std::uint32_t n = d.inst.scanCounter;
    if (!d.script.scans.empty()) {
        const std::vector<PvqSimReading>& s = d.script.scans.front();
        scripted = std::min(s.size(), count);
        std::copy_n(s.begin(), scripted, out.begin());
        d.script.scans.pop_front();
    } else if (d.script.hasLevels) {
        const PvqSimLevels& lv = d.script.levels;
        const std::uint64_t cycle = std::uint64_t{lv.lowScans} + lv.highScans;
        // Each cycle has lowScans low scans, then highScans high ones. Example: 2 and 3 give L L H
        // H H L L. A cycle of 0 stays low.
        const bool high = cycle > 0 && d.script.levelScan % cycle >= lv.lowScans;
        ++d.script.levelScan;
        for (auto& r : out)
            r = PvqSimReading{high ? lv.vHigh : lv.vLow, high ? lv.iHigh : lv.iLow, lv.phase, lv.status};
        return;
    }
    // Default signal: slow sines, one phase per frequency index, set by the seed.
    const double s = static_cast<double>(seed_);
    for (std::size_t j = scripted; j < count; ++j) {
        const double jj = static_cast<double>(j);
        const double t = static_cast<double>(n);
        // The sines stay in about 50..200 for v, 0.5..5 for i and ±85 for phase, and vary with the
        // scan count n, the frequency index and the seed.
        out[j].v = static_cast<float>(125.0 + 75.0 * std::sin(0.05 * t + 0.9 * jj + 0.37 * s));
        out[j].i = static_cast<float>(2.75 + 2.25 * std::sin(0.037 * t + 1.3 * jj + 0.61 * s));
        out[j].phase = static_cast<float>(85.0 * std::sin(0.01 * t + 0.5 * jj + 0.23 * s));
        out[j].status = 0;
    }
}

void Simulator::ProduceScan(Device& d, std::int64_t stampMicros)
{
    Instrument& inst = d.inst;
    const auto freqs = MeasuredFrequencies(inst.cfg, inst.funds);
    std::vector<PvqSimReading> values;
    NextValues(d, freqs.size(), values);
    // Incremented before use, so scan numbers start at 1; NextValues saw the value before the
    // increment.
    const std::uint32_t scanNumber = ++inst.scanCounter;

    QueuedReading q{};
    StampFromMicros(stampMicros, q.header.date, q.header.time, q.header.microseconds);
    // One reading per measured frequency, all sharing the scan number and timestamp. The status of
    // each value goes into its header.
    for (std::size_t j = 0; j < freqs.size(); ++j) {
        q.header.status = values[j].status;
        q.data.scanNumber = scanNumber;
        q.data.freqIndex = static_cast<std::uint32_t>(j);
        q.data.freqHz = freqs[j];
        q.data.v = values[j].v;
        q.data.i = values[j].i;
        q.data.phase = values[j].phase;
        inst.queue.push_back(q);
    }
    // Drop whole oldest scans beyond the capacity.
    while (inst.queue.size() > kQueueCapacity) {
        const std::uint32_t oldest = inst.queue.front().data.scanNumber;
        while (!inst.queue.empty() && inst.queue.front().data.scanNumber == oldest)
            inst.queue.pop_front();
    }
}

// ---------------------------------------------------------------------------
// Entry points
// ---------------------------------------------------------------------------

int Simulator::GetDLLRevision(SPVQRevision* rev)
{
    // Needs no device or connection.
    if (!rev)
        return PVQ_ERR_NULL_POINTER;
    *rev = libRev_;
    return PVQ_SUCCESS;
}

int Simulator::Connect(int dev, const char* address, int /*timeout*/)
{
    Device* d = Dev(dev);
    if (!d)
        return PVQ_ERR_INVALID_DEVICE;
    // The timeout argument is ignored; the outcome depends only on the address.
    std::uint32_t ip[4] = {};
    if (!address || !ParseIPv4(address, ip))
        return PVQ_ERR_INVALID_ADDRESS;
    if ((ip[0] == 0 && ip[1] == 0 && ip[2] == 0 && ip[3] == 0) ||
        (ip[0] == 255 && ip[1] == 255 && ip[2] == 255 && ip[3] == 255))
        return PVQ_ERR_CONNECT_FAILED;
    // Any address in 192.0.2.x yields a time-out, and every other valid address connects.
    if (ip[0] == 192 && ip[1] == 0 && ip[2] == 2)
        return PVQ_ERR_CONNECT_TIMEOUT;
    // A connected device is connected anew: scan stopped, queue emptied.
    d->inst.scanning = false;
    d->inst.queue.clear();
    d->inst.connected = true;
    return PVQ_SUCCESS;
}

int Simulator::Disconnect(int dev)
{
    Device* d = Dev(dev);
    if (!d)
        return PVQ_ERR_INVALID_DEVICE;
    // Configuration, clock and script are kept; this also succeeds on a device that is not
    // connected.
    d->inst.connected = false;
    d->inst.scanning = false;
    d->inst.queue.clear();
    return PVQ_SUCCESS;
}

int Simulator::GetPVQ2Revision(int dev, SPVQRevision* rev)
{
    Device* d = nullptr;
    if (const int rc = Connected(dev, d, {rev}); rc != PVQ_SUCCESS)
        return rc;
    *rev = d->inst.rev;
    return PVQ_SUCCESS;
}

int Simulator::SetSystemTime(int dev, const SPVQTime* t)
{
    Device* d = nullptr;
    if (const int rc = Connected(dev, d, {t}); rc != PVQ_SUCCESS)
        return rc;
    if (!IsValidTime(*t))
        return PVQ_ERR_INVALID_TIME;
    d->inst.clockOffset = MicrosFromPvqTime(*t) - Mono(d->inst);
    return PVQ_SUCCESS;
}

int Simulator::GetSystemTime(int dev, SPVQTime* t)
{
    Device* d = nullptr;
    if (const int rc = Connected(dev, d, {t}); rc != PVQ_SUCCESS)
        return rc;
    *t = PvqTimeFromMicros(Clock(d->inst));
    return PVQ_SUCCESS;
}

int Simulator::GetSystemInfo(int dev, SPVQSystemInfo* info)
{
    Device* d = nullptr;
    if (const int rc = Connected(dev, d, {info}); rc != PVQ_SUCCESS)
        return rc;
    static const char* const names[3] = {"V-I probe", "Probe cable", "Receiver"};
    static const char* const models[3] = {"SIM-VIP-50", "SIM-CBL-3M", "SIM-RCV-2"};
    static const char* const serials[3] = {"P", "C", "R"};
    // The component index is read from the caller's structure. Example: component 0 on device 0
    // gets serial "SIMP0-1000".
    const std::uint32_t c = info->component;
    if (c > PVQ_COMPONENT_RECEIVER)
        return PVQ_ERR_UNKNOWN_COMPONENT;
    char serial[32];
    std::snprintf(serial, sizeof serial, "SIM%s%d-%04u", serials[c], dev, 1000u + c);
    CopyText(info->name, names[c]);
    CopyText(info->model, models[c]);
    CopyText(info->serial, serial);
    return PVQ_SUCCESS;
}

int Simulator::InitAttenuation(int dev, SPVQAttenuation* att)
{
    Device* d = nullptr;
    if (const int rc = Connected(dev, d, {att}); rc != PVQ_SUCCESS)
        return rc;
    *att = SPVQAttenuation{0, 0, 0, 0};
    return PVQ_SUCCESS;
}

int Simulator::SetAttenuation(int dev, const SPVQAttenuation* att)
{
    Device* d = nullptr;
    if (const int rc = Connected(dev, d, {att}); rc != PVQ_SUCCESS)
        return rc;
    if (const int rc = ValidateAttenuation(*att); rc != PVQ_SUCCESS)
        return rc;
    d->inst.att = *att;
    return PVQ_SUCCESS;
}

int Simulator::GetAttenuation(int dev, SPVQAttenuation* att)
{
    Device* d = nullptr;
    if (const int rc = Connected(dev, d, {att}); rc != PVQ_SUCCESS)
        return rc;
    *att = d->inst.att;
    return PVQ_SUCCESS;
}

int Simulator::SetAvgConfig(int dev, const SPVQAveraging* avg)
{
    Device* d = nullptr;
    if (const int rc = Connected(dev, d, {avg}); rc != PVQ_SUCCESS)
        return rc;
    if (const int rc = ValidateAveraging(*avg); rc != PVQ_SUCCESS)
        return rc;
    d->inst.avg = *avg;
    return PVQ_SUCCESS;
}

int Simulator::GetAvgConfig(int dev, SPVQAveraging* avg)
{
    Device* d = nullptr;
    if (const int rc = Connected(dev, d, {avg}); rc != PVQ_SUCCESS)
        return rc;
    *avg = d->inst.avg;
    return PVQ_SUCCESS;
}

int Simulator::InitStdConfig(int dev, SPVQStdConfig* cfg, SPVQFundamental* funds, SPVQTrackState* states)
{
    Device* d = nullptr;
    if (const int rc = Connected(dev, d, {cfg, funds, states}); rc != PVQ_SUCCESS)
        return rc;
    DefaultStdConfig(*cfg, funds, states);
    return PVQ_SUCCESS;
}

int Simulator::SetStdConfig(int dev, const SPVQStdConfig* cfg, const SPVQFundamental* funds,
                            const SPVQTrackState* states)
{
    Device* d = nullptr;
    if (const int rc = Connected(dev, d, {cfg, funds, states}); rc != PVQ_SUCCESS)
        return rc;
    // Validation comes before any write, so a rejected configuration leaves the instrument
    // unchanged. Readings already queued keep their old frequencies.
    if (const int rc = ValidateStdConfig(*cfg, funds); rc != PVQ_SUCCESS)
        return rc;
    d->inst.cfg = *cfg;
    std::copy(funds, funds + 3, d->inst.funds);
    std::copy(states, states + 4, d->inst.states);
    return PVQ_SUCCESS;
}

int Simulator::GetStdConfig(int dev, SPVQStdConfig* cfg, SPVQFundamental* funds, SPVQTrackState* states)
{
    Device* d = nullptr;
    if (const int rc = Connected(dev, d, {cfg, funds, states}); rc != PVQ_SUCCESS)
        return rc;
    *cfg = d->inst.cfg;
    std::copy(d->inst.funds, d->inst.funds + 3, funds);
    std::copy(d->inst.states, d->inst.states + 4, states);
    return PVQ_SUCCESS;
}

int Simulator::StartScan(int dev)
{
    Device* d = nullptr;
    if (const int rc = Connected(dev, d); rc != PVQ_SUCCESS)
        return rc;
    // A repeated StartScan keeps the current schedule. The first scan comes one period after
    // starting.
    if (!d->inst.scanning) {
        d->inst.scanning = true;
        d->inst.nextScanMono = Mono(d->inst) + static_cast<std::int64_t>(ClampedRate(d->inst.cfg)) * 1000;
    }
    return PVQ_SUCCESS;
}

int Simulator::StopScan(int dev)
{
    Device* d = nullptr;
    if (const int rc = Connected(dev, d); rc != PVQ_SUCCESS)
        return rc;
    // Queued readings stay readable after stopping.
    d->inst.scanning = false;
    return PVQ_SUCCESS;
}

int Simulator::GetStdNumMeasurements(int dev, std::uint32_t* count)
{
    Device* d = nullptr;
    if (const int rc = Connected(dev, d, {count}); rc != PVQ_SUCCESS)
        return rc;
    *count = static_cast<std::uint32_t>(d->inst.queue.size());
    return PVQ_SUCCESS;
}

int Simulator::GetStdSingleDataset(int dev, SPVQDatasetHeader* header, SPVQDatasetData* data)
{
    Device* d = nullptr;
    if (const int rc = Connected(dev, d, {header, data}); rc != PVQ_SUCCESS)
        return rc;
    auto& queue = d->inst.queue;
    if (queue.empty()) {
        *header = SPVQDatasetHeader{};
        return PVQ_NO_DATA;
    }
    *header = queue.front().header;
    // count is the number of readings still queued including this one, capped to fit 16 bits.
    header->count = static_cast<std::uint16_t>(std::min<std::size_t>(queue.size(), 65535));
    *data = queue.front().data;
    queue.pop_front();
    return PVQ_SUCCESS;
}

int Simulator::GetLastError(SPVQError* err)
{
    if (!err)
        return PVQ_ERR_NULL_POINTER;
    // Only the text is filled; the code comes from the caller.
    CopyText(err->text, ErrorText(static_cast<int>(err->code)));
    return PVQ_SUCCESS;
}

int Simulator::Finalize(SPVQError* err)
{
    // Instruments are reset, but scripts, failure rules, the call log, the library revision and
    // the clock mode stay.
    for (int d = 0; d < PVQ_MAX_DEVICES; ++d)
        InitInstrument(d);
    if (err) {
        err->code = static_cast<std::uint32_t>(PVQ_SUCCESS);
        CopyText(err->text, ErrorText(PVQ_SUCCESS));
    }
    return PVQ_SUCCESS;
}

}  // namespace pvqsim
