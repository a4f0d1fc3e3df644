/*
 * Checks the building blocks of the scene format one at a time: small records, error conversions,
 * and the asset key that lets modular entries share compiled work. Records are written through a
 * DocumentWriter or laid out by hand, then read through a DocumentCursor. The member count encoder
 * stores pairs that its decoder refuses, so that range check belongs to reading. The cache test
 * builds on the key test: texts with equal keys lead to one cache entry.
 */
#include "orrin/synth/scene/document/pieces.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "orrin/synth/modular/patch/patch_json.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::synth {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ScenePieces, MemberCounts) {
    // With one count at zero the other may reach 15; with both in use their sum may be at most 14.
    // So 13 + 1 passes, while 8 + 7 and 14 + 1 do not.
    const struct {
        std::uint8_t lower, upper;
        bool valid;
    } cases[] = {
        {15, 0, true},  {0, 15, true},  {14, 0, true}, {7, 7, true},   {13, 1, true},  {0, 0, true},
        {16, 0, false}, {0, 16, false}, {8, 7, false}, {1, 14, false}, {14, 1, false},
    };
    for (const auto& c : cases) {
        DocumentWriter writer;
        ASSERT_EQ((MpeMemberCounts{c.lower, c.upper}.encode(writer)), WriteStatus::Written);
        const Bytes bytes = writer.take();
        EXPECT_EQ(bytes, (Bytes{c.lower, c.upper}));
        DocumentCursor cursor(bytes);
        const auto read = MpeMemberCounts::decode(cursor);
        EXPECT_EQ(read.has_value(), c.valid) << int(c.lower) << "," << int(c.upper);
        if (read) {
            EXPECT_EQ(*read, (MpeMemberCounts{c.lower, c.upper}));
        }
    }
    // One byte where two are needed must be an error, not an upper count of zero.
    const Bytes one = {3};
    DocumentCursor short_cursor(one);
    EXPECT_EQ(MpeMemberCounts::decode(short_cursor), fail(ReadCode::Invalid));
}

TEST(ScenePieces, NoteRecordKeepsStoredValues) {
    DocumentWriter writer;
    // Velocity 2 and key 200 are values the scene reader refuses, yet the record writer stores
    // them unchanged.
    ASSERT_TRUE(encode_scene_note({1, 2, 3.0f, 2.0f, 200}, writer).has_value());
    const Bytes bytes = writer.take();
    ASSERT_EQ(bytes.size(), 25u);
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[8], 2);
    EXPECT_EQ(bytes[16], 200);  // the key before the two binary32 values
    // 3.0 is 0x40400000, stored lowest byte first; 2.0, compared next, is 0x40000000.
    EXPECT_EQ((Bytes{bytes.begin() + 17, bytes.begin() + 21}), (Bytes{0x00, 0x00, 0x40, 0x40}));
    EXPECT_EQ((Bytes{bytes.begin() + 21, bytes.end()}), (Bytes{0x00, 0x00, 0x00, 0x40}));
}

TEST(ScenePieces, PianoLayerTakesItsAssetOrNothing) {
    SceneAssetTable table;
    const auto data = SampleData::from_channels({0.5f}, {0.5f}, 48000).value();
    ASSERT_TRUE(table.intern(data).has_value());
    // Seventeen bytes: asset index 0, the byte 60, keys 0 to 127, velocities 1 to 126, then 1.0
    // for the cents and 2.0 for the gain.
    const Bytes record = {0, 0, 0, 0, 60, 0, 127, 1, 126, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40};
    DocumentCursor cursor(record);
    const auto layer = decode_scene_piano_layer(cursor, table);
    ASSERT_TRUE(layer.has_value());
    EXPECT_TRUE(layer->sample.same_block(data));
    EXPECT_EQ(layer->velocity_high, 126);
    EXPECT_EQ(layer->cents, 1.0f);
    EXPECT_EQ(layer->gain, 2.0f);

    Bytes past_the_table = record;
    // The table holds one asset, so index 1 is the first that points past it.
    past_the_table[0] = 1;
    DocumentCursor past(past_the_table);
    EXPECT_EQ(decode_scene_piano_layer(past, table).error(), SceneError::InvalidFile);
    // A cut record gives back the reference it took.
    const auto uses = data.use_count();
    // Dropping the last byte leaves the index readable and cuts the gain, so the failure comes
    // after the sample was found. The layer decoded earlier is still alive and counts in both
    // readings.
    const Bytes cut(record.begin(), record.end() - 1);
    DocumentCursor cut_cursor(cut);
    EXPECT_EQ(decode_scene_piano_layer(cut_cursor, table).error(), SceneError::InvalidFile);
    EXPECT_EQ(data.use_count(), uses);
}

