#include "orrin/synth/modular/runtime/output/return_decimator.hpp"

#include "orrin/base/assert.hpp"

namespace orrin::synth {

double halfband_step(ReturnDecimator& state, std::span<const double, kReturnCoefficients> coefficients,
                     std::array<double, 2> pair) noexcept {
    auto& ring = state.half_ring;
    const std::uint32_t newest = (state.half_position + 2) & 63;
    ring[(state.half_position + 1) & 63] = pair[0];
    ring[newest] = pair[1];
    state.half_position = newest;
    double sum = -0.0;
    for (std::uint32_t i = 0; i < 24; ++i) {
        sum = sum + coefficients[i] * ring[(newest - 2 * i) & 63];
    }
    return 0.5 * ring[(newest - 23) & 63] + sum;
}

namespace {

double final_stage(ReturnDecimator& state, std::span<const double, kReturnCoefficients> coefficients, double first,
                   double second) noexcept {
    auto& ring = state.final_ring;
    const std::uint32_t newest = (state.final_position + 2) & 127;
    ring[(state.final_position + 1) & 127] = first;
    ring[newest] = second;
    state.final_position = newest;
    double sum = -0.0;
    for (std::uint32_t k = 0; k < 79; ++k) {
        sum = sum + coefficients[24 + k] * ring[(newest - k) & 127];
    }
    return sum;
}

}  // namespace

double ReturnDecimator::process(ReturnDecimator& state, std::span<const double, kReturnCoefficients> coefficients,
                                std::uint8_t factor, std::span<const double> samples) noexcept {
    const std::size_t needed = factor == 1 ? 2 : (factor == 2 ? 4 : 1);
    check(samples.size() >= needed, "graph return receives one oversampled period per call");
    if (factor == 1) {
        return final_stage(state, coefficients, samples[0], samples[1]);
    }
    if (factor == 2) {
        const double y1 = halfband_step(state, coefficients, {samples[0], samples[1]});
        const double y2 = halfband_step(state, coefficients, {samples[2], samples[3]});
        return final_stage(state, coefficients, y1, y2);
    }
    return samples[0];
}

}  // namespace orrin::synth
