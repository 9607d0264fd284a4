// The control window's Screen page (time and vertical ranges of a Run
// window, legend, cursor font) and Smith page (centre, scale, readout,
// legend, grid and gradient of a Smith chart window).
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "ControlWindowFixture.h"
#include "app/EditField.h"
#include "data/Quantities.h"
#include "foundation/NumText.h"

namespace {

using ControlScreen = ControlWindowTest;
using ControlSmith = ControlWindowTest;

// Converts an edit's text to the byte string form so it can be compared with FormatNumber results.
std::string Text(const QLineEdit* e) { return BytesFromQString(e->text()); }

// A Run view over a trace list of its own.
struct ViewWithTraces {
    CTraces traces{nullptr};
    SRunView view;
    // Trace i gets quantity i modulo kQuantityCount, so quantities repeat past the last one. It is
    // selected only if its index appears exactly once in selected, so a duplicated index leaves
    // that trace unselected.
    ViewWithTraces(int count, std::vector<int> selected, int vertMode)
    {
        view.traces = &traces;
        view.vertMode = vertMode;
        for (int i = 0; i < count; ++i) {
            auto* t = new CTrace(&traces);
            t->SetQuantity(i % kQuantityCount, nullptr);
            t->selected = std::count(selected.begin(), selected.end(), i) == 1;
            traces.Add(t);
        }
    }
};

// A vertical field is filled only when every counted trace agrees on it: selected traces in mode
// 0, all traces in mode 1. The time fields are always filled, with six digits.
TEST(ControlScreenFields, ShowTheTracesTheVerticalOperationsChange)
{
    {
        ViewWithTraces v(3, {}, 0);
        const SScreenFields f = ReadScreenFields(v.view);
        EXPECT_EQ(f.groupCaption, "No traces selected");
        EXPECT_FALSE(f.vertEnabled);
        EXPECT_EQ(f.top, "");
        EXPECT_EQ(f.bot, "");
        EXPECT_EQ(f.left, FormatNumber(0, 6));
        EXPECT_EQ(f.right, FormatNumber(100, 6));
    }
    {
        // Top and bottom closer than a millionth of the top: 8 digits.
        ViewWithTraces v(2, {1}, 0);
        v.traces.Get(1)->label = "lbl";
        v.traces.Get(1)->top = 1000.0001;
        v.traces.Get(1)->bot = 1000.0;
        const SScreenFields f = ReadScreenFields(v.view);
        EXPECT_EQ(f.groupCaption, "lbl");
        EXPECT_TRUE(f.vertEnabled);
        EXPECT_EQ(f.top, FormatNumber(1000.0001, 8));
        EXPECT_EQ(f.bot, FormatNumber(1000.0, 8));
        v.traces.Get(1)->top = 2000;
        EXPECT_EQ(ReadScreenFields(v.view).top, FormatNumber(2000, 6));
    }
    {
        // The selected traces share top 100, so top is shown; their bottoms are -100 and -5, so
        // bottom stays empty.
        ViewWithTraces v(4, {0, 1, 3}, 0);
        v.traces.Get(1)->bot = -5;
        v.traces.Get(2)->top = 7;  // not selected: does not count
        const SScreenFields f = ReadScreenFields(v.view);
        EXPECT_EQ(f.groupCaption, "3 traces selected");
        EXPECT_EQ(f.top, FormatNumber(100, 6));
        EXPECT_EQ(f.bot, "");
        EXPECT_TRUE(f.vertEnabled);
    }
    {
        // Mode 1 counts trace 1 although nothing is selected: its top 7 disagrees with 100 while
        // both bottoms are -100.
        ViewWithTraces v(2, {}, 1);
        v.traces.Get(1)->top = 7;
        const SScreenFields f = ReadScreenFields(v.view);
        EXPECT_EQ(f.groupCaption, "All traces");
        EXPECT_EQ(f.top, "");
        EXPECT_EQ(f.bot, FormatNumber(-100, 6));
        EXPECT_TRUE(f.vertEnabled);
    }
    {
        // With no traces the caption differs from the no-selection case, and the vertical edits
        // are still disabled.
        ViewWithTraces v(0, {}, 1);
        const SScreenFields f = ReadScreenFields(v.view);
        EXPECT_EQ(f.groupCaption, "No traces");
        EXPECT_FALSE(f.vertEnabled);
    }
}

// Checks run in this order: left, right, right above left, top, bottom. A time error stores no
// numbers. A vertical error comes after the time range is stored. Each failure raises exactly one
// warning.
TEST(ControlScreenFields, ApplyStopsAtTheFirstBadField)
{
    struct Case {
        const char* left;
        const char* right;
        const char* top;
        const char* bot;
        const char* warning;  // "" for none
        bool timeStored;
        bool vertStored;
    };
    // 1e999 overflows and counts as a format error, unlike the finite -1e21 and 2e20, which are
    // out of range. "nan" and an empty field are also format errors. Equal right and left fail,
    // but equal top and bottom pass.
    const std::vector<Case> cases = {
        {"1", "2", "10", "-10", "", true, true},
        {"x", "2", "10", "-10", "Left: wrong number format", false, false},
        {"1", "2 s", "10", "-10", "Right: wrong number format", false, false},
        {"5", "5", "10", "-10", "Right <= Left", false, false},
        {"6", "5", "10", "-10", "Right <= Left", false, false},
        {"1", "1e999", "10", "-10", "Right: wrong number format", false, false},
        {"-1e21", "2", "10", "-10", "Left: value out of range", false, false},
        {"1", "2", "nan", "-10", "Top: wrong number format", true, false},
        {"1", "2", "10", "", "Bottom: wrong number format", true, false},
        {"1", "2", "10", "2e20", "Bottom: value out of range", true, false},
        {"1", "2", "-3", "-3", "", true, true},  // no order between top and bottom
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.left) + " " + c.right + " " + c.top + " " + c.bot);
        MessageRecorder messages;
        ViewWithTraces v(3, {0, 2}, 0);
        v.view.legendVisible = true;
        // The leading false is the legend flag that leaves legendVisible cleared. The sixth value
        // enables the vertical edits, so top and bottom are checked.
        SScreenFields f{false, c.left, c.right, c.top, c.bot, true, ""};
        const bool ok = ApplyScreenFields(v.view, f);
        EXPECT_EQ(ok, std::string(c.warning).empty());
        if (std::string(c.warning).empty()) {
            EXPECT_EQ(messages.Count(), 0u);
        } else {
            ASSERT_EQ(messages.Count(), 1u);
            EXPECT_EQ(messages.Last().kind, MessageKind::Warning);
            EXPECT_EQ(messages.Last().caption, "");
            EXPECT_EQ(messages.Last().text, c.warning);
        }
        EXPECT_FALSE(v.view.legendVisible);  // stored before any number
        // When nothing is stored, the time range keeps the fresh view's 0 and 100.
        EXPECT_EQ(v.view.left, c.timeStored ? ParseNumber(c.left) : 0);
        EXPECT_EQ(v.view.right, c.timeStored ? ParseNumber(c.right) : 100);
        EXPECT_EQ(v.traces.Get(0)->top, c.vertStored ? ParseNumber(c.top) : 100);
        EXPECT_EQ(v.traces.Get(2)->bot, c.vertStored ? ParseNumber(c.bot) : -100);
        EXPECT_EQ(v.traces.Get(1)->top, 100);  // not selected in mode 0
    }
}

