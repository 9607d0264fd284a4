// The upper halves of the AVX registers after Qt's drawing code.
//
// Qt's AVX2 image code (QImage::fill, and QPainter's fills, blits and text)
// returns with the upper halves of the YMM registers still in use. Until
// something clears them, every SSE instruction of the program (all of its
// floating point, and the canvas's loops) runs under the SSE/AVX transition
// penalty: a plot paint after a Qt fill takes two to three times as long.
// The canvas and the plot paint box clear them after each Qt call that
// fills or blits and before each plot paint.
//
// The program is built for baseline x86-64: the AVX instruction runs only
// where the CPU has AVX, and on other processors both calls do nothing.
#pragma once

#include <optional>

// Clears the upper halves of the YMM registers (VZEROUPPER) when the CPU has
// AVX; cheap enough to call before every paint.
void ClearUpperAvxState();

// Whether the upper halves of the YMM registers are in use in this thread
// (XINUSE bit 2), where the CPU can tell (XGETBV with ECX = 1); nothing
// where it cannot.
std::optional<bool> UpperAvxStateInUse();
