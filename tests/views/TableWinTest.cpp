// The table window: caption and label for every kind of data choice, the
// table text, following a data set by id, the "Table" element, a large
// series, and the window's life with its document.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QScreen>
#include <QTableView>

#include <climits>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/Recorders.h"
#include "data/DataSets.h"
#include "data/Freqs.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/Preferences.h"
#include "document/Settings.h"
#include "document/Wins.h"
#include "foundation/Exceptions.h"
#include "foundation/XmlNode.h"
#include "views/TableWin.h"
#include "views/ViewNotify.h"
#include "views/WindowPlacement.h"

namespace {

// sendPostedEvents with QEvent::DeferredDelete runs pending deleteLater deletions right away, so
// QPointer checks made after it see them.
void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Makes table windows for the documents of a test; other kinds get none.
class TableFactory : public IWindowFactory {
public:
    // Registering in the constructor sends every CDoc::OpenWindow call in the test through this
    // factory.
    TableFactory() { SetWindowFactory(this); }
    ~TableFactory() override
    {
        // The factory unregisters first, then runs deferred deletes, then deletes any form still
        // alive. QPointers of forms already gone are null, and deleting null does nothing.
        SetWindowFactory(nullptr);
        FlushDeletes();
        for (auto& f : made)
            delete f.data();
    }
    IDocWindow* CreateWindow(CWin* win) override
    {
        // Windows of other kinds get no form from this factory.
        if (win->kind != kWinTable)
            return nullptr;
        auto* form = new TTableWinForm(win);
        made.push_back(form);
        return form;
    }
    // Held as QPointers, so forms that Qt has deleted show up as null and are not deleted twice.
    std::vector<QPointer<TTableWinForm>> made;
};

// Records each notification as a short string, in the order it arrives, together with the last
// record passed in.
class ViewNotifyRecorder : public IViewNotify {
public:
    ViewNotifyRecorder() { SetViewNotify(this); }
    ~ViewNotifyRecorder() override { SetViewNotify(nullptr); }
    void UpdateForActiveWindow() override { events.push_back("control"); }
    void PaintNavigationBar() override { events.push_back("nav"); }
    void WindowActivated(CWin* win) override { events.push_back("activated"), last = win; }
    void WindowClosed(CWin* win) override
    {
        events.push_back("closed");
        last = win;
        // As the main window does: the record goes.
        if (win->doc)
            win->doc->wins->Delete(win->doc->wins->IndexOf(win));
    }
    std::vector<std::string> events;
    CWin* last = nullptr;
};

// Adds a data set with a new id from NewId and one series per frequency given in Hz. The returned
// set belongs to the document's list.
CDataSet* AddSet(CDoc& doc, const std::string& name, std::initializer_list<std::uint32_t> freqsHz)
{
    CDataSet* set = doc.dataSets->Add();
    set->id = doc.dataSets->NewId();
    set->name = name;
    for (std::uint32_t f : freqsHz)
        set->Add()->freq->Set(f, 1, 0, 0);
    return set;
}

void AddRecord(CData* series, double t, double v, double i, double phase = 0)
{
    SDataRec rec;
    rec.t = t;
    rec.v = v;
    rec.i = i;
    rec.phase = phase;
    // The series frequency is stored in MHz, so 13560000 becomes 13.56, which is the value the
    // Freq column shows.
    rec.f = series->freq->f * 1e-6;
    series->Append(&rec);
}

// Names are returned in the node's own order, so tests can check both which attributes were
// written and their order.
std::vector<std::string> AttrNames(CXMLNode* node)
{
    std::vector<std::string> names;
    for (int k = 0; k < node->AttrCount(); ++k)
        names.push_back(node->AttrName(k));
    return names;
}

// The element as the document file would give it back: printed and parsed.
std::unique_ptr<CXMLNode> Reparsed(const CXMLNode& node)
{
    std::string text;
    node.Print(text);
    auto back = std::make_unique<CXMLNode>();
    back->ParseElement(text, 1);
    // storing false marks the node for reading, so Xchg takes its values from it rather than
    // writing into it.
    back->storing = false;
    return back;
}

std::unique_ptr<CXMLNode> Parsed(const std::string& text)
{
    auto node = std::make_unique<CXMLNode>();
    node->ParseElement(text, 1);
    node->storing = false;
    return node;
}

class TableWinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test gets a new document titled "Noname1", the first part of every caption.
        doc = std::make_unique<CDoc>();
        doc->title = "Noname1";
        // Data set A: 13.56 MHz with records, 27.12 MHz without.
        setA = AddSet(*doc, "2023/05/17 14:02:09", {13560000, 27120000});
        // R is V/I: 12.5/0.5 gives 25 and 0.001/0.002 gives 0.5. The middle record has no current.
        AddRecord(setA->Get(0), 0.1, 12.5, 0.5);
        AddRecord(setA->Get(0), 1.25, 10, 0);  // no current: R undefined
        AddRecord(setA->Get(0), 2, 0.001, 0.002);
        // Data set B: labelled, 2 MHz.
        setB = AddSet(*doc, "2023/05/17 15:00:00", {2000000});
        setB->label = "Load";
        AddRecord(setB->Get(0), 0, 3, 1);
    }
    void TearDown() override
    {
        // The document goes first and deferred deletes run next, so forms the document scheduled
        // are freed before the factory's destructor looks at its list.
        doc.reset();
        FlushDeletes();
    }

    // A table window of the document, as the document opens one.
    TTableWinForm* OpenTable(bool withDefaults = false)
    {
        // Null when the document yields no record; otherwise the factory's form, cast back from
        // the record's IDocWindow.
        CWin* win = doc->OpenWindow(kWinTable, withDefaults);
        return win ? static_cast<TTableWinForm*>(win->form) : nullptr;
    }

    TableFactory factory;  // first in, last out: the documents go before it
    std::unique_ptr<CDoc> doc;
    // These point into the document's data set list and are invalid once their set is deleted.
    CDataSet* setA = nullptr;
    CDataSet* setB = nullptr;
};

