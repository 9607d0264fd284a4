// Records and data sets a reader could lose without a word, through the
// main window: a document whose trailing blanks an editor stripped, data
// sets in elements File > Open passes over, and another program's broken
// data-set text pasted with the control window's Paste data.
#include <QAction>
#include <QApplication>

#include <string>
#include <utility>
#include <vector>

#include "MainWindowTestFixture.h"
#include "app/Commands.h"
#include "app/ControlWindow.h"
#include "app/DataSetList.h"
#include "data/DataSets.h"
#include "data/DataStore.h"
#include "document/Doc.h"
#include "foundation/Messages.h"
#include "platform/Seams.h"

namespace {

using namespace std::string_literals;

constexpr char kFreq[] = "13560000,1,0,0,13560000";

// A "DataSet" element as the program writes it, with `records` records.
std::string DataSetText(const std::string& name, int records)
{
    std::string text = "<DataSet name=\"" + name + "\" label=\"\" selected=\"false\" id=\"1\">\r\n<Data Freq=\"" +
                       kFreq + "\" size=\"" + std::to_string(records) + "\"> \r\nt,status,f,v,i,phase";
    for (int k = 0; k < records; ++k)
        text += "\r\n" + std::to_string(k) + ",0,13.56," + std::to_string(k + 1) + ",0.5,-30";
    return text + "\r\n</Data>\r\n</DataSet>\r\n";
}

// Every line without its trailing blanks and tabs, as an editor that strips
// them saves a file.
std::string StripTrailingBlanks(const std::string& text)
{
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find("\r\n", at);
        const bool last = end == std::string::npos;
        if (last)
            end = text.size();
        std::size_t keep = end;
        while (keep > at && (text[keep - 1] == ' ' || text[keep - 1] == '\t'))
            --keep;
        out.append(text, at, keep - at);
        if (last)
            break;
        out += "\r\n";
        at = end + 2;
    }
    return out;
}

class MainWindowReadInPart : public MainWindowFixture {
protected:
    // A new document (File > New) holding data sets of those names, each
    // with a series of `records` records at 13.56 and at 27.12 MHz.
    CDoc* NewDocumentWithDataSets(const std::vector<std::string>& names, int records)
    {
        form->Execute(actFileNew);
        CDoc* doc = g_ActiveDoc;
        if (!doc)
            return nullptr;
        for (const std::string& name : names) {
            CDataSet* set = doc->dataSets->Add();
            set->name = name;
            set->id = doc->dataSets->NewId();
            for (std::uint32_t f : {13560000u, 27120000u}) {
                CData* data = set->Add();
                data->freq->Set(f, 1, 0, 0);
                for (int k = 0; k < records; ++k) {
                    SDataRec rec;
                    rec.t = k;
                    rec.v = 100 + k;
                    rec.i = 1.5;
                    rec.phase = -30;
                    rec.f = f * 1e-6;
                    data->Append(&rec);
                }
            }
        }
        doc->UpdateFreqs();
        doc->SetModified();
        return doc;
    }

    // Saves the active document through File > Save under `name` and
    // closes it; the file's text.
    std::string SaveAndClose(const std::string& name)
    {
        saveAnswer = File(name);
        form->Execute(actFileSave);
        const std::string text = ReadAll(File(name + ".ost"));
        form->Execute(actFileClose);
        return text;
    }

    // Opens the file through File > Open; the document it made.
    CDoc* OpenThroughMenu(const std::string& path)
    {
        messages.entries.clear();
        const int before = form->Documents().Count();
        form->chooseOpenFile = [path](QWidget*) { return path; };
        form->Execute(actFileOpen);
        QApplication::processEvents();
        if (form->Documents().Count() != before + 1)
            return nullptr;
        return form->GetDocument(before);
    }

    // Each data set of the document as "caption:records,records".
    static std::vector<std::string> Contents(const CDoc& doc)
    {
        std::vector<std::string> out;
        for (const auto& set : doc.dataSets->sets) {
            std::string line = set->GetCaption() + ":";
            for (const auto& data : set->items)
                line += std::to_string(data->Count()) + ",";
            out.push_back(line);
        }
        return out;
    }
};

