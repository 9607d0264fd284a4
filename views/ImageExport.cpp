/*
 * Encodes a QImage in memory as BMP through Qt, JPEG through libjpeg or PNG through libpng, then
 * writes the bytes with the program's atomic save. ExportImage is the entry point: target 0 goes
 * to the clipboard, while targets 1 to 3 run the save dialog, encode the picture and save it, and
 * report a failure in a warning. The dialog can be replaced through a function object held in a
 * function-local static. The real dialog remembers the last folder in another static. Both C
 * libraries report errors by longjmp back to a setjmp in the writer functions, so those functions
 * hold no objects with destructors.
 */
#include "views/ImageExport.h"

#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <png.h>

#include "foundation/AtomicFile.h"
#include "foundation/Messages.h"
#include "platform/qt/QtSeams.h"

namespace {

// ---------------------------------------------------------------- PNG

// What goes into the PNG: 8-bit RGB rows, or palette indices of 1 or 8 bits
// with their palette.
struct PngSource {
    QImage image; // Format_RGB888, Format_Indexed8 or Format_Mono
    // True when the PNG is written as palette colour from colors[], and false for 8-bit RGB.
    bool palette = false;
    int bitDepth = 8;
    png_color colors[256] = {};
    // For a palette this is 2 or 256, from 1 << bitDepth. It stays 0 for RGB.
    int colorCount = 0;
};

PngSource PreparePng(const QImage& picture)
{
    PngSource src;
    const QImage::Format f = picture.format();
    const bool indexed = f == QImage::Format_Indexed8 || f == QImage::Format_Mono || f == QImage::Format_MonoLSB;
    // An indexed image with an empty colour table takes the RGB path below. MonoLSB is converted
    // to Mono because PNG packs 1-bit pixels leftmost in the high bit, as Format_Mono does.
    if (indexed && picture.colorCount() > 0) {
        src.palette = true;
        src.image = f == QImage::Format_MonoLSB ? picture.convertToFormat(QImage::Format_Mono) : picture;
        src.bitDepth = src.image.depth(); // 1 or 8
        // Every index a pixel can hold gets an entry, so no pixel refers
        // past the palette (missing entries are black).
        src.colorCount = 1 << src.bitDepth;
        const QList<QRgb> table = src.image.colorTable();
        // Bounded by both counts, so colors[] is never overrun by a longer table and a shorter one
        // leaves the rest black. For example, a Mono image with a 2-entry table fills entries 0
        // and 1 of 2.
        for (int i = 0; i < src.colorCount && i < table.size(); ++i) {
            src.colors[i].red = static_cast<png_byte>(qRed(table[i]));
            src.colors[i].green = static_cast<png_byte>(qGreen(table[i]));
            src.colors[i].blue = static_cast<png_byte>(qBlue(table[i]));
        }
    } else {
        // Every other format becomes three bytes per pixel with no alpha channel.
        src.image = picture.convertToFormat(QImage::Format_RGB888);
    }
    return src;
}

// The write callback appends to out. failed records that an append threw.
struct PngSink {
    std::vector<unsigned char>* out = nullptr;
    bool failed = false;
};

// Called by libpng on any error. It must not return, so it jumps to the setjmp in WritePng, which
// frees the structs and returns false.
void PngError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

// Warnings are dropped.
void PngWarning(png_structp, png_const_charp) {}

// An exception must not unwind through libpng's C frames, so a failed append is caught here. The
// catch closes before png_error, so the longjmp never leaves a catch handler.
void PngWrite(png_structp png, png_bytep data, size_t length)
{
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    try {
        sink->out->insert(sink->out->end(), data, data + length);
    } catch (...) {
        sink->failed = true;
    }
    // failed stays set, and EncodePng also checks it after the write.
    if (sink->failed)
        png_error(png, "out of memory");
}

// Nothing is buffered in memory, so there is nothing to flush.
void PngFlush(png_structp) {}

// Plain C-style code between setjmp and its longjmp: nothing here has a
// destructor that a jump could skip.
bool WritePng(const PngSource& src, PngSink* sink)
{
    // A failed create returns false before any jump target exists.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // setjmp returns nonzero only when PngError jumps back. Both structs are then freed and the
    // encoding fails.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, sink, PngWrite, PngFlush);
    png_set_compression_level(png, 7);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
    // The compressed data is written in IDAT chunks of the buffer's size.
    png_set_compression_buffer_size(png, 65535);
    // These are the prepared image's sizes, so they match the rows written below.
    const auto width = static_cast<png_uint_32>(src.image.width());
    const auto height = static_cast<png_uint_32>(src.image.height());
    png_set_IHDR(png, info, width, height, src.bitDepth, src.palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (src.palette)
        png_set_PLTE(png, info, src.colors, src.colorCount);
    png_write_info(png, info);
    // Each row is the image's own scanline: 3 bytes per pixel for RGB888, 1 for Indexed8, and
    // packed bits for Mono. This matches the IHDR; Qt's row padding beyond the width is not read.
    for (png_uint_32 y = 0; y < height; ++y)
        png_write_row(png, src.image.constScanLine(static_cast<int>(y)));
    // This writes the end of the file after the last row.
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---------------------------------------------------------------- JPEG

struct JpegError {
    // The manager is the first member, so cinfo->err, which points at it, can be cast back to the
    // whole JpegError in JpegErrorExit.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// Replaces libjpeg's default exit handler, which ends the process, with a jump back to WriteJpeg.
void JpegErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

// Library messages are not shown.
void JpegOutputMessage(j_common_ptr) {}

// jpeg_mem_dest fills buffer and size. The buffer is malloc'd by the library and freed by
// EncodeJpeg.
struct JpegState {
    jpeg_compress_struct cinfo;
    JpegError error;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
};

// Plain C-style code between setjmp and its longjmp (see WritePng).
bool WriteJpeg(const QImage& rgb, JpegState* s)
{
    // The struct is cleared first, and err is attached before jpeg_create_compress, as libjpeg
    // requires.
    std::memset(&s->cinfo, 0, sizeof s->cinfo);
    s->cinfo.err = jpeg_std_error(&s->error.mgr);
    s->error.mgr.error_exit = JpegErrorExit;
    s->error.mgr.output_message = JpegOutputMessage;
    // On a jump from JpegErrorExit the compressor is destroyed and false is returned. Any output
    // buffer is left to the caller.
    if (setjmp(s->error.jump)) {
        jpeg_destroy_compress(&s->cinfo);
        return false;
    }
    jpeg_create_compress(&s->cinfo);
    jpeg_mem_dest(&s->cinfo, &s->buffer, &s->size);
    s->cinfo.image_width = static_cast<JDIMENSION>(rgb.width());
    s->cinfo.image_height = static_cast<JDIMENSION>(rgb.height());
    // Three RGB components match the RGB888 rows EncodeJpeg passes in.
    s->cinfo.input_components = 3;
    s->cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&s->cinfo);
    jpeg_set_quality(&s->cinfo, 90, TRUE); // baseline tables
    jpeg_start_compress(&s->cinfo, TRUE);
    // next_scanline advances with each jpeg_write_scanlines call. The const_cast is needed because
    // libjpeg's row type is not const.
    while (s->cinfo.next_scanline < s->cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.constScanLine(static_cast<int>(s->cinfo.next_scanline)));
        jpeg_write_scanlines(&s->cinfo, &row, 1);
    }
    // Finishing writes the trailer and sets buffer and size to the complete data.
    jpeg_finish_compress(&s->cinfo);
    jpeg_destroy_compress(&s->cinfo);
    return true;
}

// ---------------------------------------------------------------- files

// Images go through the program's one atomic save, like every other file:
// short temporary name, written through a symbolic link, folder synced.
bool WriteFileAtomically(const QString& fileName, const std::vector<unsigned char>& data, std::string* reason)
{
    // An empty name fails without touching *reason.
    if (fileName.isEmpty())
        return false;
    // The name is converted to the local file-system encoding for the byte-string path.
    const std::string path = QFile::encodeName(fileName).toStdString();
    // The writer gets the temporary file's descriptor, and its result decides whether the save
    // completes.
    return SaveFileAtomically(path, [&data](int fd) { return WriteAllToFd(fd, data.data(), data.size()); },
                              reason);
}

// The file is written only when encoding succeeded, so a failed encoding leaves any existing file
// and *reason untouched.
bool SaveEncoded(bool (*encode)(const QImage&, std::vector<unsigned char>*), const QImage& picture,
                 const QString& fileName, std::string* reason)
{
    std::vector<unsigned char> data;
    return encode(picture, &data) && WriteFileAtomically(fileName, data, reason);
}

// The override starts empty until SetSavePictureDialog sets it. An empty std::function tests
// false, so the real dialog runs.
SavePictureDialogFn& DialogOverride()
{
    static SavePictureDialogFn fn;
    return fn;
}

// Gives the caption of a failed-save warning. ExportImage calls it only for targets 1 to 3, and
// the default covers PNG.
const char* SaveCommandCaption(int target)
{
    switch (target) {
    case kImageToBmp:
        return "Save As BMP";
    case kImageToJpeg:
        return "Save As JPG";
    default:
        return "Save As PNG";
    }
}

} // namespace

bool EncodeBmp(const QImage& picture, std::vector<unsigned char>* out)
{
    if (!out)
        return false;
    out->clear();
    if (picture.isNull())
        return false;
    // Qt's BMP writer goes into an in-memory buffer. Output that comes out empty is treated as a
    // failure.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "BMP"))
        return false;
    out->assign(bytes.cbegin(), bytes.cend());
    return !out->empty();
}

bool EncodeJpeg(const QImage& picture, std::vector<unsigned char>* out)
{
    if (!out)
        return false;
    out->clear();
    if (picture.isNull())
        return false;
    // Three bytes per pixel match WriteJpeg's three RGB components.
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull())
        return false;
    JpegState state;
    const bool ok = WriteJpeg(rgb, &state);
    // The copy is guarded, so a throwing assign leaves out empty and the result false.
    if (ok && state.buffer && state.size > 0) {
        try {
            out->assign(state.buffer, state.buffer + state.size);
        } catch (...) {
            out->clear();
        }
    }
    // Freed on every path, including a failed compression. free(nullptr) does nothing.
    std::free(state.buffer);
    return ok && !out->empty();
}

