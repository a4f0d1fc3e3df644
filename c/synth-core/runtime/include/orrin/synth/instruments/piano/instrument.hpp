// The piano (instrument kind 7): a pooled instrument of sampled layers when
// built with a bank, else of modal voices. It keeps its own held keys and hold
// pedal (the factory gives it no sustain wrapper), and with a bank a repeated
// key takes a new voice so the old strike rings on.
#pragma once

#include <array>
#include <memory>
#include <optional>

#include "orrin/synth/instruments/models/pooled.hpp"
#include "orrin/synth/instruments/piano/layers.hpp"

namespace orrin::synth {

PianoConfig default_piano_config() noexcept;
// Non-finite fields take their defaults, then clamp: brightness, hammer
// hardness, resonance and stereo width 0..=1, damper release 20..=5000 ms,
// tuning -100..=100 cents, gain 0..=4.
PianoConfig sanitize_piano(const PianoConfig& config) noexcept;

class PianoInstrument final : public PooledModelInstrument {
public:
    static constexpr std::size_t kDefaultVoices = 32;

    // Voice count 0 means 1, above 64 means 64; a non-finite rate is 48000 and
    // rates below 8000 are 8000.
    PianoInstrument(std::size_t voices, std::optional<PianoBankHandle> bank, const PianoConfig& settings,
                    float sample_rate);
    static std::unique_ptr<Instrument> create(std::size_t voices, std::optional<PianoBankHandle> bank,
                                              const PianoConfig& settings, float sample_rate);

    void note_on(std::uint8_t key, float detune_cents, float velocity) override;
    void note_off(std::uint8_t key) override;
    void sustain_pedal(bool down) override;
    void all_notes_off() override;
    void all_sound_off() override;
    bool is_key_sounding(std::uint8_t key) const override;
    bool retriggers_same_key() const override { return !bank_.has_value(); }

    const PianoConfig& settings() const noexcept { return settings_; }
    const std::optional<PianoBankHandle>& bank() const noexcept { return bank_; }
    bool pedal_down() const noexcept { return pedal_down_; }
    bool key_held(std::uint8_t key) const noexcept { return held_keys_[std::min<std::uint8_t>(key, 127)]; }
    const PianoVoice& voice(std::size_t i) const noexcept { return static_cast<const PianoVoice&>(pool().voice(i)); }

private:
    PianoInstrument(std::size_t voices, std::optional<PianoBankHandle> bank, const PianoConfig& sanitised, float rate,
                    int);

    std::optional<float> apply_settings(const InstrumentUpdate& update) override;
    void reset_voices() override;
    float stored_gain() const override { return settings_.gain; }
    void clear_keys() noexcept;

    PianoVoice& mutable_voice(std::size_t i) noexcept { return static_cast<PianoVoice&>(mutable_pool().voice(i)); }

    std::optional<PianoBankHandle> bank_;
    std::array<bool, 128> held_keys_{};
    PianoConfig settings_;
    bool pedal_down_ = false;
};

}  // namespace orrin::synth
