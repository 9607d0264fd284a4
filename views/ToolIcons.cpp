/*
 * Draws every tool icon in code on a transparent, antialiased 16 x 16 pixmap. ToolIcon makes the
 * pixmap and painter, and Draw picks the picture by its enum value. Small helpers draw the shared
 * parts (list lines, plus, minus, arrow heads, plot frame, letter, gear) in pixel units. Pen,
 * brush and font persist on the painter between helper calls, so each case sets what it needs
 * before each shape.
 */
#include "views/ToolIcons.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

#include <cmath>

namespace {

// The shared palette: dark ink for outlines and text, blue, green and red accents, and gray for
// muted lines.
const QColor kInk(40, 40, 40);
const QColor kBlue(30, 80, 200);
const QColor kGreen(20, 150, 40);
const QColor kRed(200, 30, 30);
const QColor kGray(170, 170, 170);

// Three text lines of a list on the left of the picture.
void ListLines(QPainter& p)
{
    // The lines run from x 1 to 9, which leaves the lower right free for the plus, minus or cross
    // drawn over it.
    p.setPen(QPen(kInk, 1.5));
    for (double y : {3.5, 7.5, 11.5})
        p.drawLine(QPointF(1, y), QPointF(9, y));
}

// A plus centred at (12.5, 12), in the space ListLines leaves free; the wide pen keeps it readable
// at 16 pixels.
void Plus(QPainter& p, QColor c)
{
    p.setPen(QPen(c, 2.2));
    p.drawLine(QPointF(9.5, 12), QPointF(15.5, 12));
    p.drawLine(QPointF(12.5, 9), QPointF(12.5, 15));
}

// The same bar as Plus without the vertical stroke, so the Add and Remove icons line up.
void Minus(QPainter& p, QColor c)
{
    p.setPen(QPen(c, 2.2));
    p.drawLine(QPointF(9.5, 12), QPointF(15.5, 12));
}

// A filled arrow head at `tip`, pointing up (dir -1) or down (dir 1).
void Head(QPainter& p, QPointF tip, double dir, double half, QColor c)
{
    // For dir 1 with half 3 at tip (8, 15), the base corners are (5, 12) and (11, 12): the base
    // lies `half` behind the tip. The painter is left with no pen and brush c.
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({tip, tip + QPointF(-half, -dir * half), tip + QPointF(half, -dir * half)}));
}

// A vertical double arrow at x from y 2 to 14.
void VertRange(QPainter& p, double x, QColor c)
{
    // The shaft (4 to 12) runs under both heads: the upper head's base is at 1.5 + 3 = 4.5 and the
    // lower one's at 14.5 - 3 = 11.5, so the three parts meet.
    p.setPen(QPen(c, 1.5));
    p.drawLine(QPointF(x, 4), QPointF(x, 12));
    Head(p, {x, 1.5}, -1, 3, c);
    Head(p, {x, 14.5}, 1, 3, c);
}

// A small plot frame.
void PlotFrame(QPainter& p)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::white);
    // Half-pixel coordinates put the 1-pixel outline on pixel centres; the frame spans x 0.5 to
    // 15.5 and y 2.5 to 13.5.
    p.drawRect(QRectF(0.5, 2.5, 15, 11));
}

void Letter(QPainter& p, const char* text, int pixelSize, QRectF box, QColor c)
{
    // Only the size and weight of the painter's current font change, and the font stays set on the
    // painter afterwards.
    QFont f = p.font();
    f.setPixelSize(pixelSize);
    f.setBold(true);
    p.setFont(f);
    p.setPen(c);
    p.drawText(box, Qt::AlignCenter, text);
}

void Gear(QPainter& p)
{
    p.setPen(QPen(kInk, 1));
    p.setBrush(QColor(160, 160, 160));
    QPolygonF teeth;
    // Sixteen points, one every 22.5 degrees around (8, 8), alternate between radius 7.2 for even
    // i (tooth tips) and 5.2 for odd i, giving eight teeth.
    for (int i = 0; i < 16; ++i) {
        const double a = i * 3.14159265358979 / 8;
        const double r = (i % 2 == 0) ? 7.2 : 5.2;
        teeth << QPointF(8 + r * std::cos(a), 8 + r * std::sin(a));
    }
    p.drawPolygon(teeth);
    // A white hub drawn over the middle reads as the gear's hole.
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(8, 8), 2.5, 2.5);
}

