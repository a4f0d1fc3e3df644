// The comb resonator's loop design (integer delay, fractional-delay weight,
// loop gain) from its resolved settings, and the frequency response of that
// design for the module's loop-response plot.
#pragma once

#include <cstdint>

#include "orrin/synth/modular/comb_memory/layout.hpp"
#include "orrin/synth/modular/patch/node_kind.hpp"

namespace orrin::synth {

// The comb node's settings; resolve() clamps raw parameter values.
struct CombSettings {
    double frequency = 440.0;  // Hz, [lowest_hz, rate / 8]
    double feedback = 0.8;     // signed loop feedback, +-0.999999
    double damping = 0.25;     // loop damping memory, [0, 0.95]
    double decay_ms = 1000.0;  // fundamental decay target, [50, 60000]
    double excitation = 1.0;   // [0, 4]
    double output = 1.0;       // [-4, 4]
    double mix = 1.0;          // dry/resonant mix, [0, 1]

    // Non-finite values take the defaults above, then every value is clamped.
    static CombSettings resolve(const CombSettings& raw, const CombMemoryLayout& layout) noexcept;

    friend bool operator==(const CombSettings&, const CombSettings&) = default;
};

// CombMode (node_kind.hpp): Feedback takes the signed feedback setting as the
// loop gain; DecayPositive follows the 60 dB decay target with a positive loop,
// DecayNegative with a negative one.

struct CombDesign {
    double rate = 0.0;
    double requested_frequency = 0.0;  // raw setting, 440 when not finite
    double frequency = 0.0;            // resolved
    std::uint64_t delay_frames = 0;
    double fraction_weight = 0.0;  // weight of the extra one-frame delay, 0..1
    double gain = 0.0;             // loop gain, +-0.999999
    double damping = 0.0;
    double decay_ms = 0.0;
    double decay_factor = 1.0;  // exp(-lambda), 1 in feedback mode
    double unclamped_gain = 0.0;
    bool gain_limited = false;  // a decay mode needed a gain beyond +-0.999999

    friend bool operator==(const CombDesign&, const CombDesign&) = default;
};

struct ComplexResponse {
    double re = 0.0;
    double im = 0.0;
};

namespace resonator_response {

CombDesign design(const CombMemoryLayout& layout, CombMode mode, const CombSettings& raw) noexcept;

// Response of the resonant path at frequency_hz (clamped to 0..rate / 2, a
// non-finite frequency counts as 0).
ComplexResponse evaluate(const CombDesign& design, double frequency_hz) noexcept;

// Magnitude of the module's whole output: dry and resonant paths mixed, with
// the output and excitation gains (raw settings; non-finite gains take 1).
double magnitude(const CombDesign& design, const CombSettings& raw, double frequency_hz) noexcept;

}  // namespace resonator_response

}  // namespace orrin::synth
