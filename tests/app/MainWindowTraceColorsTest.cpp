// Trace colours and the colour scheme through the main window: a document
// saved under one scheme and opened under another, and open documents when
// Preferences change the scheme. Colours the schemes gave follow the scheme;
// colours the user chose in the control window stay, whatever their value,
// and are saved.
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <iterator>
#include <string>

#include "MainWindowTestFixture.h"
#include "app/ControlWindow.h"
#include "app/PreferencesDialog.h"
#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Freqs.h"
#include "data/Quantities.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/Preferences.h"
#include "document/Traces.h"
#include "document/Wins.h"
#include "platform/qt/ColorList.h"
#include "views/RunWin.h"
#include "views/SmithWin.h"

namespace {

constexpr TColor kChosen = RGBColor(10, 20, 30);

class MainWindowTraceColors : public MainWindowFixture {
protected:
    // Preferences > a colour scheme button, then OK.
    void ChooseScheme(int scheme)
    {
        bool clicked = false;
        QTimer::singleShot(0, [&] {
            TPreferencesForm* prefs = PreferencesFormInstance();
            ASSERT_NE(prefs, nullptr);
            prefs->ColorSchemeRadioButtons[scheme]->click();
            prefs->OkBtn->click();
            clicked = true;
        });
        form->Execute(actEditPreferences);
        ASSERT_TRUE(clicked);
        ASSERT_EQ(g_ColorScheme, scheme);
    }

    // A saved document with a Smith chart of a Z, an I and a Phase trace,
    // the Phase trace in a colour the user chose, unmarked as in a file
    // written before chosen colours were marked: kept by its value.
    std::string SavedUnderScheme0()
    {
        EXPECT_EQ(g_ColorScheme, 0);
        CDoc* doc = form->FileNew();
        CDataSet* set = doc->dataSets->Add();
        set->id = doc->dataSets->NewId();
        CData* series = set->Add();
        series->freq->Set(13560000, 1, 0, 0);
        form->Execute(actAddSmith);
        auto* smith = dynamic_cast<TSmithWinForm*>(g_ActiveForm);
        EXPECT_NE(smith, nullptr);
        if (!smith)
            return {};
        smith->traces->Clear();
        for (const int q : {QZ, QI, QPhase}) {
            auto* trace = new CTrace(smith->traces.get());
            trace->SetQuantity(q, series->freq.get());
            smith->traces->Add(trace);
        }
        smith->traces->Get(2)->color = kChosen;
        saveAnswer = File("black");
        form->Execute(actFileSave);
        form->Execute(actFileClose);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return File("black.ost");
    }

    static CTraces* SmithTraces(CDoc* doc)
    {
        for (int i = 0; doc && i < doc->wins->Count(); ++i)
            if (auto* smith = dynamic_cast<TSmithWinForm*>(doc->wins->Get(i)->form))
                return smith->traces.get();
        return nullptr;
    }

