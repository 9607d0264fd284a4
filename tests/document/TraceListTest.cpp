// Trace lists: positions, selection, quantity and name, orphan removal and
// the "Trace" element.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "common/FakeWindows.h"
#include "data/Freqs.h"
#include "data/Quantities.h"
#include "document/Doc.h"
#include "document/Preferences.h"
#include "document/Traces.h"
#include "document/Wins.h"
#include "foundation/Exceptions.h"
#include "foundation/XmlNode.h"

namespace {

// Builds a `CFreq` from the four values passed to `Set`; the defaults give a single frequency with
// multiplier 1. As the names below show, Freq(13560000) reads "13.56", Freq(13560000, 2) reads
// "13.56*2", and 13560000, 1, 2000000, -2 reads "13.56-2*2".
CFreq Freq(std::uint32_t f1, std::uint32_t m1 = 1, std::uint32_t f2 = 0, std::int32_t m2 = 0)
{
    CFreq f;
    f.Set(f1, m1, f2, m2);
    return f;
}

// `SetQuantity` also sets the name and the colour before the trace goes into the list through
// `Add`. The test code never deletes the trace itself, and the pointer is used while the list
// holds it.
CTrace* AddTrace(CTraces& list, int q, const CFreq& f, bool selected = false)
{
    auto* t = new CTrace(&list);
    t->SetQuantity(q, &f);
    t->selected = selected;
    list.Add(t);
    return t;
}

// Collects the names in list order, so order changes can be compared in one check.
std::vector<std::string> Names(const CTraces& list)
{
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i)
        names.push_back(list.Get(i)->name);
    return names;
}

} // namespace

// A new trace has no quantity, a zero frequency, the Trace1 colour from column 1 of the table (the
// current scheme), the preferred line width, and limits of 100 and -100.
TEST(TraceList, NewTraceTakesTrace1ColourAndPreferredWidth)
{
    g_LineWidth = 3;
    g_ColorScheme = 1;
    CTraces list(nullptr);
    CTrace t(&list);
    EXPECT_EQ(t.owner, &list);
    EXPECT_EQ(t.quantity, -1);
    ASSERT_NE(t.freq, nullptr);
    EXPECT_EQ(t.freq->f1, 0u);
    EXPECT_EQ(t.color, g_Colors[ColorTrace1][1]);
    EXPECT_EQ(t.width, 3);
    EXPECT_EQ(t.top, 100);
    EXPECT_EQ(t.bot, -100);
    EXPECT_FALSE(t.selected);
    EXPECT_EQ(list.Count(), 0) << "the constructor does not add the trace";
}

// Outside 0..Count()-1, `Get` returns null while `Delete` and `Swap` do nothing. `IndexOf` gives
// -1 for null and for a trace of another list. In-range swaps and deletes then move the names as
// expected.
TEST(TraceList, PositionsOutOfRangeAreIgnored)
{
    CTraces list(nullptr);
    CTraces other(nullptr);
    AddTrace(list, QV, Freq(13560000));
    AddTrace(list, QI, Freq(13560000));
    CTrace* foreign = AddTrace(other, QZ, Freq(2000000));

    EXPECT_EQ(list.Get(-1), nullptr);
    EXPECT_EQ(list.Get(2), nullptr);
    EXPECT_EQ(list.IndexOf(foreign), -1);
    EXPECT_EQ(list.IndexOf(nullptr), -1);
    list.Delete(-1);
    list.Delete(2);
    list.Swap(0, 2);
    list.Swap(-1, 0);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"V(13.56)", "I(13.56)"}));

    list.Swap(0, 1);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"I(13.56)", "V(13.56)"}));
    list.Delete(0);
    EXPECT_EQ(Names(list), (std::vector<std::string>{"V(13.56)"}));
}

