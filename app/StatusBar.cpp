/*
 * Draws the status bar's state panels and the driver's stop reason. SetStates stores both states
 * in the bar and the reason in a label, then repaints TStatusPanels, which reads the states back
 * through its bar pointer at every paint. Picture runs the same Draw into an image, so a test sees
 * what the screen shows.
 */
#include "app/StatusBar.h"

#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QWidget>

#include <algorithm>

#include "document/RunControl.h"
#include "platform/qt/QtSeams.h"

namespace {
QColor ToQColor(TColor c) { return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c)); }
} // namespace

SStatusPanel ConnectionStatusPanel(int state)
{
    return {ConnectionStateText(state), TColor{ConnectionStateColor(state)}};
}

SStatusPanel RunStatusPanel(int state) { return {RunStateText(state), TColor{RunStateColor(state)}}; }

// The four panels, drawn by the program.
class TStatusPanels final : public QWidget {
public:
    // The width is fixed at the sum of the panel widths, 410 px for 120, 120, 120 and 50, and the
    // height leaves 6 px beside one line of text.
    explicit TStatusPanels(TMainStatusBar* bar) : QWidget(bar), bar_(bar)
    {
        int total = 0;
        for (int w : kStatusPanelWidths)
            total += w;
        setFixedWidth(total);
        setMinimumHeight(fontMetrics().height() + 6);
    }

    void Draw(QPainter& p) const
    {
        int x = 0;
        for (int k = 0; k < 4; ++k) {
            // Each panel is 2 px narrower than its slot, which leaves a gap before the next; the
            // first starts at 0 and the second at 120.
            const QRect r(x, 0, kStatusPanelWidths[k] - 2, height());
            if (k < 2) {
                const SStatusPanel panel = k == 0 ? ConnectionStatusPanel(bar_->connectionState_)
                                                  : RunStatusPanel(bar_->runState_);
                p.fillRect(r, ToQColor(panel.color));
                p.setPen(Qt::black);
                // The text starts 12 px inside the panel, with its baseline one ascent below a 3
                // px top margin.
                p.drawText(r.left() + 12, 3 + p.fontMetrics().ascent(), QString::fromUtf8(panel.text));
            } else {
                p.setPen(palette().color(QPalette::Mid));
                p.drawRect(r.adjusted(0, 0, -1, -1));
            }
            x += kStatusPanelWidths[k];
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        Draw(p);
    }

private:
    TMainStatusBar* bar_;
};

TMainStatusBar::TMainStatusBar(QWidget* parent)
    : QStatusBar(parent), panels_(new TStatusPanels(this)), stopReason_(new QLabel(this))
{
    setSizeGripEnabled(true);
    addWidget(panels_);
    // The reason takes the rest of the bar; a long one is cut there, never
    // widens the main window (its tool tip has it whole).
    stopReason_->setObjectName("StopReason");
    stopReason_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    stopReason_->setTextFormat(Qt::PlainText);
    addWidget(stopReason_, 1);
}

void TMainStatusBar::SetStates(int connectionState, int runState, const std::string& stopReason)
{
    connectionState_ = connectionState;
    runState_ = runState;
    const QString reason = stopReason.empty() ? QString() : "Run stopped by the driver: " + QStringFromBytes(stopReason);
    if (stopReason_->text() != reason) {
        stopReason_->setText(reason);
        stopReason_->setToolTip(reason);
    }
    // update alone would wait for the event loop; repaint draws at once, but only a visible widget
    // can be painted.
    panels_->update();
    if (panels_->isVisible())
        panels_->repaint();
}

QString TMainStatusBar::StopReasonText() const { return stopReason_->text(); }

QImage TMainStatusBar::Picture() const
{
    // At least 20 px high, so a panel widget not yet laid out still gives rows; the font is copied
    // because a painter on an image does not take the widget's.
    QImage image(panels_->width(), std::max(panels_->height(), 20), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(panels_->font());
    panels_->Draw(p);
    return image;
}
