// A form the program creates at start-up and never shows (no command opens
// it): a stay-on-top window with a row of buttons and a check box over a
// memo. It has no handlers.
#pragma once

#include <QWidget>

class QCheckBox;
class QFrame;
class QPlainTextEdit;
class QPushButton;

class TDebugForm final : public QWidget {
    Q_OBJECT
public:
    explicit TDebugForm(QWidget* parent = nullptr);

    QFrame* TopPanel;
    QPushButton* StartBtn;
    QPushButton* ReadBtn;
    QPushButton* StopBtn;
    QPushButton* NumberBtn;
    QPushButton* ClearBtn;
    QCheckBox* CheckBox;
    QPlainTextEdit* Memo;  // the rest of the window, vertical scroll bar
};