// `GetSelected` returns a trace only when exactly one is selected. With none or with two it gives
// null, while `CountSelected` still reports the number.
TEST(TraceList, GetSelectedNeedsExactlyOneSelectedTrace)
{
    CTraces list(nullptr);
    CTrace* a = AddTrace(list, QV, Freq(13560000));
    CTrace* b = AddTrace(list, QI, Freq(13560000));
    EXPECT_EQ(list.CountSelected(), 0);
    EXPECT_EQ(list.GetSelected(), nullptr);
    b->selected = true;
    EXPECT_EQ(list.CountSelected(), 1);
    EXPECT_EQ(list.GetSelected(), b);
    a->selected = true;
    EXPECT_EQ(list.CountSelected(), 2);
    EXPECT_EQ(list.GetSelected(), nullptr);
}

// With a null frequency `SetQuantity` uses 13560000 with id -1. With a frequency it copies the
// whole `CFreq`, id included, into the trace's own object. The colour is the Trace1 entry offset
// by the quantity.
TEST(TraceList, SetQuantityNamesAndColoursByQuantity)
{
    g_ColorScheme = 1;
    CTraces list(nullptr);
    CTrace t(&list);

    t.SetQuantity(QV, nullptr);
    EXPECT_EQ(t.freq->f, 13560000u);
    EXPECT_EQ(t.freq->id, -1);
    EXPECT_EQ(t.name, "V(13.56)");
    EXPECT_EQ(t.color, g_Colors[ColorTrace1 + QV][1]);

    CFreq product = Freq(13560000, 1, 2000000, -2);
    product.id = 0;
    t.SetQuantity(QPfwd, &product);
    EXPECT_EQ(t.name, "Pfwd(13.56-2*2)");
    EXPECT_EQ(t.freq->id, 0) << "the whole frequency is copied";
    EXPECT_NE(t.freq.get(), &product);
    EXPECT_EQ(t.color, g_Colors[ColorTrace1 + QPfwd][1]);

    // No quantity: the name says so and the colour is the first trace colour.
    for (int q : {-1, 12, 1000}) {
        // -1, 12 and 1000 are not known quantities. The name starts with "None" and the colour is
        // the plain Trace1 entry, not an offset one.
        t.SetQuantity(q, &product);
        EXPECT_EQ(t.name, "None(13.56-2*2)") << q;
        EXPECT_EQ(t.color, g_Colors[ColorTrace1][1]) << q;
    }
}

// `GetCaption` gives the label when it is not empty, otherwise the generated name.
TEST(TraceList, CaptionIsLabelWhenGiven)
{
    CTraces list(nullptr);
    CTrace t(&list);
    t.SetQuantity(QI, nullptr);
    EXPECT_EQ(t.GetCaption(), "I(13.56)");
    t.label = "probe current";
    EXPECT_EQ(t.GetCaption(), "probe current");
}

// `RemoveOrphans` drops each trace whose frequency is not among the document's frequencies. Of
// V(13.56), V(2), I(13.56*2), I(2) and Z(27.12), only the first and third stay. The last two
// removed are neighbours, so a removal must not make the loop skip the next trace.
TEST(TraceList, RemoveOrphansKeepsTracesOfTheDocumentsFrequencies)
{
    CDoc doc;
    // The list gets its document through the run window, as the check on `list.doc` shows.
    CWin win(&doc, nullptr, kWinRun);
    CTraces list(&win);
    EXPECT_EQ(list.doc, &doc);

    AddTrace(list, QV, Freq(13560000));
    AddTrace(list, QV, Freq(2000000));
    AddTrace(list, QI, Freq(13560000, 2));
    AddTrace(list, QI, Freq(2000000));
    AddTrace(list, QZ, Freq(27120000));

    doc.freqs->Add(1, 13560000, 1, 0, 0);
    doc.freqs->Add(0, 13560000, 2, 0, 0);
    list.RemoveOrphans();
    EXPECT_EQ(Names(list), (std::vector<std::string>{"V(13.56)", "I(13.56*2)"}))
        << "consecutive orphans are all removed";

    // With no frequencies in the document, every trace is an orphan.
    doc.freqs->Clear();
    list.RemoveOrphans();
    EXPECT_EQ(list.Count(), 0) << "an empty frequency list leaves no trace";
}

