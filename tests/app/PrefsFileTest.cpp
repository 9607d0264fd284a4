// The preferences file: its elements, the window placement with its pull
// back onto the desktop, and how missing, foreign and malformed files read.
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/PrefsFile.h"
#include "document/Preferences.h"
#include "foundation/XmlNode.h"

namespace {

// Reads in binary mode so the bytes come back exactly as written, line ends included; the whole
// buffer is streamed in one step.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Writes in binary mode. A std::string is written for its full size(), so the case with an
// embedded NUL byte reaches the file whole.
void WriteAll(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The area the placement cases pull windows back into: a stored right edge past 1920 or a bottom
// past 1080 is moved back inside it.
const TRect kDesktop{0, 0, 1920, 1080};

// ---- placement ----------------------------------------------------------------

TEST(WindowPlacement, ReadingMovesTheWindowWithItsFrameInsideTheArea)
{
    // top, left, width and height are the stored attributes. wantTop and wantLeft are the position
    // expected after reading. The size should come back unchanged.
    struct Case {
        const char* what;
        TRect area;
        QMargins frame;
        int top, left, width, height;
        int wantTop, wantLeft;
    };
    const QMargins none;
    // QMargins takes left, top, right, bottom, so this frame is a 30-pixel title bar with 4-pixel
    // borders on the other sides.
    const QMargins titleBar(4, 30, 4, 4);
    const std::vector<Case> cases = {
        {"on the desktop: unchanged", kDesktop, none, 100, 200, 800, 600, 100, 200},
        {"left beyond the right edge", kDesktop, none, 100, 5000, 800, 600, 100, 1120},
        {"top far above the top edge", kDesktop, none, -900, 10, 800, 600, 0, 10},
        {"top below the bottom edge", kDesktop, none, 2000, 10, 800, 600, 480, 10},
        {"left of the left edge", kDesktop, none, 10, -900, 800, 600, 10, 0},
        {"exactly at the bottom edge", kDesktop, none, 480, 10, 800, 600, 480, 10},
        {"a desktop left of the primary screen", {-1280, 0, 1920, 1080}, none, 10, -5000, 800, 600, 10, -1280},
        {"extreme values do not overflow", kDesktop, none, INT32_MAX, INT32_MIN, 800, 600, 480, 0},
        {"the title bar stays on the screen", kDesktop, titleBar, 10, 0, 800, 600, 30, 4},
        {"and so does the lower border", kDesktop, titleBar, 1000, 100, 800, 600, 1080 - 4 - 600, 100},
    };
    for (const Case& c : cases) {
        CXMLNode main("Main");
        // A node that is not storing puts XchgPlacement into reading mode: it fills p from the
        // attributes set below instead of writing p out.
        main.storing = false;
        main.SetAttr("State", 0);
        main.SetAttr("Top", c.top);
        main.SetAttr("Left", c.left);
        main.SetAttr("Width", c.width);
        main.SetAttr("Height", c.height);
        SWindowPlacement p;
        ASSERT_TRUE(XchgPlacement(&main, &p, c.area, c.frame)) << c.what;
        EXPECT_EQ(p.top, c.wantTop) << c.what;
        EXPECT_EQ(p.left, c.wantLeft) << c.what;
        // Only the position is pulled back. An 800-wide window fits the area, so its width passes
        // through untouched.
        EXPECT_EQ(p.width, c.width) << c.what;
    }
}

TEST(WindowPlacement, StoredSizesAndStatesAreUsedWithinTheirSoundRange)
{
    // UsableExtent clamps the value to the minimum and maximum given. -50 rises to 100 and 100000
    // falls to 1920. When the maximum 0 is below the minimum, the minimum wins.
    EXPECT_EQ(UsableExtent(800, 100, 1920), 800);
    EXPECT_EQ(UsableExtent(-50, 100, 1920), 100);
    EXPECT_EQ(UsableExtent(100000, 100, 1920), 1920);
    EXPECT_EQ(UsableExtent(500, 100, 0), 100);
    for (int s : {0, 1, 2})
        EXPECT_EQ(UsableWindowState(s), s);
    for (int s : {-1, 3, 77})
        EXPECT_EQ(UsableWindowState(s), 0);
}

TEST(WindowPlacement, MaximisedStoresNoPositionAndReadingKeepsTheNormalBounds)
{
    // Fields run state, top, left, width, height. State 2 is the maximised case here.
    SWindowPlacement p{2, 10, 20, 800, 600};
    CXMLNode main("Main");
    // A fresh node stores. For state 2 only the State attribute is written, so the position and
    // size are not checked below.
    ASSERT_TRUE(XchgPlacement(&main, &p, kDesktop));
    ASSERT_EQ(main.AttrCount(), 1);
    EXPECT_EQ(main.AttrName(0), "State");
    EXPECT_EQ(main.AttrValue(0), "2");

    CXMLNode read("Main");
    read.storing = false;
    read.SetAttr("State", 2);
    read.SetAttr("Left", 5000);  // ignored for a maximised window
    // The earlier normal bounds in q must survive reading a maximised window; only its state is
    // replaced.
    SWindowPlacement q{0, 30, 40, 640, 480};
    ASSERT_TRUE(XchgPlacement(&read, &q, kDesktop));
    EXPECT_EQ(q, (SWindowPlacement{2, 30, 40, 640, 480}));
    // A null node exchanges nothing and reports failure.
    EXPECT_FALSE(XchgPlacement(nullptr, &q, kDesktop));
}

TEST(WindowPlacement, NormalPlacementRoundTripsAndIsPulledBackOnReading)
{
    SWindowPlacement p{0, 50, 60, 700, 500};
    CXMLNode main("Main");
    XchgPlacement(&main, &p, kDesktop);
    std::vector<std::string> names;
    for (int k = 0; k < main.AttrCount(); ++k)
        names.push_back(main.AttrName(k));
    EXPECT_EQ(names, (std::vector<std::string>{"State", "Top", "Left", "Width", "Height"}));

    // The same node switched to reading gives a round trip, which must reproduce p exactly.
    main.storing = false;
    SWindowPlacement q;
    XchgPlacement(&main, &q, kDesktop);
    EXPECT_EQ(q, p);

    CXMLNode far("Main");
    far.storing = false;
    far.SetAttr("State", 0);
    far.SetAttr("Top", -900);
    far.SetAttr("Left", 5000);
    far.SetAttr("Width", 800);
    far.SetAttr("Height", 600);
    SWindowPlacement r;
    XchgPlacement(&far, &r, kDesktop);
    // Top -900 rises to 0. Left 5000 drops to 1920 - 800 = 1120.
    EXPECT_EQ(r, (SWindowPlacement{0, 0, 1120, 800, 600}));

    // The area is chosen for the rectangle read.
    SWindowBounds asked;
    CXMLNode right("Main");
    right.storing = false;
    right.SetAttr("State", 0);
    right.SetAttr("Top", -900);
    right.SetAttr("Left", 2500);
    right.SetAttr("Width", 800);
    right.SetAttr("Height", 600);
    SWindowPlacement s2;
    // The callback receives the stored bounds before any pull back, in the order left, top, width,
    // height. The area it returns is the one used. Left 2500 already lies in it, so only top -900
    // moves, to 0.
    XchgPlacement(&right, &s2, [&](const SWindowBounds& stored) {
        asked = stored;
        return TRect{1920, 0, 3840, 1200};
    });
    EXPECT_EQ(asked, (SWindowBounds{2500, -900, 800, 600}));
    EXPECT_EQ(s2, (SWindowPlacement{0, 0, 2500, 800, 600}));
}

// ---- the file ------------------------------------------------------------------

class PrefsFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath("test.osp").toStdString();
        // Each registered exchange logs its window and direction. The log proves which windows
        // were written or read, and in what order.
        SetPrefsWindowXchg(EPrefsWindow::Main, [this](CXMLNode* node) {
            calls.push_back(std::string("Main:") + (node->storing ? "w" : "r"));
            if (node->storing)
                node->SetAttr("State", mainState);
            else
                mainState = node->GetAttr("State", mainState);
            return true;
        });
        SetPrefsWindowXchg(EPrefsWindow::Monitor, [this](CXMLNode* node) {
            calls.push_back(std::string("Monitor:") + (node->storing ? "w" : "r"));
            return true;
        });
        // Resets the global preferences so every test starts from the same values.
        SetDefaultPreferences();
    }

