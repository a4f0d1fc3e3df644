// Settings records of the built-in instrument models other than the plucked
// string (pluck_config.hpp). Plain values in field order; the models sanitise
// what they receive, so any value, NaN included, is a valid record.
#pragma once

#include <array>
#include <cstdint>

#include "orrin/synth/modular/patch/voice.hpp"

namespace orrin::synth {

// Every field is a float and the type is an aggregate, so reordering fields would still compile
// while positional initialisers silently filled the wrong ones.
struct FilterConfig {
    float cutoff_hz = 0.0f;
    float resonance = 0.0f;
    float env_amount_oct = 0.0f;
    float key_tracking = 0.0f;
    float velocity_to_cutoff = 0.0f;
    // Equality compares field by field under float rules: a record holding a NaN differs even from
    // its own copy, while 0.0 and -0.0 match.
    friend bool operator==(const FilterConfig&, const FilterConfig&) = default;
};

struct VibratoConfig {
    float rate_hz = 0.0f;
    float depth_cents = 0.0f;
    friend bool operator==(const VibratoConfig&, const VibratoConfig&) = default;
};

// The fixed underlying type lets a cast produce values without an enumerator, such as 4, so a
// switch over it can't assume only 0 to 3.
enum class OscWaveform : std::uint8_t { Sine = 0, Saw = 1, Pulse = 2, Triangle = 3 };

struct OscConfig {
    OscWaveform waveform = OscWaveform::Sine;
    // Signed, so shifts below zero fit; the other integer settings in these records are unsigned.
    std::int8_t octave = 0;
    float detune_cents = 0.0f;
    float level = 0.0f;
    float pulse_width = 0.0f;
    friend bool operator==(const OscConfig&, const OscConfig&) = default;
};

struct FmOpConfig {
    float ratio = 0.0f;
    float detune_cents = 0.0f;
    float level = 0.0f;
    float velocity_sensitivity = 0.0f;
    AdsrConfig env;
    friend bool operator==(const FmOpConfig&, const FmOpConfig&) = default;
};

// An update carries the whole record. To change only the gain, copy the current settings and edit
// the copy; a fresh record would also send 0 for the cutoff and both oscillator levels.
struct SubtractiveConfig {
    OscConfig osc1;
    OscConfig osc2;
    float noise_level = 0.0f;
    FilterConfig filter;
    AdsrConfig filter_env;
    AdsrConfig amp_env;
    VibratoConfig vibrato;
    float gain = 0.0f;
    friend bool operator==(const SubtractiveConfig&, const SubtractiveConfig&) = default;
};

struct AdditiveConfig {
    std::uint8_t partial_count = 0;
    float rolloff_db_per_oct = 0.0f;
    float odd_even_bias = 0.0f;
    float inharmonicity = 0.0f;
    float brightness_decay = 0.0f;
    AdsrConfig amp_env;
    float gain = 0.0f;
    friend bool operator==(const AdditiveConfig&, const AdditiveConfig&) = default;
};

enum class FmAlgorithm : std::uint8_t {
    Stack4 = 0,
    DualMod = 1,
    TwoPairs = 2,
    TripleMod = 3,
    PairPlusTwo = 4,
    FourVoices = 5,
};

struct FmConfig {
    FmAlgorithm algorithm = FmAlgorithm::Stack4;
    // Zero-based, so operator 3 is ops[2]; the braces give all four the zero defaults.
    std::array<FmOpConfig, 4> ops{};  // operator 1 first
    float feedback = 0.0f;
    float gain = 0.0f;
    friend bool operator==(const FmConfig&, const FmConfig&) = default;
};

enum class SamplerLoopMode : std::uint8_t { Off = 0, Forward = 1 };

struct SamplerConfig {
    std::uint8_t root_pitch = 0;
    float tune_cents = 0.0f;
    SamplerLoopMode loop_mode = SamplerLoopMode::Off;
    // Nothing here orders the two frames. Both start at 0, an empty span, and they keep their
    // values while the mode is Off.
    std::uint32_t loop_start_frame = 0;
    std::uint32_t loop_end_frame = 0;
    AdsrConfig amp_env;
    float gain = 0.0f;
    friend bool operator==(const SamplerConfig&, const SamplerConfig&) = default;
};

struct PianoConfig {
    float brightness = 0.0f;
    float hammer_hardness = 0.0f;
    float resonance = 0.0f;
    float stereo_width = 0.0f;
    float damper_release_ms = 0.0f;
    float tune_cents = 0.0f;
    float gain = 0.0f;
    friend bool operator==(const PianoConfig&, const PianoConfig&) = default;
};

struct GuitarConfig {
    float decay_s = 0.0f;
    float damping = 0.0f;
    float brightness = 0.0f;
    float pick_position = 0.0f;
    float attack_ms = 0.0f;
    float release_ms = 0.0f;
    float body = 0.0f;
    float body_size = 0.0f;
    float pan = 0.0f;
    float gain = 0.0f;
    std::uint32_t seed = 0;
    friend bool operator==(const GuitarConfig&, const GuitarConfig&) = default;
};

// A separate alternative of InstrumentUpdate (index 8, against 5 for a bare GuitarConfig), so a
// change to the nested guitar settings must be sent inside this record to reach a guitar string.
struct GuitarStringConfig {
    GuitarConfig guitar;
    std::uint8_t base_open_midi = 0;
    std::uint8_t capo = 0;
    std::uint8_t string_index = 0;
    friend bool operator==(const GuitarStringConfig&, const GuitarStringConfig&) = default;
};

}  // namespace orrin::synth
