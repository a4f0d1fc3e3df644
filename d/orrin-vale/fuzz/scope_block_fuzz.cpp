// Any bytes as a captured output block through the output scope at random
// sizes and times, random signal histories (empty frames and slots, NaN,
// infinities, ±1e308, positions running backwards, rates of 0, NaN or
// infinity) through the signal plot, and any stored sizes through the
// workspace's splits: nothing stops and every painted point is finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "orrin/ulvar/gui/testing/harness.hpp"
#include "orrin/vale/workbench/signals/scope.hpp"
#include "orrin/vale/workbench/ui_context.hpp"
#include "orrin/vale/workbench/workspace.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale::workbench;
namespace gui = ulvar::gui;

// Aborts instead of using assert, so a broken rule still ends the run when NDEBUG is defined, and
// libFuzzer keeps the input that caused it.
void require(bool holds) {
    if (!holds) std::abort();
}

// A cursor over the input that moves forward only. It holds a bare pointer, so the input must
// outlive it.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    template <class T>
    T take() {
        T v{};
        unsigned char raw[sizeof(T)] = {};
        // Past the end the remaining bytes are 0, so a value cut short by the end keeps its real
        // leading bytes and a read after the end gives an all-zero value.
        for (auto& b : raw) b = at_ < size_ ? data_[at_++] : 0;
        // The bytes become the object as they are, so T must be trivially copyable and may hold a
        // bit pattern that ordinary code would not produce.
        std::memcpy(&v, raw, sizeof(T));
        return v;
    }
    bool empty() const { return at_ >= size_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};

float size_of(Bytes& in) {
    static constexpr float kSizes[] = {0.0f,
                                       40.0f,
                                       42.0f,
                                       52.0f,
                                       140.0f,
                                       240.0f,
                                       300.0f,
                                       -5.0f,
                                       1e30f,
                                       std::numeric_limits<float>::quiet_NaN(),
                                       std::numeric_limits<float>::infinity()};
    const auto pick = in.take<std::uint8_t>();
    // A pick of 0 to 10 takes a table entry and costs one byte; 11 to 255 reads four more bytes as
    // a raw float. Pick 9 gives NaN, and exhausted input gives 0.
    return pick < std::size(kSizes) ? kSizes[pick] : in.take<float>();
}

double value_of(Bytes& in) {
    static constexpr double kValues[] = {0.0,
                                         1.0,
                                         -1.0,
                                         1e308,
                                         -1e308,
                                         std::numeric_limits<double>::quiet_NaN(),
                                         std::numeric_limits<double>::infinity()};
    const auto pick = in.take<std::uint8_t>();
    // Picks 0 to 6 come from the table, the others read eight raw bytes. Picks 3 and 4 in
    // neighbouring frames give 1e308 and -1e308, whose difference overflows a double to infinity,
    // so a range taken by plain subtraction would not stay finite.
    return pick < std::size(kValues) ? kValues[pick] : in.take<double>();
}

bool finite(gui::Pos2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Tests the ends of line segments and the centres of circles; shapes of other kinds are passed
// over.
void check_shapes(const gui::FullOutput& out) {
    for (const gui::ClippedShape& s : out.shapes) {
        if (const auto* line = std::get_if<gui::LineSegmentShape>(&s.shape.kind)) {
            require(finite(line->a) && finite(line->b));
        } else if (const auto* circle = std::get_if<gui::CircleShape>(&s.shape.kind)) {
            require(finite(circle->center));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    gui::testing::Harness h({800.0f, 600.0f}, 0.05 + (in.take<std::uint8_t>() % 8) * 0.1);
    // One to four frames share the harness, so what one frame stores in GUI memory is there for
    // the next. Empty input still draws one frame.
    const unsigned frames = 1u + in.take<std::uint8_t>() % 4u;
    for (unsigned f = 0; f < frames; ++f) {
        ScopeInput scope;
        if (in.take<std::uint8_t>() & 1) scope.frame = in.take<pcm::CaptureBlock>();
        scope.running = in.take<std::uint8_t>() & 1;
        const float w = size_of(in);
        const float hgt = size_of(in);
        std::vector<std::optional<SignalFrameView>> history(in.take<std::uint8_t>() % 40);
        for (auto& frame : history) {
            // A multiple of 5 leaves this entry without a frame. Zero is one, so once the input
            // runs out the rest of the history is gaps.
            if (in.take<std::uint8_t>() % 5 == 0) continue;
            SignalFrameView v;
            // Each position is drawn on its own, so neighbours may repeat or run backwards.
            v.position = in.take<std::uint64_t>() % 4096;
            v.sample_rate = in.take<std::uint32_t>();
            for (auto& slot : v.slots) {
                if (in.take<std::uint8_t>() & 1) slot = SignalSlotValue{value_of(in), true};
            }
            frame = v;
        }
        std::optional<float> rate;
        // Borrows the size table for its 0, negative, NaN and infinite values; an even byte leaves
        // the rate absent.
        if (in.take<std::uint8_t>() & 1) rate = size_of(in);
        const float stored_side = size_of(in);
        const float stored_monitor = size_of(in);
        const float row_w = size_of(in);
        const gui::FullOutput& out = h.run_frame([&](gui::Context& ctx) {
            gui::Ui ui(ctx, gui::id_of("fuzz"), gui::LayerId::background(), {{0, 0}, {800, 600}});
            output_scope(ui, scope, w, hgt);
            std::vector<SignalPlotPoint> points;
            const SignalHistoryView view{history, rate};
            for (std::size_t slot = 0; slot < 8; ++slot) {
                const SignalPlotModel m = signal_plot_model(view, slot, points);
                // The eight calls are handed the same vector, so each model's points are checked
                // before the next call can reuse it.
                for (const auto& p : m.points) require(std::isfinite(p.s) && std::isfinite(p.t));
            }
            signal_plot(ui, view, in.take<std::uint8_t>() % 8);
            const gui::Id root = gui::child_id(ui.id(), "workspace-split-root");
            // The stored width must be set before the split runs, and under the id the split looks
            // up; with another parent id or key the value would go unread.
            memory_f32_set(ctx, gui::child_id(root, kWorkspaceSideWidthKey), stored_side);
            NamedElementList elements;
            // Only the stored sizes may be non-finite here. The area itself is brought to 0 or
            // more and below 4000: -5 becomes 5, 4100 becomes 100, NaN and infinity become 0.
            // Otherwise the finite checks on the rectangles could fail on the test's own input.
            const float area_w = std::isfinite(row_w) ? std::fabs(std::fmod(row_w, 4000.0f)) : 0.0f;
            workspace_split_root(
                ui, {{0, 0}, {area_w, 400}},
                {[&](gui::Ui&) {},
                 [&](gui::Ui& side) {
                     // The key hangs off the side column's own id, which is known only inside this
                     // callback, and the value has to be in place before the column is laid out.
                     memory_f32_set(ctx, gui::child_id(side.id(), kMonitorHeightKey), stored_monitor);
                     workspace_sidebar_column(
                         side,
                         {[&](gui::Ui&, gui::Rect r, NamedElementList&) { require(finite(r.min) && finite(r.max)); },
                          [&](gui::Ui&, gui::Rect r, NamedElementList&) { require(finite(r.min) && finite(r.max)); }},
                         elements);
                 }},
                elements);
            for (const auto& e : elements.entries()) require(finite(e.rect.min) && finite(e.rect.max));
        });
        // The output is held by reference, so it is examined before the next run_frame.
        check_shapes(out);
    }
    return 0;
}