bool EncodePng(const QImage& picture, std::vector<unsigned char>* out)
{
    if (!out)
        return false;
    out->clear();
    if (picture.isNull())
        return false;
    // PreparePng may convert the picture, and a failed conversion yields a null image.
    const PngSource src = PreparePng(picture);
    if (src.image.isNull())
        return false;
    PngSink sink;
    sink.out = out;
    // A failed append that libpng did not turn into an error still fails the encoding.
    const bool ok = WritePng(src, &sink) && !sink.failed;
    if (!ok)
        out->clear();
    return ok;
}

// Target 0, the clipboard, and unknown targets return false without encoding.
bool SaveImageFile(int target, const QImage& picture, const QString& fileName, std::string* reason)
{
    switch (target) {
    case kImageToBmp:
        return SaveEncoded(EncodeBmp, picture, fileName, reason);
    case kImageToJpeg:
        return SaveEncoded(EncodeJpeg, picture, fileName, reason);
    case kImageToPng:
        return SaveEncoded(EncodePng, picture, fileName, reason);
    default:
        return false;
    }
}

void CopyImageToClipboard(const QImage& picture)
{
    // Copies only when the application has a clipboard.
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setImage(picture);
}

QString PictureDialogFilter(int target)
{
    switch (target) {
    case kImageToBmp:
        return QStringLiteral("Bitmaps (*.bmp);;All files (*.*)");
    case kImageToJpeg:
        return QStringLiteral("JPEG Image File (*.jpg);;All files (*.*)");
    case kImageToPng:
        return QStringLiteral("PNG Image File (*.png);;All files (*.*)");
    default:
        return {};
    }
}