// Numbers are read and written with a point even while a comma-decimal locale is active.
TEST(ControlScreenFields, NumbersIgnoreACommaDecimalLocale)
{
    CommaLocale comma;
    // The test is skipped, not failed, when the system has no such locale.
    if (!comma.ok())
        GTEST_SKIP() << "no comma-decimal locale";
    MessageRecorder messages;
    ViewWithTraces v(1, {0}, 0);
    const SScreenFields f{true, "0.5", "1.25", "2.5", "-2.5", true, ""};
    ASSERT_TRUE(ApplyScreenFields(v.view, f));
    EXPECT_EQ(v.view.right, 1.25);
    EXPECT_EQ(v.traces.Get(0)->bot, -2.5);
    EXPECT_EQ(ReadScreenFields(v.view).top.find(','), std::string::npos);
}

// Mode 1 writes to every trace, so the selection of traces 1 and 3 has no effect.
TEST(ControlScreenFields, AllTracesModeSetsEveryTrace)
{
    ViewWithTraces v(5, {1, 3}, 1);
    const SScreenFields f{true, "0", "10", "10", "-10", true, ""};
    ASSERT_TRUE(ApplyScreenFields(v.view, f));
    for (const auto& t : v.traces.traces) {
        EXPECT_EQ(t->top, 10);
        EXPECT_EQ(t->bot, -10);
    }
}

