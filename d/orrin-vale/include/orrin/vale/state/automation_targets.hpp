// Keeping an automation target picker pointed at something the current patch
// has: a held target repaired against the patch, and the first node parameter
// a new lane can point at. Both only read the patch.
#pragma once

#include <cstdint>

#include "orrin/synth/modular/patch/patch.hpp"

namespace orrin::vale::app {

inline constexpr std::uint8_t kMacroTarget = 213;
inline constexpr std::uint8_t kGlobalTarget = 214;
// Only in the result of `first_automation_target`: no node has a parameter.
inline constexpr std::uint8_t kNoTarget = 215;

// The identifying part of an automation target, 48 bits passed by value:
// the node id, macro id or global-control row; the kind (a parameter code
// byte below 213, a macro, a global control); the parameter's index byte.
struct AutomationTargetKey {
    std::uint32_t id = 0;
    std::uint8_t kind = 0;
    std::uint8_t index = 0;

    constexpr std::uint64_t packed() const noexcept {
        return std::uint64_t{id} | std::uint64_t{kind} << 32 | std::uint64_t{index} << 40;
    }
    static constexpr AutomationTargetKey from_packed(std::uint64_t bits) noexcept {
        return {static_cast<std::uint32_t>(bits), static_cast<std::uint8_t>(bits >> 32),
                static_cast<std::uint8_t>(bits >> 40)};
    }
    friend constexpr bool operator==(AutomationTargetKey, AutomationTargetKey) = default;
};

// Every global control but the play mode can be automated.
bool automatable_global_row(std::uint32_t row) noexcept;

// The first parameter of the first node (document order) whose kind has one;
// kind 215 when none has.
AutomationTargetKey first_automation_target(const synth::Patch& patch) noexcept;
// The key while it still names an automatable control of the patch, else the
// nearest replacement; never kind 215.
AutomationTargetKey automation_target_from_key(const synth::Patch& patch, AutomationTargetKey key) noexcept;

}  // namespace orrin::vale::app
