#include "views/PlotFrame.h"

#include <QFocusEvent>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <exception>
#include <limits>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

#include "foundation/Messages.h"
#include "platform/qt/AvxState.h"

namespace {

// Input handlers run inside the event loop, which no exception may cross:
// a failure is shown the way the program's other commands show theirs.
template <class F>
void Guarded(F&& body)
{
    try {
        body();
    } catch (...) {
        const std::exception_ptr raised = std::current_exception();
        try {
            ShowWarning("Error", ExceptionReason(raised));
        } catch (...) {
            // Not even the box: the input is dropped.
        }
    }
}

int PixelCoordinate(double v)
{
    return ClampToInt(std::floor(v), std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

// The largest picture per pixel: the frame and a Smith chart's three
// layer images (4 bytes each) and its marker stamps (2 bytes).
constexpr std::size_t kPictureBytesPerPixel = 20;
// The budget: this share of the machine's memory, within these screens'
// worth of pictures, and above the least no more than kMostBudget.
constexpr std::size_t kShareOfMemory = 16;
constexpr std::size_t kLeastScreens = 4;
constexpr std::size_t kMostScreens = 16;
constexpr std::size_t kMostBudget = std::size_t{512} << 20;
constexpr std::size_t kLeastBudget = std::size_t{64} << 20;

std::size_t g_budgetSet = 0;
// A picture could not be made and no other has been made since.
bool g_shortReported = false;

// What is kept free beside a picture or a window for the work around it:
// Qt's painting checks none of its own allocations. (Its helper threads
// are started with the program and kept: see platform/qt/PaintThreads.h.)
constexpr std::size_t kReserve = std::size_t{64} << 20;

} // namespace

bool AddressSpaceHasRoom(std::size_t bytes)
{
    if (bytes > std::numeric_limits<std::size_t>::max() - kReserve)
        return false;
    const std::size_t size = bytes + kReserve;
    void* room = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (room == MAP_FAILED)
        return false;
    ::munmap(room, size);
    return true;
}

// The kept pictures, most recently shown first, and their sum: every
// widget that holds a frame, and apart those whose owners hold a part they
// can give back alone.
struct SKeptPictures {
    // One list, through the links `link` of its widgets.
    struct SList {
        TPlotFrame::SKeptLink TPlotFrame::*link;
        TPlotFrame* newest = nullptr;
        TPlotFrame* oldest = nullptr;
        int count = 0;

        void Unlink(TPlotFrame* f)
        {
            TPlotFrame::SKeptLink& l = f->*link;
            if (!l.listed)
                return;
            (l.newer ? (l.newer->*link).older : newest) = l.older;
            (l.older ? (l.older->*link).newer : oldest) = l.newer;
            l = TPlotFrame::SKeptLink{};
            --count;
        }
        void PutFirst(TPlotFrame* f)
        {
            if ((f->*link).listed && newest == f)
                return;
            Unlink(f);
            TPlotFrame::SKeptLink& l = f->*link;
            l.older = newest;
            (newest ? (newest->*link).newer : oldest) = f;
            newest = f;
            l.listed = true;
            ++count;
        }
    };
    static SList byFrame;
    static SList byPart;
    static std::size_t total;

    // Takes what f holds now into the sum; f leaves the lists whose share
    // it no longer holds.
    static void Recount(TPlotFrame* f)
    {
        const std::size_t part = f->PartBytes();
        const std::size_t bytes = static_cast<std::size_t>(std::max<qsizetype>(0, f->m_frame.sizeInBytes())) + part;
        total = total - f->m_keptBytes + bytes;
        f->m_keptBytes = bytes;
        f->m_partBytes = part;
        if (bytes == 0)
            byFrame.Unlink(f);
        if (part == 0 || !f->onGiveBackPart)
            byPart.Unlink(f);
    }
    // Counts what f holds after a whole paint (f first in the lists while
    // it holds anything), then, while over the budget, gives back the
    // oldest others' parts, and their frames once no part is left.
    static void Count(TPlotFrame* f)
    {
        Recount(f);
        if (f->m_keptBytes == 0)
            return;
        byFrame.PutFirst(f);
        if (f->m_partBytes > 0 && f->onGiveBackPart)
            byPart.PutFirst(f);
        const std::size_t budget = KeptPictureBudget();
        while (total > budget && byPart.oldest && byPart.oldest != f)
            byPart.oldest->GiveBackPart();
        while (total > budget && byFrame.oldest && byFrame.oldest != f)
            byFrame.oldest->GiveBack();
    }
    // f's owner gave back what it could of its part: f is asked no more
    // until its next whole paint.
    static void GaveBackPart(TPlotFrame* f)
    {
        Recount(f);
        byPart.Unlink(f);
    }
    static void Shown(TPlotFrame* f)
    {
        if (f->m_byFrame.listed)
            byFrame.PutFirst(f);
        if (f->m_byPart.listed)
            byPart.PutFirst(f);
    }
    static void Forget(TPlotFrame* f)
    {
        total -= f->m_keptBytes;
        f->m_keptBytes = 0;
        f->m_partBytes = 0;
        byFrame.Unlink(f);
        byPart.Unlink(f);
    }
    // Every picture but f's; false when there was none.
    static bool GiveBackAllBut(const TPlotFrame* f)
    {
        bool any = false;
        for (TPlotFrame* k = byFrame.oldest; k;) {
            TPlotFrame* next = k->m_byFrame.newer;
            if (k != f) {
                k->GiveBack();
                any = true;
            }
            k = next;
        }
        return any;
    }
};

SKeptPictures::SList SKeptPictures::byFrame{&TPlotFrame::m_byFrame};
SKeptPictures::SList SKeptPictures::byPart{&TPlotFrame::m_byPart};
std::size_t SKeptPictures::total = 0;

std::size_t KeptPictureBudgetFor(std::size_t memory, std::size_t screenPixels)
{
    const std::size_t screen = kPictureBytesPerPixel * screenPixels;
    const std::size_t least = std::max(kLeastBudget, kLeastScreens * screen);
    const std::size_t most = std::max(least, std::min(kMostBudget, kMostScreens * screen));
    return std::clamp(memory / kShareOfMemory, least, most);
}

std::size_t KeptPictureBudget()
{
    if (g_budgetSet > 0)
        return g_budgetSet;
    std::size_t pixels = 0;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        for (const QScreen* screen : QGuiApplication::screens()) {
            const QSize size = screen->size();
            pixels += static_cast<std::size_t>(std::max(0, size.width())) * static_cast<std::size_t>(std::max(0, size.height()));
        }
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    std::size_t memory = 0;
    if (pages > 0 && pageSize > 0)
        memory = static_cast<std::size_t>(pages) <= std::numeric_limits<std::size_t>::max() / static_cast<std::size_t>(pageSize)
                     ? static_cast<std::size_t>(pages) * static_cast<std::size_t>(pageSize)
                     : std::numeric_limits<std::size_t>::max();
    return KeptPictureBudgetFor(memory, pixels);
}

void SetKeptPictureBudget(std::size_t bytes) { g_budgetSet = bytes; }

std::size_t KeptPictureBytes() { return SKeptPictures::total; }

int KeptPictureCount() { return SKeptPictures::byFrame.count; }

TPlotFrame::TPlotFrame(QWidget* parent) : QWidget(parent)
{
    // The frame covers the whole widget: no background erase before a paint.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    SetPointer(EPlotPointer::Arrow);
}

TPlotFrame::~TPlotFrame() { SKeptPictures::Forget(this); }

void TPlotFrame::ClearHandlers()
{
    onRender = nullptr;
    onMouseDown = nullptr;
    onMouseMove = nullptr;
    onMouseUp = nullptr;
    onDoubleClick = nullptr;
    onWheel = nullptr;
    onKey = nullptr;
    onMouseLost = nullptr;
    onKeptBytes = nullptr;
    onGiveBack = nullptr;
    onGiveBackPart = nullptr;
}

void TPlotFrame::MouseLost()
{
    if (onMouseLost)
        Guarded([&] { onMouseLost(); });
}

bool TPlotFrame::event(QEvent* event)
{
    if (event->type() == QEvent::UngrabMouse)
        MouseLost();
    return QWidget::event(event);
}

void TPlotFrame::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hidden inside a window that stays on the screen (a document window
    // minimised or closed): the picture goes. A window hidden whole, or
    // minimised by the window system, keeps it for its return.
    if (!event->spontaneous() && window()->isVisible())
        GiveBack();
    MouseLost();
}

void TPlotFrame::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // With the button still held the drag goes on (the press keeps the
    // mouse); without it no release will reach this widget.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton))
        MouseLost();
}

void TPlotFrame::ResizeFrame()
{
    const int w = width();
    const int h = height();
    if (m_frame.width() != w || m_frame.height() != h || (m_frame.isNull() && w > 0 && h > 0))
        m_canvas.SetSize(w, h);
}

TCanvas& TPlotFrame::Canvas()
{
    ClearUpperAvxState();
    return m_canvas;
}

void TPlotFrame::Render()
{
    m_failed = false;
    // Without a picture, inside a window on the screen: the paint event
    // draws it if the widget can be seen at all.
    if (HasPicture() || !window()->isVisible())
        RenderNow();
    update();
}

bool TPlotFrame::TryRender()
{
    ResizeFrame();
    if (m_frame.isNull() && width() > 0 && height() > 0)
        return false;
    ClearUpperAvxState();
    if (onRender) {
        try {
            onRender();
        } catch (const std::bad_alloc&) {
            return false;
        } catch (...) {
            // A failed drawing shows what was drawn so far.
        }
    }
    return true;
}

bool TPlotFrame::RenderNow()
{
    // Room for the frame and the reserve beside it (what the owner keeps
    // beside the frame it makes only with room of its own, or goes
    // without).
    const std::size_t frame = static_cast<std::size_t>(std::max(0, width())) *
                              static_cast<std::size_t>(std::max(0, height())) * 4;
    bool room = AddressSpaceHasRoom(frame);
    if (!room && SKeptPictures::GiveBackAllBut(this))
        room = AddressSpaceHasRoom(frame);
    bool made = room && TryRender();
    if (room && !made && SKeptPictures::GiveBackAllBut(this))
        made = TryRender();
    SKeptPictures::Count(this);
    m_failed = !made;
    if (made)
        g_shortReported = false;
    else
        ReportShortOfMemory();
    return made;
}

void TPlotFrame::ReportShortOfMemory()
{
    // Once while the memory is short (until a picture is made again), in
    // one box shown after the paint or command that failed: a paint event
    // cannot run the box's event loop.
    if (g_shortReported)
        return;
    g_shortReported = true;
    try {
        QTimer::singleShot(0, QCoreApplication::instance(),
                           [] { ReportCommandFailure("Window", std::make_exception_ptr(std::bad_alloc())); });
    } catch (...) {
        // Not even that: the window shows its background.
    }
}

std::size_t TPlotFrame::PartBytes() const { return onKeptBytes ? onKeptBytes() : 0; }

void TPlotFrame::GiveBack()
{
    if (!m_frame.isNull())
        m_canvas.SetSize(0, 0);
    if (onGiveBack)
        onGiveBack();
    SKeptPictures::Forget(this);
}

void TPlotFrame::GiveBackPart()
{
    if (onGiveBackPart)
        onGiveBackPart();
    SKeptPictures::GaveBackPart(this);
}

void TPlotFrame::Shown() { SKeptPictures::Shown(this); }

void TPlotFrame::SetPointer(EPlotPointer pointer)
{
    m_pointer = pointer;
    setCursor(PointerCursor(pointer));
}

int TPlotFrame::AddWheelDelta(int delta)
{
    if ((m_wheelSum > 0 && delta < 0) || (m_wheelSum < 0 && delta > 0))
        m_wheelSum = 0;
    const std::int64_t sum = static_cast<std::int64_t>(m_wheelSum) + delta;
    const std::int64_t steps = sum / 120;
    m_wheelSum = static_cast<int>(sum - steps * 120);
    return static_cast<int>(steps);
}

void TPlotFrame::paintEvent(QPaintEvent* event)
{
    // Seen now: a picture given back or never made is drawn first.
    if (!HasPicture() && !m_failed)
        RenderNow();
    else
        Shown();
    try {
        QPainter painter(this);
        const QRect area = event->rect();
        if (!m_frame.isNull())
            painter.drawImage(area.topLeft(), m_frame, area);
        // Parts not covered by the frame (only between a resize and its
        // render) show the window colour.
        const QRect covered(0, 0, m_frame.width(), m_frame.height());
        if (!covered.contains(area)) {
            const QRegion rest = QRegion(area).subtracted(QRegion(covered));
            for (const QRect& r : rest)
                painter.fillRect(r, palette().window());
        }
    } catch (...) {
    }
    // After Qt's blit (the painter has ended).
    ClearUpperAvxState();
}

void TPlotFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize event for the size the frame already has (one that was
    // pending while the widget was hidden) needs no new picture.
    if (!m_frame.isNull() && event->size() == m_frame.size())
        return;
    Render();
}

void TPlotFrame::Mouse(const std::function<void(const TPlotMouseEvent&)>& handler, QMouseEvent* event)
{
    event->accept();
    if (!handler)
        return;
    TPlotMouseEvent e;
    e.x = PixelCoordinate(event->position().x());
    e.y = PixelCoordinate(event->position().y());
    e.button = event->button();
    e.buttons = event->buttons();
    e.modifiers = event->modifiers();
    Guarded([&] { handler(e); });
}

void TPlotFrame::mousePressEvent(QMouseEvent* event) { Mouse(onMouseDown, event); }
void TPlotFrame::mouseMoveEvent(QMouseEvent* event) { Mouse(onMouseMove, event); }
void TPlotFrame::mouseReleaseEvent(QMouseEvent* event) { Mouse(onMouseUp, event); }
void TPlotFrame::mouseDoubleClickEvent(QMouseEvent* event) { Mouse(onDoubleClick, event); }

void TPlotFrame::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore(); // a sideways wheel: not ours
        return;
    }
    const int steps = AddWheelDelta(delta);
    if (steps == 0) {
        event->accept(); // part of a step, kept for the next delta
        return;
    }
    bool handled = false;
    if (onWheel) {
        TPlotWheelEvent e;
        e.x = PixelCoordinate(event->position().x());
        e.y = PixelCoordinate(event->position().y());
        e.steps = steps;
        e.modifiers = event->modifiers();
        Guarded([&] { handled = onWheel(e); });
    }
    event->setAccepted(handled);
}

bool TPlotFrame::Key(QKeyEvent* event, bool down)
{
    if (!onKey)
        return false;
    TPlotKeyEvent e;
    e.key = event->key();
    e.modifiers = event->modifiers();
    e.down = down;
    e.autoRepeat = event->isAutoRepeat();
    bool handled = false;
    Guarded([&] { handled = onKey(e); });
    return handled;
}

void TPlotFrame::keyPressEvent(QKeyEvent* event)
{
    if (Key(event, true))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

void TPlotFrame::keyReleaseEvent(QKeyEvent* event)
{
    if (Key(event, false))
        event->accept();
    else
        QWidget::keyReleaseEvent(event);
}
