/*
 * Builds a sorted catalog of the controls that a patch and its effects offer, and carries value
 * changes for those not bound to a host slot from a submitter to a receiver. LiveCatalog::submit
 * checks a batch, translates it to engine commands and queues it as a whole.
 * PrivateControlReceiver::drain takes the queue, applies the commands and records the values, and
 * publish then writes out what changed. An entry's position in the sorted catalog is the index
 * that both sides share. Each side also counts updates, so a submitter can tell when its batch has
 * been consumed.
 */
#include "orrin/synth_host/runtime/live/catalog.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/fx/graph/descriptor.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth/modular/laws/control.hpp"
#include "orrin/synth/modular/parameter/parameter_catalog.hpp"

namespace orrin::synth_host {
namespace {

using Kind = PrivateControlUpdate::Kind;

std::unexpected<std::string> refuse(std::string_view text) { return std::unexpected(std::string(text)); }

// owner is the position of the node, macro or effect node within its own list, and 0 for a global.
// It means something only together with the kind of target.
struct Offered {
    HostTarget target;
    std::uint64_t owner;
};

std::vector<Offered> offered_targets(const synth::Patch& patch, const fx::EffectDocument& effects) {
    std::vector<Offered> out;
    for (std::size_t i = 0; i < patch.nodes.size(); ++i) {
        const synth::NodeSpec& node = patch.nodes[i];
        for (const auto& row : synth::parameter_catalog::descriptors(synth::parameter_catalog::key_of(node.kind))) {
            out.push_back({HostTarget::parameter({node.id, row.parameter}), i});
        }
    }
    for (std::size_t i = 0; i < patch.macros.size(); ++i) out.push_back({HostTarget::macro(patch.macros[i].id), i});
    for (std::size_t i = 0; i < effects.nodes.size(); ++i) {
        for (const auto& d : fx::effect_parameter_descriptors(effects.nodes[i].kind)) {
            out.push_back({HostTarget::output_effect({effects.nodes[i].id, d.parameter}), i});
        }
    }
    for (const std::uint8_t id : hot_global_ids()) out.push_back({HostTarget::global(id), 0});
    // Sorted by target because create and find use halving searches. The catalog entries keep this
    // order.
    std::sort(out.begin(), out.end(), [](const Offered& a, const Offered& b) { return a.target < b.target; });
    return out;
}

bool whole(double v) noexcept { return std::trunc(v) == v; }

// The value a target's law admits at its nominal range (a module parameter's
// stored maximum, not the rate's cap).
bool nominal(const BindingLaw& law, double v) noexcept {
    // Turned away first because whole would accept an infinity, which equals its own truncation.
    if (!std::isfinite(v)) return false;
    switch (law.kind()) {
        case BindingLaw::Kind::Global: return law.control_law().admits(v);
        case BindingLaw::Kind::ModuleParameter: {
            const synth::ParameterDescriptor& d = law.parameter_descriptor();
            // A NaN maximum would fail every comparison and refuse every value, so the law's bound
            // at kHostRateBound takes its place. For a discrete range of 0 to 8, the test below
            // accepts 3 and refuses 3.5 and 9.
            const double maximum = std::isnan(d.maximum) ? static_cast<double>(law.upper_bound()) : d.maximum;
            return v >= d.minimum && v <= maximum && (d.scale != synth::ParameterScale::Discrete || whole(v));
        }
        case BindingLaw::Kind::Macro: return v >= 0.0 && v <= 1.0;
        case BindingLaw::Kind::OutputEffect: {
            const fx::EffectParameterDescriptor& d = law.effect_descriptor();
            return v >= d.minimum && v <= d.maximum && (!d.integer || whole(v));
        }
    }
    return false;
}

}  // namespace

synth::EngineCommand modular_command(synth::ModularUpdate update) noexcept {
    return synth::command::Params{0, synth::InstrumentUpdate(update)};
}

// Positions from different sessions cannot be compared, so the session has to match first. A fence
// through 5 is reached once 5 or more updates are consumed.
bool fence_reached(const ControlFence& fence, const PublishedControls& published) noexcept {
    return fence.session == published.session && published.consumed >= fence.through;
}

// These factories pair a kind with a target of the same sort, and submit relies on that when it
// reads the key or id by kind. Values are not checked until submit.
PrivateControlUpdate PrivateControlUpdate::parameter(ParameterKey key, float value) noexcept {
    return {Kind::Parameter, HostTarget::parameter(key), value};
}
PrivateControlUpdate PrivateControlUpdate::parameter64(ParameterKey key, double value) noexcept {
    return {Kind::Parameter64, HostTarget::parameter(key), value};
}
PrivateControlUpdate PrivateControlUpdate::macro(std::uint32_t id, float value) noexcept {
    return {Kind::Macro, HostTarget::macro(id), value};
}
PrivateControlUpdate PrivateControlUpdate::macro64(std::uint32_t id, double value) noexcept {
    return {Kind::Macro64, HostTarget::macro(id), value};
}
PrivateControlUpdate PrivateControlUpdate::output_effect(EffectParameterKey key, double value) noexcept {
    return {Kind::OutputEffect, HostTarget::output_effect(key), value};
}
PrivateControlUpdate PrivateControlUpdate::global(std::uint8_t id, double value) noexcept {
    return {Kind::Global, HostTarget::global(id), value};
}

// Lists the targets in catalog order without building bindings, so it cannot be refused.
std::vector<HostTarget> LiveCatalog::targets(const synth::Patch& patch, const fx::EffectDocument& effects) {
    std::vector<HostTarget> out;
    for (const Offered& o : offered_targets(patch, effects)) out.push_back(o.target);
    return out;
}

// Collects the slots from the bank first, then builds an entry for each offered target from the
// state. One target that cannot be resolved fails the whole catalog.
Result<LiveCatalog, std::string> LiveCatalog::create(const State& state,
                                                     std::span<const std::optional<LiveBinding>> bank,
                                                     SessionIdentity session, float sample_rate) {
    const fx::EffectDocument effects = output_effects_of(state);
    const std::vector<Offered> offered = offered_targets(state.patch, effects);
    LiveCatalog catalog;
    catalog.slot_map_.resize(kControlSlotCount);
    catalog.entries_.reserve(offered.size());
    catalog.owners_.reserve(offered.size());
    catalog.host_bound_.assign(offered.size(), 0);
    // Controls without a host slot keep 0 here, which is also a real slot number. host_bound_
    // tells the two apart, so slot_of returns both.
    std::vector<std::uint16_t> slots(offered.size(), 0);
    for (const auto& binding : bank) {
        if (!binding) continue;
        const auto at = std::lower_bound(offered.begin(), offered.end(), binding->target(),
                                         [](const Offered& o, const HostTarget& t) { return o.target < t; });
        // A binding whose target is not offered is passed over and its slot stays unmapped.
        if (at == offered.end() || !(at->target == binding->target())) continue;
        const auto index = static_cast<std::size_t>(at - offered.begin());
        slots[index] = binding->slot();
        catalog.host_bound_[index] = 1;
        catalog.slot_map_[binding->slot()] = {1, index};
    }
    for (std::size_t i = 0; i < offered.size(); ++i) {
        // The binding is made anew from the state; only the slot number comes from the bank. Going
        // through offered in order gives entries_ the sort that find needs.
        ORRIN_ASSIGN_OR_RETURN(LiveBinding binding, LiveBinding::make(state, effects, slots[i], offered[i].target));
        // The 0 marks a starting value; record sets it to 1 once the value has been changed.
        catalog.private_values_.push_back({binding.current_value(), 0});
        catalog.entries_.push_back(std::move(binding));
        catalog.owners_.push_back(offered[i].owner);
    }
    catalog.queue_ = std::make_unique<PrivateQueue>(kPrivateQueueCapacity);
    catalog.session_ = session;
    catalog.globals_ = synth::global_controls::project_state(state.patch);
    catalog.rate_ = sample_rate;
    return catalog;
}

// The result indexes the entries, owners, bound flags and starting values alike, and a receiver's
// values too.
std::optional<std::size_t> LiveCatalog::find(const HostTarget& target) const noexcept {
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), target,
                                     [](const LiveBinding& e, const HostTarget& t) { return e.target() < t; });
    if (at == entries_.end() || !(at->target() == target)) return std::nullopt;
    return static_cast<std::size_t>(at - entries_.begin());
}

