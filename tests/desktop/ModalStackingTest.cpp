// The control and monitor windows stay on top of everything but the
// program's own modal dialogs and message boxes: under a real window
// manager a dialog opens above them, its buttons take the user's click
// where a tool window lay over them, and once it closes the tool windows are
// on top of the main window again, where they were.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>

#include "app/ControlWindow.h"
#include "app/MainWindowTestFixture.h"
#include "app/PreferencesDialog.h"
#include "app/SettingsDialog.h"
#include "common/SpinUntil.h"
#include "desktop/DesktopSession.h"
#include "desktop/X11Desk.h"
#include "platform/qt/QtSeams.h"
#include "views/Monitor.h"

namespace {

struct ModalCase {
    const char* name;
    // Opens the dialog through the main window (returning when it has
    // closed if it runs its own loop).
    std::function<void(TMainForm&)> open;
    // The button of the open dialog the user clicks to close it.
    std::function<QAbstractButton*(QWidget* modal)> button;
};
void PrintTo(const ModalCase& c, std::ostream* os) { *os << c.name; }

QAbstractButton* BoxOk(QWidget* modal)
{
    auto* box = qobject_cast<QMessageBox*>(modal);
    return box ? box->button(QMessageBox::Ok) : nullptr;
}

const ModalCase kCases[] = {
    {"SettingsDialog", [](TMainForm& m) { m.Execute(actEditSettings); },
     [](QWidget* modal) -> QAbstractButton* {
         auto* form = qobject_cast<TSettingsForm*>(modal);
         return form ? form->CloseBtn : nullptr;
     }},
    {"PreferencesDialog", [](TMainForm& m) { m.Execute(actEditPreferences); },
     [](QWidget* modal) -> QAbstractButton* {
         auto* form = qobject_cast<TPreferencesForm*>(modal);
         return form ? form->CancelBtn : nullptr;
     }},
    {"MessageBox", [](TMainForm& m) { m.OpenFile("/nonexistent/folder/file.ost"); }, BoxOk},
};

class DesktopModalStacking : public MainWindowFixture, public ::testing::WithParamInterface<ModalCase> {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DESKTOP();
        if (!CanClick())
            GTEST_SKIP() << "xdotool is not installed";
        MainWindowFixture::SetUp();
        // The program's own message boxes, not the recorder.
        SetMessages(&boxes);
    }
    void TearDown() override
    {
        if (!TheDesktop().Running() || !CanClick())
            return;
        SetMessages(nullptr);
        MainWindowFixture::TearDown();
    }

    // What happened while the dialog was open.
    struct Seen {
        bool opened = false;
        bool aboveTools = false;  // stacked above the control and monitor windows
        QPoint spot;              // the button's centre on the screen
        bool closedByClick = false;
    };

    // Opens the case's dialog; once it is up, `whileOpen` runs on it (and
    // must close it). Returns when the dialog has closed.
    void Open(const ModalCase& c, const std::function<void(QWidget*)>& whileOpen)
    {
        bool ran = false;
        QTimer timer;
        timer.setInterval(20);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || ran)
                return;
            ran = true;
            timer.stop();
            // Shown where the window manager put it, and Qt knows where.
            SpinUntil(
                [&] {
                    return modal->windowHandle() && modal->windowHandle()->isExposed() && ShownWhereQtSeesIt(modal);
                },
                kDesktopWaitMs);
            whileOpen(modal);
            if (modal->isVisible())
                modal->close();
        });
        timer.start();
        c.open(*form);
        SpinUntil([&] { return ran && !QApplication::activeModalWidget(); }, kDesktopWaitMs);
    }

    QtMessages boxes;
};

TEST_P(DesktopModalStacking, ADialogOpensAboveTheToolWindowsWhichComeBackOnTopWhereTheyWereWhenItCloses)
{
    const ModalCase& c = GetParam();
    TMainForm& main = Make();
    main.setGeometry(200, 150, 1000, 700);
    TViewControlForm* control = main.ControlWindow();
    TMonitorForm* monitor = main.Monitor();
    control->show();
    monitor->show();
    ASSERT_TRUE(SpinUntil([&] { return StackedAbove(control, &main) && StackedAbove(monitor, &main); },
                          kDesktopWaitMs));

    // Where the dialog and its button come up.
    QPoint spot, centre;
    Open(c, [&](QWidget* modal) {
        QAbstractButton* button = c.button(modal);
        ASSERT_NE(button, nullptr);
        spot = button->mapToGlobal(button->rect().center());
        centre = modal->frameGeometry().center();
    });
    ASSERT_FALSE(spot.isNull());

    // The control window over the button, the monitor over the dialog's
    // middle. Their places are their client areas as the X server shows
    // them: Qt learns the frames' sizes late at times, and its frame
    // geometry changes then.
    control->move(spot - QPoint(control->width() / 2, control->height() / 2));
    monitor->move(centre - QPoint(monitor->width() / 2, monitor->height() / 2));
    ASSERT_TRUE(SpinUntil(
        [&] {
            return ShownWhereQtSeesIt(control) && ShownWhereQtSeesIt(monitor) && control->geometry().contains(spot) &&
                   monitor->geometry().contains(centre);
        },
        kDesktopWaitMs));
    const QRect controlPlace = control->geometry();
    const QRect monitorPlace = monitor->geometry();

    Seen seen;
    Open(c, [&](QWidget* modal) {
        seen.opened = true;
        seen.aboveTools = SpinUntil([&] { return StackedAbove(modal, control) && StackedAbove(modal, monitor); },
                                    kDesktopWaitMs);
        QAbstractButton* button = c.button(modal);
        ASSERT_NE(button, nullptr);
        seen.spot = button->mapToGlobal(button->rect().center());
        // The click lands on whatever is on top there.
        EXPECT_TRUE(SpinUntil([&] { return OnTopAt(modal, seen.spot); }, kDesktopWaitMs))
            << "the dialog is not on top at its button";
        ASSERT_TRUE(ClickAt(seen.spot));
        seen.closedByClick = SpinUntil([&] { return !modal->isVisible(); }, kDesktopWaitMs);
    });

    ASSERT_TRUE(seen.opened);
    EXPECT_TRUE(controlPlace.contains(seen.spot)) << "the control window did not cover the button";
    EXPECT_TRUE(seen.aboveTools) << "the dialog lay under a tool window";
    EXPECT_TRUE(seen.closedByClick) << "the click on the dialog's button did not reach it";

    // Afterwards: on top of the main window again, and where they were.
    EXPECT_TRUE(SpinUntil([&] { return StackedAbove(control, &main) && StackedAbove(monitor, &main); },
                          kDesktopWaitMs));
    EXPECT_TRUE(control->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(monitor->windowFlags() & Qt::WindowStaysOnTopHint);
    SpinUntil(
        [&] {
            return ShownWhereQtSeesIt(control) && ShownWhereQtSeesIt(monitor) && control->geometry() == controlPlace &&
                   monitor->geometry() == monitorPlace;
        },
        kDesktopWaitMs);
    EXPECT_EQ(control->geometry(), controlPlace);
    EXPECT_EQ(monitor->geometry(), monitorPlace);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, DesktopModalStacking, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
