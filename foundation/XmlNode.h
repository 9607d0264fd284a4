// The program's own XML element: a name, a text, ordered attribute pairs
// (names need not be unique) and ordered child elements. Every file the
// program writes or reads, and the data-set text on the clipboard, lives in
// memory as a tree of these nodes.
//
// Text form: elements, attributes in double quotes and element text; nothing
// is escaped on output and no entity is decoded on input, so free text is
// stored URL-style encoded (SetAttrEncoded, SetTextEncoded) and only plain
// tokens (numbers, "true"/"false", colour triples, names) as they stand.
//
// Two-way exchange: one sequence of Xchg calls both writes an object into a
// tree (storing == true) and reads it back from a parsed tree (storing ==
// false). On reading, a missing attribute keeps the current value.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/AtomicFile.h"
#include "foundation/Color.h"

// What CXMLNode::LoadFromFile found at a path.
struct SXmlFileRead {
    // Why the file was not read: the system's reason, or what the reader
    // found in it; "" when it was read or is not there.
    std::string reason;
    // The regular file found at the path, as it was when read (as stat saw
    // it, when it could not be opened); stamped is false when there was
    // none.
    bool stamped = false;
    SFileStamp stamp;
    // The first NUL byte in the file's text (the printer never writes one):
    // its 1-based line, 0 when the text holds none, and that line around it
    // as a message shows it (ExcerptAround, leading blanks left out).
    std::ptrdiff_t nulLine = 0;
    std::string nulExcerpt;
};

class CXMLNode;

// The children of one element of a file, handed over one at a time while the
// file is parsed instead of being kept in the tree: a file of a hundred
// thousand such children never holds them all as nodes at once.
struct SXmlChildStream {
    // The element: from the node the file (or text) is read into, its first
    // child named path[0], that one's first child named path[1], and so on
    // (as FindChild would find it). An empty path never matches.
    std::vector<std::string> path;
    // Called for each child of that element as soon as the child is parsed,
    // with the element (its attributes and any text before its first child
    // read); the child is deleted afterwards, and the element ends up without
    // the children handed over. The child's texts are views into the file's
    // text (TextView), which the node read into keeps until it is cleared or
    // deleted (into the parsed text, for ParseElementInPlace). An exception
    // from the sink ends the parse there.
    std::function<void(CXMLNode& parent, CXMLNode& child)> sink;
};

// Characters on either side of the NUL byte in SXmlFileRead::nulExcerpt.
inline constexpr std::size_t kXmlNulExcerptChars = 40;

// The reason given for a file that holds no start tag of the element name.
std::string MissingElementReason(const std::string& name);

class CXMLNode {
public:
    // Exchange direction: true while a tree is built for writing, false once
    // it was parsed for reading. AddChild, GetChild and FindChild hand it on
    // to the child they return.
    bool storing = true;
    // Element name and character content. The text may be tens of megabytes:
    // move it in with SetText(std::move(s)) and work on it through TextRef().
    // A parsed text that was left where it lies is not in `text` (see
    // TextView): read it through the accessors.
    std::string name;
    std::string text;

    CXMLNode();
    explicit CXMLNode(const std::string& name);
    explicit CXMLNode(const char* name);
    ~CXMLNode();
    CXMLNode(const CXMLNode&) = delete;
    CXMLNode& operator=(const CXMLNode&) = delete;

    // ---- structure -------------------------------------------------------
    // Deletes every child and attribute, empties the text, sets storing to
    // true; the name stays.
    void Clear();
    const std::string& Name() const { return name; }
    int ChildCount() const { return static_cast<int>(children_.size()); }
    // Appends a new child (owned by this node); never null.
    CXMLNode* AddChild(const std::string& name);
    // Child at a 0-based index, null when out of range.
    CXMLNode* GetChild(int index);
    // First child at an index >= start whose name equals `name` (an empty
    // name matches any child); null when none.
    CXMLNode* FindChild(const std::string& name, int start = 0);
    // Deletes the child at index; an invalid index does nothing.
    void DeleteChild(int index);

    // ---- attributes and text (setters append, never replace) ---------------
    bool SetAttr(const std::string& name, const std::string& value);
    bool SetAttr(const std::string& name, const char* value);
    bool SetAttr(const std::string& name, int value);
    bool SetAttr(const std::string& name, bool value);
    bool SetAttr(const std::string& name, double value);  // 12 significant digits
    bool SetAttr(const std::string& name, TColor value);  // "r,g,b"
    bool SetAttr(const std::string& name, const void*) = delete;  // no pointer -> bool
    bool SetAttrEncoded(const std::string& name, const std::string& value);
    bool SetText(std::string value);
    bool SetTextEncoded(const std::string& value);