LiveCatalog::SlotOf LiveCatalog::slot_of(std::size_t index) const noexcept {
    check(index < entries_.size() && index < host_bound_.size(), "catalog index within the catalog");
    return {host_bound_[index] != 0, entries_[index].slot()};
}

// g++ 12 at -O3 reports the trivially copied storage of an engine command, past
// the bytes its alternative sets, as maybe uninitialised inside libstdc++'s
// variant; copying those bytes is defined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// All or nothing: commands are collected locally and queued only after the whole batch has passed,
// so a refusal leaves the queue and the count alone. Checks run in batch order, so the first
// update at fault decides the message.
Result<SubmitReceipt, std::string> LiveCatalog::submit(std::span<const PrivateControlUpdate> batch) {
    if (batch.size() > kPrivateQueueCapacity) return refuse("private control batch exceeds its bounded capacity");
    // An empty batch gets the present position, which covers what was admitted before it.
    if (batch.empty()) return SubmitReceipt{session_, admitted_};
    // An update repeats a target when an earlier one of the batch has it: sort
    // by target, batch order within equal targets, and mark all but the first.
    std::vector<std::uint16_t> order(batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) order[i] = static_cast<std::uint16_t>(i);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint16_t a, std::uint16_t b) { return batch[a].target() < batch[b].target(); });
    std::vector<std::uint8_t> repeats(batch.size(), 0);
    // If A sorts before B, the batch A, B, A has the order 0, 2, 1. Update 2 then follows update 0
    // with an equal target and is marked, while update 0 is not.
    for (std::size_t k = 1; k < order.size(); ++k) {
        if (batch[order[k]].target() == batch[order[k - 1]].target()) repeats[order[k]] = 1;
    }
    std::vector<PrivateQueueEntry> entries;
    entries.reserve(batch.size());
    for (std::size_t i = 0; i < batch.size(); ++i) {
        const PrivateControlUpdate& u = batch[i];
        const HostTarget target = u.target();
        if (repeats[i]) return refuse("duplicate private control target");
        const auto index = find(target);
        if (!index) return refuse("private control references a missing target");
        // A control in a host slot is changed by the host alone, so that there are not two sources
        // for its value.
        if (host_bound_[*index]) return refuse("host-bound controls require host gestures");
        const LiveBinding& binding = entries_[*index];
        // The rule runs one way: a 32-bit update is accepted for a 64-bit law, here and for macros
        // below.
        if (u.kind() == Kind::Parameter64 && binding.target_precision() != MapPrecision::Binary64) {
            return refuse("binary64 physical update requires a binary64 target law");
        }
        if (u.kind() == Kind::Macro64 && binding.mapping_precision() != MapPrecision::Binary64) {
            return refuse("binary64 Macro update requires a binary64 mapping law");
        }
        const double value = u.value();
        if (!nominal(binding.law(), value)) return refuse("invalid nominal private control value");
        synth::EngineCommand command;
        switch (u.kind()) {
            case Kind::Parameter:
            case Kind::Parameter64: {
                const ParameterKey key = target.parameter_key();
                const synth::NodeParameterKey engine_key{key.node.value, key.parameter};
                command = u.kind() == Kind::Parameter
                              ? modular_command(synth::modular_update::Parameter{engine_key, static_cast<float>(value)})
                              : modular_command(synth::modular_update::Parameter64{engine_key, value});
                break;
            }
            case Kind::Macro:
                command = modular_command(synth::modular_update::Macro{target.macro_id(), static_cast<float>(value)});
                break;
            case Kind::Macro64:
                command = modular_command(synth::modular_update::Macro64{target.macro_id(), value});
                break;
            case Kind::Global:
                command = modular_command(synth::modular_update::GlobalControl{target.global_id(), value});
                break;
            case Kind::OutputEffect: {
                // The command carries the value clamped for the catalog's sample rate, while the
                // queue entry keeps the value submitted, which is what the receiver records.
                const auto resolved = binding.law().effect_descriptor().clamp_at_rate(value, rate_);
                if (!resolved) return refuse("invalid private effect value");
                command = synth::command::EffectParameter{synth::EffectBus::master(), target.effect_key(), *resolved};
                break;
            }
        }
        entries.push_back({command, *index, value});
    }
    // Subtracting from the maximum keeps the test itself from overflowing.
    if (admitted_ > std::numeric_limits<std::uint64_t>::max() - batch.size()) {
        return refuse("private control position exhausted");
    }
    if (!queue_->push_all(entries.data(), entries.size())) return refuse("private control queue is full");
    // Moved on only after the push succeeded. With 10 admitted, a batch of 3 gets a receipt for
    // 13, reached when the receiver has consumed 13 in the same session.
    admitted_ += batch.size();
    return SubmitReceipt{session_, admitted_};
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Sizes the buffers for this catalog in advance, so drain and record write into existing storage.
// The receiver has to be used with a catalog of the same entries, since its values go by index.
PrivateControlReceiver PrivateControlReceiver::create(const LiveCatalog& catalog) {
    PrivateControlReceiver receiver;
    receiver.values_.assign(catalog.private_values().begin(), catalog.private_values().end());
    receiver.dirty_.assign(catalog.size(), 0);
    receiver.dirty_list_.resize(catalog.size());
    receiver.pop_buffer_.resize(kPrivateQueueCapacity);
    receiver.pending_.resize(hot_global_ids().size());
    receiver.session_ = catalog.session();
    return receiver;
}

