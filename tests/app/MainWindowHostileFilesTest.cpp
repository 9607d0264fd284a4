// Documents made to hurt, opened through the main window: sizes no screen
// can show, megabyte values and names, a NUL byte between data sets and a
// series line that is not a record. Each opens with what can be read, its
// windows within the desktop, its messages and captions short, and a
// warning for whatever was left out.
#include <QApplication>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableView>
#include <QWidget>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "MainWindowTestFixture.h"
#include "app/ControlWindow.h"
#include "app/DataSetList.h"
#include "data/DataSets.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/Wins.h"
#include "foundation/Messages.h"
#include "foundation/XmlNode.h"
#include "views/SmithWin.h"
#include "views/TableWin.h"
#include "views/WindowPlacement.h"

namespace {

constexpr char kFreq[] = "13560000,1,0,0,13560000";

// The text of a series of `records` records, with `bad` put in place of
// record number badAt (0-based; -1 for none).
std::string SeriesText(int records, int badAt = -1, const std::string& bad = {})
{
    std::string text = " \r\nt,status,f,v,i,phase";
    for (int k = 0; k < records; ++k) {
        text += "\r\n";
        text += k == badAt ? bad : std::to_string(k) + ",0,13.56," + std::to_string(k + 1) + ",0.5,-30";
    }
    return text + "\r\n";
}

std::string DataSet(const std::string& name, int id, const std::string& series)
{
    return "<DataSet name=\"" + name + "\" label=\"\" selected=\"false\" id=\"" + std::to_string(id) +
           "\">\r\n<Data Freq=\"" + kFreq + "\" size=\"0\">" + series + "</Data>\r\n</DataSet>\r\n";
}

std::string Document(const std::string& windows, const std::string& dataSets, int lastId = 2)
{
    return "<?xml version=\"1.0\"?>\r\n<Ostrane>\r\n<Doc>\r\n<Windows>\r\n" + windows +
           "</Windows>\r\n<DataSets id=\"" + std::to_string(lastId) + "\">\r\n" + dataSets +
           "</DataSets>\r\n</Doc>\r\n</Ostrane>\r\n";
}

std::string Placement(int width, int height)
{
    return "<Window state=\"0\" top=\"0\" left=\"0\" width=\"" + std::to_string(width) + "\" height=\"" +
           std::to_string(height) + "\" />";
}

std::string TableWindow(int id, const std::string& placement)
{
    return "<Table><Table id=\"" + std::to_string(id) + "\" freq=\"0\" t0=\"true\" font=\"10\" col1=\"50000\" />" +
           placement + "</Table>\r\n";
}

class MainWindowHostileFiles : public MainWindowFixture {
protected:
    // Opens the file through the main window and lets its windows paint.
    CDoc* Open(const std::string& name, const std::string& text)
    {
        const std::string path = File(name);
        WriteAll(path, text);
        messages.entries.clear();
        const int before = form->Documents().Count();
        form->OpenFile(path);
        QApplication::processEvents();
        if (form->Documents().Count() == before)
            return nullptr;
        return form->GetDocument(form->Documents().Count() - 1);
    }

    static QWidget* Frame(CWin* win) { return HostFrame(dynamic_cast<QWidget*>(win->form)); }

