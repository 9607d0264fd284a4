// The file commands through the main window (New, Save, Save As, Open,
// Close), their failures, the recent-files menu and the navigation bar's
// clicks on real documents.
#include <QAction>
#include <QMdiArea>
#include <QTest>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "MainWindowTestFixture.h"
#include "app/NavBar.h"
#include "common/OtherUser.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/Settings.h"
#include "document/Wins.h"
#include "foundation/Messages.h"

namespace {

namespace fs = std::filesystem;

class MainWindowFiles : public MainWindowFixture {};

TEST_F(MainWindowFiles, NewSaveCloseOpenRoundTrip)
{
    Make();
    form->Execute(actFileNew);
    CDoc* doc = g_ActiveDoc;
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->title, "Noname1");
    EXPECT_EQ(doc->wins->Count(), 1);
    EXPECT_FALSE(doc->modified);
    EXPECT_EQ(g_ActiveWin, doc->wins->Get(0));
    EXPECT_EQ(g_ActiveKind, kWinRun);

    doc->z0Re = 75;
    doc->tool = "Etch 3";
    doc->SetModified();
    saveAnswer = File("report");
    form->Execute(actFileSave);  // no file name yet: Save As
    EXPECT_EQ(saveTitle, "Save Noname1 As");
    const std::string path = File("report.ost");
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(doc->title, "report");
    EXPECT_FALSE(doc->modified);
    ASSERT_FALSE(g_MRUList.empty());
    EXPECT_EQ(g_MRUList.front(), path);
    EXPECT_TRUE(form->MRUItem(0)->isVisible());
    EXPECT_EQ(form->MRUItem(0)->text().toStdString(), path);
    EXPECT_FALSE(form->MRUItem(1)->isVisible());

    // Save again goes to the same file without a dialog.
    saveTitle.clear();
    doc->SetModified();
    form->Execute(actFileSave);
    EXPECT_TRUE(saveTitle.empty());
    EXPECT_FALSE(doc->modified);

    form->Execute(actFileClose);
    EXPECT_EQ(form->Documents().Count(), 0);
    EXPECT_EQ(g_ActiveDoc, nullptr);

    form->chooseOpenFile = [&](QWidget*) { return path; };
    form->Execute(actFileOpen);
    ASSERT_EQ(form->Documents().Count(), 1);
    CDoc* opened = form->GetDocument(0);
    EXPECT_EQ(opened->title, "report");
    EXPECT_EQ(opened->fileName, path);
    EXPECT_EQ(opened->z0Re, 75);
    EXPECT_EQ(opened->tool, "Etch 3");
    EXPECT_EQ(opened->wins->Count(), 1);
    EXPECT_FALSE(opened->modified);
    EXPECT_EQ(g_ActiveDoc, opened);
    EXPECT_EQ(g_ActiveWin, opened->wins->Get(0));

    // The same file twice: two documents, one recent-files entry.
    form->Execute(actFileOpen);
    EXPECT_EQ(form->Documents().Count(), 2);
    EXPECT_EQ(g_MRUList, (std::vector<std::string>{path}));
    EXPECT_EQ(messages.Count(), 0u);
}

