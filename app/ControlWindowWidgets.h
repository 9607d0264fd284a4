// Small widget helpers shared by the control window's source files.
#pragma once

#include <QAction>
#include <QListWidget>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

#include "platform/qt/QtSeams.h"

namespace ControlUi {

constexpr int kItemHeight = 16;

inline std::vector<int> SelectedRows(const QListWidget* list)
{
    std::vector<int> rows;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            rows.push_back(i);
    return rows;
}

inline bool HasSelection(const QListWidget* list)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->isSelected())
            return true;
    return false;
}

inline int SelectionCount(const QListWidget* list) { return static_cast<int>(SelectedRows(list).size()); }

inline QListWidget* MakeList(QWidget* parent, bool multi, const char* name)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(name);
    list->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
    list->setUniformItemSizes(true);
    return list;
}

inline QListWidgetItem* AddItem(QListWidget* list, const std::string& text)
{
    auto* item = new QListWidgetItem(QStringFromBytes(text), list);
    item->setSizeHint(QSize(0, kItemHeight));
    return item;
}

inline QAction* MakeAction(QWidget* owner, const char* name, const QString& text, const QString& hint)
{
    auto* action = new QAction(text, owner);
    action->setObjectName(name);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    return action;
}

} // namespace ControlUi
