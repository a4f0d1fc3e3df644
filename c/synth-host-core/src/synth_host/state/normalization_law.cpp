/*
 * Builds normalization laws for each kind of target, derives one from a live binding, and compares
 * two of them. Range ends are held as the bit patterns of doubles, so comparison is exact: 0.0 and
 * -0.0 count as different. The flag byte has two uses, a discrete mark for output effects and the
 * control id for globals.
 */
#include "orrin/synth_host/state/normalization_law.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"

namespace orrin::synth_host {
namespace {

std::uint64_t bits(double value) noexcept { return orrin::bit_cast<std::uint64_t>(value); }

}  // namespace

NormalizationLaw NormalizationLaw::parameter(NormalizationKind kind, double minimum, double maximum,
                                             double authoring_maximum) noexcept {
    // The six parameter kinds come first in the enum, so one comparison rejects the rest.
    check(kind <= NormalizationKind::IntegerParameter64, "parameter normalization law of another kind");
    return {kind, 0, bits(minimum), bits(maximum), bits(authoring_maximum)};
}

NormalizationLaw NormalizationLaw::output_effect(double minimum, double maximum, bool discrete) noexcept {
    return {NormalizationKind::OutputEffect, static_cast<std::uint8_t>(discrete ? 1 : 0), bits(minimum), bits(maximum),
            0};
}

NormalizationLaw NormalizationLaw::macro(bool binary64) noexcept {
    return {binary64 ? NormalizationKind::Macro64 : NormalizationKind::Macro, 0, 0, 0, 0};
}

NormalizationLaw NormalizationLaw::global(std::uint8_t id) noexcept { return {NormalizationKind::Global, id, 0, 0, 0}; }

NormalizationLaw NormalizationLaw::of_binding(const BindingLaw& law) noexcept {
    switch (law.kind()) {
        case BindingLaw::Kind::Global: return global(synth::index_of(law.control_law().control));
        case BindingLaw::Kind::ModuleParameter: {
            const synth::ParameterDescriptor& d = law.parameter_descriptor();
            const auto scale = static_cast<std::uint8_t>(d.scale);
            // The binary64 kinds follow the single precision ones at a distance of three, in the
            // same scale order. A scale of 1 with Binary64 gives 4, the logarithmic 64 kind.
            // Reordering either enum breaks this cast.
            const std::uint8_t wide = law.precision() == MapPrecision::Binary64 ? 3 : 0;
            // The law's own upper bound can differ from the descriptor's maximum, so both are
            // kept, the latter as the authoring maximum.
            return parameter(static_cast<NormalizationKind>(scale + wide), d.minimum, law.upper_bound(), d.maximum);
        }
        case BindingLaw::Kind::OutputEffect: {
            const fx::EffectParameterDescriptor& d = law.effect_descriptor();
            return output_effect(d.minimum, d.maximum, d.integer);
        }
        case BindingLaw::Kind::Macro: break;
    }
    return macro(law.precision() == MapPrecision::Binary64);
}

// Ignores the authoring maximum for parameters. Macro laws have no fields, so an equal kind is
// enough.
bool NormalizationLaw::matches(const NormalizationLaw& other) const noexcept {
    if (kind != other.kind) return false;
    if (is_parameter()) return minimum_bits == other.minimum_bits && maximum_bits == other.maximum_bits;
    switch (kind) {
        case NormalizationKind::OutputEffect:
            return minimum_bits == other.minimum_bits && maximum_bits == other.maximum_bits &&
                   discrete() == other.discrete();
        case NormalizationKind::Global: return flag == other.flag;
        default: return true;
    }
}

}  // namespace orrin::synth_host
