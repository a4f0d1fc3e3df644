/*
 * Provides pitch and gain factors for filter nodes, and the step of a plain filter node.
 * KeyTracking64 and GainCache recompute their exponential only when the bits of the input change,
 * so steady controls cost one comparison.
 */
#include "orrin/synth/modular/nodes/filter/svf.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace orrin::synth {

void KeyTracking::recompute(float st) noexcept {
    st_bits = orrin::bit_cast<std::uint32_t>(st);
    factor_value = math::exp2f(st / 12.0f);
}

double KeyTracking64::factor(double note, double tracking, double offset) noexcept {
    // Note 60 is neutral: note 72 with tracking 1 and no offset gives 12 semitones and a factor of
    // 2.
    const double st = std::clamp((note - 60.0) * tracking + offset, -192.0, 192.0);
    if (orrin::bit_cast<std::uint64_t>(st) != st_bits) {
        st_bits = orrin::bit_cast<std::uint64_t>(st);
        factor_value = math::exp2(st / 12.0);
    }
    return factor_value;
}

double gain_db_sanitize(double db, double low, double high) noexcept {
    // The finite test comes first because clamp would let a NaN through.
    return std::isfinite(db) ? std::clamp(db, low, high) : 0.0;
}

double GainCache::factor(double sanitized_db) noexcept {
    if (orrin::bit_cast<std::uint64_t>(sanitized_db) != db_bits) {
        db_bits = orrin::bit_cast<std::uint64_t>(sanitized_db);
        factor_value = math::pow(10.0, sanitized_db / 20.0);
    }
    return factor_value;
}

float filter_node_step(FilterNodeState& state, Inputs in, Parameters p, const NoteContext& note, float) noexcept {
    const float factor = state.tracking.factor(note.note, p[2], in[1]);
    state.design.set_cutoff_resonance(p[0] * factor, p[1] + in[2]);
    const float x = in[0];
    const filter::SvfOutputs y = state.design.tick(x);
    switch (state.response) {
        case FilterMode::Lowpass: return y.low;
        case FilterMode::Bandpass: return y.band;
        case FilterMode::Highpass: break;
    }
    // High-pass is the input minus the scaled band and the low output of the same tick.
    return x - state.design.k * y.band - y.low;
}

}  // namespace orrin::synth
