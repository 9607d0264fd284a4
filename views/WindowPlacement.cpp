/*
 * Places, sizes and stores the program's windows within the desktop. Positions and sizes are
 * worked on 64-bit values and brought back to int with SaturateInt64, so far-off stored
 * coordinates cannot overflow. XchgWindowPlacement reads or writes a document window's state and
 * rectangle through an XML node. When a read size has to be cut, it keeps both the stored and the
 * used size on the frame, so an unchanged window is written back as it was read. Other helpers
 * centre dialogs at each showing, cascade MDI subwindows and fit a client rectangle plus its frame
 * margins into a screen area.
 */
#include "views/WindowPlacement.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QRect>
#include <QScreen>
#include <QSize>
#include <QStyle>
#include <QVariant>
#include <QWindow>

#include <algorithm>
#include <cstdint>

#include "foundation/XmlNode.h"
#include "views/PlotUtils.h"

namespace {

using i64 = std::int64_t;

// A document window whose stored size was cut to the desktop keeps both
// sizes on its frame, so that storing it unchanged writes what was read.
constexpr char kStoredSizeProperty[] = "ostStoredSize";
// Both properties are set together and cleared together; storing uses the stored size only while
// the frame's size still equals the used one.
constexpr char kUsedSizeProperty[] = "ostUsedSize";

// The right and bottom ends are x + width and y + height, so QRect(0, 0, 10, 5) becomes {0, 0, 10,
// 5}.
TRect RectOf(const QRect& r) { return TRect{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }

std::optional<QMargins>& FrameMarginsOverride()
{
    // The value is empty until SetWindowFrameMarginsOverride sets it; while it is set,
    // WindowFrameMargins returns it for every window.
    static std::optional<QMargins> margins;
    return margins;
}

// Platforms that draw no frames around windows.
bool PlatformHasFrames()
{
    // Any platform other than these two counts as drawing frames.
    const QString name = QGuiApplication::platformName();
    return name != QLatin1String("offscreen") && name != QLatin1String("minimal");
}

// One extent of FitClientIntoArea: the frame from `start` (client start
// minus the frame before it) over `extent` (client extent plus both frame
// sides) kept within lo..hi; returns the client's start and extent.
void FitExtent(i64 clientStart, i64 clientExtent, i64 before, i64 after, i64 lo, i64 hi, i64* start, i64* extent)
{
    // Example: lo 0, hi 1000, client start 950, extent 200, before 5, after 5. The frame extent is
    // 210, and the frame start 945 is clamped to 790, so the client starts at 795 with extent 200.
    // A frame wider than the room is cut to the room, which shrinks the client. Because
    // frameExtent never exceeds room, the clamp bounds stay ordered whenever hi >= lo.
    const i64 room = std::max<i64>(hi - lo, 0);
    i64 frameExtent = std::min(std::max<i64>(clientExtent, 0) + before + after, room);
    i64 frameStart = std::clamp(clientStart - before, lo, hi - frameExtent);
    *start = frameStart + before;
    *extent = std::max<i64>(frameExtent - before - after, 0);
}

// The rule of KeepWindowInArea on 64-bit values.
void PullIntoArea(const TRect& area, i64* left, i64* top, i64 width, i64 height)
{
    // At least 100 units of the window stay in the area on each axis. The second check of each
    // axis runs last and wins. Example: area top 0, top -500 and height 200 give top -100, so the
    // window's lower 100 units show.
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
    // A form inside an MDI area is moved and sized through its QMdiSubWindow; any other form is
    // its own frame.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
        return sub;
    return form;
}

TRect VirtualDesktop()
{
    // The virtual geometry spans all screens; with no primary screen, 1024 x 768 stands in.
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return TRect{0, 0, 1024, 768};
    return RectOf(screen->virtualGeometry());
}

TRect AvailableDesktop()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // An invalid rectangle, from no screen or an empty geometry, also falls back to 1024 x 768.
    const QRect r = screen ? screen->availableVirtualGeometry() : QRect();
    if (!r.isValid())
        return TRect{0, 0, 1024, 768};
    return RectOf(r);
}

int UsableWindowExtent(int stored, int minimum, int desktopExtent)
{
    // Example: with minimum 150 and desktop 1920, stored 3000 gives 1920 and stored 50 gives 150.
    // A desktop of 100 lowers the minimum to 100 so the clamp range stays ordered, and a desktop
    // extent of 0 or less counts as 1.
    const int most = std::max(desktopExtent, 1);
    return std::clamp(stored, std::min(minimum, most), most);
}

TRect ScreensDesktop()
{
    // The bounding union of every screen's full geometry, unlike the available area used
    // elsewhere.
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
    // The values are widened so that sums such as top + height cannot overflow int, then saturated
    // back.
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
    // The extents are taken in 64 bits, so an inverted or huge rectangle cannot overflow.
    const i64 width = i64{window.right} - window.left;
    const i64 height = i64{window.bottom} - window.top;
    PullIntoArea(desktop, &left, &top, width, height);
    return TRect{SaturateInt64(left), SaturateInt64(top), SaturateInt64(left + width), SaturateInt64(top + height)};
}

void PlaceWindowInArea(QWidget* window, const TRect& area, int left, int top, int width, int height)
{
    // The size is first cut to the available desktop and then raised to the window's least size;
    // after that, the position is pulled so at least 100 units stay in `area`.
    const TRect desktop = AvailableDesktop();
    const QSize size = SizeWindowTakes(window, UsableWindowExtent(width, 0, desktop.Width()),
                                       UsableWindowExtent(height, 0, desktop.Height()));
    KeepWindowInArea(area, &left, &top, size.width(), size.height());
    window->move(left, top);
    window->resize(size);
}

void XchgWindowPlacement(CXMLNode* window, QWidget* frame, EWindowFit fit)
{
    if (!window)
        return;
    // The state is stored as 0 (normal), 1 (minimized) or 2 (maximized); maximized wins when both
    // flags are set.
    const Qt::WindowStates now = frame->windowState();
    int state = (now & Qt::WindowMaximized) ? 2 : (now & Qt::WindowMinimized) ? 1 : 0;
    state = window->Xchg("state", state);
    if (!window->storing) {
        // Other state flags are kept while minimized and maximized are replaced; any state value
        // other than 1 or 2 reads as normal.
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
    // For a maximized window the rectangle is neither written nor read.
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
        // The stored size is written back only while the frame still has the size it was given
        // when read.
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
    // AsStored places the window as read, within the virtual desktop; the other fit also bounds
    // the size to the available desktop.
    if (fit == EWindowFit::AsStored) {
        PlaceWindowInArea(frame, VirtualDesktop(), left, top, width, height);
    } else {
        // No larger than the desktop, no smaller than the form's least size.
        const TRect available = AvailableDesktop();
        // At least 150 units each way (less on a smaller desktop), at most the available desktop,
        // then raised to the form's least size.
        const QSize used = SizeWindowTakes(frame, UsableWindowExtent(width, 150, available.Width()),
                                           UsableWindowExtent(height, 150, available.Height()));
        // The rectangle is pulled onto the union of all screens, so a window stored past the last
        // screen still shows at least 100 units.
        const TRect placed = PullOntoDesktop(TRect{left, top, SaturateInt64(i64{left} + used.width()),
                                                   SaturateInt64(i64{top} + used.height())},
                                             ScreensDesktop());
        frame->move(placed.left, placed.top);
        frame->resize(used);
    }
    // A size that differs from the read one keeps both sizes on the frame; a size read unchanged
    // clears any earlier pair.
    if (frame->width() != width || frame->height() != height) {
        frame->setProperty(kStoredSizeProperty, QSize(width, height));
        frame->setProperty(kUsedSizeProperty, frame->size());
    } else {
        frame->setProperty(kStoredSizeProperty, QVariant());
        frame->setProperty(kUsedSizeProperty, QVariant());
    }
}

namespace {

// The outermost window a window belongs to: for the program's dialogs and
// tool windows the main window.
QWidget* OutermostWindow(QWidget* window)
{
    // window() stops at a window, but a dialog's window still has a parent widget, so the loop
    // climbs through each parent's window until one has none.
    QWidget* top = window->window();
    while (QWidget* parent = top->parentWidget())
        top = parent->window();
    return top;
}

void CentreWindow(QWidget* window, ECentreOn on)
{
    const QWidget* main = OutermostWindow(window);
    // The main window's screen is used while it shows, otherwise the window's own screen; with no
    // screen, the primary screen's available area.
    const QScreen* screen = main != window && main->isVisible() ? main->screen() : window->screen();
    const TRect available = screen ? RectOf(screen->availableGeometry()) : PrimaryAvailableArea();
    const TRect target = on == ECentreOn::MainWindow && main != window && main->isVisible()
                             ? RectOf(main->geometry().marginsAdded(WindowFrameMargins(main)))
                             : available;
    const QMargins frame = WindowFrameMargins(window);
    // The size it shows at: its layout may still make it larger.
    const QSize client = SizeWindowTakes(window, window->width(), window->height());
    const QSize outer = client.grownBy(frame);
    // The frame's left and top are added back because geometry is the client rectangle. Example:
    // target left 0, width 1920, outer width 820, frame left 0 gives client left (1920 - 820) / 2
    // = 550.
    const i64 left = i64{target.left} + (i64{target.Width()} - outer.width()) / 2 + frame.left();
    const i64 top = i64{target.top} + (i64{target.Height()} - outer.height()) / 2 + frame.top();
    // Kept inside the screen where it fits; the size stays as it is.
    const SWindowBounds placed = FitClientIntoArea(
        SWindowBounds{SaturateInt64(left), SaturateInt64(top), client.width(), client.height()}, frame, available);
    // Only the position changes from what FitClientIntoArea might do to the size: the client size
    // is set as measured.
    window->setGeometry(placed.left, placed.top, client.width(), client.height());
}

class TCentreAtShowing final : public QObject {
public:
    // The filter is a child of the window, so Qt destroys it with the window.
    TCentreAtShowing(QWidget* window, ECentreOn on) : QObject(window), window_(window), on_(on)
    {
        window->installEventFilter(this);
    }

protected:
    // Only non-spontaneous Show events, those from the program's own show calls, re-centre. The
    // base filter's answer is returned, so the event still reaches the window.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Before the window's own handling: a dialog that finds itself
        // placed leaves its place alone.
        if (watched == window_ && event->type() == QEvent::Show && !event->spontaneous())
            CentreWindow(window_, on_);
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* window_;
    ECentreOn on_;
};

} // namespace

void CentreAtEveryShowing(QWidget* window, ECentreOn on)
{
    // Each call adds another filter, so calling it twice for one window centres it twice at each
    // showing.
    if (window)
        new TCentreAtShowing(window, on);
}

// Example: area 800 x 600, step 20: corners = min(400, 300) / 20 + 1 = 16, so the 17th window
// starts again at offset 0. Each offset is at most half the area, so the cut widths and heights
// never go negative.
std::vector<QRect> CascadeRects(const QSize& area, const std::vector<QSize>& sizes, int step)
{
    const int w = std::max(area.width(), 0);
    const int h = std::max(area.height(), 0);
    // A step of at least 1 keeps the division below from dividing by zero.
    step = std::max(step, 1);
    // Corners from the top-left down to the middle of the area.
    const int corners = std::min(w - w / 2, h - h / 2) / step + 1;
    std::vector<QRect> rects;
    rects.reserve(sizes.size());
    for (std::size_t k = 0; k < sizes.size(); ++k) {
        const int offset = static_cast<int>(k % static_cast<std::size_t>(corners)) * step;
        const QSize own = sizes[k].expandedTo(QSize(0, 0));
        rects.emplace_back(offset, offset, std::min(own.width(), w - offset), std::min(own.height(), h - offset));
    }
    return rects;
}

void CascadeSubWindows(QMdiArea* area)
{
    if (!area)
        return;
    std::vector<QMdiSubWindow*> subs;
    std::vector<QSize> sizes;
    // Stacking order lists the topmost window last, so it gets the last offset in the cycle.
    for (QMdiSubWindow* sub : area->subWindowList(QMdiArea::StackingOrder)) {
        if (!sub->isVisible() || sub->isMinimized())
            continue;
        // A maximized window is restored first, so its normal size is the one that is cascaded.
        if (sub->isMaximized())
            sub->showNormal();
        subs.push_back(sub);
        sizes.push_back(sub->size());
    }
    if (subs.empty())
        return;
    // Each window is offset one title-bar height from the previous one.
    const int step = subs.front()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, subs.front());
    const std::vector<QRect> rects = CascadeRects(area->viewport()->size(), sizes, step);
    for (std::size_t k = 0; k < subs.size(); ++k) {
        // Never smaller than the user can make it.
        const QRect& r = rects[k];
        subs[k]->setGeometry(QRect(r.topLeft(), SizeWindowTakes(subs[k], r.width(), r.height())));
    }
}

QMargins WindowFrameMargins(const QWidget* window)
{
    // An override, while set, takes precedence over everything else.
    if (FrameMarginsOverride())
        return *FrameMarginsOverride();
    // A window the platform has made knows its frame; a window system
    // reports it only once it has framed the window (none yet: unknown).
    if (const QWindow* handle = window ? window->windowHandle() : nullptr; handle && handle->handle()) {
        const QMargins own = handle->frameMargins();
        if (!own.isNull())
            return own;
    }
    // Frameless windows, and platforms that draw no frames, get no margins.
    if (!PlatformHasFrames() || (window && (window->windowFlags() & Qt::FramelessWindowHint)))
        return QMargins();
    const QStyle* style = window ? window->style() : QApplication::style();
    // With no frame reported yet, the estimate is a title bar on top and nothing on the other
    // sides.
    return QMargins(0, style ? style->pixelMetric(QStyle::PM_TitleBarHeight) : 0, 0, 0);
}

void SetWindowFrameMarginsOverride(std::optional<QMargins> margins) { FrameMarginsOverride() = margins; }

SWindowBounds FitClientIntoArea(const SWindowBounds& client, const QMargins& frame, const TRect& area)
{
    // An empty or inverted area leaves the client unchanged; this also keeps FitExtent's clamp
    // bounds ordered.
    if (area.right <= area.left || area.bottom <= area.top)
        return client;
    i64 left = 0, top = 0, width = 0, height = 0;
    // Each axis is fitted on its own, with the frame sides that lie before and after the client on
    // that axis.
    FitExtent(client.left, client.width, frame.left(), frame.right(), area.left, area.right, &left, &width);
    FitExtent(client.top, client.height, frame.top(), frame.bottom(), area.top, area.bottom, &top, &height);
    return SWindowBounds{SaturateInt64(left), SaturateInt64(top), SaturateInt64(width), SaturateInt64(height)};
}

TRect PrimaryAvailableArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? RectOf(screen->availableGeometry()) : TRect{0, 0, 1024, 768};
}

