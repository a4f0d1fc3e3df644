// How a buffered output renders ahead of its reader: blocks of `block_frames`
// kept at most `ahead_blocks` deep, optionally with the voices rendered on an
// offline worker pool.
#pragma once

#include <cstdint>
#include <optional>

#include "orrin/base/error.hpp"
#include "orrin/synth/offline/error.hpp"

namespace orrin::synth {

struct RenderAheadConfig {
    static constexpr std::uint64_t kMaxOfflineWorkers = 16;

    // 0 means automatic (the available parallelism, at most 16).
    std::optional<std::uint64_t> offline_workers;
    std::uint64_t block_frames = 512;
    std::uint64_t ahead_blocks = 2;

    // Block frames 1..=4096 and ahead blocks 2..=16 (a buffering refusal),
    // then at most 16 offline workers (a voice execution refusal).
    Status<OfflineOutputError> validate() const;
};

}  // namespace orrin::synth
