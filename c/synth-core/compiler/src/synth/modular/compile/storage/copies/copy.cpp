/*
 * Makes deep copies of a patch document and of the planned parts of a program, so that a compiled
 * program owns its lists. Most copies go through copy_planned, which checks that the source is
 * long enough and builds a list of the planned length. Element types with lists inside are rebuilt
 * field by field, copying each inner list in turn. Executable nodes depend on the document copy,
 * because their spec pointers are moved over to it; the document has to be copied first.
 */
#include "orrin/synth/modular/compile/storage/copies/copy.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/synth/modular/compile/storage/copies/words.hpp"

namespace orrin::synth::compile {
namespace {

// The first `count` elements of `source`, each through `copy`, in a list
// allocated once with exactly `count` places.
template <class T, class S, class Copy>
std::vector<T> copy_planned(std::span<const S> source, std::size_t count, std::string_view label, Copy copy) {
    // A longer source is allowed and its tail is left out; a shorter one fails here, before any
    // element is read.
    check(source.size() >= count, label);
    return produce_exact(count, [&](std::size_t i) -> T { return copy(source[i]); });
}

template <class T>
std::vector<T> copy_plain(std::span<const T> source, std::size_t count, std::string_view label) {
    return copy_planned<T>(source, count, label, [](const T& x) { return x; });
}

// Plain lists without a label of their own: their length is their plan.
template <class T>
std::vector<T> copy_all(const std::vector<T>& source) {
    // The new list is built from the source's elements, so spare capacity in the source is not
    // carried over.
    return std::vector<T>(source.begin(), source.end());
}

template <class T>
std::vector<std::vector<T>> copy_frames(const std::vector<std::vector<T>>& frames) {
    return copy_planned<std::vector<T>>(std::span(frames), frames.size(), "planned document frame",
                                        [](const std::vector<T>& f) { return copy_all(f); });
}

TuningSpec copy_tuning(const TuningSpec& spec) {
    if (const auto* s = std::get_if<tuning::ScaleTuning>(&spec)) {
        // The whole alternative is copied first to bring along its plain fields; the name and
        // lists are then replaced by copies made through the helpers here.
        tuning::ScaleTuning out = *s;
        out.scale.name = copy_name(s->scale.name);
        out.scale.intervals = copy_all(s->scale.intervals);
        out.mapping.degrees = copy_all(s->mapping.degrees);
        return out;
    }
    if (const auto* k = std::get_if<tuning::KeyFrequencies>(&spec)) {
        tuning::KeyFrequencies out = *k;
        out.name = copy_name(k->name);
        out.frequencies_hz = copy_all(k->frequencies_hz);
        return out;
    }
    // The remaining alternatives are copied whole. The storage tally likewise adds nothing for
    // them.
    return spec;
}

}  // namespace

std::string copy_name(std::string_view text) { return std::string(text); }

std::vector<NodeSpec> copy_document_nodes(std::span<const NodeSpec> source, std::size_t count) {
    return copy_plain(source, count, "planned document node");
}

std::vector<MacroSpec> copy_document_macros(std::span<const MacroSpec> source, std::size_t count) {
    return copy_planned<MacroSpec>(source, count, "planned document macro", [](const MacroSpec& m) {
        // The fields are given by position, so their order must follow the declaration of
        // MacroSpec.
        return MacroSpec{m.id, copy_name(m.name), m.value, copy_all(m.routes)};
    });
}

std::vector<WavetableSpec> copy_document_wavetables(std::span<const WavetableSpec> source, std::size_t count) {
    return copy_planned<WavetableSpec>(source, count, "planned document wavetable", [](const WavetableSpec& w) {
        return WavetableSpec{w.id, copy_frames(w.frames)};
    });
}

std::vector<SpectrumSpec> copy_document_spectra(std::span<const SpectrumSpec> source, std::size_t count) {
    return copy_planned<SpectrumSpec>(source, count, "planned document spectrum", [](const SpectrumSpec& s) {
        return SpectrumSpec{s.id, copy_frames(s.frames)};
    });
}

std::vector<SampleSpec> copy_document_samples(std::span<const SampleSpec> source, std::size_t count) {
    return copy_plain(source, count, "planned document sample");
}

Patch copy_document(const Patch& patch) {
    // The copy starts from a default patch and is filled field by field. A field added to Patch
    // has to be added here as well, or the copy silently keeps its default.
    Patch out;
    out.schema_version = patch.schema_version;
    out.control_precision = patch.control_precision;
    out.signal_precision = patch.signal_precision;
    out.parameter_precision = patch.parameter_precision;
    out.target_precision = patch.target_precision;
    out.mapping_precision = patch.mapping_precision;
    out.name = copy_name(patch.name);
    // Node order is preserved, so index i means the same node in both documents.
    // copy_executable_nodes depends on this.
    out.nodes = copy_document_nodes(patch.nodes, patch.nodes.size());
    out.cables = copy_all(patch.cables);
    out.modulations = copy_all(patch.modulations);
    out.output = patch.output;
    out.voice = patch.voice;
    out.voice_envelope_law = patch.voice_envelope_law;
    out.play_mode = patch.play_mode;
    out.macros = copy_document_macros(patch.macros, patch.macros.size());
    out.quality = patch.quality;
    out.wavetables = copy_document_wavetables(patch.wavetables, patch.wavetables.size());
    out.tuning = copy_tuning(patch.tuning);
    out.tuning_controls = patch.tuning_controls;
    out.control_memory = patch.control_memory;
    out.spectra = copy_document_spectra(patch.spectra, patch.spectra.size());
    out.samples = copy_document_samples(patch.samples, patch.samples.size());
    return out;
}

std::vector<PlannedInput> copy_inputs(std::span<const PlannedInput> source, std::size_t count) {
    return copy_planned<PlannedInput>(source, count, "planned executable input", [](const PlannedInput& input) {
        return PlannedInput{copy_all(input.terms), input.fallback};
    });
}

std::vector<ModulationExpression> copy_expressions(std::span<const ModulationExpression> source, std::size_t count) {
    return copy_planned<ModulationExpression>(
        source, count, "planned modulation expression",
        [](const ModulationExpression& e) { return ModulationExpression{copy_all(e.terms)}; });
}

std::vector<DenseTargetRun> copy_dense_runs(std::span<const DenseTargetRun> source, std::size_t count) {
    return copy_planned<DenseTargetRun>(source, count, "planned dense target run", [](const DenseTargetRun& run) {
        // The run's first position must travel with its expressions, as target positions are
        // counted from it.
        return DenseTargetRun{copy_all(run.expressions), run.first_position};
    });
}

ModulationTable copy_modulation_table(const ModulationTable& table) {
    return ModulationTable{copy_expressions(table.expressions, table.expressions.size()),
                           copy_all(table.sparse_targets), copy_dense_runs(table.dense_runs, table.dense_runs.size()),
                           table.mapping_precision};
}

// `patch` must be the document that the source nodes' spec pointers refer to, and `document` a
// patch with the same node order that will live as long as the result.
std::vector<ExecutableNode> copy_executable_nodes(std::span<const PlannedNode> source, std::size_t count,
                                                  const Patch& patch, const Patch& document) {
    return copy_planned<ExecutableNode>(source, count, "planned executable node", [&](const PlannedNode& node) {
        // The pointer's distance from the start of patch.nodes is the node's index. A spec
        // pointing at patch.nodes[3] is replaced by one to document.nodes[3], even where the
        // planned list is in another order.
        const auto at = static_cast<std::size_t>(node.spec - patch.nodes.data());
        check(node.spec >= patch.nodes.data() && at < document.nodes.size(), "planned executable node");
        const NodeSpec& own = document.nodes[at];
        PlannedNode planned = node;
        // The new pointer stays valid only while document.nodes keeps its buffer: moving the
        // vector is fine, but copying or growing it would leave the pointer behind.
        planned.spec = &own;
        planned.inputs = copy_inputs(node.inputs, node.inputs.size());
        planned.modulation = copy_modulation_table(node.modulation);
        // The stored parameters come from the document copy, while the planned part, with its
        // parameter table, comes from the source node.
        return ExecutableNode{std::move(planned), own.parameters};
    });
}

std::vector<ExecutableMacro> copy_executable_macros(std::span<const ExecutableMacro> source, std::size_t count) {
    return copy_planned<ExecutableMacro>(source, count, "planned executable macro", [](const ExecutableMacro& m) {
        // Index and id are carried over unchanged, so the numbering given by assemble_macros
        // survives the copy.
        return ExecutableMacro{copy_all(m.routes), m.value, m.index, m.id};
    });
}

std::vector<NodeTransport> copy_transport_nodes(std::span<const NodeTransport> source, std::size_t count) {
    return copy_planned<NodeTransport>(source, count, "planned transport node", [](const NodeTransport& node) {
        // Transport is nested three deep: nodes hold inputs, and inputs hold delays and offsets.
        // Each level is rebuilt, so the result shares no list with the plan.
        auto inputs = copy_planned<InputTransport>(
            std::span(node.inputs), node.inputs.size(), "planned transport input", [](const InputTransport& input) {
                return InputTransport{copy_all(input.delays), copy_all(input.offsets), input.unconnected_delay};
            });
        return NodeTransport{std::move(inputs), copy_all(node.lines)};
    });
}

SourceTransportPlan copy_transport(const SourceTransportPlan& plan) {
    // Plain fields come along with this copy; the two lists that follow are then replaced by
    // rebuilt ones.
    SourceTransportPlan out = plan;
    out.epochs = copy_all(plan.epochs);
    out.nodes = copy_transport_nodes(plan.nodes, plan.nodes.size());
    return out;
}

}  // namespace orrin::synth::compile
