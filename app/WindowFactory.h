// The window factory of the documents: makes a Run, Smith chart or table
// window for a window record and shows it in a sub-window of the main
// window's MDI area. Activating a sub-window runs its form's activation,
// which publishes the active-window values (g_ActiveWin, g_ActiveDoc,
// g_ActiveForm, g_ActiveKind); a window the user closes asks its document
// first and reports its closing through ViewNotify().WindowClosed.
//
// The active sub-window keeps the keyboard focus. QMdiArea takes its active
// sub-window back from the focus: when the main window comes back from
// another top-level window (the control window, the monitor, a dialog,
// another program), the window's last focus widget is focused again and the
// sub-window that holds it is activated. A focus left in another document
// window, or on none, would make that window (even another document's) the
// active one behind the user's back.
#pragma once

#include <QObject>
#include <QPointer>

#include "document/DocWindow.h"

class QMdiArea;
class QMdiSubWindow;
class QWidget;

class TWindowFactory final : public QObject, public IWindowFactory {
    Q_OBJECT
public:
    explicit TWindowFactory(QMdiArea* area, QObject* parent = nullptr);

    // A new window for the record, shown in a new sub-window; null for a
    // kind without windows or when no area exists.
    IDocWindow* CreateWindow(CWin* win) override;
    // A window read from a file: shown where the area puts it without a
    // search (the file places it next), and not activated.
    IDocWindow* CreateStoredWindow(CWin* win) override;
    // Closing the sub-window the area activated last makes it activate the
    // next one that is not hidden (and a focus inside moves on into it):
    // closing a document's windows in turn would activate, lay out and
    // title each of them, every time walking the focus chain through all
    // the windows left, at a cost that grows with the square of their
    // number. So the focus and the activation leave the windows given, and
    // they are hidden, before the first of them closes.
    void BeforeClosingTogether(const std::vector<IDocWindow*>& forms) override;

    // The document window a sub-window hosts, or null.
    static IDocWindow* FormOf(QMdiSubWindow* sub);
    // The sub-window that hosts a document window, or null.
    QMdiSubWindow* SubWindowOf(const IDocWindow* form) const;
    // Shows the window of a record and brings it to the front (it becomes
    // the active sub-window, which activates its form).
    void ShowWindow(CWin* win);
    // The same for a sub-window of the area (the Window menu's list).
    void ShowSubWindow(QMdiSubWindow* sub);

private:
    IDocWindow* Create(CWin* win, bool stored);
    // A sub-window became the active one: the focus moves into it unless
    // one of its visible widgets holds it already, and the form it hosts
    // runs its activation.
    static void ActivateForm(QMdiSubWindow* sub);

    QPointer<QMdiArea> area_;
    QMdiSubWindow* activated_ = nullptr;  // the last sub-window activated (identity only)
};
