// Start-up with missing and bad configuration files, the placement the
// preferences file gives the main window, and closing: every document is
// asked before anything closes, a run keeps the program open, and a close
// saves the three configuration files - those start-up has read, when it
// comes while start-up waits.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QWindow>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "MainWindowTestFixture.h"
#include "app/NavBar.h"
#include "app/PrefsFile.h"
#include "app/SmallDialogs.h"
#include "app/WindowFactory.h"
#include "data/Freqs.h"
#include "document/ConfigPaths.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/Preferences.h"
#include "document/RunControl.h"
#include "document/Settings.h"
#include "document/SettingsFile.h"
#include "document/Wins.h"
#include "foundation/Messages.h"
#include "foundation/XmlNode.h"
#include "instrument/PvqConfig.h"
#include "tests/instrument/BindingSim.h"
#include "platform/GlobalReset.h"
#include "platform/ModalDriver.h"
#include "platform/qt/QtSeams.h"

namespace {

namespace fs = std::filesystem;

class MainWindowStartup : public MainWindowFixture {};

TEST_F(MainWindowStartup, FirstStartWithoutFilesUsesDefaultsAndClosingWritesTheThreeFiles)
{
    TMainForm& main = Make();
    EXPECT_TRUE(main.StartedUp());
    EXPECT_EQ(messages.Count(), 0u);
    EXPECT_EQ(main.windowTitle(), "Ostrane");
    EXPECT_EQ(g_SettingsFileName, g_DefaultSettingsFileName);
    EXPECT_EQ(g_Freqs.Count(), 1);  // the default fundamental
    EXPECT_EQ(g_UpdateRate, 100);
    EXPECT_EQ(g_StartDoc, 0);       // reset value, not the start value
    EXPECT_EQ(main.GetDocument(0), nullptr);
    for (const std::string* name : {&g_PrefsFileName, &g_SettingsListFileName, &g_DefaultSettingsFileName}) {
        EXPECT_EQ(fs::path(*name).parent_path(), fs::path(dir.path().toStdString()));
        EXPECT_FALSE(fs::exists(*name));
    }
    EXPECT_EQ(fs::path(g_PrefsFileName).extension(), ".osp");
    EXPECT_EQ(fs::path(g_SettingsListFileName).extension(), ".osl");
    EXPECT_EQ(fs::path(g_DefaultSettingsFileName).extension(), ".oss");

    ASSERT_TRUE(main.close());
    for (const std::string* name : {&g_PrefsFileName, &g_SettingsListFileName, &g_DefaultSettingsFileName})
        EXPECT_TRUE(fs::exists(*name)) << *name;
}

TEST_F(MainWindowStartup, AWindowClosedBeforeItsStartUpWritesNothing)
{
    // The file names are set when the window is made; the files are read by
    // the start-up that runs once the first showing is on the screen.
    TMainForm& main = Make(false);
    const std::vector<std::string> names = {g_PrefsFileName, g_SettingsListFileName, g_DefaultSettingsFileName};
    for (const std::string& name : names)
        WriteAll(name, "the user's own " + name);
    main.show();
    ASSERT_TRUE(main.close());
    QApplication::processEvents();
    EXPECT_FALSE(main.StartedUp());
    EXPECT_EQ(messages.Count(), 0u);
    for (const std::string& name : names)
        EXPECT_EQ(ReadAll(name), "the user's own " + name);
}

TEST_F(MainWindowStartup, AWindowClosedWhileStartUpWaitsWritesNoFileItHasNotRead)
{
    // What the desktop does to every window when the session ends: the main
    // window is closed while start-up waits in a dialog or a box, and then
    // the dialog or box itself. The files start-up has read (or found bad,
    // which it has told) are saved as at any exit; the others are the
    // user's and stay as they are, byte for byte.
    const fs::path base = fs::path(dir.path().toStdString()) / fs::path(ExecutablePath()).stem();
    const std::string prefs = base.string() + ".osp";
    const std::string list = base.string() + ".osl";
    const std::string settings = base.string() + ".oss";
    const std::string bad = "<OST_preferences><Preferences";
    struct Case {
        const char* what;
        bool choice;                     // the settings list asks for the choice of a file
        std::string driver;              // "" for the real driver
        std::string badFile;             // a file that fails to load, "" for none
        std::string waitsIn;             // the title of what start-up waits in
        std::vector<std::string> saved;  // the files the close saves
    };
    const std::vector<Case> cases = {
        {"the choice of a settings file", true, "", "", "Select Settings", {prefs, list}},
        {"the driver library's warning", false, "/nonexistent/libnothing.so", "", kPVQCaption, {}},
        {"the preferences file's warning", false, "", prefs, "Preferences", {prefs}},
        {"the settings list's warning", false, "", list, "Settings", {prefs, list}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& f : {prefs, list, settings, prefs + ".bak", list + ".bak"})
            fs::remove(f);
        // A run before this one kept the user's settings and recent files.
        RestoreAllGlobals();
        Make();
        g_UpdateRate = 250;
        g_MRUList = {"/data/run1.ost"};
        g_SettingsList = {"Lab", "/lab/lab.oss"};
        g_ShowSettingsAtStartup = c.choice;
        ASSERT_TRUE(form->close());
        form.reset();
        RestoreAllGlobals();  // a new process
        if (!c.badFile.empty())
            WriteAll(c.badFile, bad);
        std::map<std::string, std::string> before;
        for (const std::string& f : {prefs, list, settings})
            before[f] = ReadAll(f);
        SetPVQDriverPath(c.driver);

        // The real boxes: the close comes through their event loop.
        QtMessages boxes;
        SetMessages(&boxes);
        std::string waiting;
        WhenModalShows([&](QWidget* modal) {
            waiting = modal->windowTitle().toStdString();
            const QPointer<QWidget> still(modal);
            EXPECT_TRUE(form->close());
            if (still && still->isVisible())
                still->close();
        });
        Make();
        SetMessages(&messages);
        EXPECT_EQ(waiting, c.waitsIn);
        EXPECT_FALSE(form->isVisible());
        // Start-up stops where the close found it: the settings file is not
        // read after the exit.
        EXPECT_EQ(g_UpdateRate, 100);
        form.reset();

        for (const std::string& f : {prefs, list, settings}) {
            const bool saved = std::find(c.saved.begin(), c.saved.end(), f) != c.saved.end();
            if (!saved) {
                EXPECT_EQ(ReadAll(f), before[f]) << f;
            } else if (f == c.badFile) {
                EXPECT_EQ(ReadAll(f + ".bak"), bad) << f;
            }
            EXPECT_EQ(fs::exists(f + ".bak"), f == c.badFile) << f;
        }

        // The next start reads the user's settings and recent files.
        RestoreAllGlobals();
        SetPVQDriverPath("");
        if (c.choice)
            WhenModalShows([](QWidget*) { SelectSettingsFormInstance()->CancelBtn->click(); });
        messages.entries.clear();
        Make();
        EXPECT_TRUE(form->StartedUp());
        EXPECT_EQ(messages.Count(), 0u);
        EXPECT_EQ(g_UpdateRate, 250);
        EXPECT_EQ(g_MRUList, std::vector<std::string>{"/data/run1.ost"});
        form.reset();
    }
}

TEST_F(MainWindowStartup, ABadFileIsReportedByNameAndStartUpGoesOn)
{
    // Paths as the main window computes them (the folder is this test's).
    const fs::path base = fs::path(dir.path().toStdString()) / fs::path(ExecutablePath()).stem();
    const std::string prefs = base.string() + ".osp";
    const std::string list = base.string() + ".osl";
    const std::string settings = base.string() + ".oss";
    struct Case {
        const char* what;
        std::string file;  // what to write, and the file the warning names ("" for the driver)
        std::string text;
        std::string caption;
    };
    const std::vector<Case> cases = {
        {"malformed preferences", prefs, "<OST_preferences><Preferences", "Preferences"},
        {"foreign preferences", prefs, "<Ostrane><Doc /></Ostrane>", "Preferences"},
        {"malformed settings list", list, "<OST_settings_list><File", "Settings"},
        {"malformed settings", settings, "<OST_settings><Run update_rate=", "Settings"},
        {"settings with text in an integer", settings,
         "<OST_settings><Run update_rate=\"fast\" /></OST_settings>", "Settings"},
        {"driver library missing", "", "", kPVQCaption},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& f : {prefs, list})
            fs::remove(f);
        // A good settings file shows that start-up read it after the bad one.
        SetDefaultStdConfig();
        g_UpdateRate = 250;
        ASSERT_TRUE(LoadSaveSettings(true, settings));
        if (c.file.empty())
            SetPVQDriverPath("/nonexistent/libnothing.so");
        else
            WriteAll(c.file, c.text);
        messages.entries.clear();
        g_UpdateRate = 1;
        g_Freqs.Clear();

        Make();
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Last().kind, MessageKind::Warning);
        EXPECT_EQ(messages.Last().caption, c.caption);
        if (c.file.empty())
            EXPECT_EQ(messages.Last().text,
                      "DLL not found\n/nonexistent/libnothing.so\ncannot open shared object file: No such file or directory");
        else
            EXPECT_NE(messages.Last().text.find(c.file), std::string::npos) << messages.Last().text;
        // The later steps ran.
        EXPECT_EQ(g_Freqs.Count(), 1);
        EXPECT_EQ(g_UpdateRate, c.file == settings ? 100 : 250);
        EXPECT_TRUE(form->StartedUp());
        form.reset();
        SetPVQDriverPath("");
    }

    // Two at once are told in the order of the steps: the driver library,
    // then the preferences (read before the window came on the screen).
    SetPVQDriverPath("/nonexistent/libnothing.so");
    WriteAll(prefs, "<OST_preferences><Preferences");
    messages.entries.clear();
    Make();
    ASSERT_EQ(messages.Count(), 2u);
    EXPECT_EQ(messages.entries[0].caption, kPVQCaption);
    EXPECT_EQ(messages.entries[1].caption, "Preferences");
    EXPECT_NE(messages.entries[1].text.find(prefs), std::string::npos) << messages.entries[1].text;
}

