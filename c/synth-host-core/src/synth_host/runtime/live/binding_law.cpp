/*
 * Converts control values between their plain range and the normalized position a host works with,
 * and gives step count, default and unit to match. A BindingLaw is a tagged record: a factory sets
 * the kind and the descriptor that goes with it, and the other methods choose their formula by
 * that kind. Macros have no descriptor, because their plain value is already the position. Module
 * parameters calculate in the precision of their storage, so 32-bit ones take a path of their own.
 */
#include "orrin/synth_host/runtime/live/binding_law.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "orrin/base/assert.hpp"

namespace orrin::synth_host {
namespace {

using synth::ControlLaw;
using synth::EffectParameter;
using synth::MappingValue;
using synth::ParameterScale;
using synth::ParameterUnit;

// Choice-like effect parameters whose automation jumps between values.
constexpr std::array<EffectParameter, 5> kSteppedEffectKeys = {
    EffectParameter::DriveMonitor, EffectParameter::LowDriveCurve, EffectParameter::MidDriveCurve,
    EffectParameter::HighDriveCurve, EffectParameter::ResonanceDifference};

// Indexed by the numeric value of ParameterUnit, so the order here has to follow that enumeration.
// parameter_unit_label gives an empty label for a unit past the end.
constexpr std::array<std::string_view, 12> kUnitLabels = {"Hz",  "ms", "st", "cent",   "",  "cycles",
                                                          "rad", "",   "dB", "dB/oct", "Q", "/s"};

// Truncated toward zero, saturating at both ends; NaN gives 0.
std::int32_t saturating_i32(double value) noexcept {
    // These tests come before the cast because converting NaN or an out-of-range double to an
    // integer is undefined. NaN would slip through both range tests, so it needs its own.
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

}  // namespace

// Keeps the address of law, which therefore has to outlive the result and its copies.
// module_parameter does the same with its descriptor.
BindingLaw BindingLaw::global(const ControlLaw& law) noexcept {
    BindingLaw b;
    b.kind_ = Kind::Global;
    b.precision_ = law.binary64 ? MapPrecision::Binary64 : MapPrecision::Binary32;
    b.control_ = &law;
    return b;
}

BindingLaw BindingLaw::module_parameter(const synth::ParameterDescriptor& descriptor, MapPrecision precision) noexcept {
    BindingLaw b;
    b.kind_ = Kind::ModuleParameter;
    b.precision_ = precision;
    b.parameter_ = &descriptor;
    return b;
}

// The descriptor is copied, so unlike those of the other factories it need not outlive the result.
BindingLaw BindingLaw::output_effect(const fx::EffectParameterDescriptor& descriptor) noexcept {
    BindingLaw b;
    b.kind_ = Kind::OutputEffect;
    b.precision_ = MapPrecision::Binary64;
    b.effect_ = descriptor;
    return b;
}

BindingLaw BindingLaw::macro(MapPrecision precision) noexcept {
    BindingLaw b;
    b.kind_ = Kind::Macro;
    b.precision_ = precision;
    return b;
}

// The check guards the pointer, which the factories set only for this kind. The two accessors
// below follow the same rule.
const ControlLaw& BindingLaw::control_law() const noexcept {
    check(kind_ == Kind::Global, "binding law of another kind");
    return *control_;
}

const synth::ParameterDescriptor& BindingLaw::parameter_descriptor() const noexcept {
    check(kind_ == Kind::ModuleParameter, "binding law of another kind");
    return *parameter_;
}

const fx::EffectParameterDescriptor& BindingLaw::effect_descriptor() const noexcept {
    check(kind_ == Kind::OutputEffect, "binding law of another kind");
    return effect_;
}

// Limited to module parameters, since parameter_descriptor checks the kind.
float BindingLaw::upper_bound() const noexcept { return parameter_descriptor().capped_maximum(kHostRateBound); }

double BindingLaw::normalize(double plain) const noexcept {
    switch (kind_) {
        case Kind::Global: {
            const ControlLaw& law = *control_;
            const double x = std::clamp(plain, law.minimum, law.maximum);
            // A logarithmic law needs a minimum above zero. From 20 to 20000, a plain 200 gives
            // log(10) / log(1000), or one third; on a linear law from -12 to 12, a plain 6 gives
            // 18 / 24 = 0.75.
            const double position = law.scale == ControlLaw::kLogarithmic
                                        ? std::log(x / law.minimum) / std::log(law.maximum / law.minimum)
                                        : (x - law.minimum) / (law.maximum - law.minimum);
            return std::clamp(position, 0.0, 1.0);
        }
        case Kind::ModuleParameter:
            // normalize_f32 handles just this case itself and sends the others back here, so the
            // two do not call each other without end.
            if (precision_ == MapPrecision::Binary32) return normalize_f32(static_cast<float>(plain));
            return parameter_->normalize(plain, kHostRateBound);
        case Kind::OutputEffect: {
            // NaN fails both comparisons below and is returned as it is.
            const double position = (plain - effect_.minimum) / (effect_.maximum - effect_.minimum);
            if (position < 0.0) return 0.0;
            return position > 1.0 ? 1.0 : position;
        }
        case Kind::Macro: break;
    }
    return plain;
}

// Lets a 32-bit module parameter be normalized without a detour through double; other laws widen
// the value and use normalize.
double BindingLaw::normalize_f32(float plain) const noexcept {
    if (kind_ == Kind::ModuleParameter && precision_ == MapPrecision::Binary32) {
        return parameter_->normalize_binary32(plain, kHostRateBound);
    }
    return normalize(static_cast<double>(plain));
}

// Effects clamp the position first and round integer parameters: with a range of 0 to 4, position
// 0.6 gives 2.4 and then 2. A module parameter's NaN or infinite position goes to its descriptor
// unclamped.
double BindingLaw::denormalize(double normalized) const noexcept {
    switch (kind_) {
        case Kind::Global: return control_->value_at(normalized);
        case Kind::ModuleParameter:
            if (precision_ == MapPrecision::Binary32) {
                // Clamped before narrowing, so that a finite position beyond
                // binary32's range is still the top of the range.
                const double p = std::isfinite(normalized) ? std::clamp(normalized, 0.0, 1.0) : normalized;
                return parameter_->denormalize_binary32(static_cast<float>(p), kHostRateBound);
            }
            return parameter_->denormalize(MappingValue::binary64(normalized), kHostRateBound).binary64_value();
        case Kind::OutputEffect: {
            const double p = std::clamp(normalized, 0.0, 1.0);
            const double value = p * (effect_.maximum - effect_.minimum) + effect_.minimum;
            return effect_.integer ? std::round(value) : value;
        }
        case Kind::Macro: break;
    }
    // A 32-bit macro is rounded through float, so the result is the value a 32-bit engine record
    // can hold.
    return precision_ == MapPrecision::Binary64 ? normalized : static_cast<double>(static_cast<float>(normalized));
}

// Leaves a macro's position untouched, where denormalize would round a 32-bit one through float.
double BindingLaw::denormalize_for_host(double normalized) const noexcept {
    return kind_ == Kind::Macro ? normalized : denormalize(normalized);
}

// Counts the steps between values, not the values: a discrete range of 0 to 4 has 4 steps and five
// values. Zero stands for a continuous control, and macros report it as well.
std::int32_t BindingLaw::step_count() const noexcept {
    switch (kind_) {
        case Kind::Global:
            return control_->scale == ControlLaw::kDiscrete ? saturating_i32(control_->maximum - control_->minimum) : 0;
        case Kind::ModuleParameter:
            return parameter_->scale == ParameterScale::Discrete ? saturating_i32(upper_bound() - parameter_->minimum)
                                                                 : 0;
        case Kind::OutputEffect: return effect_.integer ? saturating_i32(effect_.maximum - effect_.minimum) : 0;
        case Kind::Macro: break;
    }
    return 0;
}

// A macro has no descriptor to take a default from, so it reports 0.
double BindingLaw::default_normalized() const noexcept {
    switch (kind_) {
        case Kind::Global: return normalize(control_->default_value);
        case Kind::ModuleParameter: return normalize_f32(parameter_->default_value);
        case Kind::OutputEffect: return normalize(effect_.default_value);
        case Kind::Macro: break;
    }
    return 0.0;
}

// Not the same question as step_count. Effects go by the list at the top and not by their integer
// flag, and a module parameter answers false even when it is discrete and has steps.
bool BindingLaw::is_stepped() const noexcept {
    switch (kind_) {
        case Kind::Global: return control_->scale == ControlLaw::kDiscrete && step_count() >= 1;
        case Kind::OutputEffect:
            return std::find(kSteppedEffectKeys.begin(), kSteppedEffectKeys.end(), effect_.parameter) !=
                   kSteppedEffectKeys.end();
        default: return false;
    }
}

std::string_view parameter_unit_label(const BindingLaw& law) noexcept {
    switch (law.kind()) {
        case BindingLaw::Kind::Global: return law.control_law().unit;
        case BindingLaw::Kind::OutputEffect: return law.effect_descriptor().unit;
        case BindingLaw::Kind::Macro: return "normalized";
        case BindingLaw::Kind::ModuleParameter: break;
    }
    const auto unit = static_cast<std::size_t>(law.parameter_descriptor().unit);
    return unit < kUnitLabels.size() ? kUnitLabels[unit] : std::string_view();
}

}  // namespace orrin::synth_host
