// The library is called from the GUI thread and the acquisition thread at
// once; run under ThreadSanitizer as well.
#include <atomic>
#include <thread>

#include "SimDriverFixture.h"

namespace {

using DriverThreads = SimDriverTest;

TEST_F(DriverThreads, PollingAndConfiguringConcurrently)
{
    Connect(0);
    ASSERT_EQ(Write(MakeConfig({13560000, 2000000}, 1)), PVQ_SUCCESS);
    ASSERT_EQ(d.startScan(0), PVQ_SUCCESS);

    std::atomic<bool> stop{false};
    std::atomic<int> taken{0};
    std::atomic<int> orderErrors{0};

    // Acquisition side: drains device 0 and checks each scan arrives whole and in order.
    std::thread poller([&] {
        std::uint32_t lastScan = 0;
        std::uint32_t nextIndex = 0;
        while (!stop.load()) {
            SPVQDatasetHeader h{};
            SPVQDatasetData data{};
            const int rc = d.getStdSingleDataset(0, &h, &data);
            if (rc == PVQ_SUCCESS && h.count > 0) {
                if (data.scanNumber != lastScan) {
                    if (data.freqIndex != 0 || (lastScan != 0 && data.scanNumber < lastScan))
                        ++orderErrors;
                    lastScan = data.scanNumber;
                } else if (data.freqIndex != nextIndex) {
                    ++orderErrors;
                }
                nextIndex = data.freqIndex + 1;
                ++taken;
            } else if (rc != PVQ_NO_DATA) {
                ++orderErrors;
            }
            std::uint32_t n = 0;
            d.getStdNumMeasurements(0, &n);
        }
    });

    // GUI side: reads and writes configuration, clock, identity, error texts,
    // and connects another device over and over.
    std::thread gui([&] {
        for (int k = 0; k < 3000; ++k) {
            Config c = MakeConfig(k % 2 ? std::vector<std::uint32_t>{13560000, 2000000}
                                        : std::vector<std::uint32_t>{13560000, 2000000, 27120000},
                                  1);
            c.funds[0].h2 = static_cast<std::uint32_t>(k % 2);
            Write(c);
            Config back{};
            d.getStdConfig(0, &back.cfg, back.funds, back.states);
            SPVQTime t{};
            d.getSystemTime(0, &t);
            SPVQSystemInfo info{};
            info.component = static_cast<std::uint32_t>(k % 3);
            d.getSystemInfo(0, &info);
            SPVQRevision rev{};
            d.getPVQ2Revision(0, &rev);
            d.ErrorText(PVQ_ERR_CFG_FREQUENCY);
            d.connectTCPIP(1, "10.0.0.2", 100);
            d.startScan(1);
            d.disconnect(1);
        }
    });

    // Test side: control functions at the same time.
    std::thread control([&] {
        for (int k = 0; k < 1000; ++k) {
            d.pendingReadings(0);
            d.callCount("getStdSingleDataset");
            const PvqSimReading r{1.0f, 2.0f, 3.0f, 4};
            d.queueScan(0, &r, 1);
            d.getCallLog(nullptr, 0);
        }
    });

    gui.join();
    control.join();
    // Let the poller drain at least a few scans before stopping it.
    for (int k = 0; k < 100000 && taken.load() < 10; ++k)
        std::this_thread::yield();
    stop = true;
    poller.join();

    EXPECT_EQ(orderErrors.load(), 0);
    EXPECT_GE(d.callCount("setStdConfig"), 3000);
    EXPECT_EQ(d.callCount("disconnect"), 3000);
    EXPECT_EQ(d.isConnected(0), 1);
}

}  // namespace
