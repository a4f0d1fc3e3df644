// The control-law view of one node parameter of a compiled modular program:
// its descriptor, stored and resolved value, the macro routes and modulations
// that reach it, and the effective value the macros give it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "orrin/synth/modular/compile/storage/compiled.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth {

// One macro route reaching the parameter, with the macro's current value.
struct ParameterLawRoute {
    MappingValue macro_value = MappingValue::binary32(0.0f);
    MappingValue depth = MappingValue::binary32(0.0f);
    double product = 0.0;  // both widened
    std::uint32_t macro = 0;
};

struct ParameterLaw {
    std::vector<ParameterLawRoute> routes;         // in macro order, then route order
    std::vector<ParameterModulation> modulations;  // in program order
    MappingValue stored = MappingValue::binary32(0.0f);
    MappingValue resolved = MappingValue::binary32(0.0f);
    MappingValue effective = MappingValue::binary32(0.0f);
    ParameterKey address;
    const ParameterDescriptor* descriptor = nullptr;  // a static catalog row
    std::uint32_t sample_rate = 0;
    float maximum_at_rate = 0.0f;

    // None when the program has no such node or its kind no such parameter.
    // A rate that is not finite counts as 48000; others are clamped to
    // 8000..=384000 and rounded.
    static std::optional<ParameterLaw> resolve(const compile::CompiledPatch& program, ParameterKey address,
                                               float sample_rate);
};

}  // namespace orrin::synth