    static void ExpectColours(const CTraces* traces, int scheme)
    {
        ASSERT_NE(traces, nullptr);
        ASSERT_EQ(traces->Count(), 3);
        EXPECT_EQ(traces->Get(0)->color, g_Colors[ColorTrace1 + QZ][scheme]) << "Z";
        EXPECT_EQ(traces->Get(1)->color, g_Colors[ColorTrace1 + QI][scheme]) << "I";
        EXPECT_EQ(traces->Get(2)->color, kChosen) << "the user's colour";
    }
};

TEST_F(MainWindowTraceColors, TracesTakeTheCurrentSchemesColoursUnlessTheUserChoseOne)
{
    Make();
    const std::string path = SavedUnderScheme0();
    ASSERT_FALSE(path.empty());
    ASSERT_NE(ReadAll(path).find("color=\"255,251,240\""), std::string::npos) << "Z near white";

    // Opened under the white background.
    ChooseScheme(1);
    form->OpenFile(path);
    CDoc* doc = g_ActiveDoc;
    ASSERT_NE(doc, nullptr);
    ExpectColours(SmithTraces(doc), 1);

    // The open document follows the next change of scheme, both ways, and
    // so does the control window's list of the chart's traces.
    ChooseScheme(2);
    ExpectColours(SmithTraces(doc), 2);
    const QListWidget* list = form->ControlWindow()->TracesListBox;
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(ItemColor(list->item(0)), g_Colors[ColorTrace1 + QZ][2]);
    EXPECT_EQ(ItemColor(list->item(2)), kChosen);
    ChooseScheme(0);
    ExpectColours(SmithTraces(doc), 0);
    ChooseScheme(1);
    ExpectColours(SmithTraces(doc), 1);

    // Saved, the user's colour is stored as it was.
    doc->SetModified();
    form->Execute(actFileSave);
    const std::string saved = ReadAll(path);
    EXPECT_NE(saved.find("color=\"10,20,30\""), std::string::npos) << saved;
    EXPECT_EQ(messages.Count(), 0u);
}

// The colours of a Run window's traces, some chosen in the control window
// under one scheme or another, the others never chosen.
class MainWindowChosenTraceColors : public MainWindowTraceColors {
protected:
    struct Trace {
        const char* what;
        int quantity;
        int schemeWhenChosen;  // -1: nobody chose its colour
        TColor chosen;
    };
    static constexpr Trace kTraces[] = {
        {"black for V", QV, 0, clBlack},
        {"the white background's V colour for V", QV, 0, RGBColor(0, 0, 255)},
        {"black for Z in black and white", QZ, 2, clBlack},
        {"orange for R", QR, 1, RGBColor(255, 128, 0)},
        {"I, never chosen", QI, -1, {}},
        {"Phase, never chosen", QPhase, -1, {}},
    };
    static constexpr int kChosenCount = 4;
    static constexpr int kTraceCount = static_cast<int>(std::size(kTraces));

    // A new document with a data set at 13.56 whose Run window shows the
    // traces above, their colours still the scheme's.
    CTraces* NewRunWindow()
    {
        EXPECT_EQ(g_ColorScheme, 0);
        CDoc* doc = form->FileNew();
        CDataSet* set = doc->dataSets->Add();
        set->id = doc->dataSets->NewId();
        CData* series = set->Add();
        series->freq->Set(13560000, 1, 0, 0);
        doc->UpdateFreqs();
        CTraces* traces = RunTraces(doc);
        EXPECT_NE(traces, nullptr);
        if (!traces)
            return nullptr;
        traces->Clear();
        for (const Trace& t : kTraces) {
            auto* trace = new CTrace(traces);
            trace->SetQuantity(t.quantity, series->freq.get());
            traces->Add(trace);
        }
        form->ControlWindow()->UpdateForActiveWindow();
        return traces;
    }

    // The control window's "Set color of selected traces" on trace i, the
    // colour dialog answering `colour`.
    void ChooseColour(int i, TColor colour)
    {
        TViewControlForm* control = form->ControlWindow();
        QListWidget* list = control->TracesListBox;
        ASSERT_EQ(list->count(), kTraceCount);
        list->clearSelection();
        list->item(i)->setSelected(true);
        control->UpdateActions();
        ASSERT_TRUE(control->TraceColorAction->isEnabled());
        bool asked = false;
        control->pickColor = [&](TColor& c) {
            asked = true;
            c = colour;
            return true;
        };
        control->TraceColorAction->trigger();
        ASSERT_TRUE(asked);
        EXPECT_EQ(ItemColor(list->item(i)), colour);
    }

    static CTraces* RunTraces(CDoc* doc)
    {
        for (int i = 0; doc && i < doc->wins->Count(); ++i)
            if (auto* run = dynamic_cast<TRunWinForm*>(doc->wins->Get(i)->form))
                return run->Traces();
        return nullptr;
    }

    // Chosen colours as chosen, the others the current scheme's, in the
    // window and in the control window's list.
    void ExpectColours(const CTraces* traces, const char* when)
    {
        SCOPED_TRACE(std::string(when) + ", scheme " + std::to_string(g_ColorScheme));
        ASSERT_NE(traces, nullptr);
        ASSERT_EQ(traces->Count(), kTraceCount);
        const QListWidget* list = form->ControlWindow()->TracesListBox;
        ASSERT_EQ(list->count(), traces->Count());
        for (int i = 0; i < traces->Count(); ++i) {
            const Trace& t = kTraces[i];
            const TColor expected = t.schemeWhenChosen < 0 ? QuantityColor(t.quantity) : t.chosen;
            EXPECT_EQ(traces->Get(i)->color, expected) << t.what;
            EXPECT_EQ(ItemColor(list->item(i)), expected) << t.what;
        }
    }

