#include "orrin/ulvar/gui/context.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <numeric>

#include "orrin/base/assert.hpp"
#include "ui_core.hpp"

namespace orrin::ulvar::gui {

namespace {

float round_to_32nd(float v) { return std::round(v * 32.0f) / 32.0f; }

bool is_arrow(Key k) { return k == Key::ArrowDown || k == Key::ArrowLeft || k == Key::ArrowRight || k == Key::ArrowUp; }

}  // namespace

void FullOutput::clear() {
    platform.commands.clear();
    platform.viewport_commands.clear();
    platform.cursor = CursorIcon::Default;
    platform.ime.reset();
    platform.accessibility.clear();
    platform.access_events.clear();
    shapes.clear();
    textures_delta.set.clear();
    textures_delta.free.clear();
    repaint_delay.reset();
    discards.clear();
    passes = 0;
}

Context::Context() : core_(std::make_unique<ui_detail::Core>()) { current_ = &viewports_[kRootViewport]; }

Context::~Context() = default;

void Context::run(RawInput& raw, FunctionRef<void(Context&)> ui, FullOutput& out) {
    sanitize(raw);
    {
        Lock lock(*this, true);
        check(!running_, "gui frame started inside a frame");
        running_ = true;
        current_ = &viewports_[raw.viewport];
        current_id_ = raw.viewport;
        pass_index_ = 0;
        completed_passes_ = 0;
        discards_.clear();
        commands_.clear();
        viewport_commands_.clear();
    }
    for (;;) {
        {
            Lock lock(*this, true);
            ++current_->pass_number;
            discard_pending_ = false;
            pass_.cursor = CursorIcon::Default;
            pass_.ime.reset();
            recycle_access_nodes(pass_.accessibility);
            recycle_path_points(pass_.shapes);
            pass_.shapes.clear();
        }
        each_plugin([&](Plugin& p) { p.input_hook(*this, raw); });
        sanitize(raw);
        {
            Lock lock(*this, true);
            current_->input.begin_pass(raw);
            if (pass_index_ == 0) fonts_->begin_frame(current_->input.pixels_per_point);
            begin_focus_pass(current_->focus, current_->input);
        }
        core_->begin_pass(*this);
        each_plugin([this](Plugin& p) { p.on_begin_pass(*this); });
        ui(*this);
        each_plugin([this](Plugin& p) { p.on_end_pass(*this); });
        core_->end_pass(*this);
        Lock lock(*this, true);
        end_focus_pass(current_->focus);
        layers_.end_pass();
        ++completed_passes_;
        if (!discard_pending_) break;
        ++pass_index_;
        // A later pass sees only what the input hooks release, with the
        // modifiers the previous pass ended with.
        raw.events.clear();
        raw.modifiers = current_->input.modifiers;
    }
    {
        Lock lock(*this, true);
        recycle_access_nodes(out.platform.accessibility);
        recycle_path_points(out.shapes);
    }
    out.clear();
    {
        Lock lock(*this, true);
        std::swap(out.platform.commands, commands_);
        std::swap(out.platform.viewport_commands, viewport_commands_);
        out.platform.cursor = pass_.cursor;
        out.platform.ime = pass_.ime;
        std::swap(out.platform.accessibility, pass_.accessibility);
        note_access_changes(out.platform);
        std::swap(out.shapes, pass_.shapes);
        layers_.arrange(out.shapes);
        if (auto atlas = fonts_->take_atlas_delta()) out.textures_delta.set.push_back(std::move(*atlas));
        std::swap(out.discards, discards_);
        out.repaint_delay = std::exchange(repaint_delay_, std::nullopt);
        out.passes = completed_passes_;
        settle_next_frame(out);
        running_ = false;
    }
    each_plugin([&](Plugin& p) { p.output_hook(*this, out); });
}

std::shared_ptr<const Style> Context::style() const {
    Lock lock(*this, false);
    const bool dark = styles_.preference == ThemePreference::Dark ||
                      (styles_.preference == ThemePreference::System &&
                       current_->input.system_theme.value_or(SystemTheme::Dark) == SystemTheme::Dark);
    return dark ? styles_.dark : styles_.light;
}

StyleSet Context::styles() const {
    Lock lock(*this, false);
    return styles_;
}

void Context::set_style(bool dark, std::shared_ptr<const Style> style) {
    check(style != nullptr, "gui style must not be null");
    Lock lock(*this, true);
    (dark ? styles_.dark : styles_.light) = std::move(style);
}

void Context::set_theme_preference(ThemePreference preference) {
    Lock lock(*this, true);
    styles_.preference = preference;
}

bool Context::dark_mode() const { return style()->visuals.dark_mode; }

Id Context::viewport() const {
    Lock lock(*this, false);
    return current_id_;
}

std::uint64_t Context::pass_number() const {
    Lock lock(*this, false);
    return current_->pass_number;
}

std::uint64_t Context::pass_number_of(Id viewport) const {
    Lock lock(*this, false);
    const auto it = viewports_.find(viewport);
    return it == viewports_.end() ? 0 : it->second.pass_number;
}

std::uint32_t Context::pass_index() const {
    Lock lock(*this, false);
    return pass_index_;
}

std::uint32_t Context::completed_passes() const {
    Lock lock(*this, false);
    return completed_passes_;
}

std::uint32_t Context::max_passes() const {
    Lock lock(*this, false);
    return max_passes_;
}

void Context::set_max_passes(std::uint32_t passes) {
    Lock lock(*this, true);
    max_passes_ = std::max<std::uint32_t>(passes, 1);
}

void Context::request_discard(std::string reason) {
    Lock lock(*this, true);
    const bool refused = pass_index_ + 1 >= max_passes_;
    discards_.push_back({current_->pass_number, std::move(reason), refused});
    if (!refused) discard_pending_ = true;
}

bool Context::will_discard() const {
    Lock lock(*this, false);
    return discard_pending_;
}

void Context::request_repaint() { note_repaint(0.0); }

void Context::request_repaint_after(double seconds) {
    if (std::isnan(seconds)) return;
    note_repaint(std::max(seconds, 0.0));
}

void Context::set_repaint_callback(std::function<void(const RepaintRequest&)> callback) {
    auto shared =
        callback ? std::make_shared<const std::function<void(const RepaintRequest&)>>(std::move(callback)) : nullptr;
    Lock lock(*this, true);
    repaint_callback_ = std::move(shared);
}

void Context::note_repaint(double delay) {
    std::shared_ptr<const std::function<void(const RepaintRequest&)>> callback;
    Id viewport = kRootViewport;
    {
        Lock lock(*this, true);
        repaint_delay_ = repaint_delay_ ? std::min(*repaint_delay_, delay) : delay;
        callback = repaint_callback_;
        viewport = current_id_;
    }
    if (callback && std::isfinite(delay)) (*callback)(RepaintRequest{viewport, delay});
}

double Context::input_time() const {
    Lock lock(*this, false);
    return current_->input.time;
}

Rect Context::screen_rect() const {
    Lock lock(*this, false);
    const Rect r = current_->input.screen_rect;
    return {{round_to_32nd(r.min.x), round_to_32nd(r.min.y)}, {round_to_32nd(r.max.x), round_to_32nd(r.max.y)}};
}

Modifiers Context::modifiers() const {
    Lock lock(*this, false);
    return current_->input.modifiers;
}

bool Context::key_down(Key key) const {
    Lock lock(*this, false);
    return current_->input.key_down(key);
}

bool Context::consume_key(Modifiers modifiers, Key key) {
    Lock lock(*this, true);
    return current_->input.consume_key(modifiers, key) > 0;
}

std::optional<Id> Context::focused() const {
    Lock lock(*this, false);
    return current_->focus.focused;
}

bool Context::has_focus(Id id) const {
    Lock lock(*this, false);
    return current_->focus.focused == id;
}

void Context::request_focus(Id id) {
    Lock lock(*this, true);
    FocusState& f = current_->focus;
    if (f.focused != id) f.filter = {};
    f.focused = id;
    f.pending = FocusDirection::None;
}

void Context::surrender_focus(Id id) {
    Lock lock(*this, true);
    FocusState& f = current_->focus;
    if (f.focused == id) {
        f.focused.reset();
        f.filter = {};
    }
}

bool Context::interested_in_focus(Id id, Rect rect) {
    Lock lock(*this, true);
    FocusState& f = current_->focus;
    f.candidates.push_back({id, rect});
    return f.focused == id;
}

void Context::move_focus(FocusDirection direction) {
    Lock lock(*this, true);
    current_->focus.pending = direction;
}

void Context::cancel_focus_move() { move_focus(FocusDirection::None); }

FocusDirection Context::pending_focus_move() const {
    Lock lock(*this, false);
    return current_->focus.pending;
}

void Context::set_focus_lock_filter(Id id, EventFilter filter) {
    Lock lock(*this, true);
    FocusState& f = current_->focus;
    if (f.focused == id) f.filter = filter;
}

void Context::begin_focus_pass(FocusState& focus, const InputState& input) {
    focus.candidates.clear();
    for (const Event& e : input.events) {
        const auto* k = std::get_if<event::KeyEvent>(&e);
        if (k == nullptr || !k->pressed) continue;
        if (k->key == Key::Tab) {
            focus.pending = k->modifiers.shift ? FocusDirection::Previous : FocusDirection::Next;
        } else if (k->key == Key::Escape) {
            if (!focus.filter.escape) {
                focus.focused.reset();
                focus.filter = {};
                focus.pending = FocusDirection::None;
            }
        } else if (is_arrow(k->key) && focus.focused) {
            const bool horizontal = k->key == Key::ArrowLeft || k->key == Key::ArrowRight;
            if (horizontal ? focus.filter.horizontal_arrows : focus.filter.vertical_arrows) continue;
            focus.pending = k->key == Key::ArrowLeft    ? FocusDirection::Left
                            : k->key == Key::ArrowRight ? FocusDirection::Right
                            : k->key == Key::ArrowUp    ? FocusDirection::Up
                                                        : FocusDirection::Down;
        }
    }
}

void Context::end_focus_pass(FocusState& focus) {
    const auto& list = focus.candidates;
    std::optional<Id> target;
    if (focus.pending != FocusDirection::None && !list.empty()) {
        const auto here = std::find_if(list.begin(), list.end(),
                                       [&](const FocusState::Candidate& c) { return c.id == focus.focused; });
        const std::size_t n = list.size();
        switch (focus.pending) {
            case FocusDirection::Next:
                target = here == list.end() ? list.front().id
                                            : list[(static_cast<std::size_t>(here - list.begin()) + 1) % n].id;
                break;
            case FocusDirection::Previous:
                target = here == list.end() ? list.back().id
                                            : list[(static_cast<std::size_t>(here - list.begin()) + n - 1) % n].id;
                break;
            default: {
                if (here == list.end()) break;
                // The nearest candidate whose centre lies in the direction,
                // straying sideways counting double.
                const Pos2 from = here->rect.center();
                float best = std::numeric_limits<float>::infinity();
                for (const auto& c : list) {
                    if (c.id == here->id) continue;
                    const Vec2 d = c.rect.center() - from;
                    float along = 0, across = 0;
                    switch (focus.pending) {
                        case FocusDirection::Up: along = -d.y, across = d.x; break;
                        case FocusDirection::Down: along = d.y, across = d.x; break;
                        case FocusDirection::Left: along = -d.x, across = d.y; break;
                        default: along = d.x, across = d.y; break;
                    }
                    if (along <= 0) continue;
                    const float score = along + 2.0f * std::abs(across);
                    if (score < best) {
                        best = score;
                        target = c.id;
                    }
                }
                break;
            }
        }
    }
    focus.pending = FocusDirection::None;
    const bool seen =
        std::any_of(list.begin(), list.end(), [&](const FocusState::Candidate& c) { return c.id == focus.focused; });
    if (target) {
        if (focus.focused != target) focus.filter = {};
        focus.focused = target;
    } else if (focus.focused && !seen) {
        focus.focused.reset();
        focus.filter = {};
    }
}

void Context::copy_text(std::string text) {
    Lock lock(*this, true);
    commands_.emplace_back(command::CopyText{std::move(text)});
}

void Context::open_url(std::string url, bool new_tab) {
    Lock lock(*this, true);
    commands_.emplace_back(command::OpenUrl{std::move(url), new_tab});
}

void Context::viewport_command(ViewportCommand command) {
    Lock lock(*this, true);
    viewport_commands_.push_back(command);
}

void Context::set_cursor(CursorIcon icon) {
    Lock lock(*this, true);
    pass_.cursor = icon;
}

void Context::set_ime_output(ImeOutput ime) {
    Lock lock(*this, true);
    pass_.ime = ime;
}

// The output and the pass swap their lists every frame: the lists the next
// frame fills get this frame's room, and spare accessibility nodes with their
// texts' buffers, so that a settled second frame allocates nothing. Later
// frames take the previous output's nodes back.
void Context::settle_next_frame(const FullOutput& out) {
    pass_.shapes.reserve(out.shapes.size());
    const std::vector<AccessNode>& nodes = out.platform.accessibility;
    pass_.accessibility.reserve(nodes.size());
    if (access_spare_.size() < nodes.size()) {
        access_spare_.reserve(2 * nodes.size());
        for (std::size_t i = nodes.size() - access_spare_.size(); i-- > 0;) access_spare_.push_back(nodes[i]);
    }
}

void Context::recycle_access_nodes(std::vector<AccessNode>& nodes) {
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) access_spare_.push_back(std::move(*it));
    nodes.clear();
}

