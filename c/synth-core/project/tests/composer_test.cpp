#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "orrin/synth/project/compose/composer.hpp"
#include "orrin/synth/recording/structures/document/snapshot.hpp"

namespace orrin::synth {
namespace {

// A gain command whose value names it, so merged order is readable.
EngineCommand tagged(float tag) { return command::TrackGain{0, tag}; }

float tag_of(const RecordedCommand& recorded) { return std::get<command::TrackGain>(recorded.command).gain; }

SavedScene scene() {
    auto saved = SavedScene::capture(48000, SceneDescription{}, SceneEngineConfig{});
    EXPECT_TRUE(saved.has_value());
    return *saved;
}

// Take commands 1, 2, 3 at frames 0, 10, 10; the take ends at 100.
PerformanceProject base_project() {
    TakeMetadata m;
    m.end_frame = 100;
    m.next_sequence = 3;
    m.command_count = 3;
    m.sample_rate = 48000;
    m.closed = true;
    auto take = Take::validate(m, {{tagged(1), 0, 0}, {tagged(2), 10, 1}, {tagged(3), 10, 2}});
    EXPECT_TRUE(take.has_value());
    auto project = PerformanceProject::create(scene(), *take, std::nullopt);
    EXPECT_TRUE(project.has_value());
    return *project;
}

struct Merged {
    std::vector<float> tags;
    std::vector<std::uint64_t> frames;
};

Merged merged_of(const PerformanceProject& project) {
    Merged out;
    std::uint64_t sequence = 0;
    for (const RecordedCommand& c : project.take().commands()) {
        out.tags.push_back(tag_of(c));
        out.frames.push_back(c.frame);
        EXPECT_EQ(c.sequence, sequence++);
    }
    return out;
}

TEST(Composer, UnchangedComposeSharesTheBaseTake) {
    const PerformanceProject base = base_project();
    auto composed = Composer(base).compose();
    ASSERT_TRUE(composed.has_value());
    EXPECT_EQ(&composed->take(), &base.take());
}

TEST(Composer, AddedCommandsMergeChronologicallyAndBeforeTheirFrame) {
    const PerformanceProject base = base_project();
    Composer composer(base);
    // Pushed out of order; two at frame 10 keep their push order and go
    // before the take commands already there.
    ASSERT_TRUE(composer.push_command(50, tagged(30)));
    ASSERT_TRUE(composer.push_command(10, tagged(10)));
    ASSERT_TRUE(composer.push_command(10, tagged(11)));
    ASSERT_TRUE(composer.push_command(100, tagged(40)));
    // A caller's own key places a command after take command 1 at frame 10.
    ASSERT_TRUE(composer.append_command(10, 2, tagged(12)));
    ASSERT_TRUE(composer.replace_command(0, tagged(5)));
    auto composed = std::move(composer).compose();
    ASSERT_TRUE(composed.has_value()) << composed.error().message();
    const Merged m = merged_of(*composed);
    EXPECT_EQ(m.tags, (std::vector<float>{5, 10, 11, 2, 12, 3, 30, 40}));
    EXPECT_EQ(m.frames, (std::vector<std::uint64_t>{0, 10, 10, 10, 10, 10, 50, 100}));
    const TakeMetadata& meta = composed->take().metadata();
    EXPECT_EQ(meta.command_count, 8u);
    EXPECT_EQ(meta.end_frame, 100u);
    EXPECT_EQ(meta.gap_flags, 0u);
    // The base project is untouched.
    EXPECT_EQ(base.take().commands().size(), 3u);
}

TEST(Composer, RemovingEveryCommandGivesAnEmptyTakeOfTheSameLength) {
    const PerformanceProject base = base_project();
    Composer composer(base);
    for (std::size_t k = 0; k < 3; ++k) composer.remove_command(k);
    composer.remove_command(1);  // twice is still one removal
    EXPECT_EQ(composer.present_count(), 0u);
    ASSERT_TRUE(composer.replace_command(2, tagged(9)));  // filling a removed slot brings it back
    EXPECT_EQ(composer.present_count(), 1u);
    composer.remove_command(2);
    auto composed = std::move(composer).compose();
    ASSERT_TRUE(composed.has_value());
    EXPECT_TRUE(composed->take().commands().empty());
    EXPECT_EQ(composed->take().metadata().end_frame, 100u);
    EXPECT_EQ(composed->take().metadata().start_frame, 0u);
}

TEST(Composer, RefusesFramesPastTheTakeAndTooManyCommands) {
    const PerformanceProject base = base_project();
    Composer composer(base);
    EXPECT_TRUE(composer.push_command(100, tagged(1)));
    const auto late = composer.push_command(101, tagged(1));
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error().message(), "replay block extends beyond the take or exhausts its frame clock");
    EXPECT_FALSE(composer.append_command(101, 0, tagged(1)));

