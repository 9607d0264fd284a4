// The monitor: a small always-on-top window with one table, a row per
// configured measured frequency and a column per quantity chosen in the
// Monitor settings, showing the latest reading of every frequency while a
// run is active. It exists once for the whole program; the main window
// shows and hides it, and refreshes it on every run tick while it is
// visible. Its placement, column widths and visibility are kept in the
// preferences file as the "Monitor" element.
//
// What the table shows is worked out without a widget: SMonitorInputs
// gathers the program-wide values it reads, FillMonitorGrid rebuilds a
// CMonitorGrid from them. TMonitorForm is the Qt shell around the grid.
#pragma once

#include <QWidget>

#include <array>
#include <string>
#include <vector>

#include "platform/qt/Canvas.h"

class CData;
class CDoc;
class CFreqs;
class CXMLNode;
class QAction;
class QShowEvent;
class QTableView;
class QToolBar;
class TMonitorModel;

// Where the monitor and the control window are kept: the available area of
// the screen that holds the main window, set by the main window at start.
// Empty until then; an empty rectangle stands for the primary screen's.
extern TRect g_MonitorBounds;

// ---------------------------------------------------------------------------
// The table without a widget
// ---------------------------------------------------------------------------

// The program-wide values a refresh reads.
struct SMonitorInputs {
    const CFreqs* freqs = nullptr;          // configured frequencies: the rows
    std::array<bool, 12> columns{};         // quantity flags: the columns
    int digits = 4;                         // significant digits of the values
    const CDoc* runningDoc = nullptr;       // null: no run is active
    int triggerState = -1;                  // 0 waiting, else recording
    const CData* fetched = nullptr;         // records fetched while waiting
};
// g_Freqs, g_MonitorPar, g_MonitorDigits, g_RunningDoc, g_TriggerState and
// g_FetchedRecords as they are now.
SMonitorInputs CurrentMonitorInputs();

// Where the values come from. Recording: a run is active, the trigger state
// is not 0, and the recording data set holds a series for every row.
// Waiting: a run is active, the trigger state is 0, and the fetched records
// hold one per row at least. None otherwise.
enum class EMonitorSource { None, Waiting, Recording };
EMonitorSource MonitorSourceOf(const SMonitorInputs& in);

// "Monitor", or while a run is active the running document's title, " - "
// and the name of its recording data set.
std::string MonitorCaption(const CDoc* runningDoc);

// The monitor's cells and column widths. Like a string grid, a change of
// size keeps the texts and widths of the cells and columns that remain.
class CMonitorGrid {
public:
    static constexpr int kDefaultColWidth = 64;
    // Most columns the table can have: "F" and twelve quantities.
    static constexpr int kMaxCols = 13;

    int ColCount() const { return cols_; }
    int RowCount() const { return rows_; }
    // Sizes below 1 count as 1.
    void SetSize(int cols, int rows);
    // Empty outside the grid.
    std::string Cell(int col, int row) const;
    // Nothing outside the grid.
    void SetCell(int col, int row, const std::string& text);
    int ColWidth(int col) const;
    void SetColWidth(int col, int width);

private:
    int cols_ = 2;
    int rows_ = 2;
    std::vector<std::string> cells_ = std::vector<std::string>(4);  // row by row
    std::vector<int> widths_ = std::vector<int>(2, kDefaultColWidth);
};

// Rebuilds the grid as a refresh does: "F" and the frequency texts in
// column 0, the quantity names in row 0, the latest values below them (an
// empty cell for an undefined value). While recording, filling stops at the
// first frequency whose series has no record yet; the rows from there on
// keep their texts.
void FillMonitorGrid(CMonitorGrid& grid, const SMonitorInputs& in);

// The client size that fits the grid: width 4 + the sum of (column width
// + 1), at least 180; height the tool bar's + 4 + the sum of (row height
// + 1).
struct SMonitorSize {
    int width = 0;
    int height = 0;
};
SMonitorSize MonitorClientSize(const CMonitorGrid& grid, int rowHeight, int toolBarHeight);

// ---------------------------------------------------------------------------
// The window
// ---------------------------------------------------------------------------

class TMonitorForm : public QWidget {
    Q_OBJECT
public:
    explicit TMonitorForm(QWidget* parent = nullptr);
    ~TMonitorForm() override;

    // Caption and the whole table again; with autosize the window is then
    // fitted to the table.
    void Refresh(bool autosize);
    void UpdateCaption();
    // Fits the window to its table. A window the program placed (from the
    // preferences file, or its design) is kept wholly on the screen at its
    // new size; one the user moved keeps the edges it kept inside
    // (ResizeWithinArea).
    void AutoSize();
    // The "Monitor" element both ways: "Left", "Top", "Width", "Height" (the
    // client area), "cols", "col1".."colN" and "Visible". Reading places the
    // window, at the size its table gives it (the size it takes when it is
    // shown), with its frame inside g_MonitorBounds and shows it (refreshed
    // and fitted) or hides it; a missing "Visible" shows it. False only for a null element. A
    // non-integer value raises EConvertError, as the preferences reader
    // expects.
    bool Xchg(CXMLNode* node);

    // The main window's Run and Stop actions, placed first on the tool bar.
    void SetRunActions(QAction* run, QAction* stop);
    // One font step of the monitor font (tag 1 up, -1 down, as
    // FontSizeStep), a refresh with autosize, and the new size copied into
    // the font record the preferences file keeps. False when not offered.
    bool StepFont(int tag);
    // Enables the font actions as the font size allows.
    void UpdateActions();

    const CMonitorGrid& Grid() const { return grid_; }
    std::string Caption() const;
    QAction* FontUpAction() const { return fontUp_; }
    QAction* FontDownAction() const { return fontDown_; }
    QAction* SettingsAction() const { return settings_; }
    QToolBar* ToolBar() const { return toolBar_; }
    // The grid's row height: 2 x the monitor font's size in points.
    int RowHeight() const;

signals:
    // The settings button: the main window opens the settings dialog on its
    // Monitor page (modally).
    void SettingsRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void ResetModel();
    // Widens each column that is narrower than its texts (or than the
    // widest value the monitor digits can give); never narrows one.
    void FitColumnsToTexts();
    void ColumnResized(int col, int newWidth);

    CMonitorGrid grid_;
    TMonitorModel* model_ = nullptr;
    QTableView* view_ = nullptr;
    QToolBar* toolBar_ = nullptr;
    QAction* firstSeparator_ = nullptr;
    QAction* settings_ = nullptr;
    QAction* fontUp_ = nullptr;
    QAction* fontDown_ = nullptr;
    bool applyingWidths_ = false;
    // Placed by the program, not moved by the user since: sizing keeps the
    // window wholly on the screen. placedAt_: where the program put it.
    bool keepOnScreen_ = true;
    QPoint placedAt_;
};
