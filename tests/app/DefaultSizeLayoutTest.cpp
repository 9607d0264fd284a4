// The tool windows as a new user first sees them: every page of the control
// window, the monitor and the settings-list editor at their default sizes,
// with the real font metrics of this machine. Nothing may be squeezed below
// its minimum, hidden behind a tool bar's overflow button or cut short in a
// list; every tool button shows a picture and names itself in a tool tip.
#include "MainWindowTestFixture.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSet>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <map>
#include <string>

#include "app/Commands.h"
#include "app/ControlWindow.h"
#include "app/ControlWindowWidgets.h"
#include "app/SmallDialogs.h"
#include "platform/qt/ColorList.h"
#include "platform/qt/QtSeams.h"
#include "views/Monitor.h"

namespace {

// The first test asserts the control window shows at exactly this size; on every page, the
// window's minimum size hint must fit inside it.
constexpr QSize kControlDefaultSize(324, 334);

// Failure messages name a widget by its object name, or by its class name when it has none.
std::string Name(const QWidget* w)
{
    return BytesFromQString(w->objectName().isEmpty() ? QString(w->metaObject()->className()) : w->objectName());
}

// Tool buttons of a bar that stand for its actions (not the overflow arrow).
QList<QToolButton*> BarButtons(const QToolBar* bar)
{
    // qt_toolbar_ext_button is the name Qt gives a tool bar's extension button, which appears when
    // not all actions fit.
    QList<QToolButton*> buttons;
    for (QToolButton* b : bar->findChildren<QToolButton*>())
        if (b->objectName() != "qt_toolbar_ext_button")
            buttons.push_back(b);
    return buttons;
}

// Everything shown in `root` at its present size: edits, boxes, buttons,
// labels and group boxes at least their minimum size, tool bars without
// hidden buttons, list items shown whole.
void ExpectNothingSqueezed(QWidget* root, const std::string& where)
{
    // Pending events are processed first, so layouts are applied before any size is read.
    QApplication::processEvents();
    SCOPED_TRACE(where);
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisible() || w->isWindow())
            continue;
        // Tool buttons are left out of the minimum-size check; the tool bar rule below checks them
        // by visibility and position instead.
        const bool control = qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
                             qobject_cast<QLabel*>(w) || qobject_cast<QGroupBox*>(w) ||
                             (qobject_cast<QAbstractButton*>(w) && !qobject_cast<QToolButton*>(w));
        const QSize min = w->minimumSizeHint();
        // An invalid hint means the widget states no minimum, so there is nothing to compare
        // against.
        if (control && min.isValid()) {
            EXPECT_GE(w->width(), min.width()) << Name(w);
            EXPECT_GE(w->height(), min.height()) << Name(w);
        }
        if (auto* bar = qobject_cast<QToolBar*>(w)) {
            // A visible extension button means the bar has moved some actions into its overflow
            // menu.
            if (QWidget* more = bar->findChild<QToolButton*>("qt_toolbar_ext_button")) {
                EXPECT_FALSE(more->isVisible()) << Name(bar) << " hides buttons";
            }
            // Every action button must be visible and lie wholly inside the bar's rectangle; a
            // partly clipped button fails too.
            for (QToolButton* b : BarButtons(bar))
                EXPECT_TRUE(b->isVisible() && bar->rect().contains(b->geometry())) << Name(bar);
        }
        if (auto* list = qobject_cast<QListWidget*>(w)) {
            // Lists drawn by ColorListDelegate are measured with ControlUi::kColorItemTextOffset
            // added to their texts; all other lists use no offset.
            const int offset = qobject_cast<ColorListDelegate*>(list->itemDelegate())
                                   ? ControlUi::kColorItemTextOffset
                                   : 0;
            EXPECT_LE(ControlUi::ListContentWidth(list, offset), list->width())
                << Name(list) << " cuts its texts";
        }
    }
}

