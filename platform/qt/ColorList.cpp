/*
 * Draws and edits the colours of colour lists, and exchanges custom colours with the colour
 * dialog. Item colours travel as unsigned integers in Qt::UserRole; both DrawColorListItem
 * overloads and the delegate read them and pass background, text colour and swatch to one drawing
 * routine, which builds frames and hatch from Line, Outline and Fill so that end pixels stay out.
 * RunColorDialog loads the sixteen custom slots from g_CustomColors through ParseCustomColors and,
 * only when the user confirms, writes them back through CustomColorsText, so the text one writes
 * is the text the other reads. EditListItemColor and PickColor wrap it for a list item and for a
 * single colour.
 */
#include "platform/qt/ColorList.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QColorDialog>
#include <QComboBox>
#include <QFontMetrics>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QRect>
#include <QSignalBlocker>
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "foundation/Exceptions.h"
#include "foundation/NumText.h"
#include "platform/qt/QtSeams.h"

namespace {

QColor ToQColor(TColor c) { return QColor(ColorRed(c), ColorGreen(c), ColorBlue(c)); }

TColor FromQColor(const QColor& c)
{
    // toRgb converts a colour held in another spec (HSV, CMYK) so that the channels read below are
    // real RGB values.
    const QColor rgb = c.toRgb();
    return RGBColor(rgb.red(), rgb.green(), rgb.blue());
}

// ---- pixels by the GDI rules

void Pixel(QPainter& p, int x, int y, const QColor& c) { p.fillRect(QRect(x, y, 1, 1), c); }

// A 1-pixel line from (x0, y0) to (x1, y1): start pixel drawn, end pixel not.
// Only pixels inside `clip` are painted when one is given.
void Line(QPainter& p, int x0, int y0, int x1, int y1, const QColor& c, const QRect* clip = nullptr)
{
    // Bresenham's line: err tracks the distance from the ideal line, and each step moves x, y or
    // both. The loop stops on reaching (x1, y1), so the end pixel is never drawn, and a line from
    // a point to itself draws nothing. For (0,0) to (3,0), pixels x = 0, 1, 2 are painted.
    const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
    const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    while (x0 != x1 || y0 != y1) {
        if (!clip || clip->contains(x0, y0))
            Pixel(p, x0, y0, c);
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
}

// The closed outline through the corners (x1, y1) and (x2, y2), both in.
void Outline(QPainter& p, int x1, int y1, int x2, int y2, const QColor& c)
{
    // Each side leaves out its end pixel, but the next side starts there, so every corner is
    // painted exactly once. For corners (0,0) and (2,2), the four sides paint the eight border
    // pixels. Equal corners paint nothing.
    Line(p, x1, y1, x2, y1, c);
    Line(p, x2, y1, x2, y2, c);
    Line(p, x2, y2, x1, y2, c);
    Line(p, x1, y2, x1, y1, c);
}

// Fills from (x1, y1) up to, not including, (x2, y2).
void Fill(QPainter& p, int x1, int y1, int x2, int y2, const QBrush& b)
{
    // An empty or inverted range paints nothing, because QRect would otherwise be given a zero or
    // negative size.
    if (x2 > x1 && y2 > y1)
        p.fillRect(QRect(x1, y1, x2 - x1, y2 - y1), b);
}

// ---- custom colours

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // -1 marks a character that is not a hex digit; ParseCustomColors rejects the entry on it.
    return -1;
}

std::string Trim(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    // Only leading and trailing spaces and double quotes are stripped; those inside the entry,
    // around '=' included, stay and make it fail to parse.
    while (b < e && (s[b] == ' ' || s[b] == '"'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '"'))
        --e;
    return s.substr(b, e - b);
}

// Runs a colour dialog preset with `initial` and g_CustomColors; the chosen
// colour when the user confirms (g_CustomColors then takes the dialog's
// custom colours).
std::optional<TColor> RunColorDialog(TColor initial, QWidget* parent)
{
    const auto custom = ParseCustomColors(g_CustomColors);
    // Slots that hold no parsed colour are preset white in the dialog.
    for (int i = 0; i < 16; ++i)
        QColorDialog::setCustomColor(i, custom[static_cast<std::size_t>(i)]
                                            ? ToQColor(*custom[static_cast<std::size_t>(i)])
                                            : QColor(Qt::white));
    QColorDialog dialog(ToQColor(initial), parent);
    // Native dialogs do not show Qt's custom colours.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    // When the dialog is cancelled, g_CustomColors is left exactly as it was.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    std::array<TColor, 16> now{};
    for (int i = 0; i < 16; ++i)
        now[static_cast<std::size_t>(i)] = FromQColor(QColorDialog::customColor(i));
    g_CustomColors = CustomColorsText(now);
    TColor chosen = FromQColor(dialog.selectedColor());
    if (ColorValue(chosen) == 0xFFFFFFFF)
        chosen = clBlack;
    return chosen;
}

} // namespace

