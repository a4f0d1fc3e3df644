// Arbitrary bytes through the scene pieces: MPE member counts and piano layer
// records read back to the bytes they consumed (a layer against a one-asset
// table), and any text gets an asset key that is itself JSON.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>

#include "orrin/json/document.hpp"
#include "orrin/synth/scene/document/pieces.hpp"

using namespace orrin::synth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    {
        DocumentCursor cursor(input);
        while (const auto counts = MpeMemberCounts::decode(cursor)) {
            DocumentWriter writer;
            if (counts->encode(writer) != WriteStatus::Written || !counts->valid()) std::abort();
        }
    }
    {
        static const SceneAssetTable table = [] {
            SceneAssetTable t;
            (void)t.intern(*SampleData::from_channels({0.5f}, {0.5f}, 48000));
            return t;
        }();
        DocumentCursor cursor(input);
        while (true) {
            const std::size_t before = cursor.remaining();
            const auto layer = decode_scene_piano_layer(cursor, table);
            if (!layer) {
                if (layer.error().kind() != SceneError::InvalidFile) std::abort();
                break;
            }
            if (before - cursor.remaining() != 17) std::abort();
        }
    }
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto key = patch_asset_key(text)) {
        if (!orrin::json::Document::parse(*key)) std::abort();
    }
    return 0;
}
