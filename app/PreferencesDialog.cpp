/*
 * Edits the program's global display preferences in a dialog with eight pages, chosen from a tree.
 * PrefControlsFromStore turns the globals for one colour-scheme column into SPrefControls: font
 * and grid sizes as text, choices as list indexes. WriteControls puts these into the widgets, and
 * ReadControls reads them back. StorePrefControls checks the values and writes them to the
 * globals. Apply then tells the colour hook, the monitor and every document, and saves to the
 * preferences file. The `busy` flag stops refills from enabling Apply. QPointer checks follow each
 * nested dialog, because the form may be deleted while one is open.
 */
#include "app/PreferencesDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/DialogButtons.h"
#include "app/Dialogs.h"
#include "app/PrefsFile.h"
#include "app/SmallDialogs.h"
#include "data/Quantities.h"
#include "document/AppNotify.h"
#include "document/Settings.h"
#include "foundation/Messages.h"
#include "foundation/NumText.h"
#include "platform/qt/ColorList.h"
#include "platform/qt/QtSeams.h"
#include "views/ViewFonts.h"

namespace {

// One form is reused for every showing. The QPointer becomes null when the form is deleted
// elsewhere, so the next call builds a new one.
QPointer<TPreferencesForm> s_form;
// These two hooks are empty until set through SetRepaintAllDocumentsHook and
// SetColorSchemeChangedHook; while empty, their calls are skipped.
std::function<void()> s_repaintAllDocuments;
std::function<void(const ColorTable&)> s_colorSchemeChanged;

// Open documents' traces follow a change the dialog made to the colours.
void ColorSchemeChanged(const ColorTable& before)
{
    if (s_colorSchemeChanged)
        s_colorSchemeChanged(before);
}

// The page index is the same everywhere: its caption here, its widget in pageWidgets_ and the
// UserRole value of its tree item.
constexpr const char* kPageCaptions[8] = {"Preferences", "Graph",   "Traces",  "Legend",
                                          "Cursor",      "Table",   "Monitor", "Smith chart"};
// Row i of the graph colour list shows this name beside graphColors[i]. That entry is the colour
// of row kGraphColorRows[i] in g_Colors.
constexpr const char* kGraphColorNames[6] = {"Background", "Grid",      "Text",
                                             "Cursor",     "Selection", "Dimmed"};
constexpr const char* kLegendColorNames[2] = {"Background", "Text"};

// ---- values and list indexes

// The item index of a value in a list whose items run from `first` in steps
// of one; -1 when the list has no such item.
int IndexOf(int value, int first, int items)
{
    // The subtraction is done in 64 bits, so extreme values cannot overflow. For example,
    // IndexOf(5, 3, 6) is 2, and IndexOf(9, 3, 6) is -1 because 6 is not below 6.
    const long long index = static_cast<long long>(value) - first;
    return index >= 0 && index < items ? static_cast<int>(index) : -1;
}

// The value of a list's selection; the stored value when there is none.
int ValueOf(int index, int first, int stored) { return index >= 0 ? index + first : stored; }

// A size text into *value; a text that is not an integer shows the warning
// "<field>:\nInvalid number" and is false.
bool SizeFromText(const std::string& text, const char* field, int* value)
{
    if (TryParseInt(text, value))
        return true;
    // The warning has an empty title; the caller stops storing at the first false.
    WarningBox("", std::string(field) + ":\nInvalid number");
    return false;
}

// A font size text into a record (clamped to 5..40) and the record into its
// live font.
bool StoreFontSize(const std::string& text, const char* field, SFontPref* record, TFont* font)
{
    int size = 0;
    if (!SizeFromText(text, field, &size))
        return false;
    // Out-of-range sizes are clamped, not rejected: 50 is stored as 40 and 2 as 5. The field shows
    // the clamped value after the next FillControls.
    record->Size = std::clamp(size, 5, 40);
    // The live font is changed at once, so a later failure in StorePrefControls does not undo this
    // size.
    ApplyFontPref(font, record);
    return true;
}

// ---- controls

QComboBox* MakeList(QWidget* parent, std::initializer_list<const char*> items)
{
    auto* combo = new QComboBox(parent);
    for (const char* item : items)
        combo->addItem(item);
    return combo;
}

// Every caller uses step 1, so item index + first is the item's value. The 3 to 8 lists have six
// items, which matches IndexOf(..., 3, 6).
QComboBox* MakeNumberList(QWidget* parent, int first, int last, int step = 1)
{
    auto* combo = new QComboBox(parent);
    for (int v = first; v <= last; v += step)
        combo->addItem(QString::number(v));
    return combo;
}

// An editable combo box of integers: free text, no completion, typed text
// never added to the items.
QComboBox* MakeIntCombo(QWidget* parent, std::initializer_list<int> items)
{
    auto* combo = new QComboBox(parent);
    for (int v : items)
        combo->addItem(QString::number(v));
    // Typing is free. NoInsert keeps typed numbers out of the item list, and without a completer
    // typing "1" is not expanded to "10".
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setCompleter(nullptr);
    return combo;
}

QComboBox* MakeFontSizeCombo(QWidget* parent) { return MakeIntCombo(parent, {8, 10, 12, 14, 16, 18, 20, 22, 24}); }
QComboBox* MakeGridCombo(QWidget* parent)
{
    return MakeIntCombo(parent, {50, 75, 100, 125, 150, 200, 250, 300, 350, 400});
}

QListWidget* MakeColorList(QWidget* parent)
{
    // The delegate draws each item's colour, as set by SetItemColor.
    auto* list = new QListWidget(parent);
    list->setItemDelegate(new ColorListDelegate(list));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    return list;
}

void FillColorList(QListWidget* list, const QStringList& names, const TColor* colours)
{
    // Signals are blocked so the refill does not look like a user change. The selected row is
    // kept, because clear() drops it. `colours` must have an entry for each name.
    const QSignalBlocker block(list);
    const int current = list->currentRow();
    list->clear();
    for (int i = 0; i < names.size(); ++i) {
        auto* item = new QListWidgetItem(names[i], list);
        SetItemColor(item, colours[i]);
    }
    if (current >= 0 && current < list->count())
        list->setCurrentRow(current);
}

template <std::size_t N>
void ReadColorList(const QListWidget* list, std::array<TColor, N>* colours)
{
    // At most N entries are read. If the list has fewer rows, the remaining entries keep their
    // previous values.
    for (std::size_t i = 0; i < N && static_cast<int>(i) < list->count(); ++i)
        (*colours)[i] = ItemColor(list->item(static_cast<int>(i)));
}

void SetText(QComboBox* combo, const std::string& text)
{
    // With signals blocked, editTextChanged does not reach Changed.
    const QSignalBlocker block(combo);
    combo->setEditText(QStringFromBytes(text));
}

void SetIndex(QComboBox* combo, int index)
{
    const QSignalBlocker block(combo);
    // An index outside the list clears the selection. ReadControls then reads -1, and ValueOf
    // keeps the stored value.
    combo->setCurrentIndex(index >= 0 && index < combo->count() ? index : -1);
}

std::string TextOf(const QComboBox* combo) { return BytesFromQString(combo->currentText()); }

QWidget* LabelledRow(QWidget* parent, const char* label, QWidget* field, QWidget* extra = nullptr)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    // With zero margins the rows line up with the rest of the page; the trailing stretch keeps the
    // fields at their natural width on the left.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel(label, row));
    layout->addWidget(field);
    if (extra)
        layout->addWidget(extra);
    layout->addStretch(1);
    return row;
}

