/*
 * Renders one track and its old tails, runs the sum through the track's insert chain and its
 * compensation delay, and adds the result to the output. A track that needs neither skips the
 * effects scratch and mixes straight into the output. Otherwise the scratch holds the mix, and the
 * order is fixed: sources, chain, delay, output.
 */
#include "orrin/synth/engine/render/tracks.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/synth/engine/effects/stage.hpp"
#include "orrin/synth/engine/engine.hpp"

namespace orrin::synth {

void render_track_with_inserts(std::size_t index, Track& track, EffectsStage* stage, SourceRender how,
                               StereoBuffers source_scratch, StereoBuffers out, double tempo) noexcept {
    const bool compensated = stage != nullptr && !stage->delays.empty();
    if (!track.insert_chain && !compensated) {
        render_source(how, *track.instrument, track.latency, track.gain_smoother, source_scratch, out);
        render_old_tails(track, how, source_scratch, out);
        return;
    }
    // A compensated track has a stage by definition; a track that is here only for its chain needs
    // this check before stage is dereferenced.
    check(!track.insert_chain || stage != nullptr, "track effect construction reserves stereo scratch");
    const std::size_t n = out.frames();
    check(n <= stage->scratch_left.size() && n <= stage->scratch_right.size(), "sub-block fits the effects scratch");
    const StereoBuffers mix{std::span<float>(stage->scratch_left).first(n),
                            std::span<float>(stage->scratch_right).first(n)};
    // The sources add to their bus, so samples left from an earlier use of the scratch would be
    // heard without this clear.
    std::fill(mix.left.begin(), mix.left.end(), 0.0f);
    std::fill(mix.right.begin(), mix.right.end(), 0.0f);
    render_source(how, *track.instrument, track.latency, track.gain_smoother, source_scratch, mix);
    render_old_tails(track, how, source_scratch, mix);
    if (EffectRuntime* chain = track.insert_chain.get()) {
        // A tempo that is zero, negative or not finite is not passed on, and the chain processes
        // without a tempo update.
        if (std::isfinite(tempo) && tempo > 0.0) chain->set_tempo(tempo);
        chain->process_run(mix.left, mix.right);
    }
    if (index < stage->delays.size()) {
        LatencyDelay& line = stage->delays[index];
        for (std::size_t j = 0; j < n; ++j) {
            const StereoSample s = line.process(mix.left[j], mix.right[j]);
            mix.left[j] = s.left;
            mix.right[j] = s.right;
        }
    }
    for (std::size_t j = 0; j < n; ++j) {
        out.left[j] += mix.left[j];
        out.right[j] += mix.right[j];
    }
}

}  // namespace orrin::synth
