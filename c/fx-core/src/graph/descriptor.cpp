/*
 * Adapts parameter descriptions to an effect kind and a sample rate, and fits requested values
 * into them. A table supplies the rows for each kind, the kind's own settings adjust the copy, and
 * at_rate then tightens limits that depend on the rate. planned_parameters joins this with a
 * node's stored values to give the processors final values and ramp times. Values outside a range
 * are clamped, while non-finite values and impossible ranges are errors.
 */
#include "orrin/fx/graph/descriptor.hpp"

#include <algorithm>
#include <cmath>

#include "descriptor_table.hpp"
#include "orrin/base/assert.hpp"
#include "orrin/fx/graph/document.hpp"

namespace orrin::fx {
namespace {

using P = EffectParameter;

// The text pointer is handed on as it is; callers here pass string literals.
EffectGraphError invalid(const char* text) { return EffectGraphError::invalid(text); }

// The share of the rate a frequency key tops out at; 0 for other keys.
double frequency_cap(EffectParameter parameter) noexcept {
    switch (parameter) {
        case P::Frequency:
        case P::DampingHz:
        case P::LowCutHz:
        case P::HighCutHz:
        case P::LowCrossoverHz:
        case P::HighCrossoverHz:
        case P::OctaveWetCutoffHz:
        case P::SideShelfHz: return 0.45;
        case P::ResonanceLowHz:
        case P::ResonanceHighHz: return 0.42;
        default: return 0.0;
    }
}

// Unlike std::clamp this is defined for a minimum above the maximum, where the maximum wins. A NaN
// value passes through, so callers test requests for finiteness first.
double clamp_to(double value, double minimum, double maximum) noexcept {
    return std::min(std::max(value, minimum), maximum);
}

}  // namespace

Status<EffectGraphError> check_effect_sample_rate(float sample_rate) {
    // The negated test refuses NaN along with rates outside the range.
    if (!(sample_rate >= 8000.0f && sample_rate <= 384000.0f)) {
        return fail(EffectGraphError::of(EffectGraphError::Kind::SampleRate));
    }
    return {};
}

Result<EffectParameterDescriptor, EffectGraphError> EffectParameterDescriptor::at_rate(float sample_rate) const {
    ORRIN_TRY(check_effect_sample_rate(sample_rate));
    const double rate = sample_rate;
    EffectParameterDescriptor out = *this;
    if (const double share = frequency_cap(parameter); share != 0.0) {
        const double cap = share * rate;
        // A NaN maximum means the rate alone sets the limit. At 48000 Hz a share of 0.45 gives
        // 21600, and a lower table maximum still wins.
        out.maximum = std::isnan(maximum) ? cap : std::min(maximum, cap);
    } else if (parameter == P::DelayMs) {
        // One sample in milliseconds, about 0.0208 at 48000 Hz, so the shortest delay is never
        // below a single sample.
        out.minimum = 1000.0 / rate;
    }
    // Tested after the adjustments, because a low rate can push the maximum below a minimum that
    // was valid in the table.
    if (!std::isfinite(out.maximum) || out.minimum > out.maximum) {
        return fail(invalid("invalid physical parameter range"));
    }
    // The default may lie above a limit the rate has just lowered, so it is moved into the new
    // range.
    out.default_value = clamp_to(default_value, out.minimum, out.maximum);
    return out;
}

// Works on the descriptor's limits as they stand, without a rate. Integer parameters are rounded
// after clamping, halves away from zero.
std::optional<double> EffectParameterDescriptor::clamp(double value) const noexcept {
    if (!std::isfinite(value)) return std::nullopt;
    check(minimum <= maximum, "effect parameter descriptor range out of order");
    const double clamped = clamp_to(value, minimum, maximum);
    return integer ? std::round(clamped) : clamped;
}

Result<double, EffectGraphError> EffectParameterDescriptor::clamp_at_rate(double value, float sample_rate) const {
    if (!std::isfinite(value)) return fail(invalid("non-finite physical effect parameter"));
    ORRIN_ASSIGN_OR_RETURN(const EffectParameterDescriptor adjusted, at_rate(sample_rate));
    return clamp_to(value, adjusted.minimum, adjusted.maximum);
}

Result<EffectParameterControl, EffectGraphError> EffectParameterControl::make(
    const EffectParameterDescriptor& descriptor, std::uint32_t node, EffectParameter parameter, double requested,
    float sample_rate) {
    // Takes the descriptor before rate adjustment and adapts it here. The control keeps that
    // original beside the adjusted limits, and the request beside the value actually used.
    ORRIN_ASSIGN_OR_RETURN(const EffectParameterDescriptor adjusted, descriptor.at_rate(sample_rate));
    if (!std::isfinite(requested)) return fail(invalid("non-finite physical effect parameter"));
    double value = clamp_to(requested, adjusted.minimum, adjusted.maximum);
    if (descriptor.integer) value = std::round(value);
    return EffectParameterControl{adjusted.minimum, adjusted.maximum, requested,  value, node,
                                  parameter,        descriptor,       sample_rate};
}

std::vector<EffectParameterDescriptor> effect_parameter_descriptors(const EffectKind& kind) {
    const DescriptorRun run = effect_kind_record(kind.code()).descriptors;
    // The rows are copied, so the changes below affect this list and not the shared table.
    std::vector<EffectParameterDescriptor> list(detail::kDescriptorTable.begin() + run.first,
                                                detail::kDescriptorTable.begin() + run.first + run.count);
    if (kind.code() == EffectKindCode::Equalizer &&
        (kind.equalizer_mode() == EqualizerMode::Lowpass || kind.equalizer_mode() == EqualizerMode::Highpass)) {
        // These two modes offer no gain, and dropping the row makes a stored gain count as a
        // foreign parameter when the node is checked.
        std::erase_if(list, [](const EffectParameterDescriptor& d) { return d.parameter == P::GainDb; });
    } else if (kind.code() == EffectKindCode::Echo) {
        const double capacity = kind.maximum_delay_ms();
        // Relies on the echo's first table row being the one its capacity limits, so the row order
        // matters. A capacity of 200 ms also lowers the default from 350 to 200.
        list.front().maximum = capacity;
        list.front().default_value = std::isnan(capacity) ? 350.0 : std::min(capacity, 350.0);
    }
    return list;
}

Result<std::vector<EffectParameterDescriptor>, EffectGraphError> effect_parameter_descriptors_at_rate(
    const EffectKind& kind, float sample_rate) {
    ORRIN_TRY(check_effect_sample_rate(sample_rate));
    std::vector<EffectParameterDescriptor> list = effect_parameter_descriptors(kind);
    for (EffectParameterDescriptor& d : list) {
        // The first descriptor that can't be adapted fails the whole call, so no partly adjusted
        // list gets out.
        ORRIN_ASSIGN_OR_RETURN(d, d.at_rate(sample_rate));
    }
    return list;
}

// The result follows the order of the descriptors, one entry for each, whether or not the node
// stores a value. The descriptors should be the ones before rate adjustment, since each is adapted
// here.
Result<std::vector<PlannedParameter>, EffectGraphError> planned_parameters(
    const EffectNodeSpec& node, const std::vector<EffectParameterDescriptor>& descriptors, float sample_rate) {
    std::vector<PlannedParameter> planned;
    planned.reserve(descriptors.size());
    const bool echo = node.kind.code() == EffectKindCode::Echo;
    for (const EffectParameterDescriptor& d : descriptors) {
        const auto stored = node.parameters.find(d.parameter);
        const double requested = stored != node.parameters.end() ? stored->second : d.default_value;
        ORRIN_ASSIGN_OR_RETURN(const EffectParameterControl control,
                               EffectParameterControl::make(d, node.id, d.parameter, requested, sample_rate));
        ORRIN_ASSIGN_OR_RETURN(const EffectParameterDescriptor adjusted, d.at_rate(sample_rate));
        // The echo glides its feedback and mix itself.
        const bool unramped = echo && (d.parameter == P::Feedback || d.parameter == P::Mix);
        planned.push_back(PlannedParameter{control.value, unramped ? 0.0 : d.ramp_ms, adjusted});
    }
    return planned;
}

}  // namespace orrin::fx
