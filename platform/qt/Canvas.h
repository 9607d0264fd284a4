// A GDI-like drawing canvas over a QImage (Format_RGB32), drawn without
// antialiasing. The plot windows, the Smith chart, the colour lists and the
// navigation bar draw on it.
//
// Pixel rules:
// - Coordinates are integer pixels; pixel (x, y) is the square whose top-left
//   corner is (x, y).
// - MoveTo/LineTo and Polyline cover a segment's start pixel but not its end
//   pixel, so a closed path covers each corner exactly once and a zero-length
//   segment paints nothing. One-pixel lines follow Bresenham; wider pens paint
//   every pixel within width/2 of the segment (round ends, like GDI's
//   geometric pens). Wide pens are always solid.
// - Rectangle, FillRect, Ellipse and Arc take a bounding box whose right and
//   bottom edges are excluded.
// - Pen mode Xor exclusive-ors the pen's RGB into each pixel (and, for the
//   interior of Rectangle and Ellipse, the brush's RGB), covering each pixel
//   at most once per call, so drawing the same figure twice restores the
//   picture.
// - Text is placed by the top-left corner of its cell.
// - Any coordinate, however far outside the image, is safe: figures are
//   clipped to the clip rectangle and the image before they are stepped, so
//   their cost follows what is visible.
//
// Qt's image code leaves the upper AVX state in use, which slows every SSE
// instruction after it (AvxState.h): the canvas clears it after each Qt call
// that fills or paints its image (a new size, text, images, a format
// change) and when it starts drawing on a caller's image.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "foundation/Color.h"

// Converts a floating pixel coordinate to int by truncation toward zero.
// NaN gives 0; values beyond the int range give INT_MIN or INT_MAX.
int SaturatingToInt(double v);

// Truncation toward zero with the result clamped into [lo, hi] (lo <= hi):
// a value below lo gives lo, above hi gives hi. NaN gives 0 clamped into
// [lo, hi].
int ClampToInt(double v, int lo, int hi);

struct TPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

// A rectangle; right and bottom are the first column and row outside it.
struct TRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    // Saturating differences, so extreme rectangles do not overflow.
    int Width() const;
    int Height() const;
    bool IsEmpty() const { return right <= left || bottom <= top; }
    // Edges included on every side (as the windows' hit tests use it).
    bool ContainsInclusive(int x, int y) const
    {
        return x >= left && x <= right && y >= top && y <= bottom;
    }
    friend bool operator==(const TRect&, const TRect&) = default;
};

// Dash patterns of one-pixel pens, in pixels on/off from the start of each
// segment: Dash 18/6, Dot 3/3, DashDot 9/6/3/6, DashDotDot 9/3/3/3/3/3.
enum class TPenStyle { Solid, Dash, Dot, DashDot, DashDotDot, Clear };
enum class TPenMode { Copy, Xor };

struct TPen {
    TColor color = clBlack;
    int width = 1; // pixels; 0 and below draw as 1, above 1000 as 1000
    TPenStyle style = TPenStyle::Solid;
    TPenMode mode = TPenMode::Copy;
    friend bool operator==(const TPen&, const TPen&) = default;
};

enum class TBrushStyle { Solid, Clear };

struct TBrush {
    TColor color = clWhite;
    TBrushStyle style = TBrushStyle::Solid;
    friend bool operator==(const TBrush&, const TBrush&) = default;
};

// Whether text cells and the gaps of dashed lines are filled with the brush
// colour (Opaque, the start value) or left alone (Transparent).
enum class TBkMode { Transparent, Opaque };

enum class TFillStyle {
    Border,  // fill the area bounded by pixels of the given colour
    Surface, // fill the area made of pixels of the given colour
};

// The canvas font. The face resolves to whatever font is installed (Tahoma
// and MS Sans Serif usually do not exist), so text geometry must always be
// measured with TextWidth/TextHeight.
struct TCanvasFont {
    std::string name = "Tahoma";
    // Pixels, as GDI counts them at 96 dpi: below 0 the character height
    // (em size) -height, above 0 the cell height (ascent + descent), 0 the
    // default (13 pixels, 10 points).
    int height = -13;
    bool bold = false;
    bool italic = false;
    TColor color = clBlack;

    // Sets the character height from a size in points (96 dpi).
    void SetSize(int points);
    // The size in points of a character height; a cell height gives a
    // negative value.
    int Size() const;
    friend bool operator==(const TCanvasFont&, const TCanvasFont&) = default;
};
// A colour as the canvas's RGB32 image holds it: its RGB bits (0x00RRGGBB,
// what XOR drawing combines) and the pixel an opaque drawing writes
// (0xFFRRGGBB). Code that writes pixels straight into a canvas's image uses
// these.
constexpr std::uint32_t CanvasRgb(TColor c)
{
    const std::uint32_t v = ColorValue(c);
    return ((v & 0xFFu) << 16) | (v & 0xFF00u) | ((v >> 16) & 0xFFu);
}
constexpr std::uint32_t CanvasPixel(TColor c) { return 0xFF000000u | CanvasRgb(c); }

class TCanvas {
public:
    // A canvas with its own white image of the given size. A size of 0 or
    // below, or one that cannot be allocated, gives an invalid canvas on which
    // every drawing does nothing.
    TCanvas(int width, int height);
    // A canvas drawing on the caller's image, which must outlive it. An image
    // in another format is converted to Format_RGB32 in place.
    explicit TCanvas(QImage& image);
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    bool IsValid() const { return !m_image->isNull(); }
    int Width() const { return m_image->width(); }
    int Height() const { return m_image->height(); }
    TRect ClientRect() const { return TRect{0, 0, Width(), Height()}; }
    // The image drawn on (the caller's image for a wrapping canvas).
    QImage& Image() { return *m_image; }
    const QImage& Image() const { return *m_image; }
    // Replaces the image by a white one of the new size (also for a wrapping
    // canvas, whose caller's image then changes). The clip is kept.
    void SetSize(int width, int height);

