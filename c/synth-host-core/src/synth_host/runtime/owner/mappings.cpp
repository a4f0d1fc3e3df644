/*
 * Swaps a prepared set of control mappings into a running session, and supplies the comparisons
 * and effect deltas that mapping changes rest on. The handoff is checked against the session's
 * revision and setup, old queued values are drained, the engine commits the replacement group, and
 * only then are the session's objects exchanged. Changed values are next fed to the new receiver
 * and published through the new mirror. The comparisons tell whether two layouts bind the same
 * controls in the same places, ignoring current values.
 */
#include "orrin/synth_host/runtime/owner/mappings.hpp"

#include <bit>
#include <cstdint>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth/modular/laws/control.hpp"

namespace orrin::synth_host {

namespace {

bool same_inputs(const fx::EffectNodeSpec& a, const fx::EffectNodeSpec& b) noexcept {
    if (a.inputs.size() != b.inputs.size()) return false;
    for (std::size_t i = 0; i < a.inputs.size(); ++i) {
        if (a.inputs[i].source != b.inputs[i].source) return false;
        // Gains are compared by bits, so 0.0 and -0.0 differ while two NaNs with one pattern
        // match.
        if (orrin::bit_cast<std::uint64_t>(a.inputs[i].gain) != orrin::bit_cast<std::uint64_t>(b.inputs[i].gain)) {
            return false;
        }
    }
    return true;
}

// Node order matters: the same nodes listed in another order count as a different topology.
// Parameter values are not compared, since those are what output_effect_deltas() works out.
bool same_topology(const fx::EffectDocument& a, const fx::EffectDocument& b) noexcept {
    if (a.schema_version != b.schema_version || a.output != b.output || a.nodes.size() != b.nodes.size()) return false;
    for (std::size_t i = 0; i < a.nodes.size(); ++i) {
        const fx::EffectNodeSpec& x = a.nodes[i];
        const fx::EffectNodeSpec& y = b.nodes[i];
        if (x.id != y.id || !(x.kind == y.kind) || !same_inputs(x, y)) return false;
    }
    return true;
}

bool same_law(const BindingLaw& a, const BindingLaw& b) noexcept {
    if (a.kind() != b.kind() || a.precision() != b.precision()) return false;
    switch (a.kind()) {
        // Identity, not content: both laws must refer to the same control law object, and the next
        // case asks the same of descriptors.
        case BindingLaw::Kind::Global: return &a.control_law() == &b.control_law();
        case BindingLaw::Kind::ModuleParameter: return &a.parameter_descriptor() == &b.parameter_descriptor();
        case BindingLaw::Kind::OutputEffect: return a.effect_descriptor().parameter == b.effect_descriptor().parameter;
        // Macro laws have nothing further to compare once kind and precision agree.
        case BindingLaw::Kind::Macro: return true;
    }
    return false;
}

bool same_binding(const LiveBinding& a, const LiveBinding& b) noexcept {
    return a.slot() == b.slot() && a.target() == b.target() && a.target_precision() == b.target_precision() &&
           a.mapping_precision() == b.mapping_precision() && same_law(a.law(), b.law());
}

}  // namespace

// Banks are compared slot by slot and catalogs entry by entry, so a binding that merely moved
// makes the layouts differ. A slot number is compared only where the catalog entry is bound.
bool same_control_layout(const LiveBank& a, const LiveBank& b, const LiveCatalog& ca, const LiveCatalog& cb) noexcept {
    const auto sa = a.iter();
    const auto sb = b.iter();
    if (sa.size() != sb.size()) return false;
    for (std::size_t i = 0; i < sa.size(); ++i) {
        if (sa[i].has_value() != sb[i].has_value()) return false;
        if (sa[i] && !same_binding(*sa[i], *sb[i])) return false;
    }
    if (ca.size() != cb.size()) return false;
    for (std::size_t i = 0; i < ca.size(); ++i) {
        const LiveCatalog::SlotOf x = ca.slot_of(i);
        const LiveCatalog::SlotOf y = cb.slot_of(i);
        if (x.bound != y.bound || (x.bound && x.slot != y.slot)) return false;
        if (!same_binding(ca.entry(i), cb.entry(i))) return false;
    }
    return true;
}

Status<HostRenderFailure> apply_mapping_handoff(MappingHandoff& handoff, Session& session,
                                                std::uint64_t host_frames) noexcept {
    // Tested before anything is touched, so an obsolete handoff leaves the session exactly as it
    // was.
    if (handoff.prepared_against != session.revision || !(handoff.setup == session.setup)) {
        return std::unexpected(HostRenderFailure{HostRuntimeError::ObsoleteMappingHandoff});
    }
    synth::Engine& engine = session.engine;
    PipelineObserver* observer = session.observer;
    const auto send = [&](const synth::EngineCommand& command) {
        // The observer sees each command before the engine applies it, for drained values and
        // effect changes alike.
        if (observer != nullptr) observer->command(command);
        engine.apply_command(command);
    };
    // Values queued under the old catalog reach the engine before it goes.
    session.receiver->drain(*session.catalog, CommandSink(send), session.globals);
    check(handoff.group != nullptr, "mapping handoff carries its replacement group");
    if (!synth::ReplacementGroup::commit_mapping(engine, *handoff.group)) {
        // Nothing has been swapped yet, so the session goes on with its old catalog and receiver.
        // The drain has already run, so the old mirror publishes the resulting state.
        session.mirror->publish(session.values, *session.receiver, session.globals);
        return std::unexpected(HostRenderFailure{HostRuntimeError::MappingCommit});
    }
    // Kept so that the hot-global loop can tell which values the replacement block changed.
    const synth::GlobalControlState before = session.globals;
    if (handoff.globals) session.globals = *handoff.globals;
    // Swapping leaves the old objects in the handoff, so their release is up to whoever owns it
    // and does not happen at this point.
    std::swap(session.catalog, handoff.catalog);
    std::swap(session.receiver, handoff.receiver);
    std::swap(session.mirror, handoff.mirror);
    std::swap(session.bank, handoff.bank);
    std::swap(session.state, handoff.state);
    // These references must be bound after the swaps; taken earlier, they would name the outgoing
    // receiver and catalog.
    PrivateControlReceiver& receiver = *session.receiver;
    const LiveCatalog& catalog = *session.catalog;
    for (const MappingDelta& delta : handoff.deltas) {
        check(delta.target.kind() == HostTargetKind::Parameter || delta.target.kind() == HostTargetKind::Macro,
              "internal error: entered unreachable code: mapping changes expose only explicit parameter/macro deltas");
        receiver.set_target_value(catalog, delta.target, delta.plain, session.values);
    }
    for (const std::uint8_t id : hot_global_ids()) {
        const auto control = synth::global_control(id);
        if (!control) continue;
        const double old_value = synth::global_controls::value(before, *control);
        const double new_value = synth::global_controls::value(session.globals, *control);
        // Unchanged globals are skipped. The bit comparison still lets a change from 0.0 to -0.0
        // through.
        if (orrin::bit_cast<std::uint64_t>(old_value) == orrin::bit_cast<std::uint64_t>(new_value)) continue;
        receiver.set_target_value(catalog, HostTarget::global(id), new_value, session.values);
    }
    for (const synth::command::EffectParameter& command : handoff.effect_commands) {
        // Effect values go both to the engine and to the receiver, so the published table agrees
        // with what the engine was told.
        send(synth::EngineCommand(command));
        receiver.set_target_value(catalog, HostTarget::output_effect(command.key), command.value, session.values);
    }
    // Moving to the next revision makes other handoffs prepared against the previous one obsolete.
    session.revision = handoff.next;
    session.host_frame_position = host_frames;
    // Published last, so the first publication of the new mirror in this function already includes
    // every delta applied above.
    session.mirror->publish(session.values, receiver, session.globals);
    return {};
}

Result<std::vector<synth::command::EffectParameter>, HostStateError> output_effect_deltas(
    const fx::EffectDocument& current, const fx::EffectDocument& candidate, float sample_rate) {
    // Equal topology is what allows the loop to pair nodes by index and to use the old node's
    // descriptors for both.
    if (!same_topology(current, candidate)) return refuse_host_state(kMappingTopologyChanged);
    std::vector<synth::command::EffectParameter> commands;
    for (std::size_t i = 0; i < current.nodes.size(); ++i) {
        const fx::EffectNodeSpec& old_node = current.nodes[i];
        const fx::EffectNodeSpec& new_node = candidate.nodes[i];
        for (const fx::EffectParameterDescriptor& d : fx::effect_parameter_descriptors(old_node.kind)) {
            // An unset parameter reads as its default. With a default of 0.5, going from unset to
            // an explicit 0.5 produces no command.
            const double before = old_node.parameter_value(d.parameter).value_or(d.default_value);
            const double after = new_node.parameter_value(d.parameter).value_or(d.default_value);
            if (before == after) continue;
            const auto value = d.clamp_at_rate(after, sample_rate);
            // One value that cannot be clamped refuses the whole change; commands gathered so far
            // are discarded.
            if (!value) return refuse_host_state(kInvalidMappingEffectParameter);
            commands.push_back({synth::EffectBus::master(), {new_node.id, d.parameter}, *value});
        }
    }
    return commands;
}

}  // namespace orrin::synth_host
