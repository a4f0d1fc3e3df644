/*
 * Wraps the sync and multi-wave adapters as node states and forwards their note starts and the
 * multi-wave reset, so that callers need only the state types and not the adapter headers.
 */
#include "synth/modular/nodes/state/sync_states.hpp"

#include "orrin/synth/modular/nodes/adapters/multi_wave.hpp"
#include "orrin/synth/modular/nodes/adapters/sync.hpp"

namespace orrin::synth {

// A false cubic_filter selects the triangle filter. The shape number is converted without a range
// check, so it must already be a SyncShape value.
NodeState sync_oscillator_state(float rate, bool cubic_filter, std::uint8_t shape, std::span<const float> p,
                                bool external_sync_connected) {
    return NodeState::make<SyncAdapterState>(
        SyncAdapterState::create(rate, cubic_filter ? SyncFilter::Cubic : SyncFilter::Triangle,
                                 static_cast<SyncShape>(shape), p, external_sync_connected));
}

NodeState multi_wave_state(float rate, bool cubic_filter, std::span<const float> p, bool external_sync_connected) {
    return NodeState::make<MultiWaveState>(
        multi_wave_new(rate, cubic_filter ? SyncFilter::Cubic : SyncFilter::Triangle, p, external_sync_connected));
}

void sync_state_note_start(SyncAdapterState& state, std::span<const float> p) noexcept {
    sync_adapter_note_start(state, p);
}

void multi_wave_state_note_start(MultiWaveState& state, std::span<const float> p) noexcept {
    multi_wave_note_start(state, p);
}

// Kept apart from the note start because the multi-wave adapter has its own reset.
void multi_wave_state_reset(MultiWaveState& state, std::span<const float> p) noexcept { multi_wave_reset(state, p); }

}  // namespace orrin::synth