// ---------------------------------------------------------------------------
// Caption, label and grid for each choice of data
// ---------------------------------------------------------------------------

TEST_F(TableWinTest, CaptionLabelAndGridFollowTheChosenSeries)
{
    struct Case {
        const char* what;
        int id;  // 0: set A, 1: set B, else the id itself
        int freq;
        const char* caption;
        const char* label;
        bool grid;
    };
    // Both ids are taken before the cases are built, because the cases use the ids themselves.
    const int idA = setA->id;
    const int idB = setB->id;
    // A caption gains the set's name (or its label when it has one) and the frequency in MHz only
    // when the id and index resolve to a series. The grid shows only a series with records. An
    // empty series labels "No data", while every other case labels "No data selected".
    const Case cases[] = {
        {"no data set", -1, 0, "Noname1 - Table2", "No data selected", false},
        {"an id no set has", 99, 0, "Noname1 - Table2", "No data selected", false},
        {"index beyond the series", idA, 2, "Noname1 - Table2", "No data selected", false},
        {"negative index", idA, -1, "Noname1 - Table2", "No data selected", false},
        {"series with records", idA, 0, "Noname1 - Table2 - 2023/05/17 14:02:09 - 13.56", "No data selected", true},
        {"empty series", idA, 1, "Noname1 - Table2 - 2023/05/17 14:02:09 - 27.12", "No data", false},
        {"labelled set", idB, 0, "Noname1 - Table2 - Load - 2", "No data selected", true},
    };
    TTableWinForm* form = OpenTable();
    ASSERT_NE(form, nullptr);
    // The window number is fixed, so every caption reads "Table2".
    form->SetWindowNumber(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form->dataSetId = c.id;
        form->freqIndex = c.freq;
        // Refresh rereads the chosen series and rebuilds the grid, caption and label together.
        form->Refresh();
        EXPECT_EQ(form->Caption(), c.caption);
        EXPECT_EQ(form->LabelText(), c.label);
        EXPECT_EQ(form->GridVisible(), c.grid);
        // The grid's visible flag and the view widget's hidden state must always agree.
        EXPECT_EQ(form->View()->isHidden(), !c.grid);
    }
}

TEST_F(TableWinTest, NewWindowStartsWithTimeAndVoltageAndNoData)
{
    // A new window copies the global table font size into its own fontSize (12 here).
    g_TableFont.Size = 12;
    TTableWinForm* form = OpenTable();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->win, doc->wins->Get(0));
    EXPECT_EQ(form->doc, doc.get());
    EXPECT_EQ(form->dataSetId, -1);
    EXPECT_EQ(form->freqIndex, 0);
    EXPECT_EQ(form->fontSize, 12);
    // Only flag 0 starts set, so a new table shows the time and V columns.
    for (int q = 0; q < kQuantityFlagCount; ++q)
        EXPECT_EQ(form->columnFlags[q], q == 0) << q;
    EXPECT_EQ(form->Caption(), "Noname1 - Table1");
    EXPECT_FALSE(form->GridVisible());
    // The first two columns start at widths 92 and 95.
    EXPECT_EQ(form->ColumnWidth(0), 92);
    EXPECT_EQ(form->ColumnWidth(1), 95);
}

// ---------------------------------------------------------------------------
// Table text
// ---------------------------------------------------------------------------

TEST_F(TableWinTest, TableTextIsTheWholeGridTabSeparatedWithCrLfBetweenRows)
{
    // Values are formatted with exponents in multiples of three, for example 0.001 as "1e-3" and
    // 0.5 as "500e-3".
    g_TableDigits = 4;
    TTableWinForm* form = OpenTable();
    form->dataSetId = setA->id;
    // All flags are cleared first, then V (flag 0) and R (flag 3) are set.
    for (bool& f : form->columnFlags)
        f = false;
    form->columnFlags[0] = true;  // V
    form->columnFlags[3] = true;  // R: undefined without current
    form->Refresh();
    // The R cell of the middle record stays empty (no current), and rows are joined by CRLF with
    // none after the last.
    EXPECT_EQ(form->GetTableText(),
              "time\tV\tR\r\n"
              "0.1\t12.5\t25\r\n"
              "1.25\t10\t\r\n"
              "2\t1e-3\t500e-3");
    // Row count includes the header: 3 records + 1 = 4 rows. The columns are time plus the two
    // chosen quantities.
    EXPECT_EQ(form->Grid().RowCount(), 4);
    EXPECT_EQ(form->Grid().ColCount(), 3);
}

