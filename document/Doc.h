// One open document: its data sets, its windows, its own list of
// frequencies (the configured ones plus every one recorded in its data
// sets), its context texts and time stamps, its reference impedance Z0 and
// the flags run control sets while it records. The main window keeps the
// list of open documents and creates and deletes them; the document file
// (.ost) is written and read by SaveToFile and LoadFromFile (DocFile.cpp).
#pragma once

#include <complex>
#include <memory>
#include <string>

class CDataSet;
class CDataSets;
class CDataSetsStream;
class CReadNotes;
class CFreqs;
class CWin;
class CWins;
class CXMLNode;
class IDocWindow;
struct SDataRec;

class CDoc {
public:
    // A new, empty document: Z0 50 + j0, no texts, not modified.
    CDoc();
    CDoc(const CDoc&) = delete;
    CDoc& operator=(const CDoc&) = delete;
    // Lets every window go (detached first, then closed, so that none of
    // them reaches this document again), then deletes the data sets and
    // the frequency list. Active-window values that name this document are
    // cleared.
    ~CDoc();

    // ---- content and windows ---------------------------------------------
    // Marks the document changed: modified, and the "Modified" stamp now.
    void SetModified();
    // A new document's values: both stamps now, the four context texts and
    // Z0 from the document defaults of the settings; comments unchanged.
    void InitFromSettings();
    // Asked by a window before it closes; false keeps it open. One of
    // several windows may always close; the last window of a running
    // document may not (warning); the last window of a modified document
    // asks the user.
    bool CanCloseWindow();
    // Opens a window of the kind (0 Run, 1 Smith, 2 table) through the
    // installed window factory. With defaults, a Run window gets a trace per
    // default quantity and configured frequency, a Smith chart window a "Z"
    // trace per configured frequency (fundamentals only unless the settings
    // say all), and a table window the default columns and the first data
    // set. The record is appended, the document marked modified, the
    // captions renumbered and the frequencies updated. A plot window is then
    // painted whole: the picture it showed when it appeared had none of its
    // traces yet. Null, with nothing changed, for another kind or when no
    // window can be made.
    CWin* OpenWindow(int kind, bool withDefaults);
    // A window read from the document file: opened without defaults and
    // captioned as the number-th window of its kind (the file's reader
    // counts, so that no window is captioned again for each one that
    // follows); the document is not marked modified and its frequencies are
    // not updated (its data sets are read later).
    CWin* OpenStoredWindow(int kind, int number);
    // Repaints the windows in list order; a Run or Smith chart window that
    // is being dragged, and a table window while the document is running,
    // are passed over.
    void RepaintWindows(bool recalc);
    // Numbers the windows per kind and sets their captions ("T - Run1");
    // table windows get their number and caption themselves.
    void UpdateCaptions();
    // Rebuilds `freqs` from the configured frequencies and those recorded in
    // the data sets, sorted without duplicates, and deletes every trace of
    // the Run and Smith chart windows whose frequency is in neither.
    void UpdateFreqs();

    // ---- reference impedance ---------------------------------------------
    std::complex<double> Z0() const { return {z0Re, z0Im}; }
    // (Z - Z0) / (Z + Z0) against this document's Z0; see data/Quantities.h.
    bool ImpedanceToGamma(double zRe, double zIm, double* gRe, double* gIm) const;
    bool ImpedanceToVSWR(double zRe, double zIm, double* vswr) const;

    // ---- file (DocFile.cpp) ----------------------------------------------
    // The "Doc" element, both ways: "Properties", "Windows", "DataSets".
    // False for null. Reading opens the stored windows on this document
    // and, with `notes`, tells there what of the data sets it left out;
    // with `streamed`, the data sets read while the file was parsed.
    bool Xchg(CXMLNode* doc, CReadNotes* notes = nullptr, CDataSetsStream* streamed = nullptr);
    // Writes the document (".ost" is appended when the file name has no
    // extension). On success the file name, title and captions follow the
    // file, the application hears of it and the document is not modified;
    // on failure nothing of the document changes and the old file stays,
    // and *reason (when given) says why. Running out of memory is such a
    // failure ("Cannot allocate memory"): nothing raises.
    bool SaveToFile(const std::string& path, std::string* reason = nullptr);
    // Reads a document file into this (new, empty) document. False, with
    // nothing changed, for a missing or unreadable file, a file without the
    // "Ostrane" start tag or without "Doc" (*reason, when given, says
    // which, in the system's words for an unreadable file). Malformed text, and a
    // conversion error while the tree is read, raise to the caller.
    // Afterwards the document is not modified and keeps its stored stamps.
    // When the file held what the document could not take (windows beyond
    // the first kMaxStoredWindows, lines of a series that are not records,
    // a NUL byte that ends the text early, data sets in a "DataSets" or
    // "Doc" element after the first or in one whose name holds a NUL byte),
    // one warning at the end names the file and what was left out.
    bool LoadFromFile(const std::string& path, std::string* reason = nullptr);

    // ---- data, in the order of the data model ------------------------------
    std::string fileName;       // full path; empty until saved or opened
    std::string title;          // "Noname1", or the file name without folder and extension
    bool modified = false;
    std::unique_ptr<CDataSets> dataSets;
    std::unique_ptr<CWins> wins;
    std::unique_ptr<CFreqs> freqs;
    CDataSet* recordingDataSet = nullptr;  // receives the readings of a run; not owned
    bool running = false;  // a run records into this document
    bool busy = false;     // a run tick or a drag in one of its plot windows is under way
    double z0Re = 50;
    double z0Im = 0;
    std::string tool;
    std::string operatorName;
    std::string recipe;
    std::string batch;
    std::string comments;
    std::string created;       // "2024/01/04 09:05:07"
    std::string modifiedDate;  // the same form

    // Run operations (the trigger state machine adds them here):
    void BeginRun();
    void NewRunDataSet();
    void ProcessNewData();
    // The run's last filing, when its thread has ended: the readings it
    // delivered since the last tick, filed by the tick's rules. Only for the
    // stop of the run that records into this document.
    void FileLastRunRecords();

private:
    CWin* MakeWindow(int kind, bool withDefaults, bool stored = false);
    // The caption of the number-th window of its kind ("T - Run2"; a table
    // window gets its number).
    void SetWindowCaption(CWin* win, int number);
    void AddDefaultTraces(CWin* win);
};

// The value of quantity q for a record against the document's Z0; NaN for
// "Gamma" and "VSWR" without a document.
double CalcQuantity(const SDataRec* rec, const CDoc* doc, int q);

// The file name without folder and extension: the title of a document
// stored there ("/data/a.b.ost" gives "a.b").
std::string DocTitleFromPath(const std::string& path);
// The path to write a document to: ".ost" appended when the file name has
// no extension (a '.' in a folder name does not count).
std::string DocFilePath(const std::string& path);

// Active-window values: which document window the user works in, and the
// document an acquisition records into. Written by the main window, the
// windows' activation and run control; read by the commands, the control
// window, the monitor and the views.
extern CDoc* g_ActiveDoc;
extern CWin* g_ActiveWin;
extern IDocWindow* g_ActiveForm;
extern int g_ActiveKind;  // -1 none, 0 Run, 1 Smith, 2 table
extern CDoc* g_RunningDoc;
