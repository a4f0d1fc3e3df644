// The signal history behind the live plots: the observations of one target,
// oldest first, kept while the target stays and its position advances.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/service/playback/observation/records.hpp"
#include "orrin/synth/observation/selection.hpp"

namespace orrin::service {

inline constexpr std::size_t kSignalHistoryCapacity = 256;

struct SignalHistory {
    std::deque<synth::ObservationRecord> records;
};

// An error empties the history and is returned. The same target (selection,
// track and generation) at a later position is appended, dropping the oldest
// beyond 256; at the same position nothing changes; anything else starts the
// history again with this observation.
Status<ObservationError> record_observation(SignalHistory& history, const synth::ObservationRecord& observation);

}  // namespace orrin::service
