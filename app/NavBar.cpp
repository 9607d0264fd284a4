/*
 * Draws the navigation bar into an off-screen image and turns clicks on it into hits.
 * TNavigationBar::Render asks the `documents` callback for the list and has CNavigationBar::Paint
 * lay out and draw every tab. Paint records each tab's rectangles in `layout`, and HitTest later
 * reads them, so a hit always refers to the last paint. Clicks on an arrow change
 * `firstVisibleTab` and redraw the bar; every other hit goes to `onHit`.
 */
#include "app/NavBar.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <exception>

#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/Wins.h"
#include "views/PlotUtils.h"

namespace {

constexpr TColor kTabGrey = TColor{0x808080};
constexpr TColor kInactiveTab = TColor{0xECECEC};
constexpr TColor kActiveTitle = TColor{0xFF0000};  // blue
constexpr TColor kArrowFace = TColor{0xF0F0F0};
constexpr TColor kArrowFaceDisabled = TColor{0xECECEC};
constexpr TColor kIconActiveGround = TColor{0x00D7FF};  // gold

// A 16 x 16 picture of a window kind with its top-left corner at (x, y):
// a plot with a trace (Run), a circle with its axis (Smith chart) or a grid
// (table); the active window's picture has a gold ground.
void DrawWindowIcon(TCanvas& c, int x, int y, int kind, bool active)
{
    // The frame is one pixel shorter than it is wide; the picture is drawn one pixel below the
    // icon rectangle's top.
    c.pen = TPen{kTabGrey};
    c.brush = TBrush{active ? kIconActiveGround : clWhite};
    c.Rectangle(x, y, x + 16, y + 15);
    switch (kind) {
    case kWinRun: {
        c.pen = TPen{TColor{0x008000}};
        // The five points make a zigzag, so the icon reads as a plotted trace.
        const std::array<TPoint, 5> trace{{{x + 2, y + 11}, {x + 5, y + 5}, {x + 8, y + 9}, {x + 11, y + 3}, {x + 14, y + 7}}};
        c.Polyline(trace);
        break;
    }
    case kWinSmith:
        c.pen = TPen{TColor{0xC00000}};
        c.brush.style = TBrushStyle::Clear;
        c.Ellipse(x + 2, y + 1, x + 14, y + 14);
        c.Ellipse(x + 8, y + 4, x + 14, y + 11);
        c.MoveTo(x + 2, y + 7);
        c.LineTo(x + 14, y + 7);
        break;
    case kWinTable:
        c.pen = TPen{TColor{0x404040}};
        for (int k = 1; k < 4; ++k) {
            c.MoveTo(x + 1, y + k * 4 - 1);
            c.LineTo(x + 15, y + k * 4 - 1);
        }
        c.MoveTo(x + 6, y + 1);
        c.LineTo(x + 6, y + 14);
        c.MoveTo(x + 11, y + 1);
        c.LineTo(x + 11, y + 14);
        break;
    default:
        break;
    }
}

// A point of the arrow's outline, measured from the outer edge of its zone.
TPoint ArrowPoint(const TRect& client, bool rightSide, int x, int y)
{
    // On the right side x counts leftwards from the client's right edge, so one outline mirrors
    // into both arrows.
    return TPoint{rightSide ? client.right - x : x, y};
}

} // namespace

// ---------------------------------------------------------------------------
// CNavigationBar
// ---------------------------------------------------------------------------

void CNavigationBar::FreeLayout()
{
    // Tabs scrolled off to the left and null documents keep this empty state after the next Paint.
    // HitTest skips their empty rectangles.
    layout.clear();
    leftArrowShown = false;
    rightArrowShown = false;
}

