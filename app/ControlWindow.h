// The control window: one floating tool window that edits whatever document
// window is active. Its pages: "Data" (the data sets of the active
// document), "Traces" (the trace list of the active Run or Smith chart
// window), "Table" (columns, data set, frequency and font of the active
// table window) and two "Screen" pages (the view of the active Run window,
// the view of the active Smith chart window). It holds no document of its
// own: every command reads the active-window values (g_ActiveDoc,
// g_ActiveKind, g_ActiveForm) at the moment it runs.
//
// The page logic lives in the plain functions of the first half of this
// header, which tests drive without a widget; TViewControlForm is the Qt
// shell that fills its lists from them and maps rows back by position.
#pragma once

#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Color.h"

class CDataSets;
class CDoc;
class CFreqs;
class CTrace;
class CTraces;
class CXMLNode;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QShowEvent;
class QTabWidget;
class QTimer;
class QToolBar;
class QToolButton;
class TDataSetList;
class TEditFieldGroup;
class TRunWinForm;
class TSmithWinForm;
class TTableWinForm;
struct SRunView;
struct SSmithState;

// ---------------------------------------------------------------------------
// Page logic without widgets
// ---------------------------------------------------------------------------

// Moves every run of selected items one place up (down) by swapping it with
// the unselected item above (below) it. `selected` is read afresh after each
// swap, so it must follow the items.
void MoveSelectedUp(int count, const std::function<bool(int)>& selected, const std::function<void(int, int)>& swap);
void MoveSelectedDown(int count, const std::function<bool(int)>& selected,
                      const std::function<void(int, int)>& swap);
// Whether some selected item has an unselected one directly above (below).
bool CanMoveSelectedUp(int count, const std::function<bool(int)>& selected);
bool CanMoveSelectedDown(int count, const std::function<bool(int)>& selected);
// Both answers in one walk, first up then down: a document may hold hundreds
// of thousands of data sets, and the enabled states are updated often.
template <class Selected>
std::pair<bool, bool> CanMoveSelected(int count, const Selected& selected)
{
    bool up = false, down = false;
    bool before = count > 0 && selected(0);
    for (int i = 1; i < count && !(up && down); ++i) {
        const bool at = selected(i);
        up = up || (at && !before);
        down = down || (!at && before);
        before = at;
    }
    return {up, down};
}

// The line width the selected traces share, 8 at most; 0 when none is
// selected or their widths differ.
int CommonSelectedWidth(const CTraces& traces);

// Appends a trace for every selected frequency row (ascending) and, inside
// it, every selected quantity row: quantity = row for a Run window (kind 0),
// "Z" for a Smith chart window (kind 1). The new traces take the vertical
// range of the list's last trace (100 / -100 for an empty list) and are the
// only selected ones afterwards. Rows outside the lists are passed over.
// Returns how many were added.
int AddNewTraces(CTraces& traces, const CFreqs& docFreqs, int kind, const std::vector<int>& freqRows,
                 const std::vector<int>& quantityRows);

// The sorted frequencies, without duplicates, of the series of the selected
// data sets.
void CollectSelectedFreqs(const CDataSets& sets, CFreqs& out);
// The "OSTData" text of the selected data sets restricted to the series at
// the frequencies `rows` of `freqs` names; data sets without such a series
// are left out and no "id" is written. Empty when nothing is left.
std::string SelectedFreqsDataText(const CDataSets& sets, const CFreqs& freqs, const std::vector<int>& rows);
// Deletes those series from the selected data sets, and a selected data set
// left without any series. Returns whether anything was deleted.
bool RemoveSelectedFreqs(CDataSets& sets, const CFreqs& freqs, const std::vector<int>& rows);

// The Screen page of a Run window as text.
struct SScreenFields {
    bool legend = true;
    std::string left;
    std::string right;
    std::string top;
    std::string bot;
    bool vertEnabled = false;  // the vertical edits are in use
    std::string groupCaption;  // "No traces selected", "V(13.56)", "3 traces selected", ...
};
SScreenFields ReadScreenFields(const SRunView& view);
// Stores the fields field by field: the legend, the time range (both or
// neither), then, when the vertical edits are in use, top and bottom into
// the traces the vertical operations change. A bad number, a time range
// whose right is not above its left, and a value outside -1e20..1e20 are
// warned about (empty caption) and end the apply; what was stored before
// stays. True when everything was stored.
bool ApplyScreenFields(SRunView& view, const SScreenFields& fields);

