// Printed XML as a tool that reformats tags writes it: an XML formatter that
// wraps attributes onto lines of their own, an editor that puts tabs or
// blanks where XML allows them inside a tag.
#pragma once

#include <cstddef>
#include <string>

// Where a blank stands in a tag.
enum class TagBlank {
    // Where the printer writes one blank: after the name, between
    // attributes, before the "/>" of an empty element. Never empty.
    Blank,
    // Where it writes none: on either side of each '=', before the '>' of
    // a start or end tag.
    AroundEqual,
    BeforeEnd,
};

// The printer's text with each place where a tag may hold blanks filled by
// blank(where). Element texts and the values in double quotes stay as they
// are, so the text must be the printer's (no '<' in an element text, no '"'
// in a value).
template <class Blank>
std::string ReformatTags(const std::string& text, Blank blank)
{
    std::string out;
    out.reserve(text.size() * 2);
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto copyName = [&] {
        while (i < n && text[i] != ' ' && text[i] != '>' && text[i] != '=')
            out += text[i++];
    };
    while (i < n) {
        if (text[i] != '<') {
            out += text[i++];
            continue;
        }
        out += text[i++];
        if (i < n && text[i] == '/') {
            out += text[i++];
            copyName();
            out += blank(TagBlank::BeforeEnd);
            continue;  // the '>' is copied with the text after it
        }
        copyName();
        bool empty = false;
        while (i < n && text[i] == ' ') {
            ++i;
            out += blank(TagBlank::Blank);
            if (i < n && text[i] == '/') {
                empty = true;
                break;
            }
            copyName();
            if (i >= n || text[i] != '=')
                break;
            out += blank(TagBlank::AroundEqual);
            out += text[i++];
            out += blank(TagBlank::AroundEqual);
            const std::size_t close = i + 1 < n ? text.find('"', i + 1) : std::string::npos;
            const std::size_t end = close == std::string::npos ? n : close + 1;
            out.append(text, i, end - i);
            i = end;
        }
        if (!empty && i < n && text[i] == '>')
            out += blank(TagBlank::BeforeEnd);
    }
    return out;
}

// The same with fixed blanks: `blank` for each blank of the printer,
// `aroundEqual` on either side of each '=', `beforeEnd` before each '>'.
inline std::string ReformatTags(const std::string& text, const std::string& blank,
                                const std::string& aroundEqual = "", const std::string& beforeEnd = "")
{
    return ReformatTags(text, [&](TagBlank where) {
        switch (where) {
        case TagBlank::Blank:
            return blank;
        case TagBlank::AroundEqual:
            return aroundEqual;
        case TagBlank::BeforeEnd:
            break;
        }
        return beforeEnd;
    });
}

// A run of blanks for `where` chosen by the bits of one byte: up to three of
// space, tab, CR and LF (one more for a TagBlank::Blank, never none there).
inline std::string BlankRun(unsigned char bits, TagBlank where)
{
    std::string run;
    const unsigned n = (bits & 3u) + (where == TagBlank::Blank ? 1u : 0u);
    for (unsigned k = 0; k < n; ++k)
        run += " \t\r\n"[(bits >> (2 + 2 * k)) & 3u];
    return run;
}
