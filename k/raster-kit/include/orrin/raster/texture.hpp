// The renderer's mirror of the GUI's textures: updates numbered by
// generations, and the sampler the span shaders and rectangle paths read.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "orrin/ulvar/gui/paint.hpp"

namespace orrin::raster {

namespace gui = ::orrin::ulvar::gui;

using gui::ImageDelta;
using gui::TextureId;
using gui::TextureOptions;

// One stored texture, texels in the renderer's pixel format.
struct Texture {
    std::vector<std::uint32_t> pixels;  // width × height, rows packed
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    float size_x = 0.0f;
    float size_y = 0.0f;
    TextureOptions options;
    std::uint32_t first_texel = 0;  // texel (0, 0), refreshed after every update
    std::int32_t max_x = 0;
    std::int32_t max_y = 0;

    // The texel at normalised (u, v), (0, 0) the top-left corner of texel
    // (0, 0), (1, 1) the bottom-right corner of the last, by the magnification
    // filter and wrap mode; in the stored byte order. Any coordinates, NaN and
    // infinities included, give some texel and read nothing outside.
    std::uint32_t sample(float u, float v) const;
    // Texel (x, y), index-checked.
    std::uint32_t texel(std::int64_t x, std::int64_t y) const;
};

struct TextureIdHash {
    std::size_t operator()(TextureId id) const noexcept;
};

// The textures and their generations, owned by one renderer. A generation
// numbers every update of the renderer's life; they only grow, so a layer drawn
// with an older one never matches again.
class TextureStore {
public:
    // With channel_swap, bytes 0 and 2 of every texel are exchanged at upload.
    explicit TextureStore(bool channel_swap = false) : channel_swap_(channel_swap) {}

    // Every set entry in order: a whole update (no position) replaces the
    // texture, one without texels is ignored; a partial update writes the
    // region's texels that fall inside the stored texture and replaces the
    // options, and is ignored for an id not stored. Each applied entry takes a
    // generation; stops with "texture generations exhausted" at 2^64 − 1, and
    // on an image whose texel count differs from width × height.
    void apply_texture_sets(std::span<const ImageDelta> sets);
    // Removes the textures and their generations; unknown ids are ignored.
    void free_textures(std::span<const TextureId> ids);

    const Texture* find(TextureId id) const;
    // 0 when the id has none.
    std::uint64_t generation(TextureId id) const;
    bool channel_swap() const noexcept { return channel_swap_; }
    bool empty() const noexcept { return textures_.empty(); }

private:
    friend struct TextureStoreAccess;  // test support: the counter near its end
    void take_generation(TextureId id);

    bool channel_swap_;
    std::unordered_map<TextureId, Texture, TextureIdHash> textures_;
    std::unordered_map<TextureId, std::uint64_t, TextureIdHash> generations_;
    std::uint64_t next_generation_ = 0;
};

}  // namespace orrin::raster
