// XML text: the two printers, the parser and URL-style encoding.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/TagBlanks.h"
#include "foundation/Exceptions.h"
#include "foundation/XmlNode.h"

namespace {

// The example tree: root A (x="1") with B ("hello") and C (y="").
void BuildExample(CXMLNode& a)
{
    a.SetAttr("x", "1");
    a.AddChild("B")->SetText("hello");
    a.AddChild("C")->SetAttr("y", "");
}

std::string OneLine(const CXMLNode& n)
{
    std::string s;
    n.Print(s);
    return s;
}

// Names, attributes (in order), texts and children of two trees agree.
::testing::AssertionResult SameTree(CXMLNode& a, CXMLNode& b, const std::string& path = "")
{
    const std::string here = path + "/" + a.name;
    if (a.name != b.name)
        return ::testing::AssertionFailure() << here << ": name " << b.name;
    if (a.GetText() != b.GetText())
        return ::testing::AssertionFailure() << here << ": text \"" << a.GetText() << "\" vs \"" << b.GetText() << "\"";
    if (a.AttrCount() != b.AttrCount())
        return ::testing::AssertionFailure() << here << ": " << a.AttrCount() << " vs " << b.AttrCount() << " attributes";
    for (int i = 0; i < a.AttrCount(); ++i)
        if (a.AttrName(i) != b.AttrName(i) || a.AttrValue(i) != b.AttrValue(i))
            return ::testing::AssertionFailure() << here << ": attribute " << i << " " << a.AttrName(i) << "=\""
                                                 << a.AttrValue(i) << "\" vs " << b.AttrName(i) << "=\"" << b.AttrValue(i) << "\"";
    if (a.ChildCount() != b.ChildCount())
        return ::testing::AssertionFailure() << here << ": " << a.ChildCount() << " vs " << b.ChildCount() << " children";
    for (int i = 0; i < a.ChildCount(); ++i) {
        auto r = SameTree(*a.GetChild(i), *b.GetChild(i), here);
        if (!r)
            return r;
    }
    return ::testing::AssertionSuccess();
}

// The text read as a whole tree, and read in place with the children of the
// element `path` names handed to a sink as they are parsed: the sink gets
// the tree's children of that element, and the rest reads as the tree.
::testing::AssertionResult StreamedAsTree(const std::string& text, const std::vector<std::string>& path)
{
    CXMLNode tree;
    tree.ParseElement(text, 1);
    std::vector<std::string> handed;
    const SXmlChildStream stream{path, [&handed](CXMLNode&, CXMLNode& child) {
                                     std::string s;
                                     child.Print(s);
                                     handed.push_back(s);
                                 }};
    CXMLNode streamed;
    streamed.ParseElementInPlace(text, 1, &stream);
    CXMLNode* at = &tree;
    for (const std::string& step : path)
        at = at ? at->FindChild(step) : nullptr;
    std::vector<std::string> children;
    while (at && at->ChildCount() > 0) {
        children.push_back(OneLine(*at->GetChild(0)));
        at->DeleteChild(0);
    }
    if (handed != children)
        return ::testing::AssertionFailure() << handed.size() << " children streamed, " << children.size()
                                             << " in the tree";
    if (OneLine(streamed) != OneLine(tree))
        return ::testing::AssertionFailure() << "streamed " << OneLine(streamed) << " vs tree " << OneLine(tree);
    return ::testing::AssertionSuccess();
}

}  // namespace

// ---- printers --------------------------------------------------------------

TEST(XmlPrint, GoldenBytesOfBothPrinters)
{
    CXMLNode a("A");
    BuildExample(a);
    EXPECT_EQ(OneLine(a), "<A x=\"1\"><B>hello</B><C y=\"\" /></A>");

    std::vector<std::string> lines{"kept"};
    a.Print(lines, 0);
    EXPECT_EQ(lines, (std::vector<std::string>{"kept", "<A x=\"1\">", "  <B>hello</B>", "  <C y=\"\" />", "</A>"}));

    std::string block = "#";
    a.PrintLines(block, 0);
    EXPECT_EQ(block, "#<A x=\"1\">\r\n  <B>hello</B>\r\n  <C y=\"\" />\r\n</A>\r\n");
}

