/*
 * Reads and writes the session's shared slots directly, without the state checks that calls such
 * as start_audio or set_midi_routing make first. Each method touches one slot under that slot's
 * own lock, so two calls in a row are not one atomic step. A copied value may already be out of
 * date when the caller acts on it.
 */
#include "orrin/service/playback/session/session.hpp"

namespace orrin::service {

// Unpacks the three routing bytes from the low end, so 0x030201 becomes {1, 2, 3}; the top eight
// bits are ignored.
void PlaybackSession::set_published_midi_routing(std::uint32_t routing) {
    shared_->midi_status.lock()->routing = {static_cast<std::uint8_t>(routing), static_cast<std::uint8_t>(routing >> 8),
                                            static_cast<std::uint8_t>(routing >> 16)};
}

MidiInputStatus PlaybackSession::observe_state() { return shared_->midi_status.copy(); }

// Returns the status as stored; state() also overwrites its musical field with the current clock.
PlaybackSnapshot PlaybackSession::snapshot() { return shared_->status.copy(); }

void PlaybackSession::publish_snapshot(PlaybackSnapshot snapshot) { *shared_->status.lock() = std::move(snapshot); }

std::optional<DesignRequest> PlaybackSession::take_pending_design() { return shared_->pending_design.take(); }

void PlaybackSession::store_pending_design(DesignRequest request) {
    *shared_->pending_design.lock() = std::move(request);
}

std::optional<PerformanceRequest> PlaybackSession::take_pending_performance() {
    return shared_->pending_performance.take();
}

MusicalSettings PlaybackSession::musical_settings() { return shared_->musical.copy(); }

// Yields a waiting change once; a second call before its completion gets nothing.
std::optional<std::pair<MusicalTime, std::uint64_t>> PlaybackSession::take_clock_change() {
    return shared_->musical.lock()->claim();
}

void PlaybackSession::publish_clock_update(const ClockCompletion& completion) {
    shared_->musical.lock()->complete(completion);
}

std::optional<ObservationTarget> PlaybackSession::observation_target() { return shared_->observation_target.copy(); }

std::optional<ReplaySelection> PlaybackSession::replay_selection_copy() { return shared_->replay_selection.copy(); }

void PlaybackSession::store_replay_selection(std::optional<ReplaySelection> selection) {
    *shared_->replay_selection.lock() = std::move(selection);
}

SessionObservation PlaybackSession::observation() { return shared_->observation.copy(); }

void PlaybackSession::publish_observation(SessionObservation observation) {
    *shared_->observation.lock() = std::move(observation);
}

void PlaybackSession::set_live_channel(std::optional<LiveEditChannel> channel) {
    *shared_->live_channel.lock() = std::move(channel);
}

}  // namespace orrin::service