TEST(ScenePieces, ErrorConversions) {
    // Running out of storage capacity is not a defect of the patch, so it becomes Policy with a
    // Resource cause, while an invalid patch or an empty bank becomes InvalidDescription.
    const SceneError storage = scene_error_from_patch(
        PatchError::storage(dsp::SynthesisResourceError(dsp::StorageLayoutError::CapacityOverflow)));
    EXPECT_EQ(storage.kind(), SceneError::Policy);
    EXPECT_EQ(storage.policy_error()->kind(), OutputRenderError::Kind::Resource);
    const SceneError invalid = scene_error_from_patch(PatchError::invalid("no output"));
    EXPECT_EQ(invalid.message(), "invalid scene description: invalid modular patch: no output");
    EXPECT_EQ(scene_error_from_bank(PianoBankError::empty()).kind(), SceneError::InvalidDescription);
}

TEST(ScenePieces, AssetKeyText) {
    // The key is an array of eight slots: samples fill the third, signal_precision the fifth and
    // wavetable nodes the last. Member names are sorted and 2.50 becomes 2.5, so spelling does not
    // matter, and the patch name is left out.
    const struct {
        const char* text;
        const char* key;
    } cases[] = {
        {"[1, 2]", "[[],[],[],null,null,null,null,[]]"},
        {"{}", "[[],[],[],null,null,null,null,[]]"},
        {R"({"samples": [{"z": 1, "a": 2.50}], "signal_precision": "binary64", "name": "x"})",
         R"([[],[],[{"a":2.5,"z":1}],null,"binary64",null,null,[]])"},
        // [1,null] as its bytes; the same pair twice counts once; other kinds give nothing.
        {R"({"nodes": [{"kind": {"type": "wavetable", "bank": 1}}, {"kind": {"bank": 1, "type": "wavetable"}},
            {"kind": {"type": "noise"}}, 7]})",
         "[[],[],[],null,null,null,null,[[91,49,44,110,117,108,108,93]]]"},
    };
    for (const auto& c : cases) {
        const auto key = patch_asset_key(c.text);
        ASSERT_TRUE(key.has_value()) << c.text;
        EXPECT_EQ(*key, c.key) << c.text;
    }
    // Broken JSON has no key, unlike valid JSON that is not an object, which gets the empty one.
    EXPECT_EQ(patch_asset_key("{").error().kind(), SceneError::InvalidDescription);
}

TEST(ScenePieces, EntriesWithOneAssetKeyShareOneCacheEntry) {
    Patch patch = presets::warm_poly();
    const std::string first = patch_to_json(patch).value();
    patch.name = "another name";
    const std::string second = patch_to_json(patch).value();
    ASSERT_EQ(patch_asset_key(first).value(), patch_asset_key(second).value());

    ModularCompileCache plain;
    ASSERT_TRUE(decode_modular_entry(first, plain, nullptr).has_value());
    // A default cache is switched off: decoding succeeds but stores nothing.
    EXPECT_TRUE(plain.entries.empty());

    ModularCompileCache cache{true, {}};
    const auto a = decode_modular_entry(first, cache, nullptr);
    const auto b = decode_modular_entry(second, cache, nullptr);
    ASSERT_TRUE(a.has_value() && b.has_value());
    EXPECT_EQ(cache.entries.size(), 1u);
    // The entry keeps the program of the first decode, while the second result still carries its
    // own document and name.
    EXPECT_TRUE(cache.entries[0].second.same_block(*a));
    EXPECT_EQ((*b)->document.name, "another name");

    // Not an object: a key, then the compiler's refusal.
    const auto refused = decode_modular_entry("[]", cache, nullptr);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), SceneError::InvalidDescription);
    EXPECT_EQ(cache.entries.size(), 1u);
}

}  // namespace
}  // namespace orrin::synth
