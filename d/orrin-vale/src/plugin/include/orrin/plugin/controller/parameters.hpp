// The edit controller's 1120 host parameters: their descriptions, texts,
// conversions and values, read from and written to the controller model.
// The VST3-facing functions take the model lock for their whole body; the
// text functions below them work on a model the caller holds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/plugin/controller/model.hpp"
#include "orrin/plugin/interface/vst3.hpp"

namespace orrin::plugin::controller {

inline constexpr std::int32_t kCanAutomate = 1;
inline constexpr std::int32_t kIsReadOnly = 2;
inline constexpr std::int32_t kIsHidden = 16;

// The text of a channel control or sustain id; none for a value outside
// 0..=1 or not finite, or another id.
std::optional<std::string> fixed_parameter_text(vst::ParamID id, double normalized);
std::optional<double> fixed_parameter_value(vst::ParamID id, std::string_view text);
// The text of control slot `slot` (below 1024) for a finite value, clamped.
std::string slot_text(const ControllerModel& model, std::uint32_t slot, double normalized);
std::optional<double> slot_value(const ControllerModel& model, std::uint32_t slot, std::string_view text);

vst::int32 parameter_count() noexcept;
vst::tresult parameter_info(ControllerShared& shared, vst::int32 index, vst::ParameterInfo* info);
vst::tresult param_string_by_value(ControllerShared& shared, vst::ParamID id, double normalized, vst::TChar* text);
vst::tresult param_value_by_string(ControllerShared& shared, vst::ParamID id, const vst::TChar* text,
                                   double* normalized);
double normalized_to_plain(ControllerShared& shared, vst::ParamID id, double normalized);
double plain_to_normalized(ControllerShared& shared, vst::ParamID id, double plain);
double param_normalized(ControllerShared& shared, vst::ParamID id);
vst::tresult set_param_normalized(ControllerShared& shared, vst::ParamID id, double value);

}  // namespace orrin::plugin::controller
