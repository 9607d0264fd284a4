/*
 * Runs the main window's commands and keeps the action states and the run timer in step with the
 * program's state. Execute wraps RunCommand in Guard, which turns any exception into a failure
 * report, and afterwards re-syncs the timer and the action states. RunCommand first recomputes the
 * states and drops a command whose action is disabled. It handles the file, window and run-control
 * commands itself and passes the view commands to ViewCommand, which acts on the active Run or
 * Smith window. UpdateActions builds an SCommandContext from the active document, the active
 * window and run control, and applies the states ComputeActionStates derives from it.
 */
#include "app/MainWindow.h"

#include <QAction>
#include <QImage>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTimer>

#include <algorithm>
#include <exception>

#include "app/ControlWindow.h"
#include "app/Dialogs.h"
#include "app/SettingsDialog.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/RunControl.h"
#include "foundation/Messages.h"
#include "platform/qt/AvxState.h"
#include "platform/qt/QtSeams.h"
#include "views/ImageExport.h"
#include "views/Monitor.h"
#include "views/RunWin.h"
#include "views/SmithWin.h"
#include "views/WindowPlacement.h"

namespace {

// Longest and shortest run timer interval a settings file can give, ms.
constexpr int kMinRunTimerInterval = 10;
constexpr int kMaxRunTimerInterval = 3600 * 1000;

} // namespace

// ---------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------

void TMainForm::Guard(const std::function<void()>& body) { Guard(std::string(), body); }

// catch (...) takes exceptions of any type and passes them on as an exception_ptr, so the report
// can describe the exception.
void TMainForm::Guard(const std::string& command, const std::function<void()>& body)
{
    try {
        body();
    } catch (...) {
        ReportCommandFailure(command, std::current_exception());
    }
}

// The command's name is looked up only after a failure. If that lookup throws, its exception is
// swallowed, and the report still goes out with an empty name.
void TMainForm::Guard(EAction command, const std::function<void()>& body)
{
    try {
        body();
    } catch (...) {
        // The exception is captured before the inner try: inside the inner catch,
        // std::current_exception would return the name lookup's exception instead.
        const std::exception_ptr raised = std::current_exception();
        std::string name;
        try {
            name = CommandName(command);
        } catch (...) {
        }
        ReportCommandFailure(name, raised);
    }
}

std::string TMainForm::CommandName(EAction a) const
{
    // The menu caption without its access key and ellipsis ("Save As").
    return BytesFromQString(Action(a)->iconText());
}

void TMainForm::Execute(EAction a)
{
    // Two separate Guards, so the timer sync and the state update still run after a failed
    // command.
    Guard(a, [this, a] { RunCommand(a); });
    // Nothing of the aftermath may reach the event loop either.
    Guard(a, [this] {
        SyncRunTimer();
        UpdateActions();
    });
}

void TMainForm::RunCommand(EAction a)
{
    // A command runs only when the update pass would enable it now (a
    // shortcut or a stale button must not get past the rules).
    UpdateActions();
    // A command whose action is disabled returns silently, with no report.
    if (!Action(a)->isEnabled())
        return;
    // Qt's painting of the windows may have left the upper AVX state in
    // use: the command's own work (a save formats every record) starts
    // without it, as the Control window's commands do.
    ClearUpperAvxState();
    // An active-document pointer that is no longer in the list is not passed on; the file commands
    // get null instead.
    CDoc* active = docs_.IndexOf(g_ActiveDoc) >= 0 ? g_ActiveDoc : nullptr;
    switch (a) {
    case actFileNew:
        FileNew();
        break;
    case actFileOpen: {
        // Without a chooser set, or after a cancel, the path is empty and nothing is opened.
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
        FileClose(active);
        break;
    case actFileExit:
        // Exit is ignored while any document is running.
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
        // The action's tag chooses the export target.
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
        // This flips the panel's visibility; the bar is repainted only when it has just been
        // shown.
        navPanel_->setVisible(navPanel_->isHidden());
        if (!navPanel_->isHidden())
            PaintNavigationBar();
        break;
    case actWindowCascade:
        CascadeSubWindows(mdiArea_);
        break;
    case actWindowTileHorizontal:
    case actWindowTileVertical: {
        // Only visible, non-minimized windows are tiled, each in an equal strip of the viewport.
        // For example, a viewport 1000 high with 3 windows gives h = 333, so the windows sit at y
        // = 0, 333 and 666, and the last pixel row stays empty. max(..., 1) keeps every strip at
        // least one pixel when there are more windows than pixels.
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
            // A maximized window is restored first so that the new geometry takes effect.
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
        // Every command not handled above is a view command.
        ViewCommand(a);
        break;
    }
}

void TMainForm::ViewCommand(EAction a)
{
    // The active form is checked against the documents first, since the global may point at a
    // closed window. The kind is tested before each dynamic_cast, and with neither a Run nor a
    // Smith window most view commands do nothing.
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
            // On a Smith window the state is set directly and then painted, since it has no setter
            // here.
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
        // The control window's screen edits are refreshed even when the active window is not a Run
        // window.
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
    // A Run window returns its image, while a Smith window fills the one passed to it. Any other
    // kind returns without exporting.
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
    // The window opens in the active document and is activated unless it is already the active
    // window. The navigation bar and the control window are refreshed even when OpenWindow returns
    // null.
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

// Builds a snapshot of what the action rules need. Any window kind other than Run, Smith or Table
// is reduced to kWinNone, and a Table window leaves the view fields at their defaults.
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
    // If ComputeActionStates throws a std::exception, every action keeps its current state.
    ActionStates states{};
    try {
        states = ComputeActionStates(CommandContext());
    } catch (const std::exception&) {
        return;
    }
    for (int k = 0; k < kActionCount; ++k) {
        QAction* action = actions_[static_cast<std::size_t>(k)];
        const SActionState& s = states[static_cast<std::size_t>(k)];
        // Only states that differ are written, so unchanged actions emit no change signals.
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
    // A tick carries on the run the Run command started: what ends it is
    // told under that command's name.
    Guard(actRun, [] { RunControl().RunTimerTick(); });
    // Synced in its own Guard after the tick, so a tick that ends the run still stops the timer.
    Guard(actRun, [this] { SyncRunTimer(); });
}

void TMainForm::SyncRunTimer()
{
    const CRunControl& rc = RunControl();
    // While run control has the timer disabled, the timer is stopped and keeps its last interval.
    if (!rc.RunTimerEnabled()) {
        if (runTimer_->isActive())
            runTimer_->stop();
        return;
    }
    // The interval is clamped, e.g. 0 becomes 10, 250 stays 250, and 5,000,000 becomes 3,600,000.
    const int interval = std::clamp(rc.RunTimerInterval(), kMinRunTimerInterval, kMaxRunTimerInterval);
    // The interval is set only when it changes, because setting it on an active QTimer restarts
    // the count.
    if (runTimer_->interval() != interval)
        runTimer_->setInterval(interval);
    if (!runTimer_->isActive())
        runTimer_->start();
}
