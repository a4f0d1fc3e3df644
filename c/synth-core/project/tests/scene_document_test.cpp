/*
 * Exercises the binary scene format by writing scenes, reading them back and editing bytes at
 * known offsets. SavedScene::capture picks the level itself and can prepare effects, while
 * SceneDocument::encode takes an explicit level. round_trip joins capture and decode and demands
 * identical bytes and digest, so tests built on it check the canonical form as well as the values.
 * Refusal tests mostly start from a valid file and change one field by its offset, so a change of
 * layout means these offsets must move too. Expected error kinds separate malformed files,
 * unsupported versions, size limits and engine policy.
 */
#include "orrin/synth/scene/document/scene.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "json_fake_effects.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"

namespace orrin::synth {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* kGraph = R"({"schema_version":1,"nodes":[],"output":0})";

// Builds a stereo sample whose two channels hold the same values. The copy is made before the call
// because left is moved from inside it. Three values thus give three frames and six stored floats,
// a figure the budget check relies on.
SampleDataHandle sample(std::vector<float> left, std::uint32_t rate = 48000) {
    auto right = left;
    return SampleData::from_channels(std::move(left), std::move(right), rate).value();
}

// The defaults are no notes and unit gain, so a track built here ends its record with five fixed
// bytes: the gain and an absent-notes tag. Tests that count back from the end of a file depend on
// that.
SceneTrack track(InstrumentKindSpec settings, std::uint64_t voices = 4) {
    return SceneTrack{InstrumentSpec{std::move(settings), voices}, std::nullopt, 1.0f};
}

SceneTrack pluck_with_notes(std::vector<ScheduledNote> notes) {
    SceneTrack t = track(PluckConfig{});
    t.notes = std::move(notes);
    return t;
}

// Compiles the patch first, since a modular track carries a compiled program, not the patch alone.
// A patch that does not compile cannot be used here.
SceneTrack modular(Patch patch) {
    return track(ModularInstrumentSpec{compile::compile_patch(patch, nullptr, nullptr).value()}, 8);
}

// Level 23 is the default because capture also picks it for scenes that need nothing newer. A
// failure marks the test and returns an empty vector. The message is streamed only when the
// expectation fails, so error() is not touched on success.
Bytes encode(const SceneDescription& d, const SceneEngineConfig& c = {}, std::uint32_t level = 23) {
    auto bytes = SceneDocument::encode(48000, d, c, level);
    EXPECT_TRUE(bytes.has_value()) << bytes.error().message();
    return bytes.value_or(Bytes{});
}

Result<SavedScene, SceneError> decode(const Bytes& bytes, const SceneDecodeContext& context = {}) {
    return SceneDocument::decode(bytes, context);
}

// Copies instead of casting, as fields sit at unaligned offsets such as 47. The value is read in
// host byte order, which agrees with the file's little-endian fields on a little-endian host. The
// caller keeps at + 4 within the buffer.
std::uint32_t u32_at(const Bytes& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
void set_u32(Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// Captured, read back to the same bytes, with the digest of those bytes.
SavedScene round_trip(SceneDescription d, SceneEngineConfig c = {}, std::uint32_t rate = 48000) {
    auto saved = SavedScene::capture(rate, std::move(d), std::move(c));
    // EXPECT is used because a failing ASSERT returns without a value, which a function returning
    // a SavedScene cannot do.
    EXPECT_TRUE(saved.has_value()) << saved.error().message();
    const Bytes bytes = *saved->bytes;
    EXPECT_EQ(saved->digest, sha256(bytes));
    // No context is passed, so effect graphs are not planned on this read and no budget applies.
    const auto back = decode(bytes);
    EXPECT_TRUE(back.has_value()) << back.error().message();
    EXPECT_EQ(*back->bytes, bytes);
    EXPECT_EQ(back->digest, saved->digest);
    EXPECT_TRUE(back->external_assets.empty());
    return std::move(*saved);
}

TEST(SceneDocument, EmptySceneIsVersionOneAndReadsBackToItsBytes) {
    const SavedScene saved = round_trip(SceneDescription{}, {}, 44100);
    const Bytes& b = *saved.bytes;
    // Eight magic bytes, the version twice, then level 23, each number stored lowest byte first.
    // The sample rate at 20 is compared separately.
    const Bytes head = {0x42, 0x4E, 0x53, 0x43, 0x4E, 0x45, 0x0D, 0x0A, 1, 0, 0, 0, 1, 0, 0, 0, 23, 0, 0, 0};
    ASSERT_EQ(b.size(), 51u);  // header 24, assets 4, inputs 4, two tags, gain 4, loop tag, voices 8, tracks 4
    EXPECT_TRUE(std::equal(head.begin(), head.end(), b.begin()));
    EXPECT_EQ(u32_at(b, 20), 44100u);
    // The track count is the last field, at 24 + 4 + 4 + 2 + 4 + 1 + 8 = 47.
    EXPECT_EQ(u32_at(b, 47), 0u);
    EXPECT_EQ(saved.sample_rate, 44100u);
}

// The writer picks the lowest version that can hold the content: 1 for a plain scene, 2 once an
// effect bus exists, 3 once there is a musical time record.
TEST(SceneDocument, VersionFollowsTheContent) {
    SceneDescription timed;
    timed.musical_time = MusicalTimeRecord{std::nullopt, std::nullopt, true};
    const Bytes v3 = *round_trip(timed).bytes;
    EXPECT_EQ(u32_at(v3, 8), 3u);
    // Both optional values are absent, one zero tag each, and the flag follows as 1. The record
    // sits straight after the header, so every later offset in this file shifts by three.
    EXPECT_EQ((Bytes{v3.begin() + 24, v3.begin() + 27}), (Bytes{0, 0, 1}));
    EXPECT_EQ(u32_at(v3, 27), 0u);  // the asset count right after the record

    SceneEngineConfig one_bus;
    one_bus.effects.buses.push_back({EffectBus::master(), kGraph});
    EXPECT_EQ(u32_at(*round_trip({}, one_bus).bytes, 8), 2u);
    one_bus.effects.buses.clear();
    // An emptied bus list counts as no effects, which brings the version back to 1.
    EXPECT_EQ(u32_at(*round_trip({}, one_bus).bytes, 8), 1u);

    // A version-2 file whose effects list is empty is not what the writer makes.
    Bytes v2 = encode({});
    // Both copies of the version must change together: unequal copies are refused as
    // UnsupportedVersion, which would hide the InvalidFile under test.
    set_u32(v2, 8, 2);
    set_u32(v2, 12, 2);
    // A four-byte length of 2, then the two characters of text. Offset 34 is just past the two
    // tags at 32 and 33 and just before the gain.
    const Bytes empty_effects = {2, 0, 0, 0, '{', '}'};
    v2.insert(v2.begin() + 34, empty_effects.begin(), empty_effects.end());
    v2[34] = 2;
    EXPECT_EQ(decode(v2).error(), SceneError::InvalidFile);
}

TEST(SceneDocument, EffectsArePreparedOnCaptureAndOnReadWithTheLibrary) {
    testing::JsonFakeEffectGraphs graphs;
    // The fake notes the sample rate of each preparation here, which lets the test see both that
    // graphs were prepared and at which rate.
    std::vector<float>& rates = graphs.inner.rates;
    rates.reserve(8);
    SceneDescription two;
    two.tracks = {track(PluckConfig{}), track(PluckConfig{})};
    const auto config = [](EffectsSetup setup) {
        SceneEngineConfig c;
        c.effects = std::move(setup);
        return c;
    };
    // Checks that a refusal is a Policy error with an Effects cause, then returns its text so the
    // caller can pin the exact reason. policy_error() returns a pointer, hence the null test
    // before kind().
    const auto policy_text = [](const auto& refused) {
        EXPECT_EQ(refused.error().kind(), SceneError::Kind::Policy);
        const OutputRenderError* cause = refused.error().policy_error();
        EXPECT_TRUE(cause != nullptr && cause->kind() == OutputRenderError::Kind::Effects);
        return refused.error().message();
    };

    const SceneEngineConfig echoes = config(testing::setup_of(
        {{EffectBus::track(1), R"({"schema_version":1,"nodes":[],"output":8})"}, {EffectBus::master(), kGraph}}));
    const auto prepared = SavedScene::capture(44100, two, echoes, &graphs);
    ASSERT_TRUE(prepared.has_value()) << prepared.error().message();
    // Two buses, so two preparations, both at the capture rate. The size is asserted first because
    // the loop would pass on an empty list.
    ASSERT_EQ(rates.size(), 2u);
    for (float r : rates) EXPECT_EQ(r, 44100.0f);
    // Preparation leaves no trace in the file: the same scene captured without the library has the
    // same bytes.
    EXPECT_EQ(*prepared->bytes, *SavedScene::capture(44100, two, echoes)->bytes);

    // A graph that validates but cannot be planned is caught by the
    // preparation only; a scene written without the library is refused on
    // a read that has it.
    const SceneEngineConfig cycle =
        config(testing::setup_of({{EffectBus::master(), R"({"schema_version":9,"nodes":[],"output":0})"}}));
    EXPECT_EQ(policy_text(SavedScene::capture(48000, two, cycle, &graphs)),
              "invalid effect graph: graph contains a cycle");
    const auto unchecked = SavedScene::capture(48000, two, cycle);
    ASSERT_TRUE(unchecked.has_value());
    EXPECT_TRUE(decode(*unchecked->bytes).has_value());
    SceneDecodeContext with_library;
    with_library.effects = &graphs;
    EXPECT_EQ(policy_text(decode(*unchecked->bytes, with_library)), "invalid effect graph: graph contains a cycle");

    // The bus structure is checked with or without the library.
    const SceneEngineConfig stray = config(testing::setup_of({{EffectBus::track(2), kGraph}}));
    // With two tracks the valid indices are 0 and 1, so a bus for track 2 belongs to nothing.
    EXPECT_EQ(policy_text(SavedScene::capture(48000, two, stray)), "invalid effect graph: unknown effect track");
}

// Each row damages a copy of one valid empty scene, so the row's own change is what causes the
// refusal. Several rows sit just outside a bound: versions 0 and 4, levels 9 and 42, rates 7999
// and 384001.
TEST(SceneDocument, RefusesBadHeaders) {
    const Bytes good = encode({});
    // Offsets follow the empty version 1 layout: 8 and 12 hold the version, 16 the level, 20 the
    // rate and 47 the track count.
    const auto with = [&](std::size_t at, std::uint32_t value) {
        Bytes b = good;
        set_u32(b, at, value);
        return b;
    };
    Bytes wrong_magic = good;
    // Only the last magic byte changes, from 0x0A to 0x0B, so a reader that compared fewer than
    // eight bytes would miss it.
    wrong_magic[7] = 0x0B;
    struct Case {
        const char* name;
        Bytes bytes;
        SceneError::Kind error;
    };
    // clang-format off
    const Case cases[] = {
        {"7 bytes", Bytes(good.begin(), good.begin() + 7), SceneError::InvalidFile},
        {"wrong magic", wrong_magic, SceneError::InvalidFile},
        {"11 bytes", Bytes(good.begin(), good.begin() + 11), SceneError::InvalidFile},
        {"version 0", with(8, 0), SceneError::UnsupportedVersion},
        {"version 4", with(8, 4), SceneError::UnsupportedVersion},
        {"versions differ", with(12, 2), SceneError::UnsupportedVersion},
        {"level 9", with(16, 9), SceneError::UnsupportedVersion},
        {"level 42", with(16, 42), SceneError::UnsupportedVersion},
        {"23 bytes", Bytes(good.begin(), good.begin() + 23), SceneError::InvalidFile},
        {"rate 7999", with(20, 7999), SceneError::InvalidSampleRate},
        {"rate 384001", with(20, 384001), SceneError::InvalidSampleRate},
        {"trailing byte", [&] { Bytes b = good; b.push_back(0); return b; }(), SceneError::InvalidFile},
        {"cut short", Bytes(good.begin(), good.end() - 1), SceneError::InvalidFile},
        {"257 tracks", with(47, 257), SceneError::InvalidFile},
        {"a track the bytes cannot hold", with(47, 1), SceneError::InvalidFile},
    };
    // clang-format on
    for (const Case& c : cases) {
        const auto read = decode(c.bytes);
        // ASSERT stops the test here because reading error() below needs a refused result.
        ASSERT_FALSE(read.has_value()) << c.name;
        EXPECT_EQ(read.error().kind(), c.error) << c.name;
    }
    // An older level that admits the tracks still reads.
    EXPECT_TRUE(decode(with(16, 10)).has_value());
}

TEST(SceneDocument, NotesMustBeInTheirNormalForm) {
    SceneDescription d;
    d.tracks.push_back(pluck_with_notes({{0, 10, -5.0f, 0.5f, 60}, {5, 1, 0.0f, 1.0f, 127}}));
    const Bytes good = *round_trip(d).bytes;
    // The scene has one track and its notes end the file, so the last 25 bytes are the second
    // note. Within it the length starts at 8, the key is byte 16, the detune starts at 17 and the
    // velocity at 21.
    const std::size_t last = good.size() - 25;  // start 8, length 8, key 1, detune 4, velocity 4
    const auto edit = [&](auto change) {
        Bytes b = good;
        change(b);
        return b;
    };
    const float velocity = 1.5f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In order: a velocity above 1, a NaN velocity, a key above 127, a zero length, a start of 0,
    // and the two records exchanged so that start 5 comes before start 0. The fifth is valid and
    // is told apart by its index below.
    const Bytes refused[] = {
        edit([&](Bytes& b) { std::memcpy(b.data() + last + 21, &velocity, 4); }),
        edit([&](Bytes& b) { std::memcpy(b.data() + last + 21, &nan, 4); }),
        edit([&](Bytes& b) { b[last + 16] = 200; }),
        edit([&](Bytes& b) { std::memset(b.data() + last + 8, 0, 8); }),
        edit([&](Bytes& b) { b[last] = 0; }),  // a note starting at 0 after one at 0: same order, still sorted
        edit([&](Bytes& b) { std::swap_ranges(b.begin() + last - 25, b.begin() + last, b.begin() + last); }),
    };
    for (std::size_t i = 0; i < std::size(refused); ++i) {
        const auto read = decode(refused[i]);
        // This index must stay in step with the array: an edit inserted ahead of the fifth would
        // make the wrong entry the accepted one.
        if (i == 4) {
            EXPECT_TRUE(read.has_value()) << i;
            continue;
        }
        ASSERT_FALSE(read.has_value()) << i;
        EXPECT_EQ(read.error(), SceneError::InvalidFile) << i;
        EXPECT_EQ(read.error().message(), "invalid or noncanonical scene file");
    }
}

TEST(SceneDocument, TrackAndNoteLimits) {
    SceneDescription many;
    many.tracks.assign(257, track(PluckConfig{}));
    // The limit of 256 tracks is itself allowed: 257 are refused, and the same scene passes once
    // one is removed.
    EXPECT_EQ(SceneDocument::encode(48000, many, {}, 23).error(), SceneError::TooLarge);
    many.tracks.pop_back();
    EXPECT_TRUE(SceneDocument::encode(48000, many, {}, 23).has_value());

    // The note limit applies to the scene's total, not to a track: two tracks of 500,000 reach
    // exactly 1,000,000 and pass. Starts rise by one, so the notes are already in the order the
    // reader demands.
    std::vector<ScheduledNote> half(500'000);
    for (std::size_t i = 0; i < half.size(); ++i) half[i] = {i, 1, 0.0f, 0.5f, 60};
    SceneDescription full;
    full.tracks = {pluck_with_notes(half), pluck_with_notes(half)};
    Bytes bytes = encode(full);
    EXPECT_TRUE(decode(bytes).has_value());

    // One more note anywhere, written or read.
    SceneDescription over = full;
    over.tracks.push_back(pluck_with_notes({{0, 1, 0.0f, 0.5f, 60}}));
    EXPECT_EQ(SceneDocument::encode(48000, over, {}, 23).error(), SceneError::TooLarge);
    // The second track's notes end the file at 25 bytes each, with their four-byte count just
    // ahead of them.
    const std::size_t second_count = bytes.size() - 500'000 * 25 - 4;
    ASSERT_EQ(u32_at(bytes, second_count), 500'000u);
    // Only the count changes; no bytes are added for the extra note. TooLarge instead of
    // InvalidFile shows that the total is checked before the missing record is noticed.
    set_u32(bytes, second_count, 500'001);
    EXPECT_EQ(decode(bytes).error(), SceneError::TooLarge);
}

TEST(SceneDocument, MusicalTimeRangesInVersionThree) {
    // encode() expects success, so a refusal in this test can come from the reader alone.
    const auto file_with = [](std::optional<double> position, std::optional<double> tempo) {
        SceneDescription d;
        d.musical_time = MusicalTimeRecord{position, tempo, false};
        return encode(d);  // the writer carries any value
    };
    const std::string tempo_text = "invalid musical time: tempo must be finite and in (0, 1000000] BPM";
    const std::string position_text = "invalid musical time: quarter-note position outside the supported finite range";
    // This is 2^53, the largest position allowed in either direction. The next double above it is
    // 2^53 + 2, the closest value that can be refused.
    const double two_53 = 9007199254740992.0;
    struct Case {
        std::optional<double> position;
        std::optional<double> tempo;
        std::string expected;
    };
    // An empty text marks an accepted row. Zero tempo is refused while 4.9e-324, the smallest
    // positive double, passes, so the lower bound is strictly above zero. The upper bound of
    // 1,000,000 is included.
    const Case cases[] = {
        {std::nullopt, 0.0, tempo_text},
        {std::nullopt, -1.0, tempo_text},
        {std::nullopt, std::nan(""), tempo_text},
        {std::nullopt, 1'000'000.5, tempo_text},
        {std::nullopt, 1'000'000.0, ""},
        {std::nullopt, 4.9e-324, ""},
        {two_53, std::nullopt, ""},
        {-two_53, 120.0, ""},
        {std::nextafter(two_53, INFINITY), std::nullopt, position_text},
        {INFINITY, std::nullopt, position_text},
    };
    for (const Case& c : cases) {
        const auto read = decode(file_with(c.position, c.tempo));
        if (c.expected.empty()) {
            EXPECT_TRUE(read.has_value()) << read.error().message();
        } else {
            ASSERT_FALSE(read.has_value());
            EXPECT_EQ(read.error().kind(), SceneError::Policy);
            EXPECT_EQ(read.error().policy_error()->message(), c.expected);
        }
    }
}

TEST(SceneDocument, EngineConfigurationSection) {
    SceneDescription d;
    d.tracks = {modular(presets::warm_poly()), modular(presets::warm_poly())};
    SceneEngineConfig c;
    c.mpe_inputs = {MpeInputConfig{7, 7, 3, 0, 1}};
    c.replacement = ReplacementPolicy{19.0f, 2};
    c.work_budget = WorkBudget{};
    (*c.work_budget)[WorkDimension::NodeEvaluations] = 1u << 30;
    (*c.work_budget)[WorkDimension::NoiseSteps] = 5;
    const SavedScene saved = round_trip(d, c);
    const auto back = decode(*saved.bytes).value();
    // Compares the whole configuration, so a setting lost in writing or reading would show here.
    EXPECT_EQ(back.config, c);
    // The two tracks' patches share their sources: one compile cache entry.
    ModularCompileCache cache{true, {}};
    ASSERT_TRUE(decode(*saved.bytes, SceneDecodeContext{std::nullopt, &cache}).has_value());
    EXPECT_EQ(cache.entries.size(), 1u);

    // A limit on counter 9 needs level 28: capture raises the level, an
    // explicit lower level cannot hold it.
    (*c.work_budget)[WorkDimension::MomentCandidateLimit] = 9;
    EXPECT_EQ(SceneDocument::encode(48000, d, c, 27).error(), SceneError::UnsupportedVersion);
    const SavedScene raised = round_trip(d, c);
    // Offset 16 holds the level. Capture chose 28, the lowest that can hold the extra limit, as 27
    // was refused just above.
    EXPECT_EQ(u32_at(*raised.bytes, 16), 28u);

    // Member counts 8 and 7 together exceed 14.
    Bytes bytes = *saved.bytes;
    // The header, an asset count of zero and the input count take 32 bytes, so the first input
    // entry starts there. Its member counts are bytes 3 and 4; both were 7, and their sum of 14 is
    // allowed.
    const std::size_t entry = 24 + 4 + 4;
    ASSERT_EQ(bytes[entry], 3);
    bytes[entry + 3] = 8;
    bytes[entry + 4] = 7;
    EXPECT_EQ(decode(bytes).error(), SceneError::InvalidFile);
    // 17 entries.
    bytes = *saved.bytes;
    // Offset 28 is the input count, while the bytes still hold a single entry.
    set_u32(bytes, 28, 17);
    EXPECT_EQ(decode(bytes).error(), SceneError::InvalidFile);
    // Settings the engine refuses come back as Policy.
    SceneEngineConfig no_tails;
    no_tails.replacement = ReplacementPolicy{1.0f, 0};
    // The writer stores the policy as given, so the refusal comes from the reader. It is Policy,
    // not InvalidFile, because the bytes themselves are well formed.
    EXPECT_EQ(decode(encode({}, no_tails)).error().kind(), SceneError::Policy);
}

TEST(SceneDocument, SampleAssetsAreStoredOnceAndChecked) {
    const auto shared = sample({0.1f, 0.2f, 0.3f});
    // Same contents in a separate block, so storing it once takes a comparison of contents, not of
    // handles.
    const auto equal = sample({0.1f, 0.2f, 0.3f});
    SceneDescription d;
    d.tracks = {track(SamplerInstrumentSpec{SamplerConfig{}, shared}),
                track(SamplerInstrumentSpec{SamplerConfig{}, shared}),
                track(SamplerInstrumentSpec{SamplerConfig{}, equal})};
    const SavedScene saved = round_trip(d);
    const Bytes& bytes = *saved.bytes;
    EXPECT_EQ(u32_at(bytes, 24), 1u);
    const auto back = decode(bytes).value();
    const auto& first = std::get<SamplerInstrumentSpec>(back.description.tracks[0].instrument.settings);
    const auto& third = std::get<SamplerInstrumentSpec>(back.description.tracks[2].instrument.settings);
    // The first and third tracks share a block after reading, though they had separate ones when
    // written.
    EXPECT_TRUE(first.sample.same_block(third.sample));

    Bytes flipped = bytes;
    // Flips one bit 44 bytes into the first asset's entry, which follows the header and the asset
    // count. The result is AssetMismatch, a kind apart from InvalidFile.
    flipped[24 + 4 + 44] ^= 1;
    EXPECT_EQ(decode(flipped).error(), SceneError::AssetMismatch);
    // Index 1 in a scene of one asset.
    Bytes unknown = bytes;
    // The asset index is the last field of the sampler settings, ahead of the last track's four
    // gain bytes and its notes tag. Index 0 is the only valid one here.
    set_u32(unknown, unknown.size() - 4 - 1 - 4, 1);
    EXPECT_EQ(decode(unknown).error(), SceneError::InvalidFile);

    // Read under a budget, the asset keeps its share while the scene lives.
    const dsp::SynthesisBudget budget({1 << 20, 16});
    {
        const auto budgeted = decode(bytes, SceneDecodeContext{budget});
        ASSERT_TRUE(budgeted.has_value());
        // Three frames of two channels at four bytes each make 24 bytes, charged once although
        // three tracks use the asset.
        EXPECT_EQ(budget.retained(), (dsp::StorageSize{24, 2}));
    }
    // Leaving the block destroyed the scene, and the share must be returned in full.
    EXPECT_EQ(budget.retained(), dsp::StorageSize{});
}

// Only the sample and the key range vary; each layer takes velocities 0 to 127 at unit gain with
// zero cents.
PianoBankLayer layer(SampleDataHandle s, std::uint8_t low, std::uint8_t high) {
    return PianoBankLayer{std::move(s), 0.0f, 1.0f, 60, low, high, 0, 127};
}

TEST(SceneDocument, InstrumentRecordsAndTheirRefusals) {
    const auto a = sample({0.5f});
    const auto b = sample({-0.5f});
    // The layers are given high keys first. The bank orders them by key, and the file has to
    // follow the bank's order, not this one.
    const auto bank = PianoBank::create({layer(b, 64, 127), layer(a, 0, 63)}).value();
    GuitarStringConfig string;
    string.string_index = 2;
    SceneDescription d;
    d.tracks = {track(SubtractiveConfig{}),
                track(AdditiveConfig{}),
                track(FmConfig{}),
                track(GuitarConfig{}),
                track(string, 1),
                track(PianoInstrumentSpec{PianoConfig{}, std::nullopt}),
                track(PianoInstrumentSpec{PianoConfig{}, bank}),
                modular(presets::warm_poly())};
    d.tracks[0].instrument.voices = 0;  // carried as stored
    const SavedScene saved = round_trip(d);
    const auto back = decode(*saved.bytes).value();
    EXPECT_EQ(back.description.tracks[0].instrument.voices, 0u);
    // Only tracks 0 to 5 are compared whole. The bank track relies on the byte comparison in
    // round_trip, and the modular track is compared by its document below.
    for (std::size_t t = 0; t < 6; ++t) EXPECT_EQ(back.description.tracks[t], d.tracks[t]) << t;
    // Layer samples are interned in bank order: the layer of keys 0..=63 first.
    EXPECT_EQ(u32_at(*saved.bytes, 24), 2u);
    EXPECT_EQ(std::get<ModularInstrumentSpec>(back.description.tracks[7].instrument.settings).program->document,
              presets::warm_poly());

    // Single-track files for the refusals; the piano's source tag is its last
    // byte without layers.
    const auto single = [](SceneTrack t) {
        SceneDescription s;
        s.tracks = {std::move(t)};
        return encode(s);
    };
    Bytes string_of_two = single(track(string, 1));
    // Counting back from the end: five bytes of gain and notes tag, 47 of string settings, 8 of
    // voice count. The byte ahead is asserted to be 8, so a change of layout fails there before a
    // wrong byte is edited.
    const std::size_t string_voices = string_of_two.size() - 5 - 47 - 8;
    ASSERT_EQ(string_of_two[string_voices - 1], 8);
    // One voice was accepted for a single string and two are refused, whereas the first track
    // above keeps even a stored 0.
    string_of_two[string_voices] = 2;
    EXPECT_EQ(decode(string_of_two).error(), SceneError::InvalidFile);

    Bytes streamed = single(track(PianoInstrumentSpec{PianoConfig{}, std::nullopt}));
    const std::size_t source = streamed.size() - 5 - 1;
    // Source tag 0 means no layers and 1 a list of layers. Tag 2 is recognised but unsupported,
    // hence its own error, while 3 is unknown and makes the file invalid.
    ASSERT_EQ(streamed[source], 0);
    streamed[source] = 2;
    EXPECT_EQ(decode(streamed).error(), SceneError::UnsupportedSource);
    streamed[source] = 3;
    EXPECT_EQ(decode(streamed).error(), SceneError::InvalidFile);
    streamed[source] = 1;
    // Tag 1 needs a four-byte layer count after it. Inserting the zero count keeps the remaining
    // fields in place, so the empty list is what gets refused.
    streamed.insert(streamed.begin() + static_cast<std::ptrdiff_t>(source) + 1, {0, 0, 0, 0});
    EXPECT_EQ(decode(streamed).error(), SceneError::InvalidFile);  // layer count 0

    // Layers written in another order than the bank's, or reversed, read but
    // are not canonical.
    Bytes layered = single(track(PianoInstrumentSpec{PianoConfig{}, bank}));
    // Two layers of 17 bytes each lie just before the five trailing bytes.
    const std::size_t layers = layered.size() - 5 - 2 * 17;
    Bytes swapped = layered;
    std::swap_ranges(swapped.begin() + layers, swapped.begin() + layers + 17, swapped.begin() + layers + 17);
    EXPECT_EQ(decode(swapped).error(), SceneError::InvalidFile);
    Bytes reversed = layered;
    // Bytes 5 and 6 of a layer are its low and high keys, so the first layer's range of 0 to 63
    // becomes 63 to 0.
    std::swap(reversed[layers + 5], reversed[layers + 6]);
    EXPECT_EQ(decode(reversed).error(), SceneError::InvalidFile);
    EXPECT_TRUE(decode(layered).has_value());
}

TEST(SceneDocument, LevelFollowsThePatchSchema) {
    Patch newer = presets::warm_poly();
    // Raising the schema number alone forces a higher level; nothing else in the patch changes.
    newer.schema_version = 40;
    SceneDescription d;
    d.tracks = {modular(newer)};
    const SavedScene saved = round_trip(d);
    EXPECT_EQ(u32_at(*saved.bytes, 16), 35u);
    // Level 34 allows schema 39 only.
    EXPECT_EQ(SceneDocument::encode(48000, d, {}, 34).error(), SceneError::UnsupportedVersion);

    // Below level 24 the text carries the level's version, so the patch may
    // use only what that version admits.
    SceneDescription base;
    base.tracks = {modular(presets::warm_poly())};
    const Bytes level_23 = encode(base, {}, 23);
    // A search of the raw bytes works because the patch is stored as plain JSON text.
    EXPECT_NE(std::string(level_23.begin(), level_23.end()).find("\"schema_version\": 27"), std::string::npos);
    EXPECT_TRUE(decode(level_23).has_value());
    EXPECT_EQ(SceneDocument::encode(48000, base, {}, 10).error(), SceneError::UnsupportedVersion);
    Bytes relabelled = level_23;
    // Only the label changes, which leaves version 27 text under level 10.
    set_u32(relabelled, 16, 10);
    EXPECT_EQ(decode(relabelled).error(), SceneError::UnsupportedVersion);

    // The preset uses precise controls (version 26): V(21) = 25 refuses, V(22) = 26 admits.
    EXPECT_EQ(check_scene_level(21, base).error(), SceneError::UnsupportedVersion);
    EXPECT_TRUE(check_scene_level(22, base).has_value());
    EXPECT_EQ(check_scene_level(9, SceneDescription{}).error(), SceneError::UnsupportedVersion);
    EXPECT_EQ(check_scene_level(42, SceneDescription{}).error(), SceneError::UnsupportedVersion);
    // A macro identity above 7 needs version 29, which no level below 25 allows; V(25) = 30.
    Patch wide = presets::warm_poly();
    wide.schema_version = 29;
    // Identity 8 is the smallest step over the limit of 7.
    wide.macros.push_back(MacroSpec{8, "wide", MappingValue::binary32(0.5f), {}});
    SceneDescription wide_scene;
    wide_scene.tracks = {modular(wide)};
    EXPECT_EQ(check_scene_level(24, wide_scene).error(), SceneError::UnsupportedVersion);
    EXPECT_EQ(check_scene_level(23, wide_scene).error(), SceneError::UnsupportedVersion);
    EXPECT_TRUE(check_scene_level(25, wide_scene).has_value());
}

// Random scenes of built-in tracks, notes, effects and musical time: written,
// read and written again give identical bytes.
TEST(SceneDocument, RandomScenesRoundTrip) {
    // The fixed seed makes a given build repeat the same forty scenes, so a failure can be
    // reproduced.
    std::mt19937_64 rng(20261217);
    const auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    for (int round = 0; round < 40; ++round) {
        SceneDescription d;
        SceneEngineConfig c;
        const std::size_t tracks = rng() % 6;
        for (std::size_t t = 0; t < tracks; ++t) {
            SceneTrack st =
                track(PluckConfig{uniform(0, 5), uniform(0, 1), uniform(0, 1), uniform(0, 1), 1.0f}, rng() % 65);
            // Replaces the settings only; the voice count already drawn, from 0 to 64, stays.
            if (rng() % 3 == 0) st.instrument.settings = SamplerInstrumentSpec{{}, sample({uniform(-1, 1)}, 8000)};
            if (rng() % 2 == 0) {
                // The list may come out empty, which is a different case from a track with no list
                // at all.
                std::vector<ScheduledNote> notes(rng() % 20);
                for (auto& n : notes) {
                    // Lengths run from 1 to 100 and keys from 0 to 127, because the reader refuses
                    // a zero length or a higher key.
                    n = {rng() % 1000, 1 + rng() % 100, uniform(-1200, 1200), uniform(0, 1),
                         static_cast<std::uint8_t>(rng() % 128)};
                }
                // The random starts are out of order and the reader refuses unsorted notes, so
                // they are put in normal form before the scene is stored.
                normalise_scene_notes(notes);
                st.notes = std::move(notes);
            }
            st.gain = uniform(0, 2);
            d.tracks.push_back(std::move(st));
        }
        if (rng() % 2 == 0) c.effects.buses.push_back({EffectBus::master(), kGraph});
        if (rng() % 3 == 0) {
            d.musical_time =
                MusicalTimeRecord{rng() % 2 ? std::optional<double>(uniform(-100, 100)) : std::nullopt,
                                  rng() % 2 ? std::optional<double>(uniform(1, 300)) : std::nullopt, rng() % 2 == 0};
        }
        // The first value is at most 99 and the second at least 100, so the pair is always in
        // ascending order.
        if (rng() % 2 == 0) d.loop_region = LoopRegion{rng() % 100, 100 + rng() % 100};
        d.voice_limit = rng() % 1000;
        d.master_gain = uniform(0, 4);
        // The remainder runs from 0 to 376000, so the rates cover exactly the accepted 8000 to
        // 384000.
        const SavedScene saved = round_trip(d, c, 8000 + static_cast<std::uint32_t>(rng() % 376001));
        const auto back = decode(*saved.bytes).value();
        // Passing level 23 gives equal bytes only if capture chose 23 too, which holds as these
        // scenes use nothing that needs a higher level.
        EXPECT_EQ(SceneDocument::encode(back.sample_rate, back.description, back.config, 23).value(), *saved.bytes);
    }
}

}  // namespace
}  // namespace orrin::synth
