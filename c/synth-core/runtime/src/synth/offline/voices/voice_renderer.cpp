/*
 * Renders a set of voices into a stereo output, either one after another or spread over the worker
 * pool. The parallel path works in chunks: each voice gets a private block, and the calling thread
 * adds the blocks to the output once the pool has finished. Since no two workers share a block,
 * rendering needs no locks.
 */
#include "orrin/synth/offline/voices/voice_renderer.hpp"

#include <algorithm>

#include "orrin/base/assert.hpp"

namespace orrin::synth {
namespace {

struct Chunk {
    OfflineVoices* voices;
    OfflineVoiceBlock* blocks;
    std::size_t frames;
};

void render_runs(void* context, std::size_t begin, std::size_t end) {
    const Chunk& c = *static_cast<const Chunk*>(context);
    for (std::size_t v = begin; v < end; ++v) {
        OfflineVoiceBlock& block = c.blocks[v];
        // Cleared before the sounding test, so a silent voice adds nothing left over from the
        // previous chunk.
        block.frames = 0;
        if (!c.voices->sounding(v)) continue;
        std::fill_n(block.left.begin(), c.frames, 0.0f);
        std::fill_n(block.right.begin(), c.frames, 0.0f);
        const std::size_t rendered =
            c.voices->render(v, std::span(block.left).first(c.frames), std::span(block.right).first(c.frames));
        // Capped so that the mixing loop cannot read past the frames prepared for this chunk.
        block.frames = std::min(rendered, c.frames);
    }
}

}  // namespace

void OfflineVoiceRenderer::render(OfflineVoices& voices, OfflineVoiceScratch& scratch, std::span<float> left,
                                  std::span<float> right) noexcept {
    const std::size_t n = std::min(left.size(), right.size());
    const std::size_t count = voices.voice_count();
    std::size_t sounding = 0;
    // Counting stops at two, which is all the choice below needs.
    for (std::size_t v = 0; v < count && sounding < 2; ++v) sounding += voices.sounding(v) ? 1 : 0;
    if (n < kMinParallelFrames || sounding <= 1 || !scratch.pool || scratch.pool->thread_count() == 1) {
        for (std::size_t v = 0; v < count; ++v) {
            if (voices.sounding(v)) voices.render(v, left.first(n), right.first(n));
        }
        return;
    }
    check(scratch.blocks.size() == count, "cold scratch follows voice capacity");
    for (std::size_t offset = 0; offset < n; offset += kOfflineChunkFrames) {
        // Lives on the stack, which is sound because run blocks until the workers are done with
        // it.
        Chunk chunk{&voices, scratch.blocks.data(), std::min(kOfflineChunkFrames, n - offset)};
        scratch.pool->run(count, render_runs, &chunk);
        // Mixing in voice order keeps the floating-point sum independent of which worker finished
        // first.
        for (const OfflineVoiceBlock& block : scratch.blocks) {
            for (std::size_t j = 0; j < block.frames; ++j) {
                left[offset + j] += block.left[j];
                right[offset + j] += block.right[j];
            }
        }
    }
}

}  // namespace orrin::synth