TEST(XmlPrint, NestingTextsAndEmptyElements)
{
    CXMLNode r("R");
    r.SetText("lost");  // text of an element with children is not printed
    CXMLNode* s = r.AddChild("S");
    s->AddChild("T")->SetText("a\r\nb");
    s->AddChild("U")->SetAttr("a", 1);
    s->FindChild("U")->SetAttr("b", "");
    r.AddChild("V");
    std::string block;
    r.PrintLines(block, 2);
    EXPECT_EQ(block,
              "  <R>\r\n"
              "    <S>\r\n"
              "      <T>a\r\nb</T>\r\n"
              "      <U a=\"1\" b=\"\" />\r\n"
              "    </S>\r\n"
              "    <V />\r\n"
              "  </R>\r\n");
    std::vector<std::string> lines;
    r.Print(lines, 0);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[2], "    <T>a\r\nb</T>");  // one entry for a text with a line break
    EXPECT_EQ(OneLine(r), "<R><S><T>a\r\nb</T><U a=\"1\" b=\"\" /></S><V /></R>");
}

// ---- parser ----------------------------------------------------------------

TEST(XmlParse, QuirkTable)
{
    struct Case {
        std::string input;
        std::string reprinted;  // one-line print of what was read
        std::string rootText;
    };
    const Case cases[] = {
        {"<A><B /></A>", "<A><B /></A>", ""},
        {"<A><B/></A></A>", "<A><B/ /></A>", ""},  // the slash belongs to the name
        {"<A>x<B /></A>", "<A><B /></A>", "x"},
        // A text that begins with a line break is read when the element has
        // no children (an editor may have stripped the blank before it);
        // blanks and line breaks alone are no text, and an element with
        // children keeps none that begins so.
        {"<A>\r\nx</A>", "<A>\r\nx</A>", "\r\nx"},
        {"<A>\nx\r\ny\r\n</A>", "<A>\nx\r\ny\r\n</A>", "\nx\r\ny\r\n"},
        {"<A>\r\n \t\r\n</A>", "<A />", ""},
        {"<A>\r\nx<B /></A>", "<A><B /></A>", ""},
        {"<A>\r\n  <B>\r\n  </B>\r\n</A>", "<A><B /></A>", ""},
        {"<A><B />tail</A>", "<A><B /></A>", ""},
        {"<A>  x  </A>", "<A>  x  </A>", "  x  "},
        {"<A></Z>", "<A />", ""},
        {"<A a=\" 1 \" b=\"\t2\r\n\"></A>", "<A a=\"1\" b=\"2\" />", ""},
        {"<A a=\"1\"\r\n   b=\"2\" a=\"3\" />", "<A a=\"1\" b=\"2\" a=\"3\" />", ""},
        {"<A x='1\">t</A>", "<A x=\"1\">t</A>", "t"},  // any opening quote is skipped
        {"<A>\r\n  <B>b</B>\r\n  <C />\r\n</A>", "<A><B>b</B><C /></A>", ""},
        {std::string("<A><B />\0junk", 13), "<A><B /></A>", ""},  // NUL ends the content
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        CXMLNode n;
        n.ParseElement(c.input, 1);
        EXPECT_FALSE(n.storing);
        EXPECT_EQ(OneLine(n), c.reprinted);
        EXPECT_EQ(n.GetText(), c.rootText);
    }
}

