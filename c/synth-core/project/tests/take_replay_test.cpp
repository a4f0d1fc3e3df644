/*
 * Replays a recorded take piece by piece and checks which commands and frames each call commits.
 * The test instrument logs its calls and adds a fixed level per held key, so order shows in the
 * log and timing in the samples. The cursor carries the state between calls, namely the next
 * command and the absolute frame, so successive stretches must use the same cursor and engine. One
 * test compares the pieces with a single direct block, another stops a stretch midway and resumes
 * it.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/engine/render/block.hpp"
#include "orrin/synth/recording/replay/take_replay.hpp"
#include "replay_fixture.hpp"

namespace orrin::synth {
namespace {

using replay_test::Staged;

// Sounds 0.125 per held key, so the audio shows when each note arrived.
class Keys final : public Instrument {
public:
    // The log is borrowed and must outlive the engine that owns this instrument; the tests declare
    // it first for that reason.
    explicit Keys(std::vector<std::string>* log) : log_(log) {}
    // Null unless a test sets it, and borrowed as well. Once set, the staged object does the
    // rendering and `render` is not called.
    Staged* staged = nullptr;
    StagedBlockRender* staged_render() override { return staged; }
    void note_on(std::uint8_t key, float, float) override {
        ++held_;
        log_->push_back("on " + std::to_string(key));
    }
    // Lowers the count whatever the key, so each release must pair with an earlier note-on.
    void note_off(std::uint8_t) override { --held_; }
    void all_notes_off() override {}
    void all_sound_off() override {}
    void apply_update(const InstrumentUpdate&) override {}
    // Adds to the buffers instead of overwriting them. Multiples of 0.125 are exact in a float, so
    // the tests can compare samples for equality.
    void render(std::span<float> left, std::span<float> right) override {
        log_->push_back("render " + std::to_string(left.size()));
        for (float& s : left) s += 0.125f * static_cast<float>(held_);
        for (float& s : right) s += 0.125f * static_cast<float>(held_);
    }
    // Sharing one body gives both render forms the same log, which lets one expectation serve
    // both.
    void render_offline(std::span<float> left, std::span<float> right) override { render(left, right); }
    void set_transport(const TransportState&) override {}
    bool is_idle() const override { return held_ == 0; }
    std::size_t active_voice_count() const override { return static_cast<std::size_t>(held_); }
    bool is_key_sounding(std::uint8_t) const override { return held_ > 0; }
    void reset() override {}

private:
    std::vector<std::string>* log_;
    int held_ = 0;
};

Engine keys_engine(std::vector<std::string>* log) {
    EngineSpec spec;
    TrackSpec track;
    track.instrument = [log](const dsp::SynthesisBudget*,
                             float) -> Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
        return std::make_unique<Keys>(log);
    };
    spec.tracks.push_back(std::move(track));
    return Engine::build_unlimited(std::move(spec), 48000);
}

RecordedCommand note(std::uint8_t key, std::uint64_t frame, std::uint64_t sequence) {
    return {command::Note{0, note_command::NoteOn{key, 0.0f, 1.0f}}, frame, sequence};
}

// Frames 1000..1128; notes at the start, inside, on the first stretch's end
// and on the take's end.
dsp::SharedHandle<Take> four_notes() {
    std::vector<RecordedCommand> commands = {note(1, 1000, 0), note(2, 1010, 1), note(3, 1064, 2), note(4, 1128, 3)};
    // Next sequence 4 and no gap flags agree with commands numbered 0 to 3 without a hole. The
    // frames are absolute, so the take is 128 frames long although it ends at 1128.
    const TakeMetadata metadata{1000, 1128, 4, 4, 48000, 0, true};
    return dsp::SharedHandle<Take>(std::nullopt, *Take::validate(metadata, std::move(commands)));
}

TEST(TakeCursor, HoldsOneToMaxSlotsOfNopsAndStartsAtTheTakeStart) {
    const struct {
        std::uint64_t slots;
        bool ok;
    } cases[] = {{0, false}, {1, true}, {kMaxReplayCommandSlots, true}, {kMaxReplayCommandSlots + 1, false}};
    for (const auto& c : cases) {
        auto cursor = TakeCursor::create(four_notes(), c.slots);
        ASSERT_EQ(cursor.has_value(), c.ok) << c.slots;
        if (!cursor) {
            EXPECT_EQ(message(cursor.error()), "recording capacity exceeds16384 commands");
            continue;
        }
        // All slots exist from creation, each filled with a Nop, and their number bounds how many
        // commands one stretch may hold.
        EXPECT_EQ(cursor->slots().size(), c.slots);
        EXPECT_EQ(cursor->slots().back(), (TimedCommand{command::Nop{}, 0}));
        EXPECT_EQ(cursor->next_command(), 0u);
        EXPECT_EQ(cursor->position(), 1000u);
    }
}

TEST(TakeReplay, PlaysStretchesAtTheirRecordedFramesInBothForms) {
    for (const InstrumentRender how : {InstrumentRender::InThread, InstrumentRender::Offline}) {
        std::vector<std::string> log;
        Engine engine = keys_engine(&log);
        // Three slots are enough for a take of four commands because no stretch below applies more
        // than three.
        TakeCursor cursor = *TakeCursor::create(four_notes(), 3);
        // Starting from 9 shows that the replay clears or overwrites each sample: a leftover would
        // spoil the comparison with the direct block, whose buffers start at 0.
        std::vector<float> left(128, 9.0f), right(128, 9.0f);

        // The empty boundary renders nothing and moves nothing.
        const RenderOutcome empty =
            TakeReplay::render(cursor, engine, std::span(left).first(0), std::span(right).first(0), 0, {}, how);
        EXPECT_TRUE(empty.complete);
        EXPECT_EQ(empty.committed_commands, 0u);
        EXPECT_EQ(cursor.position(), 1000u);

        // A note on the stretch's end is applied after all its frames.
        const RenderOutcome first =
            TakeReplay::render(cursor, engine, std::span(left).first(64), std::span(right).first(64), 3, {}, how);
        EXPECT_TRUE(first.complete);
        EXPECT_EQ(first.committed_commands, 3u);
        EXPECT_EQ(first.completed_host_frames, 64u);
        EXPECT_EQ(cursor.next_command(), 3u);
        EXPECT_EQ(cursor.position(), 1064u);
        // Rendering is split at each note: 1010 - 1000 gives 10 frames, 1064 - 1010 gives 54, and
        // the note at 1064 follows with no frame left to sound in.
        EXPECT_EQ(log, (std::vector<std::string>{"on 1", "render 10", "on 2", "render 54", "on 3"}));

        // Unequal buffers: the shorter length is the stretch.
        const RenderOutcome second = TakeReplay::render(cursor, engine, std::span(left).subspan(64),
                                                        std::span(right).subspan(64, 32), 3, {}, how);
        EXPECT_EQ(second.completed_host_frames, 32u);
        // The command argument is an end index in the take, not an amount. Passing 3 again applied
        // nothing, and 4 now applies just the last note. The cursor stands at 1096, so the buffers
        // continue at sample 96.
        const RenderOutcome last =
            TakeReplay::render(cursor, engine, std::span(left).subspan(96), std::span(right).subspan(96), 4, {}, how);
        EXPECT_TRUE(last.complete);
        EXPECT_EQ(cursor.next_command(), 4u);
        EXPECT_EQ(cursor.position(), 1128u);
        EXPECT_EQ(log.back(), "on 4");

        // The same commands rendered directly as one block give the same samples.
        std::vector<std::string> direct_log;
        // A fresh engine is needed, since the replayed one still holds its four keys.
        Engine direct = keys_engine(&direct_log);
        std::vector<TimedCommand> offsets;
        // A block counts from its own first frame, so the take's start is subtracted: 1064 becomes
        // 64.
        for (const RecordedCommand& c : cursor.take().commands()) offsets.push_back({c.command, c.frame - 1000});
        std::vector<float> dl(128), dr(128);
        ASSERT_TRUE(render_block(direct, {.left = dl, .right = dr, .commands = offsets, .probe = ObservationProbe{}}));
        EXPECT_EQ(left, dl);
        EXPECT_EQ(right, dr);
        EXPECT_EQ(left[5], 0.125f);
        // Sample 70 is frame 1070, after the third note, so three keys sound: 3 * 0.125.
        EXPECT_EQ(left[70], 0.375f);
    }
}

TEST(TakeReplay, AStoppedStretchMovesTheCursorByItsCommittedPrefix) {
    std::vector<std::string> log;
    Engine engine = keys_engine(&log);
    Staged staged;
    staged.fire_at = 20;
    // The cast holds because `keys_engine` puts a Keys on its only track.
    static_cast<Keys&>(*engine.tracks()[0].instrument).staged = &staged;
    TakeCursor cursor = *TakeCursor::create(four_notes(), 3);
    std::vector<float> left(64), right(64);

    const RenderOutcome stopped = TakeReplay::render(cursor, engine, left, right, 3, {});
    EXPECT_FALSE(stopped.complete);
    EXPECT_EQ(stopped.completed_host_frames, 20u);
    // Notes at offsets 0 and 10 lie within the 20 finished frames, the one at 64 does not, so the
    // cursor moves by two commands and to 1000 + 20.
    EXPECT_EQ(stopped.committed_commands, 2u);
    EXPECT_EQ(cursor.next_command(), 2u);
    EXPECT_EQ(cursor.position(), 1020u);

    // The rest of the stretch: the note at 1064 now sits at its end.
    staged.fire_at.reset();
    // 64 - 20 leaves 44 frames. The end index stays 3, as it counts from the start of the take.
    const RenderOutcome rest =
        TakeReplay::render(cursor, engine, std::span(left).first(44), std::span(right).first(44), 3, {});
    EXPECT_TRUE(rest.complete);
    EXPECT_EQ(rest.committed_commands, 1u);
    EXPECT_EQ(cursor.next_command(), 3u);
    EXPECT_EQ(cursor.position(), 1064u);
    EXPECT_EQ(log, (std::vector<std::string>{"on 1", "on 2", "on 3"})) << "no command applied twice";
}

TEST(TakeReplayDeathTest, StopsWhenTheEngineRefusesTheStretch) {
    std::vector<std::string> log;
    Engine engine = keys_engine(&log);
    // Four slots leave room for both commands, so the first stop is due to the frame and not to
    // the slots.
    TakeCursor cursor = *TakeCursor::create(four_notes(), 4);
    std::vector<float> left(16), right(16);
    // The note at 1010 lies past a 5-frame stretch.
    EXPECT_DEATH(TakeReplay::render(cursor, engine, std::span(left).first(5), std::span(right).first(5), 2, {}),
                 "validated trace emits chronological in-range commands");
    // Both notes lie within 16 frames, so only the single slot stands in the way. The engine can
    // be used again because a death test runs its statement in a child process.
    TakeCursor narrow = *TakeCursor::create(four_notes(), 1);
    EXPECT_DEATH(TakeReplay::render(narrow, engine, left, right, 2, {}), "replay stretch fits the command slots");
}

}  // namespace
}  // namespace orrin::synth
