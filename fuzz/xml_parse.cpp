// Fuzz target: the XML parser and URL-style decoding on arbitrary bytes.
// A malformed text may raise EXmlParseError; anything else (a crash, a read
// past the input, another exception) is a fault. A parsed tree must print,
// and the one-line print of a tree read from a printed text must be stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/Exceptions.h"
#include "foundation/XmlNode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);

    CXMLNode node;
    try {
        node.ParseElement(text, 1);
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

    // Decoding never reads past the end; encoding then decoding is lossless.
    const std::string decoded = UrlDecode(text);
    if (UrlDecode(UrlEncode(text)) != text)
        std::abort();
    (void)decoded;
    return 0;
}
