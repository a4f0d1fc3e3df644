// The precision and numeric-law choices of a patch and the binary64 rules of
// its nodes. Switching a choice on raises the schema to that feature's floor
// and switches on the precisions beneath it; switching a precision off
// switches off what rests on it. The schema is never lowered.
#pragma once

#include <cstdint>

#include "orrin/base/error.hpp"
#include "orrin/sound_design/edit/sound_edit.hpp"

namespace orrin::sound_design {

// Schema floors of the numeric features; the two lowest are feature gates of
// the patch format, named here for the creation profile's table.
inline constexpr std::uint32_t kEnvelopeLawSchema = 36;
inline constexpr std::uint32_t kSignalPrecisionSchema = 39;
inline constexpr std::uint32_t kParameterPrecisionSchema = 40;
inline constexpr std::uint32_t kTargetPrecisionSchema = 41;
inline constexpr std::uint32_t kFilterNumericsSchema = 42;
inline constexpr std::uint32_t kFunctionNumericsSchema = 43;
inline constexpr std::uint32_t kMappingPrecisionSchema = 44;
inline constexpr std::uint32_t kOscillatorPrecisionSchema = 45;
inline constexpr std::uint32_t kFmNumericsSchema = 46;

// Ladder and physical-Q state-variable filters: the kinds that may choose
// binary64 filter numerics.
bool is_filter_with_numerics(synth::NodeKindCode code) noexcept;

// `schema_version` raised to `floor` when lower.
void raise_schema(synth::Patch& patch, std::uint32_t floor) noexcept;

// A SelectPrecision edit; cannot fail once the kind is recognised.
Status<AuthoringError> apply_precision_selection(synth::Patch& patch, const SoundEdit& edit);
// A SelectNumericLaw edit: the node must exist and be of a fitting kind; a
// refusal changes nothing.
Status<AuthoringError> apply_numeric_law_selection(synth::Patch& patch, const SoundEdit& edit);

// Each does nothing when the node's choice is off; otherwise the node's kind
// must fit, and then the patch (and for the oscillator the node's laws) is
// given what the choice needs. A refusal changes nothing.
Status<AuthoringError> check_binary64_filter_numerics(synth::Patch& patch, synth::NodeSpec& node);
Status<AuthoringError> check_binary64_function_numerics(synth::Patch& patch, synth::NodeSpec& node);
Status<AuthoringError> check_binary64_oscillator_precision(synth::Patch& patch, synth::NodeSpec& node);
Status<AuthoringError> check_binary64_fm_numerics(synth::Patch& patch, synth::NodeSpec& node);

// `value` in the patch's mapping precision; a binary64 value needs the patch
// to have chosen binary64 mappings.
Result<synth::MappingValue, AuthoringError> convert_mapping_input(const synth::Patch& patch, synth::MappingValue value);

}  // namespace orrin::sound_design
