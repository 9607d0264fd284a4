// XML files: saving through a temporary file, loading with any line ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include "common/OtherUser.h"
#include "common/Recorders.h"
#include "common/ScratchDir.h"
#include "foundation/Exceptions.h"
#include "foundation/XmlNode.h"

namespace fs = std::filesystem;

namespace {

class XmlFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch_.ok());
        dir_ = scratch_.path;
    }
    std::string Path(const std::string& leaf) const { return dir_ + "/" + leaf; }
    static void Write(const std::string& path, const std::string& bytes)
    {
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f << bytes;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // Names of the files in the test folder.
    std::vector<std::string> Entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::string OneLine(const CXMLNode& n)
    {
        std::string s;
        n.Print(s);
        return s;
    }

    ScratchDir scratch_{"ost-xmlfile"};
    std::string dir_;
};

void BuildExample(CXMLNode& a)
{
    a.SetAttr("x", "1");
    a.AddChild("B")->SetText("hello");
    a.AddChild("C")->SetAttr("y", "");
}

const char kExampleFile[] =
    "<?xml version=\"1.0\"?>\r\n"
    "<A x=\"1\">\r\n"
    "  <B>hello</B>\r\n"
    "  <C y=\"\" />\r\n"
    "</A>\r\n";

}  // namespace

TEST_F(XmlFile, SaveWritesTheDeclarationAndCrLfLines)
{
    CXMLNode a("A");
    BuildExample(a);
    ASSERT_TRUE(a.SaveToFile(Path("a.xml")));
    EXPECT_EQ(Read(Path("a.xml")), kExampleFile);
    EXPECT_EQ(Entries(), std::vector<std::string>{"a.xml"});

    // A large text goes through the writer's buffer in one piece.
    CXMLNode big("Big");
    big.SetText(std::string(3 << 20, 'x') + "end");
    ASSERT_TRUE(big.SaveToFile(Path("big.xml")));
    CXMLNode back("Big");
    ASSERT_TRUE(back.LoadFromFile(Path("big.xml")));
    EXPECT_EQ(back.GetText(), big.GetText());
}

TEST_F(XmlFile, LoadReadsAnyLineEnds)
{
    struct Case {
        const char* label;
        std::string bytes;
    };
    const Case cases[] = {
        {"CR LF", kExampleFile},
        {"LF", "<?xml version=\"1.0\"?>\n<A x=\"1\">\n  <B>hello</B>\n  <C y=\"\" />\n</A>\n"},
        {"CR", "<?xml version=\"1.0\"?>\r<A x=\"1\">\r  <B>hello</B>\r  <C y=\"\" />\r</A>"},
        {"mixed, no declaration, junk after", "<A x=\"1\">\r\n  <B>hello</B>\n  <C y=\"\" />\r</A>junk"},
        // As an XML formatter wraps attributes, with any line ends.
        {"tags wrapped, LF", "<?xml version=\"1.0\"?>\n<A\n  x=\"1\"\n>\n  <B\t>hello</B\n>\n  <C\n    y=\"\"\n/>\n</A>\n"},
        {"tags wrapped, CR", "<A\r\tx\r=\r\"1\"\r>\r<B>hello</B>\r<C y=\"\"\r/></A>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Write(Path("in.xml"), c.bytes);
        CXMLNode a("A");
        ASSERT_TRUE(a.LoadFromFile(Path("in.xml")));
        EXPECT_FALSE(a.storing);
        EXPECT_EQ(OneLine(a), "<A x=\"1\"><B>hello</B><C y=\"\" /></A>");
        EXPECT_FALSE(a.GetChild(1)->storing);
    }
    // Line breaks inside a text come back as CR LF.
    Write(Path("t.xml"), "<T>one\ntwo\rthree\r\nfour</T>");
    CXMLNode t("T");
    ASSERT_TRUE(t.LoadFromFile(Path("t.xml")));
    EXPECT_EQ(t.GetText(), "one\r\ntwo\r\nthree\r\nfour");
}

TEST_F(XmlFile, LineEndsNormaliseLikeSplittingIntoLines)
{
    // Reference: split at CR LF, CR or LF, join with CR LF.
    auto reference = [](const std::string& s) {
        std::string out;
        for (std::size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '\r' || s[i] == '\n') {
                out += "\r\n";
                if (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')
                    ++i;
            } else {
                out += s[i];
            }
        }
        return out;
    };
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        std::string body = "x";
        const int len = static_cast<int>(rng() % 40);
        for (int i = 0; i < len; ++i)
            body += "\r\na"[rng() % 3];
        SCOPED_TRACE(::testing::PrintToString(body));
        Write(Path("t.xml"), "<T>" + body + "</T>");
        CXMLNode t("T");
        ASSERT_TRUE(t.LoadFromFile(Path("t.xml")));
        EXPECT_EQ(t.GetText(), reference(body));
    }
}