    // The text of the last box, the warning of an open that did not read all
    // of the file at `path` (its caption and first lines checked here).
    std::string PartlyReadWarning(const std::string& path)
    {
        EXPECT_EQ(messages.Last().kind, MessageKind::Warning);
        EXPECT_EQ(messages.Last().caption, "Open");
        const std::string text = messages.Last().text;
        EXPECT_EQ(text.rfind("Not everything in this file was read:\n" + path + "\n", 0), 0u) << text;
        return text;
    }
};

TEST_F(MainWindowHostileFiles, WindowSizesBeyondTheDesktopAreUsedWithinItAndStoredAsRead)
{
    Make();
    const std::string windows = "<Run>" + Placement(100000, 100000) + "</Run>\r\n<Smith>" +
                                Placement(100000, 100000) + "</Smith>\r\n" + TableWindow(1, Placement(100000, 100000));
    CDoc* doc = Open("huge.ost", Document(windows, DataSet("A", 1, SeriesText(3))));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(messages.Count(), 0u);
    ASSERT_EQ(doc->wins->Count(), 3);
    const TRect desktop = AvailableDesktop();
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        QWidget* frame = Frame(doc->wins->Get(k));
        ASSERT_NE(frame, nullptr);
        EXPECT_LE(frame->width(), desktop.Width());
        EXPECT_LE(frame->height(), desktop.Height());
        doc->wins->Get(k)->form->Repaint(true);
    }
    auto* smith = dynamic_cast<TSmithWinForm*>(doc->wins->Get(1)->form);
    ASSERT_NE(smith, nullptr);
    EXPECT_LE(smith->PaintBox->Canvas().ClientRect().Width(), desktop.Width());
    EXPECT_LE(smith->PaintBox->Canvas().ClientRect().Height(), desktop.Height());
    // The table's column is no wider than the desktop either.
    auto* table = dynamic_cast<TTableWinForm*>(doc->wins->Get(2)->form);
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(table->GridVisible());
    EXPECT_LE(table->View()->columnWidth(0), desktop.Width());
    EXPECT_FALSE(doc->modified);

    // Saved unchanged, the sizes are written as they were read; a size the
    // user gives is written as given.
    Frame(doc->wins->Get(0))->resize(400, 300);
    ASSERT_TRUE(doc->SaveToFile(File("again.ost")));
    CXMLNode root("Ostrane");
    ASSERT_TRUE(root.LoadFromFile(File("again.ost")));
    CXMLNode* stored = root.FindChild("Doc")->FindChild("Windows");
    ASSERT_NE(stored, nullptr);
    const char* expected[3][2] = {{"400", "300"}, {"100000", "100000"}, {"100000", "100000"}};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        CXMLNode* window = stored->GetChild(k)->FindChild("Window");
        ASSERT_NE(window, nullptr);
        EXPECT_EQ(window->GetAttr("width", std::string()), expected[k][0]);
        EXPECT_EQ(window->GetAttr("height", std::string()), expected[k][1]);
    }
    EXPECT_EQ(stored->GetChild(2)->FindChild("Table")->GetAttr("col1", std::string()), "50000");
}

TEST_F(MainWindowHostileFiles, AMegabyteValueIsQuotedShortInTheErrorBox)
{
    Make();
    const std::string digits(4 << 20, '7');
    const std::string windows = "<Table><Table id=\"" + digits + "\" /></Table>\r\n";
    Open("digits.ost", Document(windows, ""));
    ASSERT_EQ(messages.Count(), 1u);
    const std::string& text = messages.Last().text;
    EXPECT_EQ(messages.Last().caption, "Open");
    EXPECT_EQ(text.rfind("Error opening file:\n" + File("digits.ost"), 0), 0u);
    EXPECT_NE(text.find("'" + std::string(kQuotedValueMax, '7') + "\xE2\x80\xA6' is not a valid integer value"),
              std::string::npos)
        << text.substr(0, 400);
    EXPECT_LT(text.size(), 500u);
}

