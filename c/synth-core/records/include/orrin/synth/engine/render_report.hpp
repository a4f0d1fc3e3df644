// The output engine's report of one rendered block: a tagged record copied
// whole into the block report feed, so it stays a plain fixed-size value.
#pragma once

#include <cstdint>

namespace orrin::synth {

struct BlockRenderReport {
    // Reports of kFrameCountReportKind carry their block's frame count.
    static constexpr std::uint8_t kFrameCountReportKind = 2;

    std::uint8_t kind = 0;
    std::uint64_t frames = 0;
    friend constexpr bool operator==(const BlockRenderReport&, const BlockRenderReport&) = default;
};

}  // namespace orrin::synth
