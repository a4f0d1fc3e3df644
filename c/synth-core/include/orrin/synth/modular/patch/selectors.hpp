// The precision and law selectors of a patch: small enumerations whose first
// value is the behaviour older saved sounds were made with and the default.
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

#include <cstdint>
#include <optional>
#include <string_view>

#include "orrin/json/document.hpp"
#include "orrin/json/writer.hpp"

namespace orrin::synth {

// `control_precision` of a patch.
enum class ControlPrecision : std::uint8_t { LegacyF32 = 0, Precise = 1 };
// `signal_precision`, `target_precision`, `mapping_precision` of a patch;
// `oscillator_tuning_law` of a node.
enum class PrecisionLaw : std::uint8_t { LegacyF32 = 0, Binary64 = 1 };
// `parameter_precision` of a patch.
enum class ParameterPrecision : std::uint8_t { LegacyF32 = 0, Binary64 = 1 };
// `voice_envelope_law` of a patch; `lfo_phase_law`, `oscillator_phase_law`,
// `envelope_law` of a node.
enum class AccuracyLaw : std::uint8_t { LegacyF32 = 0, Accurate = 1 };
// `oscillator_precision`, `function_numerics` of a node.
enum class Numerics : std::uint8_t { Original = 0, Binary64 = 1 };
// `filter_numerics` of a node.
enum class FilterNumerics : std::uint8_t { Original = 0, Binary64 = 1 };
// `fm_numerics` of a node.
enum class FmNumerics : std::uint8_t { Original = 0, Binary64 = 1 };
// `phase_source_law` of a node.
enum class PhaseSourceLaw : std::uint8_t { LegacyPoint = 0, Reconstructed20 = 1, Moment20 = 2 };
// `sync_filter` of a node, which may also be absent.
enum class SyncFilter : std::uint8_t { Triangle = 0, Cubic = 1 };
// `quality` of a patch: oversampling by 1, 2 or 4.
enum class RenderQuality : std::uint8_t { X1 = 0, X2 = 1, X4 = 2 };
// `edge` of a sample asset.
enum class SampleEdge : std::uint8_t { Clamp = 0, Periodic = 1 };
// `reduction` of a sample asset.
enum class SampleReduction : std::uint8_t { OrderedF64 = 0, BalancedF64 = 1 };

// The default of every selector is its value 0.
template <class Selector>
constexpr bool is_default(Selector value) noexcept {
    return value == Selector{};
}

// The JSON name of a value ("legacy_f32", "moment20", "x4", ...).
std::string_view name(ControlPrecision value) noexcept;
std::string_view name(PrecisionLaw value) noexcept;
std::string_view name(ParameterPrecision value) noexcept;
std::string_view name(AccuracyLaw value) noexcept;
std::string_view name(Numerics value) noexcept;
std::string_view name(FilterNumerics value) noexcept;
std::string_view name(FmNumerics value) noexcept;
std::string_view name(PhaseSourceLaw value) noexcept;
std::string_view name(SyncFilter value) noexcept;
std::string_view name(RenderQuality value) noexcept;
std::string_view name(SampleEdge value) noexcept;
std::string_view name(SampleReduction value) noexcept;

// Reads a member's value into `out`; on failure `out` is unchanged.
json::Status read_selector(const json::Value& value, ControlPrecision& out);
json::Status read_selector(const json::Value& value, PrecisionLaw& out);
json::Status read_selector(const json::Value& value, ParameterPrecision& out);
json::Status read_selector(const json::Value& value, AccuracyLaw& out);
json::Status read_selector(const json::Value& value, Numerics& out);
json::Status read_selector(const json::Value& value, FilterNumerics& out);
json::Status read_selector(const json::Value& value, FmNumerics& out);
json::Status read_selector(const json::Value& value, PhaseSourceLaw& out);
json::Status read_selector(const json::Value& value, SyncFilter& out);
json::Status read_selector(const json::Value& value, RenderQuality& out);
json::Status read_selector(const json::Value& value, SampleEdge& out);
json::Status read_selector(const json::Value& value, SampleReduction& out);
// null reads as absent.
json::Status read_selector(const json::Value& value, std::optional<SyncFilter>& out);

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
