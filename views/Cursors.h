// The pointer shapes of the plot windows: "HAND" (open hand: the plot or the
// legend can be dragged), "GRAB" (closed hand: dragging), "ARROW" and the
// horizontal-resize shape over the Run window's cursor line.
#pragma once

#include <QCursor>

#include <string_view>

enum class EPlotPointer { Arrow, Hand, Grab, HorResize };

QCursor PointerCursor(EPlotPointer pointer);
QCursor HandCursor();
QCursor GrabCursor();
QCursor ArrowCursor();
QCursor HorResizeCursor();
// By resource name: "HAND", "GRAB", "ARROW" (exact); any other name gives
// the arrow.
EPlotPointer PointerByName(std::string_view name);
// By screen cursor number: 1 "HAND", 2 "GRAB", 3 "ARROW"; any other number
// gives the arrow.
EPlotPointer PointerByNumber(int number);