// With the vertical edits disabled, the empty top and bottom are not checked at all, so no warning
// appears and the traces keep 100.
TEST(ControlScreenFields, DisabledVerticalEditsChangeOnlyLegendAndTime)
{
    MessageRecorder messages;
    ViewWithTraces v(2, {}, 0);
    const SScreenFields f{false, "-5", "5", "", "", false, ""};
    ASSERT_TRUE(ApplyScreenFields(v.view, f));
    EXPECT_EQ(v.view.left, -5);
    EXPECT_EQ(v.view.right, 5);
    EXPECT_EQ(v.traces.Get(0)->top, 100);
    EXPECT_EQ(messages.Count(), 0u);
}

TEST_F(ControlScreen, PageShowsAndAppliesTheRunWindow)
{
    CWin* win = Open(kWinRun);
    TRunWinForm* run = Run(win);
    AddTrace(run->Traces(), QV, f1, true);
    AddTrace(run->Traces(), QI, f1, true);
    AddTrace(run->Traces(), QR, f1, false);
    run->View().vertMode = 0;
    // Trace 1's bottom of 3 disagrees with trace 0's -100, so the bottom edit shows empty.
    run->Traces()->Get(1)->bot = 3;
    control.UpdateScreenPage();
    // The group box title pads the caption with a space on each side.
    EXPECT_EQ(BytesFromQString(control.ScreenTracesGroupBox->title()), " 2 traces selected ");
    EXPECT_EQ(Text(control.TopEdit), FormatNumber(100, 6));
    EXPECT_EQ(Text(control.BotEdit), "");
    // The list holds every trace, including the unselected R trace.
    EXPECT_EQ(control.ScreenTracesListBox->count(), 3);
    EXPECT_FALSE(control.ScreenApplyBtn->isEnabled());

    // Typing turns the edit yellow and offers Apply; Esc brings back the
    // window's value and the window colour.
    QTest::keyClicks(control.LeftTEdit, "7");
    EXPECT_TRUE(TEditFieldGroup::IsEdited(control.LeftTEdit));
    EXPECT_TRUE(control.ScreenApplyBtn->isEnabled());
    QTest::keyClick(control.LeftTEdit, Qt::Key_Escape);
    EXPECT_EQ(Text(control.LeftTEdit), FormatNumber(0, 6));
    EXPECT_FALSE(TEditFieldGroup::IsEdited(control.LeftTEdit));
    EXPECT_FALSE(control.ScreenApplyBtn->isEnabled());

    // Bottom left empty: the time range is stored, then the warning.
    control.LeftTEdit->setText("2");
    control.RightTEdit->setText("4");
    QTest::keyClick(control.RightTEdit, Qt::Key_Return);
    EXPECT_EQ(run->View().left, 2);
    EXPECT_EQ(run->View().right, 4);
    EXPECT_EQ(messages.Last().text, "Bottom: wrong number format");
    EXPECT_EQ(run->Traces()->Get(1)->bot, 3);

    control.BotEdit->setText("-1");
    // Clicking a disabled QPushButton does nothing, so Apply is enabled first to make the click
    // reach its handler.
    control.ScreenApplyBtn->setEnabled(true);
    control.ScreenApplyBtn->click();
    EXPECT_EQ(run->Traces()->Get(0)->bot, -1);
    EXPECT_EQ(run->Traces()->Get(1)->bot, -1);
    // Only the two selected traces take the new bottom.
    EXPECT_EQ(run->Traces()->Get(2)->bot, -100);
    EXPECT_EQ(Text(control.BotEdit), FormatNumber(-1, 6));  // refilled
    // Range edits through this page do not mark the document modified.
    EXPECT_FALSE(doc->modified);

    // The legend check box applies at once; selecting in the list refills.
    const bool legend = run->View().legendVisible;
    control.ScreenLegendCheckBox->click();
    EXPECT_EQ(run->View().legendVisible, !legend);
    // List selection is written back to the traces, and the caption becomes the name of the one
    // selected trace.
    Select(control.ScreenTracesListBox, {2});
    EXPECT_FALSE(run->Traces()->Get(0)->selected);
    EXPECT_TRUE(run->Traces()->Get(2)->selected);
    EXPECT_EQ(BytesFromQString(control.ScreenTracesGroupBox->title()), " R(13.56) ");
    EXPECT_FALSE(doc->modified);
}

