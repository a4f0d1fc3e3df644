// A function generator of 1..=64 segments with arbitrary stored values (raw
// floats among them, as a patch file may hold) and a pointer path of presses,
// moves and releases over the selected segment's plot: nothing stops, every
// change a release hands back passes its catalog record, and the drag at its
// own start position changes nothing.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "orrin/vale/workbench/mseg_editor/view.hpp"

namespace {

using namespace orrin::vale::workbench;
using orrin::synth::ParameterCode;
using orrin::synth::ParameterId;
using orrin::ulvar::gui::Pos2;
using orrin::ulvar::gui::Rect;

void require(bool holds) {
    if (!holds) std::abort();
}

// The input read front to back; past its end every byte is 0.
struct Bytes {
    std::span<const std::uint8_t> rest;

    bool empty() const { return rest.empty(); }
    std::uint8_t byte() {
        if (rest.empty()) return 0;
        const std::uint8_t b = rest.front();
        rest = rest.subspan(1);
        return b;
    }
    // Mostly small signed values; after a tag byte of 240 or more, the next
    // four bytes as a float (little-endian).
    float number(float scale) {
        if (byte() < 240) return static_cast<float>(static_cast<std::int8_t>(byte())) * scale;
        std::uint8_t raw[4] = {byte(), byte(), byte(), byte()};
        float f;
        std::memcpy(&f, raw, sizeof f);
        return f;
    }
};

orrin::synth::NodeSpec module_of(Bytes& in) {
    const std::uint8_t flags = in.byte();
    const bool binary64 = (flags & 1) != 0;
    const std::uint8_t count = static_cast<std::uint8_t>(in.byte() % 64 + 1);
    orrin::synth::NodeSpec module;
    module.id = orrin::synth::NodeId{3};
    module.kind = orrin::synth::NodeKind::function_generator(count, orrin::synth::FunctionMode::OneShot);
    module.function_numerics = (flags & 2) ? orrin::synth::Numerics::Binary64 : orrin::synth::Numerics::Original;
    module.parameters = orrin::synth::ParameterValues(binary64 ? orrin::synth::MapPrecision::Binary64
                                                               : orrin::synth::MapPrecision::Binary32);
    const auto put = [&](ParameterId id, float v) {
        module.parameters.set(
            id, binary64 ? orrin::synth::MappingValue::binary64(v) : orrin::synth::MappingValue::binary32(v));
    };
    put(ParameterId{ParameterCode::InitialValue}, in.number(0.05f));
    for (std::uint8_t i = 0; i < count; ++i) {
        // Some segments keep their defaults.
        if (in.byte() & 1) continue;
        put(ParameterId{ParameterCode::SegmentTime, i}, std::abs(in.number(8.0f)));
        put(ParameterId{ParameterCode::SegmentValue, i}, in.number(0.02f));
        put(ParameterId{ParameterCode::SegmentCurve, i}, in.number(0.0625f));
    }
    return module;
}

void check_changes(const MsegView& view, std::size_t index, const std::vector<ParameterChange>& changes) {
    const MsegSegment& segment = view.segments[index];
    for (const ParameterChange& change : changes) {
        const orrin::synth::ParameterDescriptor* record = nullptr;
        for (const auto* r : {segment.duration_record, segment.target_record, segment.curvature_record}) {
            if (r != nullptr && r->parameter == change.parameter) record = r;
        }
        require(record != nullptr);
        require(catalog_value_is_valid(*record, change.value));
        require(is_double(change.value) == view.binary64_values);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in{{data, size}};
    const orrin::synth::NodeSpec module = module_of(in);
    MsegView kept;
    if (!MsegView::from_node_into(module, kept)) return 0;
    const MsegView* view = &kept;
    const std::size_t index = in.byte() % view->segments.size();
    const Rect outer{{0.0f, 0.0f}, {static_cast<float>(in.byte()) + 1.0f, 156.0f}};
    const PlotGeometry geometry = PlotGeometry::of(view->segment_view_range(index).value(), outer);
    std::vector<Pos2> points;
    (void)view->envelope_points(points, geometry.inner, view->overview_range().value());
    (void)view->segment_curve_points(points, index, geometry.inner, geometry.range);
    const auto layout = view->handle_layout(index, geometry.inner, geometry.range);

    std::optional<MsegDrag> drag;
    std::optional<MsegPending> pending;
    while (!in.empty()) {
        const std::uint8_t op = in.byte() % 3;
        if (op == 0 && !drag && layout) {  // a press on one handle, near its centre
            const auto handle = static_cast<MsegHandle>(in.byte() % 3);
            const Pos2 centre = handle == MsegHandle::Point    ? layout->point
                                : handle == MsegHandle::Square ? layout->square
                                                               : layout->diamond;
            const Pos2 at{centre.x + in.number(0.05f), centre.y + in.number(0.05f)};
            drag = MsegDrag::start(*view, index, handle, geometry.range, geometry.inner, at);
            if (drag) {
                const auto still = drag->values_at(drag->origin);
                require(still.has_value());
                const auto none = view->segment_edits(index, *still);
                require(none.has_value() && none->empty());
            }
        } else if (op == 1 && drag) {  // a move
            pending = drag->values_at({in.number(4.0f), in.number(4.0f)});
            if (!pending) drag.reset();  // cancelled silently
        } else if (op == 2 && drag) {    // a release
            if (pending) {
                const auto changes = view->segment_edits(drag->segment, *pending);
                require(changes.has_value());
                check_changes(*view, drag->segment, *changes);
            }
            drag.reset();
            pending.reset();
        }
    }
    return 0;
}
