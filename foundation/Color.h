// A colour value 0x00BBGGRR (red in the low byte). A distinct type, so that
// overloads taking int, bool and TColor never get mixed up.
#pragma once

#include <cstdint>

enum class TColor : std::uint32_t {};

constexpr TColor MakeColor(std::uint32_t value) { return TColor{value}; }
constexpr std::uint32_t ColorValue(TColor c) { return static_cast<std::uint32_t>(c); }
constexpr TColor RGBColor(int r, int g, int b)
{
    return TColor{static_cast<std::uint32_t>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16))};
}
constexpr int ColorRed(TColor c) { return static_cast<int>(ColorValue(c) & 0xFF); }
constexpr int ColorGreen(TColor c) { return static_cast<int>((ColorValue(c) >> 8) & 0xFF); }
constexpr int ColorBlue(TColor c) { return static_cast<int>((ColorValue(c) >> 16) & 0xFF); }

// Stands for "no colour" in colour lists.
inline constexpr TColor clNone = TColor{0x0FFFFFFF};
inline constexpr TColor clBlack = TColor{0x000000};
inline constexpr TColor clWhite = TColor{0xFFFFFF};
