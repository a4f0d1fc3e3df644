// One MPE input: how many member channels each zone has and which engine
// track plays it. The engine validates it before building a receiver.
#pragma once

#include <cstdint>

namespace orrin::synth {

// Each zone has at most 15 member channels; with both zones, 14 between them.
constexpr bool valid_mpe_member_counts(std::uint8_t lower, std::uint8_t upper) noexcept {
    if (lower > 15 || upper > 15) return false;
    return lower == 0 || upper == 0 || lower + upper <= 14;
}

struct MpeInputConfig {
    std::uint8_t lower_members = 0;  // 0..=15; 0: no lower zone
    std::uint8_t upper_members = 0;  // 0..=15; 0: no upper zone
    std::uint8_t input = 0;          // 0..=15, part of every note id
    std::uint8_t lower_track = 0;
    std::uint8_t upper_track = 0;

    friend constexpr bool operator==(const MpeInputConfig&, const MpeInputConfig&) = default;
};

}  // namespace orrin::synth
