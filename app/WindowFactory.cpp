#include "app/WindowFactory.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include <algorithm>
#include <exception>

#include "document/Wins.h"
#include "foundation/Messages.h"
#include "views/RunWin.h"
#include "views/SmithWin.h"
#include "views/TableWin.h"

namespace {

// Size of a new window of each kind (a document file may place it after).
QSize DefaultSize(int kind)
{
    switch (kind) {
    case kWinRun:
        return {640, 420};
    case kWinSmith:
        return {527, 345};
    default:
        return {420, 320};
    }
}

// A new sub-window inside the visible part of its area, as large as that
// part at most, so that opening it brings up no scroll bars. Nothing while
// the area is not shown (it has no size of its own yet).
void KeepInsideArea(QMdiArea* area, QMdiSubWindow* sub)
{
    const QRect view = area->viewport()->rect();
    if (!area->isVisible() || view.isEmpty())
        return;
    QRect place = sub->geometry();
    place.setSize(place.size().boundedTo(view.size()).expandedTo(sub->minimumSize()));
    place.moveLeft(std::clamp(place.left(), view.left(), std::max(view.left(), view.right() + 1 - place.width())));
    place.moveTop(std::clamp(place.top(), view.top(), std::max(view.top(), view.bottom() + 1 - place.height())));
    if (place != sub->geometry())
        sub->setGeometry(place);
}

// The widget of a sub-window that takes the keyboard focus: the one of its
// window that had it last, else the first that takes it by Tab, else the
// sub-window itself.
QWidget* FocusTarget(QMdiSubWindow* sub)
{
    QWidget* form = sub->widget();
    if (!form)
        return sub;
    if (QWidget* last = form->focusWidget())
        return last;
    for (QWidget* w = form->nextInFocusChain(); w && w != form; w = w->nextInFocusChain())
        if (form->isAncestorOf(w) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus))
            return w;
    return sub;
}

// While the main window is not the active window (a file dialog has just
// closed), an activated sub-window gets no keyboard focus, and when the
// main window comes back the area activates the window that had the focus
// last, which repaints itself and takes the commands. The focus goes where
// the area would have put it.
void KeepFocusIn(QMdiSubWindow* sub)
{
    if (sub->isActiveWindow())
        return;
    QWidget* target = FocusTarget(sub);
    if (!target->hasFocus())
        target->setFocus(Qt::OtherFocusReason);
}

} // namespace

TWindowFactory::TWindowFactory(QMdiArea* area, QObject* parent) : QObject(parent), area_(area)
{
    if (area)
        connect(area, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
            // A null activation (another top-level window came forward)
            // leaves the active values with the last document window.
            if (!sub)
                return;
            activated_ = sub;
            KeepFocusIn(sub);
            ActivateForm(sub);
        });
}

IDocWindow* TWindowFactory::CreateWindow(CWin* win)
{
    if (!win || !area_)
        return nullptr;
    QWidget* widget = nullptr;
    IDocWindow* form = nullptr;
    switch (win->kind) {
    case kWinRun: {
        auto* f = new TRunWinForm(win);
        widget = f;
        form = f;
        break;
    }
    case kWinSmith: {
        auto* f = new TSmithWinForm(win);
        widget = f;
        form = f;
        break;
    }
    case kWinTable: {
        auto* f = new TTableWinForm(win);
        widget = f;
        form = f;
        break;
    }
    default:
        return nullptr;
    }
    QMdiSubWindow* sub = area_->addSubWindow(widget);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->resize(DefaultSize(win->kind));
    sub->show();
    KeepInsideArea(area_, sub);
    return form;
}

IDocWindow* TWindowFactory::FormOf(QMdiSubWindow* sub)
{
    return sub ? dynamic_cast<IDocWindow*>(sub->widget()) : nullptr;
}

QMdiSubWindow* TWindowFactory::SubWindowOf(const IDocWindow* form) const
{
    if (!form || !area_)
        return nullptr;
    for (QMdiSubWindow* sub : area_->subWindowList())
        if (FormOf(sub) == form)
            return sub;
    return nullptr;
}

void TWindowFactory::ShowWindow(CWin* win)
{
    if (!win || !area_)
        return;
    QMdiSubWindow* sub = SubWindowOf(win->form);
    if (!sub)
        return;
    if (sub->isMinimized())
        sub->showNormal();
    sub->show();
    sub->raise();
    // Activating it runs its form's activation through subWindowActivated;
    // an already active sub-window (or one the area does not activate while
    // its top-level window is inactive) is published directly.
    activated_ = nullptr;
    if (area_->activeSubWindow() != sub)
        area_->setActiveSubWindow(sub);
    if (activated_ != sub) {
        KeepFocusIn(sub);
        ActivateForm(sub);
    }
}

void TWindowFactory::ActivateForm(QMdiSubWindow* sub)
{
    try {
        QWidget* w = sub ? sub->widget() : nullptr;
        if (auto* run = qobject_cast<TRunWinForm*>(w))
            run->FormActivate();
        else if (auto* smith = qobject_cast<TSmithWinForm*>(w))
            smith->FormActivate();
        else if (auto* table = qobject_cast<TTableWinForm*>(w))
            table->FormActivate();
    } catch (const std::exception& e) {
        ShowWarning("", e.what());
    }
}