// Any run of spaces, tabs, CRs and LFs reads where XML allows a blank in a
// tag, as the one blank the printer writes there does, in a tree read whole
// and in one whose children are streamed alike.
TEST(XmlParse, BlanksInsideTagsReadAsTheOneBlankThePrinterWrites)
{
    struct Case {
        std::string input;
        std::string reprinted;
    };
    const Case cases[] = {
        {"<R><S\r\n   n=\"1\"\r\n   m=\"2\">\r\n<A>a</A>\r\n</S>\r\n</R>", "<R><S n=\"1\" m=\"2\"><A>a</A></S></R>"},
        {"<R><S\tn=\"1\"><A\tk=\"v\"\t/></S></R>", "<R><S n=\"1\"><A k=\"v\" /></S></R>"},
        {"<R><S\r\n  ><A /></S></R>", "<R><S><A /></S></R>"},
        {"<R><S><A\r\n/><B\t>b</B\t><C\n>c</C\r\n></S></R>", "<R><S><A /><B>b</B><C>c</C></S></R>"},
        {"<R><S n = \"1\" m\t=\t\"2\"\r\nk=\r\n\"3\"\t><A /></S></R>", "<R><S n=\"1\" m=\"2\" k=\"3\"><A /></S></R>"},
        {"<R><S><A k=\r\n\"\"\r\n/></S></R>", "<R><S><A k=\"\" /></S></R>"},
        // A value keeps its own blanks inside the quotes (trimmed as ever).
        {"<R><S><A k=\t\" v\tw \"/></S></R>", "<R><S><A k=\"v\tw\" /></S></R>"},
        // A slash right after the name still belongs to the name.
        {"<R><S><A/></S></R></R>", "<R><S><A/ /></S></R>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.input));
        CXMLNode n;
        EXPECT_EQ(n.ParseElement(c.input, 1), static_cast<std::ptrdiff_t>(c.input.size()) + 1);
        EXPECT_EQ(OneLine(n), c.reprinted);
        EXPECT_TRUE(StreamedAsTree(c.input, {"S"}));
    }
    // Blanks that are no blank inside a tag still end nothing.
    CXMLNode other;
    other.ParseElement("<A\vb=\"1\" />", 1);
    EXPECT_EQ(other.name, "A\vb=\"1\"");
}

TEST(XmlParse, ANulByteThatEndsTheTextIsFoundByItsLine)
{
    using namespace std::string_literals;
    struct Case {
        std::string input;
        std::ptrdiff_t line;  // 0: the element closed normally
    };
    const Case cases[] = {
        {"<A><B /></A>", 0},
        {"<A><B />\0<C /></A>"s, 1},
        {"<A>\r\n<B>\r\n<C />\r\n\0</B></A>"s, 4},
        {"<A>\r\n<B>x\0y</B>\r\n</A>"s, 0},       // in a text: part of the text
        {"<A>\r\n<B>\r\nx\0y</B>\r\n</A>"s, 0},   // also in one that begins with a line break
        {"<A>\r\n\0<B /></A>"s, 2},             // before a child: ends the content
        {"<A a=\"\0\">\r\n</A>"s, 0},             // in a value: part of the value
        {"<A></A>\r\n\0"s, 0},                    // after the element
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.input));
        CXMLNode n;
        n.ParseElement(c.input, 1);
        EXPECT_EQ(n.NulStopLine(), c.line);
        // Parsed again without the NUL byte, the mark goes.
        if (c.line > 0) {
            n.Clear();
            EXPECT_EQ(n.NulStopLine(), 0);
        }
    }
}

// A text parsed in place hands the children of the streamed element over
// as they are parsed: those before the text breaks off went over whole.
TEST(XmlParse, AStreamedTextHandsOverTheChildrenBeforeItBreaksOff)
{
    const std::string text = "<R><Sets><A>a</A><B k=\"2\">\r\nb</B><C><D>d</D>";
    std::vector<std::string> seen;
    const SXmlChildStream stream{{"Sets"}, [&seen](CXMLNode&, CXMLNode& child) {
                                     seen.push_back(child.name + ":" + std::string(child.TextView()));
                                 }};
    CXMLNode r;
    EXPECT_THROW(r.ParseElementInPlace(text, 1, &stream), EXmlParseError);
    EXPECT_EQ(seen, (std::vector<std::string>{"A:a", "B:\r\nb"}));

    seen.clear();
    CXMLNode whole;
    const std::string closed = text + "</C></Sets><Sets><E /></Sets></R>";
    EXPECT_EQ(whole.ParseElementInPlace(closed, 1, &stream), static_cast<std::ptrdiff_t>(closed.size()) + 1);
    EXPECT_EQ(seen, (std::vector<std::string>{"A:a", "B:\r\nb", "C:"}));
    EXPECT_EQ(OneLine(whole), "<R><Sets /><Sets><E /></Sets></R>");
}

