// Effect kinds: the one-byte kind number, the structural field that five kinds
// carry, and one record per kind holding every fact the effects library keeps
// about it (JSON name, field, schema versions, descriptor run, studio
// sub-kind, storage shape rule, own latency).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "orrin/filter/biquad/equalizer.hpp"
#include "orrin/synth/effect/kind_key.hpp"
#include "orrin/synth/effect/parameter.hpp"

namespace orrin::fx {

using filter::EqualizerMode;
using synth::EffectParameter;

// Stable kind numbers; descriptor tables, version rules and the runtime index by them.
enum class EffectKindCode : std::uint8_t {
    Input = 0,
    Gain = 1,
    Mixer = 2,
    Equalizer = 3,
    Echo = 4,
    Reverb = 5,
    StereoWidth = 6,
    LinkedBusDynamics = 7,
    Compressor = 8,
    SoftClipper = 9,
    Chorus = 10,
    Phaser = 11,
    StereoDelay = 12,
    RoomReverb = 13,
    DeEsser = 14,
    TransientShaper = 15,
    StereoTremolo = 16,
    AutoPan = 17,
    Flanger = 18,
    Saturation = 19,
    StereoChorus = 20,
    TruePeakLimiter = 21,
    DynamicEqualizer = 22,
    MultibandCompressor = 23,
    Expander = 24,
    RotarySpeaker = 25,
    StereoPhaser = 26,
    AcousticRoom = 27,
    PatternDelay = 28,
    HarmonicDrive = 29,
    ResonanceSuppressor = 30,
    OctaveSynth = 31,
    StereoDetune = 32,
    HarmonicTremolo = 33,
    EnvelopeFilter = 34,
};

inline constexpr std::size_t kEffectKindCount = synth::kEffectKindCount;

enum class SoftClipperMode : std::uint8_t { Cubic = 0, Tanh = 1, Hard = 2, Asymmetric = 3 };
enum class ExpanderLookahead : std::uint8_t { Off = 0, Short = 1, Medium = 2, Long = 3 };

// The texts of the two mode enumerations of this library, indexed by their
// byte (the equalizer's are filter-core's equalizer_mode_name).
inline constexpr std::array<std::string_view, 4> kSoftClipperModeNames = {"cubic", "tanh", "hard", "asymmetric"};
inline constexpr std::array<std::string_view, 4> kExpanderLookaheadNames = {"off", "short", "medium", "long"};

// What a kind's structural field holds.
enum class KindField : std::uint8_t {
    None,
    EqualizerMode,      // `mode`, an EqualizerMode
    MaximumDelayMs,     // `maximum_delay_ms`, binary32
    SoftClipperMode,    // `mode`, a SoftClipperMode
    Stages,             // `stages`, unsigned 32-bit
    ExpanderLookahead,  // `lookahead`, an ExpanderLookahead
};

// A node's kind with its structural field. The field is kept as 32 bits (a
// mode byte, a count or the bits of the echo's binary32 capacity); the
// accessors of the other kinds' fields are not to be called.
class EffectKind {
public:
    // The `input` kind.
    EffectKind() noexcept : code_(EffectKindCode::Input), field_(0) {}
    // A kind without a field; stops the process for one of the five with a field.
    static EffectKind plain(EffectKindCode code) noexcept;
    static EffectKind equalizer(EqualizerMode mode) noexcept;
    static EffectKind echo(float maximum_delay_ms) noexcept;
    static EffectKind soft_clipper(SoftClipperMode mode) noexcept;
    static EffectKind phaser(std::uint32_t stages) noexcept;
    static EffectKind expander(ExpanderLookahead lookahead) noexcept;
    // The kind of `code` with the raw field bits `field` (ignored for kinds without one).
    static EffectKind from_bits(EffectKindCode code, std::uint32_t field) noexcept;

    EffectKindCode code() const noexcept { return code_; }
    std::uint8_t byte() const noexcept { return static_cast<std::uint8_t>(code_); }
    // The field's bits, 0 for kinds without one: what routing layouts compare.
    std::uint32_t field_bits() const noexcept { return field_; }

    EqualizerMode equalizer_mode() const noexcept { return static_cast<EqualizerMode>(field_); }
    float maximum_delay_ms() const noexcept;
    SoftClipperMode soft_clipper_mode() const noexcept { return static_cast<SoftClipperMode>(field_); }
    std::uint32_t stages() const noexcept { return field_; }
    ExpanderLookahead lookahead() const noexcept { return static_cast<ExpanderLookahead>(field_); }