// File > Close of a document with unsaved changes asks the close box's
// question: No keeps it open and modified, Yes closes it without another
// question. A document without changes closes at once; a running one is
// left alone, without a word.
TEST_F(MainWindowFiles, CloseAsksBeforeDiscardingUnsavedChanges)
{
    Make();
    g_DemoMode = true;
    SetAcquisitionPacing(EAcquisitionPacing::Manual);
    QAction* close = form->Action(actFileClose);
    struct Case {
        const char* what;
        std::function<void()> change;
        bool asks;
    };
    const Case cases[] = {
        {"unchanged", [] {}, false},
        {"a window added", [&] { form->Execute(actAddSmith); }, true},
        {"recorded into",
         [&] {
             form->Execute(actRun);
             ASSERT_TRUE(StepAcquisition(2));
             form->RunTimerTimer();
             form->Execute(actStop);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDoc* other = form->FileNew();
        CDoc* doc = form->FileNew();
        c.change();
        ASSERT_EQ(g_ActiveDoc, doc);
        ASSERT_EQ(doc->modified, c.asks);
        messages.entries.clear();

        if (c.asks) {
            close->trigger();  // answered No
            ASSERT_EQ(messages.Count(), 1u);
            EXPECT_EQ(messages.Last().kind, MessageKind::Question);
            EXPECT_EQ(messages.Last().caption, "Close document");
            EXPECT_EQ(messages.Last().text,
                      "Document data were modified.\nDo you want to close the document without saving?");
            EXPECT_EQ(form->Documents().IndexOf(doc), 1);
            EXPECT_TRUE(doc->modified);
            EXPECT_EQ(g_ActiveDoc, doc);
            messages.Answer(true);
        }
        close->trigger();
        EXPECT_EQ(messages.Count(), c.asks ? 2u : 0u) << "one question per Close";
        EXPECT_EQ(form->Documents().IndexOf(doc), -1);
        EXPECT_EQ(g_ActiveDoc, other);
        form->CloseDocument(other);
    }

    // A running document: the command is not offered and does nothing.
    CDoc* doc = form->FileNew();
    form->Execute(actRun);
    ASSERT_EQ(g_RunningDoc, doc);
    form->UpdateActions();
    EXPECT_FALSE(close->isEnabled());
    messages.entries.clear();
    form->Execute(actFileClose);
    EXPECT_EQ(form->Documents().IndexOf(doc), 0);
    EXPECT_EQ(messages.Count(), 0u);
    form->Execute(actStop);
}

TEST_F(MainWindowFiles, OpenReportsMissingAndUnreadableFiles)
{
    Make();
    struct Case {
        const char* what;
        std::string text;  // empty: no file
        int docsAfter;
        std::string message;
    };
    const std::string path = File("bad.ost");
    const std::vector<Case> cases = {
        {"missing file: nothing is made", "", 0, "File not found:\n" + path},
        {"no Doc element: an empty document stays", "<Ostrane><Other /></Ostrane>", 1,
         "Error opening file:\n" + path + "\nThe file holds no Doc element"},
        {"another kind of file", "<OST_settings />", 2,
         "Error opening file:\n" + path + "\nThe file holds no Ostrane element"},
        {"malformed text: an empty document stays", "<Ostrane><Doc><Properties z0re=\"1", 3,
         "Error opening file:\n" + path + "\nUnexpected end of XML text"},
        {"a folder of that name", "/", 4, "Error opening file:\n" + path + "\nIs a directory"},
    };
    for (const Case& c : cases) {
        fs::remove(path);
        if (c.text == "/")
            fs::create_directory(path);
        else if (!c.text.empty())
            WriteAll(path, c.text);
        messages.entries.clear();
        form->OpenFile(path);
        EXPECT_EQ(form->Documents().Count(), c.docsAfter) << c.what;
        ASSERT_EQ(messages.Count(), 1u) << c.what;
        EXPECT_EQ(messages.Last().caption, "Open") << c.what;
        EXPECT_EQ(messages.Last().text, c.message) << c.what;
        if (c.docsAfter > 0) {
            CDoc* doc = form->GetDocument(c.docsAfter - 1);
            EXPECT_EQ(doc->wins->Count(), 0) << c.what;
            EXPECT_EQ(doc->title.rfind("Noname", 0), 0u) << c.what;
            EXPECT_EQ(g_ActiveDoc, doc) << c.what;
            EXPECT_EQ(g_ActiveKind, kWinNone) << c.what;
        }
    }
    EXPECT_TRUE(g_MRUList.empty());
}

// A long path in a failure box is shown whole, broken after folder
// separators: the box names the folder that failed and the file.
TEST_F(MainWindowFiles, FailureBoxesShowALongPathWholeBrokenAtFolders)
{
    Make();
    auto flat = [](std::string text) {
        text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
        return text;
    };
    const std::string name = "measurement of the third chamber.ost";
    const std::string deep = std::string(60, 'f') + "/" + std::string(40, 'g') + "/missing folder";

    // File > Open of a path that is not there.
    const std::string missing = File(std::string(150, 'f') + "/" + name);
    form->OpenFile(missing);
    ASSERT_EQ(messages.Count(), 1u);
    std::string text = messages.Last().text;
    ASSERT_EQ(text.rfind("File not found:\n", 0), 0u) << text;
    EXPECT_EQ(text.substr(16), PathForMessage(missing));
    EXPECT_EQ(flat(text.substr(16)), missing) << text;
    EXPECT_EQ(text.substr(text.size() - name.size() - 1), "\n" + name) << text;

    // File > Save As into a folder that is not there: a path of more than
    // 100 characters names the folder.
    form->FileNew()->SetModified();
    saveAnswer = File(deep + "/" + name);
    ASSERT_GT(saveAnswer.size(), 108u);
    messages.entries.clear();
    form->Execute(actFileSaveAs);
    ASSERT_EQ(messages.Count(), 1u);
    text = messages.Last().text;
    const std::string head = "Error saving file:\n";
    const std::string reason = "\nNo such file or directory";
    ASSERT_EQ(text.rfind(head, 0), 0u) << text;
    ASSERT_EQ(text.substr(text.size() - reason.size()), reason) << text;
    const std::string shown = text.substr(head.size(), text.size() - head.size() - reason.size());
    EXPECT_EQ(flat(shown), saveAnswer) << text;
    EXPECT_NE(shown.find("/missing folder/"), std::string::npos) << text;
    // Every line ends at a folder separator.
    for (std::size_t from = 0, nl; (nl = shown.find('\n', from)) != std::string::npos; from = nl + 1) {
        EXPECT_EQ(shown[nl - 1], '/') << shown;
        EXPECT_LE(nl - from, kPathLineMax);
    }
}

TEST_F(MainWindowFiles, AFailedSaveIsReportedAndChangesNothing)
{
    Make();
    form->FileNew();
    CDoc* doc = form->FileNew();
    doc->SetModified();
    saveAnswer = File("no/such/folder/x.ost");
    form->Execute(actFileSaveAs);
    EXPECT_EQ(saveTitle, "Save Noname2 As");
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last().caption, "Save");
    EXPECT_EQ(messages.Last().text, "Error saving file:\n" + saveAnswer + "\nNo such file or directory");
    EXPECT_EQ(doc->title, "Noname2");
    EXPECT_TRUE(doc->fileName.empty());
    EXPECT_TRUE(doc->modified);
    EXPECT_TRUE(g_MRUList.empty());

    // A cancelled dialog does nothing at all.
    messages.entries.clear();
    saveAnswer.clear();
    form->Execute(actFileSaveAs);
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_TRUE(doc->modified);
}

// File > Save over a file its user may not write (made read-only since it
// was opened): the file is not replaced, even by root, and the box says why.
// A file that may be written keeps its owner, group and mode.
TEST_F(MainWindowFiles, AReadOnlyDocumentIsNotReplacedAndOwnerAndModeAreKept)
{
    Make();
    CDoc* doc = form->FileNew();
    saveAnswer = File("report.ost");
    form->Execute(actFileSaveAs);
    ASSERT_EQ(messages.Count(), 0u);
    const std::string saved = ReadAll(saveAnswer);
    ASSERT_EQ(::chmod(saveAnswer.c_str(), 0444), 0);

    doc->tool = "changed";
    doc->SetModified();
    form->Execute(actFileSave);
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last().caption, "Save");
    EXPECT_EQ(messages.Last().text, "Error saving file:\n" + saveAnswer + "\nPermission denied");
    EXPECT_EQ(ReadAll(saveAnswer), saved);
    EXPECT_TRUE(doc->modified);

    ASSERT_EQ(::chmod(saveAnswer.c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(saveAnswer.c_str(), kOtherUserId, kOtherUserId), 0);
    }
    form->Execute(actFileSave);
    EXPECT_EQ(messages.Count(), 1u);
    EXPECT_FALSE(doc->modified);
    struct stat st;
    ASSERT_EQ(::stat(saveAnswer.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, kOtherUserId);
        EXPECT_EQ(st.st_gid, kOtherUserId);
    }
}

