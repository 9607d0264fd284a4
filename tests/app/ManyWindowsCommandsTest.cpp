// The main window's commands with documents of a thousand windows, through
// the real main window (offscreen): the Window menu stays within the screen
// and numbers the first nine windows, its "More Windows..." lists them all
// in a dialog that brings up the one chosen (Cancel leaves every window as
// it is), documents of few windows keep the menu as it was, and File >
// Close, File > Exit and closing the main window let the windows go without
// bringing each of the others up in turn.
#include <QAction>
#include <QApplication>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "MainWindowTestFixture.h"
#include "ManyWindowsDocument.h"
#include "app/WindowFactory.h"
#include "app/WindowListDialog.h"
#include "common/SpinUntil.h"
#include "document/Doc.h"
#include "document/Settings.h"
#include "document/Wins.h"

namespace {

class ManyWindowsCommands : public MainWindowFixture {
protected:
    // File > Open of a document of `count` windows of one of the
    // thousand-window documents' kind and size; its events done.
    CDoc* Open(const SLargeWindowDocument& d, int count = kMaxStoredWindows)
    {
        const std::string path = File(std::string(d.label) + std::to_string(count) + ".ost");
        WriteAll(path, ManyWindows(d.kind, count, d.width, d.height));
        form->chooseOpenFile = [path](QWidget*) { return path; };
        form->Execute(actFileOpen);
        Settle();
        return g_ActiveDoc;
    }

    static void Settle()
    {
        for (int k = 0; k < 5; ++k)
            QApplication::processEvents();
    }

    QMenu* WindowMenu() const
    {
        for (QAction* a : form->menuBar()->actions())
            if (a->text() == "&Window")
                return a->menu();
        return nullptr;
    }

    // The Window menu opened under its title, as a click shows it (which
    // fills it); its window list: the items after its last separator.
    QList<QAction*> OpenWindowMenu()
    {
        QMenu* menu = WindowMenu();
        if (!menu)
            return {};
        QAction* title = menu->menuAction();
        menu->popup(form->menuBar()->mapToGlobal(form->menuBar()->actionGeometry(title).bottomLeft()));
        SpinUntil([menu] { return menu->isVisible(); }, 2000);
        QList<QAction*> list;
        for (QAction* item : menu->actions()) {
            if (item->isSeparator())
                list.clear();
            else if (item->isVisible())
                list << item;
        }
        return list;
    }

    // The Window menu's item of the k-th window: "&<k + 1> <its title>".
    static std::string Numbered(int k, const QMdiSubWindow* sub)
    {
        return QString("&%1 %2").arg(k + 1).arg(sub->windowTitle()).toStdString();
    }

    QMdiSubWindow* Sub(CDoc* doc, int k) const { return form->Factory()->SubWindowOf(doc->wins->Get(k)->form); }

    // What the window list dialog showed when it came up.
    struct SShown {
        bool modal = false;
        QStringList rows;
        int current = -1;
        QStringList selected;
    };

    // "More Windows..." of the Window menu, the dialog answered by `answer`
    // once it is up.
    SShown ChooseWindow(QAction* more, const std::function<void(TWindowListDialog&)>& answer)
    {
        SShown shown;
        auto* poll = new QTimer(form.get());
        poll->setInterval(5);
        QObject::connect(poll, &QTimer::timeout, poll, [&shown, &answer, poll] {
            auto* dialog = qobject_cast<TWindowListDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            poll->stop();
            poll->deleteLater();
            shown.modal = dialog->isModal();
            for (int r = 0; r < dialog->WindowList->count(); ++r)
                shown.rows << dialog->WindowList->item(r)->text();
            shown.current = dialog->WindowList->currentRow();
            for (QListWidgetItem* item : dialog->WindowList->selectedItems())
                shown.selected << item->text();
            answer(*dialog);
            // A dialog the answer did not close fails the test, not hangs it.
            QTimer::singleShot(3000, [open = QPointer<TWindowListDialog>(dialog)] {
                if (open && open->isVisible()) {
                    ADD_FAILURE() << "the window list stayed open";
                    open->reject();
                }
            });
        });
        poll->start();
        more->trigger();
        Settle();
        return shown;
    }

