// Random set and free lists and sample coordinates: the store writes and reads
// nothing outside its texels (ASan), generations strictly increase, and every
// stored texture keeps at least one texel.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "orrin/base/assert.hpp"
#include "orrin/raster/testing/support.hpp"
#include "orrin/raster/texture.hpp"

namespace raster = orrin::raster;
namespace gui = orrin::ulvar::gui;

using Reader = raster::testing::FuzzReader;

// Each round applies a list of texture sets, checks the generation numbers, samples some textures
// and then frees a list of ids. The store lives across rounds, so later sets meet textures left by
// earlier ones. The counter and each id's generation must be read before the sets are applied, as
// the checks compare old with new.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in(data, size);
    raster::TextureStore store((size & 1) != 0);
    while (!in.done()) {
        std::vector<gui::ImageDelta> sets;
        std::vector<gui::TextureId> frees;
        for (int n = in.byte() % 5; n > 0; --n) {
            // Sides run from 0 to 8, so an image may have no texels at all.
            gui::ImageDelta set{in.id(), std::nullopt, {in.byte() % 9u, in.byte() % 9u, {}}, in.options()};
            if (in.byte() % 2 == 0) set.pos = std::array<std::uint32_t, 2>{in.texel_position(), in.texel_position()};
            const std::uint8_t seed = in.byte();
            for (std::uint32_t i = 0; i < set.image.width * set.image.height; ++i) {
                // The first channel wraps past 255: seed 250 at texel 10 gives 4.
                set.image.pixels.push_back(
                    {static_cast<std::uint8_t>(seed + i), seed, static_cast<std::uint8_t>(i), 255});
            }
            sets.push_back(std::move(set));
        }
        for (int n = in.byte() % 3; n > 0; --n) frees.push_back(in.id());
        const std::uint64_t before = raster::TextureStoreAccess::next_generation(store);
        std::vector<std::uint64_t> previous;
        for (const gui::ImageDelta& set : sets) previous.push_back(store.generation(set.id));
        store.apply_texture_sets(sets);
        const std::uint64_t after = raster::TextureStoreAccess::next_generation(store);
        orrin::check(after >= before && after - before <= sets.size(), "generations taken beyond the entries");
        for (std::size_t i = 0; i < sets.size(); ++i) {
            // Unchanged (an ignored entry) or one of this delta's new numbers.
            const std::uint64_t g = store.generation(sets[i].id);
            // An id listed twice passes for both entries, since its final number still lies above
            // before and at most at after.
            orrin::check(g == previous[i] || (g > before && g <= after), "a generation went back");
        }
        for (int n = in.byte() % 6; n > 0; --n) {
            // The id may never have been stored; a null result is simply passed over.
            if (const raster::Texture* t = store.find(in.id())) {
                // Must precede the next check, which reads pixels[0].
                orrin::check(!t->pixels.empty() && t->pixels.size() == t->width * t->height, "texture without texels");
                orrin::check(t->first_texel == t->pixels[0], "first texel stale");
                (void)t->sample(in.coordinate(), in.coordinate());
            }
        }
        // Freed last, so an id both set and freed in one round must end up absent, with generation
        // 0.
        store.free_textures(frees);
        for (const gui::TextureId id : frees) {
            orrin::check(store.find(id) == nullptr && store.generation(id) == 0, "a freed id stays");
        }
    }
    return 0;
}
