/*
 * Carries a node's parameters through one sample: the last modulation is taken off, the smoothers
 * advance, and the new modulation goes on. The order matters because the smoothers write only the
 * entries still marked as moving; modulation left on the others would pile up. The result tells
 * the caller whether the values may have changed.
 */
#include "orrin/synth/modular/nodes/controls/control_recurrence.hpp"

#include <algorithm>

#include "orrin/base/assert.hpp"

namespace orrin::synth::control_recurrence {

namespace {

void copy_rounded(std::span<const double> wide, std::span<float> values) noexcept {
    const std::size_t n = std::min(wide.size(), values.size());
    for (std::size_t i = 0; i < n; ++i) values[i] = static_cast<float>(wide[i]);
}

std::span<double> wide_of(NodeControls& controls) noexcept {
    std::vector<double>* wide = controls.wide_values();
    // Stops when the controls were built without binary64 values.
    check(wide != nullptr, "compiled wide parameters");
    return *wide;
}

}  // namespace

bool update(NodeControls& controls, ModulationOverlay* overlay, const compile::ModulationTable& plan,
            std::span<const float> signals) noexcept {
    if (overlay != nullptr) overlay->restore_binary32(plan, controls.values());
    // Read before advancing, so the sample in which the last smoother settles still reports a
    // change.
    const bool moving = !controls.settled();
    if (moving) controls.advance();
    if (overlay != nullptr) overlay->apply_binary32(plan, controls.values(), signals);
    // With an overlay the answer is true even when the smoothers rest, since its signals can
    // differ from sample to sample.
    return moving || overlay != nullptr;
}

bool update(NodeControls& controls, ModulationOverlay* overlay, const compile::ModulationTable& plan,
            std::span<const double> signals) noexcept {
    if (overlay != nullptr) overlay->restore_binary32(plan, controls.values());
    const bool moving = !controls.settled();
    if (moving) controls.advance();
    if (overlay != nullptr) overlay->apply_binary32_wide(plan, controls.values(), signals);
    return moving || overlay != nullptr;
}

bool update_wide(NodeControls& controls, ModulationOverlay* overlay, const compile::ModulationTable& plan,
                 std::span<const double> signals) noexcept {
    const std::span<double> wide = wide_of(controls);
    if (overlay != nullptr) overlay->restore_binary64(plan, wide);
    const bool moving = !controls.settled();
    if (moving) controls.advance_wide();
    if (overlay != nullptr) overlay->project_binary64(plan, wide, signals);
    const bool changed = moving || overlay != nullptr;
    // Smoothing and modulation both work on the binary64 values here; the binary32 ones are
    // rounded from the finished result, and stay valid when nothing changed.
    if (changed) copy_rounded(wide, controls.values());
    return changed;
}

void restore_overlay(NodeControls& controls, ModulationOverlay& overlay,
                     const compile::ModulationTable& plan) noexcept {
    // Takes modulation off without stepping a smoother, in whichever precision the controls hold,
    // and leaves the binary32 values in agreement.
    if (std::vector<double>* wide = controls.wide_values()) {
        overlay.restore_binary64(plan, *wide);
        copy_rounded(*wide, controls.values());
    } else {
        overlay.restore_binary32(plan, controls.values());
    }
}

}  // namespace orrin::synth::control_recurrence
