// The creation brief of a generated sound, the source nodes each synthesis
// family places in the patch, and the voice gain of a generated patch.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/sound_design/generation/physical/intent.hpp"
#include "orrin/sound_design/generation/source_intent/record.hpp"
#include "orrin/sound_design/session/editing/error.hpp"
#include "orrin/synth/modular/patch/node_kind.hpp"
#include "orrin/synth/modular/patch/selectors.hpp"

namespace orrin::sound_design {

enum class Role : std::uint8_t { Bass = 0, Lead, Pad, Pluck, Bell, Texture };
enum class SynthesisFamily : std::uint8_t { Subtractive = 0, Fm, Additive, Spectral, Unison, Noise, Resonant };

inline constexpr std::size_t kRoleCount = 6;
inline constexpr std::size_t kSynthesisFamilyCount = 7;

// JSON names ("bass", "subtractive", ...).
std::string_view name(Role role) noexcept;
std::string_view name(SynthesisFamily family) noexcept;
// The family as messages write it: "Subtractive", "Fm", ...
std::string_view display_name(SynthesisFamily family) noexcept;

struct Brief {
    Role role = Role::Bass;
    SynthesisFamily family = SynthesisFamily::Subtractive;
    float brightness = 0.5f;
    float warmth = 0.5f;
    float motion = 0.5f;
    float metallic = 0.1f;  // inharmonicity
    float width = 0.5f;
    std::optional<float> attack_ms;
    std::optional<float> release_ms;
    std::uint8_t partials = 64;
    std::optional<PhysicalIntent> physical;
    std::vector<SourceIntent> sources;
    friend bool operator==(const Brief&, const Brief&) = default;
};

// The node kind, with its settings, of source slot `slot` (0 for the first)
// of the brief's family, with the waveform the brief assigns to that slot.
// Refuses a slot the family lacks and a waveform on a node that takes none.
Result<synth::NodeKind, CreationError> source_node_kind(const Brief& brief, std::uint8_t slot);

// Gain of the generated voice: 0.45 times the family's factor (by quality,
// and by role for resonant sounds); requests before version 4 use factor 1.
float family_voice_gain(std::uint32_t version, SynthesisFamily family, Role role,
                        synth::RenderQuality quality) noexcept;

}  // namespace orrin::sound_design
