// The Stop command of the real main window in a simulated run: the readings
// made since the last run tick reach the document and its automatic save.
#include <QAction>

#include <filesystem>
#include <string>
#include <vector>

#include "MainWindowTestFixture.h"
#include "data/DataSets.h"
#include "data/DataStore.h"
#include "document/Doc.h"
#include "document/Settings.h"
#include "common/FiledReadings.h"

namespace {

namespace fs = std::filesystem;

class MainWindowStop : public MainWindowFixture {};

TEST_F(MainWindowStop, StopBetweenTicksKeepsEveryReading)
{
    Make();
    g_DemoMode = true;
    g_AutoSaveAtStop = true;
    g_AutoSavePath = File("runs");
    fs::create_directories(g_AutoSavePath);
    SetAcquisitionPacing(EAcquisitionPacing::Manual);
    form->Execute(actFileNew);
    CDoc* doc = g_ActiveDoc;
    ASSERT_NE(doc, nullptr);

    form->Execute(actRun);
    ASSERT_EQ(g_RunningDoc, doc);
    const int scan = RunFreqs().Count();
    ASSERT_GT(scan, 0);
    ASSERT_TRUE(WaitAcquisitionPaused());
    ASSERT_TRUE(StepAcquisition(5)); // five rounds of readings
    form->RunTimerTimer();
    ASSERT_TRUE(StepAcquisition(3)); // three more before the Stop
    form->Execute(actStop);

    ASSERT_EQ(g_RunningDoc, nullptr);
    EXPECT_EQ(Filed(*doc), 8 * scan);
    EXPECT_FALSE(doc->modified) << "saved";
    std::vector<std::string> saved;
    for (const auto& entry : fs::directory_iterator(g_AutoSavePath))
        saved.push_back(entry.path().string());
    ASSERT_EQ(saved.size(), 1u);
    form->OpenFile(saved[0]);
    ASSERT_EQ(form->Documents().Count(), 2);
    EXPECT_EQ(Filed(*form->GetDocument(1)), 8 * scan) << "the automatic save";
    EXPECT_EQ(messages.Count(), 0u);
}

} // namespace
