#include "orrin/synth/engine/render/render_loop.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/replacement/handle.hpp"

namespace orrin::synth::render_loop {

TransportState instrument_transport(const TempoState& tempo) noexcept {
    return TransportState{.frame_counter = tempo.elapsed_frames,
                          .position = tempo.anchor_position,
                          .tempo = tempo.tempo,
                          .frame_rate = tempo.sample_rate,
                          .state = static_cast<std::uint8_t>(tempo.running ? 1 : 0)};
}

double gain_step(filter::ParameterRamp& ramp) noexcept {
    const double c = ramp.coefficient;
    if (c == 1.0) {
        ramp.value = ramp.target;
    } else if (const double d = ramp.target - ramp.value; std::isfinite(d)) {
        ramp.value = ramp.value + d * c;
    } else {
        ramp.value = ramp.value * (1.0 - c) + c * ramp.target;
    }
    return ramp.value;
}

void gain_advance(filter::ParameterRamp& ramp, std::uint64_t n) noexcept {
    if (n == 0) return;
    const double c = ramp.coefficient;
    if (c == 1.0) {
        ramp.value = ramp.target;
        return;
    }
    const double keep = std::pow(1.0 - c, static_cast<double>(n));
    if (const double d = ramp.target - ramp.value; std::isfinite(d)) {
        ramp.value = ramp.target - d * keep;
    } else {
        ramp.value = ramp.value * keep + ramp.target * (1.0 - keep);
    }
}

void render_instrument_into(Instrument& instrument, LatencyDelay& delay, filter::ParameterRamp& gain,
                            std::span<float> scratch_left, std::span<float> scratch_right, std::span<float> left,
                            std::span<float> right, TrackRenderMode mode) noexcept {
    const std::size_t k = left.size();
    const bool idle = instrument.is_idle();
    const bool line_sounds = delay.mode() != LatencyMode::Bypass && delay.non_silent() != 0;
    if (idle) {
        // Nothing new to play: the gain moves on in closed form and the line
        // gives out what it still holds.
        gain_advance(gain, k);
        if (!line_sounds) return;
        for (std::size_t i = 0; i < k; ++i) {
            const StereoSample out = delay.process(0.0f, 0.0f);
            left[i] += out.left;
            right[i] += out.right;
        }
        return;
    }
    const auto sl = scratch_left.first(k);
    const auto sr = scratch_right.first(k);
    std::fill(sl.begin(), sl.end(), 0.0f);
    std::fill(sr.begin(), sr.end(), 0.0f);
    StagedBlockRender* staged = mode.staged ? instrument.staged_render() : nullptr;
    if (staged != nullptr) {
        const StagedOutput out = staged->staged_output();
        check(out.frames == k && out.left.size() >= k && out.right.size() >= k,
              "staged output holds exactly the sub-block");
        std::copy_n(out.left.begin(), k, sl.begin());
        std::copy_n(out.right.begin(), k, sr.begin());
    } else if (mode.how == InstrumentRender::Offline) {
        instrument.render_offline(sl, sr);
    } else {
        instrument.render(sl, sr);
    }
    for (std::size_t i = 0; i < k; ++i) {
        const auto g = static_cast<float>(gain_step(gain));
        const StereoSample out = delay.process(sl[i] * g, sr[i] * g);
        left[i] += out.left;
        right[i] += out.right;
    }
}

void render_tracks(Engine& engine, std::span<float> left, std::span<float> right, TrackRenderMode mode) noexcept {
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
    const auto hand_transport = [&](Instrument& instrument) {
        if (!(mode.staged && instrument.staged_render() != nullptr)) instrument.set_transport(transport);
    };
    for (Track& track : tracks) {
        hand_transport(*track.instrument);
        for (const OldTailSlot& slot : track.old_tails) {
            if (const ReplacementMember* m = slot.member()) hand_transport(*m->instrument);
        }
        render_instrument_into(*track.instrument, track.latency, track.gain_smoother, scratch_left, scratch_right,
                               left, right, mode);
        ReplacementHandle::render_old_tails(track, scratch_left, scratch_right, left, right, mode);
    }
}

}  // namespace orrin::synth::render_loop