// Each case is a start size, a step direction and the expected size. The step is 1 below 17, 2
// from 17 upwards, with a floor at 5 and a top of 41. A step that changes nothing does not mark
// the document modified.
TEST_F(ControlScreen, CursorFontSteps)
{
    CWin* win = Open(kWinRun);
    TRunWinForm* run = Run(win);
    run->View().tableFontSize = 16;
    control.UpdateActions();
    // While the cursor is hidden the action is disabled, and executing it directly leaves the size
    // alone.
    EXPECT_FALSE(control.CursorFontUpAction->isEnabled());  // cursor hidden
    control.CursorFontActionExecute(1);
    EXPECT_EQ(run->View().tableFontSize, 16);

    run->View().cursorVisible = true;
    struct Case {
        int from, tag, to;
    };
    const std::vector<Case> cases = {{16, 1, 17}, {17, 1, 19}, {39, 1, 41}, {17, -1, 15}, {6, -1, 5}, {5, -1, 5}};
    for (const Case& c : cases) {
        run->View().tableFontSize = c.from;
        doc->modified = false;
        control.CursorFontActionExecute(c.tag);
        EXPECT_EQ(run->View().tableFontSize, c.to) << c.from << " " << c.tag;
        EXPECT_EQ(doc->modified, c.from != c.to);
    }
    run->View().tableFontSize = 41;
    control.UpdateActions();
    EXPECT_FALSE(control.CursorFontUpAction->isEnabled());
    EXPECT_TRUE(control.CursorFontDownAction->isEnabled());
}

