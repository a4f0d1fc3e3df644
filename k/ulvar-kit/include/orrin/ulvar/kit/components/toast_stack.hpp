// Toast notifications stacked in a floating area over the window. The caller
// passes the toasts every frame and gets back what the user pressed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit {

enum class ToastKind : std::uint8_t { Neutral = 0, Info = 1, Success = 2, Warning = 3, Danger = 4 };

struct Toast {
    std::string_view title{};
    std::string_view message{};  // lines split at line breaks
    std::optional<std::string_view> action{};
    std::uint64_t id = 0;
    ToastKind kind = ToastKind::Neutral;
    bool dismissible = true;
};

enum class ToastAnchor : std::uint8_t { BottomRight = 0, TopRight = 1, BottomCentre = 2 };

struct ToastStackConfig {
    gui::Id area_id = gui::id_of("ulvar-toasts");
    ToastAnchor anchor = ToastAnchor::BottomRight;
    bool custom_margin = false;
    float margin = 0.0f;
    float max_width = 380.0f;
};

struct ToastEvent {
    std::uint8_t kind = 0;  // 0 the action, 1 the close button
    std::uint64_t id = 0;
    friend bool operator==(const ToastEvent&, const ToastEvent&) = default;
};

gui::Color32 toast_color(const Theme& theme, ToastKind kind);

// The stack's width on a screen `screen_width` wide.
float toast_stack_width(float screen_width, float max_width);

struct ToastStack {
    // Nothing is drawn for an empty list. The area's first (sizing) pass asks
    // for the pass to be discarded so the stack shows measured at once.
    static std::vector<ToastEvent> show(gui::Context& ctx, const ToastStackConfig& config,
                                        std::span<const Toast> toasts);
};

}  // namespace orrin::ulvar::kit
