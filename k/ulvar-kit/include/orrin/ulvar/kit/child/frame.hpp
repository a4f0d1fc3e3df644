// How the child window's frames become X images: the server pixel layout of
// the parent's visual, the conversion of one source pixel, and the cut of a
// frame into PutImage strips that fit the server's request size.
//
// Source pixels are 32-bit values, alpha in bits 24-31, red 16-23, green 8-15,
// blue 0-7, rows top to bottom without gaps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "orrin/base/error.hpp"
#include "orrin/ulvar/kit/child/error.hpp"

namespace orrin::ulvar::kit::child {

// Limits shared by creation, resizing, presentation and ConfigureNotify.
inline constexpr std::uint32_t kMaxChildSide = 8192;
inline constexpr std::uint64_t kMaxChildPixels = 0x1000000;

constexpr bool dimensions_fit(std::uint32_t width, std::uint32_t height) noexcept {
    return width <= kMaxChildSide && height <= kMaxChildSide && std::uint64_t{width} * height <= kMaxChildPixels;
}

struct PixelLayout {
    bool has_alpha = false;
    std::uint32_t alpha_shift = 0;
    std::uint32_t red_shift = 16;
    std::uint32_t green_shift = 8;
    std::uint32_t blue_shift = 0;
    std::uint8_t depth = 24;
    std::uint8_t byte_order = 0;  // 0 LSBFirst, 1 MSBFirst (the image byte order)
    friend bool operator==(const PixelLayout&, const PixelLayout&) = default;
};

// What the server says of the parent's visual and its depth's pixmap format.
struct VisualFormat {
    std::uint8_t depth = 24;
    std::uint8_t visual_class = 4;  // X's TrueColor
    std::uint32_t red_mask = 0xFF0000;
    std::uint32_t green_mask = 0x00FF00;
    std::uint32_t blue_mask = 0x0000FF;
    std::uint8_t bits_per_pixel = 32;
    std::uint8_t scanline_pad = 32;
    std::uint8_t byte_order = 0;
};

inline constexpr std::uint8_t kTrueColor = 4;

// The layout of a 24- or 32-bit TrueColor visual with 32 bits per pixel and
// three 8-bit channels; nothing for any other.
std::optional<PixelLayout> derive_pixel_layout(const VisualFormat& format) noexcept;

// The server pixel of one source pixel, as the four bytes go in memory.
std::uint32_t convert_pixel(const PixelLayout& layout, std::uint32_t argb) noexcept;

// Whether source pixels are already the server's (sent without conversion).
bool is_native(const PixelLayout& layout) noexcept;

struct StripPlan {
    std::size_t budget = 0;  // payload bytes per request
    std::uint32_t strip_width = 1;
    std::uint32_t strip_rows = 1;
    friend bool operator==(const StripPlan&, const StripPlan&) = default;
};

inline constexpr std::size_t kPutImageHeaderBytes = 28;  // with the BIG-REQUESTS length
inline constexpr std::size_t kMaxStripBytes = 1048576;

// The strip size for a frame of width x height (both non-zero) under the
// server's maximum request length in bytes; UnsupportedVisual when not one
// pixel fits.
Result<StripPlan, ChildWindowError> plan_strips(std::size_t max_request_bytes, std::uint32_t width,
                                                std::uint32_t height);

struct Strip {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Strip&, const Strip&) = default;
};

// Calls f(strip) left to right along each band of rows, band after band.
template <class F>
void for_each_strip(const StripPlan& plan, std::uint32_t width, std::uint32_t height, F&& f) {
    for (std::uint32_t y = 0; y < height; y += plan.strip_rows) {
        const std::uint32_t rows = height - y < plan.strip_rows ? height - y : plan.strip_rows;
        for (std::uint32_t x = 0; x < width; x += plan.strip_width) {
            const std::uint32_t cols = width - x < plan.strip_width ? width - x : plan.strip_width;
            f(Strip{x, y, cols, rows});
        }
    }
}

}  // namespace orrin::ulvar::kit::child
