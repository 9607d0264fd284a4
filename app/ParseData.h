// A form the program creates at start-up and never shows (no command opens
// it): a threshold type (power or voltage), a threshold, a time to stop
// after, whether to keep the original data, and a frequency. Its only
// working handler names the threshold's unit after the chosen type.
#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TParseDataForm final : public QDialog {
    Q_OBJECT
public:
    explicit TParseDataForm(QWidget* parent = nullptr);

    // The radio group's choice: 0 "Power", 1 "Voltage", -1 none.
    int ThrItemIndex() const;
    // The threshold label follows the choice: "Threshold, W" for "Power",
    // "Threshold, V" otherwise (also with nothing chosen).
    void ThrRadioGroupClick();

    QGroupBox* ThrRadioGroup;  // " Threshold type ", two columns
    QRadioButton* PowerRadio;
    QRadioButton* VoltageRadio;
    QLabel* ThrLabel;          // "Threshold"
    QLineEdit* ThrEdit;        // "0.0"
    QLineEdit* StopEdit;       // "Stop after, s": "0.0"
    QCheckBox* KeepCheckBox;   // "Keep original data"
    QComboBox* FreqComboBox;   // "Frequency, MHz", a drop-down list
    QPushButton* OkBtn;
    QPushButton* CancelBtn;

private:
    QButtonGroup* thrGroup_;
};
