// The document file: names, the round trip, failed saves and loads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/FakeWindows.h"
#include "common/Recorders.h"
#include "common/ScratchDir.h"
#include "common/TagBlanks.h"
#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Freqs.h"
#include "data/Quantities.h"
#include "document/Doc.h"
#include "document/Settings.h"
#include "document/Traces.h"
#include "document/Wins.h"
#include "foundation/Exceptions.h"
#include "foundation/NumText.h"
#include "foundation/XmlNode.h"
#include "instrument/PvqConfig.h"

namespace fs = std::filesystem;

namespace {

// Scratch directory for one test, made under the prefix "ost-docfile". Files lets a test compare
// the exact set of files left behind, for example to show that a save leaves no temporary file
// next to the document.
class TempDir : public ScratchDir {
public:
    TempDir() : ScratchDir("ost-docfile") {}
    // Lists regular files only, so a folder such as "folder.ost" never appears. The search is
    // recursive, so a file left in a subfolder would still show up. Names are relative and sorted,
    // so the result can be compared with a literal vector whatever order the directory is walked
    // in.
    std::vector<std::string> Files() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(path))
            if (e.is_regular_file())
                names.push_back(fs::relative(e.path(), path).string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// Binary mode keeps "\r\n" byte for byte, so layout checks and the comparison of two saved files
// see exactly what was written.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Binary mode writes the given bytes unchanged, including CR LF pairs and an embedded NUL, so
// hand-made files reach the reader exactly as they appear in the test.
void WriteAll(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// Only the first two values passed to Set vary. The other two are always 0, as in the frequencies
// Fill and SetUp use.
CFreq Freq(std::uint32_t f1, std::uint32_t m1 = 1)
{
    CFreq f;
    f.Set(f1, m1, 0, 0);
    return f;
}

// The trace is made against the window's own trace list and gets its quantity before it is added.
// The pointer is returned so a caller can go on to set fields such as the colour.
CTrace* AddTrace(CWin* win, int q, const CFreq& f)
{
    CTraces* list = win->form->Traces();
    auto* t = new CTrace(list);
    t->SetQuantity(q, &f);
    list->Add(t);
    return t;
}

// Each test starts from reset settings, with g_Freqs holding only 13.56 MHz. Anything at 27.12 MHz
// therefore exists only in the document's own data, which is what the round trip relies on.
class DocFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSettings();
        g_Freqs.Clear();
        g_Freqs.Add(1, 13560000, 1, 0, 0);
        // Stops the test before any path is built from an empty scratch directory, which would
        // make the test write relative to the working folder.
        ASSERT_FALSE(dir.path.empty());
    }
    TempDir dir;
    FakeWindowFactory factory;
    AppNotifyRecorder notify;
    // The clock is fixed, so any date a save or load took from it would be predictable. The round
    // trip moves it to show that the loaded stamps come from the file.
    FakeClock clock{{2024, 1, 4, 15, 30, 12, 0}};
};

// A document with every kind of content the file holds.
void Fill(CDoc& doc)
{
    // Values are chosen to stress the writer. The Z0 parts carry twelve or more significant
    // digits. The operator name holds XML special characters and the byte 0xFF, the recipe holds
    // CR LF, the batch has leading and trailing blanks, and the comments hold percent signs,
    // quotes and a tab. Each must come back unchanged after a load.
    doc.z0Re = 50.1234567891;
    doc.z0Im = -3.21098765432e-5;
    doc.tool = "Etch tool 7";
    doc.operatorName = "J. <Doe> & \xC3\xA9\xFF";
    doc.recipe = "line one\r\nline two";
    doc.batch = "  padded  ";
    doc.comments = "100% + 50% = \"150%\"\ttab";

    // Three windows are opened in a fixed order. The tags are state held by the fake window, and
    // the round trip compares them index by index.
    CWin* run = doc.OpenWindow(kWinRun, false);
    CWin* table = doc.OpenWindow(kWinTable, false);
    CWin* smith = doc.OpenWindow(kWinSmith, false);
    FakeWindowFactory::Of(run)->tag = "run state";
    FakeWindowFactory::Of(table)->tag = "table state";
    FakeWindowFactory::Of(smith)->tag = "smith state";
    AddTrace(run, QV, Freq(13560000))->color = RGBColor(10, 20, 30);
    AddTrace(run, QPdlv, Freq(27120000));  // recorded, not configured
    AddTrace(smith, QZ, Freq(13560000));

    // The id comes from NewId after Add, and lastId must later read back as the stored value. Two
    // series of five records follow. Status k tells the records apart, and t runs 0, 0.1, ... 0.4.
    CDataSet* set = doc.dataSets->Add();
    set->id = doc.dataSets->NewId();
    set->name = "2023/05/17 14:02:09";
    set->label = "first <run>";
    set->selected = true;
    for (std::uint32_t f : {13560000u, 27120000u}) {
        CData* series = set->Add();
        series->freq->Set(f, 1, 0, 0);
        for (int k = 0; k < 5; ++k) {
            SDataRec rec;
            rec.t = 0.1 * k;
            rec.v = 100 + k;
            rec.i = 1.5;
            rec.phase = -30;
            // The frequency is stored in MHz, so 13560000 becomes 13.56.
            rec.f = f * 1e-6;
            rec.status = static_cast<std::uint32_t>(k);
            series->Append(&rec);
        }
    }
    // Links the table window to the data set by id. A load must restore the link to the same id,
    // which the round trip checks against dataSets->Get(0)->id.
    FakeWindowFactory::Of(table)->dataSetId = set->id;
    // Run after the series exist. The loaded document is later expected to report two frequencies,
    // matching 13.56 and 27.12 MHz.
    doc.UpdateFreqs();
    // The stamps are set last, after every other change, so the strings compared after save and
    // load are exactly these.
    doc.created = "2023/05/17 14:02:09";
    doc.modifiedDate = "2023/05/18 08:00:00";
}

} // namespace

