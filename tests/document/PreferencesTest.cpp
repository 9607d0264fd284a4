// The preferences: defaults, ranges, the "Preferences" element both ways and
// what a damaged element leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "common/ScratchDir.h"
#include "document/Preferences.h"
#include "foundation/Exceptions.h"
#include "foundation/XmlNode.h"

namespace fs = std::filesystem;

namespace {

// Reads a "Preferences" element parsed from text.
void ReadPreferences(const std::string& text)
{
    CXMLNode prefs;
    // XchgPreferences reads from this element because it has content; given the empty element in
    // ElementLayout, it writes into it instead.
    prefs.ParseElement(text, 1);
    XchgPreferences(&prefs);
}

TEST(Preferences, DefaultsAndTheirFontObjects)
{
    // Odd values are set first so the test can see what the reset touches. Cursor, table and
    // monitor colours go back to black, while graph and legend colours, and the custom colour
    // list, are left alone.
    g_GraphFont.Color = MakeColor(0x123456);
    g_LegendFont.Color = MakeColor(0x654321);
    g_CursorFont.Color = MakeColor(0x0000FF);
    g_TableFont.Color = MakeColor(0x00FF00);
    g_MonitorFont.Color = MakeColor(0xFF0000);
    g_CustomColors = "ColorA=FFFFFF";
    g_VertSize = 1;
    g_Colors[ColorSel][2] = MakeColor(0x111111);

    SetDefaultPreferences();

    EXPECT_EQ(g_VertSize, 150);
    EXPECT_EQ(g_HorSize, 100);
    EXPECT_EQ(g_PointSize, 4);
    EXPECT_EQ(g_LegendBckColor, MakeColor(0xFFFFFF));
    EXPECT_EQ(g_Colors[ColorSel][0], MakeColor(0x0000FF));
    EXPECT_EQ(g_Colors[ColorSel][2], MakeColor(0x000000));
    EXPECT_EQ(g_Colors[ColorTrace1 + 5][0], MakeColor(0xF0FBFF));  // Z
    EXPECT_EQ(g_Colors[ColorDimmed][1], MakeColor(0xC0C0C0));
    for (const TFont* f : {&g_GraphFont, &g_CursorFont, &g_TableFont, &g_MonitorFont, &g_LegendFont}) {
        EXPECT_EQ(f->Name, "Tahoma");
        EXPECT_EQ(f->Size, 10);
        EXPECT_FALSE(f->Bold || f->Italic);
    }
    EXPECT_EQ(g_CursorFont.Color, clBlack);
    EXPECT_EQ(g_TableFont.Color, clBlack);
    EXPECT_EQ(g_MonitorFont.Color, clBlack);
    EXPECT_EQ(g_GraphFont.Color, MakeColor(0x123456));  // kept
    EXPECT_EQ(g_LegendFont.Color, MakeColor(0x654321));
    EXPECT_EQ(g_CustomColors, "ColorA=FFFFFF");  // the dialogs' own
}

TEST(Preferences, ValidateKeepsEveryValueInItsRange)
{
    struct Case {
        const char* what;
        int* value;
        int in;
        int out;
    };
    // Sizes below their minimum are raised to it, and sizes above 10000 go back to their defaults
    // (VertSize 19 gives 20, 10001 gives 150). PointSize out of range gives 6, and the digit
    // counts give 6 on either side. StatusSmith resets to 0 and ColorScheme clamps to 0 to 2.
    // Graph, cursor and table font sizes clamp to 5 to 40, while the legend font size is kept as
    // given.
    const Case cases[] = {
        {"VertSize", &g_VertSize, 19, 20},           {"VertSize", &g_VertSize, 20, 20},
        {"VertSize", &g_VertSize, 0, 20},            {"VertSize", &g_VertSize, 10000, 10000},
        {"VertSize", &g_VertSize, 10001, 150},       {"HorSize", &g_HorSize, 24, 25},
        {"HorSize", &g_HorSize, -5, 25},             {"HorSize", &g_HorSize, 25, 25},
        {"HorSize", &g_HorSize, 10000, 10000},       {"HorSize", &g_HorSize, 10001, 100},
        {"LineWidth", &g_LineWidth, 0, 1},           {"LineWidth", &g_LineWidth, 8, 8},
        {"LineWidth", &g_LineWidth, 9, 1},           {"PointSize", &g_PointSize, 0, 6},
        {"PointSize", &g_PointSize, 1, 1},           {"PointSize", &g_PointSize, 30, 30},
        {"PointSize", &g_PointSize, 31, 6},          {"CursorDigits", &g_CursorDigits, 2, 6},
        {"CursorDigits", &g_CursorDigits, 3, 3},     {"CursorDigits", &g_CursorDigits, 9, 6},
        {"CursorWidth", &g_CursorWidth, 0, 1},       {"CursorWidth", &g_CursorWidth, 9, 1},
        {"TableDigits", &g_TableDigits, 8, 8},       {"TableDigits", &g_TableDigits, 9, 6},
        {"StatusDigits", &g_StatusDigits, 2, 6},     {"StatusDigits", &g_StatusDigits, 9, 6},
        {"StatusSmith", &g_StatusSmith, -1, 0},      {"StatusSmith", &g_StatusSmith, 4, 4},
        {"StatusSmith", &g_StatusSmith, 5, 0},       {"ColorScheme", &g_ColorScheme, -1, 0},
        {"ColorScheme", &g_ColorScheme, 2, 2},       {"ColorScheme", &g_ColorScheme, 3, 2},
        {"graph font", &g_GraphFont.Size, 4, 5},     {"graph font", &g_GraphFont.Size, 41, 40},
        {"cursor font", &g_CursorFont.Size, 0, 5},   {"table font", &g_TableFont.Size, 60, 40},
        {"monitor font", &g_MonitorFont.Size, 5, 5}, {"legend font", &g_LegendFont.Size, 60, 60},
        {"legend font", &g_LegendFont.Size, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.what << " " << c.in);
        // Defaults before each case, so only one value is ever out of range.
        SetDefaultPreferences();
        *c.value = c.in;
        ValidatePreferences();
        EXPECT_EQ(*c.value, c.out);
    }
}

TEST(Preferences, ReadValuesAreValidatedAndFontsApplied)
{
    SetDefaultPreferences();
    // In this element, VertSize 5 gives 20, HorSize 10001 gives 100 and PointSize 0 gives 6;
    // Scheme 7 gives 2, Smith 5 gives 0 and Digits 2 gives 6. In the font name both "+" and "%20"
    // decode to a space. The legend Text "1,2,3" is read as red, green, blue.
    ReadPreferences(R"(<Preferences><Graph VertSize="5" HorSize="10001" PointSize="0">)"
                    R"(<Font Name="Deja+Vu%20Sans" Size="60" Bold="true" Italic="false" /></Graph>)"
                    R"(<Colors Scheme="7" /><Status Smith="5" Digits="2" />)"
                    R"(<Legend Text="1,2,3"><Font Size="60" Italic="true" /></Legend></Preferences>)");
    EXPECT_EQ(g_VertSize, 20);
    EXPECT_EQ(g_HorSize, 100);
    EXPECT_EQ(g_PointSize, 6);
    EXPECT_EQ(g_ColorScheme, 2);
    EXPECT_EQ(g_StatusSmith, 0);
    EXPECT_EQ(g_StatusDigits, 6);
    EXPECT_EQ(g_GraphFontPref.Size, 60);  // the record keeps what the file says
    // The font object is clamped to 40, while the record stays at 60.
    EXPECT_EQ(g_GraphFont.Size, 40);
    EXPECT_EQ(g_GraphFont.Name, "Deja Vu Sans");
    EXPECT_TRUE(g_GraphFont.Bold);
    EXPECT_EQ(g_LegendFont.Size, 60);
    EXPECT_TRUE(g_LegendFont.Italic);
    EXPECT_EQ(g_LegendFont.Name, "Tahoma");  // missing attribute keeps the name
    EXPECT_EQ(g_LegendTextColor, RGBColor(1, 2, 3));
    // Nothing named in the element keeps its value.
    EXPECT_EQ(g_LineWidth, 1);
    EXPECT_EQ(g_Colors[ColorBck][0], MakeColor(0x000000));
    EXPECT_EQ(g_CursorFontPref.Name, "Tahoma");
}

TEST(Preferences, BadIntegerStillLeavesValidatedValues)
{
    SetDefaultPreferences();
    // "two" throws EConvertError. VertSize and the graph font, read before it, are kept and still
    // validated. The cursor digits come after it and are never read.
    EXPECT_THROW(ReadPreferences(R"(<Preferences><Graph VertSize="5"><Font Name="Arial" Size="60" /></Graph>)"
                                 R"(<Colors Scheme="two" /><Cursor Digits="5" /></Preferences>)"),
                 EConvertError);
    EXPECT_EQ(g_VertSize, 20);  // read before the bad value, then validated
    EXPECT_EQ(g_GraphFont.Name, "Arial");
    EXPECT_EQ(g_GraphFont.Size, 40);
    EXPECT_EQ(g_ColorScheme, 0);
    EXPECT_EQ(g_CursorDigits, 6);  // after the bad value: not read
}

TEST(Preferences, RoundTripThroughAFileKeepsEveryPreference)
{
    SetDefaultPreferences();
    // Each cell gets a value derived from its role and scheme, so a swapped or lost cell would
    // show.
    for (int r = 0; r < kColorRoles; ++r)
        for (int s = 0; s < kColorSchemes; ++s)
            g_Colors[r][s] = RGBColor(r * 13 + s, 255 - r, s * 100 + 7);
    g_ColorScheme = 1;
    g_CustomColors = "ColorA=FFFFFF,ColorB=0080FF,ColorC=FFFFFF";
    g_VertSize = 77;
    g_HorSize = 33;
    g_LineWidth = 3;
    g_PointSize = 12;
    g_CursorDigits = 4;
    g_CursorWidth = 2;
    g_TableDigits = 8;
    g_StatusDigits = 3;
    g_StatusSmith = 4;
    g_LegendTextColor = RGBColor(10, 20, 30);
    g_LegendBckColor = RGBColor(200, 210, 220);
    SFontPref* prefs[] = {&g_GraphFontPref, &g_CursorFontPref, &g_TableFontPref, &g_MonitorFontPref,
                          &g_LegendFontPref};
    for (int i = 0; i < 5; ++i) {
        // Names with "+", "%" and a high byte check that escaping survives the round trip.
        prefs[i]->Name = "Font " + std::to_string(i) + " +%\xC4";
        prefs[i]->Size = 6 + i;
        prefs[i]->Bold = i % 2 == 0;
        prefs[i]->Italic = i % 2 == 1;
    }
    const ColorTable colors = g_Colors;

    ScratchDir scratch("ost-prefs");
    ASSERT_TRUE(scratch.ok());
    const std::string path = scratch / "p.osp";
    {
        // Write, reset, then read, each in its own scope, so the file alone carries the values
        // back.
        CXMLNode root("OST_preferences");
        EXPECT_TRUE(XchgPreferences(root.Child("Preferences")));
        ASSERT_TRUE(root.SaveToFile(path));
    }
    SetDefaultPreferences();
    // Cleared by hand, because SetDefaultPreferences leaves the custom colours alone.
    g_CustomColors.clear();
    {
        CXMLNode root("OST_preferences");
        ASSERT_TRUE(root.LoadFromFile(path));
        EXPECT_TRUE(XchgPreferences(root.Child("Preferences")));
    }

    EXPECT_EQ(g_Colors, colors);
    EXPECT_EQ(g_ColorScheme, 1);
    EXPECT_EQ(g_CustomColors, "ColorA=FFFFFF,ColorB=0080FF,ColorC=FFFFFF");
    EXPECT_EQ(g_VertSize, 77);
    EXPECT_EQ(g_HorSize, 33);
    EXPECT_EQ(g_LineWidth, 3);
    EXPECT_EQ(g_PointSize, 12);
    EXPECT_EQ(g_CursorDigits, 4);
    EXPECT_EQ(g_CursorWidth, 2);
    EXPECT_EQ(g_TableDigits, 8);
    EXPECT_EQ(g_StatusDigits, 3);
    EXPECT_EQ(g_StatusSmith, 4);
    EXPECT_EQ(g_LegendTextColor, RGBColor(10, 20, 30));
    EXPECT_EQ(g_LegendBckColor, RGBColor(200, 210, 220));
    // Reading also applies each record to its font object.
    const TFont* fonts[] = {&g_GraphFont, &g_CursorFont, &g_TableFont, &g_MonitorFont, &g_LegendFont};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(prefs[i]->Name, "Font " + std::to_string(i) + " +%\xC4");
        EXPECT_EQ(prefs[i]->Size, 6 + i);
        EXPECT_EQ(prefs[i]->Bold, i % 2 == 0);
        EXPECT_EQ(prefs[i]->Italic, i % 2 == 1);
        EXPECT_EQ(fonts[i]->Name, prefs[i]->Name);
        EXPECT_EQ(fonts[i]->Size, 6 + i);
        EXPECT_EQ(fonts[i]->Bold, prefs[i]->Bold);
    }
}