    // The temporary folder and the test file inside it are removed when the fixture is destroyed.
    QTemporaryDir dir;
    std::string path;
    std::vector<std::string> calls;
    int mainState = 0;
};

TEST_F(PrefsFileTest, SavingWritesVersionWindowsAndPreferencesInOrder)
{
    ASSERT_TRUE(LoadSavePreferences(true, path));
    CXMLNode root("OST_preferences");
    ASSERT_TRUE(root.LoadFromFile(path));
    ASSERT_EQ(root.ChildCount(), 3);
    EXPECT_EQ(root.GetChild(0)->name, "Version");
    EXPECT_EQ(root.GetChild(1)->name, "Windows");
    EXPECT_EQ(root.GetChild(2)->name, "Preferences");
    // The exact Version element is checked as text; on failure, the whole file is printed.
    EXPECT_NE(ReadAll(path).find("<Version Copyright=\" \" Date=\"01/04/2024\" Ver=\"1\" Rev=\"1\" />"),
              std::string::npos)
        << ReadAll(path);
    // Only the windows that registered an exchange are written.
    CXMLNode* windows = root.GetChild(1);
    // Only Main and Monitor registered in SetUp, hence two children.
    ASSERT_EQ(windows->ChildCount(), 2);
    EXPECT_EQ(windows->GetChild(0)->name, "Main");
    EXPECT_EQ(windows->GetChild(1)->name, "Monitor");
    EXPECT_EQ(calls, (std::vector<std::string>{"Main:w", "Monitor:w"}));
}