TRect AvailableAreaFor(const SWindowBounds& b)
{
    // The window belongs to the screen holding its centre; QRect's right() and bottom() are
    // inclusive, so edge points count.
    const i64 x = i64{b.left} + b.width / 2;
    const i64 y = i64{b.top} + b.height / 2;
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect g = screen->geometry();
        if (x >= g.left() && x <= g.right() && y >= g.top() && y <= g.bottom())
            return RectOf(screen->availableGeometry());
    }
    // A centre on no screen falls back to the primary screen's available area.
    return PrimaryAvailableArea();
}

QSize SizeWindowTakes(QWidget* window, int width, int height)
{
    // Activating the layout first brings the minimum size and size hint it sets up to date.
    if (QLayout* layout = window->layout())
        layout->activate();
    QSize least = window->minimumSize();
    // A document window's frame takes any size it is given, but below its
    // size hint's least (all that the user can make it) it shows nothing.
    if (!window->isWindow())
        least = least.expandedTo(window->minimumSizeHint());
    // Example: asked 100 x 80 with least size 150 x 120 gives 150 x 120. The maximum is applied
    // last, so it wins when it is below the least size.
    return QSize(width, height).expandedTo(least).boundedTo(window->maximumSize());
}

SWindowBounds FitWindowIntoArea(QWidget* window, const SWindowBounds& client, const TRect& area)
{
    const QSize size = SizeWindowTakes(window, client.width, client.height);
    return FitClientIntoArea(SWindowBounds{client.left, client.top, size.width(), size.height()},
                             WindowFrameMargins(window), area);
}

