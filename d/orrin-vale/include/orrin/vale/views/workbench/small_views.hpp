// Small view functions of the tool windows: the action buttons that queue an
// application action, the automation plot's point lookup and drag bounds, and
// which tempo points get a handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "orrin/synth/automation/document/lane.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/vale/app/action.hpp"
#include "orrin/vale/workbench/elements.hpp"

namespace orrin::vale::views {

inline constexpr std::uint8_t kNoActionIcon = 230;

// A flat kit button (icon number 230: none); a click or keyboard activation
// of an enabled button appends the action, otherwise it is dropped.
ulvar::gui::Response action_button(ulvar::gui::Ui& ui, std::vector<app::AppAction>& actions,
                                   workbench::NamedElementList& elements, std::string_view element_id,
                                   std::string_view label, std::uint8_t icon, bool selected, bool enabled,
                                   app::AppAction action);
// The same in the given control variant, without an icon.
ulvar::gui::Response action_button_styled(ulvar::gui::Ui& ui, std::vector<app::AppAction>& actions,
                                          workbench::NamedElementList& elements, std::string_view element_id,
                                          ulvar::kit::ControlVariant style, std::string_view label, bool enabled,
                                          app::AppAction action);

// A lane's stored points in frame order and the dragged point, if any.
struct AutomationLaneView {
    std::span<const synth::AutomationPoint> points;
    std::optional<std::pair<std::size_t, synth::AutomationPoint>> dragged;
};
// The dragged point at its index, else the stored one; the index must be in range.
synth::AutomationPoint automation_point_at(const AutomationLaneView& lane, std::size_t index);
// The frames point n may take: one past its left neighbour (saturating) or
// the lower default, one before its right neighbour (saturating at 0) or the
// upper default. Neighbours with no frame between them pin the point to its
// own frame.
std::pair<std::uint64_t, std::uint64_t> automation_point_frame_bounds(std::span<const synth::AutomationPoint> points,
                                                                      std::size_t n, std::uint64_t lower_default,
                                                                      std::uint64_t upper_default);

// max(⌈count ÷ 1024⌉, 1): at most about 1024 handles.
std::size_t tempo_handle_step(std::size_t count) noexcept;
// Point i gets a handle when it is a multiple of the step, the current point
// or the last.
bool tempo_handle_filter(std::size_t step, std::optional<std::size_t> current, std::size_t count,
                         std::size_t i) noexcept;

}  // namespace orrin::vale::views