// The record of a font chosen in a font dialog.
SFontPref FontPrefOf(const QFont& font)
{
    SFontPref pref;
    pref.Name = BytesFromQString(font.family());
    // pointSize is -1 for a font set in pixels, so pixels are converted to points at 96 per inch,
    // rounded. For example, 16 px gives (1152 + 48) / 96 = 12 pt. At least 1 is returned.
    pref.Size = font.pointSize() > 0 ? font.pointSize() : std::max(1, (font.pixelSize() * 72 + 48) / 96);
    pref.Bold = font.bold();
    pref.Italic = font.italic();
    return pref;
}

} // namespace

// ---- stored preferences and controls ------------------------------------------------

SPrefControls PrefControlsFromStore(int workScheme)
{
    // The scheme picks the column of g_Colors; a value outside the range is clamped to the nearest
    // scheme.
    const std::size_t col = static_cast<std::size_t>(std::clamp(workScheme, 0, kColorSchemes - 1));
    SPrefControls c;
    c.scheme = static_cast<int>(col);
    // Font and gridline sizes travel as text, because their controls are editable combos whose
    // text may be anything.
    c.graphFontSize = IntToText(g_GraphFontPref.Size);
    c.vertSize = IntToText(g_VertSize);
    c.horSize = IntToText(g_HorSize);
    for (std::size_t i = 0; i < kGraphColorRows.size(); ++i)
        c.graphColors[i] = g_Colors[static_cast<std::size_t>(kGraphColorRows[i])][col];
    // The counts and first values match the lists: widths 1-8 and point sizes 3-10 have eight
    // items each, digits 3-8 have six, and the status list has five. A stored value outside its
    // list gives -1, meaning no selection.
    c.lineWidth = IndexOf(g_LineWidth, 1, 8);
    c.pointSize = IndexOf(g_PointSize, 3, 8);
    for (std::size_t q = 0; q < c.traceColors.size(); ++q)
        c.traceColors[q] = g_Colors[static_cast<std::size_t>(ColorTrace1) + q][col];
    c.cursorFontSize = IntToText(g_CursorFontPref.Size);
    c.cursorDigits = IndexOf(g_CursorDigits, 3, 6);
    c.cursorWidth = IndexOf(g_CursorWidth, 1, 8);
    c.tableFontSize = IntToText(g_TableFontPref.Size);
    c.tableDigits = IndexOf(g_TableDigits, 3, 6);
    c.monitorFontSize = IntToText(g_MonitorFontPref.Size);
    c.legendFontSize = IntToText(g_LegendFontPref.Size);
    c.legendColors = {g_LegendBckColor, g_LegendTextColor};
    c.statusDigits = IndexOf(g_StatusDigits, 3, 6);
    c.statusSmith = IndexOf(g_StatusSmith, 0, 5);
    return c;
}