    // The first pair of that name wins; `def` when there is none.
    std::string GetAttr(const std::string& name, const std::string& def) const;
    std::string GetAttr(const std::string& name, const char* def) const;
    // Missing or empty gives def; other text that is not an integer within
    // the range of int raises EConvertError.
    int GetAttr(const std::string& name, int def) const;
    // Missing or empty gives def; true exactly for "true".
    bool GetAttr(const std::string& name, bool def) const;
    // Missing or empty gives def; otherwise the leading number, 0 for none.
    double GetAttr(const std::string& name, double def) const;
    // Missing or empty gives def; otherwise the low bytes of "r,g,b";
    // def also when the text does not hold three integers.
    TColor GetAttr(const std::string& name, TColor def) const;
    int GetAttr(const std::string& name, const void*) const = delete;
    // UrlDecode(GetAttr(name, def)): the default is decoded too.
    std::string GetAttrDecoded(const std::string& name, const std::string& def) const;
    // The value of the first pair of that name, or null; no copy.
    const std::string* FindAttr(const std::string& name) const;
    int AttrCount() const { return static_cast<int>(attributes_.size()); }
    const std::string& AttrName(int index) const { return attributes_[static_cast<std::size_t>(index)].first; }
    const std::string& AttrValue(int index) const { return attributes_[static_cast<std::size_t>(index)].second; }

    // A tree read by LoadFromFile or ParseElementInPlace leaves texts of
    // kXmlKeptTextMin bytes or more where they were parsed, uncopied:
    // TextView shows them there; GetText and TextRef copy such a text into
    // `text` the first time they are used on it.
    const std::string& GetText() const
    {
        OwnText();
        return text;
    }
    std::string& TextRef()
    {
        OwnText();
        return text;
    }
    // The text, wherever it lies; valid until the text is changed or the
    // tree is cleared or deleted.
    std::string_view TextView() const { return keptText_.data() ? keptText_ : std::string_view(text); }
    std::string GetTextDecoded() const;

    // ---- text form --------------------------------------------------------
    // Appends the element as indented lines (2 blanks per level); a text with
    // line breaks stays one entry.
    void Print(std::vector<std::string>& lines, int indent) const;
    // Appends the element as one line, no indentation, no line breaks.
    void Print(std::string& out) const;
    // Appends the indented lines to one buffer, each followed by CR LF.
    void PrintLines(std::string& out, int indent) const;
    // Writes the declaration line and the indented lines, each ending with
    // CR LF, as one atomic save (SaveFileAtomically: through a symbolic link
    // to its target, via a short-named temporary file renamed over it, the
    // folder synced). False on any failure, with *reason (when given) saying
    // why; the previous file is then untouched.
    bool SaveToFile(const std::string& fileName, std::string* reason = nullptr) const;
    // Sets storing to false. True with the tree unchanged when the file does
    // not exist; false when it cannot be read (or is a directory) or holds no
    // start tag of this node's name; else parses it into this node. Parse
    // errors (EXmlParseError) reach the caller. *read (when given) tells
    // what was found, also when a parse error is raised. With `stream`, the
    // children of the element it names go to its sink instead of the tree;
    // not when this node holds the text of a file read before (the children
    // then stay in the tree).
    bool LoadFromFile(const std::string& fileName, SXmlFileRead* read = nullptr,
                      const SXmlChildStream* stream = nullptr);

    // A NUL byte between elements ends the content of every element open
    // there, so nothing after it is read. After LoadFromFile or ParseElement
    // of this node: the 1-based line of the NUL byte that ended it so, 0 when
    // it closed normally.
    std::ptrdiff_t NulStopLine() const { return nulStop_; }

