/*
 * Builds the main window's command set and the places it appears. CreateActions makes one QAction
 * per EAction, with captions and hints from TextOf and checkability from IsCheckable, and sends
 * every trigger through Execute. CreateMenus and CreateToolBar then place those same action
 * objects, so a command shares one enabled and checked state wherever it shows. The File menu
 * holds a fixed row of recent-file items that read g_MRUList when clicked, and the Window menu
 * rebuilds its list of MDI windows each time it opens. CreateActions must run before the other
 * two, because they look the actions up through Action().
 */
#include "app/MainWindow.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <vector>

#include "app/MainWindowInternal.h"
#include "app/WindowFactory.h"
#include "app/WindowListDialog.h"
#include "document/Settings.h"

namespace {

using mainwin::MakeIcon;

// An action's texts: the caption keeps its '&' access-key marker, the hint becomes the tool tip,
// and the long hint becomes the status tip.
struct SActionText {
    const char* caption;
    const char* hint;      // short hint: the tool tip
    const char* longHint;  // the status tip; may be null
};

// Any action without a case here gets an empty caption and hint and no long hint, so its menu
// entry, tool tip and status tip are all blank.
SActionText TextOf(EAction a)
{
    switch (a) {
    case actFileNew: return {"&New", "New", "Create a new file"};
    case actFileOpen: return {"&Open", "Open", "Open a file"};
    case actFileSave: return {"&Save", "Save", "Save current file"};
    case actFileSaveAs: return {"Save &As...", "Save As", "Save current file with different name"};
    case actFileAutoSave: return {"Save As AutoSave...", "AutoSave", nullptr};
    case actFileProperties: return {"Properties", "Document properties", nullptr};
    case actFileClose: return {"Close", "Close document", nullptr};
    case actFileExit: return {"E&xit", "Exit", "Exit application"};
    case actEditSettings: return {"Settings...", "Settings", nullptr};
    case actEditPreferences: return {"Preferences...", "Preferences", nullptr};
    case actImageCopy: return {"Copy to clipboard", "Copy image to clipboard", nullptr};
    case actSaveAsBmp: return {"Save As BMP", "Save As BMP", nullptr};
    case actSaveAsJpg: return {"Save As JPG", "Save As JPG", nullptr};
    case actSaveAsPng: return {"Save As PNG", "Save As PNG", nullptr};
    case actAddRun: return {"New Run window", "Add Run window", nullptr};
    case actAddSmith: return {"New Smith chart", "Add Smith chart", nullptr};
    case actAddData: return {"New Data window", "Add Table", nullptr};
    case actControlWindow: return {"Control", "Show Control Window", nullptr};
    case actMonitor: return {"Monitor", "Monitor", nullptr};
    case actNavigationBar: return {"Navigation Bar", "Show Navigation Bar", nullptr};
    case actWindowCascade: return {"&Cascade", "Cascade", nullptr};
    case actWindowTileHorizontal: return {"Tile &Horizontally", "Tile Horizontally", nullptr};
    case actWindowTileVertical: return {"Tile &Vertically", "Tile Vertically", nullptr};
    case actHelpAbout: return {"&About...", "About", nullptr};
    case actConnect: return {"Connect", "Connect", nullptr};
    case actRun: return {"Run", "Run", nullptr};
    case actStop: return {"Stop", "Stop", nullptr};
    case actZoomMode: return {"Zoom", "Zoom", nullptr};
    case actScrollMode: return {"Scroll", "Scroll", nullptr};
    case actScopeMode: return {"Scope", "Scope", nullptr};
    case actContMode: return {"Continuous", "Continuous", nullptr};
    case actCursMove: return {"Selection", "Selection", nullptr};
    case actCursHand: return {"Scrolling", "Scrolling", nullptr};
    case actCursor: return {"Show cursor", "Show cursor", nullptr};
    case actSelectedData: return {"Selected data", "Selected data", nullptr};
    case actDimmedData: return {"Selected and dimmed data", "Selected and dimmed data", nullptr};
    case actAllData: return {"All data", "All data", nullptr};
    case actShowLine: return {"Show line", "Show line", nullptr};
    case actShowDataPoints: return {"Show data points", "Show data points", nullptr};
    case actVertSelected: return {"Scale selected traces", "Scale selected traces", nullptr};
    case actVertAll: return {"Scale all traces", "Scale all traces", nullptr};
    case actHorZoomIn: return {"Zoom in", "Zoom in", nullptr};
    case actHorZoomOut: return {"Zoom out", "Zoom out", nullptr};
    case actHorFitScreen: return {"Fit the screen", "Fit the screen", nullptr};
    case actVertZoomIn: return {"Zoom in", "Zoom in", nullptr};
    case actVertZoomOut: return {"Zoom out", "Zoom out", nullptr};
    case actVertFitScreen: return {"Fit the screen", "Fit the screen", nullptr};
    case actFitScreen: return {"Fit the screen", "Fit the screen", nullptr};
    case actVertHome: return {"Reset vertical scales", "Reset vertical scales", nullptr};
    case actSmithZoomIn: return {"Zoom in", "Zoom in", nullptr};
    case actSmithZoomOut: return {"Zoom out", "Zoom out", nullptr};
    case actSmithReset: return {"Reset", "Reset", nullptr};
    default: return {"", "", nullptr};
    }
}

// Only the actions listed here carry a checked state; UpdateActions sets the checked flag on
// checkable actions alone.
bool IsCheckable(EAction a)
{
    switch (a) {
    case actControlWindow:
    case actMonitor:
    case actNavigationBar:
    case actConnect:
    case actZoomMode:
    case actScrollMode:
    case actScopeMode:
    case actContMode:
    case actCursMove:
    case actCursHand:
    case actCursor:
    case actSelectedData:
    case actDimmedData:
    case actAllData:
    case actShowLine:
    case actShowDataPoints:
    case actVertSelected:
    case actVertAll:
        return true;
    default:
        return false;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Actions, menus, tool bar
// ---------------------------------------------------------------------------

void TMainForm::CreateActions()
{
    // k runs through every EAction value from 0 to kActionCount - 1, so actions_[k] is indexed the
    // same way Action() reads it.
    for (int k = 0; k < kActionCount; ++k) {
        const auto a = static_cast<EAction>(k);
        const SActionText t = TextOf(a);
        auto* action = new QAction(QString::fromUtf8(t.caption), this);
        action->setToolTip(QString::fromUtf8(t.hint));
        // Without a long hint, the short hint serves as the status tip as well.
        action->setStatusTip(QString::fromUtf8(t.longHint ? t.longHint : t.hint));
        action->setCheckable(IsCheckable(a));
        action->setIcon(MakeIcon(a));
        // The icons are shown on the tool bar only, not beside the menu captions.
        action->setIconVisibleInMenu(false);
        // Every trigger goes through Execute, which reports exceptions and recomputes the action
        // states; the action value is captured by copy for each lambda.
        connect(action, &QAction::triggered, this, [this, a] { Execute(a); });
        actions_[static_cast<std::size_t>(k)] = action;
    }
    // Only New, Open and Save get shortcuts. RunCommand checks again that the action is enabled,
    // so a shortcut cannot run a disabled command.
    Action(actFileNew)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
    Action(actFileOpen)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    Action(actFileSave)->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
}

void TMainForm::CreateMenus()
{
    QMenu* file = menuBar()->addMenu("&File");
    file->addAction(Action(actFileNew));
    file->addAction(Action(actFileOpen));
    file->addAction(Action(actFileSave));
    file->addAction(Action(actFileSaveAs));
    file->addAction(Action(actFileAutoSave));
    file->addSeparator();
    file->addAction(Action(actFileProperties));
    file->addSeparator();
    file->addAction(Action(actFileClose));
    mruSeparator_ = file->addSeparator();
    // kMaxRecentFiles items are made hidden, once. Item k stands for position k in g_MRUList and
    // has no path of its own.
    for (int k = 0; k < kMaxRecentFiles; ++k) {
        auto* item = new QAction(this);
        item->setVisible(false);
        connect(item, &QAction::triggered, this, [this, k] {
            // Failures are reported under the Open command's name, since clicking a recent file is
            // an open.
            Guard(actFileOpen, [this, k] {
                // The entry is looked up at the click, and copied: opening
                // the file re-orders the list it comes from.
                if (k < static_cast<int>(g_MRUList.size())) {
                    // An index past the end of a list that has shrunk does nothing.
                    const std::string path = g_MRUList[static_cast<std::size_t>(k)];
                    OpenFile(path);
                }
            });
            // A second Guard, so the states are recomputed even after a failed open, and a failure
            // in that update is reported on its own instead of reaching the event loop.
            Guard(actFileOpen, [this] { UpdateActions(); });
        });
        file->addAction(item);
        mruItems_[static_cast<std::size_t>(k)] = item;
    }
    // The list can be replaced behind the menu's back (a settings file
    // read): the menu shows it as it is now.
    connect(file, &QMenu::aboutToShow, this, [this] { UpdateMRUMenu(); });
    file->addSeparator();
    file->addAction(Action(actFileExit));

    QMenu* edit = menuBar()->addMenu("&Edit");
    edit->addAction(Action(actEditSettings));
    edit->addSeparator();
    edit->addAction(Action(actEditPreferences));

    windowMenu_ = menuBar()->addMenu("&Window");
    windowMenu_->addAction(Action(actControlWindow));
    windowMenu_->addAction(Action(actMonitor));
    windowMenu_->addAction(Action(actNavigationBar));
    windowMenu_->addSeparator();
    // The Image submenu holds the same four export actions as the tool bar's copy-button popup.
    QMenu* image = windowMenu_->addMenu("Image");
    for (EAction a : {actImageCopy, actSaveAsBmp, actSaveAsJpg, actSaveAsPng})
        image->addAction(Action(a));
    windowMenu_->addSeparator();
    windowMenu_->addAction(Action(actWindowTileHorizontal));
    windowMenu_->addAction(Action(actWindowTileVertical));
    windowMenu_->addAction(Action(actWindowCascade));
    // This separator marks where FillWindowMenu's items begin; everything after it is rebuilt on
    // each showing.
    windowListSeparator_ = windowMenu_->addSeparator();
    // Connected before the loop below, so on each showing the window list is rebuilt first and the
    // states are recomputed after it.
    connect(windowMenu_, &QMenu::aboutToShow, this, [this] { FillWindowMenu(); });

    QMenu* help = menuBar()->addMenu("&Help");
    help->addAction(Action(actHelpAbout));

    // Each menu, the Image submenu included, recomputes every action's state when it opens, so the
    // enabled and checked marks are current.
    for (QMenu* m : {file, edit, windowMenu_, image, help})
        connect(m, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
}

void TMainForm::CreateToolBar()
{
    toolBar_ = addToolBar("Tools");
    toolBar_->setObjectName("ToolBar");
    toolBar_->setIconSize(QSize(16, 16));
    toolBar_->setMovable(false);
    // Adds a group of actions to the tool bar in the order given; the groups are divided by
    // separators.
    auto add = [this](std::initializer_list<EAction> list) {
        for (EAction a : list)
            toolBar_->addAction(Action(a));
    };
    add({actFileNew, actFileOpen, actFileSave, actFileProperties});
    toolBar_->addSeparator();
    add({actControlWindow, actEditSettings});
    toolBar_->addSeparator();
    add({actConnect});
    toolBar_->addSeparator();
    add({actRun, actStop, actZoomMode, actScrollMode, actScopeMode, actContMode});
    toolBar_->addSeparator();
    add({actAddRun, actAddSmith, actAddData});
    toolBar_->addSeparator();
    add({actCursor});
    toolBar_->addSeparator();
    add({actSelectedData, actDimmedData, actAllData});
    toolBar_->addSeparator();
    add({actShowLine, actShowDataPoints});
    toolBar_->addSeparator();
    add({actCursMove, actCursHand});
    toolBar_->addSeparator();
    add({actVertAll, actVertSelected});
    toolBar_->addSeparator();
    add({actHorZoomIn, actHorZoomOut, actHorFitScreen, actVertZoomIn, actVertZoomOut, actVertFitScreen,
         actFitScreen, actVertHome, actSmithZoomIn, actSmithZoomOut, actSmithReset});
    toolBar_->addSeparator();
    add({actImageCopy});
    // The copy button also gets a drop-down: a click on the button copies, and its arrow opens all
    // four export targets. If the widget is not a QToolButton, no drop-down is added.
    if (auto* button = qobject_cast<QToolButton*>(toolBar_->widgetForAction(Action(actImageCopy)))) {
        auto* popup = new QMenu(button);
        for (EAction a : {actImageCopy, actSaveAsBmp, actSaveAsJpg, actSaveAsPng})
            popup->addAction(Action(a));
        connect(popup, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
        button->setMenu(popup);
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

void TMainForm::FillWindowMenu()
{
    // The MDI window list below the fixed items: the first windows by
    // number; past them one item opens the list of them all, so that the
    // menu stays within the screen however many windows there are.
    const QList<QAction*> items = windowMenu_->actions();
    // The items after the separator are the ones the last showing added.
    const qsizetype from = items.indexOf(windowListSeparator_);
    for (qsizetype k = from + 1; k < items.size(); ++k) {
        windowMenu_->removeAction(items[k]);
        // Deletion waits for the event loop, so no item is destroyed during the aboutToShow signal
        // that called this.
        items[k]->deleteLater();
    }
    const QList<QMdiSubWindow*> subs = mdiArea_->subWindowList();
    // With no document windows, the separator is hidden as well.
    windowListSeparator_->setVisible(!subs.isEmpty());
    // If the limit is 9 and there are 12 windows, items 1 to 9 are listed and then the More item
    // follows.
    const qsizetype listed = std::min<qsizetype>(subs.size(), kWindowMenuEntries);
    for (qsizetype k = 0; k < listed; ++k) {
        QMdiSubWindow* sub = subs[k];
        QString title = sub->windowTitle();
        // Ampersands in a title are doubled so they show as written. The "&" before the number
        // makes that number the item's access key.
        title.replace('&', "&&");
        auto* item = new QAction(QString("&%1 %2").arg(k + 1).arg(title), windowMenu_);
        item->setCheckable(true);
        // The check mark shows the active sub-window.
        item->setChecked(sub == mdiArea_->activeSubWindow());
        // The QPointer becomes null if the window is closed before the item is clicked, and the
        // lambda then does nothing.
        QPointer<QMdiSubWindow> target(sub);
        connect(item, &QAction::triggered, this, [this, target] {
            Guard("Window", [this, target] {
                if (target)
                    factory_->ShowSubWindow(target);
            });
        });
        windowMenu_->addAction(item);
    }
    if (subs.size() > listed) {
        // The More item appears only when some windows did not fit in the list.
        auto* more = new QAction(kMoreWindowsCaption, windowMenu_);
        connect(more, &QAction::triggered, this, [this] { Guard("Window", [this] { ChooseWindow(); }); });
        windowMenu_->addAction(more);
    }
}

// The windows are captured as QPointers before the modal dialog runs. The titles are in the same
// order, so a dialog row indexes targets directly, and the active window is preselected (-1 when
// none is active).
void TMainForm::ChooseWindow()
{
    const QList<QMdiSubWindow*> subs = mdiArea_->subWindowList();
    std::vector<QPointer<QMdiSubWindow>> targets(subs.begin(), subs.end());
    QStringList titles;
    titles.reserve(subs.size());
    for (QMdiSubWindow* sub : subs)
        titles << sub->windowTitle();
    TWindowListDialog dialog(this);
    dialog.Fill(titles, static_cast<int>(subs.indexOf(mdiArea_->activeSubWindow())));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The dialog's loop may have closed the window chosen meanwhile.
    const int row = dialog.ChosenRow();
    // The row is checked against the range and the pointer against null before the window is
    // shown.
    if (row >= 0 && row < static_cast<int>(targets.size()) && targets[static_cast<std::size_t>(row)])
        factory_->ShowSubWindow(targets[static_cast<std::size_t>(row)]);
}
