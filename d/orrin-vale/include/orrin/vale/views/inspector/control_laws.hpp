// The per-call cache of a module's resolved control laws, through which the
// response plots and the inspector read a parameter's value after macros, and
// the exact-bits form of one stored parameter value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "orrin/json/writer.hpp"
#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth/modular/laws/resolve.hpp"

namespace orrin::vale::views {

// Resolves one parameter of a module; the cache calls it at most once per
// parameter.
using ControlLawResolver = std::optional<synth::ResolvedControlLaw> (*)(const synth::compile::CompiledPatch&,
                                                                        std::uint32_t, synth::ParameterId, float);

// Built empty for one drawing call; entries are never evicted and a miss that
// resolves to nothing caches nothing.
class ControlLawCache {
public:
    ControlLawCache(synth::compile::CompiledPatchHandle design, std::uint32_t module, float sample_rate,
                    ControlLawResolver resolver = &synth::resolve_control_law);

    const synth::ResolvedControlLaw* get(synth::ParameterId parameter);
    // The value after macros as a position 0..=1, normalised at 384000 Hz so
    // Hz parameters keep their catalog maximum whatever the cache's rate.
    std::optional<float> normalized_value(synth::ParameterId parameter);
    std::optional<float> stored_value_f32(synth::ParameterId parameter);
    std::optional<double> stored_value_f64(synth::ParameterId parameter);

    std::size_t size() const noexcept { return entries_.size(); }

private:
    std::vector<synth::ResolvedControlLaw> entries_;
    synth::compile::CompiledPatchHandle design_;
    std::uint32_t module_;
    float sample_rate_;
    ControlLawResolver resolver_;
};

inline constexpr float kNormalizationRate = 384000.0f;

// A stored parameter value's bit pattern, in its own precision.
struct ParameterBits {
    struct Binary32 {
        std::uint32_t bits = 0;
        friend bool operator==(Binary32, Binary32) = default;
    };
    struct Binary64 {
        std::uint64_t bits = 0;
        friend bool operator==(Binary64, Binary64) = default;
    };
    std::variant<Binary32, Binary64> value;

    static ParameterBits of(synth::MappingValue value) noexcept;
    friend bool operator==(const ParameterBits&, const ParameterBits&) = default;
};

// Exactly {"binary32":N} or {"binary64":N}.
void write_parameter_bits(json::Writer& out, const ParameterBits& bits);

}  // namespace orrin::vale::views
