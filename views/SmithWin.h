// The Smith chart window: a document window (kind 1) that shows the
// impedance loci of its traces in the plane of the reflection coefficient,
// with zooming, panning, a movable legend and a status-bar readout of the
// point under the pointer.
//
// TSmithWinForm is a thin Qt shell: the view lives in SSmithState and the
// drawing and view arithmetic in SmithDraw.h. The form keeps its picture in
// a TPlotFrame (the paint box), draws its rubber bands on that frame in XOR
// and erases them by drawing them again.
//
// Life: the window factory makes the form for a window record; the form
// stores itself in win->form and then makes its trace list. While linked
// (win set) it paints the document, asks it before closing and reports its
// closing to the main window (ViewNotify().WindowClosed). After Detach it
// never touches the record or the document again. It frees itself when
// closed (its MDI sub-window with it).
#pragma once

#include <QWidget>

#include <memory>
#include <string>

#include "document/DocWindow.h"
#include "platform/qt/Canvas.h"
#include "views/PlotFrame.h"
#include "views/SmithDraw.h"

class CDoc;
class CTraces;
class CWin;
class CXMLNode;
class QCloseEvent;
class QImage;
class QKeyEvent;
class QLabel;
class QStatusBar;

class TSmithWinForm : public QWidget, public IDocWindow {
    Q_OBJECT
public:
    // Made for a window record: caption "Smith chart", 527 x 345; stores
    // itself in win->form, takes the record's document, then makes its
    // (empty) trace list; the readout starts as g_StatusSmith says. It does
    // not paint.
    explicit TSmithWinForm(CWin* win, QWidget* parent = nullptr);
    ~TSmithWinForm() override;

    // ---- IDocWindow -------------------------------------------------------
    int Kind() const override { return kWinSmith; }
    void SetCaption(const std::string& caption) override;
    void SetWindowNumber(int) override {}
    // Both paint the chart (FormPaint).
    void Repaint(bool recalc) override;
    void Refresh() override;
    bool IsDragging() const override { return state.drag != kSmithDragNone; }
    void Detach() override;
    void Close() override;
    // The "Smith" element: "status", then the children "Traces" (read only
    // when present), "Window" (state, and the placement unless maximised,
    // kept on the desktop), "Screen" (points, line, data_mode, gradient, x,
    // y, scale, grid) and "Legend" (visible, x, y). A missing child or
    // attribute keeps the current value; values are taken as stored (the
    // drawing uses them within their sound range). False only for null. A
    // non-integer "status", "data_mode" or placement raises EConvertError,
    // as the document reader expects.
    bool Xchg(CXMLNode* node) override;
    CTraces* Traces() override { return traces.get(); }

    // ---- life cycle ---------------------------------------------------------
    // The window became the active one (the main window calls this when its
    // MDI sub-window is activated): publishes the active-window values with
    // kind 1, repaints, and lets the navigation bar and the control window
    // follow. Nothing once detached.
    void FormActivate();
    // Renders the chart into the paint box's frame and shows it. Nothing
    // once detached (the last picture stays). The frame is drawn anew only
    // where the picture changed: a paint of an unchanged view copies the
    // kept frame, and records added since the last paint are drawn onto it.
    // A window that holds no picture (not shown yet, covered, or its picture
    // given back, TPlotFrame) draws it whole when it is next seen.
    void FormPaint();
    // Whole paints of the frame so far (tests).
    int WholePaints() const { return wholePaints_; }
    // The chart in an image of the paint box's size, with a one-pixel black
    // frame (image commands). A drag in progress goes on undisturbed.
    void RenderToBitmap(QImage& image);
    // The pixel of G in the chart square of the last paint.
    TPoint GammaToPixel(double re, double im) const;

    // ---- operations of the main window's commands -----------------------------
    void Zoom(bool in);
    void ResetView();
    // Fits the extents of the last paint; nothing when they are empty.
    void FitScreen();
    // 0 selection, 1 hand; a negative mode toggles. Returns true.
    bool SetMouseMode(int mode);
    // Pointer shape for the pointer at (x, y) of the paint box.
    void UpdateMouseCursor(int x, int y);
    // 1 "HAND", 2 "GRAB", 3 "ARROW".
    void SetPaintBoxCursor(int cursor);
    // Status panels 0 and 1 for the pointer at (x, y) of the paint box;
    // empty when show is false.
    void UpdateReadout(int x, int y, bool show);

    // ---- input (the paint box hands its events here) --------------------------
    void PaintBoxMouseDown(const TPlotMouseEvent& e);
    void PaintBoxMouseMove(const TPlotMouseEvent& e);
    void PaintBoxMouseUp(const TPlotMouseEvent& e);
    void PaintBoxDblClick(const TPlotMouseEvent& e);
    // False (not handled) outside the paint box or without a whole step.
    bool FormMouseWheel(const TPlotWheelEvent& e);
    // Key down and key up alike: keeps shiftDown and the pointer shape.
    // True when the key was Shift.
    bool FormKeyEvent(const TPlotKeyEvent& e);

    // ---- what tests and the main window read -----------------------------------
    std::string Caption() const;
    // Text of status panel 0, 1 or 2.
    std::string StatusText(int panel) const;
    // The paint box's client rectangle.
    TRect ClientRect() const;

    TPlotFrame* PaintBox = nullptr;
    QStatusBar* SmithStatusBar = nullptr;

    CDoc* doc = nullptr;  // the document shown; null once detached or closed
    CWin* win = nullptr;  // the window record; null once detached or closed
    std::unique_ptr<CTraces> traces;
    SSmithState state;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Ends a drag that cannot end with its button's release (the window
    // hides, the paint box loses the mouse): its mark is erased, the drag
    // state and the running document's busy flag cleared.
    void AbandonDrag();
    // The paint onto the kept frame of an unchanged view (nothing, or the
    // records added since); false when a whole paint is needed.
    bool UpdateFrame();
    // A whole paint of the frame (from which later paints of the same view
    // draw only what changed).
    void RenderFrame();
    // Brings the window to the front and makes it the active one.
    void ShowAndActivate();
    TPoint PointerPosition() const;
    // Ends a drag: the running document may take readings again.
    void ReleaseBusy();

    QLabel* panels_[3] = {};
    bool closeWithoutAsking_ = false;
    SSmithPaintCache paintCache_; // what the frame was drawn from, kept between paints
    int wholePaints_ = 0;
};
