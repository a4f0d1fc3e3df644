#include "orrin/synth/tempo/automation.hpp"

#include <cmath>
#include <string_view>

namespace orrin::synth {
Result<rhythm::TempoMap, MusicalClockError> TempoAutomation::validate() const {
    if (schema_version != kSchemaVersion) return fail(MusicalClockError::version());
    if (sampling.quantum_frames < 1) return fail(MusicalClockError::quantum());
    auto map = rhythm::TempoMap::create(points);
    if (!map) return fail(MusicalClockError::tempo_map(map.error()));
    for (const TempoPoint& p : points) {
        if (!std::isfinite(p.beat) || std::fabs(p.beat) > kMaxBeat) {
            return fail(MusicalClockError::position_out_of_range());
        }
        if (!std::isfinite(p.bpm) || !(p.bpm > 0.0) || p.bpm > kMaxBpm) {
            return fail(MusicalClockError::tempo_out_of_range());
        }
    }
    return std::move(*map);
}

}  // namespace orrin::synth
