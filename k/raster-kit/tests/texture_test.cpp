/*
 * Tests how a texture store applies image updates and how a stored texture is sampled. Whole and
 * partial updates enter through apply_texture_sets, and the texels, options and generation numbers
 * they leave are read back through find and generation. The textures of a store draw their
 * generations from one counter, so the order of updates determines each expected number.
 * Hand-computed texels cover the named cases; for the others a reference store is given the same
 * updates and compared.
 */
#include "orrin/raster/texture.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "orrin/raster/surface.hpp"
#include "orrin/raster/testing/support.hpp"
#include "orrin/ulvar/gui/testing/reference_raster.hpp"

namespace orrin::raster {
namespace {

namespace ref = ulvar::gui::testing;
using gui::Color32;
using gui::Image;
using testing::to_color;
using testing::to_pixel;

constexpr TextureId kA{gui::TextureKind::Managed, 7};
constexpr TextureId kB{gui::TextureKind::User, 7};  // same number, other kind

// A w × h image whose texel (x, y) is (x, y, 0x80, 0xFF) plus the seed.
Image ramp(std::uint32_t w, std::uint32_t h, std::uint8_t seed = 0) {
    Image image{w, h, {}};
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            // Red follows the column and green the row, so a texel read from the wrong place
            // shows. The sums wrap at 256. ramp(2, 1, 100) has red 100 and 101, and green 100.
            image.pixels.push_back(
                {static_cast<std::uint8_t>(x + seed), static_cast<std::uint8_t>(y * 16 + seed), 0x80, 0xFF});
        }
    }
    return image;
}

// Without a position the image replaces the whole texture; with one, as in partial, it overwrites
// a region that starts there.
ImageDelta whole(TextureId id, Image image, TextureOptions options = {}) {
    return {id, std::nullopt, std::move(image), options};
}
ImageDelta partial(TextureId id, std::uint32_t x, std::uint32_t y, Image image, TextureOptions options = {}) {
    return {id, std::array<std::uint32_t, 2>{x, y}, std::move(image), options};
}

TEST(TextureStore, UpdatesTakeGenerationsInOrder) {
    TextureStore store;
    const ImageDelta sets[] = {whole(kA, ramp(4, 3)), partial(kA, 1, 1, ramp(2, 1, 100))};
    // The two updates take numbers 1 and 2. kB has nothing stored, which reads as generation 0.
    store.apply_texture_sets(sets);
    EXPECT_EQ(store.generation(kA), 2u);
    EXPECT_EQ(store.generation(kB), 0u);
    const Texture& t = *store.find(kA);
    EXPECT_EQ(t.width, 4u);
    EXPECT_EQ(t.height, 3u);
    EXPECT_EQ(t.size_x, 4.0f);
    EXPECT_EQ(t.max_x, 3);
    EXPECT_EQ(t.max_y, 2);
    // The 2 × 1 region at (1, 1) covers columns 1 and 2 of row 1; column 3 keeps the first image's
    // red 3 and green 1 × 16.
    EXPECT_EQ(t.texel(1, 1), to_pixel({100, 100, 0x80, 0xFF}));
    EXPECT_EQ(t.texel(2, 1), to_pixel({101, 100, 0x80, 0xFF}));
    EXPECT_EQ(t.texel(3, 1), to_pixel({3, 16, 0x80, 0xFF}));

    // An empty region changes only the options, and still counts.
    const TextureOptions linear_repeat{1, 0, 1, 0};
    const ImageDelta options_only[] = {partial(kA, 0, 0, Image{}, linear_repeat)};
    store.apply_texture_sets(options_only);
    EXPECT_EQ(store.generation(kA), 3u);
    EXPECT_EQ(store.find(kA)->options, linear_repeat);
    EXPECT_EQ(store.find(kA)->width, 4u);

    // The other kind of the same number is another texture.
    const ImageDelta other[] = {whole(kB, ramp(1, 1))};
    store.apply_texture_sets(other);
    EXPECT_EQ(store.generation(kB), 4u);
    EXPECT_EQ(store.find(kA)->width, 4u);

    // Freed and set again: a new record and a larger generation.
    const TextureId freed[] = {kA, TextureId{gui::TextureKind::User, 99}};
    store.free_textures(freed);
    EXPECT_EQ(store.find(kA), nullptr);
    EXPECT_EQ(store.generation(kA), 0u);
    const ImageDelta partial_of_freed[] = {partial(kA, 0, 0, ramp(1, 1))};
    store.apply_texture_sets(partial_of_freed);  // nothing stored: ignored, no generation
    EXPECT_EQ(store.generation(kA), 0u);
    const ImageDelta again[] = {whole(kA, ramp(2, 2))};
    store.apply_texture_sets(again);
    // Neither the free nor the ignored update took a number, so 5 follows kB's 4. As kA does not
    // start again at 1, its new content can't be mistaken for the old by number.
    EXPECT_EQ(store.generation(kA), 5u);
    EXPECT_EQ(store.find(kA)->width, 2u);
}

