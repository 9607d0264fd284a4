// The program's fonts (TFont of the preferences) as canvas fonts and as Qt
// fonts. Faces that do not exist here ("Tahoma", "MS Sans Serif") resolve to
// an installed sans-serif face, so text geometry must be measured.
#pragma once

#include <QFont>
#include <QString>

#include <string>

#include "document/Preferences.h"
#include "platform/qt/Canvas.h"

// The installed family a face name is drawn with: the face itself when it is
// installed; for "Tahoma", "MS Sans Serif", "MS Shell Dlg" and an empty name
// an installed sans-serif face; any other face as given (Qt substitutes).
QString ResolveFontFace(const std::string& face);

// Face (resolved), character height from the size in points (96 dpi), bold,
// italic and colour. A size outside 1..500 points is clamped.
TCanvasFont ToCanvasFont(const TFont& font);
// Face (resolved), point size (clamped as above), bold, italic.
QFont ToQFont(const TFont& font);