TEST_F(DocFileTest, RoundTripRestoresTheDocument)
{
    CDoc doc;
    doc.title = "Noname1";
    Fill(doc);
    // The path has no extension. The save appends ".ost", the title becomes the bare name
    // "report", and each window caption is rebuilt as title, " - " and the window name.
    const std::string path = dir / "report";
    ASSERT_TRUE(doc.SaveToFile(path));
    EXPECT_FALSE(doc.modified);
    EXPECT_EQ(doc.title, "report");
    EXPECT_EQ(doc.fileName, path + ".ost");
    EXPECT_EQ(FakeWindowFactory::Of(doc.wins->Get(0))->caption, "report - Run1");
    EXPECT_EQ(doc.modifiedDate, "2023/05/18 08:00:00") << "saving is no change";

    // Another document is active while the file is read, and g_Freqs does
    // not hold the 27.12 MHz of the stored data set.
    CDoc other;
    // Another document is made active during the load. The new windows must still land on the
    // document being read: "other" gets none, and every window the factory opens goes to "back".
    g_ActiveDoc = &other;
    // The clock is moved, so a stamp taken during the load would not match the stored "created"
    // and "modifiedDate".
    clock.now = {2025, 2, 3, 4, 5, 6, 0};
    CDoc back;
    // The count before the load limits the check on openedOn to windows opened by this load.
    const int before = factory.Count();
    ASSERT_TRUE(back.LoadFromFile(path + ".ost"));

    EXPECT_FALSE(back.modified);
    EXPECT_EQ(back.title, "report");
    EXPECT_EQ(back.fileName, path + ".ost");
    EXPECT_DOUBLE_EQ(back.z0Re, doc.z0Re);
    EXPECT_DOUBLE_EQ(back.z0Im, doc.z0Im);
    EXPECT_EQ(back.created, doc.created);
    EXPECT_EQ(back.modifiedDate, doc.modifiedDate) << "the stored stamp is kept";
    EXPECT_EQ(back.tool, doc.tool);
    EXPECT_EQ(back.operatorName, doc.operatorName);
    EXPECT_EQ(back.recipe, doc.recipe);
    EXPECT_EQ(back.batch, doc.batch);
    EXPECT_EQ(back.comments, doc.comments);

    // Windows: same kinds in the same order, on the document being read.
    ASSERT_EQ(back.wins->Count(), 3);
    EXPECT_EQ(other.wins->Count(), 0);
    for (int k = 0; k < 3; ++k) {
        const CWin* a = doc.wins->Get(k);
        const CWin* b = back.wins->Get(k);
        EXPECT_EQ(b->kind, a->kind);
        EXPECT_EQ(b->doc, &back);
        EXPECT_EQ(FakeWindowFactory::Of(b)->tag, FakeWindowFactory::Of(a)->tag);
    }
    for (std::size_t k = static_cast<std::size_t>(before); k < factory.openedOn.size(); ++k)
        EXPECT_EQ(factory.openedOn[k], &back);
    EXPECT_EQ(FakeWindowFactory::Of(back.wins->Get(0))->caption, "report - Run1");
    // The table window is checked by number rather than caption: it is table number 1.
    EXPECT_EQ(FakeWindowFactory::Of(back.wins->Get(1))->number, 1);
    EXPECT_EQ(FakeWindowFactory::Of(back.wins->Get(2))->caption, "report - Smith1");
    EXPECT_EQ(FakeWindowFactory::Of(back.wins->Get(1))->dataSetId, doc.dataSets->Get(0)->id);

    // The trace at the recorded, unconfigured frequency stays.
    const CTraces* runTraces = back.wins->Get(0)->form->Traces();
    // Both run traces return, including Pdlv at 27.12 MHz, which g_Freqs lacks. Names are formed
    // as quantity(MHz), for example "V(13.56)".
    ASSERT_EQ(runTraces->Count(), 2);
    EXPECT_EQ(runTraces->Get(0)->name, "V(13.56)");
    EXPECT_EQ(runTraces->Get(0)->color, RGBColor(10, 20, 30));
    EXPECT_EQ(runTraces->Get(1)->name, "Pdlv(27.12)");
    EXPECT_EQ(back.wins->Get(2)->form->Traces()->Count(), 1);
    EXPECT_EQ(back.freqs->Count(), 2);

    // Data sets.
    ASSERT_EQ(back.dataSets->Count(), 1);
    const CDataSet* a = doc.dataSets->Get(0);
    const CDataSet* b = back.dataSets->Get(0);
    EXPECT_EQ(b->name, a->name);
    EXPECT_EQ(b->label, a->label);
    EXPECT_EQ(b->id, a->id);
    EXPECT_TRUE(b->selected);
    ASSERT_EQ(b->Count(), 2);
    for (int s = 0; s < 2; ++s) {
        ASSERT_EQ(b->Get(s)->Count(), 5);
        // A Compare result of 0 means both series carry the same frequency fields.
        EXPECT_EQ(CFreq::Compare(b->Get(s)->freq.get(), a->Get(s)->freq.get()), 0);
        for (int k = 0; k < 5; ++k) {
            const SDataRec* x = a->Get(s)->GetRecord(k);
            const SDataRec* y = b->Get(s)->GetRecord(k);
            // Only t, v and status are compared per record. They are enough to show each record
            // kept its place in its series.
            EXPECT_DOUBLE_EQ(y->t, x->t);
            EXPECT_DOUBLE_EQ(y->v, x->v);
            EXPECT_EQ(y->status, x->status);
        }
    }

    // The windows were painted once the document was complete, and the
    // application heard of the load.
    EXPECT_GE(FakeWindowFactory::Of(back.wins->Get(0))->repaints, 1);
    // The save added one recent-file entry and the load added none, so the list holds exactly one.
    EXPECT_EQ(notify.mru.size(), 1u) << "only the save adds to the recent files";
}