TEST_F(MainWindowFiles, AutoSavePresetsTheAutomaticNameInTheDocumentsFolder)
{
    Make();
    CDoc* doc = form->FileNew();
    saveAnswer = File("first.ost");
    form->Execute(actFileSaveAs);
    ASSERT_EQ(doc->fileName, saveAnswer);

    g_AutoSavePath = File("auto");
    g_RunCounter = 4;
    saveAnswer.clear();  // cancelled
    form->Execute(actFileAutoSave);
    EXPECT_EQ(saveFolder, dir.path().toStdString());
    EXPECT_EQ(saveName.rfind(g_AutoSavePath + "/", 0), 0u) << saveName;
    EXPECT_NE(saveName.find("Run4"), std::string::npos) << saveName;
    // Making the name advanced the run counter, although nothing was saved.
    EXPECT_EQ(g_RunCounter, 5);
    EXPECT_EQ(doc->fileName, File("first.ost"));
}

TEST_F(MainWindowFiles, RecentFilesMenuShowsAtMostTenEntries)
{
    Make();
    EXPECT_FALSE(form->MRUItem(0)->isVisible());
    for (int k = 1; k <= 12; ++k)
        form->AddToMRU("/data/file" + std::to_string(k) + ".ost");
    form->AddToMRU("/data/backup.ost~");
    ASSERT_EQ(g_MRUList.size(), 10u);
    EXPECT_EQ(g_MRUList.front(), "/data/file12.ost");
    EXPECT_EQ(g_MRUList.back(), "/data/file3.ost");
    for (int k = 0; k < 10; ++k) {
        EXPECT_TRUE(form->MRUItem(k)->isVisible()) << k;
        EXPECT_EQ(form->MRUItem(k)->text().toStdString(), g_MRUList[static_cast<std::size_t>(k)]);
    }
    EXPECT_EQ(form->MRUItem(10), nullptr);

    // A list read from a settings file may hold more; the menu trims it.
    g_MRUList.assign(14, "/x.ost");
    form->UpdateMRUMenu();
    EXPECT_EQ(g_MRUList.size(), 10u);

    // Clicking an entry opens it (here: reports it missing).
    g_MRUList = {File("gone.ost")};
    form->UpdateMRUMenu();
    form->MRUItem(0)->trigger();
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last().text, "File not found:\n" + File("gone.ost"));
}

