#include "orrin/synth/phase_reconstruction/enclosure.hpp"

#include <cmath>

namespace orrin::synth {

using dsp::RoundedInterval;

std::optional<Enclosure> cell_window(std::uint64_t index, double lower, double upper) noexcept {
    // Written so that any NaN fails a test.
    if (index >= 32 || !std::isfinite(lower) || !std::isfinite(upper) || !(lower <= upper) || upper > 1.0 ||
        lower < 0.0) {
        return std::nullopt;
    }
    const double cell = static_cast<double>(index);
    const RoundedInterval s = dsp::interval_add({cell, cell}, {lower, upper});
    RoundedInterval q = dsp::interval_div(s, {32.0, 32.0});
    // The outward steps may leave the block by a few ulps; the points do not.
    q = dsp::interval_clamp(q, 0.0, 1.0);
    return dsp::interval_sub(q, {0.5, 0.5});
}

std::array<Enclosure, 31> monomial_moments(Enclosure a, Enclosure b, Enclosure scale) noexcept {
    std::array<Enclosure, 31> m{};
    Enclosure pa = a;
    Enclosure pb = b;
    for (std::size_t i = 1; i <= 31; ++i) {
        const double n = static_cast<double>(i);
        const Enclosure q = dsp::interval_div(dsp::interval_sub(pb, pa), {n, n});
        pa = enclosure_product(pa, a);
        pb = enclosure_product(pb, b);
        m[i - 1] = enclosure_product(q, scale);
    }
    return m;
}

}  // namespace orrin::synth
