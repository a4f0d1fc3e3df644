// The settings of the node kinds as documents hold them (static data): the
// names of each enumeration and each kind's setting fields.
#pragma once

#include <string_view>

#include "orrin/synth/modular/patch/node_kind.hpp"

namespace orrin::synth::kinds {

// The name lists stand before the field tables because each Choice field below refers to one of
// them. As inline constexpr arrays they have static storage, so a reference to their names stays
// valid for the whole run.
inline constexpr std::string_view kWaveforms[] = {"sine", "saw", "pulse", "triangle"};
inline constexpr std::string_view kLfoShapes[] = {"sine", "triangle"};
inline constexpr std::string_view kCombModes[] = {"feedback", "decay_positive", "decay_negative"};
inline constexpr std::string_view kFilterModes[] = {"lowpass", "bandpass", "highpass"};
// This list is kept apart from kFilterModes because the positions differ: "highpass" is entry 1
// here and entry 2 there, and "bandpass" is absent.
inline constexpr std::string_view kLadderModes[] = {"lowpass", "highpass"};
inline constexpr std::string_view kOperations[] = {"add",     "subtract", "multiply", "minimum",
                                                   "maximum", "absolute", "clamp"};
inline constexpr std::string_view kSlewModes[] = {"linear", "exponential"};
inline constexpr std::string_view kFunctionModes[] = {"one_shot", "gated"};
inline constexpr std::string_view kInterpolations[] = {"polar", "cartesian"};

inline constexpr NodeSettingField kWaveformFields[] = {{"waveform", NodeSettingSlot::Choice, kWaveforms}};
// Only a Choice field names a list; Frequency, Count and Asset fields leave that member at its
// default. The range of this frequency is enforced by validate_kind, not here.
inline constexpr NodeSettingField kCombFields[] = {{"minimum_frequency_hz", NodeSettingSlot::Frequency},
                                                   {"mode", NodeSettingSlot::Choice, kCombModes}};
// No table in this header uses the same slot twice, so within a kind the slot alone is enough to
// tell its fields apart.
inline constexpr NodeSettingField kUnisonFields[] = {{"waveform", NodeSettingSlot::Choice, kWaveforms},
                                                     {"oscillators", NodeSettingSlot::Count}};
inline constexpr NodeSettingField kPartialsFields[] = {{"partials", NodeSettingSlot::Count}};
inline constexpr NodeSettingField kBankFields[] = {{"bank", NodeSettingSlot::Asset}};
inline constexpr NodeSettingField kShapeFields[] = {{"shape", NodeSettingSlot::Choice, kLfoShapes}};
inline constexpr NodeSettingField kFilterFields[] = {{"mode", NodeSettingSlot::Choice, kFilterModes}};
inline constexpr NodeSettingField kLadderFields[] = {{"mode", NodeSettingSlot::Choice, kLadderModes}};
inline constexpr NodeSettingField kMathFields[] = {{"operation", NodeSettingSlot::Choice, kOperations}};
inline constexpr NodeSettingField kSectionsFields[] = {{"sections", NodeSettingSlot::Count}};
inline constexpr NodeSettingField kChannelsFields[] = {{"channels", NodeSettingSlot::Count}};
inline constexpr NodeSettingField kSlewFields[] = {{"mode", NodeSettingSlot::Choice, kSlewModes}};
inline constexpr NodeSettingField kStepsFields[] = {{"steps", NodeSettingSlot::Count}};
inline constexpr NodeSettingField kFunctionFields[] = {{"segments", NodeSettingSlot::Count},
                                                       {"mode", NodeSettingSlot::Choice, kFunctionModes}};
// The one table with three fields, each in a different slot: a count, an asset and a choice.
inline constexpr NodeSettingField kMorphFields[] = {{"partials", NodeSettingSlot::Count},
                                                    {"bank", NodeSettingSlot::Asset},
                                                    {"interpolation", NodeSettingSlot::Choice, kInterpolations}};
inline constexpr NodeSettingField kSampleFields[] = {{"sample", NodeSettingSlot::Asset}};
// The asset field is called "sample" here and in kSampleFields but "bank" in kBankFields and
// kMorphFields; the slot is Asset in all four.
inline constexpr NodeSettingField kGranularFields[] = {{"sample", NodeSettingSlot::Asset},
                                                       {"grains", NodeSettingSlot::Count}};

}  // namespace orrin::synth::kinds