    static void Pick(TWindowListDialog& dialog, int row) { dialog.WindowList->setCurrentRow(row); }
};

// The thousand windows of each document: the menu fits the screen, names
// the first nine by number (the active one checked) and then "More
// Windows...", whose dialog lists every window and brings up the last one.
TEST_F(ManyWindowsCommands, TheWindowMenuStaysOnTheScreenAndReachesEveryWindow)
{
    Make();
    const QRect screen = form->screen()->geometry();
    for (const SLargeWindowDocument& d : kLargeWindowDocuments) {
        SCOPED_TRACE(d.what);
        CDoc* doc = Open(d);
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->wins->Count(), kMaxStoredWindows);
        QMdiArea* area = form->MdiArea();
        const QList<QMdiSubWindow*> subs = area->subWindowList();
        ASSERT_EQ(subs.size(), kMaxStoredWindows);

        const QList<QAction*> list = OpenWindowMenu();
        QMenu* menu = WindowMenu();
        const QSize wanted = menu->sizeHint();
        EXPECT_TRUE(screen.contains(menu->geometry()) && wanted.width() <= screen.width() &&
                    wanted.height() <= screen.height())
            << "a menu of " << wanted.width() << " x " << wanted.height() << " on a screen of " << screen.width()
            << " x " << screen.height();
        for (QAction* item : menu->actions())
            EXPECT_TRUE(menu->rect().contains(menu->actionGeometry(item))) << item->text().toStdString();
        ASSERT_EQ(list.size(), kWindowMenuEntries + 1);
        for (int k = 0; k < kWindowMenuEntries; ++k) {
            EXPECT_EQ(list[k]->text().toStdString(), Numbered(k, subs[k]));
            EXPECT_EQ(list[k]->isChecked(), subs[k] == area->activeSubWindow());
        }
        QAction* more = list.back();
        EXPECT_EQ(more->text().toStdString(), "More &Windows...");
        menu->hide();

        QMdiSubWindow* active = area->activeSubWindow();
        ASSERT_NE(active, nullptr);
        const SShown shown = ChooseWindow(more, [](TWindowListDialog& dialog) {
            Pick(dialog, dialog.WindowList->count() - 1);
            dialog.OkBtn->click();
        });
        EXPECT_TRUE(shown.modal);
        ASSERT_EQ(shown.rows.size(), kMaxStoredWindows);
        for (int k = 0; k < kMaxStoredWindows; k += 111)
            EXPECT_EQ(shown.rows[k].toStdString(), subs[k]->windowTitle().toStdString());
        EXPECT_EQ(shown.rows.back().toStdString(), subs.back()->windowTitle().toStdString());
        EXPECT_EQ(shown.current, subs.indexOf(active)) << "the active window is selected";
        EXPECT_EQ(shown.selected.join('|').toStdString(), active->windowTitle().toStdString());
        EXPECT_EQ(area->activeSubWindow(), subs.back());
        EXPECT_EQ(g_ActiveWin, doc->wins->Get(kMaxStoredWindows - 1));
        EXPECT_EQ(g_ActiveForm, doc->wins->Get(kMaxStoredWindows - 1)->form);
        EXPECT_EQ(messages.Count(), 0u);

        form->Execute(actFileClose);
        Settle();
        ASSERT_EQ(form->Documents().Count(), 0);
    }
}

