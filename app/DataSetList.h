// The control window's lists of a document's data sets, as views over the
// data sets themselves: a row per data set, its caption made only when the
// row is drawn. A document of a few hundred thousand data sets (a long run
// with frequent triggers) fills such a list in a few milliseconds (a look at
// each data set's selection), where a widget item per data set would take
// seconds to make and to throw away at every refill.
//
// A list knows as many rows as its data sets had at its last Refill, so
// that the commands can still tell a list that no longer mirrors its data
// sets (its count differs) as they did with one item per data set.
#pragma once

#include <QAbstractListModel>
#include <QListView>

#include <functional>

class CDataSets;

class TDataSetListModel final : public QAbstractListModel {
public:
    // Where the list's data sets are at the moment they are asked for; null
    // when there are none.
    using Source = std::function<const CDataSets*()>;

    TDataSetListModel(Source source, QObject* parent);

    // One row per data set the source holds now.
    void Refill();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The caption (shortened as captions are) and the row height of 16
    // pixels. A row beyond the data sets the source still has is empty.
    QVariant data(const QModelIndex& index, int role) const override;

private:
    Source source_;
    int rows_ = 0;
};

class TDataSetList final : public QListView {
public:
    // A list of the data sets `source` gives, with several rows selectable
    // (multi) or one, named `name`.
    TDataSetList(QWidget* parent, bool multi, const char* name, TDataSetListModel::Source source);

    // Rows for the data sets there are now, none selected and no current
    // row; neither the list's nor its selection's signals are sent.
    void Refill();
    // The same, then the rows for which `selected` is true are selected
    // (still without signals).
    void Refill(const std::function<bool(int)>& selected);

    int count() const;
    // The text row `row` shows.
    QString Text(int row) const;
    // The current row (-1 for none); setting it selects that row (alone in
    // a single-selection list) and sends the selection's signals, as a click
    // does.
    int currentRow() const;
    void setCurrentRow(int row);

    bool HasSelection() const;
    // 0, 1, or 2 for two or more.
    int SelectionCountUpTo2() const;
    // Calls mark(first, last) for each run of selected rows, in no
    // particular order; runs may overlap.
    void ForEachSelectedRun(const std::function<void(int first, int last)>& mark) const;

private:
    TDataSetListModel* model_;
};
