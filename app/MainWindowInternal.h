// Helpers shared by the source files of the main window.
#pragma once

#include <QIcon>
#include <QString>

#include <string>

#include "app/Commands.h"
#include "platform/qt/QtSeams.h"

namespace mainwin {

inline constexpr const char* kModifiedQuestion =
    "Document data were modified.\nDo you want to close the document without saving?";

inline QString Q(const std::string& s) { return QStringFromBytes(s); }

// The tool bar picture of an action.
QIcon MakeIcon(EAction a);

} // namespace mainwin
