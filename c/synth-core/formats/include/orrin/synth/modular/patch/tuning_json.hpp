// JSON forms of the tuning records and the master tuning controls, and the
// standalone tuning document.
#pragma once

#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/synth/modular/patch/tuning.hpp"

namespace orrin::synth {

Status<json::Error> read_tuning_spec(const json::Value& value, TuningSpec& out);
Status<json::Error> read_tuning_controls(const json::Value& value, TuningControls& out);
void write_tuning_spec(json::Writer& writer, const TuningSpec& spec);
void write_tuning_controls(json::Writer& writer, const TuningControls& controls);

// A standalone tuning document: one TuningSpec as the whole text. Failures carry
// the reader's message with its position.
Result<TuningSpec, json::Error> parse_tuning_document(std::string_view text);
Result<std::string, json::Error> tuning_document_to_json(const TuningSpec& spec);

}  // namespace orrin::synth
