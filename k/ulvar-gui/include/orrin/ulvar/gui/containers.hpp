// Containers: frames, floating areas, windows, popups, menus, the modal
// overlay, panels, scroll areas, grids, collapsing sections and tooltips.
//
// A floating area is placed by id and remembers its position and size in the
// GUI memory. A new area's first pass is its sizing pass: it lays out and
// measures its content but shows nothing (`Ui::is_sizing_pass`). A caller
// that wants it at its size at once asks for the pass to be discarded; the
// area then shows in the same frame, otherwise in the next.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "orrin/ulvar/gui/ui.hpp"
#include "orrin/ulvar/gui/widgets.hpp"

namespace orrin::ulvar::gui {

namespace containers_detail {
// Runs content, standing in an empty value for what returns nothing.
template <class F, class A>
auto call(F& content, A& arg) {
    if constexpr (std::is_void_v<std::invoke_result_t<F&, A&>>) {
        content(arg);
        return std::monostate{};
    } else {
        return content(arg);
    }
}
template <class F, class A = Ui>
using Result = decltype(call(std::declval<F&>(), std::declval<A&>()));
}  // namespace containers_detail

template <class R>
struct InnerResponse {
    R inner;
    Response response;
};

// --- Frames -------------------------------------------------------------------

struct Frame {
    Margin inner_margin;
    Margin outer_margin;
    Color32 fill;
    Stroke stroke;
    CornerRadius corner_radius;
    Shadow shadow;
    friend bool operator==(const Frame&, const Frame&) = default;

    static Frame none() { return {}; }
    static Frame popup(const Style& style);
    static Frame menu(const Style& style);
    static Frame window(const Style& style);
    static Frame panel(const Style& style);

    // The shadow (nothing without one) and the framed rectangle, for the
    // frame around `rect` (inner margin included).
    Shape shadow_shape(Rect rect) const;
    Shape fill_shape(Rect rect) const;

    template <class F>
    InnerResponse<containers_detail::Result<F>> show(Ui& ui, F&& content) const {
        Prepared p;
        begin(ui, p);
        auto inner = containers_detail::call(content, *p.content);
        Response r = end(ui, p);
        return {std::move(inner), r};
    }

    struct Prepared {
        std::optional<Ui> content;
        ShapeIdx shadow_slot;
        ShapeIdx fill_slot;
    };
    void begin(Ui& ui, Prepared& p) const;
    Response end(Ui& ui, Prepared& prepared) const;
};

// --- Areas --------------------------------------------------------------------

struct AreaState {
    Pos2 pos;
    Vec2 size;
};

class Area {
public:
    explicit Area(Id id) : id_(id) {}
    Area& order(Order order) {
        order_ = order;
        return *this;
    }
    // The area's anchor point sits at the bounds' same point, moved by `offset`.
    Area& anchor(Align2 align, Vec2 offset) {
        anchor_ = std::pair{align, offset};
        return *this;
    }
    Area& fixed_pos(Pos2 pos) {
        fixed_ = pos;
        return *this;
    }
    // Keeps the area inside the rectangle (the screen unless set).
    Area& constrain_to(Rect bounds) {
        bounds_ = bounds;
        return *this;
    }
    Area& kind(UiKind kind) {
        kind_ = kind;
        return *this;
    }
    Area& menu(MenuConfig config) {
        menu_ = config;
        return *this;
    }
    // Whether a new area gets its invisible sizing pass (on unless cleared).
    Area& sizing_pass(bool allowed) {
        sizing_ = allowed;
        return *this;
    }
    // The rectangle that takes the pointer, instead of the area's own.
    Area& interactable_rect(Rect rect) {
        interactable_ = rect;
        return *this;
    }
    Area& layout(Layout layout) {
        layout_ = layout;
        return *this;
    }
    LayerId layer() const { return {order_, id_}; }
    Id id() const { return id_; }

    template <class F>
    InnerResponse<containers_detail::Result<F>> show(Context& ctx, F&& content) {
        Prepared p;
        begin(ctx, p);
        auto inner = containers_detail::call(content, *p.ui);
        Response r = end(ctx, p);
        return {std::move(inner), r};
    }

    // What the area remembered in an earlier pass.
    static std::optional<AreaState> remembered(Context& ctx, Id id);
    static std::optional<Vec2> remembered_size(Context& ctx, Id id);

