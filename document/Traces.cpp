/*
 * Holds the traces a Run or Smith chart window plots and moves them to and from the document file.
 * CTrace ties its name and colour to its quantity and frequency through SetQuantity, and
 * colorChosen separates a colour the user chose from the scheme's. Reading a trace ends by calling
 * SetQuantity again, so the stored colour is weighed only after the scheme default is in place.
 * CTraces owns the traces in display order. TracesFollowColorScheme walks every window of a
 * document to recolour its traces after the scheme changes.
 */
#include "document/Traces.h"

#include <cmath>
#include <utility>

#include "data/Freqs.h"
#include "data/Quantities.h"
#include "document/Doc.h"
#include "document/DocWindow.h"
#include "document/Preferences.h"
#include "document/Wins.h"
#include "foundation/XmlNode.h"

// ---------------------------------------------------------------------------
// CTrace
// ---------------------------------------------------------------------------

CTrace::CTrace(CTraces* owner_)
    : doc(owner_ ? owner_->doc : nullptr),
      owner(owner_),
      freq(std::make_unique<CFreq>()),
      color(SchemeColor(ColorTrace1)),
      width(g_LineWidth)
{
}

// Defined here, where CFreq is a complete type, because the unique_ptr member needs the full type
// to delete it.
CTrace::~CTrace() = default;

void CTrace::SetQuantity(int q, const CFreq* f)
{
    quantity = q;
    if (f)
        freq->Assign(f);
    else
        freq->Set(13560000, 1, 0, 0);
    name = QuantityName(q) + "(" + freq->GetText() + ")";
    color = QuantityColor(q);
    // Any new quantity drops a chosen colour, so a caller that wants to keep one must call
    // ChooseColor afterwards.
    colorChosen = false;
}

void CTrace::ChooseColor(TColor c)
{
    color = c;
    colorChosen = true;
}

std::string CTrace::GetCaption() const { return label.empty() ? name : label; }

bool CTrace::Xchg(CXMLNode* node)
{
    if (!node)
        return false;
    if (node->storing) {
        node->SetAttr("type", QuantityName(quantity));
        freq->Xchg(node);
        node->SetAttrEncoded("name", name);
        node->SetAttrEncoded("label", label);
        node->SetAttr("selected", selected);
        node->SetAttr("color", color);
        // Only chosen colours get the mark; a missing user_color reads back as false.
        if (colorChosen)
            node->SetAttr("user_color", true);
        node->SetAttr("width", width);
        node->SetAttr("top", top);
        node->SetAttr("bot", bot);
        return true;
    }

    quantity = QuantityFromName(node->GetAttr("type", std::string()));
    // The frequency reads its own attributes from the same Trace element.
    freq->Xchg(node);
    name = node->XchgEncoded("name", name);
    label = node->XchgEncoded("label", label);
    selected = node->Xchg("selected", selected);
    width = node->Xchg("width", width);
    if (width < 1)
        width = 1;
    // The current value is the default, so a missing attribute keeps it; a non-finite top or
    // bottom is ignored as well.
    const double readTop = node->Xchg("top", top);
    if (std::isfinite(readTop))
        top = readTop;
    const double readBot = node->Xchg("bot", bot);
    if (std::isfinite(readBot))
        bot = readBot;

    // The name always follows the quantity and the frequency; the colour
    // the user gave the trace (stored with it) wins over the scheme's. A
    // file written before colours were marked as the user's tells them by
    // their value: one that is the quantity's colour in a scheme was the
    // scheme's, and the trace takes the current scheme's.
    const CFreq own = *freq;
    SetQuantity(quantity, &own);
    // Without a stored colour the trace keeps the scheme colour SetQuantity just gave it.
    if (node->FindAttr("color")) {
        const TColor stored = node->GetAttr("color", color);
        if (node->GetAttr("user_color", false) || !IsQuantitySchemeColor(quantity, stored, g_Colors))
            ChooseColor(stored);
    }
    return true;
}

