// JSON forms of the patch selectors (selectors.hpp).
//
// In JSON a selector is the string of its name. Reading also accepts an object
// whose only member is named after the value and holds null; unknown names fail
// with "unknown variant `{}`, expected {}" and other JSON values with "expected
// value" (messages of orrin/json/mapping.hpp, with position).
//
// Writing: every selector except `RenderQuality` and `SampleEdge` is left out
// of its record while it holds its default; those two are always written; an
// absent `SyncFilter` is not written.
#pragma once

#include <optional>
#include <string_view>

#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"
#include "orrin/synth/modular/patch/selectors.hpp"

namespace orrin::synth {

// Reads a member's value into `out`; on failure `out` is unchanged.
Status<json::Error> read_selector(const json::Value& value, ControlPrecision& out);
Status<json::Error> read_selector(const json::Value& value, PrecisionLaw& out);
Status<json::Error> read_selector(const json::Value& value, ParameterPrecision& out);
Status<json::Error> read_selector(const json::Value& value, AccuracyLaw& out);
Status<json::Error> read_selector(const json::Value& value, Numerics& out);
Status<json::Error> read_selector(const json::Value& value, FilterNumerics& out);
Status<json::Error> read_selector(const json::Value& value, FmNumerics& out);
Status<json::Error> read_selector(const json::Value& value, PhaseSourceLaw& out);
Status<json::Error> read_selector(const json::Value& value, SyncFilter& out);
Status<json::Error> read_selector(const json::Value& value, RenderQuality& out);
Status<json::Error> read_selector(const json::Value& value, SampleEdge& out);
Status<json::Error> read_selector(const json::Value& value, SampleReduction& out);
// null reads as absent.
Status<json::Error> read_selector(const json::Value& value, std::optional<SyncFilter>& out);

// Writes the member "key": "name" when the record's rule says it is written
// (see above); otherwise writes nothing.
void write_member(json::Writer& writer, std::string_view key, ControlPrecision value);
void write_member(json::Writer& writer, std::string_view key, PrecisionLaw value);
void write_member(json::Writer& writer, std::string_view key, ParameterPrecision value);
void write_member(json::Writer& writer, std::string_view key, AccuracyLaw value);
void write_member(json::Writer& writer, std::string_view key, Numerics value);
void write_member(json::Writer& writer, std::string_view key, FilterNumerics value);
void write_member(json::Writer& writer, std::string_view key, FmNumerics value);
void write_member(json::Writer& writer, std::string_view key, PhaseSourceLaw value);
void write_member(json::Writer& writer, std::string_view key, std::optional<SyncFilter> value);
void write_member(json::Writer& writer, std::string_view key, RenderQuality value);
void write_member(json::Writer& writer, std::string_view key, SampleEdge value);
void write_member(json::Writer& writer, std::string_view key, SampleReduction value);

}  // namespace orrin::synth
