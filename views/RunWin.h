// The Run window: the traces of one document over time, one curve per trace
// for every data set the data mode shows, with a time axis, a value scale
// per trace, a legend, an optional cursor and the cursor table below.
//
// The first half of this header is the window's view logic on its plain
// state (SRunView, RunWinDraw.h): zooming, fitting, panning, the wheel, the
// double click, the zoom band and the run tick's axis move. It works without
// a widget. TRunWinForm is the thin Qt shell around it: a paint box
// (TPlotFrame) keeping the last frame, a splitter and the cursor table.
#pragma once

#include <QWidget>

#include <memory>
#include <string>

#include "document/DocWindow.h"
#include "platform/qt/Canvas.h"
#include "views/Cursors.h"
#include "views/RunWinDraw.h"

class CWin;
class TCursorGrid;
class TPlotFrame;
struct TPlotKeyEvent;
struct TPlotMouseEvent;
struct TPlotWheelEvent;

// ---------------------------------------------------------------------------
// View logic
// ---------------------------------------------------------------------------

// New time bounds, or a trace's new top and bottom, replace the old pair
// only when both lie strictly between -1e20 and 1e20.
bool InViewBounds(double a, double b);
// Replaces (*a, *b) by (na, nb) under that rule; true when replaced.
bool SetViewBounds(double* a, double* b, double na, double nb);

// Halves the time span about its centre (in), or doubles it within
// -1e20..1e20 (out).
void RunHorZoom(SRunView& view, bool in);
// The time range of the drawn data sets' first and last records on the
// traces' frequencies, with 1 % on each side (a single time t gives
// t - 1 .. t + 1 before the margin). False, with nothing changed, when no
// record is found.
bool RunHorFit(SRunView& view);
// The vertical-rule traces' ranges x0.5 (in) or x1.5 (out) about their
// centres, under the bounds rule.
void RunVertZoom(SRunView& view, bool in);
// Fits the vertical-rule traces to the values drawn by the last paint
// inside the plot width. False, with nothing changed, when nothing was
// drawn.
bool RunVertFit(SRunView& view);
// Top 100 and bottom -100 for the vertical-rule traces.
void RunVertHome(SRunView& view);

// One step of a pan drag from view.dragLast to (x, y) in a paint box of the
// given width: the plot follows the mouse in time and, for the
// vertical-rule traces, in value. view.dragLast is not changed.
void RunPanStep(SRunView& view, int x, int y, int width);
// Applies view.bandRect by view.bandMode: bit 0 the time range from the
// band's left and right edges, bit 1 the vertical-rule traces' ranges from
// its top and bottom (when it is at least 1 px high).
void RunApplyBand(SRunView& view, int width);
// The zoom band's mode for a drag from view.dragStart to (x, y): bit 0 when
// it is 8 px wide or more, bit 1 when 8 px high or more.
int RunBandMode(const SRunView& view, int x, int y);
// One wheel step at (x, y): up is true for a positive delta. Ctrl+Shift pans
// the vertical-rule traces 5 %, Ctrl zooms them about the value under the
// mouse (x1.4 up, x0.6 down), Shift pans the time 5 %, neither zooms the time
// about the time under the mouse.
void RunWheelStep(SRunView& view, bool up, bool ctrl, bool shift, int x, int y, int width);
// The double click at (x, y): the clicked time moves to the centre of the
// axis, and the clicked value of every trace to the vertical centre.
void RunRecentre(SRunView& view, int x, int y, int width);
// The run tick: when the right edge lies before tNow, move the axis by the
// run mode (Zoom, Scroll, Scope; Continuous stays).
void RunFollow(SRunView& view, double tNow);

// ---------------------------------------------------------------------------
// The form
// ---------------------------------------------------------------------------

class TRunWinForm : public QWidget, public IDocWindow {
    Q_OBJECT
public:
    // The window of a record: stores itself in win->form, makes its trace
    // list for the record and takes the view defaults (0 to 100 s, lines,
    // all data sets, vertical operations on all traces, Zoom run mode, no
    // cursor, the legend at the top right).
    explicit TRunWinForm(CWin* win, QWidget* parent = nullptr);
    ~TRunWinForm() override;

    // ---- IDocWindow --------------------------------------------------------
    int Kind() const override { return kWinRun; }
    void SetCaption(const std::string& caption) override;
    void SetWindowNumber(int) override {}
    void Repaint(bool recalc) override;
    void Refresh() override { Repaint(false); }
    bool IsDragging() const override { return m_view.drag != kRunDragNone; }
    void Detach() override;
    void Close() override;
    bool Xchg(CXMLNode* node) override;
    CTraces* Traces() override { return m_traces.get(); }
    void AfterRead() override;
    void FollowRun(double tNow) override;

