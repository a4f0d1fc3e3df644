// The tuning of a patch in its documents: the JSON form of the tuning records
// (the records themselves live in orrin/synth/tuning/model.hpp), the master
// tuning controls, and the standalone tuning document.
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"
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
    std::expected<void, std::string> validate() const;
    // True when the record is the default: both floats +0 (bit pattern) and no override.
    bool is_default() const noexcept;
    friend bool operator==(const TuningControls&, const TuningControls&) = default;
};

// The reference frequency of a tuning without preparing its table, when usable.
std::optional<double> reference_frequency(const TuningSpec& spec);

json::Status read_tuning_spec(const json::Value& value, TuningSpec& out);
json::Status read_tuning_controls(const json::Value& value, TuningControls& out);
void write_tuning_spec(json::Writer& writer, const TuningSpec& spec);
void write_tuning_controls(json::Writer& writer, const TuningControls& controls);

// A standalone tuning document: one TuningSpec as the whole text. Failures carry
// the reader's message with its position.
std::expected<TuningSpec, std::string> parse_tuning_document(std::string_view text);
std::expected<std::string, std::string> tuning_document_to_json(const TuningSpec& spec);

}  // namespace orrin::synth
