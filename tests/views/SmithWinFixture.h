// The Smith chart window tests' shared part: a factory that makes real
// Smith chart windows, a recorder of the calls up to the main and control
// windows, and a fixture with a document.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "common/Recorders.h"
#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Quantities.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/Preferences.h"
#include "document/Traces.h"
#include "document/Wins.h"
#include "foundation/XmlNode.h"
#include "instrument/PvqConfig.h"
#include "views/Cursors.h"
#include "views/PlotUtils.h"
#include "views/SmithWin.h"
#include "views/ViewNotify.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Delivers pending deferred deletes so that objects queued with deleteLater are really destroyed
// before a test checks them or tears down.
inline void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Makes Smith chart windows for the documents of a test.
class SmithFactory : public IWindowFactory {
public:
    // Registers itself as the window factory for as long as it lives; the destructor unregisters
    // it before deleting anything.
    SmithFactory() { SetWindowFactory(this); }
    ~SmithFactory() override
    {
        SetWindowFactory(nullptr);
        // Flushing first destroys forms already queued for deletion, which nulls their QPointers,
        // so the loop below deletes only forms still alive; deleting a null pointer does nothing.
        FlushDeletes();
        for (auto& f : made)
            delete f.data();
    }
    IDocWindow* CreateWindow(CWin* win) override
    {
        // Only Smith windows are made here; any other kind gets null and so opens no form.
        if (win->kind != kWinSmith)
            return nullptr;
        auto* form = new TSmithWinForm(win);
        made.push_back(form);
        return form;
    }
    // QPointer becomes null when a form is destroyed elsewhere, which keeps the destructor from
    // deleting it a second time.
    std::vector<QPointer<TSmithWinForm>> made;
};

// Registers itself as the view notifier, counts Smith edit updates and logs the other calls by
// name so tests can check their order.
class SmithNotify : public IViewNotify {
public:
    SmithNotify() { SetViewNotify(this); }
    ~SmithNotify() override { SetViewNotify(nullptr); }
    void UpdateSmithEdits() override { ++smithEdits; }
    void UpdateForActiveWindow() override { events.push_back("control"); }
    void PaintNavigationBar() override { events.push_back("nav"); }
    void WindowActivated(CWin*) override { events.push_back("activated"); }
    // Removing the record mirrors the main window, so the document no longer lists a window whose
    // form is closing.
    void WindowClosed(CWin* win) override
    {
        events.push_back("closed");
        closed = win;
        // As the main window does: the record goes.
        if (win->doc)
            win->doc->wins->Delete(win->doc->wins->IndexOf(win));
    }
    int smithEdits = 0;
    std::vector<std::string> events;
    CWin* closed = nullptr;
};

// Maps a reflection coefficient to the record of a 50 ohm impedance z = 50(1+g)/(1-g), stored as
// magnitude with a current of one and phase in degrees. For example, g = 0.5i gives z = 30+40i, so
// v = 50 and phase about 53.13.
inline SDataRec RecordForGamma(std::complex<double> g)
{
    const std::complex<double> z = 50.0 * (1.0 + g) / (1.0 - g);
    SDataRec rec;
    rec.v = std::abs(z);
    rec.i = 1;
    rec.phase = std::arg(z) * 180 / kPi;
    return rec;
}

inline std::unique_ptr<CXMLNode> Parsed(const std::string& text)
{
    auto node = std::make_unique<CXMLNode>();
    node->ParseElement(text, 1);
    node->storing = false;
    return node;
}

// Round-trips the node through its printed text, so a test sees what saving and loading it again
// would yield.
inline std::unique_ptr<CXMLNode> Reparsed(const CXMLNode& node)
{
    std::string text;
    node.Print(text);
    return Parsed(text);
}

inline std::vector<std::string> AttrNames(CXMLNode* node)
{
    std::vector<std::string> names;
    // A null node gives an empty list.
    for (int k = 0; node && k < node->AttrCount(); ++k)
        names.push_back(node->AttrName(k));
    return names;
}

inline std::vector<std::string> ChildNames(CXMLNode* node)
{
    std::vector<std::string> names;
    for (int k = 0; k < node->ChildCount(); ++k)
        names.push_back(node->GetChild(k)->Name());
    return names;
}

inline void SendMove(QWidget* w, QPoint at)
{
    QMouseEvent e(QEvent::MouseMove, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::NoButton, Qt::NoButton,
                  Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

inline void SendButton(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton)
{
    // A release carries no held buttons while a press or double click holds the button it reports,
    // as Qt itself delivers them.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, held, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

inline bool SendWheel(QWidget* w, QPoint at, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QWheelEvent e(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
    // Reports whether the form accepted the wheel event; the delta is the vertical angle delta,
    // where 120 is one notch.
    return e.isAccepted();
}

class SmithWinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc = std::make_unique<CDoc>();
        doc->title = "Noname1";
    }
    void TearDown() override
    {
        // The document goes first so that forms it closes are queued, and the flush then destroys
        // them while the factory still exists.
        doc.reset();
        FlushDeletes();
    }

    TSmithWinForm* Open()
    {
        CWin* win = doc->OpenWindow(kWinSmith, false);
        // The window's form comes from the factory above, so for a Smith window it is a
        // TSmithWinForm; a null window gives null.
        return win ? static_cast<TSmithWinForm*>(win->form) : nullptr;
    }

    // Shows the form with a paint box of exactly w x h pixels.
    static bool ShowWithPaintBox(TSmithWinForm* f, int w, int h)
    {
        f->show();
        QCoreApplication::processEvents();
        // The difference between form and paint box is the chrome around the box; resizing by it
        // leaves the box at w x h, and the check fails if the screen would not allow that size.
        const int dw = f->width() - f->PaintBox->width();
        const int dh = f->height() - f->PaintBox->height();
        f->resize(w + dw, h + dh);
        QCoreApplication::processEvents();
        return f->PaintBox->width() == w && f->PaintBox->height() == h;
    }

    // A selected data set at 13.56 MHz with the given loci, and a "Z" trace
    // at that frequency in the window.
    void AddData(TSmithWinForm* f, const std::vector<std::complex<double>>& gammas)
    {
        CDataSet* set = doc->dataSets->Add();
        set->id = doc->dataSets->NewId();
        set->selected = true;
        CData* series = set->Add();
        series->freq->Set(13560000, 1, 0, 0);
        for (auto g : gammas) {
            const SDataRec r = RecordForGamma(g);
            series->Append(&r);
        }
        // Only the first call adds a trace, bound to the first series' frequency, so later calls
        // add data sets but no trace.
        if (f->traces->Count() == 0) {
            auto* trace = new CTrace(f->traces.get());
            trace->SetQuantity(QZ, series->freq.get());
            trace->color = RGBColor(0x12, 0x34, 0xEE);
            f->traces->Add(trace);
        }
    }

    SmithFactory factory;  // first in, last out: the documents go before it
    SmithNotify notify;
    std::unique_ptr<CDoc> doc;
};

} // namespace
