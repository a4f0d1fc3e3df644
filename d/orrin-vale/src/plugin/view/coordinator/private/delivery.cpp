// Private control values sent to the processor in fenced batches and
// confirmed by the next fenced snapshot.
#include <algorithm>
#include <bit>

#include "orrin/plugin/view/coordinator/coordinator.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"

namespace orrin::plugin::coordinator {

using synth_host::HostTargetKind;

namespace {

ValueClass class_of(const synth_host::HostTarget& target) noexcept {
    switch (target.kind()) {
        case HostTargetKind::Parameter: return ValueClass::Parameter;
        case HostTargetKind::Macro: return ValueClass::Macro;
        case HostTargetKind::OutputEffect: return ValueClass::OutputEffect;
        case HostTargetKind::Global: return ValueClass::Global;
    }
    return ValueClass::Parameter;
}

// Fences are ordered only within one session. If the batch was sent with through 7, an observation
// at 7 or 9 has reached it and one at 6 has not; one from another session does not count, however
// high its number.
bool fence_reached(const ed::FenceDto& observed, const ed::FenceDto& sent) noexcept {
    return observed.session == sent.session && observed.through >= sent.through;
}

}  // namespace

// Gives every variant as a double so that one comparison fits all. A binary32 value is widened
// exactly: the bits of 0.1f become 0.10000000149011612, not 0.1.
double update_value(const PrivateUpdate& update) noexcept {
    struct Of {
        double operator()(const ed::ControlWire::Parameter& p) const { return std::bit_cast<float>(p.bits); }
        double operator()(const ed::ControlWire::Parameter64& p) const { return std::bit_cast<double>(p.bits); }
        double operator()(const ed::ControlWire::Macro& m) const { return std::bit_cast<float>(m.bits); }
        double operator()(const ed::ControlWire::Macro64& m) const { return std::bit_cast<double>(m.bits); }
        double operator()(const ed::ControlWire::OutputEffect& e) const { return std::bit_cast<double>(e.bits); }
        double operator()(const ed::ControlWire::Global& g) const { return std::bit_cast<double>(g.bits); }
    };
    return std::visit(Of{}, update.value);
}

// Looks up what the sound in state holds for a target now, with a flag telling whether it is kept
// as binary64. An empty result covers a missing node, parameter or macro, a state without output
// effects, and a global that is not hot.
std::optional<ResolvedValue> resolve_target(const synth_host::State& state, const synth_host::HostTarget& target) {
    const synth::Patch& patch = state.patch;
    switch (target.kind()) {
        case HostTargetKind::Macro:
            for (const synth::MacroSpec& m : patch.macros)
                if (m.id == target.macro_id()) return ResolvedValue{m.value.widened(), m.value.is_binary64()};
            return std::nullopt;
        case HostTargetKind::Parameter: {
            const synth::ParameterKey key = target.parameter_key();
            for (const synth::NodeSpec& node : patch.nodes) {
                if (node.id != key.node) continue;
                const auto stored = node.parameters.get(key.parameter);
                if (!stored) return std::nullopt;
                return ResolvedValue{stored->widened(), stored->is_binary64()};
            }
            return std::nullopt;
        }
        case HostTargetKind::OutputEffect: {
            if (!state.output_effects) return std::nullopt;
            const synth::EffectParameterKey key = target.effect_key();
            for (const auto& node : state.output_effects->nodes) {
                if (node.id != key.node) continue;
                const auto stored = node.parameter_value(key.parameter);
                if (!stored) return std::nullopt;
                return ResolvedValue{*stored, true};
            }
            return std::nullopt;
        }
        case HostTargetKind::Global: {
            if (!synth_host::is_hot_global(target.global_id())) return std::nullopt;
            const auto control = static_cast<synth::GlobalControl>(target.global_id());
            return ResolvedValue{synth::global_controls::value(synth::global_controls::project_state(patch), control),
                                 true};
        }
    }
    return std::nullopt;
}

Result<PrivateDeliveryBatch, Error> build_delivery_batch(const Observation& observation, std::uint64_t connection,
                                                         std::span<const PrivateUpdate> values) {
    if (values.size() > kPendingValueLimit) return std::unexpected(Error(kInvalidBatch));
    // Two values for one target would leave the outcome to their order, and check_delivered_batch
    // would count the overwritten one as a mismatch. Parameter and Parameter64 of one key count as
    // the same target.
    for (std::size_t i = 0; i < values.size(); ++i)
        for (std::size_t j = i + 1; j < values.size(); ++j)
            if (target_of(values[i]) == target_of(values[j])) return std::unexpected(Error(kInvalidBatch));
    PrivateDeliveryBatch made;
    made.entries.reserve(values.size());
    for (const PrivateUpdate& update : values) {
        const synth_host::HostTarget target = target_of(update);
        if (target.kind() == HostTargetKind::Global && !synth_host::is_hot_global(target.global_id()))
            return std::unexpected(Error(kColdInBatch));
        // The value found here becomes the entry's before, against which check_delivered_batch
        // later tells whether the sound moved at all.
        const auto resolved = resolve_target(observation.document.state(), target);
        if (!resolved) {
            return std::unexpected(
                Error(target.kind() == HostTargetKind::Parameter ? kParameterAbsent : kTargetAbsent));
        }
        PrivateUpdate sent = update;
        // A binary32 value travels widened where the sound keeps binary64.
        if (const auto* p = std::get_if<ed::ControlWire::Parameter>(&update.value); p && resolved->binary64)
            sent = ed::ControlWire{
                ed::ControlWire::Parameter64{p->key, std::bit_cast<std::uint64_t>(update_value(update))}};
        if (const auto* m = std::get_if<ed::ControlWire::Macro>(&update.value); m && resolved->binary64)
            sent = ed::ControlWire{ed::ControlWire::Macro64{m->id, std::bit_cast<std::uint64_t>(update_value(update))}};
        // The widened value has the same target and, read through update_value, the same double as
        // the queued one, so neither the key nor the later comparison is affected by the change of
        // width.
        made.entries.push_back(DeliveryEntry{target, class_of(target), sent, resolved->value});
    }
    made.connection = connection;
    made.sound = observation.sound;
    made.doc = observation.doc;
    made.session = observation.document.session;
    return made;
}

DeliveryCheck check_delivered_batch(const Observation& answer, std::uint64_t connection, PrivateDeliveryBatch& batch) {
    // Tested before the fence, so a batch made for another sound, document or connection is
    // settled even if its reply never came; nothing is compared then, and no mismatch or change is
    // reported.
    if (answer.sound != batch.sound || answer.doc != batch.doc || connection != batch.connection)
        return {true, false, false};
    // Undecided: the reply or the snapshot has no fence yet, and the caller keeps the batch for a
    // later snapshot.
    if (!batch.delivered || !answer.fence) return {};
    if (!fence_reached(*answer.fence, *batch.delivered)) return {};
    DeliveryCheck check{true, false, false};
    bool changed = false;
    for (const DeliveryEntry& entry : batch.entries) {
        const auto observed = resolve_target(answer.document.state(), entry.target);
        if (!observed) {
            check.mismatch = true;
            continue;
        }
        const double sent = update_value(entry.update);
        // Compared by bits, so 0.0 and -0.0 differ and a NaN equals itself. With before 0.5 and
        // sent 0.75, an observed 0.75 is a change without a mismatch, 0.5 a mismatch without a
        // change, and 0.6 is both.
        if (std::bit_cast<std::uint64_t>(observed->value) != std::bit_cast<std::uint64_t>(sent)) check.mismatch = true;
        if (!entry.before ||
            std::bit_cast<std::uint64_t>(observed->value) != std::bit_cast<std::uint64_t>(*entry.before))
            changed = true;
    }
    // The exchange runs only when changed is true, so the flag is spent on a real change and a
    // batch reports it once at most.
    check.changed = changed && !std::exchange(batch.changed_reported, true);
    return check;
}

Status<Error> ViewCoordinator::apply_delivery_answer(controller::ControllerShared&, const ed::EditorResult& answer) {
    // Set first, so that a refused answer asks for a snapshot too.
    needs_snapshot = true;
    // The batch's fence is recorded by the unbound-control reply, which also
    // refuses a reply of another session and a second, conflicting fence.
    auto replied = view::apply_unbound_batch_reply(unbound, answer);
    // apply_unbound_batch_reply raises this on every reply; here needs_snapshot carries the
    // request instead.
    unbound.needs_observation = false;
    if (!replied) {
        drop_private_work();
        // The answer's own text is used for these two kinds only; any other refusal gives the text
        // that apply_unbound_batch_reply chose.
        if (const auto* failure = std::get_if<ed::EditorFailure>(&answer);
            failure != nullptr &&
            (failure->kind == ed::FailureKind::Rejected || failure->kind == ed::FailureKind::Invalid))
            return std::unexpected(ed::EditorSessionError::host_rejected(std::string(failure->text)).message());
        return std::unexpected(replied.error().message());
    }
    // check_delivered_batch cannot confirm any value until the fence is copied here.
    if (batch && unbound.batch) batch->delivered = unbound.batch->fence;
    return {};
}

}  // namespace orrin::plugin::coordinator