// Fields are stored in page order, and the first invalid number stops the store. Everything before
// it stays stored: with a bad cursor font size, the scheme, graph font, gridlines and graph and
// trace colours have already changed.
bool StorePrefControls(const SPrefControls& c, int workScheme)
{
    const int scheme = std::clamp(workScheme, 0, kColorSchemes - 1);
    const std::size_t col = static_cast<std::size_t>(scheme);
    g_ColorScheme = scheme;
    if (!StoreFontSize(c.graphFontSize, "Graphs / Font size", &g_GraphFontPref, &g_GraphFont))
        return false;
    // The gridline sizes are taken as typed, with no clamp at this point.
    if (!SizeFromText(c.vertSize, "Graphs / Vertical gridlines", &g_VertSize))
        return false;
    if (!SizeFromText(c.horSize, "Graphs / Horizontal gridlines", &g_HorSize))
        return false;
    for (std::size_t i = 0; i < kGraphColorRows.size(); ++i)
        g_Colors[static_cast<std::size_t>(kGraphColorRows[i])][col] = c.graphColors[i];
    // A list with no selection (-1) keeps the current global value.
    g_LineWidth = ValueOf(c.lineWidth, 1, g_LineWidth);
    g_PointSize = ValueOf(c.pointSize, 3, g_PointSize);
    for (std::size_t q = 0; q < c.traceColors.size(); ++q)
        g_Colors[static_cast<std::size_t>(ColorTrace1) + q][col] = c.traceColors[q];
    if (!StoreFontSize(c.cursorFontSize, "Cursor / Font size", &g_CursorFontPref, &g_CursorFont))
        return false;
    g_CursorDigits = ValueOf(c.cursorDigits, 3, g_CursorDigits);
    g_CursorWidth = ValueOf(c.cursorWidth, 1, g_CursorWidth);
    if (!StoreFontSize(c.tableFontSize, "Table / Font size", &g_TableFontPref, &g_TableFont))
        return false;
    g_TableDigits = ValueOf(c.tableDigits, 3, g_TableDigits);
    if (!StoreFontSize(c.monitorFontSize, "Monitor / Font size", &g_MonitorFontPref, &g_MonitorFont))
        return false;
    if (!StoreFontSize(c.legendFontSize, "Legend / Font size", &g_LegendFontPref, &g_LegendFont))
        return false;
    g_LegendBckColor = c.legendColors[0];
    g_LegendTextColor = c.legendColors[1];
    g_StatusDigits = ValueOf(c.statusDigits, 3, g_StatusDigits);
    g_StatusSmith = ValueOf(c.statusSmith, 0, g_StatusSmith);
    // Validation runs only when every field was accepted.
    ValidatePreferences();
    return true;
}

void SetRepaintAllDocumentsHook(std::function<void()> repaint) { s_repaintAllDocuments = std::move(repaint); }

void SetColorSchemeChangedHook(std::function<void(const ColorTable& before)> follow)
{
    s_colorSchemeChanged = std::move(follow);
}

// ---- the dialog ----------------------------------------------------------------------

