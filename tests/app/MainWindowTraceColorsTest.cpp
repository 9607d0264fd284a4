// Trace colours and the colour scheme through the main window: a document
// saved under one scheme and opened under another, and open documents when
// Preferences change the scheme. Colours the schemes gave follow the scheme;
// colours the user chose stay and are saved.
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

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
    // the Phase trace in a colour the user chose.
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

} // namespace
