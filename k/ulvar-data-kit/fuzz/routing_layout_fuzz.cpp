// Random node lists with cycles, duplicate ids and missing sources: the layout
// ends, places every distinct id once in the grid it describes, and keeps its
// extent finite.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/ulvar/data_kit/components/routing_graph.hpp"

namespace rg = orrin::ulvar::data_kit::routing_graph;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    float available = 0.0f;
    std::memcpy(&available, data, sizeof available);
    std::size_t at = 4;
    const auto take = [&]() -> std::uint8_t { return at < size ? data[at++] : 0; };
    // Small ids, so duplicates and cycles are common; 255 names a node that is never listed.
    std::vector<std::uint32_t> ids;
    std::vector<std::vector<std::uint32_t>> sources;
    while (at < size && ids.size() < 512) {
        ids.push_back(take() % 64);
        std::vector<std::uint32_t>& list = sources.emplace_back();
        const std::uint8_t count = take() % 5;
        for (std::uint8_t i = 0; i < count; ++i) {
            const std::uint8_t s = take();
            list.push_back(s == 255 ? 1000u : s % 64u);
        }
    }
    std::vector<rg::NodeView> nodes;
    for (std::size_t i = 0; i < ids.size(); ++i) nodes.push_back({ids[i], sources[i]});

    const rg::RoutingLayout out = rg::layout(nodes, available);
    const std::set<std::uint32_t> distinct(ids.begin(), ids.end());
    orrin::check(out.positions.size() == distinct.size(), "every distinct id is placed once");
    orrin::check(out.node_height >= 24.0f && out.node_height <= 32.0f, "node height within 24..32");
    orrin::check(std::isfinite(out.width) && std::isfinite(out.height), "finite extent");
    // Depth is at most the number of nodes (one step a round).
    const float widest = static_cast<float>(ids.size()) * rg::kColumnStep + rg::kGap + rg::kNodeWidth;
    orrin::check(out.width >= rg::kNodeWidth && out.width <= widest, "width within the rounds");
    for (const auto& [id, p] : out.positions) {
        orrin::check(distinct.count(id) == 1, "only listed ids are placed");
        orrin::check(p.x + rg::kNodeWidth <= out.width && p.y + out.node_height <= out.height, "inside the extent");
    }
    return 0;
}
