/*
 * Pins the byte layout of a saved performance project and the conditions under which one is
 * refused. Small builders make takes, scenes and encoded files. The layout test checks a file
 * field by field and then decodes and encodes it again. The damage tests alter a good file and
 * mostly reseal it, because the checksum would otherwise hide every check behind it. The last test
 * hands takes and replacement bindings straight to the project's create function, which refuses
 * them without any file involved.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "orrin/synth/project/document/bytes.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/synth/recording/take/take_file.hpp"

namespace orrin::synth {

// GoogleTest finds this by argument-dependent lookup in the error type's own namespace, so it
// cannot move into the unnamed namespace below. Being static keeps it local to this program unit.
static void PrintTo(const PerformanceProjectError& error, std::ostream* os) { *os << error.debug(); }

namespace {

using Bytes = std::vector<std::uint8_t>;

RecordedCommand gain(std::uint64_t frame, std::uint64_t sequence) {
    return {command::TrackGain{0, 0.5f}, frame, sequence};
}

// A next of 0 means that the numbering ends at the command count, as in a take without holes. A
// larger value leaves a hole: count 2 with next 3 fits the sequences 0 and 2. The start frame is
// left at its default, and tests that need another set it themselves.
TakeMetadata metadata(std::uint64_t count, std::uint32_t gaps = 0, std::uint64_t next = 0) {
    TakeMetadata m;
    m.end_frame = 1000;
    m.next_sequence = next == 0 ? count : next;
    m.command_count = count;
    m.sample_rate = 48000;
    m.gap_flags = gaps;
    m.closed = true;
    return m;
}

// The take itself has to be valid, so that a later refusal comes from the project's own rules.
Take recorded_take(const TakeMetadata& meta, std::vector<RecordedCommand> commands) {
    auto take = Take::validate(meta, std::move(commands));
    EXPECT_TRUE(take.has_value());
    return *take;
}

// Two commands share frame 10 and are told apart by their sequence numbers.
Take plain_take() { return recorded_take(metadata(3), {gain(0, 0), gain(10, 1), gain(10, 2)}); }

SavedScene scene(std::uint32_t rate = 48000) {
    auto saved = SavedScene::capture(rate, SceneDescription{}, SceneEngineConfig{});
    EXPECT_TRUE(saved.has_value());
    return *saved;
}

Bytes encoded(const Take& take = plain_take()) {
    auto project = PerformanceProject::create(scene(), take, std::nullopt);
    EXPECT_TRUE(project.has_value());
    auto bytes = project->encode();
    EXPECT_TRUE(bytes.has_value());
    return *bytes;
}

// Copied with memcpy because the fields are not aligned: the scene length, for one, sits at offset
// 44, which is no multiple of 8.
std::uint64_t u64_at(const Bytes& b, std::size_t at) {
    std::uint64_t v = 0;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}

// The setters overwrite bytes that must already be there; they do not grow the buffer.
void set_u32(Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void set_u64(Bytes& b, std::size_t at, std::uint64_t v) { std::memcpy(b.data() + at, &v, 8); }

// Seals the body again so damage under the seal reaches the later checks.
Bytes reseal(Bytes b) {
    // The seal is the SHA-256 of everything before the last 32 bytes, so the input needs at least
    // 32. With exactly 32 the digest covers an empty body.
    const Digest d = sha256(std::span(b).first(b.size() - 32));
    std::memcpy(b.data() + b.size() - 32, d.data(), 32);
    return b;
}

std::optional<PerformanceProjectError> error_of(std::span<const std::uint8_t> bytes) {
    auto project = PerformanceProject::decode(bytes);
    // An accepted file gives nullopt, which equals no error, so a comparison with an expected
    // error fails when the decoder lets the file through.
    if (project) return std::nullopt;
    return project.error();
}

TEST(PerformanceProjectDocument, WithoutReplacementsIsVersionOneEndingWithTheTake) {
    const Take take = plain_take();
    // Captured apart from the scene inside the encoded project. The byte comparisons below
    // therefore also need two captures of equal input to give equal bytes.
    const SavedScene cold = scene();
    const Bytes b = encoded(take);
    const Bytes& scene_bytes = *cold.bytes;
    const Bytes take_bytes = *performance_file::encode(take);
    const std::size_t n = scene_bytes.size();

    // The magic takes 8 bytes, the version 4, the scene digest 32 and the scene length 8, which
    // puts the scene at 52. The take length follows at 52 + n and the take at 60 + n, with the
    // 32-byte seal last.
    ASSERT_EQ(b.size(), 60 + n + take_bytes.size() + 32);
    EXPECT_EQ(std::memcmp(b.data(), "BNPROJ\r\n", 8), 0);
    EXPECT_EQ(b[8], 1);
    const Digest scene_digest = sha256(scene_bytes);
    EXPECT_TRUE(std::equal(scene_digest.begin(), scene_digest.end(), b.begin() + 12));
    EXPECT_EQ(u64_at(b, 44), n);
    EXPECT_TRUE(std::equal(scene_bytes.begin(), scene_bytes.end(), b.begin() + 52));
    EXPECT_EQ(u64_at(b, 52 + n), take_bytes.size());
    EXPECT_TRUE(std::equal(take_bytes.begin(), take_bytes.end(), b.begin() + 60 + static_cast<std::ptrdiff_t>(n)));
    // Sealing again changes nothing, which shows that the last 32 bytes already are the digest of
    // the rest.
    EXPECT_EQ(b, reseal(b));

    auto back = PerformanceProject::decode(b);
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_EQ(back->take(), take);
    EXPECT_EQ(*back->scene().bytes, scene_bytes);
    EXPECT_EQ(back->replacements(), nullptr);
    EXPECT_EQ(*back->encode(), b);

    // Copies share the take rather than copying it.
    const PerformanceProject copy = *back;
    EXPECT_EQ(&copy.take(), &back->take());
}

TEST(PerformanceProjectDocument, AnyFlippedByteIsRefusedByTheSeal) {
    const Bytes b = encoded(recorded_take(metadata(0), {}));
    for (std::size_t i = 0; i < b.size(); ++i) {
        Bytes damaged = b;
        // The loop covers the seal's own bytes too. At byte 8 the flip turns version 1 into 0, yet
        // the expected error is InvalidFile and not UnsupportedVersion, so the seal has to be
        // checked before the version is read.
        damaged[i] ^= 0x01;
        EXPECT_EQ(error_of(damaged), PerformanceProjectError::InvalidFile) << "byte " << i;
    }
}

TEST(PerformanceProjectDocument, OverTheByteLimitIsRefusedWithoutReading) {
    // Unreadable pages: touching any byte would fault.
    const std::size_t size = kMaxProjectBytes + 1;
    void* pages = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    // The span is one byte over the limit, so its size alone has to decide.
    EXPECT_EQ(error_of(std::span(static_cast<const std::uint8_t*>(pages), size)), PerformanceProjectError::TooLarge);
    munmap(pages, size);
}

TEST(PerformanceProjectDocument, RefusesDamageUnderTheSeal) {
    const Bytes good = encoded();
    // The offsets come from the good file and hold for the damaged copies as well, since each
    // change starts from a fresh copy of it.
    const std::size_t n = u64_at(good, 44);
    const std::size_t take_length_at = 52 + n;
    const auto with = [&](auto change) {
        Bytes b = good;
        change(b);
        return reseal(std::move(b));
    };
    // Assembles the file by hand because the project's create function refuses such takes and so
    // could not encode them. The first 52 + n bytes are kept, then come the take's length, the
    // take and 32 bytes of room for the seal.
    const auto take_with = [&](const Take& take) {
        // The take is written as given, beside a valid scene.
        Bytes b(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(52 + n));
        const Bytes t = *performance_file::encode(take);
        b.resize(b.size() + 8);
        set_u64(b, 52 + n, t.size());
        b.insert(b.end(), t.begin(), t.end());
        b.resize(b.size() + 32);
        return reseal(std::move(b));
    };
    TakeMetadata late = metadata(0);
    late.start_frame = 1;
    const PerformanceProjectError incomplete = PerformanceProjectError::recording(RecordingError::IncompleteTake);

    struct Case {
        std::string name;
        Bytes bytes;
        PerformanceProjectError expected;
    };
    // The cut at 42 leaves 10 bytes before the seal, the magic and half of the version. Shortening
    // the take's length by one gives a recording error, so the take is parsed before the leftover
    // byte is noticed. The trailing byte goes in just before the seal, which is then written anew
    // over the last 32 bytes.
    const std::vector<Case> cases = {
        {"shorter than the seal", Bytes(31, 0), PerformanceProjectError::InvalidFile},
        {"only a seal", reseal(Bytes(32, 0)), PerformanceProjectError::InvalidFile},
        {"magic", with([](Bytes& b) { b[5] = 'X'; }), PerformanceProjectError::InvalidFile},
        {"cut in the version", reseal(Bytes(good.begin(), good.begin() + 42)), PerformanceProjectError::InvalidFile},
        {"version 0", with([](Bytes& b) { set_u32(b, 8, 0); }), PerformanceProjectError::UnsupportedVersion},
        {"version 8", with([](Bytes& b) { set_u32(b, 8, 8); }), PerformanceProjectError::UnsupportedVersion},
        {"scene digest", with([](Bytes& b) { b[12] ^= 1; }), PerformanceProjectError::InvalidFile},
        {"scene longer than the file", with([&](Bytes& b) { set_u64(b, 44, b.size()); }),
         PerformanceProjectError::InvalidFile},
        {"take longer than the file", with([&](Bytes& b) { set_u64(b, take_length_at, b.size()); }),
         PerformanceProjectError::InvalidFile},
        {"take cut short", with([&](Bytes& b) { set_u64(b, take_length_at, u64_at(b, take_length_at) - 1); }),
         PerformanceProjectError::recording(RecordingError::InvalidFile)},
        {"trailing byte", with([](Bytes& b) { b.insert(b.end() - 32, 0); }), PerformanceProjectError::InvalidFile},
        {"take with gap flags", take_with(recorded_take(metadata(0, kReplacementGapFlag, 1), {})), incomplete},
        {"take with a hole", take_with(recorded_take(metadata(2, 1, 3), {gain(0, 0), gain(0, 2)})), incomplete},
        {"take after frame 0", take_with(recorded_take(late, {})), PerformanceProjectError::BaselineMismatch},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.bytes), c.expected) << c.name;
}

TEST(PerformanceProject, ValidationRefusesTakesAndBindingsItCannotReplay) {
    TakeMetadata late = metadata(0);
    late.start_frame = 1;
    TakeMetadata slow = metadata(0);
    slow.sample_rate = 44100;
    // Commands at frames 0 and 10 and an end frame of 1000 are the bounds that the entries below
    // are measured against.
    const Take replaced = recorded_take(metadata(2, kReplacementGapFlag), {gain(0, 0), gain(10, 1)});
    const auto binding = [](std::vector<ReplacementEntry> entries) {
        // Braced initializers are evaluated from left to right, so the size is read before the
        // entries are moved away.
        return std::optional(ReplacementBinding{true, 1, entries.size(), std::move(entries)});
    };
    struct Case {
        std::string name;
        Take take;
        std::optional<ReplacementBinding> replacements;
        PerformanceProjectError expected;
    };
    // An entry's numbers are a frame and the count of commands before it. Frame 11 with count 1
    // comes too late, as the next command is at 10, and frame 5 with count 2 too early, as the
    // previous one is at 10. Frame 5 with count 1 fits between them, which leaves the missing
    // source as the fault. Gap flags and a binding have to come together: either one alone makes
    // the take incomplete.
    const std::vector<Case> cases = {
        {"gap flags without replacements", recorded_take(metadata(0, kReplacementGapFlag, 1), {}), std::nullopt,
         PerformanceProjectError::recording(RecordingError::IncompleteTake)},
        {"replacements without gap flags", plain_take(), binding({{nullptr, 0, 0}}),
         PerformanceProjectError::recording(RecordingError::IncompleteTake)},
        {"start frame 1", recorded_take(late, {}), std::nullopt, PerformanceProjectError::BaselineMismatch},
        {"rate differs from the scene", recorded_take(slow, {}), std::nullopt,
         PerformanceProjectError::BaselineMismatch},
        {"binding without entries", replaced, binding({}), PerformanceProjectError::InvalidFile},
        {"entry past the end frame", replaced, binding({{nullptr, 1001, 2}}), PerformanceProjectError::InvalidFile},
        {"entry past the commands", replaced, binding({{nullptr, 10, 3}}), PerformanceProjectError::InvalidFile},
        {"entry after the next command", replaced, binding({{nullptr, 11, 1}}), PerformanceProjectError::InvalidFile},
        {"entry before the previous command", replaced, binding({{nullptr, 5, 2}}),
         PerformanceProjectError::InvalidFile},
        {"entry without a source program", replaced, binding({{nullptr, 5, 1}}), PerformanceProjectError::InvalidFile},
    };
    for (const Case& c : cases) {
        auto project = PerformanceProject::create(scene(), c.take, c.replacements);
        // Fatal, because reading the error of a project that was accepted would be invalid.
        ASSERT_FALSE(project.has_value()) << c.name;
        EXPECT_EQ(project.error(), c.expected) << c.name;
    }
    EXPECT_EQ(PerformanceProjectError(PerformanceProjectError::BaselineMismatch).message(),
              "performance must start at frame0 of the saved cold scene");
    EXPECT_EQ(PerformanceProjectError::recording(RecordingError::IncompleteTake).message(),
              "take contains an explicit recording gap");
    EXPECT_EQ(PerformanceProjectError::replacement(ReplacementError::invalid_group_size(3, 2)).message(),
              "replacement group has 3 tracks; expected 1..=2");
    EXPECT_EQ(PerformanceProjectError::scene(SceneError::InvalidFile).debug(), "Scene(InvalidFile)");
}

}  // namespace
}  // namespace orrin::synth
