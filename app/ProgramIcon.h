// The program's icon: every window and dialog of the program shows it (it
// is the application's window icon, and each top-level form carries it).
#pragma once

#include <QIcon>

class QWidget;

// The icon, drawn at whatever size is asked for; the same icon object on
// every call (so its cacheKey() tells it apart).
QIcon ProgramIcon();

// Makes the icon the application's window icon and the icon of `window`
// and of every top-level window among its children.
void UseProgramIcon(QWidget* window);