// Commands for other targets go out in queue order as they are read. Globals are gathered and
// follow at the end as one command with the complete state, so several changes cost one update.
void PrivateControlReceiver::drain(const LiveCatalog& catalog, CommandSink apply,
                                   synth::GlobalControlState& globals) noexcept {
    // The count belongs to a session and starts again from zero with a new one.
    if (catalog.session() != session_) {
        session_ = catalog.session();
        consumed_ = 0;
    }
    const synth::GlobalControlState before = globals;
    for (PendingGlobal& p : pending_) p = {};
    const std::uint64_t taken = catalog.queue().pop(pop_buffer_.data(), pop_buffer_.size());
    check(consumed_ <= std::numeric_limits<std::uint64_t>::max() - taken, "admitted private control position");
    consumed_ += taken;
    for (std::uint64_t i = 0; i < taken; ++i) {
        const PrivateQueueEntry& e = pop_buffer_[i];
        const HostTarget target = catalog.entry(e.index).target();
        if (target.kind() == HostTargetKind::Global) {
            // A later value for the same global replaces an earlier one from this drain: 0.2 and
            // then 0.7 leaves 0.7. The position must match the order of hot_global_ids, which the
            // loop below walks.
            pending_[hot_global_position(target.global_id())] = {true, e.index, e.value};
            continue;
        }
        apply(e.command);
        record(e.index, e.value);
    }
    const auto hot = hot_global_ids();
    for (std::size_t i = 0; i < hot.size(); ++i) {
        if (!pending_[i].present) continue;
        const auto control = *synth::global_control(hot[i]);
        synth::global_controls::set(globals, control, pending_[i].value);
        // Reads the value back, so what is recorded is what the state holds and not what was asked
        // for.
        record(pending_[i].index, synth::global_controls::value(globals, control));
    }
    // Sends nothing when the changes leave the globals equal to how they were on entry.
    if (!synth::global_controls::equals(globals, before)) apply(modular_command(globals));
}

