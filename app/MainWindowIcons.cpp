/*
 * Builds the tool bar icon of each action. A few come from the shared tool icon set, and every
 * other one is painted at run time on a 16 by 16 transparent pixmap with antialiasing. The
 * file-local helpers Arrow and PlusMinus, and the lambdas inside MakeIcon, draw pieces that
 * several icons share. Each case sets its own pen and brush on one painter, so a piece that
 * changes the pen leaves that pen in place for whatever the case draws next. An action with no
 * case gets an icon of the empty pixmap.
 */
#include "app/MainWindowInternal.h"

#include <QPainter>
#include <QPixmap>
#include <QPolygonF>

#include <cmath>

#include "views/ToolIcons.h"

// ---- tool bar pictures -------------------------------------------------------

namespace {

// Draws a line ending in an open arrow head: two 3-pixel strokes set back along the line and
// spread along its normal. From (8,8) to (8,1.5), d is (0,-6.5), u is (0,-1) and n is (1,0), so
// the head strokes end at (11,4.5) and (5,4.5).
void Arrow(QPainter& p, QPointF from, QPointF to)
{
    p.drawLine(from, to);
    const QPointF d = to - from;
    const double len = std::hypot(d.x(), d.y());
    // When from equals to there is no direction, so the head is skipped rather than dividing by a
    // zero length.
    if (len <= 0)
        return;
    const QPointF u = d / len;
    const QPointF n(-u.y(), u.x());
    p.drawLine(to, to - 3 * u + 3 * n);
    p.drawLine(to, to - 3 * u - 3 * n);
}

// Marks the lower right corner with a 5-pixel minus bar centred at (12.5,12.5), crossed into a
// plus when plus is set. The 2-pixel pen of colour c stays set on the painter afterwards.
void PlusMinus(QPainter& p, bool plus, QColor c)
{
    p.setPen(QPen(c, 2));
    p.drawLine(QPointF(10, 12.5), QPointF(15, 12.5));
    if (plus)
        p.drawLine(QPointF(12.5, 10), QPointF(12.5, 15));
}

} // namespace

