/*
 * Derives a channel's MPE role from the zone sizes and scales its raw controller values into an
 * Expression.
 */
#include "orrin/synth/mpe/receiver/controls.hpp"

namespace orrin::synth {

MpeRole mpe_channel_role(std::uint8_t channel, std::uint8_t lower_members, std::uint8_t upper_members) noexcept {
    // The lower zone is tested first, so it wins any overlap.
    if (lower_members != 0 && channel <= lower_members) {
        return channel == 0 ? MpeRole::LowerManager : MpeRole::LowerMember;
    }
    // With 3 upper members, channels 12 to 14 are members and 15 the manager.
    if (upper_members != 0 && channel <= 15 && channel + upper_members >= 15) {
        return channel == 15 ? MpeRole::UpperManager : MpeRole::UpperMember;
    }
    return MpeRole::None;
}

Expression mpe_channel_expression(const MpeChannelState& state, std::uint8_t range_semitones) noexcept {
    const double offset = static_cast<double>(state.bend) - kMpeBendCentre;
    // The halves differ by one step, so both extremes reach exactly the full range.
    const double half = state.bend >= kMpeBendCentre ? 8191.0 : 8192.0;
    return Expression{
        .pitch_bend_semitones = static_cast<float>(static_cast<double>(range_semitones) * offset / half),
        .pressure = static_cast<float>(state.pressure) / 127.0f,
        .mod_wheel = static_cast<float>(state.mod_wheel) / 127.0f,
        .timbre = static_cast<float>(state.timbre) / 127.0f,
    };
}

}  // namespace orrin::synth
