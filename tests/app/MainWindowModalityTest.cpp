// The settings and properties dialogs are modal: while one is open no other
// window of the program takes a click or a key, the work after the settings
// dialog runs once when it closes (from the main window and from the
// monitor), and a properties dialog never stays open on a running document.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include "MainWindowTestFixture.h"
#include "app/PropertiesDialog.h"
#include "app/SettingsDialog.h"
#include "document/Doc.h"
#include "document/Preferences.h"
#include "document/RunControl.h"
#include "document/Settings.h"
#include "instrument/RunThread.h"
#include "views/Monitor.h"

namespace {

class MainWindowModality : public MainWindowFixture {
protected:
    void TearDown() override
    {
        SetSettingsDialogHooks({});
        MainWindowFixture::TearDown();
    }

    // A click as the user makes it: through the window system, which drops
    // it when a modal dialog blocks the window.
    static void ClickAsUser(QWidget* w)
    {
        ASSERT_NE(w, nullptr);
        QWidget* top = w->window();
        ASSERT_NE(top->windowHandle(), nullptr);
        QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, w->rect().center()));
        QApplication::processEvents();
    }

    QToolButton* Button(EAction a) const
    {
        auto* bar = form->findChild<QToolBar*>("ToolBar");
        return bar ? qobject_cast<QToolButton*>(bar->widgetForAction(form->Action(a))) : nullptr;
    }

    int afterWork = 0;
    // The main window's own work after the settings dialog, counted.
    void CountAfterWork()
    {
        SSettingsDialogHooks hooks;
        hooks.repaintAllDocuments = [this] { form->RepaintAllDocuments(); };
        hooks.afterEditSettings = [this] {
            ++afterWork;
            form->AfterEditSettings();
        };
        SetSettingsDialogHooks(hooks);
    }
};

TEST_F(MainWindowModality, TheSettingsDialogBlocksEveryOtherWindowAndItsAfterWorkRunsOnceFromBothCallers)
{
    TMainForm& main = Make();
    CountAfterWork();
    ClickAsUser(Button(actFileNew));
    ASSERT_EQ(main.Documents().Count(), 1);  // a click gets through while no dialog is open

    ClickAsUser(Button(actEditSettings));
    TSettingsForm* dialog = SettingsForm();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), dialog);
    ClickAsUser(Button(actFileNew));
    EXPECT_EQ(main.Documents().Count(), 1);
    EXPECT_EQ(afterWork, 0);

    dialog->CloseBtn->click();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(afterWork, 1);
    ClickAsUser(Button(actFileNew));
    EXPECT_EQ(main.Documents().Count(), 2);

    // From the monitor's settings button: the Monitor page, modal as well,
    // and the same work once it closes.
    TMonitorForm* monitor = main.Monitor();
    monitor->show();
    ClickAsUser(monitor->ToolBar()->widgetForAction(monitor->SettingsAction()));
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), dialog);
    EXPECT_EQ(*dialog->curPage(), ESettingsPage::Monitor);
    // The monitor itself is blocked too.
    const int fontSize = g_MonitorFont.Size;
    ClickAsUser(monitor->ToolBar()->widgetForAction(monitor->FontDownAction()));
    EXPECT_EQ(g_MonitorFont.Size, fontSize);
    dialog->close();
    EXPECT_EQ(afterWork, 2);
    ClickAsUser(monitor->ToolBar()->widgetForAction(monitor->FontDownAction()));
    EXPECT_NE(g_MonitorFont.Size, fontSize);
}

TEST_F(MainWindowModality, ThePropertiesDialogIsModalAndClosesWhenItsDocumentStartsRunning)
{
    TMainForm& main = Make();
    g_DemoMode = true;
    SetAcquisitionPacing(EAcquisitionPacing::Manual);
    CDoc* doc = main.FileNew();
    main.UpdateActions();

    ClickAsUser(Button(actFileProperties));
    TPropertiesForm* dialog = PropertiesFormInstance();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), dialog);
    EXPECT_EQ(dialog->doc, doc);

    // The Run button cannot be reached: the document does not start.
    ClickAsUser(Button(actRun));
    EXPECT_EQ(g_RunningDoc, nullptr);
    QTest::keyClicks(dialog->ToolEdit, "before the run");
    dialog->ApplyBtn->click();
    EXPECT_EQ(doc->tool, "before the run");

    // A run started behind the dialog (as the run timer may) closes it; the
    // running document is never edited from it.
    QTest::keyClicks(dialog->ToolEdit, " during run");
    main.Execute(actRun);
    ASSERT_EQ(g_RunningDoc, doc);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(doc->tool, "before the run");
    main.UpdateActions();
    EXPECT_FALSE(main.Action(actFileProperties)->isEnabled());
    main.Execute(actStop);
}

} // namespace