// The grid's cells as they are shown, joined as the copy joins them.
std::string JoinedCells(const CTableGrid& grid)
{
    // Rebuilds the copy format from the cells the view shows: tabs between cells, CRLF between
    // rows, nothing at the end.
    std::string text;
    for (int r = 0; r < grid.RowCount(); ++r) {
        if (r > 0)
            text += "\r\n";
        for (int c = 0; c < grid.ColCount(); ++c)
            text += (c > 0 ? "\t" : "") + grid.Cell(c, r);
    }
    return text;
}

TEST_F(TableWinTest, TableTextOfEveryColumnKeepsItsExactForm)
{
    // A NaN time or voltage leaves the time and V cells empty, along with every cell derived from
    // V.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    CDataSet* set = AddSet(*doc, "mixed", {13560000});
    CData* series = set->Get(0);
    AddRecord(series, 0, 12.5, 0.5, -30);
    // Zero current leaves R through VSWR empty, and the power cells show -0.
    AddRecord(series, 1234.5678901, -3.25, 0, 0);      // no current: R to VSWR empty
    AddRecord(series, 3e6, 1e6, 1e-9, 89.99);          // large values, a long time
    AddRecord(series, 0.0000004, 0.00012345, 2.5e-7, 179.9);
    AddRecord(series, nan, nan, 1, 45);                // no time, no voltage
    AddRecord(series, -0.5, 999.9999, 0.0099999996, -179.99);
    // 0.1000037 × 5 is shown with six decimals as "0.500019".
    AddRecord(series, 0.1000037 * 5, 50, 1, 0);        // a time near a rounding tie
    // All flags are set: time plus twelve quantity columns, V through Freq.
    TTableWinForm* form = OpenTable();
    form->dataSetId = set->id;
    for (bool& f : form->columnFlags)
        f = true;

    struct Case {
        int digits;
        const char* text;
    };
    // First row: Z = 12.5/0.5 = 25, R = 25·cos(-30°) = 21.6506, X = 25·sin(-30°) = -12.5. The last
    // row, at exactly 50 Ω, shows Gamma 0 and VSWR 1.
    const Case cases[] = {
        {6,
         "time\tV\tI\tPhase\tR\tX\tZ\tGamma\tVSWR\tPdlv\tPrfl\tPfwd\tFreq\r\n"
         "0\t12.5\t500e-3\t-30\t21.6506\t-12.5\t25\t425.982e-3\t2.48421\t5.41266\t-3.125\t6.25\t13.56\r\n"
         "1234.56789\t-3.25\t0\t0\t\t\t\t\t\t-0\t-0\t-0\t13.56\r\n"
         "3000000\t1e+6\t1e-9\t89.99\t174.533e+9\t1e+15\t1e+15\t1\t\t174.533e-9\t1e-3\t1e-3\t13.56\r\n"
         "0\t123.45e-6\t250e-9\t179.9\t-493.799\t861.843e-3\t493.8\t1.22533\t-9.87602\t-30.8625e-12\t53.8652e-15\t30.8625e-12\t13.56\r\n"
         "\t\t1\t45\t\t\t\t\t\t\t\t\t13.56\r\n"
         "-0.5\t1e+3\t10e-3\t-179.99\t-100e+3\t-17.4533\t100e+3\t1.001\t-2e+3\t-10\t-1.74533e-3\t10\t13.56\r\n"
         "0.500019\t50\t1\t0\t50\t0\t50\t0\t1\t50\t0\t50\t13.56"},
        {3, nullptr},
        {8, nullptr},
    };
    for (const Case& c : cases) {
        g_TableDigits = c.digits;
        form->Refresh();
        const std::string text = form->GetTableText();
        // For every digit setting, the copied text must match the shown cells exactly. Digits 3
        // and 8 check only this.
        EXPECT_EQ(text, JoinedCells(form->Grid())) << c.digits;
        if (c.text) {
            EXPECT_EQ(text, c.text);
        }
    }
}

TEST_F(TableWinTest, TableTextOfSpecialGrids)
{
    TTableWinForm* form = OpenTable();
    // Never shown data: two rows of two empty cells.
    EXPECT_EQ(form->GetTableText(), "\t\r\n\t");

    // No quantity chosen: the time column alone, times with up to six
    // decimals and no trailing zeros.
    AddRecord(setB->Get(0), 1234.5678901, 1, 1);
    // Set B now holds times 0, 1234.5678901 and 0.0000004. At six decimals with trailing zeros
    // dropped, they show as 0, 1234.56789 and 0.
    AddRecord(setB->Get(0), 0.0000004, 1, 1);
    form->dataSetId = setB->id;
    for (bool& f : form->columnFlags)
        f = false;
    form->Refresh();
    EXPECT_EQ(form->GetTableText(), "time\r\n0\r\n1234.56789\r\n0");

    // The data set goes: the grid shows nothing, and copies nothing of the
    // set that is gone either.
    doc->dataSets->Delete(1);
    // Index 1 is set B (A is index 0). Deleting it leaves the form with an id that no set has.
    form->Refresh();
    EXPECT_EQ(form->LabelText(), "No data selected");
    EXPECT_EQ(form->GetTableText(), "\t\r\n\t");
}