    TPen pen;
    TBrush brush;
    TCanvasFont font;
    TBkMode bkMode = TBkMode::Opaque;

    // The clip rectangle replaces any earlier one; drawing is always also
    // clipped to the image.
    void SetClipRect(const TRect& r);
    void ClearClip();
    bool HasClip() const { return m_hasClip; }
    // The rectangle drawing is limited to: the clip within the image.
    TRect ClipRect() const;

    void MoveTo(int x, int y);
    void LineTo(int x, int y); // draws and moves the pen to (x, y)
    TPoint PenPos() const { return m_penPos; }
    // Segments p0->p1->...; neither uses nor moves the pen position.
    void Polyline(std::span<const TPoint> points);

    // Pen outline and brush interior of the normalised box (x1, y1)-(x2, y2);
    // with a clear pen the whole box is filled with the brush.
    void Rectangle(int x1, int y1, int x2, int y2);
    void Rectangle(const TRect& r) { Rectangle(r.left, r.top, r.right, r.bottom); }
    // Fills r with the brush in copy mode whatever the pen mode; an empty or
    // inverted rectangle and a clear brush paint nothing.
    void FillRect(const TRect& r);
    // Ellipse inscribed in the normalised box: pen outline, brush interior.
    void Ellipse(int x1, int y1, int x2, int y2);
    // The part of the ellipse inscribed in the box that runs counterclockwise
    // (as seen on screen) from the ray through (xs, ys) to the ray through
    // (xe, ye), both rays from the ellipse's centre; the same ray twice gives
    // the whole ellipse.
    void Arc(int x1, int y1, int x2, int y2, int xs, int ys, int xe, int ye);

    // Copy mode whatever the pen mode; respects the clip.
    void SetPixel(int x, int y, TColor color);
    // The pixel's colour; a pixel outside the image gives clInvalidPixel.
    TColor GetPixel(int x, int y) const;
    static constexpr TColor clInvalidPixel = TColor{0xFFFFFFFF};

    // Text in the font's colour, its cell's top-left corner at (x, y).
    // Strings are UTF-8; bytes that are not valid UTF-8 are taken as Latin-1.
    // With bkMode Opaque and a solid brush the cell (TextWidth x TextHeight)
    // is filled with the brush colour first. The pen mode does not apply.
    void TextOut(int x, int y, std::string_view text);
    void TextOut(int x, int y, const QString& text);
    void TextOut(int x, int y, const char* text) { TextOut(x, y, View(text)); }
    int TextWidth(std::string_view text) const;
    int TextWidth(const QString& text) const;
    int TextWidth(const char* text) const { return TextWidth(View(text)); }
    // The cell height of the font (ascent + descent), whatever the text.
    int TextHeight(std::string_view text = {}) const;
    int FontAscent() const;
    // The Qt font the canvas font resolves to.
    QFont QtFont() const;

    // Scanline flood fill with the brush colour (copy mode), 4-connected,
    // starting at (x, y), within the clip.
    void FloodFill(int x, int y, TColor color, TFillStyle style);

    // Copies an image with its top-left corner at (x, y), within the clip.
    void Draw(int x, int y, const QImage& image);

    // Text from the program's 8-bit strings.
    static QString ToQString(std::string_view text);

private:
    static std::string_view View(const char* s) { return s ? std::string_view(s) : std::string_view(); }
    struct Box { // half-open pixel box
        int l, t, r, b;
        bool Empty() const { return r <= l || b <= t; }
    };
    struct FontCache {
        bool valid = false;
        TCanvasFont key;
        QFont qfont;
        int ascent = 0;
        int height = 0;
    };

    Box ClipBox() const;
    // Makes the image drawable (Format_RGB32); false for an invalid canvas.
    bool Writable();
    const FontCache& Font() const;

    // What drawing lines needs, fetched once per call (LineTo, Polyline):
    // bits is null when nothing can be drawn.
    struct LineContext {
        std::uint32_t* bits = nullptr;
        std::int64_t stride = 0;
        std::int64_t l = 0, t = 0, r = 0, b = 0; // clip box, half-open
        int width = 1;
        bool xorMode = false;
        bool gapsPainted = false;
        std::uint32_t rgb = 0;
        std::uint32_t gapRgb = 0;
        TPenStyle style = TPenStyle::Solid;
        int dash[6] = {};
        int dashCount = 0;
        int dashPeriod = 0;
    };
    LineContext BeginLines();
    void Segment(const LineContext& ctx, int x0, int y0, int x1, int y1);
    void ThinSegment(std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1);
    static void ThinSegment(const LineContext& ctx, std::int64_t x0, std::int64_t y0, std::int64_t x1,
                            std::int64_t y1);
    static void RowSegments(const LineContext& ctx, std::span<const TPoint> points);
    static void WideSegment(const LineContext& ctx, double x0, double y0, double x1, double y1);
    void EllipseFigure(int x1, int y1, int x2, int y2, bool isArc, double fromAngle, double toAngle);

    static int PenWidth(int w);

    QImage m_own;
    QImage* m_image;
    bool m_hasClip = false;
    TRect m_clip;
    TPoint m_penPos;
    mutable FontCache m_font;
};
