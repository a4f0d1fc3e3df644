// Renders an instrument's voices in parallel on the offline pool: each voice
// renders a chunk of at most 256 frames into its own block, then the blocks
// are summed in voice order, so the result does not depend on how many
// workers there are or how the voices were spread over them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "orrin/synth/offline/pool.hpp"

namespace orrin::synth {

inline constexpr std::size_t kOfflineChunkFrames = 256;
// Below this many frames a block renders serially.
inline constexpr std::size_t kMinParallelFrames = 64;
// One voice's block: two channels of a chunk and the frame count.
inline constexpr std::size_t kOfflineVoiceBlockBytes = 2 * kOfflineChunkFrames * sizeof(float) + 8;

struct OfflineVoiceBlock {
    std::array<float, kOfflineChunkFrames> left{};
    std::array<float, kOfflineChunkFrames> right{};
    std::uint64_t frames = 0;
};

// The pool an instrument attached and one block per voice of its pool.
struct OfflineVoiceScratch {
    std::shared_ptr<OfflineVoiceExecutor> pool;
    std::vector<OfflineVoiceBlock> blocks;

    OfflineVoiceScratch(std::shared_ptr<OfflineVoiceExecutor> executor, std::size_t voices)
        : pool(std::move(executor)), blocks(voices) {}
    std::size_t bytes() const noexcept { return blocks.size() * kOfflineVoiceBlockBytes; }
};

// An instrument's voices as the renderer sees them. `render` adds up to
// `left.size()` frames of voice `i` into both buffers and answers how many it
// rendered; voices are rendered concurrently, each by one thread.
class OfflineVoices {
public:
    virtual ~OfflineVoices() = default;
    virtual std::size_t voice_count() const noexcept = 0;
    virtual bool sounding(std::size_t voice) const noexcept = 0;
    virtual std::size_t render(std::size_t voice, std::span<float> left, std::span<float> right) noexcept = 0;
};

struct OfflineVoiceRenderer {
    // Adds min(left, right) frames of every sounding voice into the outputs.
    static void render(OfflineVoices& voices, OfflineVoiceScratch& scratch, std::span<float> left,
                       std::span<float> right) noexcept;
};

}  // namespace orrin::synth
