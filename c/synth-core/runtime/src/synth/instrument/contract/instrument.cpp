/*
 * Supplies the base answers of an instrument without probing or offline workers, and the clean-up
 * of expression and velocity values.
 */
#include "orrin/synth/instrument/contract/instrument.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/saturating.hpp"

namespace orrin::synth {

Status<ProbeError> Instrument::probe_observation_boxed(const ProbeRequest&, ProbeObservation32&) {
    return fail(ProbeError::of(ProbeError::Kind::UnsupportedInstrument));
}

Status<ProbeError> Instrument::probe_observation(const ProbeRequest&, ProbeObservation&) {
    return fail(ProbeError::of(ProbeError::Kind::UnsupportedInstrument));
}

std::size_t Instrument::attach_offline_workers(std::shared_ptr<OfflineVoiceExecutor> executor) {
    executor.reset();
    return 0;
}

namespace {
float finite_or_zero(float v) noexcept { return std::isfinite(v) ? v : 0.0f; }
}  // namespace

// Non-finite fields become 0 before the clamp, which would let NaN through; an infinite pitch bend
// therefore gives 0, not 120.
Expression sanitize_expression(const Expression& e) noexcept {
    return Expression{
        .pitch_bend_semitones = std::clamp(finite_or_zero(e.pitch_bend_semitones), -120.0f, 120.0f),
        .pressure = std::clamp(finite_or_zero(e.pressure), 0.0f, 1.0f),
        .mod_wheel = std::clamp(finite_or_zero(e.mod_wheel), 0.0f, 1.0f),
        .timbre = std::clamp(finite_or_zero(e.timbre), 0.0f, 1.0f),
    };
}

// Rounds to the nearest of 0 to 127: 0.5 gives 63.5 and so 64, while 0.003 gives 0.381 and so 0.
std::uint8_t velocity_byte(float velocity) noexcept {
    const float v = std::clamp(finite_or_zero(velocity), 0.0f, 1.0f);
    return saturating_byte(std::round(v * 127.0f));
}

}  // namespace orrin::synth
