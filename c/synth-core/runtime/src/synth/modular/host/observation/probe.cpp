// Live observation of one voice of a modular instrument: node outputs and
// parameters, read without changing anything.
#include <algorithm>

#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"
#include "orrin/synth/modular/runtime/operations.hpp"
#include "orrin/synth/observation/probe.hpp"

namespace orrin::synth {
namespace {

// Both members are positions in the program the row was resolved against, so a pair means nothing
// for another program.
struct Resolved {
    std::size_t node = 0;
    std::size_t index = 0;  // output port or catalog row
};

// Binary search, so the program's nodes must stand in ascending id order. With ids 2, 5 and 9, id
// 5 gives position 1, while id 6 lands on the 9 and fails the equality test, which gives nullopt.
std::optional<std::size_t> node_position(const compile::CompiledPatch& program, NodeId id) noexcept {
    const auto& nodes = program.nodes;
    const auto it =
        std::lower_bound(nodes.begin(), nodes.end(), id.value,
                         [](const compile::ExecutableNode& n, std::uint32_t v) { return n.planned.id.value < v; });
    if (it == nodes.end() || it->planned.id.value != id.value) return std::nullopt;
    return static_cast<std::size_t>(it - nodes.begin());
}

std::optional<Resolved> resolve(const compile::CompiledPatch& program, const ProbeRow& row) noexcept {
    if (row.kind == ProbeRow::Kind::NodeOutput) {
        const auto node = node_position(program, row.node);
        // Ports count from 0, so a node with two outputs accepts 0 and 1 and refuses 2.
        if (!node || row.port >= program.nodes[*node].planned.output_count) return std::nullopt;
        return Resolved{*node, row.port};
    }
    const auto node = node_position(program, row.parameter.node);
    if (!node) return std::nullopt;
    // The catalog is keyed by node kind, so the same parameter id may sit in different rows for
    // different nodes.
    const auto position = parameter_catalog::position(parameter_catalog::key_of(program.nodes[*node].planned.kind),
                                                      row.parameter.parameter);
    if (!position) return std::nullopt;
    return Resolved{*node, *position};
}

}  // namespace

Status<ProbeError> ModularInstrument::probe_observation(const ProbeRequest& request, ProbeObservation& out) {
    using Kind = ProbeError::Kind;
    if (std::all_of(request.rows.begin(), request.rows.end(),
                    [](const ProbeRow& r) { return r.kind == ProbeRow::Kind::Empty; })) {
        return fail(ProbeError::of(Kind::EmptySelection));
    }
    std::array<std::optional<Resolved>, kProbeRows> resolved{};
    // Rows are resolved before the voice is looked up, so an unknown tap is reported even when no
    // voice sounds. The error carries the position of the first row that fails.
    for (std::size_t i = 0; i < kProbeRows; ++i) {
        if (request.rows[i].kind == ProbeRow::Kind::Empty) continue;
        resolved[i] = resolve(*program_, request.rows[i]);
        if (!resolved[i]) return fail(ProbeError::unknown_tap(static_cast<std::uint8_t>(i)));
    }

    // The voice: sounding, with a current note, matching the selector.
    const std::optional<ObservedVoice> observed = voices_.observe(request);
    const ModularVoice* voice = observed ? observed->voice : nullptr;
    // The null test has to come first because sounds takes a reference. The two tests after it
    // rely on a voice being there, and the dereference of note_serial further down relies on the
    // first of them.
    if (voice == nullptr || !modular_voice::sounds(*voice)) return fail(ProbeError::of(Kind::VoiceUnavailable));
    if (!voice->note_serial) return fail(ProbeError::of(Kind::ActivationExhausted));
    if (!voice->sounded) return fail(ProbeError::of(Kind::AwaitingRender));

    // Filled locally and assigned to out at the very end, so a failed probe leaves the caller's
    // previous observation as it was.
    ProbeObservation answer;
    answer.identified = observed->identified;
    answer.note = observed->note;
    answer.releasing = !voice->gate;
    answer.note_changed = observed->note_changed;
    for (std::size_t i = 0; i < kProbeRows; ++i) {
        // An empty request row keeps its default answer row, so answers stay at the same positions
        // as the requests.
        if (!resolved[i]) continue;
        ProbeValueRow<double>& row = answer.rows[i];
        row.kind = request.rows[i].kind;
        const Resolved& r = *resolved[i];
        if (row.kind == ProbeRow::Kind::NodeOutput) {
            // An output has no catalog range and no base or effective value, so those fields keep
            // their defaults here.
            row.value = voice->node_output(r.node, r.index).value;
            continue;
        }
        const auto descriptors =
            parameter_catalog::descriptors(parameter_catalog::key_of(program_->nodes[r.node].planned.kind));
        row.value = voice->node_parameter(r.node, r.index).value;
        row.minimum = descriptors[r.index].minimum;
        // The upper limit depends on the sample rate, so it is computed for this instrument and
        // not read as a fixed number.
        row.maximum = descriptors[r.index].maximum_at_rate(recipe_.sample_rate);
        row.base = base_values_[r.node].value_at(r.index).widened();
        row.effective = effective_values_[r.node].value_at(r.index).widened();
    }
    answer.activation = *voice->note_serial;
    answer.quality = static_cast<std::uint8_t>(program_->document.quality);
    answer.slot = observed->slot;
    answer.key = observed->key;
    out = answer;
    return {};
}

// Runs the full-width probe first and narrows the finished answer, so both forms apply the same
// checks. On failure out is not written.
Status<ProbeError> ModularInstrument::probe_observation_boxed(const ProbeRequest& request, ProbeObservation32& out) {
    ProbeObservation wide;
    auto status = probe_observation(request, wide);
    if (!status) return status;
    out = wide.narrow();
    return {};
}

}  // namespace orrin::synth
