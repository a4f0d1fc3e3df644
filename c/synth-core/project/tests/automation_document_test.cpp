/*
 * Tests AutomationDocument, which keeps a project and its automation lanes in one sealed byte
 * string and bakes the lanes into take commands. One shared project is encoded with various lanes,
 * and the bytes are then read in place, decoded and compared, or damaged and decoded for an
 * expected error. The offsets used are the magic at 0, version at 8, quantum at 12, project length
 * at 16 and project at 24, followed by the lane section and a 32-byte SHA-256 digest. Damage aimed
 * at a check behind the digest has to go through reseal first.
 */
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "orrin/synth/automation/document/document.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth/project/document/sha256.hpp"

namespace orrin::synth {

// GoogleTest finds PrintTo by argument-dependent lookup, so it is declared outside the unnamed
// namespace and ahead of the comparisons that print this error.
void PrintTo(const AutomationError& error, std::ostream* os);

namespace {

using Bytes = std::vector<std::uint8_t>;
using C = AutomationCurve;

// Step is the default because a lane has to end with it; only points that lead on to another name
// a curve.
AutomationPoint document_point(std::uint64_t frame, float v, C curve = C::Step) {
    return {frame, MappingValue::binary32(v), curve};
}

// Constants in one file are initialised from top to bottom, so kDocumentCutoff must stay above
// kCutoffTarget, and the targets above kLanes.
const ParameterId kDocumentCutoff = ParameterId::parse("cutoff").value();
const AutomationTarget kCutoffTarget{0, 0, 4, kDocumentCutoff.code_byte(), kDocumentCutoff.index()};
const AutomationTarget kDocumentMacro{0, 0, 0, kMacroTargetKind, 0};
const AutomationTarget kSustain{0, 0, 2, kGlobalTargetKind, 0};

// Checks use EXPECT because ASSERT returns without a value and compiles only in functions
// returning void. The take ends at frame 4000, which bounds the lane frames used below.
PerformanceProject document_project() {
    SceneDescription d;
    auto program = compile::compile_patch(presets::warm_poly(), nullptr, nullptr);
    EXPECT_TRUE(program.has_value());
    d.tracks = {SceneTrack{InstrumentSpec{ModularInstrumentSpec{*program}, 8}, std::nullopt, 1.0f}};
    auto scene = SavedScene::capture(48000, std::move(d), {});
    EXPECT_TRUE(scene.has_value());
    TakeMetadata m;
    m.end_frame = 4000;
    // Both counters agree with the single command given to Take::validate, so a further command
    // means raising them as well.
    m.next_sequence = m.command_count = 1;
    m.closed = true;
    auto take = Take::validate(m, {{command::TrackGain{0, 0.5f}, 100, 0}});
    EXPECT_TRUE(take.has_value());
    auto p = PerformanceProject::create(std::move(*scene), std::move(*take), std::nullopt);
    EXPECT_TRUE(p.has_value());
    return std::move(*p);
}

const PerformanceProject& shared_project() {
    // Built on the first call and then shared; it is const, so one test cannot change what another
    // sees.
    static const PerformanceProject p = document_project();
    return p;
}

// Covers a parameter, a macro and a global control. Frames rise strictly, each lane ends with
// Step, and no point passes frame 4000.
const std::vector<AutomationLane> kLanes = {
    {kCutoffTarget,
     {document_point(0, 200.0f, C::Exponential), document_point(1000, 2000.0f, C::Linear),
      document_point(3000, 500.0f)}},
    {kDocumentMacro, {document_point(10, 0.25f)}},
    {kSustain, {document_point(0, 0.5f, C::Linear), document_point(700, 0.1f)}},
};

// encode also writes input that decode refuses, such as quantum 0 or overlapping lanes, which is
// how the refusal tests get their bytes. A failed encode is reported here and yields an empty
// vector.
Bytes encoded(const std::vector<AutomationLane>& lanes = kLanes, std::uint32_t quantum = 128) {
    auto bytes = AutomationDocument::encode(shared_project(), lanes, quantum);
    EXPECT_TRUE(bytes.has_value());
    return bytes.value_or(Bytes{});
}

// memcpy is used because an offset behind the project, whose length varies, need not be aligned.
// The caller must keep the whole field inside the buffer.
std::uint32_t u32_at(const Bytes& b, std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}
std::uint64_t u64_at(const Bytes& b, std::size_t at) {
    std::uint64_t v;
    std::memcpy(&v, b.data() + at, 8);
    return v;
}
void set_u32(Bytes& b, std::size_t at, std::uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void set_u64(Bytes& b, std::size_t at, std::uint64_t v) { std::memcpy(b.data() + at, &v, 8); }

// Seals the body again so damage under the seal reaches the later checks.
Bytes reseal(Bytes b) {
    // The digest covers everything except its own last 32 bytes, so the input must be at least
    // that long.
    const Digest d = sha256(std::span(b).first(b.size() - 32));
    std::memcpy(b.data() + b.size() - 32, d.data(), 32);
    return b;
}

// A successful decode gives nullopt, which equals no error, so a wrongly accepted document fails
// the comparison.
std::optional<AutomationError> error_of(std::span<const std::uint8_t> bytes) {
    auto doc = AutomationDocument::decode(bytes);
    if (doc) return std::nullopt;
    return doc.error();
}

TEST(AutomationDocument, RoundTripsLanesAndBakesThemOnRead) {
    const Bytes b = encoded();
    ASSERT_EQ(std::memcmp(b.data(), "BNAUTO\r\n", 8), 0);
    EXPECT_EQ(u32_at(b, 8), 4u);  // a global-control lane
    EXPECT_EQ(u32_at(b, 12), 128u);
    // The project encoded on its own must appear byte for byte from offset 24, with its length in
    // front.
    const Bytes project_bytes = shared_project().encode().value();
    ASSERT_EQ(u64_at(b, 16), project_bytes.size());
    EXPECT_TRUE(std::equal(project_bytes.begin(), project_bytes.end(), b.begin() + 24));
    EXPECT_EQ(u32_at(b, 24 + project_bytes.size()), 3u);

    auto doc = AutomationDocument::decode(b);
    ASSERT_TRUE(doc.has_value()) << doc.error().message();
    EXPECT_EQ(doc->quantum(), 128u);
    ASSERT_EQ(doc->lanes().size(), kLanes.size());
    for (std::size_t i = 0; i < kLanes.size(); ++i) {
        EXPECT_TRUE(AutomationTarget::cmp_control(doc->lanes()[i].target, kLanes[i].target) == 0);
        // Only point counts are compared here; frames, values and curves are covered by encoding
        // the result again at the end of the test.
        EXPECT_EQ(doc->lanes()[i].points.size(), kLanes[i].points.size());
    }
    EXPECT_EQ(doc->project().take(), shared_project().take());
    auto direct = AutomationDocument::from_project(shared_project(), kLanes, 128);
    ASSERT_TRUE(direct.has_value());
    EXPECT_EQ(doc->baked().take(), direct->baked().take());
    // The authored take holds one command, so a larger count shows that baking added commands from
    // the lanes.
    EXPECT_GT(doc->baked().take().commands().size(), shared_project().take().commands().size());
    EXPECT_EQ(AutomationDocument::encode(doc->project(), doc->lanes(), doc->quantum()).value(), b);
}

TEST(AutomationDocument, WithoutLanesIsVersionOneAndBakesToTheAuthoredProject) {
    const Bytes b = encoded({});
    EXPECT_EQ(u32_at(b, 8), 1u);
    // With no lanes the section is just its 4-byte count, which sits right before the digest: 32 +
    // 4 = 36 bytes from the end.
    EXPECT_EQ(u32_at(b, b.size() - 36), 0u);
    auto doc = AutomationDocument::decode(b);
    ASSERT_TRUE(doc.has_value());
    // The addresses are compared, not the contents: without lanes the baked take is the project's
    // own take object.
    EXPECT_EQ(&doc->baked().take(), &doc->project().take());
    // Quantum 0 is refused even without lanes.
    EXPECT_EQ(error_of(encoded({}, 0)), AutomationError::InvalidPolicy);
}

TEST(AutomationDocument, RefusesDamagedOrNonCanonicalFiles) {
    const Bytes good = encoded();
    const std::size_t project_end = 24 + u64_at(good, 16);
    struct Case {
        std::string name;
        Bytes bytes;
        AutomationError expected;
    };
    std::vector<Case> cases;
    // These flips are not resealed. Flipping byte 9 turns version 4 into 260, yet InvalidFile is
    // expected rather than UnsupportedVersion, so the digest must be checked before the version.
    for (const std::size_t at : {std::size_t{0}, std::size_t{9}, project_end + 5, good.size() - 1}) {
        Bytes b = good;
        b[at] ^= 0x01;
        cases.push_back({"flipped byte at " + std::to_string(at), b, AutomationError::InvalidFile});
    }
    cases.push_back({"empty", {}, AutomationError::InvalidFile});
    {
        Bytes b = good;
        b[1] = 'X';
        cases.push_back({"magic", reseal(b), AutomationError::InvalidFile});
    }
    // 0 and 5 lie just outside the supported versions 1 to 4.
    for (const std::uint32_t version : {0u, 5u}) {
        Bytes b = good;
        set_u32(b, 8, version);
        cases.push_back({"version " + std::to_string(version), reseal(b), AutomationError::UnsupportedVersion});
    }
    {
        Bytes b = good;
        set_u64(b, 16, good.size());
        cases.push_back({"project past the end", reseal(b), AutomationError::InvalidFile});
        // Header and digest take 24 + 32 = 56 bytes. Claiming all the rest but 3 for the project
        // leaves 3 bytes where the lane count needs 4.
        set_u64(b, 16, good.size() - 56 - 3);
        cases.push_back({"no room for the lane count", reseal(b), AutomationError::InvalidFile});
    }
    {
        Bytes b(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(project_end));
        // The 32 added bytes only make room for the digest that reseal writes, so nothing remains
        // between project and digest.
        b.resize(b.size() + 32);
        cases.push_back({"no lane section", reseal(b), AutomationError::InvalidFile});
    }
    {
        Bytes b = good;
        set_u32(b, project_end, 4097);
        cases.push_back({"4097 lanes", reseal(b), AutomationError::TooLarge});
    }
    {
        Bytes b = good;
        // Inserted ahead of the digest, so the stray byte belongs to the body and follows a
        // complete lane section.
        b.insert(b.end() - 32, 0);
        cases.push_back({"a byte left over", reseal(b), AutomationError::InvalidFile});
    }
    {
        Bytes b = good;
        set_u32(b, 8, 3);  // the lane section of version 3 refuses the global tag
        cases.push_back({"global lane in version 3", reseal(b), AutomationError::InvalidFile});
    }
    cases.push_back({"quantum 0", encoded(kLanes, 0), AutomationError::InvalidPolicy});
    // The first lane ends on frame 100 and the second starts there: sharing a single frame already
    // counts as overlap.
    cases.push_back({"overlapping lanes",
                     encoded({{kDocumentMacro, {document_point(0, 0.0f), document_point(100, 1.0f)}},
                              {kDocumentMacro, {document_point(100, 0.5f)}}}),
                     AutomationError::Overlap});
    cases.push_back(
        {"lane past the take", encoded({{kDocumentMacro, {document_point(4001, 0.5f)}}}), AutomationError::FrameRange});
    cases.push_back({"play mode", encoded({{{0, 0, 6, kGlobalTargetKind, 0}, {document_point(0, 0.0f)}}}),
                     AutomationError::TargetUnavailable});
    for (const Case& c : cases) EXPECT_EQ(error_of(c.bytes), c.expected) << c.name;
}

// The embedded project is decoded last: its refusal comes through unchanged,
// but only once every lane check has passed.
TEST(AutomationDocument, EmbeddedProjectErrorsComeLastAndUnchanged) {
    Bytes b = encoded();
    b[24] ^= 0x01;  // the embedded project's magic, under its own seal
    b = reseal(b);
    const auto error = error_of(b);
    ASSERT_TRUE(error.has_value());
    ASSERT_EQ(error->kind(), AutomationError::Project);
    EXPECT_EQ(*error->project_error(), PerformanceProjectError(PerformanceProjectError::InvalidFile));
    EXPECT_EQ(error->message(), PerformanceProjectError(PerformanceProjectError::InvalidFile).message());

    // The macro value 1.5 is out of range and the project is damaged too; the lane error has to
    // win.
    Bytes both = encoded({{kDocumentMacro, {document_point(5, 1.5f)}}});
    both[24] ^= 0x01;
    EXPECT_EQ(error_of(reseal(both)), AutomationError::InvalidValue);
}

TEST(AutomationDocument, LengthCapComesBeforeTheDigest) {
    const std::size_t n = kMaxAutomationBytes + 1;
    // Maps the oversized input without filling a buffer. Anonymous pages read as zero, so the
    // magic and digest would not match; getting TooLarge shows that the length is tested first.
    void* region = mmap(nullptr, n, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(region, MAP_FAILED);
    EXPECT_EQ(error_of({static_cast<const std::uint8_t*>(region), n}), AutomationError::TooLarge);
    munmap(region, n);
}

TEST(AutomationDocument, ErrorTextsAndWrappedErrors) {
    using E = AutomationError;
    const std::pair<E, std::string> texts[] = {
        {E::InvalidPolicy, "automation quantum must be at least one host frame"},
        {E::InvalidPoints, "automation points must be finite, strictly chronological, and end with Step"},
        {E::TargetUnavailable, "automation target is unavailable in its saved track generation"},
        {E::FrameRange, "automation lane crosses its track generation or project frame range"},
        {E::InvalidValue, "automation value or curve violates the shared control descriptor"},
        {E::Overlap, "automation lanes overlap on the same generation and control"},
        {E::TooLarge, "automation exceeds its lane, point, byte or baked command limit"},
        {E::InvalidFile, "automation document is invalid or its content binding differs"},
        {E::UnsupportedVersion, "unsupported automation document version"},
    };
    for (const auto& [error, text] : texts) {
        EXPECT_EQ(error.message(), text);
        EXPECT_EQ(error.cause(), std::nullopt);
    }
    const E recording = E::recording(RecordingError::TooLarge);
    // The wrapped error keeps its own text, which differs from that of the automation error also
    // named TooLarge.
    EXPECT_EQ(recording.message(), "take exceeds the portable command/byte limit");
    EXPECT_EQ(recording.recording_error(), RecordingError::TooLarge);
    const E document_project = E::project(PerformanceProjectError::recording(RecordingError::InvalidTake));
    EXPECT_EQ(document_project.message(), "take metadata, frame order or execution order is invalid");
    // rfind with position 0 can match only at the start, so this is a prefix test. The message
    // comes from the innermost error, while debug shows the outer layer.
    EXPECT_EQ(document_project.debug().rfind("Project(", 0), 0u);
}

}  // namespace
}  // namespace orrin::synth