// The node's value is left as it was: the caller sets or clears it, so that
// a value keeps its buffer from frame to frame.
AccessNode& Context::new_access_node(Id id) {
    auto& nodes = pass_.accessibility;
    if (access_spare_.empty()) {
        nodes.push_back(AccessNode{.id = id});
        return nodes.back();
    }
    AccessNode& n = nodes.emplace_back(std::move(access_spare_.back()));
    access_spare_.pop_back();
    n.id = id;
    n.role = Role::Unknown;
    n.name.clear();
    n.enabled = true;
    n.selected = false;
    n.description.clear();
    n.invalid = false;
    return n;
}

void Context::report_access(Id id, Role role, std::string_view name, bool enabled, bool selected,
                            std::optional<std::string_view> value) {
    Lock lock(*this, true);
    AccessNode& n = new_access_node(id);
    n.role = role;
    n.name.assign(name);
    n.enabled = enabled;
    n.selected = selected;
    if (!value) {
        n.value.reset();
    } else if (n.value) {
        n.value->assign(*value);
    } else {
        n.value.emplace(*value);
    }
}

void Context::with_access_node(Id id, FunctionRef<void(AccessNode&)> change) {
    Lock lock(*this, true);
    auto& nodes = pass_.accessibility;
    auto it = std::find_if(nodes.rbegin(), nodes.rend(), [&](const AccessNode& n) { return n.id == id; });
    if (it != nodes.rend()) {
        change(*it);
        return;
    }
    AccessNode& n = new_access_node(id);
    n.value.reset();
    change(n);
}

