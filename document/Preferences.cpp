/*
 * Holds the program's display preferences as process-wide values, gives them their defaults and
 * exchanges them with the "Preferences" element. The colour table starts as a compile-time copy of
 * the default table, and that default table is also what IsQuantitySchemeColor compares against.
 * Font records are what the file holds; the font objects get their values through ApplyFontPref. A
 * read therefore has to apply the records first and validate second, so that the size clamp acts
 * on the font objects' new sizes. The same start values are restored through the global reset
 * registered here.
 */
#include "document/Preferences.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "foundation/XmlNode.h"
#include "platform/GlobalReset.h"

SFontPref g_GraphFontPref;
SFontPref g_CursorFontPref;
SFontPref g_TableFontPref;
SFontPref g_MonitorFontPref;
SFontPref g_LegendFontPref;
TFont g_GraphFont;
TFont g_CursorFont;
TFont g_TableFont;
TFont g_MonitorFont;
TFont g_LegendFont;

int g_ColorScheme = 0;

int g_VertSize = 150;
int g_HorSize = 100;
int g_LineWidth = 1;
int g_PointSize = 4;
int g_CursorDigits = 6;
int g_CursorWidth = 1;
int g_TableDigits = 6;
TColor g_LegendTextColor = clBlack;
TColor g_LegendBckColor = clWhite;
int g_StatusDigits = 6;
int g_StatusSmith = 0;

namespace {

// Default colour table, values 0x00BBGGRR, one row per role.
constexpr std::uint32_t kDefaultColorValues[kColorRoles][kColorSchemes] = {
    {0xC0C0C0, 0x000000, 0x000000},  // Font
    {0x000000, 0xFFFFFF, 0xFFFFFF},  // Bck
    {0x808080, 0x000000, 0x000000},  // Grid
    {0xFFFFFF, 0xFF0000, 0x000000},  // Curs
    {0x0000FF, 0x808080, 0x000000},  // Sel
    {0x00FF00, 0xFF0000, 0x000000},  // Trace1   V
    {0xFFFF00, 0x0000FF, 0x000000},  // Trace2   I
    {0x00FFFF, 0x008000, 0x000000},  // Trace3   Phase
    {0xFF00FF, 0x000080, 0x000000},  // Trace4   R
    {0x0000FF, 0x800000, 0x000000},  // Trace5   X
    {0xF0FBFF, 0x800080, 0x000000},  // Trace6   Z
    {0xFFFFFF, 0x808000, 0x000000},  // Trace7   Gamma
    {0x008000, 0x808080, 0x000000},  // Trace8   VSWR
    {0xF0CAA6, 0x800080, 0x000000},  // Trace9   Pdlv
    {0xC0DCC0, 0xFF00FF, 0x000000},  // Trace10  Prfl
    {0x800080, 0x008080, 0x000000},  // Trace11  Pfwd
    {0xC0C0C0, 0x00FF00, 0x000000},  // Trace12  Freq
    {0x808080, 0xC0C0C0, 0x000000},  // Dimmed
};

// Attribute names of the colour roles, by row.
const char* const kColorKeys[kColorRoles] = {
    "Font",   "Bck",    "Grid",   "Curs",    "Sel",     "Trace1",  "Trace2",  "Trace3", "Trace4",
    "Trace5", "Trace6", "Trace7", "Trace8", "Trace9", "Trace10", "Trace11", "Trace12", "Dimmed",
};

// The order in which a scheme element holds its colours.
constexpr int kColorFileOrder[kColorRoles] = {
    ColorBck,        ColorGrid,       ColorFont,       ColorCurs,       ColorSel,        ColorTrace1,
    ColorTrace1 + 1, ColorTrace1 + 2, ColorTrace1 + 3, ColorTrace1 + 4, ColorTrace1 + 5, ColorTrace1 + 6,
    ColorTrace1 + 7, ColorTrace1 + 8, ColorTrace1 + 9, ColorTrace1 + 10, ColorTrace1 + 11, ColorDimmed,
};

// Builds the default table at compile time from the raw values, so g_Colors, SetDefaultColors and
// IsQuantitySchemeColor all share one source.
constexpr ColorTable MakeDefaultColors()
{
    ColorTable t{};
    for (int r = 0; r < kColorRoles; ++r)
        for (int s = 0; s < kColorSchemes; ++s)
            t[r][s] = MakeColor(kDefaultColorValues[r][s]);
    return t;
}

constexpr ColorTable kDefaultColors = MakeDefaultColors();

}  // namespace

ColorTable g_Colors = kDefaultColors;