TEST(Preferences, ElementLayout)
{
    SetDefaultPreferences();
    g_CustomColors = "ColorA=FFFFFF";
    // The element has a fixed order of children and attributes. Colours are written as decimal
    // "r,g,b", the "=" in Custom is escaped as %3D, and the schemes are written as Scheme1 to
    // Scheme3, while Scheme holds the 0-based index.
    CXMLNode prefs("Preferences");
    XchgPreferences(&prefs);
    std::string text;
    prefs.Print(text);
    EXPECT_EQ(text,
              R"(<Preferences>)"
              R"(<Graph VertSize="150" HorSize="100" LineWidth="1" PointSize="4">)"
              R"(<Font Name="Tahoma" Size="10" Bold="false" Italic="false" /></Graph>)"
              R"(<Colors Scheme="0" Custom="ColorA%3DFFFFFF">)"
              R"(<Scheme1 Bck="0,0,0" Grid="128,128,128" Font="192,192,192" Curs="255,255,255" Sel="255,0,0" )"
              R"(Trace1="0,255,0" Trace2="0,255,255" Trace3="255,255,0" Trace4="255,0,255" Trace5="255,0,0" )"
              R"(Trace6="255,251,240" Trace7="255,255,255" Trace8="0,128,0" Trace9="166,202,240" )"
              R"(Trace10="192,220,192" Trace11="128,0,128" Trace12="192,192,192" Dimmed="128,128,128" />)"
              R"(<Scheme2 Bck="255,255,255" Grid="0,0,0" Font="0,0,0" Curs="0,0,255" Sel="128,128,128" )"
              R"(Trace1="0,0,255" Trace2="255,0,0" Trace3="0,128,0" Trace4="128,0,0" Trace5="0,0,128" )"
              R"(Trace6="128,0,128" Trace7="0,128,128" Trace8="128,128,128" Trace9="128,0,128" )"
              R"(Trace10="255,0,255" Trace11="128,128,0" Trace12="0,255,0" Dimmed="192,192,192" />)"
              R"(<Scheme3 Bck="255,255,255" Grid="0,0,0" Font="0,0,0" Curs="0,0,0" Sel="0,0,0" )"
              R"(Trace1="0,0,0" Trace2="0,0,0" Trace3="0,0,0" Trace4="0,0,0" Trace5="0,0,0" )"
              R"(Trace6="0,0,0" Trace7="0,0,0" Trace8="0,0,0" Trace9="0,0,0" )"
              R"(Trace10="0,0,0" Trace11="0,0,0" Trace12="0,0,0" Dimmed="0,0,0" /></Colors>)"
              R"(<Cursor Digits="6" Width="1"><Font Name="Tahoma" Size="10" Bold="false" Italic="false" /></Cursor>)"
              R"(<Table Digits="6"><Font Name="Tahoma" Size="10" Bold="false" Italic="false" /></Table>)"
              R"(<Monitor><Font Name="Tahoma" Size="10" Bold="false" Italic="false" /></Monitor>)"
              R"(<Legend Text="0,0,0" Bck="255,255,255">)"
              R"(<Font Name="Tahoma" Size="10" Bold="false" Italic="false" /></Legend>)"
              R"(<Status Digits="6" Smith="0" />)"
              R"(</Preferences>)");
}

