/*
 * Represents a node kind as a code with four raw settings and uses the layout record of that code
 * to tell which of them apply. The factories go through one builder, which stores what it is given
 * without checking it. The accessors consult the layout, or the code itself for asset ids, and
 * return an empty optional where the kind lacks the setting. Enumerations are kept as bytes and
 * named through tables indexed by their value, so each table must follow the order of its
 * enumeration.
 */
#include "orrin/synth/modular/patch/node_kind.hpp"

#include <array>
#include <string>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/kinds/records.hpp"
#include "synth/modular/kinds/settings.hpp"

namespace orrin::synth {

namespace {

using Code = NodeKindCode;
using namespace kinds;

const NodeKindLayout& layout(Code code) noexcept { return kinds::record(code).layout; }

bool has_slot(Code code, NodeSettingSlot slot) noexcept {
    for (const NodeSettingField& f : layout(code).fields) {
        if (f.slot == slot) return true;
    }
    return false;
}

// The enumeration stored in the choice slot of a kind, when the kind has one
// with these names.
template <class E>
std::optional<E> choice_of(Code code, std::uint8_t choice, std::span<const std::string_view> names) noexcept {
    for (const NodeSettingField& f : layout(code).fields) {
        // Tables are compared by address, not by content, so the layout must point at the very
        // table the accessor passes in. This keeps a raw choice of 2 from being read as the wrong
        // enumeration when a kind's choice belongs to another table; a copy with the same words
        // would not match.
        if (f.slot == NodeSettingSlot::Choice && f.choices.data() == names.data()) return static_cast<E>(choice);
    }
    return std::nullopt;
}

}  // namespace

std::string_view tag(NodeKindCode code) noexcept { return layout(code).tag; }
std::string_view name(NodeKindCode code) noexcept { return layout(code).name; }

// The table is indexed without a range check, here and in the overloads below, so the value must
// be a real enumerator.
std::string_view name(OscillatorWaveform value) noexcept { return kWaveforms[static_cast<std::size_t>(value)]; }
std::string_view name(LfoShape value) noexcept { return kLfoShapes[static_cast<std::size_t>(value)]; }
std::string_view name(CombMode value) noexcept { return kCombModes[static_cast<std::size_t>(value)]; }
std::string_view name(FilterMode value) noexcept { return kFilterModes[static_cast<std::size_t>(value)]; }
std::string_view name(LadderMode value) noexcept { return kLadderModes[static_cast<std::size_t>(value)]; }
std::string_view name(MathOperation value) noexcept { return kOperations[static_cast<std::size_t>(value)]; }
std::string_view name(SlewMode value) noexcept { return kSlewModes[static_cast<std::size_t>(value)]; }
std::string_view name(FunctionMode value) noexcept { return kFunctionModes[static_cast<std::size_t>(value)]; }
std::string_view name(MorphInterpolation value) noexcept { return kInterpolations[static_cast<std::size_t>(value)]; }

std::uint8_t count_maximum(NodeKindCode code) noexcept { return layout(code).count_maximum; }

// Accepts only codes whose layout has no setting fields; the others must come from their
// factories, or their settings would be left at defaults unnoticed.
NodeKind::NodeKind(NodeKindCode code) noexcept : code_(code) {
    check(layout(code).fields.empty(), "a node kind with settings is built with its settings");
}

NodeKind NodeKind::with(NodeKindCode code, Settings settings) noexcept {
    // Starts from the default constructor because the one that takes a code refuses kinds with
    // settings.
    NodeKind kind;
    kind.code_ = code;
    kind.count_ = settings.count;
    kind.choice_ = settings.choice;
    kind.frequency_ = settings.frequency;
    kind.asset_ = settings.asset;
    return kind;
}

namespace {
template <class E>
constexpr std::uint8_t number(E value) noexcept {
    // Enumerator values must fit in one byte; the accessors cast the byte back to the enumeration.
    return static_cast<std::uint8_t>(value);
}

}  // namespace

NodeKind NodeKind::oscillator(OscillatorWaveform waveform) noexcept {
    // Designated initialisers must follow the declaration order of the settings, which is count,
    // choice, frequency, asset. Those left out keep their defaults.
    return with(Code::Oscillator, {.choice = number(waveform)});
}
NodeKind NodeKind::sync_oscillator(OscillatorWaveform waveform) noexcept {
    return with(Code::SyncOscillator, {.choice = number(waveform)});
}
NodeKind NodeKind::comb_resonator(std::uint16_t minimum_frequency_hz, CombMode mode) noexcept {
    return with(Code::CombResonator, {.choice = number(mode), .frequency = minimum_frequency_hz});
}
NodeKind NodeKind::unison(OscillatorWaveform waveform, std::uint8_t oscillators) noexcept {
    // The count is stored as given, even if it is zero or above the maximum; count_in_range
    // reports that afterwards.
    return with(Code::Unison, {.count = oscillators, .choice = number(waveform)});
}
NodeKind NodeKind::additive(std::uint8_t partials) noexcept { return with(Code::Additive, {.count = partials}); }
NodeKind NodeKind::wavetable(std::uint32_t bank) noexcept { return with(Code::Wavetable, {.asset = bank}); }
NodeKind NodeKind::lfo(LfoShape shape) noexcept { return with(Code::Lfo, {.choice = number(shape)}); }
NodeKind NodeKind::filter(FilterMode mode) noexcept { return with(Code::Filter, {.choice = number(mode)}); }
NodeKind NodeKind::ladder_filter(LadderMode mode) noexcept {
    return with(Code::LadderFilter, {.choice = number(mode)});
}
NodeKind NodeKind::math(MathOperation operation) noexcept { return with(Code::Math, {.choice = number(operation)}); }
NodeKind NodeKind::colored_noise(std::uint8_t sections) noexcept {
    return with(Code::ColoredNoise, {.count = sections});
}
NodeKind NodeKind::physical_noise(std::uint8_t sections) noexcept {
    return with(Code::PhysicalNoise, {.count = sections});
}
NodeKind NodeKind::sample_hold_bank(std::uint8_t channels) noexcept {
    return with(Code::SampleHoldBank, {.count = channels});
}
NodeKind NodeKind::trigger_delay(std::uint8_t channels) noexcept {
    return with(Code::TriggerDelay, {.count = channels});
}
NodeKind NodeKind::slew(SlewMode mode) noexcept { return with(Code::Slew, {.choice = number(mode)}); }
NodeKind NodeKind::sequential_switch(std::uint8_t channels) noexcept {
    return with(Code::SequentialSwitch, {.count = channels});
}
NodeKind NodeKind::control_sequencer(std::uint8_t steps) noexcept {
    return with(Code::ControlSequencer, {.count = steps});
}
NodeKind NodeKind::function_generator(std::uint8_t segments, FunctionMode mode) noexcept {
    return with(Code::FunctionGenerator, {.count = segments, .choice = number(mode)});
}
NodeKind NodeKind::spectral_morph(std::uint8_t partials, std::uint32_t bank,
                                  MorphInterpolation interpolation) noexcept {
    // The only factory that fills three settings; the asset is the bank id that bank() returns.
    return with(Code::SpectralMorph, {.count = partials, .choice = number(interpolation), .asset = bank});
}
NodeKind NodeKind::sample_player(std::uint32_t sample) noexcept { return with(Code::SamplePlayer, {.asset = sample}); }
NodeKind NodeKind::granular(std::uint32_t sample, std::uint8_t grains) noexcept {
    return with(Code::Granular, {.count = grains, .asset = sample});
}

std::optional<std::uint8_t> NodeKind::count() const noexcept {
    // An empty result means that the kind has no count. A stored count of zero still comes back as
    // 0.
    if (!has_slot(code_, NodeSettingSlot::Count)) return std::nullopt;
    return count_;
}

bool NodeKind::count_in_range() const noexcept {
    // A kind without a count passes. Otherwise both ends are included: with a maximum of 16,
    // counts 1 and 16 pass while 0 and 17 fail.
    return !has_slot(code_, NodeSettingSlot::Count) || (count_ >= 1 && count_ <= count_maximum(code_));
}

std::optional<OscillatorWaveform> NodeKind::waveform() const noexcept {
    // Answers for each kind whose choice slot uses the waveform table, so a new kind with a
    // waveform needs a layout entry and no change here.
    return choice_of<OscillatorWaveform>(code_, choice_, kWaveforms);
}

std::optional<std::uint16_t> NodeKind::minimum_frequency_hz() const noexcept {
    if (!has_slot(code_, NodeSettingSlot::Frequency)) return std::nullopt;
    return frequency_;
}

std::optional<CombMode> NodeKind::comb_mode() const noexcept { return choice_of<CombMode>(code_, choice_, kCombModes); }
std::optional<LfoShape> NodeKind::lfo_shape() const noexcept { return choice_of<LfoShape>(code_, choice_, kLfoShapes); }
std::optional<FilterMode> NodeKind::filter_mode() const noexcept {
    return choice_of<FilterMode>(code_, choice_, kFilterModes);
}
std::optional<LadderMode> NodeKind::ladder_mode() const noexcept {
    return choice_of<LadderMode>(code_, choice_, kLadderModes);
}
std::optional<MathOperation> NodeKind::operation() const noexcept {
    return choice_of<MathOperation>(code_, choice_, kOperations);
}
std::optional<SlewMode> NodeKind::slew_mode() const noexcept { return choice_of<SlewMode>(code_, choice_, kSlewModes); }
std::optional<FunctionMode> NodeKind::function_mode() const noexcept {
    return choice_of<FunctionMode>(code_, choice_, kFunctionModes);
}
std::optional<MorphInterpolation> NodeKind::interpolation() const noexcept {
    return choice_of<MorphInterpolation>(code_, choice_, kInterpolations);
}

std::optional<std::uint32_t> NodeKind::bank() const noexcept {
    // One field holds bank ids for some kinds and sample ids for others, so the code decides which
    // it is. A new kind that uses a bank must be added to this test, or its bank would read as
    // absent.
    if (code_ != Code::Wavetable && code_ != Code::SpectralMorph) return std::nullopt;
    return asset_;
}

std::optional<std::uint32_t> NodeKind::sample() const noexcept {
    // The counterpart of bank(): these two kinds store a sample id in the shared asset field.
    if (code_ != Code::SamplePlayer && code_ != Code::Granular) return std::nullopt;
    return asset_;
}

std::uint32_t NodeKind::catalog_setting() const noexcept {
    // Folds the kind into a single number, and a count takes precedence over a choice. A kind with
    // both reports only its count, so its mode does not show here. Of the kinds without a count,
    // only the two named below report their choice; the others give 0 even if they have one.
    if (has_slot(code_, NodeSettingSlot::Count)) return count_;
    if (code_ == Code::CombResonator || code_ == Code::Slew) return choice_;
    return 0;
}

const NodeKindLayout& node_kind_layout(NodeKindCode code) noexcept { return layout(code); }

std::span<const std::string_view> node_kind_tags() noexcept { return kinds::tags(); }

}  // namespace orrin::synth