// In the dialog, a double-click brings up the window clicked; Cancel leaves
// the active window where it was, whatever row was picked; the window list
// of the menu numbers the windows as they are after a window closed.
TEST_F(ManyWindowsCommands, TheWindowListTakesADoubleClickAndCancelChangesNothing)
{
    Make();
    CDoc* doc = Open(kLargeWindowDocuments[1]);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->wins->Count(), kMaxStoredWindows);
    QMdiArea* area = form->MdiArea();

    SShown shown = ChooseWindow(OpenWindowMenu().back(), [](TWindowListDialog& dialog) {
        QListWidgetItem* item = dialog.WindowList->item(500);
        dialog.WindowList->doItemsLayout();
        dialog.WindowList->scrollToItem(item);
        const QPoint at = dialog.WindowList->visualItemRect(item).center();
        // A double-click as the mouse gives it: a click, then the second
        // press (QTest's double-click sends that second press alone).
        QTest::mouseClick(dialog.WindowList->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(dialog.WindowList->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    });
    WindowMenu()->hide();
    ASSERT_EQ(shown.rows.size(), kMaxStoredWindows);
    EXPECT_EQ(area->activeSubWindow(), Sub(doc, 500));
    EXPECT_EQ(g_ActiveWin, doc->wins->Get(500));

    shown = ChooseWindow(OpenWindowMenu().back(), [](TWindowListDialog& dialog) {
        Pick(dialog, 3);
        dialog.CancelBtn->click();
    });
    WindowMenu()->hide();
    EXPECT_EQ(shown.current, 500);
    EXPECT_EQ(area->activeSubWindow(), Sub(doc, 500));
    EXPECT_EQ(g_ActiveWin, doc->wins->Get(500));

    // Esc is Cancel too.
    ChooseWindow(OpenWindowMenu().back(), [](TWindowListDialog& dialog) {
        Pick(dialog, 7);
        QTest::keyClick(dialog.WindowList, Qt::Key_Escape);
    });
    WindowMenu()->hide();
    EXPECT_EQ(area->activeSubWindow(), Sub(doc, 500));
    EXPECT_EQ(messages.Count(), 0u);
}

// Up to nine windows the Window menu lists them all by number, the active
// one checked, as it always did; a tenth makes the ninth the last numbered
// one, followed by "More Windows...".
TEST_F(ManyWindowsCommands, FewWindowsKeepTheWindowMenuAsItWas)
{
    Make();
    for (int count : {1, 2, 9, 10}) {
        SCOPED_TRACE(count);
        CDoc* doc = Open(kLargeWindowDocuments[1], count);
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->wins->Count(), count);
        const QList<QMdiSubWindow*> subs = form->MdiArea()->subWindowList();
        const QList<QAction*> list = OpenWindowMenu();
        WindowMenu()->hide();
        const int numbered = std::min(count, kWindowMenuEntries);
        ASSERT_EQ(list.size(), count > kWindowMenuEntries ? numbered + 1 : numbered);
        for (int k = 0; k < numbered; ++k) {
            EXPECT_EQ(list[k]->text().toStdString(), Numbered(k, subs[k]));
            EXPECT_TRUE(list[k]->isCheckable());
            EXPECT_EQ(list[k]->isChecked(), subs[k] == form->MdiArea()->activeSubWindow());
        }
        if (count > kWindowMenuEntries) {
            EXPECT_EQ(list.back()->text().toStdString(), "More &Windows...");
        }
        // An item brings its window up.
        list[0]->trigger();
        Settle();
        EXPECT_EQ(g_ActiveWin, doc->wins->Get(0));
        form->Execute(actFileClose);
        Settle();
    }
}

// File > Close, File > Exit and the main window's close with a thousand
// windows, one of them brought up from the Window menu: no window is
// activated while they go (closing the active one used to activate the next,
// and so on through all of them, each time walking the focus through every
// window left). Exit writes the same preferences as without the document,
// and a document with unsaved data still asks first.
TEST_F(ManyWindowsCommands, ClosingAThousandWindowsBringsNoneOfThemUp)
{
    // What Exit writes without any document.
    Make();
    form->Execute(actFileExit);
    form.reset();
    const std::string withoutDocuments = ReadAll(g_PrefsFileName);
    ASSERT_FALSE(withoutDocuments.empty());

    enum ECommand { kFileClose, kFileExit, kCloseMainWindow };
    for (ECommand command : {kFileClose, kFileExit, kCloseMainWindow}) {
        SCOPED_TRACE(command);
        std::remove(g_PrefsFileName.c_str());
        Make();
        CDoc* doc = Open(kLargeWindowDocuments[1]);
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->wins->Count(), kMaxStoredWindows);
        const QList<QAction*> list = OpenWindowMenu();
        WindowMenu()->hide();
        ASSERT_FALSE(list.isEmpty());
        list[0]->trigger();
        Settle();
        ASSERT_EQ(g_ActiveWin, doc->wins->Get(0));

        int activated = 0;
        QObject::connect(form->MdiArea(), &QMdiArea::subWindowActivated, form->MdiArea(),
                         [&activated](QMdiSubWindow* sub) { activated += sub != nullptr; });
        switch (command) {
        case kFileClose:
            form->Execute(actFileClose);
            Settle();
            EXPECT_EQ(form->Documents().Count(), 0);
            EXPECT_TRUE(form->MdiArea()->subWindowList().isEmpty());
            EXPECT_EQ(g_ActiveWin, nullptr);
            form.reset();
            break;
        case kFileExit:
            form->Execute(actFileExit);
            form.reset();
            EXPECT_EQ(ReadAll(g_PrefsFileName), withoutDocuments);
            break;
        case kCloseMainWindow:
            doc->modified = true;
            messages.Answer(false);
            EXPECT_FALSE(form->close());
            ASSERT_EQ(messages.Count(), 1u);
            EXPECT_EQ(messages.Last().kind, MessageKind::Question);
            EXPECT_EQ(doc->wins->Count(), kMaxStoredWindows);
            EXPECT_EQ(g_ActiveWin, doc->wins->Get(0));
            messages.Answer(true);
            EXPECT_TRUE(form->close());
            form.reset();
            EXPECT_EQ(ReadAll(g_PrefsFileName), withoutDocuments);
            break;
        }
        QApplication::sendPostedEvents(nullptr, 0);
        EXPECT_EQ(activated, 0);
        messages.entries.clear();
    }
}

} // namespace
