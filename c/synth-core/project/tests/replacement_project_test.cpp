/*
 * Checks performance projects that carry replacements: how replacement sources are built, stored,
 * validated and read back. Small helpers capture scenes, build sources of each kind and bind them
 * to a fixed two-command take. The encoded file is then compared byte for byte, or patched at
 * computed offsets and sealed again so that the reader reaches the patched field. Validation tests
 * replay the entries in order, since an earlier replacement changes what a later one is checked
 * against. Some tests add a fake effect library, which turns structural checks into full ones.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "crafted_definitions.hpp"
#include "json_fake_effects.hpp"
#include "orrin/synth/automation/document/document.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/project/document/bytes.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/synth/recording/structures/document/snapshot.hpp"
#include "orrin/synth/recording/take/take_file.hpp"
#include "orrin/synth/tempo/authoring/document.hpp"

namespace orrin::synth {

// googletest finds this overload by argument-dependent lookup, so failed comparisons print the
// error's content. It has to stay in the error type's namespace and outside the unnamed one.
void PrintTo(const PerformanceProjectError& error, std::ostream* os);

namespace {

using Bytes = std::vector<std::uint8_t>;
using ProgramKind = SourceProgramKind;
using E = PerformanceProjectError;

constexpr std::string_view kPassThrough =
    R"({"schema_version":1,"nodes":[{"id":0,"kind":"input","parameters":{},"inputs":[]}],"output":0})";

SceneTrack bare_track() { return SceneTrack{InstrumentSpec{SubtractiveConfig{}, 4}, std::nullopt, 1.0f}; }

// Each call compiles the patch again, so two tracks made from one patch do not start from a shared
// compiled object. A patch that fails to compile throws from value().
SceneTrack modular_track(Patch patch) {
    return SceneTrack{InstrumentSpec{ModularInstrumentSpec{compile::compile_patch(patch, nullptr, nullptr).value()}, 8},
                      std::nullopt, 1.0f};
}

// The rate is fixed at 48000, the rate of the take and of the effects sources below, so that the
// parts of a project agree.
SavedScene capture(std::vector<SceneTrack> tracks, SceneEngineConfig config = {}, float master_gain = 1.0f) {
    SceneDescription d;
    d.tracks = std::move(tracks);
    d.master_gain = master_gain;
    auto saved = SavedScene::capture(48000, std::move(d), std::move(config));
    EXPECT_TRUE(saved.has_value()) << saved.error().message();
    return *saved;
}

// Tracks 0 and 1 modular, track 2 a built-in model; two tail slots.
SavedScene project_scene(std::optional<ReplacementPolicy> policy = ReplacementPolicy{0.0f, 2}) {
    // Passing nullopt gives a scene without a replacement policy, which the validation test uses
    // to have replacements refused.
    SceneEngineConfig config;
    config.replacement = policy;
    return capture({modular_track(presets::warm_poly()), modular_track(presets::warm_poly()), bare_track()},
                   std::move(config));
}

EffectsSetup pass_through_setup() {
    return EffectsSetup{{EffectBusSpec{EffectBus::master(), std::string(kPassThrough)}}};
}

ModularTrackRecord record(std::vector<ModularUpdate> updates) { return {std::move(updates), std::nullopt}; }

modular_update::Parameter param(std::uint32_t node, float value) { return {{node, ParameterId()}, value}; }

ReplacementSourceHandle share(Result<ReplacementSource, SceneError> source) {
    EXPECT_TRUE(source.has_value()) << source.error().message();
    return std::make_shared<const ReplacementSource>(std::move(*source));
}

// The source's scene has one entry, and the track number says where that entry goes in the
// project. The two are independent: entry 0 can be aimed at track 2.
ReplacementSourceHandle track_scene_source(std::uint8_t track, SceneTrack entry = bare_track()) {
    return share(ReplacementSource::scene(capture({std::move(entry)}), {track}));
}

// The source carries the warm_poly patch, which the project scene has on tracks 0 and 1. Aimed at
// track 2 it is valid only after a scene source has put that patch there.
ReplacementSourceHandle modular_source(std::uint8_t track, std::vector<ModularUpdate> updates) {
    return share(ReplacementSource::modular(capture({modular_track(presets::warm_poly())}), {track},
                                            {record(std::move(updates))}));
}

ReplacementSourceHandle effects_source() { return share(ReplacementSource::effects(pass_through_setup(), 48000)); }

// No library is passed, so the bindings are stored without a resolved layout and are not checked
// against the graph.
ReplacementSourceHandle controlled(ReplacementSourceHandle inner) {
    return share(ReplacementSource::effect_controlled(std::move(inner), pass_through_setup(),
                                                      {{EffectBus::master(), {0, EffectParameter::Level}, 0.5}}));
}

// Two commands at frames 0 and 10; replacements recorded beside them.
Take replaced_take(std::uint32_t gaps = kReplacementGapFlag) {
    // The metadata has to agree with the commands below: two of them, numbered 0 and 1, so the
    // next sequence is 2, and both frames lie before the end frame.
    TakeMetadata m;
    m.end_frame = 1000;
    m.next_sequence = 2;
    m.command_count = 2;
    m.sample_rate = 48000;
    m.gap_flags = gaps;
    m.closed = true;
    auto take = Take::validate(m, {{command::TrackGain{0, 0.5f}, 0, 0}, {command::TrackGain{1, 0.5f}, 10, 1}});
    EXPECT_TRUE(take.has_value());
    return *take;
}

ReplacementBinding binding(std::vector<ReplacementSourceHandle> sources) {
    ReplacementBinding b{true, 1, sources.size(), {}};
    // Each replacement sits at frame 5 with 1 as the sequence of the next command, so it falls
    // between command 0 at frame 0 and command 1 at frame 10. They share one position, so their
    // order in the list is the order in which validation takes them.
    for (auto& s : sources) b.entries.push_back({std::move(s), 5, 1});
    return b;
}

Result<PerformanceProject, E> assemble(std::vector<ReplacementSourceHandle> sources,
                                       const SavedScene& scene = project_scene()) {
    return PerformanceProject::create(scene, replaced_take(), binding(std::move(sources)));
}

// An empty result means that creation or encoding failed, so callers that go on to read offsets
// should assert that it is not empty.
Bytes encoded(std::vector<ReplacementSourceHandle> sources) {
    auto project = assemble(std::move(sources));
    EXPECT_TRUE(project.has_value()) << project.error().message();
    if (!project) return {};
    auto bytes = project->encode();
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(Bytes{});
}

// These helpers copy in the host's byte order and do not check the offset. The file's numbers have
// their low byte first, so the tests expect a little-endian host.
void put_u32(Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
std::uint32_t u32_at(const Bytes& b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
std::uint64_t read_u64(const Bytes& b, std::size_t at) {
    std::uint64_t v = 0;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}

// The last 32 bytes of a project are the SHA-256 of everything before them. A patched file must be
// sealed again, or it could be refused for its digest and the test would pass without reaching the
// patched field. The input needs at least 32 bytes.
Bytes reseal_bytes(Bytes b) {
    const Digest d = sha256(std::span(b).first(b.size() - 32));
    std::memcpy(b.data() + b.size() - 32, d.data(), 32);
    return b;
}

// Where the replacement section starts.
std::size_t section_at(const Bytes& b) {
    // The scene's length is a 64-bit number at 44 and the scene starts at 52; the take follows
    // with a length of its own. With a scene of 100 bytes and a take of 60, the take's length is
    // at 152, its bytes start at 160 and the section starts at 220.
    const std::size_t take_at = 52 + read_u64(b, 44);
    return take_at + 8 + read_u64(b, take_at);
}

std::optional<E> error_of(const Bytes& bytes) {
    auto project = PerformanceProject::decode(bytes);
    if (project) return std::nullopt;
    return project.error();
}

TEST(ReplacementSources, BuildersRefuseWhatNoProjectCouldStore) {
    const SavedScene one = capture({bare_track()});
    const SavedScene warm = capture({modular_track(presets::warm_poly())});
    const auto kind_of = [](const Result<ReplacementSource, SceneError>& r) {
        return r ? std::optional<SceneError::Kind>() : r.error().kind();
    };
    struct Case {
        std::string name;
        Result<ReplacementSource, SceneError> result;
        std::optional<SceneError::Kind> expected;
    };
    // The modular rows fix one accepted form: parameters come before macros, a control appears in
    // one width, values are finite, and there is one record for each track. A single form is what
    // lets equal content have equal bytes.
    const std::vector<Case> cases = {
        {"scene", ReplacementSource::scene(one, {2}), std::nullopt},
        {"more tracks than entries", ReplacementSource::scene(one, {2, 3}), SceneError::InvalidFile},
        {"no tracks", ReplacementSource::scene(one, {}), SceneError::InvalidFile},
        {"repeated track", ReplacementSource::scene(capture({bare_track(), bare_track()}), {4, 4}),
         SceneError::InvalidFile},
        {"scene with its own settings", ReplacementSource::scene(capture({bare_track()}, {}, 0.5f), {2}),
         SceneError::InvalidFile},
        {"effects", ReplacementSource::effects(pass_through_setup(), 48000), std::nullopt},
        {"effects rate", ReplacementSource::effects(pass_through_setup(), 7999), SceneError::InvalidSampleRate},
        {"modular", ReplacementSource::modular(warm, {0}, {record({param(1, 0.5f), modular_update::Macro{3, 1.0f}})}),
         std::nullopt},
        {"modular of a built-in model", ReplacementSource::modular(one, {0}, {record({})}), SceneError::InvalidFile},
        {"record count", ReplacementSource::modular(warm, {0}, {}), SceneError::InvalidFile},
        {"macro before parameter",
         ReplacementSource::modular(warm, {0}, {record({modular_update::Macro{3, 1.0f}, param(1, 0.5f)})}),
         SceneError::InvalidFile},
        {"one control in both widths",
         ReplacementSource::modular(warm, {0},
                                    {record({param(1, 0.5f), modular_update::Parameter64{{1, ParameterId()}, 0.5}})}),
         SceneError::InvalidFile},
        {"non-finite value", ReplacementSource::modular(warm, {0}, {record({param(1, NAN)})}), SceneError::InvalidFile},
        {"not a control update",
         ReplacementSource::modular(warm, {0}, {record({modular_update::GlobalControl{0, 1.0}})}),
         SceneError::InvalidFile},
        {"effects under effects",
         ReplacementSource::effect_controlled(effects_source(), pass_through_setup(), {{EffectBus::master(), {}, 0.5}}),
         SceneError::InvalidFile},
        {"no bindings", ReplacementSource::effect_controlled(track_scene_source(2), pass_through_setup(), {}),
         SceneError::InvalidFile},
    };
    for (const Case& c : cases) EXPECT_EQ(kind_of(c.result), c.expected) << c.name;

    // Payload sizes count 8 bytes a track beside the payload.
    const auto source = ReplacementSource::scene(one, {2});
    EXPECT_EQ(source->payload_size(), one.bytes->size() + 8);
    EXPECT_EQ(source->sample_rate(), 48000u);
    // A wrapper answers for its inner source: it reports the inner track and the inner records.
    // The pointer is not null even though the record holds no updates.
    const auto wrapped = controlled(modular_source(1, {}));
    EXPECT_EQ(std::vector<std::uint8_t>(wrapped->tracks().begin(), wrapped->tracks().end()),
              std::vector<std::uint8_t>{1});
    EXPECT_NE(wrapped->modular_records(), nullptr);
}

TEST(ReplacementSources, StoredPayloadsMustBeCanonical) {
    const auto modular = modular_source(0, {param(1, 0.5f)});
    EXPECT_TRUE(ReplacementSource::modular_from_payload({0}, modular->payload(), {}).has_value());
    // The payload is intact except for one byte at the end, so this checks that the reader
    // accounts for the whole payload and does not stop after the last record.
    Bytes longer(modular->payload().begin(), modular->payload().end());
    longer.push_back(0);
    EXPECT_EQ(ReplacementSource::modular_from_payload({0}, longer, {}).error().kind(), SceneError::InvalidFile);
    // The record count must be the track count.
    EXPECT_FALSE(ReplacementSource::modular_from_payload({0, 1}, modular->payload(), {}).has_value());

    // The extra blank leaves the JSON's meaning unchanged, so the text parses. It is refused
    // because it is not the text the writer would produce for that setup.
    const std::string spaced = "{ \"buses\":[{\"bus\":\"master\",\"graph\":" + std::string(kPassThrough) + "}]}";
    const auto* text = reinterpret_cast<const std::uint8_t*>(spaced.data());
    EXPECT_EQ(ReplacementSource::effects_from_payload(std::span(text, spaced.size()), 48000).error().kind(),
              SceneError::InvalidFile);
    const auto canonical = effects_source();
    EXPECT_TRUE(ReplacementSource::effects_from_payload(canonical->payload(), 48000).has_value());

    const auto wrapped = controlled(modular);
    // The inner source travels inside the wrapper's payload, so this one span and the track list
    // are enough to rebuild both.
    const auto back = ReplacementSource::effect_controlled_from_payload({0}, wrapped->payload(), {});
    ASSERT_TRUE(back.has_value());
    EXPECT_TRUE(std::ranges::equal(back->payload(), wrapped->payload()));
}

TEST(ReplacementProject, WritesTheLowestVersionItsContentNeeds) {
    struct Case {
        std::string name;
        std::vector<ReplacementSourceHandle> sources;
        std::uint32_t version;
    };
    // The most demanding source decides the version. The modular row also holds an effects source,
    // which alone would need 3, but the project is written as 4.
    const std::vector<Case> cases = {
        {"scene", {track_scene_source(2)}, 2},
        {"effects", {track_scene_source(2), effects_source()}, 3},
        {"modular", {modular_source(0, {param(1, 0.5f)}), effects_source()}, 4},
        {"wrapped scene", {controlled(track_scene_source(2))}, 5},
        {"wrapped modular", {controlled(modular_source(0, {}))}, 5},
        {"binary64 parameter", {modular_source(0, {modular_update::Parameter64{{1, ParameterId()}, 0.5}})}, 6},
        {"binary64 macro through a wrapper", {controlled(modular_source(0, {modular_update::Macro64{2, 0.5}}))}, 7},
    };
    for (const Case& c : cases) {
        const Bytes b = encoded(c.sources);
        ASSERT_FALSE(b.empty()) << c.name;
        // The version is the 32-bit number at byte 8. The relabelling loop below overwrites the
        // same field.
        EXPECT_EQ(u32_at(b, 8), c.version) << c.name;
        auto back = PerformanceProject::decode(b);
        ASSERT_TRUE(back.has_value()) << c.name << ": " << back.error().message();
        // Encoding the decoded project again must give the same bytes, so nothing is lost or
        // reordered in reading.
        EXPECT_EQ(back->encode().value(), b) << c.name;
        // Any other label is refused: a lower one cannot hold the content, a higher one lacks its
        // feature; version 1 reads no section, so its take may not carry the replacement flag.
        for (std::uint32_t v = 1; v <= 7; ++v) {
            if (v == c.version) continue;
            Bytes relabelled = b;
            put_u32(relabelled, 8, v);
            const E expected = v == 1 ? E::recording(RecordingError::IncompleteTake) : E(E::InvalidFile);
            EXPECT_EQ(error_of(reseal_bytes(relabelled)), expected) << c.name << " as " << v;
        }
    }
}

TEST(ReplacementProject, EqualSourcesShareOneDefinition) {
    const auto first = track_scene_source(2);
    const auto equal = track_scene_source(2);  // another object, the same content
    const Bytes b = encoded({first, equal});
    const std::size_t at = section_at(b);
    // The section starts with the number of definitions. Two equal sources give one, although they
    // are separate objects, so sharing goes by content.
    ASSERT_EQ(u32_at(b, at), 1u);
    // Version 2 has no kind byte: the track count follows the definition count.
    EXPECT_EQ(u32_at(b, at + 4), 1u);
    EXPECT_EQ(u32_at(b, at + 8), 2u);
    // In version 2 the definition count, the track count and the one track number take 4 bytes
    // each, hence 12. A 32-byte digest and the 64-bit payload length follow, so the payload starts
    // at 12 + 40 and the entries come directly after it.
    const std::size_t payload = static_cast<std::size_t>(read_u64(b, at + 12 + 32));
    const std::size_t entries = at + 12 + 40 + payload;
    ASSERT_EQ(u32_at(b, entries), 2u);
    // An entry takes 20 bytes: a 64-bit frame, a 64-bit sequence and a 32-bit definition index at
    // offset 16. Both entries point at definition 0.
    EXPECT_EQ(u32_at(b, entries + 4 + 16), 0u);
    EXPECT_EQ(u32_at(b, entries + 4 + 20 + 16), 0u);
    // The 4-byte entry count, two entries of 20 bytes and the 32-byte seal reach exactly the end
    // of the file.
    EXPECT_EQ(entries + 4 + 40 + 32, b.size());

    // Written twice, the definitions are refused even though each reads.
    Bytes twice(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(at));
    // Grows the buffer by 4 bytes first, then writes the number into the new space; put_u32 itself
    // does not resize.
    const auto put32 = [&](std::uint32_t v) { twice.resize(twice.size() + 4), put_u32(twice, twice.size() - 4, v); };
    put32(2);
    const auto definition = std::span(b).subspan(at + 4, entries - at - 4);
    twice.insert(twice.end(), definition.begin(), definition.end());
    twice.insert(twice.end(), definition.begin(), definition.end());
    put32(2);
    // Frame 5 and next sequence 1, each as 8 bytes with the low byte first, the same position that
    // binding() gives.
    const Bytes entry_bytes{5, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    // One entry uses each copy, so no definition is left unreferenced and the repeat is the one
    // irregularity in the file.
    for (std::uint32_t d : {0u, 1u}) {
        twice.insert(twice.end(), entry_bytes.begin(), entry_bytes.end());
        put32(d);
    }
    // Leaves room for the seal, which reseal_bytes then fills in.
    twice.resize(twice.size() + 32);
    EXPECT_EQ(error_of(reseal_bytes(twice)), E(E::InvalidFile));
}

// Comparing every pair of 64,000 definitions took a minute; the check must not
// grow with the square of the count. A repeated last definition is refused by
// every reader the project reaches; without the repeat the same file reads
// on until its first payload, which is no scene.
TEST(ReplacementProject, ManyDefinitionsAreCheckedForRepeatsInOnePass) {
    const std::string repeated = E(E::InvalidFile).message();
    // The readers are captureless lambdas, so plain function pointers can hold them. Each gives
    // the error message, or nothing when the file reads.
    struct Reader {
        const char* name;
        std::optional<std::string> (*read)(const Bytes& project);
    };
    const Reader readers[] = {
        {"project",
         [](const Bytes& p) -> std::optional<std::string> {
             auto r = PerformanceProject::decode(p);
             return r ? std::nullopt : std::optional(r.error().message());
         }},
        {"automation",
         [](const Bytes& p) -> std::optional<std::string> {
             auto r = AutomationDocument::decode(crafted::automation(p));
             return r ? std::nullopt : std::optional(r.error().message());
         }},
        {"tempo",
         [](const Bytes& p) -> std::optional<std::string> {
             // The formats nest: the tempo document wraps an automation document, which wraps the
             // project. The refusal has to come up through both layers with its message unchanged.
             auto r = MusicalClockDocument::decode(crafted::tempo(crafted::automation(p)));
             return r ? std::nullopt : std::optional(r.error().message());
         }},
    };
    const Bytes with_repeat = crafted::project(64'000, true);
    const Bytes without = crafted::project(64'000, false);
    for (const Reader& reader : readers) {
        EXPECT_EQ(reader.read(with_repeat), repeated) << reader.name;
        const auto other = reader.read(without);
        ASSERT_TRUE(other) << reader.name;
        // This file is refused as well, but with another message, which shows that the reader got
        // past the check for repeats.
        EXPECT_NE(*other, repeated) << reader.name;
    }
}

TEST(ReplacementProject, ReadsOnlyCanonicalSections) {
    const Bytes good = encoded({effects_source()});
    const std::size_t at = section_at(good);
    // Each change works on its own copy of the good file, which is then sealed again, so the cases
    // do not affect one another.
    const auto with = [&](auto change) {
        Bytes b = good;
        change(b);
        return reseal_bytes(std::move(b));
    };
    // An effects payload with blanks parses but is not what the writer makes.
    const std::string spaced = "{ \"buses\":[{\"bus\":\"master\",\"graph\":" + std::string(kPassThrough) + "}]}";
    // From version 3 a definition starts with a kind byte at 4. For an effects source a 32-bit
    // rate follows at 5, the digest at 9, the payload length at 41 and the payload at 49. The
    // first 9 bytes of the section are therefore kept and the rest is rebuilt.
    Bytes blanks(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(at + 9));
    // The digest and the length are made to match the spaced text, so the blanks are the one thing
    // left for the reader to refuse.
    const Digest digest = sha256(std::span(reinterpret_cast<const std::uint8_t*>(spaced.data()), spaced.size()));
    blanks.insert(blanks.end(), digest.begin(), digest.end());
    const std::uint64_t n = spaced.size();
    blanks.insert(blanks.end(), reinterpret_cast<const std::uint8_t*>(&n),
                  reinterpret_cast<const std::uint8_t*>(&n) + 8);
    blanks.insert(blanks.end(), spaced.begin(), spaced.end());
    const std::size_t old_payload = static_cast<std::size_t>(read_u64(good, at + 9 + 32));
    // Copies the entries and the old seal. The seal is out of date by now and is replaced when the
    // case is built.
    blanks.insert(blanks.end(), good.begin() + static_cast<std::ptrdiff_t>(at + 9 + 40 + old_payload), good.end());

    struct Case {
        std::string name;
        Bytes bytes;
        std::optional<E> expected;
    };
    // The entry cases count back from the end: the last 32 bytes are the seal, and the 20 before
    // them are the one entry. Its first byte is the low byte of the frame, so 11 puts the
    // replacement after the command at frame 10 that it should precede. Its last 4 bytes are the
    // definition index, and 1 is out of range with one definition.
    const std::vector<Case> cases = {
        {"as written", good, std::nullopt},
        {"effects payload with blanks", reseal_bytes(blanks), E(E::InvalidFile)},
        {"no definitions", with([&](Bytes& b) { put_u32(b, at, 0); }), E(E::InvalidFile)},
        {"unknown kind", with([&](Bytes& b) { b[at + 4] = 4; }), E(E::InvalidFile)},
        {"rate out of range", with([&](Bytes& b) { put_u32(b, at + 5, 7999); }), E(E::InvalidFile)},
        {"payload digest", with([&](Bytes& b) { b[at + 9] ^= 1; }), E(E::InvalidFile)},
        {"entry after the next command", with([&](Bytes& b) { b[b.size() - 32 - 20] = 11; }), E(E::InvalidFile)},
        {"unknown definition", with([&](Bytes& b) { put_u32(b, b.size() - 32 - 4, 1); }), E(E::InvalidFile)},
        {"take without gap flags",
         [&] {
             Bytes b = good;
             const std::size_t take_at = 52 + read_u64(b, 44);
             const Bytes plain = *performance_file::encode(replaced_take(0));
             // The copy goes over the old take in place, without changing the length field, so
             // both takes must encode to the same size. They differ in the gap flags alone.
             std::copy(plain.begin(), plain.end(), b.begin() + static_cast<std::ptrdiff_t>(take_at + 8));
             return reseal_bytes(b);
         }(),
         E::recording(RecordingError::IncompleteTake)},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.bytes), c.expected) << c.name;
}

// A read project compiles its scene and every source's scene on its own: the
// modular check must still find the programs equal.
TEST(ReplacementProject, AModularReplacementSurvivesSavingAndLoading) {
    // The second source has no updates, so a record that changes nothing must survive the round
    // trip too.
    const Bytes b = encoded({modular_source(0, {param(1, 0.5f)}), modular_source(1, {})});
    auto back = PerformanceProject::decode(b);
    ASSERT_TRUE(back.has_value()) << back.error().message();
    const auto& entries = back->replacements()->entries;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].program->kind(), ProgramKind::ModularSource);
    // The decoded parts are validated again from the outside, so they must hold on their own and
    // not only while being read.
    EXPECT_TRUE(PerformanceProject::validate(back->scene(), back->take(), back->replacements()).has_value());
}

TEST(ReplacementProject, ValidationFollowsTheRunningView) {
    // Three tracks in one replacement exceed the two tail slots of the project scene, although
    // each of the tracks exists there.
    const auto three = share(ReplacementSource::scene(capture({bare_track(), bare_track(), bare_track()}), {0, 1, 2}));
    struct Case {
        std::string name;
        std::vector<ReplacementSourceHandle> sources;
        SavedScene scene;
        std::optional<E> expected;
    };
    // Sources are checked in order against the scene as changed so far. The last two rows show
    // both directions: a scene source can put warm_poly on track 2 and make the modular source
    // valid, or put another patch on track 0 and make it invalid.
    const std::vector<Case> cases = {
        {"one scene source", {track_scene_source(2)}, project_scene(), std::nullopt},
        {"wider than the tail capacity",
         {three},
         project_scene(),
         E::replacement(ReplacementError::invalid_group_size(3, 2))},
        {"no replacement policy", {track_scene_source(2)}, project_scene(std::nullopt), E(E::InvalidFile)},
        {"track beyond the scene", {track_scene_source(3)}, project_scene(), E(E::InvalidFile)},
        {"modular over a built-in model", {modular_source(2, {})}, project_scene(), E(E::InvalidFile)},
        // The modular check sees what the scene source installed, not the project's scene.
        {"modular after a modular scene source",
         {track_scene_source(2, modular_track(presets::warm_poly())), modular_source(2, {})},
         project_scene(),
         std::nullopt},
        {"modular over another patch",
         {track_scene_source(0, modular_track(presets::phase_bell())), modular_source(0, {})},
         project_scene(),
         E(E::InvalidFile)},
    };
    for (const Case& c : cases) {
        auto project = assemble(c.sources, c.scene);
        // Success is turned into an empty optional, so one comparison covers accepted and refused
        // rows.
        EXPECT_EQ(project ? std::nullopt : std::optional(project.error()), c.expected) << c.name;
    }
    EXPECT_EQ(E::replacement(ReplacementError::invalid_group_size(3, 2)).message(),
              "replacement group has 3 tracks; expected 1..=2");
}

EffectsSetup master_setup(std::string graph) {
    return EffectsSetup{{EffectBusSpec{EffectBus::master(), std::move(graph)}}};
}

// The fake library reads an "echo" node as an echo chain, anything else as
// gain, and schema version 9 as a graph that cannot be planned.
constexpr std::string_view kEchoGraph =
    R"({"schema_version":1,"nodes":[{"id":0,"kind":"input","parameters":{},"inputs":[]},)"
    R"({"id":1,"kind":"echo","parameters":{},"inputs":[]}],"output":1})";
constexpr std::string_view kUnplannedGraph =
    R"({"schema_version":9,"nodes":[{"id":0,"kind":"input","parameters":{},"inputs":[]}],"output":0})";

TEST(ReplacementProject, EffectsSourcesArePreparedAndControlsBoundToTheSetupInForce) {
    const testing::JsonFakeEffectGraphs graphs;
    const auto effects = [](EffectsSetup setup) { return share(ReplacementSource::effects(std::move(setup), 48000)); };
    // The binding addresses node 1, the echo node of the graph. With a library the source also
    // carries the layout that the binding resolved to; without one it carries the bindings alone.
    const auto echo_controls = [](double level, const EffectGraphs* library = nullptr) {
        return share(ReplacementSource::effect_controlled(track_scene_source(2), master_setup(std::string(kEchoGraph)),
                                                          {{EffectBus::master(), {1, EffectParameter::Level}, level}},
                                                          library));
    };
    const auto unplanned = effects(master_setup(std::string(kUnplannedGraph)));
    EffectsSetup on_track_3 = master_setup(std::string(kPassThrough));
    // The project scene has tracks 0 to 2, so 3 is the first number outside it.
    on_track_3.buses[0].bus = EffectBus::track(3);
    using CE = EffectControlError;
    struct Case {
        std::string name;
        std::vector<ReplacementSourceHandle> sources;
        std::optional<E> expected;
    };
    // Controls are bound to the setup in force when their entry is reached. Alone they meet the
    // scene's empty setup and find no parameter; after an effects source with the echo graph they
    // bind; after the pass-through setup they resolve to another routing and the project is
    // refused.
    const std::vector<Case> cases = {
        {"a setup that cannot be planned",
         {unplanned},
         E::effects(EffectGraphError::invalid("graph contains a cycle"))},
        // Sources are built for 256 tracks; the project holds them to its scene's.
        {"a track bus beyond the scene",
         {effects(on_track_3)},
         E::effects(EffectGraphError::invalid("unknown effect track"))},
        {"controls over the scene's empty setup",
         {echo_controls(0.5)},
         E::effect_controls(CE::of(CE::Kind::UnknownParameter))},
        {"controls after the setup they address",
         {effects(master_setup(std::string(kEchoGraph))), echo_controls(0.5)},
         std::nullopt},
        {"a value outside the parameter's range",
         {effects(master_setup(std::string(kEchoGraph))), echo_controls(5.0)},
         E::effect_controls(CE::of(CE::Kind::InvalidValue))},
        // Bound to a gain chain, the same bindings give another routing.
        {"controls over another routing", {effects(pass_through_setup()), echo_controls(0.5)}, E(E::InvalidFile)},
        {"controls carrying their layout",
         {effects(master_setup(std::string(kEchoGraph))), echo_controls(0.5, &graphs)},
         std::nullopt},
        {"controls carrying another routing's layout",
         {effects(pass_through_setup()), echo_controls(0.5, &graphs)},
         E(E::InvalidFile)},
    };
    for (const Case& c : cases) {
        // The library is passed here, so graphs are planned and values are checked against their
        // ranges. The same sources are tried again below without it.
        const auto project = PerformanceProject::create(project_scene(), replaced_take(), binding(c.sources), &graphs);
        EXPECT_EQ(project ? std::nullopt : std::optional(project.error()), c.expected) << c.name;
        // Without the library only the bus structure is checked.
        const bool structural = c.name == "a track bus beyond the scene";
        EXPECT_EQ(PerformanceProject::create(project_scene(), replaced_take(), binding(c.sources)).has_value(),
                  !structural)
            << c.name;
    }

    // A read with the library rebuilds each effects source through the
    // preparing builder, before the project is validated.
    const Bytes b = encoded({unplanned});
    SceneDecodeContext with_library;
    with_library.effects = &graphs;
    EXPECT_TRUE(PerformanceProject::decode(b).has_value());
    const auto back = PerformanceProject::decode(b, with_library);
    ASSERT_FALSE(back.has_value());
    // The reader fails while building the source, so the graph error arrives wrapped as a scene
    // error. PerformanceProject::create reports the same graph as a plain Effects error, because
    // there the source was already built.
    EXPECT_EQ(back.error().debug(), "Scene(Policy(Effects(Invalid(\"graph contains a cycle\"))))");
    EXPECT_EQ(E::effects(EffectGraphError::invalid("graph contains a cycle")).debug(),
              "Effects(Invalid(\"graph contains a cycle\"))");
    EXPECT_EQ(E::effect_controls(CE::of(CE::Kind::InvalidCount)).debug(), "EffectControls(InvalidCount)");
}

TEST(ReplacementSources, BuiltWithTheLibraryEffectsArePreparedAndControlsBound) {
    const testing::JsonFakeEffectGraphs graphs;
    const auto refusal = [](const Result<ReplacementSource, SceneError>& built) {
        return built ? std::string("ok") : built.error().message();
    };
    // The same setup is refused with the library and accepted without it: planning the graph is
    // what finds the cycle.
    const EffectsSetup unplanned = master_setup(std::string(kUnplannedGraph));
    EXPECT_EQ(refusal(ReplacementSource::effects(unplanned, 48000, &graphs)),
              "invalid effect graph: graph contains a cycle");
    EXPECT_EQ(refusal(ReplacementSource::effects(unplanned, 48000)), "ok");
    // Any track of a 256-track engine; a bus twice is refused with or without the library.
    EffectsSetup last_track = pass_through_setup();
    // 255 is the last track number of a 256-track engine. A source does not know which scene it
    // will be used in, so the narrower limit is left to the project.
    last_track.buses[0].bus = EffectBus::track(255);
    EXPECT_EQ(refusal(ReplacementSource::effects(last_track, 48000, &graphs)), "ok");
    EffectsSetup twice = pass_through_setup();
    twice.buses.push_back(twice.buses[0]);
    const auto doubled = ReplacementSource::effects(twice, 48000);
    ASSERT_FALSE(doubled.has_value());
    EXPECT_EQ(doubled.error().kind(), SceneError::Kind::Policy);
    EXPECT_EQ(doubled.error().message(), "invalid effect graph: duplicate effect bus");

    // Inside this test the lambda hides the helper of the same name, which has a fixed level and
    // takes no library.
    const auto controlled = [&](double level, const EffectGraphs* library) {
        return ReplacementSource::effect_controlled(track_scene_source(2), master_setup(std::string(kEchoGraph)),
                                                    {{EffectBus::master(), {1, EffectParameter::Level}, level}},
                                                    library);
    };
    // A level out of range is reported as an invalid scene file when the source is built, and not
    // as the effect control error that a project gives.
    EXPECT_EQ(refusal(controlled(5.0, &graphs)), "invalid or noncanonical scene file");
    const auto bound = controlled(0.5, &graphs);
    ASSERT_TRUE(bound.has_value());
    const auto& wrapper = std::get<ReplacementSource::EffectControlled>(bound->value());
    // The layout is there because the library was passed. It holds one resolved binding for the
    // one that was given.
    ASSERT_NE(wrapper.layout, nullptr);
    EXPECT_EQ(wrapper.layout->bindings.size(), 1u);
    // Without the library the value 5.0 is accepted, and the missing layout marks the bindings as
    // not yet resolved.
    EXPECT_EQ(std::get<ReplacementSource::EffectControlled>(controlled(5.0, nullptr)->value()).layout, nullptr);
}

// Random bindings over every source kind round-trip byte for byte.
TEST(ReplacementProject, RandomProjectsRoundTrip) {
    // These sources can follow one another in any order. The scene sources replace track 2 alone,
    // so tracks 0 and 1 keep the patch that the modular sources need.
    const std::vector<ReplacementSourceHandle> pool = {
        track_scene_source(2),
        effects_source(),
        modular_source(0, {param(1, 0.25f), modular_update::Macro{4, 0.5f}}),
        modular_source(1, {modular_update::Parameter64{{2, ParameterId()}, 0.125}}),
        controlled(track_scene_source(2)),
        controlled(modular_source(0, {modular_update::Macro64{9, 0.75}})),
    };
    // The fixed seed and the plain remainder give the same picks with every standard library, so a
    // failing round can be repeated by its number.
    std::mt19937 random(7);
    for (int round = 0; round < 12; ++round) {
        std::vector<ReplacementSourceHandle> sources;
        const int n = 1 + static_cast<int>(random() % 4);
        // A source can be picked more than once in a round, which also takes shared definitions
        // through the round trip.
        for (int i = 0; i < n; ++i) sources.push_back(pool[random() % pool.size()]);
        const Bytes b = encoded(sources);
        ASSERT_FALSE(b.empty());
        auto back = PerformanceProject::decode(b);
        ASSERT_TRUE(back.has_value()) << round << ": " << back.error().message();
        EXPECT_EQ(back->encode().value(), b) << round;
        // The version is worked out again from the decoded replacements, so the label in the file
        // must agree with what was read and not only with what was written.
        EXPECT_EQ(u32_at(b, 8), PerformanceProject::version_for(back->replacements()));
    }
}

}  // namespace
}  // namespace orrin::synth