TPreferencesForm::TPreferencesForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle("Preferences");

    PrefTreeView = new QTreeWidget(this);
    PrefTreeView->setHeaderHidden(true);
    PrefTreeView->setRootIsDecorated(false);
    PrefTreeView->setItemsExpandable(false);
    PrefTreeView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The tree is at least wide enough for its longest caption plus room for indentation.
    PrefTreeView->setMinimumWidth(std::max(130, PrefTreeView->fontMetrics().horizontalAdvance("Smith chart") + 50));
    PrefCategoryPanel = new QLabel(this);
    QFont bold = PrefCategoryPanel->font();
    bold.setBold(true);
    PrefCategoryPanel->setFont(bold);
    PrefCategoryPanel->setFrameShape(QFrame::StyledPanel);
    PrefCategoryPanel->setMargin(4);
    // The eight pages are created empty and filled in caption order below; Pages indexes match
    // kPageCaptions.
    Pages = new QStackedWidget(this);
    for (std::size_t p = 0; p < pageWidgets_.size(); ++p) {
        pageWidgets_[p] = new QWidget(Pages);
        Pages->addWidget(pageWidgets_[p]);
    }

    // "Preferences": the colour scheme and the file commands.
    {
        QWidget* page = pageWidgets_[0];
        auto* group = new QGroupBox(" Color Scheme ", page);
        auto* groupLayout = new QVBoxLayout(group);
        // Radio k stands for scheme k, as WriteControls and ReadControls assume.
        const char* schemes[3] = {"Color with black background", "Color with white background", "Black and white"};
        for (int k = 0; k < 3; ++k) {
            auto* radio = new QRadioButton(schemes[k], group);
            ColorSchemeRadioButtons[static_cast<std::size_t>(k)] = radio;
            groupLayout->addWidget(radio);
            // clicked fires only on user clicks, not when WriteControls calls setChecked.
            connect(radio, &QRadioButton::clicked, this,
                    [this, k] { RunGuarded([this, k] { ColorSchemeRadioButtonClick(k); }); });
        }
        // Makes flat buttons that look like links, using the palette's link colour and an
        // underline. With auto-default off, Enter does not press them.
        auto makeLink = [page](const char* text) {
            auto* link = new QPushButton(text, page);
            link->setFlat(true);
            link->setAutoDefault(false);
            link->setCursor(Qt::PointingHandCursor);
            QPalette palette = link->palette();
            palette.setColor(QPalette::ButtonText, palette.color(QPalette::Link));
            link->setPalette(palette);
            link->setStyleSheet("text-align: left; text-decoration: underline;");
            return link;
        };
        SaveLabel = makeLink("Save preferences...");
        LoadLabel = makeLink("Open preferences...");
        ResetLabel = makeLink("Reset to default...");
        connect(SaveLabel, &QPushButton::clicked, this, [this] { RunGuarded([this] { Save(); }); });
        connect(LoadLabel, &QPushButton::clicked, this, [this] { RunGuarded([this] { Open(); }); });
        connect(ResetLabel, &QPushButton::clicked, this, [this] { RunGuarded([this] { Reset(); }); });
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(group);
        layout->addWidget(SaveLabel, 0, Qt::AlignLeft);
        layout->addWidget(LoadLabel, 0, Qt::AlignLeft);
        layout->addWidget(ResetLabel, 0, Qt::AlignLeft);
        layout->addStretch(1);
    }

    // Each page's Font button opens FontButtonClick for its own font record.
    auto fontButton = [this](QWidget* page, FontId id) {
        auto* button = new QPushButton("  Font  ", page);
        button->setAutoDefault(false);
        connect(button, &QPushButton::clicked, this, [this, id] { RunGuarded([this, id] { FontButtonClick(id); }); });
        return button;
    };
    auto hint = [](QWidget* page) { return new QLabel("Double-click to change the color", page); };

    // "Graph".
    {
        QWidget* page = pageWidgets_[1];
        TranColorsListBox = MakeColorList(page);
        TranFontSizeComboBox = MakeFontSizeCombo(page);
        TranVertSizeComboBox = MakeGridCombo(page);
        TranHorSizeComboBox = MakeGridCombo(page);
        auto* grid = new QGroupBox("Gridlines interval (pixels)", page);
        auto* gridLayout = new QFormLayout(grid);
        gridLayout->addRow("Vertical gridlines", TranVertSizeComboBox);
        gridLayout->addRow("Horizontal gridlines", TranHorSizeComboBox);
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(hint(page));
        layout->addWidget(TranColorsListBox, 1);
        layout->addWidget(LabelledRow(page, "Font size", TranFontSizeComboBox, fontButton(page, GraphFontId)));
        layout->addWidget(grid);
    }
    // "Traces".
    {
        QWidget* page = pageWidgets_[2];
        TranLineWidthComboBox = MakeNumberList(page, 1, 8);
        TranPointSizeComboBox = MakeNumberList(page, 3, 10);
        TracesColorsListBox = MakeColorList(page);
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(LabelledRow(page, "Trace width", TranLineWidthComboBox));
        layout->addWidget(LabelledRow(page, "Data point size", TranPointSizeComboBox));
        layout->addWidget(hint(page));
        layout->addWidget(TracesColorsListBox, 1);
    }
    // "Legend".
    {
        QWidget* page = pageWidgets_[3];
        LegendFontSizeComboBox = MakeFontSizeCombo(page);
        LegendColorsListBox = MakeColorList(page);
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(LabelledRow(page, "Font size", LegendFontSizeComboBox, fontButton(page, LegendFontId)));
        layout->addWidget(hint(page));
        layout->addWidget(LegendColorsListBox, 1);
    }
    // "Cursor".
    {
        QWidget* page = pageWidgets_[4];
        CursorFontSizeComboBox = MakeFontSizeCombo(page);
        CursorDigitsComboBox = MakeNumberList(page, 3, 8);
        CursorWidthComboBox = MakeNumberList(page, 1, 8);
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(LabelledRow(page, "Font size", CursorFontSizeComboBox, fontButton(page, CursorFontId)));
        layout->addWidget(LabelledRow(page, "Digits", CursorDigitsComboBox));
        layout->addWidget(LabelledRow(page, "Cursor width", CursorWidthComboBox));
        layout->addStretch(1);
    }
    // "Table".
    {
        QWidget* page = pageWidgets_[5];
        TableFontSizeComboBox = MakeFontSizeCombo(page);
        TableDigitsComboBox = MakeNumberList(page, 3, 8);
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(LabelledRow(page, "Font size", TableFontSizeComboBox, fontButton(page, TableFontId)));
        layout->addWidget(LabelledRow(page, "Digits", TableDigitsComboBox));
        layout->addStretch(1);
    }
    // "Monitor".
    {
        QWidget* page = pageWidgets_[6];
        MonitorFontSizeComboBox = MakeFontSizeCombo(page);
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(LabelledRow(page, "Font size", MonitorFontSizeComboBox, fontButton(page, MonitorFontId)));
        layout->addStretch(1);
    }
    // "Smith chart".
    {
        QWidget* page = pageWidgets_[7];
        auto* group = new QGroupBox(" Status ", page);
        StatusComboBox = MakeList(group, {"R/X", "Z mag/phase", "Gamma re/im", "Gamma mag/phase", "VSWR"});
        StatusDigitsComboBox = MakeNumberList(group, 3, 8);
        auto* groupLayout = new QVBoxLayout(group);
        groupLayout->addWidget(StatusComboBox);
        groupLayout->addWidget(LabelledRow(group, "Digits", StatusDigitsComboBox));
        auto* layout = new QVBoxLayout(page);
        layout->addWidget(group);
        layout->addStretch(1);
    }

    MakeOkCancelButtons(this, &OkBtn, &CancelBtn, false);
    ApplyBtn = new QPushButton("Apply", this);
    ApplyBtn->setAutoDefault(false);
    // Apply stays disabled until a control changes.
    ApplyBtn->setEnabled(false);
    connect(OkBtn, &QPushButton::clicked, this, [this] {
        // Apply can open warning boxes with their own event loops, so the form is checked again
        // before accept(). The dialog closes only when every field was stored.
        QPointer<TPreferencesForm> self(this);
        bool ok = false;
        RunGuarded([&] { ok = Apply(); });
        if (ok && self)
            accept();
    });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(ApplyBtn, &QPushButton::clicked, this, [this] { RunGuarded([this] { Apply(); }); });

    // These are the editable integer combos. Filters on the combo and on its line edit let
    // eventFilter catch Enter in either one.
    intCombos_ = {TranFontSizeComboBox, TranVertSizeComboBox, TranHorSizeComboBox, CursorFontSizeComboBox,
                  TableFontSizeComboBox, MonitorFontSizeComboBox, LegendFontSizeComboBox};
    for (QComboBox* combo : intCombos_) {
        combo->installEventFilter(this);
        combo->lineEdit()->installEventFilter(this);
        // This signal catches typing; currentIndexChanged below catches picking an item.
        connect(combo, &QComboBox::editTextChanged, this, [this] {
            if (!busy)
                Changed();
        });
    }
    // Any change to a list selection enables Apply, unless a refill caused it.
    for (QComboBox* combo : {TranFontSizeComboBox, TranVertSizeComboBox, TranHorSizeComboBox,
                             TranLineWidthComboBox, TranPointSizeComboBox, LegendFontSizeComboBox,
                             CursorFontSizeComboBox, CursorDigitsComboBox, CursorWidthComboBox,
                             TableFontSizeComboBox, TableDigitsComboBox, MonitorFontSizeComboBox,
                             StatusComboBox, StatusDigitsComboBox}) {
        connect(combo, &QComboBox::currentIndexChanged, this, [this] {
            if (!busy)
                Changed();
        });
    }
    for (QListWidget* list : {TranColorsListBox, TracesColorsListBox, LegendColorsListBox}) {
        connect(list, &QListWidget::itemDoubleClicked, this,
                [this, list] { RunGuarded([this, list] { ColorsListBoxDblClick(list); }); });
    }
    connect(PrefTreeView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            OpenPage(item->data(0, Qt::UserRole).toInt());
    });
    // The tree cannot be collapsed.
    connect(PrefTreeView, &QTreeWidget::itemCollapsed, this,
            [](QTreeWidgetItem* item) { item->setExpanded(true); });

    // The file choosers are callbacks so they can be replaced. An empty name means cancelled, and
    // a name without a suffix gets ".osp".
    chooseSaveFile = [](QWidget* owner) {
        QFileDialog dialog(owner, "Save Preferences", QString(), "Preferences (*.osp);;All files (*)");
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setDefaultSuffix("osp");
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? BytesFromQString(dialog.selectedFiles().first())
                   : std::string();
    };
    chooseOpenFile = [](QWidget* owner) {
        QFileDialog dialog(owner, "Open Preferences", QString(), "Preferences (*.osp);;All files (*)");
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setDefaultSuffix("osp");
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? BytesFromQString(dialog.selectedFiles().first())
                   : std::string();
    };

    auto* right = new QVBoxLayout;
    right->addWidget(PrefCategoryPanel);
    right->addWidget(Pages, 1);
    auto* top = new QHBoxLayout;
    top->addWidget(PrefTreeView);
    top->addLayout(right, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkBtn);
    buttons->addWidget(CancelBtn);
    buttons->addWidget(ApplyBtn);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addLayout(buttons);

    BuildTree();
}

