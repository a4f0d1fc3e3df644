/*
 * Computes the built-in stereo sample from formulas: each channel is two sine partials under a
 * shared tremolo, written as interleaved left and right values.
 */
#include "orrin/synth/modular/sample/builtin.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

#include <cmath>

namespace orrin::synth {

SampleSpec builtin_preset_sample() {
    // 4π and 440π as the binary64 values the sound is defined with.
    constexpr double kTremoloRadians = 12.566370614359172;
    constexpr double kFundamentalRadians = 1382.300767579509;

    SampleSpec sample;
    sample.id = kBuiltinSampleId;
    sample.sample_rate = kBuiltinSampleRate;
    // Must agree with the fundamental below, as 440π radians per second is 220 Hz.
    sample.root_frequency = 220.0f;
    sample.channels = 2;
    sample.edge = SampleEdge::Clamp;
    sample.reduction = SampleReduction::OrderedF64;
    sample.pcm.resize(2 * std::size_t{kBuiltinSampleFrames});
    for (std::uint32_t k = 0; k < kBuiltinSampleFrames; ++k) {
        // The divisor is written out here, so it has to match kBuiltinSampleRate.
        const double t = static_cast<double>(k) / 48000.0;
        // Swings between 0.4 and 1.0 twice a second, starting at 1.0.
        const double gain = 0.3 * math::cos(kTremoloRadians * t) + 0.7;
        const double theta = kFundamentalRadians * t;
        // The amplitudes add up to at most 0.31 here and 0.26 on the right, well within full
        // scale.
        const double left = (0.25 * math::sin(theta) + 0.06 * math::sin(3.01 * theta)) * gain;
        const double right = (0.21 * math::sin(theta + 0.31) + 0.05 * math::sin(4.03 * theta)) * gain;
        sample.pcm[2 * std::size_t{k}] = static_cast<float>(left);
        sample.pcm[2 * std::size_t{k} + 1] = static_cast<float>(right);
    }
    return sample;
}

}  // namespace orrin::synth