TEST_F(TableWinTest, GridIsASnapshotUntilTheNextRefresh)
{
    TTableWinForm* form = OpenTable();
    form->dataSetId = setA->id;
    form->Refresh();
    const std::string before = form->GetTableText();
    AddRecord(setA->Get(0), 3, 1, 1);
    form->columnFlags[1] = true;
    g_TableDigits = 3;
    EXPECT_EQ(form->GetTableText(), before);
    form->Refresh();
    // Only the refresh picks up the new record and column: header + 4 records = 5 rows, and time,
    // V and I = 3 columns.
    EXPECT_EQ(form->Grid().RowCount(), 5);
    EXPECT_EQ(form->Grid().ColCount(), 3);
}

// ---------------------------------------------------------------------------
// The data set is followed by id
// ---------------------------------------------------------------------------

TEST_F(TableWinTest, FollowsItsDataSetByIdThroughReorderingAndDeletion)
{
    // Set C, with one record, gives the swaps three sets to reorder.
    CDataSet* setC = AddSet(*doc, "C", {13560000});
    AddRecord(setC->Get(0), 7, 7, 7);
    TTableWinForm* form = OpenTable();
    form->dataSetId = setB->id;
    form->Refresh();
    const std::string shownB = form->GetTableText();
    // B's single record has t=0 and V=3, so this row start marks B's table.
    ASSERT_NE(shownB.find("\r\n0\t3"), std::string::npos) << shownB;

    // After the two swaps the order is B, C, A, but the form still shows B because it finds its
    // set by id, not by position.
    doc->dataSets->Swap(0, 1);  // B first
    doc->dataSets->Swap(1, 2);  // then C, A
    doc->RepaintWindows(false);
    EXPECT_EQ(form->GetTableText(), shownB);
    EXPECT_NE(form->Caption().find("Load"), std::string::npos);

    // Deleting another set (A) leaves B's table unchanged.
    doc->dataSets->Delete(doc->dataSets->IndexOf(setA));
    doc->RepaintWindows(false);
    EXPECT_EQ(form->GetTableText(), shownB);

    doc->dataSets->Delete(doc->dataSets->IndexOf(setB));
    // Before the refresh the view asks for cells of a set that is gone.
    EXPECT_EQ(form->Grid().Cell(1, 1), "");
    // The repaint pass finds the id gone: the grid is hidden and the caption drops its set part.
    doc->RepaintWindows(false);
    EXPECT_EQ(form->LabelText(), "No data selected");
    EXPECT_FALSE(form->GridVisible());
    EXPECT_EQ(form->Caption(), "Noname1 - Table1");

    // A pasted set never takes over the old id.
    CDataSet* pasted = AddSet(*doc, "pasted", {13560000});
    // NewId gives the pasted set a different id, so the form still resolves nothing.
    AddRecord(pasted->Get(0), 1, 1, 1);
    form->Refresh();
    EXPECT_FALSE(form->GridVisible());
}

// ---------------------------------------------------------------------------
// The "Table" element
// ---------------------------------------------------------------------------

TEST_F(TableWinTest, TableElementRoundTrip)
{
    TTableWinForm* form = OpenTable();
    form->dataSetId = setA->id;
    form->freqIndex = 0;
    for (bool& f : form->columnFlags)
        f = false;
    // Flags 0, 5 and 11 give the columns V, Z and Freq after time, so the grid has four columns.
    form->columnFlags[0] = form->columnFlags[5] = form->columnFlags[11] = true;
    form->fontSize = 14;
    form->Refresh();
    // The header is resized as a user drag would do it. The colN attributes are 1-based, so
    // section 0 is written as col1=120 and section 3 as col4=40. The untouched col2 keeps its
    // default of 95.
    form->View()->horizontalHeader()->resizeSection(0, 120);  // dragged by the user
    form->View()->horizontalHeader()->resizeSection(3, 40);

    CXMLNode element("Table");
    ASSERT_TRUE(form->Xchg(&element));
    CXMLNode* table = element.FindChild("Table");
    ASSERT_NE(table, nullptr);
    // The attributes come in a fixed order: id, freq, all twelve flags t0..t11, font, then one
    // width per grid column.
    EXPECT_EQ(AttrNames(table),
              (std::vector<std::string>{"id", "freq", "t0", "t1", "t2", "t3", "t4", "t5", "t6", "t7", "t8", "t9",
                                        "t10", "t11", "font", "col1", "col2", "col3", "col4"}));
    EXPECT_EQ(table->GetAttr("t5", std::string()), "true");
    EXPECT_EQ(table->GetAttr("t6", std::string()), "false");
    EXPECT_EQ(table->GetAttr("col1", std::string()), "120");
    EXPECT_EQ(table->GetAttr("col2", std::string()), "95");
    EXPECT_EQ(table->GetAttr("col4", std::string()), "40");
    CXMLNode* window = element.FindChild("Window");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(AttrNames(window), (std::vector<std::string>{"state", "top", "left", "width", "height"}));

    // Read back into a window made as a file makes it: still with its
    // two-column grid when the element is read.
    auto back = Reparsed(element);
    // The second window is opened like any other, so its grid still has the two starting columns
    // when the element is read.
    TTableWinForm* other = OpenTable();
    ASSERT_TRUE(other->Xchg(back.get()));
    // Xchg sets the fields only; the grid stays as it was until the refresh.
    EXPECT_FALSE(other->GridVisible());  // reading does not rebuild
    EXPECT_EQ(other->dataSetId, setA->id);
    EXPECT_EQ(other->freqIndex, 0);
    EXPECT_EQ(other->fontSize, 14);
    for (int q = 0; q < kQuantityFlagCount; ++q)
        EXPECT_EQ(other->columnFlags[q], q == 0 || q == 5 || q == 11) << q;
    other->Refresh();
    ASSERT_TRUE(other->GridVisible());
    // Widths of columns the grid did not have at reading apply once it has.
    QHeaderView* header = other->View()->horizontalHeader();
    // The stored widths are applied once the refresh has built all four columns.
    ASSERT_EQ(header->count(), 4);
    EXPECT_EQ(header->sectionSize(0), 120);
    EXPECT_EQ(header->sectionSize(1), 95);
    EXPECT_EQ(header->sectionSize(3), 40);
    EXPECT_EQ(other->GetTableText(), form->GetTableText());
}

