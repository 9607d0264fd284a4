/*
 * Builds a stay-on-top window: a raised panel holding five push buttons and a check box in a
 * left-packed row, above a plain-text memo that takes the remaining height.
 */
#include "app/DebugForm.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <initializer_list>

// Qt::Window makes this a separate top-level window even though it has a parent.
TDebugForm::TDebugForm(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setObjectName("DebugForm");
    setWindowTitle("DebugForm");

    TopPanel = new QFrame(this);
    TopPanel->setObjectName("TopPanel");
    TopPanel->setFrameShape(QFrame::Panel);
    TopPanel->setFrameShadow(QFrame::Raised);
    auto makeButton = [this](const char* text) {
        auto* button = new QPushButton(text, TopPanel);
        // With auto-default off, Enter in the window presses none of these buttons.
        button->setAutoDefault(false);
        return button;
    };
    StartBtn = makeButton("Start");
    ReadBtn = makeButton("Read");
    StopBtn = makeButton("Stop");
    NumberBtn = makeButton("Number");
    ClearBtn = makeButton("Clear");
    CheckBox = new QCheckBox("CheckBox", TopPanel);
    auto* row = new QHBoxLayout(TopPanel);
    for (QWidget* w : std::initializer_list<QWidget*>{StartBtn, ReadBtn, StopBtn, NumberBtn, ClearBtn, CheckBox})
        row->addWidget(w);
    // The stretch after the widgets keeps them packed at the left end.
    row->addStretch(1);

    Memo = new QPlainTextEdit(this);
    Memo->setObjectName("Memo");
    Memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(TopPanel);
    layout->addWidget(Memo, 1);
}