QString PictureDefaultExtension(int target)
{
    switch (target) {
    case kImageToBmp:
        return QStringLiteral("bmp");
    case kImageToJpeg:
        return QStringLiteral("jpg");
    case kImageToPng:
        return QStringLiteral("png");
    default:
        return {};
    }
}

QString WithDefaultExtension(const QString& fileName, const QString& ext)
{
    // Returns unchanged: an empty name, an empty extension, or a name ending in "/" such as
    // "plots/".
    if (fileName.isEmpty() || ext.isEmpty() || fileName.endsWith(QLatin1Char('/')))
        return fileName;
    // Only the part after the last '/' is tested. "a.b/plot" gives "plot", so the result is
    // "a.b/plot.png". With no '/', lastIndexOf gives -1 and the whole name is tested.
    const QString last = fileName.mid(fileName.lastIndexOf(QLatin1Char('/')) + 1);
    // A trailing dot counts, so "plot." stays as it is.
    if (last.contains(QLatin1Char('.')))
        return fileName;
    return fileName + QLatin1Char('.') + ext;
}

void SetSavePictureDialog(SavePictureDialogFn fn)
{
    DialogOverride() = std::move(fn);
}

void ConfigureSavePictureDialog(QFileDialog& dialog, int target)
{
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Clearing this option makes the dialog ask before overwriting a file.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    // The Qt filter string splits into the image filter and "All files (*.*)".
    dialog.setNameFilters(PictureDialogFilter(target).split(QStringLiteral(";;"), Qt::SkipEmptyParts));
    // Added to a name typed without an extension before the overwrite
    // question, so the question is about the file that will be written.
    dialog.setDefaultSuffix(PictureDefaultExtension(target));
    // Each run starts with no file name chosen.
    dialog.selectFile(QString());
}

