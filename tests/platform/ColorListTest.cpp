/*
 * Checks the colour list's item drawing, the colours stored on items, the custom-colour text, the
 * colour dialogs and combo selection. DrawItem paints one item into an image prefilled with a
 * sentinel colour. ExpectedSwatchPixel works out each swatch pixel from geometry alone, and
 * ExpectSwatch compares the two. The dialog tests open real modal QColorDialogs through PickColor
 * and EditListItemColor and drive them with WhenModalShows, which must be armed before the
 * blocking call. g_CustomColors is global, so what one dialog test stores is still there for the
 * next.
 */
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QComboBox>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QStringList>

#include "ModalDriver.h"
#include "foundation/Exceptions.h"
#include "platform/qt/ColorList.h"

namespace {

// The brush behind the item differs from the image's prefill of (1, 2, 3), so a check can tell a
// pixel the item painted from one it left alone.
const QRgb kBackground = qRgb(0x40, 0x80, 0xC0);

// Draws one item at (L, T) of the given height into a fresh image.
QImage DrawItem(int L, int T, int height, TColor colour, const QString& text = {})
{
    // The image reaches 20 pixels past the item's 200-pixel width and 10 rows below it, so the
    // pixels just outside the item exist and keep the prefill if nothing strays there.
    QImage image(L + 220, T + height + 10, QImage::Format_RGB32);
    image.fill(qRgb(1, 2, 3));
    QPainter painter(&image);
    DrawColorListItem(painter, QRect(L, T, 200, height), text, colour, QBrush(QColor(kBackground)), Qt::black);
    return image;
}

// The swatch as it must look, worked out from its geometry: a white outer
// frame, a black inner frame and the fill; the hatch of "no colour" is four
// 45-degree lines, whose pixels inside the swatch are those whose offsets
// from the item's corner add up to h - 2, h + 6, h + 14 or h + 22.
QRgb ExpectedSwatchPixel(int dx, int dy, int height, TColor colour)
{
    const int bottom = height - 1; // last row of the item
    // For a 16-pixel item, bottom is 15 and h is 13, so the hatch pixels have dx + dy of 11, 19,
    // 27 or 35, all within the interior sums 4 to 37 of columns 2 to 24 and rows 2 to 13.
    const int h = height - 3;
    // The swatch spans columns 0 to 26 and the item's full height, so its outer frame lies on the
    // item's own first and last rows.
    if (dx == 0 || dx == 26 || dy == 0 || dy == bottom)
        return qRgb(255, 255, 255);
    if (dx == 1 || dx == 25 || dy == 1 || dy == bottom - 1)
        return qRgb(0, 0, 0);
    // White and black are solid fills here too; only position tells them from the frames.
    if (colour != clNone)
        return qRgb(ColorRed(colour), ColorGreen(colour), ColorBlue(colour));
    const int sum = dx + dy;
    if (sum == h - 2 || sum == h + 6 || sum == h + 14 || sum == h + 22)
        return qRgb(0, 0, 0);
    return qRgb(255, 255, 255);
}

void ExpectSwatch(const QImage& image, int L, int T, int height, TColor colour)
{
    int wrong = 0;
    for (int dy = 0; dy < height; ++dy)
        for (int dx = 0; dx <= 26; ++dx) {
            const QRgb want = ExpectedSwatchPixel(dx, dy, height, colour);
            // pixel() of an RGB32 image carries an opaque alpha byte, so both sides are masked to
            // 24 bits.
            const QRgb got = image.pixel(L + dx, T + dy) & 0xFFFFFF;
            // Every wrong pixel is counted, but only the first five are reported, so a wholly
            // misdrawn swatch fails without flooding the output.
            if (got != (want & 0xFFFFFF) && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << dx << ", " << dy << ") is " << std::hex << got << ", not "
                              << (want & 0xFFFFFF) << " (colour " << ColorValue(colour) << ", height "
                              << std::dec << height << ")";
        }
    // Between the swatch and the text: the background.
    for (int dy = 0; dy < height; ++dy)
        EXPECT_EQ(image.pixel(L + 27, T + dy), kBackground);
}

} // namespace

TEST(ColorList, SwatchOfNoColourIsHatchedAndOthersSolid)
{
    struct Case {
        TColor colour;
        int height;
    };
    // The three hatch heights, one of them odd, show that the hatch lines move with the height.
    const Case cases[] = {
        {clNone, 16}, {clNone, 20}, {clNone, 13},
        {MakeColor(0x0000FF), 16}, {clWhite, 16}, {clBlack, 18}, {MakeColor(0x123456), 20},
    };
    for (const Case& c : cases) {
        const int L = 7, T = 4;
        const QImage image = DrawItem(L, T, c.height, c.colour);
        ExpectSwatch(image, L, T, c.height, c.colour);
        // Nothing drawn outside the item.
        EXPECT_EQ(image.pixel(L - 1, T), qRgb(1, 2, 3));
        EXPECT_EQ(image.pixel(L, T + c.height), qRgb(1, 2, 3));
        // The item's last column and last row still show the background, so the brush covers the
        // rectangle right up to its edges.
        EXPECT_EQ(image.pixel(L + 199, T + c.height - 1), kBackground);
    }
}

TEST(ColorList, TextStartsRightOfTheSwatch)
{
    // Columns 27 and 28 stay background in every row, and more than ten other pixels in columns 30
    // to 119 show that the text was drawn there.
    const QImage image = DrawItem(0, 0, 18, MakeColor(0x00FF00), "Trace1");
    int inked = 0;
    for (int y = 0; y < 18; ++y) {
        for (int x = 27; x < 29; ++x)
            EXPECT_EQ(image.pixel(x, y), kBackground);
        for (int x = 30; x < 120; ++x)
            inked += image.pixel(x, y) != kBackground;
    }
    EXPECT_GT(inked, 10);
}

TEST(ColorList, ListItemsCarryTheirColourAndDrawThroughTheDelegate)
{
    QListWidget list;
    list.setItemDelegate(new ColorListDelegate(&list));
    list.addItem("None");
    list.addItem("Red");
    SetItemColor(list.item(0), clNone);
    SetItemColor(list.item(1), MakeColor(0x0000FF));
    EXPECT_EQ(ItemColor(list.item(0)), clNone);
    EXPECT_EQ(ItemColor(list.item(1)), MakeColor(0x0000FF));
    // ItemColor of no item falls back to clBlack.
    EXPECT_EQ(ItemColor(nullptr), clBlack);

    const int height = 16;
    QImage image(200, 2 * height, QImage::Format_RGB32);
    QPainter painter(&image);
    for (int row = 0; row < 2; ++row) {
        QStyleOptionViewItem option;
        option.rect = QRect(0, row * height, 200, height);
        option.state = QStyle::State_Enabled | QStyle::State_Active;
        // The delegate takes the background from the option's Base colour, which ExpectSwatch
        // checks at column 27.
        option.palette.setColor(QPalette::Base, QColor(kBackground));
        option.font = list.font();
        list.itemDelegate()->paint(&painter, option, list.model()->index(row, 0));
    }
    painter.end();
    ExpectSwatch(image, 0, 0, height, clNone);
    ExpectSwatch(image, 0, height, height, MakeColor(0x0000FF));

    // Drawn from the list itself, a selected item has the highlight behind it.
    list.item(1)->setSelected(true);
    QPalette pal = list.palette();
    pal.setColor(QPalette::Highlight, QColor(10, 20, 30));
    // The highlight is set for the inactive group too, because the list is never shown and its
    // drawing may use either group.
    pal.setColor(QPalette::Inactive, QPalette::Highlight, QColor(10, 20, 30));
    list.setPalette(pal);
    QImage selected(200, height, QImage::Format_RGB32);
    QPainter p2(&selected);
    DrawColorListItem(p2, list, 1, QRect(0, 0, 200, height));
    p2.end();
    EXPECT_EQ(selected.pixel(27, 5), qRgb(10, 20, 30));
    // The item labelled Red holds MakeColor(0x0000FF), and its swatch keeps that red while column
    // 27 shows the highlight.
    EXPECT_EQ(selected.pixel(10, 8), qRgb(255, 0, 0));
}

TEST(ColorList, CustomColoursCommaText)
{
    // Colour i is 0x0A0B0C times i, masked to 24 bits; for example, i = 2 gives 141618.
    std::array<TColor, 16> colours{};
    for (std::size_t i = 0; i < 16; ++i)
        colours[i] = MakeColor(static_cast<std::uint32_t>(0x0A0B0C * i) & 0xFFFFFF);
    colours[15] = MakeColor(0xABCDEF);
    const std::string text = CustomColorsText(colours);
    EXPECT_EQ(text.substr(0, 30), "ColorA=000000,ColorB=0A0B0C,Co");
    EXPECT_EQ(text.substr(text.size() - 14), ",ColorP=ABCDEF");
    const auto parsed = ParseCustomColors(text);
    for (std::size_t i = 0; i < 16; ++i) {
        ASSERT_TRUE(parsed[i].has_value()) << i;
        EXPECT_EQ(*parsed[i], colours[i]) << i;
    }

    // Lowercase hex and keys, a leading space, double quotes and eight digits are accepted. A key
    // beyond P, non-hex digits, an empty value, other keys, two-letter suffixes, nine digits,
    // empty items and an item without '=' set nothing.
    const auto partial = ParseCustomColors(
        "ColorB=00ff00, colorc=FFFFFFFF,\"ColorD=0000FF\",ColorQ=123456,ColorE=GG0000,ColorF=,Foo=1,"
        "ColorGH=12,ColorH=123456789,,ColorI");
    EXPECT_FALSE(partial[0]);
    EXPECT_EQ(partial[1], MakeColor(0x00FF00));
    EXPECT_EQ(partial[2], clWhite); // a colour never set
    EXPECT_EQ(partial[3], MakeColor(0x0000FF));
    for (std::size_t i = 4; i < 16; ++i)
        EXPECT_FALSE(partial[i]) << i;
    for (const auto& c : ParseCustomColors(""))
        EXPECT_FALSE(c);
}

TEST(ColorList, ColourDialogsShareTheCustomColours)
{
    // Slot 0 shows ColorA=0000FF as red, and every slot the text leaves out shows as white.
    g_CustomColors = "ColorA=0000FF";
    TColor colour = clNone;
    QColor shownA, shownB;
    // Anything but a colour dialog is closed, so the modal loop ends instead of hanging the test.
    WhenModalShows([&](QWidget* w) {
        auto* dialog = qobject_cast<QColorDialog*>(w);
        if (!dialog) {
            ADD_FAILURE() << "no colour dialog";
            w->close();
            return;
        }
        shownA = QColorDialog::customColor(0);
        shownB = QColorDialog::customColor(1);
        QColorDialog::setCustomColor(2, QColor(0, 0, 255));
        dialog->setCurrentColor(QColor(0x12, 0x34, 0x56));
        dialog->accept();
    });
    ASSERT_TRUE(PickColor(colour));
    EXPECT_EQ(shownA, QColor(255, 0, 0));
    EXPECT_EQ(shownB, QColor(Qt::white));
    EXPECT_EQ(colour, RGBColor(0x12, 0x34, 0x56));
    // Accepting writes Qt's slots back. Slot 2, set to blue in the dialog, is stored as FF0000, in
    // the notation where 0000FF is red.
    EXPECT_EQ(g_CustomColors.substr(0, 41), "ColorA=0000FF,ColorB=FFFFFF,ColorC=FF0000");
    const std::string afterFirst = g_CustomColors;

    // The next dialog starts from what the first one stored, whatever Qt
    // kept in between; cancelling it changes nothing.
    for (int i = 0; i < 16; ++i)
        QColorDialog::setCustomColor(i, Qt::black);
    QColor shownC;
    WhenModalShows([&](QWidget* w) {
        // Slot 2 shows blue although every Qt slot was just set to black, so PickColor loads the
        // slots from g_CustomColors before each dialog.
        shownC = QColorDialog::customColor(2);
        QColorDialog::setCustomColor(3, Qt::green);
        qobject_cast<QDialog*>(w)->reject();
    });
    EXPECT_FALSE(PickColor(colour));
    EXPECT_EQ(shownC, QColor(0, 0, 255));
    EXPECT_EQ(colour, RGBColor(0x12, 0x34, 0x56));
    EXPECT_EQ(g_CustomColors, afterFirst);
}

TEST(ColorList, EditListItemColourSetsTheSelectedItem)
{
    QListWidget list;
    list.addItem("Grid");
    list.addItem("Cursor");
    SetItemColor(list.item(0), clNone);
    SetItemColor(list.item(1), clNone);
    // Only the current row is edited, and its clNone opens the dialog at white.
    list.setCurrentRow(1);
    QColor preset;
    WhenModalShows([&](QWidget* w) {
        auto* dialog = qobject_cast<QColorDialog*>(w);
        if (!dialog) {
            ADD_FAILURE() << "no colour dialog";
            w->close();
            return;
        }
        preset = dialog->currentColor();
        dialog->setCurrentColor(QColor(0xC0, 0x10, 0x20));
        dialog->accept();
    });
    EXPECT_TRUE(EditListItemColor(&list));
    EXPECT_EQ(preset, QColor(Qt::white));
    EXPECT_EQ(ItemColor(list.item(1)), RGBColor(0xC0, 0x10, 0x20));
    EXPECT_EQ(ItemColor(list.item(0)), clNone);
    EXPECT_FALSE(g_CustomColors.empty());
}

TEST(ColorList, SelectComboItemAtLeast)
{
    QComboBox combo;
    int changes = 0;
    QObject::connect(&combo, &QComboBox::currentIndexChanged, [&] { ++changes; });
    EXPECT_EQ(SelectComboItemAtLeast(&combo, 5), -1);

    combo.addItems({"10", "50", "100"});
    changes = 0;
    struct Case {
        int value;
        int index;
    };
    // The first item whose number is at least the value is chosen. For example, 20 gives 50 at
    // index 1, 500 exceeds all items and falls to the last index, and 5 and the smallest int give
    // index 0.
    for (const Case& c : {Case{20, 1}, Case{5, 0}, Case{500, 2}, Case{50, 1}, Case{-2147483647 - 1, 0}}) {
        EXPECT_EQ(SelectComboItemAtLeast(&combo, c.value), c.index) << c.value;
        EXPECT_EQ(combo.currentIndex(), c.index) << c.value;
    }
    // The index moves from 0 to 1 and back without a single currentIndexChanged signal, so the
    // selection is made without emitting it.
    EXPECT_EQ(changes, 0);

    // Items are converted only up to the one chosen.
    combo.clear();
    combo.addItems({"1", "2", "many"});
    // The value 2 is reached at item "2", so "many" is not converted; the value 3 passes both
    // numbers and reaches it.
    EXPECT_EQ(SelectComboItemAtLeast(&combo, 2), 1);
    EXPECT_THROW(SelectComboItemAtLeast(&combo, 3), EConvertError);
    try {
        SelectComboItemAtLeast(&combo, 3);
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'many' is not a valid integer value");
    }
    // The call that threw leaves the previous selection in place.
    EXPECT_EQ(combo.currentIndex(), 1);
}
