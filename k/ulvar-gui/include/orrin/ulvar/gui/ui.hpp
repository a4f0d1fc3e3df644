// UI regions and widget responses.
//
// A `Ui` is one region of a pass: an id, the rectangle it may fill, a clip,
// a painter, an enabled flag, a style (shared, copied on the first change) and
// a layout that places items one after another. Regions nest: each has an
// entry on the UI stack that points at its parent's, so a widget can ask
// what encloses it (a menu, a popup, a scroll area) and read typed tags that
// an outer region attached.
//
// Sizes from callers are cleaned before use: NaN and negative sizes count as
// 0, infinite ones as what is available, so no region or item rectangle is
// ever non-finite.
#pragma once

#include <any>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "orrin/ulvar/gui/context.hpp"
#include "orrin/ulvar/gui/geometry.hpp"
#include "orrin/ulvar/gui/id.hpp"
#include "orrin/ulvar/gui/paint.hpp"
#include "orrin/ulvar/gui/style.hpp"

namespace orrin::ulvar::gui {

enum class Align : std::uint8_t { Min, Center, Max };

struct Align2 {
    Align x = Align::Min;
    Align y = Align::Min;
    friend constexpr bool operator==(Align2, Align2) = default;
    static constexpr Align2 left_top() { return {Align::Min, Align::Min}; }
    static constexpr Align2 center_top() { return {Align::Center, Align::Min}; }
    static constexpr Align2 right_top() { return {Align::Max, Align::Min}; }
    static constexpr Align2 center_center() { return {Align::Center, Align::Center}; }
    static constexpr Align2 left_bottom() { return {Align::Min, Align::Max}; }
    static constexpr Align2 center_bottom() { return {Align::Center, Align::Max}; }
    static constexpr Align2 right_bottom() { return {Align::Max, Align::Max}; }
};

// 0, 0.5 or 1 for the alignment.
float align_factor(Align a);

// What a widget listens to.
struct Sense {
    bool click = false;
    bool drag = false;
    bool focusable = false;  // takes keyboard focus (Tab, and Enter or Space clicks)
    friend constexpr bool operator==(Sense, Sense) = default;
    static constexpr Sense hover() { return {}; }
    static constexpr Sense click_only() { return {true, false, false}; }
    static constexpr Sense click_and_focus() { return {true, false, true}; }
    static constexpr Sense drag_only() { return {false, true, false}; }
    static constexpr Sense click_and_drag() { return {true, true, true}; }
    constexpr bool interactive() const { return click || drag; }
};

// A widget's interaction in this pass.
struct Response {
    Id id = Id::from_raw(1);
    Rect rect;
    LayerId layer;
    Sense sense;
    bool enabled = true;
    bool hovered = false;
    bool contains_pointer = false;
    // Per pointer button: a click that began and ended on the widget; the
    // primary one is also set by Enter or Space on a focused widget.
    std::array<bool, kPointerButtons> clicks{};
    bool double_clicked = false;  // the primary click was the second of a pair
    bool pointer_down_on = false;
    bool drag_started = false;
    bool dragged = false;
    bool drag_stopped = false;
    std::optional<Pos2> interact_pos;
    std::optional<Pos2> press_origin;  // where the press on this widget began
    bool has_focus = false;
    // A focusable widget's focus came or went since the pass before.
    bool gained_focus = false;
    bool lost_focus = false;
    bool changed = false;

    bool clicked() const { return clicks[0]; }
    bool clicked_by(PointerButton b) const { return clicks[static_cast<std::size_t>(b)]; }
    void mark_changed() { changed = true; }
    // How far the pointer travelled since the press on this widget.
    Vec2 drag_delta() const;
    // Both widgets as one: the rectangles' union and every flag of either.
    Response union_with(const Response& other) const;
};

enum class Direction : std::uint8_t { TopDown, LeftToRight, RightToLeft };

struct Layout {
    Direction direction = Direction::TopDown;
    Align cross_align = Align::Min;
    bool cross_justify = false;  // items take the whole cross size
    bool main_wrap = false;      // a horizontal row wraps when full
    friend constexpr bool operator==(Layout, Layout) = default;
    static constexpr Layout top_down(Align cross = Align::Min) { return {Direction::TopDown, cross, false, false}; }
    static constexpr Layout top_down_justified(Align cross = Align::Min) {
        return {Direction::TopDown, cross, true, false};
    }
    static constexpr Layout left_to_right(Align cross = Align::Center) {
        return {Direction::LeftToRight, cross, false, false};
    }
    static constexpr Layout right_to_left(Align cross = Align::Center) {
        return {Direction::RightToLeft, cross, false, false};
    }
    static constexpr Layout horizontal_wrapped() { return {Direction::LeftToRight, Align::Center, false, true}; }
    bool horizontal() const { return direction != Direction::TopDown; }
};

// What kind of region an entry of the UI stack is.
enum class UiKind : std::uint8_t { Generic, Panel, Area, Popup, Menu, Tooltip, Modal, Frame, ScrollArea };

// A region that is a menu bar, or one of a menu's bodies.
struct MenuConfig {
    bool bar = false;
    friend constexpr bool operator==(MenuConfig, MenuConfig) = default;
};

// One region on the UI stack. Entries live as long as their region; a child
// points at its parent's.
struct UiStackEntry {
    Id id = Id::from_raw(1);
    UiKind kind = UiKind::Generic;
    Rect max_rect;
    Rect clip;
    std::optional<MenuConfig> menu;
    const UiStackEntry* parent = nullptr;
    struct Tag {
        std::string name;
        std::any value;
    };
    std::vector<Tag> tags;

