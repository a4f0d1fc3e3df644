/*
 * Adapts a node's flat input, parameter and output spans to the sync law, one sample per frame.
 * Creation builds the law from two phase parameters, and a note start sets those phases again and
 * arms a restart. Each frame then turns gate levels into edges, picks the mode, works out the two
 * frequencies and spreads the rendered step over nine outputs. Gate levels, pitch caches and the
 * pending restart live in the state between frames, so frames have to run in sample order.
 */
#include "orrin/synth/modular/nodes/adapters/sync.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/synth/modular/nodes/state/kernels.hpp"

namespace orrin::synth {

// `high` remembers the last level, so a held gate answers true once. The inputs 0, 0.7, 0.9, 0.2,
// 0.5 answer true at 0.7 and again at 0.5.
bool sync_gate_rising(bool& high, float value) noexcept {
    if (!std::isfinite(value)) {
        high = false;
        return false;
    }
    if (high) {
        if (value < 0.5f) high = false;
        return false;
    }
    if (value >= 0.5f) {
        high = true;
        return true;
    }
    return false;
}

std::uint8_t sync_mode_parameter(float value) noexcept {
    // NaN has to leave here: clamp would pass it through, and converting it to a byte is
    // undefined. Otherwise 2.9 gives 2, -1 gives 0, and 7 or infinity gives 3.
    if (std::isnan(value)) return 0;
    const float clamped = std::clamp(std::trunc(value), 0.0f, 255.0f);
    return std::min<std::uint8_t>(3, static_cast<std::uint8_t>(clamped));
}

SyncAdapterState SyncAdapterState::create(double sample_rate, SyncFilter filter, SyncShape shape,
                                          std::span<const float> parameters, bool external_sync_connected) noexcept {
    SyncAdapterState state;
    state.law = sync_law::make_wave_law(sync_law_rate(sample_rate), filter, shape, parameters[5], parameters[10]);
    state.external_sync_connected = external_sync_connected;
    return state;
}

// The gate levels and the pending restart travel with the law, so a restored state sees the same
// edges as the one it was copied from.
void SyncAdapterState::copy_from(const SyncAdapterState& other) noexcept {
    sync_law::restore(law, other.law);
    leading_pitch_cache = other.leading_pitch_cache;
    following_pitch_cache = other.following_pitch_cache;
    external_sync_connected = other.external_sync_connected;
    external_sync_high = other.external_sync_high;
    reset_high = other.reset_high;
    restart_pending = other.restart_pending;
}

void sync_adapter_note_start(SyncAdapterState& state, std::span<const float> parameters) noexcept {
    sync_law::set_phase_pair(state.law, parameters[5], parameters[10]);
    // With both levels low, a gate still held from before the note counts as a fresh rise in the
    // next frame.
    state.external_sync_high = false;
    state.reset_high = false;
    state.restart_pending = true;
}

void sync_adapter_frame(SyncAdapterState& state, std::span<const float> in, std::span<const float> p,
                        std::span<float> out) noexcept {
    bool edge = false;
    if (state.external_sync_connected)
        edge = sync_gate_rising(state.external_sync_high, in[8]);
    else
        state.external_sync_high = false;

    // Mode stays 0 for a frame that restarts. A reset edge also uses up the pending restart, so
    // both together cost one frame, not two.
    std::uint8_t mode = 0;
    if (sync_gate_rising(state.reset_high, in[11])) {
        state.restart_pending = false;
        sync_law::set_phase_pair(state.law, p[5], p[10]);
    } else if (state.restart_pending) {
        state.restart_pending = false;
    } else {
        mode = sync_mode_parameter(p[11]);
    }

    const SyncRenderParams params{static_cast<double>(in[3]) + p[4],
                                  static_cast<double>(p[14]) * in[10] / 6.283185307179586,
                                  {static_cast<double>(in[6]) + p[12], static_cast<double>(in[7]) + p[13], mode}};

    const float leading = node_pitch_frequency(state.leading_pitch_cache, in, p);
    // Hundredths of a semitone join whole ones before the clamp: p[8] = 12 and p[9] = 50 give 12.5
    // when in[4] is 0. in[5] is added after the ratio, so pitch does not scale it.
    const float following_semitones = std::clamp(p[9] / 100.0f + p[8] + in[4], -192.0f, 192.0f);
    const float following = in[5] + (in[0] * p[7]) * state.following_pitch_cache.ratio_for(following_semitones);

    SyncDrive drive{state.external_sync_connected ? SyncSource::external_idle : SyncSource::leader, 0.0, leading,
                    following};
    if (edge) {
        drive.source = SyncSource::external_edge;
        drive.edge_time = in[9];
    }

    const SyncSample s = sync_law::render_sample(state.law, params, drive);
    const SyncStep& step = s.step;
    out[0] = static_cast<float>(p[3] * s.output);
    out[1] = static_cast<float>(s.plain);
    out[2] = static_cast<float>(step.leader_end);
    // A sync at time 0.0 reports the phase after the sync; any other frame reports the follower's
    // end phase.
    out[3] = static_cast<float>(step.synced != 0 && step.sync_time == 0.0 ? step.phase_after_sync : step.follower_end);
    out[4] = step.leader_wrapped != 0 ? 1.0f : 0.0f;
    // 0 is also a possible wrap time, so out[4] tells whether out[5] means anything; out[6] does
    // the same for out[7].
    out[5] = step.leader_wrapped != 0 ? static_cast<float>(step.leader_wrap_time) : 0.0f;
    out[6] = step.synced != 0 ? 1.0f : 0.0f;
    out[7] = step.synced != 0 ? static_cast<float>(step.sync_time) : 0.0f;
    out[8] = static_cast<float>(step.final_direction);
}

void sync_oscillator_step(SyncAdapterState& state, Inputs in, Parameters p, Outputs out, float) noexcept {
    sync_adapter_frame(state, in, p, out);
}

}  // namespace orrin::synth
