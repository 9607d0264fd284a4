// The menus' keyboard access letters (given where a caption has none,
// unique within each menu) and the program's icon on every window.
#include <QApplication>
#include <QImage>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>

#include <map>
#include <string>
#include <vector>

#include "MainWindowTestFixture.h"
#include "app/Dialogs.h"
#include "app/MenuAccessKeys.h"
#include "app/ProgramIcon.h"
#include "app/PropertiesDialog.h"
#include "app/SettingsDialog.h"
#include "document/Doc.h"
#include "document/Settings.h"

namespace {

// Access markers in a caption: a '&' not part of "&&".
int AccessMarkers(const QString& caption)
{
    // Counts each '&' that starts an access marker and skips the character after it, so "&&"
    // counts as nothing. A trailing lone '&' is never counted because of k + 1 < size. For example
    // "R&&D" gives 0, "&R&&D" gives 1, and "&&&x" gives 1 (the first pair is literal, then "&x").
    int n = 0;
    for (qsizetype k = 0; k + 1 < caption.size(); ++k) {
        if (caption[k] != u'&')
            continue;
        if (caption[k + 1] != u'&')
            ++n;
        ++k;
    }
    return n;
}

// The caption without its access marker.
QString WithoutMarker(QString caption)
{
    // Drops only the first single '&' and leaves "&&" pairs doubled. For example "/d&ata/run2.ost"
    // becomes "/data/run2.ost", while a path holding " && " keeps both ampersands.
    for (qsizetype k = 0; k + 1 < caption.size(); ++k) {
        if (caption[k] != u'&')
            continue;
        if (caption[k + 1] != u'&') {
            caption.remove(k, 1);
            // One marker at most is removed, matching the rule of one access letter per caption.
            break;
        }
        ++k;
    }
    return caption;
}

TEST(MenuAccessKeys, CaptionsWithoutALetterGetTheFirstFreeOne)
{
    struct Case {
        const char* what;
        QStringList captions;
        QStringList want;
    };
    // Each case pairs the captions of one menu with the captions expected back; the order of
    // captions decides which caption claims a free letter first.
    const std::vector<Case> cases = {
        {"letters carried are kept and reserved for the whole menu",
         {"Control", "Monitor", "Navigation Bar", "Image", "Tile &Horizontally", "&Cascade"},
         {"C&ontrol", "&Monitor", "&Navigation Bar", "&Image", "Tile &Horizontally", "&Cascade"}},
        {"later letters move on past the used ones",
         {"&Save", "Save &As...", "Save As AutoSave...", "Properties", "Close"},
         {"&Save", "Save &As...", "Sa&ve As AutoSave...", "&Properties", "&Close"}},
        {"a letter an earlier caption holds is given anew", {"&Copy", "&Cut"}, {"&Copy", "C&ut"}},
        {"digits count; separators are left alone", {"1", "", "2"}, {"&1", "", "&2"}},
        {"a plain ampersand is not a letter", {"R&&D", "&&"}, {"&R&&D", "&&"}},
        {"no free letter: the caption stays", {"A", "a"}, {"&A", "a"}},
        {"only letters and digits of the plain alphabet", {"Über 50 Ω"}, {"Ü&ber 50 Ω"}},
        {"paths of recent files", {"/data/run1.ost", "/data/run2.ost"}, {"/&data/run1.ost", "/d&ata/run2.ost"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList got = WithAccessKeys(c.captions);
        EXPECT_EQ(got, c.want);
        // Captions that already carry a letter keep it, so a second pass must return them
        // unchanged.
        EXPECT_EQ(WithAccessKeys(got), got);  // giving letters twice changes nothing
    }
    // AccessKeyOf reports the marked letter in upper case ('v' gives 'V') and a null QChar when
    // the caption has only literal ampersands.
    EXPECT_EQ(AccessKeyOf("Tile &vertically"), QChar(u'V'));
    EXPECT_EQ(AccessKeyOf("R&&D"), QChar());
}

class MainWindowMenus : public MainWindowFixture {};

TEST_F(MainWindowMenus, EveryItemOfEveryMenuHasOneAccessLetterUniqueInItsMenu)
{
    // The second recent file has an '&' in its path, so its menu caption must escape it as "&&"
    // and still get its own letter.
    g_MRUList = {File("first.ost"), File("second & third.ost")};
    TMainForm& main = Make();
    main.UpdateMRUMenu();
    for (int k = 0; k < 11; ++k)  // a window list longer than its numbered part
        main.FileNew();
    main.Execute(actAddSmith);

    int menus = 0;
    // Every menu owned by the main window is checked, including drop-downs and submenus, not only
    // those on the menu bar.
    for (QMenu* menu : main.findChildren<QMenu*>()) {
        // Opening it fills it (recent files, window list) as for the user.
        menu->popup(QPoint(0, 0));
        // Hidden again at once so the next menu can be popped up; its actions stay filled.
        menu->hide();
        ++menus;
        std::map<QChar, QString> keys;
        for (QAction* item : menu->actions()) {
            // Separators and hidden items have no visible entry, so they need no letter.
            if (item->isSeparator() || !item->isVisible())
                continue;
            const QString text = item->text();
            SCOPED_TRACE(menu->title().toStdString() + " / " + text.toStdString());
            EXPECT_EQ(AccessMarkers(text), 1);
            const QChar key = AccessKeyOf(text);
            EXPECT_FALSE(key.isNull());
            EXPECT_FALSE(keys.count(key)) << "the letter of " << keys[key].toStdString();
            keys[key] = text;
        }
    }
    EXPECT_GE(menus, 6);  // File, Edit, Window, Image, Help, the image drop-down, line widths, ...
    // The menu bar titles share one row, so each must carry exactly one marker too.
    for (QAction* title : main.menuBar()->actions())
        EXPECT_EQ(AccessMarkers(title->text()), 1) << title->text().toStdString();

    // The recent files keep their paths around the letter.
    EXPECT_EQ(WithoutMarker(main.MRUItem(1)->text()), QString::fromStdString(File("second && third.ost")));
}

TEST_F(MainWindowMenus, EveryWindowShowsTheProgramIcon)
{
    const QIcon icon = ProgramIcon();
    ASSERT_FALSE(icon.isNull());
    const QImage picture = icon.pixmap(32, 32).toImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_NE(picture.pixelColor(16, 16).alpha(), 0);
    // An equal cache key on a second call shows ProgramIcon hands out the same icon data each
    // time.
    EXPECT_EQ(ProgramIcon().cacheKey(), icon.cacheKey());

    TMainForm& main = Make();
    CDoc* doc = main.FileNew();
    // The dialogs are opened once so they exist as top-level widgets; closing only hides them, so
    // the loop below still sees them.
    ShowSettingsDialog(&main);
    SettingsForm()->close();
    ShowPropertiesDialog(&main, doc);
    PropertiesFormInstance()->close();
    EXPECT_EQ(QApplication::windowIcon().cacheKey(), icon.cacheKey());
    int windows = 0;
    // QApplication::topLevelWidgets includes hidden windows, so each created window is checked
    // whether shown or not.
    for (QWidget* w : QApplication::topLevelWidgets()) {
        SCOPED_TRACE(w->metaObject()->className() + std::string(" ") + w->windowTitle().toStdString());
        EXPECT_EQ(w->windowIcon().cacheKey(), icon.cacheKey());
        ++windows;
    }
    EXPECT_GE(windows, 5);  // main, control, monitor, settings, properties, ...
}

} // namespace