// The flag lets an index into the list once between publishes, so the list cannot outgrow its
// catalog-sized storage. Three changes to one control leave one listing with the last value.
void PrivateControlReceiver::record(std::size_t index, double value) noexcept {
    values_[index] = {value, 1};
    if (dirty_[index]) return;
    dirty_[index] = 1;
    dirty_list_[dirty_count_++] = index;
}

// Records a value by host slot. A slot past the map or without a catalog entry is ignored.
void PrivateControlReceiver::record_slot(std::span<const SlotMapEntry> slot_map, std::uint32_t slot,
                                         double value) noexcept {
    if (slot >= slot_map.size() || slot_map[slot].present == 0) return;
    record(slot_map[slot].index, value);
}

// The target must be in the catalog. For a control bound to a host slot, the table gets the plain
// value and its normalized position along with the record.
void PrivateControlReceiver::set_target_value(const LiveCatalog& catalog, const HostTarget& target, double plain,
                                              std::span<HostParameterValue> table) noexcept {
    const auto index = catalog.find(target);
    check(index.has_value(), "mapping admission preserves the complete control catalog");
    // Compares bits and not numbers: 0.0 and -0.0 count as a change, and a NaN with the same bits
    // does not.
    if (orrin::bit_cast<std::uint64_t>(values_[*index].value) == orrin::bit_cast<std::uint64_t>(plain)) return;
    const LiveCatalog::SlotOf bound = catalog.slot_of(*index);
    if (bound.bound && bound.slot < table.size()) {
        table[bound.slot] = {plain, catalog.entry(*index).normalized_of_plain(plain), true};
    }
    record(*index, plain);
}

// Values past the end of a shorter mirror are dropped, yet they count as published.
std::uint64_t PrivateControlReceiver::publish(std::span<PrivateValue> mirror, SessionIdentity mirror_session) noexcept {
    return publish(
        [mirror](std::size_t index, const PrivateValue& value) {
            if (index < mirror.size()) mirror[index] = value;
        },
        mirror_session);
}

// Writes each changed value once, in the order the controls were first touched, and then clears
// the marks. The values are written whatever the session; the consumed count is returned only to a
// mirror of the receiver's own session, and another gets 0, because the count has no meaning
// there.
std::uint64_t PrivateControlReceiver::publish(FunctionRef<void(std::size_t index, const PrivateValue& value)> write,
                                              SessionIdentity mirror_session) noexcept {
    for (std::size_t i = 0; i < dirty_count_; ++i) {
        const std::uint64_t index = dirty_list_[i];
        write(index, values_[index]);
        dirty_[index] = 0;
    }
    dirty_count_ = 0;
    return mirror_session == session_ ? consumed_ : 0;
}

}  // namespace orrin::synth_host