TEST(Preferences, NullElementsChangeNothing)
{
    SetDefaultPreferences();
    // 5 would become 20 under validation, so if it stays 5, no read and no validation happened.
    g_VertSize = 5;  // not validated by a read that does not happen
    EXPECT_FALSE(XchgPreferences(nullptr));
    SFontPref pref;
    pref.Size = 33;
    EXPECT_FALSE(XchgFontPref(nullptr, &pref));
    EXPECT_EQ(pref.Size, 33);
    EXPECT_EQ(g_VertSize, 5);
}

TEST(Preferences, FontRecordAndObjectConvert)
{
    TFont font;
    font.Color = MakeColor(0x00AA00);
    const SFontPref in{"Courier New", 14, true, true};
    // Name, size, bold and italic are copied, but not the colour; GetFontPref copies the same four
    // fields back.
    ApplyFontPref(&font, &in);
    EXPECT_EQ(font.Name, "Courier New");
    EXPECT_EQ(font.Size, 14);
    EXPECT_TRUE(font.Bold);
    EXPECT_TRUE(font.Italic);
    EXPECT_EQ(font.Color, MakeColor(0x00AA00));  // the colour is the object's own
    font.Italic = false;
    SFontPref out;
    GetFontPref(&font, &out);
    EXPECT_EQ(out.Name, "Courier New");
    EXPECT_EQ(out.Size, 14);
    EXPECT_TRUE(out.Bold);
    EXPECT_FALSE(out.Italic);
}

TEST(Preferences, ColourLookupsStayInsideTheTable)
{
    SetDefaultPreferences();
    g_ColorScheme = 1;
    EXPECT_EQ(SchemeColor(ColorBck), MakeColor(0xFFFFFF));
    EXPECT_EQ(QuantityColor(1), MakeColor(0x0000FF));  // I, scheme 1
    // An index of 99 reads the last scheme, and -4 reads the first. A role outside the table gives
    // clBlack, and a quantity outside the table gives the Trace1 colour.
    g_ColorScheme = 99;                                  // as a file could leave it before validation
    EXPECT_EQ(SchemeColor(ColorBck), MakeColor(0xFFFFFF));
    EXPECT_EQ(SchemeColor(ColorTrace1), MakeColor(0x000000));
    g_ColorScheme = -4;
    EXPECT_EQ(SchemeColor(ColorSel), MakeColor(0x0000FF));
    EXPECT_EQ(SchemeColor(-1), clBlack);
    EXPECT_EQ(SchemeColor(kColorRoles), clBlack);
    EXPECT_EQ(QuantityColor(-1), SchemeColor(ColorTrace1));
    EXPECT_EQ(QuantityColor(12), SchemeColor(ColorTrace1));
}

}  // namespace
