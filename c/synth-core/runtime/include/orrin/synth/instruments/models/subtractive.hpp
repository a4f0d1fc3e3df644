// The two-oscillator subtractive model (instrument kind 1): two band-limited
// oscillators and white noise into a resonant low-pass with its own envelope,
// key tracking and velocity, an amplitude envelope and a sine vibrato.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "orrin/filter/svf/design.hpp"
#include "orrin/synth/envelope/adsr.hpp"
#include "orrin/synth/instruments/models/configs.hpp"
#include "orrin/synth/instruments/models/pooled.hpp"
#include "orrin/synth/oscillator/blep.hpp"

namespace orrin::synth {

// The settings every field of which takes its default.
SubtractiveConfig default_subtractive_config() noexcept;
// Non-finite fields take their defaults, then clamp; the cutoff range is
// 20..=0.45 × rate. Waveform bytes are copied.
SubtractiveConfig sanitize_subtractive(const SubtractiveConfig& config, float sample_rate) noexcept;

namespace subtractive_detail {

// 2^x keeping its last argument's value: without vibrato the pitch laws, and
// once the filter envelope holds the cutoff law, repeat their argument every
// sample. The same bits give the same value.
class Exp2Memo {
public:
    float operator()(float x) noexcept;

private:
    std::uint32_t bits_ = 0;
    float value_ = 0.0f;
    bool held_ = false;
};

// math::exp2f_short of n arguments, two at a time in binary64 lanes, each
// lane its operations in their order.
void exp2_short_run(const float* x, float* out, std::size_t n) noexcept;

}  // namespace subtractive_detail

class SubtractiveVoice final : public PoolVoice {
public:
    // `settings` sanitised, `sample_rate` finite and at least 8000.
    SubtractiveVoice(const SubtractiveConfig& settings, std::uint32_t noise_seed, float sample_rate) noexcept;

    void apply_settings(const SubtractiveConfig& settings) noexcept;
    void reset() noexcept;

    bool is_active() const override { return !amp_envelope_.is_idle(); }
    bool is_held() const override { return amp_envelope_.is_held(); }
    bool is_releasing() const override { return amp_envelope_.stage() == AdsrStage::Release; }
    void start(std::uint8_t key, float cents, float velocity) override;
    void release() override;
    void fade() override { fade_.fading = true; }
    void render(std::span<float> left, std::span<float> right) override;

    const filter::SvfDesign& filter() const noexcept { return filter_; }
    const AdsrEnvelope& filter_envelope() const noexcept { return filter_envelope_; }
    const AdsrEnvelope& amp_envelope() const noexcept { return amp_envelope_; }
    const BlepOscillator& osc1() const noexcept { return osc1_; }
    const BlepOscillator& osc2() const noexcept { return osc2_; }
    const SubtractiveConfig& settings() const noexcept { return settings_; }
    std::uint32_t noise_seed() const noexcept { return noise_seed_; }
    float pitch() const noexcept { return pitch_; }
    float velocity_gain() const noexcept { return velocity_gain_; }
    bool fading() const noexcept { return fade_.fading; }
    float lfo_phase() const noexcept { return lfo_phase_; }

private:
    friend class SubtractiveInstrument;

    // Frames a voice renders per pass.
    static constexpr std::size_t kRun = 64;

    // One run's inputs of the filter pass, which the passes before it give:
    // the frames up to the one the voice ends at, whether it ends there, and
    // whether the levels are one held value throughout.
    struct Run {
        float filter_level[kRun];
        float amp_level[kRun];
        float fade_gain[kRun];
        float o1[kRun];
        float o2[kRun];
        std::size_t frames = 0;
        bool ended = false;
        bool held = false;
        // Held levels without vibrato: the filter pass steps the LFO phase.
        bool lfo_left = false;
        // Silent sines (bit 0 the first oscillator, bit 1 the second) the
        // filter pass steps, o1/o2 left unwritten.
        unsigned sines_left = 0;
        // Steady saws (bits as above) the filter pass renders, o1/o2 left
        // unwritten.
        unsigned saws_left = 0;
    };

    void clear() noexcept;
    float next_noise() noexcept;
    // The envelopes, fade and vibrato phases of `frames` (at most kRun)
    // frames, then the vibrato's sines and the oscillators up to the ending
    // frame.
    // Oscillators in `sines_left` (of silent_sines()) only take their
    // frequency; the filter pass steps their phases.
    // Oscillators in `saws_left` (of steady_saws()) too.
    void prepare_run(Run& run, std::size_t frames, unsigned sines_left, unsigned saws_left = 0);
    // The oscillators (bits as below) playing saws at one frequency: without
    // vibrato.
    unsigned steady_saws() const noexcept;
    // The oscillators (bit 0 the first, bit 1 the second) whose samples reach
    // the mix only as a zero's sign: sines at one frequency with a zero
    // level, their phase in [0, 1).
    unsigned silent_sines() const noexcept;
    // The filter passes of up to four active voices' prepared runs, side by
    // side in lanes: each frame's outputs are added in the voices' order, as
    // rendering the voices one after another adds them. Ended voices clear.
    static void filter_runs(SubtractiveVoice* const* voices, const Run* runs, std::size_t count, float* left,
                            float* right) noexcept;

    AdsrEnvelope filter_envelope_;
    AdsrEnvelope amp_envelope_;
    filter::SvfDesign filter_;
    std::uint32_t noise_seed_;
    std::uint32_t noise_state_;
    float pitch_ = 60.0f;
    float velocity_ = 0.0f;
    float velocity_gain_ = 0.0f;
    VoiceFade fade_;
    BlepOscillator osc1_;
    BlepOscillator osc2_;
    SubtractiveConfig settings_;
    float lfo_rate_;
    float lfo_phase_ = 0.0f;
    float lfo_increment_ = 0.0f;
    subtractive_detail::Exp2Memo osc1_exp2_, osc2_exp2_, cutoff_exp2_;
};

class SubtractiveInstrument final : public PooledModelInstrument {
public:
    static constexpr std::size_t kDefaultVoices = 16;

    SubtractiveInstrument(const SubtractiveConfig& settings, std::size_t voices, float sample_rate);

    const SubtractiveConfig& settings() const noexcept { return settings_; }
    const SubtractiveVoice& voice(std::size_t i) const noexcept {
        return static_cast<const SubtractiveVoice&>(pool().voice(i));
    }

private:
    SubtractiveInstrument(const SubtractiveConfig& sanitised, float rate, std::size_t voices);

    std::optional<float> apply_settings(const InstrumentUpdate& update) override;
    void reset_voices() override;
    // The active voices a run at a time, their filters four at a time.
    void render_voices(std::span<float> left, std::span<float> right) override;
    float stored_gain() const override { return settings_.gain; }

    SubtractiveVoice& mutable_voice(std::size_t i) noexcept {
        return static_cast<SubtractiveVoice&>(mutable_pool().voice(i));
    }

    SubtractiveConfig settings_;
};

}  // namespace orrin::synth