TEST_F(DocFileTest, FileLayout)
{
    CDoc doc;
    doc.z0Re = 50;
    doc.tool = "a b";
    const std::string path = dir / "layout.ost";
    ASSERT_TRUE(doc.SaveToFile(path));
    const std::string text = ReadAll(path);
    // rfind with start 0 returning 0 is a starts-with test. It checks the exact header bytes: the
    // XML declaration, CR LF line ends and two-space indentation per level.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?>\r\n<Ostrane>\r\n  <Doc>\r\n    <Properties z0re=", 0), 0u) << text;
    // A blank in a text is written as "+". The load turns "a+b" back into "a b".
    EXPECT_NE(text.find("<Tool>a+b</Tool>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Windows />"), std::string::npos) << "an empty window list: " << text;
    const std::vector<std::string> order{"<Created", "<Modified", "<Tool>", "<Operator", "<Recipe",
                                         "<Batch", "<Comments", "<Windows", "<DataSets"};
    // Each tag is searched from where the previous one was found, so the loop fails unless the
    // tags appear in this order.
    std::size_t at = 0;
    for (const std::string& tag : order) {
        const std::size_t next = text.find(tag, at);
        ASSERT_NE(next, std::string::npos) << tag;
        at = next;
    }
    // Only the document itself remains in the folder, so whatever the save used on the way was
    // removed.
    EXPECT_EQ(dir.Files(), std::vector<std::string>{"layout.ost"}) << "no temporary file stays";

    CDoc back;
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(back.wins->Count(), 0);
    EXPECT_EQ(back.tool, "a b");
}

// Where a document is written and what it is called afterwards.
TEST_F(DocFileTest, ExtensionTable)
{
    // A folder name with a dot shows that only the last path part decides the extension.
    // "my.dir/report" gets ".ost" and the title "report".
    fs::create_directory(dir / "my.dir");
    struct Case {
        const char* given;
        const char* written;
        const char* title;
    };
    // Cases: no extension gets ".ost"; "report.xml" is written as given, yet its title drops
    // ".xml"; "a.b.ost" keeps the first dot, so its title is "a.b".
    const Case cases[] = {
        {"report", "report.ost", "report"},
        {"my.dir/report", "my.dir/report.ost", "report"},
        {"report.xml", "report.xml", "report"},
        {"a.b.ost", "a.b.ost", "a.b"},
    };
    for (const Case& c : cases) {
        CDoc doc;
        doc.OpenWindow(kWinRun, false);
        // Cleared per case, so each save must add exactly its written path to the recent files.
        notify.mru.clear();
        ASSERT_TRUE(doc.SaveToFile(dir / c.given)) << c.given;
        EXPECT_TRUE(fs::is_regular_file(dir / c.written)) << c.given;
        EXPECT_EQ(doc.fileName, dir / c.written) << c.given;
        EXPECT_EQ(doc.title, c.title) << c.given;
        EXPECT_EQ(notify.mru, std::vector<std::string>{dir / c.written}) << c.given;
        EXPECT_EQ(FakeWindowFactory::Of(doc.wins->Get(0))->caption, std::string(c.title) + " - Run1");
    }
    // The two helpers are also checked directly: a dot in a folder name still leads to ".ost"
    // being appended, and only the last extension is cut from a title.
    EXPECT_EQ(DocFilePath("a.dir/b"), "a.dir/b.ost");
    EXPECT_EQ(DocTitleFromPath("/x/y/a.b.ost"), "a.b");
}

