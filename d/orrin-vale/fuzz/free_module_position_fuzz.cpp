// Arbitrary box rectangles, sizes, bounds and preferred points (NaN, infinite
// and raw floats among them) through the free-position search: a position is
// always returned, and when a search found it the new box keeps its margin
// from every box.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "orrin/vale/workbench/graph/paint/free_position.hpp"

namespace {

using namespace orrin::vale::workbench;
using orrin::ulvar::gui::Pos2;
using orrin::ulvar::gui::Rect;
using orrin::ulvar::gui::Vec2;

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
    // Mostly quarter points within ±8192, so that boxes meet; after a tag
    // byte of 200 or more, the next four bytes as a float (little-endian).
    float number() {
        if (byte() < 200) return static_cast<float>(static_cast<std::int16_t>(byte() << 8 | byte())) / 4.0f;
        std::uint8_t raw[4] = {byte(), byte(), byte(), byte()};
        float f;
        std::memcpy(&f, raw, sizeof f);
        return f;
    }
};

Rect rect(Bytes& in) {
    const Pos2 min{in.number(), in.number()};
    const Vec2 extent{in.number(), in.number()};
    return {min, {min.x + extent.x, min.y + extent.y}};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bytes in{{data, size}};
    const Vec2 box_size{in.number(), in.number()};
    const Rect bounds = rect(in);
    std::optional<Pos2> preferred;
    if (in.byte() & 1) preferred = Pos2{in.number(), in.number()};
    std::vector<Rect> boxes;
    const std::size_t count = in.byte() % 65;
    for (std::size_t i = 0; i < count && !in.empty(); ++i) boxes.push_back(rect(in));

    const FreePosition p = find_free_module_position(boxes, box_size, bounds, preferred);
    if (p.found) {
        for (const Rect& box : boxes) require(!overlaps_with_margin(p.at, box_size, box));
    }
    return 0;
}
