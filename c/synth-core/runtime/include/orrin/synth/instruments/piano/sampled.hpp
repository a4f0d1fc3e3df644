// One voice's sampled piano layer: picks the bank layer for key and velocity,
// reads it pitch-shifted with Catmull-Rom interpolation, low-passes it by
// brightness and velocity, shapes it with a fast attack/decay, full sustain
// and damper release, and pans it by key. The layer is idle exactly when its
// envelope is.
#pragma once

#include <cstdint>
#include <utility>

#include "orrin/synth/envelope/adsr.hpp"
#include "orrin/synth/instruments/models/configs.hpp"
#include "orrin/synth/instruments/piano/bank.hpp"

namespace orrin::synth {

class PianoSampledLayer {
public:
    // `settings` sanitised, `sample_rate` clean.
    PianoSampledLayer(PianoBankHandle bank, const PianoConfig& settings, float sample_rate);

    // Keeps the envelope's stage and level; only the release time changes.
    void apply_settings(const PianoConfig& settings) noexcept;
    void reset() noexcept;
    // A velocity of 0 (or not finite) releases a sounding layer. A re-struck
    // layer attacks from its current level.
    void note_on(std::uint8_t key, float detune_cents, float velocity) noexcept;
    void release() noexcept { envelope_.release(); }
    // One stereo sample; the end of the recording silences the layer at once.
    std::pair<float, float> render() noexcept;

    bool is_idle() const noexcept { return envelope_.is_idle(); }
    bool is_releasing() const noexcept { return envelope_.stage() == AdsrStage::Release; }
    const AdsrEnvelope& envelope() const noexcept { return envelope_; }
    std::size_t layer() const noexcept { return layer_; }
    double position() const noexcept { return position_; }
    double increment() const noexcept { return increment_; }
    std::uint8_t key() const noexcept { return key_; }
    const PianoBank& bank() const noexcept { return *bank_; }

private:
    void compute_increment() noexcept;
    void compute_tone() noexcept;

    PianoBankHandle bank_;
    std::size_t layer_ = 0;
    double position_ = 0.0;
    double increment_ = 1.0;
    float sample_rate_;
    PianoConfig settings_;
    float detune_ = 0.0f;
    float velocity_squared_ = 0.0f;
    float lowpass_left_ = 0.0f;
    float lowpass_right_ = 0.0f;
    AdsrEnvelope envelope_;
    std::uint8_t key_ = 60;
    // Derived at note on and settings changes: low-pass step, key-pan gains.
    float lowpass_coef_ = 0.0f;
    float pan_left_ = 1.0f;
    float pan_right_ = 1.0f;
};

}  // namespace orrin::synth
