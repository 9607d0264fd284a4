/*
 * Holds the connection values and the fundamental-frequency list with their start values, and
 * registers a reset that restores them. It also sets default records, sorts the fundamentals,
 * builds the frequency list and runs the write and read sequences. Both WritePVQConfig overloads
 * go through WriteSequence, so the live globals and a run's snapshot take identical steps.
 * ReadPVQConfig fills the live records and then sorts the fundamentals in place.
 */
#include "instrument/PvqConfig.h"

#include <algorithm>
#include <utility>

#include "platform/GlobalReset.h"

int g_InstrumentIndex = 0;
std::string g_InstrumentAddress = kDefaultInstrumentAddress;
int g_InstrumentPort = 10050;
int g_ConnectTimeout = 100;
int g_ConnectState = -1;
int g_ActiveFundamental = 0;
CFreqs g_Freqs;

namespace {

// The reset restores the same values as the initializers above, so a changed default must be
// changed in both places.
const bool g_registered = RegisterGlobalReset([] {
    g_InstrumentIndex = 0;
    g_InstrumentAddress = kDefaultInstrumentAddress;
    g_InstrumentPort = 10050;
    g_ConnectTimeout = 100;
    g_ConnectState = -1;
    g_ActiveFundamental = 0;
    g_Freqs.Clear();
});

// Only three fundamental records exist, so 5 becomes 3; 0 stays 0.
std::uint32_t ClampFundamentalCount(std::uint32_t numFunds) { return std::min<std::uint32_t>(numFunds, 3); }

// The write sequence on whichever records the caller owns.
int WriteSequence(int dev, SPVQStdConfig& cfg, SPVQFundamental* funds, SPVQTrackState* states,
                  const SPVQAttenuation& att, const SPVQAveraging& avg, SPVQStdConfig& spareCfg,
                  SPVQFundamental* spareFunds, SPVQTrackState* spareStates, SPVQAttenuation& spareAtt)
{
    if (!CheckPVQDriverLoaded())
        return PVQ_ERR_NOT_LOADED;

    // The init call writes into the spare records, so its output never overwrites the
    // configuration about to be written.
    int r = pvq2dll_initStdConfig(dev, &spareCfg, spareFunds, spareStates);
    if (!ReportPVQError(kCaptionInitConfig, r))
        return r;

    // These values are stored into the caller's record itself, so they stay there after the call
    // (g_StdConfig for the global overload).
    cfg.pulseTriggerDelay = 0;
    cfg.numStates = 1;
    cfg.pulsePeriod = 10000;
    r = pvq2dll_setStdConfig(dev, &cfg, funds, states);
    if (!ReportPVQError(kCaptionWriteConfig, r))
        return r;

    r = pvq2dll_setAvgConfig(dev, &avg);
    if (!ReportPVQError(kCaptionWriteAveraging, r))
        return r;

    r = pvq2dll_initAttenuation(dev, &spareAtt);
    if (!ReportPVQError(kCaptionInitAttenuation, r))
        return r;

    r = pvq2dll_setAttenuation(dev, &att);
    // The last step's code is returned whether it failed or not; the report has already been made.
    ReportPVQError(kCaptionWriteAttenuation, r);
    return r;
}

} // namespace

std::uint32_t FundamentalCount()
{
    (void)g_registered;
    return ClampFundamentalCount(g_StdConfig.numFunds);
}

void SetDefaultFundamental(SPVQFundamental& rec, std::uint32_t hz)
{
    rec.freqHz = hz;
    rec.h1 = 1;
    rec.h2 = rec.h3 = rec.h4 = rec.h5 = 0;
    rec.intermodFund2 = 0;
    rec.intermodSel = 0;
    // For example, 13.56 MHz gives 0 and 400 kHz gives 1.
    rec.detFilter = hz < 1000000 ? 1 : 0;
    rec.vNoiseLevel = 2.5f;
    rec.iNoiseLevel = 0.03f;
    rec.viTracking = 0;
    rec.measMode = 0;
    rec.trackingMode = 0;
    // The loop starts at 1, so stateFreqHz[0] keeps its old value.
    for (int k = 1; k < 4; ++k)
        rec.stateFreqHz[k] = hz;
}

void SetDefaultStdConfig()
{
    g_StdConfig.numFunds = 1;
    g_StdConfig.pulseTriggerDelay = 0;
    g_StdConfig.dataUpdateRate = 100;
    g_StdConfig.numStates = 1;
    g_StdConfig.pulsePeriod = 0;
    SetDefaultFundamental(g_Fundamentals[0], 13560000);
    g_Attenuation.isAGCOn = 0;
    g_Attenuation.attnVdB = 0;
    g_Attenuation.attnIdB = 0;
    g_Attenuation.resetDelayms = 0;
    g_Averaging.isAverageEnabled = 0;
    g_Averaging.averageWindowSize = 1;
}

bool IsFundamentalFreq(double mhz)
{
    // Rounds to whole hertz: 13.56 gives 13560000.5, which truncates to 13560000. The negated
    // range test also rejects NaN, negatives and values beyond 32 bits before the cast.
    const double x = mhz * 1e6 + 0.5;
    if (!(x >= 0.0 && x < 4294967296.0))
        return false;
    const auto hz = static_cast<std::uint32_t>(x);
    const std::uint32_t n = FundamentalCount();
    for (std::uint32_t k = 0; k < n; ++k)
        if (g_Fundamentals[k].freqHz == hz)
            return true;
    return false;
}

