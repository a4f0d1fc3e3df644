// The three-band crossover of the band-split effects: a fourth-order
// Linkwitz-Riley split at the low frequency, another on its high side at the
// high frequency, and an all-pass at the high frequency on the low band, so
// the three bands sum to the input through two all-passes (flat magnitude).
#pragma once

#include <array>
#include <span>

#include "orrin/filter/ramp/parameter_ramp.hpp"
#include "orrin/filter/svf/design.hpp"
#include "orrin/fx/graph/control.hpp"
#include "orrin/fx/graph/parameter_control.hpp"

namespace orrin::fx {

struct Bands {
    double low = 0.0;
    double mid = 0.0;
    double high = 0.0;
};

// One channel: two low-split sections, two high-split sections, the all-pass.
struct Crossover {
    std::array<filter::SvfDesign64, 5> sections;
};

Crossover crossover_new(FrequencyPair pair, float sample_rate) noexcept;
// Retunes the sections and keeps their integrators.
void crossover_set_frequencies(Crossover& crossover, FrequencyPair pair) noexcept;
Bands crossover_split(Crossover& crossover, double x) noexcept;
void crossover_reset(Crossover& crossover) noexcept;
// Every integrator exactly 0.
bool crossover_at_rest(const Crossover& crossover) noexcept;

// Both channels of one crossover: the sections' tuning once (their own
// integrators stay 0), each integrator's left and right side by side, so the
// channels step at once. Each channel gets the bits of its own `Crossover`.
struct StereoCrossover {
    using Pair = double __attribute__((vector_size(16)));  // left, right
    std::array<filter::SvfDesign64, 5> sections;
    std::array<Pair, 5> ic1{};
    std::array<Pair, 5> ic2{};
};

struct StereoBands {
    Bands left;
    Bands right;
};

StereoCrossover stereo_crossover_new(FrequencyPair pair, float sample_rate) noexcept;
void crossover_set_frequencies(StereoCrossover& crossover, FrequencyPair pair) noexcept;
StereoBands crossover_split(StereoCrossover& crossover, double left, double right) noexcept;
// `crossover_split` frame after frame, each input rounded to binary32 first
// (as a frame step takes it), frame j's bands into out[j] (as many as `in`
// holds), the integrators kept in registers between frames.
void crossover_split_run(StereoCrossover& crossover, std::span<const WideFrame> in,
                         std::span<StereoBands> out) noexcept;
void crossover_reset(StereoCrossover& crossover) noexcept;
bool crossover_at_rest(const StereoCrossover& crossover) noexcept;

// A one-pole glide of a band, monitor or curve weight: 4 ms at the rate,
// resting at `value`.
filter::ParameterRamp weight_ramp(double value, float sample_rate) noexcept;

}  // namespace orrin::fx
