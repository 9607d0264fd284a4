// What the table window's and the monitor's grids of texts share: the
// model their table views read, the set-up of those views and their font.
#pragma once

#include <QAbstractTableModel>

#include <string>

#include "platform/qt/QtSeams.h"

class QTableView;
struct TFont;

// Sets up a view of a grid: not editable, grid lines, no word wrap, no row
// header, rows of a fixed height, columns the user can size (down to 1 px)
// and `defaultColumnWidth` wide until then, no highlighted header sections.
void SetUpGridView(QTableView* view, int defaultColumnWidth);

// The view's cells and column titles in `font` (its size taken as is) and
// its colour; rows twice the point size high.
void ApplyGridFont(QTableView* view, const TFont& font);

// The model a view reads from a grid whose row 0 holds the column titles:
// the view's rows are the grid's rows from 1 on, its horizontal header is
// row 0. The cells are enabled and selectable, never editable.
class TGridTextModel : public QAbstractTableModel {
public:
    // alignValuesRight: the cells after the first column are right-aligned.
    TGridTextModel(QObject* parent, bool alignValuesRight)
        : QAbstractTableModel(parent), alignValuesRight_(alignValuesRight)
    {
    }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : BodyRows(); }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : Columns(); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        if (role == Qt::DisplayRole)
            return QStringFromBytes(Text(index.column(), index.row() + 1));
        if (role == Qt::TextAlignmentRole && alignValuesRight_ && index.column() > 0)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
            return {};
        return QStringFromBytes(Text(section, 0));
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    // The grid changed shape or content.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }

protected:
    // The grid's rows below the titles, its columns, and the text of a cell
    // (row 0 the titles).
    virtual int BodyRows() const = 0;
    virtual int Columns() const = 0;
    virtual std::string Text(int col, int row) const = 0;

private:
    bool alignValuesRight_;
};