// A value-change event for each node whose value differs from the one its id
// had in the previous frame.
void Context::note_access_changes(PlatformOutput& out) {
    out.access_events.clear();
    // Only nodes with a value take part: most widgets have none.
    for (const AccessNode& n : out.accessibility) {
        if (!n.value) continue;
        const auto it = std::partition_point(access_order_.begin(), access_order_.end(),
                                             [&](std::uint32_t slot) { return access_values_[slot].first < n.id; });
        if (it == access_order_.end()) continue;
        const auto& [id, previous] = access_values_[*it];
        if (id == n.id && previous != *n.value) {
            out.access_events.push_back({n.id, AccessEventKind::ValueChanged, *n.value, previous});
        }
    }
    // Overwrite in place so the strings keep their buffers.
    access_value_count_ = 0;
    for (const AccessNode& n : out.accessibility) {
        if (!n.value) continue;
        if (access_value_count_ == access_values_.size()) access_values_.emplace_back(n.id, std::string());
        auto& e = access_values_[access_value_count_++];
        e.first = n.id;
        e.second.assign(*n.value);
    }
    access_order_.resize(access_value_count_);
    std::iota(access_order_.begin(), access_order_.end(), 0u);
    std::sort(access_order_.begin(), access_order_.end(), [&](std::uint32_t a, std::uint32_t b) {
        return access_values_[a].first < access_values_[b].first ||
               (access_values_[a].first == access_values_[b].first && a < b);
    });
}