    struct Prepared {
        std::optional<Ui> ui;
        Pos2 pos;
        bool sizing = false;
    };
    void begin(Context& ctx, Prepared& p) const;
    Response end(Context& ctx, Prepared& prepared) const;

private:
    Id id_;
    Order order_ = Order::Middle;
    std::optional<std::pair<Align2, Vec2>> anchor_;
    std::optional<Pos2> fixed_;
    std::optional<Rect> bounds_;
    UiKind kind_ = UiKind::Area;
    std::optional<MenuConfig> menu_;
    bool sizing_ = true;
    std::optional<Rect> interactable_;
    Layout layout_ = Layout::top_down();
};

// --- Popups -------------------------------------------------------------------

namespace popup {
// At most one popup is open per viewport: opening one closes the other.
void open(Context& ctx, Id id);
void close(Context& ctx, Id id);
void toggle(Context& ctx, Id id);
bool is_open(Context& ctx, Id id);
void close_all(Context& ctx);
// Closes the popup on an Escape press, or on a primary click outside both
// its rectangle and the anchor's.
void close_on_escape_or_click_outside(Context& ctx, Id id, Rect popup_rect, Rect anchor_rect);
}  // namespace popup
bool any_popup_open(Context& ctx);

// The open popup `id` below the anchor's response, in a popup frame.
template <class F>
std::optional<containers_detail::Result<F>> popup_below(Ui& ui, Id id, const Response& anchor, F&& content) {
    Context& ctx = ui.ctx();
    if (!popup::is_open(ctx, id)) return std::nullopt;
    const Frame frame = Frame::popup(ui.style());
    auto r = Area(id)
                 .order(Order::Foreground)
                 .kind(UiKind::Popup)
                 .fixed_pos({anchor.rect.min.x, anchor.rect.max.y + ui.spacing().item_spacing.y})
                 .show(ctx, [&](Ui& inner) { return frame.show(inner, content).inner; });
    popup::close_on_escape_or_click_outside(ctx, id, r.response.rect, anchor.rect);
    return std::move(r.inner);
}

// --- Menus --------------------------------------------------------------------

namespace menu {

// The toolkit's record of a menu: its open submenu, and the last pass it was shown in.
struct MenuState {
    std::optional<Id> open_item;
    std::uint64_t shown_pass = 0;
};
inline Id state_id(Id menu) { return child_id(menu, "menu_state"); }
inline LayerId layer(Id menu) { return {Order::Foreground, menu}; }
// The open item; dropped when the menu was not shown in the pass before.
std::optional<Id> open_item(Context& ctx, Id menu);
void set_open_item(Context& ctx, Id menu, std::optional<Id> item);
void mark_shown(Context& ctx, Id menu);
void move_to_top(Context& ctx, Id menu);

struct EnclosingMenu {
    Id id;
    bool bar = false;
};
// The nearest region with a menu configuration, or else the nearest menu or popup region.
std::optional<EnclosingMenu> enclosing(const Ui& ui);
// Inside a menu body (not a bar).
bool inside_menu(const Ui& ui);

// A menu bar: a row whose menus open from its buttons.
template <class F>
decltype(auto) bar(Ui& ui, F&& content) {
    return ui.scope(UiBuilder{.layout = Layout::left_to_right(), .kind = UiKind::Menu, .menu = MenuConfig{true}},
                    std::forward<F>(content));
}

struct MenuArea {
    Area area;
    Frame frame;
};
MenuArea menu_area(const Ui& ui, Id menu, Pos2 pos);

// A menu popup attached to a response: a click on it toggles the menu.
template <class F>
std::optional<containers_detail::Result<F>> popup_on(Ui& ui, const Response& anchor, Id menu, F&& content) {
    Context& ctx = ui.ctx();
    if (anchor.clicked()) popup::toggle(ctx, menu);
    if (!popup::is_open(ctx, menu)) return std::nullopt;
    if (anchor.clicked()) move_to_top(ctx, menu);
    mark_shown(ctx, menu);
    MenuArea m = menu_area(ui, menu, {anchor.rect.min.x, anchor.rect.max.y});
    auto r = m.area.show(ctx, [&](Ui& inner) { return m.frame.show(inner, content).inner; });
    popup::close_on_escape_or_click_outside(ctx, menu, r.response.rect, anchor.rect);
    return std::move(r.inner);
}

// The submenu's id of the button with this id.
inline Id submenu_id(Id button) { return child_id(button, "submenu"); }

// A button inside a menu with "⏵" after its text; hovering or clicking it
// opens its submenu beside it.
template <class F>
std::pair<Response, std::optional<containers_detail::Result<F>>> submenu_button(Ui& ui, std::string_view text,
                                                                                F&& content) {
    Context& ctx = ui.ctx();
    const auto parent = enclosing(ui);
    const Id sub = submenu_id(ui.next_auto_id());
    const bool was_open = parent && open_item(ctx, parent->id) == sub;
    Response r = button(ui, ButtonOptions{.text = text, .open = was_open, .trailing = "\u23F5", .frame = false});
    if (!parent) return {r, std::nullopt};
    if (r.hovered || r.clicked()) set_open_item(ctx, parent->id, sub);
    if (open_item(ctx, parent->id) != sub) return {r, std::nullopt};
    if (!was_open) move_to_top(ctx, sub);
    mark_shown(ctx, sub);
    MenuArea m = menu_area(ui, sub, {r.rect.max.x, r.rect.min.y});
    auto shown = m.area.show(ctx, [&](Ui& inner) { return m.frame.show(inner, content).inner; });
    return {r, std::move(shown.inner)};
}

}  // namespace menu

// --- Modal overlay ------------------------------------------------------------

template <class R>
struct ModalResponse {
    R inner;
    Response response;           // the card
    Response backdrop_response;  // the whole screen outside the card
    bool is_top_modal = false;
};

// An area above everything else that blocks hover and clicks beneath it.
class Modal {
public:
    explicit Modal(Id id) : id_(id) {}
    Modal& anchor(Align2 align, Vec2 offset) {
        anchor_ = {align, offset};
        return *this;
    }
    Modal& constrain_to(Rect bounds) {
        bounds_ = bounds;
        return *this;
    }
    Modal& backdrop_color(Color32 color) {
        backdrop_ = color;
        return *this;
    }
    Modal& frame(Frame frame) {
        frame_ = frame;
        return *this;
    }
    LayerId layer() const { return {Order::Foreground, id_}; }

