/*
 * Answers what a control currently holds, both as a slider position and as its exact stored value.
 * ControlLawCache resolves a parameter through the resolver on first request and keeps the result
 * for later reads, which all go through get(). ParameterBits carries a value's raw bits out to
 * JSON.
 */
#include "orrin/vale/views/inspector/control_laws.hpp"

#include <bit>
#include <utility>

#include "orrin/base/assert.hpp"

namespace orrin::vale::views {

ControlLawCache::ControlLawCache(synth::compile::CompiledPatchHandle design, std::uint32_t module, float sample_rate,
                                 ControlLawResolver resolver)
    : design_(std::move(design)), module_(module), sample_rate_(sample_rate), resolver_(resolver) {}

const synth::ResolvedControlLaw* ControlLawCache::get(synth::ParameterId parameter) {
    for (const synth::ResolvedControlLaw& law : entries_) {
        if (law.key.parameter.same_control(parameter)) return &law;
    }
    // A failed lookup is not remembered, so the resolver runs again the next time that parameter
    // is asked for.
    auto law = resolver_(*design_, module_, parameter, sample_rate_);
    if (!law) return nullptr;
    entries_.push_back(std::move(*law));
    return &entries_.back();
}

std::optional<float> ControlLawCache::normalized_value(synth::ParameterId parameter) {
    const synth::ResolvedControlLaw* law = get(parameter);
    if (law == nullptr) return std::nullopt;
    // The law was resolved at sample_rate_, but its position is worked out at the fixed
    // kNormalizationRate.
    const synth::MappingValue position = law->descriptor.normalize(law->value_after_macros, kNormalizationRate);
    return static_cast<float>(position.widened());
}

std::optional<float> ControlLawCache::stored_value_f32(synth::ParameterId parameter) {
    const synth::ResolvedControlLaw* law = get(parameter);
    if (law == nullptr) return std::nullopt;
    const synth::MappingValue v = law->value_after_macros;
    // A binary64 value is rounded to the nearest float here; stored_value_f64 is the lossless
    // read.
    return v.is_binary64() ? static_cast<float>(v.binary64_value()) : v.binary32_value();
}

std::optional<double> ControlLawCache::stored_value_f64(synth::ParameterId parameter) {
    const synth::ResolvedControlLaw* law = get(parameter);
    if (law == nullptr) return std::nullopt;
    return law->value_after_macros.widened();
}

ParameterBits ParameterBits::of(synth::MappingValue value) noexcept {
    // Copying bits instead of converting keeps -0.0 and NaN payloads: 1.0f becomes 1065353216.
    if (value.is_binary64()) return {Binary64{std::bit_cast<std::uint64_t>(value.binary64_value())}};
    return {Binary32{std::bit_cast<std::uint32_t>(value.binary32_value())}};
}

void write_parameter_bits(json::Writer& out, const ParameterBits& bits) {
    out.begin_object();
    if (const auto* b32 = std::get_if<ParameterBits::Binary32>(&bits.value)) {
        out.key("binary32");
        out.unsigned_integer(b32->bits);
    } else {
        out.key("binary64");
        // These integers can exceed 2^53, so a reader that parses numbers as doubles would lose
        // low bits.
        out.unsigned_integer(std::get<ParameterBits::Binary64>(bits.value).bits);
    }
    out.end_object();
}

}  // namespace orrin::vale::views
