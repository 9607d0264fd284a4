// A document's measurements: an ordered list of data sets (CDataSets), each
// holding one series (CData) per measured frequency, with their XML forms
// ("DataSets", "DataSet", "Data") and the "OSTData" clipboard text through
// which selected data sets travel between documents and programs.
#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "data/DataStore.h"

class CSeriesReader;
class CXMLNode;

// What a reading of data sets (a document file, a paste) left out: one note
// per series or data set, for the one warning that tells the user.
class CReadNotes {
public:
    void Add(std::string note) { notes.push_back(std::move(note)); }
    bool Empty() const { return notes.empty(); }
    // The notes one per line; beyond the first kShown, how many more.
    std::string Text() const;

    static constexpr int kShown = 10;
    std::vector<std::string> notes;
};

class CDataSet {
public:
    CDataSet() = default;
    CDataSet(const CDataSet&) = delete;
    CDataSet& operator=(const CDataSet&) = delete;
    virtual ~CDataSet();

    // The label when there is one, else the name.
    std::string GetCaption() const;

    void Clear();
    int Count() const { return static_cast<int>(items.size()); }
    // Appends a new empty series (with a new CFreq) and returns it.
    CData* Add();
    // Null when index is out of range.
    CData* Get(int index) const;
    // The first series whose frequency compares equal to freq, or null.
    CData* FindByFreq(const CFreq* freq) const;
    // An invalid index does nothing.
    void Delete(int index);

    // The "DataSet" element, both ways: "name" and "label" (URL-encoded),
    // "selected", "id", and one child per series. Reading makes a series of
    // every child, whatever its name, and adds to `notes` (when given) a
    // note for each series whose text had lines that are not records.
    // False only for null. A non-numeric "id" raises EConvertError.
    bool Xchg(CXMLNode* node, CReadNotes* notes = nullptr);
    // The same, but reading only queues the series' texts in `reader`,
    // which reads them (and tells what they left out) at its Finish; the
    // tree must stay until then.
    bool Xchg(CXMLNode* node, CSeriesReader& reader);

    std::string name;
    std::string label;
    bool selected = false;
    int id = 0; // document-wide identity; table windows follow it
    std::vector<std::unique_ptr<CData>> items;

private:
    // "name", "label", "selected" and "id", both ways.
    void XchgAttributes(CXMLNode* node);
};

class CDataSets;

// A document's data sets read while its file is parsed: each "DataSet"
// element is read as soon as the parser has it (its records queued, to be
// read at the end), and its node goes at once. CDataSets::Xchg takes them
// over when it reads the "DataSets" element they came from.
class CDataSetsStream {
public:
    // With notes, the records' reading adds there what the texts left out.
    explicit CDataSetsStream(CReadNotes* notes);
    ~CDataSetsStream();
    CDataSetsStream(const CDataSetsStream&) = delete;
    CDataSetsStream& operator=(const CDataSetsStream&) = delete;

    // The parser's sink for the children of "DataSets": reads one data set.
    // The file's text must stay until CDataSets::Xchg has taken them over.
    // Once a data set failed to read, the ones after it are left out, as
    // the reading of a whole tree stops there; CDataSets::Xchg raises the
    // failure.
    void Read(const CXMLNode& parent, CXMLNode& child);

private:
    friend class CDataSets;
    std::vector<std::unique_ptr<CDataSet>> sets_;
    std::unique_ptr<CSeriesReader> reader_;
    std::exception_ptr error_;
    // The element the data sets came from.
    const CXMLNode* parent_ = nullptr;
};

class CDataSets {
public:
    CDataSets() = default;
    CDataSets(const CDataSets&) = delete;
    CDataSets& operator=(const CDataSets&) = delete;
    virtual ~CDataSets();

