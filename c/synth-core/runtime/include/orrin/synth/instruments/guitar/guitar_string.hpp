// One guitar string (instrument kind 8): a single waveguide voice that plays
// only the keys between its open pitch (with capo) and its last fret, shapes
// each note by its fret position, fades an interrupted note out over 4 ms
// under the new one, and handles the sustain pedal itself.
#pragma once

#include <cstdint>
#include <vector>

#include "orrin/synth/generation/excitation.hpp"
#include "orrin/synth/generation/guitar_body.hpp"
#include "orrin/synth/instrument/contract/instrument.hpp"
#include "orrin/synth/instruments/models/configs.hpp"
#include "orrin/synth/instruments/models/pooled.hpp"

namespace orrin::synth {

enum class StringArticulation : std::uint8_t { Open = 0, OpenAtCapo = 1, Fretted = 2, None = 3 };

struct FretPosition {
    StringArticulation articulation = StringArticulation::None;
    std::uint8_t fret = 0;
};

// Where a key lies on the string: None when the string is unplayable (open
// key outside 24..=96 or capo above 12) or the key is off the fretboard.
FretPosition classify_string_key(std::uint8_t base_open_midi, std::uint8_t capo, std::uint8_t key) noexcept;

class GuitarStringInstrument final : public Instrument {
public:
    GuitarStringInstrument(const GuitarStringConfig& settings, float sample_rate);

    void note_on(std::uint8_t key, float detune_cents, float velocity) override;
    void note_off(std::uint8_t key) override;
    void sustain_pedal(bool down) override;
    bool handles_sustain() const override { return true; }
    bool mono_sounding() const override { return sounding_; }
    void all_notes_off() override;
    void all_sound_off() override;
    void apply_update(const InstrumentUpdate& update) override;
    void render(std::span<float> left, std::span<float> right) override;
    bool is_idle() const override { return !sounding_; }
    std::size_t active_voice_count() const override { return sounding_ ? 1 : 0; }
    bool is_key_sounding(std::uint8_t key) const override { return sounding_ && has_note_ && key_ == key; }
    void reset() override;

    const GuitarStringConfig& settings() const noexcept { return settings_; }
    const PluckedString& string() const noexcept { return string_; }
    float sample_rate() const noexcept { return sample_rate_; }
    StringArticulation articulation() const noexcept { return articulation_; }
    std::uint8_t fret() const noexcept { return fret_; }
    bool released() const noexcept { return released_; }
    bool key_up() const noexcept { return key_up_; }
    float gate_level() const noexcept { return gate_level_; }
    float ramp_increment() const noexcept { return ramp_increment_; }
    std::size_t transition_left() const noexcept { return transition_left_; }
    std::size_t transition_length() const noexcept { return transition_.size(); }

private:
    void apply_articulation() noexcept;
    void release_note() noexcept;
    void start_transition() noexcept;
    void end_note() noexcept;
    void reseed() noexcept;
    void jump_smoothed() noexcept;

    GuitarStringConfig settings_;
    std::vector<float> transition_;
    std::size_t transition_read_ = 0;
    std::size_t transition_left_ = 0;
    std::uint64_t gate_countdown_ = 0;
    PluckedString string_;
    GuitarBody body_;
    float sample_rate_;
    float note_cents_ = 0.0f;
    float ramp_ = 0.0f;
    float ramp_increment_ = 1.0f;
    float body_energy_ = 0.0f;
    float body_energy_coef_;
    float gate_level_ = 1.0f;
    float gate_target_ = 1.0f;
    float gate_step_ = 0.0f;
    SmoothedValue gain_;
    SmoothedValue pan_left_;
    SmoothedValue pan_right_;
    SmoothedValue body_mix_;
    StringArticulation articulation_ = StringArticulation::None;
    std::uint8_t fret_ = 0;
    bool has_note_ = false;
    std::uint8_t key_ = 0;
    bool sounding_ = false;
    bool released_ = false;
    bool pedal_ = false;
    bool key_up_ = false;
};

}  // namespace orrin::synth
