// The canvas's direct access to the image's pixels, shared by its drawing
// files.
#pragma once

#include <QImage>

#include <algorithm>
#include <cstdint>

namespace canvas_detail {

constexpr std::uint32_t kOpaque = 0xFF000000u;

// Direct pixel access for one drawing call.
class Pixels {
public:
    explicit Pixels(QImage& image)
        : m_bits(reinterpret_cast<std::uint32_t*>(image.bits())),
          m_stride(image.bytesPerLine() / 4)
    {
    }
    Pixels(std::uint32_t* bits, std::int64_t stride) : m_bits(bits), m_stride(stride) {}
    std::uint32_t& At(std::int64_t x, std::int64_t y) { return m_bits[y * m_stride + x]; }
    void Put(std::int64_t x, std::int64_t y, std::uint32_t rgb, bool xorMode)
    {
        std::uint32_t& p = At(x, y);
        p = xorMode ? (p ^ rgb) : (rgb | kOpaque);
    }
    // x0..x1 inclusive; the caller has clipped them.
    void Run(std::int64_t y, std::int64_t x0, std::int64_t x1, std::uint32_t rgb, bool xorMode)
    {
        if (x0 > x1)
            return;
        std::uint32_t* p = &At(x0, y);
        std::uint32_t* const end = p + (x1 - x0 + 1);
        if (xorMode) {
            for (; p != end; ++p)
                *p ^= rgb;
        } else {
            std::fill(p, end, rgb | kOpaque);
        }
    }

private:
    std::uint32_t* m_bits;
    std::int64_t m_stride;
};

} // namespace canvas_detail