// The Smith page of a Smith chart window as text.
struct SSmithFields {
    std::string x;
    std::string y;
    std::string scale;
    int status = 0;  // readout mode 0..4
    bool legend = false;
};
SSmithFields ReadSmithFields(const SSmithState& state);
// Readout and legend are stored first; then centre and scale together, only
// when all three are numbers and the scale is above 0 (warnings as above).
bool ApplySmithFields(SSmithState& state, const SSmithFields& fields);

// ---------------------------------------------------------------------------
// The window
// ---------------------------------------------------------------------------

class TViewControlForm final : public QWidget {
    Q_OBJECT
public:
    enum EPage : int { kPageData, kPageTraces, kPageTable, kPageScreen, kPageSmith };

    explicit TViewControlForm(QWidget* parent = nullptr);
    ~TViewControlForm() override;

    // ---- what the main window calls --------------------------------------
    // Follows the active window: caption, the pages that fit, their content.
    void UpdateForActiveWindow();
    // The Screen page shows the active Run window's view again.
    void UpdateScreenEdits();
    // The Smith page shows the active Smith chart window's view again.
    void UpdateSmithEdits();
    // The Data page shows the active document's data sets again.
    void UpdateDataPage();
    // Enabled and checked states of the page commands (the main window's
    // update pass; the form also runs it after each of its commands).
    void UpdateActions();
    // The "Control" element of the preferences file, both ways: "Left",
    // "Top", "Width", "Height" (the client area), "Visible". Reading keeps
    // the window with its frame inside g_MonitorBounds and shows it unless
    // "Visible" is false.
    bool Xchg(CXMLNode* node);
    // The main window's view actions on the Screen and Smith tool bars; a
    // null entry is a separator. `vertical` goes on the Screen tool bar before
    // the cursor font buttons, `horizontal` into the time group box,
    // `smith` on the Smith tool bar before its grid and gradient buttons.
    void AddViewActions(const std::vector<QAction*>& vertical, const std::vector<QAction*>& horizontal,
                        const std::vector<QAction*>& smith);

    // ---- pages -----------------------------------------------------------
    CTraces* GetActiveTraces() const;
    void UpdateTracesPage(bool rebuildNew);
    void UpdateScreenPage();
    void UpdateSmithPage();
    void UpdateDataFreqs();
    void UpdateDataHints();
    void UpdateTablePage();
    void UpdateTableFreqs();
    void ApplyScreenEdits();
    void ApplySmithEdits();

    // ---- commands (tool bars; tests call them) --------------------------------
    void AddTraceActionExecute();
    void RemoveTraceActionExecute();
    void DeleteTracesActionExecute();
    void RenameTraceActionExecute();
    void TraceColorActionExecute();
    void TraceUpActionExecute();
    void TracesDownActionExecute();
    void TracesListBoxClick();
    // Fills the line-width menu's check marks as it opens.
    void LineWidthPopupMenuPopup();
    void LineWidthItemClick(int width);

    void ScreenApplyBtnClick();
    void ScreenTracesListBoxClick();
    void CursorFontActionExecute(int tag);
    void SmithApplyBtnClick();
    void SmithGridActionExecute();
    void SmithColorActionExecute();

    void DataListBoxClick();
    void CopyDataActionExecute();
    void PasteDataActionExecute();
    void RemoveDataActionExecute();
    void DeleteDataActionExecute();
    void RenameDataActionExecute();
    void DataUpActionExecute();
    void DataDownActionExecute();

    void TableCheckListBoxClickCheck();
    void TableListBoxClick();
    void TableFreqListBoxClick();
    void TableFontActionExecute(int tag);
    void TableToClipboardActionExecute();

    // The page shown (EPage), and whether a page's tab is shown.
    int ActivePage() const;
    void SetActivePage(int page);
    bool PageVisible(int page) const;

    // The modal dialogs, replaceable by tests: the rename dialog (what,
    // name, label, new label) and the colour dialog.
    std::function<bool(const std::string&, const std::string&, const std::string&, std::string*)> renameDialog;
    std::function<bool(TColor&)> pickColor;

    // The frequencies behind DataFreqListBox.
    std::unique_ptr<CFreqs> dataFreqs;
    // True while the Screen or Smith page fills its controls.
    bool updating = false;

