// The trace list of one Run or Smith chart window. A trace is one quantity
// at one measured frequency as the window shows it, with its name, label,
// colour, line width, selection flag and vertical range; the list owns its
// traces and keeps them in display order. In the document file each trace
// is one "Trace" element inside the window's "Traces" element.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "document/Preferences.h"
#include "foundation/Color.h"

class CDoc;
class CFreq;
class CTraces;
class CWin;
class CXMLNode;
class IDocWindow;

class CTrace {
public:
    // A new trace of the list (not added to it): no quantity, an empty
    // frequency, the "Trace1" colour of the current scheme, the preferred
    // line width, top 100, bottom -100.
    explicit CTrace(CTraces* owner);
    CTrace(const CTrace&) = delete;
    CTrace& operator=(const CTrace&) = delete;
    ~CTrace();

    // Shows quantity q at a copy of f (13.56 MHz, no partner, when f is
    // null); the name becomes "V(13.56)" and the colour the quantity's own
    // colour in the current scheme ("Trace1" for a q outside 0..11), a
    // colour nobody chose.
    void SetQuantity(int q, const CFreq* f);
    // The colour the user gave the trace: kept from now on whatever its
    // value, through changes of scheme, saves and reads.
    void ChooseColor(TColor c);
    // The label when there is one, else the name.
    std::string GetCaption() const;
    // One "Trace" element, both ways; false for a null element. A colour
    // the user chose is stored with user_color="true" (traces without one
    // are written as they always were). Reading rebuilds the name from the
    // quantity and the frequency, keeps the current top and bottom for
    // values that are not finite and makes a width below 1 into 1. A stored
    // "color" marked as the user's is kept; an unmarked one (files written
    // before the mark) is kept too unless it is the quantity's colour in a
    // scheme, which becomes its colour in the current scheme.
    bool Xchg(CXMLNode* node);
    // After a change of the colour scheme or of its colours (the table
    // before the change): a colour the scheme gave the trace becomes its
    // quantity's colour in the current scheme; a colour the user chose
    // stays. True when the colour changed.
    bool FollowColorScheme(const ColorTable& before);

    CDoc* doc = nullptr;
    CTraces* owner = nullptr;
    int quantity = -1;
    std::unique_ptr<CFreq> freq; // never null, never shared
    std::string name;
    std::string label;
    bool selected = false;
    TColor color{};
    // The user chose `color` (ChooseColor, or a read of a colour that was
    // chosen): no scheme changes it.
    bool colorChosen = false;
    int width = 1;
    double top = 100;
    double bot = -100;
    // Vertical extents of the trace's last drawing in the Run window.
    double yMin = 0;
    double yMax = 100;
    bool rangeValid = false;
};

class CTraces {
public:
    // An empty list for a window record: doc from the record; timeView is
    // the record's form for a Run window, smithView for a Smith chart
    // window. A null record gives a list without document or view.
    explicit CTraces(CWin* win);
    CTraces(const CTraces&) = delete;
    CTraces& operator=(const CTraces&) = delete;
    virtual ~CTraces();

    void Clear();
    int Count() const { return static_cast<int>(traces.size()); }
    // Appends; the list takes ownership. Null is ignored.
    void Add(CTrace* trace);
    // Null when i is out of range.
    CTrace* Get(int i) const;
    // Index of the trace, -1 when it is not in the list.
    int IndexOf(const CTrace* trace) const;
    // Deletes the trace at i; an invalid index does nothing.
    void Delete(int i);
    // Exchanges two positions; an invalid index does nothing.
    void Swap(int i, int j);
    int CountSelected() const;
    // The only selected trace; null when none or several are selected.
    CTrace* GetSelected() const;
    // Deletes every trace whose frequency is not in the document's
    // frequency list (all of them when that list is empty). Nothing without
    // a document.
    void RemoveOrphans();
    // The traces of a window's "Traces" element, both ways; false for null.
    // Reading appends a trace for every child element, whatever its name.
    bool Xchg(CXMLNode* node);

    CDoc* doc = nullptr;
    IDocWindow* timeView = nullptr;
    IDocWindow* smithView = nullptr;
    // Vertical extents (fractions of the plot height) of the Run window's
    // last paint; the drawing keeps them, the vertical fit reads them.
    double drawnTop = 0;
    double drawnBottom = 1;
    bool drawnValid = false;
    std::vector<std::unique_ptr<CTrace>> traces;
};

// Every trace of every window of the document follows the colour scheme
// (CTrace::FollowColorScheme); the document is not marked modified.
void TracesFollowColorScheme(CDoc& doc, const ColorTable& before);
