// Display preferences of the whole program: five fonts, the plot grid
// spacing, line and point sizes, three colour schemes of eighteen colours,
// the digits of the cursor table, table windows and Smith chart readouts, the
// cursor width, the legend colours and the first readout of new Smith chart
// windows. Plain process-wide values, read by the views at every paint and
// stored in the "Preferences" element of the preferences file.
#pragma once

#include <array>
#include <string>

#include "foundation/Color.h"

class CXMLNode;

// A font as the preferences file stores it.
struct SFontPref {
    std::string Name = "Tahoma";  // face
    int Size = 10;                // points
    bool Bold = false;
    bool Italic = false;
};

// A font the views draw with (a QFont is made from it on the Qt side): the
// record's values, clamped where the views need it, plus a text colour.
struct TFont {
    std::string Name = "Tahoma";
    int Size = 10;  // points
    bool Bold = false;
    bool Italic = false;
    TColor Color = clBlack;
};

// Font records (what the file stores) and font objects (what is drawn with).
extern SFontPref g_GraphFontPref;    // axis labels of Run and Smith windows
extern SFontPref g_CursorFontPref;   // cursor table of Run windows
extern SFontPref g_TableFontPref;    // table windows
extern SFontPref g_MonitorFontPref;  // monitor window
extern SFontPref g_LegendFontPref;   // plot legends
extern TFont g_GraphFont;
extern TFont g_CursorFont;
extern TFont g_TableFont;
extern TFont g_MonitorFont;
extern TFont g_LegendFont;

// Colour table: row = role, column = scheme. The twelve trace rows are one
// per quantity: row ColorTrace1 + q for quantity q.
// (Plain int constants, so that ColorTrace1 + q mixes with any index type.)
inline constexpr int ColorFont = 0;    // text of plot labels
inline constexpr int ColorBck = 1;     // plot background
inline constexpr int ColorGrid = 2;    // grid lines
inline constexpr int ColorCurs = 3;    // cursor line (XOR with the background)
inline constexpr int ColorSel = 4;     // zoom band and legend frame (XOR with the background)
inline constexpr int ColorTrace1 = 5;  // V; Trace2 .. Trace12 follow in quantity order
inline constexpr int ColorDimmed = 17; // data sets drawn dimmed
inline constexpr int kColorRoles = 18;
inline constexpr int kColorSchemes = 3;

// 0 colour on black, 1 colour on white, 2 black and white.
extern int g_ColorScheme;
using ColorTable = std::array<std::array<TColor, kColorSchemes>, kColorRoles>;
extern ColorTable g_Colors;  // g_Colors[role][scheme]
// The custom colours of every colour dialog, kept in the preferences as the
// "Colors" element's "Custom" text. Defined once, in the foundation layer
// (foundation/Messages.cpp); declared here for the preferences' users.
extern std::string g_CustomColors;

extern int g_VertSize;   // wanted spacing of the time grid lines, pixels
extern int g_HorSize;    // wanted spacing of the value grid lines, pixels
extern int g_LineWidth;  // pen width of new traces
extern int g_PointSize;  // half-size of data-point markers, pixels
extern int g_CursorDigits;
extern int g_CursorWidth;
extern int g_TableDigits;
extern TColor g_LegendTextColor;
extern TColor g_LegendBckColor;
extern int g_StatusDigits;  // significant digits of the Smith chart readout
// Readout new Smith chart windows start with: 0 R/X, 1 Z mag/phase,
// 2 Gamma re/im, 3 Gamma mag/phase, 4 VSWR.
extern int g_StatusSmith;

// Sets every preference to its default and applies the default font records
// to the font objects; the cursor, table and monitor fonts become black (the
// graph and legend fonts keep their colour). g_CustomColors is left alone.
void SetDefaultPreferences();
// Brings every value into its range: the grid spacings, sizes, widths,
// digits, the Smith readout, the colour scheme (0..2) and the size of the
// graph, cursor, table and monitor font objects (5..40 points). The font
// records are not changed.
void ValidatePreferences();
// Both ways: the "Preferences" element. False for a null element. After a
// read the five records are applied to their font objects and the values
// validated, also when the read stops early: an integer attribute that is
// not an integer raises EConvertError (values read before it keep their new
// values), which the preferences file's reader catches and reports.
bool XchgPreferences(CXMLNode* preferences);
// Both ways: one "Font" element. False for a null element, else true.
bool XchgFontPref(CXMLNode* font, SFontPref* pref);
// Record from a font object, and font object from a record (its colour is
// left as it is). Null arguments do nothing.
void GetFontPref(const TFont* font, SFontPref* pref);
void ApplyFontPref(TFont* font, const SFontPref* pref);

// The colour scheme in 0..2, whatever g_ColorScheme holds.
int ActiveColorScheme();
// The colour of a role in the current scheme; black for a role outside 0..17.
TColor SchemeColor(int role);
// The trace colour of quantity q in the current scheme; the "Trace1" colour
// for q outside 0..11.
TColor QuantityColor(int q);
// True when colour is quantity q's trace colour ("Trace1" for q outside
// 0..11) in one of the schemes of `table` or of the default table: for a
// trace whose colour is not marked as the user's (CTrace::colorChosen), a
// colour the scheme gave it.
bool IsQuantitySchemeColor(int q, TColor colour, const ColorTable& table);