QString RunSavePictureDialog(QWidget* parent, int target)
{
    // The override wins for every target. Its result is returned as given, without
    // WithDefaultExtension.
    if (DialogOverride())
        return DialogOverride()(parent, target);
    const QString filter = PictureDialogFilter(target);
    if (filter.isEmpty())
        return {};
    // A new dialog each time, so the file name starts empty; the folder of
    // the last save is offered again.
    static QString lastFolder;
    QFileDialog dialog(parent);
    ConfigureSavePictureDialog(dialog, target);
    if (!lastFolder.isEmpty())
        dialog.setDirectory(lastFolder);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return {};
    // The folder is kept only after an accepted choice.
    lastFolder = QFileInfo(files.first()).absolutePath();
    // Also appends the extension to a name the dialog returned without one.
    return WithDefaultExtension(files.first(), PictureDefaultExtension(target));
}

void ExportImage(int target, const QImage& picture, QWidget* dialogParent)
{
    // The clipboard is handled before the range check, since target 0 lies outside 1 to 3.
    if (target == kImageToClipboard) {
        if (picture.isNull()) {
            ShowWarning("Copy to clipboard", "There is no image to copy.");
            return;
        }
        CopyImageToClipboard(picture);
        InfoBox("Copy to clipboard", "The image has been copied to the clipboard");
        return;
    }
    // This relies on the file targets being the consecutive values 1 to 3.
    if (target < kImageToBmp || target > kImageToPng)
        return;
    const QString fileName = RunSavePictureDialog(dialogParent, target);
    if (fileName.isEmpty())
        return;
    std::string reason;
    // A write failure fills reason through the atomic save. An encoding failure leaves it empty.
    if (!SaveImageFile(target, picture, fileName, &reason))
        ShowWarning(SaveCommandCaption(target),
                    FileFailureText("The image could not be saved to:", BytesFromQString(fileName), reason));
}