TEST_F(TableWinTest, TableElementWithUnusableValuesFallsBackSafely)
{
    TTableWinForm* form = OpenTable();
    form->dataSetId = setA->id;
    form->Refresh();

    // A missing "Table" child and a missing attribute leave the values.
    auto empty = Parsed(R"(<Table><Table t1="true" /></Table>)");
    // The inner Table element carries only t1. Every other field keeps its value, and t1 now turns
    // flag 1 on.
    ASSERT_TRUE(form->Xchg(empty.get()));
    EXPECT_EQ(form->dataSetId, setA->id);
    EXPECT_TRUE(form->columnFlags[0]);
    EXPECT_TRUE(form->columnFlags[1]);
    EXPECT_FALSE(form->Xchg(nullptr));

    // Ids and indexes that point nowhere, sizes no font or column can have,
    // and column numbers no grid has.
    auto odd = Parsed(R"(<Table><Table id="2147483647" freq="-5" font="100000" col1="-40" col2="2000000000")"
                      R"( col99999="7" col0="7" col01="7" col-1="7" col2147483648="7" /></Table>)");
    // The id and index are stored as read (INT_MAX, -5), so the refresh resolves no series.
    ASSERT_TRUE(form->Xchg(odd.get()));
    EXPECT_EQ(form->dataSetId, INT_MAX);
    EXPECT_EQ(form->freqIndex, -5);
    form->Refresh();
    EXPECT_EQ(form->LabelText(), "No data selected");
    EXPECT_EQ(form->GetTableText(), "\t\r\n\t");

    form->dataSetId = setA->id;
    form->freqIndex = 0;
    form->Refresh();
    ASSERT_TRUE(form->GridVisible());
    // An extreme font size and column widths are applied within limits the checks show: each
    // section at least 1 and at most 10000 wide, and a row height between 1 and 1000. Column names
    // no grid has are read without error.
    EXPECT_GE(form->View()->horizontalHeader()->sectionSize(0), 1);
    EXPECT_LE(form->View()->horizontalHeader()->sectionSize(1), 10000);
    EXPECT_GT(form->View()->verticalHeader()->defaultSectionSize(), 0);
    EXPECT_LE(form->View()->verticalHeader()->defaultSectionSize(), 1000);
    // What was read is what is written again.
    CXMLNode element("Table");
    form->Xchg(&element);
    // The stored values are written back unchanged: font "100000" and col1 "-40".
    EXPECT_EQ(element.FindChild("Table")->GetAttr("font", std::string()), "100000");
    EXPECT_EQ(element.FindChild("Table")->GetAttr("col1", std::string()), "-40");

    // A value that is not an integer reaches the document reader.
    auto bad = Parsed(R"(<Table><Table id="abc" /></Table>)");
    // A non-integer id makes Xchg throw EConvertError.
    EXPECT_THROW(form->Xchg(bad.get()), EConvertError);
}

TEST_F(TableWinTest, WindowChildStateAndPlacement)
{
    TTableWinForm* form = OpenTable();

    // Maximised: the state alone is written, and on reading the position
    // attributes are not even looked at.
    form->setWindowState(Qt::WindowMaximized);
    // A maximised window writes its Window child with state "2" alone.
    CXMLNode element("Table");
    form->Xchg(&element);
    EXPECT_EQ(AttrNames(element.FindChild("Window")), std::vector<std::string>{"state"});
    EXPECT_EQ(element.FindChild("Window")->GetAttr("state", std::string()), "2");

    TTableWinForm* other = OpenTable();
    // With state "2" the window is maximised, and the non-numeric position attributes are never
    // looked at.
    auto maximised = Parsed(R"(<Table><Window state="2" top="x" left="x" width="x" height="x" /></Table>)");
    ASSERT_TRUE(other->Xchg(maximised.get()));
    EXPECT_TRUE(other->windowState() & Qt::WindowMaximized);

    // A stored position far right of the desktop comes back 100 px inside
    // its right edge; the state goes back to normal.
    const QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();
    auto far = Parsed(R"(<Table><Window state="0" top="10" left="5000" width="300" height="200" /></Table>)");
    ASSERT_TRUE(other->Xchg(far.get()));
    EXPECT_FALSE(other->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized));
    // Left 5000 is pulled back to 100 px inside the desktop's right edge, top 10 stays as it is,
    // and the stored size is restored.
    EXPECT_EQ(other->x(), desk.x() + desk.width() - 100);
    EXPECT_EQ(other->y(), 10);
    EXPECT_EQ(other->size(), QSize(300, 200));

    // An unknown state counts as normal.
    auto odd = Parsed(R"(<Table><Window state="7" /></Table>)");
    // State "7" is not a known value, so the window ends up neither maximised nor minimised.
    ASSERT_TRUE(other->Xchg(odd.get()));
    EXPECT_FALSE(other->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized));
}