TEST_F(DocFileTest, RelativePathBecomesFullFileName)
{
    // The working folder is restored right after each save and before any assertion, so a failing
    // check cannot leave the process in the scratch folder.
    const fs::path previous = fs::current_path();
    fs::current_path(dir.path);
    CDoc doc;
    // "./sub/../rel" names "rel" in the working folder, but the system must pass through "sub".
    // While that folder is missing, the save fails.
    const bool ok = doc.SaveToFile("./sub/../rel");
    fs::current_path(previous);
    EXPECT_FALSE(ok) << "the folder sub does not exist";
    fs::create_directory(dir / "sub");
    fs::current_path(dir.path);
    const bool ok2 = doc.SaveToFile("./sub/../rel");
    fs::current_path(previous);
    ASSERT_TRUE(ok2);
    // The stored file name is the full, normalised path. The recent files instead receive the path
    // as written, with ".ost" appended.
    EXPECT_EQ(doc.fileName, dir / "rel.ost");
    EXPECT_EQ(notify.mru.back(), "./sub/../rel.ost") << "the recent files get the path as written";
}

TEST_F(DocFileTest, FailedSaveChangesNothing)
{
    CDoc doc;
    doc.title = "Noname2";
    Fill(doc);
    // 250 characters plus ".ost" gives a 254-character name. The file holds known content, so the
    // test can show that a failed save never touches it.
    const std::string longName = std::string(250, 'n') + ".ost";
    const std::string path = dir / longName;
    WriteAll(path, "old content");
    fs::create_directory(dir / "folder.ost");
    ASSERT_EQ(ReadAll(path), "old content");
    doc.modified = true;
    // Cleared so the notifications Fill caused do not count. Each failed save must then add none.
    notify.events.clear();

    // Three ways to fail: using a regular file as a folder, a folder that does not exist, and a
    // target that is itself a folder. After each, the title, file name, modified flag,
    // notifications and captions must be as before.
    for (const std::string& target : {path + "/x.ost", dir / "missing/x.ost", dir / "folder.ost"}) {
        EXPECT_FALSE(doc.SaveToFile(target)) << target;
        EXPECT_EQ(doc.title, "Noname2");
        EXPECT_EQ(doc.fileName, "");
        EXPECT_TRUE(doc.modified);
        EXPECT_TRUE(notify.events.empty()) << target;
        EXPECT_EQ(FakeWindowFactory::Of(doc.wins->Get(0))->caption, "Noname2 - Run1");
    }
    EXPECT_EQ(ReadAll(path), "old content");
    // Only the long file remains. The folder "folder.ost" is not listed by Files, and no temporary
    // file was left by the failed attempts.
    EXPECT_EQ(dir.Files(), std::vector<std::string>{longName});
}

// The longest file name the system takes is saved (the temporary file's
// name does not grow with it).
TEST_F(DocFileTest, LongestFileNameSaves)
{
    CDoc doc;
    doc.title = "Noname2";
    Fill(doc);
    doc.modified = true;
    // 251 characters plus ".ost" gives a 255-character name, the usual limit for one name on
    // common file systems. The existing file there must be replaced.
    const std::string title(251, 't');
    const std::string path = dir / (title + ".ost");
    WriteAll(path, "old content");
    ASSERT_TRUE(doc.SaveToFile(dir / title));
    EXPECT_EQ(doc.fileName, path);
    EXPECT_EQ(doc.title, title);
    EXPECT_FALSE(doc.modified);
    EXPECT_EQ(dir.Files(), std::vector<std::string>{title + ".ost"});
    CDoc back;
    ASSERT_TRUE(back.LoadFromFile(path));
    EXPECT_EQ(back.tool, doc.tool);
}

TEST_F(DocFileTest, SaveOverwritesAnEarlierFile)
{
    CDoc doc;
    doc.tool = "first";
    ASSERT_TRUE(doc.SaveToFile(dir / "d.ost"));
    doc.tool = "second";
    ASSERT_TRUE(doc.SaveToFile(dir / "d.ost"));
    CDoc back;
    ASSERT_TRUE(back.LoadFromFile(dir / "d.ost"));
    EXPECT_EQ(back.tool, "second");
    // Each save notifies "nav", "monitor-caption", "control" and then "mru". The load sends the
    // same first three without "mru", so the list holds two full groups and one short one.
    EXPECT_EQ(notify.events, (std::vector<std::string>{"nav", "monitor-caption", "control", "mru",
                                                        "nav", "monitor-caption", "control", "mru",
                                                        "nav", "monitor-caption", "control"}));
}

