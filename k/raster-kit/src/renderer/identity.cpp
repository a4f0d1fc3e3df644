/*
 * Decides whether two layers would be drawn from the same input, with an exact comparison and a
 * 32-bit hash for lookup. Both work on float bits, so equal identities hash alike, while 0.0 and
 * -0.0 count as different.
 */
#include <bit>
#include <cstring>
#include <utility>

#include "orrin/raster/renderer.hpp"

namespace orrin::raster {
namespace {

// identity_hash() copies a vertex into five words and relies on this size.
static_assert(sizeof(gui::Vertex) == 20, "a vertex is five 32-bit words");

// Each step can be undone, so distinct words stay distinct; zero maps to zero.
constexpr std::uint32_t lowbias32(std::uint32_t w) noexcept {
    w ^= w >> 16;
    w *= 0x7feb352du;
    w ^= w >> 15;
    w *= 0x846ca68bu;
    w ^= w >> 16;
    return w;
}

// FNV-1a fed with mixed 32-bit words instead of bytes; the result depends on their order.
struct Fnv {
    std::uint32_t h = 2166136261u;
    void word(std::uint32_t w) noexcept { h = (h ^ lowbias32(w)) * 16777619u; }
    void wide(std::uint64_t w) noexcept {
        word(static_cast<std::uint32_t>(w));
        word(static_cast<std::uint32_t>(w >> 32));
    }
};

template <typename T>
bool same_bits(const std::vector<T>& a, const std::vector<T>& b) noexcept {
    // Empty vectors skip memcmp because their data pointers may be null.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

}  // namespace

// The cheap fields come first, so the arrays are read only when everything else agrees.
bool operator==(const LayerIdentity& a, const LayerIdentity& b) noexcept {
    return a.index == b.index && a.generation == b.generation &&
           std::memcmp(a.rect.data(), b.rect.data(), sizeof a.rect) == 0 && a.mesh.texture == b.mesh.texture &&
           same_bits(a.mesh.indices, b.mesh.indices) && same_bits(a.mesh.vertices, b.mesh.vertices);
}

std::uint32_t identity_hash(const PreparedMesh& mesh, const std::array<float, 4>& rect, std::uint64_t index,
                            std::uint64_t generation) noexcept {
    Fnv f;
    for (float side : rect) f.word(std::bit_cast<std::uint32_t>(side));
    f.wide(index);
    f.word(static_cast<std::uint32_t>(mesh.texture.kind));
    f.wide(mesh.texture.number);
    f.wide(generation);
    const gui::Vertex* vertices = mesh.vertices.data();
    // Hashes vertices in index order, so each index must be below the vertex count. Unreferenced
    // vertices do not affect the hash; operator== tells such meshes apart.
    for (std::uint32_t i : mesh.indices) {
        std::uint32_t words[5];
        std::memcpy(words, &vertices[i], sizeof words);
        for (std::uint32_t w : words) f.word(w);
    }
    f.word(static_cast<std::uint32_t>(mesh.indices.size()));
    return f.h;
}

}  // namespace orrin::raster
