// The XML element tree: structure, typed attributes, the two printers, the
// parser. Files are in XmlFile.cpp, URL-style encoding in UrlCode.cpp.
#include "foundation/XmlNode.h"

#include <algorithm>
#include <cstdint>
#include <charconv>
#include <cstring>
#include <string_view>
#include <utility>

#include "foundation/Exceptions.h"
#include "foundation/Messages.h"
#include "foundation/NumText.h"
#include "foundation/XmlInternal.h"

// ---------------------------------------------------------------------------
// Structure
// ---------------------------------------------------------------------------

CXMLNode::CXMLNode() = default;
// Takes the name as given; no check is made that it is a valid XML name.
CXMLNode::CXMLNode(const std::string& name_) : name(name_) {}
// A null name gives an empty name rather than undefined behaviour.
CXMLNode::CXMLNode(const char* name_) : name(name_ ? name_ : "") {}

// Clear releases the children, whose own destructors release their subtrees in turn.
CXMLNode::~CXMLNode() { Clear(); }

// Returns the node to the state of a new node, except for its name; the cleared node is in storing
// mode again, so Child and Xchg calls write.
void CXMLNode::Clear()
{
    // Release the child and attribute lists themselves, not only their items.
    std::vector<std::unique_ptr<CXMLNode>>().swap(children_);
    std::vector<std::pair<std::string, std::string>>().swap(attributes_);
    text.clear();
    storing = true;
    nulStop_ = 0;
    keptText_ = {};
    keptSource_.reset();
}

// The child takes over this node's storing flag, so Child and Xchg calls on it go the same
// direction as on the parent. The pointer stays valid when more children are added, because each
// child sits in its own unique_ptr; it dangles after DeleteChild or Clear.
CXMLNode* CXMLNode::AddChild(const std::string& childName)
{
    children_.push_back(std::make_unique<CXMLNode>(childName));
    CXMLNode* child = children_.back().get();
    child->storing = storing;
    return child;
}

// Besides returning the child, this copies the parent's storing flag into it, also when only
// reading; that is how a parsed tree's reading mode reaches every node that is walked.
CXMLNode* CXMLNode::GetChild(int index)
{
    if (index < 0 || index >= ChildCount())
        return nullptr;
    CXMLNode* child = children_[static_cast<std::size_t>(index)].get();
    child->storing = storing;
    return child;
}

// An empty name matches any child, so FindChild("", k) is GetChild(k); a negative start counts as
// 0. Returns the first match at or after start, or null.
CXMLNode* CXMLNode::FindChild(const std::string& childName, int start)
{
    for (int k = std::max(start, 0); k < ChildCount(); ++k) {
        CXMLNode* child = GetChild(k);
        if (childName.empty() || child->name == childName)
            return child;
    }
    return nullptr;
}

// Out-of-range indexes are ignored. Pointers into the deleted child's subtree dangle afterwards.
void CXMLNode::DeleteChild(int index)
{
    if (index < 0 || index >= ChildCount())
        return;
    children_.erase(children_.begin() + index);
    if (children_.empty())
        std::vector<std::unique_ptr<CXMLNode>>().swap(children_);
}

// ---------------------------------------------------------------------------
// Attributes and text
// ---------------------------------------------------------------------------

std::ptrdiff_t xmldetail::LineOfPosition(const char* s, std::ptrdiff_t pos)
{
    // The line of a position is 1 plus the count of LFs before it; an LF belongs to the line it
    // ends. Example: s = "a\nb", pos 3 ('b') gives end = s+2, one LF is found, result 2; pos 2
    // (the LF) gives 1.
    if (pos <= 0)
        return 0;
    const char* const end = s + pos - 1;
    std::ptrdiff_t line = 1;
    for (const char* p = s; p < end; ++p) {
        p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
        if (!p)
            break;
        ++line;
    }
    return line;
}

