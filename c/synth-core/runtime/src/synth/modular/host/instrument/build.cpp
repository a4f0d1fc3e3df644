/*
 * Plans, pays for and constructs the instrument, and later its staged storage. Both build
 * functions turn a compiled program into a storage recipe, build the node resources from it and
 * hand both to the constructor; the budgeted one first reserves the recipe's storage and splits
 * the reservation among its users. Staged storage holds a twin made by make_twin, which shares the
 * owner's node resources and copies its voices and values. It is created either during build or on
 * first request through ensure_staged_storage.
 */
#include "orrin/synth/modular/host/instrument/build.hpp"

#include <algorithm>

#include "orrin/base/assert.hpp"
#include "orrin/synth/instrument/contract/factory.hpp"
#include "orrin/synth/modular/compile/storage/copies/words.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth/modular/host/checkpoint/render_history.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/modular/nodes/resources/program_assets.hpp"
#include "orrin/synth/modular/nodes/state/persist.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/runtime/modular_voice.hpp"
#include "orrin/synth/offline/voices/voice_renderer.hpp"

namespace orrin::synth {

std::vector<double> resolved_node_parameters(const compile::CompiledPatch& program, std::size_t node,
                                             float sample_rate) {
    check(node < program.nodes.size(), "resolved parameters of a compiled node");
    const compile::PlannedNode& planned = program.nodes[node].planned;
    const auto rows = parameter_catalog::descriptors(parameter_catalog::key_of(planned.kind));
    // Rows and parameters are paired by index below, so a length mismatch would resolve a value
    // with another parameter's descriptor or read past the end.
    check(planned.parameters.size() == rows.size(), "compiled parameters follow the catalog");
    return compile::produce_exact(rows.size(), [&](std::size_t i) {
        return rows[i].resolve(planned.parameters.value_at(i), sample_rate).widened();
    });
}

// Finds a node by binary search, which relies on program.nodes being sorted by id. With ids 3, 7
// and 9, key 7 gives node index 1, while key 8 lands on 9 and is refused by the id comparison. A
// parameter that the node's kind lacks also gives nullopt.
std::optional<ParameterSlot> parameter_slot(const compile::CompiledPatch& program,
                                            const NodeParameterKey& key) noexcept {
    const auto& nodes = program.nodes;
    const auto it =
        std::lower_bound(nodes.begin(), nodes.end(), key.node,
                         [](const compile::ExecutableNode& n, std::uint32_t v) { return n.planned.id.value < v; });
    if (it == nodes.end() || it->planned.id.value != key.node) return std::nullopt;
    const auto position = parameter_catalog::position(parameter_catalog::key_of(it->planned.kind), key.parameter);
    if (!position) return std::nullopt;
    return ParameterSlot{static_cast<std::size_t>(it - nodes.begin()), *position};
}

// The mono layout carries the document's mono configuration; without one the voices are pooled.
VoiceLayout voice_layout_of(const compile::CompiledPatch& program) {
    const PlayMode& mode = program.document.play_mode;
    if (mode.mono) return MonoVoiceLayout{*mode.mono};
    return PooledVoiceLayout{};
}

namespace {

// The node resources of a program whose recipe planned them; `share` holds
// exactly their total, or nothing for an unbudgeted instrument.
NodeResources build_resources(const compile::CompiledPatch& program, const RuntimeStorageRecipe& recipe,
                              std::optional<dsp::SynthesisReservation> share) {
    auto plan = plan_program_resources(program, recipe.sample_rate);
    // The share was split off using the recipe's figure, so a fresh plan with a different total
    // would not match what was paid for.
    check(plan.has_value() && plan->total() == recipe.node_resources, "node resources follow the storage recipe");
    std::vector<NodeKind> kinds;
    kinds.reserve(program.nodes.size());
    // Kinds are listed in node order, so an index here is the same index as in program.nodes.
    for (const compile::ExecutableNode& node : program.nodes) kinds.push_back(node.planned.kind);
    return NodeResources::build(*plan, kinds, program.assets.wavetables.size(), std::move(share));
}

}  // namespace

ModularInstrument::ModularInstrument(compile::CompiledPatchHandle program, const RuntimeStorageRecipe& recipe,
                                     NodeResources resources, float sample_rate,
                                     std::shared_ptr<const ProgramNodeAssets> assets)
    : profile_{program->work},
      node_resources_(std::move(resources)),
      controls_(global_controls::project_state(program->document)),
      program_(program),
      recipe_(recipe),
      macros_(program->document.mapping_precision == PrecisionLaw::Binary64),
      base_values_(build_parameter_rows(recipe, *program, program->nodes.size())),
      effective_values_(build_parameter_rows(recipe, *program, program->nodes.size())),
      voices_(ModularVoices::build(
          program, recipe,
          assets ? std::move(assets)
                 : std::make_shared<const ProgramNodeAssets>(ProgramNodeAssets::of(*program, node_resources_)))),
      sample_rate_(sample_rate) {
    // Checked before the loop writes, as macros_ is indexed by the macro's position in the
    // program.
    check(program_->macros.size() <= kMacroSlots, "index out of bounds");
    for (std::size_t i = 0; i < program_->macros.size(); ++i) {
        // The authored value is stored in the precision macros_ was built with, narrowing to float
        // when that is binary32. set_macro does the same for later writes.
        const double initial = program_->macros[i].value.widened();
        macros_.write(i, macros_.binary64() ? MappingValue::binary64(initial)
                                            : MappingValue::binary32(static_cast<float>(initial)));
    }
    for (const compile::ExecutableNode& node : program_->nodes) {
        // Remembered once so that rendering hands the transport to the voices only when a clock
        // node exists to use it.
        has_clock_ = has_clock_ || node.planned.kind.code() == NodeKindCode::MusicalClock;
    }
    transport_ = construction_transport();
    // The initial macro values reach their targets before the first note.
    for (const compile::ExecutableMacro& macro : program_->macros) {
        // Needs the base values and macro values in place, since refresh combines the two. Routes
        // whose result equals the value already stored cost no voice update.
        for (const compile::PlannedMacroRoute& route : macro.routes) refresh(route.node, route.parameter);
    }
}

// The transport of a new or reset instrument: beat position zero at tempo 120. The non-zero state
// means that rendering advances it from the first block.
TransportState ModularInstrument::construction_transport() const noexcept {
    TransportState t;
    t.frame_counter = 0;
    t.position = 0.0;
    t.tempo = 120.0;
    t.frame_rate = instrument_factory::clean_rate(sample_rate_);
    t.state = 1;
    return t;
}

Result<std::unique_ptr<ModularInstrument>, SynthesisStorageError> ModularInstrument::build(
    compile::CompiledPatchHandle program, std::uint64_t voice_count, const dsp::SynthesisBudget& budget,
    bool prepare_staged, float sample_rate) {
    const RuntimeStorageRecipe recipe =
        plan_runtime_storage(*program, voice_count, voice_layout_of(*program), sample_rate);
    // Returned before any reservation is made, so a program that cannot be planned leaves the
    // budget untouched.
    ORRIN_TRY(recipe.status);
    dsp::StorageSize total = recipe.total;
    // The staged share is added here only when the recipe does not itself require staging. For a
    // total of 100 bytes made of 60 mutable and 40 node bytes, plus a staged share of 30, 130
    // bytes are reserved and 30 remain after the two splits below.
    if (prepare_staged && !recipe.requires_staged) {
        auto sum = dsp::StorageSize::sum({total, recipe.staged_share});
        if (!sum) return std::unexpected(SynthesisStorageError(dsp::SynthesisResourceError(sum.error())));
        total = *sum;
    }
    ORRIN_ASSIGN_OR_RETURN_WITH(auto whole, budget.reserve(total.bytes, total.allocations), SynthesisStorageError);
    // A failed split means the plan contradicts itself, not that the budget ran out, so it stops
    // instead of returning an error.
    auto own = whole.split(recipe.mutable_share.bytes, recipe.mutable_share.allocations);
    if (!own) stop("planned mutable instrument split");
    auto node_share = whole.split(recipe.node_resources.bytes, recipe.node_resources.allocations);
    if (!node_share) stop("planned node resource split");
    // Uses program while the handle is still held; the constructor call below moves it away.
    NodeResources resources = build_resources(*program, recipe, std::move(*node_share));
    std::unique_ptr<ModularInstrument> instrument(
        new ModularInstrument(std::move(program), recipe, std::move(resources), sample_rate));
    instrument->reservation_ = std::move(*own);
    instrument->node_share_ = recipe.node_resources;
    // The rest pays for the staged share.
    instrument->staged_reservation_ = std::move(whole);
    instrument->budget_ = budget;
    // Passes true because the remainder of the reservation already covers the share; false would
    // charge the budget a second time.
    if (prepare_staged || recipe.requires_staged) (void)instrument->ensure_staged_storage(true);
    return instrument;
}

std::unique_ptr<ModularInstrument> ModularInstrument::build(compile::CompiledPatchHandle program,
                                                            std::uint64_t voice_count, float sample_rate) {
    const RuntimeStorageRecipe recipe =
        plan_runtime_storage(*program, voice_count, voice_layout_of(*program), sample_rate);
    // There is no error to return from this overload, so an unusable recipe stops the program.
    if (!recipe.status) stop("validated modular graph has an addressable storage recipe");
    // Without a reservation, reservation_ and budget_ stay unset, and ensure_staged_storage later
    // charges nothing.
    NodeResources resources = build_resources(*program, recipe, std::nullopt);
    std::unique_ptr<ModularInstrument> instrument(
        new ModularInstrument(std::move(program), recipe, std::move(resources), sample_rate));
    if (recipe.requires_staged) (void)instrument->ensure_staged_storage(true);
    return instrument;
}

// Builds a second instrument on the same program block, node resources and voice assets, then
// brings its state level with this one. Layout and sizes are compared before anything is copied,
// because the copies below go row by row and voice by voice.
std::unique_ptr<ModularInstrument> ModularInstrument::make_twin(const RuntimeStorageRecipe& recipe) const {
    std::unique_ptr<ModularInstrument> twin(
        new ModularInstrument(program_, recipe, node_resources_.share_all(), sample_rate_, voices_.voice(0).resources));
    bool exact = twin->program_.same_block(program_) && twin->sample_rate_ == sample_rate_ &&
                 twin->base_values_.size() == base_values_.size() &&
                 twin->effective_values_.size() == effective_values_.size() &&
                 voice_checkpoint::compatible_layout(twin->voices_, voices_);
    // The loop condition tests exact first, so rows are not indexed once the outer sizes have been
    // found to differ.
    for (std::size_t i = 0; exact && i < base_values_.size(); ++i) {
        exact = twin->base_values_[i].size() == base_values_[i].size() &&
                twin->effective_values_[i].size() == effective_values_[i].size() &&
                twin->base_values_[i].precision() == base_values_[i].precision();
    }
    check(exact, "cold twin uses its owner's exact resources");
    // Voices are copied whole, so the rows below can be copied directly instead of being sent
    // through refresh.
    voice_checkpoint::copy_render_history(twin->voices_, voices_);
    for (std::size_t i = 0; i < base_values_.size(); ++i) {
        twin->base_values_[i].copy_from(base_values_[i]);
        twin->effective_values_[i].copy_from(effective_values_[i]);
    }
    twin->transport_ = transport_;
    twin->macros_ = macros_;
    twin->controls_ = controls_;
    twin->performance_ = performance_;
    return twin;
}

// Creates the staged storage once; later calls return success at once. With paid false, a budgeted
// instrument reserves the share first, and a refused reservation returns before staged_ is set, so
// the call can be repeated.
Status<SynthesisStorageError> ModularInstrument::ensure_staged_storage(bool paid) {
    if (staged_) return {};
    VoiceLayout layout = PooledVoiceLayout{};
    // Takes the configuration the mono voice has now, which install_state may have changed since
    // construction.
    if (const MonoModularVoice* mono = voices_.mono()) layout = MonoVoiceLayout{mono->config()};
    const RuntimeStorageRecipe recipe = plan_runtime_storage(*program_, voices_.size(), layout, sample_rate_);
    if (!recipe.status) stop("an existing instrument retains its validated layout");
    std::optional<dsp::SynthesisReservation> share;
    if (reservation_ && budget_ && !paid) {
        ORRIN_ASSIGN_OR_RETURN_WITH(auto reserved,
                                    budget_->reserve(recipe.staged_share.bytes, recipe.staged_share.allocations),
                                    SynthesisStorageError);
        share = std::move(reserved);
    }
    staged_ = std::make_unique<StagedStorage>(*this, make_twin(recipe));
    if (share) {
        // Joined with what the staged reservation already holds.
        if (staged_reservation_) {
            // The size is read before the transfer, which moves that amount out of share.
            const dsp::StorageSize size = share->size();
            if (!dsp::SynthesisReservation::transfer(*share, *staged_reservation_, size.bytes, size.allocations)) {
                stop("staged share joins the staged reservation");
            }
        } else {
            staged_reservation_ = std::move(*share);
        }
    }
    return {};
}

// Treats a refused reservation as fatal, whereas preflight_cold_twin reports it to the caller.
// Once the preflight has succeeded, this call finds staged_ set and cannot fail.
bool ModularInstrument::cold_twin_ready() {
    if (!ensure_staged_storage(false)) stop("modular staged storage must be admitted");
    return true;
}

Result<bool, SynthesisStorageError> ModularInstrument::preflight_cold_twin() {
    ORRIN_TRY(ensure_staged_storage(false));
    return true;
}

// Adds the node share separately because its reservation was moved into the node resources and is
// in neither of the two held here.
dsp::StorageSize ModularInstrument::reserved() const noexcept {
    dsp::StorageSize size = node_share_;
    for (const auto* r : {&reservation_, &staged_reservation_}) {
        // An unbudgeted instrument holds no reservations, so these are skipped.
        if (!*r) continue;
        size.bytes += (*r)->size().bytes;
        size.allocations += (*r)->size().allocations;
    }
    return size;
}

}  // namespace orrin::synth
