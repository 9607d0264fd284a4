// What the window manager shows, asked of the X server, and clicks as the
// user makes them (through the X server, so they land on whatever window
// is on top at that spot).
#pragma once

#include <QPoint>
#include <QWidget>
#include <string>
#include <vector>

// The managed windows from the bottom of the stack to its top
// (_NET_CLIENT_LIST_STACKING).
std::vector<unsigned long> ClientStacking();
// Whether top-level `upper` is stacked above `lower` (both are managed).
bool StackedAbove(QWidget* upper, QWidget* lower);

// Whether xdotool is there to click with.
bool CanClick();
// A left click at a point of the screen.
bool ClickAt(QPoint global);