ShapeIdx Context::add_shape(ClippedShape shape) {
    Lock lock(*this, true);
    pass_.shapes.push_back(std::move(shape));
    return {pass_.shapes.size() - 1};
}

namespace {

// At most this many point lists (and shape lists, and meshes) are kept for the next frame.
constexpr std::size_t kSpareLists = 4096;
// How many kept point lists past the next one a path asking for room looks at.
constexpr std::size_t kSpareSearch = 64;

struct Spares {
    std::vector<std::vector<Pos2>>& points;
    std::vector<ShapeList>& lists;
    std::vector<Mesh>& meshes;
};

void collect_storage(std::vector<Shape>& shapes, Spares spare);

void collect_storage(Shape& shape, Spares spare) {
    if (auto* path = std::get_if<PathShape>(&shape.kind)) {
        if (path->points.capacity() > 0 && spare.points.size() < kSpareLists) {
            spare.points.push_back(std::move(path->points));
        }
    } else if (auto* mesh = std::get_if<Mesh>(&shape.kind)) {
        if (mesh->vertices.capacity() + mesh->indices.capacity() > 0 && spare.meshes.size() < kSpareLists) {
            spare.meshes.push_back(std::move(*mesh));
        }
    } else if (auto* list = std::get_if<ShapeList>(&shape.kind)) {
        collect_storage(*list, spare);
        if (list->capacity() > 0 && spare.lists.size() < kSpareLists) {
            list->clear();
            spare.lists.push_back(std::move(*list));
        }
    }
}

// Last first, so that the next frame's first path takes back the first list.
void collect_storage(std::vector<Shape>& shapes, Spares spare) {
    for (auto it = shapes.rbegin(); it != shapes.rend(); ++it) collect_storage(*it, spare);
}

}  // namespace

