// A document with real Run, Smith chart and table windows for the control
// window tests: data sets A (13.56 and 27.12 MHz) and B (27.12 MHz), the
// active-window values set as the main window would, and the control
// window itself (never shown).
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QListWidget>

#include <memory>
#include <string>
#include <vector>

#include "app/ControlWindow.h"
#include "app/DataSetList.h"
#include "common/Recorders.h"
#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Freqs.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/Traces.h"
#include "document/Wins.h"
#include "instrument/PvqConfig.h"
#include "instrument/RunThread.h"
#include "platform/Seams.h"
#include "platform/qt/QtSeams.h"
#include "views/RunWin.h"
#include "views/SmithWin.h"
#include "views/TableWin.h"

// Installs itself as the global window factory in the constructor and removes itself in the
// destructor, so CDoc::OpenWindow builds real Run, Smith chart and table forms only while a
// fixture is alive; any other window kind gets no form (nullptr).
class ControlWindowFactory : public IWindowFactory {
public:
    ControlWindowFactory() { SetWindowFactory(this); }
    ~ControlWindowFactory() override { SetWindowFactory(nullptr); }
    IDocWindow* CreateWindow(CWin* win) override
    {
        switch (win->kind) {
        case kWinRun: return new TRunWinForm(win);
        case kWinSmith: return new TSmithWinForm(win);
        case kWinTable: return new TTableWinForm(win);
        default: return nullptr;
        }
    }
};

// Each test starts with no active window; a test picks one through Open or Activate, which also
// refreshes the control window.
class ControlWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Empties the global frequency list so UpdateFreqs below sees only the frequencies of sets
        // A and B.
        g_Freqs.Clear();
        f1.Set(13560000, 1, 0, 0);
        f2.Set(27120000, 1, 0, 0);
        doc = std::make_unique<CDoc>();
        doc->title = "T";
        setA = AddSet("A", {&f1, &f2});
        setB = AddSet("B", {&f2});
        doc->UpdateFreqs();
        // Cleared after the sets are built, so a test can tell whether the control window's
        // commands changed the document.
        doc->modified = false;
    }
    void TearDown() override
    {
        // The active-window globals are cleared before the document goes, so none of them points
        // at a destroyed window. Sending DeferredDelete events then runs the deleteLater deletions
        // at once, before the next test.
        g_Acquiring = false;
        Deactivate();
        doc.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Each frequency gets one series of three records: t = 0, 1, 2, v = 10, 11, 12, i = 1, and f
    // in MHz (13560000 gives 13.56).
    CDataSet* AddSet(const std::string& name, const std::vector<const CFreq*>& freqs)
    {
        CDataSet* set = doc->dataSets->Add();
        set->name = name;
        set->id = doc->dataSets->NewId();
        for (const CFreq* f : freqs) {
            CData* data = set->Add();
            data->freq->Assign(f);
            for (int k = 0; k < 3; ++k) {
                SDataRec rec;
                rec.t = k;
                rec.v = 10 + k;
                rec.i = 1;
                rec.f = f->f / 1e6;
                data->Append(&rec);
            }
        }
        return set;
    }

    // Opens a window of the kind and makes it the active one.
    CWin* Open(int kind)
    {
        CWin* win = doc->OpenWindow(kind, false);
        EXPECT_NE(win, nullptr);
        // Reset again so the test sees only the changes made after the window is open.
        doc->modified = false;
        Activate(win);
        return win;
    }
    // The four globals are set before UpdateForActiveWindow, so the control window refreshes
    // against this window.
    void Activate(CWin* win)
    {
        g_ActiveDoc = win->doc;
        g_ActiveWin = win;
        g_ActiveForm = win->form;
        g_ActiveKind = win->kind;
        control.UpdateForActiveWindow();
    }
    // Clears only the globals; the control window is not told, so its pages keep what they last
    // showed.
    void Deactivate()
    {
        g_ActiveDoc = nullptr;
        g_ActiveWin = nullptr;
        g_ActiveForm = nullptr;
        g_ActiveKind = kWinNone;
    }

    // Each cast gives nullptr when the window holds a form of another kind.
    TRunWinForm* Run(CWin* win) { return dynamic_cast<TRunWinForm*>(win->form); }
    TSmithWinForm* Smith(CWin* win) { return dynamic_cast<TSmithWinForm*>(win->form); }
    TTableWinForm* Table(CWin* win) { return dynamic_cast<TTableWinForm*>(win->form); }

    // The quantity, frequency and selection are set before the trace joins the list; the same
    // pointer is returned for later checks.
    CTrace* AddTrace(CTraces* traces, int q, const CFreq& f, bool selected)
    {
        auto* t = new CTrace(traces);
        t->SetQuantity(q, &f);
        t->selected = selected;
        traces->Add(t);
        return t;
    }
    // Names of the traces in list order.
    static std::vector<std::string> Names(const CTraces* traces)
    {
        std::vector<std::string> names;
        for (const auto& t : traces->traces)
            names.push_back(t->name);
        return names;
    }
    static std::vector<std::string> Items(const QListWidget* list)
    {
        std::vector<std::string> items;
        for (int i = 0; i < list->count(); ++i)
            items.push_back(BytesFromQString(list->item(i)->text()));
        return items;
    }
    // Clears first, so exactly the listed rows end up selected; every row must exist, since
    // item(r) is dereferenced.
    static void Select(QListWidget* list, const std::vector<int>& rows)
    {
        list->clearSelection();
        for (int r : rows)
            list->item(r)->setSelected(true);
    }
    // The same for the lists of data sets.
    static std::vector<std::string> Items(const TDataSetList* list)
    {
        std::vector<std::string> items;
        for (int i = 0; i < list->count(); ++i)
            items.push_back(BytesFromQString(list->Text(i)));
        return items;
    }
    // Rows are selected through the selection model at column 0.
    static void Select(TDataSetList* list, const std::vector<int>& rows)
    {
        list->clearSelection();
        for (int r : rows)
            list->selectionModel()->select(list->model()->index(r, 0), QItemSelectionModel::Select);
    }

    MessageRecorder messages;
    ControlWindowFactory factory;
    CFreq f1;
    CFreq f2;
    std::unique_ptr<CDoc> doc;
    CDataSet* setA = nullptr;
    CDataSet* setB = nullptr;
    // Declared last, so it is built after the factory and the document and is destroyed first.
    TViewControlForm control;
};