TEST(TextureStore, SwapFlagExchangesBytesZeroAndTwo) {
    TextureStore store(true);
    const ImageDelta sets[] = {whole(kA, Image{2, 1, {{0x10, 0x20, 0x30, 0xFF}, {1, 2, 3, 4}}}),
                               partial(kA, 1, 0, Image{1, 1, {{5, 6, 7, 8}}})};
    store.apply_texture_sets(sets);
    const Texture& t = *store.find(kA);
    EXPECT_EQ(t.texel(0, 0), to_pixel({0x30, 0x20, 0x10, 0xFF}));
    EXPECT_EQ(t.first_texel, t.texel(0, 0));
    // The partial update is exchanged like the whole one. The sample below falls at 0.75 × 2 =
    // 1.5, the centre of column 1, and so returns that texel unblended.
    EXPECT_EQ(t.texel(1, 0), to_pixel({7, 6, 5, 8}));
    // Sampling never swaps again.
    EXPECT_EQ(t.sample(0.75f, 0.5f), to_pixel({7, 6, 5, 8}));
}

// Regions partly or wholly outside, and empty whole images: what lies inside
// is written, nothing else, as the reference store does.
TEST(TextureStore, OutsideRegionsAndEmptyImagesMatchReference) {
    // Offsets near 2^32 would wrap in 32-bit sums: 4294967295 + 1 is 0, which would put the
    // region's second column into column 0. Likewise row 4294967290 + 6 would become row 0.
    const std::vector<ImageDelta> steps = {
        whole(kA, ramp(5, 4)),
        partial(kA, 3, 2, ramp(4, 4, 50)),            // partly outside
        partial(kA, 0, 0, ramp(1, 1, 9)),             // first texel refreshed
        partial(kA, 4294967295u, 1, ramp(3, 1, 70)),  // near 2^32: wholly outside
        partial(kA, 1, 4294967290u, ramp(2, 9, 80)),  // rows past the end
        whole(kA, Image{0, 3, {}}),                   // no texels: ignored
        partial(kA, 2, 3, Image{0, 0, {}}),           // options only
    };
    TextureStore store;
    ref::TextureStore reference;
    std::uint64_t generation = 0;
    for (const ImageDelta& step : steps) {
        store.apply_texture_sets({&step, 1});
        reference.apply_sets({&step, 1});
        const Texture& t = *store.find(kA);
        const ref::Texture& r = *reference.find(kA);
        ASSERT_EQ(t.width, r.width);
        ASSERT_EQ(t.height, r.height);
        for (std::size_t i = 0; i < r.pixels.size(); ++i) ASSERT_EQ(t.pixels[i], to_pixel(r.pixels[i])) << i;
        EXPECT_EQ(t.first_texel, to_pixel(r.first_texel));
        // Only a whole image without texels is ignored. An empty region still takes a number, and
        // so does a region that lies wholly outside.
        const bool ignored = !step.pos && step.image.pixels.empty();
        EXPECT_EQ(store.generation(kA), ignored ? generation : generation + 1);
        generation = store.generation(kA);
    }
    // Texel (4, 3) is texel (1, 1) of the region placed at (3, 2), so it holds 1 + 50 and 16 + 50.
    EXPECT_EQ(store.find(kA)->texel(4, 3), to_pixel({51, 16 + 50, 0x80, 0xFF}));
}

TEST(TextureStoreDeath, BrokenInvariantsStop) {
    TextureStore store;
    // Three texels for a 2 × 2 image. EXPECT_DEATH runs the call in a child process, so this store
    // stays unchanged and the test can go on with it.
    const ImageDelta short_image[] = {whole(kA, Image{2, 2, {{}, {}, {}}})};
    EXPECT_DEATH(store.apply_texture_sets(short_image),
                 "assertion failed: image.pixels.size\\(\\) == width \\* height \\(left: 3, right: 4\\)");
    // Leaves a single number: the next update takes the maximum, and the one after it must stop,
    // since wrapping would reach 0, which stands for nothing stored.
    TextureStoreAccess::set_next_generation(store, std::numeric_limits<std::uint64_t>::max() - 1);
    const ImageDelta set[] = {whole(kA, ramp(1, 1))};
    store.apply_texture_sets(set);
    EXPECT_EQ(store.generation(kA), std::numeric_limits<std::uint64_t>::max());
    EXPECT_DEATH(store.apply_texture_sets(set), "texture generations exhausted");
}

// Returns a copy, since the store that find points into ends with this function.
Texture stored(Image image, TextureOptions options) {
    TextureStore store;
    const ImageDelta set[] = {whole(kA, std::move(image), options)};
    store.apply_texture_sets(set);
    return *store.find(kA);
}

