/*
 * Builds node specs by chaining calls on rvalues, looks up their parameters, and checks a document
 * by compiling its graph.
 */
#include "orrin/fx/graph/document.hpp"

#include "orrin/fx/graph/compile.hpp"

namespace orrin::fx {

EffectNodeSpec EffectNodeSpec::with_input(std::uint32_t source, double gain) && {
    inputs.push_back(EffectConnection{source, gain});
    return std::move(*this);
}

EffectNodeSpec EffectNodeSpec::with_parameter(EffectParameter parameter, double value) && {
    // Setting the same parameter twice keeps the later value.
    parameters.insert_or_assign(parameter, value);
    return std::move(*this);
}

std::optional<double> EffectNodeSpec::parameter_value(EffectParameter parameter) const {
    const auto found = parameters.find(parameter);
    if (found == parameters.end()) return std::nullopt;
    return found->second;
}

Status<EffectGraphError> EffectDocument::validate() const {
    // The compiled graph is dropped here; a failure to compile is the result.
    ORRIN_TRY(compile_effect_graph(*this));
    return {};
}

}  // namespace orrin::fx
