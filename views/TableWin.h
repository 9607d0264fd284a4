// The table window: the records of one time series of a document as text,
// one row per record of one data set at one measured frequency, a "time"
// column and one column per chosen quantity. It is the document window of
// kind 2; the control window's Table page chooses its columns, data set,
// frequency and font size and copies its text. It remembers its data set by
// the data set's id, never by position, so reordering the document's data
// sets leaves it on the same one and deleting that one leaves it empty.
//
// The grid is a snapshot taken by Refresh. CTableGrid holds it without a
// widget: which series, which quantity columns, how many records; a cell's
// text is made when it is asked for, so a series of a million records costs
// nothing until its rows are shown. TTableWinForm is the Qt shell around it.
#pragma once

#include <QWidget>

#include <complex>
#include <string>
#include <vector>

#include "document/DocWindow.h"
#include "platform/qt/Canvas.h"
#include "views/WindowPlacement.h"

class CData;
class CDoc;
class CWin;
class CXMLNode;
class QLabel;
class QTableView;
class QCloseEvent;
class QResizeEvent;
class TTableWinModel;

// ---------------------------------------------------------------------------
// Small rules shared with the monitor and the control window
// ---------------------------------------------------------------------------

// One font step of the table, monitor and cursor fonts. tag 1: +1 below 17,
// else +2 below 40 (so 39 gives 41); tag -1: -2 above 16, else -1 above 5.
// Any other tag, or a size at its end, gives the size unchanged.
int FontSizeStep(int size, int tag);
// Whether that step is offered: tag 1 below 40, tag -1 above 5.
bool FontSizeStepEnabled(int size, int tag);
// The rule that keeps the monitor and the control window on their screen,
// KeepWindowInArea, comes with this header from views/WindowPlacement.h.

// ---------------------------------------------------------------------------
// The grid as plain state
// ---------------------------------------------------------------------------

class CTableGrid {
public:
    // Shows `records` rows of the series at freqIndex of the data set with
    // id dataSetId of doc, with a column per quantity in `quantities` (in
    // that order), values with `digits` significant digits against Z0.
    void Show(const CDoc* doc, int dataSetId, int freqIndex, std::vector<int> quantities, int records,
              int digits, std::complex<double> z0);
    // No data: a 2 x 2 grid of empty cells.
    void Hide();
    // Forgets the document: every cell becomes empty (the shape stays).
    void Forget() { doc_ = nullptr; }

    bool Visible() const { return visible_; }
    int RowCount() const { return visible_ ? records_ + 1 : 2; }
    int ColCount() const { return visible_ ? 1 + static_cast<int>(quantities_.size()) : 2; }
    const std::vector<int>& Quantities() const { return quantities_; }

    // The text of a cell as shown; row 0 is the header row ("time", then
    // the quantity names). Empty outside the grid, for a NaN value and for a
    // record the series no longer has.
    std::string Cell(int col, int row) const;
    // The whole grid: cells joined by TAB, rows by CR LF, no line end after
    // the last row.
    std::string Text() const;

    // How many value and time texts were made so far (the cost of showing
    // a part of a large series).
    mutable long long cellsMade = 0;

private:
    // The series as the document holds it now; null when it is gone.
    const CData* Series() const;
    std::string RecordCell(const CData* series, int col, int record) const;

    bool visible_ = false;
    const CDoc* doc_ = nullptr;
    int dataSetId_ = -1;
    int freqIndex_ = 0;
    std::vector<int> quantities_;
    int records_ = 0;
    int digits_ = 6;
    std::complex<double> z0_{50, 0};
};

// ---------------------------------------------------------------------------
// The window
// ---------------------------------------------------------------------------

class TTableWinForm : public QWidget, public IDocWindow {
    Q_OBJECT
public:
    // Made for a window record by the window factory: stores itself in
    // win->form, takes the record's document, starts with the values below
    // and refreshes.
    explicit TTableWinForm(CWin* win, QWidget* parent = nullptr);
    ~TTableWinForm() override;

    // ---- IDocWindow -------------------------------------------------------
    int Kind() const override { return kWinTable; }
    // Table windows caption themselves from their number.
    void SetCaption(const std::string&) override {}
    void SetWindowNumber(int number) override;
    void Repaint(bool recalc) override;
    void Refresh() override;
    bool IsDragging() const override { return false; }
    void Detach() override;
    void Close() override;
    // The "Table" element under node (made when storing, looked up when
    // reading): "id", "freq", "t0".."t11", "font", "col1".."colN", and the
    // child "Window" with the placement. Reading does not rebuild the grid.
    // False only for a null node. A non-integer "id", "freq", "font" or
    // width raises EConvertError, as the document reader expects.
    bool Xchg(CXMLNode* node) override;
    void SetTableDefaults(const bool columns[kQuantityFlagCount], int dataSetId, int freqIndex) override;

    // ---- operations -------------------------------------------------------
    // Caption: title + " - Table" + number, and, when the data set and its
    // series exist, " - " + the data set's caption + " - " + the frequency.
    void UpdateCaption();
    // The grid as text (see CTableGrid::Text).
    std::string GetTableText() const;
    // The window became the active one: publishes the active-window values
    // (kind 2) and lets the main and control windows follow. The grid is not
    // rebuilt. Nothing once detached.
    void FormActivate();
    // Whether the window may close now (the main window asks every window
    // before it closes any): the document's answer while attached, else
    // true. May show the document's question or warning.
    bool CloseQuery();
    // The control window's font buttons: the step of FontSizeStep, a
    // refresh, and the document marked modified. False (nothing done) when
    // the step is not offered.
    bool StepFont(int tag);

    // ---- what tests and the control window read ----------------------------
    std::string Caption() const;
    std::string LabelText() const;
    bool GridVisible() const { return grid_.Visible(); }
    const CTableGrid& Grid() const { return grid_; }
    QTableView* View() const { return view_; }
    // Width of grid column col (0-based) as it is kept (a stored or dragged
    // width, else the default).
    int ColumnWidth(int col) const;

    // ---- state ------------------------------------------------------------
    CDoc* doc = nullptr;     // the document shown; null once detached
    CWin* win = nullptr;     // the window record; null once closing or detached
    int windowNumber = 1;    // 1-based among the document's table windows
    int dataSetId = -1;      // id of the shown data set; -1 none
    int freqIndex = 0;       // series index within that data set
    bool columnFlags[kQuantityFlagCount] = {true};  // only "V"
    int fontSize = 10;       // points

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void ResetModel();
    void ApplyColumnWidths();
    void ApplyFont();
    void ColumnResized(int col, int newWidth);

    CTableGrid grid_;
    TTableWinModel* model_ = nullptr;
    QTableView* view_ = nullptr;
    QLabel* label_ = nullptr;
    // Column widths by column; stored widths of columns the grid does not
    // have yet are kept for when it has them.
    std::vector<int> colWidths_{92, 95};
    bool applyingWidths_ = false;
    bool closeWithoutAsking_ = false;
};