TEST_F(XmlFile, LineBreaksAtEveryOffsetOfALargeFile)
{
    // A lone CR or LF placed at offsets around word, vector and read-piece
    // boundaries (the file is read in pieces of 1 MiB) is still found.
    const std::size_t size = (std::size_t{1} << 20) + 64;
    for (const std::size_t at : {std::size_t{5}, std::size_t{15}, std::size_t{16}, std::size_t{17},
                                 std::size_t{4095}, (std::size_t{1} << 20) - 1, std::size_t{1} << 20,
                                 (std::size_t{1} << 20) + 1, size - 8}) {
        for (const char* brk : {"\r", "\n", "\r\n"}) {
            SCOPED_TRACE(::testing::Message() << "offset " << at << " break " << int(brk[0]) << " " << std::strlen(brk));
            std::string bytes = "<T>x" + std::string(size - 4 - 4, 'a') + "</T>";
            bytes.replace(at, std::strlen(brk), brk);
            Write(Path("big.xml"), bytes);
            CXMLNode t("T");
            ASSERT_TRUE(t.LoadFromFile(Path("big.xml")));
            std::string expected = bytes.substr(3, bytes.size() - 7);
            if (std::strlen(brk) == 1)
                expected.replace(at - 3, 1, "\r\n");
            EXPECT_EQ(t.GetText().size(), expected.size());
            EXPECT_TRUE(t.GetText() == expected);
        }
    }
}

TEST_F(XmlFile, LoadFailuresLeaveTheTreeAlone)
{
    Write(Path("other.xml"), "<?xml version=\"1.0\"?>\r\n<Other a=\"1\" />\r\n");
    Write(Path("empty.xml"), "");
    fs::create_directory(Path("sub"));
    fs::create_symlink("loop-b", Path("loop-a"));
    fs::create_symlink("loop-a", Path("loop-b"));
    struct Case {
        std::string path;
        bool result;
        std::string reason;
        bool stamped;  // a regular file was found
    };
    const Case cases[] = {
        {Path("missing.xml"), true, "", false},  // a missing file is not an error
        {Path("missing/deeper.xml"), true, "", false},
        {Path("other.xml"), false, "The file holds no Root element", true},  // wrong root
        {Path("empty.xml"), false, "The file holds no Root element", true},
        {Path("sub"), false, "Is a directory", false},
        {"/dev/null", false, "Not a regular file", false},
        {Path("loop-a"), false, "Too many levels of symbolic links", false},
        {Path(std::string(256, 'n')), false, "File name too long", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CXMLNode root("Root");
        root.AddChild("Kept")->SetAttr("v", 1);
        SXmlFileRead read;
        read.reason = "stale";
        EXPECT_EQ(root.LoadFromFile(c.path, &read), c.result);
        EXPECT_EQ(read.reason, c.reason);
        EXPECT_EQ(read.stamped, c.stamped);
        EXPECT_FALSE(root.storing);
        EXPECT_EQ(OneLine(root), "<Root><Kept v=\"1\" /></Root>");
    }
}

// A file its user may not read says so, and tells the version that could
// not be read all the same (as a user other than root, who may read
// everything).
TEST_F(XmlFile, AFileTheUserMayNotReadSaysSo)
{
    const std::string path = Path("private.xml");
    Write(path, "<Root />");
    ASSERT_TRUE(GiveToOtherUser(scratch_.path));
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    const SFileStamp stamp = FileStampOf(st);
    EXPECT_TRUE(RunAsOtherUser([&] {
        CXMLNode root("Root");
        SXmlFileRead read;
        return !root.LoadFromFile(path, &read) && read.reason == "Permission denied" && read.stamped &&
               read.stamp == stamp;
    }));
}

// The stamp tells the version that was read: the same file read again has
// the same stamp; a file saved over it has another.
TEST_F(XmlFile, TheStampTellsTheVersionThatWasRead)
{
    const std::string path = Path("a.xml");
    CXMLNode a("A");
    ASSERT_TRUE(a.SaveToFile(path));
    SXmlFileRead first, again, saved;
    ASSERT_TRUE(CXMLNode("A").LoadFromFile(path, &first));
    ASSERT_TRUE(first.stamped);
    ASSERT_TRUE(CXMLNode("A").LoadFromFile(path, &again));
    EXPECT_EQ(first.stamp, again.stamp);
    ASSERT_TRUE(a.SaveToFile(path));
    ASSERT_TRUE(CXMLNode("A").LoadFromFile(path, &saved));
    EXPECT_NE(first.stamp, saved.stamp);
    // A parse error still tells what was opened.
    Write(path, "<A><B");
    SXmlFileRead cut;
    EXPECT_THROW(CXMLNode("A").LoadFromFile(path, &cut), EXmlParseError);
    EXPECT_TRUE(cut.stamped);
}

TEST_F(XmlFile, MalformedFileRaisesToTheCaller)
{
    Write(Path("cut.xml"), "<?xml version=\"1.0\"?>\r\n<A x=\"1\">\r\n  <B>hel");
    CXMLNode a("A");
    EXPECT_THROW(a.LoadFromFile(Path("cut.xml")), EXmlParseError);
}

// A file's long texts stay in the file's text, which the tree holds: also
// when the file breaks off after them, and when a second file is read into
// the same node.
TEST_F(XmlFile, LongTextsStayInTheFileTextTheTreeHolds)
{
    const std::string first(3000, 'a');
    const std::string second(4000, 'b');
    Write(Path("one.xml"), "<?xml version=\"1.0\"?>\r\n<A>\r\n  <B>" + first + "</B>\r\n</A>\r\n");
    Write(Path("two.xml"), "<?xml version=\"1.0\"?>\r\n<A>\r\n  <C>" + second + "</C>\r\n</A>\r\n");
    Write(Path("cut.xml"), "<?xml version=\"1.0\"?>\r\n<A>\r\n  <B>" + first + "</B>\r\n  <C>" + second);

    CXMLNode a("A");
    ASSERT_TRUE(a.LoadFromFile(Path("one.xml")));
    ASSERT_TRUE(a.LoadFromFile(Path("two.xml")));
    ASSERT_EQ(a.ChildCount(), 2);
    EXPECT_EQ(a.FindChild("B")->TextView(), first);
    EXPECT_EQ(a.FindChild("C")->TextView(), second);
    std::string printed;
    a.PrintLines(printed, 0);
    EXPECT_EQ(printed, "<A>\r\n  <B>" + first + "</B>\r\n  <C>" + second + "</C>\r\n</A>\r\n");

    CXMLNode cut("A");
    EXPECT_THROW(cut.LoadFromFile(Path("cut.xml")), EXmlParseError);
    ASSERT_NE(cut.FindChild("B"), nullptr);
    EXPECT_EQ(cut.FindChild("B")->TextView(), first);
}

TEST_F(XmlFile, FailedSavesReturnFalseAndKeepTheOldFile)
{
    Write(Path("plain"), "a regular file");
    fs::create_directory(Path("target-dir"));
    CXMLNode a("A");
    BuildExample(a);
    for (const std::string& target :
         {Path("no-such-dir/a.xml"), Path("plain/a.xml"), Path("target-dir"), std::string("")}) {
        SCOPED_TRACE(target);
        EXPECT_FALSE(a.SaveToFile(target));
    }
    EXPECT_EQ(Read(Path("plain")), "a regular file");
    EXPECT_TRUE(fs::is_directory(Path("target-dir")));
    EXPECT_TRUE(fs::is_empty(Path("target-dir")));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"plain", "target-dir"}));
}

