/*
 * Checks a patch's nodes and lays them out as a plan sorted by id, with asset positions, parameter
 * tables and output slots filled in. Assets are prepared before the node loop, because
 * resolve_bank looks up banks in them. Each node then passes through kind, law, order and value
 * checks before its entry is added, and the first failure ends planning. The plan keeps pointers
 * to the patch's nodes, so the patch must outlive it and its node list must not be reallocated.
 * The same value checks are offered separately through check_node_values, for callers that have no
 * asset plan at hand.
 */
#include "orrin/synth/modular/compile/plan/plan.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "orrin/synth/modular/compile/comb_memory.hpp"
#include "orrin/synth/modular/kinds/records.hpp"
#include "orrin/synth/modular/node_catalog.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth::compile {
namespace {

using C = NodeKindCode;

std::unexpected<PatchError> invalid(std::string reason) {
    return std::unexpected(PatchError::invalid(std::move(reason)));
}

bool wide(PrecisionLaw law) noexcept { return law == PrecisionLaw::Binary64; }

// Law and kind combinations; gives the oscillator mode.
Result<OscillatorMode, PatchError> check_laws(const NodeSpec& node) {
    const C kind = node.kind.code();
    const bool phase = node.oscillator_phase_law == AccuracyLaw::Accurate;
    const bool tuning = wide(node.oscillator_tuning_law);
    // The two reconstruction laws are tied to one kind each: Reconstructed20 to FmOperator and
    // Moment20 to Wavetable.
    if ((node.phase_source_law == PhaseSourceLaw::Reconstructed20 && kind != C::FmOperator) ||
        (node.phase_source_law == PhaseSourceLaw::Moment20 && kind != C::Wavetable)) {
        return invalid("phase-source reconstruction law does not support this module kind");
    }
    if (node.lfo_phase_law == AccuracyLaw::Accurate && kind != C::Lfo) {
        return invalid("accurate LFO phase law requires an LFO module");
    }
    if (phase && kind != C::Oscillator) {
        return invalid("accurate oscillator phase law requires an ordinary Oscillator module");
    }
    if (tuning && kind != C::Oscillator) return invalid("binary64 tuning law requires an ordinary Oscillator module");
    OscillatorMode mode = OscillatorMode::Ordinary;
    if (node.oscillator_precision == Numerics::Binary64) {
        // This also limits binary64 precision to Oscillator nodes, as the checks above have
        // already refused accurate phase or wide tuning on other kinds.
        if (!phase || !tuning) return invalid("invalid ordinary oscillator clock, tuning or precision combination");
        mode = OscillatorMode::Binary64;
    } else if (tuning) {
        // The settings build on each other: wide tuning needs accurate phase, and binary64
        // precision needs both. Accurate phase alone is allowed and gives AccuratePhase.
        if (!phase) return invalid("binary64 oscillator tuning requires the accurate phase law");
        mode = OscillatorMode::WideTuning;
    } else if (phase) {
        mode = OscillatorMode::AccuratePhase;
    }
    if (node.envelope_law == AccuracyLaw::Accurate && kind != C::Envelope) {
        return invalid("accurate ADSR envelope law requires an Envelope module");
    }
    if (node.sync_filter && kind != C::SyncOscillator && kind != C::MultiWaveOscillator) {
        return invalid("source-filter law requires a Sync or MultiWave oscillator");
    }
    return mode;
}

// A stored value, else the catalog default.
double stored_or_default(const NodeSpec& node, ParameterCode code) noexcept {
    const ParameterId id(code);
    if (auto value = node.parameters.get(id)) return value->widened();
    const auto* row = parameter_catalog::descriptor(parameter_catalog::key_of(node.kind), id);
    // A parameter the kind's catalog does not list counts as 0.0 here; check_stored_values is what
    // reports unsupported ones.
    return row ? static_cast<double>(row->default_value) : 0.0;
}

Status<PatchError> check_kind_values(const NodeSpec& node) {
    const auto& order = kinds::record(node.kind.code()).order;
    // Kinds without an order rule pass. So do nodes whose gating parameter is zero, whether that
    // zero is stored or comes from the catalog default.
    if (!order || (order->only_while && stored_or_default(node, *order->only_while) == 0.0)) return {};
    const double first = stored_or_default(node, order->first);
    const double second = stored_or_default(node, order->second);
    // With first and second both 0.5, a strict rule fails and a non-strict one passes. A NaN fails
    // the strict test but gets through the other; check_stored_values, run next by both callers,
    // refuses it as not finite.
    if (!(order->strict ? first < second : !(first > second))) return invalid(std::string(order->message));
    return {};
}

Status<PatchError> check_stored_values(const NodeSpec& node) {
    const auto key = parameter_catalog::key_of(node.kind);
    // Only values stored on the node are visited, so catalog defaults are taken as they are.
    for (std::size_t i = 0; i < node.parameters.size(); ++i) {
        const ParameterId id = node.parameters.id_at(i);
        const ParameterKey where{node.id, id};
        const ParameterDescriptor* row = parameter_catalog::descriptor(key, id);
        if (!row) return invalid(fmt::format("unsupported parameter {}", debug(where)));
        const MappingValue value = node.parameters.value_at(i);
        const double x = value.widened();
        // Discrete parameters must hold whole numbers: 3.0 passes and 3.5 does not. Infinity
        // equals its own truncation, so the finite test below is still needed.
        const bool whole = row->scale != ParameterScale::Discrete || x == std::trunc(x);
        if (!(std::isfinite(x) && x >= row->minimum && x <= row->maximum && whole)) {
            // The error carries the value in the precision it was stored in, so a binary64 value
            // is not narrowed when reported.
            return std::unexpected(value.is_binary64() ? PatchError::parameter64(where, value.binary64_value())
                                                       : PatchError::parameter(where, value.binary32_value()));
        }
    }
    return {};
}

template <class Handle>
std::optional<std::uint32_t> position_of(const std::vector<Handle>& list, std::uint32_t id) noexcept {
    // Bisection needs the handles in ascending id order. The lower bound may land on a larger id
    // or on the end, so the match is confirmed afterwards.
    const auto it =
        std::lower_bound(list.begin(), list.end(), id, [](const Handle& h, std::uint32_t key) { return h->id < key; });
    if (it == list.end() || (*it)->id != id) return std::nullopt;
    return static_cast<std::uint32_t>(it - list.begin());
}

Result<std::optional<std::uint32_t>, PatchError> resolve_bank(const NodeSpec& node, const AssetPlan& assets) {
    using A = kinds::NodeAsset;
    // The result is a position in the asset list that fits the kind, or an empty optional for
    // kinds that use no asset.
    switch (kinds::record(node.kind.code()).asset) {
        case A::None: return std::optional<std::uint32_t>();
        case A::Sample: {
            // The comparison is strict, so a region of zero length is refused. Defaults take part
            // too: storing only a start can fail against the default end.
            if (!(stored_or_default(node, ParameterCode::SampleStart) <
                  stored_or_default(node, ParameterCode::SampleEnd))) {
                return invalid("sample start must precede sample end");
            }
            const std::uint32_t id = node.kind.sample().value_or(0);
            auto at = position_of(assets.samples, id);
            if (!at) return invalid(fmt::format("missing sample bank {}", id));
            return at;
        }
        case A::Spectrum: {
            const std::uint32_t id = node.kind.bank().value_or(0);
            auto at = position_of(assets.spectra, id);
            if (!at) return invalid(fmt::format("missing spectral bank {}", id));
            const SpectrumSpec& spectrum = *assets.spectra[*at];
            const std::size_t partials = node.kind.count().value_or(0);
            // Every frame must have exactly the partial count named by the node's kind. With a
            // count of 32, a single frame of 31 partials rejects the bank; a bank without frames
            // passes this test.
            if (std::any_of(spectrum.frames.begin(), spectrum.frames.end(),
                            [&](const auto& frame) { return frame.size() != partials; })) {
                return invalid(fmt::format("spectral partial count does not match bank {}", id));
            }
            return at;
        }
        case A::Wavetable: {
            const std::uint32_t id = node.kind.bank().value_or(0);
            auto at = position_of(assets.wavetables, id);
            if (!at) return invalid(fmt::format("missing wavetable bank {}", id));
            return at;
        }
    }
    return std::optional<std::uint32_t>();
}

}  // namespace

