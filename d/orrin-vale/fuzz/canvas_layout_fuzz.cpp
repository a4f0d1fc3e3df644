// Patches of 0 to 500 modules of every kind with random cables and routes
// (self-loops, cycles, ends on missing modules and ports among them), changed
// a few times over, through the canvas's synchronisation, arrangement, fit
// and reveal with random viewports (0, 36, NaN, 10^9 and raw floats among
// them): nothing stops, and every position, the pan and the zoom stay finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/vale/workbench/graph/canvas/state.hpp"
#include "orrin/vale/workbench/graph/layout.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale::workbench;
using ulvar::gui::Rect;
using ulvar::gui::Vec2;

void require(bool holds) {
    if (!holds) std::abort();
}

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t below(std::uint32_t bound) {
        const std::uint32_t v = static_cast<std::uint32_t>(byte()) << 8 | byte();
        return bound == 0 ? 0 : v % bound;
    }
    float raw_float() {
        std::uint32_t bits = 0;
        for (int i = 0; i < 4; ++i) bits = bits << 8 | byte();
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

synth::NodeKind random_kind(Bytes& in) {
    const auto code = static_cast<synth::NodeKindCode>(in.below(synth::kNodeKindCount));
    const synth::NodeKindLayout& layout = synth::node_kind_layout(code);
    synth::NodeKind::Settings settings;
    for (const synth::NodeSettingField& field : layout.fields) {
        switch (field.slot) {
            case synth::NodeSettingSlot::Count:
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
    if (p.nodes.empty() || in.below(16) == 0) return in.below(4096);
    return p.nodes[in.below(static_cast<std::uint32_t>(p.nodes.size()))].id.value;
}

void add_modules(Bytes& in, synth::Patch& p, std::uint32_t count, std::uint32_t& next_id) {
    for (std::uint32_t i = 0; i < count && p.nodes.size() < 500; ++i) {
        synth::NodeSpec node;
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
        const auto port = static_cast<std::uint8_t>(in.below(in.below(4) == 0 ? 256 : 6));
        if (in.byte() & 1) {
            p.cables.push_back(synth::Cable{{synth::NodeId{from}, port}, {synth::NodeId{to}, port}});
        } else {
            const auto parameter = synth::ParameterId::from_bytes(static_cast<std::uint8_t>(in.below(213)),
                                                                  static_cast<std::uint8_t>(in.below(8)));
            p.modulations.push_back(
                synth::ParameterModulation{{synth::NodeId{from}, port}, {synth::NodeId{to}, parameter.value()}});
        }
    }
}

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

void require_finite(const GraphCanvasState& s) {
    for (const auto& [id, at] : s.positions) require(at.finite());
    require(s.pan.finite() && std::isfinite(s.zoom) && s.zoom > 0.0f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    synth::Patch design;
    std::uint32_t next_id = in.below(64);
    add_modules(in, design, in.below(501), next_id);
    add_links(in, design, in.below(600));

    GraphCanvasState state;
    for (std::uint64_t round = 1; round <= 6 && !in.empty(); ++round) {
        const Vec2 viewport{viewport_side(in), viewport_side(in)};
        const ModulePositions arranged = layout_placement(design, viewport.x, viewport.y);
        for (const auto& [id, at] : arranged) require(at.finite());

        state.viewport = viewport;
        state.sync_with_design(design, round);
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
        wheel.zoom_factor = std::exp2(static_cast<float>(in.below(17)) - 8.0f);
        wheel.pointer = ulvar::gui::Pos2{static_cast<float>(in.below(2000)), static_cast<float>(in.below(2000))};
        state.navigate(wheel, {});
        require_finite(state);

        // The next design: some modules gone, some new, more links.
        const std::uint32_t gone = in.below(static_cast<std::uint32_t>(design.nodes.size()) + 1);
        for (std::uint32_t i = 0; i < gone && !design.nodes.empty(); ++i) {
            design.nodes.erase(design.nodes.begin() + in.below(static_cast<std::uint32_t>(design.nodes.size())));
        }
        add_modules(in, design, in.below(40), next_id);
        add_links(in, design, in.below(40));
    }
    return 0;
}
