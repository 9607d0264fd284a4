/*
 * A QIconEngine draws the program icon as vector shapes into whatever rectangle it is given: a
 * rounded tile, a white chart of two circles and a line, and a yellow sine wave, all grey when
 * disabled. pixmap() draws each size and mode once and then takes it from QPixmapCache.
 * ProgramIcon wraps one engine in a single static QIcon. UseProgramIcon sets that icon on the
 * application, on a window and on that window's top-level child windows.
 */
#include "app/ProgramIcon.h"

#include <QApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QWidget>

#include <cmath>

namespace {

// Draws the icon into any rectangle: a blue tile with a white impedance
// chart and a yellow waveform across it. Holds no pixmaps, so the one
// shared icon may outlive the application object.
class TProgramIconEngine final : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRectF r(rect);
        // The tile is a square as wide as the rectangle's shorter side, centred in it: a 48x32
        // rect gives s = 32 and a tile from x 8 to 40.
        const qreal s = std::min(r.width(), r.height());
        const QRectF tile(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
        const bool disabled = mode == QIcon::Disabled;

        painter->setPen(Qt::NoPen);
        painter->setBrush(disabled ? QColor(0x90, 0x90, 0x90) : QColor(0x1E, 0x4B, 0x9A));
        painter->drawRoundedRect(tile, s * 0.18, s * 0.18);

        // A 16% margin on each side leaves a chart of 0.68·s: for s = 32, m = 5.12 and the chart
        // is 21.76 wide.
        const qreal m = s * 0.16;
        const QRectF chart = tile.adjusted(m, m, -m, -m);
        // The pen is never thinner than one pixel (s/20 is 1.6 at s = 32).
        QPen white(Qt::white, std::max<qreal>(1.0, s / 20));
        painter->setPen(white);
        painter->setBrush(Qt::NoBrush);
        painter->drawEllipse(chart);
        painter->drawLine(QPointF(chart.left(), chart.center().y()), QPointF(chart.right(), chart.center().y()));
        const qreal half = chart.width() / 2;
        // A circle half the chart's width, running from the centre to the right edge, so it
        // touches the outer circle there.
        painter->drawEllipse(QRectF(chart.center().x(), chart.center().y() - half / 2, half, half));

        QPainterPath wave;
        // 49 points make one sine period from m/2 inside the tile's left edge to m/2 inside its
        // right edge. The sign is flipped because y grows downward, so the first half rises.
        const int steps = 48;
        for (int k = 0; k <= steps; ++k) {
            const qreal t = static_cast<qreal>(k) / steps;
            const QPointF p(tile.left() + m * 0.5 + t * (s - m),
                            tile.center().y() - std::sin(t * 2 * M_PI) * s * 0.22);
            if (k == 0)
                wave.moveTo(p);
            else
                wave.lineTo(p);
        }
        painter->setPen(QPen(disabled ? QColor(0xD0, 0xD0, 0xD0) : QColor(0xFF, 0xC8, 0x20),
                             std::max<qreal>(1.5, s / 12), Qt::SolidLine, Qt::RoundCap));
        painter->drawPath(wave);
        painter->restore();
    }

    // The key holds size and mode but not state, because paint draws every state the same.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // Every document window's frame asks for the icon, several times:
        // each size and mode is drawn once and kept in the application's
        // pixmap cache (which goes with the application).
        const QString key = QStringLiteral("OstraneProgramIcon:%1x%2:%3")
                                .arg(size.width())
                                .arg(size.height())
                                .arg(static_cast<int>(mode));
        QPixmap pm;
        if (QPixmapCache::find(key, &pm))
            return pm;
        pm = QPixmap(size);
        pm.fill(Qt::transparent);
        {
            QPainter painter(&pm);
            paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        }
        QPixmapCache::insert(key, pm);
        return pm;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        return {QSize(16, 16), QSize(24, 24), QSize(32, 32), QSize(48, 48), QSize(64, 64), QSize(128, 128),
                QSize(256, 256)};
    }

    QIconEngine* clone() const override { return new TProgramIconEngine; }
    QString key() const override { return QStringLiteral("OstraneProgramIcon"); }
};

} // namespace

QIcon ProgramIcon()
{
    // It is built once, on the first call; every returned copy shares this engine, so their
    // cacheKey() is the same.
    static const QIcon icon(new TProgramIconEngine);
    return icon;
}

void UseProgramIcon(QWidget* window)
{
    const QIcon icon = ProgramIcon();
    // The application icon is set even when no window is given.
    QApplication::setWindowIcon(icon);
    if (!window)
        return;
    window->setWindowIcon(icon);
    // findChildren searches every depth; only children that are windows of their own, such as
    // dialogs, get the icon.
    for (QWidget* child : window->findChildren<QWidget*>())
        if (child->isWindow())
            child->setWindowIcon(icon);
}
