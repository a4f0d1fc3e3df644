// A dialog card centred over the window: dimmed backdrop, header band, a
// scrolling body and an optional footer band. The caller shows it every frame
// while it is open and stops once the response says `closed`.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "orrin/base/function_ref.hpp"
#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/kit/components/button.hpp"
#include "orrin/ulvar/kit/primitives/icons.hpp"

namespace orrin::ulvar::kit {

// A dialog's body or footer contents.
using DialogContents = FunctionRef<void(gui::Ui&)>;

struct ModalOptions {
    std::optional<float> max_height{};
    gui::Id id = gui::Id::from_raw(1);
    std::string_view title{};
    std::string_view close_label{};
    std::optional<std::string_view> description{};
    float width = 420.0f;
    KitIcon icon = KitIcon::Warning;
    BadgeKind badge_kind = BadgeKind::Neutral;
    bool show_close = true;
    bool dismiss_on_scrim = true;
    bool close_on_escape = true;
    bool startup = false;  // shown with the first frame: no motion, measured before it shows
};

struct ModalResponse {
    gui::Rect rect;
    bool closed = false;
};

struct ModalMotion {
    float backdrop = 1.0f;
    float outline = 1.0f;
    float spring = 1.0f;
    float offset = 0.0f;  // points the card sits below its place
    friend bool operator==(const ModalMotion&, const ModalMotion&) = default;
};

namespace modal {

inline constexpr double kEnterSeconds = 0.22;
inline constexpr std::string_view kStartupDiscardReason = "measure startup dialog before presenting the workspace";

ModalResponse show(gui::Context& ctx, const ModalOptions& options, DialogContents body,
                   std::optional<DialogContents> footer = std::nullopt);
// The part of the window a modal may take.
gui::Rect content_rect(gui::Context& ctx);
gui::Rect content_rect(gui::Rect screen);

// The card's width and height limit in a region.
struct Geometry {
    float width = 0.0f;
    float height_limit = 0.0f;
};
Geometry geometry(gui::Rect region, float width, std::optional<float> max_height);
ModalMotion enter_animation(gui::Context& ctx, gui::Id id, bool startup);
// True when a press and a release both on the backdrop outside the card, or a
// click there, close the modal.
bool scrim(gui::Context& ctx, gui::Id id, const gui::Response& backdrop, gui::Rect card);

}  // namespace modal
}  // namespace orrin::ulvar::kit
