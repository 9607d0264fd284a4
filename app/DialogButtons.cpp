/*
 * Creates the OK/Cancel pair that dialogs share, and lays buttons out right-aligned in a new row
 * for the caller to add to a layout.
 */
#include "app/DialogButtons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

void MakeOkCancelButtons(QDialog* dialog, QPushButton** ok, QPushButton** cancel, bool acceptReject)
{
    *ok = new QPushButton("OK", dialog);
    (*ok)->setObjectName("OkBtn");
    (*ok)->setDefault(true);
    *cancel = new QPushButton("Cancel", dialog);
    (*cancel)->setObjectName("CancelBtn");
    (*cancel)->setAutoDefault(false);
    // Without acceptReject the buttons start with no connections at all.
    if (acceptReject) {
        QObject::connect(*ok, &QPushButton::clicked, dialog, &QDialog::accept);
        QObject::connect(*cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    }
}

QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons)
{
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton* b : buttons)
        row->addWidget(b);
    return row;
}