// A document the program saved, its trailing blanks stripped by an editor
// (the blank after each "Data" start tag goes with them): it opens with
// every record and no warning, and saving it writes them all again.
TEST_F(MainWindowReadInPart, RecordsComeBackWhenAnEditorStrippedTheBlankAfterTheDataTag)
{
    Make();
    ASSERT_NE(NewDocumentWithDataSets({"first", "second"}, 4), nullptr);
    const std::string path = File("stripped.ost");
    const std::string written = SaveAndClose("stripped");
    ASSERT_NE(written.find("> \r\nt,status"), std::string::npos);
    const std::string stripped = StripTrailingBlanks(written);
    ASSERT_EQ(stripped.find(" \r\n"), std::string::npos);
    WriteAll(path, stripped);
    ASSERT_EQ(form->Documents().Count(), 0);

    const std::vector<std::string> expected = {"first:4,4,", "second:4,4,"};
    CDoc* opened = OpenThroughMenu(path);
    ASSERT_NE(opened, nullptr);
    ASSERT_EQ(Contents(*opened), expected);
    EXPECT_EQ(opened->dataSets->Get(1)->Get(1)->GetRecord(3)->v, 103);
    EXPECT_EQ(messages.Count(), 0u) << messages.Last().text;

    opened->SetModified();
    form->Execute(actFileSave);
    form->Execute(actFileClose);
    CDoc* again = OpenThroughMenu(path);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Contents(*again), expected);
    EXPECT_EQ(messages.Count(), 0u);
}