// A driver library that cannot be bound: the start-up warning names what
// failed, the file tried and why; start-up goes on without the library.
TEST_F(MainWindowStartup, TheDriverWarningNamesTheLibraryAndWhyItCouldNotBeBound)
{
    const std::string notALibrary = File("libostpvq2.so");
    WriteAll(notALibrary, std::string(4096, 'x'));
    const std::string missingEntry = SimLib::DriverDir() + "/" + kPvqDriverMissingEntryFileName;
    struct Case {
        const char* what;
        std::string path;
        std::string text;
    };
    const Case cases[] = {
        {"not a library", notALibrary, "DLL not found\n" + PathForMessage(notALibrary) + "\ninvalid ELF header"},
        {"an entry point missing", missingEntry,
         "DLL function not found\n" + PathForMessage(missingEntry) + "\nMissing entry point: pvq2dll_getStdSingleDataset"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetPVQDriverPath(c.path);
        messages.entries.clear();
        Make();
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Last().kind, MessageKind::Warning);
        EXPECT_EQ(messages.Last().caption, "PVQ");
        EXPECT_EQ(messages.Last().text, c.text);
        EXPECT_FALSE(PVQDriverLoaded());
        EXPECT_TRUE(form->StartedUp());
        form.reset();
        SetPVQDriverPath("");
    }
}