void ResizeWithinArea(QWidget* window, const QSize& size, const TRect& area)
{
    if (!window)
        return;
    const QMargins frame = WindowFrameMargins(window);
    const QRect before = window->geometry().marginsAdded(frame);
    window->resize(size);
    const QRect after = window->geometry().marginsAdded(frame);
    // The shift along one axis: back in over an end edge the frame kept.
    auto shift = [](i64 beforeEnd, i64 start, i64 end, i64 lo, i64 hi) -> i64 {
        // There is no shift when the end stays within hi, or when it was already past hi before
        // the resize. Otherwise the window moves back by the overshoot, but not so far that its
        // start passes lo. Example: lo 0, hi 1000, start 400, end 1100 gives -100.
        if (end <= hi || beforeEnd > hi)
            return 0;
        return std::max(hi - end, std::min<i64>(0, lo - start));
    };
    const i64 dx = shift(i64{before.x()} + before.width(), after.x(), i64{after.x()} + after.width(), area.left,
                         area.right);
    const i64 dy = shift(i64{before.y()} + before.height(), after.y(), i64{after.y()} + after.height(), area.top,
                         area.bottom);
    if (dx != 0 || dy != 0)
        window->move(SaturateInt64(window->x() + dx), SaturateInt64(window->y() + dy));
}

