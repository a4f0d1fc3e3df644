/*
 * Checks that project output rendered ahead by a worker gives the same samples as ProjectPlayback
 * called directly, and that bad settings are refused in a fixed order. Both tests open the same
 * two-note project through open_project_output; one reads it to past its end, the other expects no
 * output at all. The reader paces itself by the worker's counters, so the comparison does not
 * depend on timing.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "orrin/synth/project/output/buffered/playback_replay.hpp"
#include "replay_fixture.hpp"

namespace orrin::synth {
namespace {

using namespace replay_test;
using namespace std::chrono_literals;

// Note 60 sounds for 1000 frames, 500 frames of rest follow, and note 61 has no release, so the
// take's end at 3000 is what cuts it off.
PerformanceProject two_notes() {
    return plain_project(take_of(3000, {{note_on(60), 0}, {note_off(60), 1000}, {note_on(61), 1500}}));
}

// The same project played directly, block by block.
std::vector<float> direct(PerformanceProject project, std::size_t frames) {
    auto player = ProjectPlayback::create(std::move(project), 48000, 64, 4, level_services());
    EXPECT_TRUE(player);
    std::vector<float> out, left(64), right(64);
    while (out.size() < frames) {
        player->fill(left, right);
        out.insert(out.end(), left.begin(), left.end());
    }
    out.resize(frames);
    return out;
}

TEST(BufferedProjectOutputConcurrent, PlaysTheProjectAsItsPlaybackDoesThenSilence) {
    auto opened = open_project_output(two_notes(), 48000, 4, {std::nullopt, 64, 2}, {}, true, level_services());
    ASSERT_TRUE(opened) << opened.error().message();
    std::vector<float> out, left(100), right(100);
    while (out.size() < 3200) {
        // Read only what the worker has rendered, so that nothing underruns.
        if (opened->counters().state.load() != pcm::RenderAheadState::Ended &&
            opened->counters().produced.load() < opened->output.next_frame() + 100) {
            // Ended is tested as well because, near the take's end at 3000, waiting for 100 more
            // frames could go on forever.
            std::this_thread::sleep_for(100us);
            continue;
        }
        // Reads of 100 do not line up with the worker's blocks of 64, so they cross its block
        // edges.
        opened->output.read_block(left, right);
        EXPECT_EQ(left, right);
        out.insert(out.end(), left.begin(), left.end());
    }
    EXPECT_EQ(out, direct(two_notes(), 3200));
    EXPECT_FLOAT_EQ(out[999], 0.125f);
    EXPECT_EQ(out[3000], 0.0f);
    EXPECT_EQ(opened->counters().underrun_blocks.load(), 0u);
    // The 200 frames read past the end count neither as delivered nor as an underrun.
    EXPECT_EQ(opened->output.cursor().delivered.load(), 3000u);
    // The take ended: the stream no longer accepts revisions.
    ControlEndpoint& controls = *opened->controls;
    EXPECT_EQ(controls.plan({controls.token(), controls.saved()}).error(), ControlRevisionError::NotAccepting);
}

TEST(BufferedProjectOutput, RefusalsComeInOrder) {
    struct Case {
        std::uint32_t rate;
        std::uint64_t slots;
        RenderAheadConfig config;
        ObservationRequest observe;
        const char* text;
    };
    const ObservationRequest bad_observe{ObservationRequest::WithSelection, {}, 0, 1};
    // The first row breaks all four rules and each later row mends one more, so the message shows
    // which check comes first.
    const Case cases[] = {
        {44100,
         0,
         {std::nullopt, 0, 2},
         bad_observe,
         "observation policy requires 1..=64 packets and 1..=1000000 interval microseconds"},
        {44100, 0, {std::nullopt, 0, 2}, {}, "render-ahead requires 1..=4096 block frames and 2..=16 ahead blocks"},
        {44100, 0, {std::nullopt, 64, 2}, {}, "replay engine sample rate does not match the take"},
        {48000, 0, {std::nullopt, 64, 2}, {}, "recording capacity exceeds16384 commands"},
    };
    for (const Case& c : cases) {
        auto opened = open_project_output(two_notes(), c.rate, c.slots, c.config, c.observe, false, level_services());
        ASSERT_FALSE(opened);
        EXPECT_EQ(opened.error().message(), c.text);
    }
}

}  // namespace
}  // namespace orrin::synth
