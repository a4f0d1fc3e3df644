// A source program on a prepared output of factory-built tracks: its
// timeline plays the track it owns exactly as a timed command would, and
// live input that touches that track refuses the block.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "factory_tracks.hpp"
#include "orrin/synth/output/prepared_output.hpp"
#include "orrin/synth/output/source_publication.hpp"

namespace orrin::synth {
namespace {

using namespace factory_tracks;

constexpr std::size_t kBlock = 256;
constexpr std::size_t kFrames = 160 * kBlock;  // past the release of a note ended at 6000

// Two factory subtractive tracks behind a prepared output with track
// replacements, source programs and command recording.
struct ProgramOutput {
    std::optional<ReplacementPublisher> publisher;
    std::optional<PreparedOutput> out;
    std::vector<float> played;

    ProgramOutput() {
        Engine engine = engine_of({subtractive(), subtractive()}, 2);
        publisher.emplace(std::move(*engine.replacement_publisher()));
        OutputRequest request;
        request.config.track_replacements = true;
        request.config.source_programs = SourceProgramLimits{256, 4096, 4};
        request.config.command_recording = 64;
        auto prepared = PreparedOutput::create(std::move(engine), request, 48000.0f, 48000);
        EXPECT_TRUE(prepared) << prepared.error().message();
        out.emplace(std::move(*prepared));
    }

    // Installs a program owning track 1 with these timeline events; the
    // track gets a new factory-built instrument with it.
    void install(std::vector<rhythm::TimedEvent<EngineCommand>> events) {
        auto timeline = std::make_shared<SourceTimeline>();
        timeline->identity = 9;
        timeline->cycle_length = 1 << 20;
        timeline->first_cycle = std::move(events);
        auto program = SourceProgram::create({1}, timeline, 4096);
        ASSERT_TRUE(program) << program.error().message();
        const ReplacementStream& stream = publisher->stream.get();
        std::vector<ReplacementMember> members;
        members.push_back(
            ReplacementMember::replace(stream, 1, instrument_factory::build(subtractive(), 48000.0f),
                                       std::move(*LatencyDelay::create(nullptr, 0.0f, stream.compensated_latency))));
        publisher->producer.publish(out->source_publisher->install(std::move(*program), std::move(members)));
    }

    RenderOutcome block(std::vector<EngineCommand> live = {}) {
        for (const EngineCommand& c : live) EXPECT_TRUE(out->commands->push_one(c));
        std::vector<float> left(kBlock), right(kBlock);
        const RenderOutcome outcome = out->renderer.render_slices(left, right);
        played.insert(played.end(), left.begin(), left.end());
        return outcome;
    }

    void play(std::size_t frames) {
        while (played.size() < frames) ASSERT_TRUE(block().complete);
    }

    Engine& engine() { return out->renderer.engine(); }
};

rhythm::TimedEvent<EngineCommand> at(std::uint64_t frame, EngineCommand command) { return {command, frame}; }

// A timeline note at frame 300 sounds from 300 on exactly as the same note
// given as a timed command; a key above 127 plays as 127 and releases as
// 127; a NaN velocity starts nothing.
TEST(SourceProgramOutput, TimelineNotesPlayLikeTimedCommands) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<rhythm::TimedEvent<EngineCommand>> timeline;
        std::vector<TimedCommand> scheduled;  // for the output without a program
        bool sounds;
    };
    const Case cases[] = {
        {"key 60",
         {at(300, note_on(1, 60)), at(6000, note_off(1, 60))},
         {{note_on(1, 60), 300}, {note_off(1, 60), 6000}},
         true},
        {"key 200",
         {at(300, note_on(1, 200)), at(6000, note_off(1, 200))},
         {{note_on(1, 127), 300}, {note_off(1, 127), 6000}},
         true},
        {"NaN velocity", {at(300, note_on(1, 60, nan))}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramOutput programmed;
        ASSERT_NO_FATAL_FAILURE(programmed.install(c.timeline));
        programmed.play(kFrames);
        ProgramOutput scheduled;
        for (const TimedCommand& command : c.scheduled) {
            const auto submitted = scheduled.out->schedule.submit(std::span(&command, 1));
            ASSERT_TRUE(submitted) << message(submitted.error());
        }
        scheduled.play(kFrames);

        EXPECT_EQ(programmed.engine().tracks()[1].generation, 1u);
        EXPECT_EQ(programmed.out->source_programs->fault.load(), SourceProgramStatus::Fault::None);
        EXPECT_EQ(peak(std::span(programmed.played).first(300)), 0.0f) << "silent before the note";
        EXPECT_EQ(programmed.played, scheduled.played);
        EXPECT_EQ(peak(programmed.played) > 0.01f, c.sounds);
        EXPECT_FALSE(programmed.engine().track_is_busy(1)) << "nothing left sounding";
    }
}

// Live input for the program's track: a gain passes, hostile or not; a note
// refuses the whole block, which is silent and marks the recording.
TEST(SourceProgramOutput, LiveNotesForTheOwnedTrackRefuseTheBlockAndGainsPass) {
    ProgramOutput f;
    ASSERT_NO_FATAL_FAILURE(f.install({at(300, note_on(1, 60))}));
    f.play(4 * kBlock);
    ASSERT_GT(peak(f.played), 0.01f);

    EXPECT_TRUE(f.block({command::TrackGain{1, 0.5f}}).complete);
    EXPECT_EQ(f.engine().tracks()[1].gain, 0.5f);
    EXPECT_TRUE(f.block({command::TrackGain{1, std::numeric_limits<float>::quiet_NaN()}}).complete);
    EXPECT_EQ(f.engine().tracks()[1].gain, 0.5f) << "a NaN gain changes nothing";
    EXPECT_EQ(f.out->command_recording->gap_flags() & kGapBlockRefused, 0u);

    const RenderOutcome refused = f.block({note_on(1, 64)});
    EXPECT_FALSE(refused.complete);
    EXPECT_EQ(refused.completed_host_frames, 0u);
    EXPECT_EQ(peak(std::span(f.played).last(kBlock)), 0.0f);
    EXPECT_EQ(f.out->source_programs->fault.load(), SourceProgramStatus::Fault::ReservedTrackTouched);
    EXPECT_EQ(f.out->command_recording->gap_flags() & kGapBlockRefused, kGapBlockRefused);
    EXPECT_FALSE(f.engine().tracks()[1].instrument->is_key_sounding(64));
}

}  // namespace
}  // namespace orrin::synth
