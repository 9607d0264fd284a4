// Plot image export: the clipboard, BMP, JPEG and PNG files, atomic saves
// and the save-picture dialog's extension handling.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "common/Recorders.h"
#include "views/ImageExport.h"

namespace {

// A picture that compresses badly (noise) with a few flat areas.
QImage NoisyPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    // The fixed seed makes the same picture on every run, so round trips compare exact pixels.
    std::mt19937 rng(1234);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb(rng() & 0xFF, rng() & 0xFF, rng() & 0xFF));
    return img;
}

QImage FlatPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    // The picture is a flat red fill whose first and last rows are black.
    img.fill(qRgb(200, 30, 60));
    for (int x = 0; x < w; ++x) // the black 1-px frame of an exported plot
        img.setPixel(x, 0, qRgb(0, 0, 0)), img.setPixel(x, h - 1, qRgb(0, 0, 0));
    return img;
}

std::vector<unsigned char> ReadBytes(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so comparisons fail rather than stop.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray b = f.readAll();
    return {b.begin(), b.end()};
}

std::uint32_t BigEndian32(const unsigned char* p)
{
    // The most significant byte comes first; for example, 00 00 01 2C gives 300.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

struct PngChunk {
    std::string type;
    std::vector<unsigned char> data;
};

// The chunks of a PNG file, by reading their headers.
std::vector<PngChunk> PngChunks(const std::vector<unsigned char>& file)
{
    // Each chunk after the 8-byte signature is a 4-byte length, a 4-byte type, the data and a
    // 4-byte CRC, which is 12 + length bytes. The CRC is not checked.
    std::vector<PngChunk> chunks;
    static const unsigned char sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // A file without the PNG signature yields no chunks.
    if (file.size() < 8 || !std::equal(sig, sig + 8, file.begin()))
        return chunks;
    std::size_t pos = 8;
    while (pos + 12 <= file.size()) {
        const std::uint32_t length = BigEndian32(&file[pos]);
        // A truncated last chunk ends the walk instead of reading past the file.
        if (pos + 12 + length > file.size())
            break;
        PngChunk c;
        c.type.assign(reinterpret_cast<const char*>(&file[pos + 4]), 4);
        c.data.assign(file.begin() + pos + 8, file.begin() + pos + 8 + length);
        chunks.push_back(std::move(c));
        pos += 12 + length;
    }
    return chunks;
}

std::vector<unsigned char> Inflate(const std::vector<unsigned char>& in, std::size_t expected)
{
    std::vector<unsigned char> out(expected);
    uLongf size = static_cast<uLongf>(expected);
    // zlib fails, for example, when the data would not fit in expected bytes, and the result is
    // then empty.
    if (uncompress(out.data(), &size, in.data(), static_cast<uLong>(in.size())) != Z_OK)
        return {};
    // The buffer is shrunk to what zlib actually produced.
    out.resize(size);
    return out;
}

// Decodes with libpng into 8-bit RGB.
QImage ReadPngWithLibpng(const QString& path)
{
    const std::vector<unsigned char> bytes = ReadBytes(path);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return {};
    // The format is set only after the header is read, so libpng converts any palette or bit depth
    // to 8-bit RGB.
    image.format = PNG_FORMAT_RGB;
    QImage out(static_cast<int>(image.width), static_cast<int>(image.height), QImage::Format_RGB888);
    // QImage rows are padded to four bytes, so bytesPerLine is passed as the row stride; a width
    // of 37 gives 111 bytes of pixels in a 112-byte row.
    if (!png_image_finish_read(&image, nullptr, out.bits(), static_cast<png_int_32>(out.bytesPerLine()), nullptr)) {
        png_image_free(&image);
        return {};
    }
    return out;
}

QStringList FilesIn(const QString& dir)
{
    // Hidden files are listed too, so a leftover temporary file with a dot name is caught.
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

// Restores the real save-picture dialog after a test replaced it.
struct DialogStub {
    QString answer;
    std::vector<int> targets;
    DialogStub()
    {
        // The replacement records each target asked for and returns answer, which is empty unless
        // a test sets it.
        SetSavePictureDialog([this](QWidget*, int target) {
            targets.push_back(target);
            return answer;
        });
    }
    // A null dialog puts the real dialog back.
    ~DialogStub() { SetSavePictureDialog(nullptr); }
};

} // namespace

// ---------------------------------------------------------------- PNG

TEST(ImageExportPng, RoundTripWithFixedEncoderSettings)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("plot.png");
    const QImage picture = NoisyPicture(300, 200); // > 65535 bytes compressed
    ASSERT_TRUE(SaveImageFile(kImageToPng, picture, path));

    const QImage back = ReadPngWithLibpng(path);
    ASSERT_EQ(back.size(), picture.size());
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), picture);

    const std::vector<PngChunk> chunks = PngChunks(ReadBytes(path));
    ASSERT_FALSE(chunks.empty());
    ASSERT_EQ(chunks.front().type, "IHDR");
    const std::vector<unsigned char>& ihdr = chunks.front().data;
    // IHDR holds the width at 0, the height at 4, the bit depth at 8, the colour type at 9 and the
    // interlace method at 12.
    EXPECT_EQ(BigEndian32(&ihdr[0]), 300u);
    EXPECT_EQ(BigEndian32(&ihdr[4]), 200u);
    EXPECT_EQ(ihdr[8], 8) << "bit depth";
    EXPECT_EQ(ihdr[9], 2) << "RGB";
    EXPECT_EQ(ihdr[12], 0) << "not interlaced";

    std::vector<unsigned char> zdata;
    int idats = 0, fullIdats = 0;
    for (const PngChunk& c : chunks) {
        if (c.type != "IDAT")
            continue;
        ++idats;
        // No IDAT exceeds 65535 bytes, and the compressed stream is the concatenation of all of
        // them.
        EXPECT_LE(c.data.size(), 65535u);
        fullIdats += c.data.size() == 65535u;
        zdata.insert(zdata.end(), c.data.begin(), c.data.end());
    }
    EXPECT_GE(idats, 2);
    EXPECT_GE(fullIdats, 1) << "chunks are filled up to 65535 bytes";
    EXPECT_EQ(chunks.back().type, "IEND");

    // zlib header: compression level 7 gives the "maximum" level flag (3),
    // which the default level 6 does not.
    ASSERT_GE(zdata.size(), 2u);
    // The top two bits of the zlib FLG byte hold the level flag.
    EXPECT_EQ(zdata[1] >> 6, 3);
    // Every row starts with filter type 1 (Sub).
    const std::size_t rowBytes = 1 + 3 * 300;
    const std::vector<unsigned char> raw = Inflate(zdata, rowBytes * 200);
    ASSERT_EQ(raw.size(), rowBytes * 200);
    for (int y = 0; y < 200; ++y)
        ASSERT_EQ(raw[y * rowBytes], 1) << "row " << y;
}

