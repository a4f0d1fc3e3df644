#include "orrin/plugin/view/host_page.hpp"

#include <algorithm>
#include <cmath>

#include "orrin/fx/graph/kind.hpp"

namespace orrin::plugin::view {

std::uint32_t host_page_sample_rate(std::optional<double> rate) noexcept {
    if (!rate || std::isnan(*rate)) return 0;
    const double clamped = std::clamp(std::round(*rate), double{kHostPageMinimumRate}, double{kHostPageMaximumRate});
    return static_cast<std::uint32_t>(clamped);
}

bool host_page_read_only(const HostPageCoordinator& coordinator, const HostEditorState& editor) noexcept {
    const bool busy =
        coordinator.background_task || coordinator.not_idle || coordinator.blocked || coordinator.unfinished_admission;
    const bool stale_gesture = coordinator.unbound.gesture && coordinator.unbound.gesture->stale;
    return busy || stale_gesture || !editor.editable;
}

std::uint64_t effect_latency_frames(std::uint8_t kind, std::uint8_t mode) noexcept {
    if (kind >= fx::kEffectKindCount) return 0;
    const auto code = static_cast<fx::EffectKindCode>(kind);
    // The kind table's latency column; only the expander's depends on its
    // field, which has four look-ahead settings.
    if (code == fx::EffectKindCode::Expander) {
        if (mode > static_cast<std::uint8_t>(fx::ExpanderLookahead::Long)) return 0;
        return fx::effect_kind_latency(fx::EffectKind::expander(static_cast<fx::ExpanderLookahead>(mode)));
    }
    return fx::effect_kind_latency(fx::EffectKind::from_bits(code, 0));
}

}  // namespace orrin::plugin::view