// Files that are no document: false, and the document stays as it was.
TEST_F(DocFileTest, LoadFailureTable)
{
    // Five ways a path is not a document: missing, a folder, an empty file, a file with another
    // root element, and an "Ostrane" root without a "Doc" child. Each must return false and leave
    // the title, file name, Z0 (default 50), windows and modified flag as they were.
    fs::create_directory(dir / "folder.ost");
    WriteAll(dir / "empty.ost", "");
    WriteAll(dir / "other.ost", "<?xml version=\"1.0\"?>\r\n<OST_settings>\r\n</OST_settings>\r\n");
    WriteAll(dir / "nodoc.ost", "<?xml version=\"1.0\"?>\r\n<Ostrane>\r\n  <Properties z0re=\"75\" />\r\n</Ostrane>\r\n");
    for (const char* name : {"missing.ost", "folder.ost", "empty.ost", "other.ost", "nodoc.ost"}) {
        CDoc doc;
        doc.title = "Noname1";
        EXPECT_FALSE(doc.LoadFromFile(dir / name)) << name;
        EXPECT_EQ(doc.title, "Noname1") << name;
        EXPECT_EQ(doc.fileName, "") << name;
        EXPECT_EQ(doc.z0Re, 50) << name;
        EXPECT_EQ(doc.wins->Count(), 0) << name;
        EXPECT_FALSE(doc.modified) << name;
    }
    EXPECT_TRUE(notify.events.empty());
}

TEST_F(DocFileTest, MalformedTextRaisesBeforeAnythingChanges)
{
    // The text ends inside an attribute value. The parse error is thrown rather than returned as
    // false, and Z0 and the windows show that the document was not touched.
    WriteAll(dir / "bad.ost", "<?xml version=\"1.0\"?>\r\n<Ostrane>\r\n  <Doc>\r\n    <Properties z0re=\"75\"");
    CDoc doc;
    EXPECT_THROW(doc.LoadFromFile(dir / "bad.ost"), EXmlParseError);
    EXPECT_EQ(doc.z0Re, 50);
    EXPECT_EQ(doc.wins->Count(), 0);
}

TEST_F(DocFileTest, ConversionErrorKeepsWhatWasRead)
{
    // The Table window's "n" attribute is not a number.
    WriteAll(dir / "conv.ost",
             "<?xml version=\"1.0\"?>\r\n<Ostrane>\r\n  <Doc>\r\n"
             "    <Properties z0re=\"75\" z0im=\"1\" />\r\n"
             "    <Windows>\r\n      <Run tag=\"ok\" />\r\n      <Table n=\"x1\" />\r\n      <Smith />\r\n"
             "    </Windows>\r\n  </Doc>\r\n</Ostrane>\r\n");
    CDoc doc;
    doc.title = "Noname1";
    // The exchange writes into the document as it reads. When the conversion fails, Z0 is already
    // 75 and the Run and Table windows are already open, but the title and file name are never
    // set.
    EXPECT_THROW(doc.LoadFromFile(dir / "conv.ost"), EConvertError);
    EXPECT_EQ(doc.z0Re, 75);
    EXPECT_EQ(doc.wins->Count(), 2);
    EXPECT_EQ(doc.title, "Noname1") << "the steps after the exchange do not run";
    EXPECT_EQ(doc.fileName, "");
}

TEST_F(DocFileTest, PartialFilesReadWhatTheyHold)
{
    // No "Properties": Z0 and the texts stay; a failing window ends the
    // windows but not the load.
    WriteAll(dir / "part.ost",
             "<?xml version=\"1.0\"?>\r\n<Ostrane>\r\n  <Doc>\r\n"
             "    <Windows>\r\n      <Run tag=\"a\" />\r\n      <Table />\r\n      <Smith fail=\"true\" />\r\n"
             "      <Run tag=\"never\" />\r\n    </Windows>\r\n  </Doc>\r\n</Ostrane>\r\n");
    CDoc doc;
    ASSERT_TRUE(doc.LoadFromFile(dir / "part.ost"));
    EXPECT_EQ(doc.z0Re, 50);
    EXPECT_EQ(doc.z0Im, 0);
    EXPECT_EQ(doc.tool, "");
    EXPECT_EQ(doc.created, "");
    ASSERT_EQ(doc.wins->Count(), 3);
    EXPECT_EQ(FakeWindowFactory::Of(doc.wins->Get(0))->caption, "part - Run1");
    EXPECT_EQ(FakeWindowFactory::Of(doc.wins->Get(1))->number, 1);
    EXPECT_FALSE(doc.modified);
    EXPECT_EQ(doc.modifiedDate, "");
}

TEST_F(DocFileTest, NonFiniteZ0KeepsTheCurrentValue)
{
    // "nan" and "1e999", which overflows to infinity, are both rejected, so Z0 keeps 50 and 0.
    WriteAll(dir / "z.ost",
             "<?xml version=\"1.0\"?>\r\n<Ostrane>\r\n  <Doc>\r\n"
             "    <Properties z0re=\"nan\" z0im=\"1e999\" />\r\n  </Doc>\r\n</Ostrane>\r\n");
    CDoc doc;
    ASSERT_TRUE(doc.LoadFromFile(dir / "z.ost"));
    EXPECT_EQ(doc.z0Re, 50);
    EXPECT_EQ(doc.z0Im, 0);
}

