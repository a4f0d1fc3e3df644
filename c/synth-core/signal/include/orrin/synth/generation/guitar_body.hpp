// The guitar body: three band-pass resonances (110, 205 and 435 Hz divided by
// the body size) mixed with the dry signal, then a 48 Hz high-pass and a
// low-pass at min(0.32 × rate, 8500) Hz. Shared by the guitar voices and the
// guitar-string instrument.
#pragma once

#include <array>

#include "orrin/filter/svf/design.hpp"

namespace orrin::synth {

struct GuitarBody {
    // Band-passes 1..3, high-pass, low-pass.
    std::array<filter::SvfDesign, 5> filters;

    static GuitarBody design(float sample_rate, float body_size) noexcept;
    // Moves the three resonances to a new body size; the shaping filters stay.
    void retune(float body_size) noexcept;
    // Filter memories 0.
    void clear() noexcept;

    // One sample: resonances weighted by `mix`, plus 0.72 of the dry input,
    // through the high-pass and the low-pass.
    float process(float x, float mix) noexcept {
        const float b1 = filters[0].tick(x).band;
        const float b2 = filters[1].tick(x).band;
        const float b3 = filters[2].tick(x).band;
        const float u = mix * (b1 * (0.54f / 6.5f) + b2 * (0.3f / 8.5f) + b3 * (0.18f / 7.0f)) + x * 0.72f;
        const filter::SvfOutputs h = filters[3].tick(u);
        const float high = u - filters[3].k * h.band - h.low;
        return filters[4].tick(high).low;
    }
};

}  // namespace orrin::synth
