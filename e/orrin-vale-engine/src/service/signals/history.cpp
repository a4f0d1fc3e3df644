/*
 * Keeps a bounded run of observations from one source, with strictly rising positions. An error
 * observation empties the history and is returned as the failure.
 */
#include "orrin/service/signals/history.hpp"

namespace orrin::service {

namespace {

bool same_source(const synth::ObservationRecord& a, const synth::ObservationRecord& b) noexcept {
    return a.selection == b.selection && a.track == b.track && a.generation == b.generation;
}

}  // namespace

Status<ObservationError> record_observation(SignalHistory& history, const synth::ObservationRecord& observation) {
    if (const auto* error = std::get_if<ObservationError>(&observation.content)) {
        history.records.clear();
        return fail(*error);
    }
    if (!history.records.empty()) {
        const synth::ObservationRecord& newest = history.records.back();
        // A repeated position is ignored. A new source or a step backwards starts over: after 100
        // and 200, position 50 leaves just 50.
        if (same_source(newest, observation) && observation.position >= newest.position) {
            if (observation.position == newest.position) return {};
            // Dropping the oldest first keeps the size within the capacity.
            if (history.records.size() == kSignalHistoryCapacity) history.records.pop_front();
            history.records.push_back(observation);
            return {};
        }
    }
    history.records.clear();
    history.records.push_back(observation);
    return {};
}

}  // namespace orrin::service