    // Parser; positions are 1-based. Truncated text or nesting deeper than
    // 256 elements raises EXmlParseError. Inside a tag, any run of spaces,
    // tabs, CRs and LFs stands where XML allows a blank: after the name,
    // between attributes, around '=', before '>' or "/>" (a slash right
    // after the name belongs to the name).
    // Fills this node from the element whose '<' is at pos; returns the
    // position just after it; 0 when pos < 1.
    std::ptrdiff_t ParseElement(const std::string& text, std::ptrdiff_t pos);
    // As ParseElement, but element texts of kXmlKeptTextMin bytes or more
    // are not copied: they stay in `source`, which must neither change nor
    // go while this tree is used. With `stream`, the children of the element
    // it names (its path starting below this node) go to its sink as they
    // are parsed, as in LoadFromFile; those handed over before a parse error
    // have been handed over whole.
    std::ptrdiff_t ParseElementInPlace(std::string_view source, std::ptrdiff_t pos,
                                       const SXmlChildStream* stream = nullptr);
    // Reads the attributes of a start tag from pos; returns the position of
    // the '>' or '/' that ends them.
    std::ptrdiff_t ParseAttributes(const std::string& text, std::ptrdiff_t pos);
    // Reads the text and children after a start tag's '>'; returns the
    // position just after the closing tag. The text is what stands before
    // the first child or the closing tag. When that begins with a line
    // break, it is text only in an element without children and only when
    // it holds more than blanks and line breaks: indentation between
    // elements is never text, and a text whose leading blank an editor
    // stripped still reads.
    std::ptrdiff_t ParseContent(const std::string& text, std::ptrdiff_t pos);

    // ---- two-way exchange -------------------------------------------------
    // Storing: a new child each call. Reading: the first child of that name,
    // null when there is none.
    CXMLNode* Child(const std::string& name);
    std::string Xchg(const std::string& name, const std::string& current);
    std::string Xchg(const std::string& name, const char* current);
    int Xchg(const std::string& name, int current);
    bool Xchg(const std::string& name, bool current);
    double Xchg(const std::string& name, double current);
    TColor Xchg(const std::string& name, TColor current);
    int Xchg(const std::string& name, const void*) = delete;
    // Missing on reading: current passed through UrlDecode.
    std::string XchgEncoded(const std::string& name, const std::string& current);
    // Reading gives the node's text (also when empty); current is not used.
    std::string XchgText(const std::string& current);
    std::string XchgTextEncoded(const std::string& current);
    // Storing adds a child whose text is the encoded value; reading gives the
    // decoded text of the first such child, current when there is none.
    std::string XchgChildText(const std::string& childName, const std::string& current);

private:
    // The parser proper, on a buffer of n bytes. With keep, element texts of
    // kXmlKeptTextMin bytes or more stay where they lie in the buffer (and
    // every text of a streamed child). ParseTop parses the element at pos
    // into this node as the whole of a parse (ParseElement,
    // ParseElementInPlace, LoadFromFile): NulStopLine tells where a NUL byte
    // ended it. The stream needs keep.
    struct SParse;
    std::ptrdiff_t ParseTop(const char* s, std::ptrdiff_t n, std::ptrdiff_t pos, bool keep,
                            const SXmlChildStream* stream = nullptr);
    // `match`: how many steps of the stream's path lead to this element
    // (-1 for none); a child is on the path only when its name is `want`.
    std::ptrdiff_t ParseElementAt(const SParse& p, std::ptrdiff_t pos, int depth, int match,
                                  const std::string* want);
    std::ptrdiff_t ParseAttributesAt(const char* s, std::ptrdiff_t n, std::ptrdiff_t pos);
    std::ptrdiff_t ParseContentAt(const SParse& p, std::ptrdiff_t pos, int depth, int match);
    template <class Sink> friend struct XmlPrinter;
    // The parser's text of an element: copied, or kept where it lies when it
    // has keepMin bytes or more.
    void AssignParsedText(const char* begin, const char* end, std::size_t keepMin);
    // A text kept in place becomes the node's own copy.
    void OwnText() const;

    std::vector<std::unique_ptr<CXMLNode>> children_;
    std::vector<std::pair<std::string, std::string>> attributes_;
    // The position of a NUL byte that ended this element's content while
    // parsing; LoadFromFile and ParseElement turn it into its line.
    std::ptrdiff_t nulStop_ = 0;
    // Texts kept in place: the text of this node where it lies (empty
    // `text` then), and, in the root of a tree read from a file, the file's
    // text they lie in.
    mutable std::string_view keptText_;
    std::unique_ptr<char[]> keptSource_;
};

// Position (1-based) of the first "<name>" in the text; when there is none,
// of the first "<name" followed by a space, tab, CR or LF; 0 when neither
// occurs.
std::ptrdiff_t FindElementStart(const std::string& text, const std::string& name);

// URL-style encoding: blank -> '+', A-Z a-z 0-9 and -_.!~*'() unchanged,
// every other byte "%XX" (upper-case hex).
std::string UrlEncode(const std::string& s);
// Its inverse; never reads past the end ("%" or "%A" at the end).
std::string UrlDecode(const std::string& s);

// Deepest element nesting the parser accepts.
inline constexpr int kXmlMaxDepth = 256;
// Shortest element text that a tree read in place leaves where it lies.
inline constexpr std::size_t kXmlKeptTextMin = 1024;