void Draw(QPainter& p, EToolIcon icon)
{
    switch (icon) {
    case EToolIcon::Add:
        ListLines(p);
        Plus(p, kGreen);
        break;
    case EToolIcon::Remove:
        ListLines(p);
        Minus(p, kRed);
        break;
    case EToolIcon::DeleteAll:
        ListLines(p);
        // A red cross in the same lower-right spot as the plus and the minus.
        p.setPen(QPen(kRed, 2.2));
        p.drawLine(QPointF(9, 8), QPointF(15, 14));
        p.drawLine(QPointF(15, 8), QPointF(9, 14));
        break;
    case EToolIcon::Color: {
        const QColor swatches[] = {QColor(220, 40, 40), QColor(40, 170, 60), QColor(40, 90, 220), QColor(240, 200, 40)};
        p.setPen(QPen(kInk, 1));
        for (int i = 0; i < 4; ++i) {
            p.setBrush(swatches[i]);
            // A 2 x 2 grid: i % 2 picks the column, i / 2 the row, and each 6-unit square sits 7
            // units from the next, e.g. i = 3 lands at (8.5, 8.5).
            p.drawRect(QRectF(1.5 + (i % 2) * 7, 1.5 + (i / 2) * 7, 6, 6));
        }
        break;
    }
    case EToolIcon::Rename:
        p.setPen(QPen(kInk, 1));
        p.setBrush(Qt::white);
        // The text field, with its line drawn next; the pencil polygon is drawn last so it lies
        // over the field.
        p.drawRect(QRectF(0.5, 9.5, 15, 5));
        p.setPen(QPen(kInk, 1.2));
        p.drawLine(QPointF(3, 12), QPointF(8, 12));
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(240, 190, 60));
        p.drawPolygon(QPolygonF({{9, 9}, {14, 1.5}, {16, 3}, {11, 10.5}, {8.5, 11}}));
        break;
    case EToolIcon::LineWidth:
        p.setPen(Qt::NoPen);
        p.setBrush(kInk);
        // Bars 1, 2 and 4 units thick, with gaps between them.
        p.drawRect(QRectF(1, 2, 14, 1));
        p.drawRect(QRectF(1, 6, 14, 2));
        p.drawRect(QRectF(1, 11, 14, 4));
        break;
    case EToolIcon::MoveUp:
    case EToolIcon::MoveDown: {
        const bool up = icon == EToolIcon::MoveUp;
        p.setPen(Qt::NoPen);
        p.setBrush(kBlue);
        // The shaft sits under the head. Up: the shaft spans y 7 to 14 and the head (tip 1, half
        // 6) reaches down to y 7. Down: the shaft spans y 2 to 9 and the head spans y 9 to 15.
        p.drawRect(QRectF(6, up ? 7 : 2, 4, 7));
        Head(p, {8, up ? 1.0 : 15.0}, up ? -1 : 1, 6, kBlue);
        break;
    }
    case EToolIcon::Copy:
        p.setPen(QPen(kInk, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 8, 10));
        // The second page is offset down and right so that it covers part of the first.
        p.drawRect(QRectF(6.5, 4.5, 8, 10));
        p.setPen(QPen(kBlue, 1));
        for (double y : {7.5, 9.5, 11.5})
            p.drawLine(QPointF(8.5, y), QPointF(12.5, y));
        break;
    case EToolIcon::Paste:
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(190, 140, 80));
        // A board with a gray clip at the top, then a white page drawn over its lower right.
        p.drawRoundedRect(QRectF(1.5, 2.5, 10, 12), 1, 1);
        p.setBrush(QColor(120, 120, 120));
        p.drawRect(QRectF(4.5, 1.5, 4, 2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(6.5, 6.5, 8, 9));
        p.setPen(QPen(kBlue, 1));
        for (double y : {9.5, 11.5, 13.5})
            p.drawLine(QPointF(8.5, y), QPointF(12.5, y));
        break;
    case EToolIcon::FontUp:
        // A larger letter (12 px) for FontUp and a smaller one (9 px) for FontDown; the arrow
        // head's base at y 6.5 meets the shaft starting at 6.
        Letter(p, "A", 12, QRectF(0, 2, 10, 14), kInk);
        Head(p, {12.5, 3}, -1, 3.5, kGreen);
        p.setPen(QPen(kGreen, 2));
        p.drawLine(QPointF(12.5, 6), QPointF(12.5, 13));
        break;
    case EToolIcon::FontDown:
        Letter(p, "A", 9, QRectF(0, 4, 9, 12), kInk);
        Head(p, {12.5, 14}, 1, 3.5, kRed);
        p.setPen(QPen(kRed, 2));
        p.drawLine(QPointF(12.5, 3), QPointF(12.5, 10));
        break;
    case EToolIcon::SmithGrid:
        p.setPen(QPen(kInk, 1));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8, 8), 7, 7);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(kBlue, 1));
        // The inner circle, centred at (11, 8) with radius 4, touches the outer circle at its
        // right point (15, 8).
        p.drawEllipse(QPointF(11, 8), 4, 4);
        p.drawLine(QPointF(1, 8), QPointF(15, 8));
        // Qt arc angles are in sixteenths of a degree. Each arc spans 90 degrees on a circle of
        // radius 7, and both end at the right point (15, 8).
        p.drawArc(QRectF(8, -6, 14, 14), 180 * 16, 90 * 16);
        p.drawArc(QRectF(8, 8, 14, 14), 90 * 16, 90 * 16);
        break;
    case EToolIcon::Gradient: {
        // The ramp runs horizontally from x 1 to 15: blue, then green in the middle, then red.
        QLinearGradient ramp(QPointF(1, 0), QPointF(15, 0));
        ramp.setColorAt(0, QColor(30, 60, 220));
        ramp.setColorAt(0.5, QColor(40, 200, 60));
        ramp.setColorAt(1, QColor(220, 40, 30));
        p.setPen(QPen(kInk, 1));
        p.setBrush(ramp);
        p.drawRect(QRectF(0.5, 3.5, 15, 9));
        break;
    }
    case EToolIcon::Settings:
        Gear(p);
        break;
    case EToolIcon::OpenFile:
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(240, 200, 80));
        // A folder outline whose raised tab runs from x 1 to 7 on the left.
        p.drawPolygon(QPolygonF({{1, 4}, {6, 4}, {7, 6}, {14, 6}, {14, 14}, {1, 14}}));
        break;
    case EToolIcon::ZoomMode:
        p.setPen(QPen(kInk, 2.2));
        // The handle is drawn first so that the lens's filled disc covers its inner end.
        p.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
        p.setPen(QPen(kInk, 1.3));
        p.setBrush(QColor(220, 235, 255));
        p.drawEllipse(QPointF(6.5, 6.5), 5, 5);
        p.setPen(QPen(kBlue, 1.2));
        p.drawLine(QPointF(4, 6.5), QPointF(9, 6.5));
        p.drawLine(QPointF(6.5, 4), QPointF(6.5, 9));
        break;
    case EToolIcon::ScrollMode:
        PlotFrame(p);
        p.setPen(QPen(kGreen, 1.5));
        p.drawPolyline(QPolygonF({{2, 11}, {5, 6}, {8, 9}, {14, 5}}));
        p.setPen(QPen(kBlue, 1.5));
        p.drawLine(QPointF(6, 12), QPointF(13, 12));
        p.setBrush(kBlue);
        p.setPen(Qt::NoPen);
        // A filled triangle at the bar's left end makes the bar an arrow pointing left.
        p.drawPolygon(QPolygonF({{2, 12}, {6, 9.5}, {6, 14.5}}));
        break;
    case EToolIcon::ScopeMode:
        PlotFrame(p);
        p.setPen(QPen(kGreen, 1.5));
        p.drawPolyline(QPolygonF({{2, 11}, {5, 6}, {8, 9}}));
        p.setPen(QPen(kGray, 1.5));
        // The explicit list keeps the two points from being read as the corners of a QRectF.
        p.drawPolyline(QPolygonF(QList<QPointF>{{11, 8}, {14, 5}}));
        p.setPen(QPen(kRed, 1.5));
        // The red sweep line at x 9.5 separates the new green trace from the old gray part.
        p.drawLine(QPointF(9.5, 3), QPointF(9.5, 13));
        break;
    case EToolIcon::ContMode:
        PlotFrame(p);
        p.setPen(QPen(kGreen, 1.2));
        p.drawPolyline(QPolygonF({{4, 10}, {5.5, 6}, {7, 9}, {8.5, 5}, {10, 8}, {12, 6}}));
        p.setPen(QPen(kBlue, 1.5));
        // Bars at both edges mark the bounds the trace is squeezed between.
        p.drawLine(QPointF(1.5, 3.5), QPointF(1.5, 12.5));
        p.drawLine(QPointF(14.5, 3.5), QPointF(14.5, 12.5));
        break;
    case EToolIcon::VertAll:
        p.setPen(QPen(kBlue, 1.5));
        p.drawLine(QPointF(6, 4), QPointF(15, 4));
        p.setPen(QPen(kGreen, 1.5));
        p.drawLine(QPointF(6, 8), QPointF(15, 8));
        p.setPen(QPen(kRed, 1.5));
        p.drawLine(QPointF(6, 12), QPointF(15, 12));
        // The range arrow sits at the left, at x 2.5, next to the three traces.
        VertRange(p, 2.5, kInk);
        break;
    case EToolIcon::VertSelected:
        p.setPen(QPen(kGray, 1.5));
        p.drawLine(QPointF(6, 4), QPointF(15, 4));
        p.drawLine(QPointF(6, 12), QPointF(15, 12));
        // The picked trace is thick blue; the others are gray.
        p.setPen(QPen(kBlue, 2.5));
        p.drawLine(QPointF(6, 8), QPointF(15, 8));
        VertRange(p, 2.5, kInk);
        break;
    case EToolIcon::VertHome:
        VertRange(p, 2.5, kInk);
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(240, 200, 80));
        // A house outline beside the range arrow, with a blue door.
        p.drawPolygon(QPolygonF({{6.5, 8}, {11, 3.5}, {15.5, 8}, {14, 8}, {14, 14.5}, {8, 14.5}, {8, 8}}));
        p.setBrush(kBlue);
        p.drawRect(QRectF(10, 10.5, 2, 4));
        break;
    }
}

} // namespace

QIcon ToolIcon(EToolIcon icon)
{
    // The pixmap is cleared to transparent, so only the drawn shapes cover the button behind it.
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    Draw(p, icon);
    // Painting ends before the pixmap is copied into the icon.
    p.end();
    return QIcon(pm);
}
