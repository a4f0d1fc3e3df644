/*
 * Steps an attack, decay, sustain and release level one sample at a time, under one of two laws
 * fixed at construction. The legacy binary32 envelope does its own work and is merely forwarded
 * to; the binary64 law is computed here as one-pole steps with rounding compensation. Configuring
 * turns times into per-sample coefficients, start and release change the stage, and each step
 * moves the value and may move on to the next stage. The two laws share one variant, so every
 * access first finds out which one is held.
 */
#include "orrin/synth/modular/laws/envelope.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/base/cpu/lanes/transcendental.hpp"

namespace orrin::synth {

namespace {

// The attack aims at 1.3 from 0, so at level 1.0 a distance of 0.3 is left. Reaching that takes
// ln(1.3 / 0.3) time constants, which makes the configured time the time to full level.
constexpr double kAttackSpan = 1.4663370687934272;    // ln(1.3 / 0.3)
// After this many time constants a thousandth of the distance remains.
constexpr double kDecayTimeSpan = 6.907755278982137;  // ln(1000)
// The release aims at -0.0001, so from 1 to 0 the distance shrinks from 1.0001 to 0.0001, a ratio
// of 10001.
constexpr double kReleaseSpan = 9.210440366976517;    // ln(10001)

// Gives 1 - exp(-span / samples); expm1 keeps the digits that a subtraction from 1 would lose for
// long times. An attack of 10 ms at 48000 is 480 samples and gives about 0.00305. The floor of one
// sample prevents a division by zero, and a zero attack then reaches about 1.0 in its first step.
double coefficient(double span, double samples) noexcept { return -math::expm1(-span / std::max(1.0, samples)); }

// One compensated one-pole step of the value toward `target`.
void compensated_step(double& value, double& compensation, double target, double k) noexcept {
    // The compensation is the rounding error of the previous addition, taken off this increment.
    // Long segments add tiny increments, whose lost low bits would otherwise pile up.
    const double e = (target - value) * k - compensation;
    const double next = value + e;
    // The grouping matters: next - value is what was really added, and subtracting e leaves the
    // error. Algebraic simplification would turn this into 0.
    compensation = (next - value) - e;
    value = next;
}

}  // namespace

AdsrEnvelope64 AdsrEnvelope64::configure(double rate, const AdsrConfig& raw) noexcept {
    const AdsrConfig s = sanitize_adsr(raw);
    const double f = rate / 1000.0;
    const double m = std::max(1.0, double(s.decay_ms) * f);
    // The decay runs from 1 to the sustain level while aiming 0.001 below it. For a sustain of 0.5
    // the distance goes from 0.501 to 0.001, which gives ln(501), about 6.22. At a sustain of 1
    // the logarithm is 0, and the small floor keeps the coefficient above zero.
    const double decay_span = std::max(math::log((1.0 - double(s.sustain) + 0.001) / 0.001), 2.220446049250313e-16);
    return AdsrEnvelope64{
        .settings = s,
        .attack_coefficient = coefficient(kAttackSpan, double(s.attack_ms) * f),
        .decay_coefficient = -math::expm1(-decay_span / m),
        .decay_time_coefficient = -math::expm1(-kDecayTimeSpan / m),
        .release_coefficient = coefficient(kReleaseSpan, double(s.release_ms) * f),
    };
}

VoiceEnvelope::VoiceEnvelope(EnvelopeLaw law, const AdsrConfig& settings, double rate) noexcept : state_(Binary64{}) {
    if (law == EnvelopeLaw::LegacyF32) {
        state_.emplace<AdsrEnvelope>(settings, static_cast<float>(rate));
        return;
    }
    Binary64& b = std::get<Binary64>(state_);
    // An infinite or NaN rate becomes 48000, and finite rates below 8000 are raised to it.
    b.rate = std::isfinite(rate) ? std::max(rate, 8000.0) : 48000.0;
    b.coefficients = AdsrEnvelope64::configure(b.rate, settings);
}

void VoiceEnvelope::configure(const AdsrConfig& settings) noexcept {
    if (auto* legacy = std::get_if<AdsrEnvelope>(&state_)) {
        legacy->configure(settings);
        return;
    }
    Binary64& b = std::get<Binary64>(state_);
    // Replaces the coefficients alone. Stage, value and compensation stay, so a sounding envelope
    // goes on from its present level.
    b.coefficients = AdsrEnvelope64::configure(b.rate, settings);
}

void VoiceEnvelope::configure_like(const VoiceEnvelope& like, const AdsrConfig& settings) noexcept {
    if (auto* legacy = std::get_if<AdsrEnvelope>(&state_)) {
        if (const auto* source = std::get_if<AdsrEnvelope>(&like.state_))
            return legacy->configure_like(*source, settings);
        return legacy->configure(settings);
    }
    Binary64& b = std::get<Binary64>(state_);
    const auto* source = std::get_if<Binary64>(&like.state_);
    // Equal rate and settings bits mean equal coefficients, so copying them saves the logarithm
    // and exponentials without changing a result. The settings are sanitized before the comparison
    // because the source keeps its own in sanitized form.
    if (source != nullptr && orrin::bit_cast<std::uint64_t>(source->rate) == orrin::bit_cast<std::uint64_t>(b.rate) &&
        same_adsr_bits(source->coefficients.settings, sanitize_adsr(settings))) {
        b.coefficients = source->coefficients;
        return;
    }
    b.coefficients = AdsrEnvelope64::configure(b.rate, settings);
}

// One binary64 step; the level clamped to 0..1.
double VoiceEnvelope::step64(Binary64& b) noexcept {
    const AdsrEnvelope64& c = b.coefficients;
    const double sustain = c.settings.sustain;
    switch (b.stage) {
        case AdsrStage::Idle: break;
        case AdsrStage::Attack:
            compensated_step(b.value, b.compensation, 1.3, c.attack_coefficient);
            // The overshoot is dropped, and with it the compensation, which belonged to the
            // discarded sum.
            if (b.value >= 1.0) {
                b.value = 1.0;
                b.compensation = 0.0;
                b.stage = AdsrStage::Decay;
            }
            break;
        case AdsrStage::Decay: {
            const double before = b.value;
            compensated_step(b.value, b.compensation, sustain - 0.001, c.decay_coefficient);
            // The value may already lie below the sustain level if that was raised during the
            // decay. With value 0.4 and sustain 0.7 there is no snap; the stage changes and the
            // sustain step glides upwards, avoiding a jump.
            if (b.value <= sustain) {
                // Snap onto the sustain level when the step crossed it.
                if (before >= sustain) {
                    b.value = sustain;
                    b.compensation = 0.0;
                }
                b.stage = AdsrStage::Sustain;
            }
            break;
        }
        // Also follows a sustain level changed while the note is held, at the speed of the decay
        // time.
        case AdsrStage::Sustain: compensated_step(b.value, b.compensation, sustain, c.decay_time_coefficient); break;
        case AdsrStage::Release:
            // The target lies just below zero so that the value crosses zero and the envelope
            // ends; aiming at 0 would merely approach it.
            compensated_step(b.value, b.compensation, -0.0001, c.release_coefficient);
            if (b.value <= 0.0) {
                b.value = 0.0;
                b.compensation = 0.0;
                b.stage = AdsrStage::Idle;
            }
            break;
    }
    // Clamps the returned level, not the state.
    return std::clamp(b.value, 0.0, 1.0);
}

EnvelopeLevel VoiceEnvelope::step() noexcept {
    if (auto* legacy = std::get_if<AdsrEnvelope>(&state_)) {
        const float v = std::clamp(legacy->step(), 0.0f, 1.0f);
        return {v, double(v)};
    }
    const double level = step64(std::get<Binary64>(state_));
    return {static_cast<float>(level), level};
}

// A step depends only on the stage, the value and the compensation, so once
// a step leaves them as they were every later one does too (a settled
// sustain, idle): the remaining levels are the last one.
void VoiceEnvelope::steps(std::span<double> levels) noexcept {
    if (auto* legacy = std::get_if<AdsrEnvelope>(&state_)) {
        for (std::size_t i = 0; i < levels.size(); ++i) {
            const AdsrStage stage = legacy->stage();
            const float before = legacy->level();
            levels[i] = double(std::clamp(legacy->step(), 0.0f, 1.0f));
            // Compares bits, so the shortcut is taken when the state is exactly repeated, not when
            // it is just close.
            if (stage == legacy->stage() &&
                orrin::bit_cast<std::uint32_t>(before) == orrin::bit_cast<std::uint32_t>(legacy->level())) {
                std::fill(levels.begin() + std::ptrdiff_t(i) + 1, levels.end(), levels[i]);
                return;
            }
        }
        return;
    }
    // Stepped on a copy: a store to a level could alias the state, whose
    // value and compensation would then go through memory at every step.
    Binary64& state = std::get<Binary64>(state_);
    // The copy has to be written back after the loop, which is why the settled case breaks out
    // instead of returning.
    Binary64 b = state;
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const AdsrStage stage = b.stage;
        const auto value = orrin::bit_cast<std::uint64_t>(b.value);
        const auto compensation = orrin::bit_cast<std::uint64_t>(b.compensation);
        levels[i] = step64(b);
        if (stage == b.stage && value == orrin::bit_cast<std::uint64_t>(b.value) &&
            compensation == orrin::bit_cast<std::uint64_t>(b.compensation)) {
            // If the step at index 2 changes nothing, index 3 and later receive the level of index
            // 2.
            std::fill(levels.begin() + std::ptrdiff_t(i) + 1, levels.end(), levels[i]);
            break;
        }
    }
    state = b;
}

