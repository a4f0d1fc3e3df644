// The attack-decay-sustain-release law of a modular voice's amplitude and of
// the envelope node, in two laws: binary64 (compensated steps, its own sustain
// smoothing, release ending at 0) and legacy_f32 (the models' single-precision
// envelope).
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <variant>

#include "orrin/synth/envelope/adsr.hpp"

namespace orrin::synth {

enum class EnvelopeLaw : std::uint8_t { LegacyF32 = 0, Binary64 = 1 };

// The per-sample coefficients of the binary64 envelope at a rate; settings
// are sanitised as the binary32 envelope's (NaN attack 5, decay 150, sustain
// 0.7, release 250; 0.5..20000, 1..20000, 0..1, 2..30000 ms).
struct AdsrEnvelope64 {
    AdsrConfig settings;
    double attack_coefficient = 0.0;
    double decay_coefficient = 0.0;
    double decay_time_coefficient = 0.0;  // smooths the sustain stage
    double release_coefficient = 0.0;

    static AdsrEnvelope64 configure(double rate, const AdsrConfig& settings) noexcept;
};

struct EnvelopeLevel {
    float f32 = 0.0f;
    double f64 = 0.0;
};

class VoiceEnvelope {
public:
    // Binary64: a non-finite rate means 48000, else at least 8000.
    VoiceEnvelope(EnvelopeLaw law, const AdsrConfig& settings, double rate) noexcept;

    // New settings at the stored rate; value and stage are kept.
    void configure(const AdsrConfig& settings) noexcept;
    // configure(settings), taking the coefficients of `like` when it has the
    // same law, rate and settings instead of computing them again.
    void configure_like(const VoiceEnvelope& like, const AdsrConfig& settings) noexcept;
    // Advances one sample; the level clamped to 0..1.
    EnvelopeLevel step() noexcept;
    // `levels.size()` steps, each level as `step` gives it in binary64 (the
    // legacy law's binary32 level widened, so it narrows back exactly).
    void steps(std::span<double> levels) noexcept;
    // Note-on: attack from the present value. Release: any stage but idle.
    void start() noexcept;
    void release() noexcept;
    // Idle at level 0 (voice reset).
    void clear() noexcept;
    // Same law only; a checkpoint of another law stops the process.
    void copy_from(const VoiceEnvelope& other) noexcept;

    EnvelopeLaw law() const noexcept {
        return std::holds_alternative<Binary64>(state_) ? EnvelopeLaw::Binary64 : EnvelopeLaw::LegacyF32;
    }
    AdsrStage stage() const noexcept;
    double value() const noexcept;
    double rate() const noexcept;
    const AdsrEnvelope64& coefficients() const noexcept { return std::get<Binary64>(state_).coefficients; }
    // Sets the binary64 value directly: only for tests of the stage ends.
    void set_value_for_testing(double value, AdsrStage stage) noexcept;

private:
    struct Binary64 {
        double rate = 48000.0;
        AdsrEnvelope64 coefficients;
        double value = 0.0;
        double compensation = 0.0;
        AdsrStage stage = AdsrStage::Idle;
    };
    static double step64(Binary64& b) noexcept;
    std::variant<Binary64, AdsrEnvelope> state_;
};

}  // namespace orrin::synth