TEST_F(TableWinTest, HostedInAnMdiAreaTheSubWindowCarriesPlacementAndClosing)
{
    MessageRecorder messages;
    QMdiArea area;
    area.resize(800, 600);
    area.show();
    QPointer<TTableWinForm> form = OpenTable();
    // The form is hosted in a sub-window, so placement is read from and written to the
    // sub-window's geometry.
    QPointer<QMdiSubWindow> sub = area.addSubWindow(form);
    sub->show();
    sub->setGeometry(30, 40, 300, 200);

    CXMLNode element("Table");
    form->Xchg(&element);
    CXMLNode* window = element.FindChild("Window");
    EXPECT_EQ(window->GetAttr("left", 0), 30);
    EXPECT_EQ(window->GetAttr("top", 0), 40);
    EXPECT_EQ(window->GetAttr("width", 0), 300);
    EXPECT_EQ(window->GetAttr("height", 0), 200);

    auto maximised = Parsed(R"(<Table><Window state="2" /></Table>)");
    // Reading state "2" maximises the sub-window, and reading a normal state with a position
    // restores its exact rectangle.
    form->Xchg(maximised.get());
    EXPECT_TRUE(sub->isMaximized());
    auto normal = Parsed(R"(<Table><Window state="0" top="50" left="60" width="250" height="150" /></Table>)");
    form->Xchg(normal.get());
    EXPECT_FALSE(sub->isMaximized());
    EXPECT_EQ(sub->geometry(), QRect(60, 50, 250, 150));

    // The user closes the sub-window: the document is asked first.
    doc->modified = true;
    // The sub-window's own close asks the document. With no answer queued the answer is No, so
    // nothing is deleted.
    EXPECT_FALSE(sub->close());
    EXPECT_EQ(messages.Count(), 1u);
    FlushDeletes();
    ASSERT_FALSE(sub.isNull());
    ASSERT_FALSE(form.isNull());

    // The document goes: the sub-window goes with its form, unasked.
    doc.reset();
    // Deleting the document takes both the form and its sub-window down without asking a new
    // question.
    FlushDeletes();
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(sub.isNull());
    EXPECT_EQ(messages.Count(), 1u);
}

TEST(TableWinPlacement, KeepWindowInArea)
{
    struct Case {
        int left, top, width, height;
        int wantLeft, wantTop;
    };
    const TRect desk{0, 0, 1920, 1080};
    // At least 100 px of the window stay inside the area on each axis. For example, left 5000
    // becomes 1920 - 100 = 1820, and left -900 with width 800 becomes 100 - 800 = -700. The last
    // case needs 100 - INT_MIN, which exceeds the int range, so it saturates at INT_MAX.
    const Case cases[] = {
        {100, 100, 800, 600, 100, 100},            // inside: unchanged
        {5000, 100, 800, 600, 1820, 100},          // beyond the right edge
        {-900, 100, 800, 600, -700, 100},          // beyond the left edge
        {100, 5000, 800, 600, 100, 980},           // below the bottom
        {100, -900, 800, 600, 100, -500},          // above the top
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX, 1820, 980},
        {INT_MIN, INT_MIN, 10, 10, 90, 90},
        {INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MAX, INT_MAX},  // saturates, no overflow
    };
    for (const Case& c : cases) {
        int left = c.left;
        int top = c.top;
        KeepWindowInArea(desk, &left, &top, c.width, c.height);
        EXPECT_EQ(left, c.wantLeft) << c.left << "," << c.width;
        EXPECT_EQ(top, c.wantTop) << c.top << "," << c.height;
    }
}

// ---------------------------------------------------------------------------
// A large series
// ---------------------------------------------------------------------------

TEST_F(TableWinTest, LargeSeriesMakesOnlyTheCellsThatAreShown)
{
    // With Z added to the default V column, the grid has three columns: time, V and Z.
    constexpr int kRecords = 100000;
    CDataSet* big = AddSet(*doc, "big", {13560000});
    for (int r = 0; r < kRecords; ++r)
        AddRecord(big->Get(0), r * 0.5, 1 + r, 0.5);
    TTableWinForm* form = OpenTable();
    form->dataSetId = big->id;
    form->columnFlags[5] = true;  // Z
    form->resize(400, 300);
    form->show();
    form->Refresh();
    // Processing events lets the view lay itself out and ask for the cells it shows, first at the
    // top and then, after scrolling, at the bottom.
    QCoreApplication::processEvents();
    form->View()->scrollToBottom();
    QCoreApplication::processEvents();

    // The model has one row per record. The grid has one more row because its row 0 is the header.
    EXPECT_EQ(form->View()->model()->rowCount(), kRecords);
    EXPECT_EQ(form->Grid().RowCount(), kRecords + 1);
    // Fewer than 2000 cells formatted, out of about 300000, shows that cells are made only when
    // the view asks for them.
    EXPECT_LT(form->Grid().cellsMade, 2000);
    // Last record: t = 99999 × 0.5 = 49999.5, V = 100000 ("100e+3"), and Z = 100000/0.5 = 200000
    // ("200e+3").
    EXPECT_EQ(form->View()->model()->data(form->View()->model()->index(kRecords - 1, 0)).toString(), "49999.5");
    EXPECT_EQ(form->Grid().Cell(1, kRecords), "100e+3");

    // The copy builds every row, so the text holds 100000 CRLFs between its 100001 rows.
    const std::string text = form->GetTableText();
    std::size_t lines = 0;
    for (std::size_t p = text.find("\r\n"); p != std::string::npos; p = text.find("\r\n", p + 2))
        ++lines;
    EXPECT_EQ(lines, static_cast<std::size_t>(kRecords));
    EXPECT_EQ(text.substr(text.rfind("\r\n") + 2), "49999.5\t100e+3\t200e+3");
}

