#include "data/DataSets.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <exception>
#include <limits>
#include <set>
#include <utility>

#include "data/SeriesReader.h"
#include "foundation/Messages.h"
#include "foundation/NumText.h"
#include "foundation/XmlNode.h"
#include "platform/GlobalReset.h"
#include "platform/Seams.h"

namespace {

constexpr char kRootName[] = "OSTData";

// The paste command's enabling test runs on every action update. It reads
// only the start of the clipboard text (which may be hundreds of
// megabytes), and its answer is kept until the clipboard reports a change.
constexpr std::size_t kProbeLength = 14;
struct PasteProbe {
    const IClipboard* clipboard = nullptr;
    std::uint64_t changeCount = 0;
    bool valid = false;
    bool answer = false;
};
PasteProbe g_pasteProbe;
const bool g_pasteProbeReset = RegisterGlobalReset([] { g_pasteProbe = PasteProbe{}; });

bool ProbeClipboard(IClipboard& clipboard)
{
    const std::uint64_t changes = clipboard.ChangeCount();
    if (g_pasteProbe.valid && g_pasteProbe.clipboard == &clipboard && g_pasteProbe.changeCount == changes)
        return g_pasteProbe.answer;
    const bool answer = IsOstDataText(clipboard.GetTextPrefix(kProbeLength));
    g_pasteProbe = {&clipboard, changes, true, answer};
    return answer;
}

// The data set's caption without copying it (a name may be megabytes).
const std::string& CaptionOf(const CDataSet& set) { return set.label.empty() ? set.name : set.label; }

} // namespace

std::string CReadNotes::Text() const
{
    std::string text;
    const int n = static_cast<int>(notes.size());
    for (int k = 0; k < n && k < kShown; ++k) {
        if (k > 0)
            text += '\n';
        text += notes[static_cast<std::size_t>(k)];
    }
    if (n > kShown)
        text += "\n(and " + IntToText(n - kShown) + " more)";
    return text;
}

std::string SeriesReadNote(const CDataSet& set, int seriesNumber, const CData& data, const SDataTextLoss& loss)
{
    std::string note = "Data set \"" + QuotedValue(CaptionOf(set)) + "\", series ";
    const std::string freq = data.freq ? data.freq->GetText() : std::string();
    note += freq.empty() ? IntToText(seriesNumber) : freq;
    note += ": ";
    if (loss.skippedLines > 0) {
        if (loss.skippedLines == 1)
            note += "a line that is not a record was skipped, after record ";
        else
            note += IntToText(loss.skippedLines) + " lines that are not records were skipped, the first after record ";
        note += IntToText(loss.recordsBeforeFirst) + ": \"" + loss.firstSkipped + "\"";
    }
    if (loss.outOfMemory) {
        if (loss.skippedLines > 0)
            note += "; ";
        note += "the records after record " + IntToText(data.Count()) + " were not read (out of memory)";
    }
    if (loss.elementInText) {
        if (loss.skippedLines > 0 || loss.outOfMemory)
            note += "; ";
        note += "an element \"" + loss.elementName + "\" stands in its text";
        note += loss.textBeforeElement ? " after record " + IntToText(data.Count()) +
                                             ": it and the lines after it were not read"
                                       : ": the text was not read";
    }
    return note;
}

std::string ReadNulNote(std::ptrdiff_t line)
{
    return "A NUL byte on line " + IntToText(static_cast<int>(std::min<std::ptrdiff_t>(line, INT_MAX))) +
           " ends the text: nothing after it was read";
}

std::string NameWithoutNuls(const std::string& name)
{
    std::string out = name;
    std::erase(out, '\0');
    return out;
}

std::string PassedOverElement(const CXMLNode& element, const std::string& name)
{
    return element.name == name ? "a \"" + name + "\" element after the first"
                                : "a \"" + name + "\" element with a NUL byte in its name";
}

std::string UnreadDataSetsNote(const std::vector<CXMLNode*>& lists, const std::string& where,
                               const std::string& missed)
{
    constexpr int kNamed = 3;
    std::string named;
    int count = 0;
    for (CXMLNode* list : lists) {
        for (int k = 0; k < list->ChildCount(); ++k, ++count) {
            if (count >= kNamed)
                continue;
            const CXMLNode* set = list->GetChild(k);
            std::string caption = set->GetAttrDecoded("label", "");
            if (caption.empty())
                caption = set->GetAttrDecoded("name", "");
            named += count > 0 ? ", " : ": ";
            named += caption.empty() ? "data set " + IntToText(k + 1)
                                     : "\"" + ShowNuls(QuotedValue(caption)) + "\"";
        }
    }
    if (count == 0)
        return std::string();
    std::string note = IntToText(count) + (count == 1 ? " data set in " : " data sets in ") + where +
                       (count == 1 ? " was not " : " were not ") + missed + named;
    if (count > kNamed)
        note += " and " + IntToText(count - kNamed) + " more";
    return note;
}

bool IsOstDataText(const std::string& text)
{
    return text.size() >= 8 && text.compare(1, 7, kRootName) == 0;
}

// ---------------------------------------------------------------------------

