#include "app/WindowFactory.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>

#include <algorithm>
#include <exception>
#include <memory>
#include <new>
#include <unordered_set>

#include "document/Wins.h"
#include "foundation/Messages.h"
#include "views/PlotFrame.h"
#include "views/RunWin.h"
#include "views/SmithWin.h"
#include "views/TableWin.h"

namespace {

// Room a window takes at most beside its picture (its widgets and the
// placement of its sub-window).
constexpr std::size_t kWindowRoom = std::size_t{1} << 20;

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
            ActivateForm(sub);
        });
}

IDocWindow* TWindowFactory::CreateWindow(CWin* win) { return Create(win, false); }

IDocWindow* TWindowFactory::CreateStoredWindow(CWin* win) { return Create(win, true); }

IDocWindow* TWindowFactory::Create(CWin* win, bool stored)
{
    if (!win || !area_)
        return nullptr;
    // Not begun without room for what showing it takes: running out of
    // memory stops a file's windows while the program can still go on.
    if (!AddressSpaceHasRoom(kWindowRoom))
        throw std::bad_alloc();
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
    // A window is made whole or not at all: when the memory runs out on the
    // way, the form lets go of its record (which goes with the failed
    // command), what was made goes, and the failure goes on to the command
    // that opened it, which reports it. A sub-window goes once the event
    // loop runs again: going now would activate another window, and draw
    // it, while the memory is still short.
    std::unique_ptr<QWidget> owned(widget);
    QMdiSubWindow* sub = nullptr;
    try {
        if (stored) {
            // QMdiArea places a new sub-window where it overlaps the others
            // least, a search over every pair of the windows there: a file of
            // many windows would take the cube of their number. A sub-window
            // without a size is not placed; the file places it next.
            sub = new QMdiSubWindow(area_->viewport());
            sub->setWidget(owned.release());
            sub->resize(0, 0);
            area_->addSubWindow(sub);
        } else {
            sub = area_->addSubWindow(owned.release());
        }
        sub->setAttribute(Qt::WA_DeleteOnClose);
        sub->resize(DefaultSize(win->kind));
        if (stored) {
            // A sub-window that is shown activates itself, which deactivates
            // the one before and restacks both (each restacking looks at every
            // pair of windows). A disabled one does not; the reader activates
            // one window at the end.
            sub->setEnabled(false);
            sub->show();
            sub->setEnabled(true);
        } else {
            sub->show();
        }
        KeepInsideArea(area_, sub);
    } catch (...) {
        // Still ours, the form goes with `owned`; handed over, it goes later.
        if (!owned) {
            try {
                form->Detach();
                if (sub)
                    sub->deleteLater();
                else
                    widget->deleteLater();
            } catch (...) {
                // Not even that: the window stays, let go of its record.
            }
        }
        throw;
    }
    return form;
}

void TWindowFactory::BeforeClosingTogether(const std::vector<IDocWindow*>& forms)
{
    if (!area_ || forms.empty())
        return;
    const std::unordered_set<const IDocWindow*> closing(forms.begin(), forms.end());
    auto closes = [&closing](QMdiSubWindow* sub) { return sub && closing.count(FormOf(sub)) > 0; };
    // The focus leaves them first: a focus widget that is hidden passes the
    // focus on to the next window, which activates it.
    QMdiSubWindow* focused = nullptr;
    for (QWidget* w = area_->window()->focusWidget(); w && w != area_; w = w->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w))
            focused = sub;
    if (closes(focused))
        area_->setFocus(Qt::OtherFocusReason);
    if (closes(area_->activeSubWindow()))
        area_->setActiveSubWindow(nullptr);
    // The area activates the next window that is not hidden when the one it
    // activated last goes.
    for (QMdiSubWindow* sub : area_->subWindowList())
        if (closes(sub))
            sub->hide();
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
    ShowSubWindow(SubWindowOf(win->form));
}

void TWindowFactory::ShowSubWindow(QMdiSubWindow* sub)
{
    if (!sub || !area_)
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
    if (activated_ != sub)
        ActivateForm(sub);
}

void TWindowFactory::ActivateForm(QMdiSubWindow* sub)
{
    if (!sub)
        return;
    // The focus goes into the sub-window unless one of its visible widgets
    // holds it already: the sub-window passes it on to its form's focus
    // widget, or keeps it itself when the form has nothing to focus.
    const QWidget* focus = sub->window()->focusWidget();
    const bool holdsFocus = focus && focus->isVisible() && (focus == sub || sub->isAncestorOf(focus));
    if (sub->isVisible() && !holdsFocus)
        sub->setFocus(Qt::OtherFocusReason);
    try {
        QWidget* w = sub->widget();
        if (auto* run = qobject_cast<TRunWinForm*>(w))
            run->FormActivate();
        else if (auto* smith = qobject_cast<TSmithWinForm*>(w))
            smith->FormActivate();
        else if (auto* table = qobject_cast<TTableWinForm*>(w))
            table->FormActivate();
    } catch (...) {
        ReportCommandFailure("Window", std::current_exception());
    }
}
