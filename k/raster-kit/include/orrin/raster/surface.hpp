// The renderer's pixel format and the borrowed surface view.
//
// A pixel is 32 bits, 4 bytes in memory order: bytes 0 to 2 colour, byte 3
// alpha, premultiplied and gamma-encoded as the GUI gives them. Whether bytes 0
// and 2 hold red or blue is the renderer's channel-swap flag; no kernel knows.
// The value 0 is transparent black, what every new surface starts as.
#pragma once

#include <bit>
#include <cstdint>
#include <span>
#include <string_view>

namespace orrin::raster {

static_assert(std::endian::native == std::endian::little, "pixel bytes are read from 32-bit words");

// Byte i (0 to 3) of a pixel.
constexpr std::uint32_t channel(std::uint32_t pixel, unsigned i) noexcept { return (pixel >> (8 * i)) & 0xFFu; }
constexpr std::uint32_t pack_pixel(std::uint32_t b0, std::uint32_t b1, std::uint32_t b2, std::uint32_t b3) noexcept {
    return b0 | (b1 << 8) | (b2 << 16) | (b3 << 24);
}
// Bytes 0 and 2 exchanged.
constexpr std::uint32_t swap_channels(std::uint32_t pixel) noexcept {
    return (pixel & 0xFF00FF00u) | ((pixel & 0xFFu) << 16) | ((pixel >> 16) & 0xFFu);
}

// Stops with "assertion failed: <left> == <right> (left: a, right: b)".
[[noreturn]] void stop_unequal(std::string_view left, std::string_view right, std::uint64_t a, std::uint64_t b);
inline void check_equal(std::uint64_t a, std::uint64_t b, std::string_view left, std::string_view right) {
    if (a != b) [[unlikely]] {
        stop_unequal(left, right, a, b);
    }
}

// Stops: a pixel or texel index at or beyond the count.
[[noreturn]] void stop_index(std::uint64_t index, std::uint64_t count);
inline void check_index(std::uint64_t index, std::uint64_t count) {
    if (index >= count) [[unlikely]] {
        stop_index(index, count);
    }
}

// A view of caller-owned pixels, rows top to bottom without padding: (x, y) is
// pixels[y × width + x]. The pixel count is not compared with width × height
// (the compositor checks what it relies on); every index written is checked
// against the count.
class PixelBuffer {
public:
    // Stops with "assertion failed: width > 0" / "assertion failed: height > 0".
    PixelBuffer(std::span<std::uint32_t> pixels, std::uint64_t width, std::uint64_t height);

    std::span<std::uint32_t> pixels() const noexcept { return pixels_; }
    std::uint64_t width() const noexcept { return width_; }
    std::uint64_t height() const noexcept { return height_; }
    std::uint64_t max_x() const noexcept { return width_ - 1; }
    std::uint64_t max_y() const noexcept { return height_ - 1; }

    std::uint32_t& at(std::uint64_t x, std::uint64_t y) const { return row(x, y, 1)[0]; }
    // count pixels of row y from column x, within the row and the storage.
    std::span<std::uint32_t> row(std::uint64_t x, std::uint64_t y, std::uint64_t count) const {
        const std::uint64_t size = pixels_.size();
        const bool inside = x <= width_ && count <= width_ - x && y <= size / width_;
        const std::uint64_t first = inside ? y * width_ + x : size;
        if (!inside || first > size || count > size - first) [[unlikely]] {
            stop_index(first + count, size);
        }
        return pixels_.subspan(first, count);
    }

private:
    std::span<std::uint32_t> pixels_;
    std::uint64_t width_;
    std::uint64_t height_;
};

}  // namespace orrin::raster
