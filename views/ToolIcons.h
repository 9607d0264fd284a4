// Pictures of the tool buttons of the control window, the monitor, the
// settings-list editor and the main tool bar's view modes: 16 x 16 pixels,
// drawn in code in one style (dark outline, blue, green and red accents).
#pragma once

#include <QIcon>

enum class EToolIcon {
    Add,          // a list with a green plus
    Remove,       // a list with a red minus
    DeleteAll,    // a list crossed out in red
    Color,        // four colour swatches
    Rename,       // a pencil over a text line
    LineWidth,    // three lines of growing width
    MoveUp,       // a blue arrow up
    MoveDown,     // a blue arrow down
    Copy,         // two pages
    Paste,        // a clipboard with a page
    FontUp,       // an "A" with a green arrow up
    FontDown,     // an "A" with a red arrow down
    SmithGrid,    // a chart circle with its grid circles
    Gradient,     // a blue-to-red ramp
    Settings,     // a gear wheel
    OpenFile,     // a folder
    ZoomMode,     // a magnifying glass
    ScrollMode,   // a plot moving left
    ScopeMode,    // a plot swept from the left
    ContMode,     // a plot squeezed to fit
    VertAll,      // every trace with a vertical range
    VertSelected, // one trace picked with a vertical range
    VertHome,     // vertical range back home
};

QIcon ToolIcon(EToolIcon icon);
