// File > Open of a thousand plot windows under a real X server of 1600 x
// 1000 with a window manager, the address space capped at 8 GB: each
// document opens with all its windows, and the program's peak memory stays
// within 1 GB of what it was before. The Window menu, opened under its
// title, lies on the screen with all its items, the last of them "More
// Windows..." (the list of every window).
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <gtest/gtest.h>

#include <string>

#include "app/MainWindowTestFixture.h"
#include "app/ManyWindowsDocument.h"
#include "common/MemoryLimit.h"
#include "common/SpinUntil.h"
#include "desktop/DesktopSession.h"
#include "desktop/X11Desk.h"
#include "document/Doc.h"
#include "document/Wins.h"

namespace {

std::string Text(const QRect& r)
{
    return std::to_string(r.width()) + " x " + std::to_string(r.height()) + " at " + std::to_string(r.x()) + ", " +
           std::to_string(r.y());
}

class DesktopManyWindows : public MainWindowFixture {
protected:
    void SetUp() override
    {
        SKIP_WITHOUT_DESKTOP();
        if (!kAddressSpaceLimitWorks)
            GTEST_SKIP() << "memory is not counted as the program uses it under a sanitizer";
        MainWindowFixture::SetUp();
    }
};

TEST_F(DesktopManyWindows, EachDocumentOpensWithinAGigabyteAndItsWindowMenuFitsTheScreen)
{
    for (const SLargeWindowDocument& c : kLargeWindowDocuments) {
        SCOPED_TRACE(c.what);
        const std::string path = File(std::string(c.label) + ".ost");
        WriteAll(path, ManyWindows(c.kind, kMaxStoredWindows, c.width, c.height));
        const std::string found = RunInFreshProcess(c.label, [&](ChildChecks& check) {
            const QSize desk = QGuiApplication::primaryScreen()->size();
            check.Expect(desk == QSize(1600, 1000), "a desktop of 1600 x 1000");
            Make();
            form->showMaximized();
            // Maximised by the window manager before the peak is taken: its
            // client area, as the X server shows it, fills the desktop's width
            // down to the bottom (Qt's frame of it may lag).
            const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
            check.Expect(SpinUntil(
                             [&] {
                                 const QRect shown = form->geometry();
                                 return ShownWhereQtSeesIt(form.get()) && desktop.contains(shown) &&
                                        shown.width() == desktop.width() && shown.bottom() == desktop.bottom();
                             },
                             kDesktopWaitMs),
                         "the main window is maximised: the X server shows it at " + Text(ServerGeometry(form.get())) +
                             ", Qt at " + Text(form->geometry()) + ", on a desktop of " + Text(desktop));
            check.Expect(ResetPeakResident(), "the peak can be measured");
            const long before = StatusKb("VmHWM");
            check.Expect(CapAddressSpace(kLargeWindowsAddressSpace), "the address space is capped");

            form->chooseOpenFile = [&](QWidget*) { return path; };
            form->Execute(actFileOpen);
            for (int k = 0; k < 5; ++k)
                QApplication::processEvents();
            const long grown = StatusKb("VmHWM") - before;
            RaiseAddressSpaceLimit();

            const int windows = g_ActiveDoc ? g_ActiveDoc->wins->Count() : 0;
            check.Expect(windows == kMaxStoredWindows, "every window opened, not " + std::to_string(windows));
            check.Expect(messages.Count() == 0, "no box: " + (messages.Count() ? messages.Last().text : ""));
            check.Expect(grown <= kAllowedPeakGrowthKb, "the peak grew by " + std::to_string(grown / 1024) + " MB");

            QMenu* menu = nullptr;
            for (QAction* a : form->menuBar()->actions())
                if (a->text() == "&Window")
                    menu = a->menu();
            check.Expect(menu != nullptr, "a Window menu");
            if (!menu)
                return;
            const QRect title = form->menuBar()->actionGeometry(menu->menuAction());
            menu->popup(form->menuBar()->mapToGlobal(title.bottomLeft()));
            check.Expect(SpinUntil([menu] { return menu->isVisible(); }), "the menu shows");
            const QRect screen = QGuiApplication::primaryScreen()->geometry();
            const QRect place = menu->geometry();
            check.Expect(screen.contains(place), "the menu lies on the screen, not at " + std::to_string(place.x()) +
                                                     "," + std::to_string(place.y()) + " " +
                                                     std::to_string(place.width()) + " x " +
                                                     std::to_string(place.height()));
            int outside = 0;
            std::string first;
            for (QAction* item : menu->actions())
                if (!menu->rect().contains(menu->actionGeometry(item)) && outside++ == 0)
                    first = item->text().toStdString();
            check.Expect(outside == 0, "every item lies in the menu, not " + std::to_string(outside) +
                                           " of them from \"" + first + "\" on");
            check.Expect(!menu->actions().isEmpty() && menu->actions().back()->text() == "More &Windows...",
                         "the last item opens the list of the windows");
            menu->hide();
        });
        EXPECT_EQ(found, "");
    }
}

} // namespace
