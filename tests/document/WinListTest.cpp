// The window list: positions and the "Windows" element.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/FakeWindows.h"
#include "data/DataSets.h"
#include "document/Doc.h"
#include "document/Wins.h"
#include "foundation/Exceptions.h"
#include "foundation/XmlNode.h"

namespace {

// Builds an element of the given name from the text and clears storing, so that Xchg reads the
// windows from it; a node left storing, as in the writing test, is written to instead.
std::unique_ptr<CXMLNode> Parse(const std::string& text, const char* name)
{
    auto node = std::make_unique<CXMLNode>(name);
    node->ParseElement(text, 1);
    node->storing = false;
    return node;
}

} // namespace

// Add gives the new index, or -1 for null without adding. Get and Delete ignore positions outside
// 0..Count()-1, and IndexOf gives -1 for null or for a window held by another list.
TEST(WinList, PositionsOutOfRangeAreIgnored)
{
    CWins list;
    CWins other;
    CWin* a = new CWin(nullptr, nullptr, kWinRun);
    EXPECT_EQ(list.Add(a), 0);
    EXPECT_EQ(list.Add(new CWin(nullptr, nullptr, kWinTable)), 1);
    EXPECT_EQ(list.Add(nullptr), -1);
    CWin* foreign = new CWin(nullptr, nullptr, kWinSmith);
    other.Add(foreign);

    EXPECT_EQ(list.Get(-1), nullptr);
    EXPECT_EQ(list.Get(2), nullptr);
    EXPECT_EQ(list.Get(0), a);
    EXPECT_EQ(list.IndexOf(foreign), -1);
    EXPECT_EQ(list.IndexOf(nullptr), -1);
    list.Delete(2);
    list.Delete(-1);
    EXPECT_EQ(list.Count(), 2);
    // Deleting position 0 moves the table window down to 0.
    list.Delete(0);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Get(0)->kind, kWinTable);
}

// Delete drops the list entry only: the window it held is neither closed nor detached.
TEST(WinList, DeleteLeavesTheWindowAlone)
{
    FakeWindowFactory factory;
    CDoc doc;
    CWin* win = doc.OpenWindow(kWinRun, false);
    doc.wins->Delete(doc.wins->IndexOf(win));
    EXPECT_EQ(doc.wins->Count(), 0);
    EXPECT_FALSE(factory.Window(0)->closed);
    EXPECT_FALSE(factory.Window(0)->detached);
}

// Graph has no window kind, so four elements give three windows. The Run element's nested Traces
// reach its form, and every window is opened on the document passed to Xchg.
TEST(WinList, ReadingOpensKnownElementsInOrderOnTheGivenDocument)
{
    FakeWindowFactory factory;
    CDoc active;
    CDoc doc;
    // With another document active, the counts below show that reading does not fall back on the
    // active document.
    g_ActiveDoc = &active;  // the windows belong to the document being read
    auto node = Parse(R"(<Windows><Table tag="t" /><Run tag="r"><Traces><Trace type="V" /></Traces></Run>)"
                      R"(<Graph tag="x" /><Smith tag="s" /></Windows>)",
                      "Windows");
    EXPECT_TRUE(doc.wins->Xchg(node.get(), &doc));
    ASSERT_EQ(doc.wins->Count(), 3);
    EXPECT_EQ(active.wins->Count(), 0);
    const int kinds[] = {kWinTable, kWinRun, kWinSmith};
    const char* tags[] = {"t", "r", "s"};
    for (int k = 0; k < 3; ++k) {
        const CWin* win = doc.wins->Get(k);
        EXPECT_EQ(win->kind, kinds[k]);
        EXPECT_EQ(win->doc, &doc);
        const FakeWindow* w = FakeWindowFactory::Of(win);
        EXPECT_EQ(w->tag, tags[k]);
        EXPECT_EQ(w->afterReads, 1);
        EXPECT_FALSE(w->tableDefaultsSet) << "no defaults for a stored window";
        EXPECT_TRUE(w->stored) << "the factory knows the file places it";
    }
    EXPECT_EQ(doc.wins->Get(1)->form->Traces()->Count(), 1);
    for (CDoc* on : factory.openedOn)
        EXPECT_EQ(on, &doc);
    EXPECT_FALSE(doc.modified) << "reading a window is no change";
}