    template <class F>
    ModalResponse<containers_detail::Result<F>> show(Context& ctx, F&& content) {
        Prepared p;
        begin(ctx, p);
        auto inner = containers_detail::call(content, *p.frame_prepared.content);
        Response card = end(ctx, p);
        return {std::move(inner), card, p.backdrop, p.top};
    }

    struct Prepared {
        Area::Prepared area;
        Frame::Prepared frame_prepared;
        Response backdrop;
        bool top = false;
    };
    void begin(Context& ctx, Prepared& p) const;
    Response end(Context& ctx, Prepared& prepared) const;

private:
    Area area() const;
    Id id_;
    std::pair<Align2, Vec2> anchor_{Align2::center_center(), {}};
    std::optional<Rect> bounds_;
    Color32 backdrop_{0, 0, 0, 100};
    std::optional<Frame> frame_;
};

// --- Panels -------------------------------------------------------------------

// A panel's region over the screen rectangle it takes, with its frame painted.
class Panel {
public:
    Panel& frame(Frame frame) {
        frame_ = frame;
        return *this;
    }
    template <class F>
    InnerResponse<containers_detail::Result<F>> show(Context& ctx, F&& content) const {
        Prepared p;
        begin(ctx, p);
        auto inner = containers_detail::call(content, *p.ui);
        return {std::move(inner), p.response};
    }
    struct Prepared {
        std::optional<Ui> ui;
        Response response;
    };
    void begin(Context& ctx, Prepared& p) const;

protected:
    explicit Panel(Id id) : id_(id) {}
    // The rectangle the panel takes from the screen area left.
    virtual Rect take(Context& ctx, const Frame& frame) const = 0;
    virtual bool separator() const { return false; }
    ~Panel() = default;
    Id id_;
    std::optional<Frame> frame_;
};

// A strip along the bottom of the screen area panels have not taken yet.
class BottomPanel final : public Panel {
public:
    explicit BottomPanel(Id id) : Panel(id) {}
    BottomPanel& exact_height(float height) {
        height_ = height;
        return *this;
    }
    BottomPanel& frame(Frame frame) {
        frame_ = frame;
        return *this;
    }
    BottomPanel& show_separator_line(bool show) {
        separator_ = show;
        return *this;
    }

private:
    Rect take(Context& ctx, const Frame& frame) const override;
    bool separator() const override { return separator_; }
    std::optional<float> height_;
    bool separator_ = true;
};

// The rest of the screen once the panels took theirs.
class CentralPanel final : public Panel {
public:
    CentralPanel() : Panel(id_of("central_panel")) {}
    CentralPanel& frame(Frame frame) {
        frame_ = frame;
        return *this;
    }

private:
    Rect take(Context& ctx, const Frame& frame) const override;
};

// The screen area panels have not taken yet in this pass.
Rect available_screen_rect(Context& ctx);

// --- Scroll areas -------------------------------------------------------------

struct ScrollState {
    float offset = 0.0f;  // vertical
    float content_height = 0.0f;
    float content_width = 0.0f;
    float viewport_height = 0.0f;
    // While the bar is dragged: where the handle was grabbed, from its top.
    std::optional<float> bar_grab;
    float offset_x = 0.0f;
    float viewport_width = 0.0f;
    std::optional<float> bar_grab_x;  // from the horizontal handle's left end
};

template <class R>
struct ScrollAreaOutput {
    R inner;
    Id id = Id::from_raw(1);
    Rect inner_rect;  // the visible part
    float content_height = 0.0f;
    float offset = 0.0f;  // vertical
    float content_width = 0.0f;
    float offset_x = 0.0f;
};

// A region that scrolls vertically, horizontally or both (the wheel, Shift
// with the wheel sideways, a request to bring a rectangle into view, or
// dragging a bar) with thin floating bars. A press on a bar beside its handle
// centres the handle there.
class ScrollArea {
public:
    static ScrollArea vertical() { return ScrollArea(false, true); }
    static ScrollArea horizontal() { return ScrollArea(true, false); }
    static ScrollArea both() { return ScrollArea(true, true); }
    ScrollArea& id_salt(std::uint64_t salt) {
        salt_ = salt;
        return *this;
    }
    ScrollArea& id(Id id) {
        id_ = id;
        return *this;
    }
    ScrollArea& max_width(float width) {
        max_size_.x = width;
        return *this;
    }
    ScrollArea& max_height(float height) {
        max_size_.y = height;
        return *this;
    }
    // The least width and height shown while the content overflows on that
    // axis (64 unless set).
    ScrollArea& min_scrolled_width(float width) {
        min_scrolled_.x = width;
        return *this;
    }
    ScrollArea& min_scrolled_height(float height) {
        min_scrolled_.y = height;
        return *this;
    }
    // Shrink to the content's size when it fits (on unless cleared), on both
    // axes or on each.
    ScrollArea& auto_shrink(bool shrink) { return auto_shrink(shrink, shrink); }
    ScrollArea& auto_shrink(bool width, bool height) {
        shrink_ = {width, height};
        return *this;
    }
    bool scrolls_x() const { return axis_[0]; }
    bool scrolls_y() const { return axis_[1]; }