void VoiceEnvelope::start() noexcept {
    if (auto* legacy = std::get_if<AdsrEnvelope>(&state_)) {
        legacy->start();
        return;
    }
    // The value is not reset, so a retriggered note rises from its current level; clear is the way
    // to start from zero.
    std::get<Binary64>(state_).stage = AdsrStage::Attack;
}

void VoiceEnvelope::clear() noexcept {
    if (auto* legacy = std::get_if<AdsrEnvelope>(&state_)) {
        legacy->clear();
        return;
    }
    Binary64& b = std::get<Binary64>(state_);
    b.value = 0.0;
    b.compensation = 0.0;
    b.stage = AdsrStage::Idle;
}

void VoiceEnvelope::release() noexcept {
    if (auto* legacy = std::get_if<AdsrEnvelope>(&state_)) {
        legacy->release();
        return;
    }
    Binary64& b = std::get<Binary64>(state_);
    // An idle envelope stays idle, so a release cannot bring a finished one back into a running
    // stage.
    if (b.stage != AdsrStage::Idle) b.stage = AdsrStage::Release;
}

void VoiceEnvelope::copy_from(const VoiceEnvelope& other) noexcept {
    // Both envelopes must hold the same law, since copying would otherwise change the law of this
    // one.
    check(state_.index() == other.state_.index(), "checkpoint envelope law is bound by its Program");
    state_ = other.state_;
}

AdsrStage VoiceEnvelope::stage() const noexcept {
    if (const auto* legacy = std::get_if<AdsrEnvelope>(&state_)) return legacy->stage();
    return std::get<Binary64>(state_).stage;
}

// Gives the state as it is, without the clamping that step applies.
double VoiceEnvelope::value() const noexcept {
    if (const auto* legacy = std::get_if<AdsrEnvelope>(&state_)) return legacy->level();
    return std::get<Binary64>(state_).value;
}

double VoiceEnvelope::rate() const noexcept {
    if (const auto* legacy = std::get_if<AdsrEnvelope>(&state_)) return legacy->sample_rate();
    return std::get<Binary64>(state_).rate;
}

void VoiceEnvelope::set_value_for_testing(double value, AdsrStage stage) noexcept {
    // Needs the binary64 law: std::get throws on the other one, and in a noexcept function that
    // ends the process.
    Binary64& b = std::get<Binary64>(state_);
    b.value = value;
    b.compensation = 0.0;
    b.stage = stage;
}

}  // namespace orrin::synth