CDataSet::~CDataSet() { Clear(); }

std::string CDataSet::GetCaption() const { return label.empty() ? name : label; }

void CDataSet::Clear() { items.clear(); }

CData* CDataSet::Add()
{
    items.push_back(std::make_unique<CData>());
    return items.back().get();
}

CData* CDataSet::Get(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return items[static_cast<std::size_t>(index)].get();
}

CData* CDataSet::FindByFreq(const CFreq* freq) const
{
    for (const auto& data : items)
        if (CFreq::Compare(data->freq.get(), freq) == 0)
            return data.get();
    return nullptr;
}

void CDataSet::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    items.erase(items.begin() + index);
}

void CDataSet::XchgAttributes(CXMLNode* node)
{
    name = node->XchgEncoded("name", name);
    label = node->XchgEncoded("label", label);
    selected = node->Xchg("selected", selected);
    id = node->Xchg("id", id);
}

bool CDataSet::Xchg(CXMLNode* node, CReadNotes* notes)
{
    CSeriesReader reader(notes);
    const bool ok = Xchg(node, reader);
    reader.Finish();
    return ok;
}

bool CDataSet::Xchg(CXMLNode* node, CSeriesReader& reader)
{
    if (!node)
        return false;
    XchgAttributes(node);
    if (node->storing) {
        for (const auto& data : items)
            data->Xchg(node->Child("Data"));
        return true;
    }
    // Each series: the frequency now, the records at the reader's Finish.
    for (int k = 0; CXMLNode* child = node->GetChild(k); ++k) {
        CData* data = Add();
        data->freq->Xchg(child);
        reader.Add(*this, *data, *child);
    }
    return true;
}

// ---------------------------------------------------------------------------

CDataSets::~CDataSets() { Clear(); }

void CDataSets::Clear() { sets.clear(); }

CDataSet* CDataSets::Add()
{
    sets.push_back(std::make_unique<CDataSet>());
    return sets.back().get();
}

int CDataSets::NewId()
{
    if (lastId < std::numeric_limits<int>::max())
        return ++lastId;
    // Every id up to the largest int has been handed out once; take the
    // smallest positive one that no data set holds now.
    std::set<int> used;
    for (const auto& set : sets)
        used.insert(set->id);
    int id = 1;
    while (used.count(id))
        ++id;
    return id;
}

CDataSet* CDataSets::Get(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return sets[static_cast<std::size_t>(index)].get();
}

CDataSet* CDataSets::FindById(int id) const
{
    for (const auto& set : sets)
        if (set->id == id)
            return set.get();
    return nullptr;
}

int CDataSets::IndexOf(const CDataSet* set) const
{
    for (int k = 0; k < Count(); ++k)
        if (sets[static_cast<std::size_t>(k)].get() == set)
            return k;
    return -1;
}

void CDataSets::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    sets.erase(sets.begin() + index);
}

void CDataSets::SelectAll(bool on)
{
    for (const auto& set : sets)
        set->selected = on;
}

void CDataSets::DeleteSelected()
{
    std::erase_if(sets, [](const std::unique_ptr<CDataSet>& set) { return set->selected; });
}

int CDataSets::CountSelected() const
{
    return static_cast<int>(std::count_if(sets.begin(), sets.end(), [](const auto& set) { return set->selected; }));
}

CDataSet* CDataSets::GetSelected() const
{
    CDataSet* found = nullptr;
    for (const auto& set : sets) {
        if (!set->selected)
            continue;
        if (found)
            return nullptr;
        found = set.get();
    }
    return found;
}

void CDataSets::Swap(int i, int j)
{
    if (i < 0 || i >= Count() || j < 0 || j >= Count())
        return;
    std::swap(sets[static_cast<std::size_t>(i)], sets[static_cast<std::size_t>(j)]);
}

void CDataSets::RaiseLastIdToIds()
{
    for (const auto& set : sets)
        lastId = std::max(lastId, set->id);
}

bool CDataSets::Xchg(CXMLNode* node, CReadNotes* notes, CDataSetsStream* streamed)
{
    if (!node)
        return false;
    lastId = node->Xchg("id", lastId);
    if (node->storing) {
        for (const auto& set : sets)
            set->Xchg(node->Child("DataSet"));
        return true;
    }
    if (streamed && streamed->parent_ != node)
        streamed = nullptr;
    CSeriesReader own(notes);
    CSeriesReader& reader = streamed ? *streamed->reader_ : own;
    try {
        if (streamed) {
            sets.reserve(sets.size() + streamed->sets_.size());
            for (auto& set : streamed->sets_)
                sets.push_back(std::move(set));
            std::vector<std::unique_ptr<CDataSet>>().swap(streamed->sets_);
            if (streamed->error_)
                std::rethrow_exception(std::exchange(streamed->error_, nullptr));
        }
        for (int k = 0; CXMLNode* child = node->GetChild(k); ++k)
            Add()->Xchg(child, reader);
    } catch (...) {
        // The data sets read before stay with their records. A new data set
        // must never get an id that a stored one holds.
        RaiseLastIdToIds();
        try {
            reader.Finish();
        } catch (...) {
            // The first exception is the one to report.
        }
        throw;
    }
    RaiseLastIdToIds();
    reader.Finish();
    return true;
}