// A storing node gets one Trace element per trace, with attributes in a fixed order. Reading
// appends after the traces already in the list, and each trace read is owned by the list that read
// it.
TEST(TraceList, ElementRoundTrip)
{
    CTraces list(nullptr);
    CTrace* a = AddTrace(list, QGamma, Freq(13560000, 1, 2000000, 3), true);
    // XML-special characters, a byte above 0x7F and a CR/LF pair must all survive printing and
    // parsing.
    a->label = "refl. <50%> \xE9\r\n";
    a->color = RGBColor(1, 2, 3);  // the user's own colour
    a->width = 4;
    a->top = 1.25e-3;
    a->bot = -7.5;
    CTrace* b = AddTrace(list, QFreq, Freq(2000000));

    CXMLNode stored("Traces");
    ASSERT_TRUE(list.Xchg(&stored));
    ASSERT_EQ(stored.ChildCount(), 2);
    EXPECT_EQ(stored.GetChild(0)->Name(), "Trace");
    // No user_color attribute appears, because a colour set on `color` directly is not marked as
    // chosen; only `ChooseColor` below adds the mark.
    const std::vector<std::string> order{"type", "Freq", "name", "label", "selected",
                                         "color", "width", "top", "bot"};
    ASSERT_EQ(stored.GetChild(0)->AttrCount(), static_cast<int>(order.size()));
    for (std::size_t k = 0; k < order.size(); ++k)
        EXPECT_EQ(stored.GetChild(0)->AttrName(static_cast<int>(k)), order[k]);
    EXPECT_EQ(*stored.GetChild(0)->FindAttr("type"), "Gamma");
    // The quantity is written by name and the colour as decimal "r,g,b".
    EXPECT_EQ(*stored.GetChild(0)->FindAttr("color"), "1,2,3");

    std::string text;
    stored.Print(text);
    CXMLNode parsed("Traces");
    parsed.ParseElement(text, 1);
    // With `storing` false, the same `Xchg` call reads instead of writes.
    parsed.storing = false;

    CTraces back(nullptr);
    // This trace stays at position 0, so the two read traces become positions 1 and 2.
    AddTrace(back, QV, Freq(1000000));  // traces already there stay
    ASSERT_TRUE(back.Xchg(&parsed));
    ASSERT_EQ(back.Count(), 3);
    EXPECT_EQ(back.Get(0)->name, "V(1)");
    const CTrace* ra = back.Get(1);
    EXPECT_EQ(ra->quantity, QGamma);
    // `Compare` gives 0 for equal frequencies, so the second term and both multipliers survived.
    EXPECT_EQ(CFreq::Compare(ra->freq.get(), a->freq.get()), 0);
    EXPECT_EQ(ra->name, a->name);
    EXPECT_EQ(ra->label, a->label);
    EXPECT_TRUE(ra->selected);
    EXPECT_EQ(ra->color, RGBColor(1, 2, 3)) << "a stored colour is kept";
    EXPECT_EQ(ra->width, 4);
    EXPECT_DOUBLE_EQ(ra->top, 1.25e-3);
    EXPECT_DOUBLE_EQ(ra->bot, -7.5);
    EXPECT_EQ(ra->owner, &back);
    const CTrace* rb = back.Get(2);
    EXPECT_EQ(rb->name, b->name);
    EXPECT_FALSE(rb->selected);
}

