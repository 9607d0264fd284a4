// A form the program creates at start-up and never shows (no command opens
// it): a time range, "Start, s" to "End, s", and a report list of
// frequencies with their harmonic numbers. It has no handlers.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTreeWidget;

class TOpenOnkForm final : public QDialog {
    Q_OBJECT
public:
    explicit TOpenOnkForm(QWidget* parent = nullptr);

    QLineEdit* StartEdit;       // "Start, s": "0"
    QLineEdit* EndEdit;         // "End, s": "1e+99"
    QTreeWidget* FreqListView;  // columns "N", "F,  kHz", "h", "F * h,  kHz"
    QPushButton* OkBtn;
    QPushButton* CancelBtn;
};
