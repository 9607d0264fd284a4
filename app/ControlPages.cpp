// The control window's page logic on plain state: moving selections,
// adding traces, the data-set text of selected frequencies, and the Screen
// and Smith pages as text.
#include "app/ControlWindow.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "data/DataSets.h"
#include "data/DataStore.h"
#include "data/Freqs.h"
#include "data/Quantities.h"
#include "document/DocWindow.h"
#include "document/Traces.h"
#include "foundation/Messages.h"
#include "foundation/NumText.h"
#include "foundation/XmlNode.h"
#include "views/RunWin.h"
#include "views/RunWinDraw.h"
#include "views/SmithDraw.h"

namespace {

// The highest line-width item; CommonSelectedWidth clamps to it.
constexpr int kMaxLineWidthItem = 8;
// Typed values are kept where the views' own commands keep them.
constexpr double kViewLimit = 1e20;

std::vector<int> SortedRows(std::vector<int> rows)
{
    // Sorted with duplicates removed: rows {3,1,3} become {1,3}, so each pair is added once and in
    // list order.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Whether a series lies at one of the chosen frequencies.
bool AtChosenFreq(const CData& data, const CFreqs& freqs, const std::vector<int>& rows)
{
    for (int row : rows)
        if (const CFreq* f = freqs.Get(row); f && CFreq::Compare(data.freq.get(), f) == 0)
            return true;
    return false;
}

// A typed number for a field: one finite number and nothing else, within
// the views' limits. Else "<field>: wrong number format" (or "<field>: value
// out of range") and false.
bool ParseViewNumber(const std::string& field, const std::string& text, double* out)
{
    double v = 0;
    if (!TryParseDouble(text, &v)) {
        WarningBox("", field + ": wrong number format");
        return false;
    }
    // The negated comparison also refuses NaN and infinity, for which < is false; 1e21 is out of
    // range.
    if (!(std::fabs(v) < kViewLimit)) {
        WarningBox("", field + ": value out of range");
        return false;
    }
    *out = v;
    return true;
}

// The text of a value shared by every trace the predicate picks; empty
// when they differ.
std::string CommonText(const CTraces& traces, bool all, double CTrace::*field)
{
    bool first = true;
    double value = 0;
    for (const auto& t : traces.traces) {
        if (!all && !t->selected)
            continue;
        // When no trace is picked, first stays true and the result is empty, the same as when the
        // values differ.
        if (first) {
            value = (*t).*field;
            first = false;
        } else if (!((*t).*field == value)) {
            return {};
        }
    }
    return first ? std::string() : FormatNumber(value, 6);
}

} // namespace

// ---------------------------------------------------------------------------
// Selections
// ---------------------------------------------------------------------------

void MoveSelectedUp(int count, const std::function<bool(int)>& selected, const std::function<void(int, int)>& swap)
{
    // One pass moves each selected row one step up past an unselected row. With rows {1,2} of four
    // selected, i=1 swaps rows 0 and 1, then i=2 swaps rows 1 and 2, giving {0,1}. A block already
    // at the top stays.
    for (int i = 1; i < count; ++i)
        if (selected(i) && !selected(i - 1))
            swap(i - 1, i);
}

void MoveSelectedDown(int count, const std::function<bool(int)>& selected,
                      const std::function<void(int, int)>& swap)
{
    // The same rule walked from the end, so a selected block moves down together.
    for (int i = count - 1; i >= 1; --i)
        if (!selected(i) && selected(i - 1))
            swap(i - 1, i);
}

bool CanMoveSelectedUp(int count, const std::function<bool(int)>& selected)
{
    return CanMoveSelected(count, selected).first;
}

bool CanMoveSelectedDown(int count, const std::function<bool(int)>& selected)
{
    return CanMoveSelected(count, selected).second;
}

int CommonSelectedWidth(const CTraces& traces)
{
    int width = 0;
    bool first = true;
    for (const auto& t : traces.traces) {
        if (!t->selected)
            continue;
        if (first) {
            width = t->width;
            first = false;
        } else if (t->width != width) {
            return 0;
        }
    }
    // A mixed selection or no selection gives 0; the clamp keeps the result within the items 0 to
    // 8.
    return std::clamp(width, 0, kMaxLineWidthItem);
}

// ---------------------------------------------------------------------------
// Traces
// ---------------------------------------------------------------------------

int AddNewTraces(CTraces& traces, const CFreqs& docFreqs, int kind, const std::vector<int>& freqRows,
                 const std::vector<int>& quantityRows)
{
    double top = 100;
    double bot = -100;
    // New traces take the last trace's top and bottom, or 100 and -100 when there are no traces.
    if (const CTrace* last = traces.Get(traces.Count() - 1)) {
        top = last->top;
        bot = last->bot;
    }
    int added = 0;
    for (int i : SortedRows(freqRows)) {
        const CFreq* freq = docFreqs.Get(i);
        if (!freq)
            continue;
        for (int j : SortedRows(quantityRows)) {
            int q = j;
            if (kind == kWinSmith) {
                // Only quantity row 0 is used, as QZ; other rows add nothing for a Smith window.
                if (j != 0)
                    continue;  // the Smith chart offers only "Z"
                q = QZ;
            } else if (j < 0 || j >= kQuantityCount) {
                continue;
            }
            auto trace = std::make_unique<CTrace>(&traces);
            trace->SetQuantity(q, freq);
            trace->selected = true;
            // The old selection is cleared only once a first trace is being added, so a call that
            // adds nothing keeps it.
            if (added == 0)
                for (const auto& old : traces.traces)
                    old->selected = false;
            trace->top = top;
            trace->bot = bot;
            traces.Add(trace.release());
            ++added;
        }
    }
    return added;
}

// ---------------------------------------------------------------------------
// Data sets
// ---------------------------------------------------------------------------

void CollectSelectedFreqs(const CDataSets& sets, CFreqs& out)
{
    CFreqCollector collect(out);
    for (const auto& set : sets.sets)
        if (set->selected)
            for (const auto& data : set->items)
                collect.Add(data->freq.get());
    // Finish comes after every Add, once all selected sets have been collected.
    collect.Finish();
}

std::string SelectedFreqsDataText(const CDataSets& sets, const CFreqs& freqs, const std::vector<int>& rows)
{
    CXMLNode root("OSTData");
    CXMLNode* list = root.AddChild("DataSets");
    for (const auto& set : sets.sets) {
        if (!set->selected)
            continue;
        CXMLNode* node = list->AddChild("DataSet");
        node->SetAttrEncoded("name", set->name);
        node->SetAttrEncoded("label", set->label);
        node->SetAttr("selected", true);
        for (const auto& data : set->items)
            if (AtChosenFreq(*data, freqs, rows))
                data->Xchg(node->AddChild("Data"));
        // A set with no series at the chosen frequencies is the last child, and it is removed
        // again. If no set is left, the result is empty text.
        if (node->ChildCount() == 0)
            list->DeleteChild(list->ChildCount() - 1);
    }
    if (list->ChildCount() == 0)
        return {};
    std::string text;
    root.Print(text);
    return text;
}

bool RemoveSelectedFreqs(CDataSets& sets, const CFreqs& freqs, const std::vector<int>& rows)
{
    bool changed = false;
    // s advances only when the set stays, because Delete moves the later sets down one place.
    for (int s = 0; s < sets.Count();) {
        CDataSet* set = sets.Get(s);
        if (!set->selected) {
            ++s;
            continue;
        }
        // Walked backwards, so a deletion does not shift the items still to be visited.
        for (int k = set->Count() - 1; k >= 0; --k)
            if (AtChosenFreq(*set->Get(k), freqs, rows)) {
                set->Delete(k);
                changed = true;
            }
        if (set->Count() == 0) {
            sets.Delete(s);
            changed = true;
        } else {
            ++s;
        }
    }
    return changed;
}

// ---------------------------------------------------------------------------
// Screen page
// ---------------------------------------------------------------------------

SScreenFields ReadScreenFields(const SRunView& view)
{
    SScreenFields f;
    f.legend = view.legendVisible;
    f.left = FormatNumber(view.left, 6);
    f.right = FormatNumber(view.right, 6);
    const CTraces* traces = view.traces;
    const int count = traces ? traces->Count() : 0;
    // VertMode 0 works on the selected traces; any other mode works on all traces.
    if (view.VertMode() == 0) {
        const int n = traces ? traces->CountSelected() : 0;
        if (n == 0) {
            f.groupCaption = "No traces selected";
        } else if (n == 1) {
            const CTrace* t = traces->GetSelected();
            f.groupCaption = t->GetCaption();
            // Eight digits when top and bottom differ by less than a millionth of top. For top
            // 1.000001 and bottom 1 the difference, 1e-6, is below 1.000001e-6, so eight digits
            // keep the two texts apart.
            const int digits = std::fabs(t->top - t->bot) < std::fabs(t->top) * 1e-6 ? 8 : 6;
            f.top = FormatNumber(t->top, digits);
            f.bot = FormatNumber(t->bot, digits);
            f.vertEnabled = true;
        } else {
            f.groupCaption = IntToText(n) + " traces selected";
            f.top = CommonText(*traces, false, &CTrace::top);
            f.bot = CommonText(*traces, false, &CTrace::bot);
            f.vertEnabled = true;
        }
    } else if (count > 0) {
        f.groupCaption = "All traces";
        f.top = CommonText(*traces, true, &CTrace::top);
        f.bot = CommonText(*traces, true, &CTrace::bot);
        f.vertEnabled = true;
    } else {
        f.groupCaption = "No traces";
    }
    return f;
}

bool ApplyScreenFields(SRunView& view, const SScreenFields& f)
{
    // The legend is set before any number is checked, so it is kept even when the call returns
    // false.
    view.legendVisible = f.legend;
    double left = 0;
    double right = 0;
    if (!ParseViewNumber("Left", f.left, &left) || !ParseViewNumber("Right", f.right, &right))
        return false;
    // Equal values are refused as well; left and right are written only when both pass.
    if (!(right > left)) {
        WarningBox("", "Right <= Left");
        return false;
    }
    view.left = left;
    view.right = right;
    // Without the vertical fields, only left and right are applied.
    if (!f.vertEnabled)
        return true;
    double top = 0;
    double bot = 0;
    if (!ParseViewNumber("Top", f.top, &top) || !ParseViewNumber("Bottom", f.bot, &bot))
        return false;
    if (view.traces)
        for (const auto& t : view.traces->traces)
            if (view.VertMode() == 1 || t->selected) {
                t->top = top;
                t->bot = bot;
            }
    return true;
}

// ---------------------------------------------------------------------------
// Smith page
// ---------------------------------------------------------------------------

SSmithFields ReadSmithFields(const SSmithState& state)
{
    SSmithFields f;
    f.x = FormatNumber(state.x, 6);
    f.y = FormatNumber(state.y, 6);
    f.scale = FormatNumber(state.scale, 6);
    f.status = state.statusMode;
    f.legend = state.legendVisible;
    return f;
}

bool ApplySmithFields(SSmithState& state, const SSmithFields& f)
{
    // Like the legend on the Screen page, these two are kept even when a number below is refused.
    state.statusMode = f.status;
    state.legendVisible = f.legend;
    double x = 0;
    double y = 0;
    double scale = 0;
    if (!ParseViewNumber("Re", f.x, &x) || !ParseViewNumber("Im", f.y, &y) ||
        !ParseViewNumber("Scale", f.scale, &scale))
        return false;
    // Zero is refused, and x, y and scale are written only when all three pass.
    if (!(scale > 0)) {
        WarningBox("", "Scale <= 0");
        return false;
    }
    state.x = x;
    state.y = y;
    state.scale = scale;
    return true;
}
