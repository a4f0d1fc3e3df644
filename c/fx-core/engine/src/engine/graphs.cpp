/*
 * Adapts the effect graph functions to the interface through which the synth engine plans,
 * measures and builds effects. Graph text is parsed into a document, planned at a sample rate and
 * kept beside its plan, from which runtimes are built on request. Parse and planning errors travel
 * back as results, while the latency and parameter queries have no error to return and answer with
 * empty values.
 */
#include "orrin/fx/engine/graphs.hpp"

#include "orrin/fx/engine/layout.hpp"
#include "orrin/fx/engine/runtime.hpp"
#include "orrin/fx/graph/document_json.hpp"
#include "orrin/fx/graph/setup.hpp"

namespace orrin::fx {

// The document moves to the heap before it is planned, so its address stays the same when
// ownership passes into the returned object.
Result<std::unique_ptr<OwnedEffectGraphPlan>, EffectGraphError> OwnedEffectGraphPlan::make(EffectDocument document,
                                                                                           float sample_rate) {
    auto owned = std::make_unique<const EffectDocument>(std::move(document));
    ORRIN_ASSIGN_OR_RETURN(fx::EffectGraphPlan plan, plan_effect_graph(*owned, sample_rate));
    return std::unique_ptr<OwnedEffectGraphPlan>(new OwnedEffectGraphPlan(std::move(owned), std::move(plan)));
}

// The stored plan supplies just its sample rate and is left intact, so the method can be const and
// repeated calls give separate runtimes.
Result<std::unique_ptr<synth::EffectRuntime>, EffectGraphError> OwnedEffectGraphPlan::build() const {
    // Building consumes a plan, and the engine may build from this one again:
    // plan the owned document afresh (the same sizes, as planning is exact).
    ORRIN_ASSIGN_OR_RETURN(fx::EffectGraphPlan fresh, plan_effect_graph(*document_, plan_.sample_rate));
    return std::unique_ptr<synth::EffectRuntime>(
        std::make_unique<GraphEffectRuntime>(build_effect_runtime(std::move(fresh))));
}

Status<EffectGraphError> EffectGraphLibrary::validate_setup(const EffectsSetup& setup, std::size_t tracks) const {
    return validate_effects_setup(setup, tracks);
}

synth::EffectsSetupLatency EffectGraphLibrary::measure_setup(const EffectsSetup& setup) const {
    synth::EffectsSetupLatency out;
    const auto latency = validated_setup_latency(setup, 256);
    // A setup that fails validation gives a default result without the reason; validate_setup
    // reports that.
    if (!latency) return out;
    out.tracks.reserve(latency->track_latencies.size());
    // Whole numbers up to 16,777,216 convert to float exactly, so a latency of 384 stays 384.
    for (const std::uint64_t l : latency->track_latencies) out.tracks.push_back(static_cast<float>(l));
    out.largest_track = static_cast<float>(latency->maximum_track_latency);
    out.master = static_cast<float>(latency->master_latency);
    return out;
}

Result<std::unique_ptr<synth::EffectGraphPlan>, EffectGraphError> EffectGraphLibrary::plan_graph(std::string_view graph,
                                                                                                 float rate) const {
    // Parsing comes first, so malformed text is reported whatever the rate is; a bad rate is found
    // when make plans the document.
    ORRIN_ASSIGN_OR_RETURN(EffectDocument document, effect_document_from_json(graph));
    ORRIN_ASSIGN_OR_RETURN(std::unique_ptr<OwnedEffectGraphPlan> plan,
                           OwnedEffectGraphPlan::make(std::move(document), rate));
    return std::unique_ptr<synth::EffectGraphPlan>(std::move(plan));
}

Result<synth::EffectGraphLayout, EffectGraphError> EffectGraphLibrary::graph_layout(std::string_view graph) const {
    ORRIN_ASSIGN_OR_RETURN(const EffectDocument document, effect_document_from_json(graph));
    return effect_graph_layout(document);
}

std::vector<synth::EffectParameterRange> EffectGraphLibrary::parameter_ranges(
    const synth::EffectNodeLayout& node) const {
    const std::optional<EffectKind> kind = effect_layout_node_kind(node);
    // A kind that cannot be decoded, such as code 200, has no ranges and is not an error.
    if (!kind) return {};
    std::vector<synth::EffectParameterRange> ranges;
    for (const EffectParameterDescriptor& d : effect_parameter_descriptors(*kind)) {
        ranges.push_back({d.parameter, d.minimum, d.maximum, static_cast<std::uint8_t>(d.integer ? 1 : 0)});
    }
    return ranges;
}

}  // namespace orrin::fx