    // Preferences through all three schemes, back to the one in use.
    void CycleSchemes(const CTraces* traces, const char* when)
    {
        const int start = g_ColorScheme;
        for (int step = 1; step <= 3; ++step) {
            ChooseScheme((start + step) % 3);
            ExpectColours(traces, when);
        }
    }

    static int Count(const std::string& text, const std::string& what)
    {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }

    void OpenThroughTheMenu(const std::string& path)
    {
        form->chooseOpenFile = [path](QWidget*) { return path; };
        form->Execute(actFileOpen);
    }

    // Each trace of kTraces that gets a colour by hand gets it while its
    // scheme is in use.
    void ChooseColoursByHand()
    {
        for (const int scheme : {0, 1, 2}) {
            ChooseScheme(scheme);
            for (int i = 0; i < kTraceCount; ++i)
                if (kTraces[i].schemeWhenChosen == scheme)
                    ChooseColour(i, kTraces[i].chosen);
        }
    }
};

TEST_F(MainWindowChosenTraceColors, ColoursChosenByHandStayThroughSchemesSaveAndOpen)
{
    Make();
    CTraces* traces = NewRunWindow();
    ASSERT_NE(traces, nullptr);
    ChooseColoursByHand();
    ASSERT_EQ(kTraces[1].chosen, g_Colors[ColorTrace1 + QV][1]);
    ExpectColours(traces, "chosen");
    CycleSchemes(traces, "in the open document");

    // File > Save: only the traces whose colour was chosen carry the mark.
    saveAnswer = File("chosen");
    form->Execute(actFileSave);
    const std::string path = File("chosen.ost");
    const std::string saved = ReadAll(path);
    EXPECT_EQ(Count(saved, " user_color=\"true\""), kChosenCount) << saved;
    EXPECT_EQ(Count(saved, "user_color"), kChosenCount) << saved;
    form->Execute(actFileClose);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // File > Open under each scheme, then the other schemes.
    for (const int scheme : {1, 2, 0}) {
        ChooseScheme(scheme);
        OpenThroughTheMenu(path);
        CDoc* doc = g_ActiveDoc;
        ASSERT_NE(doc, nullptr);
        ExpectColours(RunTraces(doc), "opened");
        CycleSchemes(RunTraces(doc), "opened, then Preferences");
        form->Execute(actFileClose);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(messages.Count(), 0u);
}

// As after a restart: the document saved, the program ended and started
// again under another scheme, the document opened and the scheme changed.
TEST_F(MainWindowChosenTraceColors, ColoursChosenByHandStayAfterARestart)
{
    Make();
    CTraces* traces = NewRunWindow();
    ASSERT_NE(traces, nullptr);
    ChooseColoursByHand();
    ChooseScheme(0);
    saveAnswer = File("restart");
    form->Execute(actFileSave);
    const std::string path = File("restart.ost");
    ChooseScheme(1);  // stored in the preferences file for the next start
    form.reset();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    SetDefaultPreferences();
    Make();
    ASSERT_EQ(g_ColorScheme, 1) << "the preferences file's scheme";
    OpenThroughTheMenu(path);
    CDoc* doc = g_ActiveDoc;
    ASSERT_NE(doc, nullptr);
    ExpectColours(RunTraces(doc), "opened after a restart");
    ChooseScheme(2);
    ExpectColours(RunTraces(doc), "opened after a restart, then Preferences");

    // Saved again without a change of colour: the marks stay where they were.
    doc->SetModified();
    form->Execute(actFileSave);
    EXPECT_EQ(Count(ReadAll(path), "user_color"), kChosenCount);
    EXPECT_EQ(messages.Count(), 0u);
}

} // namespace