void OrderFundamentals(std::uint32_t i, std::uint32_t j)
{
    const std::uint32_t n = FundamentalCount();
    if (i >= n || j >= n)
        return;
    // Equal frequencies are left unswapped.
    if (g_Fundamentals[i].freqHz <= g_Fundamentals[j].freqHz)
        return;
    std::swap(g_Fundamentals[i], g_Fundamentals[j]);
    // intermodFund2 is 1-based. After the swap, references follow the moved records: with i=0 and
    // j=1, a partner of 1 becomes 2 and a partner of 2 becomes 1.
    for (std::uint32_t k = 0; k < n; ++k) {
        std::uint32_t& partner = g_Fundamentals[k].intermodFund2;
        if (partner == i + 1)
            partner = j + 1;
        else if (partner == j + 1)
            partner = i + 1;
    }
}

void BuildFreqList()
{
    g_Freqs.Clear();
    const std::uint32_t n = FundamentalCount();
    for (std::uint32_t k = 1; k <= n; ++k) {
        const SPVQFundamental& fund = g_Fundamentals[k - 1];
        const std::uint32_t f = fund.freqHz;
        // Only the fundamental's own entry carries an id (k, 1-based); harmonics and products get
        // 0.
        g_Freqs.Add(static_cast<int>(k), f, 1, 0, 0);
        const std::uint32_t harmonics[4] = {fund.h2, fund.h3, fund.h4, fund.h5};
        for (std::uint32_t h = 2; h <= 5; ++h)
            if (harmonics[h - 2] != 0)
                g_Freqs.Add(0, f, h, 0, 0);
        // Products only with another fundamental in use: the instrument
        // measures none for a missing partner (or the fundamental itself).
        const std::uint32_t order = fund.intermodSel;
        const std::uint32_t partner = fund.intermodFund2;
        // Order 2 with partner 2 gives m = -2, -1, 1, 2, four products. Order 0 or 4, a partner of
        // 0 or above n, or the fundamental itself gives none.
        if (order < 1 || order > 3 || partner < 1 || partner > n || partner == k)
            continue;
        const std::uint32_t f2 = g_Fundamentals[partner - 1].freqHz;
        const auto N = static_cast<std::int32_t>(order);
        for (std::int32_t m = -N; m <= N; ++m)
            if (m != 0)
                g_Freqs.Add(0, f, 1, f2, m);
    }
}

SPVQConfigSet TakePVQConfigSnapshot()
{
    SPVQConfigSet set;
    set.instrumentIndex = g_InstrumentIndex;
    set.stdConfig = g_StdConfig;
    // All three fundamental records and all four states are copied, whatever numFunds is.
    std::copy(std::begin(g_Fundamentals), std::end(g_Fundamentals), set.fundamentals);
    std::copy(std::begin(g_MultiStates), std::end(g_MultiStates), set.multiStates);
    set.attenuation = g_Attenuation;
    set.averaging = g_Averaging;
    return set;
}

int WritePVQConfig()
{
    // The live records are written, and the global spare records receive the init output.
    return WriteSequence(g_InstrumentIndex, g_StdConfig, g_Fundamentals, g_MultiStates, g_Attenuation, g_Averaging,
                         g_SpareStdConfig, g_SpareFundamentals, g_SpareMultiStates, g_SpareAttenuation);
}

int WritePVQConfig(SPVQConfigSet& set)
{
    return WriteSequence(set.instrumentIndex, set.stdConfig, set.fundamentals, set.multiStates, set.attenuation,
                         set.averaging, set.spareStdConfig, set.spareFundamentals, set.spareMultiStates,
                         set.spareAttenuation);
}

int ReadPVQConfig()
{
    if (!CheckPVQDriverLoaded())
        return PVQ_ERR_NOT_LOADED;
    const int dev = g_InstrumentIndex;

    int r = pvq2dll_getStdConfig(dev, &g_StdConfig, g_Fundamentals, g_MultiStates);
    if (!ReportPVQError(kCaptionReadConfig, r))
        return r;
    // Three fundamental records exist: a larger count from the instrument is
    // kept as 3, as the settings file does.
    g_StdConfig.numFunds = ClampFundamentalCount(g_StdConfig.numFunds);
    // Three compare-and-swaps sort three records: 3,2,1 becomes 3,1,2, then 1,3,2, then 1,2,3.
    // With two fundamentals, the calls using index 2 return at once.
    OrderFundamentals(1, 2);
    OrderFundamentals(0, 1);
    OrderFundamentals(1, 2);

    r = pvq2dll_getAvgConfig(dev, &g_Averaging);
    if (!ReportPVQError(kCaptionReadAveraging, r))
        return r;

    r = pvq2dll_getAttenuation(dev, &g_Attenuation);
    // The attenuation read's code is returned whether or not it failed.
    ReportPVQError(kCaptionReadAttenuation, r);
    return r;
}