TEST(ImageExportPng, LowDepthPicturesBecomePaletteImages)
{
    struct Case {
        const char* name;
        QImage::Format format;
        int bitDepth;
    };
    const Case cases[] = {
        {"indexed", QImage::Format_Indexed8, 8},
        {"mono", QImage::Format_Mono, 1},
        {"mono lsb", QImage::Format_MonoLSB, 1},
    };
    QTemporaryDir dir;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QImage img(37, 11, k.format);
        // Index 0 is red and index 1 is blue; every third column gets one blue pixel on row x %
        // 11.
        img.setColorTable({qRgb(255, 0, 0), qRgb(0, 0, 255)});
        img.fill(0);
        for (int x = 0; x < 37; x += 3)
            img.setPixel(x, x % 11, 1);
        const QString path = dir.filePath(QString("%1.png").arg(k.name));
        ASSERT_TRUE(SaveImageFile(kImageToPng, img, path));
        const std::vector<PngChunk> chunks = PngChunks(ReadBytes(path));
        ASSERT_FALSE(chunks.empty());
        // Colour type 3 is a palette image; the bit depth follows the source: 8 for indexed and 1
        // for both mono orders.
        EXPECT_EQ(chunks[0].data[8], k.bitDepth);
        EXPECT_EQ(chunks[0].data[9], 3) << "palette";
        const QImage back = ReadPngWithLibpng(path);
        EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), img.convertToFormat(QImage::Format_RGB32));
    }

    // Pixels that index past a short colour table still give a valid file.
    QImage odd(4, 4, QImage::Format_Indexed8);
    odd.setColorTable({qRgb(1, 2, 3)});
    // Index 200 lies far past the one-entry colour table.
    odd.fill(200);
    const QString path = dir.filePath("odd.png");
    ASSERT_TRUE(SaveImageFile(kImageToPng, odd, path));
    EXPECT_FALSE(ReadPngWithLibpng(path).isNull());
}

// ---------------------------------------------------------------- JPEG, BMP