// A document the program saved, changed as a tool that passes it through
// changes it: XML allows any of space, tab, CR and LF inside a tag, and a
// script may trim the blank and the line break after each "Data" start
// tag. File > Open reads every record and says nothing; File > Save then
// writes the data sets as the program wrote them. What the reader still
// leaves out (an element inside a "Data" text and the lines after it, a
// "Doc" element after the first) the warning of the open names, before a
// save writes the document without it.
TEST_F(MainWindowReadInPart, FileOpenReadsEveryBlankATagMayHoldAndNamesWhatItLeavesOut)
{
    Make();
    ASSERT_NE(NewDocumentWithDataSets({"run A", "run B"}, 20), nullptr);
    const std::string saved = SaveAndClose("saved");
    const std::size_t setsAt = saved.find("  <DataSets id=\"2\">\r\n");
    const std::size_t setsEnd = saved.find("  </DataSets>\r\n");
    ASSERT_NE(setsAt, std::string::npos);
    ASSERT_NE(setsEnd, std::string::npos);
    const std::string setsElement = saved.substr(setsAt, setsEnd + 15 - setsAt);
    auto replaceAll = [](std::string text, const std::string& from, const std::string& to) {
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    auto replaceOnce = [&saved](const std::string& from, const std::string& to) {
        std::string text = saved;
        const auto at = text.find(from);
        return at == std::string::npos ? std::string() : text.replace(at, from.size(), to);
    };
    const std::vector<std::string> all = {"run A:20,20,", "run B:20,20,"};
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> read;  // Contents of the opened document
        std::string note;               // "": no warning
    };
    const Case cases[] = {
        {"an XML formatter wrapped the attribute of DataSets", replaceOnce("<DataSets id=", "<DataSets\r\n    id="), all,
         ""},
        {"a tab after the name of DataSets", replaceOnce("<DataSets id=", "<DataSets\tid="), all, ""},
        {"a line break before the end of the Doc tag", replaceOnce("<Doc>", "<Doc\r\n  >"), all, ""},
        {"the Data headers right after their start tags", replaceAll(saved, "> \r\nt,status", ">t,status"), all, ""},
        {"a second Doc element with a tab after its name",
         replaceOnce("</Doc>\r\n", "</Doc>\r\n  <Doc\t>\r\n" + setsElement + "  </Doc\t>\r\n"), all,
         "2 data sets in a \"Doc\" element after the first were not read: \"run A\", \"run B\""},
        {"an element inside a Data text",
         replaceOnce("t,status,f,v,i,phase\r\n", "t,status,f,v,i,phase\r\n<Note />\r\n"),
         {"run A:0,20,", "run B:20,20,"},
         "Data set \"run A\", series 13.56: an element \"Note\" stands in its text after record 0: it and the "
         "lines after it were not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.text.empty());
        const std::string path = File("changed.ost");
        WriteAll(path, c.text);
        CDoc* doc = OpenThroughMenu(path);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(Contents(*doc), c.read);
        if (c.note.empty()) {
            EXPECT_EQ(messages.Count(), 0u) << messages.Last().text;
        } else if (messages.Count() != 1u) {
            ADD_FAILURE() << messages.Count() << " messages instead of the warning";
        } else {
            EXPECT_EQ(messages.Last().kind, MessageKind::Warning);
            EXPECT_EQ(messages.Last().caption, "Open");
            const std::string& text = messages.Last().text;
            EXPECT_EQ(text.rfind("Not everything in this file was read:\n" + PathForMessage(path) + "\n" + c.note +
                                     "\nSaving the document over the file would lose it.", 0),
                      0u)
                << text;
        }
        // Saved, the data sets read are written as the program writes them.
        doc->SetModified();
        messages.entries.clear();
        form->Execute(actFileSave);
        EXPECT_EQ(messages.Count(), 0u) << messages.Last().text;
        const std::string again = ReadAll(path);
        if (c.read == all) {
            EXPECT_EQ(again.substr(again.find("  <DataSets ")), saved.substr(setsAt));
        }
        form->Execute(actFileClose);
        ASSERT_EQ(form->Documents().Count(), 0);
    }
}

// Data sets in an element File > Open does not read (a "DataSets" element
// after an empty first one, another "Doc" element, a "DataSets" element
// whose name holds a NUL byte) are named in the warning of what the open
// left out, before a save would write the document without them.
TEST_F(MainWindowReadInPart, DataSetsTheOpenPassesOverAreNamedInItsWarning)
{
    Make();
    const std::string sets = DataSetText("run A", 3) + DataSetText("run B", 2);
    auto document = [](const std::string& doc, const std::string& more = "") {
        return "<?xml version=\"1.0\"?>\r\n<Ostrane>\r\n<Doc>\r\n<Windows>\r\n<Run />\r\n</Windows>\r\n" + doc +
               "</Doc>\r\n" + more + "</Ostrane>\r\n";
    };
    struct Case {
        const char* what;
        std::string text;
        std::string note;
    };
    const Case cases[] = {
        {"an empty first DataSets element",
         document("<DataSets id=\"1\">\r\n</DataSets>\r\n<DataSets id=\"2\">\r\n" + sets + "</DataSets>\r\n"),
         "2 data sets in a \"DataSets\" element after the first were not read: \"run A\", \"run B\""},
        {"a self-closing first DataSets element",
         document("<DataSets id=\"1\" />\r\n<DataSets id=\"2\">\r\n" + sets + "</DataSets>\r\n"),
         "2 data sets in a \"DataSets\" element after the first were not read: \"run A\", \"run B\""},
        {"a second Doc element",
         document("<DataSets id=\"1\" />\r\n", "<Doc>\r\n<DataSets id=\"2\">\r\n" + sets + "</DataSets>\r\n</Doc>\r\n"),
         "2 data sets in a \"Doc\" element after the first were not read: \"run A\", \"run B\""},
        {"a NUL byte in the name of the DataSets element",
         document("<DataSets\0 id=\"2\">\r\n"s + sets + "</DataSets>\r\n"),
         "2 data sets in a \"DataSets\" element with a NUL byte in its name were not read: \"run A\", \"run B\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = File("passed over.ost");
        WriteAll(path, c.text);
        CDoc* doc = OpenThroughMenu(path);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->dataSets->Count(), 0);
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Last().kind, MessageKind::Warning);
        EXPECT_EQ(messages.Last().caption, "Open");
        const std::string& text = messages.Last().text;
        EXPECT_EQ(text.rfind("Not everything in this file was read:\n" + PathForMessage(path) + "\n", 0), 0u) << text;
        EXPECT_NE(text.find("\n" + c.note + "\n"), std::string::npos) << text;
        form->Execute(actFileClose);
    }
}

