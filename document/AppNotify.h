// The application's notifications: the calls that go from the model up to
// the main window, its navigation and status bars, the monitor and the
// control window. The application installs its implementation; with none
// installed a quiet default does nothing (and makes no document). Tests
// install recorders (tests/common/FakeWindows.h has one).
#pragma once

#include <string>

class CDoc;

class IAppNotify {
public:
    virtual ~IAppNotify() = default;

    // Recent files: put the path at the top of the list (the main window's
    // own rules apply: a path ending in "~" is ignored, at most ten).
    virtual void AddToMRU(const std::string& path) { (void)path; }

    // The navigation bar repaints its tree of documents and windows.
    virtual void PaintNavigationBar() {}

    // Monitor window: refresh its values (resize: also fit its size to the
    // columns), update its caption (the running document's title), show it
    // and hide it.
    virtual void RefreshMonitor(bool resize) { (void)resize; }
    virtual void UpdateMonitorCaption() {}
    virtual void ShowMonitor() {}
    virtual void HideMonitor() {}

    // Control window: adapt to the active window (after any change of the
    // active window, a load, a save or a close), or refresh its data page
    // (after a data set was added by a run).
    virtual void UpdateForActiveWindow() {}
    virtual void UpdateDataPage() {}

    // Status bar: redraw (run state, connection state).
    virtual void UpdateStatusBar() {}

    // Run control: the New command's work (a new document with its default
    // Run window, made active); null when no document could be made.
    virtual CDoc* NewDocument() { return nullptr; }
    // Run control: close a document as the main window does (its windows
    // close, the neighbour becomes active).
    virtual void CloseDocument(CDoc* doc) { (void)doc; }

    // One more line in the settings dialog's instrument log.
    virtual void AddInstrumentLogLine(const std::string& line) { (void)line; }
};

// The installed implementation; passing null restores the quiet default.
IAppNotify& AppNotify();
void SetAppNotify(IAppNotify* impl);