// What a hand-edited or damaged "Trace" element reads as.
TEST(TraceList, ElementReadingRules)
{
    // Scheme 0, so the expected quantity colours come from column 0 of the table.
    g_ColorScheme = 0;
    struct Case {
        const char* attrs;
        int quantity;
        const char* name;
        TColor color;
        int width;
        double top, bot;
    };
    const TColor v = g_Colors[ColorTrace1 + QV][0];
    const TColor r = g_Colors[ColorTrace1 + QR][0];
    const TColor t1 = g_Colors[ColorTrace1][0];
    // Worked rows follow. Width 0 or -5 reads as 1. "inf", "nan" and "1e999", which overflows to
    // infinity, keep 100 and -100. "1,2" is not a full colour, so the quantity's colour is used.
    // user_color counts only when it is exactly "true" and a colour is given. Without Freq the
    // name has empty parentheses.
    const Case cases[] = {
        // The name follows type and frequency, whatever the file says.
        {R"x(type="R" Freq="13560000,1,0,0,13560000" name="X(99)" width="2")x", QR, "R(13.56)", r, 2, 100, -100},
        // Unknown or missing type: no quantity, still a trace.
        {R"x(type="Q" Freq="13560000,1,0,0,13560000")x", -1, "None(13.56)", t1, 1, 100, -100},
        {R"x(Freq="2000000,1,0,0,2000000")x", -1, "None(2)", t1, 1, 100, -100},
        // Missing colour: the quantity's colour; a broken one too.
        {R"x(type="V" color="1,2")x", QV, "V()", v, 1, 100, -100},
        // Width below 1 is 1; non-finite limits keep the defaults.
        {R"x(type="V" width="0" top="inf" bot="nan")x", QV, "V()", v, 1, 100, -100},
        {R"x(type="V" width="-5" top="1e999" bot="-1e999")x", QV, "V()", v, 1, 100, -100},
        {R"x(type="V" width="7" top="2.5" bot="-0.5" color="10,20,30")x", QV, "V()", RGBColor(10, 20, 30), 7, 2.5, -0.5},
        // A colour marked as the user's is kept whatever its value; without
        // a colour the mark gives nothing; a mark that is not "true" is none.
        {R"x(type="V" color="0,0,0" user_color="true")x", QV, "V()", clBlack, 1, 100, -100},
        {R"x(type="V" user_color="true")x", QV, "V()", v, 1, 100, -100},
        {R"x(type="V" color="0,0,0" user_color="yes")x", QV, "V()", v, 1, 100, -100},
    };
    for (const Case& c : cases) {
        // Each row becomes a single self-closing Trace inside a Traces element and is read into a
        // fresh list.
        const std::string text = std::string("<Traces><Trace ") + c.attrs + " /></Traces>";
        CXMLNode node("Traces");
        node.ParseElement(text, 1);
        node.storing = false;
        CTraces list(nullptr);
        ASSERT_TRUE(list.Xchg(&node)) << c.attrs;
        ASSERT_EQ(list.Count(), 1) << c.attrs;
        const CTrace* t = list.Get(0);
        EXPECT_EQ(t->quantity, c.quantity) << c.attrs;
        EXPECT_EQ(t->name, c.name) << c.attrs;
        EXPECT_EQ(t->color, c.color) << c.attrs;
        EXPECT_EQ(t->width, c.width) << c.attrs;
        EXPECT_EQ(t->top, c.top) << c.attrs;
        EXPECT_EQ(t->bot, c.bot) << c.attrs;
    }
}