TEST_F(PrefsFileTest, PreferencesAndPlacementRoundTrip)
{
    // Non-default values, reset before the read, so the later checks can only pass if they came
    // from the file.
    g_VertSize = 77;
    g_ColorScheme = 2;
    mainState = 1;
    ASSERT_TRUE(LoadSavePreferences(true, path));
    SetDefaultPreferences();
    mainState = 0;
    calls.clear();
    // Starting with a non-empty error proves a successful read clears it.
    std::string error = "stale";
    ASSERT_TRUE(LoadSavePreferences(false, path, &error));
    EXPECT_TRUE(error.empty());
    EXPECT_EQ(g_VertSize, 77);
    EXPECT_EQ(g_ColorScheme, 2);
    EXPECT_EQ(mainState, 1);
    EXPECT_EQ(calls, (std::vector<std::string>{"Main:r", "Monitor:r"}));
}

TEST_F(PrefsFileTest, MissingElementsChangeNothingOfTheirs)
{
    g_VertSize = 55;
    // Only a Version element: the read succeeds, yet calls no window exchange and touches no
    // preference.
    WriteAll(path, "<?xml version=\"1.0\"?>\n<OST_preferences>\n  <Version Ver=\"1\" />\n</OST_preferences>\n");
    ASSERT_TRUE(LoadSavePreferences(false, path));
    EXPECT_TRUE(calls.empty());  // no "Windows": no window moves
    EXPECT_EQ(g_VertSize, 55);   // no "Preferences": no preference changes

    // No Version element here either, and the read still succeeds. Only the Monitor exchange runs.
    WriteAll(path, "<OST_preferences><Windows><Monitor /></Windows></OST_preferences>");
    ASSERT_TRUE(LoadSavePreferences(false, path));
    EXPECT_EQ(calls, (std::vector<std::string>{"Monitor:r"}));
    EXPECT_EQ(g_VertSize, 55);
}

TEST_F(PrefsFileTest, UnreadableFilesFailWithoutChangesAndNameTheirFault)
{
    struct Case {
        const char* what;
        std::string text;  // empty: no file
        bool result;
        std::string error;
    };
    // A missing file counts as a successful read with no error.
    const std::vector<Case> cases = {
        {"missing file: read, nothing changes", "", true, ""},
        {"foreign root", "<OST_settings><Preferences /></OST_settings>", false,
         "The file holds no OST_preferences element"},
        {"malformed text", "<OST_preferences><Windows><Main State=\"1\"", false, "Unexpected end of XML text"},
        {"integer attribute holding text", "<OST_preferences><Windows><Main State=\"abc\" /></Windows>"
                                           "<Preferences /></OST_preferences>",
         false, "'abc' is not a valid integer value"},
        {"cut short by a NUL before the preferences",
         std::string("<OST_preferences><Windows />\0<Preferences><Graph VertSize=\"20\" /></Preferences>"
                     "</OST_preferences>",
                     97),
         false, "A NUL byte on line 1 ends the text: nothing after it was read"},
    };
    for (const Case& c : cases) {
        // Removed before each case so that no earlier file remains, which the missing-file case
        // depends on.
        std::remove(path.c_str());
        if (!c.text.empty())
            WriteAll(path, c.text);
        // A sentinel. The NUL case stores VertSize 20 after the NUL, so keeping 66 shows nothing
        // past it was applied.
        g_VertSize = 66;
        calls.clear();
        std::string error;
        EXPECT_EQ(LoadSavePreferences(false, path, &error), c.result) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
        EXPECT_EQ(g_VertSize, 66) << c.what;
    }
}

TEST_F(PrefsFileTest, AFailedSaveLeavesThePreviousFile)
{
    ASSERT_TRUE(LoadSavePreferences(true, path));
    const std::string before = ReadAll(path);
    // A save into a folder that does not exist must fail and leave the file saved above byte for
    // byte.
    const std::string inMissingFolder = dir.filePath("no/such/folder/test.osp").toStdString();
    EXPECT_FALSE(LoadSavePreferences(true, inMissingFolder));
    EXPECT_EQ(ReadAll(path), before);
}

} // namespace
