/*
 * Builds the parse-data dialog: a threshold-type radio group, threshold and stop-time fields, a
 * frequency drop-down and a keep-data check box. A QButtonGroup gives the two radios the ids 0 and
 * 1. Clicking either one relabels the threshold field with its unit.
 */
#include "app/ParseData.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/DialogButtons.h"

TParseDataForm::TParseDataForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("ParseDataForm");
    setWindowTitle("Parse data");

    ThrRadioGroup = new QGroupBox(" Threshold type ", this);
    ThrRadioGroup->setObjectName("ThrRadioGroup");
    PowerRadio = new QRadioButton("Power", ThrRadioGroup);
    VoltageRadio = new QRadioButton("Voltage", ThrRadioGroup);
    // QButtonGroup is exclusive by default, so at most one radio is checked. Neither starts
    // checked, and ThrItemIndex gives -1 until the first click.
    thrGroup_ = new QButtonGroup(this);
    thrGroup_->addButton(PowerRadio, 0);
    thrGroup_->addButton(VoltageRadio, 1);
    auto* columns = new QGridLayout(ThrRadioGroup);
    columns->addWidget(PowerRadio, 0, 0);
    columns->addWidget(VoltageRadio, 0, 1);
    // idClicked fires only on user clicks, so the label stays "Threshold" until the user chooses a
    // type.
    connect(thrGroup_, &QButtonGroup::idClicked, this, [this](int) { ThrRadioGroupClick(); });

    ThrLabel = new QLabel("Threshold", this);
    ThrLabel->setObjectName("ThrLabel");
    ThrEdit = new QLineEdit("0.0", this);
    ThrEdit->setObjectName("ThrEdit");
    StopEdit = new QLineEdit("0.0", this);
    StopEdit->setObjectName("StopEdit");
    KeepCheckBox = new QCheckBox("Keep original data", this);
    KeepCheckBox->setObjectName("KeepCheckBox");
    FreqComboBox = new QComboBox(this);  // not editable: a drop-down list
    FreqComboBox->setObjectName("FreqComboBox");

    auto* fields = new QGridLayout;
    fields->addWidget(ThrLabel, 0, 0);
    fields->addWidget(ThrEdit, 1, 0);
    fields->addWidget(new QLabel("Stop after, s", this), 0, 1);
    fields->addWidget(StopEdit, 1, 1);
    fields->addWidget(new QLabel("Frequency, MHz", this), 2, 0);
    fields->addWidget(FreqComboBox, 3, 0);
    fields->addWidget(KeepCheckBox, 3, 1);

    MakeOkCancelButtons(this, &OkBtn, &CancelBtn, true);
    QHBoxLayout* buttons = ButtonRow({OkBtn, CancelBtn});

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ThrRadioGroup);
    layout->addLayout(fields);
    layout->addLayout(buttons);
}

// checkedId returns the id given in addButton, so 0 means Power and 1 means Voltage.
int TParseDataForm::ThrItemIndex() const { return thrGroup_->checkedId(); }

void TParseDataForm::ThrRadioGroupClick()
{
    ThrLabel->setText(ThrItemIndex() == 0 ? "Threshold, W" : "Threshold, V");
}
