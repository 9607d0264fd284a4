// Fakes of the document's window seam and of the application's
// notifications, for tests of the document layer and of what builds on it
// (run control, the trigger, the views' models).
//
// FakeWindowFactory installs itself while it lives and owns every window it
// made, closed ones included, so a test can look at them afterwards.
// Declare it before the documents of a test, so that they go first.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/AppNotify.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/Traces.h"
#include "document/Wins.h"
#include "foundation/XmlNode.h"

class FakeWindow : public IDocWindow {
public:
    explicit FakeWindow(CWin* record) : win(record), doc(record->doc), kind(record->kind)
    {
        win->form = this;
        if (kind == kWinRun || kind == kWinSmith)
            traces = std::make_unique<CTraces>(win);
    }

    int Kind() const override { return kind; }
    void SetCaption(const std::string& text) override
    {
        caption = text;
        ++captions;
    }
    void SetWindowNumber(int n) override
    {
        number = n;
        ++captions;
    }
    void Repaint(bool recalc) override
    {
        ++repaints;
        if (recalc)
            ++recalcs;
    }
    void Refresh() override { ++refreshes; }
    bool IsDragging() const override { return dragging; }
    void Detach() override
    {
        win = nullptr;
        doc = nullptr;
        detached = true;
    }
    void Close() override
    {
        closed = true;
        closedAttached = win != nullptr;
        if (onClose)
            onClose(*this);
    }

    // The fake's state: "tag" (text) and "n" (an integer, so that a file can
    // make the read raise), the trace list of a plot window and the table
    // values of a table window. A "fail" attribute of "true" makes reading
    // report failure.
    bool Xchg(CXMLNode* node) override
    {
        if (!node)
            return false;
        if (node->storing) {
            node->SetAttrEncoded("tag", tag);
            node->SetAttr("n", n);
            if (kind == kWinTable) {
                node->SetAttr("id", dataSetId);
                node->SetAttr("freq", freqIndex);
            }
            if (traces)
                traces->Xchg(node->Child("Traces"));
            return true;
        }
        if (node->GetAttr("fail", false))
            return false;
        tag = node->XchgEncoded("tag", tag);
        n = node->Xchg("n", n);
        if (kind == kWinTable) {
            dataSetId = node->Xchg("id", dataSetId);
            freqIndex = node->Xchg("freq", freqIndex);
        }
        if (traces)
            if (CXMLNode* t = node->Child("Traces"))
                traces->Xchg(t);
        return true;
    }

    CTraces* Traces() override { return traces.get(); }
    void AfterRead() override { ++afterReads; }
    void SetTableDefaults(const bool cols[kQuantityFlagCount], int id, int freq) override
    {
        tableDefaultsSet = true;
        for (int q = 0; q < kQuantityFlagCount; ++q)
            columns[q] = cols[q];
        dataSetId = id;
        freqIndex = freq;
    }
    void FollowRun(double tNow) override
    {
        ++follows;
        lastFollow = tNow;
    }

    CWin* win = nullptr;
    CDoc* doc = nullptr;
    const int kind;
    std::unique_ptr<CTraces> traces;

    std::string caption;
    int number = 0;
    int captions = 0;  // SetCaption and SetWindowNumber calls
    bool stored = false;  // made for a window read from a file
    int repaints = 0;
    int recalcs = 0;
    int refreshes = 0;
    int afterReads = 0;
    int follows = 0;
    double lastFollow = 0;
    bool dragging = false;
    bool detached = false;
    bool closed = false;
    bool closedAttached = false;
    std::function<void(FakeWindow&)> onClose;

    std::string tag;
    int n = 0;
    bool tableDefaultsSet = false;
    bool columns[kQuantityFlagCount] = {};
    int dataSetId = -1;
    int freqIndex = 0;
};

class FakeWindowFactory : public IWindowFactory {
public:
    FakeWindowFactory() { SetWindowFactory(this); }
    ~FakeWindowFactory() override { SetWindowFactory(nullptr); }

    IDocWindow* CreateWindow(CWin* win) override
    {
        openedOn.push_back(win->doc);
        if (refuse)
            return nullptr;
        windows.push_back(std::make_unique<FakeWindow>(win));
        return windows.back().get();
    }
    IDocWindow* CreateStoredWindow(CWin* win) override
    {
        IDocWindow* made = CreateWindow(win);
        if (made)
            windows.back()->stored = true;
        return made;
    }

    void BeforeClosingTogether(const std::vector<IDocWindow*>& forms) override { closingTogether.push_back(forms); }

    FakeWindow* Window(int i) const { return windows.at(static_cast<std::size_t>(i)).get(); }
    int Count() const { return static_cast<int>(windows.size()); }
    // The fake window of a record, or null.
    static FakeWindow* Of(const CWin* win) { return win ? static_cast<FakeWindow*>(win->form) : nullptr; }

    bool refuse = false;                 // make CreateWindow fail
    std::vector<CDoc*> openedOn;         // the document of every request
    std::vector<std::unique_ptr<FakeWindow>> windows;
    // The windows of each BeforeClosingTogether, in the order given.
    std::vector<std::vector<IDocWindow*>> closingTogether;
};

// Records the application's notifications; installs itself while it lives.
class AppNotifyRecorder : public IAppNotify {
public:
    AppNotifyRecorder() { SetAppNotify(this); }
    ~AppNotifyRecorder() override { SetAppNotify(nullptr); }

    void AddToMRU(const std::string& path) override { mru.push_back(path), events.push_back("mru"); }
    void PaintNavigationBar() override { events.push_back("nav"); }
    void RefreshMonitor(bool resize) override { events.push_back(resize ? "monitor+resize" : "monitor"); }
    void UpdateMonitorCaption() override { events.push_back("monitor-caption"); }
    void ShowMonitor() override { events.push_back("monitor-show"); }
    void HideMonitor() override { events.push_back("monitor-hide"); }
    void UpdateForActiveWindow() override { events.push_back("control"); }
    void UpdateDataPage() override { events.push_back("data-page"); }
    void UpdateStatusBar() override { events.push_back("status"); }
    CDoc* NewDocument() override
    {
        events.push_back("new-doc");
        return newDocument ? newDocument() : nullptr;
    }
    void CloseDocument(CDoc* doc) override
    {
        events.push_back("close-doc");
        closed.push_back(doc);
        if (closeDocument)
            closeDocument(doc);
    }
    void AddInstrumentLogLine(const std::string& line) override { log.push_back(line); }

    std::vector<std::string> events;
    std::vector<std::string> mru;
    std::vector<std::string> log;
    std::vector<CDoc*> closed;
    std::function<CDoc*()> newDocument;
    std::function<void(CDoc*)> closeDocument;
};
