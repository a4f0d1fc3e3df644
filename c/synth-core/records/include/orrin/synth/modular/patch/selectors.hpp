// The precision and law selectors of a patch: small enumerations whose first
// value is the behaviour older saved sounds were made with and the default.
//
// Their JSON forms are in selectors_json.hpp.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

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

// The JSON names of every value of a selector type, in value order
// (instantiated for each selector above).
template <class Selector>
std::span<const std::string_view> selector_names() noexcept;

}  // namespace orrin::synth