QIcon mainwin::MakeIcon(EAction a)
{
    // Actions with a shared picture return here, before any painting is set up.
    switch (a) {
    case actEditSettings: return ToolIcon(EToolIcon::Settings);
    case actZoomMode: return ToolIcon(EToolIcon::ZoomMode);
    case actScrollMode: return ToolIcon(EToolIcon::ScrollMode);
    case actScopeMode: return ToolIcon(EToolIcon::ScopeMode);
    case actContMode: return ToolIcon(EToolIcon::ContMode);
    case actVertAll: return ToolIcon(EToolIcon::VertAll);
    case actVertSelected: return ToolIcon(EToolIcon::VertSelected);
    case actVertHome: return ToolIcon(EToolIcon::VertHome);
    default: break;
    }
    QPixmap pm(16, 16);
    // The transparent fill keeps the corners of non-rectangular pictures clear, so the tool bar's
    // background shows through.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor ink(40, 40, 40);
    const QColor blue(30, 80, 200);
    const QColor green(20, 150, 40);
    const QColor red(200, 30, 30);
    // This is the default outline pen; cases and pieces that change it do not restore it, except
    // plot.
    p.setPen(QPen(ink, 1));
    // Draws a white sheet with its top right corner cut off, as a folded page.
    auto page = [&] {
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({{3, 1}, {10, 1}, {13, 4}, {13, 15}, {3, 15}}));
    };
    // Draws a framed white chart with a green trace, then puts the ink pen back so the rest of the
    // case draws outlines as usual.
    auto plot = [&] {
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.setPen(QPen(green, 1.5));
        p.drawPolyline(QPolygonF({{3, 11}, {6, 6}, {9, 9}, {13, 4}}));
        p.setPen(QPen(ink, 1));
    };
    // Draws bold 9-pixel text centred on the whole icon; the font and pen stay changed afterwards.
    auto letter = [&](const char* text, QColor c) {
        QFont f = p.font();
        f.setPixelSize(9);
        f.setBold(true);
        p.setFont(f);
        p.setPen(c);
        p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, text);
    };
    switch (a) {
    case actFileNew:
        page();
        break;
    case actFileOpen:
        p.setBrush(QColor(240, 200, 80));
        p.drawPolygon(QPolygonF({{1, 4}, {6, 4}, {7, 6}, {14, 6}, {14, 14}, {1, 14}}));
        break;
    case actFileSave:
        p.setBrush(QColor(60, 90, 170));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 2, 8, 5));
        break;
    case actFileProperties:
        page();
        // The rows fall at y 5, 8 and 11; the next step, 14, is past the limit, so three text
        // lines are drawn.
        for (int y = 5; y <= 12; y += 3)
            p.drawLine(5, y, 11, y);
        break;
    case actControlWindow:
        p.setBrush(QColor(230, 230, 230));
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setBrush(blue);
        p.drawRect(QRectF(1.5, 1.5, 13, 3));
        letter("C", ink);
        break;
    case actConnect:
        p.setPen(QPen(ink, 2));
        p.drawLine(2, 8, 6, 8);
        p.drawLine(10, 8, 14, 8);
        p.setBrush(QColor(200, 170, 60));
        p.setPen(QPen(ink, 1));
        p.drawRect(QRectF(5.5, 4.5, 3, 7));
        p.drawRect(QRectF(8.5, 5.5, 2, 5));
        break;
    case actRun:
        p.setBrush(green);
        // With no pen, the filled shape has no outline, only its colour.
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF({{4, 2}, {14, 8}, {4, 14}}));
        break;
    case actStop:
        p.setBrush(red);
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(3, 3, 10, 10));
        break;
    case actAddRun:
        plot();
        PlusMinus(p, true, blue);
        break;
    case actAddSmith:
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(7, 7), 6, 6);
        p.drawLine(1, 7, 13, 7);
        PlusMinus(p, true, blue);
        break;
    case actAddData:
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 12, 12));
        p.drawLine(1, 5, 13, 5);
        p.drawLine(1, 9, 13, 9);
        p.drawLine(6, 1, 6, 13);
        PlusMinus(p, true, blue);
        break;
    case actCursor:
        plot();
        p.setPen(QPen(red, 1.5));
        p.drawLine(QPointF(8, 1), QPointF(8, 15));
        break;
    case actSelectedData:
        p.setPen(QPen(blue, 2));
        p.drawLine(2, 8, 14, 8);
        break;
    case actDimmedData:
        p.setPen(QPen(blue, 2));
        p.drawLine(2, 5, 14, 5);
        p.setPen(QPen(QColor(170, 170, 170), 2));
        p.drawLine(2, 11, 14, 11);
        break;
    case actAllData:
        p.setPen(QPen(blue, 2));
        p.drawLine(2, 4, 14, 4);
        p.setPen(QPen(green, 2));
        p.drawLine(2, 8, 14, 8);
        p.setPen(QPen(red, 2));
        p.drawLine(2, 12, 14, 12);
        break;
    case actShowLine:
        p.setPen(QPen(blue, 1.5));
        p.drawPolyline(QPolygonF({{1, 12}, {5, 5}, {10, 10}, {15, 3}}));
        break;
    case actShowDataPoints:
        p.setBrush(blue);
        p.setPen(Qt::NoPen);
        // Each point gets a 3 by 3 square centred on it; for example, (6,5) covers x 4.5 to 7.5
        // and y 3.5 to 6.5.
        for (QPointF pt : {QPointF(2, 12), QPointF(6, 5), QPointF(10, 10), QPointF(14, 3)})
            p.drawRect(QRectF(pt.x() - 1.5, pt.y() - 1.5, 3, 3));
        break;
    case actCursMove:
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({{3, 1}, {3, 13}, {6, 10}, {9, 15}, {11, 14}, {8, 9}, {12, 9}}));
        break;
    case actCursHand:
        p.setPen(QPen(ink, 1.5));
        Arrow(p, {8, 8}, {8, 1.5});
        Arrow(p, {8, 8}, {8, 14.5});
        Arrow(p, {8, 8}, {1.5, 8});
        Arrow(p, {8, 8}, {14.5, 8});
        break;
    case actHorZoomIn:
    case actHorZoomOut:
        p.setPen(QPen(ink, 1.2));
        Arrow(p, {5, 5}, {1, 5});
        Arrow(p, {5, 5}, {9, 5});
        // One case serves both directions: the comparison picks a plus for zoom in and a minus for
        // zoom out, drawn below and right of the arrows.
        PlusMinus(p, a == actHorZoomIn, blue);
        break;
    case actVertZoomIn:
    case actVertZoomOut:
        p.setPen(QPen(ink, 1.2));
        Arrow(p, {4, 5}, {4, 1});
        Arrow(p, {4, 5}, {4, 10});
        PlusMinus(p, a == actVertZoomIn, blue);
        break;
    case actHorFitScreen:
        p.setPen(QPen(ink, 1.2));
        p.drawLine(1, 3, 1, 13);
        p.drawLine(15, 3, 15, 13);
        Arrow(p, {8, 8}, {2.5, 8});
        Arrow(p, {8, 8}, {13.5, 8});
        break;
    case actVertFitScreen:
        p.setPen(QPen(ink, 1.2));
        p.drawLine(3, 1, 13, 1);
        p.drawLine(3, 15, 13, 15);
        Arrow(p, {8, 8}, {8, 2.5});
        Arrow(p, {8, 8}, {8, 13.5});
        break;
    case actFitScreen:
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        p.setPen(QPen(ink, 1.2));
        // The two arrows point from the centre toward opposite corners of the frame.
        Arrow(p, {8, 8}, {3.5, 3.5});
        Arrow(p, {8, 8}, {12.5, 12.5});
        break;
    case actSmithZoomIn:
    case actSmithZoomOut:
    case actSmithReset:
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(7, 7), 6, 6);
        p.drawLine(1, 7, 13, 7);
        // Reset draws a small ring in the same corner where the zoom cases put their plus or
        // minus.
        if (a == actSmithReset) {
            p.setPen(QPen(blue, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(12, 12), 3, 3);
        } else {
            PlusMinus(p, a == actSmithZoomIn, blue);
        }
        break;
    case actImageCopy:
        p.setBrush(QColor(90, 90, 90));
        p.drawRoundedRect(QRectF(1.5, 4.5, 13, 9), 1.5, 1.5);
        p.drawRect(QRectF(5.5, 2.5, 5, 2));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(8, 9), 2.5, 2.5);
        break;
    default:
        break;
    }
    return QIcon(pm);
}