// ---------------------------------------------------------------------------
// Life with the document
// ---------------------------------------------------------------------------

TEST_F(TableWinTest, NewWindowWithDefaultsShowsTheFirstDataSet)
{
    g_TableColumnPar = {};
    g_TableColumnPar[0] = g_TableColumnPar[1] = g_TableColumnPar[8] = true;
    // A window opened with defaults shows whichever set comes first in the list, which is now B.
    doc->dataSets->Swap(0, 1);  // B is first now
    TTableWinForm* first = OpenTable(true);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->dataSetId, setB->id);
    EXPECT_EQ(first->freqIndex, 0);
    EXPECT_TRUE(first->GridVisible());
    EXPECT_EQ(first->Grid().ColCount(), 4);
    EXPECT_EQ(first->GetTableText().substr(0, 17), "time\tV\tI\tPdlv\r\n0\t");
    // Opening a window with defaults marks the document modified.
    EXPECT_TRUE(doc->modified);

    TTableWinForm* second = OpenTable(true);
    EXPECT_EQ(second->Caption(), "Noname1 - Table2 - Load - 2");
    // Opening the second window also renumbers the first window's caption as "Table1".
    EXPECT_EQ(first->Caption(), "Noname1 - Table1 - Load - 2");

    // A document with no data sets leaves a default window showing nothing (id -1).
    CDoc bare;
    bare.title = "Noname2";
    CWin* win = bare.OpenWindow(kWinTable, true);
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(static_cast<TTableWinForm*>(win->form)->dataSetId, -1);
}

TEST_F(TableWinTest, RepaintPassLeavesTablesOfARunningDocumentAlone)
{
    TTableWinForm* form = OpenTable();
    form->dataSetId = setA->id;
    form->Refresh();
    AddRecord(setA->Get(0), 5, 1, 1);
    doc->running = true;
    // While the document is running, this pass leaves the grid at its old 4 rows even though a
    // record was added.
    doc->RepaintWindows(true);
    EXPECT_EQ(form->Grid().RowCount(), 4);
    doc->running = false;
    doc->RepaintWindows(false);
    // Once the document stops running, the next pass picks up the new record.
    EXPECT_EQ(form->Grid().RowCount(), 5);
}

TEST_F(TableWinTest, WindowsElementOfADocumentOpensTableWindows)
{
    // The children are Table, Other and Table. Only the two Table elements yield windows. Flags
    // t0=false and t2=true leave Phase as the only column.
    auto windows = Parsed(R"(<Windows><Table><Table id="2" freq="0" t0="false" t2="true" font="9" /></Table>)"
                          R"(<Other /><Table /></Windows>)");
    ASSERT_TRUE(doc->wins->Xchg(windows.get(), doc.get()));
    // The unknown element Other opens no window, so only two records exist.
    ASSERT_EQ(doc->wins->Count(), 2);
    auto* first = static_cast<TTableWinForm*>(doc->wins->Get(0)->form);
    EXPECT_EQ(first->dataSetId, 2);
    EXPECT_EQ(first->fontSize, 9);
    doc->UpdateCaptions();
    doc->RepaintWindows(false);
    EXPECT_EQ(first->Caption(), "Noname1 - Table1 - Load - 2");
    // Id 2 resolves to set B, whose one record has t=0 and phase 0.
    EXPECT_EQ(first->GetTableText(), "time\tPhase\r\n0\t0");
    // The empty Table element yields a window with no data.
    EXPECT_EQ(static_cast<TTableWinForm*>(doc->wins->Get(1)->form)->Caption(), "Noname1 - Table2");
}

TEST_F(TableWinTest, DeletingTheDocumentFreesItsTablesWithoutTouchingIt)
{
    ViewNotifyRecorder notify;
    QPointer<TTableWinForm> form = OpenTable();
    form->dataSetId = setA->id;
    form->Refresh();
    form->show();
    form->FormActivate();
    ASSERT_EQ(g_ActiveForm, form.data());

    doc.reset();
    // Deleting the document must not end with a "closed" report from its table.
    EXPECT_TRUE(notify.events.empty() || notify.events.back() != "closed");
    FlushDeletes();
    EXPECT_TRUE(form.isNull());
    // Freeing the form also clears the active-form global that pointed at it.
    EXPECT_EQ(g_ActiveForm, nullptr);
}

