/*
 * Turns roles and synthesis families into text by using the enum value as an array index, and
 * exposes the same tables so a reader can turn text back into an index.
 */
#include "orrin/sound_design/generation/interpretation/brief.hpp"

#include <array>

namespace orrin::sound_design {

namespace {

// Must stay in the order of the Role enumerators, because position is the only link between them.
constexpr std::array<std::string_view, kRoleCount> kRoleNames = {"bass", "lead", "pad", "pluck", "bell", "texture"};
constexpr std::array<std::string_view, kSynthesisFamilyCount> kFamilyNames = {
    "subtractive", "fm", "additive", "spectral", "unison", "noise", "resonant"};

}  // namespace

std::string_view name(Role role) noexcept { return kRoleNames[static_cast<std::size_t>(role)]; }
std::string_view name(SynthesisFamily family) noexcept { return kFamilyNames[static_cast<std::size_t>(family)]; }
std::span<const std::string_view> role_names() noexcept { return kRoleNames; }
std::span<const std::string_view> family_names() noexcept { return kFamilyNames; }

}  // namespace orrin::sound_design
