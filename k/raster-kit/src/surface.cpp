/*
 * Builds the messages for failed size and index checks, and sets up a pixel view that refuses a
 * zero width or height.
 */
#include "orrin/raster/surface.hpp"

#include <string>

#include "orrin/base/assert.hpp"

namespace orrin::raster {

// Comparing a with b at 3 and 4 reads "assertion failed: a == b (left: 3, right: 4)".
void stop_unequal(std::string_view left, std::string_view right, std::uint64_t a, std::uint64_t b) {
    std::string m = "assertion failed: ";
    m.append(left).append(" == ").append(right);
    m.append(" (left: ").append(std::to_string(a)).append(", right: ").append(std::to_string(b)).append(")");
    stop(m);
}

void stop_index(std::uint64_t index, std::uint64_t count) {
    stop("index " + std::to_string(index) + " out of range for " + std::to_string(count) + " pixels");
}

// The buffer is a view: the caller's pixels must outlive it.
PixelBuffer::PixelBuffer(std::span<std::uint32_t> pixels, std::uint64_t width, std::uint64_t height)
    : pixels_(pixels), width_(width), height_(height) {
    check(width > 0, "assertion failed: width > 0");
    check(height > 0, "assertion failed: height > 0");
}

}  // namespace orrin::raster
