#include "data/DataSets.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>
#include <set>

#include "foundation/XmlNode.h"
#include "platform/GlobalReset.h"
#include "platform/Seams.h"

namespace {

constexpr char kRootName[] = "OSTData";

// The paste command's enabling test runs on every action update; reading
// the whole clipboard text each time would copy megabytes. Its answer is
// kept until the clipboard reports a change.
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
    const bool answer = IsOstDataText(clipboard.GetText());
    g_pasteProbe = {&clipboard, changes, true, answer};
    return answer;
}

} // namespace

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

bool CDataSet::Xchg(CXMLNode* node)
{
    if (!node)
        return false;
    name = node->XchgEncoded("name", name);
    label = node->XchgEncoded("label", label);
    selected = node->Xchg("selected", selected);
    id = node->Xchg("id", id);
    if (node->storing) {
        for (const auto& data : items)
            data->Xchg(node->Child("Data"));
        return true;
    }
    for (int k = 0; CXMLNode* child = node->GetChild(k); ++k)
        if (!Add()->Xchg(child))
            return false;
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

bool CDataSets::Xchg(CXMLNode* node)
{
    if (!node)
        return false;
    lastId = node->Xchg("id", lastId);
    if (node->storing) {
        for (const auto& set : sets)
            set->Xchg(node->Child("DataSet"));
        return true;
    }
    bool ok = true;
    try {
        for (int k = 0; CXMLNode* child = node->GetChild(k); ++k) {
            if (!Add()->Xchg(child)) {
                ok = false;
                break;
            }
        }
    } catch (...) {
        // A new data set must never get an id that a stored one holds.
        RaiseLastIdToIds();
        throw;
    }
    RaiseLastIdToIds();
    return ok;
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
    Clipboard().SetText(text);
}

bool CDataSets::PasteFromClipboard(bool doIt)
{
    IClipboard& clipboard = Clipboard();
    if (!doIt)
        return ProbeClipboard(clipboard);

    try {
        CXMLNode root;
        {
            const std::string text = clipboard.GetText();
            if (!IsOstDataText(text))
                return false;
            root.ParseElement(text, 1);
        }
        SelectAll(false);
        CXMLNode* list = root.FindChild("DataSets", 0);
        if (!list)
            return true;
        for (int k = 0; CXMLNode* child = list->GetChild(k); ++k) {
            CDataSet* set = Add();
            bool ok = false;
            try {
                ok = set->Xchg(child);
            } catch (const std::exception&) {
                ok = false;
            }
            // Whatever "id" the text held (the control window writes none):
            // a pasted set always gets an id of its own.
            set->id = NewId();
            set->selected = ok;
            if (!ok)
                return false;
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}