TEST_F(MainWindowStartup, APreferencesFilePlacesTheWindowOnTheDesktopAndHidesTheNavigationBar)
{
    const TRect desktop = PrimaryAvailableArea();
    {
        Make(false);
        CXMLNode root("OST_preferences");
        CXMLNode* main = root.AddChild("Windows")->AddChild("Main");
        main->SetAttr("State", 0);
        main->SetAttr("Top", desktop.bottom + 4000);
        main->SetAttr("Left", -7000);
        main->SetAttr("Width", 500);
        main->SetAttr("Height", 300);
        main->SetAttr("Navigation", false);
        ASSERT_TRUE(root.SaveToFile(g_PrefsFileName));
        form.reset();
    }
    TMainForm& main = Make(false);
    main.StartUp();
    EXPECT_EQ(messages.Count(), 0u);
    const SWindowPlacement p = PlacementOf(&main);
    EXPECT_EQ(p.state, 0);
    // Moved inside the screen's available area, whole.
    EXPECT_EQ(p.top, desktop.bottom - 300);
    EXPECT_EQ(p.left, desktop.left);
    EXPECT_EQ(p.width, 500);
    EXPECT_TRUE(main.NavigationPanel()->isHidden());

    // Closing writes the placement and the hidden bar back.
    ASSERT_TRUE(main.CloseQuery());
    main.FormClose();
    CXMLNode read("OST_preferences");
    ASSERT_TRUE(read.LoadFromFile(g_PrefsFileName));
    CXMLNode* stored = read.FindChild("Windows")->FindChild("Main");
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->GetAttr("Top", 0), desktop.bottom - 300);
    EXPECT_EQ(stored->GetAttr("Navigation", true), false);
    EXPECT_NE(read.FindChild("Windows")->FindChild("Monitor"), nullptr);
    EXPECT_NE(read.FindChild("Windows")->FindChild("Control"), nullptr);
    EXPECT_NE(read.FindChild("Version"), nullptr);
}

