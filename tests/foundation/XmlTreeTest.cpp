// The element tree: structure, typed attributes and the two-way exchange.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <type_traits>
#include <utility>

#include "common/Recorders.h"
#include "foundation/Exceptions.h"
#include "foundation/XmlNode.h"

namespace {

// Overload resolution: every value type picks its own overload, a string
// literal never turns into a bool, and a pointer is rejected outright.
template <class T>
using GetResult = decltype(std::declval<const CXMLNode&>().GetAttr("x", std::declval<T>()));
// Xchg returns the value type it is given, so a caller can assign the result straight back to the
// field it exchanged.
template <class T>
using XchgResult = decltype(std::declval<CXMLNode&>().Xchg("x", std::declval<T>()));

static_assert(std::is_same_v<GetResult<const char*>, std::string>);
static_assert(std::is_same_v<GetResult<const char (&)[3]>, std::string>);
static_assert(std::is_same_v<GetResult<std::string>, std::string>);
static_assert(std::is_same_v<GetResult<bool>, bool>);
static_assert(std::is_same_v<GetResult<int>, int>);
static_assert(std::is_same_v<GetResult<double>, double>);
// A float default goes through the double overload, so the value read back is a double.
static_assert(std::is_same_v<GetResult<float>, double>);
static_assert(std::is_same_v<GetResult<TColor>, TColor>);
static_assert(std::is_same_v<XchgResult<const char (&)[3]>, std::string>);
static_assert(std::is_same_v<XchgResult<std::string>, std::string>);
static_assert(std::is_same_v<XchgResult<bool>, bool>);
static_assert(std::is_same_v<XchgResult<int>, int>);
static_assert(std::is_same_v<XchgResult<double>, double>);
static_assert(std::is_same_v<XchgResult<TColor>, TColor>);
template <class P>
concept CanSetAttr = requires(CXMLNode n, P p) { n.SetAttr("x", p); };
template <class P>
concept CanGetAttr = requires(const CXMLNode n, P p) { n.GetAttr("x", p); };
template <class P>
concept CanXchg = requires(CXMLNode n, P p) { n.Xchg("x", p); };
static_assert(CanSetAttr<int> && CanSetAttr<const char*> && CanSetAttr<TColor>);
// The concepts only check whether a call compiles, so this line proves that passing a pointer to
// any of the three operations is a compile error rather than a silent conversion to bool.
static_assert(!CanSetAttr<int*> && !CanGetAttr<int*> && !CanXchg<CXMLNode*>);

// The value of attribute `name` exactly as stored.
std::string Stored(const CXMLNode& n, const std::string& name)
{
    // "<missing>" keeps an absent attribute apart from one that is stored with an empty value.
    const std::string* v = n.FindAttr(name);
    return v ? *v : "<missing>";
}

}  // namespace

// Each value type is written in its own text form: bool as true or false, a double with an
// exponent that is a multiple of three (-0.0015 becomes "-1.5e-3"), and a colour as three decimal
// components with the low byte first (0x00FF8040 becomes "64,128,255"). A colour's bits 24-31 are
// dropped, so 0x0FFFFFFF is stored as "255,255,255" and reads back as 0x00FFFFFF. Encoding turns a
// space into '+' and '+' into "%2B".
TEST(XmlTree, SettersStoreTheTextOfEachType)
{
    CXMLNode n("N");
    n.SetAttr("lit", "abc");
    n.SetAttr("str", std::string("x y"));
    n.SetAttr("t", true);
    n.SetAttr("f", false);
    n.SetAttr("i", -5);
    n.SetAttr("imin", INT_MIN);
    n.SetAttr("zero", 0.0);
    n.SetAttr("small", -0.0015);
    n.SetAttr("freq", 13.56e6);
    n.SetAttr("c", MakeColor(0x00FF8040));
    n.SetAttr("hi", MakeColor(0x0FFFFFFF));
    n.SetAttrEncoded("e", "a b+c");
    EXPECT_EQ(Stored(n, "lit"), "abc");
    EXPECT_EQ(Stored(n, "str"), "x y");
    EXPECT_EQ(Stored(n, "t"), "true");
    EXPECT_EQ(Stored(n, "f"), "false");
    EXPECT_EQ(Stored(n, "i"), "-5");
    EXPECT_EQ(Stored(n, "imin"), "-2147483648");
    EXPECT_EQ(Stored(n, "zero"), "0");
    EXPECT_EQ(Stored(n, "small"), "-1.5e-3");
    EXPECT_EQ(Stored(n, "freq"), "13.56e+6");
    EXPECT_EQ(Stored(n, "c"), "64,128,255");
    EXPECT_EQ(Stored(n, "hi"), "255,255,255");
    EXPECT_EQ(Stored(n, "e"), "a+b%2Bc");
    EXPECT_EQ(n.AttrCount(), 12);
    EXPECT_EQ(n.GetAttr("hi", clBlack), MakeColor(0x00FFFFFF));
}