TColor ItemColor(const QListWidgetItem* item)
{
    // A null item reads as clBlack; SetItemColor ignores a null item.
    return item ? MakeColor(item->data(Qt::UserRole).toUInt()) : clBlack;
}

void SetItemColor(QListWidgetItem* item, TColor colour)
{
    if (item)
        item->setData(Qt::UserRole, QVariant::fromValue<uint>(ColorValue(colour)));
}

void DrawColorListItem(QPainter& painter, const QRect& r, const QString& text, TColor colour,
                       const QBrush& background, const QColor& textColor)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    // R and B lie one past the last column and row, matching Fill's exclusive end.
    const int L = r.left(), T = r.top(), R = r.left() + r.width(), B = r.top() + r.height();

    Fill(painter, L, T, R, B, background);
    painter.setPen(textColor);
    painter.drawText(QPoint(L + 30, T + 1 + QFontMetrics(painter.font()).ascent()), text);

    const QColor black(Qt::black), white(Qt::white);
    if (colour != clNone) {
        // The swatch covers x from L+2 to L+24 and y from T+2 to B-3, exactly inside the black
        // frame drawn below.
        Fill(painter, L + 2, T + 2, L + 25, B - 2, QBrush(ToQColor(colour)));
    } else {
        Fill(painter, L + 2, T + 2, L + 25, B - 2, QBrush(white));
        // The hatch is laid out for items 16 pixels high; in taller items
        // its third line would run on past the swatch into the text gap,
        // so it is kept inside the frame.
        const int h = B - T - 3;
        // The frame rectangle is given by inclusive corners, so the clip covers the black outline
        // too; that outline is drawn afterwards over any hatch pixels on its edge. For a 16-pixel
        // item h is 13, and the third line runs from x = L+13 to L+26.
        const QRect frame(QPoint(L + 1, T + 1), QPoint(L + 25, B - 2));
        Line(painter, L + 2, T + h - 4, L + h - 3, T + 1, black, &frame);
        Line(painter, L + 5, T + 1 + h, L + h + 5, T + 1, black, &frame);
        Line(painter, L + 13, T + 1 + h, L + h + 13, T + 1, black, &frame);
        Line(painter, L + 21, T + 1 + h, L + 26, T + h - 4, black, &frame);
    }
    Outline(painter, L + 1, T + 1, L + 25, B - 2, black);
    Outline(painter, L, T, L + 26, B - 1, white);
    painter.restore();
}

void DrawColorListItem(QPainter& painter, const QListWidget& list, int index, const QRect& r)
{
    const QListWidgetItem* item = list.item(index);
    if (!item)
        return;
    // A disabled list uses the Disabled group regardless of focus; otherwise the choice depends on
    // whether the list's window is active.
    const QPalette::ColorGroup group = list.isEnabled()
                                           ? (list.isActiveWindow() ? QPalette::Active : QPalette::Inactive)
                                           : QPalette::Disabled;
    const bool selected = item->isSelected();
    const QPalette& pal = list.palette();
    painter.save();
    // The list's font is set so that the text, and its ascent used for the baseline, match what
    // the list itself would draw.
    painter.setFont(list.font());
    DrawColorListItem(painter, r, item->text(), ItemColor(item),
                      pal.brush(group, selected ? QPalette::Highlight : QPalette::Base),
                      pal.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter.restore();
}

void ColorListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active) ? QPalette::Active
                                                                               : QPalette::Inactive;
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->setFont(option.font);
    DrawColorListItem(*painter, option.rect, index.data(Qt::DisplayRole).toString(),
                      MakeColor(index.data(Qt::UserRole).toUInt()),
                      option.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base),
                      option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->restore();
}

QSize ColorListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const QFontMetrics fm(option.font);
    const int textWidth = fm.horizontalAdvance(index.data(Qt::DisplayRole).toString());
    // The width is 30 pixels of swatch and gap, plus the text, plus a 4-pixel margin. The height
    // is never below 16; a font 18 pixels high gives 20.
    return QSize(30 + textWidth + 4, std::max(16, fm.height() + 2));
}

