/*
 * Checks which output configurations are accepted and which refusal is reported first when several
 * settings are wrong. The cases start from a configuration with every option set, change one or
 * two fields and compare the message of validate_output_config with a fixed text. A separate test
 * covers the pass limit derived from a schedule capacity.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "orrin/synth/output/config.hpp"

namespace orrin::synth {
namespace {

using namespace std::chrono_literals;

// Every option present and valid.
OutputConfig everything() {
    // Many of these values sit right on their limit, so the smallest step spoils them: 257 events,
    // 65 packets, 17 workers or 16385 commands are refused.
    OutputConfig c;
    c.track_replacements = true;
    c.source_programs = SourceProgramLimits{.events = 256, .frame_limit = 1'048'576, .pass_limit = 1024};
    c.command_recording = 16384;
    c.structural_recording =
        StructuralRecordingConfig{.snapshot_capacity = 1'000'000, .byte_budget = 268'435'456, .queue_capacity = 16384};
    c.observation = ObservationConfig{.packets = 64, .interval_us = 1'000'000};
    c.render_ahead = RenderAheadConfig{.offline_workers = 16, .block_frames = 4096, .ahead_blocks = 16};
    // 60s is the longest horizon accepted and 1ns the shortest age; 60s + 1ns and 0ns are refused.
    c.frame_clock = pcm::AudioClockBounds{.horizon = 60s, .maximum_age = 1ns};
    return c;
}

TEST(OutputConfig, ChecksInOrderWithOneTextPerRefusal) {
    EXPECT_TRUE(validate_output_config(everything()).has_value());
    EXPECT_TRUE(validate_output_config(OutputConfig{}).has_value());
    struct Case {
        const char* text;
        std::function<void(OutputConfig&)> spoil;
    };
    const Case cases[] = {
        // Limits out of range are reported before the missing replacements.
        {"invalid source-program callback limits",
         [](OutputConfig& c) {
             c.track_replacements = false;
             c.source_programs->events = 257;
         }},
        {"invalid source-program callback limits", [](OutputConfig& c) { c.source_programs->frame_limit = 0; }},
        {"source programs require track replacements",
         [](OutputConfig& c) {
             c.track_replacements = false;
             // Structural recording needs track replacements too; taking it out leaves source
             // programs as the one option that misses them.
             c.structural_recording.reset();
         }},
        {"observation policy requires 1..=64 packets and 1..=1000000 interval microseconds",
         [](OutputConfig& c) {
             c.observation->packets = 65;
             // Observation is checked before render-ahead, whose block size of 0 is wrong as well.
             c.render_ahead->block_frames = 0;
         }},
        {"render-ahead requires 1..=4096 block frames and 2..=16 ahead blocks",
         [](OutputConfig& c) {
             c.render_ahead->ahead_blocks = 1;
             c.render_ahead->offline_workers = 17;
         }},
        {"offline worker count must be 0 (automatic) or 1..=16",
         [](OutputConfig& c) { c.render_ahead->offline_workers = 17; }},
        {"replacement snapshot capacity or byte budget is exhausted",
         [](OutputConfig& c) {
             c.structural_recording->byte_budget = 268'435'457;
             // The byte budget is reported before the command capacity, which is also one too
             // high.
             c.command_recording = 16385;
         }},
        {"recording capacity exceeds16384 commands",
         [](OutputConfig& c) {
             c.structural_recording->queue_capacity = 16385;
             // The queue's range is reported before the missing command recording, with the text
             // that command_recording shares.
             c.command_recording.reset();
         }},
        {"structural recording requires command recording and track replacements",
         [](OutputConfig& c) { c.command_recording.reset(); }},
        {"recording capacity exceeds16384 commands", [](OutputConfig& c) { c.command_recording = 16385; }},
        {"recording capacity exceeds16384 commands",
         [](OutputConfig& c) {
             c.structural_recording.reset();
             c.command_recording = 16385;
         }},
        {"frame clock bounds must be positive and at most 60 seconds",
         [](OutputConfig& c) { c.frame_clock->maximum_age = 0ns; }},
        {"frame clock bounds must be positive and at most 60 seconds",
         [](OutputConfig& c) { c.frame_clock->horizon = 60s + 1ns; }},
    };
    for (const Case& c : cases) {
        OutputConfig config = everything();
        c.spoil(config);
        const auto checked = validate_output_config(config);
        ASSERT_FALSE(checked.has_value()) << c.text;
        EXPECT_EQ(checked.error().message(), c.text);
    }
}

TEST(OutputConfig, LiveInputPassLimitFollowsTheScheduleSlots) {
    // The expected values fit one pass for each started 64 slots, at most 4: 65 gives 2, 200 gives
    // 4 and 16384 gives 4 instead of 256. A capacity of 0 gives 4 as well.
    for (const auto& [capacity, passes] :
         {std::pair<std::uint64_t, std::uint64_t>{0, 4}, {100, 2}, {1, 1}, {64, 1}, {65, 2}, {200, 4}, {16384, 4}}) {
        EXPECT_EQ(live_input_pass_limit(capacity), passes) << capacity;
    }
}

}  // namespace
}  // namespace orrin::synth