// Each window read is captioned once, numbered among the windows of its
// kind the document has; none is captioned again for the ones that follow
// (a file of many windows would caption them the square of their number).
TEST(WinList, ReadingCaptionsEachWindowOnceAmongItsKind)
{
    FakeWindowFactory factory;
    CDoc doc;
    doc.title = "T";
    doc.OpenWindow(kWinRun, false);
    doc.OpenWindow(kWinTable, false);
    // Zeroed so that the check below sees only captions made while reading.
    factory.Window(0)->captions = factory.Window(1)->captions = 0;
    std::string text = "<Windows>";
    // Each kind indexes names, so the element name follows the kind's value.
    const int kinds[] = {kWinSmith, kWinRun, kWinTable, kWinRun, kWinSmith, kWinTable, kWinTable, kWinRun};
    const char* names[] = {"Run", "Smith", "Table"};
    for (int kind : kinds)
        text += std::string("<") + names[kind] + " />";
    auto node = Parse(text + "</Windows>", "Windows");
    EXPECT_TRUE(doc.wins->Xchg(node.get(), &doc));
    ASSERT_EQ(doc.wins->Count(), 10);
    EXPECT_EQ(factory.Window(0)->captions, 0) << "the windows there before are left alone";
    EXPECT_EQ(factory.Window(1)->captions, 0);
    // Numbering counts the windows the document already has. With Run1 and Table1 open, the first
    // Smith read is Smith1 and the first Run read is Run2. Tables get no caption but a number: the
    // first table read is 3 and the next ones are 4 and 5.
    const std::vector<std::string> captions = {"T - Smith1", "T - Run2", "", "T - Run3", "T - Smith2", "", "", "T - Run4"};
    const std::vector<int> numbers = {0, 0, 2, 0, 0, 3, 4, 0};
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        const FakeWindow* w = FakeWindowFactory::Of(doc.wins->Get(k + 2));
        EXPECT_EQ(w->captions, 1);
        EXPECT_EQ(w->caption, captions[static_cast<std::size_t>(k)]);
        EXPECT_EQ(w->number, numbers[static_cast<std::size_t>(k)]);
    }
}

// A file opens its first kMaxStoredWindows windows; the others are not
// made, and the notes say how many of which kind were left out. Elements
// of other names do not count.
TEST(WinList, ReadingOpensTheFirstWindowsUpToTheLimitAndNotesTheRest)
{
    struct Case {
        const char* what;
        std::string beyond;  // the elements after kMaxStoredWindows windows
        std::string note;
    };
    // In the last case, Table, Run, Table, Run and Table count while Graph does not. That gives
    // 1005 windows, of which 5 are left out: 2 Run and 3 table.
    const Case cases[] = {
        {"exactly the limit", "<Graph />", ""},
        {"one more", "<Smith />",
         "Only the first 1000 of the 1001 windows were opened: 1 was left out (1 Smith chart)"},
        {"several kinds, other names among them", "<Table /><Run /><Graph /><Table /><Run /><Table />",
         "Only the first 1000 of the 1005 windows were opened: 5 were left out (2 Run, 3 table)"},
    };
    // The expected note texts spell out 1000, so a change of the limit must fail here first.
    static_assert(kMaxStoredWindows == 1000, "the notes above name the limit");
    const char* names[] = {"Run", "Smith", "Table"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWindowFactory factory;
        CDoc doc;
        std::string text = "<Windows>";
        // Each window element is followed by an Other element that is not counted, so exactly
        // kMaxStoredWindows windows precede the case's own elements.
        for (int k = 0; k < kMaxStoredWindows; ++k)
            text += std::string("<") + names[k % 3] + " tag=\"" + std::to_string(k) + "\" /><Other />";
        auto node = Parse(text + c.beyond + "</Windows>", "Windows");
        CReadNotes notes;
        EXPECT_TRUE(doc.wins->Xchg(node.get(), &doc, &notes));
        ASSERT_EQ(doc.wins->Count(), kMaxStoredWindows);
        EXPECT_EQ(factory.Count(), kMaxStoredWindows) << "no window is made for one left out";
        const CWin* last = doc.wins->Get(kMaxStoredWindows - 1);
        // The last window opened is k = 999, and 999 % 3 = 0 makes it a Run; the tag shows it is
        // that element and not a later one.
        EXPECT_EQ(last->kind, (kMaxStoredWindows - 1) % 3);
        EXPECT_EQ(FakeWindowFactory::Of(last)->tag, std::to_string(kMaxStoredWindows - 1));
        if (c.note.empty())
            EXPECT_TRUE(notes.Empty()) << notes.Text();
        else
            EXPECT_EQ(notes.notes, std::vector<std::string>{c.note});

        // Without notes the limit holds all the same.
        CDoc quiet;
        // The same node is read again, this time without notes, into a second document.
        EXPECT_TRUE(quiet.wins->Xchg(node.get(), &quiet));
        EXPECT_EQ(quiet.wins->Count(), kMaxStoredWindows);
    }
}