std::array<std::optional<TColor>, 16> ParseCustomColors(const std::string& commaText)
{
    std::array<std::optional<TColor>, 16> colours;
    std::size_t start = 0;
    // The test uses <= so that the text after the last comma, or an empty string, still yields one
    // entry. Empty entries fail the '=' check below.
    while (start <= commaText.size()) {
        std::size_t comma = commaText.find(',', start);
        if (comma == std::string::npos)
            comma = commaText.size();
        const std::string entry = Trim(commaText.substr(start, comma - start));
        start = comma + 1;

        // "ColorX=hex", the name in any case as the class library compares it.
        const std::size_t eq = entry.find('=');
        // Requiring '=' at position 6 also guarantees that entry[0..5] exist. For "colorc=1A2B3C"
        // the name matches and 'C' - 'A' gives slot 2.
        if (eq != 6)
            continue;
        bool named = true;
        for (std::size_t i = 0; i < 5; ++i)
            named = named && std::tolower(static_cast<unsigned char>(entry[i])) == "color"[i];
        const int slot = std::toupper(static_cast<unsigned char>(entry[5])) - 'A';
        if (!named || slot < 0 || slot >= 16)
            continue;
        const std::string hex = entry.substr(eq + 1);
        // Six digits are written; up to eight are read (a colour never set
        // is stored as FFFFFFFF), keeping the colour's 24 bits.
        if (hex.empty() || hex.size() > 8)
            continue;
        std::uint32_t value = 0;
        bool ok = true;
        // A bad digit clears ok but the loop runs on; the entry is then dropped whole. Eight
        // digits fit the 32-bit value exactly, and the mask keeps the low 24 bits. A later entry
        // for the same slot overwrites an earlier one.
        for (char c : hex) {
            const int d = HexDigit(c);
            ok = ok && d >= 0;
            value = value * 16 + static_cast<std::uint32_t>(d < 0 ? 0 : d);
        }
        if (ok)
            colours[static_cast<std::size_t>(slot)] = MakeColor(value & 0xFFFFFF);
    }
    return colours;
}

std::string CustomColorsText(const std::array<TColor, 16>& colours)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t i = 0; i < colours.size(); ++i) {
        if (i > 0)
            text += ',';
        text += "Color";
        text += static_cast<char>('A' + i);
        text += '=';
        const std::uint32_t v = ColorValue(colours[i]) & 0xFFFFFF;
        // Six nibbles, most significant first: the value 0x0A0B0C is written as "0A0B0C".
        for (int shift = 20; shift >= 0; shift -= 4)
            text += digits[(v >> shift) & 0xF];
    }
    return text;
}

bool EditListItemColor(QListWidget* list)
{
    if (!list)
        return false;
    QListWidgetItem* item = list->currentItem();
    if (!item)
        return false;
    // The QPointer becomes null if the list is destroyed while the dialog's event loop runs.
    QPointer<QListWidget> guard(list);
    const std::optional<TColor> chosen = RunColorDialog(ItemColor(item), list->window());
    if (!chosen)
        return false;
    // The dialog ran an event loop: the list or the item may have gone, and
    // then there is nothing left to colour.
    if (!guard)
        return false;
    // The item pointer is only compared against the list's current items, never dereferenced,
    // until it is found still in the list.
    for (int i = 0; i < guard->count(); ++i) {
        if (guard->item(i) == item) {
            SetItemColor(item, *chosen);
            // The viewport is repainted so the new swatch shows at once.
            guard->viewport()->update();
            return true;
        }
    }
    return false;
}

bool PickColor(TColor& colour, QWidget* parent)
{
    const std::optional<TColor> chosen =
        RunColorDialog(colour, parent ? parent : QApplication::activeWindow());
    if (!chosen)
        return false;
    colour = *chosen;
    return true;
}

int SelectComboItemAtLeast(QComboBox* combo, int value)
{
    if (!combo)
        return -1;
    const int count = combo->count();
    // The starting index is the last item, or -1 for an empty combo, which clears the selection.
    int chosen = count - 1;
    for (int i = 0; i < count; ++i) {
        const std::string text = BytesFromQString(combo->itemText(i));
        int number = 0;
        // Items are parsed only up to the first match, so a non-integer after it raises nothing.
        // The exception is thrown before the selection changes. With items "8", "10", "12", a
        // value of 9 selects index 1 and a value of 20 selects index 2.
        if (!TryParseInt(text, &number))
            throw EConvertError("'" + QuotedValue(text) + "' is not a valid integer value");
        if (number >= value) {
            chosen = i;
            break;
        }
    }
    // The blocker holds until the function returns, so setCurrentIndex emits no change signal.
    const QSignalBlocker block(combo);
    combo->setCurrentIndex(chosen);
    return chosen;
}