    // The value under the tag when it holds a T.
    template <class T>
    const T* tag(std::string_view name) const {
        for (const Tag& t : tags) {
            if (t.name == name) return std::any_cast<T>(&t.value);
        }
        return nullptr;
    }
};

// How a child region is made.
struct UiBuilder {
    std::optional<Rect> max_rect{};          // absent: what the parent has available
    std::optional<Layout> layout{};          // absent: the parent's
    std::optional<std::uint64_t> id_salt{};  // absent: the parent's next automatic id
    std::optional<Id> id{};                  // the region's own id, overriding the salt
    UiKind kind = UiKind::Generic;
    std::optional<MenuConfig> menu{};
    bool enabled = true;  // false disables the child and all in it
    bool invisible = false;
    bool sizing_pass = false;
    std::optional<LayerId> layer{};
    std::optional<Rect> clip{};  // a child's is cut to its parent's; a root's stands as given
};

namespace ui_detail {
class Core;
}

class Ui {
public:
    // A root region of the layer, filling `max_rect`.
    Ui(Context& ctx, Id id, LayerId layer, Rect max_rect, UiBuilder builder = {});
    // A child region of `parent`; the parent allocates nothing until
    // `end_child` (or use the helpers below).
    Ui(Ui& parent, UiBuilder builder);
    Ui(const Ui&) = delete;
    Ui& operator=(const Ui&) = delete;

    Context& ctx() const { return *ctx_; }
    Id id() const { return entry_.id; }
    const UiStackEntry& stack() const { return entry_; }
    LayerId layer() const { return painter_.layer(); }
    Rect clip_rect() const { return painter_.clip(); }
    // Narrows the clip to the rectangle.
    void set_clip_rect(Rect clip);
    Painter& painter() { return painter_; }
    const Painter& painter() const { return painter_; }
    bool enabled() const { return enabled_; }
    void disable() { enabled_ = false; }
    // The invisible first pass of a new area: nothing it paints is shown.
    bool is_sizing_pass() const { return sizing_pass_; }
    bool is_invisible() const { return invisible_; }
    void set_opacity(float f) { painter_.set_opacity(f); }
    float opacity() const { return painter_.opacity(); }

    // Style: shared until the first change.
    const Style& style() const { return *style_; }
    const std::shared_ptr<const Style>& style_ptr() const { return style_; }
    Style& style_mut();
    void set_style(std::shared_ptr<const Style> style);
    const Spacing& spacing() const { return style_->spacing; }
    void set_item_spacing(Vec2 spacing);

    // Tags on this region's stack entry.
    template <class T>
    void set_tag(std::string name, T value) {
        for (auto& t : entry_.tags) {
            if (t.name == name) {
                t.value = std::move(value);
                return;
            }
        }
        entry_.tags.push_back({std::move(name), std::any(std::move(value))});
    }
    // The innermost value of the tag, walking this region and its parents.
    template <class T>
    const T* find_tag(std::string_view name) const {
        for (const UiStackEntry* e = &entry_; e != nullptr; e = e->parent) {
            if (const T* v = e->tag<T>(name)) return v;
        }
        return nullptr;
    }

