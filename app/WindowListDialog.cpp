/*
 * Lists the document windows' titles so the user can pick one. Fill loads the titles and selects
 * the current row. After each selection change and each Fill, OK is enabled only when ChosenRow
 * finds a selected row, and a double-click on such a row accepts.
 */
#include "app/WindowListDialog.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

#include "app/DialogButtons.h"
#include "views/WindowPlacement.h"

TWindowListDialog::TWindowListDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Select Window");
    CentreAtEveryShowing(this, ECentreOn::MainWindow);
    auto* label = new QLabel("&Select Window:", this);
    WindowList = new QListWidget(this);
    WindowList->setObjectName("WindowList");
    WindowList->setSelectionMode(QAbstractItemView::SingleSelection);
    // One row height for all: a list of a thousand titles is laid out at once.
    WindowList->setUniformItemSizes(true);
    label->setBuddy(WindowList);
    MakeOkCancelButtons(this, &OkBtn, &CancelBtn, true);
    connect(WindowList, &QListWidget::itemDoubleClicked, this, [this] {
        if (ChosenRow() >= 0)
            accept();
    });
    connect(WindowList, &QListWidget::itemSelectionChanged, this, [this] { OkBtn->setEnabled(ChosenRow() >= 0); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(WindowList, 1);
    layout->addLayout(ButtonRow({OkBtn, CancelBtn}));
    const QFontMetrics metrics = fontMetrics();
    // At least 300 by 260 px, and wider for wide fonts: an average character of 7 px gives 336 px.
    resize(std::max(300, metrics.averageCharWidth() * 48), std::max(260, metrics.height() * 16));
}

void TWindowListDialog::Fill(const QStringList& titles, int current)
{
    WindowList->clear();
    WindowList->addItems(titles);
    // A current value outside the list clears the current row, so OK starts disabled.
    if (current >= 0 && current < WindowList->count()) {
        WindowList->setCurrentRow(current);
        WindowList->scrollToItem(WindowList->item(current), QAbstractItemView::PositionAtCenter);
    } else {
        WindowList->setCurrentRow(-1);
    }
    OkBtn->setEnabled(ChosenRow() >= 0);
    WindowList->setFocus();
}

int TWindowListDialog::ChosenRow() const
{
    const int row = WindowList->currentRow();
    // A current row may be left unselected, so only a row that is both current and selected
    // counts.
    return row >= 0 && WindowList->item(row) && WindowList->item(row)->isSelected() ? row : -1;
}
