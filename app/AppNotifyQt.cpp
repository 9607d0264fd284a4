/*
 * Passes the application's and the document windows' notifications on to the main window,
 * TMainForm, and through it to the monitor and the control window. The main window returns null
 * for a monitor or control window that does not exist yet, so the calls that reach them do nothing
 * on null. The one object serves as both notifiers for as long as it lives.
 */
#include "app/AppNotifyQt.h"

#include "app/ControlWindow.h"
#include "app/Dialogs.h"
#include "app/MainWindow.h"
#include "views/Monitor.h"

TAppNotifyQt::TAppNotifyQt(TMainForm* main) : main_(main)
{
    SetAppNotify(this);
    SetViewNotify(this);
}

TAppNotifyQt::~TAppNotifyQt()
{
    // The installed notifier is compared with this one first, so that a notifier installed later
    // is not cleared by this one's destruction.
    if (&AppNotify() == static_cast<IAppNotify*>(this))
        SetAppNotify(nullptr);
    if (&ViewNotify() == static_cast<IViewNotify*>(this))
        SetViewNotify(nullptr);
}

void TAppNotifyQt::AddToMRU(const std::string& path) { main_->AddToMRU(path); }

void TAppNotifyQt::PaintNavigationBar() { main_->PaintNavigationBar(); }

void TAppNotifyQt::RefreshMonitor(bool resize)
{
    TMonitorForm* monitor = main_->Monitor();
    if (!monitor)
        return;
    // Without resize, a hidden monitor is skipped and is not refreshed.
    if (resize || monitor->isVisible())
        monitor->Refresh(resize);
}

void TAppNotifyQt::UpdateMonitorCaption()
{
    if (TMonitorForm* monitor = main_->Monitor())
        monitor->UpdateCaption();
}

void TAppNotifyQt::ShowMonitor()
{
    if (TMonitorForm* monitor = main_->Monitor())
        monitor->show();
}

void TAppNotifyQt::HideMonitor()
{
    TMonitorForm* monitor = main_->Monitor();
    if (monitor && monitor->isVisible())
        monitor->hide();
}

void TAppNotifyQt::UpdateForActiveWindow() { main_->UpdateControlWindow(); }

void TAppNotifyQt::UpdateDataPage()
{
    if (TViewControlForm* control = main_->ControlWindow())
        control->UpdateDataPage();
}

void TAppNotifyQt::UpdateStatusBar()
{
    main_->RepaintStatusBar();
    // Each status-bar repaint also updates the settings dialog's connection.
    UpdateSettingsDialogConnection();
}

CDoc* TAppNotifyQt::NewDocument() { return main_->FileNew(); }

void TAppNotifyQt::CloseDocument(CDoc* doc) { main_->CloseDocument(doc); }

// The leading :: calls the free function of the same name, not this member, which would call
// itself.
void TAppNotifyQt::AddInstrumentLogLine(const std::string& line) { ::AddInstrumentLogLine(line); }

void TAppNotifyQt::UpdateScreenEdits()
{
    if (TViewControlForm* control = main_->ControlWindow())
        control->UpdateScreenEdits();
}

void TAppNotifyQt::UpdateSmithEdits()
{
    if (TViewControlForm* control = main_->ControlWindow())
        control->UpdateSmithEdits();
}

void TAppNotifyQt::WindowActivated(CWin*)
{
    // The form has published itself; the commands follow at once.
    main_->UpdateActions();
}

void TAppNotifyQt::WindowClosed(CWin* win) { main_->CloseWindow(win); }