TEST_F(XmlFile, WriteErrorKeepsTheOldFile)
{
    const std::string target = Path("doc.xml");
    Write(target, "previous contents");
    CXMLNode big("Doc");
    big.AddChild("Data")->SetText(std::string(200000, 'd'));

    // A file size limit makes the kernel refuse the writes past 64 KiB.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit small = old;
    small.rlim_cur = 65536;
    auto* oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string reason;
    const bool saved = big.SaveToFile(target, &reason);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_FALSE(saved);
    EXPECT_EQ(reason, "File too large");
    EXPECT_EQ(Read(target), "previous contents");
    EXPECT_EQ(Entries(), std::vector<std::string>{"doc.xml"});
    // Without the limit the same save succeeds.
    EXPECT_TRUE(big.SaveToFile(target));
    CXMLNode back("Doc");
    ASSERT_TRUE(back.LoadFromFile(target));
    EXPECT_EQ(back.FindChild("Data")->GetText().size(), 200000u);
}

TEST_F(XmlFile, SaveReplacesAndKeepsThePermissions)
{
    const std::string target = Path("p.xml");
    Write(target, "old");
    ASSERT_EQ(chmod(target.c_str(), 0640), 0);
    CXMLNode a("A");
    BuildExample(a);
    ASSERT_TRUE(a.SaveToFile(target));
    EXPECT_EQ(Read(target), kExampleFile);
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(XmlFile, NumbersRoundTripUnderACommaDecimalLocale)
{
    CommaLocale comma;
    if (!comma.ok())
        GTEST_SKIP() << "no comma-decimal locale installed";
    CXMLNode out("S");
    out.Xchg("f", 13.56e6);
    out.Xchg("z", -0.0015);
    out.Xchg("n", 42);
    ASSERT_TRUE(out.SaveToFile(Path("s.xml")));
    EXPECT_NE(Read(Path("s.xml")).find("<S f=\"13.56e+6\" z=\"-1.5e-3\" n=\"42\" />"), std::string::npos);
    CXMLNode in("S");
    ASSERT_TRUE(in.LoadFromFile(Path("s.xml")));
    EXPECT_EQ(in.Xchg("f", 0.0), 13.56e6);
    EXPECT_EQ(in.Xchg("z", 0.0), -0.0015);
    EXPECT_EQ(in.Xchg("n", 0), 42);
}

// The children of one element handed to a sink while the file is parsed:
// only the element the path names (the first of each name, as FindChild
// finds it), one child at a time, their texts still readable afterwards.
TEST_F(XmlFile, StreamedChildrenGoToTheSinkOneAtATime)
{
    const std::string longText(3000, 'z');
    Write(Path("s.xml"), "<?xml version=\"1.0\"?>\r\n<R>\r\n  <Other><Sets><X /></Sets></Other>\r\n  <Doc n=\"1\">\r\n"
                         "    <Sets id=\"7\">\r\n      <A k=\"1\">short</A>\r\n      <B k=\"2\"><In>" + longText +
                         "</In></B>\r\n      <C />\r\n    </Sets>\r\n    <Sets><D /></Sets>\r\n  </Doc>\r\n"
                         "  <Doc><Sets><E /></Sets></Doc>\r\n</R>\r\n");
    struct Seen {
        std::string name, k, parentId;
        int parentChildren;
        std::string_view text, innerText;
    };
    std::vector<Seen> seen;
    const SXmlChildStream stream{{"Doc", "Sets"}, [&seen](CXMLNode& parent, CXMLNode& child) {
                                     CXMLNode* inner = child.GetChild(0);
                                     seen.push_back({child.name, child.GetAttr("k", ""), parent.GetAttr("id", ""),
                                                     parent.ChildCount(), child.TextView(),
                                                     inner ? inner->TextView() : std::string_view()});
                                 }};
    CXMLNode r("R");
    ASSERT_TRUE(r.LoadFromFile(Path("s.xml"), nullptr, &stream));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].name, "A");
    EXPECT_EQ(seen[1].name, "B");
    EXPECT_EQ(seen[2].name, "C");
    for (const Seen& s : seen) {
        EXPECT_EQ(s.parentId, "7") << s.name;
        EXPECT_EQ(s.parentChildren, 0) << s.name << ": no child was kept";
    }
    EXPECT_EQ(seen[1].k, "2");
    // The texts lie in the file's text, which the tree keeps.
    EXPECT_EQ(seen[0].text, "short");
    EXPECT_EQ(seen[1].innerText, longText);
    // Everything else is the tree as ever.
    EXPECT_EQ(OneLine(r), "<R><Other><Sets><X /></Sets></Other><Doc n=\"1\"><Sets id=\"7\" /><Sets><D /></Sets></Doc>"
                          "<Doc><Sets><E /></Sets></Doc></R>");

    // A sink that raises ends the parse with its exception.
    int calls = 0;
    const SXmlChildStream failing{{"Doc", "Sets"}, [&calls](CXMLNode&, CXMLNode&) {
                                      if (++calls == 2)
                                          throw EConvertError("bad");
                                  }};
    CXMLNode f("R");
    EXPECT_THROW(f.LoadFromFile(Path("s.xml"), nullptr, &failing), EConvertError);
    EXPECT_EQ(calls, 2);

    // A node that holds a file read before keeps the children of the next.
    CXMLNode twice("R");
    ASSERT_TRUE(twice.LoadFromFile(Path("s.xml")));
    seen.clear();
    ASSERT_TRUE(twice.LoadFromFile(Path("s.xml"), nullptr, &stream));
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(twice.FindChild("Doc")->FindChild("Sets")->ChildCount(), 3);
}

// A NUL byte inside the streamed element ends it there: the children before
// it went to the sink, and the parse reports where it stopped.
TEST_F(XmlFile, StreamStopsAtANulByte)
{
    using namespace std::string_literals;
    Write(Path("n.xml"), "<R>\r\n<Doc>\r\n<Sets>\r\n<A />\r\n<B />\r\n\0<C />\r\n</Sets>\r\n</Doc>\r\n</R>\r\n"s);
    std::vector<std::string> names;
    const SXmlChildStream stream{{"Doc", "Sets"},
                                 [&names](CXMLNode&, CXMLNode& child) { names.push_back(child.name); }};
    CXMLNode r("R");
    ASSERT_TRUE(r.LoadFromFile(Path("n.xml"), nullptr, &stream));
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(r.NulStopLine(), 6);
}