    // ---- state ----------------------------------------------------------
    // The plain state; the main window and the control window read and set
    // its view fields through the setters below or directly, then repaint.
    SRunView& View() { return m_view; }
    const SRunView& View() const { return m_view; }
    CWin* Win() const { return m_win; }
    CDoc* Doc() const { return m_view.doc; }

    // ---- paint ------------------------------------------------------------
    // Draws the whole plot into the paint box's frame (nothing without a
    // document); a failure while drawing is ignored. A window that holds no
    // picture (not shown yet, covered, or its picture given back,
    // TPlotFrame) draws it when it is next seen.
    void Repaint();
    // Whole pictures drawn so far (tests).
    int WholePaints() const { return m_wholePaints; }
    // The picture for image export: the plot, with the cursor table under
    // it while the cursor is shown, inside a black 1-px frame.
    QImage RenderToImage();

    // ---- view operations (main window and control window) -----------------
    void HorZoom(bool in);
    void HorFitScreen();
    void VertZoom(bool in);
    void VertFitScreen();
    void FitScreen();
    void VertHome();
    // Mode setters of the commands; each does what its command does
    // afterwards (repaint, cursor table, control window).
    void SetLine(bool on);
    void SetPoints(bool on);
    void SetDataMode(int mode);
    void SetVertMode(int mode);
    void SetRunMode(int mode);
    void SetCursorVisible(bool on);
    void SetLegendVisible(bool on);
    void SetTableFontSize(int points);
    // 0 selection, 1 hand; a negative mode toggles. Always true.
    bool SetMouseMode(int mode);

    // ---- cursor table --------------------------------------------------
    // Shows the splitter and the table exactly while the cursor is shown.
    void UpdateTableLayout();
    // Font, row count and heights, no selected cell, then the cells.
    void RefreshCursorTable();
    // Recomputes the cells and redraws the table.
    void FillCursorTable();
    TCursorGrid* CursorGrid() const { return m_grid; }
    QWidget* TablePanel() const { return m_tablePanel; }
    // The handle between the plot and the table; dragging it sets the
    // table's height.
    QWidget* TableSplitter() const { return m_splitter; }
    // The table height as set by the user or a document file.
    int TableHeight() const { return m_tableHeight; }

    // ---- window life (the main window's wiring) ---------------------------
    // Activation: publishes the active-window values, repaints, refreshes the
    // cursor table and tells the main and control windows.
    void FormActivate();
    // Whether the window may close now (the document decides for the last
    // window of a running or modified document).
    bool CloseQuery();

    // ---- input (the paint box calls these; tests may too) -----------------
    TPlotFrame* PaintBox() const { return m_paintBox; }
    void PaintBoxMouseDown(const TPlotMouseEvent& e);
    void PaintBoxMouseMove(const TPlotMouseEvent& e);
    void PaintBoxMouseUp(const TPlotMouseEvent& e);
    void PaintBoxDblClick(const TPlotMouseEvent& e);
    bool FormMouseWheel(const TPlotWheelEvent& e);
    bool FormKeyEvent(const TPlotKeyEvent& e);
    // The pointer shape for (x, y) in paint-box coordinates.
    void UpdateMouseCursor(int x, int y);
    EPlotPointer MousePointer() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Keys that reach the form itself (the focus elsewhere in the window)
    // update the Shift state as well.
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

    void hideEvent(QHideEvent* event) override;

private:
    // Ends a drag that cannot end with its button's release (the window
    // hides, the paint box loses the mouse): its marks are erased, the drag
    // state and the document's busy flag cleared.
    void AbandonDrag();
    // The run tick's paint onto the kept frame; false when a whole paint is
    // needed.
    bool UpdateFrame();
    void RenderFrame();
    void DrawXorCursor();
    void DrawXorBand();
    void DrawXorLegend();
    void ShowFrame();
    void AfterViewChange(); // repaint and the control window's Screen page
    void SetBusy(bool on);
    // Places the paint box, the handle and the table (the table keeps its
    // height, the paint box at least 50 px).
    void Layout();
    void SplitterDragged(int dy, bool done);
    int PaintWidth() const;
    int PaintHeight() const;

    CWin* m_win = nullptr;
    std::unique_ptr<CTraces> m_traces;
    SRunView m_view;
    TPlotFrame* m_paintBox = nullptr;
    QWidget* m_splitter = nullptr;  // the 6-px handle above the table
    QWidget* m_tablePanel = nullptr;
    TCursorGrid* m_grid = nullptr;
    int m_tableHeight = 200;
    int m_dragTableHeight = 0;  // table height when a handle drag began
    TColor m_formColor = clNone;
    TPoint m_mouse{-1, -1};  // last pointer position over the paint box
    int m_wholePaints = 0;
    bool m_busySet = false;  // this window set its document's busy flag
    SRunPaths m_paths;       // the traces' drawing of the frame
};