TEST(ImageExportJpeg, ColourBaselineQuality90)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("plot.jpg");
    const QImage picture = FlatPicture(321, 123);
    ASSERT_TRUE(SaveImageFile(kImageToJpeg, picture, path));

    QImage back;
    ASSERT_TRUE(back.load(path));
    EXPECT_EQ(back.size(), QSize(321, 123));
    EXPECT_FALSE(back.isGrayscale());
    const QRgb mid = back.pixel(160, 60);
    // Centre pixels of the flat area stay within 6 of the source after lossy coding.
    EXPECT_NEAR(qRed(mid), 200, 6);
    EXPECT_NEAR(qGreen(mid), 30, 6);
    EXPECT_NEAR(qBlue(mid), 60, 6);

    // Markers: a baseline frame (SOF0) of three components, and the
    // luminance table of quality 90 (the standard table at 20 %: 16 -> 3).
    const std::vector<unsigned char> b = ReadBytes(path);
    ASSERT_GE(b.size(), 4u);
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0xD8);
    bool sof0 = false, progressive = false;
    int firstLumaQ = -1, components = 0;
    // Segments after the SOI marker are FF, the marker and a two-byte length that counts itself,
    // so the next segment starts 2 + len bytes on.
    for (std::size_t i = 2; i + 4 < b.size();) {
        if (b[i] != 0xFF)
            break;
        const int marker = b[i + 1];
        const std::size_t len = (std::size_t(b[i + 2]) << 8) | b[i + 3];
        if (marker == 0xC0) {
            sof0 = true;
            // In SOF0 the component count follows the length, the precision, the height and the
            // width, at i + 9.
            components = b[i + 9];
        }
        if (marker == 0xC2)
            progressive = true;
        // A DQT whose table id nibble is 0 is the luminance table; its first 8-bit entry follows
        // at i + 5.
        if (marker == 0xDB && firstLumaQ < 0 && (b[i + 4] & 0x0F) == 0)
            firstLumaQ = b[i + 5];
        // Entropy-coded data follows SOS, so the walk stops there.
        if (marker == 0xDA)
            break;
        i += 2 + len;
    }
    EXPECT_TRUE(sof0);
    EXPECT_FALSE(progressive);
    EXPECT_EQ(components, 3);
    EXPECT_EQ(firstLumaQ, 3);
}

TEST(ImageExportBmp, RoundTrip)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("plot.bmp");
    const QImage picture = NoisyPicture(67, 45); // odd width: row padding
    ASSERT_TRUE(SaveImageFile(kImageToBmp, picture, path));
    const std::vector<unsigned char> b = ReadBytes(path);
    ASSERT_GE(b.size(), 2u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    QImage back;
    // The BMP format is forced, so the load does not depend on guessing the format.
    ASSERT_TRUE(back.load(path, "BMP"));
    EXPECT_EQ(back.convertToFormat(QImage::Format_RGB32), picture);
}

// ---------------------------------------------------------------- atomic saves

TEST(ImageExportFiles, FailedSaveKeepsNothingOrTheOldFile)
{
    QTemporaryDir dir;
    const QImage picture = FlatPicture(20, 10);
    for (int target : {kImageToBmp, kImageToJpeg, kImageToPng}) {
        SCOPED_TRACE(target);
        // A folder that does not exist.
        const QString missing = dir.filePath("no/such/folder/plot.img");
        // No folders are created for the path.
        EXPECT_FALSE(SaveImageFile(target, picture, missing));
        EXPECT_FALSE(QFile::exists(missing));

        // An encoder failure (no picture) leaves the previous file as it was
        // and no temporary file beside it.
        const QString existing = dir.filePath(QString("old%1.img").arg(target));
        {
            QFile f(existing);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("previous contents");
        }
        // The null picture fails in the encoder, after the old file exists.
        EXPECT_FALSE(SaveImageFile(target, QImage(), existing));
        EXPECT_EQ(ReadBytes(existing), (std::vector<unsigned char>{'p', 'r', 'e', 'v', 'i', 'o', 'u', 's', ' ', 'c',
                                                                   'o', 'n', 't', 'e', 'n', 't', 's'}));
        // A folder in the target's place.
        EXPECT_FALSE(SaveImageFile(target, picture, dir.path()));

        // A good save replaces the old file.
        EXPECT_TRUE(SaveImageFile(target, picture, existing));
        QImage back;
        EXPECT_TRUE(back.load(existing));
        EXPECT_EQ(back.size(), picture.size());
    }
    // The clipboard, an unknown target and an empty path are refused as file saves.
    EXPECT_FALSE(SaveImageFile(kImageToClipboard, picture, dir.filePath("x")));
    EXPECT_FALSE(SaveImageFile(9, picture, dir.filePath("x")));
    EXPECT_FALSE(SaveImageFile(kImageToPng, picture, QString()));
    QStringList expected = {"old1.img", "old2.img", "old3.img"};
    // Only the three old files remain, listed in name order; the targets are 1 to 3, as the
    // command tests below record.
    EXPECT_EQ(FilesIn(dir.path()), expected) << "no temporary files are left behind";
}

