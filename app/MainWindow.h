// The main window: an MDI frame holding the document windows, with the
// menus, the tool bar, the navigation bar and the status bar; it owns the
// list of open documents, the monitor, the run timer and the commands.
//
// Life: the constructor sets up the configuration file names, the plot clip
// limits and the widgets; the first showing reads the preferences (so the
// window comes up where they place it) and runs the rest of the start-up
// sequence (StartUp) once the window is on the screen; closing asks every document
// before anything closes, then saves the preferences, the settings list and
// the settings file; the destructor stops a run that is still going, lets
// the documents go and releases the driver library.
#pragma once

#include <QMainWindow>
#include <QSize>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/Commands.h"

class CDoc;
class CWin;
class CXMLNode;
class QAction;
class QMdiArea;
class QMenu;
class QTimer;
class QToolBar;
class TAppNotifyQt;
class TDebugForm;
class TMainStatusBar;
class TViewControlForm;
class TMonitorForm;
class TNavigationBar;
class TOpenOnkForm;
class TParseDataForm;
class TWindowFactory;
struct SNavHit;

class TViewControlForm;
class TMainForm final : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget* parent = nullptr);
    ~TMainForm() override;

    // ---- start-up --------------------------------------------------------------
    // The start-up sequence, run once after the first showing (from the
    // event loop, so the window is on the screen before what it shows): the
    // driver library, the preferences (read by that showing, before the
    // window came on the screen; their failure is reported here, in this
    // order), the configuration and settings
    // defaults, the settings list (and the start-up choice of a settings file
    // when it asks for one), the settings file, the measured frequencies,
    // then the bars, the monitor and the recent-files menu. A file that
    // cannot be read is reported naming it, and start-up goes on with the
    // defaults.
    void StartUp();
    bool StartedUp() const { return startedUp_; }

    // ---- documents -------------------------------------------------------------
    CDocumentList& Documents() { return docs_; }
    CDoc* NewDocument() { return docs_.NewDocument(); }
    CDoc* GetDocument(int index) const { return docs_.GetDocument(index); }
    // The New command's work: a new active document with its default Run
    // window, not modified.
    CDoc* FileNew();
    // Opens a document file into a new document (reports a missing or
    // unreadable file).
    void OpenFile(const std::string& path);
    // Save: a document without a file name goes to Save As. True when saved.
    bool FileSave(CDoc* doc);
    // Save As (autoName: the name preset with the automatic file name).
    bool FileSaveAs(CDoc* doc, bool autoName);
    // Close (the command and the navigation bar's close box): a running
    // document stays open; one with unsaved changes closes only when the
    // user answers Yes. True when it was closed.
    bool FileClose(CDoc* doc);
    void CloseDocument(CDoc* doc);
    void CloseWindow(CWin* win);
    // Every open document's windows repainted with recalculation.
    void RepaintAllDocuments();
    // The Edit Settings command's work after its dialog.
    void AfterEditSettings();

    // ---- recent files ------------------------------------------------------------
    void AddToMRU(const std::string& path);
    void UpdateMRUMenu();
    QAction* MRUItem(int index) const;

    // ---- bars, monitor, dialogs' hooks ---------------------------------------------
    void PaintNavigationBar();
    void RepaintStatusBar();
    TNavigationBar* NavigationBar() const { return navBar_; }
    QWidget* NavigationPanel() const { return navPanel_; }
    TMainStatusBar* MainStatusBar() const { return statusBar_; }
    TMonitorForm* Monitor() const { return monitor_; }
    QMdiArea* MdiArea() const { return mdiArea_; }
    TWindowFactory* Factory() const { return factory_.get(); }
    // A click on the navigation bar that hit a tab, an icon or a close box.
    void NavigationHit(const SNavHit& hit);
    // The control window (made by its own code; none yet): follows the
    // active window.
    void UpdateControlWindow();
    // The control window (made by the constructor; lives as long as this).
    TViewControlForm* ControlWindow() const { return controlWindow_; }

    // ---- preferences file ------------------------------------------------------------
    // The "Main" element both ways: placement and the navigation bar.
    bool XchgWindowPlacement(CXMLNode* node);

    // ---- commands ----------------------------------------------------------------------
    QAction* Action(EAction a) const { return actions_[static_cast<std::size_t>(a)]; }
    // Runs a command as its action does: exceptions are shown in a warning
    // box, and the action states are recomputed afterwards.
    void Execute(EAction a);
    // Recomputes every action's enabled and checked state.
    void UpdateActions();
    SCommandContext CommandContext() const;

    // ---- run timer ------------------------------------------------------------------------
    QTimer* RunTimer() const { return runTimer_; }
    // The timer's tick (the timer calls it; tests may too).
    void RunTimerTimer();
    // The timer follows run control: on while a run is active, with its
    // interval.
    void SyncRunTimer();

    // ---- closing ---------------------------------------------------------------------------
    // Whether the program may close now: refused during a run (with a
    // warning); else every document is asked before anything closes (one
    // that holds unsaved changes asks the user).
    bool CloseQuery();
    // What closing saves: the preferences, the settings list and the
    // current settings file; the saves that fail are told in one box that
    // names each file with its reason.
    void FormClose();

    // File dialogs; replaceable (tests). Both return "" when cancelled.
    std::function<std::string(QWidget* parent)> chooseOpenFile;
    std::function<std::string(QWidget* parent, const std::string& title, const std::string& folder,
                              const std::string& name)>
        chooseSaveFile;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    // Status tips are not shown: the status bar's panels show the connection
    // and run states at all times.
    bool event(QEvent* event) override;