TEST(XmlParse, PositionsAreOneBased)
{
    CXMLNode n;
    EXPECT_EQ(n.ParseElement("<A />", 0), 0);
    EXPECT_FALSE(n.storing);
    EXPECT_EQ(n.ParseElement("<A />", 1), 6);
    CXMLNode m;
    const std::string t = "xx<A>x</A>tail";
    EXPECT_EQ(m.ParseElement(t, 3), 11);
    EXPECT_EQ(m.GetText(), "x");
    CXMLNode k;
    const std::string attrs = "<A a=\"1\" b=\"2\">";
    EXPECT_EQ(k.ParseAttributes(attrs, 4), 15);  // the closing ">"
    EXPECT_EQ(k.AttrCount(), 2);
    CXMLNode c;
    EXPECT_EQ(c.ParseContent("<A>t<B /></A>!", 4), 14);
    EXPECT_EQ(c.GetText(), "t");
    EXPECT_EQ(c.ChildCount(), 1);
}

TEST(XmlParse, TruncatedTextRaises)
{
    const char* cases[] = {
        "",       "<",          "<A",          "<A ",      "<A a",  "<A a=", "<A a=\"", "<A a=\"1",
        "<A a=\"1\"", "<A /",   "<A>",         "<A>text",  "<A><",  "<A>x<", "<A><B>",  "<A></A",
        "<A><B /></A", "<A><B />", "<A><B/></A>", "<A>\r\n", "<A b=\"1\"><C>",
    };
    for (const char* input : cases) {
        SCOPED_TRACE(input);
        CXMLNode n;
        EXPECT_THROW(n.ParseElement(input, 1), EXmlParseError);
    }
    CXMLNode n;
    EXPECT_THROW(n.ParseElement("<A />", 7), EXmlParseError);
}

TEST(XmlParse, NestingDepthIsLimited)
{
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += "<E>";
        s += "x";
        for (int i = 0; i < depth; ++i)
            s += "</E>";
        return s;
    };
    CXMLNode ok;
    ok.ParseElement(nested(kXmlMaxDepth), 1);
    CXMLNode* p = &ok;
    int depth = 1;
    while (p->ChildCount() > 0) {
        p = p->GetChild(0);
        ++depth;
    }
    EXPECT_EQ(depth, kXmlMaxDepth);
    EXPECT_EQ(p->GetText(), "x");

    CXMLNode tooDeep;
    EXPECT_THROW(tooDeep.ParseElement(nested(kXmlMaxDepth + 1), 1), EXmlParseError);
    CXMLNode huge;
    EXPECT_THROW(huge.ParseElement(std::string(2'000'000, '<'), 1), EXmlParseError);
    CXMLNode opened;
    std::string manyOpen;
    for (int i = 0; i < 100000; ++i)
        manyOpen += "<E>";
    EXPECT_THROW(opened.ParseElement(manyOpen, 1), EXmlParseError);
}

TEST(XmlParse, FindElementStartPrefersTheBareTag)
{
    EXPECT_EQ(FindElementStart("<X a=\"1\" /><X>", "X"), 12);
    EXPECT_EQ(FindElementStart("<?xml?>\r\n<X a=\"1\" />", "X"), 10);
    EXPECT_EQ(FindElementStart("<XY>", "X"), 0);
    EXPECT_EQ(FindElementStart("", "X"), 0);
    // Any blank XML allows after the name.
    EXPECT_EQ(FindElementStart("<XY\t/><X\r\n a=\"1\" />", "X"), 7);
    EXPECT_EQ(FindElementStart("<X\t/>", "X"), 1);
    EXPECT_EQ(FindElementStart("<X\n>", "X"), 1);
    EXPECT_EQ(FindElementStart("<X\v>", "X"), 0);
}