namespace {

void SetDefaultColors() { g_Colors = kDefaultColors; }

// Mirrors the initialisers at the top of the file; the font objects and g_CustomColors are not
// touched here.
void SetDefaultValues()
{
    g_GraphFontPref = SFontPref{};
    g_CursorFontPref = SFontPref{};
    g_TableFontPref = SFontPref{};
    g_MonitorFontPref = SFontPref{};
    g_LegendFontPref = SFontPref{};
    g_ColorScheme = 0;
    g_VertSize = 150;
    g_HorSize = 100;
    g_LineWidth = 1;
    g_PointSize = 4;
    SetDefaultColors();
    g_CursorDigits = 6;
    g_CursorWidth = 1;
    g_TableDigits = 6;
    g_LegendTextColor = clBlack;
    g_LegendBckColor = clWhite;
    g_StatusDigits = 6;
    g_StatusSmith = 0;
}

void ApplyAllFontPrefs()
{
    ApplyFontPref(&g_GraphFont, &g_GraphFontPref);
    ApplyFontPref(&g_CursorFont, &g_CursorFontPref);
    ApplyFontPref(&g_TableFont, &g_TableFontPref);
    ApplyFontPref(&g_MonitorFont, &g_MonitorFontPref);
    ApplyFontPref(&g_LegendFont, &g_LegendFontPref);
}

// Start values: the defaults, with every font object black.
void RestoreStartValues()
{
    SetDefaultValues();
    // The font objects go back to TFont{} before the records are applied, so their colour returns
    // to black as well as their face and size.
    for (TFont* f : {&g_GraphFont, &g_CursorFont, &g_TableFont, &g_MonitorFont, &g_LegendFont})
        *f = TFont{};
    ApplyAllFontPrefs();
}

// The registration runs during static initialisation, because its result initialises this
// namespace-scope constant.
const bool g_registered = RegisterGlobalReset(RestoreStartValues);

// `value` when it lies in lo..hi, else `otherwise`.
int InRangeOr(int value, int lo, int hi, int otherwise)
{
    // An out-of-range value falls back to the given value, not to the nearest bound: InRangeOr(31,
    // 1, 30, 6) gives 6, not 30.
    return (value < lo || value > hi) ? otherwise : value;
}

// A null scheme element leaves that column as it is. Each role's attribute name comes from
// kColorKeys by row, so the walk order only decides the order in which the attributes are
// exchanged.
void XchgColors(CXMLNode* scheme, int column)
{
    if (!scheme)
        return;
    for (int role : kColorFileOrder)
        g_Colors[role][column] = scheme->Xchg(kColorKeys[role], g_Colors[role][column]);
}

void XchgPreferenceValues(CXMLNode* prefs)
{
    // Each group is optional: a missing child leaves its values unchanged. prefs itself must not
    // be null, which XchgPreferences checks.
    if (CXMLNode* graph = prefs->Child("Graph")) {
        g_VertSize = graph->Xchg("VertSize", g_VertSize);
        g_HorSize = graph->Xchg("HorSize", g_HorSize);
        g_LineWidth = graph->Xchg("LineWidth", g_LineWidth);
        g_PointSize = graph->Xchg("PointSize", g_PointSize);
        XchgFontPref(graph->Child("Font"), &g_GraphFontPref);
    }
    if (CXMLNode* colors = prefs->Child("Colors")) {
        g_ColorScheme = colors->Xchg("Scheme", g_ColorScheme);
        g_CustomColors = colors->XchgEncoded("Custom", g_CustomColors);
        // Elements "Scheme1".."Scheme3" exchange columns 0..2 of g_Colors.
        for (int k = 1; k <= kColorSchemes; ++k)
            XchgColors(colors->Child("Scheme" + std::to_string(k)), k - 1);
    }
    if (CXMLNode* cursor = prefs->Child("Cursor")) {
        XchgFontPref(cursor->Child("Font"), &g_CursorFontPref);
        g_CursorDigits = cursor->Xchg("Digits", g_CursorDigits);
        g_CursorWidth = cursor->Xchg("Width", g_CursorWidth);
    }
    if (CXMLNode* table = prefs->Child("Table")) {
        XchgFontPref(table->Child("Font"), &g_TableFontPref);
        g_TableDigits = table->Xchg("Digits", g_TableDigits);
    }
    if (CXMLNode* monitor = prefs->Child("Monitor"))
        XchgFontPref(monitor->Child("Font"), &g_MonitorFontPref);
    if (CXMLNode* legend = prefs->Child("Legend")) {
        XchgFontPref(legend->Child("Font"), &g_LegendFontPref);
        g_LegendTextColor = legend->Xchg("Text", g_LegendTextColor);
        g_LegendBckColor = legend->Xchg("Bck", g_LegendBckColor);
    }
    if (CXMLNode* status = prefs->Child("Status")) {
        g_StatusDigits = status->Xchg("Digits", g_StatusDigits);
        g_StatusSmith = status->Xchg("Smith", g_StatusSmith);
    }
}

}  // namespace

