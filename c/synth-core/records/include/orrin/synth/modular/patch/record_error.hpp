// Why a patch record does not hold: the record concerned and the reason text,
// which the patch error shows after its own prefix.
#pragma once

#include <cstdint>
#include <string>

#include "orrin/base/error.hpp"

namespace orrin::synth {

class RecordError {
public:
    enum class Kind : std::uint8_t {
        Voice,           // the voice envelope, velocity amount or gain
        TuningControls,  // the master transpose, fine tuning or reference frequency
        Sample,          // a sample asset or the audio imported as one
        SampleData,      // sample data that cannot be prepared for playback
        SchemaGate,      // content the patch's schema version does not admit
    };

    RecordError(Kind kind, std::string reason) : kind_(kind), reason_(std::move(reason)) {}

    Kind kind() const noexcept { return kind_; }
    std::string message() const { return reason_; }

    friend bool operator==(const RecordError&, const RecordError&) = default;

private:
    Kind kind_;
    std::string reason_;
};

}  // namespace orrin::synth
