#include "views/ViewFonts.h"

#include <QFontDatabase>

#include <algorithm>
#include <map>

#include "platform/qt/QtSeams.h"

namespace {

int SoundPoints(int points) { return std::clamp(points, 1, 500); }

// The installed sans-serif face used in place of the Windows dialog faces.
QString SansFace()
{
    static const QString face = [] {
        for (const char* candidate : {"DejaVu Sans", "Liberation Sans", "Noto Sans", "FreeSans"}) {
            if (QFontDatabase::hasFamily(QString::fromLatin1(candidate)))
                return QString::fromLatin1(candidate);
        }
        return QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    }();
    return face;
}

} // namespace

QString ResolveFontFace(const std::string& face)
{
    // Font lookups are slow; the answer for a face does not change while the
    // program runs. Fonts are resolved on the GUI thread only.
    static std::map<std::string, QString> cache;
    if (const auto it = cache.find(face); it != cache.end())
        return it->second;
    QString resolved;
    const QString name = QStringFromBytes(face);
    if (!name.isEmpty() && QFontDatabase::hasFamily(name))
        resolved = name;
    else if (face.empty() || face == "Tahoma" || face == "MS Sans Serif" || face == "MS Shell Dlg" ||
             face == "MS Shell Dlg 2")
        resolved = SansFace();
    else
        resolved = name;
    if (cache.size() < 256)
        cache.emplace(face, resolved);
    return resolved;
}

TCanvasFont ToCanvasFont(const TFont& font)
{
    TCanvasFont f;
    f.name = BytesFromQString(ResolveFontFace(font.Name));
    f.SetSize(SoundPoints(font.Size));
    f.bold = font.Bold;
    f.italic = font.Italic;
    f.color = font.Color;
    return f;
}

QFont ToQFont(const TFont& font)
{
    QFont f(ResolveFontFace(font.Name));
    f.setPointSize(SoundPoints(font.Size));
    f.setBold(font.Bold);
    f.setItalic(font.Italic);
    return f;
}
