// Patches of 0 to 500 modules of every kind with random cables and routes
// (self-loops, cycles, ends on missing modules and ports among them), changed
// a few times over, through the canvas's synchronisation, arrangement, fit
// and reveal with random viewports (0, 36, NaN, 10^9 and raw floats among
// them): nothing stops, and every position, the pan and the zoom stay finite.
// Then the canvas is painted headless over random pointer, wheel and key
// events (NaN and far positions among them): nothing stops and no painted
// path has a point that is not finite.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/ulvar/gui/containers.hpp"
#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/graph/canvas/frame.hpp"
#include "orrin/vale/workbench/graph/canvas/state.hpp"
#include "orrin/vale/workbench/graph/layout.hpp"
#include "orrin/vale/workbench/panels/number_field.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale::workbench;
using ulvar::gui::Rect;
using ulvar::gui::Vec2;

void require(bool holds) {
    if (!holds) std::abort();
}

// Turns the input into a stream of choices, read front to back. Once the bytes run out every draw
// is zero, so callers need no length checks, but their loops need a bound of their own or a test
// of empty().
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t below(std::uint32_t bound) {
        // Two bytes are used up whatever the bound, so the draw is 0 to 65535 before the
        // remainder: 1000 with a bound of 501 gives 499. A bound of 0 gives 0 and avoids a
        // division by zero.
        const std::uint32_t v = static_cast<std::uint32_t>(byte()) << 8 | byte();
        return bound == 0 ? 0 : v % bound;
    }
    float raw_float() {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits = bits << 8 | byte();
        float f;
        // Copying the bits allows any pattern, NaN and the infinities included, without breaking
        // the aliasing rules.
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

// Draws a kind, then only the settings its layout lists; the others keep their defaults.
synth::NodeKind random_kind(Bytes& in) {
    const auto code = static_cast<synth::NodeKindCode>(in.below(synth::kNodeKindCount));
    const synth::NodeKindLayout& layout = synth::node_kind_layout(code);
    synth::NodeKind::Settings settings;
    for (const synth::NodeSettingField& field : layout.fields) {
        switch (field.slot) {
            case synth::NodeSettingSlot::Count:
                // The count starts at 1: a maximum of 8 gives 1 to 8, never 0.
                settings.count = static_cast<std::uint8_t>(1 + in.below(layout.count_maximum));
                break;
            case synth::NodeSettingSlot::Choice:
                settings.choice = static_cast<std::uint8_t>(in.below(static_cast<std::uint32_t>(field.choices.size())));
                break;
            case synth::NodeSettingSlot::Frequency:
                settings.frequency = static_cast<std::uint16_t>(in.below(65536));
                break;
            case synth::NodeSettingSlot::Asset: settings.asset = in.below(8); break;
        }
    }
    return synth::NodeKind::with(code, settings);
}

// An id of the design most of the time, else one it lacks.
std::uint32_t some_module(Bytes& in, const synth::Patch& p) {
    // The empty test comes first because below(0) gives 0, which would index a missing first node.
    // The number drawn from 4096 can still happen to be an id in use.
    if (p.nodes.empty() || in.below(16) == 0) return in.below(4096);
    return p.nodes[in.below(static_cast<std::uint32_t>(p.nodes.size()))].id.value;
}

void add_modules(Bytes& in, synth::Patch& p, std::uint32_t count, std::uint32_t& next_id) {
    for (std::uint32_t i = 0; i < count && p.nodes.size() < 500; ++i) {
        synth::NodeSpec node;
        // Ids rise by 1 to 3 and the counter carries over between rounds, so an id is not reused
        // after its module is erased. From 5, draws of 0 and 2 give 6 and 9.
        next_id += 1 + in.below(3);
        node.id = synth::NodeId{next_id};
        node.kind = random_kind(in);
        p.nodes.push_back(node);
    }
}

void add_links(Bytes& in, synth::Patch& p, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t from = some_module(in, p);
        const std::uint32_t to = in.below(8) == 0 ? from : some_module(in, p);  // self-loops too
        // One draw in four allows any port from 0 to 255, the rest stay within 0 to 5. Both ends
        // of a cable get the same number.
        const auto port = static_cast<std::uint8_t>(in.below(in.below(4) == 0 ? 256 : 6));
        if (in.byte() & 1) {
            p.cables.push_back(synth::Cable{{synth::NodeId{from}, port}, {synth::NodeId{to}, port}});
        } else {
            // The result is unwrapped below without a test, so both bounds must stay within what
            // from_bytes accepts.
            const auto parameter = synth::ParameterId::from_bytes(static_cast<std::uint8_t>(in.below(213)),
                                                                  static_cast<std::uint8_t>(in.below(8)));
            p.modulations.push_back(
                synth::ParameterModulation{{synth::NodeId{from}, port}, {synth::NodeId{to}, parameter.value()}});
        }
    }
}

