// What the window manager shows, asked of the X server, and clicks as the
// user makes them (through the X server, so they land on whatever window
// is on top at that spot).
#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>
#include <string>
#include <vector>

// The managed windows from the bottom of the stack to its top
// (_NET_CLIENT_LIST_STACKING).
std::vector<unsigned long> ClientStacking();
// Whether top-level `upper` is stacked above `lower` (both are managed).
bool StackedAbove(QWidget* upper, QWidget* lower);
// Where the X server shows top-level `w`'s client area on the screen; an
// empty rectangle while it is not mapped.
QRect ServerGeometry(QWidget* w);
// Whether the X server shows top-level `w` (mapped, after the window
// manager has framed and placed it) where Qt believes it is: until then
// Qt's geometry of it may be what it asked for, not where it is.
bool ShownWhereQtSeesIt(QWidget* w);
// Whether `w` is the top-level window on top at a point of the screen (a
// click there reaches it).
bool OnTopAt(QWidget* w, QPoint global);

// Whether xdotool is there to click with.
bool CanClick();
// A left click at a point of the screen.
bool ClickAt(QPoint global);