TEST(XmlParse, RandomTreesSurviveBothPrinters)
{
    std::mt19937 rng(12345);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto word = [&](int maxLen) {
        static const char letters[] = "abcXYZ_-.0123";
        std::string s(1 + static_cast<std::size_t>(pick(maxLen)), 'a');
        for (auto& ch : s)
            ch = letters[pick(sizeof letters - 1)];
        s[0] = "pqrs"[pick(4)];
        return s;
    };
    // Values: any byte but '"', with no blanks or control characters at the ends.
    auto value = [&]() {
        std::string s;
        const int len = pick(12);
        for (int i = 0; i < len; ++i) {
            char c;
            do
                c = static_cast<char>(pick(256));
            while (c == '"');
            s += c;
        }
        while (!s.empty() && static_cast<unsigned char>(s.front()) < 33)
            s.erase(0, 1);
        while (!s.empty() && static_cast<unsigned char>(s.back()) < 33)
            s.pop_back();
        return s;
    };
    // Texts: no '<' or NUL, not blanks and line breaks alone when they start
    // with CR or LF.
    auto textOf = [&]() {
        std::string s;
        const int len = pick(20);
        for (int i = 0; i < len; ++i) {
            char c;
            do
                c = static_cast<char>(pick(256));
            while (c == '<' || c == '\0');
            s += c;
        }
        if (pick(4) == 0)
            s.insert(0, pick(2) ? "\r\n" : "\n");
        if (s.find_first_not_of(" \t\r\n") == std::string::npos)
            while (!s.empty() && (s.front() == '\r' || s.front() == '\n'))
                s.erase(0, 1);
        return s;
    };
    std::function<void(CXMLNode&, int)> fill = [&](CXMLNode& n, int depth) {
        const int attrs = pick(4);
        for (int i = 0; i < attrs; ++i)
            n.SetAttr(pick(3) == 0 && n.AttrCount() > 0 ? n.AttrName(0) : word(6), value());
        const int kids = depth < 5 ? pick(4) : 0;
        for (int i = 0; i < kids; ++i)
            fill(*n.AddChild(word(8)), depth + 1);
        if (kids == 0 && pick(2))
            n.SetText(textOf());
    };
    for (int round = 0; round < 200; ++round) {
        CXMLNode tree(word(8));
        fill(tree, 0);
        std::string one;
        tree.Print(one);
        std::string block;
        tree.PrintLines(block, 0);
        std::vector<std::string> lines;
        tree.Print(lines, 0);
        std::string joined;
        for (const auto& l : lines)
            joined += l + "\r\n";
        ASSERT_EQ(joined, block);

        CXMLNode fromOne, fromBlock;
        ASSERT_EQ(fromOne.ParseElement(one, 1), static_cast<std::ptrdiff_t>(one.size()) + 1);
        fromBlock.ParseElement(block, 1);
        ASSERT_TRUE(SameTree(tree, fromOne)) << one;
        ASSERT_TRUE(SameTree(tree, fromBlock)) << block;

        // With blanks an XML tool may write inside the tags, both texts
        // read to the same tree, whole and with the children of the root's
        // first child streamed.
        for (const std::string& printed : {one, block}) {
            const std::string blanks = ReformatTags(
                printed, [&](TagBlank where) { return BlankRun(static_cast<unsigned char>(pick(256)), where); });
            CXMLNode fromBlanks;
            const std::ptrdiff_t end = fromBlanks.ParseElement(blanks, 1);
            ASSERT_EQ(blanks.substr(static_cast<std::size_t>(end) - 1), printed == one ? "" : "\r\n") << blanks;
            ASSERT_TRUE(SameTree(tree, fromBlanks)) << blanks;
            if (tree.ChildCount() > 0) {
                ASSERT_TRUE(StreamedAsTree(blanks, {tree.GetChild(0)->name})) << blanks;
            }
        }
    }
}