    template <class F>
    ScrollAreaOutput<containers_detail::Result<F>> show(Ui& ui, F&& content) {
        Prepared p;
        begin(ui, p);
        auto inner = containers_detail::call(content, *p.content);
        end(ui, p);
        return output(p, std::move(inner));
    }

    // Lays out `rows` rows of `row_height` points with the style's vertical
    // item spacing between them, but calls `content(ui, first, end)` only for
    // the rows [first, end) that meet the visible part; the content height is
    // the whole list's.
    template <class F>
    ScrollAreaOutput<std::monostate> show_rows(Ui& ui, float row_height, std::size_t rows, F&& content) {
        // The list's height is known before its first pass.
        known_height_ = list_height(row_height, rows, ui.spacing().item_spacing.y);
        Prepared p;
        begin(ui, p);
        known_height_.reset();
        const RowRange range = visible_rows(p, row_height, rows);
        p.content->add_space(range.skip);
        content(*p.content, range.first, range.end);
        p.content->set_min_height(range.total);
        end(ui, p);
        return output(p, std::monostate{});
    }

    struct Prepared {
        std::optional<Ui> content;
        Id id = Id::from_raw(1);
        Rect viewport;
        ScrollState state;
        bool overflow = false;
    };
    void begin(Ui& ui, Prepared& p) const;
    void end(Ui& ui, Prepared& prepared) const;

    struct RowRange {
        std::size_t first = 0;
        std::size_t end = 0;
        float skip = 0.0f;   // the space above the first row
        float total = 0.0f;  // the whole list's height
    };
    // The rows that meet the viewport of a prepared area.
    static RowRange visible_rows(const Prepared& p, float row_height, std::size_t rows);
    // rows × (row height + gap) − gap.
    static float list_height(float row_height, std::size_t rows, float gap);

private:
    ScrollArea(bool x, bool y) : axis_{x, y} {}
    template <class R>
    static ScrollAreaOutput<R> output(const Prepared& p, R inner) {
        return {std::move(inner), p.id, p.viewport, p.state.content_height, p.state.offset, p.state.content_width,
                p.state.offset_x};
    }