void TPreferencesForm::BuildTree()
{
    // Signals are blocked so that clearing and refilling the tree does not call OpenPage. The root
    // is page 0 and its children are pages 1 to 7, as OpenPage expects.
    const QSignalBlocker block(PrefTreeView);
    PrefTreeView->clear();
    auto* root = new QTreeWidgetItem(PrefTreeView, {QString(kPageCaptions[0])});
    root->setData(0, Qt::UserRole, 0);
    for (int p = 1; p < 8; ++p) {
        auto* node = new QTreeWidgetItem(root, {QString(kPageCaptions[p])});
        node->setData(0, Qt::UserRole, p);
    }
    PrefTreeView->expandAll();
}

void TPreferencesForm::FormShow()
{
    BuildTree();
    // The five font records are brought in line with their live fonts before the controls are
    // filled from them.
    GetFontPref(&g_GraphFont, &g_GraphFontPref);
    GetFontPref(&g_CursorFont, &g_CursorFontPref);
    GetFontPref(&g_TableFont, &g_TableFontPref);
    GetFontPref(&g_MonitorFont, &g_MonitorFontPref);
    GetFontPref(&g_LegendFont, &g_LegendFontPref);
    workScheme = ActiveColorScheme();
    FillControls();
    // A negative startPage opens the first page; otherwise the last page opened is shown again.
    OpenPage(startPage < 0 ? 0 : startPage);
}

