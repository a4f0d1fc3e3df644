/*
 * Small pure helpers for the render loop that translate the engine's tempo state and render
 * request into the forms instruments and tracks take.
 */
#include "orrin/synth/engine/render/render_loop.hpp"

namespace orrin::synth {
namespace render_loop {

TransportState instrument_transport(const TempoState& tempo) noexcept {
    return TransportState{.frame_counter = tempo.elapsed_frames,
                          .position = tempo.anchor_position,
                          .tempo = tempo.tempo,
                          .frame_rate = tempo.sample_rate,
                          .state = static_cast<std::uint8_t>(tempo.running ? 1 : 0)};
}

}  // namespace render_loop

SourceRender source_render(bool staged, InstrumentRender how) noexcept {
    const bool offline = how == InstrumentRender::Offline;
    if (staged) return offline ? SourceRender::StagedOffline : SourceRender::Staged;
    return offline ? SourceRender::PlainOffline : SourceRender::Plain;
}

}  // namespace orrin::synth