namespace {

std::string IntText(int value)
{
    // 16 bytes hold any int, the longest being "-2147483648" with 11 characters.
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string(buf, r.ptr);
}

// Reads one integer of a colour triple: optional white space, an optional
// sign and at least one digit. Only the low byte matters, so the value is
// taken modulo 256 and any number of digits is fine.
bool ReadColorComponent(const char*& p, const char* end, unsigned* lowByte)
{
    // Skips ' ' and the control characters tab through CR.
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    if (p == end || *p < '0' || *p > '9')
        return false;
    unsigned v = 0;
    while (p < end && *p >= '0' && *p <= '9')
        v = (v * 10u + static_cast<unsigned>(*p++ - '0')) & 0xFFu;
    *lowByte = negative ? (0u - v) & 0xFFu : v;
    return true;
}

}  // namespace

bool CXMLNode::SetAttr(const std::string& attrName, const std::string& value)
{
    // Appends without looking for an existing attribute of that name; a duplicate is printed
    // twice, and FindAttr and every GetAttr read the first one. All SetAttr forms return true.
    attributes_.emplace_back(attrName, value);
    return true;
}

bool CXMLNode::SetAttr(const std::string& attrName, const char* value)
{
    attributes_.emplace_back(attrName, value ? value : "");
    return true;
}

bool CXMLNode::SetAttr(const std::string& attrName, int value)
{
    attributes_.emplace_back(attrName, IntText(value));
    return true;
}

bool CXMLNode::SetAttr(const std::string& attrName, bool value)
{
    attributes_.emplace_back(attrName, value ? "true" : "false");
    return true;
}

bool CXMLNode::SetAttr(const std::string& attrName, double value)
{
    attributes_.emplace_back(attrName, FormatNumber(value, 12));
    return true;
}

bool CXMLNode::SetAttr(const std::string& attrName, TColor value)
{
    // Written as three decimal numbers "r,g,b", the form the TColor GetAttr reads back.
    std::string s = IntText(ColorRed(value));
    s += ',';
    s += IntText(ColorGreen(value));
    s += ',';
    s += IntText(ColorBlue(value));
    attributes_.emplace_back(attrName, std::move(s));
    return true;
}

bool CXMLNode::SetAttrEncoded(const std::string& attrName, const std::string& value)
{
    attributes_.emplace_back(attrName, UrlEncode(value));
    return true;
}

bool CXMLNode::SetText(std::string value)
{
    // The kept view is dropped so that the new owned text, not the parsed one, is what
    // GetTextDecoded uses.
    text = std::move(value);
    keptText_ = {};
    return true;
}

bool CXMLNode::SetTextEncoded(const std::string& value)
{
    text = UrlEncode(value);
    keptText_ = {};
    return true;
}

// Copies a text the parser left in the source buffer into the node's own string, after which the
// node no longer depends on that buffer.
void CXMLNode::OwnText() const
{
    if (!keptText_.data())
        return;
    // Texts are kept in place only by the parser, which never works on a
    // const node: the node itself is not const.
    const_cast<CXMLNode*>(this)->text.assign(keptText_);
    keptText_ = {};
}

const std::string* CXMLNode::FindAttr(const std::string& attrName) const
{
    // Linear search; the first attribute of that name wins.
    for (const auto& a : attributes_)
        if (a.first == attrName)
            return &a.second;
    return nullptr;
}

std::string CXMLNode::GetAttr(const std::string& attrName, const std::string& def) const
{
    const std::string* v = FindAttr(attrName);
    return v ? *v : def;
}

std::string CXMLNode::GetAttr(const std::string& attrName, const char* def) const
{
    const std::string* v = FindAttr(attrName);
    return v ? *v : std::string(def ? def : "");
}

int CXMLNode::GetAttr(const std::string& attrName, int def) const
{
    const std::string* v = FindAttr(attrName);
    // A missing or empty value gives the default; any other value that TryParseInt rejects throws
    // EConvertError rather than falling back.
    if (!v || v->empty())
        return def;
    int value = 0;
    if (!TryParseInt(*v, &value))
        throw EConvertError("'" + QuotedValue(*v) + "' is not a valid integer value");
    return value;
}

