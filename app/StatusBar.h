// The main window's status bar: four panels 120, 120, 120 and 50 px wide;
// the first shows the instrument connection state, the second the run
// state, each as a text on a coloured ground; the last two stay empty.
// Beside them, after a run that a driver error ended, why it stopped.
#pragma once

#include <QStatusBar>

#include <string>

#include "foundation/Color.h"

// Text and ground of a state panel.
struct SStatusPanel {
    const char* text;
    TColor color;
};

// 0 "Connecting...", 1 "Connected", any other value "Disconnected".
SStatusPanel ConnectionStatusPanel(int connectionState);
// 0 "Paused", 1 "< Threshold", 2 "Running", any other value "Stopped".
SStatusPanel RunStatusPanel(int runState);

// Widths of the four panels, pixels.
inline constexpr int kStatusPanelWidths[4] = {120, 120, 120, 50};

class QLabel;
class TStatusPanels;

class TMainStatusBar final : public QStatusBar {
    Q_OBJECT
public:
    explicit TMainStatusBar(QWidget* parent = nullptr);

    // The values drawn; a change repaints at once. stopReason: the driver's
    // text for the error that ended the last run, shown beside the panels
    // (nothing when empty).
    void SetStates(int connectionState, int runState, const std::string& stopReason = std::string());
    int ConnectionState() const { return connectionState_; }
    int RunState() const { return runState_; }
    // The text shown beside the panels ("" when none).
    QString StopReasonText() const;

    // The panels as last drawn (tests look at the picture).
    QImage Picture() const;

private:
    friend class TStatusPanels;
    TStatusPanels* panels_;
    QLabel* stopReason_;
    int connectionState_ = -1;
    int runState_ = -1;
};
