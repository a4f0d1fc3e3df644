// The GUI context: memory, styles, input, focus, plug-ins and the passes of a
// frame.
//
// `run` builds one frame. It runs the UI once, and again while a pass asked to
// be discarded, up to the frame's pass limit (2 unless set). Only the first
// pass takes the frame's events; a later pass gets only what an input hook
// hands it, with time, pointer, held buttons and modifiers as the previous pass
// left them. Memory writes and output commands (copy, open URL, window
// commands) of a discarded pass stay and act once; its shapes, cursor, input
// method area and accessibility records are dropped. Pass numbers count every
// pass of a viewport since the context began.
//
// The context's state sits behind one read-write lock that each operation
// takes once; hooks, the UI and repaint callbacks run without it. Using the
// context from inside an `input` function stops the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "orrin/base/function_ref.hpp"
#include "orrin/ulvar/gui/checked_lock.hpp"
#include "orrin/ulvar/gui/id.hpp"
#include "orrin/ulvar/gui/input.hpp"
#include "orrin/ulvar/gui/memory.hpp"
#include "orrin/ulvar/gui/output.hpp"
#include "orrin/ulvar/gui/plugin.hpp"
#include "orrin/ulvar/gui/style.hpp"
#include "orrin/ulvar/gui/text/shape.hpp"

namespace orrin::ulvar::gui {

namespace ui_detail {
class Core;
}

enum class FocusDirection : std::uint8_t { None, Next, Previous, Up, Down, Left, Right };

// Keys a focused widget keeps for itself instead of letting them move or drop
// focus. Tab always moves focus.
struct EventFilter {
    bool horizontal_arrows = false;
    bool vertical_arrows = false;
    bool escape = false;
    friend bool operator==(const EventFilter&, const EventFilter&) = default;
};

// Who is asked for a repaint, and when.
struct RepaintRequest {
    Id viewport;
    double delay = 0.0;  // seconds
};

class Context final : public ShapeSink {
public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // One frame. The raw input is consumed (its events are gone afterwards,
    // the vectors keep their capacity) and `out` is overwritten; reusing both
    // keeps steady frames free of allocation.
    void run(RawInput& raw, FunctionRef<void(Context&)> ui, FullOutput& out);

    Memory& memory() noexcept { return memory_; }

    // Styles.
    std::shared_ptr<const Style> style() const;  // of the mode that applies now
    StyleSet styles() const;
    void set_style(bool dark, std::shared_ptr<const Style> style);
    void set_theme_preference(ThemePreference preference);
    bool dark_mode() const;  // the mode that applies now

    // Passes.
    Id viewport() const;  // the viewport being built
    // Cumulative pass number of the current viewport: the number of the pass
    // being run (1 for the first pass ever), or of the last one between frames.
    std::uint64_t pass_number() const;
    std::uint64_t pass_number_of(Id viewport) const;
    std::uint32_t pass_index() const;        // 0 for the frame's first pass
    std::uint32_t completed_passes() const;  // passes of this frame already finished
    std::uint32_t max_passes() const;
    void set_max_passes(std::uint32_t passes);  // at least 1
    // Asks for the frame to run again and this pass to be dropped. In the last
    // pass the frame allows, the request is recorded as refused.
    void request_discard(std::string reason);
    // True when this pass asked to be discarded and another pass will follow.
    bool will_discard() const;
    // Repaints; safe from any thread. The wake-up callback runs for each
    // request, without the context's lock.
    void request_repaint();
    void request_repaint_after(double seconds);
    void set_repaint_callback(std::function<void(const RepaintRequest&)> callback);

    // Input of the current pass. The function runs under the lock: it must not
    // call the context.
    template <class F>
    decltype(auto) input(F&& read) const {
        Lock lock(*this, false);
        return std::forward<F>(read)(current().input);
    }
    template <class F>
    decltype(auto) input_mut(F&& change) {
        Lock lock(*this, true);
        return std::forward<F>(change)(current().input);
    }
    double input_time() const;
    Rect screen_rect() const;  // rounded to 1/32 point
    Modifiers modifiers() const;
    bool key_down(Key key) const;
    // Removes the pass's presses of the key whose modifiers match `modifiers`
    // logically; true when any went.
    bool consume_key(Modifiers modifiers, Key key);

    // Keyboard focus of the current viewport.
    std::optional<Id> focused() const;
    bool has_focus(Id id) const;
    // Gives focus to the id and cancels a pending focus move.
    void request_focus(Id id);
    // Drops focus when the id has it.
    void surrender_focus(Id id);
    // A focusable widget shown in this pass (in focus order); a focused widget
    // that is not shown in a pass loses focus at the pass's end. Returns
    // whether the id has focus.
    bool interested_in_focus(Id id, Rect rect);
    void move_focus(FocusDirection direction);
    void cancel_focus_move();
    FocusDirection pending_focus_move() const;
    // Keys the id keeps while it has focus.
    void set_focus_lock_filter(Id id, EventFilter filter);

    // Output.
    void copy_text(std::string text);
    void open_url(std::string url, bool new_tab);
    void viewport_command(ViewportCommand command);
    void set_cursor(CursorIcon icon);
    void set_ime_output(ImeOutput ime);
    // Adds this pass's node of a widget. The strings are copied into a node
    // kept from an earlier frame, so steady frames allocate nothing.
    void report_access(Id id, Role role, std::string_view name, bool enabled, bool selected,
                       std::optional<std::string_view> value);
    // Changes this pass's node of the id (a new one when it has none yet).
    void with_access_node(Id id, FunctionRef<void(AccessNode&)> change);
    ShapeIdx add_shape(ClippedShape shape) override;
    void set_shape(ShapeIdx idx, Shape shape) override;
    // The storage of the paths of the frame before, emptied: the next one
    // kept, or one of the few after it when that one has too little room.
    std::vector<Pos2> spare_points(std::size_t capacity = 0) override;
    ShapeList spare_shape_list() override;
    Mesh spare_mesh() override;
    Painter painter(LayerId layer, Rect clip) { return Painter(*this, layer, clip, fonts_.get()); }

