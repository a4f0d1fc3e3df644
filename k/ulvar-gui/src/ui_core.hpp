// The context's interaction state behind UI regions: the widgets and
// responses of this pass and the last, the press being tracked, popups,
// modals, the screen area panels have not taken, scroll requests and the
// tooltip timer. Only the thread building the frame touches it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/ui.hpp"

namespace orrin::ulvar::gui::ui_detail {

class Core {
public:
    void begin_pass(Context& ctx);
    void end_pass(Context& ctx);

    Response interact(const Ui& ui, Rect rect, Id id, Sense sense);
    std::optional<Response> previous_response(Id id) const;
    std::optional<Id> dragged() const { return dragging_; }
    void stop_dragging() {
        dragging_.reset();
        pressed_on_[0].reset();
    }

    // Screen area left for panels.
    Rect available = {{0, 0}, {0, 0}};

    // Popups: at most one open per viewport.
    std::vector<std::pair<Id, Id>> open_popups;  // (viewport, popup)
    std::optional<Id> open_popup(Id viewport) const;
    void set_open_popup(Id viewport, std::optional<Id> popup);

    // Popup and menu areas shown in this pass and in the last.
    std::vector<Id> menu_areas;
    std::vector<Id> last_menu_areas;

    // Modal layers shown in this pass and in the last, in showing order.
    std::vector<LayerId> modals;
    std::vector<LayerId> last_modals;

    // Scroll requests of this pass: (scroll area id, rectangle, alignment on each axis).
    struct ScrollRequest {
        Id area;
        Rect rect;
        std::optional<Align> align_x;
        std::optional<Align> align_y;
    };
    std::vector<ScrollRequest> scroll_requests;

    // The widget whose tooltip is waiting, and since when.
    std::optional<Id> tip_id;
    double tip_since = 0.0;
    bool tip_seen = false;

    // Where invisible regions paint.
    ShapeBuffer hidden;
    // A style like `base` with other item spacing, one shared copy for each
    // pair asked for: regions that set their spacing every frame copy no
    // style after the first.
    std::shared_ptr<const Style> spaced_style(const std::shared_ptr<const Style>& base, Vec2 spacing);
    // A copy of `from` to change, in a style of an earlier pass that no
    // region holds any more when there is one: regions that change their
    // style every frame then allocate nothing for it.
    std::shared_ptr<Style> style_copy(const Style& from);

    // This pass's pointer, read once.
    PointerState pointer_state;
    std::optional<Pos2> pointer;
    std::optional<LayerId> layer_under_pointer;
    double time = 0.0;

private:
    // By the base's content, not its address: a region's style may be a
    // kept copy that a later pass fills anew (`style_copy`).
    struct SpacedStyle {
        Style base;
        Vec2 spacing;
        std::shared_ptr<const Style> style;
        std::uint64_t used = 0;
    };
    std::vector<SpacedStyle> spaced_styles_;
    std::uint64_t spaced_uses_ = 0;
    std::vector<std::shared_ptr<Style>> style_copies_;
    std::size_t next_style_copy_ = 0;  // where this pass looks for a free one
    struct Widget {
        Id id;
        LayerId layer;
        Rect rect;  // cut to its clip
        bool interactive;
    };
    std::vector<Widget> widgets_;
    std::vector<Widget> last_widgets_;
    std::vector<Response> responses_;
    std::vector<Response> last_responses_;
    // (id, index) of the last pass's responses, sorted on the first lookup.
    mutable std::vector<std::pair<Id, std::size_t>> last_index_;
    mutable bool last_index_ready_ = false;
    std::optional<Id> top_widget_;  // the last interactive widget under the pointer, from the last pass
    std::array<std::optional<Id>, kPointerButtons> pressed_on_{};
    std::array<bool, kPointerButtons> press_claimed_{};
    std::optional<Id> dragging_;
};

}  // namespace orrin::ulvar::gui::ui_detail
