// The shell shared by the pooled model instruments: a voice pool with
// same-key reuse, two 256-frame scratch buffers and a 15 ms smoothed output
// gain. A model supplies its voices, its settings update and its voice reset.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "orrin/synth/instrument/contract/instrument.hpp"
#include "orrin/synth/voice/pool/voice_pool.hpp"

namespace orrin::synth {

// A non-finite rate means 48000; rates below 8000 become 8000.
float sanitize_model_rate(float sample_rate) noexcept;
// 0 becomes 1, counts above 64 become 64.
std::size_t clamp_model_voices(std::size_t voices) noexcept;
// exp(-6.9077554 / (0.003 × max(rate, 8000))): 60 dB in 3 ms.
float fade_coefficient(float sample_rate) noexcept;

// 1 - exp(-1 / (0.015 × max(rate, 1))): the 15 ms one-pole coefficient of the
// instruments' smoothed gains and pans.
float smoothing_coefficient(float sample_rate) noexcept;

// A one-pole smoothed control value (gain, pan gain, body mix).
struct SmoothedValue {
    float current = 0.0f;
    float target = 0.0f;
    float coefficient = 1.0f;

    float step() noexcept {
        current += (target - current) * coefficient;
        return current;
    }
    // n steps at once: target + (current - target) × (1 - coefficient)^n,
    // with n capped at 2^31 - 1.
    void skip(std::size_t n) noexcept;
    void jump(float value) noexcept { current = target = value; }
};

// The fast fade of all sound off, shared by the model voices.
struct VoiceFade {
    float gain = 1.0f;
    float coefficient = 1.0f;
    bool fading = false;

    // Applies the fade to one sample; answers true when the fade has ended
    // and the voice must be cleared.
    bool apply(float& y) noexcept {
        if (!fading) return false;
        y *= gain;
        gain *= coefficient;
        return gain < 0.001f;
    }
    void clear() noexcept {
        fading = false;
        gain = 1.0f;
    }
};

class PooledModelInstrument : public Instrument {
public:
    static constexpr std::size_t kChunk = 256;

    void note_on(std::uint8_t key, float detune_cents, float velocity) override;
    void note_off(std::uint8_t key) override { pool_.note_off(key); }
    void all_notes_off() override { pool_.all_notes_off(); }
    void all_sound_off() override { pool_.all_sound_off(); }
    void apply_update(const InstrumentUpdate& update) override;
    void render(std::span<float> left, std::span<float> right) override;
    bool is_idle() const override { return pool_.active_count() == 0; }
    std::size_t active_voice_count() const override { return pool_.active_count(); }
    bool is_key_sounding(std::uint8_t key) const override { return pool_.is_key_sounding(key); }
    void reset() override;

    float sample_rate() const noexcept { return rate_; }
    std::size_t voice_count() const noexcept { return pool_.size(); }
    const VoicePool& pool() const noexcept { return pool_; }
    float current_gain() const noexcept { return gain_.current; }
    float target_gain() const noexcept { return gain_.target; }
    float gain_coefficient() const noexcept { return gain_.coefficient; }

protected:
    // `rate` already cleaned, `gain` the sanitised settings gain. Without
    // same-key reuse a repeated key always takes another voice.
    PooledModelInstrument(float rate, VoicePool::Voices voices, float gain, bool no_same_key_reuse = false);

    // Adds one rendered chunk (scratch) into the outputs; the default steps
    // the gain per frame and applies it to both channels.
    virtual void mix_chunk(std::span<const float> scratch_left, std::span<const float> scratch_right,
                           std::span<float> left, std::span<float> right);
    // Adds the active voices' sound of one chunk into the scratch; the
    // default renders them one after another in the pool's order.
    virtual void render_voices(std::span<float> left, std::span<float> right) { pool_.render_each(left, right); }
    // Advances the smoothed values over n frames while no voice sounds.
    virtual void skip_frames(std::size_t n) { gain_.skip(n); }
    SmoothedValue& gain() noexcept { return gain_; }

    // Applies an update of the model's own kind: sanitises, updates every
    // voice, keeps the record and answers its gain; none for other kinds.
    virtual std::optional<float> apply_settings(const InstrumentUpdate& update) = 0;
    virtual void reset_voices() = 0;
    virtual float stored_gain() const = 0;

    VoicePool& mutable_pool() noexcept { return pool_; }

private:
    float rate_;
    VoicePool pool_;
    std::array<float, kChunk> scratch_left_{};
    std::array<float, kChunk> scratch_right_{};
    SmoothedValue gain_;
};

}  // namespace orrin::synth
