/*
 * Checks the sealed file form of a musical clock document, which pairs an optional tempo
 * automation with an automation document. Valid documents are encoded, decoded and compared with
 * their source. Damaged ones are built by changing finished bytes or by sealing altered sections,
 * and each must be refused with its own error kind. Both tests start from the same small
 * automation document and the same tempo ramp.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "orrin/synth/project/document/sealed.hpp"
#include "orrin/synth/tempo/authoring/document.hpp"
#include "orrin/synth/tempo/automation_json.hpp"

namespace orrin::synth {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Builds the chain from scene and take to project to automation document, with no lanes, so the
// baked take starts from a single gain command at frame 100.
dsp::SharedHandle<AutomationDocument> automation() {
    auto scene = SavedScene::capture(48000, SceneDescription{}, SceneEngineConfig{});
    EXPECT_TRUE(scene.has_value());
    TakeMetadata m;
    m.end_frame = 4800;
    m.next_sequence = m.command_count = 1;
    m.closed = true;
    auto take = Take::validate(m, {{command::TrackGain{0, 0.5f}, 100, 0}});
    EXPECT_TRUE(take.has_value());
    auto project = PerformanceProject::create(std::move(*scene), std::move(*take), std::nullopt);
    EXPECT_TRUE(project.has_value());
    auto doc = AutomationDocument::bake(std::move(*project), {}, 256);
    EXPECT_TRUE(doc.has_value()) << doc.error().message();
    return dsp::SharedHandle<AutomationDocument>(std::nullopt, std::move(*doc));
}

// The take's 4800 frames last 0.1 s at 48000 Hz, about 0.17 beats at 100 BPM, so the ramp is still
// rising at the end and is sampled every 1200 frames.
TempoAutomation ramp() {
    TempoAutomation t;
    t.points = {{0.0, 100.0, TempoCurve::Linear}, {1.0, 140.0, TempoCurve::Step}};
    t.sampling.quantum_frames = 1200;
    return t;
}

Bytes text(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A document sealed by hand, for sections encode would never write.
Bytes sealed(const Bytes& tempo, const Bytes& automation_bytes, std::uint32_t version = 1) {
    // Sealing wraps the sections in valid framing, so decode gets past the outer checks and the
    // refusal comes from the version or the section contents.
    auto out = SealedDocument::encode("BNTEMPO\n", version, tempo, automation_bytes, kMaxTempoDocumentBytes);
    EXPECT_TRUE(out.has_value());
    return *out;
}

TEST(TempoDocument, RoundTripsWithAndWithoutATempo) {
    const auto plain = MusicalClockDocument::from_automation(automation());
    const auto plain_bytes = plain.encode();
    ASSERT_TRUE(plain_bytes.has_value());
    const auto plain_back = MusicalClockDocument::decode(*plain_bytes);
    ASSERT_TRUE(plain_back.has_value()) << plain_back.error().message();
    EXPECT_FALSE(plain_back->tempo().has_value());
    // "null": the automation's project unchanged.
    EXPECT_EQ(plain_back->project().take(), plain.automation().baked().take());

    const auto timed = MusicalClockDocument::create(ramp(), automation());
    ASSERT_TRUE(timed.has_value()) << timed.error().message();
    const auto bytes = timed->encode();
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(std::string(bytes->begin(), bytes->begin() + 8), "BNTEMPO\n");
    const auto back = MusicalClockDocument::decode(*bytes);
    ASSERT_TRUE(back.has_value()) << back.error().message();
    EXPECT_EQ(back->tempo(), ramp());
    EXPECT_EQ(back->project().take(), timed->project().take());
    // The tempo was baked over the take: one gain command plus musical-time ones.
    EXPECT_GT(back->project().take().commands().size(), 2u);
    // Encoding the decoded document must give the same bytes again, so reading and saving a file
    // leaves it unchanged.
    EXPECT_EQ(back->encode(), bytes);
}

TEST(TempoDocument, RefusesDamagedForeignAndNoncanonicalFiles) {
    const auto doc = MusicalClockDocument::create(ramp(), automation());
    ASSERT_TRUE(doc.has_value());
    const Bytes good = *doc->encode();
    // The automation section is encoded on its own so that it can be sealed next to a faulty tempo
    // section, or be damaged itself before sealing.
    const Bytes automation_bytes = *AutomationDocument::encode(doc->automation().project(), doc->automation().lanes(),
                                                               doc->automation().quantum());
    const Bytes canonical = *encode_tempo_automation(ramp());
    std::string spaced(canonical.begin(), canonical.end());
    // A space after the opening brace leaves the JSON meaning the same but changes its bytes, so
    // only the canonical-form rule can refuse it.
    spaced.insert(1, " ");

    using K = MusicalClockError::Kind;
    Bytes flipped = good;
    // Flipping one bit always changes the byte, whatever its value, and the digest is not
    // recomputed afterwards.
    flipped[good.size() / 2] ^= 0x01;
    Bytes bad_automation = automation_bytes;
    // Damaged before sealing, so the outer digest matches and the fault is reported as Automation,
    // not Invalid.
    bad_automation[0] = 'X';
    const struct {
        const char* name;
        Bytes bytes;
        K kind;
    } rows[] = {
        {"byte changed under the digest", flipped, K::Invalid},
        {"shorter than the framing", Bytes(59, 0), K::Invalid},
        {"version 2", sealed(canonical, automation_bytes, 2), K::Version},
        {"non-canonical tempo text", sealed(text(spaced), automation_bytes), K::Invalid},
        {"tempo text not a document", sealed(text("nul"), automation_bytes), K::Invalid},
        {"tempo with quantum 0",
         sealed(
             text(
                 R"({"schema_version":1,"points":[{"beat":0.0,"bpm":120.0,"curve":"step"}],"sampling":{"quantum_frames":0}})"),
             automation_bytes),
         K::Quantum},
        {"automation section damaged", sealed(text("null"), bad_automation), K::Automation},
    };
    for (const auto& row : rows) {
        const auto read = MusicalClockDocument::decode(row.bytes);
        // Stops before error() is read, which is valid only when no value is held; the row name
        // tells which case was wrongly accepted.
        ASSERT_FALSE(read.has_value()) << row.name;
        EXPECT_EQ(read.error().kind(), row.kind) << row.name << ": " << read.error().message();
    }
}

}  // namespace
}  // namespace orrin::synth