    // ---- controls -----------------------------------------------------------
    QTabWidget* PageControl = nullptr;
    QWidget* DataTabSheet = nullptr;
    QWidget* TracesTabSheet = nullptr;
    QWidget* TableTabSheet = nullptr;
    QWidget* ScreenTabSheet = nullptr;
    QWidget* SmithTabSheet = nullptr;

    QAction* AddTraceAction = nullptr;
    QAction* RemoveTraceAction = nullptr;
    QAction* DeleteTracesAction = nullptr;
    QAction* TraceColorAction = nullptr;
    QAction* RenameTraceAction = nullptr;
    QToolButton* LineWidthToolBtn = nullptr;
    QMenu* LineWidthPopupMenu = nullptr;
    QAction* TraceUpAction = nullptr;
    QAction* TracesDownAction = nullptr;
    QListWidget* NewFreqListBox = nullptr;
    QListWidget* NewTypeListBox = nullptr;
    QListWidget* TracesListBox = nullptr;

    QToolBar* ScreenToolBar = nullptr;
    QAction* CursorFontUpAction = nullptr;
    QAction* CursorFontDownAction = nullptr;
    QGroupBox* ScreenTracesGroupBox = nullptr;
    QLineEdit* TopEdit = nullptr;
    QLineEdit* BotEdit = nullptr;
    QGroupBox* HorTGroupBox = nullptr;
    QToolBar* HorToolBar = nullptr;
    QLineEdit* LeftTEdit = nullptr;
    QLineEdit* RightTEdit = nullptr;
    QCheckBox* ScreenLegendCheckBox = nullptr;
    QPushButton* ScreenApplyBtn = nullptr;
    QListWidget* ScreenTracesListBox = nullptr;

    QToolBar* SmithToolBar = nullptr;
    QAction* SmithGridAction = nullptr;
    QAction* SmithColorAction = nullptr;
    QGroupBox* SmithGroupBox = nullptr;
    QLineEdit* SmithXEdit = nullptr;
    QLineEdit* SmithYEdit = nullptr;
    QLineEdit* SmithScaleEdit = nullptr;
    QComboBox* SmithStatusComboBox = nullptr;
    QCheckBox* SmithLegendCheckBox = nullptr;
    QPushButton* SmithApplyBtn = nullptr;

    QAction* RemoveDataAction = nullptr;
    QAction* DeleteDataAction = nullptr;
    QAction* CopyDataAction = nullptr;
    QAction* PasteDataAction = nullptr;
    QAction* RenameDataAction = nullptr;
    QAction* DataUpAction = nullptr;
    QAction* DataDownAction = nullptr;
    TDataSetList* DataListBox = nullptr;
    QListWidget* DataFreqListBox = nullptr;

    QAction* TableToClipboardAction = nullptr;
    QAction* TableFontUpAction = nullptr;
    QAction* TableFontDownAction = nullptr;
    QListWidget* TableCheckListBox = nullptr;
    TDataSetList* TableListBox = nullptr;
    QListWidget* TableFreqListBox = nullptr;

    TEditFieldGroup* ScreenEdits = nullptr;
    TEditFieldGroup* SmithEdits = nullptr;

protected:
    // The enabled states are recomputed when the window shows; the update
    // timer passes over a hidden window.
    void showEvent(QShowEvent* event) override;

private:
    void BuildDataPage();
    void BuildTracesPage();
    void BuildTablePage();
    void BuildScreenPage();
    void BuildSmithPage();
    void PageControlChange(int index);
    void ShowPage(int page, bool visible);
    // Runs a command's body: exceptions are shown, never passed on; the
    // enabled states are recomputed afterwards.
    void Command(const std::function<void()>& body);

    TRunWinForm* ActiveRunForm() const;
    TSmithWinForm* ActiveSmithForm() const;
    TTableWinForm* ActiveTableForm() const;
    // The active Run or Smith chart window repainted (Run: cursor table too
    // when `cursorTable`).
    void RepaintActivePlot(bool cursorTable);
    void FillTraceList(QListWidget* list, const CTraces* traces);
    // Applies a list's selection to the traces when the counts agree.
    bool TakeTraceSelection(QListWidget* list, CTraces* traces);
    // The active document still holds the trace list (after a modal call).
    bool StillActive(const CTraces* traces, const CTrace* trace) const;

    QTimer* updateTimer_ = nullptr;
};
