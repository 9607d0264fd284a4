// Colour lists and colour dialogs: the owner-drawn item of a list of
// colours with its swatch for no colour, the colour dialogs that share the
// program's custom colours (g_CustomColors), and the choice of a combo-box
// item by a numeric threshold.
#pragma once

#include <QStyledItemDelegate>
#include <array>
#include <optional>
#include <string>

#include "foundation/Color.h"
#include "foundation/Messages.h" // g_CustomColors

class QBrush;
class QColor;
class QComboBox;
class QListWidget;
class QListWidgetItem;
class QPainter;
class QRect;
class QWidget;

// The colour a list item carries (Qt::UserRole, the colour value as an
// unsigned integer), and setting it.
TColor ItemColor(const QListWidgetItem* item);
void SetItemColor(QListWidgetItem* item, TColor colour);

// Draws one item of a colour list into r: the background, the text at
// (left + 30, top + 1) in the painter's font, and the colour swatch with its
// frame; clNone draws a white swatch with four black hatch lines. Lines and
// rectangles follow the GDI pixel rules (start pixel in, end pixel out).
void DrawColorListItem(QPainter& painter, const QRect& r, const QString& text, TColor colour,
                       const QBrush& background, const QColor& textColor);
// The same for item `index` of a list, in the list's colours for the item's
// selection state.
void DrawColorListItem(QPainter& painter, const QListWidget& list, int index, const QRect& r);

// Lets a QListWidget (or any item view) of colours draw its items with
// DrawColorListItem; the colour comes from Qt::UserRole.
class ColorListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The custom colours in g_CustomColors' comma text, entry i for "Color" + ('A' + i).
// Entries that are missing or not understood are empty.
std::array<std::optional<TColor>, 16> ParseCustomColors(const std::string& commaText);
// The comma text of sixteen custom colours: "ColorA=RRGGBB,...,ColorP=RRGGBB",
// six upper-case hex digits of each colour value.
std::string CustomColorsText(const std::array<TColor, 16>& colours);

// Colour dialog for the selected item's colour, with g_CustomColors as its
// custom colours. When the user confirms, the item takes the chosen colour,
// g_CustomColors the dialog's custom colours, and the result is true.
// Without a selected item nothing is shown and the result is false; false
// too when the list or the item went away while the dialog was open.
bool EditListItemColor(QListWidget* list);
// Colour dialog for one colour, likewise.
bool PickColor(TColor& colour, QWidget* parent = nullptr);

// Selects and returns the first item whose number is at least `value`; the
// last item when none is; -1 for an empty combo. An item visited that is
// not an integer raises EConvertError. Signals are blocked while selecting.
int SelectComboItemAtLeast(QComboBox* combo, int value);
