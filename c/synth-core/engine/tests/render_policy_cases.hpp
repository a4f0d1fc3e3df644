// The one table of render-ahead policies that every entry point of the
// policy check runs: the engine's, the prepared output's and the project
// playback's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orrin::synth::testing {

inline const std::string kBufferingRefusal = "render-ahead requires 1..=4096 block frames and 2..=16 ahead blocks";
inline const std::string kWorkerRefusal = "offline worker count must be 0 (automatic) or 1..=16";

struct RenderPolicyCase {
    std::optional<std::uint64_t> offline_workers;
    std::uint64_t block_frames;
    std::uint64_t ahead_blocks;
    const std::string* refusal;  // null: accepted
    bool prepares;               // reaches the offline preparation
};

inline const RenderPolicyCase kRenderPolicyCases[] = {
    {std::nullopt, 4096, 16, nullptr, false},
    {std::nullopt, 0, 2, &kBufferingRefusal, false},
    {std::nullopt, 4097, 2, &kBufferingRefusal, false},
    {std::nullopt, 512, 1, &kBufferingRefusal, false},
    {std::nullopt, 512, 17, &kBufferingRefusal, false},
    {17, 4097, 2, &kBufferingRefusal, false},
    {17, 512, 2, &kWorkerRefusal, false},
    {0, 512, 2, nullptr, true},
    {16, 4096, 16, nullptr, true},
};

}  // namespace orrin::synth::testing
