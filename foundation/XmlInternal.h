// What the printer and the file code of CXMLNode share; not for other
// users.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "foundation/XmlNode.h"

namespace xmldetail {

inline constexpr char kBlanks[] = "                                                                ";

// The blanks XML allows inside a tag: between the name and the attributes,
// between attributes, around '=', before '>' or "/>".
inline bool IsTagBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Position (1-based) of the first "<name>" in the text, else of the first
// "<name" followed by a blank (IsTagBlank); 0 when neither occurs.
std::ptrdiff_t FindElementStartIn(std::string_view text, const std::string& name);

// The 1-based line of the 1-based position pos in s (lines end with LF);
// 0 for position 0.
std::ptrdiff_t LineOfPosition(const char* s, std::ptrdiff_t pos);

} // namespace xmldetail

// Prints one element with its subtree into a sink (Put, Blanks, EndLine).
template <class Sink>
struct XmlPrinter {
    static void StartTag(Sink& sink, const CXMLNode& e)
    {
        sink.Put('<');
        sink.Put(e.name);
        for (const auto& a : e.attributes_) {
            sink.Put(' ');
            sink.Put(a.first);
            sink.Put("=\"", 2);
            sink.Put(a.second);
            sink.Put('"');
        }
    }

    static void EndTag(Sink& sink, const CXMLNode& e)
    {
        sink.Put("</", 2);
        sink.Put(e.name);
        sink.Put('>');
    }

    // One element with its subtree; lines = true gives the indented form.
    static void Element(Sink& sink, const CXMLNode& e, int indent, bool lines)
    {
        if (lines)
            sink.Blanks(indent);
        StartTag(sink, e);
        if (!e.children_.empty()) {
            sink.Put('>');
            if (lines)
                sink.EndLine();
            for (const auto& c : e.children_)
                Element(sink, *c, indent + 2, lines);
            if (lines)
                sink.Blanks(indent);
            EndTag(sink, e);
        } else if (const std::string_view text = e.TextView(); !text.empty()) {
            sink.Put('>');
            sink.Put(text.data(), text.size());
            EndTag(sink, e);
        } else {
            sink.Put(" />", 3);
        }
        if (lines)
            sink.EndLine();
    }
};
