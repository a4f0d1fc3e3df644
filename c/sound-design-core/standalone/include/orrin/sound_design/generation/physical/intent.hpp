// Physical settings of a creation brief: envelope, ladder filter, motion rate
// and tuning values given with their units, how a description term sets them,
// their range check against the parameter catalog and their JSON form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/base/error.hpp"
#include "orrin/json/document.hpp"
#include "orrin/json/error.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/sound_design/session/editing/error.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::sound_design {

struct PhysicalEnvelope {
    std::optional<float> decay_ms;
    std::optional<float> sustain;
    bool is_empty() const noexcept { return !decay_ms && !sustain; }
    friend bool operator==(const PhysicalEnvelope&, const PhysicalEnvelope&) = default;
};

struct PhysicalFilter {
    std::optional<float> cutoff_hz;
    std::optional<float> resonance;
    std::optional<float> drive_db;
    std::optional<float> key_tracking;
    std::optional<float> saturation;
    std::optional<float> slope_db_per_octave;
    std::optional<float> output_gain_db;
    std::optional<float> passband_compensation;
    bool is_empty() const noexcept;
    friend bool operator==(const PhysicalFilter&, const PhysicalFilter&) = default;
};

struct PhysicalTuning {
    std::optional<double> reference_hz;
    std::optional<float> transpose_semitones;
    std::optional<float> fine_cents;
    bool is_empty() const noexcept { return !reference_hz && !transpose_semitones && !fine_cents; }
    friend bool operator==(const PhysicalTuning&, const PhysicalTuning&) = default;
};

struct PhysicalIntent {
    PhysicalEnvelope envelope;
    PhysicalFilter filter;
    std::optional<float> motion_hz;
    PhysicalTuning tuning;
    bool is_empty() const noexcept {
        return envelope.is_empty() && filter.is_empty() && !motion_hz && tuning.is_empty();
    }
    friend bool operator==(const PhysicalIntent&, const PhysicalIntent&) = default;
};

// A term that begins with a physical key ("cutoff=", "截止=", ...) in already
// lower-cased text: stores its value in `intent` and gives the text after it.
// None when the term is no physical setting. Ranges are checked later.
Result<std::optional<std::string_view>, CreationError> read_physical_setting(PhysicalIntent& intent,
                                                                             std::string_view rest);

// One optional value against a catalogued control; a Hz control is capped at
// the sample rate when one is given.
Status<CreationError> check_physical_control(std::optional<float> value, synth::parameter_catalog::NodeKindKey kind,
                                             synth::ParameterId parameter, bool has_sample_rate,
                                             std::uint32_t sample_rate);
// Envelope, filter, motion, then tuning; the first failure ends the check.
Status<CreationError> validate_physical_intent(const PhysicalIntent& intent, bool has_sample_rate,
                                               std::uint32_t sample_rate);

// Groups and values only when present, in record order; non-finite as null.
void write_physical_intent(json::Writer& writer, const PhysicalIntent& intent);
Result<PhysicalIntent, json::Error> read_physical_intent(const json::Value& value);

std::string physical_intent_to_json(const PhysicalIntent& intent);
Result<PhysicalIntent, json::Error> physical_intent_from_json(std::string_view text);

}  // namespace orrin::sound_design