TEST_F(DocFileTest, Z0RoundTripsUnderCommaLocale)
{
    // With a comma as the decimal separator, Z0 must still be written and read in one fixed form.
    // 12.5 and -0.25 are exact in binary, so exact equality holds.
    CommaLocale comma;
    CDoc doc;
    doc.z0Re = 12.5;
    doc.z0Im = -0.25;
    ASSERT_TRUE(doc.SaveToFile(dir / "c.ost"));
    CDoc back;
    ASSERT_TRUE(back.LoadFromFile(dir / "c.ost"));
    EXPECT_EQ(back.z0Re, 12.5);
    EXPECT_EQ(back.z0Im, -0.25);
}

namespace {

// Builds one data set element. idText replaces the numeric id, so a case can supply a non-number
// such as "x5". The single record's t equals the id, so a read record shows which set it came from
// (set2 gives t = 2). The data text opens with " \r\n" before its header, as the program writes
// it.
std::string DataSetElement(int id, const char* idText = nullptr)
{
    const std::string idAttr = idText ? idText : std::to_string(id);
    return "      <DataSet name=\"set" + std::to_string(id) + "\" label=\"\" selected=\"false\" id=\"" + idAttr +
           "\">\r\n        <Data Freq=\"13560000,1,0,0,13560000\" size=\"1\"> \r\nt,status,f,v,i,phase\r\n" +
           std::to_string(id) + ",0,13.56,120,1.5,-45\r\n</Data>\r\n      </DataSet>\r\n";
}

// The searched text must be present: if find returns npos, std::string::replace throws
// out_of_range.
std::string ReplaceFirst(std::string text, const std::string& from, const std::string& to)
{
    return text.replace(text.find(from), from.size(), to);
}

// A document with one Run window and one DataSets element with id 2. "after" goes between that
// element's end and the end of "Doc".
std::string DocWithDataSets(const std::string& sets, const std::string& after = "")
{
    return "<?xml version=\"1.0\"?>\r\n<Ostrane>\r\n  <Doc>\r\n    <Windows>\r\n      <Run tag=\"a\" />\r\n"
           "    </Windows>\r\n    <DataSets id=\"2\">\r\n" +
           sets + "    </DataSets>\r\n" + after + "  </Doc>\r\n</Ostrane>\r\n";
}

} // namespace

// The data sets are read while the file is parsed; what a load keeps when
// a data set or the text fails part way is what it kept when the whole tree
// was read first.
TEST_F(DocFileTest, DataSetsReadWhileParsingKeepWhatTheTreeKept)
{
    {
        SCOPED_TRACE("a second DataSets element is not read");
        // The set in the second DataSets element is skipped. lastId takes 2 from the first
        // element's id attribute, and set2's only record has t = 2.
        WriteAll(dir / "two.ost", DocWithDataSets(DataSetElement(1) + DataSetElement(2),
                                                  "    <DataSets>\r\n" + DataSetElement(3) + "    </DataSets>\r\n"));
        CDoc doc;
        ASSERT_TRUE(doc.LoadFromFile(dir / "two.ost"));
        ASSERT_EQ(doc.dataSets->Count(), 2);
        EXPECT_EQ(doc.dataSets->Get(1)->name, "set2");
        ASSERT_EQ(doc.dataSets->Get(1)->Count(), 1);
        ASSERT_EQ(doc.dataSets->Get(1)->Get(0)->Count(), 1);
        EXPECT_EQ(doc.dataSets->Get(1)->Get(0)->GetRecord(0)->t, 2);
        EXPECT_EQ(doc.dataSets->lastId, 2);
        EXPECT_EQ(doc.wins->Count(), 1);
    }
    {
        SCOPED_TRACE("a data set whose id is not a number");
        // Sets 1 and "set5" are kept when the non-numeric id throws, but set9 is not. The window
        // and lastId 2 remain, and the file name is never set.
        WriteAll(dir / "conv.ost", DocWithDataSets(DataSetElement(1) + DataSetElement(5, "x5") + DataSetElement(9)));
        CDoc doc;
        EXPECT_THROW(doc.LoadFromFile(dir / "conv.ost"), EConvertError);
        EXPECT_EQ(doc.wins->Count(), 1);
        ASSERT_EQ(doc.dataSets->Count(), 2) << "the sets before it and itself, none after it";
        EXPECT_EQ(doc.dataSets->Get(0)->Get(0)->Count(), 1) << "their records are read";
        EXPECT_EQ(doc.dataSets->Get(1)->name, "set5");
        EXPECT_EQ(doc.dataSets->lastId, 2);
        EXPECT_EQ(doc.fileName, "");
    }
    {
        SCOPED_TRACE("text cut short after some data sets");
        const std::string whole = DocWithDataSets(DataSetElement(1) + DataSetElement(2));
        // The text ends 30 characters into set2's start tag. The parse error leaves no data sets
        // and no windows, so sets read during the parse are not kept once the text fails.
        WriteAll(dir / "cut.ost", whole.substr(0, whole.find("<DataSet name=\"set2\"") + 30));
        CDoc doc;
        EXPECT_THROW(doc.LoadFromFile(dir / "cut.ost"), EXmlParseError);
        EXPECT_EQ(doc.dataSets->Count(), 0);
        EXPECT_EQ(doc.wins->Count(), 0);
    }
}

