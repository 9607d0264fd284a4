// URL-style encoding of the free texts stored in XML (XmlNode.h).
#include <algorithm>
#include <string>

#include "foundation/XmlNode.h"

namespace {

// Marks the bytes UrlEncode copies as they stand: ASCII letters, digits and the characters
// -_.!~*'(); every other byte is escaped.
struct UrlTable {
    bool plain[256] = {};
    UrlTable()
    {
        for (int c = 'A'; c <= 'Z'; ++c)
            plain[c] = true;
        for (int c = 'a'; c <= 'z'; ++c)
            plain[c] = true;
        for (int c = '0'; c <= '9'; ++c)
            plain[c] = true;
        for (const char* p = "-_.!~*'()"; *p; ++p)
            plain[static_cast<unsigned char>(*p)] = true;
    }
};
const UrlTable kUrl;

// The value of a hex digit in either case, or -1 for any other character, which tells UrlDecode to
// keep a '%' sequence as written.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string UrlEncode(const std::string& s)
{
    // A first pass counts the output so that one reserve suffices: one character for a plain byte
    // or a space, three for "%XY"; "a b/" needs 1+1+1+3 = 6.
    std::size_t size = 0;
    for (const char c : s)
        size += (kUrl.plain[static_cast<unsigned char>(c)] || c == ' ') ? 1 : 3;
    std::string out;
    out.reserve(size);
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : s) {
        // The unsigned value keeps bytes above 0x7F within the table's 256 entries.
        const auto u = static_cast<unsigned char>(c);
        if (kUrl.plain[u]) {
            out += c;
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            // Upper-case digits, high nibble first: byte 0x2F becomes "%2F".
            out += kHex[u >> 4];
            out += kHex[u & 15];
        }
    }
    return out;
}

std::string UrlDecode(const std::string& s)
{
    std::string out;
    out.reserve(s.size());
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = s[i];
        if (c == '+') {
            out += ' ';
        } else if (c != '%') {
            out += c;
        } else {
            // "%" and the (up to) two characters after it are consumed; when
            // they are not two hex digits the text is kept as it stands.
            const std::size_t k = std::min<std::size_t>(2, n - i - 1);
            const int hi = k == 2 ? HexValue(s[i + 1]) : -1;
            const int lo = k == 2 ? HexValue(s[i + 2]) : -1;
            if (hi >= 0 && lo >= 0)
                out += static_cast<char>(hi * 16 + lo);
            else
                out.append(s, i, k + 1);
            // Skips what was consumed: a trailing "%4" gives k = 1 and is copied unchanged.
            i += k;
        }
    }
    return out;
}
