// What the run tests of the document share: the main window's document
// list as far as run control needs it, and a fixture with the message and
// window recorders and the clock at 2024-01-04 15:30:12 that stops the run,
// the acquisition thread and the driver library after each test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "common/FakeWindows.h"
#include "common/Recorders.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/RunControl.h"
#include "instrument/PvqBinding.h"
#include "instrument/RunThread.h"

// The main window's document list: a new document is "Noname<n>" with a run
// window and becomes the active one; a running document is not closed.
class FakeMainWindow : public AppNotifyRecorder {
public:
    FakeMainWindow()
    {
        newDocument = [this] { return FileNew(); };
        closeDocument = [this](CDoc* doc) { Close(doc); };
    }
    CDoc* FileNew()
    {
        auto doc = std::make_unique<CDoc>();
        doc->title = "Noname" + std::to_string(++counter);
        doc->InitFromSettings();
        doc->OpenWindow(kWinRun, true);
        doc->modified = false;
        g_ActiveDoc = doc.get();
        docs.push_back(std::move(doc));
        return g_ActiveDoc;
    }
    void Close(CDoc* doc)
    {
        auto it = std::find_if(docs.begin(), docs.end(), [doc](const auto& d) { return d.get() == doc; });
        if (doc->running || it == docs.end())
            return;
        docs.erase(it);
        g_ActiveDoc = docs.empty() ? nullptr : docs.back().get();
    }
    bool Has(const CDoc* doc) const
    {
        return std::any_of(docs.begin(), docs.end(), [doc](const auto& d) { return d.get() == doc; });
    }

    std::vector<std::unique_ptr<CDoc>> docs;
    int counter = 0;
};

template <class MainWindow = FakeMainWindow>
class RunFixture : public ::testing::Test {
protected:
    void TearDown() override
    {
        RunControl().StopRun();
        StopAcquisition();
        main.docs.clear();
        if (PVQDriverLoaded())
            UnloadPVQDriver();
    }

    MessageRecorder messages;
    FakeClock clock{{2024, 1, 4, 15, 30, 12, 0}};
    FakeWindowFactory factory;
    MainWindow main;
};
