// Plot image export: a window's picture to the clipboard or to a BMP, JPEG or
// PNG file.
//
// Files are written atomically: the data goes to a temporary file in the
// target's folder, which is checked and renamed over the target; a failed
// save leaves any previous file untouched and returns false.
// JPEG: quality 90, colour (3 components), baseline.
// PNG: RGB 8 bits per sample (a palette image for pictures of fewer than 16
// bits per pixel with a colour table), zlib level 7, row filter Sub on every
// row, no interlacing, IDAT chunks of at most 65535 bytes.
#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

// Export targets (the image commands' tags).
inline constexpr int kImageToClipboard = 0;
inline constexpr int kImageToBmp = 1;
inline constexpr int kImageToJpeg = 2;
inline constexpr int kImageToPng = 3;

// Carries out an image command: 0 copies the picture to the clipboard and
// confirms it ("Copy to clipboard"; an empty picture is refused with a
// warning); 1 to 3 ask for a file name with the
// save-picture dialog and write the file (a cancelled dialog does nothing; a
// failed save is reported in a warning box). Any other target does nothing.
// The picture stays the caller's.
void ExportImage(int target, const QImage& picture, QWidget* dialogParent = nullptr);

// The save-picture dialog of a file target: returns the chosen file name, or
// an empty string when cancelled. Tests replace it; an empty function
// restores the real dialog.
using SavePictureDialogFn = std::function<QString(QWidget* parent, int target)>;
void SetSavePictureDialog(SavePictureDialogFn fn);
QString RunSavePictureDialog(QWidget* parent, int target);
// Sets up a dialog as the real one runs it: save mode, the target's filters
// and default extension, the overwrite question on, no file name.
void ConfigureSavePictureDialog(QFileDialog& dialog, int target);

// The dialog's filter (Qt form, image filter first, then "All files (*.*)")
// and default extension ("bmp", "jpg", "png"); empty for other targets.
QString PictureDialogFilter(int target);
QString PictureDefaultExtension(int target);
// The file name with "." + ext appended when its last path component has no
// dot ("plot" -> "plot.png"); a name with a dot in its last component
// ("plot.bmp", "plot.": a trailing dot asks for no extension), an empty
// name, a folder name ending in "/" or an empty ext is returned unchanged.
QString WithDefaultExtension(const QString& fileName, const QString& ext);

// The picture on the clipboard as a bitmap.
void CopyImageToClipboard(const QImage& picture);

// Encoders to memory; false (and out cleared) for a null picture or an
// encoder failure.
bool EncodeBmp(const QImage& picture, std::vector<unsigned char>* out);
bool EncodeJpeg(const QImage& picture, std::vector<unsigned char>* out);
bool EncodePng(const QImage& picture, std::vector<unsigned char>* out);

// Encodes for target 1 to 3 (BMP, JPEG, PNG) and writes atomically; false
// when anything fails, and for any other target. A failed write says why in
// *reason (when given).
bool SaveImageFile(int target, const QImage& picture, const QString& fileName, std::string* reason = nullptr);
