// The application's notifications (document/AppNotify.h) and the document
// windows' calls (views/ViewNotify.h) as the main window answers them. The
// main window installs one while it lives.
#pragma once

#include <string>

#include "document/AppNotify.h"
#include "views/ViewNotify.h"

class TMainForm;

class TAppNotifyQt final : public IAppNotify, public IViewNotify {
public:
    // Installs itself as both implementations.
    explicit TAppNotifyQt(TMainForm* main);
    // Puts the quiet defaults back (only where it is still the installed one).
    ~TAppNotifyQt() override;
    TAppNotifyQt(const TAppNotifyQt&) = delete;
    TAppNotifyQt& operator=(const TAppNotifyQt&) = delete;

    // ---- IAppNotify ---------------------------------------------------------
    void AddToMRU(const std::string& path) override;
    void PaintNavigationBar() override;
    // With resize the monitor is rebuilt and fitted whether it is shown or
    // not; without, only a shown monitor is refreshed (the run tick).
    void RefreshMonitor(bool resize) override;
    void UpdateMonitorCaption() override;
    void ShowMonitor() override;
    // Hides a shown monitor.
    void HideMonitor() override;
    void UpdateForActiveWindow() override;
    void UpdateDataPage() override;
    void UpdateStatusBar() override;
    CDoc* NewDocument() override;
    void CloseDocument(CDoc* doc) override;
    void AddInstrumentLogLine(const std::string& line) override;

    // ---- IViewNotify ----------------------------------------------------------
    void UpdateScreenEdits() override;
    void UpdateSmithEdits() override;
    // (IAppNotify's UpdateForActiveWindow and PaintNavigationBar serve both.)
    void WindowActivated(CWin* win) override;
    void WindowClosed(CWin* win) override;

private:
    TMainForm* main_;
};