CDataSetsStream::CDataSetsStream(CReadNotes* notes) : reader_(std::make_unique<CSeriesReader>(notes)) {}

CDataSetsStream::~CDataSetsStream() = default;

void CDataSetsStream::Read(const CXMLNode& parent, CXMLNode& child)
{
    if (parent_ && parent_ != &parent)
        return;
    parent_ = &parent;
    if (error_)
        return;
    // A failing data set stays, with what it read, as in the list a tree's
    // reading leaves.
    sets_.push_back(std::make_unique<CDataSet>());
    try {
        sets_.back()->Xchg(&child, *reader_);
    } catch (...) {
        error_ = std::current_exception();
    }
}

void CDataSets::CopySelectedToClipboard() const
{
    std::string text;
    try {
        CXMLNode root(kRootName);
        CXMLNode* list = root.AddChild("DataSets");
        for (const auto& set : sets)
            if (set->selected)
                set->Xchg(list->Child("DataSet"));
        root.Print(text);
    } catch (const std::exception&) {
        return; // out of memory: the clipboard keeps what it held
    }
    Clipboard().SetText(std::move(text));
}

bool CDataSets::PasteFromClipboard(bool doIt)
{
    IClipboard& clipboard = Clipboard();
    if (!doIt)
        return ProbeClipboard(clipboard);

    CReadNotes notes;
    // Told once the paste is over, whichever way it ends.
    struct TellAfter {
        CReadNotes& notes;
        ~TellAfter()
        {
            if (notes.Empty())
                return;
            try {
                std::string text = "Not everything on the clipboard was pasted:\n" + notes.Text();
                GuiDispatcher().Post([text = std::move(text)] { WarningBox("Paste", text); });
            } catch (...) {
                // Out of memory: the paste itself has been done.
            }
        }
    } tell{notes};
    try {
        const std::string text = clipboard.GetText();
        if (!IsOstDataText(text))
            return false;
        // Each data set is read as soon as the parser has it, so that those
        // before a place where the text breaks off are pasted. Their series
        // texts stay in `text`; the tree is made after it and goes before it.
        CSeriesReader reader(&notes);
        int handed = 0;         // children of "DataSets" met
        int pasted = 0;         // of them, read whole
        int failedAt = 0;       // the 1-based one that failed to read, 0 for none
        bool after = false;     // a child came after the failed one
        std::string error;
        auto deselect = [this, deselected = false]() mutable {
            if (!std::exchange(deselected, true))
                SelectAll(false);
        };
        const SXmlChildStream stream{{"DataSets"}, [&](CXMLNode&, CXMLNode& child) {
                                         ++handed;
                                         if (failedAt > 0) {
                                             after = true;
                                             return;
                                         }
                                         deselect();
                                         CDataSet* set = Add();
                                         bool read = true;
                                         try {
                                             set->Xchg(&child, reader);
                                         } catch (const std::exception& e) {
                                             read = false;
                                             error = e.what();
                                         }
                                         // Whatever "id" the text held (the control window
                                         // writes none): a pasted set always gets an id of
                                         // its own.
                                         set->id = NewId();
                                         set->selected = read;
                                         if (read)
                                             ++pasted;
                                         else
                                             failedAt = handed;
                                     }};
        CXMLNode root;
        std::string broken;  // why the text could not be parsed to its end
        try {
            root.ParseElementInPlace(text, 1, &stream);
        } catch (...) {
            broken = ExceptionReason(std::current_exception());
        }
        if (broken.empty() && root.NulStopLine() > 0)
            notes.Add(ReadNulNote(root.NulStopLine()));
        // What the series read so far left out comes before why the reading
        // ended.
        reader.Finish();
        if (failedAt > 0) {
            std::string note = "Data set " + IntToText(failedAt) + " was read only in part";
            if (!error.empty())
                note += " (" + error + ")";
            if (after)
                note += "; the data sets after it were not pasted";
            notes.Add(std::move(note));
            return false;
        }
        if (!broken.empty()) {
            std::string note = "The text could not be read to its end (" + broken + "): ";
            note += pasted == 0 ? "no data set was pasted" : "nothing after data set " + IntToText(pasted) + " was pasted";
            notes.Add(std::move(note));
            return false;
        }
        deselect();
        // Only the first "DataSets" element is pasted; the data sets of any
        // other are named.
        const CXMLNode* list = root.FindChild("DataSets", 0);
        for (int k = 0; CXMLNode* other = root.GetChild(k); ++k) {
            if (other == list || NameWithoutNuls(other->name) != "DataSets")
                continue;
            std::string note = UnreadDataSetsNote({other}, PassedOverElement(*other, "DataSets"), "pasted");
            if (!note.empty())
                notes.Add(std::move(note));
        }
        return true;
    } catch (...) {
        // Out of memory while the text was fetched or its records read.
        try {
            notes.Add("The text could not be pasted (" + ExceptionReason(std::current_exception()) + ")");
        } catch (...) {
        }
        return false;
    }
}