void PlaceTopLevelWindow(QWidget* window, const SWindowBounds& client, const TRect& area)
{
    if (!window)
        return;
    SWindowBounds b = client;
    const TRect desktop = AvailableDesktop();
    // The extents are cut to the desktop first, then raised to the window's least size and fitted
    // with its frame into `area`.
    b.width = UsableWindowExtent(b.width, 0, desktop.Width());
    b.height = UsableWindowExtent(b.height, 0, desktop.Height());
    b = FitWindowIntoArea(window, b, area);
    window->setGeometry(b.left, b.top, b.width, b.height);
}

bool IsUsableStoredSize(int width, int height, const TRect& area)
{
    // Both extents must be positive and fit the area; otherwise WithUsableSize substitutes the
    // default size.
    return width > 0 && height > 0 && width <= area.Width() && height <= area.Height();
}

SWindowBounds WithUsableSize(const SWindowBounds& stored, const QSize& defaultSize, const TRect& area)
{
    if (IsUsableStoredSize(stored.width, stored.height, area))
        return stored;
    // The stored position is kept even when the size is replaced.
    return SWindowBounds{stored.left, stored.top, defaultSize.width(), defaultSize.height()};
}

SWindowBounds XchgToolWindowBounds(CXMLNode* node, const QWidget* window)
{
    const QRect g = window->geometry();
    SWindowBounds b;
    // These keys are capitalised, unlike those of XchgWindowPlacement, and the bounds are returned
    // without being applied to the window.
    b.left = node->Xchg("Left", g.x());
    b.top = node->Xchg("Top", g.y());
    b.width = node->Xchg("Width", g.width());
    b.height = node->Xchg("Height", g.height());
    return b;
}