void CNavigationBar::Paint(TCanvas& canvas, const std::vector<CDoc*>& docs)
{
    FreeLayout();
    // One entry per document, including those before firstVisibleTab, so a hit's `doc` indexes the
    // caller's list directly.
    layout.assign(docs.size(), SNavDocLayout{});
    const TRect client = canvas.ClientRect();
    const int count = static_cast<int>(docs.size());
    // After documents were closed the first visible tab may lie past the
    // end; keep at least the last one in view.
    firstVisibleTab = std::clamp(firstVisibleTab, 0, std::max(0, count - 1));

    canvas.ClearClip();
    canvas.pen = TPen{};
    canvas.brush = TBrush{kNavBackground};
    canvas.FillRect(client);
    canvas.bkMode = TBkMode::Transparent;

    // With a 20 px arrow zone the first tab starts at 19 + 8 = 27, just past the left arrow.
    int x = arrowZoneWidth - 1;
    for (int i = firstVisibleTab; i < count; ++i) {
        CDoc* doc = docs[static_cast<std::size_t>(i)];
        SNavDocLayout& l = layout[static_cast<std::size_t>(i)];
        // A null entry takes no space and keeps an empty layout.
        if (!doc)
            continue;
        const bool active = doc == g_ActiveDoc;
        x += 8;
        l.Tab.left = x;
        l.Tab.top = 2;
        l.Tab.bottom = 23;
        // The title is followed by 20 px of padding. For example, a 50 px title at left 27 puts
        // the first icon at x = 97.
        x += canvas.TextWidth(doc->title) + 20;
        // Only the first kNavMaxIcons windows get icons, because SNavDocLayout::Win has that many
        // slots.
        const int winCount = std::min(doc->wins ? doc->wins->Count() : 0, kNavMaxIcons);
        for (int k = 0; k < winCount; ++k) {
            // Icons are 17 px wide and set 20 px apart: with two windows they span 97-114 and
            // 117-134, and x ends at 137.
            l.Win[k] = TRect{x, l.Tab.top + 2, x + 17, l.Tab.bottom - 2};
            x += 20;
        }
        l.winCount = winCount;
        x += 3;
        // The bar's rows run 2 to 23, so mid is 12 and the 9 px close box spans 7-16. In the
        // example it spans x 140-149.
        const int mid = l.Tab.top + (l.Tab.bottom - l.Tab.top) / 2;
        l.Close = TRect{x, mid - 5, x + 9, mid + 4};
        x += 14;
        // In the example the tab's right edge is 140 + 14 = 154, and the next tab starts at 162.
        l.Tab.right = x;
        // The active tab's bottom reaches below the bar, so its bottom edge falls outside the
        // image and the tab looks open towards the page.
        if (active)
            l.Tab.bottom = client.bottom + 5;

        // The tab, its close box and, for the active one, its dark edge.
        canvas.pen = TPen{kTabGrey};
        canvas.brush = TBrush{active ? clWhite : kInactiveTab};
        canvas.Rectangle(l.Tab);
        DrawRectOutline(canvas, l.Close.left, l.Close.top, l.Close.right, l.Close.bottom);
        canvas.pen = TPen{clBlack};
        if (active) {
            canvas.MoveTo(l.Tab.left + 1, l.Tab.top - 1);
            canvas.LineTo(l.Tab.right, l.Tab.top - 1);
            canvas.LineTo(l.Tab.right, l.Tab.bottom - 1);
        }
        canvas.MoveTo(l.Close.left + 2, l.Close.top + 2);
        canvas.LineTo(l.Close.right - 1, l.Close.bottom - 1);
        canvas.MoveTo(l.Close.right - 2, l.Close.top + 2);
        canvas.LineTo(l.Close.left + 1, l.Close.bottom - 1);
        canvas.font.color = active ? kActiveTitle : clBlack;
        canvas.TextOut(l.Tab.left + 10, l.Tab.top + 4, doc->title);

        // Icons are drawn after the tab, so they sit on top of its fill.
        for (int k = 0; k < winCount; ++k) {
            const CWin* win = doc->wins->Get(k);
            // Only the active document can show a gold icon, even when another document also holds
            // g_ActiveWin.
            const bool activeWin = active && win == g_ActiveWin;
            DrawWindowIcon(canvas, l.Win[k].left, l.Win[k].top + 1, win ? win->kind : kWinNone, activeWin);
        }
    }

    // x is now the right end of the last tab; the right arrow is needed once that end reaches
    // under its zone.
    leftArrowShown = firstVisibleTab > 0;
    rightArrowShown = client.right - arrowZoneWidth < x;
    if (leftArrowShown)
        PaintScrollArrow(canvas, client, false, true, arrowZoneWidth, client.Height());
    if (rightArrowShown)
        PaintScrollArrow(canvas, client, true, true, arrowZoneWidth, client.Height());
    // Paint switched text to transparent drawing; this restores the canvas's opaque mode before
    // returning.
    canvas.bkMode = TBkMode::Opaque;
}

void CNavigationBar::PaintScrollArrow(TCanvas& canvas, const TRect& client, bool rightSide, bool enabled, int w,
                                      int h)
{
    // The zone spans the whole height from y 0, not the client's top.
    const TRect zone = rightSide ? TRect{client.right - w, 0, client.right, h} : TRect{0, 0, w, h};
    const int m = h / 2;
    canvas.pen = TPen{clBlack};
    canvas.brush = TBrush{enabled ? kArrowFace : kArrowFaceDisabled};
    canvas.FillRect(zone);
    if (enabled) {
        canvas.SetClipRect(zone);
        // The outline is a left-pointing arrow with its tip 4 px from the outer edge and its shaft
        // ending at 17. The last point repeats the first, so the polyline is closed.
        const std::array<TPoint, 8> outline{{
            ArrowPoint(client, rightSide, 4, m), ArrowPoint(client, rightSide, 12, m - 8),
            ArrowPoint(client, rightSide, 12, m - 4), ArrowPoint(client, rightSide, 17, m - 4),
            ArrowPoint(client, rightSide, 17, m + 4), ArrowPoint(client, rightSide, 12, m + 4),
            ArrowPoint(client, rightSide, 12, m + 8), ArrowPoint(client, rightSide, 4, m),
        }};
        canvas.Polyline(outline);
        // The seed lies 1 px inside the tip, inside the closed black outline, so the fill stays
        // within the arrow.
        const TPoint seed = ArrowPoint(client, rightSide, 5, m);
        canvas.brush = TBrush{kNavBackground};
        // The fill stops at the black border, which is why the outline is drawn with a black pen
        // first.
        canvas.FloodFill(seed.x, seed.y, clBlack, TFillStyle::Border);

        // White top-left and grey bottom-right lines give the zone a raised, button-like edge.
        canvas.pen = TPen{clWhite};
        canvas.MoveTo(zone.left + 1, h - 1);
        canvas.LineTo(zone.left + 1, 1);
        canvas.LineTo(zone.right - 1, 1);
        canvas.pen = TPen{kTabGrey};
        canvas.LineTo(zone.right - 1, h - 1);
        canvas.LineTo(zone.left + 1, h - 1);
        // Without this the clip to the zone would limit everything drawn next.
        canvas.ClearClip();
    }
    canvas.brush = TBrush{clWhite};
    canvas.pen = TPen{clBlack};
}

