// Two panes along one axis with a draggable divider between them. The caller
// keeps the primary pane's size; the kit keeps only the drag in progress.
#pragma once

#include <cstdint>
#include <optional>

#include "orrin/base/function_ref.hpp"
#include "orrin/ulvar/gui/ui.hpp"

namespace orrin::ulvar::kit {

// Where the primary pane lies; left and right split horizontally.
enum class SplitSide : std::uint8_t { Left = 0, Right = 1, Top = 2, Bottom = 3 };

struct SplitPane {
    std::uint64_t salt = 0;
    float default_size = 200.0f;  // when the stored size is not finite, and on a double-click
    float min_primary = 0.0f;
    float min_secondary = 0.0f;
    SplitSide side = SplitSide::Left;
};

// The pointer coordinate along the axis at the press, and the size then.
struct SplitDrag {
    float pointer = 0.0f;
    float size = 0.0f;
};

struct SplitColors {
    gui::Color32 muted;
    gui::Color32 border;
    gui::Color32 accent;
};

namespace split_pane {

// How an extent is shared: the divider's thickness and the primary size's bounds.
struct Limits {
    float divider = 0.0f;
    float shared = 0.0f;
    float lo = 0.0f;
    float hi = 0.0f;
};
Limits limits(const SplitPane& config, float extent);

void show(gui::Ui& ui, const SplitPane& config, float& stored, FunctionRef<void(gui::Ui&)> primary,
          FunctionRef<void(gui::Ui&)> secondary);

// What a split laid out: the handle's response and rectangle (absent when the
// extent leaves no handle) and both panes' rectangles.
struct Shown {
    gui::Response handle;
    std::optional<gui::Rect> handle_rect;
    gui::Rect primary;
    gui::Rect secondary;
};
// As `show`, each content also handed its pane's rectangle. Each pane is a
// region clipped to its rectangle with its size fixed, so a content cannot
// grow its pane.
using PaneContent = FunctionRef<void(gui::Ui&, gui::Rect)>;
Shown show_panes(gui::Ui& ui, const SplitPane& config, float& stored, PaneContent primary, PaneContent secondary);
// A child region over `pane` with the id, clipped to the enclosing clip and the
// pane (an edge that is not finite keeps the enclosing clip), its size fixed.
void pane_region(gui::Ui& ui, gui::Rect pane, gui::Id id, FunctionRef<void(gui::Ui&)> content);

// The primary size for this frame; writes `stored` when the user changed it.
float resize(const SplitPane& config, gui::Ui& ui, const gui::Response& response, float& stored, float lo, float hi,
             float current);

// Sets the resize cursor while hovered or dragged and paints line and grip.
void divider(const SplitPane& config, gui::Ui& ui, const gui::Response& response, gui::Rect rect,
             const SplitColors& colors);

}  // namespace split_pane
}  // namespace orrin::ulvar::kit