// SetAttr appends a new pair instead of replacing one with the same name. GetAttr returns the
// first match, and Print writes the pairs in the order they were added.
TEST(XmlTree, DuplicateAttributesAreKeptAndTheFirstWins)
{
    CXMLNode n("N");
    n.SetAttr("a", 1);
    n.SetAttr("b", "x");
    n.SetAttr("a", 2);
    ASSERT_EQ(n.AttrCount(), 3);
    EXPECT_EQ(n.AttrName(2), "a");
    EXPECT_EQ(n.AttrValue(2), "2");
    EXPECT_EQ(n.GetAttr("a", 0), 1);
    std::string out;
    n.Print(out);
    EXPECT_EQ(out, "<N a=\"1\" b=\"x\" a=\"2\" />");
}

// Only the exact text "true" reads as true, so "True" and "1" read as false. An empty stored value
// falls back to the bool default but is returned as is for a string. GetAttrDecoded also decodes
// the default it returns.
TEST(XmlTree, StringAndBoolReads)
{
    CXMLNode n("N");
    n.SetAttr("empty", "");
    n.SetAttr("t", "true");
    n.SetAttr("T", "True");
    n.SetAttr("one", "1");
    EXPECT_EQ(n.GetAttr("empty", "x"), "");
    EXPECT_EQ(n.GetAttr("missing", "x"), "x");
    EXPECT_EQ(n.GetAttr("missing", std::string("y")), "y");
    EXPECT_EQ(n.GetAttrDecoded("missing", "a+b"), "a b");
    EXPECT_EQ(n.GetAttr("t", false), true);
    EXPECT_EQ(n.GetAttr("T", true), false);
    EXPECT_EQ(n.GetAttr("one", true), false);
    EXPECT_EQ(n.GetAttr("empty", true), true);
    EXPECT_EQ(n.GetAttr("missing", true), true);
}

