// The upper halves of the AVX registers after Qt's drawing code.
//
// Qt's AVX2 fills (QImage::fill, QPainter::fillRect) return with the upper
// halves of the YMM registers still in use. Until something clears them,
// SSE code of the program runs under the SSE/AVX transition penalty
// wherever it meets AVX code (the C library's sine and cosine, for one): a
// Smith paint after a Qt fill takes about three times as long. The canvas
// clears them after each Qt call on its image, the plot paint box before
// each drawing on its frame and after its blit, and the main window and the
// Control window at the start of each command (Qt's painting of the windows
// leaves them in use, and a table copy or a save formats a million numbers).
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
