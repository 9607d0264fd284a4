// The active document window stays the one the user chose when the main
// window comes back from another top-level window (the control window, the
// monitor, a dialog): for every kind of window, a table without data included, after a
// run stopped from the monitor, and for the tool-bar command that follows.
#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <string>
#include <vector>

#include "MainWindowTestFixture.h"
#include "app/ControlWindow.h"
#include "data/DataSets.h"
#include "data/DataStore.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/Settings.h"
#include "document/Wins.h"
#include "instrument/RunThread.h"
#include "platform/ModalDriver.h"
#include "views/Monitor.h"
#include "views/TableWin.h"

namespace {

class MainWindowActivation : public MainWindowFixture {
protected:
    // The window becomes the active top-level window, as a click on its
    // title bar makes it.
    static void ComeBackTo(QWidget* w)
    {
        w->show();
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QApplication::processEvents();
    }

    // A click on a tool button of a top-level window, through the window
    // system.
    static void ClickToolButton(QWidget* top, QAction* action)
    {
        QToolButton* button = nullptr;
        for (QToolBar* bar : top->findChildren<QToolBar*>())
            if (auto* b = qobject_cast<QToolButton*>(bar->widgetForAction(action)))
                button = b;
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, button->mapTo(top, button->rect().center()));
        QApplication::processEvents();
    }

    // A few readings recorded into the active document (simulated run).
    void RecordIntoActiveDocument()
    {
        g_DemoMode = true;
        SetAcquisitionPacing(EAcquisitionPacing::Manual);
        form->Execute(actRun);
        for (int tick = 0; tick < 3; ++tick) {
            ASSERT_TRUE(StepAcquisition(2));
            form->RunTimerTimer();
        }
        form->Execute(actStop);
    }

    // What the user sees as the active window: the published values, the
    // MDI area's active sub-window and the control window's caption.
    void ExpectActive(CWin* win, const std::string& what)
    {
        ASSERT_NE(win, nullptr);
        EXPECT_EQ(g_ActiveWin, win) << what;
        EXPECT_EQ(g_ActiveDoc, win->doc) << what;
        EXPECT_EQ(g_ActiveForm, win->form) << what;
        QMdiSubWindow* sub = form->MdiArea()->activeSubWindow();
        EXPECT_EQ(sub ? dynamic_cast<IDocWindow*>(sub->widget()) : nullptr, win->form) << what;
        const auto* widget = dynamic_cast<QWidget*>(win->form);
        ASSERT_NE(widget, nullptr);
        EXPECT_EQ(form->ControlWindow()->windowTitle().toStdString(), widget->windowTitle().toStdString()) << what;
    }
};

TEST_F(MainWindowActivation, ComingBackFromAnotherWindowKeepsEveryKindOfWindowActive)
{
    struct Case {
        const char* what;
        EAction add;
        bool withData;
    };
    const std::vector<Case> cases = {
        {"Run window", actAddRun, false},
        {"Smith chart", actAddSmith, false},
        {"table without data", actAddData, false},
        {"table with data", actAddData, true},
    };
    for (const Case& c : cases) {
        TMainForm& main = Make();
        ComeBackTo(&main);
        main.Execute(actFileNew);  // an older document with its Run window
        CDoc* doc = main.FileNew();
        if (c.withData)
            RecordIntoActiveDocument();
        main.Execute(c.add);
        CWin* win = g_ActiveWin;
        ASSERT_EQ(g_ActiveDoc, doc) << c.what;
        if (c.withData) {
            auto* table = dynamic_cast<TTableWinForm*>(win->form);
            ASSERT_NE(table, nullptr);
            table->dataSetId = doc->dataSets->Get(doc->dataSets->Count() - 1)->id;
            table->Refresh();
            // The table now shows the newest data set, whose name is its
            // start time: the control window takes the new caption as it
            // does after a choice on its Table page.
            main.ControlWindow()->UpdateForActiveWindow();
            auto* view = table->findChild<QTableView*>();
            ASSERT_NE(view, nullptr);
            ASSERT_TRUE(view->isVisible()) << "the table shows no data";
        }
        ExpectActive(win, c.what);

        QWidget* control = main.ControlWindow();
        for (int round = 1; round <= 3; ++round) {
            const std::string what = std::string(c.what) + ", round " + std::to_string(round);
            ComeBackTo(control);
            ComeBackTo(&main);
            ExpectActive(win, what + " after the control window");
            ComeBackTo(main.Monitor());
            ComeBackTo(&main);
            ExpectActive(win, what + " after the monitor");
            WhenModalShows([](QWidget* about) { about->close(); });
            main.Execute(actHelpAbout);
            ComeBackTo(&main);
            ExpectActive(win, what + " after the About box");
        }
    }
}

TEST_F(MainWindowActivation, AStopOnTheMonitorLeavesTheActiveTable)
{
    TMainForm& main = Make();
    ComeBackTo(&main);
    main.Execute(actFileNew);
    CDoc* doc = main.FileNew();
    main.Execute(actAddData);
    CWin* table = g_ActiveWin;
    ASSERT_EQ(table->kind, kWinTable);

    g_DemoMode = true;
    g_MonitorHide = true;  // the monitor comes with the run and goes with it
    SetAcquisitionPacing(EAcquisitionPacing::Manual);
    main.Execute(actRun);
    ASSERT_EQ(g_RunningDoc, doc);
    ASSERT_TRUE(main.Monitor()->isVisible());
    ComeBackTo(main.Monitor());
    ClickToolButton(main.Monitor(), main.Action(actStop));
    ASSERT_EQ(g_RunningDoc, nullptr);
    EXPECT_FALSE(main.Monitor()->isVisible());
    ComeBackTo(&main);
    ExpectActive(table, "after the stop");
}

TEST_F(MainWindowActivation, AToolBarCommandAfterComingBackActsOnTheActiveDocument)
{
    TMainForm& main = Make();
    ComeBackTo(&main);
    CDoc* first = main.FileNew();
    CDoc* second = main.FileNew();
    main.Execute(actAddData);
    CWin* table = g_ActiveWin;
    first->modified = false;

    ComeBackTo(main.ControlWindow());
    ComeBackTo(&main);
    ExpectActive(table, "before the click");
    ClickToolButton(&main, main.Action(actAddSmith));
    EXPECT_EQ(second->wins->Count(), 3);
    EXPECT_EQ(first->wins->Count(), 1);
    EXPECT_FALSE(first->modified);
    ASSERT_EQ(g_ActiveDoc, second);
    EXPECT_EQ(g_ActiveKind, kWinSmith);
}

} // namespace