// Icon-only style means each button shows only its picture, so the tool tip is the only place it
// names itself.
void ExpectPicturesAndTips(QToolBar* bar)
{
    for (QToolButton* b : BarButtons(bar)) {
        SCOPED_TRACE(Name(bar) + " / " + BytesFromQString(b->text()));
        EXPECT_FALSE(b->icon().isNull());
        EXPECT_FALSE(b->toolTip().isEmpty());
        EXPECT_EQ(b->toolButtonStyle(), Qt::ToolButtonIconOnly);
    }
}

class DefaultSizeLayout : public MainWindowFixture {
protected:
    // The control window shown at its default size, page by page.
    void CheckControlPages(const std::string& where)
    {
        TViewControlForm* control = form->ControlWindow();
        // Walks the pages from kPageData to kPageSmith in order. Pages the active window does not
        // show are skipped, and only shown pages add to pagesSeen.
        for (int page = TViewControlForm::kPageData; page <= TViewControlForm::kPageSmith; ++page) {
            if (!control->PageVisible(page))
                continue;
            control->PageControl->setCurrentIndex(page);
            QApplication::processEvents();
            // Both the window's own minimum and the current page's minimum are checked; the page
            // is checked against the size the layout actually gave it.
            const QSize min = control->PageControl->currentWidget()->minimumSizeHint();
            // The message carries the tab's caption and its index, so a failure names the page
            // either way.
            const std::string what = where + ", page " + BytesFromQString(control->PageControl->tabText(page)) +
                                     " " + std::to_string(page);
            EXPECT_LE(control->minimumSizeHint().width(), kControlDefaultSize.width()) << what;
            EXPECT_LE(control->minimumSizeHint().height(), kControlDefaultSize.height()) << what;
            EXPECT_TRUE(min.width() <= control->PageControl->currentWidget()->width() &&
                        min.height() <= control->PageControl->currentWidget()->height())
                << what;
            ExpectNothingSqueezed(control, what);
            ++pagesSeen;
        }
    }
    int pagesSeen = 0;
};

} // namespace

// Each command adds a window that becomes active, so the pages are checked once for a Run window,
// once for a Smith chart and once for a table.
TEST_F(DefaultSizeLayout, EveryControlPageIsUsableAtTheDefaultSize)
{
    Make();
    TViewControlForm* control = form->ControlWindow();
    control->show();
    ASSERT_EQ(control->size(), kControlDefaultSize);

    form->Execute(actFileNew);  // a Run window with its default traces
    CheckControlPages("Run window");
    form->Execute(actAddSmith);
    CheckControlPages("Smith chart");
    form->Execute(actAddData);
    CheckControlPages("table");
    // Data, Traces, Screen; Data, Traces, Screen; Data, Table.
    EXPECT_EQ(pagesSeen, 8);
}

// Refresh(true) is called before the check, so the monitor is laid out with content; the
// settings-list editor gets the main window as its parent.
TEST_F(DefaultSizeLayout, MonitorAndSettingsListEditorShowTheirButtons)
{
    Make();
    TMonitorForm* monitor = form->Monitor();
    monitor->show();
    monitor->Refresh(true);
    ExpectNothingSqueezed(monitor, "monitor");
    TEditSettingsForm editor(form.get());
    editor.show();
    ExpectNothingSqueezed(&editor, "settings list");
}

TEST_F(DefaultSizeLayout, EveryToolButtonHasAPictureAndATip)
{
    Make();
    form->Execute(actFileNew);
    // The main tool bar, the control window's page bars and the monitor's
    // bar all belong to the main window.
    const QList<QToolBar*> bars = form->findChildren<QToolBar*>();
    // Object names are gathered from every bar found, so the loop below can require each of the
    // six page bars by name.
    QSet<QString> names;
    for (QToolBar* bar : bars) {
        names.insert(bar->objectName());
        ExpectPicturesAndTips(bar);
    }
    for (const char* name : {"TracesToolBar", "ScreenToolBar", "HorToolBar", "SmithToolBar", "DataToolBar",
                             "TableToolBar"})
        EXPECT_TRUE(names.contains(name)) << name;
    // The monitor's bar must carry at least five actions, and each of its buttons needs a picture
    // and a tip.
    EXPECT_TRUE(form->Monitor()->ToolBar()->actions().size() >= 5);
    ExpectPicturesAndTips(form->Monitor()->ToolBar());
    TEditSettingsForm editor(form.get());
    const QList<QToolBar*> editorBars = editor.findChildren<QToolBar*>();
    // Exactly one tool bar is expected inside the editor.
    ASSERT_EQ(editorBars.size(), 1);
    ExpectPicturesAndTips(editorBars.front());
}

