/*
 * Maps plot pointer kinds to Qt cursor shapes, and maps resource names and screen cursor numbers
 * to pointer kinds; an unknown kind, name or number ends at the arrow.
 */
#include "views/Cursors.h"

QCursor PointerCursor(EPlotPointer pointer)
{
    // Arrow leaves the switch so it shares the fallback return below, which also catches a value
    // outside the enum.
    switch (pointer) {
    case EPlotPointer::Hand:
        return QCursor(Qt::OpenHandCursor);
    case EPlotPointer::Grab:
        return QCursor(Qt::ClosedHandCursor);
    case EPlotPointer::HorResize:
        return QCursor(Qt::SizeHorCursor);
    case EPlotPointer::Arrow:
        break;
    }
    return QCursor(Qt::ArrowCursor);
}

QCursor HandCursor() { return PointerCursor(EPlotPointer::Hand); }
QCursor GrabCursor() { return PointerCursor(EPlotPointer::Grab); }
QCursor ArrowCursor() { return PointerCursor(EPlotPointer::Arrow); }
QCursor HorResizeCursor() { return PointerCursor(EPlotPointer::HorResize); }

EPlotPointer PointerByName(std::string_view name)
{
    // The comparison is exact and case-sensitive, so "hand" gives the arrow.
    if (name == "HAND")
        return EPlotPointer::Hand;
    if (name == "GRAB")
        return EPlotPointer::Grab;
    return EPlotPointer::Arrow;
}

EPlotPointer PointerByNumber(int number)
{
    // Number 3 falls into the default along with every unknown number.
    switch (number) {
    case 1:
        return EPlotPointer::Hand;
    case 2:
        return EPlotPointer::Grab;
    default:
        return EPlotPointer::Arrow;
    }
}
