// The synthesised piano voice of a piano without a sample bank: up to 20
// string modes, each two slightly detuned phasor oscillators leaning left and
// right, with a fast prompt and a slow aftersound amplitude that switch to a
// damper decay on release; a band-passed noise burst for the hammer; a
// velocity- and brightness-dependent low-pass on the sum. Phasors rotate with
// one renormalising multiply-add per sample, never a trigonometric call.
#pragma once

#include <array>
#include <cstdint>
#include <utility>

#include "orrin/synth/instruments/models/configs.hpp"

namespace orrin::synth {

class ModalPianoVoice {
public:
    static constexpr std::size_t kModes = 20;

    // `settings` sanitised, `sample_rate` clean.
    ModalPianoVoice(const PianoConfig& settings, float sample_rate) noexcept;

    // Frequencies, steps, decays, pan gains and the output low-pass from key,
    // detune, velocity and settings. Modes from the first at or above 0.45 ×
    // rate on are silenced.
    void prepare_modes() noexcept;
    // Stores the settings and, while sounding, prepares the modes again.
    void apply_settings(const PianoConfig& settings) noexcept;
    // A velocity of 0 lowers the damper of a sounding voice. A re-strike adds
    // to the sounding modes, within per-mode limits.
    void note_on(std::uint8_t key, float detune_cents, float velocity) noexcept;
    void set_damper() noexcept {
        if (active_) damper_ = true;
    }
    std::pair<float, float> render() noexcept;
    // Silence at once; phasors, key and noise generator are kept.
    void stop() noexcept;
    // Silence, key 60, phasors at phase 0, noise generator 1; the note
    // counter is kept.
    void reset() noexcept;

    bool active() const noexcept { return active_; }
    bool damper() const noexcept { return damper_; }
    std::size_t mode_count() const noexcept { return mode_count_; }
    std::uint8_t key() const noexcept { return key_; }
    float gain_left() const noexcept { return gain_left_; }
    float gain_right() const noexcept { return gain_right_; }
    float prompt(std::size_t i) const noexcept { return prompt_[i]; }
    float aftersound(std::size_t i) const noexcept { return aftersound_[i]; }
    float damper_decay(std::size_t i) const noexcept { return damper_decay_[i]; }
    float aftersound_decay(std::size_t i) const noexcept { return aftersound_decay_[i]; }
    double step_sine_a(std::size_t i) const noexcept { return a_step_sin_[i]; }
    double step_sine_b(std::size_t i) const noexcept { return b_step_sin_[i]; }
    std::uint32_t noise_length() const noexcept { return noise_length_; }
    std::uint32_t noise_generator() const noexcept { return noise_generator_; }
    std::uint32_t note_counter() const noexcept { return note_counter_; }

private:
    std::array<double, kModes> a_sin_{};
    std::array<double, kModes> a_cos_{};
    std::array<double, kModes> a_step_sin_{};
    std::array<double, kModes> a_step_cos_{};
    std::array<double, kModes> b_sin_{};
    std::array<double, kModes> b_cos_{};
    std::array<double, kModes> b_step_sin_{};
    std::array<double, kModes> b_step_cos_{};
    std::array<float, kModes> envelope_{};
    std::array<float, kModes> prompt_{};
    std::array<float, kModes> aftersound_{};
    std::array<float, kModes> prompt_decay_{};
    std::array<float, kModes> aftersound_decay_{};
    std::array<float, kModes> damper_decay_{};
    std::size_t mode_count_ = 0;
    float sample_rate_;
    PianoConfig settings_;
    float detune_ = 0.0f;
    float velocity_squared_ = 0.0f;
    float velocity_ = 0.0f;
    float contact_coef_;
    float output_coef_ = 0.5f;
    float output_a_ = 0.0f;
    float output_b_ = 0.0f;
    float gain_left_ = 1.0f;
    float gain_right_ = 1.0f;
    std::uint32_t noise_position_ = 0;
    std::uint32_t noise_length_ = 0;
    float noise_lowpass1_ = 0.0f;
    float noise_lowpass2_ = 0.0f;
    float noise_highpass_ = 0.0f;
    float noise_lowpass_coef_;
    float noise_highpass_coef_;
    std::uint32_t noise_generator_ = 1;
    std::uint32_t note_counter_ = 0;
    std::uint8_t key_ = 60;
    bool active_ = false;
    bool damper_ = false;
};

}  // namespace orrin::synth
