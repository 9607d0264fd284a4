// The navigation bar: a 25 px strip under the tool bar with one tab per
// open document (its title, an icon per open window, at most 20, and a close
// box) and scroll arrows at both ends when the tabs do not fit.
//
// CNavigationBar is the plain part: it lays out and draws the bar on a
// canvas and tells what a click hits. TNavigationBar is the widget that
// keeps the drawn frame and hands clicks to the main window.
#pragma once

#include <QImage>
#include <QWidget>

#include <functional>
#include <vector>

#include "platform/qt/Canvas.h"

class CDoc;

inline constexpr int kNavMaxIcons = 20;

// Where one document's tab, window icons and close box were drawn.
struct SNavDocLayout {
    TRect Tab;
    TRect Win[kNavMaxIcons];
    int winCount = 0;  // icons drawn
    TRect Close;
};

// What a click on the bar hits.
enum class ENavHit { None, LeftArrow, RightArrow, Close, Icon, Tab };
struct SNavHit {
    ENavHit what = ENavHit::None;
    int doc = -1;  // index into the document list
    int win = -1;  // index into the document's window list (Icon)
    friend bool operator==(const SNavHit&, const SNavHit&) = default;
};

class CNavigationBar {
public:
    // Rebuilds the layout for the documents (in list order) and draws the
    // bar on the canvas, whose client rectangle is the bar. The active
    // document (g_ActiveDoc) has the open tab and a blue title; the active
    // window of the active document (g_ActiveWin) has the highlighted icon.
    void Paint(TCanvas& canvas, const std::vector<CDoc*>& docs);

    // One arrow zone: the left one (x 0 to w) or the right one (the client
    // right edge - w to the right edge), full height h.
    static void PaintScrollArrow(TCanvas& canvas, const TRect& client, bool rightSide, bool enabled, int w,
                                 int h);

    // Forgets the layout and both arrows.
    void FreeLayout();

    // What a click at (x, y) hits, by the last paint (clientWidth: the bar's
    // width). A click in an arrow zone hits only that arrow, and only when
    // it is shown (the left one also needs a tab to scroll back to).
    SNavHit HitTest(int x, int y, int clientWidth) const;

    // A click: the arrows scroll the tabs by one (true: repaint); anything
    // else is the caller's, by the hit it is given.
    bool Click(int x, int y, int clientWidth, SNavHit* hit);

    int arrowZoneWidth = 20;
    int firstVisibleTab = 0;  // index into the document list
    bool leftArrowShown = false;
    bool rightArrowShown = false;
    std::vector<SNavDocLayout> layout;  // one per document of the last paint
};

// Background of the bar and fill of the arrows.
inline constexpr TColor kNavBackground = TColor{0xFFEEDD};

class TNavigationBar final : public QWidget {
    Q_OBJECT
public:
    explicit TNavigationBar(QWidget* parent = nullptr);

    // The documents the bar shows, in list order.
    std::function<std::vector<CDoc*>()> documents;
    // A click that hit a tab, an icon or a close box.
    std::function<void(const SNavHit&)> onHit;

    // Lays out and draws the bar into its frame, then schedules a repaint.
    void Render();

    CNavigationBar& Model() { return model_; }
    const QImage& Frame() const { return frame_; }

    // The click handler's work (tests call it directly).
    void ClickAt(int x, int y);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    CNavigationBar model_;
    QImage frame_;
};
