// Where the dialogs come up, shown through the main window: the About box,
// the rename dialog and the settings dialog in the middle of the screen at
// every showing, the start-up choice of a settings file and the settings-
// list editor in the middle of the main window (which is on the screen
// before the choice comes up), and message boxes wide enough for their
// whole title.
#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QWindow>

#include <functional>
#include <string>

#include "MainWindowTestFixture.h"
#include "app/ControlWindow.h"
#include "app/SettingsDialog.h"
#include "app/SmallDialogs.h"
#include "document/ConfigPaths.h"
#include "document/Settings.h"
#include "document/SettingsList.h"
#include "foundation/XmlNode.h"
#include "platform/ModalDriver.h"
#include "platform/qt/QtSeams.h"
#include "views/WindowPlacement.h"

namespace {

class MainWindowDialogPlacement : public FramedMainWindowFixture {
protected:
    static QRect Screen(const QWidget* w) { return w->screen()->availableGeometry(); }

    // The main window in the upper left part of the screen, so that its
    // middle is not the screen's.
    TMainForm& MakeOffCentre()
    {
        TMainForm& main = Make();
        const QRect area = Screen(&main);
        main.setGeometry(area.left() + 10, area.top() + 40, 560, 420);
        QApplication::processEvents();  // the window system's answer
        return main;
    }

    // Runs `open`, which shows a modal dialog; `check` looks at the dialog
    // and closes it.
    static void WithModal(const std::function<void()>& open, const std::function<void(QWidget*)>& check)
    {
        bool seen = false;
        WhenModalShows([&](QWidget* dialog) {
            seen = true;
            check(dialog);
        });
        open();
        EXPECT_TRUE(seen);
    }
};

// The frame's middle is the target's (to the pixel the halves allow).
void ExpectCentredOn(const QRect& frame, const QRect& target, const std::string& what)
{
    EXPECT_LE(std::abs(frame.center().x() - target.center().x()), 1) << what;
    EXPECT_LE(std::abs(frame.center().y() - target.center().y()), 1) << what;
}

TEST_F(MainWindowDialogPlacement, AboutRenameAndSettingsComeUpInTheMiddleOfTheScreenEveryTime)
{
    TMainForm& main = MakeOffCentre();
    const QRect screen = Screen(&main);
    for (int showing = 1; showing <= 2; ++showing) {
        const std::string nth = " showing " + std::to_string(showing);
        WithModal([&] { main.Execute(actHelpAbout); },
                  [&](QWidget* box) {
                      ExpectCentredOn(FrameOf(box), screen, "About" + nth);
                      box->move(screen.topLeft());  // the user moves it away
                      box->close();
                  });

        main.Execute(actEditSettings);
        TSettingsForm* settings = SettingsForm();
        ASSERT_NE(settings, nullptr);
        ASSERT_TRUE(settings->isVisible());
        ExpectCentredOn(FrameOf(settings), screen, "Settings" + nth);
        settings->move(screen.topLeft());
        settings->CloseBtn->click();
        ASSERT_FALSE(settings->isVisible());
    }

    main.FileNew();
    TViewControlForm* control = main.ControlWindow();
    control->show();
    control->UpdateForActiveWindow();
    ASSERT_GT(control->TracesListBox->count(), 0);
    control->TracesListBox->clearSelection();
    control->TracesListBox->item(0)->setSelected(true);  // the trace to rename
    for (int showing = 1; showing <= 2; ++showing)
        WithModal([&] { control->RenameTraceActionExecute(); },
                  [&](QWidget* rename) {
                      EXPECT_EQ(rename->windowTitle(), "Rename");
                      ExpectCentredOn(FrameOf(rename), screen, "Rename showing " + std::to_string(showing));
                      rename->move(screen.topLeft());
                      rename->close();
                  });
}

TEST_F(MainWindowDialogPlacement, TheSettingsListEditorComesUpInTheMiddleOfTheMainWindow)
{
    TMainForm& main = MakeOffCentre();
    main.Execute(actEditSettings);
    TSettingsForm* settings = SettingsForm();
    ASSERT_NE(settings, nullptr);
    WithModal([&] { settings->StartupEditBtn->click(); },
              [&](QWidget* editor) {
                  EXPECT_EQ(editor->windowTitle(), "Settings List");
                  ExpectCentredOn(FrameOf(editor), FrameOf(&main), "the settings-list editor");
                  editor->close();
              });
    settings->CloseBtn->click();
}

TEST_F(MainWindowDialogPlacement, TheStartUpChoiceOfSettingsComesOverTheShownMainWindow)
{
    // A settings list that asks for the choice, and a main window placed
    // away from the middle of the screen.
    QRect mainPlace;
    {
        Make(false);
        const QRect area = Screen(form.get());
        mainPlace = QRect(area.left() + 20, area.top() + 60, 480, 340);
        g_SettingsList = {"Bench", File("bench.oss")};
        g_ShowSettingsAtStartup = true;
        ASSERT_TRUE(LoadSaveSettingsList(true, g_SettingsListFileName));
        CXMLNode root("OST_preferences");
        CXMLNode* placed = root.AddChild("Windows")->AddChild("Main");
        placed->SetAttr("State", 0);
        placed->SetAttr("Left", mainPlace.left());
        placed->SetAttr("Top", mainPlace.top());
        placed->SetAttr("Width", mainPlace.width());
        placed->SetAttr("Height", mainPlace.height());
        ASSERT_TRUE(root.SaveToFile(g_PrefsFileName));
        form.reset();
        g_SettingsList.clear();
        g_ShowSettingsAtStartup = false;
    }
    bool mainShown = false;
    WithModal([&] { Make(); },
              [&](QWidget* choice) {
                  EXPECT_EQ(choice->windowTitle(), "Select Settings");
                  mainShown = form->windowHandle() && form->windowHandle()->isVisible();
                  EXPECT_EQ(form->geometry(), mainPlace);
                  ExpectCentredOn(FrameOf(choice), FrameOf(form.get()), "Select Settings");
                  SelectSettingsFormInstance()->CancelBtn->click();
              });
    EXPECT_TRUE(mainShown) << "the choice came up before the main window was on the screen";
    EXPECT_TRUE(form->StartedUp());
}

TEST_F(MainWindowDialogPlacement, AWarningWithoutCaptionIsAsWideAsTheProgramsNameInItsTitleBar)
{
    // The real boxes, not the recorder.
    QtMessages boxes;
    SetMessages(&boxes);
    TMainForm& main = Make();
    main.FileNew();
    main.Execute(actAddSmith);
    TViewControlForm* control = main.ControlWindow();
    control->show();
    control->UpdateForActiveWindow();
    control->SmithScaleEdit->setText("0");

    // The window system shows the program's name for an empty caption, in
    // a bold title font, beside an icon and up to three buttons as high as
    // the title bar.
    QFont titleFont = QApplication::font();
    titleFont.setBold(true);
    const int titleBar = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
    const int needed =
        QFontMetrics(titleFont).horizontalAdvance(QGuiApplication::applicationDisplayName()) + 4 * titleBar;
    WithModal([&] { QTest::keyClick(control->SmithScaleEdit, Qt::Key_Return); },
              [&](QWidget* w) {
                  auto* box = qobject_cast<QMessageBox*>(w);
                  ASSERT_NE(box, nullptr);
                  EXPECT_EQ(box->windowTitle(), "");
                  EXPECT_EQ(box->text(), "Scale <= 0");
                  EXPECT_GE(box->width(), needed);
                  box->button(QMessageBox::Ok)->click();
              });
    SetMessages(&messages);
}

} // namespace
