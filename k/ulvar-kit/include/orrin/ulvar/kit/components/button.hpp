// The kit's two buttons: the square icon button of toolbars and headers, and
// the flat text button with optional icons, status dot and shortcut text.
// Both keep only their hover animation between frames.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "orrin/ulvar/gui/input/shortcut.hpp"
#include "orrin/ulvar/gui/text/galley.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/components/control_size.hpp"
#include "orrin/ulvar/kit/primitives/color.hpp"
#include "orrin/ulvar/kit/primitives/icons.hpp"
#include "orrin/ulvar/kit/primitives/theme.hpp"

namespace orrin::ulvar::kit {

// The status dot of a control or a dialog header.
enum class BadgeKind : std::uint8_t { Neutral = 0, Accent = 1, Success = 2, Warning = 3, Danger = 4, None = 5 };

// None (and anything past it) gives the muted colour.
gui::Color32 badge_color(const Theme& theme, BadgeKind badge);

// An options record's "no icon".
inline constexpr KitIcon kNoIcon = static_cast<KitIcon>(kKitIconCount);

enum class IconButtonSize : std::uint8_t { Auto = 0, Small = 1, Medium = 2, Landscape = 3, Large = 4 };

struct IconButtonMetrics {
    gui::Vec2 size;
    float icon_half = 7.0f;
};
IconButtonMetrics icon_button_metrics(const Theme& theme, IconButtonSize size);
// 7 from a height of 32, else 6.
std::uint8_t icon_button_radius(float height);

struct IconButtonOptions {
    std::string_view tooltip{};  // also the accessible name
    KitIcon icon = KitIcon::Home;
    BadgeKind badge = BadgeKind::None;
    ControlVariant variant = ControlVariant::Quiet;
    IconButtonSize size = IconButtonSize::Auto;
    bool selected = false;
};

gui::Response button(gui::Ui& ui, const IconButtonOptions& options);

struct FlatButtonOptions {
    std::string_view label{};
    float min_width = 0.0f;
    std::optional<gui::KeyboardShortcut> shortcut{};
    gui::Sense sense = gui::Sense::click_and_focus();
    KitIcon leading_icon = kNoIcon;
    KitIcon trailing_icon = kNoIcon;
    BadgeKind badge = BadgeKind::None;
    ControlVariant variant = ControlVariant::Secondary;
    ControlSize size = ControlSize::Auto;
    bool selected = false;
    bool full_width = false;
};

// A flat button's side inset, label font size, height and icon size.
struct FlatButtonSize {
    float inset = 9.0f;
    float font_size = 12.0f;
    float height = 24.0f;
    float icon = 14.0f;
    friend constexpr bool operator==(FlatButtonSize, FlatButtonSize) = default;
};
FlatButtonSize flat_button_size(const Theme& theme, ControlSize size);

struct FlatButtonContent {
    bool has_label = false;
    bool has_badge = false;
    bool has_leading_icon = false;
    bool has_trailing_icon = false;
    bool has_shortcut = false;
    float label_width = 0.0f;
    float shortcut_width = 0.0f;
    float icon = 14.0f;
    float inset = 9.0f;
    float min_width = 0.0f;
    float height = 24.0f;
    bool full_width = false;
    float available_width = 0.0f;  // read only with `full_width`
};

struct FlatButtonMetrics {
    float badge_slot = 0.0f;
    float leading_slot = 0.0f;
    float trailing_slot = 0.0f;
    float shortcut_slot = 0.0f;
    float left_inset = 0.0f;
    float right_inset = 0.0f;
    float content = 0.0f;  // every slot and the label, without the insets
    float width = 0.0f;    // never less than the height
    friend constexpr bool operator==(const FlatButtonMetrics&, const FlatButtonMetrics&) = default;
};
FlatButtonMetrics flat_button_metrics(const FlatButtonContent& content);

gui::Response flat_button(gui::Ui& ui, const FlatButtonOptions& options);

// The resting fill eased toward the hover fill by `hover`; a tinted hover fill
// while pressed.
gui::Color32 button_background(const ControlColors& colors, float hover, bool pressed, bool dark);

// Shadow (enabled Primary and Danger, and Secondary in the light theme), fill
// and top highlight, then the outline; a disabled face is its fill alone.
void paint_button_face(gui::Painter& painter, gui::Rect rect, gui::CornerRadius radius, gui::Color32 background,
                       std::optional<gui::Color32> outline, const Theme& theme, ControlVariant variant, bool enabled);

// What `paint_button_content` draws, laid out already.
struct ButtonContent {
    FlatButtonMetrics metrics;
    float icon = 14.0f;
    bool full_width = false;
    std::shared_ptr<const gui::Galley> label;     // may be absent
    std::shared_ptr<const gui::Galley> shortcut;  // may be absent
    KitIcon leading_icon = kNoIcon;
    KitIcon trailing_icon = kNoIcon;
    std::optional<gui::Color32> badge{};  // the dot's colour
};
// Badge dot, leading icon, the label cut (never shortened) at its right limit,
// trailing icon and the shortcut at 72 % opacity.
void paint_button_content(gui::Painter& painter, gui::Rect rect, const ButtonContent& content,
                          gui::Color32 label_color);

// The shortcut as buttons and menu rows show it, with arrow glyphs for the
// arrow keys: "Ctrl+↓".
std::string shortcut_text(gui::Context& ctx, const gui::KeyboardShortcut& shortcut);

// After a keyboard-focused widget was clicked, removes this pass's Space and
// Enter presses so no later widget reacts to the key that activated it.
void consume_activation_keys(gui::Ui& ui, const gui::Response& response);

// The shared hover amount of a kit control: toward 1 while the UI is enabled
// and the control is hovered or keyboard-focused in a focused window.
float control_hover(gui::Ui& ui, const gui::Response& response, const Theme& theme);
// Keyboard focus that shows: the widget's, while the window has input focus.
bool shows_focus(const gui::Ui& ui, const gui::Response& response);

}  // namespace orrin::ulvar::kit
