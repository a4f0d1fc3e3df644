/*
 * Wraps the multi-output synced oscillator law as a node. Each step settles gate edges and resets
 * first, then derives the sync mode, pitch and drive source, renders one sample and unpacks it
 * into waves, phases, and event flags with their times. A reset leaves a one-sample mark in the
 * state that keeps sync out of the following step.
 */
#include "orrin/synth/modular/nodes/adapters/multi_wave.hpp"

#include <algorithm>

#include "orrin/synth/modular/nodes/adapters/sync.hpp"

namespace orrin::synth {

namespace {

constexpr std::size_t kAudiblePhase = 5;
constexpr std::size_t kRestartOnNote = 6;
constexpr std::size_t kSyncClockPhase = 10;

}  // namespace

// Reads parameter 10, so the span must hold at least eleven values.
MultiWaveState multi_wave_new(double sample_rate, SyncFilter filter, std::span<const float> parameters,
                              bool external_sync_connected) noexcept {
    MultiWaveState state;
    state.law = sync_law::make_multi_wave_law(sync_law_rate(sample_rate), filter, parameters[kSyncClockPhase],
                                              parameters[kAudiblePhase]);
    state.external_sync_connected = external_sync_connected;
    return state;
}

void multi_wave_reset(MultiWaveState& state, std::span<const float> parameters) noexcept {
    sync_law::set_phase_pair_multi_wave(state.law, parameters[kSyncClockPhase], parameters[kAudiblePhase]);
    state.external_sync_high = false;
    state.reset_high = false;
    // Makes the next multi_wave_step render with mode 0; that step clears the mark again.
    state.sync_suppressed = true;
}

void multi_wave_note_start(MultiWaveState& state, std::span<const float> parameters) noexcept {
    if (parameters[kRestartOnNote] >= 0.5f) multi_wave_reset(state, parameters);
}

// Carries over the gate levels and pitch caches along with the law, so the target takes up the
// source's edge detection where it stood.
void multi_wave_copy(MultiWaveState& target, const MultiWaveState& source) noexcept {
    sync_law::restore_multi_wave(target.law, source.law);
    target.audible_pitch_cache = source.audible_pitch_cache;
    target.sync_clock_pitch_cache = source.sync_clock_pitch_cache;
    target.external_sync_connected = source.external_sync_connected;
    target.external_sync_high = source.external_sync_high;
    target.reset_high = source.reset_high;
    target.sync_suppressed = source.sync_suppressed;
}

void multi_wave_step(MultiWaveState& state, std::span<const float> in, std::span<const float> p, std::span<float> out,
                     float /*rate*/) noexcept {
    // Without a cable the level stays low: the internal clock drives sync.
    const bool edge = state.external_sync_connected && sync_gate_rising(state.external_sync_high, in[8]);

    // Stays 0 when a reset edge arrives or the previous reset still suppresses sync.
    std::uint8_t mode = 0;
    if (sync_gate_rising(state.reset_high, in[11])) {
        // A reset consumes this sample's sync events.
        sync_law::set_phase_pair_multi_wave(state.law, p[kSyncClockPhase], p[kAudiblePhase]);
    } else if (!state.sync_suppressed) {
        mode = sync_mode_parameter(p[11]);
    }
    state.sync_suppressed = false;

    // Dividing by two pi turns radians into cycles: a product of 3.14159 becomes an offset of half
    // a cycle.
    const SyncRenderParams params{static_cast<double>(in[3]) + p[4],
                                  static_cast<double>(p[14]) * in[10] / 6.283185307179586,
                                  {static_cast<double>(in[6]) + p[12], static_cast<double>(in[7]) + p[13], mode}};

    const float audible = node_pitch_frequency(state.audible_pitch_cache, in, p);
    // Parameter 9 is in hundredths of a semitone: 50 there and 12 in parameter 8 give 12.5. The
    // limit of 192 semitones is sixteen octaves either way.
    const float clock_semitones = std::clamp(p[9] / 100.0f + p[8] + in[4], -192.0f, 192.0f);
    // Input 5 is added after the ratio, so it shifts the frequency by a fixed amount whatever the
    // pitch.
    const float clock = in[5] + (in[0] * p[7]) * state.sync_clock_pitch_cache.ratio_for(clock_semitones);

    // With a cable connected the source is external even between edges, so the internal leader is
    // not selected as the sync source.
    SyncDrive drive{state.external_sync_connected ? SyncSource::external_idle : SyncSource::leader, 0.0, clock,
                    audible};
    if (edge) {
        drive.source = SyncSource::external_edge;
        drive.edge_time = in[9];
    }

    const SyncMultiSample s = sync_law::render_multi_wave(state.law, params, drive);
    const SyncStep& step = s.step;
    for (std::size_t i = 0; i < 4; ++i) out[i] = static_cast<float>(p[3] * s.outputs[i]);
    out[4] = static_cast<float>(step.leader_end);
    // A sync at time 0 reports the phase right after the sync; otherwise the follower's end phase
    // is given.
    out[5] = static_cast<float>(step.synced != 0 && step.sync_time == 0.0 ? step.phase_after_sync : step.follower_end);
    out[6] = step.leader_wrapped != 0 ? 1.0f : 0.0f;
    // Zero is also a valid event time, so this output means something only while output 6 is 1;
    // outputs 8 and 9 pair up the same way.
    out[7] = step.leader_wrapped != 0 ? static_cast<float>(step.leader_wrap_time) : 0.0f;
    out[8] = step.synced != 0 ? 1.0f : 0.0f;
    out[9] = step.synced != 0 ? static_cast<float>(step.sync_time) : 0.0f;
    out[10] = static_cast<float>(step.final_direction);
}

}  // namespace orrin::synth