// A stored colour that is the quantity's colour in one of the schemes was
// given by the scheme: the trace takes its quantity's colour in the current
// scheme. A colour the user chose is kept, also under another scheme, and
// saved as it is.
TEST(TraceList, StoredSchemeColoursFollowTheCurrentScheme)
{
    struct Case {
        const char* what;
        int quantity;
        TColor stored;
        bool chosen; // kept as stored
    };
    const Case cases[] = {
        {"Z under the black background (near white)", QZ, RGBColor(255, 251, 240), false},
        {"I under the black background", QI, g_Colors[ColorTrace1 + QI][0], false},
        {"Phase under the white background", QPhase, g_Colors[ColorTrace1 + QPhase][1], false},
        {"Pdlv in black and white", QPdlv, RGBColor(0, 0, 0), false},
        {"a colour the user chose", QZ, RGBColor(10, 20, 30), true},
        {"V's colour given to an I trace by the user", QI, g_Colors[ColorTrace1 + QV][0], true},
    };
    // Every row is read under each of the three schemes.
    for (const int scheme : {0, 1, 2}) {
        g_ColorScheme = scheme;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", scheme " + std::to_string(scheme));
            CXMLNode node("Traces");
            node.ParseElement(std::string("<Traces><Trace type=\"") + QuantityName(c.quantity) + "\" color=\"" +
                                  std::to_string(ColorRed(c.stored)) + "," + std::to_string(ColorGreen(c.stored)) +
                                  "," + std::to_string(ColorBlue(c.stored)) + "\" /></Traces>",
                              1);
            node.storing = false;
            CTraces list(nullptr);
            ASSERT_TRUE(list.Xchg(&node));
            ASSERT_EQ(list.Count(), 1);
            // Either the stored colour or the quantity's entry in the column of the scheme now in
            // use.
            const TColor expected = c.chosen ? c.stored : g_Colors[ColorTrace1 + c.quantity][scheme];
            EXPECT_EQ(list.Get(0)->color, expected);

            // A change of scheme: the same rule with the table before it.
            const ColorTable before = g_Colors;
            // Moves to the next scheme, 2 wrapping to 0. `FollowColorScheme` compares the colour
            // against the table it is given, which is the one in use before the change.
            g_ColorScheme = (scheme + 1) % 3;
            list.Get(0)->FollowColorScheme(before);
            EXPECT_EQ(list.Get(0)->color, c.chosen ? c.stored : QuantityColor(c.quantity));
            // The scheme goes back so the next row is read under the one this loop is on.
            g_ColorScheme = scheme;

            // Saved as the trace has it.
            CXMLNode out("Traces");
            out.storing = true;
            list.Xchg(&out);
            // The colour written is the trace's current one, so a replaced scheme colour is saved
            // as the current scheme's.
            EXPECT_EQ(out.GetChild(0)->GetAttr("color", TColor{}), list.Get(0)->color);
        }
    }
    g_ColorScheme = 0;
}

// A colour the user chose is kept whatever its value: also black (every
// quantity's colour in black and white) and a colour that is the trace's
// quantity's colour in another scheme or in the scheme in use. It stays
// through changes of scheme and through a save and a read under another
// scheme, where traces nobody gave a colour take the scheme's.
TEST(TraceList, ColourChosenByHandStaysWhateverItsValue)
{
    // `ChooseColor` marks the colour as the user's. It is then kept even when it equals a scheme
    // colour, which an unmarked trace would lose.
    struct Case {
        const char* what;
        int quantity;
        int schemeWhenChosen;
        TColor chosen;
    };
    const Case cases[] = {
        {"black for V", QV, 0, clBlack},
        {"black for Z in black and white", QZ, 2, clBlack},
        {"the white background's V colour for V", QV, 0, g_Colors[ColorTrace1 + QV][1]},
        {"I's own colour of the scheme in use", QI, 1, g_Colors[ColorTrace1 + QI][1]},
        {"orange for R", QR, 1, RGBColor(255, 128, 0)},
    };
    const CFreq f = Freq(13560000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_ColorScheme = c.schemeWhenChosen;
        CTraces list(nullptr);
        AddTrace(list, c.quantity, f)->ChooseColor(c.chosen);
        // This trace's colour was never chosen, so it must follow every scheme change.
        AddTrace(list, c.quantity, f);  // nobody chose its colour
        // The chosen trace keeps `c.chosen`, and the other has `QuantityColor`, its quantity's
        // colour in the current scheme.
        auto expectColours = [&](const CTraces& traces, const char* when) {
            SCOPED_TRACE(std::string(when) + ", scheme " + std::to_string(g_ColorScheme));
            ASSERT_EQ(traces.Count(), 2);
            EXPECT_EQ(traces.Get(0)->color, c.chosen);
            EXPECT_EQ(traces.Get(1)->color, QuantityColor(c.quantity));
        };
        // Three steps pass through every scheme and end at the one the colour was chosen in.
        for (int step = 1; step <= 3; ++step) {
            const ColorTable before = g_Colors;
            g_ColorScheme = (c.schemeWhenChosen + step) % 3;
            for (const auto& t : list.traces)
                t->FollowColorScheme(before);
            expectColours(list, "after a change of scheme");
        }

        // Saved: the choice is marked; the other trace's element is as it
        // always was.
        CXMLNode out("Traces");
        out.storing = true;
        ASSERT_TRUE(list.Xchg(&out));
        // The mark is saved as user_color="true" on the chosen trace only, which is how the choice
        // survives a read.
        ASSERT_NE(out.GetChild(0)->FindAttr("user_color"), nullptr);
        EXPECT_EQ(*out.GetChild(0)->FindAttr("user_color"), "true");
        EXPECT_EQ(out.GetChild(1)->FindAttr("user_color"), nullptr);
        std::string text;
        out.Print(text);

        // The printed text is read under each scheme, then the scheme moves two steps on (one
        // back). The chosen colour stays both times.
        for (const int scheme : {0, 1, 2}) {
            g_ColorScheme = scheme;
            CXMLNode in("Traces");
            in.ParseElement(text, 1);
            in.storing = false;
            CTraces read(nullptr);
            ASSERT_TRUE(read.Xchg(&in));
            expectColours(read, "read");
            const ColorTable before = g_Colors;
            g_ColorScheme = (scheme + 2) % 3;
            for (const auto& t : read.traces)
                t->FollowColorScheme(before);
            expectColours(read, "read, then a change of scheme");
        }
    }
    g_ColorScheme = 0;
}