private:
    void CreateActions();
    void CreateMenus();
    void CreateToolBar();
    void RunCommand(EAction a);
    void ViewCommand(EAction a);
    void ImageCommand(int target);
    void AddWindow(int kind);
    void FillWindowMenu();
    // The Window menu's "More Windows...": the list of every document
    // window (modal); the one chosen comes up.
    void ChooseWindow();
    void ToggleMonitor();
    // Runs a command's body: an exception that escapes it is told in a box
    // under the command's name with the reason (ReportCommandFailure) and
    // goes no further. Without a name the box has the reason alone.
    void Guard(const std::function<void()>& body);
    void Guard(const std::string& command, const std::function<void()>& body);
    void Guard(EAction command, const std::function<void()>& body);
    // An action's name as a failure report gives it: its caption without
    // access key and ellipsis.
    std::string CommandName(EAction a) const;
    // Start-up's reading of the preferences (their defaults, then the file,
    // which places the windows), once; a failure is kept in
    // preferencesError_ for start-up to report.
    void ReadPreferencesFile();

    CDocumentList docs_;
    std::unique_ptr<TWindowFactory> factory_;
    std::unique_ptr<TAppNotifyQt> notify_;

    QMdiArea* mdiArea_ = nullptr;
    QWidget* navPanel_ = nullptr;
    TNavigationBar* navBar_ = nullptr;
    TMainStatusBar* statusBar_ = nullptr;
    TMonitorForm* monitor_ = nullptr;
    // The control window: made by the constructor, a child of this window.
    TViewControlForm* controlWindow_ = nullptr;
    // Forms made once at start-up and never shown; children of this window.
    TOpenOnkForm* openOnkForm_ = nullptr;
    TParseDataForm* parseDataForm_ = nullptr;
    TDebugForm* debugForm_ = nullptr;

    QTimer* runTimer_ = nullptr;
    QTimer* updateTimer_ = nullptr;
    std::array<QAction*, kActionCount> actions_{};
    std::array<QAction*, kMaxRecentFiles> mruItems_{};
    QAction* mruSeparator_ = nullptr;
    QMenu* windowMenu_ = nullptr;
    QAction* windowListSeparator_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    bool startedUp_ = false;
    bool closing_ = false;
    bool preferencesRead_ = false;
    // The size the window is made with, given instead of a stored size that
    // cannot be used.
    QSize defaultSize_;
    std::optional<std::string> preferencesError_;
    // The configuration files start-up has read in this run (or found
    // missing); only these are saved at exit.
    struct {
        bool preferences = false;
        bool settingsList = false;
        bool settings = false;
    } readAtStartUp_;
};

// The main window while it exists, else null.
TMainForm* MainForm();
