// Arbitrary doubles (NaN, infinities, 10^300) and an arbitrary rectangle
// into every plot geometry function: every point finite and inside its
// rectangle, and a click never picks a tap outside A..H.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "orrin/vale/workbench/effects/plots.hpp"

namespace {

using namespace orrin;
using namespace orrin::vale::workbench;

// Aborting, rather than using assert, keeps the check in builds that define NDEBUG, and the fuzzer
// records the abort as a crash for the input at hand.
void require_plot(bool holds) {
    if (!holds) std::abort();
}

// Reads eight bytes as a double, whatever their bits mean. The index moves on even when too few
// bytes remain, so after the first short read the later ones give 0.0 as well: 20 bytes yield two
// doubles, then i is 16, 24 exceeds 20, and zeros follow.
double next_double(const std::uint8_t* data, std::size_t size, std::size_t& i) {
    double v = 0.0;
    if (i + sizeof v <= size) std::memcpy(&v, data + i, sizeof v);
    i += sizeof v;
    return v;
}

void require_inside(const PlotShapes& shapes, ulvar::gui::Rect rect) {
    const auto inside = [&](ulvar::gui::Pos2 p) {
        return std::isfinite(p.x) && std::isfinite(p.y) && p.x >= rect.min.x - 1e-3f && p.x <= rect.max.x + 1e-3f &&
               p.y >= rect.min.y - 1e-3f && p.y <= rect.max.y + 1e-3f;
    };
    for (const PlotLine& l : shapes.lines)
        for (const ulvar::gui::Pos2 p : l.points) require_plot(inside(p));
    for (const PlotDot& d : shapes.dots) require_plot(inside(d.centre) && std::isfinite(d.radius));
    for (const PlotArea& a : shapes.areas) {
        require_plot(a.upper.size() == a.lower.size());
        for (const ulvar::gui::Pos2 p : a.upper) require_plot(inside(p));
        for (const ulvar::gui::Pos2 p : a.lower) require_plot(inside(p));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::size_t i = 0;
    // The pages' plots: at least 300 x 84 at a finite place, as the pages allocate them.
    const auto coordinate = [&] {
        const double v = next_double(data, size, i);
        // fmod of an infinity is NaN, so finiteness is tested first. The result keeps its sign and
        // lies between -4000 and 4000, where adding 300 or 84 still gives a proper rectangle.
        return std::isfinite(v) ? static_cast<float>(std::fmod(v, 4000.0)) : 0.0f;
    };
    const float left = coordinate(), top = coordinate();
    const ulvar::gui::Rect rect{{left, top}, {left + 300.0f, top + 84.0f}};
    const ulvar::kit::Catalog catalog{};
    double v[24];
    for (double& x : v) x = next_double(data, size, i);
    // Folds the first value into the range from 8000 to 384000: -400000 becomes 400000, leaves
    // 24000 after fmod, and gives 32000. The other values go to the plots unfiltered.
    const float rate = static_cast<float>(8000.0 + std::fmod(std::abs(std::isfinite(v[0]) ? v[0] : 0.0), 376000.0));
    require_inside(room_decay_plot(catalog, rect, v[1], v[2], v[3]), rect);
    require_inside(phaser_range_plot(catalog, rect, rate, {v[4], v[5], v[6], v[7], v[8], v[9]}), rect);
    require_inside(rotary_mics_plot(rect, v[10], v[11]), rect);
    require_inside(resonance_range_plot(catalog, rect, rate, v[12], v[13], size % 2 == 0), rect);
    PatternPlotInput input;
    // The taps reuse values the other plots have taken, so short inputs still fill them. The third
    // index wraps from t = 4 on: tap 7 takes v[19], v[20] and v[3].
    for (std::size_t t = 0; t < 8; ++t) input.taps[t] = {v[12 + t], v[(13 + t) % 24], v[(20 + t) % 24]};
    // The remainder runs from 0 to 8, and 8 is one past the last of the eight taps, so a selection
    // that names no tap is drawn too.
    input.selected = static_cast<std::size_t>(size % 9);
    if (size % 3 == 0) input.feedback_tap = size % 8;
    input.division = size % 9;
    input.base_ms = v[23];
    require_inside(pattern_plot(catalog, rect, input), rect);
    // The click may lie far to either side of the rectangle. Picking no tap is a valid answer, and
    // only an index of 8 or more stops the run.
    const auto picked =
        pattern_tap_at(rect, input, static_cast<float>(std::isfinite(v[22]) ? std::fmod(v[22], 4000.0) : 0.0));
    require_plot(!picked || *picked < 8);
    require_inside(expander_curve_plot(catalog, rect, {v[1], v[2], v[3], v[4], v[5]}), rect);
    require_inside(eq_response_plot(rect, rate, {v[6], v[7], v[8], v[9]}), rect);
    require_inside(crossover_response_plot(rect, rate, v[10], v[11], static_cast<int>(size % 5)), rect);
    return 0;
}
