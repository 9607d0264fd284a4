// Small helpers shared by the settings dialog's source files: widget
// makers and control setters that keep signals quiet.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <string>
#include <vector>

#include "app/EditField.h"
#include "data/Quantities.h"
#include "platform/qt/QtSeams.h"

namespace settingsui {

// Q turns stored byte strings into control text and B turns control text back into bytes, through
// the platform conversions.
inline QString Q(const std::string& s) { return QStringFromBytes(s); }
inline std::string B(const QString& s) { return BytesFromQString(s); }

// A flat button that looks like a link.
inline QPushButton* LinkButton(const char* name, const char* caption, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(name);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet("QPushButton { color: blue; border: none; text-align: left; }"
                     "QPushButton:disabled { color: gray; }");
    QFont font = b->font();
    font.setUnderline(true);
    b->setFont(font);
    // Not auto-default, so the button does not become the dialog's default button while it has
    // focus.
    b->setAutoDefault(false);
    return b;
}

inline QPushButton* Button(const char* name, const char* caption, QWidget* parent)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), parent);
    b->setObjectName(name);
    // Not auto-default, as with LinkButton.
    b->setAutoDefault(false);
    return b;
}

inline QLineEdit* Edit(const char* name, QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

inline QCheckBox* Check(const char* name, const char* caption, QWidget* parent)
{
    auto* c = new QCheckBox(QString::fromUtf8(caption), parent);
    c->setObjectName(name);
    return c;
}

inline QComboBox* List(const char* name, const std::vector<std::string>& items, QWidget* parent)
{
    auto* c = new QComboBox(parent);
    c->setObjectName(name);
    for (const std::string& item : items)
        c->addItem(Q(item));
    return c;
}

// Each number becomes its decimal text, e.g. {0, 6, 12} gives "0", "6", "12".
inline std::vector<std::string> NumberItems(const std::vector<int>& values)
{
    std::vector<std::string> items;
    for (int v : values)
        items.push_back(std::to_string(v));
    return items;
}

inline QListWidget* CheckList(const char* name, QWidget* parent)
{
    auto* l = new QListWidget(parent);
    l->setObjectName(name);
    return l;
}

// Signals are blocked while setting; an index outside 0 to count-1 clears the selection, e.g. 6 in
// a six-item list gives -1; a disabled list is passed to MarkClean as true.
inline void SetCombo(QComboBox* combo, int index, bool enabled = true)
{
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
    combo->setEnabled(enabled);
    TEditFieldGroup::MarkClean(combo, !enabled);
}

inline void SetCheck(QCheckBox* box, bool checked, bool enabled = true)
{
    const QSignalBlocker block(box);
    box->setChecked(checked);
    box->setEnabled(enabled);
}

// Stops at the shorter of the list and kQuantityCount, so a list not yet filled is left as it is;
// signals are blocked so no itemChanged handler runs.
inline void SetFlags(QListWidget* list, const QuantityFlags& flags)
{
    const QSignalBlocker block(list);
    for (int k = 0; k < list->count() && k < kQuantityCount; ++k)
        list->item(k)->setCheckState(flags[static_cast<std::size_t>(k)] ? Qt::Checked : Qt::Unchecked);
}

// flags starts value-initialized, so positions beyond the list stay false.
inline QuantityFlags Flags(const QListWidget* list)
{
    QuantityFlags flags{};
    for (int k = 0; k < list->count() && k < kQuantityCount; ++k)
        flags[static_cast<std::size_t>(k)] = list->item(k)->checkState() == Qt::Checked;
    return flags;
}

// The item of an editable combo box that its text names, or its text.
inline std::string ComboText(const QComboBox* combo) { return B(combo->currentText()); }

} // namespace settingsui
