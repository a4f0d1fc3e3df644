/*
 * Checks how a tempo automation is baked into the musical-time commands of a recorded take. Small
 * builders make a project and a tempo map, TempoAuthoring::bake combines them, and the
 * musical-time commands are pulled back out of the resulting take for comparison. The accepted
 * cases cover a constant map, a linear ramp and a clock that starts paused; the last test covers
 * refused maps and their error kinds.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

#include "orrin/synth/tempo/authoring/bake.hpp"

namespace orrin::synth {
namespace {

constexpr std::uint32_t kRate = 48000;

// The optional start becomes the scene's musical time, so it sets the clock state that holds
// before the first recorded command. Callers number their commands from 0 without gaps.
PerformanceProject project(std::vector<RecordedCommand> commands, std::uint64_t end_frame,
                           std::optional<MusicalTimeRecord> start = std::nullopt) {
    SceneDescription description;
    description.musical_time = start;
    auto scene = SavedScene::capture(kRate, description, SceneEngineConfig{});
    EXPECT_TRUE(scene.has_value());
    TakeMetadata m;
    m.end_frame = end_frame;
    // With sequences 0 to n-1 the next free sequence equals the count. The size has to be read
    // here, before the vector is moved into validate.
    m.next_sequence = m.command_count = commands.size();
    m.sample_rate = kRate;
    m.closed = true;
    auto take = Take::validate(m, std::move(commands));
    EXPECT_TRUE(take.has_value());
    auto out = PerformanceProject::create(*scene, *take, std::nullopt);
    EXPECT_TRUE(out.has_value());
    return *out;
}

RecordedCommand musical(std::uint64_t frame, std::uint64_t sequence, MusicalTimeRecord change) {
    return {command::MusicalTime{change}, frame, sequence};
}

TempoAutomation tempo(std::vector<TempoPoint> points, std::uint32_t quantum) {
    TempoAutomation t;
    t.points = std::move(points);
    t.sampling.quantum_frames = quantum;
    return t;
}

struct Change {
    std::uint64_t frame;
    MusicalTimeRecord record;
};

// Keeps the take's order and drops other commands, so a recorded gain change does not show up in
// the list.
std::vector<Change> changes(const PerformanceProject& p) {
    std::vector<Change> out;
    for (const RecordedCommand& c : p.take().commands()) {
        const auto* m = std::get_if<command::MusicalTime>(&c.command);
        if (m != nullptr) out.push_back({c.frame, m->change});
    }
    return out;
}

TEST(TempoBake, StepMapRewritesRecordedChangesWithoutSampling) {
    const PerformanceProject base = project({{command::TrackGain{0, 0.5f}, 100, 0},
                                             musical(480, 1, {8.0, 90.0, true}),
                                             musical(960, 2, {std::nullopt, 1e9, true})},
                                            kRate);
    // If the constant segment were sampled, a quantum of 256 would add well over a hundred changes
    // within 48000 frames.
    auto baked = TempoAuthoring::bake(tempo({{0.0, 120.0, TempoCurve::Step}}, 256), base);
    ASSERT_TRUE(baked.has_value()) << baked.error().message();
    const auto got = changes(*baked);
    // One change at frame 0, the recorded one rewritten with the map's tempo,
    // and the refused recorded change (tempo 1e9) left as it was.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].frame, 0u);
    EXPECT_EQ(got[0].record, (MusicalTimeRecord{0.0, 120.0, true}));
    EXPECT_EQ(got[1].frame, 480u);
    // The recorded position and running flag survive; only the tempo of 90 gives way to the map's
    // 120.
    EXPECT_EQ(got[1].record, (MusicalTimeRecord{8.0, 120.0, true}));
    EXPECT_EQ(got[2].record, (MusicalTimeRecord{std::nullopt, 1e9, true}));
    EXPECT_EQ(baked->take().commands().size(), 4u);
}

TEST(TempoBake, RampIsSampledEveryQuantumUpToTheNextPoint) {
    // 120 -> 240 BPM over four beats, then steady.
    constexpr std::uint32_t kQuantum = 4800;
    const PerformanceProject base = project({}, 2 * kRate);
    auto baked =
        TempoAuthoring::bake(tempo({{0.0, 120.0, TempoCurve::Linear}, {4.0, 240.0, TempoCurve::Step}}, kQuantum), base);
    ASSERT_TRUE(baked.has_value()) << baked.error().message();
    const auto got = changes(*baked);
    // The second point is reached after 2·ln 2 seconds.
    const auto reached = static_cast<std::uint64_t>(std::ceil(2.0 * std::log(2.0) * kRate));
    ASSERT_GE(got.size(), 3u);
    const Change& last = got.back();
    EXPECT_NEAR(static_cast<double>(last.frame), static_cast<double>(reached), 1.0);
    EXPECT_EQ(last.record.tempo, 240.0);
    for (std::size_t i = 0; i + 1 < got.size(); ++i) {
        EXPECT_EQ(got[i].frame, i * kQuantum);
        EXPECT_LT(got[i].frame, last.frame);
        if (i > 0) {
            EXPECT_GT(*got[i].record.tempo, *got[i - 1].record.tempo);
        }
    }
    // Counts the multiples of the quantum below the last change: 66542 / 4800 + 1 = 14, for frames
    // 0 to 62400. Subtracting one first keeps a multiple that equals the last frame out of the
    // count.
    EXPECT_EQ(got.size() - 1, (last.frame - 1) / kQuantum + 1);
}

TEST(TempoBake, NothingIsSampledWhileTheRecordedClockIsPaused) {
    const PerformanceProject base = project({musical(kRate, 0, {std::nullopt, std::nullopt, true})}, 2 * kRate,
                                            MusicalTimeRecord{0.0, std::nullopt, false});
    // This ramp takes 64·ln 2, about 44 seconds, so the single running second ends well inside it
    // and sampling goes on to the end frame, 96000.
    auto baked = TempoAuthoring::bake(
        tempo({{0.0, 60.0, TempoCurve::Linear}, {64.0, 120.0, TempoCurve::Step}}, kRate / 4), base);
    ASSERT_TRUE(baked.has_value()) << baked.error().message();
    std::vector<std::uint64_t> frames;
    for (const Change& c : changes(*baked)) frames.push_back(c.frame);
    // The start, the recorded start of the clock, then samples until the end.
    EXPECT_EQ(frames, (std::vector<std::uint64_t>{0, kRate, kRate + kRate / 4, kRate + kRate / 2, kRate + 3 * kRate / 4,
                                                  2 * kRate}));
    EXPECT_FALSE(changes(*baked)[0].record.running);
}

TEST(TempoBake, RefusesABadTempoDocument) {
    const PerformanceProject base = project({}, kRate);
    struct Case {
        TempoAutomation tempo;
        MusicalClockError::Kind kind;
    };
    TempoAutomation wrong_version = tempo({{0.0, 120.0, TempoCurve::Step}}, 1);
    wrong_version.schema_version = 2;
    // Each row breaks one rule: a zero quantum, a schema version of 2, and a map whose first point
    // lies at beat 1 instead of 0.
    const Case cases[] = {
        {tempo({{0.0, 120.0, TempoCurve::Step}}, 0), MusicalClockError::Kind::Quantum},
        {wrong_version, MusicalClockError::Kind::Version},
        {tempo({{1.0, 120.0, TempoCurve::Step}}, 1), MusicalClockError::Kind::TempoMap},
    };
    for (const Case& c : cases) {
        const auto baked = TempoAuthoring::bake(c.tempo, base);
        ASSERT_FALSE(baked.has_value());
        EXPECT_EQ(baked.error().kind(), c.kind) << baked.error().message();
    }
}

}  // namespace
}  // namespace orrin::synth