    // Same kind byte and same field; the echo's capacity compares by value, so
    // a NaN capacity is never equal.
    friend bool operator==(const EffectKind& a, const EffectKind& b) noexcept;

private:
    EffectKind(EffectKindCode code, std::uint32_t field) noexcept : code_(code), field_(field) {}
    EffectKindCode code_;
    std::uint32_t field_;
};

// The sub-kinds of the studio processor family, behind one dispatch.
enum class StudioKind : std::uint8_t {
    StereoDelay = 0,
    PatternDelay = 1,
    Room = 2,
    AcousticRoom = 3,
    DeEsser = 4,
    TransientShaper = 5,
    StereoMotion = 6,
    Flanger = 7,
    StereoChorus = 8,
    Saturation = 9,
    HarmonicDrive = 10,
    Resonance = 11,
    Octave = 12,
    StereoDetune = 13,
    HarmonicTremolo = 14,
    EnvelopeFilter = 15,
    Limiter = 16,
    DynamicEqualizer = 17,
    Multiband = 18,
    Expander = 19,
    RotarySpeaker = 20,
    StereoPhaser = 21,
};

// How a plan sizes a kind's processor (graph/storage.hpp builds the shapes).
enum class ShapeRule : std::uint8_t {
    None,       // no processor state
    State,      // a state record without sized buffers
    Echo,       // two channels of the capacity plus 4 frames
    Plate,      // the plate reverb's 17 lines
    Chorus,     // 60 ms plus 8 frames per channel
    Phaser,     // one all-pass state per stage
    Rate,       // a studio kind sized by the rate alone
    Lines,      // a studio kind with one history layout of `line_ms`
    Room,       // the room's four history layouts
    Resonance,  // analysis rate, decimation and FFT size
    Lookahead,  // the expander's look-ahead line, 16 bytes per frame of its latency
};

// What a kind's processor allocates. Record sizes are this library's own
// layout; the runtime allocates exactly what the plan counts from them.
struct KindStorage {
    ShapeRule shape = ShapeRule::None;
    std::uint32_t state_bytes = 0;         // the processor's state record
    std::uint8_t buffers = 0;              // allocations besides the record and the shape's lines
    std::uint8_t line_copies = 1;          // times the history layout is allocated
    std::span<const double> line_ms;       // `Lines`: the line durations in ms
    std::uint32_t fixed_buffer_bytes = 0;  // arrays inside the state record counted as buffer bytes
    // Kept at this rate clamped to 8000..=384000 (48000 when not finite) instead of the plan's.
    bool clamps_rate = false;
};

// A kind's own latency in frames, the same at every rate.
struct KindLatency {
    std::uint32_t frames = 0;
    std::span<const std::uint32_t> by_field;  // indexed by the field's value when not empty
};

// A version-raising key set of a kind: `keys` need `version` on such a node.
struct RaisedKeys {
    std::uint32_t version = 0;
    std::span<const EffectParameter> keys;
};

// A run of the descriptor table.
struct DescriptorRun {
    std::uint16_t first = 0;
    std::uint16_t count = 0;
};

// Everything the library keeps about one kind.
struct EffectKindRecord {
    EffectKindCode code;
    KindField field;                     // the structural field, if any
    std::string_view field_name;         // its JSON key ("" without a field)
    std::uint32_t since_version;         // the schema version that introduced the kind
    RaisedKeys raised;                   // keys that need a later version on this kind
    DescriptorRun descriptors;           // its run of the descriptor table (equalizer: the gain modes)
    std::optional<StudioKind> studio{};  // its studio sub-kind, none for the inline kinds
    std::uint8_t studio_mode = 0;        // the sub-kind's mode (stereo motion: tremolo 0, auto-pan 1)
    // What stops a studio construction handed a value list of the wrong length.
    std::string_view studio_message{};
    KindStorage storage{};
    KindLatency latency{};

    // The JSON name (effect_kind_key).
    std::string_view name() const noexcept;
};

// The record of kind `code`; the table has one row per kind, checked at compile time.
const EffectKindRecord& effect_kind_record(EffectKindCode code) noexcept;
// The first record of studio sub-kind `studio` (stereo motion: `stereo_tremolo`);
// every kind of one sub-kind shares its control count and message.
const EffectKindRecord& studio_kind_record(StudioKind studio) noexcept;
// The most controls a studio kind has.
inline constexpr std::size_t kMaxStudioControls = 38;
// The own latency of a node of `kind` in frames.
std::uint64_t effect_kind_latency(const EffectKind& kind) noexcept;

// The kind whose JSON name is `name`; none for any other text.
std::optional<EffectKindCode> effect_kind_from_name(std::string_view name) noexcept;

// The schema version `parameter` needs on a node of kind byte `kind`: the
// kind's own version, raised for its late keys. Whether the key belongs to the
// kind is not asked. Stops the process for a byte outside 0..34.
std::uint32_t effect_parameter_required_version(std::uint8_t kind, EffectParameter parameter) noexcept;

}  // namespace orrin::fx
