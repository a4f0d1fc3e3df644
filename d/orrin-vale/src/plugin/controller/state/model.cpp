/*
 * Holds the controller's model and builds the shared object around it. ControllerShared::create
 * compiles a preset patch, turns it into the initial state, draws a controller number and attaches
 * a pump whose callback runs the coordinator's tick. Later loads replace the state through adopt,
 * while the gestures object stays.
 */
#include "orrin/plugin/controller/model.hpp"
#include "orrin/plugin/view/coordinator/coordinator.hpp"

#include <algorithm>
#include <bit>
#include <limits>

#include "orrin/plugin/view/coordinator/coordinator.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth_host/state/initial/bindings.hpp"

namespace orrin::plugin::controller {
namespace {

// Shared by the controllers in this module; starting at 1 means that 0 is never handed out.
std::atomic<std::uint64_t> g_controller_numbers{1};

}  // namespace

ControllerModel::ControllerModel(synth_host::PreparedState prepared, std::uint64_t controller_number)
    : state(std::move(prepared.state)),
      bank(std::move(prepared.bindings)),
      gestures(controller_number),
      program(std::move(prepared.program)) {}

// State, bindings and program come from one prepared value and have to be replaced together.
// Gestures are not touched, so the caller takes the active ones out first, as set_component_state
// does.
void ControllerModel::adopt(synth_host::PreparedState prepared) {
    state = std::move(prepared.state);
    bank = std::move(prepared.bindings);
    program = std::move(prepared.program);
    edited.reset();
}

bool ControllerModel::is_retired(std::uint32_t slot) const noexcept {
    return std::any_of(state.retired_bindings.begin(), state.retired_bindings.end(),
                       [&](const synth_host::RetiredBinding& r) { return r.slot == slot; });
}

// Values are kept as the exact bits of a double, so 0.5 is stored as 0x3FE0000000000000. A slot
// past the end reads as 0.0, and set_slot_value ignores a write to it.
double ControllerModel::slot_value(std::uint32_t slot) const noexcept {
    return slot < state.normalized_bits.size() ? std::bit_cast<double>(state.normalized_bits[slot]) : 0.0;
}

void ControllerModel::set_slot_value(std::uint32_t slot, double value) noexcept {
    if (slot < state.normalized_bits.size()) state.normalized_bits[slot] = std::bit_cast<std::uint64_t>(value);
}

// Returns the value before the increment: the first call gives 1 and leaves 2. The loop is used
// instead of fetch_add so that the counter stops at its maximum and never wraps; a failed exchange
// reloads current. Relaxed order is enough because only the uniqueness of the number matters.
std::optional<std::uint64_t> next_controller_number() noexcept {
    std::uint64_t current = g_controller_numbers.load(std::memory_order_relaxed);
    do {
        if (current == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
    } while (!g_controller_numbers.compare_exchange_weak(current, current + 1, std::memory_order_relaxed));
    return current;
}

ControllerShared::ControllerShared(dsp::SynthesisBudget b, synth_host::PreparedState initial, std::uint64_t number)
    : budget(std::move(b)),
      controller_number(number),
      model(kControllerModelLock, std::move(initial), number),
      handler(kHostHandlerLock) {}

Result<std::shared_ptr<ControllerShared>, std::string> ControllerShared::create() {
    // The first compile uses this budget, which then moves into the shared object and is used
    // again when host state is loaded.
    dsp::SynthesisBudget budget(kControllerBudget);
    auto sound = synth::compile::compile_patch(synth::presets::warm_poly(), nullptr, &budget);
    if (!sound) return fail(sound.error().message());
    auto initial = synth_host::initial_host_state(std::move(sound).value());
    if (!initial) return fail(initial.error().message());
    const auto number = next_controller_number();
    if (!number) return fail(std::string("edit controller numbers exhausted"));
    auto shared = std::make_shared<ControllerShared>(std::move(budget), std::move(initial).value(), *number);
    // The shared object owns the pump, so a strong reference in the pump's callback would form a
    // cycle and neither would be freed.
    std::weak_ptr<ControllerShared> weak = shared;
    shared->pump = ControllerPump::create([] { return std::chrono::steady_clock::now(); },
                                          [weak]() -> Result<bool, service::editor::EditorSessionError> {
                                              auto held = weak.lock();
                                              if (!held) return false;
                                              // The coordinator's tick runs the observation poll.
                                              const bool work =
                                                  coordinator::controller_tick(*held, std::chrono::steady_clock::now());
                                              // Work is also reported while the resting read has
                                              // no answer, even if the tick itself had nothing to
                                              // do.
                                              return work || !observation_idle(*held);
                                          });
    return shared;
}

}  // namespace orrin::plugin::controller
