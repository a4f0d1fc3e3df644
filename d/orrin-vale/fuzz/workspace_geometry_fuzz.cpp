// Arbitrary widths and stored side widths (NaN, infinities and raw floats
// among them) through the workspace's split arithmetic, and arbitrary
// polylines, pointers and boxes through the link pick and the marker
// placement: with finite inputs every width is finite and inside its limits,
// a pick names a link within the tolerance, and a marker that is not empty
// lies inside the canvas.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <span>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "orrin/vale/workbench/graph/helpers.hpp"
#include "orrin/vale/workbench/workspace.hpp"

namespace {

using namespace orrin::vale::workbench;
using orrin::ulvar::gui::Pos2;
using orrin::ulvar::gui::Rect;

void require(bool holds) {
    if (!holds) std::abort();
}

// Mostly points within ±4096; now and then raw float bits.
struct WorkspaceBytes {
    FuzzedDataProvider data;

    bool empty() { return data.remaining_bytes() == 0; }
    std::uint8_t byte() { return data.ConsumeIntegral<std::uint8_t>(); }
    float number() {
        if (byte() < 220) return data.ConsumeFloatingPointInRange(-4096.0f, 4096.0f);
        return std::bit_cast<float>(data.ConsumeIntegral<std::uint32_t>());
    }
    Pos2 point() { return {number(), number()}; }
};

bool finite(Pos2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }
bool finite(const Rect& r) { return finite(r.min) && finite(r.max); }
// At most the 12-point side, give or take the rounding of c ± 6 far out.
bool at_most_square(float lo, float hi) {
    return hi - lo <= 12.0f + 1e-6f * std::max({std::abs(lo), std::abs(hi), 1.0f});
}

void check_split(WorkspaceBytes& in) {
    const float width = in.number();
    const std::optional<float> stored = (in.byte() & 1) ? std::optional<float>(in.number()) : std::nullopt;
    const WorkspaceSplitWidths w = workspace_split_widths(width, stored);
    for (const float v : {w.width, w.side_default, w.circuit_floor, w.side, w.shared, w.circuit_default, w.circuit})
        require(std::isfinite(v));
    require(w.width >= 0.0f);
    require(w.side >= kSideColumnMin &&
            w.side <= std::max(w.width - w.circuit_floor - kWorkspaceHandle, kSideColumnMin));
    require(w.circuit >= w.circuit_floor);
    const WorkspaceSplitOptions o = workspace_split_options(w);
    require(std::isfinite(o.default_size) && std::isfinite(o.min_size) && std::isfinite(o.room));
    const float written = in.number();
    const float kept = workspace_stored_side(w, written);
    require(std::isnan(kept) || kept >= kSideColumnMin);
    if (std::isfinite(written)) require(std::isfinite(kept));
}

void check_links(WorkspaceBytes& in) {
    std::vector<std::vector<Pos2>> points(in.byte() % 12);
    bool all_finite = true;
    for (auto& p : points) {
        p.resize(in.byte() % 40);
        for (Pos2& q : p) {
            q = in.point();
            all_finite = all_finite && finite(q);
        }
    }
    std::vector<LinkHit> links;
    for (std::size_t i = 0; i < points.size(); ++i) {
        links.push_back({(i & 1) ? LinkKind::Route : LinkKind::Cable, i, points[i]});
    }
    const Pos2 pointer = in.point();
    const float tolerance = (in.byte() & 1) ? kLinkPickTolerance : in.number();
    if (const auto hit = nearest_link(links, pointer, tolerance)) {
        require(hit->index < links.size() && links[hit->index].polyline.size() >= 2);
        require(polyline_distance(links[hit->index].polyline, pointer) <= tolerance);
    }

    const Pos2 a = in.point();
    const Pos2 b = in.point();
    const Rect bound{{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
    ModuleRects boxes;
    for (std::uint32_t i = 0, n = in.byte() % 8; i < n; ++i) boxes[i] = {in.point(), in.point()};
    for (const auto& p : points) {
        const auto marker = cable_hit_rect(p, bound, boxes);
        require(marker.has_value() == !p.empty());
        if (!marker || !all_finite || !finite(bound)) continue;
        require(finite(*marker));
        require(at_most_square(marker->min.x, marker->max.x) && at_most_square(marker->min.y, marker->max.y));
        if (marker->min.x <= marker->max.x && marker->min.y <= marker->max.y) {
            require(marker->min.x >= bound.min.x && marker->max.x <= bound.max.x);
            require(marker->min.y >= bound.min.y && marker->max.y <= bound.max.y);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    WorkspaceBytes in{FuzzedDataProvider(data, size)};
    while (!in.empty()) {
        check_split(in);
        check_links(in);
    }
    return 0;
}