void Context::recycle_path_points(std::vector<ClippedShape>& shapes) {
    if (spare_points_.capacity() == 0) spare_points_.reserve(kSpareLists);
    if (spare_lists_.capacity() == 0) spare_lists_.reserve(kSpareLists);
    if (spare_meshes_.capacity() == 0) spare_meshes_.reserve(kSpareLists);
    for (auto it = shapes.rbegin(); it != shapes.rend(); ++it) {
        collect_storage(it->shape, {spare_points_, spare_lists_, spare_meshes_});
    }
}

std::vector<Pos2> Context::spare_points(std::size_t capacity) {
    Lock lock(*this, true);
    if (spare_points_.empty()) return {};
    // The kept lists come in the order of the frame before's paths; where a
    // path that was not drawn from them shifts that order, a close list
    // with room is taken instead, the others keeping their order.
    const auto top = spare_points_.end() - 1;
    if (top->capacity() < capacity) {
        const auto bottom = spare_points_.size() > kSpareSearch ? top - kSpareSearch : spare_points_.begin();
        for (auto it = top; it != bottom;) {
            if ((--it)->capacity() >= capacity) {
                std::rotate(it, it + 1, spare_points_.end());
                break;
            }
        }
    }
    std::vector<Pos2> points = std::move(spare_points_.back());
    spare_points_.pop_back();
    points.clear();
    points.reserve(capacity);
    return points;
}

ShapeList Context::spare_shape_list() {
    Lock lock(*this, true);
    if (spare_lists_.empty()) return {};
    ShapeList list = std::move(spare_lists_.back());
    spare_lists_.pop_back();
    list.clear();
    return list;
}

Mesh Context::spare_mesh() {
    Lock lock(*this, true);
    if (spare_meshes_.empty()) return {};
    Mesh mesh = std::move(spare_meshes_.back());
    spare_meshes_.pop_back();
    mesh.clear();
    mesh.texture = kFontTexture;
    return mesh;
}

void Context::set_shape(ShapeIdx idx, Shape shape) {
    Lock lock(*this, true);
    if (idx.value < pass_.shapes.size()) pass_.shapes[idx.value].shape = std::move(shape);
}

void Context::note_layer_rect(LayerId layer, Rect rect) {
    Lock lock(*this, true);
    layers_.note(layer, rect);
}

void Context::move_layer_to_top(LayerId layer) {
    Lock lock(*this, true);
    layers_.move_to_top(layer);
}

void Context::set_layer_transform(LayerId layer, LayerTransform transform) {
    Lock lock(*this, true);
    layers_.set_transform(layer, transform);
}

LayerTransform Context::layer_transform(LayerId layer) const {
    Lock lock(*this, false);
    return layers_.transform(layer);
}

std::optional<LayerId> Context::layer_under(Pos2 pos) const {
    Lock lock(*this, false);
    return layers_.layer_under(pos);
}

bool Context::layer_above(LayerId a, LayerId b) const {
    Lock lock(*this, false);
    return layers_.above(a, b);
}

std::pair<std::shared_ptr<plugin_detail::Slot>, bool> Context::register_plugin(std::type_index type,
                                                                               std::unique_ptr<Plugin> plugin) {
    check(plugin != nullptr, "gui plug-in must not be null");
    Lock lock(*this, true);
    for (const auto& slot : plugins_) {
        if (slot->type() == type) return {slot, false};
    }
    plugins_.push_back(std::make_shared<plugin_detail::Slot>(type, std::move(plugin)));
    return {plugins_.back(), true};
}

std::shared_ptr<plugin_detail::Slot> Context::find_plugin(std::type_index type) const {
    Lock lock(*this, false);
    for (const auto& slot : plugins_) {
        if (slot->type() == type) return slot;
    }
    return nullptr;
}

// Plug-ins only ever join, so walking by index under a fresh lock each time
// sees every one once, without copying the list.
void Context::each_plugin(FunctionRef<void(Plugin&)> hook) {
    for (std::size_t i = 0;; ++i) {
        std::shared_ptr<plugin_detail::Slot> slot;
        {
            Lock lock(*this, false);
            if (i >= plugins_.size()) return;
            slot = plugins_[i];
        }
        plugin_detail::Slot::Locked lock(*slot);
        hook(lock.plugin());
    }
}

}  // namespace orrin::ulvar::gui
