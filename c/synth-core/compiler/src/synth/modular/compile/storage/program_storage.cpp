/*
 * Works out how much storage a compiled program needs, then builds the program from its plan.
 * plan_program adds up the lists the program will own, and layout_program checks a reservation of
 * that size, splits it and copies the planned data into a compiled patch. The tally functions have
 * to mirror what the copy functions create, or the reserved and real sizes drift apart.
 * with_stored_values takes a shorter path: it reuses an existing program's layout for a document
 * that differs only in values.
 */
#include "orrin/synth/modular/compile/storage/program_storage.hpp"

#include <string>
#include <utility>
#include <variant>

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/compile/comb_memory.hpp"
#include "orrin/synth/modular/compile/plan/plan.hpp"
#include "orrin/synth/modular/compile/storage/copies/copy.hpp"

namespace orrin::synth::compile {
namespace {

using dsp::StorageLayoutError;
using dsp::StorageSize;

// Adds the storage of every list in turn; the first overflow sticks.
class Tally {
public:
    template <class T>
    void list(const std::vector<T>& v) {
        // This counts the elements themselves but not what they own, so nested lists need calls of
        // their own.
        add(StorageSize::of_elements(v.size(), sizeof(T)));
    }
    void text(const std::string& s) { add(StorageSize::of_buffer(s.size())); }
    void elements(std::size_t count, std::size_t bytes) { add(StorageSize::of_elements(count, bytes)); }
    void add(std::expected<StorageSize, StorageLayoutError> part) {
        // Once an error is stored, later parts are ignored, so callers can add everything and test
        // the total once at the end.
        if (!total_) return;
        if (!part) {
            total_ = std::unexpected(part.error());
            return;
        }
        // The sum may itself fail to fit, in which case the total becomes that error.
        total_ = StorageSize::sum({*total_, *part});
    }
    std::expected<StorageSize, StorageLayoutError> total() const { return total_; }

private:
    std::expected<StorageSize, StorageLayoutError> total_ = StorageSize{};
};

void tally(Tally& t, const ParameterValues& values) {
    // Ids and values are counted as two separate arrays. Three binary64 values need 3 *
    // sizeof(ParameterId) bytes plus 24 bytes of doubles on platforms with 8-byte doubles.
    const std::size_t wide = values.precision() == MapPrecision::Binary64 ? sizeof(double) : sizeof(float);
    t.elements(values.size(), sizeof(ParameterId));
    t.elements(values.size(), wide);
}

void tally(Tally& t, const ParameterValueTable& table) {
    // A table has no id array to count, in contrast to ParameterValues.
    t.elements(table.size(), table.precision() == MapPrecision::Binary64 ? sizeof(double) : sizeof(float));
}

void tally(Tally& t, const TuningSpec& spec) {
    if (const auto* s = std::get_if<tuning::ScaleTuning>(&spec)) {
        t.text(s->scale.name);
        t.list(s->scale.intervals);
        t.list(s->mapping.degrees);
    } else if (const auto* k = std::get_if<tuning::KeyFrequencies>(&spec)) {
        t.text(k->name);
        t.list(k->frequencies_hz);
    }
}

void tally_document(Tally& t, const Patch& p) {
    t.text(p.name);
    // The node structs are counted here and their parameter storage in the loop below; the other
    // nested lists follow the same pattern.
    t.list(p.nodes);
    for (const NodeSpec& n : p.nodes) tally(t, n.parameters);
    t.list(p.cables);
    t.list(p.modulations);
    t.list(p.macros);
    for (const MacroSpec& m : p.macros) {
        t.text(m.name);
        t.list(m.routes);
    }
    t.list(p.wavetables);
    for (const WavetableSpec& w : p.wavetables) {
        t.list(w.frames);
        for (const auto& frame : w.frames) t.list(frame);
    }
    t.list(p.spectra);
    for (const SpectrumSpec& s : p.spectra) {
        t.list(s.frames);
        for (const auto& frame : s.frames) t.list(frame);
    }
    t.list(p.samples);
    for (const SampleSpec& s : p.samples) t.list(s.pcm);
    tally(t, p.tuning);
}

// Counts just the lists a node owns. plan_program adds the node structs separately, with the size
// of ExecutableNode.
void tally_node(Tally& t, const PlannedNode& n) {
    tally(t, n.parameters);
    t.list(n.inputs);
    for (const PlannedInput& input : n.inputs) t.list(input.terms);
    t.list(n.modulation.expressions);
    for (const ModulationExpression& e : n.modulation.expressions) t.list(e.terms);
    t.list(n.modulation.sparse_targets);
    t.list(n.modulation.dense_runs);
    for (const DenseTargetRun& run : n.modulation.dense_runs) t.list(run.expressions);
}

void tally_transport(Tally& t, const SourceTransportPlan& plan) {
    t.list(plan.epochs);
    t.list(plan.nodes);
    for (const NodeTransport& node : plan.nodes) {
        t.list(node.inputs);
        for (const InputTransport& input : node.inputs) {
            t.list(input.delays);
            t.list(input.offsets);
        }
        t.list(node.lines);
    }
}

// Orders are planned in 32-bit words but stored in 64-bit ones, which is why plan_program counts
// them by sizeof(std::uint64_t).
std::vector<std::uint64_t> widened_order(const std::vector<std::uint32_t>& order) {
    std::vector<std::uint64_t> out;
    out.reserve(order.size());
    out.insert(out.end(), order.begin(), order.end());
    return out;
}

}  // namespace

std::expected<ProgramPlan, StorageLayoutError> plan_program(const PlannedProgram& program) {
    Tally t;
    tally_document(t, *program.patch);
    // The program stores ExecutableNode and not PlannedNode, so the size of the former is what
    // counts.
    t.elements(program.nodes.nodes.size(), sizeof(ExecutableNode));
    for (const PlannedNode& n : program.nodes.nodes) {
        tally_node(t, n);
        // The document's parameters were already counted, but an executable node holds its own
        // copy of them, so they are counted a second time.
        tally(t, n.spec->parameters);
    }
    t.elements(program.binding.execution_order.size(), sizeof(std::uint64_t));
    t.elements(program.binding.unit_delay_order.size(), sizeof(std::uint64_t));
    t.list(program.macros);
    for (const PlannedMacro& m : program.macros) t.list(m.routes);
    if (program.transport) tally_transport(t, *program.transport);
    const AssetPlan& assets = program.nodes.assets;
    t.list(assets.wavetables);
    t.list(assets.spectra);
    t.list(assets.samples);
    // There is one optional mixture per wavetable, present or not; layout_program checks that the
    // two lists have the same length.
    t.elements(assets.wavetables.size(), sizeof(std::optional<MixtureHandle>));
    // The record of the prepared sources for the next compilation.
    t.list(assets.wavetables);
    t.list(assets.spectra);
    t.list(assets.samples);
    t.elements(assets.wavetables.size(), sizeof(ChargedSource<BankHandle>));
    t.elements(assets.spectra.size(), sizeof(ChargedSource<SpectrumBankHandle>));
    t.elements(assets.samples.size(), sizeof(ChargedSource<PreparedSampleHandle>));
    t.elements(assets.wavetables.size(), sizeof(PreviousReconstruction));

    ProgramPlan plan;
    ORRIN_ASSIGN_OR_RETURN(const auto arrays, t.total());
    plan.arrays = arrays;
    // The record is kept apart from the arrays because layout_program splits the reservation into
    // exactly these two parts.
    plan.record = CompiledPatchHandle::block_size();
    ORRIN_ASSIGN_OR_RETURN(const auto total, StorageSize::sum({plan.arrays, plan.record}));
    plan.total = total;
    // The counts are kept so that layout_program can check that it receives the same lists that
    // were measured.
    plan.nodes = program.nodes.nodes.size();
    plan.macros = program.macros.size();
    plan.wavetables = assets.wavetables.size();
    plan.spectra = assets.spectra.size();
    plan.samples = assets.samples.size();
    return plan;
}

CompiledPatchHandle layout_program(const ProgramPlan& plan, PlannedProgram program, ClaimedAssets assets,
                                   std::optional<dsp::SynthesisReservation> reservation, StreamIdentity stream) {
    std::optional<dsp::SynthesisReservation> record;
    // Without a reservation the program is built all the same; the size checks are skipped and the
    // handle gets no record share.
    if (reservation) {
        check(reservation->size() == plan.total, "complete Program reservation");
        // The split takes the record's share out of the reservation, so what is left must equal
        // the arrays' size exactly. Both sides are checked to catch a plan and reservation that do
        // not belong together.
        auto share = reservation->split(plan.record.bytes, plan.record.allocations);
        check(share.has_value() && share->size() == plan.record,
              "shared backing must consume its exact reserved layout");
        check(reservation->size() == plan.arrays, "complete Program arrays reservation");
        record = std::move(*share);
    }
    // These checks come before any copying, so assets that do not match the plan stop the layout
    // early.
    check(assets.wavetables.size() == plan.wavetables && assets.mixtures.size() == plan.wavetables,
          "planned document wavetable");
    check(assets.spectra.size() == plan.spectra, "planned document spectrum");
    check(assets.samples.size() == plan.samples, "planned document sample");

    CompiledPatch out;
    out.document = copy_document(*program.patch);
    // The document must be in place by now, as the nodes receive pointers to its elements.
    out.nodes = copy_executable_nodes(program.nodes.nodes, plan.nodes, *program.patch, out.document);
    out.execution_order = widened_order(program.binding.execution_order);
    out.unit_delay_order = widened_order(program.binding.unit_delay_order);
    out.macros = copy_executable_macros(program.macros, plan.macros);
    if (program.transport) out.transport = copy_transport(*program.transport);
    out.tuning_table = program.tuning_table;
    out.work = program.work;
    out.output = program.nodes.output;
    out.slot_count = program.nodes.slot_count;
    out.max_inputs = program.max_inputs;
    out.assets = std::move(assets);
    out.reservation = std::move(reservation);
    // The sources are reached through out.assets, because `assets` has been moved from by this
    // point.
    PreviousSources& sources = out.assets.sources;
    // The prepared sources and the program itself are all stamped with the same stream identity.
    for (auto& source : sources.banks) source.stream = stream;
    for (auto& source : sources.spectrum_banks) source.stream = stream;
    for (auto& source : sources.prepared_samples) source.stream = stream;
    for (auto& source : sources.reconstructions) source.reconstruction.stream = stream;
    out.stream = stream;
    out.document_stream = stream;
    // The patch is moved and not copied because its nodes point into out.document.nodes; a copy
    // would leave them pointing at the old elements.
    return CompiledPatchHandle(std::move(record), std::move(out));
}

Result<CompiledPatchHandle, PatchError> with_stored_values(const CompiledPatch& program, Patch document) {
    const Patch& old = program.document;
    // A different node or macro count is a caller's mistake and not a bad patch, so it trips a
    // check instead of returning an error.
    check(document.nodes.size() == old.nodes.size() && document.macros.size() == old.macros.size(),
          "value edit keeps the program's layout");
    for (std::size_t i = 0; i < old.nodes.size(); ++i)
        check(document.nodes[i].id == old.nodes[i].id && document.nodes[i].kind.code() == old.nodes[i].kind.code(),
              "value edit keeps the program's layout");
    // New values may break ranges or order rules that the old ones met, so they are checked again;
    // a failure returns an error and leaves the existing program as it was.
    for (const NodeSpec& node : document.nodes) ORRIN_TRY(check_node_values(node));
    // The comb layout is checked against the new document as well, since this path does not go
    // through plan_nodes.
    ORRIN_TRY(comb_memory_layout(document.nodes));
    CompiledPatch out;
    out.document = std::move(document);
    std::vector<PlannedNode> planned;
    planned.reserve(program.nodes.size());
    for (const ExecutableNode& node : program.nodes) planned.push_back(node.planned);
    // The existing nodes' spec pointers refer to the old document, so that one is passed as the
    // base; the copies then point into the new document.
    out.nodes = copy_executable_nodes(planned, planned.size(), old, out.document);
    out.execution_order = program.execution_order;
    out.unit_delay_order = program.unit_delay_order;
    out.macros = copy_executable_macros(program.macros, program.macros.size());
    // Macros are matched by id because the program keeps them sorted by id while the document has
    // its own order. A macro whose id is not found keeps its old value.
    for (ExecutableMacro& macro : out.macros) {
        for (const MacroSpec& spec : out.document.macros)
            if (spec.id == macro.id) macro.value = spec.value;
    }
    if (program.transport) out.transport = copy_transport(*program.transport);
    out.tuning_table = program.tuning_table;
    out.work = program.work;
    out.output = program.output;
    out.slot_count = program.slot_count;
    out.max_inputs = program.max_inputs;
    // The existing program is const and stays usable, so its assets are copied here, where
    // layout_program moves them.
    out.assets = program.assets;
    out.stream = program.stream;
    out.document_stream = program.document_stream;
    // The new program is built without a storage reservation, so no record share is passed on.
    return CompiledPatchHandle(std::nullopt, std::move(out));
}

}  // namespace orrin::synth::compile
