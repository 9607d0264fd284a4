// While a modal dialog or message box of the program is open, the control
// and monitor windows do not ask the window system to stay on top (so they
// cannot cover it); once the last one has closed they ask again, where they
// were. (The stacking itself, under a window manager, is in the desktop
// tests.)
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <functional>
#include <ostream>
#include <string>

#include "MainWindowTestFixture.h"
#include "app/ControlWindow.h"
#include "app/PreferencesDialog.h"
#include "app/SettingsDialog.h"
#include "foundation/Messages.h"
#include "platform/qt/QtSeams.h"
#include "views/Monitor.h"

namespace {

bool AsksToStayOnTop(QWidget* w)
{
    return (w->windowFlags() & Qt::WindowStaysOnTopHint) && w->windowHandle() &&
           (w->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
}

// Runs `whileOpen` on the next modal window once it is shown, then closes
// it (the command that opened it may be running its own loop).
void WhenModal(const std::function<void(QWidget*)>& whileOpen)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, whileOpen, tries = 0]() mutable {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal && ++tries < 500)
            return;
        timer->stop();
        timer->deleteLater();
        if (!modal)
            return;
        whileOpen(modal);
        modal->close();
    });
    timer->start();
}

struct ModalCase {
    const char* name;
    std::function<void(TMainForm&)> open; // returns when the dialog has closed, or shows it
};
void PrintTo(const ModalCase& c, std::ostream* os) { *os << c.name; }

class ModalStacking : public MainWindowFixture, public ::testing::WithParamInterface<ModalCase> {
protected:
    void SetUp() override
    {
        MainWindowFixture::SetUp();
        SetMessages(&boxes);
    }
    void TearDown() override
    {
        SetMessages(nullptr);
        MainWindowFixture::TearDown();
    }

    // The main window with both tool windows shown.
    TMainForm& Start()
    {
        TMainForm& main = Make();
        control = main.ControlWindow();
        monitor = main.Monitor();
        control->show();
        monitor->show();
        QApplication::processEvents();
        return main;
    }

    void ExpectOnTop(bool onTop, const char* when)
    {
        EXPECT_EQ(AsksToStayOnTop(control), onTop) << "control window, " << when;
        EXPECT_EQ(AsksToStayOnTop(monitor), onTop) << "monitor, " << when;
    }

    QtMessages boxes;
    TViewControlForm* control = nullptr;
    TMonitorForm* monitor = nullptr;
};

TEST_P(ModalStacking, ToolWindowsGiveUpStayingOnTopWhileADialogIsOpenAndKeepTheirPlaces)
{
    TMainForm& main = Start();
    ExpectOnTop(true, "before");
    const QRect controlPlace = control->geometry();
    const QRect monitorPlace = monitor->geometry();
    bool seen = false;
    WhenModal([&](QWidget* modal) {
        seen = true;
        EXPECT_TRUE(modal->isVisible());
        ExpectOnTop(false, "while the dialog is open");
        EXPECT_TRUE(control->isVisible());
        EXPECT_TRUE(monitor->isVisible());
        EXPECT_EQ(control->geometry(), controlPlace);
        EXPECT_EQ(monitor->geometry(), monitorPlace);
    });
    GetParam().open(main);
    QElapsedTimer t;
    t.start();
    while (QApplication::activeModalWidget() || (!seen && t.elapsed() < 5000))
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(seen);
    ExpectOnTop(true, "after the dialog closed");
    EXPECT_TRUE(control->isVisible());
    EXPECT_TRUE(monitor->isVisible());
    EXPECT_EQ(control->geometry(), controlPlace);
    EXPECT_EQ(monitor->geometry(), monitorPlace);
}

INSTANTIATE_TEST_SUITE_P(
    Dialogs, ModalStacking,
    ::testing::Values(ModalCase{"SettingsDialog", [](TMainForm& m) { m.Execute(actEditSettings); }},
                      ModalCase{"PreferencesDialog", [](TMainForm& m) { m.Execute(actEditPreferences); }},
                      ModalCase{"MessageBox", [](TMainForm& m) { m.OpenFile("/nonexistent/folder/file.ost"); }},
                      ModalCase{"QuestionFromTheControlWindow",
                                [](TMainForm& m) {
                                    m.FileNew();
                                    m.ControlWindow()->DeleteTracesActionExecute();
                                }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModalStacking, ABoxOverADialogKeepsThemDownUntilTheLastOneCloses)
{
    TMainForm& main = Start();
    main.Execute(actEditSettings);
    TSettingsForm* dialog = SettingsForm();
    ASSERT_TRUE(dialog && dialog->isVisible());
    ExpectOnTop(false, "with the settings dialog open");

    bool seen = false;
    WhenModal([&](QWidget* box) {
        seen = qobject_cast<QMessageBox*>(box) != nullptr;
        ExpectOnTop(false, "with a box over the dialog");
    });
    ShowWarning("Settings", "A box over the dialog");
    EXPECT_TRUE(seen);
    ASSERT_TRUE(dialog->isVisible());
    ExpectOnTop(false, "after the box, with the dialog still open");

    dialog->CloseBtn->click();
    ExpectOnTop(true, "after both closed");
}

} // namespace