    std::array<bool, 2> axis_;
    std::uint64_t salt_ = 0;
    std::optional<Id> id_;
    Vec2 max_size_{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    Vec2 min_scrolled_{64.0f, 64.0f};
    std::array<bool, 2> shrink_{true, true};
    std::optional<float> known_height_;
};

// --- Windows ------------------------------------------------------------------

struct WindowState {
    Pos2 pos;
    std::optional<Vec2> size;    // absent while the window follows its content
    float content_width = 0.0f;  // in the pass before
};

// A floating window: a title bar that moves it, a close control, edges and
// a lower right corner that resize it. The position and size given are
// defaults: once the window was shown, the ones it remembers under its id
// win; without a size it follows its content. It is an area, so a new window
// first has its invisible sizing pass. A press on it raises it.
class Window {
public:
    Window(Id id, std::string_view title) : id_(id), title_(title) {}
    Window& default_pos(Pos2 pos) {
        default_pos_ = pos;
        return *this;
    }
    Window& default_size(Vec2 size) {
        default_size_ = size;
        return *this;
    }
    Window& min_size(Vec2 size) {
        min_size_ = size;
        return *this;
    }
    Window& max_size(Vec2 size) {
        max_size_ = size;
        return *this;
    }
    // Keeps the window inside the rectangle (unless set, what the panels drawn
    // before it left of the screen).
    Window& constrain_to(Rect bounds) {
        bounds_ = bounds;
        return *this;
    }
    // Shown while the flag is set; the close control clears it.
    Window& open(bool* open) {
        open_ = open;
        return *this;
    }
    Window& resizable(bool resizable) {
        resizable_ = resizable;
        return *this;
    }
    Id id() const { return id_; }
    LayerId layer() const { return {Order::Middle, id_}; }

    // The window's response and what the content returned; nothing while closed.
    template <class F>
    std::optional<InnerResponse<containers_detail::Result<F>>> show(Context& ctx, F&& content) {
        if (open_ != nullptr && !*open_) return std::nullopt;
        Prepared p;
        begin(ctx, p);
        auto inner = containers_detail::call(content, *p.content);
        Response r = end(ctx, p);
        return InnerResponse<containers_detail::Result<F>>{std::move(inner), r};
    }

    static std::optional<WindowState> remembered(Context& ctx, Id id) { return ctx.memory().get_temp<WindowState>(id); }

    struct Prepared {
        Area::Prepared area;
        Frame::Prepared frame;
        std::optional<Ui> content;
        WindowState state;
        Rect bounds;
        Response title_bar;
        Response close;
        ShapeIdx rule;  // the line under the title bar, across the final width
        float rule_y = 0.0f;
    };
    void begin(Context& ctx, Prepared& p) const;
    Response end(Context& ctx, Prepared& p) const;

private:
    Area area(const Prepared& p) const;
    Id id_;
    std::string_view title_;
    std::optional<Pos2> default_pos_;
    std::optional<Vec2> default_size_;
    Vec2 min_size_{96.0f, 32.0f};
    Vec2 max_size_{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    std::optional<Rect> bounds_;
    bool* open_ = nullptr;
    bool resizable_ = true;
};

// --- Grids --------------------------------------------------------------------

// Column widths and row heights a grid measured, kept under its id.
struct GridState {
    std::vector<float> widths;  // of the pass before
    std::vector<float> heights;
    std::vector<float> next_widths;  // being measured
    std::vector<float> next_heights;
    bool shown = false;
};

// Cells in rows: each column is as wide as its widest cell of the pass
// before, at least the minimum width. A new grid whose columns change in its
// first pass asks for that pass to be discarded ("align grid columns"), so
// that it shows aligned in its first visible frame.
class Grid {
public:
    explicit Grid(Id id) : id_(id) {}
    Grid& striped(bool striped) {
        striped_ = striped;
        return *this;
    }
    Grid& min_col_width(float width) {
        min_col_width_ = width;
        return *this;
    }
    Grid& min_row_height(float height) {
        min_row_height_ = height;
        return *this;
    }
    Grid& spacing(Vec2 spacing) {
        spacing_ = spacing;
        return *this;
    }