void TPreferencesForm::OpenPage(int page)
{
    // Out-of-range pages are clamped. The page is remembered in startPage.
    page = std::clamp(page, 0, static_cast<int>(pageWidgets_.size()) - 1);
    startPage = page;
    Pages->setCurrentIndex(page);
    PrefCategoryPanel->setText(kPageCaptions[page]);
    QTreeWidgetItem* root = PrefTreeView->topLevelItem(0);
    // The root stands for page 0 and child page - 1 for the others, as BuildTree made them.
    QTreeWidgetItem* node = !root ? nullptr : page == 0 ? root : root->child(page - 1);
    if (node && PrefTreeView->currentItem() != node) {
        // Signals are blocked so that selecting the node does not call OpenPage again through
        // currentItemChanged.
        const QSignalBlocker block(PrefTreeView);
        PrefTreeView->setCurrentItem(node);
    }
}

void TPreferencesForm::FillControls()
{
    // While busy is set, fills do not enable Apply and radio clicks are ignored. Apply is then
    // disabled, because the controls now match the store.
    busy = true;
    WriteControls(PrefControlsFromStore(workScheme));
    ApplyBtn->setEnabled(false);
    busy = false;
}

SPrefControls TPreferencesForm::ReadControls() const
{
    SPrefControls c;
    // If no radio is checked, the scheme being edited is kept.
    c.scheme = workScheme;
    for (int k = 0; k < 3; ++k) {
        if (ColorSchemeRadioButtons[static_cast<std::size_t>(k)]->isChecked())
            c.scheme = k;
    }
    c.graphFontSize = TextOf(TranFontSizeComboBox);
    c.vertSize = TextOf(TranVertSizeComboBox);
    c.horSize = TextOf(TranHorSizeComboBox);
    ReadColorList(TranColorsListBox, &c.graphColors);
    c.lineWidth = TranLineWidthComboBox->currentIndex();
    c.pointSize = TranPointSizeComboBox->currentIndex();
    ReadColorList(TracesColorsListBox, &c.traceColors);
    c.cursorFontSize = TextOf(CursorFontSizeComboBox);
    c.cursorDigits = CursorDigitsComboBox->currentIndex();
    c.cursorWidth = CursorWidthComboBox->currentIndex();
    c.tableFontSize = TextOf(TableFontSizeComboBox);
    c.tableDigits = TableDigitsComboBox->currentIndex();
    c.monitorFontSize = TextOf(MonitorFontSizeComboBox);
    c.legendFontSize = TextOf(LegendFontSizeComboBox);
    ReadColorList(LegendColorsListBox, &c.legendColors);
    c.statusDigits = StatusDigitsComboBox->currentIndex();
    c.statusSmith = StatusComboBox->currentIndex();
    return c;
}

