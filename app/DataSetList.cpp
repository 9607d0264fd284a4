/*
 * Backs each data-set list with a model that stores only a row count and asks its source for the
 * data sets again whenever a caption is drawn. Refill on the model resets it to the source's
 * current count. Refill on the view wraps that with blocked signals and a cleared selection, and
 * its overload then rebuilds a chosen selection as runs of adjacent rows. The selection queries
 * read the selection model's ranges. The row count callers see stays the one from the last Refill
 * until the next one.
 */
#include "app/DataSetList.h"

#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QSize>

#include <utility>

#include "app/ControlWindowWidgets.h"
#include "data/DataSets.h"
#include "foundation/Messages.h"
#include "platform/qt/QtSeams.h"

TDataSetListModel::TDataSetListModel(Source source, QObject* parent)
    : QAbstractListModel(parent), source_(std::move(source))
{
}

void TDataSetListModel::Refill()
{
    beginResetModel();
    // A null source function and a null result from it both give zero rows.
    const CDataSets* sets = source_ ? source_() : nullptr;
    rows_ = sets ? sets->Count() : 0;
    endResetModel();
}

int TDataSetListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant TDataSetListModel::data(const QModelIndex& index, int role) const
{
    // rows_ is the count from the last Refill, so a row past it stays empty even if the source has
    // grown since.
    if (!index.isValid() || index.row() >= rows_)
        return {};
    // Every row reports the same height and no width, which matches the uniform item sizes the
    // view is set to.
    if (role == Qt::SizeHintRole)
        return QSize(0, ControlUi::kItemHeight);
    if (role != Qt::DisplayRole)
        return {};
    const CDataSets* sets = source_ ? source_() : nullptr;
    const CDataSet* set = sets ? sets->Get(index.row()) : nullptr;
    // The source is asked again here, so the caption is that of the data set now at this row; a
    // null from the source or from Get gives an empty text.
    return set ? QStringFromBytes(CaptionText(set->GetCaption())) : QString();
}

// ---------------------------------------------------------------------------

TDataSetList::TDataSetList(QWidget* parent, bool multi, const char* name, TDataSetListModel::Source source)
    : QListView(parent), model_(new TDataSetListModel(std::move(source), this))
{
    setObjectName(name);
    setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    setModel(model_);
}

void TDataSetList::Refill()
{
    // The blockers restore signalling when they leave scope, so no listener sees the reset or the
    // clear.
    const QSignalBlocker blockList(this);
    const QSignalBlocker blockSelection(selectionModel());
    model_->Refill();
    // A reset leaves no selection and no current row behind; the selection
    // model is told so again in case it kept either.
    selectionModel()->clear();
}

void TDataSetList::Refill(const std::function<bool(int)>& selected)
{
    Refill();
    QItemSelection selection;
    const int n = count();
    // Adjacent selected rows are joined into one range; e.g. with five rows and rows 1, 2 and 4
    // selected, this builds the ranges 1–2 and 4–4.
    for (int row = 0; row < n;) {
        if (!selected(row)) {
            ++row;
            continue;
        }
        const int first = row;
        while (row + 1 < n && selected(row + 1))
            ++row;
        selection.select(model_->index(first, 0), model_->index(row, 0));
        ++row;
    }
    if (selection.isEmpty())
        return;
    const QSignalBlocker blockList(this);
    const QSignalBlocker blockSelection(selectionModel());
    // Select adds to the empty selection that Refill left, without making any row current.
    selectionModel()->select(selection, QItemSelectionModel::Select);
}

int TDataSetList::count() const { return model_->rowCount(); }

QString TDataSetList::Text(int row) const { return model_->index(row, 0).data().toString(); }

int TDataSetList::currentRow() const { return currentIndex().row(); }

void TDataSetList::setCurrentRow(int row)
{
    // Signals are not blocked here, so selection listeners react as they would to a click.
    selectionModel()->setCurrentIndex(model_->index(row, 0), selectionMode() == SingleSelection
                                                                 ? QItemSelectionModel::ClearAndSelect
                                                                 : QItemSelectionModel::SelectCurrent);
}

bool TDataSetList::HasSelection() const { return selectionModel()->hasSelection(); }

int TDataSetList::SelectionCountUpTo2() const
{
    int first = -1;
    int n = 0;
    ForEachSelectedRun([&](int top, int bottom) {
        if (n >= 2)
            return;
        // A run longer than one row, or a second run that starts at a different row, means at
        // least two; e.g. runs 3–3 then 7–7 give 2, while the run 3–3 reported twice stays at 1.
        if (bottom > top || (first >= 0 && first != top))
            n = 2;
        else
            first = top, n = 1;
    });
    return n;
}

void TDataSetList::ForEachSelectedRun(const std::function<void(int first, int last)>& mark) const
{
    for (const QItemSelectionRange& range : selectionModel()->selection())
        if (range.isValid())
            mark(range.top(), range.bottom());
}
