/*
 * Describes one parameter of one node for a control surface, with its range and current value, and
 * supplies the clamping and weighting maths for crossover bands. Where two frequencies form a
 * pair, the lower control's maximum is cut to what the upper one currently allows, using the same
 * clamp functions that are offered to callers. Non-finite inputs to the clamps are replaced by
 * defaults before any limit is applied.
 */
#include "orrin/fx/graph/parameter_control.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "orrin/base/cpu/lanes/transcendental.hpp"
#include "orrin/fx/graph/compile.hpp"

namespace orrin::fx {
namespace {

using P = EffectParameter;
using C = EffectKindCode;

// Two twelfths of an octave, and one twelfth cut to twelve decimals.
constexpr double kCrossoverGap = 1.122462048309373;
constexpr double kSemitone = 1.059463094359;

double finite_or(double value, double fallback) noexcept { return std::isfinite(value) ? value : fallback; }

double rate_or_default(float sample_rate) noexcept {
    // An unusable rate becomes 48000; a finite one is held between 8000 and 384000, so later
    // divisions by it are well defined.
    return std::isfinite(sample_rate) ? std::clamp(static_cast<double>(sample_rate), 8000.0, 384000.0) : 48000.0;
}

// The smaller of the two; `bound` when `value` is not a number.
double at_most(double value, double bound) noexcept { return value <= bound ? value : bound; }

double node_value_or(const EffectNodeSpec& node, P key, double fallback) {
    const auto it = node.parameters.find(key);
    return it == node.parameters.end() ? fallback : it->second;
}

// The bound a sibling puts on `maximum`; none for a control without one.
std::optional<double> coupled_maximum(const EffectNodeSpec& node, P key, double maximum, float sample_rate) {
    const C code = node.kind.code();
    if ((code == C::MultibandCompressor || code == C::HarmonicDrive) && key == P::LowCrossoverHz) {
        // Passing the control's own maximum as the low frequency makes the clamp return the
        // highest low crossover allowed. With the high one at 2800 Hz and a 48000 Hz rate, that is
        // at most about 2494.5 Hz.
        return filter_frequency_clamp(sample_rate, maximum, node_value_or(node, P::HighCrossoverHz, 2800.0)).low;
    }
    if (code == C::ResonanceSuppressor && key == P::ResonanceLowHz) {
        return resonance_band_clamp(sample_rate, maximum, node_value_or(node, P::ResonanceHighHz, 5800.0)).low;
    }
    if (code == C::OctaveSynth && key == P::TrackingLowHz) {
        // Keeps the low tracking limit a twelfth of an octave below the high one: 350 Hz allows
        // about 330.4 Hz.
        return at_most(maximum, node_value_or(node, P::TrackingHighHz, 350.0) / kSemitone);
    }
    return std::nullopt;
}

}  // namespace

Result<std::optional<EffectParameterControl>, EffectGraphError> effect_parameter_control(const EffectDocument& document,
                                                                                         std::uint32_t node,
                                                                                         EffectParameter key,
                                                                                         float sample_rate) {
    // Compiled only for its errors; the graph itself is not used. An invalid document is therefore
    // reported before the node is searched for.
    ORRIN_TRY(compile_effect_graph(document));
    ORRIN_TRY(check_effect_sample_rate(sample_rate));
    const auto spec = std::find_if(document.nodes.begin(), document.nodes.end(),
                                   [node](const EffectNodeSpec& n) { return n.id == node; });
    // An unknown node, or below a parameter its kind lacks, is a successful but empty result, not
    // an error.
    if (spec == document.nodes.end()) return std::optional<EffectParameterControl>{};
    const std::vector<EffectParameterDescriptor> descriptors = effect_parameter_descriptors(spec->kind);
    const auto descriptor = std::find_if(descriptors.begin(), descriptors.end(),
                                         [key](const EffectParameterDescriptor& d) { return d.parameter == key; });
    if (descriptor == descriptors.end()) return std::optional<EffectParameterControl>{};
    const double requested = node_value_or(*spec, key, descriptor->default_value);
    ORRIN_ASSIGN_OR_RETURN(EffectParameterControl control,
                           EffectParameterControl::make(*descriptor, node, key, requested, sample_rate));
    // Applied after make(), so the sibling's bound works on the finished range. The value is
    // lowered along with the maximum to stay inside it; the document keeps its stored value.
    if (const std::optional<double> maximum = coupled_maximum(*spec, key, control.maximum, sample_rate)) {
        control.maximum = *maximum;
        control.value = at_most(control.value, *maximum);
    }
    return std::optional<EffectParameterControl>(control);
}

FrequencyPair filter_frequency_clamp(float sample_rate, double low, double high) noexcept {
    const double upper = std::isfinite(sample_rate)
                             ? std::min(std::clamp(static_cast<double>(sample_rate), 8000.0, 384000.0) * 0.45, 20000.0)
                             : 20000.0;
    // The high frequency is settled first and the low one then fitted beneath it: low 3000 with
    // high 1000 gives about 890.9 and 1000. Even the smallest high, 80, leaves a ceiling near
    // 71.3, above the lower limit of 30, so the second clamp's range stays valid.
    const double h = std::clamp(finite_or(high, 2800.0), 80.0, upper);
    const double ceiling = std::min(h / kCrossoverGap, 18000.0);
    return {std::clamp(finite_or(low, 180.0), 30.0, ceiling), h};
}

FrequencyPair resonance_band_clamp(float sample_rate, double low, double high) noexcept {
    const double rate = rate_or_default(sample_rate);
    // At the lowest rate, 8000, the upper limit is 3360, still above 300. The smallest high then
    // leaves a ceiling near 283 for the low frequency, above its limit of 90.
    const double h = std::clamp(finite_or(high, 5800.0), 300.0, std::min(0.42 * rate, 12500.0));
    const double ceiling = std::min(h / kSemitone, 10000.0);
    return {std::clamp(finite_or(low, 1400.0), 90.0, ceiling), h};
}

// The crossover pair is used as given, so both frequencies must lie above zero and below half the
// rate. The three weights add up to 1 apart from rounding.
BandWeights crossover_band_weights(float sample_rate, FrequencyPair crossover, double frequency_hz) noexcept {
    const double rate = rate_or_default(sample_rate);
    const double f = std::clamp(finite_or(frequency_hz, 0.0), 0.0, rate / 2.0);
    const double t = math::tan(std::numbers::pi * f / rate);
    const double a = t / math::tan(std::numbers::pi * crossover.low / rate);
    const double b = t / math::tan(std::numbers::pi * crossover.high / rate);
    // At the low crossover a is 1 and the low weight is one half; at 0 Hz the low band takes
    // everything. The high split divides only what the low band leaves over.
    const double wl = 1.0 / (1.0 + a * a * a * a);
    const double wh = 1.0 / (1.0 + b * b * b * b);
    return {wl, (1.0 - wl) * wh, (1.0 - wh) * (1.0 - wl)};
}

}  // namespace orrin::fx
