// The creation brief of a generated sound: what a description is read into
// and what a saved interpretation carries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "orrin/sound_design/generation/physical/intent.hpp"
#include "orrin/sound_design/generation/source_intent/record.hpp"

namespace orrin::sound_design {

enum class Role : std::uint8_t { Bass = 0, Lead, Pad, Pluck, Bell, Texture };
enum class SynthesisFamily : std::uint8_t { Subtractive = 0, Fm, Additive, Spectral, Unison, Noise, Resonant };

// Kept by hand: Texture is 5 and Resonant is 6, so a new enumerator means raising its count too.
inline constexpr std::size_t kRoleCount = 6;
inline constexpr std::size_t kSynthesisFamilyCount = 7;

// JSON names ("bass", "subtractive", ...).
std::string_view name(Role role) noexcept;
std::string_view name(SynthesisFamily family) noexcept;
std::span<const std::string_view> role_names() noexcept;
std::span<const std::string_view> family_names() noexcept;

// Equality compares member by member, so a brief holding a NaN is not equal even to itself.
struct Brief {
    Role role = Role::Bass;
    SynthesisFamily family = SynthesisFamily::Subtractive;
    float brightness = 0.5f;
    float warmth = 0.5f;
    float motion = 0.5f;
    float metallic = 0.1f;  // inharmonicity
    float width = 0.5f;
    // An empty time means none was given, which differs from a time of 0 ms.
    std::optional<float> attack_ms;
    std::optional<float> release_ms;
    std::uint8_t partials = 64;
    // The intent parser leaves this absent when no physical setting was read, rather than storing
    // an empty intent.
    std::optional<PhysicalIntent> physical;
    // Order matters: source controls are applied in list order, and two briefs with the same
    // entries in another order compare unequal.
    std::vector<SourceIntent> sources;
    friend bool operator==(const Brief&, const Brief&) = default;
};

}  // namespace orrin::sound_design