TEST_F(MainWindowHostileFiles, AMegabyteDataSetNameMakesAShortCaptionOnce)
{
    Make();
    const std::string name(4 << 20, 'N');
    CDoc* doc = Open("name.ost", Document(TableWindow(1, Placement(300, 200)), DataSet(name, 1, SeriesText(3))));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(messages.Count(), 0u);
    ASSERT_EQ(doc->dataSets->Count(), 1);
    EXPECT_EQ(doc->dataSets->Get(0)->name, name);  // kept whole
    auto* table = dynamic_cast<TTableWinForm*>(doc->wins->Get(0)->form);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Caption(), "name - Table1 - " + std::string(kCaptionMax, 'N') + "\xE2\x80\xA6 - 13.56");
    // The control window's lists show it as short.
    TViewControlForm* control = form->ControlWindow();
    ASSERT_NE(control, nullptr);
    control->UpdateForActiveWindow();
    ASSERT_EQ(control->DataListBox->count(), 1);
    EXPECT_EQ(control->DataListBox->Text(0).toStdString(), std::string(kCaptionMax, 'N') + "\xE2\x80\xA6");

    // Saved, the name is stored whole.
    ASSERT_TRUE(doc->SaveToFile(File("name2.ost")));
    CXMLNode root("Ostrane");
    ASSERT_TRUE(root.LoadFromFile(File("name2.ost")));
    EXPECT_EQ(root.FindChild("Doc")->FindChild("DataSets")->GetChild(0)->GetAttr("name", std::string()), name);
}