// The readout mode and legend are stored whatever the numbers hold. Any failing number leaves x, y
// and scale at their defaults 0, 0 and 1, even when Re was parsed. Zero or negative scale has its
// own message, and infinity is a format error.
TEST(ControlSmithFields, ScaleMustBePositiveAndReadoutIsStoredFirst)
{
    struct Case {
        const char* x;
        const char* y;
        const char* scale;
        const char* warning;
    };
    const std::vector<Case> cases = {
        {"0.1", "-0.2", "2", ""},
        {"0.1", "-0.2", "0", "Scale <= 0"},
        {"0.1", "-0.2", "-1", "Scale <= 0"},
        {"a", "-0.2", "2", "Re: wrong number format"},
        {"0.1", "", "2", "Im: wrong number format"},
        {"0.1", "-0.2", "inf", "Scale: wrong number format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        MessageRecorder messages;
        SSmithState state;
        // The 3 is the readout mode and true the legend flag; both appear stored in every case
        // below.
        const SSmithFields f{c.x, c.y, c.scale, 3, true};
        const bool ok = ApplySmithFields(state, f);
        const bool good = std::string(c.warning).empty();
        EXPECT_EQ(ok, good);
        EXPECT_EQ(state.statusMode, 3);
        EXPECT_TRUE(state.legendVisible);
        EXPECT_EQ(state.x, good ? 0.1 : 0);
        EXPECT_EQ(state.y, good ? -0.2 : 0);
        EXPECT_EQ(state.scale, good ? 2 : 1);
        if (!good) {
            ASSERT_EQ(messages.Count(), 1u);
            EXPECT_EQ(messages.Last().caption, "");
            EXPECT_EQ(messages.Last().text, c.warning);
        }
    }
}

// 0.25 is shown as stored, with no sign change.
TEST_F(ControlSmith, PageEditsTheSmithWindow)
{
    CWin* win = Open(kWinSmith);
    TSmithWinForm* smith = Smith(win);
    smith->state.y = 0.25;
    smith->state.statusMode = 2;
    control.UpdateSmithEdits();
    EXPECT_EQ(Text(control.SmithYEdit), FormatNumber(0.25, 6));  // as stored, no sign change
    EXPECT_EQ(control.SmithStatusComboBox->currentIndex(), 2);

    control.SmithScaleEdit->setText("0");
    // The legend is stored although the scale 0 is rejected, and the scale edit is refilled with
    // the window's 1.
    control.SmithLegendCheckBox->click();  // applies the whole page
    EXPECT_EQ(messages.Last().text, "Scale <= 0");
    EXPECT_EQ(smith->state.legendVisible, true);
    EXPECT_EQ(smith->state.scale, 1);
    EXPECT_EQ(Text(control.SmithScaleEdit), FormatNumber(1, 6));  // refilled

    control.SmithXEdit->setText("0.5");
    QTest::keyClick(control.SmithXEdit, Qt::Key_Return);
    EXPECT_EQ(smith->state.x, 0.5);
    EXPECT_FALSE(doc->modified);

    // A stored readout outside the list shows no item and stays on apply.
    smith->state.statusMode = 9;
    control.UpdateSmithEdits();
    EXPECT_EQ(control.SmithStatusComboBox->currentIndex(), -1);
    control.SmithApplyBtnClick();
    EXPECT_EQ(smith->state.statusMode, 9);
}

// The grid action steps 0 to 1 and 2 to 3, and wraps 3 to 0. Out-of-range values such as 7 and -2
// also go to 0. Every step, including the gradient toggle, marks the document modified, and the
// gradient action's check mark follows the state.
TEST_F(ControlSmith, GridAndGradientSwitchesMarkModified)
{
    CWin* win = Open(kWinSmith);
    TSmithWinForm* smith = Smith(win);
    for (auto [from, to] : std::vector<std::pair<int, int>>{{0, 1}, {2, 3}, {3, 0}, {7, 0}, {-2, 0}}) {
        smith->state.grid = from;
        doc->modified = false;
        control.SmithGridAction->trigger();
        EXPECT_EQ(smith->state.grid, to) << from;
        EXPECT_TRUE(doc->modified);
    }
    doc->modified = false;
    control.SmithColorAction->trigger();
    EXPECT_TRUE(smith->state.gradient);
    EXPECT_TRUE(control.SmithColorAction->isChecked());
    EXPECT_TRUE(doc->modified);
    control.SmithColorAction->trigger();
    EXPECT_FALSE(smith->state.gradient);
    EXPECT_FALSE(control.SmithColorAction->isChecked());

    // Not a Smith window: the switches do nothing.
    CWin* run = doc->OpenWindow(kWinRun, false);
    Activate(run);
    control.UpdateActions();
    EXPECT_FALSE(control.SmithGridAction->isEnabled());
    const int grid = smith->state.grid;
    control.SmithGridActionExecute();
    EXPECT_EQ(smith->state.grid, grid);
}

} // namespace