void TPreferencesForm::WriteControls(const SPrefControls& c)
{
    for (int k = 0; k < 3; ++k) {
        QRadioButton* radio = ColorSchemeRadioButtons[static_cast<std::size_t>(k)];
        const QSignalBlocker block(radio);
        radio->setChecked(k == c.scheme);
    }
    SetText(TranFontSizeComboBox, c.graphFontSize);
    SetText(TranVertSizeComboBox, c.vertSize);
    SetText(TranHorSizeComboBox, c.horSize);
    QStringList graphNames;
    for (const char* name : kGraphColorNames)
        graphNames << name;
    FillColorList(TranColorsListBox, graphNames, c.graphColors.data());
    SetIndex(TranLineWidthComboBox, c.lineWidth);
    SetIndex(TranPointSizeComboBox, c.pointSize);
    QStringList quantityNames;
    // Trace colour rows are named after the quantities, one row per quantity index.
    for (int q = 0; q < kQuantityCount; ++q)
        quantityNames << QStringFromBytes(QuantityName(q));
    FillColorList(TracesColorsListBox, quantityNames, c.traceColors.data());
    SetText(CursorFontSizeComboBox, c.cursorFontSize);
    SetIndex(CursorDigitsComboBox, c.cursorDigits);
    SetIndex(CursorWidthComboBox, c.cursorWidth);
    SetText(TableFontSizeComboBox, c.tableFontSize);
    SetIndex(TableDigitsComboBox, c.tableDigits);
    SetText(MonitorFontSizeComboBox, c.monitorFontSize);
    SetText(LegendFontSizeComboBox, c.legendFontSize);
    FillColorList(LegendColorsListBox, {kLegendColorNames[0], kLegendColorNames[1]}, c.legendColors.data());
    SetIndex(StatusDigitsComboBox, c.statusDigits);
    SetIndex(StatusComboBox, c.statusSmith);
}

void TPreferencesForm::Changed() { ApplyBtn->setEnabled(true); }

bool TPreferencesForm::Apply()
{
    // The hook gets the colour table from before the store, so it can compare it with the new one.
    const ColorTable before = g_Colors;
    const bool stored = StorePrefControls(ReadControls(), workScheme);
    // A failed store may have stored the scheme already.
    ColorSchemeChanged(before);
    if (!stored)
        return false;  // the edits stay in the controls for correction
    // The monitor, the documents and the preferences file are updated only after a complete store.
    AppNotify().RefreshMonitor(true);
    if (s_repaintAllDocuments)
        s_repaintAllDocuments();
    ApplyBtn->setEnabled(false);
    std::string reason;
    // Without a preferences file name nothing is saved. A failed save only warns, and Apply still
    // counts as done.
    if (!g_PrefsFileName.empty() && !LoadSavePreferences(true, g_PrefsFileName, &reason))
        WarningBox("Preferences", FileFailureText("Error saving file:", g_PrefsFileName, reason));
    return true;
}

void TPreferencesForm::ColorSchemeRadioButtonClick(int scheme)
{
    // Switching the scheme reloads every control from the stored globals for that column, so
    // unapplied edits on any page are lost. Changed then enables Apply so the new scheme can be
    // stored.
    if (busy || scheme == workScheme || scheme < 0 || scheme >= kColorSchemes)
        return;
    workScheme = scheme;
    FillControls();
    Changed();
}

void TPreferencesForm::Reset()
{
    QPointer<TPreferencesForm> self(this);
    // AskYesNo runs a nested event loop, during which the form may be deleted.
    if (!AskYesNo("Preferences", "Reset all preferences to default?") || !self)
        return;
    const ColorTable before = g_Colors;
    // Defaults go into the globals at once, without waiting for Apply.
    SetDefaultPreferences();
    ColorSchemeChanged(before);
    // The lists follow the scheme now stored, so that the next Apply keeps it.
    workScheme = ActiveColorScheme();
    FillControls();
}

