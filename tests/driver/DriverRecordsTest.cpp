// The records crossing the library boundary: layout, and bytes as the library
// writes them into raw buffers of the record's size.
#include <cstring>

#include "SimDriverFixture.h"

namespace {

struct FieldCase {
    const char* name;
    std::size_t actual;
    std::size_t expected;
};

// Each expected number is the byte position where the library reads or writes that field, so
// changing a field's type, order or packing shows up here. For example, SPVQTime holds seven
// 2-byte fields in SetClock's order, giving 7 * 2 = 14 bytes with millisecond, the seventh, at 6 *
// 2 = 12.
TEST(DriverRecords, SizesAndOffsets)
{
    const FieldCase cases[] = {
        {"SPVQError", sizeof(SPVQError), 260},
        {"SPVQError.text", offsetof(SPVQError, text), 4},
        {"SPVQRevision", sizeof(SPVQRevision), 264},
        {"SPVQRevision.major", offsetof(SPVQRevision, major), 256},
        {"SPVQRevision.minor", offsetof(SPVQRevision, minor), 258},
        {"SPVQRevision.date", offsetof(SPVQRevision, date), 260},
        {"SPVQTime", sizeof(SPVQTime), 14},
        {"SPVQTime.millisecond", offsetof(SPVQTime, millisecond), 12},
        {"SPVQSystemInfo", sizeof(SPVQSystemInfo), 388},
        {"SPVQSystemInfo.name", offsetof(SPVQSystemInfo, name), 4},
        {"SPVQSystemInfo.model", offsetof(SPVQSystemInfo, model), 132},
        {"SPVQSystemInfo.serial", offsetof(SPVQSystemInfo, serial), 260},
        {"SPVQAttenuation", sizeof(SPVQAttenuation), 4},
        {"SPVQAttenuation.attnIdB", offsetof(SPVQAttenuation, attnIdB), 2},
        {"SPVQAveraging", sizeof(SPVQAveraging), 8},
        {"SPVQAveraging.averageWindowSize", offsetof(SPVQAveraging, averageWindowSize), 4},
        {"SPVQStdConfig", sizeof(SPVQStdConfig), 20},
        {"SPVQStdConfig.dataUpdateRate", offsetof(SPVQStdConfig, dataUpdateRate), 8},
        {"SPVQStdConfig.pulsePeriod", offsetof(SPVQStdConfig, pulsePeriod), 16},
        {"SPVQFundamental", sizeof(SPVQFundamental), 72},
        {"SPVQFundamental.intermodFund2", offsetof(SPVQFundamental, intermodFund2), 24},
        {"SPVQFundamental.intermodSel", offsetof(SPVQFundamental, intermodSel), 28},
        {"SPVQFundamental.detFilter", offsetof(SPVQFundamental, detFilter), 32},
        {"SPVQFundamental.vNoiseLevel", offsetof(SPVQFundamental, vNoiseLevel), 36},
        {"SPVQFundamental.iNoiseLevel", offsetof(SPVQFundamental, iNoiseLevel), 40},
        {"SPVQFundamental.trackingMode", offsetof(SPVQFundamental, trackingMode), 52},
        {"SPVQFundamental.stateFreqHz", offsetof(SPVQFundamental, stateFreqHz), 56},
        {"SPVQTrackState", sizeof(SPVQTrackState), 12},
        {"SPVQTrackState.trkStateNumberOfFrames", offsetof(SPVQTrackState, trkStateNumberOfFrames), 8},
        {"SPVQDatasetHeader", sizeof(SPVQDatasetHeader), 24},
        {"SPVQDatasetHeader.count", offsetof(SPVQDatasetHeader, count), 4},
        {"SPVQDatasetHeader.date", offsetof(SPVQDatasetHeader, date), 8},
        {"SPVQDatasetHeader.time", offsetof(SPVQDatasetHeader, time), 12},
        {"SPVQDatasetHeader.microseconds", offsetof(SPVQDatasetHeader, microseconds), 16},
        {"SPVQDatasetData", sizeof(SPVQDatasetData), 72},
        {"SPVQDatasetData.freqHz", offsetof(SPVQDatasetData, freqHz), 8},
        {"SPVQDatasetData.v", offsetof(SPVQDatasetData, v), 12},
        {"SPVQDatasetData.i", offsetof(SPVQDatasetData, i), 16},
        {"SPVQDatasetData.phase", offsetof(SPVQDatasetData, phase), 20},
    };
    // EXPECT rather than ASSERT lets one run report every mismatching row, each tagged with its
    // name.
    for (const auto& c : cases)
        EXPECT_EQ(c.actual, c.expected) << c.name;
}

TEST(DriverRecords, EntryPointNamesInResolutionOrder)
{
    // ASSERT stops the test before the fixed indices up to 20 could be read past the end of a
    // shorter table.
    ASSERT_EQ(kPvqEntryPointCount, 21);
    EXPECT_STREQ(kPvqEntryPointNames[0], "pvq2dll_getDLLRevision");
    EXPECT_STREQ(kPvqEntryPointNames[1], "pvq2dll_connectTCPIP");
    EXPECT_STREQ(kPvqEntryPointNames[17], "pvq2dll_getStdNumMeasurements");
    EXPECT_STREQ(kPvqEntryPointNames[18], "pvq2dll_getStdSingleDataset");
    EXPECT_STREQ(kPvqEntryPointNames[20], "pvq2dll_finalize");
    // Each pair is compared once (j > k), so 21 names give 210 checks that no entry point is
    // listed twice.
    for (int k = 0; k < kPvqEntryPointCount; ++k)
        for (int j = k + 1; j < kPvqEntryPointCount; ++j)
            EXPECT_STRNE(kPvqEntryPointNames[k], kPvqEntryPointNames[j]);
}

using DriverRecordBytes = SimDriverTest;

// Copying with memcpy reads a field at any offset without alignment or aliasing trouble; the
// caller must keep offset + sizeof(T) within the buffer.
template <class T>
T ReadAt(const unsigned char* bytes, std::size_t offset)
{
    T v;
    std::memcpy(&v, bytes + offset, sizeof v);
    return v;
}

TEST_F(DriverRecordBytes, EveryEntryPointIsExported)
{
    // Each name must resolve through dlsym on the fixture's library handle; the name is printed
    // when it does not.
    for (const char* name : kPvqEntryPointNames)
        EXPECT_NE(dlsym(d.handle, name), nullptr) << name;
}

TEST_F(DriverRecordBytes, FundamentalsTravelAtTheirOffsets)
{
    Connect();
    // Write through raw bytes, read back as records and as raw bytes.
    alignas(4) unsigned char cfg[20] = {};
    // Buffer sizes are the literal record sizes from SizesAndOffsets: three fundamentals of 72
    // bytes and four track states of 12. alignas(4) keeps the 4-byte fields aligned once the
    // buffers are cast to records.
    alignas(4) unsigned char funds[3 * 72] = {};
    alignas(4) unsigned char states[4 * 12] = {};
    // Word 0 is numFunds (2), word 2 at offset 8 is dataUpdateRate (250) and word 4 at offset 16
    // is pulsePeriod (10000).
    const std::uint32_t cfgWords[5] = {2, 0, 250, 1, 10000};
    std::memcpy(cfg, cfgWords, sizeof cfgWords);
    // Only the first two fundamentals are filled, and the third stays all zero; the word at offset
    // 4 is set to 1 in each but is not read back.
    for (int k = 0; k < 2; ++k) {
        unsigned char* f = funds + 72 * k;
        const std::uint32_t hz = k == 0 ? 13560000u : 2000000u;
        const std::uint32_t one = 1;
        std::memcpy(f + 0, &hz, 4);
        std::memcpy(f + 4, &one, 4);
        const float vn = 1.25f, in = 0.5f;
        std::memcpy(f + 36, &vn, 4);
        std::memcpy(f + 40, &in, 4);
    }
    // h3 goes at offset 12 and the intermodulation partner and order at 24 and 28 of the first
    // fundamental; the detector filter goes at 72 + 32, which is offset 32 of the second.
    const std::uint32_t h3 = 1, partner = 2, order = 1, filter = 3;
    std::memcpy(funds + 12, &h3, 4);
    std::memcpy(funds + 24, &partner, 4);
    std::memcpy(funds + 28, &order, 4);
    std::memcpy(funds + 72 + 32, &filter, 4);
    const std::uint32_t frames = 7;
    // 3 * 12 + 8 = 44 is trkStateNumberOfFrames of the fourth track state.
    std::memcpy(states + 3 * 12 + 8, &frames, 4);

    ASSERT_EQ(d.setStdConfig(0, reinterpret_cast<const SPVQStdConfig*>(cfg),
                             reinterpret_cast<const SPVQFundamental*>(funds),
                             reinterpret_cast<const SPVQTrackState*>(states)),
              PVQ_SUCCESS);

    SPVQStdConfig c{};
    SPVQFundamental f[3]{};
    SPVQTrackState s[4]{};
    ASSERT_EQ(d.getStdConfig(0, &c, f, s), PVQ_SUCCESS);
    EXPECT_EQ(c.numFunds, 2u);
    EXPECT_EQ(c.dataUpdateRate, 250u);
    EXPECT_EQ(f[0].freqHz, 13560000u);
    EXPECT_EQ(f[0].h3, 1u);
    EXPECT_EQ(f[0].intermodFund2, 2u);
    EXPECT_EQ(f[0].intermodSel, 1u);
    EXPECT_FLOAT_EQ(f[0].vNoiseLevel, 1.25f);
    EXPECT_FLOAT_EQ(f[0].iNoiseLevel, 0.5f);
    EXPECT_EQ(f[1].detFilter, 3u);
    EXPECT_EQ(s[3].trkStateNumberOfFrames, 7u);

    // The measured list follows from those bytes: 13.56, 3*13.56, 13.56-2, 13.56+2, 2.
    std::uint32_t list[8] = {};
    // The capacity of 8 exceeds the 5 entries, so the return value is the full count; list[0] and
    // list[4] are the two fundamentals.
    ASSERT_EQ(d.getFreqList(0, list, 8), 5);
    EXPECT_EQ(list[1], 40680000u);
    EXPECT_EQ(list[2], 11560000u);
    EXPECT_EQ(list[3], 15560000u);
}

TEST_F(DriverRecordBytes, OutputRecordsStayWithinTheirSize)
{
    // A manual clock fixes the time stamps, so the written date and time can be compared with
    // exact values.
    d.setManualClock(1);
    Connect();
    // Guard bytes after each record must stay untouched.
    constexpr unsigned char kGuard = 0xA5;
    {
        unsigned char area[16];
        std::memset(area, kGuard, sizeof area);
        // The library receives 16 bytes, 2 more than the record's 14.
        area[14] = area[15] = 0;  // the program passes 16 bytes, the last two zero
        ASSERT_EQ(d.getSystemTime(0, reinterpret_cast<SPVQTime*>(area)), PVQ_SUCCESS);
        // Bytes 14 and 15 still zero show the write stopped at the record's 14 bytes.
        EXPECT_EQ(area[14], 0);
        EXPECT_EQ(area[15], 0);
        // Offsets 0, 2 and 6 are the first, second and fourth 2-byte fields (year, month, hour in
        // SetClock's order).
        EXPECT_EQ(ReadAt<std::int16_t>(area, 0), 2024);
        EXPECT_EQ(ReadAt<std::int16_t>(area, 2), 4);
        EXPECT_EQ(ReadAt<std::int16_t>(area, 6), 12);
    }
    {
        alignas(4) unsigned char area[388 + 8];
        std::memset(area, kGuard, sizeof area);
        // The first word is filled before the call and must still read 2 afterwards.
        const std::uint32_t component = 2;
        std::memcpy(area, &component, 4);
        ASSERT_EQ(d.getSystemInfo(0, reinterpret_cast<SPVQSystemInfo*>(area)), PVQ_SUCCESS);
        EXPECT_EQ(ReadAt<std::uint32_t>(area, 0), 2u);
        // name, model and serial are each 128 bytes (4, 132, 260, ending at 388), and each must
        // hold its terminator inside its own field.
        EXPECT_NE(std::memchr(area + 4, 0, 128), nullptr);
        EXPECT_NE(std::memchr(area + 132, 0, 128), nullptr);
        EXPECT_NE(std::memchr(area + 260, 0, 128), nullptr);
        EXPECT_GT(std::strlen(reinterpret_cast<const char*>(area + 260)), 0u);
        for (std::size_t k = 388; k < sizeof area; ++k)
            EXPECT_EQ(area[k], kGuard) << k;
    }
    {
        alignas(4) unsigned char area[264 + 8];
        std::memset(area, kGuard, sizeof area);
        ASSERT_EQ(d.getDLLRevision(reinterpret_cast<SPVQRevision*>(area)), PVQ_SUCCESS);
        // major and minor are 2-byte fields at 256 and 258, and date is a 4-byte YYYYMMDD word at
        // 260.
        EXPECT_EQ(ReadAt<std::uint16_t>(area, 256), 2);
        EXPECT_EQ(ReadAt<std::uint16_t>(area, 258), 10);
        EXPECT_EQ(ReadAt<std::uint32_t>(area, 260), 20240401u);
        for (std::size_t k = 264; k < sizeof area; ++k)
            EXPECT_EQ(area[k], kGuard) << k;
    }
    {
        alignas(4) unsigned char area[260 + 8];
        std::memset(area, kGuard, sizeof area);
        const std::uint32_t code = 0x7777777;
        std::memcpy(area, &code, 4);
        ASSERT_EQ(d.getLastError(reinterpret_cast<SPVQError*>(area)), PVQ_SUCCESS);
        // The 256-byte text after the 4-byte code must be terminated inside the record.
        EXPECT_NE(std::memchr(area + 4, 0, 256), nullptr);
        for (std::size_t k = 260; k < sizeof area; ++k)
            EXPECT_EQ(area[k], kGuard) << k;
    }
    {
        alignas(4) unsigned char header[24 + 8];
        alignas(4) unsigned char data[72 + 8];
        std::memset(header, kGuard, sizeof header);
        std::memset(data, kGuard, sizeof data);
        // One scan is produced without starting a scan, so exactly one reading waits and count at
        // offset 4 reads 1.
        ASSERT_EQ(d.produceScans(0, 1), 0);
        ASSERT_EQ(d.getStdSingleDataset(0, reinterpret_cast<SPVQDatasetHeader*>(header),
                                        reinterpret_cast<SPVQDatasetData*>(data)),
                  PVQ_SUCCESS);
        EXPECT_EQ(ReadAt<std::uint16_t>(header, 4), 1);
        EXPECT_EQ(ReadAt<std::uint32_t>(header, 8), 20240401u);
        // 120000 is hhmmss for the same 12 o'clock the time record showed at offset 6.
        EXPECT_EQ(ReadAt<std::uint32_t>(header, 12), 120000u);
        EXPECT_EQ(ReadAt<std::uint32_t>(data, 8), 13560000u);
        for (std::size_t k = 24; k < sizeof header; ++k)
            EXPECT_EQ(header[k], kGuard) << k;
        for (std::size_t k = 72; k < sizeof data; ++k)
            EXPECT_EQ(data[k], kGuard) << k;
    }
}

}  // namespace
