// Calls from the document windows up to the control window and the main
// window. The application installs its implementation; with none installed
// a quiet default answers (tests install recorders).
#pragma once

class IViewNotify {
public:
    virtual ~IViewNotify() = default;
    // The control window's Screen page shows the active Run window's view.
    virtual void UpdateScreenEdits() {}
    // The control window's Smith page shows the active Smith window's view.
    virtual void UpdateSmithEdits() {}
    // The control window follows the active window (trace list, pages).
    virtual void UpdateForActiveWindow() {}
    // The main window's navigation bar.
    virtual void PaintNavigationBar() {}
    // A document window was activated, or closed by the user (the main
    // window keeps the active-window values and the window list).
    virtual void WindowActivated(class CWin* win) { (void)win; }
    virtual void WindowClosed(class CWin* win) { (void)win; }
};

IViewNotify& ViewNotify();
void SetViewNotify(IViewNotify* impl);