    // Fonts and text layout; each frame begins them at its scale, and the
    // frame's output carries the atlas texture's changes.
    Fonts& fonts() noexcept { return *fonts_; }

    // Layers. The order carries over from frame to frame; `layer_under`
    // answers from the rectangles noted in the previous pass.
    void note_layer_rect(LayerId layer, Rect rect);
    void move_layer_to_top(LayerId layer);
    void set_layer_transform(LayerId layer, LayerTransform transform);
    LayerTransform layer_transform(LayerId layer) const;
    std::optional<LayerId> layer_under(Pos2 pos) const;
    // Whether `a` is painted above `b`.
    bool layer_above(LayerId a, LayerId b) const;

    // The interaction state of UI regions; only the thread building the
    // frame uses it, without the lock.
    ui_detail::Core& ui_core() noexcept { return *core_; }

    // Plug-ins. `add_plugin` registers the plug-in unless one of its type is
    // there already, then calls its setup; either way returns the registered one.
    template <class T>
    PluginHandle<T> add_plugin(std::unique_ptr<T> plugin) {
        auto [slot, added] = register_plugin(typeid(T), std::move(plugin));
        if (added) {
            plugin_detail::Slot::Locked lock(*slot);
            lock.plugin().setup(*this);
        }
        return PluginHandle<T>(std::move(slot));
    }
    template <class T>
    std::optional<PluginHandle<T>> plugin() const {
        auto slot = find_plugin(typeid(T));
        if (!slot) return std::nullopt;
        return PluginHandle<T>(std::move(slot));
    }

private:
    struct FocusState {
        std::optional<Id> focused;
        EventFilter filter;  // of the focused id
        FocusDirection pending = FocusDirection::None;
        struct Candidate {
            Id id;
            Rect rect;
        };
        std::vector<Candidate> candidates;  // shown in this pass, in order
    };
    struct ViewportState {
        std::uint64_t pass_number = 0;
        InputState input;
        FocusState focus;
    };
    struct PassOutput {
        CursorIcon cursor = CursorIcon::Default;
        std::optional<ImeOutput> ime;
        std::vector<AccessNode> accessibility;
        std::vector<ClippedShape> shapes;
    };

    class Lock : CheckedLock {
    public:
        Lock(const Context& ctx, bool write)
            : CheckedLock(ctx.mutex_, &ctx, write, "gui context used again while its lock is held") {}
    };

    ViewportState& current() const { return *current_; }
    std::pair<std::shared_ptr<plugin_detail::Slot>, bool> register_plugin(std::type_index type,
                                                                          std::unique_ptr<Plugin> plugin);
    std::shared_ptr<plugin_detail::Slot> find_plugin(std::type_index type) const;
    void each_plugin(FunctionRef<void(Plugin&)> hook);
    void note_repaint(double delay);
    void begin_focus_pass(FocusState& focus, const InputState& input);
    static void end_focus_pass(FocusState& focus);
    void note_access_changes(PlatformOutput& out);
    AccessNode& new_access_node(Id id);
    void settle_next_frame(const FullOutput& out);
    void recycle_access_nodes(std::vector<AccessNode>& nodes);
    // Keeps the point lists of the paths among the shapes, the shape lists
    // and the meshes, for `spare_points`, `spare_shape_list` and `spare_mesh`.
    void recycle_path_points(std::vector<ClippedShape>& shapes);

    mutable std::shared_mutex mutex_;
    Memory memory_;
    StyleSet styles_;
    std::unordered_map<Id, ViewportState, IdHash> viewports_;
    ViewportState* current_ = nullptr;
    Id current_id_ = kRootViewport;
    std::uint32_t max_passes_ = 2;
    std::uint32_t pass_index_ = 0;
    std::uint32_t completed_passes_ = 0;
    bool discard_pending_ = false;
    bool running_ = false;  // a frame is being built
    std::vector<DiscardRecord> discards_;
    std::vector<OutputCommand> commands_;
    std::vector<ViewportCommand> viewport_commands_;
    PassOutput pass_;
    std::unique_ptr<Fonts> fonts_ = std::make_unique<Fonts>();
    LayerOrder layers_;
    std::optional<double> repaint_delay_;
    std::shared_ptr<const std::function<void(const RepaintRequest&)>> repaint_callback_;
    std::vector<std::shared_ptr<plugin_detail::Slot>> plugins_;
    // The previous frame's accessibility values, in the order the nodes came,
    // for change events: the first `access_value_count_` entries; the rest
    // keep their string buffers for the next frame. `access_order_` holds
    // their slots sorted by id, so that a slot keeps the buffer of the same
    // node's value frame after frame.
    std::vector<std::pair<Id, std::string>> access_values_;
    std::size_t access_value_count_ = 0;
    std::vector<std::uint32_t> access_order_;
    // Nodes of earlier passes with their string buffers, the next one to reuse
    // last, so a widget tends to get back the node it had.
    std::vector<AccessNode> access_spare_;
    std::vector<std::vector<Pos2>> spare_points_;
    std::vector<ShapeList> spare_lists_;
    std::vector<Mesh> spare_meshes_;
    std::unique_ptr<ui_detail::Core> core_;
};

}  // namespace orrin::ulvar::gui
