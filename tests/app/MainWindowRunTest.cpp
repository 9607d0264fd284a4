// Commands on real document windows (which ones the update pass offers,
// and that they reach the active window), the status bar, and a simulated
// run driven through the main window's run timer.
#include <QAction>
#include <QApplication>
#include <QStatusTipEvent>
#include <QImage>
#include <QTimer>

#include <string>
#include <vector>

#include "MainWindowTestFixture.h"
#include "app/SettingsPages.h"
#include "app/StatusBar.h"
#include "data/DataSets.h"
#include "data/DataStore.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/RunControl.h"
#include "document/Settings.h"
#include "document/Wins.h"
#include "views/RunWin.h"
#include "views/SmithWin.h"
#include "tests/instrument/BindingSim.h"

namespace {

// Fixture for the command tests; Enabled and Checked read the state of the main window's action
// for a command, as the last UpdateActions or Execute left it.
class MainWindowCommands : public MainWindowFixture {
protected:
    bool Enabled(EAction a) { return form->Action(a)->isEnabled(); }
    bool Checked(EAction a) { return form->Action(a)->isChecked(); }
};

// Which commands the update pass offers depends on the active window: with no document only
// document-free ones, then the run window's, then the Smith chart's, then none of the chart
// commands for a table.
TEST_F(MainWindowCommands, TheUpdatePassFollowsTheActiveWindow)
{
    Make();
    form->UpdateActions();
    EXPECT_TRUE(Enabled(actFileNew));
    EXPECT_FALSE(Enabled(actFileSave));
    EXPECT_FALSE(Enabled(actAddRun));
    EXPECT_FALSE(Enabled(actRun));  // "start_doc" 0 needs an active document
    EXPECT_TRUE(Checked(actNavigationBar));

    // A new document opens with a run window, so the horizontal zoom is on and the chart zoom is
    // off; zoom mode, all data and show line start checked.
    CDoc* doc = form->FileNew();
    form->UpdateActions();
    EXPECT_TRUE(Enabled(actFileSave));
    EXPECT_TRUE(Enabled(actRun));
    EXPECT_TRUE(Enabled(actHorZoomIn));
    EXPECT_FALSE(Enabled(actSmithZoomIn));
    EXPECT_TRUE(Checked(actZoomMode));
    EXPECT_TRUE(Checked(actAllData));
    EXPECT_TRUE(Checked(actShowLine));
    EXPECT_FALSE(Checked(actShowDataPoints));

    // An added window becomes the active one, and the update pass then turns off the run-only
    // commands.
    form->Execute(actAddSmith);
    ASSERT_EQ(g_ActiveKind, kWinSmith);
    EXPECT_FALSE(Enabled(actHorZoomIn));
    EXPECT_FALSE(Enabled(actCursor));
    EXPECT_TRUE(Enabled(actSmithZoomIn));
    EXPECT_TRUE(Enabled(actFitScreen));
    EXPECT_TRUE(Enabled(actImageCopy));

    // actShowLine and actCursMove are in both loops: a table leaves them neither enabled nor
    // checked.
    form->Execute(actAddData);
    ASSERT_EQ(g_ActiveKind, kWinTable);
    for (EAction a : {actHorZoomIn, actSmithZoomIn, actFitScreen, actImageCopy, actShowLine, actCursMove})
        EXPECT_FALSE(Enabled(a)) << a;
    for (EAction a : {actZoomMode, actAllData, actShowLine, actCursMove})
        EXPECT_FALSE(Checked(a)) << a;
    // The run, Smith and table windows all belong to the one document.
    EXPECT_EQ(doc->wins->Count(), 3);
}

TEST_F(MainWindowCommands, ViewCommandsReachTheActiveWindowAndDoNotModifyTheDocument)
{
    Make();
    CDoc* doc = form->FileNew();
    auto* run = dynamic_cast<TRunWinForm*>(doc->wins->Get(0)->form);
    ASSERT_NE(run, nullptr);
    form->Execute(actHorZoomIn);
    EXPECT_DOUBLE_EQ(run->View().right - run->View().left, 50);
    form->Execute(actScopeMode);
    // Scope mode sets runMode 2 and takes the check from zoom mode, so the two modes exclude each
    // other.
    EXPECT_EQ(run->View().runMode, 2);
    EXPECT_TRUE(Checked(actScopeMode));
    EXPECT_FALSE(Checked(actZoomMode));
    form->Execute(actCursHand);
    EXPECT_EQ(run->View().mouseMode, 1);
    form->Execute(actCursor);
    EXPECT_TRUE(run->View().cursorVisible);
    EXPECT_TRUE(Checked(actCursor));
    EXPECT_FALSE(doc->modified);

    form->Execute(actAddSmith);
    // The flag is cleared after adding the window, so the check at the end covers only the view
    // commands.
    doc->modified = false;
    auto* smith = dynamic_cast<TSmithWinForm*>(g_ActiveForm);
    ASSERT_NE(smith, nullptr);
    form->Execute(actShowDataPoints);
    EXPECT_TRUE(smith->state.points);
    form->Execute(actSelectedData);
    EXPECT_EQ(smith->state.dataMode, 0);
    form->Execute(actSmithZoomIn);
    // Zooming in moves the scale away from 1; the reset brings it back to exactly 1.
    EXPECT_NE(smith->state.scale, 1);
    form->Execute(actSmithReset);
    EXPECT_DOUBLE_EQ(smith->state.scale, 1);
    // Run-only commands do not reach a Smith chart.
    form->Execute(actHorZoomIn);
    EXPECT_DOUBLE_EQ(run->View().right - run->View().left, 50);
    EXPECT_FALSE(doc->modified);
}

// A status tip would show its text as the bar's message; the bar leaves the message empty, and
// every panel that is a direct child stays visible.
TEST_F(MainWindowCommands, StatusTipsLeaveTheStatePanelsShown)
{
    Make();
    TMainStatusBar* bar = form->MainStatusBar();
    QStatusTipEvent tip(QStringLiteral("Create a new file"));
    QApplication::sendEvent(form.get(), &tip);
    EXPECT_TRUE(bar->currentMessage().isEmpty());
    const QList<QWidget*> panels = bar->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_FALSE(panels.isEmpty());
    for (QWidget* w : panels)
        EXPECT_FALSE(w->isHidden());
}

TEST_F(MainWindowCommands, TheStatusBarShowsConnectionAndRunStates)
{
    Make();
    struct Case {
        int connection, run;
        const char* connectionText;
        TColor connectionColor;
        const char* runText;
        TColor runColor;
    };
    // The connection state 5 is outside the known states and shows as "Disconnected", the same as
    // -1.
    const std::vector<Case> cases = {
        {-1, -1, "Disconnected", TColor{0x00FFFF}, "Stopped", TColor{0x00FFFF}},
        {0, 0, "Connecting...", TColor{0xDCFFDC}, "Paused", TColor{0xFFFF00}},
        {1, 1, "Connected", TColor{0x00FF00}, "< Threshold", TColor{0xDCFFDC}},
        {5, 2, "Disconnected", TColor{0x00FFFF}, "Running", TColor{0x00FF00}},
    };
    for (const Case& c : cases) {
        RunControl().SetConnectionState(c.connection);
        RunControl().SetRunState(c.run);
        TMainStatusBar* bar = form->MainStatusBar();
        EXPECT_EQ(bar->ConnectionState(), c.connection);
        EXPECT_EQ(bar->RunState(), c.run);
        EXPECT_STREQ(ConnectionStatusPanel(c.connection).text, c.connectionText);
        EXPECT_EQ(ConnectionStatusPanel(c.connection).color, c.connectionColor);
        EXPECT_STREQ(RunStatusPanel(c.run).text, c.runText);
        EXPECT_EQ(RunStatusPanel(c.run).color, c.runColor);
        // The panels are filled with their colours.
        const QImage picture = bar->Picture();
        // x 2 and x 122 lie two pixels inside the connection panel and inside the run panel, which
        // the test takes to begin at 120.
        auto rgb = [](TColor t) { return qRgb(ColorRed(t), ColorGreen(t), ColorBlue(t)); };
        EXPECT_EQ(picture.pixel(2, 1), rgb(c.connectionColor)) << c.connectionText;
        EXPECT_EQ(picture.pixel(120 + 2, 1), rgb(c.runColor)) << c.runText;
    }
    // Puts the connection back to disconnected so that later tests do not start connected.
    RunControl().SetConnectionState(-1);
}

// ---- a simulated run ----------------------------------------------------------

TEST_F(MainWindowCommands, ASimulatedRunThroughTheRunTimerFillsTheDocument)
{
    Make();
    // Demo mode with manual pacing makes readings arrive only when StepAcquisition is called, so
    // every tick sees a known amount of data.
    g_DemoMode = true;
    SetAcquisitionPacing(EAcquisitionPacing::Manual);
    form->Execute(actFileNew);
    CDoc* doc = g_ActiveDoc;
    ASSERT_NE(doc, nullptr);

    // While a run is on, the timer ticks every 100 ms, the bar says Paused until readings come in,
    // and Run, Save and Exit are off.
    form->Execute(actRun);
    ASSERT_EQ(g_RunningDoc, doc);
    EXPECT_TRUE(form->RunTimer()->isActive());
    EXPECT_EQ(form->RunTimer()->interval(), 100);
    EXPECT_EQ(form->MainStatusBar()->RunState(), kRunPaused);
    EXPECT_FALSE(Enabled(actRun));
    EXPECT_TRUE(Enabled(actStop));
    EXPECT_FALSE(Enabled(actFileSave));
    EXPECT_FALSE(Enabled(actFileExit));

    // Each round makes readings first and then calls the tick handler directly, so no real timer
    // event is needed.
    for (int tick = 0; tick < 5; ++tick) {
        ASSERT_TRUE(StepAcquisition(2));
        form->RunTimerTimer();  // the timer's tick, without waiting for it
    }
    EXPECT_EQ(form->MainStatusBar()->RunState(), kRunRunning);

    // Stopping clears the running document, stops the timer and marks the document as not running.
    form->Execute(actStop);
    EXPECT_EQ(g_RunningDoc, nullptr);
    EXPECT_FALSE(form->RunTimer()->isActive());
    EXPECT_EQ(form->MainStatusBar()->RunState(), kRunStopped);
    EXPECT_FALSE(doc->running);

    // The run opened its data sets and filed readings into the last one.
    ASSERT_GE(doc->dataSets->Count(), 2);
    const CDataSet* recorded = doc->dataSets->Get(doc->dataSets->Count() - 1);
    ASSERT_EQ(recorded->Count(), 1);
    EXPECT_GT(recorded->Get(0)->Count(), 0);
    EXPECT_TRUE(doc->modified);
    EXPECT_TRUE(Enabled(actRun));
    EXPECT_EQ(messages.Count(), 0u);

    // A tick after the stop switches the timer off and touches nothing.
    form->RunTimer()->start();
    form->RunTimerTimer();
    EXPECT_FALSE(form->RunTimer()->isActive());
}

// With g_StartDoc 2, Run is enabled with no document open, unlike the start-document setting 0;
// the run makes Noname1 with a single window.
TEST_F(MainWindowCommands, ARunIntoNewDocumentsStartsWithoutAnActiveDocument)
{
    Make();
    g_DemoMode = true;
    g_StartDoc = 2;
    g_UpdateRate = 1;  // below the sound range: the timer runs at its floor
    SetAcquisitionPacing(EAcquisitionPacing::Manual);
    form->UpdateActions();
    ASSERT_TRUE(Enabled(actRun));
    form->Execute(actRun);
    ASSERT_NE(g_RunningDoc, nullptr);
    EXPECT_EQ(form->Documents().Count(), 1);
    EXPECT_EQ(g_RunningDoc->title, "Noname1");
    EXPECT_EQ(g_RunningDoc->wins->Count(), 1);
    // Even at an update rate of 1, the interval must not go below 10 ms.
    EXPECT_GE(form->RunTimer()->interval(), 10);
    form->Execute(actStop);
}

} // namespace

