/*
 * Tracks the controller's views and lays values edited by the host over patches and effect
 * documents. The registry holds weak references, so it keeps no view alive; the retired list holds
 * strong ones, and preflight retries the clean-up of those views. Code that calls into several
 * views first copies the list under its lock and works on the copy once the lock is gone. The
 * overlays, the fingerprint and the program handle instead read the shared model while they hold
 * its lock.
 */
#include "orrin/plugin/controller/views.hpp"

#include <algorithm>
#include <bit>

#include "orrin/base/assert.hpp"
#include "orrin/base/siphash.hpp"
#include "orrin/plugin/controller/model.hpp"
#include "orrin/plugin/controller/services.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"

namespace orrin::plugin::controller {

// Retries the clean-up of retired views, on the gesture thread only. The first view whose clean-up
// fails ends the pass with its error and leaves the views after it for a later call.
Status<std::string> preflight(ControllerShared& shared) {
    if (!shared.initialized) return fail(std::string(kNotInitialized));
    {
        // The model lock lives only in this block, so it is already released when the views are
        // called below.
        auto model = shared.model.lock();
        if (!model) return fail(std::string("controller lock poisoned"));
        if (auto thread = (*model)->gestures.require_gesture_thread(); !thread)
            return fail(std::string(message(thread.error())));
    }
    bool expected = false;
    // A call that finds a pass already running, such as one made from inside a view's clean_up,
    // returns success without cleaning anything. Each exit past this point has to clear the flag,
    // or later calls would all stop here.
    if (!shared.views.preflight_running.compare_exchange_strong(expected, true)) return {};
    std::vector<RetiredView> retired;
    {
        auto list = shared.views.retired.lock();
        if (!list) {
            shared.views.preflight_running.store(false);
            return fail(list.error().message());
        }
        // The copied entries keep their views alive through the loop, even if unretire_view takes
        // one off the list meanwhile.
        retired = **list;
    }
    for (const RetiredView& r : retired) {
        // A view that cannot let go yet is no error; it stays on the list for another pass. This
        // function removes no entries itself, unretire_view does that.
        if (!r.view->can_let_go()) continue;
        if (auto cleaned = r.view->clean_up(); !cleaned) {
            shared.views.preflight_running.store(false);
            return cleaned;
        }
    }
    shared.views.preflight_running.store(false);
    return {};
}

// Stores a weak reference, so the caller must own the view. False means that the lock failed or
// the limit is reached, and retire_all_views will then not find the view.
bool register_view(ControllerShared& shared, const std::shared_ptr<RegisteredView>& view) {
    auto registry = shared.views.registry.lock();
    if (!registry) return false;
    auto& entries = **registry;
    // Expired entries go first so that they do not count towards the limit: a full list with one
    // dead entry has room for one new view.
    std::erase_if(entries, [](const std::weak_ptr<RegisteredView>& e) { return e.expired(); });
    if (entries.size() >= kLiveViewLimit) return false;
    entries.push_back(view);
    return true;
}

void retire_view(ControllerShared& shared, const std::shared_ptr<RegisteredView>& view) {
    // keep() runs before the lock is taken. Since entry is declared before list, an entry that
    // turns out to be a duplicate is destroyed after the lock is released.
    RetiredView entry{view, view->keep()};
    auto list = shared.views.retired.lock();
    if (!list) return;
    // Views are compared by address, so retiring the same view twice leaves one entry.
    if (std::ranges::any_of(**list, [&](const RetiredView& r) { return r.view == view; })) return;
    (*list)->push_back(std::move(entry));
}

void unretire_view(ControllerShared& shared, const RegisteredView& view) {
    RetiredView dropped;
    {
        auto list = shared.views.retired.lock();
        if (!list) return;
        auto& entries = **list;
        const auto it = std::ranges::find_if(entries, [&](const RetiredView& r) { return r.view.get() == &view; });
        if (it == entries.end()) return;
        // The last entry then fills the gap, so a removal moves one element and does not keep the
        // list's order.
        dropped = std::move(*it);
        *it = std::move(entries.back());
        entries.pop_back();
    }
    // The last reference may go here, outside the lock.
}

// Falls back to forced_clean_up where clean_up reports a failure. No failure reaches the caller,
// and if the registry cannot be locked no view is cleaned.
void retire_all_views(ControllerShared& shared) {
    std::vector<std::weak_ptr<RegisteredView>> entries;
    if (auto registry = shared.views.registry.lock()) entries = **registry;
    for (const auto& weak : entries) {
        if (auto view = weak.lock(); view && !view->clean_up()) view->forced_clean_up();
    }
}

// Returns strong references, so the views outlive the caller's use of them. Attachment and
// watching are tested once and may change afterwards. A failed lock gives an empty list, just as
// having no live views does.
std::vector<std::shared_ptr<RegisteredView>> live_view_objects(ControllerShared& shared) {
    std::vector<std::weak_ptr<RegisteredView>> entries;
    if (auto registry = shared.views.registry.lock()) entries = **registry;
    std::vector<std::shared_ptr<RegisteredView>> live;
    for (const auto& weak : entries) {
        if (auto view = weak.lock(); view && view->attached() && view->watching()) live.push_back(std::move(view));
    }
    return live;
}

std::vector<std::uint64_t> live_views(ControllerShared& shared) {
    std::vector<std::uint64_t> numbers;
    for (const auto& view : live_view_objects(shared)) numbers.push_back(view->view_number());
    return numbers;
}

// Wider than live_views: an attached view counts here even when it is not watching.
std::vector<std::uint64_t> attached_views(ControllerShared& shared) {
    std::vector<std::weak_ptr<RegisteredView>> entries;
    if (auto registry = shared.views.registry.lock()) entries = **registry;
    std::vector<std::uint64_t> numbers;
    for (const auto& weak : entries) {
        if (auto view = weak.lock(); view && view->attached()) numbers.push_back(view->view_number());
    }
    return numbers;
}

// Equal hashed fields give equal numbers. Of the output effects only their presence and node count
// go in, so a changed effect parameter shows only if another hashed field, such as the generation,
// changes too. When the model cannot be locked, the generation alone is hashed.
std::uint64_t model_fingerprint(ControllerShared& shared) {
    SipHasher13 hash;
    hash.write_u64(shared.model_generation.load());
    if (auto model = shared.model.lock()) {
        const ControllerModel& m = **model;
        // The presence flag goes in ahead of the values, so a missing identity and an identity of
        // zeros feed the hash differently: 0 against 1, 0, 0.
        hash.write_u64(m.document_identity ? 1 : 0);
        if (m.document_identity) {
            hash.write_u64(m.document_identity->first);
            hash.write_u64(m.document_identity->second);
        }
        for (std::size_t slot = 0; slot < m.edited.size(); ++slot) {
            const std::uint8_t flag = m.edited[slot] ? 1 : 0;
            hash.write(std::span(&flag, 1));
        }
        hash.write_u64(m.state.normalized_bits.size());
        for (const std::uint64_t bits : m.state.normalized_bits) hash.write_u64(bits);
        hash.write_u64(m.state.output_effects ? 1 : 0);
        if (m.state.output_effects) hash.write_u64(m.state.output_effects->nodes.size());
    }
    return hash.finish();
}

namespace {

const synth::NodeSpec* node_of(const synth::Patch& patch, synth::NodeId id) {
    const auto it = std::ranges::find_if(patch.nodes, [&](const synth::NodeSpec& n) { return n.id == id; });
    return it == patch.nodes.end() ? nullptr : &*it;
}

}  // namespace

// Lays the played patch over the given one: whole parameter sets and macro values first, then the
// edited slots. In the other order the copies would overwrite the edited values. A failed lock
// returns the patch unchanged.
synth::Patch overlay_host_values(ControllerShared& shared, synth::Patch patch) {
    auto model = shared.model.lock();
    if (!model) return patch;
    const ControllerModel& m = **model;
    const synth::Patch& played = m.state.patch;
    // Globals are gathered from the played patch, changed by the edited slots, and only then
    // written to patch in one step.
    auto globals = synth::global_controls::project_state(played);
    for (std::uint32_t slot = 0; slot < m.edited.size(); ++slot) {
        const synth_host::LiveBinding* binding = m.edited[slot] ? m.bank.binding(slot) : nullptr;
        if (binding == nullptr || binding->target().kind() != synth_host::HostTargetKind::Global) continue;
        static_cast<void>(synth::global_controls::set(globals,
                                                      static_cast<synth::GlobalControl>(binding->target().global_id()),
                                                      binding->plain_of_normalized(m.slot_value(slot))));
    }
    synth::global_controls::write_patch(globals, patch);
    for (synth::NodeSpec& node : patch.nodes) {
        // The kind must match as well as the id, because a node that reuses an id for another kind
        // has other parameters.
        if (const auto* source = node_of(played, node.id); source && source->kind == node.kind)
            node.parameters = source->parameters;
    }
    for (synth::MacroSpec& macro : patch.macros) {
        const auto it =
            std::ranges::find_if(played.macros, [&](const synth::MacroSpec& s) { return s.id == macro.id; });
        if (it != played.macros.end()) macro.value = it->value;
    }
    for (std::uint32_t slot = 0; slot < m.edited.size(); ++slot) {
        if (!m.edited[slot]) continue;
        const synth_host::LiveBinding* binding = m.bank.binding(slot);
        if (binding == nullptr) continue;
        const double plain = binding->plain_of_normalized(m.slot_value(slot));
        const synth_host::HostTarget& target = binding->target();
        if (target.kind() == synth_host::HostTargetKind::Macro) {
            const auto it = std::ranges::find_if(patch.macros,
                                                 [&](const synth::MacroSpec& s) { return s.id == target.macro_id(); });
            if (it == patch.macros.end()) continue;
            const auto value = binding->macro_value(plain);
            orrin::check(value.has_value(), "Macro control");
            // The macro takes the precision the binding chose, f64 or f32, without a further
            // conversion.
            it->value = value->precision == synth::MapPrecision::Binary64 ? synth::MappingValue::binary64(value->f64)
                                                                          : synth::MappingValue::binary32(value->f32);
        } else if (target.kind() == synth_host::HostTargetKind::Parameter) {
            const auto key = target.parameter_key();
            const auto* source = node_of(played, key.node);
            auto it = std::ranges::find_if(patch.nodes, [&](const synth::NodeSpec& n) { return n.id == key.node; });
            if (source == nullptr || it == patch.nodes.end() || source->kind != it->kind) continue;
            const auto current = it->parameters.get(key.parameter);
            if (!current) continue;
            // The host's value is rounded to binary32 even where the parameter is held as
            // binary64: 0.1 becomes about 0.10000000149 and is then stored in the precision the
            // parameter already has.
            const auto rounded = synth::MappingValue::binary32(static_cast<float>(plain));
            it->parameters.set(key.parameter, rounded.in_precision(current->is_binary64()));
        }
    }
    return patch;
}

// Works in the same order as the patch overlay, copied parameters before edited slots. A model
// without output effects has nothing to lay over, so the document comes back as it was.
fx::EffectDocument overlay_host_values(ControllerShared& shared, fx::EffectDocument document) {
    auto model = shared.model.lock();
    if (!model) return document;
    const ControllerModel& m = **model;
    if (!m.state.output_effects) return document;
    const fx::EffectDocument& played = *m.state.output_effects;
    const auto played_node = [&](std::uint32_t id) -> const fx::EffectNodeSpec* {
        const auto it = std::ranges::find_if(played.nodes, [&](const fx::EffectNodeSpec& n) { return n.id == id; });
        return it == played.nodes.end() ? nullptr : &*it;
    };
    for (fx::EffectNodeSpec& node : document.nodes) {
        // The kind compares with its setting (an equalizer's mode, an echo's capacity).
        if (const auto* source = played_node(node.id); source && source->kind == node.kind)
            node.parameters = source->parameters;
    }
    for (std::uint32_t slot = 0; slot < m.edited.size(); ++slot) {
        const synth_host::LiveBinding* binding = m.edited[slot] ? m.bank.binding(slot) : nullptr;
        if (binding == nullptr || binding->target().kind() != synth_host::HostTargetKind::OutputEffect) continue;
        const auto key = binding->target().effect_key();
        if (played_node(key.node) == nullptr) continue;
        const auto it =
            std::ranges::find_if(document.nodes, [&](const fx::EffectNodeSpec& n) { return n.id == key.node; });
        if (it != document.nodes.end())
            it->parameters[key.parameter] = binding->plain_of_normalized(m.slot_value(slot));
    }
    return document;
}

Result<synth_host::CompiledPatchHandle, std::string> compiled_program(ControllerShared& shared) {
    auto model = shared.model.lock();
    if (!model) return fail(std::string("controller model lock poisoned"));
    return (*model)->program;
}

void poke(ControllerShared& shared) {
    // Set before the thread test, so a poke from another thread still leaves its request behind.
    // Only the thread that made the pump goes on to cancel the pending request.
    shared.views.watch_refresh_pending.store(true);
    if (!shared.pump) return;
    const bool timer_thread =
        shared.pump->inspect([](PumpState* s) { return s != nullptr && s->maker == std::this_thread::get_id(); });
    if (!timer_thread) return;
    // The next poll asks afresh for what the live views watch.
    if (!live_views(shared).empty()) cancel_pending_request(shared);
}

void mark_dirty(ControllerShared& shared) {
    const DepthRaise raised(shared.depth);
    HandlerRef handler;
    // The reference is copied and the lock dropped before the host is called, so a host that calls
    // back does not meet a held handler lock.
    if (auto slot = shared.handler.lock()) handler = **slot;
    if (!handler) return;
    void* face = nullptr;
    // A handler without IComponentHandler2 is left alone. A successful query adds a reference,
    // which the release at the end gives back.
    if (vst::query(handler.get(), vst::iid::IComponentHandler2, &face) != vst::kResultOk || face == nullptr) return;
    auto* second = static_cast<vst::IComponentHandler2*>(face);
    second->vtbl->setDirty(second, 1);
    vst::release(second);
}

}  // namespace orrin::plugin::controller
