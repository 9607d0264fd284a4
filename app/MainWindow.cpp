/*
 * Builds the program's main window: a fixed-height navigation strip above an MDI area, a status
 * bar, the monitor and control windows, forms that are never shown, two timers, and the actions,
 * menus and tool bar. Much of the wiring is done by registering callbacks in global hooks such as
 * the window factory, the preference exchanges and the settings and colour-scheme hooks. The
 * destructor stops any run, deletes the documents and then clears those hooks again. A global
 * pointer, set first in the constructor, makes the window reachable through MainForm().
 */
#include "app/MainWindow.h"

#include <QFileDialog>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMenu>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "app/AppNotifyQt.h"
#include "app/ControlWindow.h"
#include "app/DebugForm.h"
#include "app/Dialogs.h"
#include "app/MainWindowInternal.h"
#include "app/NavBar.h"
#include "app/OpenOnk.h"
#include "app/ParseData.h"
#include "app/PreferencesDialog.h"
#include "app/MenuAccessKeys.h"
#include "app/PrefsFile.h"
#include "app/ProgramIcon.h"
#include "app/SettingsDialog.h"
#include "app/StatusBar.h"
#include "app/WindowFactory.h"
#include "document/ConfigPaths.h"
#include "document/Doc.h"
#include "document/RunControl.h"
#include "document/Traces.h"
#include "instrument/PvqBinding.h"
#include "instrument/RunThread.h"
#include "platform/qt/ModalStacking.h"
#include "platform/qt/QtSeams.h"
#include "views/Monitor.h"
#include "views/PlotUtils.h"
#include "views/SmithDraw.h"

namespace {

// Cleared in the destructor only while it still points at the window being destroyed.
TMainForm* g_mainForm = nullptr;

using mainwin::Q;
std::string B(const QString& s) { return BytesFromQString(s); }

// The first filter listed is the one the dialog starts with.
QString DefaultOpenFilter() { return QStringLiteral("OST files (*.ost);;All files (*.*)"); }

std::string DefaultChooseOpenFile(QWidget* parent)
{
    QFileDialog dialog(parent, "Open", QString(), DefaultOpenFilter());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("ost");
    // Cancel, or an accepted dialog with no file, gives an empty string.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::string();
    return B(dialog.selectedFiles().front());
}

std::string DefaultChooseSaveFile(QWidget* parent, const std::string& title, const std::string& folder,
                                  const std::string& name)
{
    QFileDialog dialog(parent, Q(title), Q(folder), DefaultOpenFilter());
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix("ost");
    // An empty folder or name leaves the dialog's own choice in place.
    if (!folder.empty())
        dialog.setDirectory(Q(folder));
    if (!name.empty())
        dialog.selectFile(Q(name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::string();
    return B(dialog.selectedFiles().front());
}

} // namespace

TMainForm* MainForm() { return g_mainForm; }

// ---------------------------------------------------------------------------
// Construction and destruction
// ---------------------------------------------------------------------------

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    // Set before anything else is built, so MainForm() already returns this window during the rest
    // of the construction.
    g_mainForm = this;
    setWindowTitle("Ostrane");
    resize(1024, 700);

    SetConfigFileNames();
    // screen() can be null before the window is shown, hence the primary screen as the fallback.
    // Right and bottom are left+width and top+height; e.g. an available area at (0,0) of 1920×1040
    // gives {0, 0, 1920, 1040}.
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect r = s->availableGeometry();
        g_MonitorBounds = TRect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
    }
    SetPlotClipLimitsFromScreens();
    InitSmithGridTable();

    // Navigation panel above the MDI area.
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    navPanel_ = new QWidget(central);
    navPanel_->setObjectName("NavigationPanel");
    navPanel_->setAutoFillBackground(true);
    QPalette white = navPanel_->palette();
    white.setColor(QPalette::Window, Qt::white);
    navPanel_->setPalette(white);
    // The strip keeps 25 pixels whatever the window's height; the MDI area takes the rest through
    // its stretch of 1.
    navPanel_->setFixedHeight(25);
    auto* navLayout = new QVBoxLayout(navPanel_);
    navLayout->setContentsMargins(0, 0, 0, 0);
    navBar_ = new TNavigationBar(navPanel_);
    navBar_->setObjectName("NavigationPaintBox");
    navLayout->addWidget(navBar_);
    layout->addWidget(navPanel_);
    mdiArea_ = new QMdiArea(central);
    mdiArea_->setBackground(QColor(0xDD, 0xEE, 0xFF));
    mdiArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdiArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(mdiArea_, 1);
    setCentralWidget(central);

    statusBar_ = new TMainStatusBar(this);
    setStatusBar(statusBar_);

    // The factory is owned here and also registered globally; the destructor unregisters it only
    // if it is still the registered one.
    factory_ = std::make_unique<TWindowFactory>(mdiArea_);
    SetWindowFactory(factory_.get());
    docs_.showWindow = [this](CWin* win) { factory_->ShowWindow(win); };
    docs_.afterCloseDocument = [this] {
        PaintNavigationBar();
        monitor_->Refresh(true);
        UpdateControlWindow();
    };
    docs_.afterCloseWindow = [this] {
        PaintNavigationBar();
        monitor_->UpdateCaption();
        UpdateControlWindow();
    };
    navBar_->documents = [this] { return docs_.Documents(); };
    navBar_->onHit = [this](const SNavHit& hit) { Guard(actNavigationBar, [&] { NavigationHit(hit); }); };

