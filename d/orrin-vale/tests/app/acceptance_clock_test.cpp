/*
 * Plays a fixed script of note and clock commands through the editor's clock and the engine, and
 * compares the render sizes, samples and command trace with expectations worked out here from the
 * sample rate. Two fault hooks then show that a slightly wrong tempo or a moving pause makes the
 * script fail. The remaining tests cover the control that holds one clock request at a time, and
 * the rule for when a playback session stores, keeps or clears a replay selection.
 */
#include "orrin/vale/acceptance/acceptance_clock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "orrin/dsp/memory/resources.hpp"
#include "orrin/synth/engine/command_debug.hpp"

namespace orrin::vale::app {
namespace {

using service::MusicalTime;
using synth::RenderQuality;

// Frames per render, in script order, with integer division. At r = 8000 this gives 2000, 257,
// 511, 127, 127, 2683, 511, 16000, 2666, 0. The closing zero gives the last command a step of its
// own after all the sound.
std::vector<std::uint64_t> clock_renders(std::uint64_t r) {
    return {r / 4, 257, 511, 127, 127, r / 3 + 17, 511, 2 * r, r / 3, 0};
}

// The frame of each literal command: each is queued before the render of its step.
std::vector<std::uint64_t> clock_command_frames(std::uint64_t r) {
    const std::vector<std::uint64_t> sizes = clock_renders(r);
    // Commands precede renders 0, 1, 2, 4, 5, 6, 7, 8, 9 (render 3 is the held-position render).
    std::vector<std::uint64_t> frames;
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        // The start is stored before the size is added, since a command takes effect at the first
        // frame of its render. At 8000 the result is 0, 2000, 2257, 2895, 3022, 5705, 6216, 22216,
        // 24882; 2768, the start of render 3, is left out although its 127 frames still count.
        if (i != 3) frames.push_back(at);
        at += sizes[i];
    }
    return frames;
}

bool same_pcm_bits(const std::vector<float>& a, const std::vector<float>& b) {
    // Comparing bytes tells 0.0 from -0.0, which == on floats would not. The size test comes first
    // so that memcmp stays within both buffers.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The checks shared by the successful runs. They depend on the rate and not on the quality, so a
// change of quality must leave the command frames where they are.
void expect_clean_clock_run(const ClockFixtureResult& run, std::uint64_t rate) {
    EXPECT_EQ(run.renders, clock_renders(rate));
    std::uint64_t total = 0;
    for (const std::uint64_t n : run.renders) total += n;
    // Two samples per frame: at 8000 the 24882 frames make 49764 floats.
    EXPECT_EQ(run.pcm.size(), 2 * total);
    EXPECT_TRUE(same_pcm_bits(run.pcm, run.oracle_pcm));
    // Two silent buffers would also match bit for bit, so some sample must be nonzero.
    EXPECT_TRUE(std::ranges::any_of(run.pcm, [](float s) { return s != 0.0f; }));
    EXPECT_EQ(run.initial_clock, (MusicalTime{-4.25, 137.12500000000003, true}));
    // The position is the last one commanded, 0.0, although the clock played on after it. The
    // tempo survives the later commands that carry none.
    EXPECT_EQ(run.final_clock, (MusicalTime{0.0, 137.12500000000003, false}));

    const synth::EngineCommand on = synth::command::Note{
        0, synth::NoteCommand(synth::IdentifiedEvent(synth::identified::On{{60, 60, 0.0f, 0.8f, {}}}))};
    const synth::EngineCommand off =
        synth::command::Note{0, synth::NoteCommand(synth::IdentifiedEvent(synth::identified::Off{60}))};
    const auto clock = [](std::optional<double> p, std::optional<double> t, bool playing) {
        return synth::EngineCommand(synth::command::MusicalTime{{p, t, playing}});
    };
    // The indexes count commands, not renders: from f[3] on, each belongs to the render one
    // higher, because render 3 has no command.
    const std::vector<std::uint64_t> f = clock_command_frames(rate);
    const std::vector<synth::TimedCommand> literal = {
        {on, f[0]},
        {clock(std::nullopt, 90.12500000000001, true), f[1]},
        {clock(std::nullopt, std::nullopt, false), f[2]},
        {clock(2.375, std::nullopt, false), f[3]},
        {clock(std::nullopt, std::nullopt, true), f[4]},
        {clock(std::nullopt, 137.12500000000003, true), f[5]},
        {clock(0.0, std::nullopt, true), f[6]},
        {off, f[7]},
        {clock(std::nullopt, std::nullopt, false), f[8]},
    };
    EXPECT_TRUE(timed_commands_equal(run.trace, literal));
    // The whole-trace check above only says that something differs. This loop names the entry and
    // prints both commands, stopping at the shorter trace.
    for (std::size_t i = 0; i < std::min(run.trace.size(), literal.size()); ++i) {
        EXPECT_EQ(run.trace[i].frame, literal[i].frame) << i;
        EXPECT_EQ(synth::debug_text(run.trace[i].command), synth::debug_text(literal[i].command)) << i;
    }
    EXPECT_EQ(run.project.take().commands().size(), literal.size());
}

TEST(MusicalClockFixture, TheEditorsClockReachesTheEngineAsTheLiteralScriptAt48000) {
    const auto run = musical_clock_fixture_script(48000, RenderQuality::X1);
    ASSERT_TRUE(run) << run.error();
    // Written out as numbers because the shared check uses the same formula as clock_renders and
    // could not show a mistake in it. For instance 48000 / 3 + 17 = 16017.
    EXPECT_EQ(run->renders, (std::vector<std::uint64_t>{12000, 257, 511, 127, 127, 16017, 511, 96000, 16000, 0}));
    expect_clean_clock_run(*run, 48000);
}

TEST(MusicalClockFixture, RunsAt8000AndAtAnotherQuality) {
    for (const RenderQuality quality : {RenderQuality::X1, RenderQuality::X2}) {
        const auto run = musical_clock_fixture_script(8000, quality);
        ASSERT_TRUE(run) << run.error();
        expect_clean_clock_run(*run, 8000);
    }
}

TEST(MusicalClockFixture, FaultsShowWhereTheyHappen) {
    // The next binary64 above 90.12500000000001: the editor's command differs from the literal one.
    const double neighbour = std::bit_cast<double>(std::bit_cast<std::uint64_t>(90.12500000000001) + 1);
    char text[64];
    // Seventeen significant digits bring a binary64 back unchanged from text. With fewer, the
    // neighbour could read back as the original tempo and the fault would vanish.
    std::snprintf(text, sizeof text, "%.17g", neighbour);
    ClockFixtureHooks tempo;
    tempo.second_tempo_text = text;
    const auto wrong_tempo = musical_clock_fixture_script(8000, RenderQuality::X1, tempo);
    ASSERT_FALSE(wrong_tempo);
    // Either message will do, since so small a tempo change need not alter the samples, while the
    // trace differs in any case.
    EXPECT_TRUE(wrong_tempo.error() ==
                    "Native clock widgets and literal one-sample metadata oracle produce different PCM" ||
                wrong_tempo.error() == "Actual native command trace differs from the literal oracle or is silent")
        << wrong_tempo.error();

    ClockFixtureHooks pause;
    pause.advancing_pause = true;
    const auto advancing = musical_clock_fixture_script(8000, RenderQuality::X1, pause);
    ASSERT_FALSE(advancing);
    EXPECT_EQ(advancing.error(), "Pause changed the held musical position");
}

TEST(MusicalClockControl, TakesOneRequestAtATime) {
    // These calls fix the tempo range: 0 is refused, 1,000,000 is still accepted, and half a beat
    // more is refused.
    EXPECT_FALSE(MusicalClockControl::create(MusicalTime{0.0, 0.0, true}));
    EXPECT_FALSE(MusicalClockControl::create(MusicalTime{0.0, 1'000'000.5, true}));
    auto control = MusicalClockControl::create(MusicalTime{0.0, 1'000'000.0, true});
    ASSERT_TRUE(control);
    ASSERT_TRUE(control->accept(MusicalTime{std::nullopt, 90.0, true}, 1));
    EXPECT_EQ(control->accept(MusicalTime{std::nullopt, 91.0, true}, 2).error(),
              "Previous clock request still owns its completion");
    // Never submitted: finishing reports the request as not applied.
    const auto finished = control->finish();
    ASSERT_TRUE(finished);
    // std::get throws if the outcome holds the other alternative, so this line also proves the
    // request ended with a message.
    EXPECT_EQ(std::get<std::string>(finished->outcome), "Audio stopped before applying the clock change");
    // The accepted tempo of 90 never reached the state, because nothing applied it.
    EXPECT_EQ(control->state(), (MusicalTime{0.0, 1'000'000.0, true}));
    // Finishing released the request, so a second call has nothing to report.
    EXPECT_FALSE(control->finish());
}

// Giving no selection clears the stored one unless another replay is playing. Giving one replaces
// it only while a replay plays, its source is known and the identities match; otherwise the old
// one stays.
TEST(UpdateObservedStatus, AReplaySelectionIsKeptOnlyForTheReplayItWasMadeOn) {
    struct Row {
        const char* what;
        bool replaying;
        // The replay the caller believes it is acting on; the session's own observation is 9 in
        // every row.
        std::uint64_t identity;
        bool source;
        bool present;
        bool stored_after;
    };
    const Row rows[] = {
        {"none while no replay clears", false, 9, false, false, false},
        {"none for another replay keeps", true, 8, true, false, true},
        {"none for this replay clears", true, 9, true, false, false},
        {"a selection for this replay is stored", true, 9, true, true, true},
        {"a selection without the replay source is not", true, 9, false, true, true},
        {"a selection while no replay is not", false, 9, true, true, true},
    };
    for (const Row& row : rows) {
        // A new session per row, so no selection carries over from the row before.
        auto [session, receivers] =
            service::PlaybackSession::build(std::make_shared<dsp::SynthesisBudget>(dsp::kEngineResourceLimits));
        service::PlaybackSnapshot snapshot = service::PlaybackSnapshot::stopped();
        snapshot.performance_replay = row.replaying;
        session.publish_snapshot(snapshot);
        service::SessionObservation observation;
        observation.observation_id = 9;
        if (row.source) observation.replay_source.emplace();
        session.publish_observation(observation);
        // Identity 1 and a default selection differ from identity 9 and track 2, so a kept entry
        // can be told from a new one.
        const service::ReplaySelection old{1, service::ObservationSelection{}};
        session.store_replay_selection(old);

        service::ObservationSelection chosen;
        chosen.track = 2;
        session.set_replay_selection(
            row.identity, row.present ? std::optional(chosen) : std::optional<service::ObservationSelection>());
        const auto stored = session.replay_selection_copy();
        EXPECT_EQ(stored.has_value(), row.stored_after) << row.what;
        // The one combination that stores the new selection. In the other rows, whatever is still
        // stored must be the old entry, untouched.
        if (row.present && row.replaying && row.source && row.identity == 9) {
            EXPECT_EQ(stored, (service::ReplaySelection{9, chosen})) << row.what;
        } else if (stored) {
            EXPECT_EQ(*stored, old) << row.what;
        }
    }
}

}  // namespace
}  // namespace orrin::vale::app