TEST_F(DefaultSizeLayout, ControlWindowHintsAndCaptions)
{
    Make();
    TViewControlForm* control = form->ControlWindow();
    const std::map<std::string, std::string> hints = {
        {"AddTraceAction", "Add new traces"},
        {"RemoveTraceAction", "Remove selected traces"},
        {"DeleteTracesAction", "Delete all traces"},
        {"TraceColorAction", "Set color of selected traces"},
        {"RenameTraceAction", "Rename selected trace"},
        {"TraceUpAction", "Move selected up"},
        {"TracesDownAction", "Move selected down"},
        {"CursorFontUpAction", "Increase cursor font size"},
        {"CursorFontDownAction", "Decrease cursor font size"},
        {"SmithGridAction", "Switch grid type"},
        {"SmithColorAction", "Color gradient"},
        {"RemoveDataAction", "Remove selected data"},
        {"DeleteDataAction", "Delete all data"},
        {"CopyDataAction", "Copy selected data"},
        {"PasteDataAction", "Paste data"},
        {"RenameDataAction", "Rename selected data"},
        {"DataUpAction", "Move selected up"},
        {"DataDownAction", "Move selected down"},
        {"TableToClipboardAction", "Copy table to clipboard"},
        {"TableFontUpAction", "Increase font size"},
        {"TableFontDownAction", "Decrease font size"},
    };
    // Actions are found by object name anywhere under the control window; a missing one stops the
    // test, and a wrong tip is reported under the action's name.
    for (const auto& [name, hint] : hints) {
        const auto* action = control->findChild<QAction*>(QString::fromStdString(name));
        ASSERT_NE(action, nullptr) << name;
        EXPECT_EQ(BytesFromQString(action->toolTip()), hint) << name;
    }
    EXPECT_EQ(BytesFromQString(control->LineWidthToolBtn->toolTip()), "Line width of selected traces");
    // The group box titles must match exactly, including the space on each side.
    EXPECT_EQ(BytesFromQString(control->HorTGroupBox->title()), " Screen ");
    EXPECT_EQ(BytesFromQString(control->SmithGroupBox->title()), " Smith chart ");
    EXPECT_EQ(BytesFromQString(control->ScreenLegendCheckBox->text()), "Show Legend");
    EXPECT_EQ(BytesFromQString(control->SmithLegendCheckBox->text()), "Show Legend");
    QStringList labels;
    // Every label in the control window is gathered; contains then needs each caption to match a
    // label's whole text exactly.
    for (const QLabel* l : control->findChildren<QLabel*>())
        labels << l->text();
    for (const char* text : {"Top", "Bottom", "Left", "Right", "Center Re", "Center Im", "Scale", "Status:"})
        EXPECT_TRUE(labels.contains(text)) << text;
    QStringList status;
    for (int i = 0; i < control->SmithStatusComboBox->count(); ++i)
        status << control->SmithStatusComboBox->itemText(i);
    // The status box must hold exactly these five entries in this order.
    EXPECT_EQ(status, QStringList({"R/X", "Z mag/phase", "Gamma re/im", "Gamma mag/phase", "VSWR"}));
    const TMonitorForm* monitor = form->Monitor();
    EXPECT_EQ(BytesFromQString(monitor->SettingsAction()->toolTip()), "Settings");
    EXPECT_EQ(BytesFromQString(monitor->FontUpAction()->toolTip()), "Increase font size");
    EXPECT_EQ(BytesFromQString(monitor->FontDownAction()->toolTip()), "Decrease font size");
}
