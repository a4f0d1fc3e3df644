// What a node of a modular patch is: one of 38 kinds, with the settings that
// shape it (counts, modes, asset references).
//
// The kind code is the position in NodeKindCode; the port tables and the
// parameter catalog are keyed by it, so the order never changes. Documents
// store the tag ("granular"), never the code.
//
// JSON: an object whose member "type" (anywhere in it) holds the tag, the
// settings being further members; or an array of the tag and the settings in
// field order. Writing always gives the object with "type" first and every
// setting. Settings are range-checked only when a patch is compiled
// (node_catalog::validate_kind).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "orrin/synth/modular/patch/ports.hpp"

namespace orrin::synth {

enum class NodeKindCode : std::uint8_t {
    Performance = 0,
    Oscillator,
    SyncOscillator,
    MultiWaveOscillator,
    Wavefolder,
    CombResonator,
    Unison,
    FmOperator,
    Additive,
    Wavetable,
    Lfo,
    Envelope,
    Filter,
    StateVariableFilter,
    LadderFilter,
    FilterBank,
    Mixer,
    Vca,
    Math,
    Noise,
    ColoredNoise,
    PhysicalNoise,
    SampleHold,
    SampleHoldBank,
    TriggerDelay,
    Slew,
    StepSequencer,
    MusicalClock,
    SequentialSwitch,
    ControlSequencer,
    UnitDelay,
    Constant,
    Output,
    ContourEnvelope,
    FunctionGenerator,
    SpectralMorph,
    SamplePlayer,
    Granular,
};

inline constexpr std::size_t kNodeKindCount = 38;

// The JSON tag ("sample_hold_bank") and the name messages use ("SampleHoldBank").
std::string_view tag(NodeKindCode code) noexcept;
std::string_view name(NodeKindCode code) noexcept;

// Value enumerations of the settings; the numbers are part of a kind's value.
enum class OscillatorWaveform : std::uint8_t { Sine = 0, Saw, Pulse, Triangle };
enum class LfoShape : std::uint8_t { Sine = 0, Triangle };
enum class CombMode : std::uint8_t { Feedback = 0, DecayPositive, DecayNegative };
enum class FilterMode : std::uint8_t { Lowpass = 0, Bandpass, Highpass };
enum class LadderMode : std::uint8_t { Lowpass = 0, Highpass };
enum class MathOperation : std::uint8_t { Add = 0, Subtract, Multiply, Minimum, Maximum, Absolute, Clamp };
enum class SlewMode : std::uint8_t { Linear = 0, Exponential };
enum class FunctionMode : std::uint8_t { OneShot = 0, Gated };
enum class MorphInterpolation : std::uint8_t { Polar = 0, Cartesian };

// JSON names ("decay_positive", "one_shot", ...).
std::string_view name(OscillatorWaveform value) noexcept;
std::string_view name(LfoShape value) noexcept;
std::string_view name(CombMode value) noexcept;
std::string_view name(FilterMode value) noexcept;
std::string_view name(LadderMode value) noexcept;
std::string_view name(MathOperation value) noexcept;
std::string_view name(SlewMode value) noexcept;
std::string_view name(FunctionMode value) noexcept;
std::string_view name(MorphInterpolation value) noexcept;

// The largest valid count of a counted kind (its smallest is 1); 0 for kinds
// without a count.
std::uint8_t count_maximum(NodeKindCode code) noexcept;

class NodeKind {
public:
    // A kind without settings members (the fifteen plain kinds, and the
    // multi-wave oscillator and wavefolder with their empty body). Stops the
    // process for a kind that carries settings.
    explicit NodeKind(NodeKindCode code) noexcept;

    static NodeKind oscillator(OscillatorWaveform waveform) noexcept;
    static NodeKind sync_oscillator(OscillatorWaveform waveform) noexcept;
    static NodeKind comb_resonator(std::uint16_t minimum_frequency_hz, CombMode mode) noexcept;
    static NodeKind unison(OscillatorWaveform waveform, std::uint8_t oscillators) noexcept;
    static NodeKind additive(std::uint8_t partials) noexcept;
    static NodeKind wavetable(std::uint32_t bank) noexcept;
    static NodeKind lfo(LfoShape shape) noexcept;
    static NodeKind filter(FilterMode mode) noexcept;
    static NodeKind ladder_filter(LadderMode mode) noexcept;
    static NodeKind math(MathOperation operation) noexcept;
    static NodeKind colored_noise(std::uint8_t sections) noexcept;
    static NodeKind physical_noise(std::uint8_t sections) noexcept;
    static NodeKind sample_hold_bank(std::uint8_t channels) noexcept;
    static NodeKind trigger_delay(std::uint8_t channels) noexcept;
    static NodeKind slew(SlewMode mode) noexcept;
    static NodeKind sequential_switch(std::uint8_t channels) noexcept;
    static NodeKind control_sequencer(std::uint8_t steps) noexcept;
    static NodeKind function_generator(std::uint8_t segments, FunctionMode mode) noexcept;
    static NodeKind spectral_morph(std::uint8_t partials, std::uint32_t bank,
                                   MorphInterpolation interpolation) noexcept;
    static NodeKind sample_player(std::uint32_t sample) noexcept;
    static NodeKind granular(std::uint32_t sample, std::uint8_t grains) noexcept;