// ---- a run that a driver error ends ------------------------------------------

// The instrument's poll fails during a run: the run stops at the next tick
// with no box; the status bar says why, with the library's own text, until
// the next run starts; the instrument log has the line as well.
TEST_F(MainWindowCommands, ARunStoppedByADriverErrorSaysWhyInTheStatusBar)
{
    REQUIRE_SIM();
    // The third poll fails, once.
    setenv("OST_PVQSIM", "fail=getStdSingleDataset:3:0x2000010:1", 1);
    SimLib::Get().reset(); // takes the variable
    // Unset right after the reset, so that later resets do not take up the failure as well.
    unsetenv("OST_PVQSIM");
    Make();
    ASSERT_TRUE(PVQDriverLoaded());
    // The text must be real (not empty, not "Unknown error") for the status-bar check to show that
    // the library's own text is passed on.
    const std::string libraryText = GetPVQErrorText(0x2000010);
    ASSERT_FALSE(libraryText.empty());
    ASSERT_NE(libraryText, "Unknown error");

    // The simulated instrument reports state 1, connected.
    form->Execute(actConnect);
    ASSERT_EQ(g_ConnectState, 1);
    SetAcquisitionPacing(EAcquisitionPacing::Manual);
    form->Execute(actFileNew);
    CDoc* doc = g_ActiveDoc;
    ASSERT_NE(doc, nullptr);
    // The log's line count before the run, so that exactly one new line can be checked later.
    const std::size_t logLines = InstrumentLog().Lines().size();
    TMainStatusBar* bar = form->MainStatusBar();

    form->Execute(actRun);
    ASSERT_EQ(g_RunningDoc, doc);
    // Steps until the failing poll turns g_RunStatus from PVQ_SUCCESS into the set code, for at
    // most 10 rounds; only the tick after that stops the run.
    for (int round = 0; round < 10 && g_RunStatus == PVQ_SUCCESS; ++round)
        ASSERT_TRUE(StepAcquisition());
    ASSERT_EQ(g_RunStatus, 0x2000010);
    form->RunTimerTimer();

    EXPECT_EQ(g_RunningDoc, nullptr);
    EXPECT_EQ(bar->RunState(), kRunStopped);
    const QString shown = bar->StopReasonText();
    // The stop reason's widget is shown and holds the library text, and no message box was raised.
    EXPECT_TRUE(shown.contains(QString::fromStdString(libraryText))) << shown.toStdString();
    EXPECT_TRUE(bar->findChild<QWidget*>("StopReason")->isVisible());
    EXPECT_EQ(messages.Count(), 0u) << "no box";
    ASSERT_EQ(InstrumentLog().Lines().size(), logLines + 1);
    EXPECT_EQ(InstrumentLog().Lines().back(), libraryText);

    // Other commands and state changes leave it shown ...
    form->Execute(actFileNew);
    RunControl().SetConnectionState(1);
    EXPECT_EQ(bar->StopReasonText(), shown);
    // ... the next run takes it away (the failure was for one call only).
    form->Execute(actRun);
    ASSERT_NE(g_RunningDoc, nullptr);
    EXPECT_TRUE(bar->StopReasonText().isEmpty());
    form->Execute(actStop);
    EXPECT_TRUE(bar->StopReasonText().isEmpty()) << "a stop by the user has no reason to show";
    // Neither the second run nor its stop by the user adds a line to the log.
    EXPECT_EQ(InstrumentLog().Lines().size(), logLines + 1);
}