void SetDefaultPreferences()
{
    SetDefaultValues();
    ApplyAllFontPrefs();
    // ApplyFontPref leaves the colour alone, so these three fonts are made black here; the graph
    // and legend fonts keep whatever colour they had.
    g_CursorFont.Color = clBlack;
    g_TableFont.Color = clBlack;
    g_MonitorFont.Color = clBlack;
}

void ValidatePreferences()
{
    // A value below the minimum is raised to it, while a value above 10000 returns to the default:
    // 5 becomes 20, and 20000 becomes 150.
    if (g_VertSize < 20)
        g_VertSize = 20;
    else if (g_VertSize > 10000)
        g_VertSize = 150;
    if (g_HorSize < 25)
        g_HorSize = 25;
    else if (g_HorSize > 10000)
        g_HorSize = 100;
    g_LineWidth = InRangeOr(g_LineWidth, 1, 8, 1);
    g_PointSize = InRangeOr(g_PointSize, 1, 30, 6);
    g_CursorDigits = InRangeOr(g_CursorDigits, 3, 8, 6);
    g_CursorWidth = InRangeOr(g_CursorWidth, 1, 8, 1);
    g_TableDigits = InRangeOr(g_TableDigits, 3, 8, 6);
    g_StatusDigits = InRangeOr(g_StatusDigits, 3, 8, 6);
    g_StatusSmith = InRangeOr(g_StatusSmith, 0, 4, 0);
    // Every reader of g_Colors indexes its column with the scheme.
    g_ColorScheme = std::clamp(g_ColorScheme, 0, kColorSchemes - 1);
    // The legend font object is not clamped here, and the font records keep their sizes.
    for (TFont* f : {&g_GraphFont, &g_CursorFont, &g_TableFont, &g_MonitorFont})
        f->Size = std::clamp(f->Size, 5, 40);
}

bool XchgPreferences(CXMLNode* preferences)
{
    if (!preferences)
        return false;
    // A store writes the current values as they are, with no validation.
    if (preferences->storing) {
        XchgPreferenceValues(preferences);
        return true;
    }
    // Whatever the read left behind is applied and validated, also when an
    // attribute stops it half-way.
    try {
        XchgPreferenceValues(preferences);
    } catch (...) {
        // Applying before validating matters: in the reverse order the apply would overwrite the
        // clamped sizes with the record sizes just read.
        ApplyAllFontPrefs();
        ValidatePreferences();
        throw;
    }
    ApplyAllFontPrefs();
    ValidatePreferences();
    return true;
}

bool XchgFontPref(CXMLNode* font, SFontPref* pref)
{
    if (!font || !pref)
        return false;
    // Only the face name goes through XchgEncoded; size, bold and italic are exchanged as plain
    // attributes.
    pref->Name = font->XchgEncoded("Name", pref->Name);
    pref->Size = font->Xchg("Size", pref->Size);
    pref->Bold = font->Xchg("Bold", pref->Bold);
    pref->Italic = font->Xchg("Italic", pref->Italic);
    return true;
}

void GetFontPref(const TFont* font, SFontPref* pref)
{
    if (!font || !pref)
        return;
    // Copies the same four fields that ApplyFontPref sets, so the colour does not take part in a
    // round trip between record and object.
    pref->Name = font->Name;
    pref->Size = font->Size;
    pref->Bold = font->Bold;
    pref->Italic = font->Italic;
}

void ApplyFontPref(TFont* font, const SFontPref* pref)
{
    if (!font || !pref)
        return;
    font->Name = pref->Name;
    font->Size = pref->Size;
    font->Bold = pref->Bold;
    font->Italic = pref->Italic;
}

// g_ColorScheme is a plain global that can hold an out-of-range value until ValidatePreferences
// runs; clamping keeps the column index valid, so 5 reads as scheme 2 and -1 as scheme 0.
int ActiveColorScheme() { return std::clamp(g_ColorScheme, 0, kColorSchemes - 1); }

TColor SchemeColor(int role)
{
    // Guards the row index of g_Colors.
    if (role < 0 || role >= kColorRoles)
        return clBlack;
    return g_Colors[role][ActiveColorScheme()];
}

TColor QuantityColor(int q)
{
    // A quantity outside 0..11 is treated as quantity 0, giving row ColorTrace1.
    if (q < 0 || q >= 12)
        q = 0;
    return SchemeColor(ColorTrace1 + q);
}

// Checks every scheme column of both the given table and the default table. After the user changes
// scheme 1's colour for a quantity, both the new colour and the default colour still count as
// scheme colours.
bool IsQuantitySchemeColor(int q, TColor colour, const ColorTable& table)
{
    if (q < 0 || q >= 12)
        q = 0;
    const auto row = static_cast<std::size_t>(ColorTrace1 + q);
    for (std::size_t scheme = 0; scheme < kColorSchemes; ++scheme)
        if (table[row][scheme] == colour || kDefaultColors[row][scheme] == colour)
            return true;
    return false;
}
