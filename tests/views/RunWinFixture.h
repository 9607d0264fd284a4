// A document with one Run window for the Run window tests: data sets of
// (time, volts) records on the frequencies f1 (13.56 MHz) and f2
// (27.12 MHz), V traces, and helpers to drive the paint box like a user.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QWheelEvent>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Freqs.h"
#include "data/Quantities.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/Preferences.h"
#include "document/Traces.h"
#include "document/Wins.h"
#include "views/PlotFrame.h"
#include "views/PlotUtils.h"
#include "views/RunWin.h"
#include "views/ViewNotify.h"

// Makes real Run windows for the documents of a test.
class RunWinTestFactory : public IWindowFactory {
public:
    // The constructor and destructor bracket the factory's registration, so windows opened while a
    // test runs come from this object and none reach it after it is gone.
    RunWinTestFactory() { SetWindowFactory(this); }
    ~RunWinTestFactory() override { SetWindowFactory(nullptr); }
    IDocWindow* CreateWindow(CWin* win) override
    {
        // Only Run windows are made here; any other kind gets nullptr from this factory.
        if (win->kind != kWinRun)
            return nullptr;
        auto* form = new TRunWinForm(win);
        // Forms are held as QPointer, so an entry reads null once its form has been deleted rather
        // than dangling.
        forms.push_back(form);
        return form;
    }
    std::vector<QPointer<TRunWinForm>> forms;
};

// Records the calls from the window up to the control and main windows.
class ViewNotifyRecorder : public IViewNotify {
public:
    // Registration follows the same pattern as the factory: the recorder takes the calls only for
    // its own lifetime.
    ViewNotifyRecorder() { SetViewNotify(this); }
    ~ViewNotifyRecorder() override { SetViewNotify(nullptr); }
    void UpdateScreenEdits() override { ++screenEdits; }
    void UpdateForActiveWindow() override { ++controlUpdates; }
    void PaintNavigationBar() override { ++navPaints; }
    void WindowActivated(CWin* win) override { activated.push_back(win); }
    // The close is recorded before onClosed runs, so a callback that inspects closed already sees
    // this window in it.
    void WindowClosed(CWin* win) override
    {
        closed.push_back(win);
        if (onClosed)
            onClosed(win);
    }
    int screenEdits = 0;
    int controlUpdates = 0;
    int navPaints = 0;
    std::vector<CWin*> activated;
    std::vector<CWin*> closed;
    std::function<void(CWin*)> onClosed;
};

// Objects given to deleteLater stay alive until their DeferredDelete events are processed; sending
// those posted events here deletes them at once.
inline void FlushDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

class RunWinFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetPlotClipLimits();
        f1.Set(13560000, 1, 0, 0);
        f2.Set(27120000, 1, 0, 0);
        doc = std::make_unique<CDoc>();
        doc->title = "T";
        // OpenWindow reaches the factory member, which is built before SetUp runs, so win->form is
        // a TRunWinForm and the static_cast below depends on that.
        CWin* win = doc->OpenWindow(kWinRun, false);
        ASSERT_NE(win, nullptr);
        form = static_cast<TRunWinForm*>(win->form);
        // Cleared after the window opens, so each test starts from an unmodified document whatever
        // opening did.
        doc->modified = false;
    }
    void TearDown() override
    {
        // The document is destroyed first, then pending deletions are flushed, so the form is gone
        // and its QPointer is null before the next test.
        doc.reset();
        FlushDeferredDeletes();
    }

    SRunView& View() { return form->View(); }

    CDataSet* AddSet(const std::string& name, bool selected)
    {
        CDataSet* set = doc->dataSets->Add();
        set->name = name;
        set->selected = selected;
        set->id = doc->dataSets->NewId();
        return set;
    }
    // A series of (t, v) records; v NaN makes a record whose V is NaN.
    CData* AddSeries(CDataSet* set, const CFreq& freq, const std::vector<std::pair<double, double>>& points)
    {
        // The record's frequency is in MHz (13560000 / 1e6 = 13.56 for f1), and i is 1 on every
        // record.
        CData* data = set->Add();
        data->freq->Assign(&freq);
        for (const auto& [t, v] : points) {
            SDataRec rec;
            rec.t = t;
            rec.v = v;
            rec.i = 1;
            rec.f = freq.f / 1e6;
            data->Append(&rec);
        }
        return data;
    }
    CTrace* AddTrace(int q, const CFreq& freq, bool selected = true)
    {
        // The trace is built against the window's trace list and its ownership passes to that list
        // with release; the returned pointer stays owned by the list.
        auto trace = std::make_unique<CTrace>(form->Traces());
        trace->SetQuantity(q, &freq);
        trace->selected = selected;
        CTrace* t = trace.get();
        form->Traces()->Add(trace.release());
        return t;
    }

    // Shows the window offscreen with a paint box of w x h (cursor hidden).
    void ShowAt(int w, int h)
    {
        form->resize(w, h);
        form->show();
        // Processing events after show lets the resize and layout take effect, so the paint box
        // has its final size before the Repaint.
        QCoreApplication::processEvents();
        form->Repaint();
    }

    TPlotFrame& Box() { return *form->PaintBox(); }

    void Mouse(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QMouseEvent e(type, QPointF(at), QPointF(Box().mapToGlobal(at)), button, buttons, mods);
        QApplication::sendEvent(&Box(), &e);
    }
    void Press(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods);
    }
    void MoveHeld(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // A Qt move event carries no button of its own; the held left button travels in buttons,
        // which the window reads to tell a drag from a hover.
        Mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::LeftButton, mods);
    }
    void Hover(QPoint at) { Mouse(QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton); }
    void Release(QPoint at, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // After a release no button is held any more, so buttons is empty.
        Mouse(QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, mods);
    }
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        Press(from, mods);
        // The drag has a single move, so the handlers see the whole displacement in one step.
        MoveHeld(to, mods);
        Release(to, mods);
    }
    // What Qt delivers for a double click: press, release, double click,
    // release.
    void DoubleClick(QPoint at)
    {
        Press(at);
        Release(at);
        Mouse(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
        Release(at);
    }
    bool Wheel(QWidget& target, QPoint at, int delta, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        // The delta is the vertical angle delta, where 120 is one wheel notch; the return value
        // tells whether the target accepted the event.
        QWheelEvent e(QPointF(at), QPointF(target.mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(&target, &e);
        return e.isAccepted();
    }

    // Declared first, the factory is constructed before SetUp opens windows and destroyed after
    // doc and form.
    RunWinTestFactory factory;
    CFreq f1;
    CFreq f2;
    std::unique_ptr<CDoc> doc;
    QPointer<TRunWinForm> form;
};
