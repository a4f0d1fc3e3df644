/*
 * Exercises the publication and playback cycle of a source program on a slot, against an engine
 * double that reports busy tracks and logs commands. A publication passes preflight, which can
 * refuse it and prepares its first block, and then commit, which releases busy reserved tracks
 * and, for an install or a remove, swaps the program and raises the generation. From there
 * run_block fills the pending events from the cursor and begin_callback consumes a prefix of them.
 * The slot's status carries cursor, running flag and fault between these calls, so their order
 * matters.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "orrin/synth/instrument/contract/instrument.hpp"
#include "orrin/synth/source_program/program.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

using Kind = SourceProgramError::Kind;
using Pub = SourceProgramPublication;
using Fault = SourceProgramStatus::Fault;

class Silent final : public Instrument {
public:
    void note_on(std::uint8_t, float, float) override {}
    void note_off(std::uint8_t) override {}
    void all_notes_off() override {}
    void all_sound_off() override {}
    void apply_update(const InstrumentUpdate&) override {}
    void render(std::span<float>, std::span<float>) override {}
    bool is_idle() const override { return true; }
    std::size_t active_voice_count() const override { return 0; }
    bool is_key_sounding(std::uint8_t) const override { return false; }
    void reset() override {}
};

// Reports the busy tracks it is told and records what it applies.
class FakeEngine final : public SourceProgramEngine {
public:
    // apply_command is noexcept and runs under the allocation guard during a commit, so the log
    // gets its room up front: the first 256 commands neither allocate nor throw.
    FakeEngine() { applied.reserve(256); }
    bool track_is_busy(std::uint8_t track) const noexcept override { return busy[track]; }
    void apply_command(const EngineCommand& command) noexcept override { applied.push_back(command); }

    std::array<bool, 256> busy{};
    std::vector<EngineCommand> applied;
};

constexpr EngineIdentity kEngine{7, 9};

EngineCommand note_on(std::uint8_t track, std::uint8_t pitch) {
    return command::Note{track, note_command::NoteOn{pitch, 0.0f, 1.0f}};
}

// Notes at frames 0, 10 and 20 of a 100-frame timeline; one all-notes-off to stop.
std::shared_ptr<const SourceTimeline> timeline_for(std::vector<std::uint8_t> tracks) {
    auto t = std::make_shared<SourceTimeline>();
    t->identity = 41;
    t->cycle_length = 100;
    // Tracks are taken in turn: {2, 3} gives pitch 60 on track 2 at frame 0, 61 on track 3 at 10
    // and 62 on track 2 at 20. The list must not be empty, since its size is the divisor.
    for (std::uint64_t i = 0; i < 3; ++i) {
        t->first_cycle.push_back({note_on(tracks[i % tracks.size()], static_cast<std::uint8_t>(60 + i)), i * 10});
    }
    t->stop_list.push_back(command::Note{tracks[0], note_command::AllNotesOff{}});
    return t;
}

std::unique_ptr<SourceProgram> program_for(std::vector<std::uint8_t> tracks) {
    auto p = SourceProgram::create(tracks, timeline_for(tracks), 256);
    EXPECT_TRUE(p.has_value());
    return std::move(*p);
}

struct Fixture {
    Fixture() {
        // Each slot points at this fixture's own instrument, so a copied fixture would still refer
        // to the one it came from.
        for (std::size_t t = 0; t < slots.size(); ++t) {
            slots[t] = {true, static_cast<std::uint8_t>(t), true, &instrument};
        }
    }

    // Engine slots for the given tracks, in that order.
    std::span<const SourceTrackSlot> slots_for(const std::vector<std::uint8_t>& tracks) {
        // The returned span looks into chosen, so the next call overwrites what an earlier span
        // shows. The 256 elements chosen starts with leave capacity that clear keeps, so refilling
        // it with up to 256 tracks does not move the storage.
        chosen.clear();
        for (const std::uint8_t t : tracks) chosen.push_back(slots[t]);
        return chosen;
    }

    // Both steps see the same slots, and a refused preflight returns before commit runs. A program
    // that the commit replaces comes back in pub, so the caller decides how long it lives.
    Status<SourceProgramError> publish(Pub& pub, const std::vector<std::uint8_t>& tracks, std::uint32_t frames = 64) {
        const auto engine_slots = slots_for(tracks);
        ORRIN_TRY(SourceProgram::preflight(slot, pub, engine_slots, frames, engine));
        ORRIN_TRY(SourceProgram::commit(slot, pub, engine_slots, engine));
        return {};
    }

    Status<SourceProgramError> install(const std::vector<std::uint8_t>& tracks) {
        Pub pub{kEngine, slot.generation, Pub::Kind::Install, program_for(tracks)};
        return publish(pub, tracks);
    }

    Silent instrument;
    std::array<SourceTrackSlot, 256> slots{};
    std::vector<SourceTrackSlot> chosen = std::vector<SourceTrackSlot>(256);
    SourceProgramSlot slot{kEngine};
    FakeEngine engine;
};

TEST(SourceProgram, CreateRefusesSharedTracksAndForeignCommands) {
    EXPECT_EQ(SourceProgram::create({2, 2}, timeline_for({2}), 64).error().kind(), Kind::TracksNotDistinct);
    EXPECT_EQ(SourceProgram::create({}, timeline_for({2}), 64).error().kind(), Kind::TracksNotDistinct);
    EXPECT_EQ(SourceProgram::create({2}, timeline_for({3}), 64).error().kind(), Kind::CommandOutsideOwnedTracks);
    // timeline_for hands out a const timeline, so a copy is edited. The notes are fine and the bad
    // command sits in the end list, so the check has to read beyond the first cycle.
    auto midi = std::make_shared<SourceTimeline>(*timeline_for({2}));
    midi->end_list.push_back(command::Midi{});
    EXPECT_EQ(SourceProgram::create({2}, midi, 64).error().kind(), Kind::CommandOutsideOwnedTracks);
    EXPECT_EQ(SourceProgram::create({2}, timeline_for({2}), 0).error().kind(), Kind::InvalidTimeline);
    // Gains and transport reach no note track.
    auto gains = std::make_shared<SourceTimeline>(*timeline_for({2}));
    gains->end_list.push_back(command::TrackGain{9, 0.5f});
    EXPECT_TRUE(SourceProgram::create({2}, gains, 64).has_value());
}

TEST(SourceProgram, PublicationsNameTheirEngineAndGeneration) {
    Fixture f;
    ASSERT_TRUE(f.install({2}));
    f.slot.generation = 5;
    Pub stale{kEngine, 4, Pub::Kind::Remove, nullptr};
    const auto e = SourceProgram::preflight(f.slot, stale, {}, 64, f.engine).error();
    EXPECT_EQ(e.message(), "source program generation differs: expected 4, actual 5");
    EXPECT_EQ(e, SourceProgramError::generation_differs(4, 5));

    // The generation matches and only the second part of the identity differs, so the engine check
    // alone can refuse this.
    Pub foreign{{7, 8}, 5, Pub::Kind::Remove, nullptr};
    EXPECT_EQ(SourceProgram::preflight(f.slot, foreign, {}, 64, f.engine).error().kind(), Kind::ForeignEngine);

    // The last generation can still be stopped, never installed to or removed from.
    f.slot.generation = std::numeric_limits<std::uint64_t>::max();
    // An install or a remove raises the generation by one, for which the maximum has no room; a
    // stop keeps the generation and still passes.
    Pub last{kEngine, f.slot.generation, Pub::Kind::Remove, nullptr};
    EXPECT_EQ(SourceProgram::preflight(f.slot, last, {}, 64, f.engine).error().kind(), Kind::GenerationExhausted);
    last.kind = Pub::Kind::Stop;
    EXPECT_TRUE(SourceProgram::preflight(f.slot, last, {}, 64, f.engine).has_value());
}

TEST(SourceProgram, InstallBindsOwnedTracksToTheirSlotsInOrder) {
    Fixture f;
    struct Case {
        std::vector<std::uint8_t> owned;
        std::vector<std::uint8_t> slots;
        bool admitted;
        bool ok;
    };
    // After the exact match come the wrong order, a missing slot, an extra slot and a slot that is
    // not admitted. All four refusals share one error kind.
    const Case cases[] = {
        {{2, 3}, {2, 3}, true, true},     {{2, 3}, {3, 2}, true, false},  {{2, 3}, {2}, true, false},
        {{2, 3}, {2, 3, 4}, true, false}, {{2, 3}, {2, 3}, false, false},
    };
    for (const Case& c : cases) {
        Fixture g;
        g.slots[3].admitted = c.admitted;
        Pub pub{kEngine, 0, Pub::Kind::Install, program_for(c.owned)};
        const auto r = SourceProgram::preflight(g.slot, pub, g.slots_for(c.slots), 64, g.engine);
        EXPECT_EQ(r.has_value(), c.ok) << c.slots.size();
        if (!c.ok) {
            EXPECT_EQ(r.error().kind(), Kind::TracksNotDistinct);
        }
    }
    Pub empty{kEngine, 0, Pub::Kind::Install, nullptr};
    EXPECT_EQ(SourceProgram::preflight(f.slot, empty, {}, 64, f.engine).error().kind(), Kind::InvalidTimeline);

    ASSERT_TRUE(f.install({2, 3}));
    EXPECT_EQ(f.slot.generation, 1u);
    EXPECT_EQ(f.slot.status->generation.load(), 1u);
    EXPECT_TRUE(f.slot.status->running.load());
    EXPECT_EQ(f.slot.reserved_count, 2);
    ASSERT_EQ(f.slot.program->track_slots().size(), 2u);
    EXPECT_EQ(f.slot.program->track_slots()[1]->track, 3);
    // The first block was prepared by the preflight and waits for its callback.
    EXPECT_EQ(SourceProgram::pending_events(f.slot).size(), 3u);
}

TEST(SourceProgram, CommitReleasesAtMost64BusyReservedTracks) {
    std::vector<std::uint8_t> first(64);
    for (std::uint8_t t = 0; t < 64; ++t) first[t] = t;
    Fixture f;
    ASSERT_TRUE(f.install(first));
    f.engine.busy.fill(true);

    // The current program's 64 tracks and one more of the publication: 65.
    Pub wider{kEngine, 1, Pub::Kind::Install, program_for({64})};
    EXPECT_EQ(SourceProgram::preflight(f.slot, wider, f.slots_for({64}), 64, f.engine).error().kind(),
              Kind::TracksNotDistinct);
    EXPECT_EQ(f.slot.generation, 1u);

    Pub same{kEngine, 1, Pub::Kind::Install, program_for({63})};
    ASSERT_TRUE(SourceProgram::preflight(f.slot, same, f.slots_for({63}), 64, f.engine).has_value());
    f.engine.applied.clear();
    const auto outcome = SourceProgram::commit(f.slot, same, f.slots_for({63}), f.engine);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(outcome->generation, 2u);
    ASSERT_EQ(outcome->released_tracks().size(), 64u);
    ASSERT_EQ(f.engine.applied.size(), 64u);
    // The whole reserved set is released in rising track order, not just track 63 that the new
    // program owns. The reservations are not narrowed either: 64 remain after the commit.
    for (std::uint8_t t = 0; t < 64; ++t) {
        EXPECT_EQ(outcome->released_tracks()[t], t);
        EXPECT_EQ(f.engine.applied[t], (EngineCommand{command::Note{t, note_command::AllSoundOff{}}}));
    }
    // The replaced program leaves with the publication.
    ASSERT_NE(same.program, nullptr);
    EXPECT_EQ(same.program->owned_tracks().size(), 64u);
    EXPECT_EQ(f.slot.reserved_count, 64);
}

TEST(SourceProgram, BusyTracksShareTheFirstBlock) {
    // 200 events due at once: they fit beside no release, not beside 64.
    auto wide = std::make_shared<SourceTimeline>();
    wide->identity = 5;
    wide->cycle_length = 10;
    for (int i = 0; i < 200; ++i) wide->first_cycle.push_back({note_on(64, 60), 0});
    std::vector<std::uint8_t> first(63);
    for (std::uint8_t t = 0; t < 63; ++t) first[t] = t;
    for (const bool busy : {false, true}) {
        Fixture f;
        ASSERT_TRUE(f.install(first));
        f.engine.busy.fill(busy);
        // Tracks 0 to 62 plus 64 make exactly 64, so the track limit is met and only the event
        // count can refuse this. The 8-frame block ends before the 10-frame cycle does, so the
        // load is 200 events, or 264 with a release for each busy track.
        Pub pub{kEngine, 1, Pub::Kind::Install, std::move(*SourceProgram::create({64}, wide, 64))};
        const auto r = SourceProgram::preflight(f.slot, pub, f.slots_for({64}), 8, f.engine);
        if (busy) {
            EXPECT_EQ(r.error().kind(), Kind::EventBlockOverBudget);
        } else {
            EXPECT_TRUE(r.has_value());
        }
    }
}

TEST(SourceProgram, RemoveAndStop) {
    Fixture f;
    Pub stop{kEngine, 0, Pub::Kind::Stop, nullptr};
    EXPECT_EQ(SourceProgram::preflight(f.slot, stop, {}, 64, f.engine).error().kind(), Kind::NotEnabled);
    // commit checks for an installed program itself and does not lean on the preflight.
    EXPECT_EQ(SourceProgram::commit(f.slot, stop, {}, f.engine).error().kind(), Kind::NotEnabled);

    ASSERT_TRUE(f.install({2}));
    stop.expected_generation = 1;
    ASSERT_TRUE(f.publish(stop, {}));
    // A stop keeps the generation and drops the three notes the install had prepared, yet the
    // program counts as running until its stop list has been consumed.
    EXPECT_EQ(f.slot.generation, 1u);
    EXPECT_TRUE(SourceProgram::pending_events(f.slot).empty());
    EXPECT_TRUE(f.slot.status->running.load());
    // The next block plays the stop list and finishes.
    ASSERT_EQ(SourceProgram::run_block(f.slot, 64, 256).value(), 1u);
    EXPECT_EQ(SourceProgram::pending_events(f.slot)[0].payload,
              (EngineCommand{command::Note{2, note_command::AllNotesOff{}}}));
    // Consuming the one stop event ends the run even with a frame count of 0.
    EXPECT_EQ(SourceProgram::begin_callback(f.slot, 0, 1), CallbackBlock::Done);
    EXPECT_FALSE(f.slot.status->running.load());

    Pub remove{kEngine, 1, Pub::Kind::Remove, nullptr};
    EXPECT_EQ(SourceProgram::preflight(f.slot, remove, f.slots_for({2}), 64, f.engine).error().kind(),
              Kind::TracksNotDistinct);
    ASSERT_TRUE(f.publish(remove, {}));
    EXPECT_EQ(f.slot.generation, 2u);
    EXPECT_EQ(f.slot.program, nullptr);
    EXPECT_NE(remove.program, nullptr);
    // Reservations outlive the program.
    EXPECT_FALSE(SourceProgram::admits_command(f.slot, note_on(2, 60)));
}

TEST(SourceProgram, AdmissionOfLegacyCommands) {
    Fixture f;
    EXPECT_TRUE(SourceProgram::admits_command(f.slot, command::Midi{}));
    ASSERT_TRUE(f.install({2, 3}));
    struct Case {
        EngineCommand command;
        bool admitted;
    };
    // Notes, parameters and mutes are judged by their track: a mute is refused on 3 and allowed on
    // 5. A track gain passes even on reserved track 2. Midi passed while nothing was reserved and
    // is refused now.
    const Case cases[] = {
        {note_on(2, 60), false},
        {note_on(4, 60), true},
        {command::Params{3, {}}, false},
        {command::TrackMute{3, true}, false},
        {command::TrackMute{5, true}, true},
        {command::Midi{}, false},
        {command::ResetMpeInput{0}, false},
        {command::TrackGain{2, 0.5f}, true},
        {command::MasterGain{0.5f}, true},
        {command::Nop{}, true},
        {command::Transport{transport::Play{}}, true},
        {command::EffectReset{}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(SourceProgram::admits_command(f.slot, c.command), c.admitted);
}

TEST(SourceProgram, BlocksAdvanceByTheConsumedPrefix) {
    Fixture f;
    ASSERT_TRUE(f.install({2}));
    // Consume the first 15 frames of the preflight's block: the events at 0 and 10.
    EXPECT_EQ(SourceProgram::begin_callback(f.slot, 15, 2), CallbackBlock::Done);
    EXPECT_EQ(f.slot.status->cursor[0].load(), 15u);
    EXPECT_TRUE(SourceProgram::pending_events(f.slot).empty());
    // The block is used up, so a second callback is refused, but without a fault: playback goes on
    // from frame 15.
    EXPECT_EQ(SourceProgram::begin_callback(f.slot, 15, 2), CallbackBlock::Refused);
    EXPECT_EQ(f.slot.status->fault.load(), Fault::None);

    // This block covers frames 15 to 24, so the note at 20 lands at offset 5.
    ASSERT_EQ(SourceProgram::run_block(f.slot, 10, 256).value(), 1u);
    const auto events = SourceProgram::pending_events(f.slot);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].offset, 5u);
    EXPECT_EQ(events[0].payload, note_on(2, 62));

    // A prefix that does not hold the block's events is refused, and so is every later block.
    EXPECT_EQ(SourceProgram::begin_callback(f.slot, 2, 1), CallbackBlock::Refused);
    EXPECT_EQ(f.slot.status->fault.load(), Fault::CallbackBlockRejected);
    EXPECT_EQ(SourceProgram::run_block(f.slot, 10, 256).error(), SourceRunFault::CallbackCursor);
}

TEST(SourceProgram, AFailedEmissionDeliversNothingUntilTheNextCommit) {
    Fixture f;
    ASSERT_TRUE(f.install({2}));
    // Three events do not fit in a capacity of two.
    EXPECT_EQ(SourceProgram::run_block(f.slot, 64, 2).error(), SourceRunFault::Emission);
    EXPECT_EQ(f.slot.status->fault.load(), Fault::EventEmission);
    EXPECT_TRUE(SourceProgram::pending_events(f.slot).empty());
    EXPECT_EQ(SourceProgram::run_block(f.slot, 64, 256).error(), SourceRunFault::Emission);

    // Written directly, to check that run_block picks its error by the stored fault and not by its
    // own last failure.
    f.slot.status->fault.store(Fault::ReservedTrackTouched);
    EXPECT_EQ(SourceProgram::run_block(f.slot, 64, 256).error(), SourceRunFault::ExternalCommand);

    ASSERT_TRUE(f.install({3}));
    EXPECT_EQ(f.slot.status->fault.load(), Fault::None);
    // A frame count one past the 32-bit range is refused without leaving a fault: the 64-frame
    // call after it delivers all three notes.
    EXPECT_EQ(SourceProgram::run_block(f.slot, std::uint64_t{1} << 32, 256).error(), SourceRunFault::Emission);
    EXPECT_EQ(SourceProgram::run_block(f.slot, 64, 256).value(), 3u);

    SourceProgramSlot empty{kEngine};
    EXPECT_EQ(SourceProgram::run_block(empty, 64, 256).value(), 0u);
    EXPECT_EQ(SourceProgram::begin_callback(empty, 64, 0), CallbackBlock::Done);
}

TEST(SourceProgram, RenderThreadOperationsAllocateNothing) {
    Fixture f;
    std::vector<std::uint8_t> tracks{2, 3};
    // Built before the guard starts, because building allocates. It expects generation 1, which
    // the install below reaches, and it outlives the guard, so the replaced program it receives is
    // freed outside the counted region.
    Pub next{kEngine, 1, Pub::Kind::Install, program_for({4})};
    const auto next_slots = std::vector<SourceTrackSlot>{f.slots[4]};
    ASSERT_TRUE(f.install(tracks));
    f.engine.busy[2] = true;

    testing::AllocationGuard guard;
    std::uint64_t events = 0;
    // Four blocks of 20 frames cover frames 0 to 79, past all three notes. Each callback is told
    // exactly the number of events its block holds, as a mismatch could set a fault.
    for (int i = 0; i < 4; ++i) {
        events += SourceProgram::run_block(f.slot, 20, 256).value_or(0);
        events += SourceProgram::pending_events(f.slot).size();
        events += SourceProgram::admits_command(f.slot, note_on(2, 1)) ? 1 : 0;
        SourceProgram::begin_callback(f.slot, 20, SourceProgram::pending_events(f.slot).size());
    }
    const bool preflighted = SourceProgram::preflight(f.slot, next, next_slots, 64, f.engine).has_value();
    const bool committed = SourceProgram::commit(f.slot, next, next_slots, f.engine).has_value();
    // The two results above were kept in bools so that no assertion runs between the start of the
    // guard and this count.
    EXPECT_EQ(guard.counts().allocations, 0u);
    EXPECT_TRUE(preflighted && committed);
    EXPECT_GT(events, 0u);
}

}  // namespace
}  // namespace orrin::synth
