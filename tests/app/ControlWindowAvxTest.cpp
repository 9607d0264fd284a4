// The Control window's commands start without the upper AVX state that Qt's
// painting leaves behind. After File > Open the windows repaint (the Control
// window's lists and tool bars among them) through Qt's AVX2 code, which
// returns with the upper halves of the YMM registers in use; a copy that
// then formats a million numbers would run all of them under the SSE/AVX
// transition penalty.
#include <QAction>
#include <QApplication>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "MainWindowTestFixture.h"
#include "app/ControlWindow.h"
#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Quantities.h"
#include "document/Doc.h"
#include "document/Wins.h"
#include "platform/AvxDirt.h"
#include "platform/Seams.h"
#include "platform/qt/AvxState.h"
#include "views/TableWin.h"

namespace {

// A clipboard that notes the upper AVX state at the moment a command hands
// it its text: the state the command made that text in.
class StateNotingClipboard final : public IClipboard {
public:
    std::string GetText() override { return text_; }
    void SetText(std::string text) override
    {
        atSetText = UpperAvxStateInUse();
        text_ = std::move(text);
        ++changes_;
    }
    std::uint64_t ChangeCount() override { return changes_; }

    std::optional<bool> atSetText;

private:
    std::string text_;
    std::uint64_t changes_ = 0;
};

class ControlWindowAvx : public MainWindowFixture {
protected:
    static void Settle()
    {
        for (int k = 0; k < 3; ++k)
            QApplication::processEvents();
    }

    // A document of one data set (chosen on the Data page) of two series and
    // a table window showing every column of the first, saved as `name`.
    std::string SavedDocument(const std::string& name)
    {
        CDoc* doc = form->FileNew();
        CDataSet* set = doc->dataSets->Add();
        set->id = doc->dataSets->NewId();
        set->name = "2024/01/04 09:10:07";
        for (int s = 0; s < 2; ++s) {
            CData* data = set->Add();
            data->freq->Set(13560000.0 * (s + 1), 1, 0, 0);
            for (int k = 0; k < 500; ++k) {
                SDataRec r;
                r.t = 0.1 * k;
                r.v = 40 + 0.01 * k;
                r.i = 1 + 0.001 * k;
                r.phase = 20 - 0.03 * k;
                r.f = 13.56 * (s + 1);
                data->Append(&r);
            }
        }
        set->selected = true;
        doc->UpdateFreqs();
        CWin* table = doc->OpenWindow(kWinTable, true);
        bool all[kQuantityFlagCount];
        for (bool& column : all)
            column = true;
        table->form->SetTableDefaults(all, set->id, 0);
        const std::string path = File(name);
        EXPECT_TRUE(doc->SaveToFile(path));
        form->CloseDocument(doc);
        Settle();
        return path;
    }
};

// File > Open of a document with the Control window shown: the repaints
// that follow leave the upper state in use (on this machine's CPU and Qt),
// and a copy command of the Control window given right after still makes
// its text with the state clear.
TEST_F(ControlWindowAvx, CopyAfterOpenRunsWithTheUpperStateClear)
{
    if (!UpperAvxStateInUse().has_value())
        GTEST_SKIP() << kNoUpperAvxState;
    Make();
    TViewControlForm& control = *form->ControlWindow();
    control.show();
    Settle();
    const std::string path = SavedDocument("copy.ost");
    form->chooseOpenFile = [&](QWidget*) { return path; };

    struct SCase {
        const char* name;
        QAction* action;
    };
    const SCase cases[] = {
        {"the table's copy", control.TableToClipboardAction},
        {"the data set's copy", control.CopyDataAction},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        form->Execute(actFileOpen);
        ASSERT_EQ(form->Documents().Count(), 1);
        Settle();
        ASSERT_NE(dynamic_cast<TTableWinForm*>(g_ActiveForm), nullptr);
        ASSERT_TRUE(form->GetDocument(0)->dataSets->Get(0)->selected);
        if (UpperAvxStateInUse() != std::optional<bool>(true)) {
            // Qt's painting took no AVX2 path on this machine, or something
            // after it cleared the state: the state as that path leaves it.
            RecordProperty("upper_state_after_open", "clear");
            ASSERT_TRUE(MakeUpperAvxStateDirty());
        }

        StateNotingClipboard clipboard;
        SetClipboard(&clipboard);
        c.action->trigger();
        SetClipboard(nullptr);
        EXPECT_EQ(clipboard.atSetText, std::optional<bool>(false));
        EXPECT_GT(clipboard.GetText().size(), 1000u);
        form->CloseDocument(form->GetDocument(0));
        Settle();
    }
}

// The main window's commands start clear as well: a command of the menu
// given while Qt's painting left the state in use (made here by hand) runs
// its body without it. File > Open's choice of a file is the first thing
// its body does.
TEST_F(ControlWindowAvx, MainWindowCommandStartsWithTheUpperStateClear)
{
    if (!UpperAvxStateInUse().has_value())
        GTEST_SKIP() << kNoUpperAvxState;
    Make();
    std::optional<bool> atChoice;
    form->chooseOpenFile = [&](QWidget*) {
        atChoice = UpperAvxStateInUse();
        return std::string();
    };
    ASSERT_TRUE(MakeUpperAvxStateDirty());
    form->Execute(actFileOpen);
    EXPECT_EQ(atChoice, std::optional<bool>(false));
}

} // namespace