SNavHit CNavigationBar::HitTest(int x, int y, int clientWidth) const
{
    // A click in a zone whose arrow is hidden hits nothing, even when a tab lies under it.
    if (x < arrowZoneWidth)
        return leftArrowShown && firstVisibleTab >= 1 ? SNavHit{ENavHit::LeftArrow} : SNavHit{};
    if (x > clientWidth - arrowZoneWidth)
        return rightArrowShown ? SNavHit{ENavHit::RightArrow} : SNavHit{};
    const int count = static_cast<int>(layout.size());
    // The loop starts at the first visible tab, because earlier entries hold no rectangles.
    for (int i = std::max(firstVisibleTab, 0); i < count; ++i) {
        const SNavDocLayout& l = layout[static_cast<std::size_t>(i)];
        // The close box and the icons lie inside the tab rectangle, so they are tested before the
        // tab. Otherwise every click would hit the tab.
        if (l.Close.ContainsInclusive(x, y) && !l.Close.IsEmpty())
            return SNavHit{ENavHit::Close, i};
        for (int k = 0; k < l.winCount; ++k)
            if (l.Win[k].ContainsInclusive(x, y))
                return SNavHit{ENavHit::Icon, i, k};
        if (!l.Tab.IsEmpty() && l.Tab.ContainsInclusive(x, y))
            return SNavHit{ENavHit::Tab, i};
    }
    return SNavHit{};
}

bool CNavigationBar::Click(int x, int y, int clientWidth, SNavHit* hit)
{
    const SNavHit h = HitTest(x, y, clientWidth);
    if (hit)
        *hit = h;
    if (h.what == ENavHit::LeftArrow) {
        // The index is not bounded here; the next Paint clamps it into the list.
        --firstVisibleTab;
        return true;
    }
    if (h.what == ENavHit::RightArrow) {
        ++firstVisibleTab;
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// TNavigationBar
// ---------------------------------------------------------------------------

TNavigationBar::TNavigationBar(QWidget* parent) : QWidget(parent)
{
    // The bar's height is fixed at 25 px; Paint lays out its tab rows within it.
    setFixedHeight(25);
    // The bar paints every pixel itself, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TNavigationBar::Render()
{
    try {
        // A zero size would give a null image. One pixel keeps the canvas valid while the widget
        // is collapsed.
        const int w = std::max(width(), 1);
        const int h = std::max(height(), 1);
        // The image is reallocated only when the size changes; otherwise the old frame is painted
        // over in full.
        if (frame_.width() != w || frame_.height() != h)
            frame_ = QImage(w, h, QImage::Format_RGB32);
        TCanvas canvas(frame_);
        const QFont f = font();
        canvas.font.name = f.family().toStdString();
        // A font set in pixels reports a point size of -1, so 8 pt is used instead.
        canvas.font.SetSize(f.pointSize() > 0 ? f.pointSize() : 8);
        // Without a `documents` callback the bar shows only its background.
        model_.Paint(canvas, documents ? documents() : std::vector<CDoc*>{});
    } catch (const std::exception&) {
        // What was drawn so far is shown.
    }
    // Update is scheduled even after a failure, so paintEvent shows the partly drawn frame.
    update();
}

void TNavigationBar::ClickAt(int x, int y)
{
    SNavHit hit;
    // An arrow click changes the scroll position, so the bar is drawn again at once and no hit is
    // passed on.
    if (model_.Click(x, y, width(), &hit)) {
        Render();
        return;
    }
    // Clicks on empty space or on a hidden arrow's zone give None and are not passed on.
    if (hit.what != ENavHit::None && onHit)
        onHit(hit);
}

void TNavigationBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // Before the first Render there is no frame, so the widget is filled with a flat colour.
    if (frame_.isNull())
        p.fillRect(rect(), QColor(0xDD, 0xEE, 0xFF));
    else
        p.drawImage(0, 0, frame_);
}

void TNavigationBar::resizeEvent(QResizeEvent*) { Render(); }

void TNavigationBar::mousePressEvent(QMouseEvent* event)
{
    // Every mouse button counts as a click.
    const QPoint pos = event->position().toPoint();
    ClickAt(pos.x(), pos.y());
}
