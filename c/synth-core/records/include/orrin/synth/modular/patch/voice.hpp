// The voice section of a patch: the voice envelope and gain, the play mode
// with its monophonic configuration and glide, and the remembered control
// values. Their JSON forms are in voice_json.hpp.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "orrin/synth/modular/patch/record_error.hpp"

namespace orrin::synth {

struct AdsrConfig {
    float attack_ms = 5.0f;
    float decay_ms = 150.0f;
    float sustain = 0.7f;
    float release_ms = 250.0f;
    friend bool operator==(const AdsrConfig&, const AdsrConfig&) = default;
};

struct VoiceConfig {
    AdsrConfig envelope;
    float velocity_amount = 1.0f;
    float gain = 1.0f;

    // "invalid voice envelope {label}: {value}" or "invalid voice velocity amount or gain".
    Result<void, RecordError> validate() const;
    friend bool operator==(const VoiceConfig&, const VoiceConfig&) = default;
};

enum class NotePriority : std::uint8_t { Last = 0, HighestKey = 1, LowestKey = 2 };
enum class LegatoVelocity : std::uint8_t { KeepInitial = 0, FollowNote = 1 };
enum class GlideApplication : std::uint8_t { Always = 0, OverlapOnly = 1 };

struct GlideOff {
    friend bool operator==(const GlideOff&, const GlideOff&) = default;
};
struct LinearGlideControls {
    float rise_semitones_per_second = 24.0f;
    float fall_semitones_per_second = 36.0f;
    friend bool operator==(const LinearGlideControls&, const LinearGlideControls&) = default;
};
struct ExponentialGlideControls {
    float rise_ms = 80.0f;
    float fall_ms = 120.0f;
    friend bool operator==(const ExponentialGlideControls&, const ExponentialGlideControls&) = default;
};

// Off, a linear law (semitones per second) or an exponential law (time constants in ms).
struct Glide {
    std::variant<GlideOff, LinearGlideControls, ExponentialGlideControls> law;
    bool is_valid() const noexcept;

    // Three-way merge of an authored change (old -> next) into the running
    // glide: each rate the author left alone keeps the performer's value; a
    // change of law takes the author's glide whole.
    static Glide merge3(const Glide& old, const Glide& current, const Glide& next);
    friend bool operator==(const Glide&, const Glide&) = default;
};

bool is_valid(const LinearGlideControls& rates) noexcept;
bool is_valid(const ExponentialGlideControls& times) noexcept;

// Equality (==) compares priority, legato, velocity, glide application and
// the glide law with its two rates as floats, so a NaN rate never compares equal.
struct MonoConfig {
    NotePriority priority = NotePriority::Last;
    bool legato = true;
    LegatoVelocity velocity = LegatoVelocity::KeepInitial;
    GlideApplication glide_application = GlideApplication::OverlapOnly;
    Glide glide;
    friend bool operator==(const MonoConfig&, const MonoConfig&) = default;
};

// The monophonic configuration used wherever one is needed and none is given.
inline constexpr MonoConfig default_mono_config() { return MonoConfig{}; }

// Polyphonic when `mono` is absent.
struct PlayMode {
    std::optional<MonoConfig> mono;
    bool is_polyphonic() const noexcept { return !mono.has_value(); }
    friend bool operator==(const PlayMode&, const PlayMode&) = default;
};

struct ControlMemory {
    std::optional<MonoConfig> mono;
    std::optional<LinearGlideControls> linear_glide;
    std::optional<ExponentialGlideControls> exponential_glide;
    std::optional<double> reference_hz;
    bool is_valid() const noexcept;
    friend bool operator==(const ControlMemory&, const ControlMemory&) = default;

    // Three-way merge of memories (absent: no memory at all) when the author
    // replaces a running state: what the performer changed survives wherever
    // the author left the same value alone. Identical old and next keep the
    // running memory whole.
    static std::optional<ControlMemory> merge3(const std::optional<ControlMemory>& old,
                                               const std::optional<ControlMemory>& current,
                                               const std::optional<ControlMemory>& next);

    // What a memory remembers for one global control (row 0..=19): `memory`
    // the remembered glide rate (rows 12..=15) or reference (19); `mono` the
    // remembered mono setting (rows 7..=11 as their numbers, 12..=15 the rate
    // of a glide of the matching law).
    struct Remembered {
        std::optional<double> memory;
        std::optional<double> mono;
        friend bool operator==(const Remembered&, const Remembered&) = default;
    };
    static Remembered control_value(const std::optional<ControlMemory>& view, std::uint8_t control) noexcept;
};

}  // namespace orrin::synth