// Data sets that stand where the reader does not look (a "DataSets" element
// after the first, one whose name holds a NUL byte, another "Doc" element)
// are left out, and the one warning of the load names them: the user learns
// of them before a save writes the document without them.
TEST_F(DocFileTest, DataSetsInElementsTheReaderPassesOverAreNamed)
{
    using namespace std::string_literals;
    const std::string twoSets = DataSetElement(1) + DataSetElement(2);
    auto doc = [](const std::string& body, const std::string& more = "") {
        return "<?xml version=\"1.0\"?>\r\n<Ostrane>\r\n  <Doc>\r\n" + body + "  </Doc>\r\n" + more + "</Ostrane>\r\n";
    };
    auto sets = [](const std::string& start, const std::string& inner) {
        return "    " + start + "\r\n" + inner + "    </DataSets>\r\n";
    };
    struct Case {
        const char* what;
        std::string text;
        int read;           // data sets the document has afterwards
        std::string note;   // "": no warning
    };
    // In each case, "read" is the data set count after the load and "note" is one line of the
    // single warning. With more than three sets, three names are listed and the rest counted ("and
    // 1 more"). A set without a name is shown by its position ("data set 1"). Empty elements give
    // no warning.
    const Case cases[] = {
        {"an empty first DataSets element", doc(sets("<DataSets id=\"2\">", "") + sets("<DataSets id=\"2\">", twoSets)),
         0, "2 data sets in a \"DataSets\" element after the first were not read: \"set1\", \"set2\""},
        {"a self-closing first DataSets element",
         doc("    <DataSets id=\"2\" />\r\n" + sets("<DataSets id=\"2\">", twoSets)), 0,
         "2 data sets in a \"DataSets\" element after the first were not read: \"set1\", \"set2\""},
        {"a second Doc element", doc("    <Windows />\r\n", "  <Doc>\r\n" + sets("<DataSets id=\"2\">", twoSets) +
                                                            "  </Doc>\r\n"),
         0, "2 data sets in a \"Doc\" element after the first were not read: \"set1\", \"set2\""},
        {"a NUL byte in the name of the DataSets element", doc(sets("<DataSets\0 id=\"2\">"s, twoSets)), 0,
         "2 data sets in a \"DataSets\" element with a NUL byte in its name were not read: \"set1\", \"set2\""},
        {"beside data sets that are read",
         doc(sets("<DataSets id=\"9\">", DataSetElement(9)) +
             sets("<DataSets>", DataSetElement(3) + DataSetElement(4) + DataSetElement(5) + DataSetElement(6))),
         1, "4 data sets in a \"DataSets\" element after the first were not read: \"set3\", \"set4\", \"set5\" and 1 more"},
        {"an unnamed data set", doc("    <DataSets />\r\n" + sets("<DataSets>", "<DataSet />\r\n")), 0,
         "1 data set in a \"DataSets\" element after the first was not read: data set 1"},
        {"no data set in the element after the first", doc(sets("<DataSets id=\"2\">", twoSets) + "    <DataSets />\r\n"),
         2, ""},
        {"a second Doc element with a tab after its name",
         doc("    <Windows />\r\n", "  <Doc\t>\r\n" + sets("<DataSets\r\n      id=\"2\">", twoSets) + "  </Doc\t>\r\n"),
         0, "2 data sets in a \"Doc\" element after the first were not read: \"set1\", \"set2\""},
        {"a second Doc element with windows only",
         doc(sets("<DataSets id=\"2\">", twoSets), "  <Doc>\r\n    <Windows>\r\n      <Run />\r\n    </Windows>\r\n"
                                                  "  </Doc>\r\n"),
         2, "A \"Doc\" element after the first was not read"},
        {"an empty second Doc element", doc(sets("<DataSets id=\"2\">", twoSets), "  <Doc />\r\n"), 2, ""},
        {"an element inside a Data text",
         doc(sets("<DataSets id=\"2\">", DataSetElement(1) + ReplaceFirst(DataSetElement(2), "phase\r\n",
                                                                          "phase\r\n<Note />\r\n"))),
         2,
         "Data set \"set2\", series 13.56: an element \"Note\" stands in its text after record 0: it and the lines "
         "after it were not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh recorder per case, so a warning from one case cannot be counted in the next.
        MessageRecorder messages;
        WriteAll(dir / "left.ost", c.text);
        CDoc d;
        ASSERT_TRUE(d.LoadFromFile(dir / "left.ost"));
        EXPECT_EQ(d.dataSets->Count(), c.read);
        if (c.note.empty()) {
            EXPECT_EQ(messages.Count(), 0u);
            continue;
        }
        // Exactly one message, captioned "Open". It starts with the fixed first line, and the note
        // stands on a line of its own between two "\n".
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Last().caption, "Open");
        const std::string& text = messages.Last().text;
        EXPECT_EQ(text.rfind("Not everything in this file was read:\n", 0), 0u) << text;
        EXPECT_NE(text.find("\n" + c.note + "\n"), std::string::npos) << text;
    }
}