// Images share the program's file save: a name of 255 bytes saves, and a
// save onto a symbolic link writes the file it names and keeps the link.
TEST(ImageExportFiles, LongNamesAndLinksSave)
{
    QTemporaryDir dir;
    const QImage picture = FlatPicture(20, 10);
    // 251 characters plus ".png" make a 255-byte name.
    const QString longName = dir.filePath(QString(251, QChar('p')) + ".png");
    EXPECT_TRUE(SaveImageFile(kImageToPng, picture, longName));
    EXPECT_TRUE(QFile::exists(longName));

    const QString real = dir.filePath("real.bmp");
    const QString link = dir.filePath("link.bmp");
    {
        QFile f(real);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    ASSERT_TRUE(QFile::link(real, link));
    EXPECT_TRUE(SaveImageFile(kImageToBmp, picture, link));
    // The link stays a symbolic link, and the picture lands in the file it names.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    QImage back;
    ASSERT_TRUE(back.load(real, "BMP"));
    EXPECT_EQ(back.size(), picture.size());
}

TEST(ImageExportFiles, EncodersRejectNullPicture)
{
    std::vector<unsigned char> out{1, 2, 3};
    EXPECT_FALSE(EncodePng(QImage(), &out));
    // A failing encoder empties the output even when it held bytes before.
    EXPECT_TRUE(out.empty());
    out = {1};
    EXPECT_FALSE(EncodeJpeg(QImage(), &out));
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(EncodeBmp(QImage(), &out));
    // A null output pointer fails without encoding.
    EXPECT_FALSE(EncodePng(FlatPicture(2, 2), nullptr));
    // Beyond what a JPEG frame can hold: a failure, not an exit.
    EXPECT_FALSE(EncodeJpeg(QImage(70000, 1, QImage::Format_RGB32), &out));
    EXPECT_TRUE(out.empty());
}

// ---------------------------------------------------------------- dialog

TEST(ImageExportDialog, FiltersAndDefaultExtensions)
{
    struct Case {
        int target;
        const char* filter;
        const char* ext;
    };
    const Case cases[] = {
        {kImageToBmp, "Bitmaps (*.bmp);;All files (*.*)", "bmp"},
        {kImageToJpeg, "JPEG Image File (*.jpg);;All files (*.*)", "jpg"},
        {kImageToPng, "PNG Image File (*.png);;All files (*.*)", "png"},
        {kImageToClipboard, "", ""},
        {4, "", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.target);
        EXPECT_EQ(PictureDialogFilter(k.target), QString(k.filter));
        EXPECT_EQ(PictureDefaultExtension(k.target), QString(k.ext));
    }
}

TEST(ImageExportDialog, DialogAsksBeforeOverwritingAndAddsExtension)
{
    for (int target : {kImageToBmp, kImageToJpeg, kImageToPng}) {
        SCOPED_TRACE(target);
        QFileDialog dialog;
        // The option is set first, so the test shows that the configuration clears it.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        ConfigureSavePictureDialog(dialog, target);
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_FALSE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(dialog.nameFilters().join(";;"), PictureDialogFilter(target));
        EXPECT_EQ(dialog.defaultSuffix(), PictureDefaultExtension(target));
    }
}

TEST(ImageExportDialog, DefaultExtensionOnlyForNamesWithout)
{
    // An extension is added only when the last path component has no dot. A trailing dot, a
    // leading-dot name, an empty name, a folder path or an empty extension leave the name as it
    // is.
    const char* cases[][3] = {
        {"plot", "png", "plot.png"},
        {"/home/u/plot", "jpg", "/home/u/plot.jpg"},
        {"/home/u.v/plot", "bmp", "/home/u.v/plot.bmp"},   // a dot in a folder name only
        {"plot.png", "png", "plot.png"},
        {"plot.bmp", "png", "plot.bmp"},                   // the user's own extension stays
        {"plot.", "png", "plot."},                         // a trailing dot asks for none
        {"archive.tar.gz", "png", "archive.tar.gz"},
        {".hidden", "png", ".hidden"},
        {"", "png", ""},
        {"/home/u/", "png", "/home/u/"},
        {"plot", "", "plot"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k[0]);
        EXPECT_EQ(WithDefaultExtension(k[0], k[1]), QString(k[2]));
    }
}

// ---------------------------------------------------------------- commands

TEST(ImageExportCommand, CancelledDialogWritesAndShowsNothing)
{
    MessageRecorder messages;
    DialogStub dialog;
    QTemporaryDir dir;
    // The stub's empty answer counts as a cancelled dialog.
    for (int target : {kImageToBmp, kImageToJpeg, kImageToPng})
        ExportImage(target, FlatPicture(10, 10));
    // Each file target asks the dialog once, in the order given.
    EXPECT_EQ(dialog.targets, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(messages.Count(), 0u);
    // Nothing is written to the temporary folder, and nothing is reported.
    EXPECT_TRUE(FilesIn(dir.path()).isEmpty());
}

TEST(ImageExportCommand, ChosenFileIsWrittenInTheTargetFormat)
{
    MessageRecorder messages;
    DialogStub dialog;
    QTemporaryDir dir;
    struct Case {
        int target;
        const char* name;
        std::vector<unsigned char> magic;
    };
    const Case cases[] = {
        {kImageToBmp, "a.bmp", {'B', 'M'}},
        {kImageToJpeg, "b.jpg", {0xFF, 0xD8, 0xFF}},
        {kImageToPng, "c.png", {0x89, 'P', 'N', 'G'}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        dialog.answer = dir.filePath(k.name);
        ExportImage(k.target, FlatPicture(30, 20));
        const std::vector<unsigned char> b = ReadBytes(dialog.answer);
        ASSERT_GE(b.size(), k.magic.size());
        // Only the leading magic bytes are compared, enough to tell the three formats apart.
        EXPECT_TRUE(std::equal(k.magic.begin(), k.magic.end(), b.begin()));
    }
    EXPECT_EQ(messages.Count(), 0u);
}

TEST(ImageExportCommand, FailedSaveIsReported)
{
    MessageRecorder messages;
    DialogStub dialog;
    QTemporaryDir dir;
    const char* captions[] = {"Save As BMP", "Save As JPG", "Save As PNG"};
    for (int target : {kImageToBmp, kImageToJpeg, kImageToPng}) {
        dialog.answer = dir.filePath("missing/plot.img");
        ExportImage(target, FlatPicture(10, 10));
        // Each failure adds one warning; the targets run from 1 to 3, so the count equals the
        // target.
        ASSERT_EQ(messages.Count(), static_cast<std::size_t>(target));
        EXPECT_EQ(messages.Last().kind, MessageKind::Warning);
        EXPECT_EQ(messages.Last().caption, captions[target - 1]);
        // The message is a fixed line, the chosen path and the reason on its own line.
        EXPECT_EQ(messages.Last().text,
                  "The image could not be saved to:\n" + dialog.answer.toStdString() + "\nNo such file or directory");
    }
}

TEST(ImageExportCommand, ClipboardGetsBitmapAndConfirmation)
{
    MessageRecorder messages;
    DialogStub dialog;
    const QImage picture = FlatPicture(25, 15);
    ExportImage(kImageToClipboard, picture);
    // The clipboard target never opens the save dialog.
    EXPECT_TRUE(dialog.targets.empty());
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last().kind, MessageKind::Info);
    EXPECT_EQ(messages.Last().caption, "Copy to clipboard");
    EXPECT_EQ(messages.Last().text, "The image has been copied to the clipboard");
    const QImage got = QGuiApplication::clipboard()->image();
    ASSERT_FALSE(got.isNull());
    // The clipboard image matches the picture pixel for pixel.
    EXPECT_EQ(got.convertToFormat(QImage::Format_RGB32), picture);
}

TEST(ImageExportCommand, EmptyPictureIsNotReportedAsCopied)
{
    MessageRecorder messages;
    ExportImage(kImageToClipboard, QImage());
    ASSERT_EQ(messages.Count(), 1u);
    // A null picture gives a warning instead of the confirmation.
    EXPECT_EQ(messages.Last().kind, MessageKind::Warning);
    EXPECT_EQ(messages.Last().caption, "Copy to clipboard");
}

TEST(ImageExportCommand, OtherTargetsDoNothing)
{
    MessageRecorder messages;
    DialogStub dialog;
    // None of these values is an export target, so neither a dialog nor a message appears.
    for (int target : {-1, 4, 100})
        ExportImage(target, FlatPicture(5, 5));
    EXPECT_TRUE(dialog.targets.empty());
    EXPECT_EQ(messages.Count(), 0u);
}