// A tree parsed in place leaves its long texts in the parsed text and shows
// them as a tree parsed with copies does, through every way of reading them.
TEST(XmlParse, LongTextsStayWhereTheyWereParsed)
{
    std::string longText(5000, 'd');
    longText.replace(100, 4, "\r\n%4");
    const std::string atMin(kXmlKeptTextMin, 'e');
    const std::string belowMin(kXmlKeptTextMin - 1, 'f');
    const std::string src = "<A><B>" + longText + "</B><C>short</C><D k=\"v\">" + atMin + "</D><E>" + belowMin +
                            "</E></A>";
    CXMLNode copied;
    copied.ParseElement(src, 1);
    CXMLNode kept;
    EXPECT_EQ(kept.ParseElementInPlace(src, 1), static_cast<std::ptrdiff_t>(src.size()) + 1);
    EXPECT_FALSE(kept.storing);
    EXPECT_EQ(OneLine(kept), src);

    auto inSource = [&](std::string_view v) {
        return !v.empty() && v.data() >= src.data() && v.data() < src.data() + src.size();
    };
    struct Case {
        const char* name;
        bool inPlace;
    };
    for (const Case c : {Case{"B", true}, Case{"C", false}, Case{"D", true}, Case{"E", false}}) {
        SCOPED_TRACE(c.name);
        CXMLNode* node = kept.FindChild(c.name);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(inSource(node->TextView()), c.inPlace);
        EXPECT_EQ(node->TextView(), copied.FindChild(c.name)->GetText());
        EXPECT_EQ(node->XchgText("unused"), copied.FindChild(c.name)->GetText());
        EXPECT_EQ(node->GetTextDecoded(), copied.FindChild(c.name)->GetTextDecoded());
    }
    CXMLNode* d = kept.FindChild("D");
    ASSERT_TRUE(inSource(d->TextView()));
    d->SetText("new");
    EXPECT_EQ(d->TextView(), "new");
    EXPECT_EQ(OneLine(*d), "<D k=\"v\">new</D>");
    d->SetText(atMin);
    EXPECT_TRUE(SameTree(kept, copied));  // GetText: each node now holds its own copy
    CXMLNode* b = kept.FindChild("B");
    EXPECT_FALSE(inSource(b->TextView()));
    b->TextRef() += "!";
    EXPECT_EQ(b->TextView(), longText + "!");

    // Parsing the same text again with copies keeps nothing in place.
    CXMLNode again;
    again.ParseElementInPlace(src, 1);
    again.FindChild("B")->ParseElement("<B>" + longText + "</B>", 1);
    EXPECT_FALSE(inSource(again.FindChild("B")->TextView()));
    again.Clear();
    EXPECT_EQ(again.TextView(), "");
    EXPECT_EQ(again.ChildCount(), 0);
}

// ---- URL-style encoding ----------------------------------------------------

TEST(XmlUrl, EncodeDecodeTable)
{
    struct Case {
        std::string plain;
        std::string encoded;
    };
    const Case cases[] = {
        {"a b+c", "a+b%2Bc"},
        {"c:\\data", "c%3A%5Cdata"},
        {"\xC4", "%C4"},
        {"-_.!~*'()AZaz09", "-_.!~*'()AZaz09"},
        {"<\"&=/%>", "%3C%22%26%3D%2F%25%3E"},
        {std::string("\0\r\n", 3), "%00%0D%0A"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoded);
        EXPECT_EQ(UrlEncode(c.plain), c.encoded);
        EXPECT_EQ(UrlDecode(c.encoded), c.plain);
    }
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    EXPECT_EQ(UrlDecode(UrlEncode(all)), all);
}

TEST(XmlUrl, DecodeOddInput)
{
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"a+b%2bc", "a b+c"},  // lower-case hex
        {"%", "%"},            // nothing after the '%'
        {"x%A", "x%A"},        // one character after it
        {"%4", "%4"},
        {"%zz1", "%zz1"},      // not hex: kept, both characters consumed
        {"%G%41", "%G%41"},
        {"100%", "100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(UrlDecode(c.in), c.out);
    }
}