void TPreferencesForm::Save()
{
    QPointer<TPreferencesForm> self(this);
    // Saving applies first, so a field with an invalid number stops the save before any file is
    // chosen.
    if (!Apply() || !self)
        return;
    const std::string name = chooseSaveFile ? chooseSaveFile(this) : std::string();
    if (name.empty())
        return;
    std::string reason;
    if (!LoadSavePreferences(true, name, &reason))
        WarningBox("Save Preferences", FileFailureText("Can't save the file:", name, reason));
}

void TPreferencesForm::Open()
{
    QPointer<TPreferencesForm> self(this);
    const std::string name = chooseOpenFile ? chooseOpenFile(this) : std::string();
    if (name.empty() || !self)
        return;
    std::string error;
    const ColorTable before = g_Colors;
    // A successful read puts the file's values straight into the globals. The colour hook is
    // called whether or not the read succeeded.
    const bool read = LoadSavePreferences(false, name, &error);
    ColorSchemeChanged(before);
    if (!read)
        WarningBox("Load Preferences", FileFailureText("Can't read the file, or wrong file format:", name, error));
    // The warning box runs its own event loop, so the form is checked again before it refills its
    // controls.
    if (!self)
        return;
    workScheme = ActiveColorScheme();
    FillControls();
}

void TPreferencesForm::ColorsListBoxDblClick(QListWidget* list)
{
    QPointer<TPreferencesForm> self(this);
    // Apply is enabled only when EditListItemColor returns true and the form still exists.
    if (EditListItemColor(list) && self)
        Changed();
}

void TPreferencesForm::FontButtonClick(FontId id)
{
    // The records are indexed by FontId, so their order must match the FontId values.
    const SFontPref* records[5] = {&g_GraphFontPref, &g_CursorFontPref, &g_TableFontPref, &g_MonitorFontPref,
                                   &g_LegendFontPref};
    TFont font;
    ApplyFontPref(&font, records[id]);
    QPointer<TPreferencesForm> self(this);
    // The font dialog is a child of the form, and a QPointer tells whether it was deleted while
    // exec() ran. The non-native dialog has a QDialogButtonBox for findChild to find.
    QPointer<QFontDialog> dialog = new QFontDialog(ToQFont(font), this);
    dialog->setOption(QFontDialog::DontUseNativeDialog);
    // The dialog's own Apply button takes the font as accepting does, and
    // leaves the dialog open.
    if (auto* box = dialog->findChild<QDialogButtonBox*>()) {
        QPushButton* apply = box->addButton(QDialogButtonBox::Apply);
        // The Apply button passes the dialog's current font to TakeFont without closing the
        // dialog; it can be pressed repeatedly.
        connect(apply, &QPushButton::clicked, dialog, [this, id, dialog] {
            RunGuarded([&] { TakeFont(id, dialog->currentFont()); });
        });
    }
    const bool accepted = dialog->exec() == QDialog::Accepted;
    if (!dialog)
        return;
    const QFont chosen = dialog->selectedFont();
    // The dialog is deleted explicitly, so a new child is not left on the form after each use.
    delete dialog.data();
    if (accepted && self)
        TakeFont(id, chosen);
}

void TPreferencesForm::TakeFont(FontId id, const QFont& font)
{
    SFontPref* records[5] = {&g_GraphFontPref, &g_CursorFontPref, &g_TableFontPref, &g_MonitorFontPref,
                             &g_LegendFontPref};
    *records[id] = FontPrefOf(font);
    // TakeFont writes the font record directly. FillControls then shows its size in the size
    // combo, and the next Apply stores that size and rebuilds the live font.
    FillControls();
    Changed();
}

bool TPreferencesForm::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in an integer combo only checks the number and warns if it is invalid. Returning true
    // consumes the key, so the default OK button does not close the dialog.
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            for (QComboBox* combo : intCombos_) {
                if (watched == combo || watched == combo->lineEdit()) {
                    // Only the integer check: nothing is stored, and the
                    // dialog's default button does not see the key.
                    const std::string text = TextOf(combo);
                    RunGuarded([&] {
                        int value = 0;
                        ParseIntOrWarn("", text, &value);
                    });
                    return true;
                }
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

void ShowPreferencesDialog(QWidget* parent)
{
    // The form is built once, with the parent of the first call.
    if (!s_form)
        s_form = new TPreferencesForm(parent);
    // If the form is already open, a second exec() is not started.
    if (s_form->isVisible())
        return;
    // Every showing opens on the first page, because FormShow opens startPage.
    s_form->startPage = 0;
    s_form->FormShow();
    s_form->exec();
}

// After deletion the QPointer is null, and the next ShowPreferencesDialog builds a new form.
void DestroyPreferencesDialog() { delete s_form.data(); }

TPreferencesForm* PreferencesFormInstance() { return s_form.data(); }
