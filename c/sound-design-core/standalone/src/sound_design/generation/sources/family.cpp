/*
 * Decides which synthesizer node stands behind each source slot of a family and how loud a voice
 * of that family is. planned_source gives the default node, and source_node_kind replaces its
 * waveform when the brief asks for one. Text assembly and validation both resolve nodes through
 * source_node_kind, so they agree on which controls a slot has. The gain depends on none of this,
 * just on version, family, role and render quality.
 */
#include "orrin/sound_design/generation/sources/family.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

namespace orrin::sound_design {

namespace {

using synth::CombMode;
using synth::NodeKind;
using synth::NodeKindCode;
using synth::OscillatorWaveform;

// Indexed by the numeric value of SynthesisFamily, so the order must follow the enum. The names
// appear in error messages.
constexpr std::array<std::string_view, kSynthesisFamilyCount> kFamilyDisplayNames = {
    "Subtractive", "Fm", "Additive", "Spectral", "Unison", "Noise", "Resonant"};

constexpr std::uint8_t kNoiseSections = 8;
constexpr std::uint8_t kUnisonOscillators = 8;
constexpr std::uint16_t kCombMinimumHz = 20;
constexpr std::uint32_t kSpectrumBank = 1;

// The family's source plan: the row's node for `slot`, none past its slots.
std::optional<NodeKind> planned_source(const Brief& brief, std::uint8_t slot) {
    switch (brief.family) {
        case SynthesisFamily::Subtractive:
            if (slot == 0) return NodeKind::oscillator(OscillatorWaveform::Saw);
            if (slot == 1) return NodeKind::oscillator(OscillatorWaveform::Pulse);
            return std::nullopt;
        case SynthesisFamily::Fm:
            // All three slots share one node kind, so source1, source2 and source3 offer the same
            // controls.
            if (slot < 3) return NodeKind(NodeKindCode::FmOperator);
            return std::nullopt;
        case SynthesisFamily::Additive:
            if (slot == 0) return NodeKind::additive(brief.partials);
            return std::nullopt;
        case SynthesisFamily::Spectral:
            if (slot == 0) {
                return NodeKind::spectral_morph(brief.partials, kSpectrumBank, synth::MorphInterpolation::Polar);
            }
            return std::nullopt;
        case SynthesisFamily::Unison:
            if (slot == 0) return NodeKind::unison(OscillatorWaveform::Saw, kUnisonOscillators);
            return std::nullopt;
        case SynthesisFamily::Noise:
            if (slot == 0) return NodeKind::colored_noise(kNoiseSections);
            return std::nullopt;
        case SynthesisFamily::Resonant:
            if (slot == 0) {
                // A NaN metallic is no "0.5 or more".
                const CombMode mode = brief.metallic >= 0.5f ? CombMode::DecayNegative : CombMode::DecayPositive;
                return NodeKind::comb_resonator(kCombMinimumHz, mode);
            }
            if (slot == 1) return NodeKind::colored_noise(kNoiseSections);
            // The third slot of this family is an envelope, so source3 settings adjust a contour
            // and are checked against the envelope's catalogue entry.
            if (slot == 2) return NodeKind(NodeKindCode::ContourEnvelope);
            return std::nullopt;
    }
    // Reached only by a family value outside the enumerators above, which then counts as having no
    // sources.
    return std::nullopt;
}

// clang-format off
constexpr float kResonantFactors[3][kRoleCount] = {
    // bass lead  pad    pluck bell  texture
    {2.0f, 1.2f, 1.0f,   4.0f, 4.0f, 1.0f},    // x1
    {3.0f, 1.8f, 1.275f, 6.0f, 6.0f, 1.275f},  // x2
    {4.0f, 2.4f, 1.75f,  8.0f, 8.0f, 1.75f},   // x4
};
constexpr float kNoiseFactors[3] = {3.0f, 4.2426405f, 6.0f};  // 3, 3√2, 6
// clang-format on

}  // namespace

std::string_view display_name(SynthesisFamily family) noexcept {
    return kFamilyDisplayNames[static_cast<std::size_t>(family)];
}

// Fails if the family has no node for the slot or if a waveform is set on a node without one. For
// Subtractive, slot 1 is a pulse by default and becomes a sine oscillator if the brief says so,
// while a waveform on an Fm slot is refused.
Result<NodeKind, CreationError> source_node_kind(const Brief& brief, std::uint8_t slot) {
    const unsigned number = slot + 1u;
    std::optional<NodeKind> kind = planned_source(brief, slot);
    if (!kind) {
        return fail(CreationError::message(fmt::format("{} has no source {}", display_name(brief.family), number)));
    }
    const auto entry = std::ranges::find_if(
        brief.sources, [slot](const SourceIntent& source) { return static_cast<std::uint8_t>(source.slot) == slot; });
    // A slot the brief does not mention, or mentions with controls alone, keeps the planned node.
    if (entry == brief.sources.end() || !entry->waveform) return *kind;
    // The cast relies on both waveform enums giving the same number to the same shape, so a change
    // to one has to be made in the other.
    const auto waveform = static_cast<OscillatorWaveform>(*entry->waveform);
    switch (kind->code()) {
        case NodeKindCode::Oscillator: return NodeKind::oscillator(waveform);
        case NodeKindCode::Unison: return NodeKind::unison(waveform, kUnisonOscillators);
        default:
            return fail(CreationError::message(fmt::format("{} source {} does not support classic waveform selection",
                                                           display_name(brief.family), number)));
    }
}

// Before version 4 every family gets 0.45, so older requests keep one common level. From version 4
// on a factor applies: Unison gets 5 * 0.45 = 2.25, and a Resonant bass at the lowest quality gets
// 2 * 0.45 = 0.9.
float family_voice_gain(std::uint32_t version, SynthesisFamily family, Role role,
                        synth::RenderQuality quality) noexcept {
    constexpr float kVoiceGain = 0.45f;
    // Quality and role index the factor tables directly, so both must be valid enumerators.
    const auto q = static_cast<std::size_t>(quality);
    float factor = 1.0f;
    if (version >= 4) {
        switch (family) {
            case SynthesisFamily::Subtractive:
            case SynthesisFamily::Fm: factor = 1.5f; break;
            case SynthesisFamily::Additive: factor = 2.25f; break;
            case SynthesisFamily::Spectral: factor = 3.0f; break;
            case SynthesisFamily::Unison: factor = 5.0f; break;
            case SynthesisFamily::Noise: factor = kNoiseFactors[q]; break;
            case SynthesisFamily::Resonant: factor = kResonantFactors[q][static_cast<std::size_t>(role)]; break;
        }
    }
    return factor * kVoiceGain;
}

}  // namespace orrin::sound_design