TEST(TextureSample, FilterAndWrapCases) {
    constexpr std::uint8_t kNearest = 0, kLinear = 1, kClamp = 0, kRepeat = 1, kMirror = 2;
    struct Case {
        const char* name;
        std::uint8_t filter, wrap;
        float u, v;
        std::uint32_t x, y;  // the texel expected exactly
    };
    // On the 8 × 4 ramp u = 1.0 gives column 8, clamped to 7. -0.25 repeats as 0.75 and gives
    // column 6, with v = 0.3 in row trunc(1.2) = 1. At a texel centre the linear weights of the
    // neighbours are 0.
    const Case cases[] = {
        {"nearest (1, 1) clamps to the last texel", kNearest, kClamp, 1.0f, 1.0f, 7, 3},
        {"nearest 1.25 repeats to column trunc(0.25 × 8)", kNearest, kRepeat, 1.25f, 0.0f, 2, 0},
        {"nearest -0.25 repeats to column 6", kNearest, kRepeat, -0.25f, 0.3f, 6, 1},
        {"mirrored 1.25 samples as 0.75", kNearest, kMirror, 1.25f, 0.0f, 6, 0},
        {"linear at a texel centre", kLinear, kClamp, 5.5f / 8.0f, 2.5f / 4.0f, 5, 2},
        {"linear at a texel centre, repeat", kLinear, kRepeat, 0.5f / 8.0f, 3.5f / 4.0f, 0, 3},
        {"clamp below 0", kNearest, kClamp, -3.0f, -1e30f, 0, 0},
    };
    for (const Case& c : cases) {
        const Texture t = stored(ramp(8, 4), {c.filter, 0, c.wrap, 0});
        EXPECT_EQ(t.sample(c.u, c.v), t.texel(c.x, c.y)) << c.name;
    }
    // Linear (0, 0) with repeat blends texel (0, 0) with the last column and row.
    const Texture t =
        stored(Image{2, 2, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {255, 255, 255, 255}}}, {kLinear, 0, kRepeat, 0});
    // Half a texel before the first centre in both directions, each of the four neighbours weighs
    // 1/4. One of them is 255, and 63.75 rounds to 64. With clamping, as below, all four are texel
    // (0, 0).
    EXPECT_EQ(t.sample(0.0f, 0.0f), to_pixel({64, 64, 64, 64}));
    const Texture clamped = stored(Image{2, 2, {{9, 9, 9, 9}, {}, {}, {255, 255, 255, 255}}}, {kLinear, 0, kClamp, 0});
    EXPECT_EQ(clamped.sample(0.0f, 0.0f), clamped.first_texel);
}

// Seeded coordinates, NaN and infinities among them, on textures of several
// shapes: every filter and wrap gives the reference's texel.
TEST(TextureSample, RandomCoordinatesEqualReference) {
    std::mt19937_64 rng(24102);
    // Converting 3e38, a NaN or an infinity directly to a 64-bit integer is undefined in C++, so
    // these values test that wrapping comes before the conversion to a texel index.
    const float specials[] = {0.0f,
                              -0.0f,
                              1.0f,
                              -1.0f,
                              0.5f,
                              1e-8f,
                              -1e-8f,
                              3e38f,
                              -3e38f,
                              16777216.0f,
                              std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()};
    auto coordinate = [&]() {
        switch (rng() % 4) {
            case 0: return specials[rng() % std::size(specials)];
            case 1: return std::uniform_real_distribution<float>(-4.0f, 4.0f)(rng);
            // Sixteenths from -1 to 3. On a texture 4 wide, 4/16 × 4 = 1 falls exactly between
            // columns 0 and 1.
            case 2: return static_cast<float>(static_cast<int>(rng() % 65) - 16) / 16.0f;  // on texel edges
            default: return std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
        }
    };
    const std::pair<std::uint32_t, std::uint32_t> shapes[] = {{1, 1}, {3, 5}, {4, 4}, {7, 2}, {16, 1}};
    for (const auto& [w, h] : shapes) {
        for (std::uint8_t filter = 0; filter < 2; ++filter) {
            for (std::uint8_t wrap = 0; wrap < 3; ++wrap) {
                const TextureOptions options{filter, 0, wrap, 0};
                Image image{w, h, {}};
                // The seed depends on the shape alone, so all six filter and wrap pairs of a shape
                // sample the same image.
                for (std::uint32_t p : testing::random_pixels(w * 31 + h, std::size_t{w} * h)) {
                    image.pixels.push_back(to_color(p));
                }
                const ImageDelta set = whole(kA, image, options);
                TextureStore store;
                store.apply_texture_sets({&set, 1});
                ref::TextureStore reference;
                reference.apply_sets({&set, 1});
                for (int i = 0; i < 4000; ++i) {
                    const float u = coordinate(), v = coordinate();
                    ASSERT_EQ(store.find(kA)->sample(u, v), to_pixel(reference.find(kA)->sample(u, v)))
                        << w << "x" << h << " filter " << int{filter} << " wrap " << int{wrap} << " at (" << u << ", "
                        << v << ")";
                }
            }
        }
    }
}

}  // namespace
}  // namespace orrin::raster
