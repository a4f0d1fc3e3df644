// Zones, channel roles and per-channel expression of an MPE input. The lower
// zone (manager channel 0, members counting up) is tested before the upper
// zone (manager channel 15, members counting down).
#pragma once

#include <cstdint>

#include "orrin/synth/instrument/contract/events.hpp"

namespace orrin::synth {

enum class MpeZone : std::uint8_t { Lower = 0, Upper = 1, Free = 2 };

enum class MpeRole : std::uint8_t { LowerManager, LowerMember, UpperManager, UpperMember, None };

MpeRole mpe_channel_role(std::uint8_t channel, std::uint8_t lower_members, std::uint8_t upper_members) noexcept;

constexpr bool is_member(MpeRole role) noexcept { return role == MpeRole::LowerMember || role == MpeRole::UpperMember; }
constexpr bool is_manager(MpeRole role) noexcept {
    return role == MpeRole::LowerManager || role == MpeRole::UpperManager;
}
constexpr MpeZone zone_of(MpeRole role) noexcept {
    return role == MpeRole::LowerManager || role == MpeRole::LowerMember ? MpeZone::Lower
           : role == MpeRole::None                                       ? MpeZone::Free
                                                                         : MpeZone::Upper;
}

inline constexpr std::uint16_t kMpeBendCentre = 8192;

struct MpeChannelState {
    std::uint16_t bend = kMpeBendCentre;  // 14-bit
    std::uint8_t pressure = 0;
    std::uint8_t mod_wheel = 0;
    std::uint8_t timbre = 0;

    // The rest state: members start with timbre centred, managers at 0.
    static MpeChannelState rest(bool member) noexcept {
        return {kMpeBendCentre, 0, 0, member ? std::uint8_t{64} : std::uint8_t{0}};
    }
    friend constexpr bool operator==(const MpeChannelState&, const MpeChannelState&) = default;
};

// 16383 gives exactly +range semitones and 0 exactly -range: the two halves
// of the bend scale by their own widths.
Expression mpe_channel_expression(const MpeChannelState& state, std::uint8_t range_semitones) noexcept;

}  // namespace orrin::synth
