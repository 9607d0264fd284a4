#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>

#include "app/AppNotifyQt.h"
#include "app/ControlWindow.h"
#include "app/DebugForm.h"
#include "app/Dialogs.h"
#include "app/NavBar.h"
#include "app/OpenOnk.h"
#include "app/ParseData.h"
#include "app/PreferencesDialog.h"
#include "app/PrefsFile.h"
#include "app/SettingsDialog.h"
#include "app/StatusBar.h"
#include "app/WindowFactory.h"
#include "document/ConfigPaths.h"
#include "document/Doc.h"
#include "document/Preferences.h"
#include "document/RunControl.h"
#include "document/Settings.h"
#include "document/SettingsFile.h"
#include "document/SettingsList.h"
#include "document/Wins.h"
#include "foundation/Messages.h"
#include "foundation/XmlNode.h"
#include "instrument/PvqBinding.h"
#include "instrument/PvqConfig.h"
#include "instrument/RunThread.h"
#include "platform/qt/QtSeams.h"
#include "views/ImageExport.h"
#include "views/Monitor.h"
#include "views/PlotUtils.h"
#include "views/RunWin.h"
#include "views/SmithDraw.h"
#include "views/SmithWin.h"

namespace {

TMainForm* g_mainForm = nullptr;

constexpr const char* kModifiedQuestion =
    "Document data were modified.\nDo you want to close the document without saving?";

QString Q(const std::string& s) { return QStringFromBytes(s); }
std::string B(const QString& s) { return BytesFromQString(s); }

// Longest and shortest run timer interval a settings file can give, ms.
constexpr int kMinRunTimerInterval = 10;
constexpr int kMaxRunTimerInterval = 3600 * 1000;

struct SActionText {
    const char* caption;
    const char* hint;      // short hint: the tool tip
    const char* longHint;  // the status tip; may be null
};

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

// ---- tool bar pictures -------------------------------------------------------

void Arrow(QPainter& p, QPointF from, QPointF to)
{
    p.drawLine(from, to);
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    if (len <= 0)
        return;
    const QPointF u = d / len;
    const QPointF n(-u.y(), u.x());
    p.drawLine(to, to - 3 * u + 3 * n);
    p.drawLine(to, to - 3 * u - 3 * n);
}

void PlusMinus(QPainter& p, bool plus, QColor c)
{
    p.setPen(QPen(c, 2));
    p.drawLine(QPointF(10, 12.5), QPointF(15, 12.5));
    if (plus)
        p.drawLine(QPointF(12.5, 10), QPointF(12.5, 15));
}

QIcon MakeIcon(EAction a)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor ink(40, 40, 40);
    const QColor blue(30, 80, 200);
    const QColor green(20, 150, 40);
    const QColor red(200, 30, 30);
    p.setPen(QPen(ink, 1));
    auto page = [&] {
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({{3, 1}, {10, 1}, {13, 4}, {13, 15}, {3, 15}}));
    };
    auto plot = [&] {
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.setPen(QPen(green, 1.5));
        p.drawPolyline(QPolygonF({{3, 11}, {6, 6}, {9, 9}, {13, 4}}));
        p.setPen(QPen(ink, 1));
    };
    auto letter = [&](const char* text, QColor c) {
        QFont f = p.font();
        f.setPixelSize(9);
        f.setBold(true);
        p.setFont(f);
        p.setPen(c);
        p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, text);
    };
    switch (a) {
    case actFileNew:
        page();
        break;
    case actFileOpen:
        p.setBrush(QColor(240, 200, 80));
        p.drawPolygon(QPolygonF({{1, 4}, {6, 4}, {7, 6}, {14, 6}, {14, 14}, {1, 14}}));
        break;
    case actFileSave:
        p.setBrush(QColor(60, 90, 170));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 2, 8, 5));
        break;
    case actFileProperties:
        page();
        for (int y = 5; y <= 12; y += 3)
            p.drawLine(5, y, 11, y);
        break;
    case actControlWindow:
        p.setBrush(QColor(230, 230, 230));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(blue);
        p.drawRect(QRectF(1.5, 1.5, 13, 3));
        letter("C", ink);
        break;
    case actEditSettings:
        p.setBrush(QColor(160, 160, 160));
        p.drawEllipse(QPointF(8, 8), 6, 6);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8, 8), 2.5, 2.5);
        break;
    case actConnect:
        p.setPen(QPen(ink, 2));
        p.drawLine(2, 8, 6, 8);
        p.drawLine(10, 8, 14, 8);
        p.setBrush(QColor(200, 170, 60));
        p.setPen(QPen(ink, 1));
        p.drawRect(QRectF(5.5, 4.5, 3, 7));
        p.drawRect(QRectF(8.5, 5.5, 2, 5));
        break;
    case actRun:
        p.setBrush(green);
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF({{4, 2}, {14, 8}, {4, 14}}));
        break;
    case actStop:
        p.setBrush(red);
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(3, 3, 10, 10));
        break;
    case actZoomMode: letter("Zm", blue); break;
    case actScrollMode: letter("Sc", blue); break;
    case actScopeMode: letter("Sp", blue); break;
    case actContMode: letter("Ct", blue); break;
    case actAddRun:
        plot();
        PlusMinus(p, true, blue);
        break;
    case actAddSmith:
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(7, 7), 6, 6);
        p.drawLine(1, 7, 13, 7);
        PlusMinus(p, true, blue);
        break;
    case actAddData:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 12, 12));
        p.drawLine(1, 5, 13, 5);
        p.drawLine(1, 9, 13, 9);
        p.drawLine(6, 1, 6, 13);
        PlusMinus(p, true, blue);
        break;
    case actCursor:
        plot();
        p.setPen(QPen(red, 1.5));
        p.drawLine(QPointF(8, 1), QPointF(8, 15));
        break;
    case actSelectedData:
        p.setPen(QPen(blue, 2));
        p.drawLine(2, 8, 14, 8);
        break;
    case actDimmedData:
        p.setPen(QPen(blue, 2));
        p.drawLine(2, 5, 14, 5);
        p.setPen(QPen(QColor(170, 170, 170), 2));
        p.drawLine(2, 11, 14, 11);
        break;
    case actAllData:
        p.setPen(QPen(blue, 2));
        p.drawLine(2, 4, 14, 4);
        p.setPen(QPen(green, 2));
        p.drawLine(2, 8, 14, 8);
        p.setPen(QPen(red, 2));
        p.drawLine(2, 12, 14, 12);
        break;
    case actShowLine:
        p.setPen(QPen(blue, 1.5));
        p.drawPolyline(QPolygonF({{1, 12}, {5, 5}, {10, 10}, {15, 3}}));
        break;
    case actShowDataPoints:
        p.setBrush(blue);
        p.setPen(Qt::NoPen);
        for (QPointF pt : {QPointF(2, 12), QPointF(6, 5), QPointF(10, 10), QPointF(14, 3)})
            p.drawRect(QRectF(pt.x() - 1.5, pt.y() - 1.5, 3, 3));
        break;
    case actCursMove:
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({{3, 1}, {3, 13}, {6, 10}, {9, 15}, {11, 14}, {8, 9}, {12, 9}}));
        break;
    case actCursHand:
        p.setPen(QPen(ink, 1.5));
        Arrow(p, {8, 8}, {8, 1.5});
        Arrow(p, {8, 8}, {8, 14.5});
        Arrow(p, {8, 8}, {1.5, 8});
        Arrow(p, {8, 8}, {14.5, 8});
        break;
    case actVertAll: letter("V*", ink); break;
    case actVertSelected: letter("Vs", ink); break;
    case actHorZoomIn:
    case actHorZoomOut:
        p.setPen(QPen(ink, 1.2));
        Arrow(p, {5, 5}, {1, 5});
        Arrow(p, {5, 5}, {9, 5});
        PlusMinus(p, a == actHorZoomIn, blue);
        break;
    case actVertZoomIn:
    case actVertZoomOut:
        p.setPen(QPen(ink, 1.2));
        Arrow(p, {4, 5}, {4, 1});
        Arrow(p, {4, 5}, {4, 10});
        PlusMinus(p, a == actVertZoomIn, blue);
        break;
    case actHorFitScreen:
        p.setPen(QPen(ink, 1.2));
        p.drawLine(1, 3, 1, 13);
        p.drawLine(15, 3, 15, 13);
        Arrow(p, {8, 8}, {2.5, 8});
        Arrow(p, {8, 8}, {13.5, 8});
        break;
    case actVertFitScreen:
        p.setPen(QPen(ink, 1.2));
        p.drawLine(3, 1, 13, 1);
        p.drawLine(3, 15, 13, 15);
        Arrow(p, {8, 8}, {8, 2.5});
        Arrow(p, {8, 8}, {8, 13.5});
        break;
    case actFitScreen:
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setPen(QPen(ink, 1.2));
        Arrow(p, {8, 8}, {3.5, 3.5});
        Arrow(p, {8, 8}, {12.5, 12.5});
        break;
    case actVertHome: letter("V0", ink); break;
    case actSmithZoomIn:
    case actSmithZoomOut:
    case actSmithReset:
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(7, 7), 6, 6);
        p.drawLine(1, 7, 13, 7);
        if (a == actSmithReset) {
            p.setPen(QPen(blue, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(12, 12), 3, 3);
        } else {
            PlusMinus(p, a == actSmithZoomIn, blue);
        }
        break;
    case actImageCopy:
        p.setBrush(QColor(90, 90, 90));
        p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 1.5, 1.5);
        p.drawRect(QRectF(5.5, 2.5, 5, 2));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8, 9), 2.5, 2.5);
        break;
    default:
        break;
    }
    return QIcon(pm);
}

