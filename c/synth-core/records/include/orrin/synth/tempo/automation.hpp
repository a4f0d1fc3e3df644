// The tempo automation document: tempo points over quarter notes with the
// shape of each following segment, and the interval at which a changing tempo
// is sampled when it is baked into commands. Its JSON document form is in
// automation_json.hpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/rhythm/clock/tempo.hpp"
#include "orrin/synth/tempo/error.hpp"

namespace orrin::synth {

// A point is the tempo map's own point (beat, bpm, curve of the next segment).
using TempoPoint = rhythm::TempoPoint;
using TempoCurve = rhythm::TempoCurve;

struct TempoSampling {
    // Host frames between two tempo samples along a changing segment; >= 1.
    std::uint32_t quantum_frames = 1;
    friend bool operator==(const TempoSampling&, const TempoSampling&) = default;
};

struct TempoAutomation {
    static constexpr std::uint32_t kSchemaVersion = 1;
    // Bound of a document's text, read or written.
    static constexpr std::size_t kMaxBytes = 1'048'576;
    // Largest beat magnitude a point may have (2^53).
    static constexpr double kMaxBeat = kMaxQuarterNotePosition;
    static constexpr double kMaxBpm = kMaxTempoBpm;

    std::uint32_t schema_version = kSchemaVersion;
    std::vector<TempoPoint> points;
    TempoSampling sampling;

    // Checks the version, the quantum, the tempo map and then each point's
    // range, first failure winning; gives the tempo map.
    Result<rhythm::TempoMap, MusicalClockError> validate() const;

    friend bool operator==(const TempoAutomation&, const TempoAutomation&) = default;
};

}  // namespace orrin::synth
