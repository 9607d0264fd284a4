// Running out of memory in the main window's commands: a save that cannot
// get the memory it needs fails like any other failed save, a Stop whose
// automatic save runs out of memory still ends the run, and no exception
// leaves a command. Memory runs out for real: each case runs in a process
// of its own whose address space is limited once the document is made. A box
// that cannot be shown for lack of memory is a seam that raises.
#include <QAction>

#include <filesystem>
#include <new>
#include <string>

#include "MainWindowTestFixture.h"
#include "common/MemoryLimit.h"
#include "data/DataSets.h"
#include "data/DataStore.h"
#include "document/Doc.h"
#include "document/RunControl.h"
#include "document/Settings.h"
#include "foundation/Messages.h"
#include "platform/Seams.h"
#include "common/FiledReadings.h"

namespace {

namespace fs = std::filesystem;

// Records in the series that makes a document too large to save under the
// limit: about 100 MB of text, where the limit leaves 16 MB. (More than the
// 64 MB an arena of another thread may still have in reserve: a smaller
// text may find its room there.)
constexpr int kLargeSeries = 2000000;
constexpr std::size_t kHeadroom = std::size_t{16} << 20;

const std::string kNoMemory = "Cannot allocate memory";

// Appends count readings to a series, after the ones it holds.
void AppendReadings(CData& series, int count)
{
    SDataRec rec;
    const double t0 = series.Count() > 0 ? series.GetRecord(series.Count() - 1)->t : 0;
    for (int k = 1; k <= count; ++k) {
        rec.t = t0 + 0.1234567 * k;
        rec.v = 123.456789 + k * 1.0e-6;
        rec.i = 2.3456789 + k * 1.0e-7;
        rec.phase = -45.678901 + k * 1.0e-5;
        rec.f = 13.56;
        series.Append(&rec);
    }
}

void AddLargeDataSet(CDoc& doc)
{
    CDataSet* set = doc.dataSets->Add();
    set->id = doc.dataSets->NewId();
    AppendReadings(*set->Add(), kLargeSeries);
    doc.SetModified();
}

// The leftovers of a save in a folder: temporary files.
int TempFilesIn(const std::string& folder)
{
    int n = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        n += entry.path().filename().string().starts_with(".ostrane-");
    return n;
}

class MainWindowOutOfMemory : public MainWindowFixture {
protected:
    void SetUp() override
    {
        if (!kAddressSpaceLimitWorks)
            GTEST_SKIP() << "an address-space limit cannot be tested under a sanitizer";
        MainWindowFixture::SetUp();
    }
};

// File > Save and File > Save As of a document whose text does not fit in
// the memory left: the "Save" box with the path and the system's reason,
// nothing under the name (an older file there stays as it was), the
// document open and modified; with memory back, the same command saves it.
TEST_F(MainWindowOutOfMemory, ASaveThatRunsOutOfMemoryFailsLikeAnyFailedSave)
{
    struct Case {
        const char* name;
        EAction command;
        bool savedBefore;  // the document has a file, which holds an older version
    };
    const Case cases[] = {
        {"Save As", actFileSaveAs, false},
        {"Save", actFileSave, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = File(std::string("large-") + (c.savedBefore ? "saved" : "new") + ".ost");
        const std::string found = RunInFreshProcess(c.name, [&](ChildChecks& check) {
            Make();
            form->Execute(actFileNew);
            CDoc* doc = g_ActiveDoc;
            saveAnswer = path;
            std::string before;
            if (c.savedBefore) {
                form->Execute(actFileSaveAs);
                before = ReadAll(path);
                check.Expect(!before.empty(), "the small document was saved first");
            }
            AddLargeDataSet(*doc);
            const std::string fileName = doc->fileName;
            const std::size_t boxes = messages.Count();

            check.Expect(LimitAddressSpace(kHeadroom), "the limit is set");
            form->Execute(c.command);
            RaiseAddressSpaceLimit();

            check.Expect(messages.Count() == boxes + 1, "one box");
            if (messages.Count() == boxes + 1) {
                check.Expect(messages.Last().kind == MessageKind::Warning, "a warning");
                check.Expect(messages.Last().caption == "Save", "caption Save, not \"" + messages.Last().caption + "\"");
                const std::string expected = FileFailureText("Error saving file:", path, kNoMemory);
                check.Expect(messages.Last().text == expected, "the text: \"" + messages.Last().text + "\"");
            }
            if (c.savedBefore)
                check.Expect(ReadAll(path) == before, "the older file is as it was");
            else
                check.Expect(!fs::exists(path), "nothing under the name");
            check.Expect(TempFilesIn(dir.path().toStdString()) == 0, "no temporary file left");
            check.Expect(form->Documents().IndexOf(doc) == 0 && g_ActiveDoc == doc, "the document is open");
            check.Expect(doc->modified, "the document is still modified");
            check.Expect(doc->fileName == fileName, "the file name is as it was");
            check.Expect(Filed(*doc) == kLargeSeries, "the readings are in the document");

            // Memory back: the same command saves every reading.
            form->Execute(c.command);
            check.Expect(!doc->modified, "saved with memory back");
            check.Expect(fs::exists(path) && ReadAll(path) != before, "the file holds the new version");
        });
        EXPECT_EQ(found, "");
    }
}

// Stop with an automatic save that runs out of memory, and "close" set: the
// run ends all the same (the document is no longer running, Stop is
// disabled, Run enabled, the status "Stopped"), the readings stay in the
// document, which stays open (it was not saved); the "Save" box names the
// automatic name and the reason, nothing is written under it; afterwards the
// document can be saved and closed.
TEST_F(MainWindowOutOfMemory, StopEndsTheRunWhenItsAutomaticSaveRunsOutOfMemory)
{
    const std::string found = RunInFreshProcess("Stop", [&](ChildChecks& check) {
        const std::string runs = File("runs");
        fs::create_directories(runs);
        Make();
        g_DemoMode = true;
        g_AutoSaveAtStop = true;
        g_CloseAtStop = true;
        g_AutoSavePath = runs;
        SetAcquisitionPacing(EAcquisitionPacing::Manual);
        form->Execute(actFileNew);
        CDoc* doc = g_ActiveDoc;
        form->Execute(actRun);
        check.Expect(g_RunningDoc == doc, "the run started");
        if (g_RunningDoc != doc)
            return;
        check.Expect(WaitAcquisitionPaused() && StepAcquisition(2), "readings came");
        form->RunTimerTimer();
        CDataSet* recording = doc->recordingDataSet;
        check.Expect(recording && recording->Count() > 0, "a recording data set");
        if (!recording || recording->Count() == 0)
            return;
        AppendReadings(*recording->Get(0), kLargeSeries);
        const int filed = Filed(*doc);
        const std::size_t boxes = messages.Count();

        check.Expect(LimitAddressSpace(kHeadroom), "the limit is set");
        form->Execute(actStop);
        RaiseAddressSpaceLimit();

        check.Expect(form->Documents().IndexOf(doc) == 0, "the unsaved document stays open");
        if (form->Documents().IndexOf(doc) != 0)
            return;
        check.Expect(g_RunningDoc == nullptr, "no run is active");
        check.Expect(!doc->running, "the document is not running");
        check.Expect(RunControl().runState == kRunStopped, "the status is Stopped");
        check.Expect(!RunControl().RunTimerEnabled(), "the run timer is off");
        check.Expect(!form->Action(actStop)->isEnabled(), "Stop is disabled");
        check.Expect(form->Action(actRun)->isEnabled(), "Run is enabled");
        check.Expect(Filed(*doc) >= filed, "the readings stay in the document");
        check.Expect(doc->modified, "the document is modified");
        check.Expect(messages.Count() == boxes + 1, "one box");
        if (messages.Count() == boxes + 1) {
            const auto& box = messages.Last();
            check.Expect(box.caption == "Save", "caption Save, not \"" + box.caption + "\"");
            check.Expect(box.text.starts_with("Error saving file:\n" + runs + "/") &&
                             box.text.ends_with("\n" + kNoMemory),
                         "the text: \"" + box.text + "\"");
        }
        check.Expect(fs::is_empty(runs), "nothing written in the automatic folder");

        // The document is the user's again: Save writes it, Close closes it.
        saveAnswer = File("after-stop.ost");
        form->Execute(actFileSave);
        check.Expect(!doc->modified && fs::exists(saveAnswer), "saved after the stop");
        form->Execute(actFileClose);
        check.Expect(form->Documents().Count() == 0, "closed after the stop");
    });
    EXPECT_EQ(found, "");
}

// Message boxes that cannot be made, as when memory is short: the first
// `failing` boxes raise std::bad_alloc, the later ones reach the recorder.
class FailingBoxes : public IMessages {
public:
    FailingBoxes(MessageRecorder& next, int failing) : next_(next), failing_(failing) { SetMessages(this); }
    ~FailingBoxes() override { SetMessages(&next_); }
    FailingBoxes(const FailingBoxes&) = delete;
    FailingBoxes& operator=(const FailingBoxes&) = delete;
    void Beep() override { next_.Beep(); }
    int Show(MessageKind kind, const std::string& caption, const std::string& text) override
    {
        if (failing_ > 0) {
            --failing_;
            ++failed;
            throw std::bad_alloc();
        }
        return next_.Show(kind, caption, text);
    }
    int failed = 0;

private:
    MessageRecorder& next_;
    int failing_;
};

class MainWindowCommandFailure : public MainWindowFixture {};

// A command that an exception ends (here its own failure box could not be
// made) is told in a box under the command's name, with the reason; when
// even that box cannot be made, nothing leaves the command either. Stop
// ends the run all the same.
TEST_F(MainWindowCommandFailure, AnExceptionThatEndsACommandIsToldUnderTheCommandsName)
{
    struct Case {
        const char* name;
        EAction command;
        int failingBoxes;
    };
    const Case cases[] = {
        {"Save As", actFileSaveAs, 1},
        {"Stop", actStop, 1},
        {"Save As", actFileSaveAs, 2},  // the command's box fails as well
    };
    const std::string missing = File("no-such-folder");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ", failing boxes " + std::to_string(c.failingBoxes));
        messages.entries.clear();
        Make();
        form->Execute(actFileNew);
        CDoc* doc = g_ActiveDoc;
        ASSERT_NE(doc, nullptr);
        doc->SetModified();
        if (c.command == actStop) {
            // The automatic save fails: its folder is not there.
            g_DemoMode = true;
            g_AutoSaveAtStop = true;
            g_CloseAtStop = true;
            g_AutoSavePath = missing;
            SetAcquisitionPacing(EAcquisitionPacing::Manual);
            form->Execute(actRun);
            ASSERT_EQ(g_RunningDoc, doc);
            ASSERT_TRUE(WaitAcquisitionPaused());
            ASSERT_TRUE(StepAcquisition(2));
            form->RunTimerTimer();
        }
        saveAnswer = missing + "/report.ost";
        const std::size_t boxes = messages.Count();
        {
            FailingBoxes failing(messages, c.failingBoxes);
            EXPECT_NO_THROW(form->Execute(c.command));
            EXPECT_EQ(failing.failed, c.failingBoxes);
        }
        if (c.failingBoxes == 1) {
            ASSERT_EQ(messages.Count(), boxes + 1);
            EXPECT_EQ(messages.Last().kind, MessageKind::Warning);
            EXPECT_EQ(messages.Last().caption, c.name);
            EXPECT_EQ(messages.Last().text, std::string(c.name) + " failed:\n" + kNoMemory);
        } else {
            EXPECT_EQ(messages.Count(), boxes);
        }
        ASSERT_EQ(form->Documents().IndexOf(doc), 0) << "the unsaved document stays";
        EXPECT_TRUE(doc->modified);
        EXPECT_EQ(g_RunningDoc, nullptr);
        EXPECT_FALSE(doc->running);
        EXPECT_EQ(RunControl().runState, kRunStopped);
        EXPECT_FALSE(form->Action(actStop)->isEnabled());
        EXPECT_TRUE(form->Action(actFileSave)->isEnabled()) << "the document is the user's again";

        // The program goes on: the next command works.
        saveAnswer = File("after.ost");
        form->Execute(actFileSaveAs);
        EXPECT_FALSE(doc->modified);
        EXPECT_TRUE(fs::exists(saveAnswer));
        fs::remove(saveAnswer);
        form.reset();
        StopAcquisition();
    }
}

// The file dialog of Save As runs out of memory: the command is reported
// under its name, and the document stays as it was.
TEST_F(MainWindowCommandFailure, AFileDialogThatRunsOutOfMemoryIsToldUnderTheCommandsName)
{
    Make();
    form->Execute(actFileNew);
    CDoc* doc = g_ActiveDoc;
    ASSERT_NE(doc, nullptr);
    doc->SetModified();
    form->chooseSaveFile = [](QWidget*, const std::string&, const std::string&, const std::string&) -> std::string {
        throw std::bad_alloc();
    };
    EXPECT_NO_THROW(form->Execute(actFileSaveAs));
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last().caption, "Save As");
    EXPECT_EQ(messages.Last().text, "Save As failed:\n" + kNoMemory);
    EXPECT_TRUE(doc->modified);
    EXPECT_TRUE(doc->fileName.empty());
}

} // namespace