// ---- navigation bar ---------------------------------------------------------------

// A file opened while another window of the program is the active one (the
// file dialog has just closed): when the main window comes back, the last
// window read is still the active one; no other window takes over (which
// would repaint it and take the next command).
TEST_F(MainWindowFiles, TheLastWindowReadStaysActiveWhenTheMainWindowComesBack)
{
    Make();
    const std::string path = File("three.ost");
    {
        CDoc* doc = form->FileNew();
        doc->OpenWindow(kWinSmith, true);
        doc->OpenWindow(kWinTable, true);
        ASSERT_TRUE(doc->SaveToFile(path));
        form->CloseDocument(doc);
    }
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.isActiveWindow(); }));
    ASSERT_FALSE(form->isActiveWindow());

    form->OpenFile(path);
    CDoc* opened = g_ActiveDoc;
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(opened->wins->Count(), 3);
    EXPECT_EQ(g_ActiveWin, opened->wins->Get(2));

    other.close();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return form->isActiveWindow(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(g_ActiveDoc, opened);
    EXPECT_EQ(g_ActiveWin, opened->wins->Get(2));
    EXPECT_EQ(g_ActiveKind, kWinTable);
}

class MainWindowNavigation : public MainWindowFixture {
protected:
    TPoint Centre(const TRect& r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    const SNavDocLayout& Layout(int doc)
    {
        form->PaintNavigationBar();
        return form->NavigationBar()->Model().layout.at(static_cast<std::size_t>(doc));
    }
    void Click(const TRect& r)
    {
        const TPoint p = Centre(r);
        form->NavigationBar()->ClickAt(p.x, p.y);
    }
};

TEST_F(MainWindowNavigation, ATabActivatesItsDocumentsFirstWindow)
{
    Make();
    CDoc* first = form->FileNew();
    form->Execute(actAddSmith);  // first now shows its Smith chart
    CDoc* second = form->FileNew();
    ASSERT_EQ(g_ActiveDoc, second);

    Click(Layout(0).Tab);
    EXPECT_EQ(g_ActiveDoc, first);
    EXPECT_EQ(g_ActiveWin, first->wins->Get(0));  // not the one last used
    EXPECT_EQ(g_ActiveKind, kWinRun);

    // The window icons bring their window forward.
    Click(Layout(0).Win[1]);
    EXPECT_EQ(g_ActiveWin, first->wins->Get(1));
    EXPECT_EQ(g_ActiveKind, kWinSmith);

    // The active document's tab changes nothing.
    Click(Layout(0).Tab);
    EXPECT_EQ(g_ActiveWin, first->wins->Get(1));
}

TEST_F(MainWindowNavigation, TheCloseBoxAsksForUnsavedChangesAndLeavesARunningDocument)
{
    Make();
    CDoc* plain = form->FileNew();
    CDoc* changed = form->FileNew();
    changed->SetModified();

    Click(Layout(1).Close);  // answered No
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last().caption, "Close document");
    EXPECT_EQ(form->Documents().Count(), 2);
    EXPECT_TRUE(changed->modified);

    messages.Answer(true);
    Click(Layout(1).Close);
    EXPECT_EQ(form->Documents().Count(), 1);
    EXPECT_EQ(g_ActiveDoc, plain);

    plain->running = true;
    Click(Layout(0).Close);
    EXPECT_EQ(form->Documents().Count(), 1);
    plain->running = false;
    Click(Layout(0).Close);  // nothing unsaved: no question
    EXPECT_EQ(form->Documents().Count(), 0);
    EXPECT_EQ(messages.Count(), 2u);
}

} // namespace