QString DefaultOpenFilter() { return QStringLiteral("OST files (*.ost);;All files (*.*)"); }

std::string DefaultChooseOpenFile(QWidget* parent)
{
    QFileDialog dialog(parent, "Open", QString(), DefaultOpenFilter());
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix("ost");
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
    if (!folder.empty())
        dialog.setDirectory(Q(folder));
    if (!name.empty())
        dialog.selectFile(Q(name));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::string();
    return B(dialog.selectedFiles().front());
}

// The folder of a file name, or "" when it has none.
std::string FolderOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string ProgramFolder()
{
    const std::string exe = ExecutablePath();
    const std::string folder = FolderOf(exe);
    return folder.empty() ? std::string(".") : folder;
}

} // namespace

TMainForm* MainForm() { return g_mainForm; }

// ---------------------------------------------------------------------------
// Construction and destruction
// ---------------------------------------------------------------------------

TMainForm::TMainForm(QWidget* parent) : QMainWindow(parent)
{
    g_mainForm = this;
    setWindowTitle("Ostrane");
    resize(1024, 700);

    SetConfigFileNames();
    if (QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect r = s->geometry();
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
    navBar_->onHit = [this](const SNavHit& hit) { Guard([&] { NavigationHit(hit); }); };

    monitor_ = new TMonitorForm(this);
    connect(monitor_, &TMonitorForm::SettingsRequested, this,
            [this] { Guard([this] { ShowSettingsDialogOnMonitorPage(this); }); });

    // ---- control window ----------------------------------------------------
    controlWindow_ = new TViewControlForm(this);
    SetPrefsWindowXchg(EPrefsWindow::Control, [this](CXMLNode* node) { return controlWindow_->Xchg(node); });

    // ---- forms that are made and never shown ---------------------------------
    openOnkForm_ = new TOpenOnkForm(this);
    parseDataForm_ = new TParseDataForm(this);
    debugForm_ = new TDebugForm(this);

    notify_ = std::make_unique<TAppNotifyQt>(this);
    SetPrefsWindowXchg(EPrefsWindow::Main, [this](CXMLNode* node) { return XchgWindowPlacement(node); });
    SetPrefsWindowXchg(EPrefsWindow::Monitor, [this](CXMLNode* node) { return monitor_->Xchg(node); });
    SSettingsDialogHooks hooks;
    hooks.repaintAllDocuments = [this] { RepaintAllDocuments(); };
    hooks.afterEditSettings = [this] { AfterEditSettings(); };
    SetSettingsDialogHooks(hooks);
    SetRepaintAllDocumentsHook([this] { RepaintAllDocuments(); });

    runTimer_ = new QTimer(this);
    runTimer_->setObjectName("RunTimer");
    connect(runTimer_, &QTimer::timeout, this, [this] { RunTimerTimer(); });
    updateTimer_ = new QTimer(this);
    updateTimer_->setInterval(250);
    connect(updateTimer_, &QTimer::timeout, this, [this] { UpdateActions(); });
    updateTimer_->start();

    chooseOpenFile = DefaultChooseOpenFile;
    chooseSaveFile = DefaultChooseSaveFile;

    CreateActions();
    CreateMenus();
    CreateToolBar();
    monitor_->SetRunActions(Action(actRun), Action(actStop));
    controlWindow_->AddViewActions(
        {Action(actVertAll), Action(actVertSelected), nullptr, Action(actVertZoomIn), Action(actVertZoomOut),
         Action(actVertFitScreen), Action(actFitScreen), Action(actVertHome)},
        {Action(actHorZoomIn), Action(actHorZoomOut), Action(actHorFitScreen)},
        {Action(actSmithZoomIn), Action(actSmithZoomOut), Action(actFitScreen), Action(actSmithReset)});
    UpdateMRUMenu();
    UpdateActions();
}

TMainForm::~TMainForm()
{
    updateTimer_->stop();
    runTimer_->stop();
    try {
        // A run still going (the program is ending another way than through
        // its close query) ends before anything it records into goes.
        if (g_RunningDoc)
            RunControl().StopRun();
        StopAcquisition();
    } catch (const std::exception&) {
    }
    docs_.DeleteAll();
    if (WindowFactory() == factory_.get())
        SetWindowFactory(nullptr);
    notify_.reset();
    SetPrefsWindowXchg(EPrefsWindow::Main, nullptr);
    SetPrefsWindowXchg(EPrefsWindow::Monitor, nullptr);
    SetSettingsDialogHooks(SSettingsDialogHooks{});
    SetRepaintAllDocumentsHook(nullptr);
    delete monitor_;
    monitor_ = nullptr;
    DestroySettingsDialog();
    DestroyOtherDialogs();
    UnloadPVQDriver();
    if (g_mainForm == this)
        g_mainForm = nullptr;
}

// ---------------------------------------------------------------------------
// Actions, menus, tool bar
// ---------------------------------------------------------------------------

void TMainForm::CreateActions()
{
    for (int k = 0; k < kActionCount; ++k) {
        const auto a = static_cast<EAction>(k);
        const SActionText t = TextOf(a);
        auto* action = new QAction(QString::fromUtf8(t.caption), this);
        action->setToolTip(QString::fromUtf8(t.hint));
        action->setStatusTip(QString::fromUtf8(t.longHint ? t.longHint : t.hint));
        action->setCheckable(IsCheckable(a));
        action->setIcon(MakeIcon(a));
        action->setIconVisibleInMenu(false);
        connect(action, &QAction::triggered, this, [this, a] { Execute(a); });
        actions_[static_cast<std::size_t>(k)] = action;
    }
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
    for (int k = 0; k < kMaxRecentFiles; ++k) {
        auto* item = new QAction(this);
        item->setVisible(false);
        connect(item, &QAction::triggered, this, [this, k] {
            Guard([this, k] {
                // The entry is looked up at the click: the list may have
                // changed since the menu was filled.
                if (k < static_cast<int>(g_MRUList.size()))
                    OpenFile(g_MRUList[static_cast<std::size_t>(k)]);
            });
            UpdateActions();
        });
        file->addAction(item);
        mruItems_[static_cast<std::size_t>(k)] = item;
    }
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
    QMenu* image = windowMenu_->addMenu("Image");
    for (EAction a : {actImageCopy, actSaveAsBmp, actSaveAsJpg, actSaveAsPng})
        image->addAction(Action(a));
    windowMenu_->addSeparator();
    windowMenu_->addAction(Action(actWindowTileHorizontal));
    windowMenu_->addAction(Action(actWindowTileVertical));
    windowMenu_->addAction(Action(actWindowCascade));
    windowListSeparator_ = windowMenu_->addSeparator();
    connect(windowMenu_, &QMenu::aboutToShow, this, [this] { FillWindowMenu(); });

    QMenu* help = menuBar()->addMenu("&Help");
    help->addAction(Action(actHelpAbout));

    for (QMenu* m : {file, edit, windowMenu_, image, help})
        connect(m, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
}

void TMainForm::CreateToolBar()
{
    toolBar_ = addToolBar("Tools");
    toolBar_->setObjectName("ToolBar");
    toolBar_->setIconSize(QSize(16, 16));
    toolBar_->setMovable(false);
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
    // The MDI window list below the fixed items.
    const QList<QAction*> items = windowMenu_->actions();
    const qsizetype from = items.indexOf(windowListSeparator_);
    for (qsizetype k = from + 1; k < items.size(); ++k) {
        windowMenu_->removeAction(items[k]);
        items[k]->deleteLater();
    }
    const QList<QMdiSubWindow*> subs = mdiArea_->subWindowList();
    windowListSeparator_->setVisible(!subs.isEmpty());
    int n = 0;
    for (QMdiSubWindow* sub : subs) {
        ++n;
        QString text = sub->windowTitle();
        text.replace('&', "&&");
        if (n < 10)
            text = QString("&%1 %2").arg(n).arg(text);
        auto* item = new QAction(text, windowMenu_);
        item->setCheckable(true);
        item->setChecked(sub == mdiArea_->activeSubWindow());
        QPointer<QMdiSubWindow> target(sub);
        connect(item, &QAction::triggered, this, [this, target] {
            if (!target)
                return;
            if (target->isMinimized())
                target->showNormal();
            mdiArea_->setActiveSubWindow(target);
            if (mdiArea_->activeSubWindow() != target)
                TWindowFactory::ActivateForm(target);
        });
        windowMenu_->addAction(item);
    }
}

// ---------------------------------------------------------------------------
// Start-up and closing
// ---------------------------------------------------------------------------

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // A restored window is shown again: start-up runs once.
    if (!startedUp_)
        StartUp();
}

void TMainForm::StartUp()
{
    if (startedUp_)
        return;
    startedUp_ = true;
    auto step = [this](const std::function<void()>& body) { Guard(body); };

    setWindowTitle("Ostrane");
    step([] {
        switch (LoadPVQDriver()) {
        case -1:
            WarningBox(kPVQCaption, kPVQNotFoundText);
            break;
        case -2:
            WarningBox(kPVQCaption, kPVQFunctionNotFoundText);
            break;
        default:
            break;
        }
    });
    step([] {
        SetDefaultPreferences();
        std::string error;
        if (!LoadSavePreferences(false, g_PrefsFileName, &error))
            ReportConfigFileError("Preferences", g_PrefsFileName, error);
    });
    step([] {
        g_SettingsFileName = g_DefaultSettingsFileName;
        SetDefaultStdConfig();
        ResetSettings();
    });
    step([] {
        bool read = false;
        std::string error;
        try {
            read = LoadSaveSettingsList(false, g_SettingsListFileName);
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (!read)
            ReportConfigFileError("Settings", g_SettingsListFileName, error);
    });
    step([this] {
        if (g_ShowSettingsAtStartup)
            ShowSelectSettings(this);
    });
    step([] {
        std::string error;
        if (!LoadSaveSettings(false, g_SettingsFileName, &error))
            ReportConfigFileError("Settings", g_SettingsFileName, error);
    });
    step([] { BuildFreqList(); });
    step([this] {
        PaintNavigationBar();
        monitor_->Refresh(true);
        UpdateControlWindow();
        RepaintStatusBar();
        UpdateMRUMenu();
    });
    UpdateActions();
}

bool TMainForm::CloseQuery()
{
    if (g_RunningDoc) {
        WarningBox("Close document", "The document cannot be closed while PVQ is running");
        return false;
    }
    const std::vector<CDoc*> docs = docs_.Documents();
    for (CDoc* doc : docs) {
        if (docs_.IndexOf(doc) < 0)
            continue;  // went while a question was open
        if (doc->wins->Count() == 1) {
            if (!doc->CanCloseWindow())
                return false;
        } else if (doc->modified) {
            // Unsaved changes are asked about once per document, however
            // many windows show it.
            if (!AskYesNo("Close document", kModifiedQuestion))
                return false;
        }
    }
    // A question's event loop may have let a run start meanwhile.
    return !g_RunningDoc;
}

void TMainForm::FormClose()
{
    Guard([] { LoadSavePreferences(true, g_PrefsFileName); });
    Guard([] { LoadSaveSettingsList(true, g_SettingsListFileName); });
    Guard([] { LoadSaveSettings(true, g_SettingsFileName); });
}

bool TMainForm::event(QEvent* event)
{
    if (event->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(event);
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    bool ok = false;
    Guard([&] { ok = CloseQuery(); });
    if (!ok) {
        event->ignore();
        return;
    }
    FormClose();
    closing_ = true;
    if (monitor_)
        monitor_->hide();
    event->accept();
}

// ---------------------------------------------------------------------------
// Documents and files
// ---------------------------------------------------------------------------

CDoc* TMainForm::FileNew()
{
    CDoc* doc = docs_.NewDocument();
    doc->InitFromSettings();
    if (CWin* win = doc->OpenWindow(kWinRun, true))
        if (g_ActiveWin != win)
            docs_.Activate(doc, win);
    PaintNavigationBar();
    monitor_->Refresh(true);
    UpdateControlWindow();
    doc->modified = false;
    return doc;
}

void TMainForm::OpenFile(const std::string& path)
{
    std::error_code ec;
    if (path.empty() || !std::filesystem::exists(path, ec)) {
        WarningBox("Open", "File not found:\n" + path);
        return;
    }
    CDoc* doc = docs_.NewDocument();
    bool ok = false;
    std::string detail;
    try {
        ok = doc->LoadFromFile(path);
    } catch (const std::exception& e) {
        detail = e.what();
    }
    if (docs_.IndexOf(doc) < 0)
        return;  // went while something ran the event loop
    // The last window read is the active one, as if the user had opened
    // them in turn.
    if (doc->wins->Count() > 0 && (g_ActiveDoc != doc || doc->wins->IndexOf(g_ActiveWin) < 0))
        docs_.Activate(doc, doc->wins->Get(doc->wins->Count() - 1));
    if (ok) {
        AddToMRU(path);
        PaintNavigationBar();
        monitor_->Refresh(true);
        doc->modified = false;
        UpdateControlWindow();
        return;
    }
    PaintNavigationBar();
    UpdateControlWindow();
    std::string text = "Error opening file:\n" + path;
    if (!detail.empty())
        text += "\n" + detail;
    WarningBox("Open", text);
}

bool TMainForm::FileSave(CDoc* doc)
{
    if (!doc || doc->running || docs_.IndexOf(doc) < 0)
        return false;
    if (doc->fileName.empty())
        return FileSaveAs(doc, false);
    const std::string name = doc->fileName;
    if (doc->SaveToFile(name))
        return true;
    WarningBox("Save", "Error saving file:\n" + name);
    return false;
}

bool TMainForm::FileSaveAs(CDoc* doc, bool autoName)
{
    if (!doc || doc->running || docs_.IndexOf(doc) < 0)
        return false;
    const std::string title = "Save " + doc->title + " As";
    const std::string preset = autoName ? MakeAutoSaveFileName(doc) : doc->fileName;
    std::string folder = FolderOf(doc->fileName);
    if (folder.empty())
        folder = ProgramFolder();
    const std::string chosen = chooseSaveFile ? chooseSaveFile(this, title, folder, preset) : std::string();
    // The dialog ran the event loop: the document may have gone or started
    // recording meanwhile.
    if (chosen.empty() || docs_.IndexOf(doc) < 0 || doc->running)
        return false;
    if (doc->SaveToFile(chosen))
        return true;
    WarningBox("Save", "Error saving file:\n" + chosen);
    return false;
}

void TMainForm::CloseDocument(CDoc* doc) { docs_.CloseDocument(doc); }

void TMainForm::CloseWindow(CWin* win)
{
    docs_.CloseWindow(win);
    PaintNavigationBar();
}

void TMainForm::RepaintAllDocuments()
{
    for (CDoc* doc : docs_.Documents())
        doc->RepaintWindows(true);
}

void TMainForm::AfterEditSettings()
{
    for (CDoc* doc : docs_.Documents()) {
        doc->UpdateFreqs();
        doc->RepaintWindows(false);
    }
    monitor_->Refresh(true);
    UpdateControlWindow();
}

void TMainForm::AddToMRU(const std::string& path)
{
    if (AddToRecentFiles(g_MRUList, path))
        UpdateMRUMenu();
}

void TMainForm::UpdateMRUMenu()
{
    TrimRecentFiles(g_MRUList);
    const int count = static_cast<int>(g_MRUList.size());
    mruSeparator_->setVisible(count > 0);
    for (int k = 0; k < kMaxRecentFiles; ++k) {
        QAction* item = mruItems_[static_cast<std::size_t>(k)];
        if (k < count) {
            item->setText(Q(RecentFileCaption(g_MRUList[static_cast<std::size_t>(k)])));
            item->setVisible(true);
        } else {
            item->setVisible(false);
        }
    }
}

QAction* TMainForm::MRUItem(int index) const
{
    if (index < 0 || index >= kMaxRecentFiles)
        return nullptr;
    return mruItems_[static_cast<std::size_t>(index)];
}

// ---------------------------------------------------------------------------
// Bars
// ---------------------------------------------------------------------------

void TMainForm::PaintNavigationBar()
{
    if (navBar_)
        navBar_->Render();
}

void TMainForm::RepaintStatusBar()
{
    if (statusBar_)
        statusBar_->SetStates(RunControl().connectionState, RunControl().runState);
}

void TMainForm::UpdateControlWindow()
{
    // The control window follows the active window; the modeless properties
    // dialog follows the active document.
    if (controlWindow_)
        controlWindow_->UpdateForActiveWindow();
    UpdatePropertiesDialog();
}

void TMainForm::NavigationHit(const SNavHit& hit)
{
    CDoc* doc = docs_.GetDocument(hit.doc);
    if (!doc)
        return;
    switch (hit.what) {
    case ENavHit::Close:
        if (doc->running)
            return;
        if (doc->modified) {
            if (!AskYesNo("Close document", kModifiedQuestion))
                return;
            if (docs_.IndexOf(doc) < 0 || doc->running)
                return;  // changed while the question was open
            doc->modified = false;
        }
        CloseDocument(doc);
        break;
    case ENavHit::Icon:
        if (CWin* win = doc->wins->Get(hit.win))
            factory_->ShowWindow(win);
        break;
    case ENavHit::Tab:
        if (doc == g_ActiveDoc)
            return;
        docs_.Activate(doc, doc->wins->Get(0));
        UpdateControlWindow();
        break;
    default:
        return;
    }
    PaintNavigationBar();
    UpdateActions();
}

// ---------------------------------------------------------------------------
// Preferences file
// ---------------------------------------------------------------------------

bool TMainForm::XchgWindowPlacement(CXMLNode* node)
{
    if (!node)
        return false;
    SWindowPlacement p = PlacementOf(this);
    XchgPlacement(node, &p, VirtualDesktopRect());
    if (node->storing) {
        node->SetAttr("Navigation", !navPanel_->isHidden());
        return true;
    }
    ApplyPlacement(this, p);
    navPanel_->setVisible(node->GetAttr("Navigation", true));
    return true;
}

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

void TMainForm::Guard(const std::function<void()>& body)
{
    try {
        body();
    } catch (const std::exception& e) {
        ShowWarning("", e.what());
    } catch (...) {
        ShowWarning("", "Unknown error");
    }
}

void TMainForm::Execute(EAction a)
{
    Guard([this, a] { RunCommand(a); });
    SyncRunTimer();
    UpdateActions();
}

void TMainForm::RunCommand(EAction a)
{
    // A command runs only when the update pass would enable it now (a
    // shortcut or a stale button must not get past the rules).
    UpdateActions();
    if (!Action(a)->isEnabled())
        return;
    CDoc* active = docs_.IndexOf(g_ActiveDoc) >= 0 ? g_ActiveDoc : nullptr;
    switch (a) {
    case actFileNew:
        FileNew();
        break;
    case actFileOpen: {
        const std::string path = chooseOpenFile ? chooseOpenFile(this) : std::string();
        if (!path.empty())
            OpenFile(path);
        break;
    }
    case actFileSave:
        FileSave(active);
        break;
    case actFileSaveAs:
        FileSaveAs(active, false);
        break;
    case actFileAutoSave:
        FileSaveAs(active, true);
        break;
    case actFileProperties:
        if (active && !active->running)
            ShowPropertiesDialog(this, active);
        break;
    case actFileClose:
        if (active && !active->running)
            CloseDocument(active);
        break;
    case actFileExit:
        if (!g_RunningDoc)
            close();
        break;
    case actEditSettings:
        ShowSettingsDialog(this);
        break;
    case actEditPreferences:
        ShowPreferencesDialog(this);
        break;
    case actHelpAbout:
        ShowAboutBox(this);
        break;
    case actImageCopy:
    case actSaveAsBmp:
    case actSaveAsJpg:
    case actSaveAsPng:
        ImageCommand(ActionTag(a));
        break;
    case actAddRun:
        AddWindow(kWinRun);
        break;
    case actAddSmith:
        AddWindow(kWinSmith);
        break;
    case actAddData:
        AddWindow(kWinTable);
        break;
    case actControlWindow:
        if (controlWindow_)
            controlWindow_->setVisible(!controlWindow_->isVisible());
        break;
    case actMonitor:
        ToggleMonitor();
        break;
    case actNavigationBar:
        navPanel_->setVisible(navPanel_->isHidden());
        if (!navPanel_->isHidden())
            PaintNavigationBar();
        break;
    case actWindowCascade:
        mdiArea_->cascadeSubWindows();
        break;
    case actWindowTileHorizontal:
    case actWindowTileVertical: {
        QList<QMdiSubWindow*> subs;
        for (QMdiSubWindow* sub : mdiArea_->subWindowList())
            if (sub->isVisible() && !sub->isMinimized())
                subs.push_back(sub);
        if (subs.isEmpty())
            break;
        const QRect area = mdiArea_->viewport()->rect();
        const int n = static_cast<int>(subs.size());
        for (int k = 0; k < n; ++k) {
            QMdiSubWindow* sub = subs[k];
            if (sub->isMaximized())
                sub->showNormal();
            if (a == actWindowTileHorizontal) {
                const int h = std::max(area.height() / n, 1);
                sub->setGeometry(0, k * h, area.width(), h);
            } else {
                const int w = std::max(area.width() / n, 1);
                sub->setGeometry(k * w, 0, w, area.height());
            }
        }
        break;
    }
    case actConnect:
        RunControl().ConnectActionExecute();
        break;
    case actRun:
        RunControl().RunActionExecute();
        break;
    case actStop:
        RunControl().StopActionExecute();
        break;
    default:
        ViewCommand(a);
        break;
    }
}

void TMainForm::ViewCommand(EAction a)
{
    IDocWindow* form = g_ActiveForm;
    if (!docs_.FindForm(form, nullptr, nullptr))
        return;
    auto* run = g_ActiveKind == kWinRun ? dynamic_cast<TRunWinForm*>(form) : nullptr;
    auto* smith = g_ActiveKind == kWinSmith ? dynamic_cast<TSmithWinForm*>(form) : nullptr;
    const int tag = ActionTag(a);
    switch (a) {
    case actZoomMode:
    case actScrollMode:
    case actScopeMode:
    case actContMode:
        if (run)
            run->SetRunMode(tag);
        break;
    case actCursMove:
    case actCursHand:
        if (run)
            run->SetMouseMode(tag);
        else if (smith)
            smith->SetMouseMode(tag);
        break;
    case actCursor:
        if (run)
            run->SetCursorVisible(!run->View().cursorVisible);
        break;
    case actSelectedData:
    case actDimmedData:
    case actAllData:
        if (run) {
            run->SetDataMode(tag);
        } else if (smith) {
            smith->state.dataMode = tag;
            smith->FormPaint();
        }
        break;
    case actShowLine:
        if (run) {
            run->SetLine(!run->View().line);
        } else if (smith) {
            smith->state.line = !smith->state.line;
            smith->FormPaint();
        }
        break;
    case actShowDataPoints:
        if (run) {
            run->SetPoints(!run->View().points);
        } else if (smith) {
            smith->state.points = !smith->state.points;
            smith->FormPaint();
        }
        break;
    case actVertSelected:
    case actVertAll:
        if (run)
            run->SetVertMode(tag);
        if (controlWindow_)
            controlWindow_->UpdateScreenEdits();
        break;
    case actHorZoomIn:
    case actHorZoomOut:
        if (run)
            run->HorZoom(a == actHorZoomIn);
        break;
    case actHorFitScreen:
        if (run)
            run->HorFitScreen();
        break;
    case actVertZoomIn:
    case actVertZoomOut:
        if (run)
            run->VertZoom(a == actVertZoomIn);
        break;
    case actVertFitScreen:
        if (run)
            run->VertFitScreen();
        break;
    case actVertHome:
        if (run)
            run->VertHome();
        break;
    case actFitScreen:
        if (run)
            run->FitScreen();
        else if (smith)
            smith->FitScreen();
        break;
    case actSmithZoomIn:
    case actSmithZoomOut:
        if (smith)
            smith->Zoom(a == actSmithZoomIn);
        break;
    case actSmithReset:
        if (smith)
            smith->ResetView();
        break;
    default:
        break;
    }
}

void TMainForm::ImageCommand(int target)
{
    IDocWindow* form = g_ActiveForm;
    if (!docs_.FindForm(form, nullptr, nullptr))
        return;
    QImage picture;
    if (auto* run = g_ActiveKind == kWinRun ? dynamic_cast<TRunWinForm*>(form) : nullptr)
        picture = run->RenderToImage();
    else if (auto* smith = g_ActiveKind == kWinSmith ? dynamic_cast<TSmithWinForm*>(form) : nullptr)
        smith->RenderToBitmap(picture);
    else
        return;
    ExportImage(target, picture, this);
}

void TMainForm::AddWindow(int kind)
{
    CDoc* doc = docs_.IndexOf(g_ActiveDoc) >= 0 ? g_ActiveDoc : nullptr;
    if (!doc)
        return;
    if (CWin* win = doc->OpenWindow(kind, true))
        if (g_ActiveWin != win)
            docs_.Activate(doc, win);
    PaintNavigationBar();
    UpdateControlWindow();
}

void TMainForm::ToggleMonitor()
{
    if (monitor_->isVisible())
        monitor_->hide();
    else
        monitor_->show();
}

SCommandContext TMainForm::CommandContext() const
{
    SCommandContext c;
    c.docActive = docs_.IndexOf(g_ActiveDoc) >= 0;
    c.activeDocRunning = c.docActive && g_ActiveDoc->running;
    c.runActive = g_RunningDoc != nullptr;
    IDocWindow* form = docs_.FindForm(g_ActiveForm, nullptr, nullptr) ? g_ActiveForm : nullptr;
    c.activeKind = form ? g_ActiveKind : kWinNone;
    if (auto* run = c.activeKind == kWinRun ? dynamic_cast<TRunWinForm*>(form) : nullptr) {
        const SRunView& v = run->View();
        c.mouseMode = v.mouseMode;
        c.dataMode = v.DataMode();
        c.vertMode = v.VertMode();
        c.runMode = v.RunMode();
        c.cursorVisible = v.cursorVisible;
        c.line = v.line;
        c.points = v.points;
    } else if (auto* smith = c.activeKind == kWinSmith ? dynamic_cast<TSmithWinForm*>(form) : nullptr) {
        c.mouseMode = smith->state.mouseMode;
        c.dataMode = smith->state.dataMode;
        c.line = smith->state.line;
        c.points = smith->state.points;
    } else if (c.activeKind != kWinTable) {
        c.activeKind = kWinNone;
    }
    c.controlExists = controlWindow_ != nullptr;
    c.controlVisible = controlWindow_ && controlWindow_->isVisible();
    c.monitorVisible = monitor_ && monitor_->isVisible();
    c.navigationVisible = !navPanel_->isHidden();
    c.subWindowCount = static_cast<int>(mdiArea_->subWindowList().size());
    c.runEnabled = RunControl().RunActionEnabled();
    c.stopEnabled = RunControl().StopActionEnabled();
    c.connectChecked = RunControl().ConnectActionChecked();
    return c;
}

void TMainForm::UpdateActions()
{
    ActionStates states{};
    try {
        states = ComputeActionStates(CommandContext());
    } catch (const std::exception&) {
        return;
    }
    for (int k = 0; k < kActionCount; ++k) {
        QAction* action = actions_[static_cast<std::size_t>(k)];
        const SActionState& s = states[static_cast<std::size_t>(k)];
        if (action->isEnabled() != s.enabled)
            action->setEnabled(s.enabled);
        if (action->isCheckable() && action->isChecked() != s.checked)
            action->setChecked(s.checked);
    }
}

// ---------------------------------------------------------------------------
// Run timer
// ---------------------------------------------------------------------------

void TMainForm::RunTimerTimer()
{
    Guard([] { RunControl().RunTimerTick(); });
    SyncRunTimer();
}

void TMainForm::SyncRunTimer()
{
    const CRunControl& rc = RunControl();
    if (!rc.RunTimerEnabled()) {
        if (runTimer_->isActive())
            runTimer_->stop();
        return;
    }
    const int interval = std::clamp(rc.RunTimerInterval(), kMinRunTimerInterval, kMaxRunTimerInterval);
    if (runTimer_->interval() != interval)
        runTimer_->setInterval(interval);
    if (!runTimer_->isActive())
        runTimer_->start();
}
