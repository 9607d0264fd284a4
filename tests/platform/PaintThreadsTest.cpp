// Qt's painting under an address-space limit: Qt's raster engine splits a
// large fill or image conversion over its thread pool and waits for every
// part. With the program's start-up done (the test main does what the
// program's main does), a paint whose address space has no room for another
// thread's stack ends, with the right pixels, instead of waiting for a part
// no thread will run.
#include <QColor>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "common/MemoryLimit.h"

namespace {

// The room left under the limit: less than a thread's stack of the
// system's default size (8 MB), more than the paint allocates.
constexpr std::size_t kHeadroom = std::size_t{6} << 20;

TEST(PaintThreads, ALargePaintEndsWhenNoOtherThreadCanBeStarted)
{
    if (!kAddressSpaceLimitWorks)
        GTEST_SKIP() << "an address-space limit cannot be tested under a sanitizer";
    const std::string found = RunInFreshProcess("paint", [](ChildChecks& check) {
        // Made before the limit; the paint itself needs little room, the
        // conversion room for what it makes (4 MB).
        QImage image(2400, 2400, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0, 0, 255));
        QImage other(1200, 1200, QImage::Format_RGB32);
        other.fill(QColor(10, 20, 30));
        check.Expect(LimitAddressSpace(kHeadroom), "the limit is set");
        {
            // A translucent fill over many lines is blended in parts.
            QPainter painter(&image);
            painter.fillRect(image.rect(), QColor(255, 0, 0, 128));
        }
        // So is the conversion of a large image.
        const QImage converted = other.convertToFormat(QImage::Format_RGB888);
        RaiseAddressSpaceLimit();

        const QColor corner = image.pixelColor(image.width() - 1, image.height() - 1);
        check.Expect(corner.red() >= 127 && corner.red() <= 128 && corner.blue() >= 127 && corner.blue() <= 128,
                     "the fill blended to the last pixel");
        check.Expect(converted.format() == QImage::Format_RGB888 &&
                         converted.pixelColor(converted.width() - 1, converted.height() - 1) == QColor(10, 20, 30),
                     "the image converted");
    });
    EXPECT_EQ(found, "");
}

} // namespace