    class Rows;
    template <class F>
    InnerResponse<containers_detail::Result<F, Rows>> show(Ui& ui, F&& content) const;

    static constexpr std::string_view kDiscardReason = "align grid columns";

private:
    Id id_;
    bool striped_ = false;
    float min_col_width_ = 0.0f;
    std::optional<float> min_row_height_;
    std::optional<Vec2> spacing_;
};

// The rows of a grid being built: cells left to right, `end_row` between rows.
class Grid::Rows {
public:
    // The next cell of the row: content laid out left to right, centred in
    // the row's height.
    template <class F>
    decltype(auto) cell(F&& content) {
        Ui child(ui_, UiBuilder{.max_rect = begin_cell(), .layout = Layout::left_to_right(Align::Center)});
        if constexpr (std::is_void_v<std::invoke_result_t<F&, Ui&>>) {
            content(child);
            end_cell(child);
        } else {
            decltype(auto) r = content(child);
            end_cell(child);
            return r;
        }
    }
    void end_row();
    Ui& ui() { return ui_; }
    std::size_t row() const { return row_; }
    std::size_t column() const { return col_; }

private:
    friend class Grid;
    Rows(Ui& ui, const Grid& grid);
    Rect begin_cell();
    void end_cell(const Ui& cell);
    Response finish();
    float col_width(std::size_t col) const;
    float row_height(std::size_t row) const;

    Ui& ui_;
    const Grid& grid_;
    GridState state_;
    Vec2 spacing_;
    Pos2 origin_;
    float y_ = 0.0f;  // the current row's top
    float row_used_ = 0.0f;
    float right_ = 0.0f;  // the widest row's right end
    std::size_t row_ = 0;
    std::size_t col_ = 0;
    float x_ = 0.0f;  // the next cell's left
    ShapeIdx stripe_;
    bool stripe_pending_ = false;
};

template <class F>
InnerResponse<containers_detail::Result<F, Grid::Rows>> Grid::show(Ui& ui, F&& content) const {
    Rows rows(ui, *this);
    auto inner = containers_detail::call(content, rows);
    return {std::move(inner), rows.finish()};
}

// --- Collapsing sections ------------------------------------------------------

template <class R>
struct CollapsingResponse {
    Response header;
    std::optional<R> body;  // when open
    bool open = false;
};

// A header that opens and closes the body below it; the open state lives in
// the temporary memory under the header's id.
class CollapsingHeader {
public:
    explicit CollapsingHeader(std::string_view title) : title_(title) {}
    CollapsingHeader& id(Id id) {
        id_ = id;
        return *this;
    }
    CollapsingHeader& default_open(bool open) {
        default_open_ = open;
        return *this;
    }
    template <class F>
    CollapsingResponse<containers_detail::Result<F>> show(Ui& ui, F&& body) const {
        CollapsingResponse<containers_detail::Result<F>> out;
        out.header = header(ui, out.open);
        if (out.open) {
            Ui inner(ui, UiBuilder{.max_rect = body_rect(ui), .layout = Layout::top_down()});
            out.body = containers_detail::call(body, inner);
            ui.end_child(inner);
        }
        return out;
    }

    static bool is_open(Context& ctx, Id id, bool default_open);

private:
    static Rect body_rect(const Ui& ui);  // indented
    Response header(Ui& ui, bool& open) const;
    std::string_view title_;
    std::optional<Id> id_;
    bool default_open_ = false;
};

// --- Tooltips -----------------------------------------------------------------

struct TooltipOptions {
    bool at_pointer = false;  // beside the pointer instead of below the widget
    float gap = 4.0f;         // points from the widget or the pointer
    bool wrap = true;         // wrap at the style's tooltip width, else one row
    std::optional<float> min_width{};
};

// Shows the text beside a hovered widget once the pointer has stayed on it
// for the style's tooltip delay (a repaint is asked for when it is due).
void show_tooltip_text(Ui& ui, const Response& response, std::string_view text, const TooltipOptions& options = {});
// Attaches the hover text: shown while the widget is enabled.
Response& on_hover_text(Ui& ui, Response& response, std::string_view text, const TooltipOptions& options = {});
// Attaches the text shown while the widget is disabled (the reason).
Response& on_disabled_hover_text(Ui& ui, Response& response, std::string_view text, const TooltipOptions& options = {});

}  // namespace orrin::ulvar::gui
