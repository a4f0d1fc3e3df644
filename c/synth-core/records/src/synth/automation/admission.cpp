/*
 * Decides whether a lane's automation points may be used, testing each one against the range and
 * whole-number rule that an AutomationValueLaw gives at the current sample rate.
 */
#include "orrin/synth/automation/admission.hpp"

#include "orrin/synth/modular/laws/control.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth {

AutomationValueLaw AutomationValueLaw::catalog(const ParameterDescriptor& descriptor) noexcept {
    // The law keeps a pointer to the descriptor and reads it again in maximum_at_rate, so the
    // descriptor must outlive the law.
    return AutomationValueLaw(Kind::Catalog, &descriptor, descriptor.minimum, descriptor.maximum,
                              descriptor.scale == ParameterScale::Discrete);
}

double AutomationValueLaw::maximum_at_rate(std::uint32_t sample_rate) const noexcept {
    if (kind_ == Kind::Catalog) return descriptor_->maximum_at_rate(static_cast<float>(sample_rate));
    return maximum_;
}

bool automation_points_admitted(std::span<const LanePoint> points, MapPrecision lane_precision,
                                const AutomationValueLaw& law, std::uint32_t sample_rate) noexcept {
    const double minimum = law.minimum();
    const double maximum = law.maximum_at_rate(sample_rate);
    for (const LanePoint& point : points) {
        if (point.value.precision() != lane_precision) return false;
        if (!within_value_law(point.value.widened(), minimum, maximum, law.whole_numbers())) return false;
        // A whole-number value has to jump between points, since a sliding curve would pass
        // through fractions.
        if (law.whole_numbers() && point.curve != kStepCurve) return false;
    }
    return true;
}

}  // namespace orrin::synth