bool CXMLNode::GetAttr(const std::string& attrName, bool def) const
{
    const std::string* v = FindAttr(attrName);
    if (!v || v->empty())
        return def;
    // Only the exact text "true" is true; any other non-empty value, such as "True" or "1", gives
    // false.
    return *v == "true";
}

double CXMLNode::GetAttr(const std::string& attrName, double def) const
{
    const std::string* v = FindAttr(attrName);
    if (!v || v->empty())
        return def;
    return ParseNumber(*v);
}

TColor CXMLNode::GetAttr(const std::string& attrName, TColor def) const
{
    const std::string* v = FindAttr(attrName);
    if (!v || v->empty())
        return def;
    const char* p = v->data();
    const char* end = p + v->size();
    unsigned rgb[3];
    // Any malformed component or missing comma gives the default. Blanks may precede each number
    // but not a comma, so "1 ,2,3" gives the default; text after the third number is ignored.
    for (int k = 0; k < 3; ++k) {
        if (k > 0) {
            if (p == end || *p != ',')
                return def;
            ++p;
        }
        if (!ReadColorComponent(p, end, &rgb[k]))
            return def;
    }
    // Red goes in the low byte and blue in bits 16 to 23. Example: "10,20,30" gives 10 | 20<<8 |
    // 30<<16 = 0x1E140A.
    return MakeColor(rgb[0] | (rgb[1] << 8) | (rgb[2] << 16));
}

std::string CXMLNode::GetAttrDecoded(const std::string& attrName, const std::string& def) const
{
    const std::string* v = FindAttr(attrName);
    // The default runs through UrlDecode as well when the attribute is missing.
    return UrlDecode(v ? *v : def);
}

std::string CXMLNode::GetTextDecoded() const
{
    // A text kept in place by the parser wins over the owned string.
    return keptText_.data() ? UrlDecode(std::string(keptText_)) : UrlDecode(text);
}

// ---------------------------------------------------------------------------
// Two-way exchange
// ---------------------------------------------------------------------------

CXMLNode* CXMLNode::Child(const std::string& childName)
{
    // In storing mode each call adds a new child, so two calls with one name give two children; in
    // reading mode the first child of that name is returned, or null when there is none.
    return storing ? AddChild(childName) : FindChild(childName, 0);
}

std::string CXMLNode::Xchg(const std::string& attrName, const std::string& current)
{
    // Each Xchg serves both directions: storing writes current and returns it unchanged, reading
    // returns the stored value with current as the default. A caller can thus write x =
    // node.Xchg("x", x) for both saving and loading.
    if (storing) {
        SetAttr(attrName, current);
        return current;
    }
    return GetAttr(attrName, current);
}

std::string CXMLNode::Xchg(const std::string& attrName, const char* current)
{
    return Xchg(attrName, std::string(current ? current : ""));
}

int CXMLNode::Xchg(const std::string& attrName, int current)
{
    if (storing) {
        SetAttr(attrName, current);
        return current;
    }
    // Reading can throw EConvertError for a non-numeric value.
    return GetAttr(attrName, current);
}

bool CXMLNode::Xchg(const std::string& attrName, bool current)
{
    if (storing) {
        SetAttr(attrName, current);
        return current;
    }
    return GetAttr(attrName, current);
}

double CXMLNode::Xchg(const std::string& attrName, double current)
{
    if (storing) {
        SetAttr(attrName, current);
        return current;
    }
    return GetAttr(attrName, current);
}

TColor CXMLNode::Xchg(const std::string& attrName, TColor current)
{
    if (storing) {
        SetAttr(attrName, current);
        return current;
    }
    return GetAttr(attrName, current);
}

std::string CXMLNode::XchgEncoded(const std::string& attrName, const std::string& current)
{
    if (storing) {
        SetAttrEncoded(attrName, current);
        return current;
    }
    return GetAttrDecoded(attrName, current);
}