// A missing or empty value gives the default of 7, and a leading '+' is accepted. Trailing
// characters, a decimal point, or a value outside the int range raise EConvertError instead of
// being clamped or cut short.
TEST(XmlTree, IntegerReads)
{
    struct Case {
        const char* stored;  // nullptr: attribute missing
        int expected;        // with default 7
        bool raises;
    };
    const Case cases[] = {
        {nullptr, 7, false},        {"", 7, false},
        {"12", 12, false},          {"-5", -5, false},
        {"+3", 3, false},           {"2147483647", INT_MAX, false},
        {"-2147483648", INT_MIN, false},
        {"12abc", 0, true},         {"x", 0, true},
        {"1.5", 0, true},           {"2147483648", 0, true},
        {"99999999999", 0, true},   {"-2147483649", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        CXMLNode n("N");
        if (c.stored)
            n.SetAttr("n", c.stored);
        if (c.raises) {
            EXPECT_THROW(n.GetAttr("n", 7), EConvertError);
            // With storing cleared, Xchg reads instead of writes, so it must raise the same error
            // that GetAttr raises.
            n.storing = false;
            EXPECT_THROW(n.Xchg("n", 7), EConvertError);
        } else {
            EXPECT_EQ(n.GetAttr("n", 7), c.expected);
        }
    }
}

TEST(XmlTree, AConversionErrorQuotesTheValueShort)
{
    CXMLNode n("N");
    // The value is 4 << 20 = 4,194,304 digits. The error message quotes only the first 100 of
    // them, followed by a UTF-8 ellipsis.
    n.SetAttr("n", std::string(4 << 20, '7'));
    try {
        n.GetAttr("n", 0);
        FAIL() << "no conversion error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "'" + std::string(100, '7') + "\xE2\x80\xA6' is not a valid integer value");
    }
    n.SetAttr("m", "12abc");
    EXPECT_THROW(n.GetAttr("m", 0), EConvertError);
    try {
        n.GetAttr("m", 0);
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'12abc' is not a valid integer value");
    }
}

TEST(XmlTree, DoubleReads)
{
    struct Case {
        const char* stored;
        double expected;  // with default 2.5
    };
    const Case cases[] = {
        {nullptr, 2.5}, {"", 2.5},         {"abc", 0.0},     {"12abc", 12.0},
        {"50", 50.0},   {"13.56e+6", 13.56e6}, {"250e-9", 250e-9}, {"-1.5e-3", -0.0015},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        CXMLNode n("N");
        if (c.stored)
            n.SetAttr("d", c.stored);
        EXPECT_DOUBLE_EQ(n.GetAttr("d", 2.5), c.expected);
    }
}

// Each component wraps modulo 256: 300 gives 44, and -1 gives 255 in its own byte. Blanks after a
// comma and text after the third number are accepted. Fewer than three numbers, a word, or a blank
// before a comma gives the default.
TEST(XmlTree, ColourReads)
{
    struct Case {
        const char* stored;
        std::uint32_t expected;  // with default 0x00123456
    };
    const Case cases[] = {
        {nullptr, 0x00123456},
        {"", 0x00123456},
        {"64,128,255", 0x00FF8040},
        {"300,0,0", 44},
        {"-1,0,0", 0xFF},
        {"0,0,-1", 0x00FF0000},
        {"99999999999,0,0", 99999999999ull % 256},
        {"1, 2, 3", 0x00030201},
        {"1,2,3xyz", 0x00030201},
        {"12", 0x00123456},
        {"1,2", 0x00123456},
        {"red", 0x00123456},
        {"1 ,2,3", 0x00123456},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        CXMLNode n("N");
        if (c.stored)
            n.SetAttr("c", c.stored);
        EXPECT_EQ(ColorValue(n.GetAttr("c", MakeColor(0x00123456))), c.expected);
    }
}

// Writing and reading a double ignore the comma-decimal locale. 0.5 is written as "500e-3" because
// the exponent is kept a multiple of three.
TEST(XmlTree, DoubleTextIgnoresACommaDecimalLocale)
{
    CommaLocale comma;
    if (!comma.ok())
        GTEST_SKIP() << "no comma-decimal locale installed";
    CXMLNode n("N");
    n.SetAttr("f", 13.56e6);
    n.SetAttr("g", 0.5);
    EXPECT_EQ(Stored(n, "f"), "13.56e+6");
    EXPECT_EQ(Stored(n, "g"), "500e-3");
    EXPECT_DOUBLE_EQ(n.GetAttr("f", 0.0), 13.56e6);
    EXPECT_DOUBLE_EQ(n.GetAttr("g", 0.0), 0.5);
}

// FindChild(name, k) returns the k-th child with that name, and an empty name matches any child.
// An index out of range gives null.
TEST(XmlTree, ChildrenAndTheStoringFlag)
{
    CXMLNode root("R");
    EXPECT_TRUE(root.storing);
    EXPECT_EQ(root.FindChild("", 0), nullptr);
    EXPECT_EQ(root.GetChild(0), nullptr);
    CXMLNode* a = root.AddChild("A");
    root.AddChild("B");
    CXMLNode* a2 = root.AddChild("A");
    ASSERT_EQ(root.ChildCount(), 3);
    EXPECT_NE(a, a2);
    EXPECT_EQ(root.GetChild(-1), nullptr);
    EXPECT_EQ(root.GetChild(3), nullptr);
    EXPECT_EQ(root.FindChild("A", 0), a);
    EXPECT_EQ(root.FindChild("A", 1), a2);
    EXPECT_EQ(root.FindChild("A", 3), nullptr);
    EXPECT_EQ(root.FindChild("Z", 0), nullptr);
    EXPECT_EQ(root.FindChild("", 2), a2);

    // The parent's direction reaches every child handed out.
    root.storing = false;
    // A pointer the test already holds is not updated. A child takes its parent's storing flag
    // only when GetChild, FindChild or AddChild hands it out again.
    EXPECT_TRUE(a->storing);
    EXPECT_FALSE(root.GetChild(0)->storing);
    a->storing = true;
    // Handing the child out again overwrites the true that was set on it through the pointer.
    EXPECT_FALSE(root.FindChild("A")->storing);
    EXPECT_FALSE(root.AddChild("C")->storing);
}

// DeleteChild ignores an index out of range and shifts the later children down. Clear drops
// children, attributes and text and sets storing back to true, but keeps the name.
TEST(XmlTree, DeleteChildAndClear)
{
    CXMLNode root("R");
    root.AddChild("A")->AddChild("deep")->SetText("x");
    root.AddChild("B");
    root.DeleteChild(-1);
    root.DeleteChild(2);
    EXPECT_EQ(root.ChildCount(), 2);
    root.DeleteChild(0);
    ASSERT_EQ(root.ChildCount(), 1);
    EXPECT_EQ(root.GetChild(0)->name, "B");
    root.DeleteChild(0);
    EXPECT_EQ(root.ChildCount(), 0);
    EXPECT_EQ(root.GetChild(0), nullptr);
    root.DeleteChild(0);  // nothing left: no effect

    root.AddChild("C");
    root.SetAttr("a", 1);
    root.SetText("t");
    root.storing = false;
    root.Clear();
    EXPECT_EQ(root.name, "R");
    EXPECT_TRUE(root.storing);
    EXPECT_EQ(root.ChildCount(), 0);
    EXPECT_EQ(root.AttrCount(), 0);
    EXPECT_EQ(root.GetText(), "");
}

// The 1 MiB string lives on the heap, so equal data pointers show that the buffer was moved in
// through SetText and moved out through TextRef rather than copied.
TEST(XmlTree, LargeTextMovesInAndOut)
{
    std::string big(1 << 20, 'x');
    const char* data = big.data();
    CXMLNode n("N");
    n.SetText(std::move(big));
    EXPECT_EQ(n.TextRef().data(), data);
    std::string back = std::move(n.TextRef());
    EXPECT_EQ(back.data(), data);
}

// ---- two-way exchange ------------------------------------------------------

namespace {

// The defaults are chosen to test the limits of the round trip: outer blanks, backslashes and a
// space in a path, CR LF and markup characters in the body, and a colour with bits 24-31 set.
struct Sample {
    std::string name = "probe one";
    std::string path = "c:\\data\\run 1.ost";
    std::string note = "  padded  ";
    std::string body = "line1\r\nline2 <&>";
    std::string tool = "Tool 7";
    int count = 3;
    bool flag = true;
    double freq = 13.56e6;
    double tiny = 1.0 / 3.0;
    TColor colour = MakeColor(0x0F804020);

    // One method serves both directions. When storing, each call writes the field and returns it
    // unchanged. When reading, each call returns the stored value, or the current one if the
    // attribute is absent.
    void Xchg(CXMLNode* n)
    {
        if (!n)
            return;
        name = n->Xchg("name", name);
        path = n->XchgEncoded("path", path);
        note = n->Xchg("note", note);
        count = n->Xchg("count", count);
        flag = n->Xchg("flag", flag);
        freq = n->Xchg("freq", freq);
        tiny = n->Xchg("tiny", tiny);
        colour = n->Xchg("colour", colour);
        tool = n->XchgChildText("Tool", tool);
        // Child adds a new child when storing and finds the first one with that name when reading.
        // A missing child gives null, which leaves the body as it is.
        if (CXMLNode* b = n->Child("Body"))
            body = b->XchgTextEncoded(body);
    }
};

}  // namespace

// The tree is printed to text and parsed into a fresh node, and the Sample fields are reset first
// so that every value checked comes from the parsed text.
TEST(XmlXchg, StoreThenReadGivesTheValuesBackWithinTheirLimits)
{
    Sample out;
    CXMLNode tree("S");
    out.Xchg(&tree);
    std::string text;
    tree.Print(text);

    Sample in;
    in.name = in.path = in.note = in.body = in.tool = "";
    in.count = 0;
    in.flag = false;
    in.freq = in.tiny = 0;
    in.colour = clBlack;
    CXMLNode parsed("S");
    parsed.ParseElement(text, 1);
    in.Xchg(&parsed);
    EXPECT_EQ(in.name, "probe one");
    EXPECT_EQ(in.path, out.path);
    EXPECT_EQ(in.note, "padded");  // plain strings lose their outer blanks
    EXPECT_EQ(in.body, out.body);
    EXPECT_EQ(in.tool, "Tool 7");
    EXPECT_EQ(in.count, 3);
    EXPECT_TRUE(in.flag);
    EXPECT_EQ(in.freq, 13.56e6);
    // tiny comes back equal to 0.333333333333, so only twelve significant digits survive the text.
    EXPECT_DOUBLE_EQ(in.tiny, 0.333333333333);
    EXPECT_EQ(ColorValue(in.colour), 0x00804020u);  // bits 24-31 are not stored
}

// An element with no attributes or children leaves every field at its current value, because each
// read falls back to the value passed in.
TEST(XmlXchg, ReadingAnEmptyElementKeepsCurrentValues)
{
    Sample s;
    CXMLNode empty("S");
    empty.storing = false;
    s.Xchg(&empty);
    Sample d;
    EXPECT_EQ(s.name, d.name);
    EXPECT_EQ(s.path, d.path);  // has no '+' or '%', so decoding keeps it
    EXPECT_EQ(s.count, d.count);
    EXPECT_EQ(s.freq, d.freq);
    EXPECT_EQ(s.colour, d.colour);
    EXPECT_EQ(s.tool, d.tool);
    EXPECT_EQ(s.body, d.body);  // no Body child: Child gives null
    s.Xchg(nullptr);            // a missing element changes nothing
}

// An empty attribute keeps the default for int, double, bool and colour, but reads as an empty
// string. A missing child keeps the old text, while a child that is present but has no text gives
// an empty string.
TEST(XmlXchg, ReadingQuirks)
{
    CXMLNode n("N");
    n.SetAttr("n", "");
    n.SetAttr("d", "");
    n.SetAttr("b", "");
    n.SetAttr("c", "");
    n.SetAttr("s", "");
    n.SetAttr("bad", "junk");
    n.AddChild("X")->SetText("first");
    n.AddChild("X")->SetText("second");
    n.AddChild("Tool");
    n.storing = false;
    EXPECT_EQ(n.Xchg("n", 5), 5);
    EXPECT_EQ(n.Xchg("d", 2.5), 2.5);
    EXPECT_EQ(n.Xchg("b", true), true);
    EXPECT_EQ(n.Xchg("c", clWhite), clWhite);
    EXPECT_EQ(n.Xchg("s", "abc"), "");
    EXPECT_EQ(n.Xchg("bad", 2.5), 0.0);  // unreadable double gives 0
    EXPECT_EQ(n.XchgEncoded("missing", "a+b"), "a b");
    EXPECT_EQ(n.XchgText("old"), "");
    EXPECT_EQ(n.XchgChildText("Nope", "old"), "old");
    EXPECT_EQ(n.XchgChildText("Tool", "old"), "");
    EXPECT_EQ(n.Child("X")->GetText(), "first");
    EXPECT_EQ(n.Child("X")->GetText(), "first");  // reading never reaches the second
    EXPECT_EQ(n.Child("Y"), nullptr);
}

// When storing, each exchange returns the value it was given. Each Child call adds another child,
// so asking twice yields two distinct nodes.
TEST(XmlXchg, StoringAddsAndReturnsTheCurrentValue)
{
    CXMLNode n("N");
    EXPECT_EQ(n.XchgEncoded("p", "a b"), "a b");
    EXPECT_EQ(n.XchgText("t"), "t");
    EXPECT_EQ(n.Xchg("s", "lit"), "lit");
    EXPECT_EQ(n.Xchg("b", false), false);
    CXMLNode* x1 = n.Child("X");
    CXMLNode* x2 = n.Child("X");
    EXPECT_NE(x1, x2);
    EXPECT_EQ(n.ChildCount(), 2);
    EXPECT_EQ(n.XchgChildText("Tool", "a/b"), "a/b");
    // XchgChildText stores its text encoded, so "a/b" becomes "a%2Fb". XchgTextEncoded likewise
    // turns the space in "x y" into '+'.
    EXPECT_EQ(n.FindChild("Tool")->GetText(), "a%2Fb");
    EXPECT_EQ(n.XchgTextEncoded("x y"), "x y");
    EXPECT_EQ(n.GetText(), "x+y");
    EXPECT_EQ(Stored(n, "p"), "a+b");
    EXPECT_EQ(Stored(n, "s"), "lit");
    EXPECT_EQ(Stored(n, "b"), "false");
}