// Preferences may change a scheme's colours: a colour the user chose stays
// even when it is what the scheme had before; the traces of that colour
// nobody chose take the new one.
TEST(TraceList, ColourChosenByHandStaysWhenTheSchemesColoursChange)
{
    // This time the table itself changes, not the scheme: V's entry in column 0 gets a new value.
    // `before` keeps the old table. The unmarked trace matched the old entry and takes the new
    // one. The chosen trace keeps its value although it equals the old entry.
    g_ColorScheme = 0;
    const CFreq f = Freq(13560000);
    CTraces list(nullptr);
    const TColor v = QuantityColor(QV);
    AddTrace(list, QV, f)->ChooseColor(v);
    AddTrace(list, QV, f);
    const ColorTable before = g_Colors;
    g_Colors[ColorTrace1 + QV][0] = RGBColor(1, 2, 3);
    for (const auto& t : list.traces)
        t->FollowColorScheme(before);
    EXPECT_EQ(list.Get(0)->color, v);
    EXPECT_EQ(list.Get(1)->color, RGBColor(1, 2, 3));
    // `g_Colors` is global, so the old table is put back for later tests.
    g_Colors = before;
}

// A null node makes both `Xchg` methods return false and leaves the trace's name and the list's
// count as they were.
TEST(TraceList, NullElementChangesNothing)
{
    CTraces list(nullptr);
    CTrace* t = AddTrace(list, QV, Freq(13560000));
    EXPECT_FALSE(t->Xchg(nullptr));
    EXPECT_FALSE(list.Xchg(nullptr));
    EXPECT_EQ(t->name, "V(13.56)");
    EXPECT_EQ(list.Count(), 1);
}

// A width that is not a number throws `EConvertError` out of `Xchg`. The trace being read is not
// added, so the list stays empty.
TEST(TraceList, NonNumericWidthRaises)
{
    CXMLNode node("Traces");
    node.ParseElement(R"(<Traces><Trace type="V" width="wide" /></Traces>)", 1);
    node.storing = false;
    CTraces list(nullptr);
    EXPECT_THROW(list.Xchg(&node), EConvertError);
    EXPECT_EQ(list.Count(), 0);
}

// `OpenWindow` creates each window's form. Each form's trace list gets the document, and the
// window kind decides the view: a run window sets `timeView`, a Smith window sets `smithView`, and
// the other view stays null.
TEST(TraceList, ListTakesItsViewFromTheWindowKind)
{
    FakeWindowFactory factory;
    CDoc doc;
    CWin* run = doc.OpenWindow(kWinRun, false);
    CWin* smith = doc.OpenWindow(kWinSmith, false);
    ASSERT_NE(run, nullptr);
    ASSERT_NE(smith, nullptr);
    const CTraces* rt = run->form->Traces();
    const CTraces* st = smith->form->Traces();
    EXPECT_EQ(rt->doc, &doc);
    EXPECT_EQ(rt->timeView, run->form);
    EXPECT_EQ(rt->smithView, nullptr);
    EXPECT_EQ(st->timeView, nullptr);
    EXPECT_EQ(st->smithView, smith->form);
}