std::string CXMLNode::XchgText(const std::string& current)
{
    if (storing) {
        SetText(current);
        return current;
    }
    return std::string(TextView());
}

std::string CXMLNode::XchgTextEncoded(const std::string& current)
{
    if (storing) {
        SetTextEncoded(current);
        return current;
    }
    return GetTextDecoded();
}

std::string CXMLNode::XchgChildText(const std::string& childName, const std::string& current)
{
    // Storing adds a new child holding the encoded text; reading decodes the first child of that
    // name, and current comes back when there is no such child.
    if (storing) {
        AddChild(childName)->SetTextEncoded(current);
        return current;
    }
    CXMLNode* child = FindChild(childName, 0);
    return child ? child->GetTextDecoded() : current;
}

// ---------------------------------------------------------------------------
// Printing
// ---------------------------------------------------------------------------

namespace {

// Counts the bytes a print would produce, so the output can be reserved once.
struct CountSink {
    // Every method must add exactly what StringSink appends, or the reservation in Print is too
    // small or too large.
    std::size_t n = 0;
    void Put(const char*, std::size_t len) { n += len; }
    void Put(const std::string& s) { n += s.size(); }
    void Put(char) { ++n; }
    void Blanks(int count) { n += static_cast<std::size_t>(std::max(count, 0)); }
    // Two bytes, matching the CR LF of StringSink.
    void EndLine() { n += 2; }
};

// Appends to one string; lines end with CR LF.
struct StringSink {
    std::string& out;
    void Put(const char* p, std::size_t len) { out.append(p, len); }
    void Put(const std::string& s) { out += s; }
    void Put(char c) { out += c; }
    void Blanks(int count)
    {
        if (count > 0)
            out.append(static_cast<std::size_t>(count), ' ');
    }
    void EndLine() { out.append("\r\n", 2); }
};

// Collects lines without their line ends.
struct LinesSink {
    std::vector<std::string>& lines;
    std::string current;
    void Put(const char* p, std::size_t len) { current.append(p, len); }
    void Put(const std::string& s) { current += s; }
    void Put(char c) { current += c; }
    void Blanks(int count)
    {
        if (count > 0)
            current.append(static_cast<std::size_t>(count), ' ');
    }
    void EndLine()
    {
        lines.push_back(std::move(current));
        // A moved-from string has no guaranteed contents, so it is cleared before the next line is
        // collected.
        current.clear();
    }
};

}  // namespace


void CXMLNode::Print(std::vector<std::string>& lines, int indent) const
{
    // Element with lines = true ends with EndLine in every case, so nothing is left in
    // sink.current at the end.
    LinesSink sink{lines, {}};
    XmlPrinter<LinesSink>::Element(sink, *this, indent, true);
}

void CXMLNode::Print(std::string& out) const
{
    // Counting first and writing second gives a single reservation. The output is appended to out,
    // in the compact form with no blanks or line breaks; an element with children prints only the
    // children, not its text.
    CountSink count;
    XmlPrinter<CountSink>::Element(count, *this, 0, false);
    out.reserve(out.size() + count.n);
    StringSink sink{out};
    XmlPrinter<StringSink>::Element(sink, *this, 0, false);
}

void CXMLNode::PrintLines(std::string& out, int indent) const
{
    // As Print, but in the indented form with each line ending in CR LF.
    CountSink count;
    XmlPrinter<CountSink>::Element(count, *this, indent, true);
    out.reserve(out.size() + count.n);
    StringSink sink{out};
    XmlPrinter<StringSink>::Element(sink, *this, indent, true);
}

