/*
 * Renders a recorded take offline into interleaved stereo PCM, refusing takes longer than four
 * seconds. The replay is begun, prepared and then pulled block by block until the take's frame
 * count is reached; the first error ends it and no partial PCM is returned.
 */
#include "orrin/service/preview/replay_preview.hpp"

#include <algorithm>
#include <array>

#include "orrin/synth/project/playback/playback.hpp"
#include "orrin/synth/recording/error.hpp"

namespace orrin::service {

Result<PreviewPcm, BoxedError> replay_preview(const synth::PerformanceProject& project,
                                              const synth::ReplayServices& services) {
    const synth::TakeMetadata& take = project.take().metadata();
    const std::uint64_t frames = take.end_frame - take.start_frame;
    // The rate is widened before multiplying, so the limit can't overflow 32 bits. At 48'000 Hz it
    // is 192'000 frames, and exactly that many still pass.
    if (frames > 4 * std::uint64_t{take.sample_rate}) return fail(BoxedError::text(std::string(kPreviewTooLong)));
    const std::uint64_t slots =
        std::max<std::uint64_t>(1, synth::max_commands_per_window(project.take().commands(), 1024));
    auto replay = synth::GraphReplay::begin(project, slots, services);
    if (!replay) return fail(BoxedError::text(replay.error().message()));
    if (auto prepared = replay->prepare_offline(0); !prepared) {
        return fail(BoxedError::text(prepared.error().message()));
    }
    PreviewPcm pcm;
    pcm.sample_rate = take.sample_rate;
    pcm.samples.reserve(2 * frames);
    // Uneven sizes cycle until the rest is smaller: 1'600 frames take 13, 511, 1, 1024, 13 and 38.
    // No size may exceed the 1024-frame buffers.
    constexpr std::array<std::uint64_t, 4> kBlocks{13, 511, 1, 1024};
    std::array<float, 1024> left{};
    std::array<float, 1024> right{};
    std::uint64_t done = 0;
    for (std::size_t i = 0; done < frames; ++i) {
        const std::uint64_t block = std::min(kBlocks[i % kBlocks.size()], frames - done);
        auto rendered = replay->render_block(std::span(left).first(block), std::span(right).first(block));
        if (!rendered) return fail(BoxedError::text(synth::message(rendered.error())));
        for (std::uint64_t f = 0; f < block; ++f) {
            pcm.samples.push_back(left[f]);
            pcm.samples.push_back(right[f]);
        }
        done += block;
    }
    return pcm;
}

}  // namespace orrin::service
