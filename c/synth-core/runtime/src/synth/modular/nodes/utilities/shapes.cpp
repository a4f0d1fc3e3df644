/*
 * Wraps a phase into one cycle and evaluates a waveform there, for one shape or for four packed a
 * byte each into a selector. The double-precision overload leaves the work to sync_shapes.
 */
#include "orrin/synth/modular/nodes/utilities/shapes.hpp"

#include <cmath>
#include <numbers>

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/synth/sync/shape/phase.hpp"

namespace orrin::synth {

float lfo_shape_value(std::uint8_t shape, float phase) noexcept {
    // floor wraps negative phases upwards, so -0.25 becomes 0.75; a non-finite phase counts as 0.
    float p = std::isfinite(phase) ? phase - std::floor(phase) : 0.0f;
    if (p >= 1.0f) p = 0.0f;  // a tiny negative phase rounds up to 1
    switch (shape) {
        case 1: return 2.0f * p - 1.0f;
        case 2: return p < 0.5f ? 1.0f : -1.0f;
        case 3: return 1.0f - 4.0f * std::fabs(p - 0.5f);
        default: return math::sinf(2.0f * std::numbers::pi_v<float> * p);
    }
}

std::array<float, 4> four_shapes(std::uint32_t selector, float phase) noexcept {
    std::array<float, 4> out{};
    // Lane 0 reads the lowest byte: 0x0201 gives shape 1, shape 2, then the default sine twice.
    for (std::size_t i = 0; i < 4; ++i) out[i] = lfo_shape_value(static_cast<std::uint8_t>(selector >> (8 * i)), phase);
    return out;
}

std::array<double, 4> four_shapes(std::uint32_t selector, const PrecisePhase& phase, double pulse_width) noexcept {
    return sync_shapes(SyncPhaseRecord{.phase = phase.phase()}, selector, pulse_width);
}

}  // namespace orrin::synth