TEST_F(MainWindowStartup, TheWindowComesOnTheScreenAtItsStoredPlacement)
{
    // The first showing puts the window where the preferences file keeps
    // it: it does not appear at its design size and then jump there once
    // the rest of start-up has come round.
    const TRect desktop = PrimaryAvailableArea();
    const QRect stored(desktop.left + 30, desktop.top + 40, 520, 330);
    struct Case {
        const char* what;
        int state;
    };
    for (const Case& c : {Case{"normal", 0}, Case{"maximised", 2}}) {
        SCOPED_TRACE(c.what);
        CXMLNode root("OST_preferences");
        CXMLNode* placement = root.AddChild("Windows")->AddChild("Main");
        placement->SetAttr("State", c.state);
        placement->SetAttr("Top", stored.top());
        placement->SetAttr("Left", stored.left());
        placement->SetAttr("Width", stored.width());
        placement->SetAttr("Height", stored.height());
        TMainForm& main = Make(false);
        ASSERT_TRUE(root.SaveToFile(g_PrefsFileName));
        main.show();
        ASSERT_FALSE(main.StartedUp());
        ASSERT_TRUE(main.windowHandle() && main.windowHandle()->isVisible());
        if (c.state == 2) {
            EXPECT_TRUE(main.windowHandle()->windowStates() & Qt::WindowMaximized);
        } else {
            EXPECT_EQ(main.geometry(), stored);
            EXPECT_EQ(main.windowHandle()->geometry(), stored);
        }
        QApplication::processEvents();
        EXPECT_TRUE(main.StartedUp());
        EXPECT_EQ(messages.Count(), 0u);
        EXPECT_EQ(PlacementOf(&main).state, c.state);
        if (c.state != 2) {
            EXPECT_EQ(main.geometry(), stored);
        }
        form.reset();
    }
}

// ---- closing ----------------------------------------------------------------------

class MainWindowClosing : public MainWindowFixture {
protected:
    // Three documents: A with two windows and unsaved changes, B with one
    // window and unsaved changes, C with one window and none.
    void ThreeDocuments()
    {
        Make();
        a = form->FileNew();
        form->Execute(actAddSmith);
        b = form->FileNew();
        b->modified = true;
        c = form->FileNew();
        ASSERT_TRUE(a->modified);
        ASSERT_EQ(a->wins->Count(), 2);
        ASSERT_FALSE(c->modified);
    }
    int Questions() const
    {
        int n = 0;
        for (const auto& e : messages.entries)
            n += e.kind == MessageKind::Question;
        return n;
    }

    CDoc* a = nullptr;
    CDoc* b = nullptr;
    CDoc* c = nullptr;
};

