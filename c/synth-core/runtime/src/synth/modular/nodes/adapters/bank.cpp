/*
 * Runs a filter bank node for one sample: parameters and input offsets form the bank's controls,
 * the dry input is split into sections, and each section is scaled by its own level. The scaled
 * sections go out singly and also as a sum blended with the dry signal. Filter memory and the
 * cached output gain live in the node state between calls.
 */
#include "orrin/synth/modular/nodes/adapters/bank.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace orrin::synth {

namespace {

// Parameter rows.
constexpr std::size_t kCoarse = 0, kQuality = 1, kSpacing = 2, kLowCutoff = 3, kHighCutoff = 4, kOutputGain = 5,
                      kMix = 6, kKeyTracking = 7, kFirstLevel = 8, kFirstCentre = 22;
// Input ports.
constexpr std::size_t kAudio = 0, kTuningOffset = 1, kQOffset = 2, kMixOffset = 3, kFirstLevelOffset = 4;

}  // namespace

void filter_bank_step(FilterBankNodeState& state, Inputs in, Parameters p, const NoteContext& note, Outputs out,
                      float) noexcept {
    filter::FilterBankParameters controls;
    for (std::size_t k = 0; k < filter::kFilterBankBands; ++k) controls.centres[k] = p[kFirstCentre + k];
    // Key tracking pivots on note 60: note 72 with tracking 1 adds 12 to the shift, with tracking
    // 0.5 it adds 6.
    controls.shift = (note.note - 60.0f) * p[kKeyTracking] + (p[kCoarse] + in[kTuningOffset]);
    controls.width = p[kQuality] + in[kQOffset];
    controls.spacing = p[kSpacing];
    controls.low_pass_hz = p[kLowCutoff];
    controls.high_pass_hz = p[kHighCutoff];
    state.bank.set(controls);

    // The power is computed only when the decibel value changes; 20 dB gives a factor of 10.
    // Comparing bits lets an unchanged NaN count as unchanged.
    if (orrin::bit_cast<std::uint32_t>(p[kOutputGain]) != orrin::bit_cast<std::uint32_t>(state.gain_db)) {
        state.gain_db = p[kOutputGain];
        state.gain = math::powf(10.0f, p[kOutputGain] / 20.0f);
    }

    const float dry = in[kAudio];
    const std::array<float, filter::kFilterBankSections> bands = state.bank.process(dry);
    float sum = 0.0f;
    for (std::size_t k = 0; k < filter::kFilterBankSections; ++k) {
        const float raw = p[kFirstLevel + k] + in[kFirstLevelOffset + k];
        // A non-finite level mutes its band only.
        const float level = std::isfinite(raw) ? std::clamp(raw, -4.0f, 4.0f) : 0.0f;
        const float y = bands[k] * level;
        sum += y;
        // Section outputs carry level and gain but ignore the mix.
        out[1 + k] = y * state.gain;
    }
    const float raw_mix = p[kMix] + in[kMixOffset];
    // A non-finite mix means fully wet. With dry 1, sum 3 and mix 0.25, the blend before gain is
    // 1.5.
    const float mix = std::isfinite(raw_mix) ? std::clamp(raw_mix, 0.0f, 1.0f) : 1.0f;
    out[0] = ((sum - dry) * mix + dry) * state.gain;
}

}  // namespace orrin::synth
