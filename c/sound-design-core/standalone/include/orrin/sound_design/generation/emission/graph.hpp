// The modular patch of one created candidate: a fixed skeleton (envelope 10,
// LFO 11, the family's sources 1..4, ladder filters 20 and 21, output 30 and
// the performance macros) written with the numeric laws of the creation
// version. A pure function of its inputs, value for value.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/sound_design/edit/palette.hpp"
#include "orrin/sound_design/generation/interpretation/brief.hpp"
#include "orrin/sound_design/session/editing/document.hpp"
#include "orrin/sound_design/session/editing/error.hpp"
#include "orrin/synth/modular/patch/patch.hpp"

namespace orrin::sound_design {

inline constexpr std::uint32_t kNewestCreationVersion = 14;

// The drawn and derived values one candidate's patch is written from.
struct CandidateVoicing {
    std::optional<double> reference_hz;
    float transpose_semitones = 0.0f;
    float fine_cents = 0.0f;
    Brief brief;
    float attack_ms = 0.0f;
    float decay_ms = 0.0f;
    float sustain = 0.0f;
    float release_ms = 0.0f;
    float cutoff_hz = 0.0f;
    float resonance = 0.0f;
    float drive_db = 0.0f;
    float motion_hz = 0.0f;
    float detune_cents = 0.0f;
    float key_tracking = 0.0f;
    float saturation = 0.0f;
    float slope_db_per_octave = 0.0f;
    float output_gain_db = 0.0f;
    float passband_compensation = 0.0f;
    friend bool operator==(const CandidateVoicing&, const CandidateVoicing&) = default;
};

// The numeric profile of a creation version; none outside 1..=14.
std::optional<NumericProfile> creation_profile(std::uint32_t version) noexcept;

// The one binary32 power function every creation law uses, so results do not
// depend on which overload a call site picks.
float creation_power(float base, float exponent) noexcept;
// a + (b − a) × u in binary32, with b − a rounded to binary32 first.
float creation_lerp(float a, float b, float u) noexcept;

// The patch being written, with its profile and the rate Hz limits are judged at.
struct EmissionBuilder {
    synth::Patch patch;
    NumericProfile profile{};
    float sample_rate = 48'000.0f;
};

struct EmittedRoute {
    std::uint32_t node = 0;
    synth::ParameterId parameter;  // its index included
    float depth = 0.0f;
};

// A node of the profile with every catalogued parameter at its (capped) default.
void emit_node(EmissionBuilder& builder, std::uint32_t id, synth::NodeKind kind);
// One value, checked against the node kind's catalog range at the builder's rate.
Status<CreationError> emit_set_parameter(EmissionBuilder& builder, std::uint32_t id, synth::ParameterId parameter,
                                         float value);
void emit_cable(EmissionBuilder& builder, std::uint32_t from, std::uint8_t from_port, std::uint32_t to,
                std::uint8_t to_port, float scale);
void emit_macro(EmissionBuilder& builder, std::string_view name, std::span<const EmittedRoute> routes);

// The brief's source controls on source nodes 1..3, in list order.
Status<CreationError> apply_source_controls(EmissionBuilder& builder, const Brief& brief);

Result<synth::Patch, CreationError> emit_creation_patch(const CandidateVoicing& voicing, DrawKey key,
                                                        std::uint32_t sample_rate, synth::RenderQuality quality,
                                                        std::uint32_t version);

}  // namespace orrin::sound_design
