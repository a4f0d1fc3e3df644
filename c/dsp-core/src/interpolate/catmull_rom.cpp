/*
 * Reads a table at a fractional position through a cubic over four neighbouring entries, repeating
 * the end entries outside the table. The curve passes through the entries: t = 0 gives p1.
 */
#include "orrin/dsp/interpolate/catmull_rom.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "orrin/base/saturating.hpp"

namespace orrin::dsp {

namespace {

using Index = std::int64_t;
constexpr Index kIndexMax = std::numeric_limits<Index>::max();
constexpr Index kIndexMin = std::numeric_limits<Index>::min();

// Casting a double outside the integer range is undefined, so such values saturate first; -2^63
// itself still fits.
Index saturating_floor(double floor_value) noexcept {
    // 2^63 is the first double past the range.
    if (floor_value >= 9223372036854775808.0) return kIndexMax;
    if (floor_value < -9223372036854775808.0) return kIndexMin;
    return static_cast<Index>(floor_value);
}

}  // namespace

float catmull_rom_sample(std::span<const float> table, double position) noexcept {
    if (table.empty() || !std::isfinite(position)) return 0.0f;
    const double whole = std::floor(position);
    const Index i = saturating_floor(whole);
    const Index last = static_cast<Index>(table.size()) - 1;
    // The saturating sum keeps i + 2 from overflowing before the clamp. With four entries,
    // position 3.25 reads entries 2, 3, 3, 3 with t = 0.25.
    auto at = [&](Index offset) {
        return table[static_cast<std::size_t>(std::clamp(saturating_add(i, offset), Index{0}, last))];
    };
    const float p0 = at(-1);
    const float p1 = at(0);
    const float p2 = at(1);
    const float p3 = at(2);
    const auto t = static_cast<float>(position - whole);

    const float q = -0.5f * p0;
    const float a3 = ((1.5f * p1 + q) - 1.5f * p2) + 0.5f * p3;
    const float a2 = (p2 + p2 + (-2.5f * p1 + p0)) - 0.5f * p3;
    const float a1 = 0.5f * p2 + q;
    return ((a3 * t + a2) * t + a1) * t + p1;
}

}  // namespace orrin::dsp
