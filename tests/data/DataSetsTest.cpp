/*
 * Tests CDataSets and CDataSet: list and selection operations, handing out ids, the XML text
 * written and read back, tolerance of bad CSV lines and of reformatted tags, reading large texts
 * on threads with notes kept in file order, and copy and paste through the clipboard, including
 * the probe and the warning shown afterwards. Helpers build sample sets, read a "DataSets" element
 * from text and list ids and selection. CountingClipboard installs itself as the clipboard seam
 * and counts how much of the clipboard the paste probe fetches.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <string>
#include <vector>

#include "common/Recorders.h"
#include "common/TagBlanks.h"
#include "data/DataSets.h"
#include "data/SeriesReader.h"
#include "foundation/Exceptions.h"
#include "foundation/XmlNode.h"
#include "platform/Seams.h"

namespace {

// A clipboard that counts how often its whole text and how often a part of
// it is fetched, and how long the longest part was.
class CountingClipboard : public IClipboard {
public:
    // Installed as the clipboard seam while the object lives; the destructor clears the seam
    // again.
    CountingClipboard() { SetClipboard(this); }
    ~CountingClipboard() override { SetClipboard(nullptr); }
    std::string GetText() override
    {
        ++reads;
        return text;
    }
    // Keeps the largest prefix asked for, so a test can bound how far the probe looks into the
    // text.
    std::string GetTextPrefix(std::size_t maxBytes) override
    {
        ++prefixReads;
        longestPrefix = std::max(longestPrefix, maxBytes);
        return text.substr(0, maxBytes);
    }
    // Each new text bumps changes, which ChangeCount reports; the probe test uses this to show
    // that a prefix is fetched again only after a change.
    void SetText(std::string t) override
    {
        text = std::move(t);
        ++changes;
    }
    std::uint64_t ChangeCount() override { return changes; }

    std::string text;
    std::uint64_t changes = 0;
    int reads = 0;
    int prefixReads = 0;
    std::size_t longestPrefix = 0;
};

// f, i and phase are fixed and only t, status and v vary; for example, Rec(0.5, 1, 1235.5678) is
// stored as "0.5,1,27.12,1235.57,0.5,-45".
SDataRec Rec(double t, std::uint32_t status, double v)
{
    SDataRec r;
    r.t = t;
    r.status = status;
    r.f = 27.12;
    r.v = v;
    r.i = 0.5;
    r.phase = -45;
    return r;
}

// A data set with an empty 13.56 MHz series and a three-record 27.12 MHz one.
CDataSet* AddSample(CDataSets& sets, const std::string& name, int id)
{
    CDataSet* set = sets.Add();
    set->name = name;
    set->id = id;
    // The first series gets no records; its stored Freq gains the fifth field 13560000, and the
    // second series' gains 27120000 (13560000 × 2).
    set->Add()->freq->Set(13560000, 1, 0, 0);
    CData* data = set->Add();
    data->freq->Set(13560000, 2, 0, 0);
    for (int k = 0; k < 3; ++k) {
        // k = 0, 1, 2 gives t 0, 0.5, 1, status 0, 1, 2 and v 1234.5678, 1235.5678, 1236.5678.
        const SDataRec r = Rec(k * 0.5, static_cast<std::uint32_t>(k), 1234.5678 + k);
        data->Append(&r);
    }
    return set;
}

// Ids in list order, used to check the order after swaps, deletes and pastes.
std::vector<int> Ids(const CDataSets& sets)
{
    std::vector<int> ids;
    for (int k = 0; k < sets.Count(); ++k)
        ids.push_back(sets.Get(k)->id);
    return ids;
}

std::vector<bool> Selection(const CDataSets& sets)
{
    std::vector<bool> sel;
    for (int k = 0; k < sets.Count(); ++k)
        sel.push_back(sets.Get(k)->selected);
    return sel;
}

// Reads a "DataSets" element from its text.
bool ReadDataSets(CDataSets& sets, const std::string& text)
{
    CXMLNode node;
    node.ParseElement(text, 1);
    // Exceptions from parsing or from Xchg reach the caller; the tests that expect EConvertError
    // depend on this.
    return sets.Xchg(&node);
}

} // namespace

TEST(DataSets, SelectionAndListOperations)
{
    CDataSets sets;
    for (int id : {1, 2, 3})
        sets.Add()->id = id;
    // GetSelected gives a set only when exactly one is selected: with none selected and with two
    // selected it gives null.
    EXPECT_EQ(sets.GetSelected(), nullptr);
    sets.Get(1)->selected = true;
    EXPECT_EQ(sets.GetSelected(), sets.Get(1));
    sets.Get(0)->selected = true;
    EXPECT_EQ(sets.GetSelected(), nullptr);
    EXPECT_EQ(sets.CountSelected(), 2);

    // Swaps with an index outside 0..2, here 3 and -1, leave the order unchanged.
    sets.Swap(0, 3);
    sets.Swap(-1, 0);
    EXPECT_EQ(Ids(sets), (std::vector<int>{1, 2, 3}));
    sets.Swap(0, 2);
    EXPECT_EQ(Ids(sets), (std::vector<int>{3, 2, 1}));
    // Swapping back restores 1, 2, 3 with ids 1 and 2 selected, so DeleteSelected leaves only id
    // 3.
    sets.Swap(0, 2);

    sets.DeleteSelected();
    EXPECT_EQ(Ids(sets), (std::vector<int>{3}));
    // Delete ignores an index past the end and a negative one.
    sets.Delete(1);
    sets.Delete(-1);
    EXPECT_EQ(sets.Count(), 1);
    EXPECT_EQ(sets.FindById(3), sets.Get(0));
    EXPECT_EQ(sets.FindById(1), nullptr);
    // Get past the end gives null.
    EXPECT_EQ(sets.Get(1), nullptr);
    EXPECT_EQ(sets.IndexOf(sets.Get(0)), 0);

    CDataSet* set = sets.Get(0);
    // The caption is empty with neither name nor label, the name when there is no label, and the
    // label once one is set.
    EXPECT_EQ(set->GetCaption(), "");
    set->name = "2024/01/04 09:05:07";
    EXPECT_EQ(set->GetCaption(), "2024/01/04 09:05:07");
    set->label = "warm-up";
    EXPECT_EQ(set->GetCaption(), "warm-up");

    CData* a = set->Add();
    a->freq->Set(13560000, 1, 0, 0);
    CData* b = set->Add();
    b->freq->Set(13560000, 1, 2000000, -1);
    // b differs from a only in its last two fields; the probe shares those with b, differs in m1
    // (9), and still finds b.
    CFreq probe;
    probe.Set(13560000, 9, 2000000, -1); // m1 does not count for a product
    EXPECT_EQ(set->FindByFreq(&probe), b);
    // With no product the second field counts: m1 = 2 matches neither a (1) nor b.
    probe.Set(13560000, 2, 0, 0);
    EXPECT_EQ(set->FindByFreq(&probe), nullptr);
    // Delete(2) is past the end of the two series and is ignored; Delete(0) removes a, which
    // leaves b at index 0.
    set->Delete(2);
    set->Delete(0);
    EXPECT_EQ(set->Count(), 1);
    EXPECT_EQ(set->Get(0), b);
    EXPECT_EQ(set->Get(1), nullptr);

    sets.lastId = 9;
    sets.Clear();
    EXPECT_EQ(sets.Count(), 0);
    EXPECT_EQ(sets.lastId, 9); // ids are never reused within a document
    // With lastId kept at 9 after Clear, NewId gives 9 + 1 = 10 and no id is reused.
    EXPECT_EQ(sets.NewId(), 10);
}

TEST(DataSets, NewIdAfterTheLargestInt)
{
    CDataSets sets;
    sets.lastId = INT_MAX;
    for (int id : {1, 2, 4, INT_MAX})
        sets.Add()->id = id;
    // lastId + 1 would overflow INT_MAX; NewId instead gives 3, the gap after ids 1 and 2, and
    // leaves lastId unchanged.
    EXPECT_EQ(sets.NewId(), 3);
    EXPECT_EQ(sets.lastId, INT_MAX);
}

TEST(DataSets, StoredTextAndReadBack)
{
    CDataSets sets;
    sets.lastId = 4;
    CDataSet* set = AddSample(sets, "run 1/2", 4);
    set->label = "";
    set->selected = true;

    CXMLNode node("DataSets");
    ASSERT_TRUE(sets.Xchg(&node));
    std::string text;
    // Indenting starts at two spaces and grows by two per level; the Data texts are not indented,
    // and each follows its start tag after a blank and CR LF.
    node.PrintLines(text, 2);
    // The name is written form-encoded ('+' for the blank, %2F for '/'); each Freq gains the
    // product frequency 13560000 × m1; v prints 1234.5678 as 1234.57; size gives the record count.
    const std::string expected =
        "  <DataSets id=\"4\">\r\n"
        "    <DataSet name=\"run+1%2F2\" label=\"\" selected=\"true\" id=\"4\">\r\n"
        "      <Data Freq=\"13560000,1,0,0,13560000\" size=\"0\"> \r\n"
        "t,status,f,v,i,phase\r\n"
        "</Data>\r\n"
        "      <Data Freq=\"13560000,2,0,0,27120000\" size=\"3\"> \r\n"
        "t,status,f,v,i,phase\r\n"
        "0,0,27.12,1234.57,0.5,-45\r\n"
        "0.5,1,27.12,1235.57,0.5,-45\r\n"
        "1,2,27.12,1236.57,0.5,-45\r\n"
        "</Data>\r\n"
        "    </DataSet>\r\n"
        "  </DataSets>\r\n";
    EXPECT_EQ(text, expected);

    CDataSets back;
    // substr(2) drops the two-space indent so that the text starts at the '<' of the tag.
    ASSERT_TRUE(ReadDataSets(back, text.substr(2)));
    EXPECT_EQ(back.lastId, 4);
    ASSERT_EQ(back.Count(), 1);
    const CDataSet* b = back.Get(0);
    EXPECT_EQ(b->name, "run 1/2");
    EXPECT_EQ(b->label, "");
    EXPECT_TRUE(b->selected);
    EXPECT_EQ(b->id, 4);
    ASSERT_EQ(b->Count(), 2);
    EXPECT_EQ(b->Get(0)->Count(), 0);
    // The frequency read back comes from the Freq attribute, and the records from the Data text.
    EXPECT_EQ(b->Get(0)->freq->f, 13560000u);
    const CData* data = b->Get(1);
    ASSERT_EQ(data->Count(), 3);
    EXPECT_EQ(data->freq->m1, 2u);
    EXPECT_EQ(data->GetRecord(0)->v, 1234.57); // six significant digits
    EXPECT_EQ(data->GetRecord(2)->t, 1);
    EXPECT_EQ(data->GetRecord(2)->status, 2u);
}

TEST(DataSets, ReadingTolerance)
{
    // A bad CSV line is passed over and the lines after it read; another
    // element name still gives a series (frequency all 0 without "Freq");
    // "size" is not read.
    CDataSets sets;
    ASSERT_TRUE(ReadDataSets(sets,
                             "<DataSets id=\"2\"><DataSet name=\"a\" id=\"2\">"
                             "<Data Freq=\"13560000,1,0,0,13560000\" size=\"7\"> \r\nh\r\n1,0,1,1,1,1\r\n2,0,1,1,1\r\n3,0,1,1,1,1\r\n</Data>"
                             "<Other> \r\nh\r\n5,0,1,1,1,1\r\n</Other>"
                             "</DataSet></DataSets>"));
    ASSERT_EQ(sets.Count(), 1);
    const CDataSet* set = sets.Get(0);
    ASSERT_EQ(set->Count(), 2);
    // The five-field line is passed over, so records t = 1 and t = 3 remain: record 1 has t 3, and
    // size 7 is not checked against this count of 2.
    ASSERT_EQ(set->Get(0)->Count(), 2);
    EXPECT_EQ(set->Get(0)->GetRecord(1)->t, 3);
    EXPECT_EQ(set->Get(1)->Count(), 1);
    // The "Other" element has no Freq, so f1 stays 0.
    EXPECT_EQ(set->Get(1)->freq->f1, 0u);
    EXPECT_EQ(set->Get(1)->GetRecord(0)->t, 5);
}

// An editor or script that strips trailing blanks takes the blank after
// each "Data" start tag: the text then begins with the line break; one that
// trims the text takes the line break too, and the header follows the tag.
// An XML formatter wraps the attributes of a tag onto lines of their own.
// The records are read all the same, from a file's lines (CR LF or LF
// alone) as from the clipboard's one-line text.
TEST(DataSets, RecordsAreReadWhenAToolChangedTheBlanksAroundTheTags)
{
    // After each replacement the search goes on past the inserted text, so a `to` that contains
    // `from` is not replaced again.
    auto replaceAll = [](std::string s, const std::string& from, const std::string& to) {
        for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
            s.replace(at, from.size(), to);
        return s;
    };
    CDataSets written;
    written.lastId = 2;
    AddSample(written, "a", 1)->selected = true;
    AddSample(written, "b", 2)->selected = true;
    CXMLNode node("DataSets");
    ASSERT_TRUE(written.Xchg(&node));
    std::string file;
    node.PrintLines(file, 0);
    // The clipboard text holds line breaks only in its Data texts, so both layouts are tried.
    written.CopySelectedToClipboard();
    const std::string clipboard = Clipboard().GetText();
    // Both texts must hold the blank and CR LF before the header; otherwise the replacements below
    // would change nothing and every case would test the unchanged text.
    ASSERT_NE(file.find("> \r\nt,status"), std::string::npos);
    ASSERT_NE(clipboard.find("> \r\nt,status"), std::string::npos);

    struct Case {
        const char* what;
        std::string text;
        bool paste;
    };
    // stripped keeps the line break after each Data start tag, and trimmed removes it too, so the
    // header follows the '>' directly.
    const std::string stripped = replaceAll(file, "> \r\n", ">\r\n");
    const std::string trimmed = replaceAll(file, "> \r\n", ">");
    // Each attribute on a line of its own, and the '>' of each tag too.
    auto wrapped = [](const std::string& text, const std::string& lineEnd) {
        // Each blank becomes a line break and four spaces, a line break goes before each '>', and
        // nothing goes around '='.
        return ReformatTags(text, lineEnd + "    ", "", lineEnd);
    };
    const Case cases[] = {
        {"file, CR LF", stripped, false},
        {"file, LF alone", replaceAll(stripped, "\r\n", "\n"), false},
        {"file, CR alone", replaceAll(stripped, "\r\n", "\r"), false},
        {"clipboard", replaceAll(clipboard, "> \r\n", ">\r\n"), true},
        {"clipboard, LF alone", replaceAll(replaceAll(clipboard, "> \r\n", ">\n"), "\r\n", "\n"), true},
        {"file, the header right after the tag", trimmed, false},
        {"file, the header after the blank", replaceAll(file, "> \r\n", "> "), false},
        {"clipboard, the header right after the tag", replaceAll(clipboard, "> \r\n", ">"), true},
        {"file, tags wrapped", wrapped(file, "\r\n"), false},
        {"file, tabs in the tags", ReformatTags(file, "\t", "\t", "\t"), false},
        {"file, tags wrapped, the header right after the tag", wrapped(trimmed, "\r\n"), false},
        {"clipboard, tags wrapped", wrapped(clipboard, "\r\n"), true},
    };
    // These guard that the replacements took effect: no blank is left before a CR, and in trimmed
    // the header stands where the blank stood, since the text before it is the same.
    ASSERT_EQ(stripped.find("> \r"), std::string::npos);
    ASSERT_EQ(trimmed.find(">t,status"), file.find("> \r\nt,status"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh recorder for each case, so only this case's messages are counted; after
        // RunPostedTasks none may have been shown.
        MessageRecorder messages;
        CDataSets sets;
        if (c.paste) {
            Clipboard().SetText(c.text);
            // With true the text is pasted; the false form used in the other tests only probes.
            ASSERT_TRUE(sets.PasteFromClipboard(true));
        } else {
            ASSERT_TRUE(ReadDataSets(sets, c.text));
        }
        ASSERT_EQ(sets.Count(), 2);
        for (int k = 0; k < 2; ++k) {
            const CDataSet* set = sets.Get(k);
            ASSERT_EQ(set->Count(), 2);
            EXPECT_EQ(set->Get(0)->Count(), 0);
            ASSERT_EQ(set->Get(1)->Count(), 3);
            EXPECT_EQ(set->Get(1)->GetRecord(0)->v, 1234.57);
            EXPECT_EQ(set->Get(1)->GetRecord(2)->status, 2u);
        }
        RunPostedTasks();
        EXPECT_EQ(messages.Count(), 0u);
    }
}

// Data sets whose series hold enough text to be read on several threads
// read as each series' text read alone, and what their texts leave out is
// told series by series in the order of the file; a data set that fails to
// read ends the reading, and those before it keep their records.
TEST(DataSets, ManySeriesReadAsEachAlone)
{
    // Series s of set d: 4000 records, and a line that is not a record in
    // three of them, one of which has no frequency (it is named by its
    // number then).
    auto seriesText = [](int d, int s) {
        // It starts with the blank and CR LF that the printer writes after a Data start tag.
        std::string text = " \r\nt,status,f,v,i,phase\r\n";
        for (int k = 0; k < 4000; ++k) {
            // Three bad lines: set 0 series 2 after record 500, set 1 series 3 after record 9, set
            // 2 series 0 after record 7, as the expected notes list them.
            if ((d == 0 && s == 2 && k == 500) || (d == 1 && s == 3 && k == 9) || (d == 2 && s == 0 && k == 7))
                text += "bad " + std::to_string(d) + "\r\n";
            // t grows with k and is offset by d, status is the series number, and v cycles with k
            // % 97, so records differ between series and within each one.
            const SDataRec r = Rec(k * 0.1 + d, static_cast<std::uint32_t>(s), 100.0 + s + k % 97);
            text += FormatDataRec(&r) + "\r\n";
        }
        return text;
    };
    std::string xml = "<DataSets id=\"9\">";
    for (int d = 0; d < 3; ++d) {
        xml += "<DataSet name=\"set" + std::to_string(d) + "\" id=\"" + std::to_string(d + 1) + "\">";
        for (int s = 0; s < 4; ++s) {
            // This series' note calls it "series 4", which is s + 1, and its f stays 0.
            const bool noFreq = d == 1 && s == 3;
            // The fifth Freq field is 13560000 × (s + 1); notes name a series with m1 above 1 as
            // "13.56*m1", so s = 2 gives "13.56*3".
            xml += noFreq ? std::string("<Data>")
                          : "<Data Freq=\"13560000," + std::to_string(s + 1) + ",0,0," +
                                std::to_string(13560000 * (s + 1)) + "\">";
            xml += seriesText(d, s) + "</Data>";
        }
        xml += "</DataSet>";
    }
    // An id that is not an integer makes reading this data set throw EConvertError.
    const std::string tail = "<DataSet name=\"bad\" id=\"x\" />";
    // The text must reach kParallelMin, or the threaded reading this test is about would not be
    // used.
    ASSERT_GE(xml.size(), CSeriesReader::kParallelMin);

    for (const bool failing : {false, true}) {
        SCOPED_TRACE(failing ? "a failing data set at the end" : "all data sets read");
        const std::string text = xml + (failing ? tail : "") + "</DataSets>";
        CXMLNode node;
        node.ParseElementInPlace(text, 1);
        CDataSets sets;
        CReadNotes notes;
        if (failing)
            EXPECT_THROW(sets.Xchg(&node, &notes), EConvertError);
        else
            EXPECT_TRUE(sets.Xchg(&node, &notes));
        // With the failing tail, the bad data set is still added, making four, and the three
        // before it keep all their records.
        ASSERT_EQ(sets.Count(), failing ? 4 : 3);
        for (int d = 0; d < 3; ++d)
            for (int s = 0; s < 4; ++s) {
                const CData* got = sets.Get(d)->Get(s);
                ASSERT_NE(got, nullptr);
                const std::string alone = seriesText(d, s);
                CData expected;
                // Parsing each series text on its own gives the reference that the threaded result
                // must equal, record by record and field by field.
                expected.ParseText(alone.data(), alone.size());
                ASSERT_EQ(got->Count(), 4000);
                for (int k = 0; k < got->Count(); ++k) {
                    const SDataRec* a = got->GetRecord(k);
                    const SDataRec* b = expected.GetRecord(k);
                    ASSERT_TRUE(a->t == b->t && a->status == b->status && a->f == b->f && a->v == b->v &&
                                a->i == b->i && a->phase == b->phase)
                        << d << " " << s << " " << k;
                }
            }
        // Notes follow the file order, set 0, then 1, then 2, whichever thread read each series.
        EXPECT_EQ(notes.notes,
                  (std::vector<std::string>{
                      "Data set \"set0\", series 13.56*3: a line that is not a record was skipped, after record 500: "
                      "\"bad 0\"",
                      "Data set \"set1\", series 4: a line that is not a record was skipped, after record 9: \"bad 1\"",
                      "Data set \"set2\", series 13.56: a line that is not a record was skipped, after record 7: "
                      "\"bad 2\""}));
        EXPECT_EQ(sets.Get(1)->Get(3)->freq->f, 0u);
    }
}

// Thousands of short series beside a few long ones, enough text for
// several threads: the short ones are read many at a time, and each series
// still reads as its text alone, its notes in the order of the file.
TEST(DataSets, ShortAndLongSeriesReadOnThreadsAsEachAlone)
{
    auto seriesText = [](int d, int records) {
        std::string text = " \r\nt,status,f,v,i,phase\r\n";
        for (int k = 0; k < records; ++k) {
            // Sets 500, 1501, 2502, 3503, 4504 and 5505 (d % 1001 == 500) get a bad line after
            // record 1.
            if (d % 1001 == 500 && k == 1)
                text += "bad " + std::to_string(d) + "\r\n";
            const SDataRec r = Rec(k * 0.1 + d, static_cast<std::uint32_t>(d % 7), 100.0 + d % 89 + k);
            text += FormatDataRec(&r) + "\r\n";
        }
        return text;
    };
    // Data sets 0 and 4000 hold long series; the others three records each.
    constexpr int kSets = 6003;
    // Only d = 0 and d = 4000 give 4000 records; the other 6001 sets give 3 each.
    auto records = [](int d) { return d % 4000 == 0 ? 4000 : 3; };
    std::string xml = "<DataSets id=\"1\">";
    for (int d = 0; d < kSets; ++d)
        xml += "<DataSet name=\"s" + std::to_string(d) + "\" id=\"" + std::to_string(d + 1) +
               "\"><Data Freq=\"13560000,1,0,0,13560000\">" + seriesText(d, records(d)) + "</Data></DataSet>";
    xml += "</DataSets>";
    ASSERT_GE(xml.size(), CSeriesReader::kParallelMin);
    CXMLNode node;
    node.ParseElementInPlace(xml, 1);
    CDataSets sets;
    CReadNotes notes;
    ASSERT_TRUE(sets.Xchg(&node, &notes));
    ASSERT_EQ(sets.Count(), kSets);
    for (int d = 0; d < kSets; ++d) {
        const CData* got = sets.Get(d)->Get(0);
        const std::string alone = seriesText(d, records(d));
        CData expected;
        expected.ParseText(alone.data(), alone.size());
        ASSERT_EQ(got->Count(), records(d)) << d;
        for (int k = 0; k < got->Count(); ++k)
            ASSERT_TRUE(got->GetRecord(k)->t == expected.GetRecord(k)->t &&
                        got->GetRecord(k)->v == expected.GetRecord(k)->v)
                << d << " " << k;
    }
    std::vector<std::string> expectedNotes;
    // d runs 500, 1501, … 5505, which gives six notes in file order.
    for (int d = 500; d < kSets; d += 1001)
        expectedNotes.push_back("Data set \"s" + std::to_string(d) +
                                "\", series 13.56: a line that is not a record was skipped, after record 1: \"bad " +
                                std::to_string(d) + "\"");
    EXPECT_EQ(notes.notes, expectedNotes);
}

TEST(DataSets, LastIdCoversEveryIdRead)
{
    struct Case {
        const char* text;
        int lastIdBefore;
        int lastIdAfter;
        bool throws;
    };
    // lastId becomes the largest of its earlier value, the DataSets id and each DataSet id read: 9
    // over 3; 5 over 1 and 3; 7 over 2 with no DataSets id; 6 kept when the next id throws; 0 when
    // the DataSets id itself throws.
    const std::vector<Case> cases = {
        {"<DataSets id=\"9\"><DataSet id=\"3\" /></DataSets>", 0, 9, false},
        {"<DataSets id=\"1\"><DataSet id=\"5\" /><DataSet id=\"3\" /></DataSets>", 0, 5, false},
        {"<DataSets><DataSet id=\"7\" /></DataSets>", 2, 7, false},
        {"<DataSets id=\"1\"><DataSet id=\"6\" /><DataSet id=\"x\" /></DataSets>", 0, 6, true},
        {"<DataSets id=\"x\"><DataSet id=\"6\" /></DataSets>", 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CDataSets sets;
        sets.lastId = c.lastIdBefore;
        if (c.throws)
            EXPECT_THROW(ReadDataSets(sets, c.text), EConvertError);
        else
            EXPECT_TRUE(ReadDataSets(sets, c.text));
        EXPECT_EQ(sets.lastId, c.lastIdAfter);
        // Whatever was read, NewId must give an id that no set holds.
        EXPECT_EQ(sets.FindById(sets.NewId()), nullptr);
    }
    // A null node makes Xchg return false, both for the list and for a single set.
    EXPECT_FALSE(CDataSets().Xchg(nullptr));
    EXPECT_FALSE(CDataSet().Xchg(nullptr));
}

TEST(DataSets, CopyAndPasteBetweenDocuments)
{
    CDataSets source;
    source.lastId = 2;
    AddSample(source, "first", 1)->selected = true;
    AddSample(source, "second", 2);
    source.CopySelectedToClipboard();
    const std::string text = Clipboard().GetText();
    EXPECT_EQ(text.find('\n'), text.find("\r\n") + 1); // only the "Data" texts hold line breaks
    // rfind with position 0 checks a prefix: the OSTData root holds one DataSets element with only
    // the selected set.
    EXPECT_EQ(text.rfind("<OSTData><DataSets><DataSet name=\"first\" label=\"\" selected=\"true\" id=\"1\">", 0), 0u);
    EXPECT_TRUE(text.ends_with("</Data></DataSet></DataSets></OSTData>"));
    // The unselected set is not copied.
    EXPECT_EQ(text.find("second"), std::string::npos);

    CDataSets target;
    AddSample(target, "old", 7)->selected = true;
    target.lastId = 7;
    target.Clear(); // the next id continues after the last one handed out
    AddSample(target, "kept", 3)->selected = true;
    // The probe alone returns true and adds nothing, as the ids checked after the real paste show.
    EXPECT_TRUE(target.PasteFromClipboard(false));
    ASSERT_TRUE(target.PasteFromClipboard(true));
    // The pasted set gets id 7 + 1 = 8, not its own 1; the kept set loses its selection and the
    // pasted one is selected.
    EXPECT_EQ(Ids(target), (std::vector<int>{3, 8}));
    EXPECT_EQ(Selection(target), (std::vector<bool>{false, true}));
    EXPECT_EQ(target.lastId, 8);
    const CDataSet* pasted = target.Get(1);
    EXPECT_EQ(pasted->name, "first");
    ASSERT_EQ(pasted->Count(), 2);
    EXPECT_EQ(pasted->Get(1)->Count(), 3);

    // Pasting the same text again gives new ids once more.
    ASSERT_TRUE(target.PasteFromClipboard(true));
    // The id is 8 + 1 = 9, and only the newest paste stays selected.
    EXPECT_EQ(Ids(target), (std::vector<int>{3, 8, 9}));
    EXPECT_EQ(Selection(target), (std::vector<bool>{false, false, true}));
}

TEST(DataSets, APasteThatLeavesSomethingOutSaysSoAfterwards)
{
    using namespace std::string_literals;
    // Two records around one line that is not a record, so every case built from it has one note
    // to tell.
    const std::string series = " \r\nh\r\n1,0,13.56,1,1,1\r\nnot a record\r\n2,0,13.56,1,1,1\r\n";
    auto set = [&](const std::string& name, const std::string& id) {
        return "<DataSet name=\"" + name + "\" id=\"" + id + "\"><Data Freq=\"13560000,1,0,0,13560000\">" + series +
               "</Data></DataSet>";
    };
    struct Case {
        const char* what;
        std::string text;
        bool result;
        int sets;
        std::vector<std::string> told;  // empty: no warning
        bool firstPasted = true;        // the first data set was read whole and is selected
        int records = 2;                // of its first series
    };
    // Each case gives the paste result, the number of sets added and the phrases the single
    // message must hold; the "s" literals keep a NUL byte inside the std::string, where a plain
    // char literal would end at it.
    const Case cases[] = {
        {"whole", "<OSTData><DataSets><DataSet name=\"a\"><Data> \r\nh\r\n1,0,1,1,1,1\r\n</Data></DataSet>"
                  "</DataSets></OSTData>", true, 1, {}, true, 1},
        {"a line that is not a record", "<OSTData><DataSets>" + set("a", "1") + "</DataSets></OSTData>", true, 1,
         {"Data set \"a\", series 13.56: a line that is not a record was skipped, after record 1: \"not a record\""}},
        {"a NUL byte between data sets", "<OSTData><DataSets>" + set("a", "1") + "\0"s + set("b", "2") +
         "</DataSets></OSTData>", true, 1,
         {"A NUL byte on line 6 ends the text: nothing after it was read", "Data set \"a\""}},
        {"a data set that does not read", "<OSTData><DataSets>" + set("a", "x") + set("b", "2") +
         "</DataSets></OSTData>", false, 1,
         {"Data set 1 was read only in part ('x' is not a valid integer value); the data sets after it were not "
          "pasted"}, false},
        {"a text that breaks off in the second data set", "<OSTData><DataSets>" + set("a", "1") +
         set("b", "2").substr(0, 70), false, 1,
         {"The text could not be read to its end (Unexpected end of XML text): nothing after data set 1 was pasted",
          "Data set \"a\", series 13.56: a line that is not a record"}},
        {"a text that breaks off in the first data set", "<OSTData><DataSets>" + set("a", "1").substr(0, 40), false,
         0, {"The text could not be read to its end (Unexpected end of XML text): no data set was pasted"}},
        {"a text that breaks off after its data sets", "<OSTData><DataSets>" + set("a", "1") + "</DataSets></OSTD",
         false, 1, {"The text could not be read to its end (Unexpected end of XML text): nothing after data set 1"}},
        {"data sets in a second DataSets element", "<OSTData><DataSets>" + set("a", "1") + "</DataSets><DataSets>" +
         set("b", "2") + set("c", "3") + "</DataSets></OSTData>", true, 1,
         {"2 data sets in a \"DataSets\" element after the first were not pasted: \"b\", \"c\""}},
        {"data sets under a name with a NUL byte", "<OSTData><DataSets\0 id=\"1\">"s + set("b", "2") +
         "</DataSets></OSTData>", true, 0,
         {"1 data set in a \"DataSets\" element with a NUL byte in its name was not pasted: \"b\""}},
        // The parser reads no text after an element, and no text that
        // begins with a line break before one.
        {"an element inside a Data text",
         "<OSTData><DataSets><DataSet name=\"a\"><Data Freq=\"13560000,1,0,0,13560000\"> \r\nh\r\n1,0,1,1,1,1\r\n"
         "<Note\t/>\r\n2,0,1,1,1,1\r\n</Data></DataSet></DataSets></OSTData>",
         true, 1,
         {"Data set \"a\", series 13.56: an element \"Note\" stands in its text after record 1: it and the lines "
          "after it were not read"},
         true, 1},
        {"an element inside a Data text that begins with a line break",
         "<OSTData><DataSets><DataSet name=\"a\"><Data>\r\nh\r\n1,0,1,1,1,1\r\n<Note k=\"1\">x</Note>\r\n"
         "</Data></DataSet></DataSets></OSTData>",
         true, 1, {"Data set \"a\", series 1: an element \"Note\" stands in its text: the text was not read"}, true,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageRecorder messages;
        CDataSets sets;
        Clipboard().SetText(c.text);
        EXPECT_EQ(sets.PasteFromClipboard(true), c.result);
        ASSERT_EQ(sets.Count(), c.sets);
        // The first set is checked only when one was added and read whole.
        if (c.sets > 0 && c.firstPasted) {
            EXPECT_EQ(sets.Get(0)->Get(0)->Count(), c.records);
            EXPECT_TRUE(sets.Get(0)->selected);
        }
        // Told after the command, not while it runs.
        EXPECT_EQ(messages.Count(), 0u);
        // Running the posted tasks shows the warning; a case with nothing to tell must still show
        // no message.
        RunPostedTasks();
        if (c.told.empty()) {
            EXPECT_EQ(messages.Count(), 0u);
            continue;
        }
        // All notes arrive in one message captioned "Paste" under a fixed heading; each expected
        // note is looked for as a substring.
        ASSERT_EQ(messages.Count(), 1u);
        EXPECT_EQ(messages.Last().caption, "Paste");
        EXPECT_EQ(messages.Last().text.rfind("Not everything on the clipboard was pasted:\n", 0), 0u);
        for (const std::string& note : c.told)
            EXPECT_NE(messages.Last().text.find(note), std::string::npos) << messages.Last().text;
    }
}

TEST(DataSets, CopyWithNothingSelected)
{
    CDataSets sets;
    AddSample(sets, "a", 1);
    sets.CopySelectedToClipboard();
    // With nothing selected, the copy still writes the root with an empty DataSets element.
    EXPECT_EQ(Clipboard().GetText(), "<OSTData><DataSets /></OSTData>");
    sets.Get(0)->selected = true;
    // Pasting that text succeeds, adds nothing and clears the selection of the set already there.
    EXPECT_TRUE(sets.PasteFromClipboard(true));
    EXPECT_EQ(sets.Count(), 1);
    EXPECT_FALSE(sets.Get(0)->selected);
}

TEST(DataSets, PasteTable)
{
    struct Case {
        const char* what;
        std::string text;
        bool probe;
        bool result;
        std::vector<int> ids;       // after the paste; the list starts as {5} selected, lastId 5
        std::vector<bool> selected;
    };
    // The set's text carries no id, so each paste of it takes the next new id.
    const std::string set = "<DataSet name=\"n\" label=\"\" selected=\"false\"><Data Freq=\"13560000,1,0,0,13560000\" size=\"1\"> \r\nh\r\n1,0,1,1,1,1\r\n</Data></DataSet>";
    // In "tags wrapped", set.substr(9) drops the nine characters of "<DataSet ", so the tag is
    // rebuilt with a line break before its first attribute.
    const std::vector<Case> cases = {
        {"empty clipboard", "", false, false, {5}, {true}},
        {"root name alone", "OSTData", false, false, {5}, {true}},
        {"other text", "<Settings><DataSets /></Settings>", false, false, {5}, {true}},
        {"first character not examined", "xOSTData><DataSets>" + set + "</DataSets></OSTData>", true, true, {5, 6}, {false, true}},
        {"second writer, no ids", "<OSTData><DataSets>" + set + set + "</DataSets></OSTData>", true, true, {5, 6, 7}, {false, true, true}},
        {"an id already in use", "<OSTData><DataSets><DataSet id=\"5\" /></DataSets></OSTData>", true, true, {5, 6}, {false, true}},
        {"no DataSets element", "<OSTData><Other /></OSTData>", true, true, {5}, {false}},
        {"tags wrapped", "<OSTData\r\n><DataSets\r\n>" + std::string("<DataSet\r\n ") + set.substr(9) +
         "<DataSet\tname=\"m\"\t/></DataSets\r\n></OSTData>", true, true, {5, 6, 7}, {false, true, true}},
        {"truncated text", "<OSTData><DataSets>" + set.substr(0, 60), true, false, {5}, {true}},
        {"truncated after a whole set", "<OSTData><DataSets>" + set + set.substr(0, 60), true, false, {5, 6},
         {false, true}},
        {"unterminated attribute", "<OSTData><DataSets><DataSet name=\"n", true, false, {5}, {true}},
        {"non-numeric id in the second set",
         "<OSTData><DataSets>" + set + "<DataSet name=\"bad\" id=\"x\" /><DataSet /></DataSets></OSTData>", true, false,
         {5, 6, 7}, {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDataSets sets;
        sets.lastId = 5;
        CDataSet* existing = sets.Add();
        existing->id = 5;
        existing->selected = true;
        Clipboard().SetText(c.text);
        // The probe answers from the start of the text alone, so truncated or bad texts still
        // probe true while the paste itself fails.
        EXPECT_EQ(sets.PasteFromClipboard(false), c.probe);
        EXPECT_EQ(sets.PasteFromClipboard(true), c.result);
        EXPECT_EQ(Ids(sets), c.ids);
        // For the non-numeric id, the set that fails to read is kept as id 7 but not selected, and
        // the empty DataSet after it is not pasted.
        EXPECT_EQ(Selection(sets), c.selected);
        // lastId follows the last id handed out: it stays 5 when nothing is added, and otherwise
        // becomes the largest new id.
        EXPECT_EQ(sets.lastId, std::max(5, c.ids.back()));
    }
}

TEST(DataSets, PasteProbeReadsTheStartOfTheClipboardOnlyAfterAChange)
{
    CountingClipboard clipboard;
    CDataSets sets;
    // A megabyte of blanks after the root would make any fetch of the whole text show in reads.
    clipboard.SetText("<OSTData><DataSets /></OSTData>" + std::string(1 << 20, ' '));
    for (int k = 0; k < 5; ++k)
        EXPECT_TRUE(sets.PasteFromClipboard(false));
    // Five probes with no change in between fetch a prefix once; the answer is kept until
    // ChangeCount moves.
    EXPECT_EQ(clipboard.prefixReads, 1);

    clipboard.SetText("plain text");
    EXPECT_FALSE(sets.PasteFromClipboard(false));
    EXPECT_FALSE(sets.PasteFromClipboard(false));
    // The new text is a change, so one more fetch follows, and the repeated probe reuses the
    // answer.
    EXPECT_EQ(clipboard.prefixReads, 2);

    CDataSets other; // the answer belongs to the clipboard, not the document
    sets.Add()->selected = true;
    sets.CopySelectedToClipboard();
    EXPECT_TRUE(other.PasteFromClipboard(false));
    // CopySelectedToClipboard changed the clipboard, so the other document's probe fetches again,
    // three times in all.
    EXPECT_EQ(clipboard.prefixReads, 3);
    // Never the whole text, only its first characters.
    EXPECT_EQ(clipboard.reads, 0);
    EXPECT_LE(clipboard.longestPrefix, 14u);
}

TEST(DataSets, ProbeText)
{
    // The character before "OSTData" is not examined, but one must be there; the match is
    // case-sensitive and needs the whole name.
    EXPECT_TRUE(IsOstDataText("<OSTData>"));
    EXPECT_TRUE(IsOstDataText("xOSTData"));
    EXPECT_FALSE(IsOstDataText("OSTData"));
    EXPECT_FALSE(IsOstDataText("<OSTDat"));
    EXPECT_FALSE(IsOstDataText("<ostdata>"));
    EXPECT_FALSE(IsOstDataText(""));
}