std::ptrdiff_t xmldetail::FindElementStartIn(std::string_view text, const std::string& name)
{
    // An exact "<name>" anywhere wins over an earlier "<name" followed by a blank. Example: for
    // "<ab x/><a y/>" and name "a", there is no "<a>"; "<a" at index 0 is followed by 'b', the one
    // at index 7 by a blank, so the result is 8. A "<name" at the very end of the text, or one
    // followed by '/', is not found.
    std::size_t at = text.find("<" + name + ">");
    if (at != std::string_view::npos)
        return static_cast<std::ptrdiff_t>(at) + 1;
    const std::string open = "<" + name;
    for (at = text.find(open); at != std::string_view::npos; at = text.find(open, at + 1)) {
        const std::size_t after = at + open.size();
        if (after < text.size() && IsTagBlank(text[after]))
            return static_cast<std::ptrdiff_t>(at) + 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Parsing (positions are 1-based; index = position - 1)
// ---------------------------------------------------------------------------

namespace {

[[noreturn]] void Truncated()
{
    throw EXmlParseError("Unexpected end of XML text");
}

// Control characters and the space, compared as unsigned so bytes of 128 and above are kept.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) < 33; }

bool OnlyBlanksAndBreaks(const char* b, const char* e)
{
    for (; b < e; ++b)
        if (*b != ' ' && *b != '\t' && *b != '\r' && *b != '\n')
            return false;
    return true;
}


// Trims both ends, as used for attribute names and values.
void AssignTrimmed(std::string& dst, const char* b, const char* e)
{
    while (b < e && IsTrimmed(*b))
        ++b;
    while (e > b && IsTrimmed(e[-1]))
        --e;
    dst.assign(b, e);
}

}  // namespace

struct CXMLNode::SParse {
    const char* s;
    std::ptrdiff_t n;
    // Texts of this many bytes or more stay where they lie.
    std::size_t keepMin;
    const SXmlChildStream* stream;
};

namespace {

// No text can be this long, so AssignParsedText copies every text.
constexpr std::size_t kCopyEveryText = static_cast<std::size_t>(-1);

}  // namespace

std::ptrdiff_t CXMLNode::ParseTop(const char* s, std::ptrdiff_t n, std::ptrdiff_t pos, bool keep,
                                  const SXmlChildStream* stream)
{
    // Converted to a line number below, so it must start from 0 for each parse.
    nulStop_ = 0;
    // Children are streamed only for in-place parses with a non-empty path and a sink. Match 0
    // starts matching the path at this node's children; -1 switches matching off.
    const bool streams = keep && stream && !stream->path.empty() && stream->sink;
    const SParse p{s, n, keep ? kXmlKeptTextMin : kCopyEveryText, streams ? stream : nullptr};
    const std::ptrdiff_t end = ParseElementAt(p, pos, 1, streams ? 0 : -1, nullptr);
    // A NUL stops every level of the parse, so the top node always records its position; here that
    // position becomes the line holding it.
    nulStop_ = xmldetail::LineOfPosition(s, nulStop_);
    return end;
}

std::ptrdiff_t CXMLNode::ParseElement(const std::string& src, std::ptrdiff_t pos)
{
    // Copies every text, so the tree does not depend on src afterwards.
    return ParseTop(src.data(), static_cast<std::ptrdiff_t>(src.size()), pos, false);
}

std::ptrdiff_t CXMLNode::ParseElementInPlace(std::string_view src, std::ptrdiff_t pos, const SXmlChildStream* stream)
{
    // Long texts stay as views into src, which must stay alive and unchanged until they are read
    // or OwnText copies them.
    return ParseTop(src.data(), static_cast<std::ptrdiff_t>(src.size()), pos, true, stream);
}

std::ptrdiff_t CXMLNode::ParseAttributes(const std::string& src, std::ptrdiff_t pos)
{
    return ParseAttributesAt(src.data(), static_cast<std::ptrdiff_t>(src.size()), pos);
}

std::ptrdiff_t CXMLNode::ParseContent(const std::string& src, std::ptrdiff_t pos)
{
    const SParse p{src.data(), static_cast<std::ptrdiff_t>(src.size()), kCopyEveryText, nullptr};
    return ParseContentAt(p, pos, 1, -1);
}

std::ptrdiff_t CXMLNode::ParseElementAt(const SParse& p, std::ptrdiff_t pos, int depth, int match,
                                        const std::string* want)
{
    const char* const s = p.s;
    const std::ptrdiff_t n = p.n;
    // A parsed node is in reading mode, and GetChild passes this on to its children.
    storing = false;
    if (pos < 1)
        return 0;
    if (depth > kXmlMaxDepth)
        throw EXmlParseError("XML elements nested deeper than " + IntText(kXmlMaxDepth) + " levels");
    // The name runs from after the '<' to the first blank (space, tab, CR
    // or LF) or '>'; a slash does not end it.
    std::ptrdiff_t j = pos;  // index of the character after '<'
    if (pos > n)
        Truncated();
    while (j < n && s[j] != '>' && !xmldetail::IsTagBlank(s[j]))
        ++j;
    if (j >= n)
        Truncated();
    name.assign(s + pos, s + j);
    // A child off the stream's path ends matching for its whole subtree.
    if (want && name != *want)
        match = -1;
    // Parses return the position just past what they read. Example: for <a x="1"/> with pos 1, the
    // name ends at index 2; ParseAttributesAt returns 9, the position of '/', and the result is
    // 11, just past the '>'.
    std::ptrdiff_t at = j + 1;  // position of that blank or '>'
    if (s[j] != '>')
        at = ParseAttributesAt(s, n, at + 1);
    if (s[at - 1] == '/') {
        if (at >= n)
            Truncated();
        return at + 2;
    }
    return ParseContentAt(p, at + 1, depth, match);
}

std::ptrdiff_t CXMLNode::ParseAttributesAt(const char* s, std::ptrdiff_t n, std::ptrdiff_t pos)
{
    // Returns the position of the '>' or '/' that ends the attributes. Each name runs from the
    // last value's closing quote to the next '=', and each value ends at the next '"', so values
    // cannot hold a quote; both are trimmed and nothing is decoded.
    std::ptrdiff_t i = std::max<std::ptrdiff_t>(pos, 1) - 1;
    for (;;) {
        std::ptrdiff_t k = i;
        while (k < n && s[k] != '=' && s[k] != '>' && s[k] != '/')
            ++k;
        if (k >= n)
            Truncated();
        if (s[k] != '=')
            return k + 1;
        // The first character after '=' and the blanks after it is taken to
        // be the opening quote.
        std::ptrdiff_t open = k + 1;
        while (open < n && xmldetail::IsTagBlank(s[open]))
            ++open;
        const std::ptrdiff_t v = open + 1;
        if (v > n)
            Truncated();
        const void* q = std::memchr(s + v, '"', static_cast<std::size_t>(n - v));
        if (!q)
            Truncated();
        const std::ptrdiff_t qi = static_cast<const char*>(q) - s;
        attributes_.emplace_back();
        AssignTrimmed(attributes_.back().first, s + i, s + k);
        AssignTrimmed(attributes_.back().second, s + v, s + qi);
        i = qi + 1;
    }
}

std::ptrdiff_t CXMLNode::ParseContentAt(const SParse& p, std::ptrdiff_t pos, int depth, int match)
{
    const char* const s = p.s;
    const std::ptrdiff_t n = p.n;
    std::ptrdiff_t i = std::max<std::ptrdiff_t>(pos, 1) - 1;
    if (i >= n)
        Truncated();
    // Text that does not start with a line break runs up to the next '<' and is stored untrimmed.
    if (s[i] != '<' && s[i] != '\r' && s[i] != '\n') {
        const void* lt = std::memchr(s + i, '<', static_cast<std::size_t>(n - i));
        if (!lt)
            Truncated();
        const std::ptrdiff_t li = static_cast<const char*>(lt) - s;
        AssignParsedText(s + i, s + li, p.keepMin);
        i = li;
    } else if (s[i] != '<') {
        // Content that begins with a line break is the indentation before a
        // child or the closing tag, unless the element has no children and
        // the run holds more than blanks and line breaks: then it is the
        // element's text, whose leading blank an editor stripped ("Data").
        const void* lt = std::memchr(s + i, '<', static_cast<std::size_t>(n - i));
        if (lt) {
            const std::ptrdiff_t li = static_cast<const char*>(lt) - s;
            // Example: in "<a>\r\n  Data</a>" the run "\r\n  Data" is followed by "</" and holds
            // more than blanks, so it is stored as the text, leading line break included. Before
            // "<b/>" or a closing tag after blanks only, nothing is stored.
            if (li + 1 < n && s[li + 1] == '/' && !OnlyBlanksAndBreaks(s + i, s + li)) {
                AssignParsedText(s + i, s + li, p.keepMin);
                i = li;
            }
        }
    }
    // On the stream's path: the name of the next step, until a child of that
    // name was met. At its end: the children go to the sink, their subtrees
    // parsed without the stream and with every text left in place.
    const SXmlChildStream* stream = p.stream;
    const auto steps = stream ? static_cast<int>(stream->path.size()) : 0;
    const std::string* want = match >= 0 && match < steps ? &stream->path[static_cast<std::size_t>(match)] : nullptr;
    // Example: with path {"Items"}, the top node has match 0 and wants "Items"; its first child
    // named Items gets match 1, which equals the step count, so that child streams its own
    // children. After that first match want is null, so later siblings named Items are parsed
    // normally.
    const bool streams = match >= 0 && match == steps;
    // keepMin 0 keeps every streamed text in place, even empty ones.
    const SParse streamed{s, n, 0, nullptr};
    for (;;) {
        if (i >= n)
            Truncated();
        const char c = s[i];
        if (c == '\0') {
            // Returning the position just after the NUL makes the parent resume on the same NUL
            // and stop too, up to the top.
            nulStop_ = i + 1;
            return i + 1;
        }
        if (c != '<') {
            // Characters between children are skipped, so text after the first child is not
            // stored.
            ++i;
            continue;
        }
        if (i + 1 >= n)
            Truncated();
        if (s[i + 1] == '/') {
            const void* gt = std::memchr(s + i + 2, '>', static_cast<std::size_t>(n - i - 2));
            if (!gt)
                Truncated();
            // The closing tag's name is not compared with this element's name; the result is the
            // position just past its '>'.
            return static_cast<const char*>(gt) - s + 2;
        }
        if (streams) {
            // Never in the tree, also when its parse or the sink raises.
            CXMLNode handed;
            // The handed child and its subtree are destroyed at the end of each pass, and its kept
            // texts point into s.
            i = handed.ParseElementAt(streamed, i + 1, depth + 1, -1, nullptr) - 1;
            stream->sink(*this, handed);
            continue;
        }
        // The child is added before its parse, so an exception leaves it partly filled in the
        // tree.
        children_.push_back(std::make_unique<CXMLNode>());
        CXMLNode& child = *children_.back();
        i = child.ParseElementAt(p, i + 1, depth + 1, want ? match + 1 : -1, want) - 1;
        if (want && child.name == *want)
            want = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Texts kept in place
// ---------------------------------------------------------------------------

void CXMLNode::AssignParsedText(const char* begin, const char* end, std::size_t keepMin)
{
    // With kCopyEveryText a text is always copied; with 0 it is always kept. A kept text clears
    // the owned string so that only the view holds it.
    if (static_cast<std::size_t>(end - begin) >= keepMin) {
        text.clear();
        keptText_ = std::string_view(begin, static_cast<std::size_t>(end - begin));
        return;
    }
    text.assign(begin, end);
    keptText_ = {};
}

// Wrapper for callers with a std::string; see FindElementStartIn for the order of the searches.
std::ptrdiff_t FindElementStart(const std::string& text, const std::string& name)
{
    return xmldetail::FindElementStartIn(text, name);
}
