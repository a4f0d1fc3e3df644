// The one float-to-integer conversion of the renderer: truncation towards zero
// that saturates at the integer type's bounds, NaN giving 0. A plain cast of
// NaN or of an out-of-range value is undefined behaviour.
#pragma once

#include <concepts>
#include <limits>

namespace orrin::raster {

template <std::integral I, std::floating_point F>
constexpr I saturate_to(F v) noexcept {
    using L = std::numeric_limits<I>;
    // Both bounds are powers of two (or 0), exact in every floating type.
    constexpr F lo = static_cast<F>(L::min());
    constexpr F hi = L::is_signed ? -lo : static_cast<F>(L::max() / 2 + 1) * F(2);
    if (v != v) return 0;
    if (v >= hi) return L::max();
    if constexpr (L::is_signed) {
        if (v <= lo) return L::min();
    } else {
        if (v <= F(-1)) return 0;
    }
    return static_cast<I>(v);
}

}  // namespace orrin::raster