    // 3 take commands + 1 added so far: fill up to the limit.
    for (std::uint64_t i = 4; i < kMaxComposedCommands; ++i) ASSERT_TRUE(composer.push_command(20, tagged(0)));
    const auto full = composer.push_command(20, tagged(0));
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().message(), "take exceeds the portable command/byte limit");
    // Removing a base command makes room for one more.
    composer.remove_command(0);
    EXPECT_TRUE(composer.push_command(20, tagged(0)));
    // Full again: refilling the removed slot is refused, rewriting a kept one is not.
    EXPECT_EQ(composer.replace_command(0, tagged(1)).error().message(), "take exceeds the portable command/byte limit");
    EXPECT_TRUE(composer.replace_command(1, tagged(1)));
    EXPECT_EQ(composer.replace_command(3, tagged(1)).error().message(),
              "take metadata, frame order or execution order is invalid");
}

// Take commands 1, 2, 3 at frames 0, 10, 10 and a replacement at frame 10
// between commands 1 and 2 (command index 1).
PerformanceProject composed_project() {
    const auto track = [] { return SceneTrack{InstrumentSpec{SubtractiveConfig{}, 4}, std::nullopt, 1.0f}; };
    const auto capture = [&](SceneEngineConfig config) {
        SceneDescription d;
        d.tracks = {track()};
        auto saved = SavedScene::capture(48000, std::move(d), std::move(config));
        EXPECT_TRUE(saved.has_value());
        return *saved;
    };
    SceneEngineConfig config;
    config.replacement = ReplacementPolicy{0.0f, 2};
    auto source = ReplacementSource::scene(capture({}), {0});
    EXPECT_TRUE(source.has_value());
    TakeMetadata m;
    m.end_frame = 100;
    m.next_sequence = m.command_count = 3;
    m.gap_flags = kReplacementGapFlag;
    m.closed = true;
    auto take = Take::validate(m, {{tagged(1), 0, 0}, {tagged(2), 10, 1}, {tagged(3), 10, 2}});
    EXPECT_TRUE(take.has_value());
    ReplacementBinding binding{true, 1, 1, {{std::make_shared<const ReplacementSource>(std::move(*source)), 10, 1}}};
    auto project = PerformanceProject::create(capture(config), std::move(*take), std::move(binding));
    EXPECT_TRUE(project.has_value()) << project.error().message();
    return *project;
}

TEST(Composer, ReplacementsStayBetweenTheSameCommands) {
    const PerformanceProject base = composed_project();
    Composer composer(base);
    // Before the replacement and both commands at frame 10, so the
    // replacement's index grows by one; after removing command 0 it shrinks.
    ASSERT_TRUE(composer.push_command(10, tagged(10)));
    ASSERT_TRUE(composer.push_command(50, tagged(50)));
    composer.remove_command(0);
    auto merged = Composer(composer).merge();
    ASSERT_TRUE(merged.has_value());
    ASSERT_EQ(merged->entries.size(), 1u);
    EXPECT_EQ(merged->entries[0].command_index, 1u);  // after the added command, before command 2

    auto composed = std::move(composer).compose();
    ASSERT_TRUE(composed.has_value()) << composed.error().message();
    EXPECT_EQ(merged_of(*composed).tags, (std::vector<float>{10, 2, 3, 50}));
    EXPECT_EQ(composed->take().metadata().gap_flags, kReplacementGapFlag);
    ASSERT_NE(composed->replacements(), nullptr);
    EXPECT_EQ(composed->replacements()->entries[0].command_index, 1u);
    EXPECT_EQ(composed->replacements()->entries[0].frame, 10u);
}

TEST(Composer, BindingStampMustMatchTheTakeMark) {
    const PerformanceProject base = base_project();
    ReplacementBinding stamped;
    stamped.bound = true;
    stamped.recording = 7;
    stamped.count = 1;
    stamped.entries.push_back({nullptr, 0, 0});
    // An unmarked take takes only a binding without a stamp.
    const auto refused = PerformanceProject::with_binding(base.scene(), base.take(), stamped);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "take contains an explicit recording gap");
    // No entries: a project without a binding.
    auto plain = PerformanceProject::with_binding(base.scene(), base.take(), ReplacementBinding{});
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->replacements(), nullptr);
}

}  // namespace
}  // namespace orrin::synth
