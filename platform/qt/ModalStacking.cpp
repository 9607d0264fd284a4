#include "platform/qt/ModalStacking.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

namespace {

bool IsModalWindow(const QWidget* w) { return w->isWindow() && w->isModal(); }

bool AnyModalShown()
{
    for (const QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && IsModalWindow(w))
            return true;
    return false;
}

// Changes the hint on the window as it is, without hiding and showing it
// again (QWidget::setWindowFlags would, and the window manager might then
// place it anew): the window system is told through the widget's window.
void SetStaysOnTop(QWidget* w, bool on)
{
    Qt::WindowFlags flags = w->windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    w->overrideWindowFlags(flags);
    if (QWindow* window = w->windowHandle())
        window->setFlags(flags);
}

} // namespace

TModalStacking::TModalStacking(QObject* parent) : QObject(parent)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

TModalStacking::~TModalStacking()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
    Restore();
}

bool TModalStacking::eventFilter(QObject* watched, QEvent* event)
{
    // Every event of the program passes here: the type is looked at first.
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType()) {
        auto* w = static_cast<QWidget*>(watched);
        // A window is shown before the window system maps it, so the others
        // have given up their place by the time it appears.
        if (IsModalWindow(w)) {
            if (type == QEvent::Show)
                Lower();
            else if (!AnyModalShown())
                Restore();
        }
    }
    return QObject::eventFilter(watched, event);
}

void TModalStacking::Lower()
{
    if (lowered_)
        return;
    lowered_ = true;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!(w->windowFlags() & Qt::WindowStaysOnTopHint) || w->isModal())
            continue;
        SetStaysOnTop(w, false);
        windows_.emplace_back(w);
    }
}

void TModalStacking::Restore()
{
    if (!lowered_)
        return;
    lowered_ = false;
    for (const QPointer<QWidget>& w : windows_)
        if (w)
            SetStaysOnTop(w, true);
    windows_.clear();
}
