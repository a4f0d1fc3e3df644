/*
 * Stores textures by id and samples them with wrapping and nearest or bilinear filtering. Image
 * updates replace a texture or patch a region, converting channels on the way in, and refresh the
 * values that sampling reads. Each applied update also takes a new generation number, which the
 * renderer puts into a layer's identity so that layers drawn from older content no longer match.
 */
#include "orrin/raster/texture.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#include "orrin/base/assert.hpp"
#include "orrin/raster/saturate.hpp"
#include "orrin/raster/surface.hpp"

namespace orrin::raster {
namespace {

using i64 = std::int64_t;

// Values of options.wrap; any other value clamps to the edge. kLinear belongs to
// options.magnification, where any other value means nearest.
constexpr std::uint8_t kRepeat = 1;
constexpr std::uint8_t kMirroredRepeat = 2;
constexpr std::uint8_t kLinear = 1;

// The remainder is never negative for a positive m: -1 % 4 is -1, which becomes 3.
i64 euclid(i64 a, i64 m) {
    const i64 r = a % m;
    return r < 0 ? r + m : r;
}

// A coordinate wrapped into 0..=1 (fmod keeps the dividend's sign).
float wrap_unit(float w, std::uint8_t wrap) {
    switch (wrap) {
        case kRepeat: {
            const float r = std::fmod(w, 1.0f);
            // A tiny negative remainder can round to exactly 1.0 here, so callers must accept both
            // ends of the range.
            return r < 0.0f ? r + 1.0f : r;
        }
        case kMirroredRepeat: {
            float m = std::fmod(w, 2.0f);
            if (m < 0.0f) m += 2.0f;
            // The second half of the period runs backwards: 1.25 gives 0.75, and -0.25 becomes
            // 1.75 and then 0.25.
            return m > 1.0f ? 2.0f - m : m;
        }
        // In this argument order a NaN coordinate becomes 0.
        default: return std::min(1.0f, std::max(0.0f, w));
    }
}

// An integer texel coordinate mapped into 0..size − 1.
i64 wrap_texel(i64 c, std::uint64_t size, std::int32_t max, std::uint8_t wrap) {
    const auto n = static_cast<i64>(size);
    switch (wrap) {
        case kRepeat: return euclid(c, n);
        case kMirroredRepeat: {
            const i64 r = euclid(c, 2 * n);
            // The period is two sizes, and the edge texel repeats at the fold. At size 4, 4 gives
            // min(4, 3) = 3, 5 gives 2, and -1 becomes 7 and gives 0.
            return std::min(r, 2 * n - 1 - r);
        }
        default: return std::clamp<i64>(c, 0, max);
    }
}

// Weights the four texels by the fractions fx and fy, each channel on its own. With fx = 0.25, fy
// = 0, t00 at 0 and t10 at 255, a channel is 63.75 + 0.5 = 64.25, stored as 64.
std::uint32_t blend_bilinear(float fx, float fy, std::uint32_t t00, std::uint32_t t10, std::uint32_t t01,
                             std::uint32_t t11) {
    std::uint32_t out = 0;
    for (unsigned i = 0; i < 4; ++i) {
        const float a = static_cast<float>(channel(t00, i)) / 255.0f;
        const float b = static_cast<float>(channel(t10, i)) / 255.0f;
        const float c = static_cast<float>(channel(t01, i)) / 255.0f;
        const float d = static_cast<float>(channel(t11, i)) / 255.0f;
        const float sum = fx * fy * d + (fx * (1.0f - fy) * b + ((1.0f - fx) * (1.0f - fy) * a + (1.0f - fx) * fy * c));
        // The clamp catches sums that rounding pushes slightly past 1; adding 0.5 rounds to
        // nearest.
        const float scaled = std::clamp(sum, 0.0f, 1.0f) * 255.0f + 0.5f;
        out |= static_cast<std::uint32_t>(saturate_to<std::uint8_t>(std::clamp(scaled, 0.0f, 255.0f))) << (8 * i);
    }
    return out;
}

// Lets upload() copy colours straight into 32-bit texels.
static_assert(sizeof(gui::Color32) == 4 && std::is_trivially_copyable_v<gui::Color32>);

// count image texels (R, G, B, A bytes) into the store's format: a plain copy,
// the byte exchange when the store swaps.
void upload(std::uint32_t* to, const gui::Color32* from, std::uint64_t count, bool swap) {
    std::memcpy(to, from, count * sizeof(std::uint32_t));
    if (swap) {
        for (std::uint64_t i = 0; i < count; ++i) to[i] = swap_channels(to[i]);
    }
}

}  // namespace

std::uint32_t Texture::texel(i64 x, i64 y) const {
    const std::uint64_t count = pixels.size();
    const bool inside =
        x >= 0 && y >= 0 && static_cast<std::uint64_t>(x) < width && static_cast<std::uint64_t>(y) < height;
    // A coordinate outside maps to count, the first invalid index, so check_index() rejects it.
    // Otherwise a too large x could land on a valid texel of another row.
    const std::uint64_t index = inside ? static_cast<std::uint64_t>(y) * width + static_cast<std::uint64_t>(x) : count;
    check_index(index, count);
    return pixels[index];
}

std::uint32_t Texture::sample(float u, float v) const {
    // At the origin the other modes would reach texel 0 anyway: in linear filtering, clamp and
    // mirror both turn texel -1 into 0. Repeat with linear filtering is left out because it blends
    // in the opposite edges.
    if (u == 0.0f && v == 0.0f && !(options.wrap == kRepeat && options.magnification == kLinear)) {
        return first_texel;
    }
    const float px = size_x * wrap_unit(u, options.wrap);
    const float py = size_y * wrap_unit(v, options.wrap);
    if (options.magnification != kLinear) {
        // A wrapped coordinate of 1 gives px equal to the size, one past the last texel, so the
        // clamp is needed.
        return texel(std::clamp(saturate_to<std::int32_t>(px), 0, max_x),
                     std::clamp(saturate_to<std::int32_t>(py), 0, max_y));
    }
    // Texel centres lie at half coordinates. At size 4 and u = 0.5, px is 2 and qx is 1.5, so
    // texels 1 and 2 are mixed equally.
    const float qx = px - 0.5f, qy = py - 0.5f;
    // In 64 bits, so that x0 + 1 never overflows.
    const i64 x0 = saturate_to<std::int32_t>(std::floor(qx));
    const i64 y0 = saturate_to<std::int32_t>(std::floor(qy));
    const float fx = qx - static_cast<float>(x0), fy = qy - static_cast<float>(y0);
    const i64 cx0 = wrap_texel(x0, width, max_x, options.wrap), cx1 = wrap_texel(x0 + 1, width, max_x, options.wrap);
    const i64 cy0 = wrap_texel(y0, height, max_y, options.wrap), cy1 = wrap_texel(y0 + 1, height, max_y, options.wrap);
    if (fx == 0.0f && fy == 0.0f) return texel(cx0, cy0);
    return blend_bilinear(fx, fy, texel(cx0, cy0), texel(cx1, cy0), texel(cx0, cy1), texel(cx1, cy1));
}

std::size_t TextureIdHash::operator()(TextureId id) const noexcept {
    // A 64-bit mix of both fields (the multiplier is odd, so numbers stay apart).
    std::uint64_t h = (id.number ^ (static_cast<std::uint64_t>(id.kind) << 56)) * 0x9E3779B97F4A7C15u;
    // The kind sits in the top byte, where the product leaves it; the shift spreads it to lower
    // bits as well.
    h ^= h >> 29;
    return static_cast<std::size_t>(h);
}

// The counter only grows and stops before wrapping, so a freed and reused id still gets a number
// that older layers do not hold. It is raised before use, so 0 is never handed out.
void TextureStore::take_generation(TextureId id) {
    check(next_generation_ != std::numeric_limits<std::uint64_t>::max(), "texture generations exhausted");
    ++next_generation_;
    generations_[id] = next_generation_;
}

// Applies the sets in order, so a patch can refer to a texture set earlier in the same list.
void TextureStore::apply_texture_sets(std::span<const ImageDelta> sets) {
    for (const ImageDelta& set : sets) {
        const gui::Image& image = set.image;
        const std::uint64_t w = image.width, h = image.height;
        check_equal(image.pixels.size(), w * h, "image.pixels.size()", "width * height");
        if (!set.pos) {
            if (image.pixels.empty()) continue;  // a texture keeps at least one texel
            Texture t;
            t.pixels.resize(image.pixels.size());
            upload(t.pixels.data(), image.pixels.data(), image.pixels.size(), channel_swap_);
            t.width = w;
            t.height = h;
            t.size_x = static_cast<float>(w);
            t.size_y = static_cast<float>(h);
            t.options = set.options;
            t.first_texel = t.pixels[0];
            constexpr std::uint64_t kMax = std::numeric_limits<std::int32_t>::max();
            // The image is not empty here, so w - 1 and h - 1 do not wrap. The cap keeps the
            // limits in the 32-bit range that sample() clamps to.
            t.max_x = static_cast<std::int32_t>(std::min(w - 1, kMax));
            t.max_y = static_cast<std::int32_t>(std::min(h - 1, kMax));
            textures_.insert_or_assign(set.id, std::move(t));
            take_generation(set.id);
            continue;
        }
        const auto it = textures_.find(set.id);
        // A patch for an unknown id is ignored.
        if (it == textures_.end()) continue;
        Texture& t = it->second;
        // The part of the region inside the stored texture; positions are 32-bit,
        // so the sums below stay far from wrapping in 64 bits.
        const std::uint64_t x = (*set.pos)[0], y = (*set.pos)[1];
        // A patch of width 4 at x = 6 in a texture 8 wide keeps min(4, 2) = 2 columns. With no
        // columns, rows is 0 too, so to + cols - 1 below is never formed from a zero count.
        const std::uint64_t cols = x < t.width ? std::min(w, t.width - x) : 0;
        const std::uint64_t rows = y < t.height && cols > 0 ? std::min(h, t.height - y) : 0;
        for (std::uint64_t r = 0; r < rows; ++r) {
            const std::uint64_t to = (y + r) * t.width + x;
            check_index(to + cols - 1, t.pixels.size());
            // Source rows are w apart even when fewer columns are copied.
            upload(t.pixels.data() + to, image.pixels.data() + r * w, cols, channel_swap_);
        }
        // The patch may have covered texel 0, so the copy that sample() returns at the origin must
        // be refreshed.
        t.first_texel = t.pixels[0];
        t.options = set.options;
        // Taken even when no texel was copied, because the options may have changed the sampling.
        take_generation(set.id);
    }
}

void TextureStore::free_textures(std::span<const TextureId> ids) {
    for (const TextureId id : ids) {
        textures_.erase(id);
        generations_.erase(id);
    }
}

const Texture* TextureStore::find(TextureId id) const {
    const auto it = textures_.find(id);
    return it == textures_.end() ? nullptr : &it->second;
}

// An id without a stored generation gives 0, which no stored texture has, so layers drawn from a
// freed texture stop matching.
std::uint64_t TextureStore::generation(TextureId id) const {
    const auto it = generations_.find(id);
    return it == generations_.end() ? 0 : it->second;
}

}  // namespace orrin::raster
