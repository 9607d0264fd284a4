// Fuzz target: the XML parser and URL-style decoding on arbitrary bytes.
// A malformed text may raise EXmlParseError; anything else (a crash, a read
// past the input, another exception) is a fault. A parsed tree must print,
// and the one-line print of a tree read from a printed text must be stable.
// The text read in place with the children of an element streamed reads as
// the whole tree does, and a printed text with any blanks XML allows inside
// its tags (space, tab, CR, LF) reads to the same tree.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/XmlNode.h"
#include "tests/common/TagBlanks.h"

namespace {

std::string OneLine(const CXMLNode& node)
{
    std::string s;
    node.Print(s);
    return s;
}

// The text read in place with the children of the root's first child
// streamed: the sink gets that element's children as the tree holds them,
// and the rest reads as the tree.
void CheckStreamedAsTree(const std::string& text, CXMLNode& tree, std::ptrdiff_t end)
{
    CXMLNode* element = tree.GetChild(0);
    if (!element)
        return;
    std::vector<std::string> handed;
    const SXmlChildStream stream{{element->name},
                                 [&handed](CXMLNode&, CXMLNode& child) { handed.push_back(OneLine(child)); }};
    CXMLNode streamed;
    try {
        if (streamed.ParseElementInPlace(text, 1, &stream) != end)
            std::abort();
    } catch (const EXmlParseError&) {
        std::abort();  // the same text parsed whole
    }
    std::vector<std::string> children;
    while (element->ChildCount() > 0) {
        children.push_back(OneLine(*element->GetChild(0)));
        element->DeleteChild(0);
    }
    if (handed != children || OneLine(streamed) != OneLine(tree))
        std::abort();
}

// Names that ReformatTags can tell apart from what surrounds them in a tag.
bool PlainName(const std::string& name)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '<' || c == '>' || c == '=' || c == '"' ||
            c == '/' || c == '\0')
            return false;
    return true;
}

bool PlainNames(CXMLNode& node)
{
    if (!PlainName(node.name))
        return false;
    for (int k = 0; k < node.AttrCount(); ++k)
        if (!PlainName(node.AttrName(k)))
            return false;
    for (int k = 0; k < node.ChildCount(); ++k)
        if (!PlainNames(*node.GetChild(k)))
            return false;
    return true;
}

// The printed text with blanks inside its tags chosen by the input's bytes
// reads to the same tree.
void CheckBlanksInTags(const std::string& printed, const std::string& input)
{
    std::size_t next = 0;
    const std::string blanked = ReformatTags(printed, [&](TagBlank where) {
        return BlankRun(input.empty() ? 0 : static_cast<unsigned char>(input[next++ % input.size()]), where);
    });
    CXMLNode again;
    try {
        again.ParseElement(blanked, 1);
    } catch (const EXmlParseError&) {
        std::abort();
    }
    if (OneLine(again) != printed)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    CXMLNode node;
    std::ptrdiff_t end = 0;
    try {
        end = node.ParseElement(text, 1);
    } catch (const EXmlParseError&) {
        return 0;
    }
    std::string printed;
    node.Print(printed);
    std::string lines;
    node.PrintLines(lines, 0);

    // What the printer writes from a parsed tree, the parser reads back to
    // the same tree (everything that does not survive a round trip was
    // already dropped by the first parse).
    CXMLNode again;
    try {
        if (again.ParseElement(printed, 1) != static_cast<std::ptrdiff_t>(printed.size()) + 1)
            std::abort();
    } catch (const EXmlParseError&) {
        std::abort();
    }
    std::string reprinted;
    again.Print(reprinted);
    if (reprinted != printed)
        std::abort();

    if (PlainNames(node))
        CheckBlanksInTags(printed, text);
    CheckStreamedAsTree(text, node, end);  // takes the tree apart

    // Decoding never reads past the end; encoding then decoding is lossless.
    const std::string decoded = UrlDecode(text);
    if (UrlDecode(UrlEncode(text)) != text)
        std::abort();
    (void)decoded;
    return 0;
}
