// Small widget helpers shared by the control window's source files.
#pragma once

#include <QAction>
#include <QEvent>
#include <QListWidget>
#include <QScrollBar>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QString>
#include <QToolBar>
#include <QWidget>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/qt/QtSeams.h"
#include "views/ToolIcons.h"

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

inline QAction* MakeAction(QWidget* owner, const char* name, EToolIcon icon, const QString& text,
                           const QString& hint)
{
    auto* action = new QAction(ToolIcon(icon), text, owner);
    action->setObjectName(name);
    action->setToolTip(hint);
    action->setStatusTip(hint);
    return action;
}

// Where the colour-item painter starts an item's text.
constexpr int kColorItemTextOffset = 30;

// The width a list needs to show every item's text whole: frame, item
// margins, check box or colour swatch, and the vertical scroll bar when the
// items do not fit its height (`height`, else the list's own).
inline int ListContentWidth(const QListWidget* list, int textOffset, int height = -1)
{
    const QStyle* style = list->style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    constexpr int kProbeWidth = 1000;
    int widest = 0;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        const int text = list->fontMetrics().horizontalAdvance(item->text());
        if (textOffset > 0) {
            widest = std::max(widest, textOffset + text + margin);
            continue;
        }
        // Where the style puts an item's text, check box and margins
        // included.
        QStyleOptionViewItem opt;
        opt.initFrom(list);
        opt.rect = QRect(0, 0, kProbeWidth, kItemHeight);
        opt.text = item->text();
        opt.font = list->font();
        opt.fontMetrics = list->fontMetrics();
        opt.displayAlignment = Qt::AlignLeft | Qt::AlignVCenter;
        opt.features = QStyleOptionViewItem::HasDisplay;
        if (item->flags() & Qt::ItemIsUserCheckable)
            opt.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, list);
        widest = std::max(widest, std::max(textRect.right() + 1, text + 2 * margin));
    }
    int width = widest + 2 * list->frameWidth();
    if (list->count() * kItemHeight + 2 * list->frameWidth() > (height >= 0 ? height : list->height()))
        width += style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
    return width;
}

// Shares a splitter of lists out again when one of them clips its texts:
// every list but the last gets the width its content needs (the last list
// keeping a third at least), the last one the rest. A split the user chose
// that clips nothing stays. `offsets` gives each list's text offset.
inline void FitListSplit(QSplitter* split, const std::vector<int>& offsets)
{
    const int n = split->count();
    if (n < 2 || static_cast<int>(offsets.size()) != n || !split->isVisible())
        return;
    QList<int> need;
    const QList<int> sizes = split->sizes();
    bool clipped = false;
    int total = 0;
    for (int i = 0; i < n; ++i) {
        const auto* list = qobject_cast<const QListWidget*>(split->widget(i));
        if (!list)
            return;
        need.push_back(std::max(list->minimumWidth(), ListContentWidth(list, offsets[static_cast<std::size_t>(i)])));
        clipped = clipped || sizes[i] < need[i];
        total += sizes[i];
    }
    if (!clipped)
        return;
    QList<int> fitted;
    int used = 0;
    const int keep = std::max(total / 3, split->widget(n - 1)->minimumWidth());
    for (int i = 0; i < n - 1; ++i) {
        const int room = std::max(0, total - keep - used);
        const int w = std::min(need[i], std::max(room / (n - 1 - i), split->widget(i)->minimumWidth()));
        fitted.push_back(w);
        used += w;
    }
    fitted.push_back(std::max(0, total - used));
    split->setSizes(fitted);
}

// Fits a splitter of lists (FitListSplit) once it is laid out after being
// shown or resized.
class TListSplitFitter final : public QObject {
public:
    TListSplitFitter(QSplitter* split, std::vector<int> offsets)
        : QObject(split), split_(split), offsets_(std::move(offsets))
    {
        split->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == split_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
            QMetaObject::invokeMethod(this, [this] { FitListSplit(split_, offsets_); }, Qt::QueuedConnection);
        return false;
    }

private:
    QSplitter* split_;
    std::vector<int> offsets_;
};

// A page's tool bar: fixed in place, 16-pixel pictures.
inline QToolBar* MakeToolBar(QWidget* parent, const char* name)
{
    auto* bar = new QToolBar(parent);
    bar->setObjectName(name);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setIconSize(QSize(16, 16));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return bar;
}

} // namespace ControlUi