TEST_F(TableWinTest, ClosingAsksTheDocumentAndReportsToTheMainWindow)
{
    MessageRecorder messages;
    ViewNotifyRecorder notify;
    QPointer<TTableWinForm> form = OpenTable();
    CWin* win = form->win;
    // The document is marked modified, so closing its only window asks a question.
    doc->modified = true;

    // The only window of a modified document: No keeps it.
    EXPECT_FALSE(form->close());
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last().caption, "Close document");
    FlushDeletes();
    ASSERT_FALSE(form.isNull());
    EXPECT_EQ(form->win, win);
    EXPECT_TRUE(notify.events.empty());

    // Of a running document: refused with a warning, whatever is answered.
    doc->running = true;
    // A Yes is queued, but a running document refuses the close with a warning anyway.
    messages.Answer(true);
    EXPECT_FALSE(form->close());
    EXPECT_EQ(messages.Last().kind, MessageKind::Warning);
    doc->running = false;

    // Yes: the window reports its record and goes.
    messages.answers.clear();
    // Any answers still queued are cleared and exactly one Yes is queued, so the close below gets
    // that answer.
    messages.Answer(true);
    EXPECT_TRUE(form->close());
    EXPECT_EQ(notify.events, std::vector<std::string>{"closed"});
    EXPECT_EQ(notify.last, win);
    EXPECT_EQ(doc->wins->Count(), 0);
    FlushDeletes();
    EXPECT_TRUE(form.isNull());
}

TEST_F(TableWinTest, ActivationPublishesTheActiveWindow)
{
    ViewNotifyRecorder notify;
    TTableWinForm* form = OpenTable();
    // Activation publishes the record, document, form and kind, then notifies in the order
    // activated, nav, control.
    form->FormActivate();
    EXPECT_EQ(g_ActiveWin, form->win);
    EXPECT_EQ(g_ActiveDoc, doc.get());
    EXPECT_EQ(g_ActiveForm, form);
    EXPECT_EQ(g_ActiveKind, kWinTable);
    EXPECT_EQ(notify.events, (std::vector<std::string>{"activated", "nav", "control"}));

    // Once detached, activation does nothing.
    g_ActiveForm = nullptr;
    notify.events.clear();
    // Detach cuts the form's links, so later activation and refresh find no document to act on.
    form->Detach();
    form->FormActivate();
    EXPECT_EQ(g_ActiveForm, nullptr);
    EXPECT_TRUE(notify.events.empty());
    form->Refresh();  // no document to read: nothing happens
    EXPECT_EQ(form->Grid().Cell(0, 1), "");
}

// ---------------------------------------------------------------------------
// Font steps
// ---------------------------------------------------------------------------

TEST(TableWinFont, FontStepsWalkTheSizes)
{
    std::vector<int> up;
    // Steps up from 16 go to 17, then in twos to 41, where stepping up is disabled.
    for (int s = 16; FontSizeStepEnabled(s, 1); s = FontSizeStep(s, 1))
        up.push_back(FontSizeStep(s, 1));
    EXPECT_EQ(up, (std::vector<int>{17, 19, 21, 23, 25, 27, 29, 31, 33, 35, 37, 39, 41}));
    std::vector<int> down;
    // Steps down from 41 go in twos to 17, then to 15, then one at a time to 5, where stepping
    // down is disabled.
    for (int s = 41; FontSizeStepEnabled(s, -1); s = FontSizeStep(s, -1))
        down.push_back(FontSizeStep(s, -1));
    EXPECT_EQ(down, (std::vector<int>{39, 37, 35, 33, 31, 29, 27, 25, 23, 21, 19, 17, 15, 14, 13, 12, 11, 10, 9, 8,
                                      7, 6, 5}));
    struct Case {
        int size, tag;
        bool enabled;
        int next;
    };
    // A disabled step returns the size unchanged. This happens above the top (40 up), at the
    // bottom (5 down), and for the tags 0 and 2, which are neither 1 nor -1.
    const Case cases[] = {{40, 1, false, 40}, {39, 1, true, 41}, {5, -1, false, 5}, {6, -1, true, 5},
                          {17, -1, true, 15}, {10, 0, false, 10}, {10, 2, false, 10}};
    for (const Case& c : cases) {
        EXPECT_EQ(FontSizeStepEnabled(c.size, c.tag), c.enabled) << c.size << "/" << c.tag;
        EXPECT_EQ(FontSizeStep(c.size, c.tag), c.next) << c.size << "/" << c.tag;
    }
}

TEST_F(TableWinTest, FontStepRefreshesAndMarksTheDocument)
{
    TTableWinForm* form = OpenTable();
    form->dataSetId = setA->id;
    // Starting at 39, one step up reaches 41, the top size.
    form->fontSize = 39;
    form->Refresh();
    doc->modified = false;
    EXPECT_TRUE(form->StepFont(1));
    EXPECT_EQ(form->fontSize, 41);
    EXPECT_TRUE(doc->modified);
    // The step refreshes the grid, so the default row height follows the new size: 82 at font size
    // 41.
    EXPECT_EQ(form->View()->verticalHeader()->defaultSectionSize(), 82);
    // At 41 the step is refused and returns false, and fontSize stays at 41.
    EXPECT_FALSE(form->StepFont(1));
    EXPECT_EQ(form->fontSize, 41);
}

} // namespace