// Six of the eight cases are edge values or raw bits. Each side is drawn separately, so a viewport
// can be NaN wide and 0 high.
float viewport_side(Bytes& in) {
    switch (in.below(8)) {
        case 0: return 0.0f;
        case 1: return 36.0f;
        case 2: return std::numeric_limits<float>::quiet_NaN();
        case 3: return 1e9f;
        case 4: return 37.0f;
        case 5: return in.raw_float();
        default: return static_cast<float>(in.below(3000));
    }
}

// What must hold after every change to the canvas state. A zoom of 0 is refused as well as one
// that is not finite.
void require_finite(const GraphCanvasState& s) {
    for (const auto& [id, at] : s.positions) require(at.finite());
    require(s.pan.finite() && std::isfinite(s.zoom) && s.zoom > 0.0f);
}

float pointer_coordinate(Bytes& in) {
    switch (in.below(8)) {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return in.raw_float();
        case 2: return -1e30f;
        default: return static_cast<float>(in.below(1400));
    }
}

// Presses and releases are drawn independently, so a release may come without its press and a
// button may stay down across frames. Cases 4 and 5 both fall to a move.
ulvar::gui::Event random_event(Bytes& in) {
    namespace gui = ulvar::gui;
    using gui::testing::Harness;
    const gui::Pos2 p{pointer_coordinate(in), pointer_coordinate(in)};
    const auto button = static_cast<gui::PointerButton>(in.below(3));
    switch (in.below(6)) {
        case 0: return Harness::press(p, button);
        case 1: return Harness::release(p, button);
        case 2:
            return gui::event::Wheel{{pointer_coordinate(in), pointer_coordinate(in)}, gui::MouseWheelUnit::Line, {}};
        case 3: return Harness::key(in.byte() & 1 ? gui::Key::Escape : gui::Key::Tab, {}, in.byte() & 1);
        default: return Harness::move(p);
    }
}

// Cables of the session's designs name existing ports; keep only those.
void drop_unresolvable_cables(synth::Patch& design) {
    std::erase_if(design.cables, [&](const synth::Cable& c) {
        // Both ends are looked up first, as the port tests read through the iterators and must not
        // run on end(). Modulations are left as they are, missing ends included.
        const auto from = std::ranges::find(design.nodes, c.from.node, &synth::NodeSpec::id);
        const auto to = std::ranges::find(design.nodes, c.to.node, &synth::NodeSpec::id);
        return from == design.nodes.end() || to == design.nodes.end() || c.from.port >= from->kind.outputs().size() ||
               c.to.port >= to->kind.inputs().size();
    });
}

