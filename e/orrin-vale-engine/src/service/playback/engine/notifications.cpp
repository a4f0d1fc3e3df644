/*
 * Condenses the shared session state into one digest per call and wakes the listener when it
 * differs from the previous digest, or when running audio or a replay has gone a full interval
 * without a wake.
 */
#include "orrin/service/playback/engine/notifications.hpp"

namespace orrin::service {

bool EngineNotifier::publish(SessionShared& shared, std::uint64_t now_ns) {
    Digest digest;
    {
        // `status` first, the others one at a time under it.
        auto status = shared.status.lock();
        digest.audio_running = status->audio_running;
        digest.audio_opening = status->audio_opening;
        digest.performance_replay = status->performance_replay;
        digest.status_text = status->status_text;
        digest.frames = status->frames;
        digest.musical = shared.musical.lock()->clock_state();
        {
            auto midi = shared.midi_status.lock();
            digest.ports = midi->ports;
            digest.midi_text = midi->status_text;
            digest.connected_port = midi->connected_port;
            digest.connection_id = midi->connection_id;
            digest.releasing = midi->releasing;
            digest.routing = midi->routing;
        }
        digest.event_waiting = shared.pending_event.lock()->has_value();
    }
    bool wake = !previous_ || *previous_ != digest;
    // The interval counts from the last wake of either kind, so a wake for a change restarts it.
    // With no audio or replay running, only a changed digest wakes, and the first call counts as a
    // change.
    if ((digest.audio_running || digest.performance_replay) &&
        (!last_wake_ || now_ns - *last_wake_ >= kWakeIntervalNs)) {
        wake = true;
    }
    previous_ = std::move(digest);
    if (!wake) return false;
    last_wake_ = now_ns;
    shared.wake->wake();
    return true;
}

}  // namespace orrin::service
