/*
 * Configures a QTableView as a read-only grid of texts, and applies a font and its colour to the
 * cells, column titles and row height.
 */
#include "views/GridView.h"

#include <QHeaderView>
#include <QPalette>
#include <QTableView>

#include "document/Preferences.h"
#include "views/ViewFonts.h"

void SetUpGridView(QTableView* view, int defaultColumnWidth)
{
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setShowGrid(true);
    view->setWordWrap(false);
    view->verticalHeader()->hide();
    // A minimum of 1 on both headers lets rows and columns be set as small as 1 px.
    view->verticalHeader()->setMinimumSectionSize(1);
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->horizontalHeader()->setMinimumSectionSize(1);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setStretchLastSection(false);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setDefaultSectionSize(defaultColumnWidth);
}

void ApplyGridFont(QTableView* view, const TFont& font)
{
    view->setFont(ToQFont(font));
    view->horizontalHeader()->setFont(ToQFont(font));
    QPalette palette = view->palette();
    // Only the red, green and blue parts of the font's colour are used.
    palette.setColor(QPalette::Text, QColor(ColorRed(font.Color), ColorGreen(font.Color), ColorBlue(font.Color)));
    view->setPalette(palette);
    // The hidden vertical header still sets the row height: a font of size 10 gives 20 px rows.
    view->verticalHeader()->setDefaultSectionSize(2 * font.Size);
}