// Takes the design and the state by value, so dropping cables and setting the zoom do not reach
// the caller's copies.
void paint_frames(Bytes& in, synth::Patch design, GraphCanvasState state) {
    namespace gui = ulvar::gui;
    drop_unresolvable_cables(design);
    const float zooms[] = {0.001f, 0.5f, 1.0f, 2.0f};
    state.zoom = zooms[in.below(4)];
    gui::testing::Harness h({static_cast<float>(40 + in.below(1400)), static_cast<float>(40 + in.below(900))});
    GraphPanelState panel;
    panel.canvas = std::move(state);
    // The panel, the field cache and the actions live outside the loop, so a drag or a focus begun
    // in one frame can carry into the next.
    NumberFieldCache fields;
    NamedElementList elements;
    std::vector<PanelAction> actions;
    const ulvar::kit::Catalog catalog;
    // Three to six frames. The first three run even when the input is used up, and then have no
    // events, since every draw is 0.
    for (int frame = 0; frame < 6 && (frame < 3 || !in.empty()); ++frame) {
        std::vector<gui::Event> events;
        for (std::uint32_t n = in.below(5); n > 0; --n) events.push_back(random_event(in));
        const gui::FullOutput& out = h.run_frame(std::move(events), [&](gui::Context& ctx) {
            // Emptied inside the callback, so each run of it starts with a fresh list, while the
            // actions build up over all frames.
            elements.clear();
            gui::CentralPanel().show(ctx, [&](gui::Ui& ui) {
                const LinkViewFrame f{design, catalog, fields, 1, elements, actions, false};
                graph_canvas_panel(ui, f, panel, {1, false, 900.0f});
            });
        });
        for (const gui::ClippedShape& s : out.shapes) {
            if (const auto* path = std::get_if<gui::PathShape>(&s.shape.kind)) {
                for (const gui::Pos2 q : path->points) require(q.finite());
            }
        }
        require_finite(panel.canvas);
    }
}

}  // namespace

// One design goes through up to six rounds of layout, sync, fit, reveal and zoom, each ending with
// an edit that the next round has to absorb. The state is kept throughout, so positions, pan and
// zoom left by one design meet the next.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    synth::Patch design;
    std::uint32_t next_id = in.below(64);
    add_modules(in, design, in.below(501), next_id);
    add_links(in, design, in.below(600));

    GraphCanvasState state;
    for (std::uint64_t round = 1; round <= 6 && !in.empty(); ++round) {
        const Vec2 viewport{viewport_side(in), viewport_side(in)};
        // The arrangement is also run on its own, so a bad position shows here before the state
        // takes part.
        const ModulePositions arranged = layout_placement(design, viewport.x, viewport.y);
        for (const auto& [id, at] : arranged) require(at.finite());

        state.viewport = viewport;
        state.sync_with_design(design, round);
        // Ids are unique, so this bound and the loop below together mean exactly one position per
        // module: new ones are placed and erased ones forgotten.
        require(state.positions.size() <= design.nodes.size());
        for (const synth::NodeSpec& node : design.nodes) require(state.positions.contains(node.id.value));
        const Rect canvas{{0.0f, 0.0f}, {viewport.x, viewport.y}};
        state.fit_schedule(design, canvas);
        require_finite(state);
        if (!design.nodes.empty()) {
            state.reveal_module(design.nodes[in.below(static_cast<std::uint32_t>(design.nodes.size()))]);
            require_finite(state);
        }
        if (in.byte() & 1) state.fit_all(design, canvas);
        NavigationInput wheel;
        // The exponent runs from -8 to 8, so the factor lies between 1/256 and 256; a draw of 8
        // leaves the zoom unchanged.
        wheel.zoom_factor = std::exp2(static_cast<float>(in.below(17)) - 8.0f);
        wheel.pointer = ulvar::gui::Pos2{static_cast<float>(in.below(2000)), static_cast<float>(in.below(2000))};
        state.navigate(wheel, {});
        require_finite(state);

        // The next design: some modules gone, some new, more links.
        const std::uint32_t gone = in.below(static_cast<std::uint32_t>(design.nodes.size()) + 1);
        for (std::uint32_t i = 0; i < gone && !design.nodes.empty(); ++i) {
            // The index is drawn against the current size, which shrinks with each erase. Links to
            // the erased module stay behind and give the next round its dangling ends.
            design.nodes.erase(design.nodes.begin() + in.below(static_cast<std::uint32_t>(design.nodes.size())));
        }
        add_modules(in, design, in.below(40), next_id);
        add_links(in, design, in.below(40));
    }
    // The last round edits the design after its sync, so the state has to catch up before
    // painting. 7 is one past the loop's last round; with no input left at the start, this is the
    // first sync.
    state.sync_with_design(design, 7);
    paint_frames(in, design, std::move(state));
    return 0;
}
