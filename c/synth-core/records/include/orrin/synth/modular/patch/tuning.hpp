// The tuning of a patch: the tuning records (from orrin/synth/tuning/model.hpp)
// and the master tuning controls. Their JSON forms and the standalone tuning
// document are in tuning_json.hpp.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/synth/modular/patch/record_error.hpp"
#include "orrin/synth/tuning/model.hpp"

namespace orrin::synth {

using tuning::Interval;
using tuning::KeyboardMapping;
using tuning::Scale;
using tuning::TuningSpec;

struct TuningControls {
    float transpose_semitones = 0.0f;
    float fine_cents = 0.0f;
    std::optional<double> reference_hz;

    // "master controls require finite transpose +/-96, fine +/-1200 cents and valid reference Hz"
    Result<void, RecordError> validate() const;
    // True when the record is the default: both floats +0 (bit pattern) and no override.
    bool is_default() const noexcept;
    friend bool operator==(const TuningControls&, const TuningControls&) = default;
};

// The reference frequency of a tuning without preparing its table, when usable.
std::optional<double> reference_frequency(const TuningSpec& spec);

// The same with its validity: 440 Hz for equal temperament, the mapping's
// reference of a scale, the reference key's entry of key frequencies (the
// fallback, not valid, when that entry is missing). Valid only when finite in
// 0.000001..=1000000 Hz.
struct ReferenceFrequency {
    bool valid = false;
    double hz = 0.0;
    friend bool operator==(const ReferenceFrequency&, const ReferenceFrequency&) = default;
};
ReferenceFrequency tuning_reference_frequency(const TuningSpec& spec, double fallback) noexcept;

}  // namespace orrin::synth
