#include "orrin/base/assert.hpp"
#include "orrin/synth/phase_reconstruction/trajectory/polynomial.hpp"
#include "orrin/synth/phase_reconstruction/trajectory/polynomial/midpoint/endpoints.hpp"
#include "synth/phase_reconstruction/trajectory/polynomial/midpoint/basis_table.hpp"

namespace orrin::synth {

std::array<Enclosure, 20> ordered_interval_row(std::span<const double, 20> lower,
                                               std::span<const double, 20> upper) noexcept {
    std::array<Enclosure, 20> row{};
    for (std::size_t k = 0; k < 20; ++k) {
        const auto [lo, hi] = checked_interval_pair(lower[k], upper[k]);
        row[k] = Enclosure{lo, hi};
    }
    return row;
}

std::array<Enclosure, 20> midpoint_basis_row(std::size_t i) noexcept {
    check(i < 20, "midpoint basis row");
    // Each stored entry is the point interval of the exact coefficient rounded
    // to nearest; the channel error terms certify what the rounding misses.
    const std::span<const double, 20> row(midpoint_basis_detail::kBasis[i]);
    return ordered_interval_row(row, row);
}

}  // namespace orrin::synth