TEST_F(MainWindowHostileFiles, WhatALoadLeavesOutIsToldOnceAndTheRestKept)
{
    Make();
    struct Case {
        const char* what;
        std::string dataSets;
        int setsRead;
        int recordsInFirst;
        std::vector<std::string> told;  // each in the one warning
    };
    const std::string bad = "17,0,13.56,x,0.5,-30";
    const std::string beforeNul = Document("<Run />\r\n", DataSet("A", 1, SeriesText(5)));
    const std::string nulLine = std::to_string(std::count(beforeNul.begin(), beforeNul.end(), '\n') - 2);
    const Case cases[] = {
        {"a NUL byte between two data sets: the first is read",
         DataSet("A", 1, SeriesText(5)) + std::string(1, '\0') + DataSet("B", 2, SeriesText(5)), 1, 5,
         {"A NUL byte on line " + nulLine + " ends the text: nothing after it was read"}},
        {"a line that is not a record: the others are read",
         DataSet("A", 1, SeriesText(200, 17, bad)) + DataSet("B", 2, SeriesText(5)), 2, 199,
         {"Data set \"A\", series 13.56: a line that is not a record was skipped, after record 17: \"" + bad + "\""}},
        {"several such lines: counted, the first quoted",
         DataSet("A", 1, SeriesText(20, 3, "oops") + "junk\r\n"), 1, 19,
         {"Data set \"A\", series 13.56: 2 lines that are not records were skipped, the first after record 3: "
          "\"oops\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = File("partial.ost");
        CDoc* doc = Open("partial.ost", Document("<Run />\r\n", c.dataSets));
        ASSERT_NE(doc, nullptr);
        ASSERT_EQ(doc->dataSets->Count(), c.setsRead);
        EXPECT_EQ(doc->dataSets->Get(0)->Get(0)->Count(), c.recordsInFirst);
        EXPECT_EQ(doc->wins->Count(), 1);
        EXPECT_FALSE(doc->modified);
        ASSERT_EQ(messages.Count(), 1u);
        const std::string text = PartlyReadWarning(path);
        for (const std::string& note : c.told)
            EXPECT_NE(text.find(note), std::string::npos) << text;
        form->CloseDocument(doc);
    }
}

// A document that lists more windows than anyone can work with opens its
// first kMaxStoredWindows, in the file's order, and the warning says how many
// of which kind it left out.
TEST_F(MainWindowHostileFiles, FileOpenOfTooManyWindowsOpensTheFirstAndTellsTheRest)
{
    Make();
    static_assert(kMaxStoredWindows == 1000, "the warning below names the limit");
    const char* names[] = {"Run", "Smith", "Table"};
    std::string windows;
    for (int k = 0; k < kMaxStoredWindows; ++k)
        windows += std::string("<") + names[k % 3] + ">" + Placement(160, 120) + "</" + names[k % 3] + ">\r\n";
    windows += "<Smith>" + Placement(160, 120) + "</Smith>\r\n<Run>" + Placement(160, 120) + "</Run>\r\n<Run>" +
               Placement(160, 120) + "</Run>\r\n";
    const std::string path = File("many.ost");
    WriteAll(path, Document(windows, DataSet("A", 1, SeriesText(3))));
    messages.entries.clear();
    form->chooseOpenFile = [&](QWidget*) { return path; };
    form->Execute(actFileOpen);
    QApplication::processEvents();

    ASSERT_EQ(form->Documents().Count(), 1);
    CDoc* doc = form->GetDocument(0);
    ASSERT_EQ(doc->wins->Count(), kMaxStoredWindows);
    EXPECT_EQ(form->MdiArea()->subWindowList().size(), kMaxStoredWindows);
    CWin* last = doc->wins->Get(kMaxStoredWindows - 1);
    EXPECT_EQ(last->kind, kWinRun);
    EXPECT_EQ(Frame(last)->windowTitle().toStdString(), "many - Run334");
    EXPECT_EQ(g_ActiveWin, last);
    EXPECT_EQ(doc->dataSets->Count(), 1) << "what follows the windows is read";
    EXPECT_FALSE(doc->modified);
    ASSERT_EQ(messages.Count(), 1u);
    const std::string text = PartlyReadWarning(path);
    EXPECT_NE(text.find("Only the first 1000 of the 1003 windows were opened: 3 were left out (2 Run, 1 Smith chart)"),
              std::string::npos)
        << text;
}

// The windows a file opens are not activated one after the other on the
// way (each activation restacks and reactivates every window of the area):
// the last one becomes the active window at the end.
TEST_F(MainWindowHostileFiles, FileOpenActivatesOnlyTheLastWindowItOpens)
{
    Make();
    std::string windows;
    for (int k = 0; k < 12; ++k)
        windows += (k % 2 ? "<Smith>" + Placement(300, 200) + "</Smith>\r\n" : TableWindow(1, Placement(300, 200)));
    const std::string path = File("twelve.ost");
    WriteAll(path, Document(windows, DataSet("A", 1, SeriesText(3))));
    std::vector<QMdiSubWindow*> activated;
    QObject listening;  // ends the connection with the test
    QObject::connect(form->MdiArea(), &QMdiArea::subWindowActivated, &listening,
                     [&activated](QMdiSubWindow* sub) { activated.push_back(sub); });
    form->chooseOpenFile = [&](QWidget*) { return path; };
    form->Execute(actFileOpen);
    QApplication::processEvents();

    ASSERT_EQ(form->Documents().Count(), 1);
    CDoc* doc = form->GetDocument(0);
    ASSERT_EQ(doc->wins->Count(), 12);
    QWidget* last = Frame(doc->wins->Get(11));
    for (QMdiSubWindow* sub : activated)
        EXPECT_TRUE(sub == nullptr || sub == last) << "an earlier window was activated: "
                                                   << sub->windowTitle().toStdString();
    EXPECT_EQ(form->MdiArea()->activeSubWindow(), last);
    EXPECT_EQ(g_ActiveWin, doc->wins->Get(11));
    EXPECT_EQ(messages.Count(), 0u);
}

// The warning about what a load left out names a long path whole, broken
// after its folders.
TEST_F(MainWindowHostileFiles, WhatALoadLeavesOutNamesTheFileOfALongPath)
{
    Make();
    const std::string folder = std::string(150, 'f');
    std::filesystem::create_directory(File(folder));
    const std::string name = folder + "/measurement of the third chamber.ost";
    CDoc* doc = Open(name, Document("<Run />\r\n", DataSet("A", 1, SeriesText(20, 3, "oops"))));
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(messages.Count(), 1u);
    const std::string& text = messages.Last().text;
    const std::string head = "Not everything in this file was read:\n" + PathForMessage(File(name)) + "\n";
    ASSERT_EQ(text.rfind(head, 0), 0u) << text;
    EXPECT_NE(text.find("\n" + folder + "/\nmeasurement of the third chamber.ost\n"), std::string::npos) << text;
}

} // namespace
