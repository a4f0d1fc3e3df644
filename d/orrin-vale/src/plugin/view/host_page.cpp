/*
 * Works out two values for the host page: a whole-number sample rate, with 0 for unknown, and
 * whether editing is barred.
 */
#include "orrin/plugin/view/host_page.hpp"

#include <algorithm>
#include <cmath>

namespace orrin::plugin::view {

std::uint32_t host_page_sample_rate(std::optional<double> rate) noexcept {
    if (!rate || std::isnan(*rate)) return 0;
    // NaN is excluded above because clamping would let it through to the cast; infinities end at a
    // limit, so the cast stays in range.
    const double clamped = std::clamp(std::round(*rate), double{kHostPageMinimumRate}, double{kHostPageMaximumRate});
    return static_cast<std::uint32_t>(clamped);
}

bool host_page_read_only(const HostPageCoordinator& coordinator, const HostEditorState& editor) noexcept {
    const bool busy =
        coordinator.background_task || coordinator.not_idle || coordinator.blocked || coordinator.unfinished_admission;
    const bool stale_gesture = coordinator.unbound.gesture && coordinator.unbound.gesture->stale;
    return busy || stale_gesture || !editor.editable;
}

}  // namespace orrin::plugin::view
