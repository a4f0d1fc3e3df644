/*
 * Checks a set of effect parameter values against an effects setup and later applies them to a
 * running engine as a unit. bind_effect_controls turns the setup and its bindings into a shared,
 * constant layout. BoundEffectControls ties that layout to one handoff and one generation of it,
 * and apply() sets the values only if the engine still runs exactly those effects. A successful
 * apply() uses the object up.
 */
#include "orrin/synth/engine/effects/controls.hpp"

#include <bit>
#include <cmath>

#include "orrin/base/assert.hpp"
#include "orrin/base/same_bits.hpp"
#include "orrin/synth/engine/effects/handoff.hpp"

namespace orrin::synth {
namespace {

using Kind = EffectControlError::Kind;

// Compares position by position, so the same nodes or inputs in another order count as a different
// graph.
bool same_graph(const EffectGraphLayout& a, const EffectGraphLayout& b) noexcept {
    if (a.schema_version != b.schema_version || a.output != b.output || a.nodes.size() != b.nodes.size()) return false;
    for (std::size_t n = 0; n < a.nodes.size(); ++n) {
        const EffectNodeLayout& x = a.nodes[n];
        const EffectNodeLayout& y = b.nodes[n];
        if (x.id != y.id || x.kind != y.kind || x.field != y.field || x.inputs.size() != y.inputs.size()) return false;
        for (std::size_t i = 0; i < x.inputs.size(); ++i) {
            if (x.inputs[i].source != y.inputs[i].source || !same_bits(x.inputs[i].gain, y.inputs[i].gain))
                return false;
        }
    }
    return true;
}

bool same_binding(const EffectControlBinding& a, const EffectControlBinding& b) noexcept {
    return a.bus == b.bus && a.key == b.key && same_bits(a.value, b.value);
}

// The first setup bus addressed as `bus`.
const EffectControlLayout::Bus* find_bus(const std::vector<EffectControlLayout::Bus>& buses, EffectBus bus) noexcept {
    for (const auto& b : buses) {
        if (b.bus == bus) return &b;
    }
    return nullptr;
}

const EffectNodeLayout* find_node(const EffectGraphLayout& graph, std::uint32_t id) noexcept {
    for (const EffectNodeLayout& node : graph.nodes) {
        if (node.id == id) return &node;
    }
    return nullptr;
}

}  // namespace

// Order matters for buses and bindings alike: two layouts that hold the same bindings in a
// different order are unequal.
bool operator==(const EffectControlLayout& a, const EffectControlLayout& b) noexcept {
    if (a.buses.size() != b.buses.size() || a.bindings.size() != b.bindings.size()) return false;
    for (std::size_t i = 0; i < a.buses.size(); ++i) {
        if (a.buses[i].bus != b.buses[i].bus || !same_graph(a.buses[i].graph, b.buses[i].graph)) return false;
    }
    for (std::size_t i = 0; i < a.bindings.size(); ++i) {
        if (!same_binding(a.bindings[i], b.bindings[i])) return false;
    }
    return true;
}

// Stops at the first problem, so the error describes the earliest failing binding. For each
// binding a duplicate is reported before an unknown parameter, and that before a bad value. An
// empty list is an error, not a layout without effect.
Result<std::shared_ptr<const EffectControlLayout>, EffectControlError> bind_effect_controls(
    const EffectGraphs& graphs, const EffectsSetup& setup, std::span<const EffectControlBinding> bindings) {
    if (!graphs.validate_setup(setup, 256)) return fail(EffectControlError::of(Kind::InvalidTopology));
    if (bindings.empty() || bindings.size() > kMaxEffectControlBindings) {
        return fail(EffectControlError::of(Kind::InvalidCount));
    }
    auto layout = std::make_shared<EffectControlLayout>();
    layout->buses.reserve(setup.buses.size());
    for (const EffectBusSpec& spec : setup.buses) {
        auto graph = graphs.graph_layout(spec.graph);
        if (!graph) return fail(EffectControlError::of(Kind::InvalidTopology));
        layout->buses.push_back({spec.bus, std::move(*graph)});
    }
    for (std::size_t k = 0; k < bindings.size(); ++k) {
        const EffectControlBinding& b = bindings[k];
        // Compares with the earlier bindings only, which finds each pair once: for A, B, A the
        // third binding meets the first and fails, even if both ask for the same value.
        for (std::size_t j = 0; j < k; ++j) {
            if (bindings[j].bus == b.bus && bindings[j].key == b.key) {
                return fail(EffectControlError::of(Kind::DuplicateParameter));
            }
        }
        const EffectControlLayout::Bus* bus = find_bus(layout->buses, b.bus);
        const EffectNodeLayout* node = bus != nullptr ? find_node(bus->graph, b.key.node) : nullptr;
        if (node == nullptr) return fail(EffectControlError::of(Kind::UnknownParameter));
        const std::vector<EffectParameterRange> ranges = graphs.parameter_ranges(*node);
        // Points into `ranges`, so that vector has to live until the value has been tested.
        // Entries whose `integer` is 2 are passed over; a key found only there is reported as
        // unknown.
        const EffectParameterRange* range = nullptr;
        for (const EffectParameterRange& r : ranges) {
            if (r.integer != 2 && r.key == b.key.parameter) {
                range = &r;
                break;
            }
        }
        if (range == nullptr) return fail(EffectControlError::of(Kind::UnknownParameter));
        // Where `integer` is 1 the value must be whole: in a range of 0 to 4, 2.0 passes and 2.5
        // fails, since it truncates to 2. The finite test is needed beside the limits because both
        // comparisons are false for NaN.
        const bool whole = range->integer != 1 || b.value == std::trunc(b.value);
        if (!std::isfinite(b.value) || b.value < range->minimum || b.value > range->maximum || !whole) {
            return fail(EffectControlError::of(Kind::InvalidValue));
        }
    }
    layout->bindings.assign(bindings.begin(), bindings.end());
    return layout;
}

// Binds to the generation installed at this moment. It is read through shared_, so shared_ has to
// be declared before generation_ in the class.
BoundEffectControls::BoundEffectControls(const EffectsHandoff& handoff,
                                         std::shared_ptr<const EffectControlLayout> layout)
    : shared_(handoff.shared()),
      layout_(std::move(layout)),
      generation_(shared_->generation.load(std::memory_order_acquire)) {}

// For a caller that already knows which generation the layout belongs to; preflight refuses if
// another one is installed by then.
BoundEffectControls::BoundEffectControls(const EffectsHandoff& handoff,
                                         std::shared_ptr<const EffectControlLayout> layout, std::uint64_t generation)
    : shared_(handoff.shared()), layout_(std::move(layout)), generation_(generation) {}

// Changes nothing, so it can be called on its own to ask whether apply() would succeed. The
// identity and generation tests come first, ahead of the comparison of each graph.
Status<EffectControlError> BoundEffectControls::preflight(const Engine& engine) const noexcept {
    if (committed_) return fail(EffectControlError::of(Kind::AlreadyCommitted));
    const EffectsHandoffEndpoint* handoff = engine.effects_handoff();
    if (handoff == nullptr || handoff->shared != shared_) return fail(EffectControlError::of(Kind::WrongEngine));
    const std::uint64_t installed = shared_->generation.load(std::memory_order_acquire);
    if (generation_ != installed) return fail(EffectControlError::stale_generation(generation_, installed));

    // The loop below looks only at buses the layout names; the count also finds effects it does
    // not name. A master chain and two insert chains make 3, which a layout of 2 buses fails.
    std::size_t running = engine.effect_target(EffectBus::master()) != nullptr ? 1 : 0;
    for (const Track& t : engine.tracks()) running += t.insert_chain != nullptr ? 1 : 0;
    if (running != layout_->buses.size()) return fail(EffectControlError::of(Kind::InvalidTopology));
    for (const EffectControlLayout::Bus& bus : layout_->buses) {
        const EffectRuntime* runtime = engine.effect_target(bus.bus);
        if (runtime == nullptr || !runtime->matches(bus.graph))
            return fail(EffectControlError::of(Kind::InvalidTopology));
    }
    for (const EffectControlBinding& b : layout_->bindings) {
        if (!std::isfinite(b.value)) return fail(EffectControlError::of(Kind::InvalidValue));
        const EffectRuntime* runtime = engine.effect_target(b.bus);
        // The clamped value is not used; the call only asks whether the running effect knows this
        // parameter.
        if (runtime == nullptr || !runtime->clamp_parameter(b.key.node, b.key.parameter, b.value)) {
            return fail(EffectControlError::of(Kind::UnknownParameter));
        }
    }
    return {};
}

// Everything that can be refused is refused before the first value is set, so a failure leaves the
// engine unchanged and the object usable for another try. The engine must not change between the
// preflight and the loop, which treats a missing bus or parameter as a broken invariant.
Status<EffectControlError> BoundEffectControls::apply(Engine& engine) noexcept {
    if (auto checked = preflight(engine); !checked) return checked;
    for (const EffectControlBinding& b : layout_->bindings) {
        EffectRuntime* runtime = engine.effect_target(b.bus);
        check(runtime != nullptr, "preflighted effect bus");
        check(runtime->set_parameter_target(b.key.node, b.key.parameter, b.value),
              "preflighted authoritative effect control");
    }
    committed_ = true;
    return {};
}

}  // namespace orrin::synth