Status<PatchError> check_node_values(const NodeSpec& node) {
    ORRIN_TRY(check_kind_values(node));
    ORRIN_TRY(check_stored_values(node));
    // resolve_bank makes the same sample test while planning. It is repeated here because this
    // path never calls resolve_bank, and an edited start could otherwise pass the end.
    if (kinds::record(node.kind.code()).asset == kinds::NodeAsset::Sample &&
        !(stored_or_default(node, ParameterCode::SampleStart) < stored_or_default(node, ParameterCode::SampleEnd))) {
        return invalid("sample start must precede sample end");
    }
    return {};
}

std::optional<std::size_t> find_planned(const std::vector<PlannedNode>& nodes, NodeId id) noexcept {
    // The nodes must be in ascending id order, as plan_nodes leaves them. An empty list or an
    // unknown id gives nullopt.
    const auto it =
        std::lower_bound(nodes.begin(), nodes.end(), id, [](const PlannedNode& n, NodeId key) { return n.id < key; });
    if (it == nodes.end() || it->id != id) return std::nullopt;
    return static_cast<std::size_t>(it - nodes.begin());
}

Result<NodePlan, PatchError> plan_nodes(const Patch& patch, const ClaimedAssets* prepared_sources,
                                        const dsp::SynthesisBudget* budget) {
    std::vector<const NodeSpec*> order;
    order.reserve(patch.nodes.size());
    for (const NodeSpec& node : patch.nodes) order.push_back(&node);
    // Sorting pointers leaves the patch's own node order untouched, which later copying relies on
    // to map a node back to its index. It also brings equal ids together for the duplicate test
    // below.
    std::sort(order.begin(), order.end(), [](const NodeSpec* a, const NodeSpec* b) { return a->id < b->id; });
    if (std::adjacent_find(order.begin(), order.end(),
                           [](const NodeSpec* a, const NodeSpec* b) { return a->id == b->id; }) != order.end()) {
        return invalid("duplicate node identity");
    }
    // Only success or failure matters here; the layout itself is not kept.
    ORRIN_TRY(comb_memory_layout(patch.nodes));

    NodePlan plan;
    ORRIN_ASSIGN_OR_RETURN(plan.assets, prepare_patch_sources(patch, prepared_sources));
    // With a budget the sources are only planned, to be built inside the
    // program's reservation; without one they are built here.
    if (budget) {
        ORRIN_TRY(prepare_sources_explicit(plan.assets, patch, prepared_sources, *budget));
    } else {
        ORRIN_TRY(prepare_sources_direct(plan.assets, patch, prepared_sources));
    }
    const MapPrecision precision = wide(patch.target_precision) ? MapPrecision::Binary64 : MapPrecision::Binary32;
    plan.nodes.reserve(order.size());
    std::uint32_t slot = 0;
    for (const NodeSpec* node : order) {
        // The kind is validated before the other checks look up its record and catalog rows.
        if (auto kind = node_catalog::validate_kind(node->kind); !kind) {
            return invalid(node_catalog::message(kind.error()));
        }
        ORRIN_ASSIGN_OR_RETURN(const OscillatorMode mode, check_laws(*node));
        ORRIN_TRY(check_kind_values(*node));
        ORRIN_TRY(check_stored_values(*node));
        ORRIN_ASSIGN_OR_RETURN(auto bank, resolve_bank(*node, plan.assets));

        PlannedNode& planned = plan.nodes.emplace_back();
        // This points into patch.nodes rather than at a copy. copy_executable_nodes later
        // subtracts the start of that list to find the node's index.
        planned.spec = node;
        planned.bank = bank;
        planned.parameters = ParameterValueTable::from_catalog(
            precision, parameter_catalog::descriptors(parameter_catalog::key_of(node->kind)), node->parameters);
        const auto inputs = node->kind.inputs();
        planned.inputs.reserve(inputs.size());
        // Inputs start with no terms and just the port's fallback; nothing is connected at this
        // stage.
        for (const PortDescriptor& port : inputs) planned.inputs.push_back(PlannedInput{{}, port.fallback});
        planned.modulation.mapping_precision = patch.mapping_precision;
        planned.kind = node->kind;
        // Slots are handed out in id order without gaps. Nodes with 2, 1 and 3 outputs get bases
        // 0, 2 and 3, and slot_count ends at 6.
        planned.output_base = slot;
        planned.output_count = static_cast<std::uint32_t>(node->kind.outputs().size());
        slot += planned.output_count;
        planned.id = node->id;
        // Without an explicit stochastic identity, the node's own id serves as the origin.
        planned.stochastic_origin = node->stochastic_identity.value_or(node->id.value);
        // Only the Cubic filter sets this flag; a node with no filter set gives false.
        planned.sync_filter = node->sync_filter == SyncFilter::Cubic;
        planned.lfo_phase_law = node->lfo_phase_law;
        planned.envelope_law = node->envelope_law;
        planned.filter_numerics = node->filter_numerics;
        planned.function_numerics = node->function_numerics;
        planned.fm_numerics = node->fm_numerics;
        planned.signal_precision = patch.signal_precision;
        planned.parameter_precision = patch.parameter_precision;
        planned.phase_source_law = node->phase_source_law;
        planned.oscillator_mode = mode;
    }
    plan.slot_count = slot;

    // The lookup works because the loop above added nodes in ascending id order.
    const auto output = find_planned(plan.nodes, patch.output);
    if (!output) return invalid(fmt::format("missing node {}", patch.output.value));
    // Both conditions are needed: the selected node must be an Output, and no second Output may
    // exist, even an unselected one.
    if (plan.nodes[*output].kind.code() != C::Output || count_output_nodes(patch.nodes) != 1) {
        return invalid("exactly one selected Output node is required");
    }
    plan.output = *output;
    return plan;
}

}  // namespace orrin::synth::compile
