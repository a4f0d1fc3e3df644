#include "orrin/vale/views/workbench/small_views.hpp"

#include <limits>

#include "orrin/base/assert.hpp"

namespace orrin::vale::views {

namespace gui = ulvar::gui;
namespace kit = ulvar::kit;

namespace {

gui::Response queue_when_activated(gui::Ui& ui, std::vector<app::AppAction>& actions,
                                   workbench::NamedElementList& elements, std::string_view element_id, bool enabled,
                                   const kit::FlatButtonOptions& options, app::AppAction& action) {
    const gui::Response r =
        ui.add_enabled_ui(enabled, [&](gui::Ui& inner) { return kit::flat_button(inner, options); });
    elements.record(element_id, r);
    if (enabled && r.clicked()) actions.push_back(std::move(action));
    return r;
}

}  // namespace

gui::Response action_button(gui::Ui& ui, std::vector<app::AppAction>& actions, workbench::NamedElementList& elements,
                            std::string_view element_id, std::string_view label, std::uint8_t icon, bool selected,
                            bool enabled, app::AppAction action) {
    const kit::KitIcon leading = icon >= kNoActionIcon ? kit::kNoIcon : static_cast<kit::KitIcon>(icon);
    return queue_when_activated(ui, actions, elements, element_id, enabled,
                                {.label = label, .leading_icon = leading, .selected = selected}, action);
}

gui::Response action_button_styled(gui::Ui& ui, std::vector<app::AppAction>& actions,
                                   workbench::NamedElementList& elements, std::string_view element_id,
                                   kit::ControlVariant style, std::string_view label, bool enabled,
                                   app::AppAction action) {
    return queue_when_activated(ui, actions, elements, element_id, enabled, {.label = label, .variant = style}, action);
}

synth::AutomationPoint automation_point_at(const AutomationLaneView& lane, std::size_t index) {
    check(index < lane.points.size(), "an automation point index within the lane");
    if (lane.dragged && lane.dragged->first == index) return lane.dragged->second;
    return lane.points[index];
}

std::pair<std::uint64_t, std::uint64_t> automation_point_frame_bounds(std::span<const synth::AutomationPoint> points,
                                                                      std::size_t n, std::uint64_t lower_default,
                                                                      std::uint64_t upper_default) {
    constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t lower = lower_default;
    std::uint64_t upper = upper_default;
    if (n > 0) {
        const std::uint64_t left = points[n - 1].frame;
        lower = left == top ? top : left + 1;
    }
    if (n + 1 < points.size()) {
        const std::uint64_t right = points[n + 1].frame;
        upper = right == 0 ? 0 : right - 1;
    }
    // Adjacent neighbours leave no frame between them: a clamp into an
    // inverted range would move the point past one, so it stays put.
    if (lower > upper) lower = upper = points[n].frame;
    return {lower, upper};
}

std::size_t tempo_handle_step(std::size_t count) noexcept { return std::max<std::size_t>((count + 1023) / 1024, 1); }

bool tempo_handle_filter(std::size_t step, std::optional<std::size_t> current, std::size_t count,
                         std::size_t i) noexcept {
    return (step != 0 && i % step == 0) || current == i || i + 1 == count;
}

}  // namespace orrin::vale::views
