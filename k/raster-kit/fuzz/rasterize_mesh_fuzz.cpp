// Random meshes (hostile positions, texture coordinates, indices and counts),
// clips, textures and translations, drawn at every level this machine runs and
// in both precisions: nothing is read or written outside (ASan, UBSan), and the
// levels give identical bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/raster/mesh/mesh.hpp"
#include "orrin/raster/testing/support.hpp"

namespace raster = orrin::raster;
namespace gui = orrin::ulvar::gui;

// Builds a small texture store, a mesh, a clip and a target from the input bytes, then draws the
// mesh from the same starting pixels at each level the machine has. The first level's result is
// the reference for the others. Most inputs pass through preparation first; the rest hand the raw
// mesh straight to the rasterizer, with whatever winding, index count and index values it has.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    raster::testing::FuzzReader in(data, size);
    raster::TextureStore store((in.byte() & 1) != 0);
    for (int n = 1 + in.byte() % 2; n > 0; --n) {
        gui::ImageDelta set{in.id(), std::nullopt, {1 + in.byte() % 8u, 1 + in.byte() % 8u, {}}, in.options()};
        for (std::uint32_t i = 0; i < set.image.width * set.image.height; ++i) set.image.pixels.push_back(in.colour());
        store.apply_texture_sets({&set, 1});
    }
    gui::Mesh mesh;
    mesh.texture = in.id();
    for (int n = in.byte() % 13; n > 0; --n) {
        mesh.vertices.push_back(
            {{in.position(), in.position()}, {in.coordinate() * 0.25f, in.coordinate() * 0.25f}, in.colour()});
    }
    // One time in four the range exceeds the vertex count by 2: with 5 vertices, indices run to 6,
    // and 5 and 6 name no vertex.
    const std::uint32_t range = static_cast<std::uint32_t>(mesh.vertices.size()) + (in.byte() % 4 == 0 ? 2 : 0);
    // An empty mesh gives range 0, where the modulo would divide by zero, so the raw byte becomes
    // the index.
    for (int n = in.byte() % 25; n > 0; --n) mesh.indices.push_back(range == 0 ? in.byte() : in.byte() % range);
    const bool prepared = in.byte() % 4 != 0;
    const float ppp = in.byte() % 2 == 0 ? 1.0f : in.coordinate();
    const gui::Rect clip{{in.position(), in.position()}, {in.position(), in.position()}};
    const float dx = in.position(), dy = in.position();
    const std::uint64_t w = 1 + in.byte() % 40, h = 1 + in.byte() % 40;

    raster::PreparedMesh direct{mesh.texture, mesh.indices, mesh.vertices};
    const auto preparation = prepared ? raster::testing::prepared_mesh(mesh, store.channel_swap(), ppp) : std::nullopt;
    if (prepared && !preparation) return 0;  // refused whole, drawn by nobody
    // Refers into preparation or direct, so both must live until the last draw.
    const raster::PreparedMesh& drawn = prepared ? preparation->mesh : direct;

    const std::vector<std::uint32_t> start = raster::testing::random_pixels(size, w * h);
    for (raster::Precision p : {raster::Precision::Fine, raster::Precision::Coarse}) {
        // Reset per precision, because fine and coarse coverage may differ; only levels within one
        // precision must agree.
        std::vector<std::uint32_t> first;
        for (raster::SimdLevel level : {raster::SimdLevel::Scalar, raster::SimdLevel::Sse41, raster::SimdLevel::Avx2}) {
            if (level > raster::detect_simd_level()) break;
            std::vector<std::uint32_t> px = start;
            raster::rasterize_mesh(level, store, raster::PixelBuffer(px, w, h), clip, drawn, dx, dy, p);
            // Marks the first level drawn: w and h are at least 1, so a stored result is never
            // empty.
            if (first.empty()) {
                first = std::move(px);
            } else {
                orrin::check(px == first, "the levels drew different bytes");
            }
        }
    }
    return 0;
}
