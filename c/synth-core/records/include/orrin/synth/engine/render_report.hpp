// The output engine's report of one rendered block: a tagged record copied
// whole into the block report feed, so it stays a plain fixed-size value.
#pragma once

#include <array>
#include <cstdint>

namespace orrin::synth {

struct BlockRenderReport {
    // Reports of kFrameCountReportKind carry their block's frame count.
    static constexpr std::uint8_t kFrameCountReportKind = 2;

    // A block an output with source programs refused.
    static constexpr std::uint8_t kSourceRefusalKind = 19;

    std::uint8_t kind = 0;
    std::uint64_t frames = 0;
    // Refusals: the source program's failure kind and the identity fields of
    // the installed program (its generation and cursor), copied unchanged.
    std::uint8_t source_failure = 0;
    std::array<std::uint64_t, 4> program{};
    friend constexpr bool operator==(const BlockRenderReport&, const BlockRenderReport&) = default;
};

}  // namespace orrin::synth
