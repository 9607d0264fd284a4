// The forms made at start-up and never shown: their captions and texts,
// the threshold label that follows the threshold type, and that the main
// window makes each of them once, keeps them hidden and owns them.
#include <QCheckBox>
#include <QBoxLayout>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MainWindowTestFixture.h"
#include "app/DebugForm.h"
#include "app/OpenOnk.h"
#include "app/ParseData.h"
#include "platform/qt/QtSeams.h"

namespace {

// Turns a QString into std::string so that every check can compare against plain literals and
// gtest prints both sides as text.
std::string Text(const QString& s) { return BytesFromQString(s); }

// The texts of every label on a form, in no particular order.
std::vector<std::string> LabelTexts(const QWidget* form)
{
    // findChildren searches the whole subtree by default, so labels inside group boxes and panels
    // are included too.
    std::vector<std::string> texts;
    for (const QLabel* label : form->findChildren<QLabel*>())
        texts.push_back(Text(label->text()));
    return texts;
}

// Row and column of a widget in its parent's grid; (-1, -1) when it is in
// no grid.
std::pair<int, int> GridCell(QWidget* w)
{
    // Needs w to have a parent widget; a layout that is not a grid gives a null grid and so the
    // (-1, -1) result.
    auto* grid = qobject_cast<QGridLayout*>(w->parentWidget()->layout());
    // indexOf gives -1 for a widget the grid does not hold.
    const int index = grid ? grid->indexOf(w) : -1;
    if (index < 0)
        return {-1, -1};
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(index, &row, &column, &rowSpan, &columnSpan);
    return {row, column};
}

// True when any label, at any depth on the form, has exactly this text.
bool HasLabel(const QWidget* form, const std::string& text)
{
    const std::vector<std::string> texts = LabelTexts(form);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

TEST(UnusedForms, CaptionsAndTexts)
{
    // Built without a parent, so each form is a window of its own and stays hidden until something
    // shows it.
    TOpenOnkForm onk;
    TParseDataForm parse;
    TDebugForm debug;

    struct Case {
        const QWidget* form;
        const char* caption;
        std::vector<std::string> labels;
    };
    // The debug form's empty label list leaves only its caption, window state and visibility to be
    // checked.
    const std::vector<Case> cases = {
        {&onk, "Open Ornek", {"Start, s", "End, s"}},
        {&parse, "Parse data", {"Threshold", "Stop after, s", "Frequency, MHz"}},
        {&debug, "DebugForm", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(Text(c.form->windowTitle()), c.caption);
        EXPECT_TRUE(c.form->isWindow());
        EXPECT_FALSE(c.form->isVisible());
        for (const std::string& label : c.labels)
            EXPECT_TRUE(HasLabel(c.form, label)) << label;
    }

    // Open: the time range and the report list's four columns.
    EXPECT_EQ(Text(onk.StartEdit->text()), "0");
    EXPECT_EQ(Text(onk.EndEdit->text()), "1e+99");
    const std::vector<std::string> columns = {"N", "F,  kHz", "h", "F * h,  kHz"};
    ASSERT_EQ(onk.FreqListView->columnCount(), static_cast<int>(columns.size()));
    for (int i = 0; i < onk.FreqListView->columnCount(); ++i)
        EXPECT_EQ(Text(onk.FreqListView->headerItem()->text(i)), columns[i]) << i;
    EXPECT_EQ(onk.FreqListView->topLevelItemCount(), 0);
    EXPECT_EQ(Text(onk.OkBtn->text()), "OK");
    EXPECT_EQ(Text(onk.CancelBtn->text()), "Cancel");

    // Parse: the radio group in two columns and the fields' start texts.
    EXPECT_EQ(Text(parse.ThrRadioGroup->title()), " Threshold type ");
    EXPECT_EQ(Text(parse.PowerRadio->text()), "Power");
    EXPECT_EQ(Text(parse.VoltageRadio->text()), "Voltage");
    EXPECT_EQ(parse.PowerRadio->parentWidget(), parse.ThrRadioGroup);
    // Same row, neighbouring columns: Power at (0, 0) and Voltage at (0, 1) lay the group out as
    // two columns.
    EXPECT_EQ(GridCell(parse.PowerRadio), std::make_pair(0, 0));
    EXPECT_EQ(GridCell(parse.VoltageRadio), std::make_pair(0, 1));
    // Before any choice the label carries no unit; the next test follows how it changes.
    EXPECT_EQ(Text(parse.ThrLabel->text()), "Threshold");
    EXPECT_EQ(Text(parse.ThrEdit->text()), "0.0");
    EXPECT_EQ(Text(parse.StopEdit->text()), "0.0");
    EXPECT_EQ(Text(parse.KeepCheckBox->text()), "Keep original data");
    EXPECT_FALSE(parse.FreqComboBox->isEditable());
    EXPECT_EQ(Text(parse.OkBtn->text()), "OK");
    EXPECT_EQ(Text(parse.CancelBtn->text()), "Cancel");

    // Debug: stay-on-top, the top panel's buttons and the memo.
    EXPECT_TRUE(debug.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    const std::vector<std::pair<QPushButton*, const char*>> buttons = {
        {debug.StartBtn, "Start"}, {debug.ReadBtn, "Read"},   {debug.StopBtn, "Stop"},
        {debug.NumberBtn, "Number"}, {debug.ClearBtn, "Clear"},
    };
    for (const auto& [button, text] : buttons) {
        EXPECT_EQ(Text(button->text()), text);
        // Each button must sit directly on the top panel, not on some widget nested inside it.
        EXPECT_EQ(button->parentWidget(), debug.TopPanel) << text;
    }
    EXPECT_EQ(Text(debug.CheckBox->text()), "CheckBox");
    EXPECT_EQ(debug.CheckBox->parentWidget(), debug.TopPanel);
    EXPECT_EQ(debug.Memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The panel on top, the memo filling the rest.
    auto* column = qobject_cast<QBoxLayout*>(debug.layout());
    // qobject_cast gives null when the form's layout is not a box layout; stopping here keeps the
    // calls below off a null pointer.
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(column->direction(), QBoxLayout::TopToBottom);
    EXPECT_EQ(column->indexOf(debug.TopPanel), 0);
    EXPECT_EQ(column->indexOf(debug.Memo), 1);
    // Zero stretch keeps the panel at its own height while the memo's positive stretch takes all
    // the extra space.
    EXPECT_EQ(column->stretch(0), 0);
    EXPECT_GT(column->stretch(1), 0);
}

TEST(UnusedForms, ThresholdLabelFollowsTheThresholdType)
{
    struct Step {
        const char* what;
        std::function<void(TParseDataForm&)> act;
        const char* label;
    };
    // Steps run in order on one form, so each expected label follows from those before:
    // ThrRadioGroupClick with no button checked gives the volt unit, and clicking an already
    // checked Voltage leaves it as it was.
    const std::vector<Step> steps = {
        {"nothing chosen yet", [](TParseDataForm&) {}, "Threshold"},
        {"click with nothing chosen", [](TParseDataForm& f) { f.ThrRadioGroupClick(); }, "Threshold, V"},
        {"Power", [](TParseDataForm& f) { f.PowerRadio->click(); }, "Threshold, W"},
        {"Voltage", [](TParseDataForm& f) { f.VoltageRadio->click(); }, "Threshold, V"},
        {"Voltage again", [](TParseDataForm& f) { f.VoltageRadio->click(); }, "Threshold, V"},
        {"Power again", [](TParseDataForm& f) { f.PowerRadio->click(); }, "Threshold, W"},
    };
    TParseDataForm form;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act(form);
        EXPECT_EQ(Text(form.ThrLabel->text()), s.label);
    }
    // The last step chose Power, so index 0 is what Power must read as.
    EXPECT_EQ(form.ThrItemIndex(), 0);
}

class UnusedFormsOfTheMainWindow : public MainWindowFixture {};

TEST_F(UnusedFormsOfTheMainWindow, MadeOnceHiddenAndOwnedByTheMainWindow)
{
    TMainForm& main = Make();
    // findChildren searches all descendants, so a size of one means each form was made once
    // anywhere under the main window.
    const QList<TOpenOnkForm*> onk = main.findChildren<TOpenOnkForm*>();
    const QList<TParseDataForm*> parse = main.findChildren<TParseDataForm*>();
    const QList<TDebugForm*> debug = main.findChildren<TDebugForm*>();
    ASSERT_EQ(onk.size(), 1);
    ASSERT_EQ(parse.size(), 1);
    ASSERT_EQ(debug.size(), 1);
    // QPointer clears itself when its object is destroyed, so the null checks at the end can tell
    // whether the forms went away without reading freed memory.
    const std::vector<QPointer<QWidget>> forms = {onk[0], parse[0], debug[0]};
    for (const QPointer<QWidget>& form : forms) {
        SCOPED_TRACE(Text(form->windowTitle()));
        // The parent is the main window itself, yet isWindow stays true: the forms are separate
        // windows that it owns.
        EXPECT_EQ(form->parentWidget(), &main);
        EXPECT_TRUE(form->isWindow());
        EXPECT_FALSE(form->isVisible());
    }
    form.reset();
    for (const QPointer<QWidget>& f : forms)
        EXPECT_TRUE(f.isNull());
}

} // namespace
