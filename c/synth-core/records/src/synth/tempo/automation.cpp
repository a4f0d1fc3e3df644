/*
 * Checks a tempo automation record and returns the tempo map built from its points, reporting the
 * first failure as a clock error.
 */
#include "orrin/synth/tempo/automation.hpp"

#include <cmath>
#include <string_view>

namespace orrin::synth {
Result<rhythm::TempoMap, MusicalClockError> TempoAutomation::validate() const {
    if (schema_version != kSchemaVersion) return fail(MusicalClockError::version());
    if (sampling.quantum_frames < 1) return fail(MusicalClockError::quantum());
    ORRIN_ASSIGN_OR_RETURN_WITH(auto map, rhythm::TempoMap::create(points), MusicalClockError::tempo_map);
    for (const TempoPoint& p : points) {
        // Beats may be negative as far as this check goes; only the magnitude is bounded, while
        // tempo must lie above zero.
        if (!std::isfinite(p.beat) || std::fabs(p.beat) > kMaxBeat) {
            return fail(MusicalClockError::position_out_of_range());
        }
        if (!std::isfinite(p.bpm) || !(p.bpm > 0.0) || p.bpm > kMaxBpm) {
            return fail(MusicalClockError::tempo_out_of_range());
        }
    }
    return map;
}

}  // namespace orrin::synth
