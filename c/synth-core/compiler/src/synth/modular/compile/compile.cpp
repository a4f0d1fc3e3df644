/*
 * Turns a patch, given as a value or as JSON, into a compiled program. Each public entry ends in
 * compile_patch, which converts older schemas first and then runs one fixed sequence: validate,
 * plan nodes, bind modulation, plan transport, estimate work, assemble macros, size the storage,
 * reserve it, claim the sources and lay the program out. Each step feeds the next, and the first
 * error ends the compile. An earlier compiled patch can lend its prepared sources, and a budget,
 * when given, has to cover program and sources together.
 */
#include "orrin/synth/modular/compile/compile.hpp"

#include <algorithm>

#include "orrin/synth/engine/node_work.hpp"
#include "orrin/synth/modular/compile/binding/timing.hpp"
#include "orrin/synth/modular/compile/storage/program_storage.hpp"
#include "orrin/synth/modular/compile/validate.hpp"
#include "orrin/synth/modular/patch/patch_json.hpp"

namespace orrin::synth::compile {
namespace {

using W = WorkDimension;

std::uint64_t oversampling(RenderQuality quality) noexcept {
    switch (quality) {
        case RenderQuality::X1: return 1;
        case RenderQuality::X2: return 2;
        case RenderQuality::X4: return 4;
    }
    // A value outside the enumeration counts as no oversampling.
    return 1;
}

// The extra per-sample work of reconstructed sources at each quality.
std::uint64_t reconstruction_overhead(RenderQuality quality) noexcept {
    switch (quality) {
        case RenderQuality::X1: return 0;
        case RenderQuality::X2: return 158;
        case RenderQuality::X4: return 258;
    }
    return 0;
}

// Sticks at UINT64_MAX on overflow, so an enormous patch never wraps round to a small work count.
void add_saturating(std::uint64_t& counter, std::uint64_t amount) noexcept {
    if (__builtin_add_overflow(counter, amount, &counter)) counter = UINT64_MAX;
}

std::uint64_t times_saturating(std::uint64_t a, std::uint64_t b) noexcept {
    std::uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

// Counts the work of one output sample. Storage and evaluation counts are gathered at the base
// rate and then scaled by the oversampling factor; the additions after that are either independent
// of the factor or include it themselves.
WorkCounts estimate_work(const Patch& patch, const std::optional<SourceTransportPlan>& transport) {
    WorkCounts work;
    work[W::GraphSamples] = 1;
    work[W::NodeEvaluations] = patch.nodes.size();
    work[W::CableEvaluations] = patch.cables.size();
    for (const NodeSpec& node : patch.nodes) tally_node_storage(node, work);
    const std::uint64_t factor = oversampling(patch.quality);
    // Has to come before the additions below, which would otherwise be multiplied by the factor a
    // second time.
    work = work.scaled(factor);
    // Charged once per output sample whatever the quality, as it is added after the scaling.
    if (patch.voice_envelope_law != AccuracyLaw::LegacyF32) add_saturating(work[W::NodeEvaluations], 1);
    if (std::any_of(patch.nodes.begin(), patch.nodes.end(),
                    [](const NodeSpec& n) { return n.phase_source_law != PhaseSourceLaw::LegacyPoint; })) {
        // Charged once however many nodes use such a law. At X1 this adds 8 + 0 + 4 = 12, at X2 16
        // + 158 + 4 = 178 and at X4 32 + 258 + 4 = 294.
        add_saturating(work[W::NodeEvaluations], 8 * factor + reconstruction_overhead(patch.quality) + 4);
    }
    if (transport) add_saturating(work[W::NodeEvaluations], times_saturating(transport->transport_work, factor));
    return work;
}

std::unexpected<PatchError> storage_refusal(dsp::SynthesisResourceError error) {
    return std::unexpected(PatchError::storage(SynthesisStorageError(error)));
}

// Expects a patch already at the current schema. Both prepared_sources and budget may be null: the
// first then lends nothing, the second leaves the storage unreserved.
Result<CompiledPatchHandle, PatchError> compile_validated(const Patch& patch, const CompiledPatch* prepared_sources,
                                                          const dsp::SynthesisBudget* budget, StreamIdentity stream) {
    ORRIN_ASSIGN_OR_RETURN(tuning::PreparedTuning tuning_table, validate_precision(patch));
    // Sources admitted to another stream are never lent: relabelled, they
    // would pass that stream's ownership check.
    const ClaimedAssets* earlier =
        prepared_sources && prepared_sources->stream == stream ? &prepared_sources->assets : nullptr;
    ORRIN_ASSIGN_OR_RETURN(NodePlan nodes, plan_nodes(patch, earlier, budget));
    ORRIN_ASSIGN_OR_RETURN(BindingResult binding, bind_modulation(patch, nodes.nodes));
    ORRIN_ASSIGN_OR_RETURN(std::optional<SourceTransportPlan> transport, plan_source_transport(nodes));
    WorkCounts work = estimate_work(patch, transport);
    ORRIN_ASSIGN_OR_RETURN(MacroPlan macros, assemble_macros(patch.macros, nodes.nodes));

    // The widest input count has to be read here, because the next statement moves the node plan
    // away.
    std::size_t max_inputs = 0;
    for (const PlannedNode& n : nodes.nodes) max_inputs = std::max(max_inputs, n.inputs.size());
    // The program keeps a pointer to the patch rather than a copy, so the patch must stay alive
    // until layout_program returns. From here on nodes, binding, macros and transport are moved
    // from and must be reached through program.
    PlannedProgram program{&patch, std::move(nodes), std::move(binding), std::move(macros), std::move(transport),
                           work,   tuning_table,     max_inputs};
    const auto plan = plan_program(program);
    if (!plan) return storage_refusal(plan.error());
    // With a budget the planned sources are built from a share of the
    // program's one reservation; without one nothing is accounted.
    const dsp::StorageSize assets_share = program.nodes.assets.planned_total();
    // Program and sources are summed before anything is reserved here, so a patch that fits only
    // in part is refused as a whole.
    const auto total = dsp::StorageSize::sum({plan->total, assets_share});
    if (!total) return storage_refusal(total.error());

    std::optional<dsp::SynthesisReservation> reservation;
    std::optional<dsp::SynthesisReservation> assets_reservation;
    if (budget) {
        auto reserved = budget->reserve(total->bytes, total->allocations);
        if (!reserved) return storage_refusal(reserved.error());
        reservation = std::move(*reserved);
        // Carves the sources' share out of the reservation just made. With 100 bytes planned for
        // the program and 40 for the sources, 140 are reserved and 40 of them go to claim_assets.
        auto split = reservation->split(assets_share.bytes, assets_share.allocations);
        if (!split) return storage_refusal(dsp::StorageLayoutError::InvalidShape);
        assets_reservation = std::move(*split);
    }
    // Uses the same earlier sources that plan_nodes saw, so that what was planned as lent and what
    // is claimed agree.
    ORRIN_ASSIGN_OR_RETURN(ClaimedAssets assets,
                           claim_assets(program.nodes.assets, patch, earlier, std::move(assets_reservation)));
    return layout_program(*plan, std::move(program), std::move(assets), std::move(reservation), stream);
}

}  // namespace

Result<CompiledPatchHandle, PatchError> compile_patch(const Patch& patch, const CompiledPatch* prepared_sources,
                                                      const dsp::SynthesisBudget* budget, StreamIdentity stream) {
    // Older schemas go through the gates, which yield a converted patch; that local copy lives
    // until compile_validated has returned.
    if (patch.schema_version < kBasePatchSchema) {
        ORRIN_ASSIGN_OR_RETURN(const Patch converted, validate_schema_gates(patch));
        return compile_validated(converted, prepared_sources, budget, stream);
    }
    return compile_validated(patch, prepared_sources, budget, stream);
}

}  // namespace orrin::synth::compile

namespace orrin::synth {

namespace {

// Parse errors and compile errors leave through the same result type. The patch is local, so it is
// gone once the handle is returned.
Result<compile::CompiledPatchHandle, PatchError> read_and_compile(std::string_view bytes,
                                                                  const compile::CompiledPatch* pool,
                                                                  const dsp::SynthesisBudget* budget) {
    ORRIN_ASSIGN_OR_RETURN(const Patch patch, parse_patch_json(bytes));
    return compile::compile_patch(patch, pool, budget);
}

}  // namespace

Result<compile::CompiledPatchHandle, PatchError> compile_patch_json(std::string_view bytes) {
    return read_and_compile(bytes, nullptr, nullptr);
}

Result<compile::CompiledPatchHandle, PatchError> compile_patch_json_with(std::string_view bytes,
                                                                         const dsp::SynthesisBudget& budget) {
    return read_and_compile(bytes, nullptr, &budget);
}

Result<compile::CompiledPatchHandle, PatchError> compile_patch_json_with_pool(const compile::CompiledPatch& pool,
                                                                              std::string_view bytes) {
    return read_and_compile(bytes, &pool, nullptr);
}

Result<compile::CompiledPatchHandle, PatchError> compile_patch_json_with_assets(const compile::CompiledPatch& pool,
                                                                                std::string_view bytes,
                                                                                const dsp::SynthesisBudget& budget) {
    return read_and_compile(bytes, &pool, &budget);
}

// Compiles only to find errors: the program is dropped and the patch comes back as parsed, without
// the conversion that compile_patch applies to a copy for older schemas.
Result<Patch, PatchError> validated_patch_from_json(std::string_view bytes) {
    ORRIN_ASSIGN_OR_RETURN(Patch patch, parse_patch_json(bytes));
    ORRIN_TRY(compile::compile_patch(patch, nullptr, nullptr));
    return patch;
}

// Refuses to write a patch that would not compile, so text produced here comes from a patch that
// passed the full compile without a budget.
Result<std::string, PatchError> validated_patch_to_json(const Patch& patch) {
    ORRIN_TRY(compile::compile_patch(patch, nullptr, nullptr));
    return patch_to_json(patch);
}

}  // namespace orrin::synth