    // Layout.
    const Layout& layout() const { return layout_; }
    Rect max_rect() const { return max_rect_; }
    Rect min_rect() const { return min_rect_; }  // what items have used
    Rect available_rect() const;
    Vec2 available_size() const;
    float available_width() const { return available_size().x; }
    void set_min_width(float width);
    void set_max_width(float width);
    void set_width(float width);  // exactly
    void set_min_height(float height);
    void set_max_height(float height);
    void add_space(float amount);
    // The id the next allocation will get.
    Id next_auto_id() const { return child_id(entry_.id, auto_counter_); }
    void skip_auto_id() { ++auto_counter_; }
    // A widget's id: the one given, else the next automatic id, used up.
    Id widget_id(std::optional<Id> given) {
        if (given) return *given;
        const Id id = next_auto_id();
        skip_auto_id();
        return id;
    }

    // Allocation: an item rectangle placed by the layout, and its response.
    Rect allocate_space(Vec2 desired);
    Response allocate_exact_size(Vec2 size, Sense sense);
    Response allocate_at_least(Vec2 size, Sense sense);
    Response allocate_rect(Rect rect, Sense sense);  // also grows the used rectangle
    // The response of a rectangle under an id, without allocating.
    Response interact(Rect rect, Id id, Sense sense);
    bool is_rect_visible(Rect rect) const;
    // Asks the enclosing scroll area to bring the rectangle into view (just
    // enough, or aligned when given), on each axis the area scrolls.
    void scroll_to_rect(Rect rect, std::optional<Align> align = std::nullopt) { scroll_to_rect(rect, align, align); }
    void scroll_to_rect(Rect rect, std::optional<Align> align_x, std::optional<Align> align_y);

    // Child regions: build `content` inside, then allocate what it used.
    template <class F>
    decltype(auto) scope(UiBuilder builder, F&& content) {
        Ui child(*this, std::move(builder));
        if constexpr (std::is_void_v<decltype(content(child))>) {
            content(child);
            end_child(child);
        } else {
            decltype(auto) r = content(child);
            end_child(child);
            return r;
        }
    }
    template <class F>
    decltype(auto) with_layout(Layout layout, F&& content) {
        return scope(UiBuilder{.layout = layout}, std::forward<F>(content));
    }
    template <class F>
    decltype(auto) vertical(F&& content) {
        return with_layout(Layout::top_down(), std::forward<F>(content));
    }
    template <class F>
    decltype(auto) vertical_centered(F&& content) {
        return with_layout(Layout::top_down(Align::Center), std::forward<F>(content));
    }
    template <class F>
    decltype(auto) horizontal(F&& content) {
        return with_layout(Layout::left_to_right(), std::forward<F>(content));
    }
    template <class F>
    decltype(auto) horizontal_wrapped(F&& content) {
        return with_layout(Layout::horizontal_wrapped(), std::forward<F>(content));
    }
    template <class F>
    decltype(auto) push_id(std::uint64_t salt, F&& content) {
        return scope(UiBuilder{.id_salt = salt}, std::forward<F>(content));
    }
    template <class F>
    decltype(auto) add_enabled_ui(bool enabled, F&& content) {
        return scope(UiBuilder{.enabled = enabled}, std::forward<F>(content));
    }
    // Allocates the child's used rectangle in this region.
    void end_child(const Ui& child) { advance_after(child.min_rect_); }
    // Moves the layout past a rectangle placed in this region.
    void advance_after(Rect used);

private:
    friend class ui_detail::Core;
    void place(Rect item);

    Context* ctx_;
    ui_detail::Core* core_;
    std::shared_ptr<const Style> style_;
    Painter painter_;
    Layout layout_;
    Rect max_rect_;
    Rect min_rect_;
    Pos2 cursor_;                      // where the next item goes
    float row_height_ = 0.0f;          // of the current row in horizontal layouts
    std::optional<float> row_extent_;  // the height items of a row are aligned in
    bool row_empty_ = true;
    bool enabled_ = true;
    bool sizing_pass_ = false;
    bool invisible_ = false;
    std::uint64_t auto_counter_ = 0;
    UiStackEntry entry_;
};

// A float made safe for sizes: NaN and negative values give 0, infinity gives `limit`.
float clean_size(float v, float limit);
Rect rect_from_min_size(Pos2 min, Vec2 size);
Rect rect_union(Rect a, Rect b);
Rect rect_intersect(Rect a, Rect b);

// The response of an id in the previous pass, when it was shown there.
std::optional<Response> previous_response(Context& ctx, Id id);

// The widget being dragged with the primary button, when there is one.
std::optional<Id> dragged_id(Context& ctx);
// Ends the widget drag in progress: no widget takes the held press again
// until the next one.
void stop_dragging(Context& ctx);

// How far a drag moved in this pass: all the way from the press in the pass
// the drag began, the pointer's motion in later passes (the release's too).
Vec2 drag_motion(Context& ctx, const Response& response);

}  // namespace orrin::ulvar::gui