TEST_F(MainWindowClosing, EveryDocumentIsAskedBeforeAnythingClosesAndARefusalKeepsAll)
{
    ThreeDocuments();
    messages.Answer(true);   // A: close without saving
    messages.Answer(false);  // B: no
    EXPECT_FALSE(form->close());
    EXPECT_EQ(Questions(), 2);
    EXPECT_EQ(messages.Last().caption, "Close document");
    EXPECT_EQ(messages.Last().text,
              "Document data were modified.\nDo you want to close the document without saving?");
    // Nothing closed, nothing written.
    EXPECT_EQ(form->Documents().Count(), 3);
    EXPECT_EQ(a->wins->Count(), 2);
    EXPECT_EQ(form->MdiArea()->subWindowList().size(), 4);
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(fs::exists(g_PrefsFileName));

    messages.entries.clear();
    messages.Answer(true);
    messages.Answer(true);
    EXPECT_TRUE(form->close());
    EXPECT_EQ(Questions(), 2);  // C has nothing unsaved
    EXPECT_TRUE(fs::exists(g_PrefsFileName));
    EXPECT_TRUE(fs::exists(g_SettingsFileName));
}

TEST_F(MainWindowClosing, ARunKeepsTheProgramOpenWithAWarning)
{
    ThreeDocuments();
    g_DemoMode = true;
    SetAcquisitionPacing(EAcquisitionPacing::Manual);
    form->Execute(actRun);
    ASSERT_EQ(g_RunningDoc, c);
    messages.entries.clear();
    EXPECT_FALSE(form->close());
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last().kind, MessageKind::Warning);
    EXPECT_EQ(messages.Last().text, "The document cannot be closed while PVQ is running");
    EXPECT_FALSE(fs::exists(g_PrefsFileName));
    // Exit is not offered meanwhile.
    form->UpdateActions();
    EXPECT_FALSE(form->Action(actFileExit)->isEnabled());
    form->Execute(actStop);
    EXPECT_EQ(g_RunningDoc, nullptr);
    form->UpdateActions();
    EXPECT_TRUE(form->Action(actFileExit)->isEnabled());
}

TEST_F(MainWindowClosing, TheLastWindowOfARunningDocumentRefusesToClose)
{
    Make();
    CDoc* doc = form->FileNew();
    g_DemoMode = true;
    SetAcquisitionPacing(EAcquisitionPacing::Manual);
    form->Execute(actRun);
    ASSERT_EQ(g_RunningDoc, doc);
    QMdiSubWindow* sub = form->MdiArea()->subWindowList().front();
    EXPECT_FALSE(sub->close());
    EXPECT_EQ(messages.Last().text, "The document cannot be closed while PVQ is running");
    EXPECT_EQ(doc->wins->Count(), 1);
    form->Execute(actStop);
}

TEST_F(MainWindowClosing, ClosingWindowsMovesTheActiveWindowAndTheLastOneClosesTheDocument)
{
    Make();
    CDoc* doc = form->FileNew();
    form->Execute(actAddRun);
    form->Execute(actAddRun);
    ASSERT_EQ(doc->wins->Count(), 3);
    CWin* third = doc->wins->Get(2);
    QMdiSubWindow* secondSub = form->Factory()->SubWindowOf(doc->wins->Get(1)->form);
    ASSERT_NE(secondSub, nullptr);
    EXPECT_TRUE(secondSub->close());  // one of several: no question
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(doc->wins->Count(), 2);
    EXPECT_EQ(doc->wins->Get(1), third);
    EXPECT_EQ(g_ActiveWin, third);
    EXPECT_EQ(g_ActiveKind, kWinRun);
    EXPECT_EQ(form->Factory()->SubWindowOf(third->form)->windowTitle(), "Noname1 - Run2");

    // The document was modified by the added windows: its last window asks.
    form->Factory()->SubWindowOf(doc->wins->Get(0)->form)->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(doc->wins->Count(), 1);
    messages.entries.clear();
    EXPECT_FALSE(form->Factory()->SubWindowOf(third->form)->close());  // answered No
    EXPECT_EQ(messages.Last().kind, MessageKind::Question);
    messages.Answer(true);
    EXPECT_TRUE(form->Factory()->SubWindowOf(third->form)->close());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(form->Documents().Count(), 0);
    EXPECT_EQ(g_ActiveDoc, nullptr);
    EXPECT_EQ(g_ActiveKind, kWinNone);
    EXPECT_TRUE(form->MdiArea()->subWindowList().isEmpty());
}

} // namespace
