// A document's windows: CWins holds one record CWin per open Run, Smith
// chart or table window, in the order the windows were opened. A record
// names its document, its window and its kind. The list owns the records,
// not the windows (a window frees itself when it closes). In the document
// file the list is the "Windows" element, one child per window, whose
// content each window exchanges itself.
#pragma once

#include <memory>
#include <vector>

class CDoc;
class CReadNotes;
class CXMLNode;
class IDocWindow;

// The most windows a document file opens: more than anyone can work with,
// and few enough that the desktop's window area stays quick (it restacks
// and activates its windows looking at every pair of them). The windows a
// file lists beyond these are left out, and the reader says so.
inline constexpr int kMaxStoredWindows = 1000;

class CWin {
public:
    CWin(CDoc* doc, IDocWindow* form, int kind);
    CWin(const CWin&) = delete;
    CWin& operator=(const CWin&) = delete;
    virtual ~CWin();

    CDoc* doc = nullptr;         // null once the document lets the window go
    IDocWindow* form = nullptr;  // set by the window when it is made
    int kind = 0;                // 0 Run, 1 Smith chart, 2 table
};

class CWins {
public:
    CWins();
    CWins(const CWins&) = delete;
    CWins& operator=(const CWins&) = delete;
    // CloseAll.
    virtual ~CWins();

    int Count() const { return static_cast<int>(items.size()); }
    // Appends (the list takes ownership) and returns the index; -1 for null.
    int Add(CWin* win);
    // Null when i is out of range.
    CWin* Get(int i) const;
    // -1 for null or a record of another list.
    int IndexOf(const CWin* win) const;
    // Deletes the record at i (its window is left alone); an invalid index
    // does nothing.
    void Delete(int i);

    // Lets every window go: first each record's document is cleared and its
    // window detached, then each window is closed; the records are deleted
    // and the list is empty. No window reaches the document afterwards.
    void CloseAll();

    // The "Windows" element, both ways; false for null. Writing: one child
    // "Run", "Smith" or "Table" per window, filled by the window; a window
    // whose exchange fails ends the walk (false). Reading: every child of
    // those names opens a window of its kind on `doc` (the document being
    // read) without defaults and lets it read the child; other names are
    // ignored; a window whose exchange fails ends the walk (false), the
    // windows opened so far stay. Only the first kMaxStoredWindows windows
    // are opened; with `notes`, how many were left out, and of which kinds,
    // is told there.
    bool Xchg(CXMLNode* windows, CDoc* doc, CReadNotes* notes = nullptr);

    std::vector<std::unique_ptr<CWin>> items;
};
