#include "views/WindowPlacement.h"

#include <QGuiApplication>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSize>
#include <QVariant>

#include <algorithm>
#include <cstdint>

#include "foundation/XmlNode.h"
#include "views/PlotUtils.h"

namespace {

using i64 = std::int64_t;

// A document window whose stored size was cut to the desktop keeps both
// sizes on its frame, so that storing it unchanged writes what was read.
constexpr char kStoredSizeProperty[] = "ostStoredSize";
constexpr char kUsedSizeProperty[] = "ostUsedSize";

TRect RectOf(const QRect& r) { return TRect{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }

// The rule of KeepWindowInArea on 64-bit values.
void PullIntoArea(const TRect& area, i64* left, i64* top, i64 width, i64 height)
{
    if (*top > i64{area.bottom} - 100)
        *top = i64{area.bottom} - 100;
    if (*top + height < i64{area.top} + 100)
        *top = i64{area.top} + 100 - height;
    if (*left > i64{area.right} - 100)
        *left = i64{area.right} - 100;
    if (*left + width < i64{area.left} + 100)
        *left = i64{area.left} + 100 - width;
}

} // namespace

QWidget* HostFrame(QWidget* form)
{
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
        return sub;
    return form;
}

TRect VirtualDesktop()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return TRect{0, 0, 1024, 768};
    return RectOf(screen->virtualGeometry());
}

TRect AvailableDesktop()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect r = screen ? screen->availableVirtualGeometry() : QRect();
    if (!r.isValid())
        return TRect{0, 0, 1024, 768};
    return RectOf(r);
}

int UsableWindowExtent(int stored, int minimum, int desktopExtent)
{
    const int most = std::max(desktopExtent, 1);
    return std::clamp(stored, std::min(minimum, most), most);
}

TRect ScreensDesktop()
{
    QRect desktop;
    for (const QScreen* screen : QGuiApplication::screens())
        if (screen)
            desktop = desktop.united(screen->geometry());
    if (!desktop.isValid())
        desktop = QRect(0, 0, 1024, 768);
    return RectOf(desktop);
}

void KeepWindowInArea(const TRect& area, int* left, int* top, int width, int height)
{
    i64 l = *left;
    i64 t = *top;
    PullIntoArea(area, &l, &t, width, height);
    *top = SaturateInt64(t);
    *left = SaturateInt64(l);
}

TRect PullOntoDesktop(const TRect& window, const TRect& desktop)
{
    i64 left = window.left;
    i64 top = window.top;
    const i64 width = i64{window.right} - window.left;
    const i64 height = i64{window.bottom} - window.top;
    PullIntoArea(desktop, &left, &top, width, height);
    return TRect{SaturateInt64(left), SaturateInt64(top), SaturateInt64(left + width), SaturateInt64(top + height)};
}

void PlaceWindowInArea(QWidget* window, const TRect& area, int left, int top, int width, int height)
{
    const TRect desktop = AvailableDesktop();
    width = UsableWindowExtent(width, 0, desktop.Width());
    height = UsableWindowExtent(height, 0, desktop.Height());
    KeepWindowInArea(area, &left, &top, width, height);
    window->move(left, top);
    window->resize(width, height);
}

void XchgWindowPlacement(CXMLNode* window, QWidget* frame, EWindowFit fit)
{
    if (!window)
        return;
    const Qt::WindowStates now = frame->windowState();
    int state = (now & Qt::WindowMaximized) ? 2 : (now & Qt::WindowMinimized) ? 1 : 0;
    state = window->Xchg("state", state);
    if (!window->storing) {
        const Qt::WindowStates rest = now & ~(Qt::WindowMinimized | Qt::WindowMaximized);
        switch (state) {
        case 1:
            frame->setWindowState(rest | Qt::WindowMinimized);
            break;
        case 2:
            frame->setWindowState(rest | Qt::WindowMaximized);
            break;
        default:
            state = 0;
            frame->setWindowState(rest);
            break;
        }
    }
    if (state == 2)
        return;
    int top = frame->y();
    int left = frame->x();
    int width = frame->width();
    int height = frame->height();
    if (window->storing) {
        // A size cut to the desktop that the user left as it was is stored
        // as it was read.
        const QVariant used = frame->property(kUsedSizeProperty);
        const QVariant stored = frame->property(kStoredSizeProperty);
        if (used.isValid() && stored.isValid() && used.toSize() == frame->size()) {
            width = stored.toSize().width();
            height = stored.toSize().height();
        }
    }
    top = window->Xchg("top", top);
    left = window->Xchg("left", left);
    width = window->Xchg("width", width);
    height = window->Xchg("height", height);
    if (window->storing)
        return;
    if (fit == EWindowFit::AsStored) {
        PlaceWindowInArea(frame, VirtualDesktop(), left, top, width, height);
    } else {
        // No larger than the desktop, no smaller than the form's least size.
        const TRect available = AvailableDesktop();
        const int usedWidth = UsableWindowExtent(width, 150, available.Width());
        const int usedHeight = UsableWindowExtent(height, 150, available.Height());
        const TRect placed = PullOntoDesktop(TRect{left, top, SaturateInt64(i64{left} + usedWidth),
                                                   SaturateInt64(i64{top} + usedHeight)},
                                             ScreensDesktop());
        frame->move(placed.left, placed.top);
        frame->resize(usedWidth, usedHeight);
    }
    if (frame->width() != width || frame->height() != height) {
        frame->setProperty(kStoredSizeProperty, QSize(width, height));
        frame->setProperty(kUsedSizeProperty, frame->size());
    } else {
        frame->setProperty(kStoredSizeProperty, QVariant());
        frame->setProperty(kUsedSizeProperty, QVariant());
    }
}

SWindowBounds XchgToolWindowBounds(CXMLNode* node, const QWidget* window)
{
    SWindowBounds b;
    b.left = node->Xchg("Left", window->x());
    b.top = node->Xchg("Top", window->y());
    b.width = node->Xchg("Width", window->width());
    b.height = node->Xchg("Height", window->height());
    return b;
}