    monitor_ = new TMonitorForm(this);
    connect(monitor_, &TMonitorForm::SettingsRequested, this,
            [this] { Guard(actEditSettings, [this] { ShowSettingsDialogOnMonitorPage(this); }); });

    // ---- control window ----------------------------------------------------
    controlWindow_ = new TViewControlForm(this);
    SetPrefsWindowXchg(EPrefsWindow::Control, [this](CXMLNode* node) { return controlWindow_->Xchg(node); });

    // The control and monitor windows give way to every modal dialog and
    // message box of the program.
    new TModalStacking(this);

    // ---- forms that are made and never shown ---------------------------------
    openOnkForm_ = new TOpenOnkForm(this);
    parseDataForm_ = new TParseDataForm(this);
    debugForm_ = new TDebugForm(this);

    notify_ = std::make_unique<TAppNotifyQt>(this);
    // The Main and Monitor exchanges registered here are reset to null in the destructor.
    SetPrefsWindowXchg(EPrefsWindow::Main, [this](CXMLNode* node) { return XchgWindowPlacement(node); });
    SetPrefsWindowXchg(EPrefsWindow::Monitor, [this](CXMLNode* node) { return monitor_->Xchg(node); });
    SSettingsDialogHooks hooks;
    hooks.repaintAllDocuments = [this] { RepaintAllDocuments(); };
    hooks.afterEditSettings = [this] { AfterEditSettings(); };
    SetSettingsDialogHooks(hooks);
    SetRepaintAllDocumentsHook([this] { RepaintAllDocuments(); });
    // The hook receives the colour table that was in force before the change, and each document's
    // traces are updated against it.
    SetColorSchemeChangedHook([this](const ColorTable& before) {
        for (CDoc* doc : docs_.Documents())
            TracesFollowColorScheme(*doc, before);
        // The control window's trace list shows the colours.
        if (controlWindow_)
            controlWindow_->UpdateForActiveWindow();
    });

    // No interval is set for the run timer here, and it is not started here.
    runTimer_ = new QTimer(this);
    runTimer_->setObjectName("RunTimer");
    connect(runTimer_, &QTimer::timeout, this, [this] { RunTimerTimer(); });
    updateTimer_ = new QTimer(this);
    // Every 250 ms UpdateActions refreshes the actions' states.
    updateTimer_->setInterval(250);
    connect(updateTimer_, &QTimer::timeout, this, [this] { UpdateActions(); });
    updateTimer_->start();

    // These are stored as replaceable callbacks rather than called directly.
    chooseOpenFile = DefaultChooseOpenFile;
    chooseSaveFile = DefaultChooseSaveFile;

    CreateActions();
    CreateMenus();
    CreateToolBar();
    // The first size shows the whole tool bar where the screen allows it
    // (a stored placement replaces it at start-up).
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        // E.g. a tool bar hint of 1100 and a frame width of 2 want 1104: on a 1366-wide screen the
        // window becomes 1104 wide, while on a 1000-wide screen min gives 1000 and max keeps the
        // current 1024.
        const int wanted = toolBar_->sizeHint().width() + 2 * style()->pixelMetric(QStyle::PM_DockWidgetFrameWidth);
        resize(std::max(width(), std::min(wanted, s->availableGeometry().width())), height());
    }
    // Recorded after the widening, so the default size includes it.
    defaultSize_ = size();
    monitor_->SetRunActions(Action(actRun), Action(actStop));
    controlWindow_->AddViewActions(
        {Action(actVertAll), Action(actVertSelected), nullptr, Action(actVertZoomIn), Action(actVertZoomOut),
         Action(actVertFitScreen), Action(actFitScreen), Action(actVertHome)},
        {Action(actHorZoomIn), Action(actHorZoomOut), Action(actHorFitScreen)},
        {Action(actSmithZoomIn), Action(actSmithZoomOut), Action(actFitScreen), Action(actSmithReset)});
    UpdateMRUMenu();
    UpdateActions();
    // Every menu built so far (main menus, the image drop-down, the control
    // window's) gets its access letters, also as its items change.
    for (QMenu* menu : findChildren<QMenu*>())
        KeepAccessKeys(menu);
    UseProgramIcon(this);
}

TMainForm::~TMainForm()
{
    // The timers stop first, so no tick runs while the window is being taken apart.
    updateTimer_->stop();
    runTimer_->stop();
    // Nothing may leave a destructor, so failures while stopping are ignored.
    try {
        // A run still going (the program is ending another way than through
        // its close query) ends before anything it records into goes.
        if (g_RunningDoc)
            RunControl().StopRun();
        StopAcquisition();
    } catch (...) {
    }
    // The documents go while the factory, the monitor and the close callbacks they trigger are
    // still in place.
    docs_.DeleteAll();
    if (WindowFactory() == factory_.get())
        SetWindowFactory(nullptr);
    notify_.reset();
    SetPrefsWindowXchg(EPrefsWindow::Main, nullptr);
    SetPrefsWindowXchg(EPrefsWindow::Monitor, nullptr);
    SetSettingsDialogHooks(SSettingsDialogHooks{});
    SetRepaintAllDocumentsHook(nullptr);
    SetColorSchemeChangedHook(nullptr);
    // The monitor has this window as its parent but is deleted here, ahead of the dialogs, and its
    // pointer is nulled.
    delete monitor_;
    monitor_ = nullptr;
    DestroySettingsDialog();
    DestroyOtherDialogs();
    // The driver is unloaded only after the run and the acquisition have been stopped above.
    UnloadPVQDriver();
    if (g_mainForm == this)
        g_mainForm = nullptr;
}