bool CTrace::FollowColorScheme(const ColorTable& before)
{
    // The test uses the table from before the change. A colour that was the quantity's colour then
    // is taken as the scheme's; any other colour is left as it is.
    if (colorChosen || !IsQuantitySchemeColor(quantity, color, before))
        return false;
    const TColor now = QuantityColor(quantity);
    if (now == color)
        return false;
    color = now;
    return true;
}

// ---------------------------------------------------------------------------
// CTraces
// ---------------------------------------------------------------------------

CTraces::CTraces(CWin* win)
{
    if (!win)
        return;
    doc = win->doc;
    // At most one of the two views is set; any other kind of window gives a list with neither.
    if (win->kind == kWinRun)
        timeView = win->form;
    else if (win->kind == kWinSmith)
        smithView = win->form;
}

CTraces::~CTraces() { Clear(); }

void CTraces::Clear() { traces.clear(); }

void CTraces::Add(CTrace* trace)
{
    if (trace)
        traces.emplace_back(trace);
}

CTrace* CTraces::Get(int i) const
{
    if (i < 0 || i >= Count())
        return nullptr;
    return traces[static_cast<std::size_t>(i)].get();
}

int CTraces::IndexOf(const CTrace* trace) const
{
    if (!trace)
        return -1;
    for (int i = 0; i < Count(); ++i)
        if (traces[static_cast<std::size_t>(i)].get() == trace)
            return i;
    return -1;
}

void CTraces::Delete(int i)
{
    if (i < 0 || i >= Count())
        return;
    traces.erase(traces.begin() + i);
}

void CTraces::Swap(int i, int j)
{
    if (i < 0 || i >= Count() || j < 0 || j >= Count())
        return;
    std::swap(traces[static_cast<std::size_t>(i)], traces[static_cast<std::size_t>(j)]);
}

int CTraces::CountSelected() const
{
    int n = 0;
    for (const auto& t : traces)
        if (t->selected)
            ++n;
    return n;
}

CTrace* CTraces::GetSelected() const
{
    // Stops at the second selected trace, so two or more selected traces give null without
    // scanning the rest.
    CTrace* found = nullptr;
    for (const auto& t : traces) {
        if (!t->selected)
            continue;
        if (found)
            return nullptr;
        found = t.get();
    }
    return found;
}

void CTraces::RemoveOrphans()
{
    if (!doc || !doc->freqs)
        return;
    const CFreqs& known = *doc->freqs;
    // The index advances only when the trace stays, since Delete shifts the next trace into
    // position i.
    for (int i = 0; i < Count();) {
        if (known.Find(Get(i)->freq.get()) < 0)
            Delete(i);
        else
            ++i;
    }
}

bool CTraces::Xchg(CXMLNode* node)
{
    if (!node)
        return false;
    if (node->storing) {
        for (const auto& t : traces)
            t->Xchg(node->AddChild("Trace"));
        return true;
    }
    // Reading appends to the traces already in the list. The unique_ptr frees a trace whose
    // exchange throws or returns false; only a successful trace is released into the list.
    for (int k = 0; k < node->ChildCount(); ++k) {
        auto trace = std::make_unique<CTrace>(this);
        if (trace->Xchg(node->GetChild(k)))
            Add(trace.release());
    }
    return true;
}

void TracesFollowColorScheme(CDoc& doc, const ColorTable& before)
{
    if (!doc.wins)
        return;
    for (int i = 0; i < doc.wins->Count(); ++i) {
        const CWin* win = doc.wins->Get(i);
        // Windows without a form, and forms that return no trace list, are skipped.
        CTraces* traces = win && win->form ? win->form->Traces() : nullptr;
        if (!traces)
            continue;
        for (int k = 0; k < traces->Count(); ++k)
            traces->Get(k)->FollowColorScheme(before);
    }
}
