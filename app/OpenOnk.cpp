/*
 * Builds a dialog with a start and end time field, a four-column frequency list without tree
 * decorations, and OK and Cancel buttons. The constructor only creates and lays out the widgets
 * and wires nothing to them.
 */
#include "app/OpenOnk.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/DialogButtons.h"

TOpenOnkForm::TOpenOnkForm(QWidget* parent) : QDialog(parent)
{
    setObjectName("OpenOnkForm");
    setWindowTitle("Open Ornek");

    StartEdit = new QLineEdit("0", this);
    StartEdit->setObjectName("StartEdit");
    // The end field starts at a very large value, so by default the range has no upper limit.
    EndEdit = new QLineEdit("1e+99", this);
    EndEdit->setObjectName("EndEdit");
    auto* range = new QGridLayout;
    range->addWidget(new QLabel("Start, s", this), 0, 0);
    range->addWidget(StartEdit, 0, 1);
    range->addWidget(new QLabel("End, s", this), 1, 0);
    range->addWidget(EndEdit, 1, 1);

    FreqListView = new QTreeWidget(this);
    FreqListView->setObjectName("FreqListView");
    FreqListView->setRootIsDecorated(false);
    FreqListView->setItemsExpandable(false);
    FreqListView->setColumnCount(4);
    FreqListView->setHeaderLabels({"N", "F,  kHz", "h", "F * h,  kHz"});
    FreqListView->header()->setStretchLastSection(true);

    MakeOkCancelButtons(this, &OkBtn, &CancelBtn, true);
    QHBoxLayout* buttons = ButtonRow({OkBtn, CancelBtn});

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(range);
    // Stretch factor 1 gives all extra height to the list, while the range fields and buttons keep
    // their size.
    layout->addWidget(FreqListView, 1);
    layout->addLayout(buttons);
}