// Paste data of the control window's Data page with another program's
// text: one whose blank after each "Data" start tag was stripped pastes
// every record; one that breaks off pastes the data sets before the break,
// selected, and says what it left out and why after the command.
TEST_F(MainWindowReadInPart, PasteDataTellsWhatABrokenTextLeftOut)
{
    Make();
    form->Execute(actFileNew);
    CDoc* doc = g_ActiveDoc;
    ASSERT_NE(doc, nullptr);
    TViewControlForm* control = form->ControlWindow();
    ASSERT_NE(control, nullptr);
    control->show();
    QApplication::processEvents();

    auto oneLine = [](const std::string& sets) { return "<OSTData><DataSets>" + sets; };
    const std::string whole = DataSetText("run A", 3) + DataSetText("run B", 2);
    // The program's own copy of two data sets, changed as another program
    // may change it: blanks XML allows inside a tag, the blank and the line
    // break after each "Data" start tag trimmed, an element in a "Data" text.
    for (const auto& [name, records] : {std::pair{"run A", 3}, std::pair{"run B", 2}}) {
        CDataSet* set = doc->dataSets->Add();
        set->name = name;
        set->selected = true;
        CData* data = set->Add();
        data->freq->Set(13560000, 1, 0, 0);
        for (int k = 0; k < records; ++k) {
            SDataRec rec;
            rec.t = k;
            rec.v = k + 1;
            data->Append(&rec);
        }
    }
    doc->dataSets->CopySelectedToClipboard();
    const std::string copied = Clipboard().GetText();
    ASSERT_EQ(copied.rfind("<OSTData><DataSets><DataSet name=", 0), 0u);
    auto changed = [&copied](const std::string& from, const std::string& to, bool all) {
        std::string text = copied;
        for (auto at = text.find(from); at != std::string::npos; at = all ? text.find(from, at + to.size()) : text.npos)
            text.replace(at, from.size(), to);
        return text;
    };
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> pasted;  // Contents of the document afterwards
        std::string note;                 // "": no warning
    };
    const Case cases[] = {
        {"the blanks after the Data tags stripped",
         StripTrailingBlanks(oneLine(whole) + "</DataSets></OSTData>"), {"run A:3,", "run B:2,"}, ""},
        {"breaks off in the second data set", oneLine(whole.substr(0, whole.find("run B") + 40)), {"run A:3,"},
         "The text could not be read to its end (Unexpected end of XML text): nothing after data set 1 was pasted"},
        {"breaks off in the first data set", oneLine(whole.substr(0, 60)), {},
         "The text could not be read to its end (Unexpected end of XML text): no data set was pasted"},
        {"a line break before the end of the DataSets tag", changed("<DataSets>", "<DataSets\r\n>", false),
         {"run A:3,", "run B:2,"}, ""},
        {"the attributes of each DataSet on lines of their own", changed("<DataSet name=", "<DataSet\r\nname=", true),
         {"run A:3,", "run B:2,"}, ""},
        {"tabs around each '='", changed("=\"", "\t=\t\"", true), {"run A:3,", "run B:2,"}, ""},
        {"the Data headers right after their start tags", changed("> \r\nt,status", ">t,status", true),
         {"run A:3,", "run B:2,"}, ""},
        {"an element inside a Data text", changed("phase\r\n", "phase\r\n<Note />\r\n", false),
         {"run A:0,", "run B:2,"},
         "Data set \"run A\", series 13.56: an element \"Note\" stands in its text after record 0: it and the lines "
         "after it were not read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        doc->dataSets->Clear();
        control->UpdateDataPage();
        Clipboard().SetText(c.text);
        control->UpdateActions();
        ASSERT_TRUE(control->PasteDataAction->isEnabled());
        messages.entries.clear();
        control->PasteDataAction->trigger();
        QApplication::processEvents();
        RunPostedTasks();

        EXPECT_EQ(Contents(*doc), c.pasted);
        for (const auto& set : doc->dataSets->sets)
            EXPECT_TRUE(set->selected) << set->name;
        EXPECT_EQ(control->DataListBox->count(), static_cast<int>(c.pasted.size()));
        if (c.note.empty()) {
            EXPECT_EQ(messages.Count(), 0u) << messages.Last().text;
            continue;
        }
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Last().kind, MessageKind::Warning);
        EXPECT_EQ(messages.Last().caption, "Paste");
        EXPECT_EQ(messages.Last().text, "Not everything on the clipboard was pasted:\n" + c.note);
    }
}

} // namespace