// The fake fails on the Smith element. The failed window is still in the list, the reading stops
// there so "c" is never opened, and Xchg returns false.
TEST(WinList, FailingWindowEndsTheReading)
{
    FakeWindowFactory factory;
    CDoc doc;
    auto node = Parse(R"(<Windows><Run tag="a" /><Smith fail="true" /><Run tag="c" /></Windows>)", "Windows");
    EXPECT_FALSE(doc.wins->Xchg(node.get(), &doc));
    ASSERT_EQ(doc.wins->Count(), 2) << "the windows opened so far stay";
    EXPECT_EQ(FakeWindowFactory::Of(doc.wins->Get(0))->tag, "a");
    EXPECT_EQ(doc.wins->Get(1)->kind, kWinSmith);
}

// The table's bad number throws EConvertError out of Xchg. The run before it and the table are
// kept, and the last run is never read.
TEST(WinList, ConversionErrorInAWindowReachesTheCaller)
{
    FakeWindowFactory factory;
    CDoc doc;
    auto node = Parse(R"(<Windows><Run tag="a" /><Table n="many" /><Run /></Windows>)", "Windows");
    EXPECT_THROW(doc.wins->Xchg(node.get(), &doc), EConvertError);
    EXPECT_EQ(doc.wins->Count(), 2);
}

// Writing makes one child per window in list order, named by kind and carrying the window's tag.
TEST(WinList, WritingNamesEachChildByKind)
{
    FakeWindowFactory factory;
    CDoc doc;
    for (int kind : {kWinSmith, kWinRun, kWinTable})
        doc.OpenWindow(kind, false);
    FakeWindowFactory::Of(doc.wins->Get(1))->tag = "second";
    CXMLNode node("Windows");
    EXPECT_TRUE(doc.wins->Xchg(&node, &doc));
    ASSERT_EQ(node.ChildCount(), 3);
    EXPECT_EQ(node.GetChild(0)->Name(), "Smith");
    EXPECT_EQ(node.GetChild(1)->Name(), "Run");
    EXPECT_EQ(node.GetChild(2)->Name(), "Table");
    EXPECT_EQ(node.GetChild(1)->GetAttr("tag", std::string()), "second");
}

// A null element or a null document makes Xchg return false before any window is made.
TEST(WinList, NullElementOrNoDocument)
{
    FakeWindowFactory factory;
    CDoc doc;
    EXPECT_FALSE(doc.wins->Xchg(nullptr, &doc));
    auto node = Parse(R"(<Windows><Run /></Windows>)", "Windows");
    EXPECT_FALSE(doc.wins->Xchg(node.get(), nullptr));
    EXPECT_EQ(factory.Count(), 0);
}
