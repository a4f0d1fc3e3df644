// Random shapes and clips tessellate to meshes whose every index is below the
// vertex count and every position is finite, and the reference renderer
// draws them without writing outside its target.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/ulvar/gui/tessellate.hpp"
#include "orrin/ulvar/gui/testing/reference_raster.hpp"

namespace gui = orrin::ulvar::gui;

namespace {

// Decodes the input front to back. Past the end each byte is zero, so the shape builders need no
// end checks of their own.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool done() const { return pos_ >= size_; }
    std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    // Tags 0 to 199 give quarter steps from -10 to 39.75 (tag 40 is 0). The other 56 tags take
    // four more bytes as they are, which can be NaN, infinite or huge. Past the end the result is
    // -10, not 0.
    float number() {
        // One byte picks a small grid value or the raw float that follows.
        const std::uint8_t tag = byte();
        if (tag < 200) return static_cast<float>(tag) * 0.25f - 10.0f;
        float f = 0.0f;
        // Braced initialisers evaluate left to right, so the bytes are read in a fixed order here
        // and in the point, colour and stroke readers; function call arguments would not promise
        // that.
        std::uint8_t raw[4] = {byte(), byte(), byte(), byte()};
        std::memcpy(&f, raw, 4);
        return f;
    }
    gui::Pos2 point() { return {number(), number()}; }
    gui::Color32 color() { return {byte(), byte(), byte(), byte()}; }
    gui::Stroke stroke() { return {number(), color()}; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

// Builds one shape, nested lists included. The depth counts the lists around it and bounds the
// recursion.
gui::Shape shape_of(Reader& in, int depth) {
    switch (in.byte() % 7) {
        case 0: {
            // The two corners are read independently, so a rectangle may be inverted, with its min
            // beyond its max.
            gui::RectShape r{
                {in.point(), in.point()}, {in.byte(), in.byte(), in.byte(), in.byte()}, in.color(), in.stroke()};
            r.stroke_kind = static_cast<gui::StrokeKind>(in.byte() % 3);
            r.blur = in.number();
            return gui::Shape{r};
        }
        case 1: return gui::Shape{gui::CircleShape{in.point(), in.number(), in.color(), in.stroke()}};
        case 2: return gui::Shape{gui::LineSegmentShape{in.point(), in.point(), in.stroke()}};
        case 3: {
            gui::PathShape p;
            const int n = in.byte() % 12;
            for (int i = 0; i < n; ++i) p.points.push_back(in.point());
            p.closed = in.byte() % 2 == 1;
            p.fill = in.color();
            p.stroke = in.stroke();
            return gui::Shape{p};
        }
        case 4: {
            gui::Mesh m;
            m.texture = {gui::TextureKind::Managed, in.byte() % 2u};
            const int n = in.byte() % 9;
            for (int i = 0; i < n; ++i) m.vertices.push_back({in.point(), {in.number(), in.number()}, in.color()});
            const int k = in.byte() % 13;
            // Indices run from 0 to 9 while there are at most 8 vertices, and their count need not
            // be a multiple of three. Malformed meshes thus go in, and the checks after
            // tessellation require that none come out.
            for (int i = 0; i < k; ++i) m.indices.push_back(in.byte() % 10u);
            return gui::Shape{m};
        }
        case 5: {
            gui::ShapeList list;
            // Lists at depths 0 to 2 hold up to three shapes each; one at depth 3 stays empty, so
            // the nesting ends whatever the bytes say.
            if (depth < 3) {
                const int n = in.byte() % 4;
                for (int i = 0; i < n; ++i) list.push_back(shape_of(in, depth + 1));
            }
            return gui::Shape{list};
        }
        default: return gui::Shape{gui::NoShape{}};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    // An even byte gives scale 1; an odd one reads a second byte for 1.5, 2 or 2.5.
    const float ppp = in.byte() % 2 == 0 ? 1.0f : 1.5f + static_cast<float>(in.byte() % 3) * 0.5f;
    std::vector<gui::ClippedShape> shapes;
    // Every shape consumes input, so the loop ends even without the cap of 64, which limits the
    // work per run.
    while (!in.done() && shapes.size() < 64) {
        const gui::LayerId layer{static_cast<gui::Order>(in.byte() % 4), gui::Id::from_raw(in.byte())};
        const gui::Rect clip{in.point(), in.point()};
        shapes.push_back({layer, clip, shape_of(in, 0)});
    }
    const auto primitives = gui::tessellate(shapes, ppp);
    for (const auto& p : primitives) {
        // These checks come before rendering, so the renderer is only handed whole triangles with
        // valid indices and finite positions.
        orrin::check(p.mesh.indices.size() % 3 == 0, "a mesh of partial triangles");
        for (const auto i : p.mesh.indices) orrin::check(i < p.mesh.vertices.size(), "an index past the vertices");
        for (const auto& v : p.mesh.vertices) orrin::check(v.pos.finite(), "a vertex position not finite");
    }
    // The reference renderer checks every pixel it writes against its target.
    auto store = gui::testing::white_font_store();
    // The target is small beside the range of coordinates: at scale 1, grid values below 0 or
    // above 32 already reach past its edges.
    gui::testing::Surface target(48, 32);
    gui::testing::render(store, target, primitives, {}, ppp);
    return 0;
}