    // Deletes every data set; lastId stays, so ids are never reused.
    void Clear();
    int Count() const { return static_cast<int>(sets.size()); }
    // Appends a new empty data set (id 0) and returns it.
    CDataSet* Add();
    // Hands out the next id: lastId + 1, which becomes lastId. Should lastId
    // have reached the largest int, the smallest positive id not in use.
    int NewId();
    // Null when index is out of range.
    CDataSet* Get(int index) const;
    // The first data set with that id, or null.
    CDataSet* FindById(int id) const;
    // Position of the data set in the list, -1 when it is not there.
    int IndexOf(const CDataSet* set) const;
    // An invalid index does nothing.
    void Delete(int index);
    void SelectAll(bool on);
    // Deletes the selected data sets, keeping the order of the others.
    void DeleteSelected();
    int CountSelected() const;
    // The selected data set when exactly one is selected, else null.
    CDataSet* GetSelected() const;
    // Exchanges two positions; an invalid index does nothing.
    void Swap(int i, int j);

    // The "DataSets" element, both ways: "id" holds lastId, then one child
    // per data set. Reading appends a data set for every child (those already
    // in the list stay); after reading, lastId is at least every id in the
    // list. With `notes`, reading tells there what it left out. False only
    // for null. A non-numeric "id" raises EConvertError, as the document
    // loader expects; the data sets read until then stay. With `streamed`,
    // reading first takes over the data sets it read from this element's
    // children while the file was parsed (their notes go where its own
    // notes go).
    bool Xchg(CXMLNode* node, CReadNotes* notes = nullptr, CDataSetsStream* streamed = nullptr);

    // Puts the selected data sets on the clipboard as one-line "OSTData"
    // text.
    void CopySelectedToClipboard() const;
    // doIt false: whether the clipboard holds "OSTData" text (the answer is
    // kept until the clipboard changes). doIt true: deselects every data set
    // and appends the pasted ones, each with a fresh id and selected. Each
    // data set is read as soon as the text has it. False when there is no
    // such text, it cannot be parsed to its end (the data sets before the
    // place where it breaks off are pasted; nothing changes when there are
    // none), or a data set fails to read (the sets pasted until then stay;
    // the failing one stays with a fresh id, not selected). Never raises.
    // Whatever the paste left out (lines that are not records, a NUL byte
    // that ended the text early, the rest of a text that breaks off, a data
    // set that failed, data sets in another "DataSets" element) one warning
    // (posted to the GUI thread, shown after the command) names.
    bool PasteFromClipboard(bool doIt);

    int lastId = 0;
    std::vector<std::unique_ptr<CDataSet>> sets;

private:
    void RaiseLastIdToIds();
};

// Whether a text is "OSTData" text as the paste command's test sees it: its
// characters 2 to 8 are "OSTData" (the first is not examined).
bool IsOstDataText(const std::string& text);

// The note of what reading the text of a series left out; seriesNumber (the
// series' 1-based position in its data set) names it when its frequency
// has no text.
std::string SeriesReadNote(const CDataSet& set, int seriesNumber, const CData& data, const SDataTextLoss& loss);

// The note that a NUL byte on `line` ended a text early and nothing after it
// was read (CXMLNode::NulStopLine).
std::string ReadNulNote(std::ptrdiff_t line);

// The name with its NUL bytes left out: an element whose name holds one is
// still known for what it is when what it holds is named as left out.
std::string NameWithoutNuls(const std::string& name);
// How a note names an element of that name which a reader passed over: one
// after the first of the name, or one whose name holds a NUL byte.
std::string PassedOverElement(const CXMLNode& element, const std::string& name);
// The note that the data sets in `lists` ("DataSets" elements; every child
// is a data set, as reading one takes it) were not `missed` ("read",
// "pasted"): how many, where (`where`, PassedOverElement) and the captions of
// the first few. "" when the lists hold none.
std::string UnreadDataSetsNote(const std::vector<CXMLNode*>& lists, const std::string& where,
                               const std::string& missed);