namespace {

// What a reading of a document gives: its texts, windows and data sets.
std::string Contents(CDoc& doc)
{
    // Puts Z0 (to 12 digits), the texts, each window's kind, tag and trace count (-1 when it has
    // no trace list), lastId and every record into one string, so two documents compare in a
    // single equality check.
    std::string out = FormatNumber(doc.z0Re, 12) + "," + FormatNumber(doc.z0Im, 12) + "|" + doc.created + "|" +
                      doc.modifiedDate + "|" + doc.tool + "|" + doc.operatorName + "|" + doc.recipe + "|" + doc.batch +
                      "|" + doc.comments + "\n";
    for (int k = 0; k < doc.wins->Count(); ++k) {
        const CWin* win = doc.wins->Get(k);
        out += "window " + std::to_string(win->kind) + " " + FakeWindowFactory::Of(win)->tag + " " +
               std::to_string(win->form->Traces() ? win->form->Traces()->Count() : -1) + "\n";
    }
    out += "last id " + std::to_string(doc.dataSets->lastId) + "\n";
    for (const auto& set : doc.dataSets->sets) {
        out += set->name + "|" + set->label + "|" + (set->selected ? "selected" : "") + "|" + std::to_string(set->id);
        for (const auto& data : set->items) {
            out += "\n  " + data->freq->FreqAttrText() + ":";
            for (int k = 0; k < data->Count(); ++k)
                out += " " + FormatDataRec(data->GetRecord(k));
        }
        out += "\n";
    }
    return out;
}

} // namespace

// A document the program saved, its tags reformatted as XML tools do (any
// of space, tab, CR and LF where XML allows a blank in a tag) or its "Data"
// texts trimmed so that each header follows its start tag: read while the
// file is parsed (File > Open) and read from the whole tree, it gives the
// document that was saved, without a warning; saved again, it writes what
// the file as the program wrote it gives.
TEST_F(DocFileTest, TagsAToolReformattedReadAsTheProgramsOwnFile)
{
    CDoc doc;
    Fill(doc);
    // "expected" is the saved document's contents. "resaved" is the output of loading that file
    // and saving it again, the bytes each reformatted file must give when saved.
    const std::string own = dir / "own.ost";
    ASSERT_TRUE(doc.SaveToFile(own));
    const std::string saved = ReadAll(own);
    const std::string expected = Contents(doc);
    std::string resaved;
    {
        CDoc back;
        ASSERT_TRUE(back.LoadFromFile(own));
        ASSERT_TRUE(back.SaveToFile(dir / "again.ost"));
        resaved = ReadAll(dir / "again.ost");
    }
    // The search continues after the inserted text, so a replacement that contains the searched
    // text cannot loop.
    auto replaceAll = [](std::string s, const std::string& from, const std::string& to) {
        for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
        return s;
    };
    // The saved data texts must start with " \r\n" and then the header. Otherwise the trimming
    // cases would change nothing.
    ASSERT_NE(saved.find("> \r\nt,status"), std::string::npos);
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"attributes wrapped", ReformatTags(saved, "\r\n      ", "", "\r\n    ")},
        {"tabs", ReformatTags(saved, "\t", "\t", "\t")},
        {"LF alone", ReformatTags(replaceAll(saved, "\r\n", "\n"), "\n  ", " ", "\n")},
        {"each Data header right after its start tag", replaceAll(saved, "> \r\nt,status", ">t,status")},
        {"both", ReformatTags(replaceAll(saved, "> \r\nt,status", ">t,status"), " \r\n\t", "\r\n", " ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A case identical to the saved file would test nothing.
        ASSERT_NE(c.text, saved);
        const std::string path = dir / "reformatted.ost";
        WriteAll(path, c.text);
        MessageRecorder messages;

        // The same file is read twice: once while it is parsed, and once by parsing the whole tree
        // and calling Xchg with a notes collector. Both must give the saved contents, with no note
        // and no message.
        CDoc streamed;
        ASSERT_TRUE(streamed.LoadFromFile(path));
        EXPECT_EQ(Contents(streamed), expected);

        CDoc whole;
        CXMLNode root("Ostrane");
        ASSERT_TRUE(root.LoadFromFile(path));
        CReadNotes notes;
        ASSERT_TRUE(whole.Xchg(root.FindChild("Doc"), &notes));
        EXPECT_EQ(Contents(whole), expected);
        EXPECT_TRUE(notes.Empty()) << notes.Text();
        EXPECT_EQ(messages.Count(), 0u) << messages.Last().text;

        ASSERT_TRUE(streamed.SaveToFile(dir / "again.ost"));
        // Saving the streamed reading must give the same bytes as the program's own file did after
        // one load and save.
        EXPECT_EQ(ReadAll(dir / "again.ost"), resaved);
    }
}
