#include "orrin/synth/engine/render/render_loop.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/synth/engine/effects/stage.hpp"
#include "orrin/synth/engine/engine.hpp"

namespace orrin::synth {
namespace render_loop {

TransportState instrument_transport(const TempoState& tempo) noexcept {
    return TransportState{.frame_counter = tempo.elapsed_frames,
                          .position = tempo.anchor_position,
                          .tempo = tempo.tempo,
                          .frame_rate = tempo.sample_rate,
                          .state = static_cast<std::uint8_t>(tempo.running ? 1 : 0)};
}

void render_tracks(Engine& engine, std::span<float> left, std::span<float> right, SourceRender mode) noexcept {
    std::fill(left.begin(), left.end(), 0.0f);
    std::fill(right.begin(), right.end(), 0.0f);
    std::vector<Track>& tracks = engine.tracks();
    if (tracks.empty()) return;
    const std::size_t k = left.size();
    check(right.size() == k && engine.scratch_left().size() >= k && engine.scratch_right().size() >= k,
          "range end index out of range for slice");
    const auto scratch_left = engine.scratch_left().first(k);
    const auto scratch_right = engine.scratch_right().first(k);
    const TransportState transport = instrument_transport(engine.transport());
    // The staged probe has already begun staged instruments with this transport.
    const bool staged = mode == SourceRender::Staged || mode == SourceRender::StagedOffline;
    const auto hand_transport = [&](Instrument& instrument) {
        if (!(staged && instrument.staged_render() != nullptr)) instrument.set_transport(transport);
    };
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        Track& track = tracks[t];
        hand_transport(*track.instrument);
        for (const OldTailSlot& slot : track.old_tails) {
            if (const ReplacementMember* m = slot.member()) hand_transport(*m->instrument);
        }
        render_track_with_inserts(t, track, engine.effects_stage(), mode, {scratch_left, scratch_right}, {left, right},
                                  engine.transport().tempo);
    }
}

}  // namespace render_loop

SourceRender source_render(bool staged, InstrumentRender how) noexcept {
    const bool offline = how == InstrumentRender::Offline;
    if (staged) return offline ? SourceRender::StagedOffline : SourceRender::Staged;
    return offline ? SourceRender::PlainOffline : SourceRender::Plain;
}

}  // namespace orrin::synth