    NodeKindCode code() const noexcept { return code_; }
    std::string_view tag() const noexcept { return synth::tag(code_); }
    std::string_view name() const noexcept { return synth::name(code_); }

    // Settings; none when the kind has no such setting.
    // The count of a counted kind: oscillators, partials, sections, channels,
    // steps, segments or grains.
    std::optional<std::uint8_t> count() const noexcept;
    // The count lies in 1..=count_maximum (true for kinds without a count).
    bool count_in_range() const noexcept;
    std::optional<OscillatorWaveform> waveform() const noexcept;
    std::optional<std::uint16_t> minimum_frequency_hz() const noexcept;
    std::optional<CombMode> comb_mode() const noexcept;
    std::optional<LfoShape> lfo_shape() const noexcept;
    std::optional<FilterMode> filter_mode() const noexcept;
    std::optional<LadderMode> ladder_mode() const noexcept;
    std::optional<MathOperation> operation() const noexcept;
    std::optional<SlewMode> slew_mode() const noexcept;
    std::optional<FunctionMode> function_mode() const noexcept;
    std::optional<MorphInterpolation> interpolation() const noexcept;
    // Wavetable asset of a wavetable node, spectrum asset of a spectral morph.
    std::optional<std::uint32_t> bank() const noexcept;
    // Sample asset of a sample player or granular node.
    std::optional<std::uint32_t> sample() const noexcept;

    // The setting that selects the kind's parameter table besides its code:
    // the count of a counted kind, the mode number of comb_resonator and
    // slew, else 0.
    std::uint32_t catalog_setting() const noexcept;

    // The kind's port lists (static data). A count outside its range gives
    // an empty list on the side(s) that depend on it.
    std::span<const PortDescriptor> inputs() const noexcept;
    std::span<const PortDescriptor> outputs() const noexcept;

    // The raw settings, one slot per setting type; unused slots hold 0.
    struct Settings {
        std::uint8_t count = 0;
        std::uint8_t choice = 0;
        std::uint16_t frequency = 0;
        std::uint32_t asset = 0;
    };
    // A kind from raw settings, as a reader finds them; slots the kind does
    // not use must be 0.
    static NodeKind with(NodeKindCode code, Settings settings) noexcept;
    Settings settings() const noexcept { return {count_, choice_, frequency_, asset_}; }

    // Same code and, for kinds with settings, equal settings.
    friend bool operator==(const NodeKind&, const NodeKind&) = default;

private:
    NodeKind() = default;

    // Each kind has at most one setting of each type; unused slots stay 0 so
    // that member-wise equality is kind equality.
    NodeKindCode code_ = NodeKindCode::Performance;
    std::uint8_t count_ = 0;
    std::uint8_t choice_ = 0;      // the enumeration value
    std::uint16_t frequency_ = 0;  // minimum_frequency_hz
    std::uint32_t asset_ = 0;      // bank or sample
};

// How a kind appears in documents (static data, one row per kind).
enum class NodeSettingSlot : std::uint8_t { Count, Frequency, Asset, Choice };

struct NodeSettingField {
    std::string_view name;
    NodeSettingSlot slot;
    std::span<const std::string_view> choices = {};  // Choice only
};

// How a kind's body reads: no settings (extra members ignored), an empty
// settings body (extra members refused), or settings fields.
enum class NodeSettingsBody : std::uint8_t { None, Empty, Fields };

struct NodeKindLayout {
    std::string_view tag;
    std::string_view name;
    NodeSettingsBody body;
    std::span<const NodeSettingField> fields = {};
    std::uint8_t count_maximum = 0;
};

const NodeKindLayout& node_kind_layout(NodeKindCode code) noexcept;
// Every kind's tag, in code order.
std::span<const std::string_view> node_kind_tags() noexcept;

}  // namespace orrin::synth
