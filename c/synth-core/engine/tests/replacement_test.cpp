/*
 * Drives an engine through live swaps of track instruments and checks that a group of swaps takes
 * effect whole or leaves the engine as it was. Replacement must be enabled on an engine that has
 * not yet run; the control side then builds members against the engine's stream, publishes them as
 * a group, and a commit call on the engine picks the group up. Groups travel back through the same
 * producer, where the tests read the status codes and regain the instruments. An outgoing
 * instrument that still sounds is parked in an old-tail slot and holds its group back until it
 * falls silent and is dropped.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/engine/render/block.hpp"
#include "orrin/synth/instrument/contract/replacement_profile.hpp"
#include "orrin/testing/allocation_guard.hpp"
#include "returned_groups.hpp"

namespace orrin::synth {
namespace {

// Logs what reaches it, in order; the test sets what it answers.
class Scripted final : public Instrument {
public:
    // The log is borrowed, so it has to outlive any call that writes to it; null turns logging
    // off. Passing no model leaves the profile empty, which makes a member built from this
    // instrument Unmodelled.
    explicit Scripted(std::vector<std::string>* log = nullptr, std::optional<WorkCounts> model = WorkCounts{})
        : log_(log) {
        if (model) profile_ = ReplacementProfile{*model};
    }

    bool idle = true;
    float own_latency = 0.0f;
    // Ids listed here are reported through is_note_sounding alone; is_key_sounding below answers
    // false whatever the set holds.
    std::set<NoteId> sounding;
    std::optional<Expression> controls;
    std::optional<bool> pedal;

    // Points into this object's own optional, so the pointer is good for as long as the instrument
    // lives. Null means the instrument has no work model.
    const ReplacementProfile* replacement_profile() const override { return profile_ ? &*profile_ : nullptr; }
    float latency() const override { return own_latency; }
    bool is_note_sounding(NoteId id) const override { return sounding.contains(id); }
    // Stored but not written to the log, so log comparisons see notes and pedal moves without an
    // entry for the controls.
    bool set_performance_controls(const Expression& e) override {
        controls = e;
        return true;
    }
    void note_on(std::uint8_t key, float, float) override { write("on " + std::to_string(key)); }
    void note_off(std::uint8_t key) override { write("off " + std::to_string(key)); }
    void sustain_pedal(bool down) override {
        pedal = down;
        write(down ? "pedal down" : "pedal up");
    }
    void all_notes_off() override { write("all notes off"); }
    void all_sound_off() override {}
    void apply_update(const InstrumentUpdate&) override {}
    void render(std::span<float>, std::span<float>) override {}
    bool is_idle() const override { return idle; }
    // A busy instrument counts as three voices, which lets tests count parked tails by their sum:
    // one tail gives 3, two give 6.
    std::size_t active_voice_count() const override { return idle ? 0 : 3; }
    bool is_key_sounding(std::uint8_t) const override { return false; }
    void reset() override {}

private:
    // Takes the entry by value so that the temporary strings built by the callers can be moved
    // into the log.
    void write(std::string entry) {
        if (log_ != nullptr) log_->push_back(std::move(entry));
    }
    std::vector<std::string>* log_;
    std::optional<ReplacementProfile> profile_;
};

TrackSpec scripted_track(float latency = 0.0f, bool idle = true) {
    TrackSpec spec;
    // The engine build calls this factory after scripted_track has returned, so latency and idle
    // are captured by value.
    spec.instrument = [latency, idle](const dsp::SynthesisBudget*,
                                      float) -> Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
        auto s = std::make_unique<Scripted>();
        s->own_latency = latency;
        s->idle = idle;
        return s;
    };
    return spec;
}

Engine plain_engine(std::size_t tracks, float latency = 0.0f) {
    EngineSpec spec;
    for (std::size_t t = 0; t < tracks; ++t) spec.tracks.push_back(scripted_track(latency));
    return Engine::build_unlimited(std::move(spec), 48000);
}

// A replaceable two-track engine and the control side's handles.
struct Fixture {
    // Must stay declared ahead of publisher: members are initialised in declaration order, and the
    // publisher is taken from the finished engine.
    Engine engine;
    ReplacementPublisher publisher;

    explicit Fixture(std::uint64_t slots = 2, std::size_t tracks = 2)
        : engine(std::move(*Engine::enable_track_replacement(plain_engine(tracks), slots, 64.0f))),
          publisher(std::move(*engine.replacement_publisher())) {}

    // The cast holds because the fixture's tracks are built from scripted_track and member()
    // accepts nothing but Scripted. After a commit this returns the new instrument, not the one
    // that was replaced.
    Scripted& instrument(std::size_t track) { return static_cast<Scripted&>(*engine.tracks()[track].instrument); }

    // Prepares a member the way a control thread would, against the stream of this very engine.
    // Leaving expected empty lets the member commit at whatever generation the track has; a value
    // makes the commit refuse a track that has moved on.
    ReplacementMember member(std::uint64_t track, std::unique_ptr<Scripted> instrument,
                             std::optional<std::uint64_t> expected = std::nullopt) {
        const ReplacementStream& stream = publisher.stream.get();
        // Has to run before the instrument is moved into the member, since it reads the
        // instrument's latency. The line fills the gap up to the stream's common latency, so the
        // new instrument lines up with the other tracks.
        auto line = LatencyDelay::create(nullptr, instrument->latency(), stream.compensated_latency);
        return ReplacementMember::replace(stream, track, std::move(instrument), std::move(*line), expected);
    }
    ReplacementMember member(std::uint64_t track) { return member(track, std::make_unique<Scripted>()); }

    // For use when no earlier group is still waiting to be picked up; otherwise that group would
    // come back as displaced and fail the check here. The test of displacement publishes by hand
    // for this reason.
    void publish(std::vector<ReplacementMember> members) {
        auto group = std::make_unique<ReplacementGroup>();
        group->members = std::move(members);
        EXPECT_EQ(publisher.producer.publish(std::move(group)).displaced, nullptr);
    }

    // Passes 0 as the last argument, the budget that a publication or source-program part
    // receives. Tests that need another value call ReplacementGroup::commit themselves.
    std::optional<CommitOutcome> commit(SourceProgramRuntime* programs = nullptr) {
        return ReplacementGroup::commit(engine, programs, 0);
    }

    // The statuses of every group that came back.
    testing::ReturnedCodes returned() { return testing::returned_codes(publisher.producer); }

    // Everything a refused group must leave alone.
    std::vector<std::tuple<std::uint64_t, const Instrument*, std::size_t, TrackTelemetry>> snapshot() const {
        // The instrument is recorded by address, so a swap shows even if the new instrument
        // behaves just like the old one. Telemetry is included because readers on the control side
        // would otherwise see a change that never took place.
        std::vector<std::tuple<std::uint64_t, const Instrument*, std::size_t, TrackTelemetry>> s;
        for (std::size_t t = 0; t < engine.tracks().size(); ++t) {
            const Track& track = engine.tracks()[t];
            std::size_t held = 0;
            // Counts slots that hold a lease, so a refused group that left a tail parked would
            // change the snapshot.
            for (const OldTailSlot& slot : track.old_tails) held += slot.lease ? 1 : 0;
            s.emplace_back(track.generation, track.instrument.get(), held, engine.telemetry()->track(t));
        }
        return s;
    }
};

TEST(ReplacementSetup, RefusesBadPoliciesAndEnginesThatAlreadyRun) {
    // Each pair breaks one bound: a reservation just too large, one that is not a number, one
    // below zero, then too few and too many tail slots. 65 slots are refused while
    // CommitsAllOrNothing runs with 64, so 64 is the largest accepted count.
    for (const auto& [reservation, slots] : std::vector<std::pair<float, std::uint64_t>>{
             {65536.5f, 4}, {std::numeric_limits<float>::quiet_NaN(), 4}, {-1.0f, 4}, {64.0f, 0}, {64.0f, 65}}) {
        const auto refused = Engine::enable_track_replacement(plain_engine(1), slots, reservation);
        ASSERT_FALSE(refused) << reservation << " " << slots;
        EXPECT_EQ(refused.error().message(), "invalid replacement latency reservation or tail capacity");
    }

    // Four ways to be too late follow: a sounding instrument, a telemetry reader already handed
    // out, a rendered block, and replacement enabled before. All are refused as AlreadyRunning, or
    // with the text that goes with it.
    Engine sounding = plain_engine(1);
    static_cast<Scripted&>(*sounding.tracks()[0].instrument).idle = false;
    EXPECT_EQ(Engine::enable_track_replacement(std::move(sounding), 4, 64).error().kind(),
              ReplacementError::Kind::AlreadyRunning);
    Engine published = plain_engine(1);
    // Asking for the reader is what counts as publishing telemetry; nothing has been rendered or
    // played on this engine.
    const auto reader = published.telemetry();
    EXPECT_EQ(Engine::enable_track_replacement(std::move(published), 4, 64).error().kind(),
              ReplacementError::Kind::AlreadyRunning);
    Engine rendered = plain_engine(1);
    std::vector<float> left(64), right(64);
    ASSERT_TRUE(render_block(rendered, {.left = left, .right = right}));
    EXPECT_EQ(Engine::enable_track_replacement(std::move(rendered), 4, 64).error().kind(),
              ReplacementError::Kind::AlreadyRunning);
    auto once = Engine::enable_track_replacement(plain_engine(1), 4, 64);
    ASSERT_TRUE(once);
    EXPECT_EQ(Engine::enable_track_replacement(std::move(*once), 4, 64).error().message(),
              "track replacement must be enabled before rendering, sounding notes or publishing telemetry");

    // A track's own latency must fit the reservation, since a delay line can add latency but not
    // take it away. Here 100 does not fit into 64, and the error reports both numbers.
    const auto late = Engine::enable_track_replacement(plain_engine(2, 100.0f), 4, 64);
    ASSERT_FALSE(late);
    EXPECT_EQ(late.error(), ReplacementError::latency_exceeded(100, 64));
    EXPECT_EQ(late.error().message(), "instrument latency 100 exceeds reserved native ceiling 64");
}

// Tracks with different latencies are padded to one common figure, so a later swap can change an
// instrument's latency without shifting the track in time.
TEST(ReplacementSetup, AlignsEveryTrackToTheReservedLatency) {
    EngineSpec spec;
    spec.tracks.push_back(scripted_track(0.0f));
    spec.tracks.push_back(scripted_track(100.5f));
    auto engine = Engine::enable_track_replacement(Engine::build_unlimited(std::move(spec), 48000), 3, 128);
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->compensated_latency(), 160.0f);
    // The delay is the common latency minus the instrument's own: 160 - 0 = 160 for the first
    // track and 160 - 100.5 = 59.5 for the second. Fractions of a sample are kept.
    EXPECT_EQ(engine->tracks()[0].latency.delay(), 160.0f);
    EXPECT_EQ(engine->tracks()[1].latency.delay(), 59.5f);
    EXPECT_EQ(engine->tracks()[1].old_tails.size(), 3u);
    const ReplacementStream& stream = *engine->replacement_stream();
    EXPECT_EQ(stream.compensated_latency, 160.0f);
    EXPECT_EQ(stream.tail_slots, 3u);
    EXPECT_EQ(stream.mpe_tracks, (std::vector<std::uint8_t>{0, 0}));

    auto publisher = engine->replacement_publisher();
    ASSERT_TRUE(publisher);
    EXPECT_EQ(publisher->telemetry, engine->telemetry());
    // The publisher can be taken once, which leaves a single control side per engine. A second
    // request fails, and so does a request to an engine on which replacement was not enabled.
    EXPECT_FALSE(engine->replacement_publisher());
    EXPECT_FALSE(plain_engine(1).replacement_publisher());
}

// Each case spoils a group in one way and then compares the whole engine with its state before the
// commit. Where a case mixes good and bad members, the good ones must be held back too.
TEST(ReplacementCommit, RefusesWholeGroupsAndLeavesTheEngineAlone) {
    struct Case {
        std::string name;
        std::uint64_t slots;
        std::function<std::vector<ReplacementMember>(Fixture&)> members;
        std::uint32_t code;
        std::string text;
    };
    const std::vector<Case> cases = {
        {"stale generation", 2,
         [](Fixture& f) {
             // The valid member comes first, so a commit that applied members while still checking
             // them would already have changed track 1 when it reached the stale one.
             std::vector<ReplacementMember> m;
             m.push_back(f.member(1));
             m.push_back(f.member(0, std::make_unique<Scripted>(), 3));
             return m;
         },
         11, "track generation differs: expected 3, actual 4"},
        {"unknown track", 2,
         [](Fixture& f) {
             std::vector<ReplacementMember> m;
             m.push_back(f.member(0));
             // The engine has three tracks, 0 to 2, which makes 3 the first index past the end.
             m.push_back(f.member(3));
             return m;
         },
         8, "track 3 does not exist"},
        {"other stream", 2,
         [](Fixture& f) {
             std::vector<ReplacementMember> m;
             m.push_back(f.member(0));
             m.back().stream = nullptr;
             return m;
         },
         10, "replacement belongs to another engine stream"},
        {"repeated track", 2,
         [](Fixture& f) {
             std::vector<ReplacementMember> m;
             m.push_back(f.member(1));
             m.push_back(f.member(1));
             return m;
         },
         18, "replacement group repeats track 1"},
        {"more members than lease slots", 2,
         [](Fixture& f) {
             std::vector<ReplacementMember> m;
             // A group needs one lease per member. Three members against two lease slots cannot be
             // covered, though each track exists and each member would be fine alone.
             for (std::uint64_t t = 0; t < 3; ++t) m.push_back(f.member(t));
             return m;
         },
         15, "no reserved old-tail slot is available"},
        {"no member", 2, [](Fixture&) { return std::vector<ReplacementMember>{}; }, 15, ""},
    };
    // The group without members is refused as well, but has no member to carry a code, so its 15
    // and empty text are not compared; what it proves is that nothing changed and the group still
    // came back.
    for (const Case& c : cases) {
        Fixture f(c.slots, 3);
        // Four committed replacements move track 0 to generation 4.
        for (int i = 0; i < 4; ++i) {
            std::vector<ReplacementMember> m;
            m.push_back(f.member(0));
            f.publish(std::move(m));
            ASSERT_TRUE(f.commit()) << c.name;
            f.returned();  // frees the lease slots of the committed group
        }
        ASSERT_EQ(f.engine.tracks()[0].generation, 4u);
        // Taken after the four set-up commits have been reclaimed, so any difference found later
        // comes from the group under test.
        const auto before = f.snapshot();

        auto group = std::make_unique<ReplacementGroup>();
        group->members = c.members(f);
        // Read now because the group is moved away on publishing; the reclaim below checks that it
        // returns with the same number of members.
        const std::size_t n = group->members.size();
        f.publisher.producer.publish(std::move(group));
        EXPECT_FALSE(f.commit()) << c.name;
        EXPECT_EQ(f.snapshot(), before) << c.name;

        std::size_t groups = 0;
        // The callback receives ownership, so the group and the refused instruments inside it are
        // destroyed here on the control side. An ASSERT in the lambda leaves just the lambda, not
        // the test.
        f.publisher.producer.reclaim([&](std::unique_ptr<ReplacementGroup> g) {
            ++groups;
            ASSERT_EQ(g->members.size(), n);
            for (const ReplacementMember& m : g->members) {
                // The cause lies with one member at most, yet the whole group carries the same
                // code and text, so a caller may read any member to learn why the group was
                // refused.
                EXPECT_EQ(m.status.code(), c.code) << c.name;
                EXPECT_EQ(m.status.refusal->message(), c.text) << c.name;
                EXPECT_NE(m.instrument, nullptr) << "the prepared instrument goes back";
            }
            EXPECT_EQ(g->source_program_status, ReplacementGroup::kNoSourceProgram);
        });
        EXPECT_EQ(groups, 1u) << c.name;
    }
}

// With a work budget in force the engine needs a cost model for what it plays, so an instrument
// without one is refused. Lifting the budget lets the same kind of instrument in, and the track
// then has no model at all.
TEST(ReplacementCommit, KeepsUnmodelledInstrumentsOutFromUnderAWorkBudget) {
    Fixture f;
    ASSERT_TRUE(f.engine.set_work_budget(WorkBudget{}));
    std::vector<ReplacementMember> m;
    m.push_back(f.member(0, std::make_unique<Scripted>(nullptr, std::nullopt)));
    EXPECT_EQ(m.back().kind, ReplacementMember::Kind::Unmodelled);
    f.publish(std::move(m));
    EXPECT_FALSE(f.commit());
    EXPECT_EQ(f.returned(), (std::vector<std::vector<std::optional<std::uint32_t>>>{{14}}));

    ASSERT_TRUE(f.engine.set_work_budget(std::nullopt));
    std::vector<ReplacementMember> again;
    again.push_back(f.member(0, std::make_unique<Scripted>(nullptr, std::nullopt)));
    f.publish(std::move(again));
    const auto outcome = f.commit();
    ASSERT_TRUE(outcome);
    // The three values are a present flag, the track index and the track's new generation. Entries
    // past the group's size stay not present, as the next check shows.
    EXPECT_EQ(outcome->tracks[0], (CommittedTrack{1, 0, 1}));
    EXPECT_EQ(outcome->tracks[1].present, 0u);
    EXPECT_FALSE(f.engine.tracks()[0].work_model.has_value());
    // Telemetry must drop the old model along with the track; the first instrument had one, so a
    // value left over would show here.
    EXPECT_FALSE(f.engine.telemetry()->track(0).work_model.has_value());
    EXPECT_EQ(f.engine.telemetry()->generation(0), 1u);
}

TEST(ReplacementCommit, ParksRingingInstrumentsUntilTheirSlotsFree) {
    using Codes = std::vector<std::vector<std::optional<std::uint32_t>>>;
    // Two lease slots for the engine and two tail slots per track, few enough that both limits are
    // reached within this test.
    Fixture f(2, 2);
    // Each call makes the current instrument of track 0 sound and then replaces it, so a
    // successful commit leaves one more tail parked. The replacement starts idle, hence the flag
    // is set anew on each call.
    const auto ring_out_track_0 = [&] {
        f.instrument(0).idle = false;  // the instrument being replaced still sounds
        std::vector<ReplacementMember> m;
        m.push_back(f.member(0));
        f.publish(std::move(m));
        return f.commit();
    };
    ASSERT_TRUE(ring_out_track_0());
    EXPECT_TRUE(f.engine.tracks()[0].old_tails[0].lease.has_value());
    EXPECT_EQ(f.engine.tracks()[0].old_tail_voice_count(), 3u);
    EXPECT_TRUE(f.returned().empty()) << "the parked member keeps its group";

    // One lease slot is left: a group of two cannot be leased whole.
    std::vector<ReplacementMember> pair;
    pair.push_back(f.member(0));
    pair.push_back(f.member(1));
    f.publish(std::move(pair));
    // One lease is held by the parked tail, leaving one for a group that needs two. This is a
    // refusal: both members return at once with code 15, unlike the full-tail case further down,
    // where the group stays with the engine.
    EXPECT_FALSE(f.commit());
    EXPECT_EQ(f.returned(), (Codes{{15, 15}}));

    ASSERT_TRUE(ring_out_track_0());
    // Two parked instruments at three voices each.
    EXPECT_EQ(f.engine.tracks()[0].old_tail_voice_count(), 6u);
    // Every tail slot of the track is taken: the next group waits.
    EXPECT_FALSE(ring_out_track_0());
    EXPECT_TRUE(f.returned().empty());

    // The render drops the first tail once it falls silent; its group goes
    // home, and the waiting group commits into the freed slot.
    const ReplacementMember* parked = f.engine.tracks()[0].old_tails[0].member();
    // The parked instrument is reached through the slot, because the fixture's instrument(0) now
    // gives the newest one.
    static_cast<Scripted&>(*parked->instrument).idle = true;
    f.engine.track(0).drop_idle_tails();
    EXPECT_EQ(f.returned(), (Codes{{20}}));
    // Nothing is published in between; this call retries the waiting group. Generation 3 then
    // counts the three swaps that landed: two direct ones and this one.
    EXPECT_TRUE(f.commit());
    EXPECT_EQ(f.engine.tracks()[0].generation, 3u);
    // The slot just freed is taken again at once, since the instrument replaced by the waiting
    // group was still sounding.
    EXPECT_TRUE(f.engine.tracks()[0].old_tails[0].lease.has_value());
}

// Publishing again before a commit hands the older group back to the publisher. It has no status,
// because the engine did not look at it, and its track keeps generation 0.
TEST(ReplacementCommit, CommitsOnlyTheNewestGroup) {
    Fixture f;
    std::vector<ReplacementMember> first;
    first.push_back(f.member(0));
    f.publish(std::move(first));
    auto newest = std::make_unique<ReplacementGroup>();
    newest->members.push_back(f.member(1));
    const auto displaced = f.publisher.producer.publish(std::move(newest)).displaced;
    ASSERT_NE(displaced, nullptr);
    EXPECT_EQ(displaced->members[0].status.code(), std::nullopt);
    const auto outcome = f.commit();
    ASSERT_TRUE(outcome);
    // Outcome entries follow the order of the members, not the track index: entry 0 describes
    // track 1.
    EXPECT_EQ(outcome->tracks[0], (CommittedTrack{1, 1, 1}));
    EXPECT_EQ(f.engine.tracks()[0].generation, 0u);
    EXPECT_FALSE(f.commit()) << "nothing new was published";
}

// A track reserved by a running source program must not be swapped by a group that has no part in
// that program. Just track 1 is reserved, but the member for track 0 gets code 2 as well.
TEST(ReplacementCommit, RefusesTracksThatRunningSourceProgramsReserve) {
    Fixture f;
    SourceProgramRuntime reserved;
    reserved.reservations[1] = 1;
    std::vector<ReplacementMember> m;
    m.push_back(f.member(0));
    m.push_back(f.member(1));
    f.publish(std::move(m));
    EXPECT_FALSE(f.commit(&reserved));
    EXPECT_EQ(f.returned(), (std::vector<std::vector<std::optional<std::uint32_t>>>{{2, 2}}));
}

// The outgoing instrument must be left with no key or pedal down, as no later event will reach it.
// The new one takes over controls and pedal but not the held notes, so keys 60 and 64 end rather
// than start afresh.
TEST(ReplacementCommit, ReleasesHeldKeysAndHandsTheTrackStateOn) {
    std::vector<std::string> old_log;
    EngineSpec spec;
    TrackSpec track;
    track.instrument = [&old_log](const dsp::SynthesisBudget*,
                                  float) -> Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
        return std::make_unique<Scripted>(&old_log);
    };
    // Two notes start at 0 and the third at 2000, so advancing to 0 leaves exactly keys 60 and 64
    // held.
    track.sequence =
        NoteSequence{{{0, 1000, 0.0f, 1.0f, 60}, {0, 1000, 0.0f, 1.0f, 64}, {2000, 10, 0.0f, 1.0f, 67}}, 3000};
    spec.tracks.push_back(std::move(track));
    Engine cold = Engine::build_unlimited(std::move(spec), 48000);
    auto made = Engine::enable_track_replacement(std::move(cold), 2, 64);
    ASSERT_TRUE(made);
    Engine engine = std::move(*made);
    auto publisher = *engine.replacement_publisher();
    // This reference is used on both sides of the commit: the swap happens inside the track, and
    // the track object stays where it is.
    Track& t = engine.track(0);
    t.sequencer.advance(0, *t.instrument);
    ASSERT_EQ(t.sequencer.held_count(), 2u);
    t.performance_controls = Expression{2.0f, 0.5f, 0.25f, 0.0f};
    t.sustain_down = true;
    // Drops the two note-on entries, so the log holds just what the commit sends.
    old_log.clear();

    std::vector<std::string> new_log;
    auto group = std::make_unique<ReplacementGroup>();
    auto line = LatencyDelay::create(nullptr, 0.0f, publisher.stream->compensated_latency);
    group->members.push_back(
        ReplacementMember::replace(*publisher.stream, 0, std::make_unique<Scripted>(&new_log), std::move(*line)));
    publisher.producer.publish(std::move(group));
    ASSERT_TRUE(ReplacementGroup::commit(engine, nullptr, 0));

    // The order matters: single key releases come first, then the pedal, so that notes sustained
    // by it can end, and the general release last.
    EXPECT_EQ(old_log, (std::vector<std::string>{"off 60", "off 64", "pedal up", "all notes off"}));
    EXPECT_EQ(t.sequencer.held_count(), 0u);
    const Scripted& fresh = static_cast<const Scripted&>(*t.instrument);
    EXPECT_EQ(fresh.controls, (Expression{2.0f, 0.5f, 0.25f, 0.0f}));
    EXPECT_EQ(new_log, (std::vector<std::string>{"pedal down"}));
    // The replaced instrument was idle with a silent line: no slot is taken.
    EXPECT_FALSE(t.old_tails[0].lease.has_value());
    EXPECT_FALSE(t.old_tails[1].lease.has_value());
    // With no tail to wait for, the group can go home as soon as it is committed.
    EXPECT_EQ(publisher.producer.reclaim(), 1u);
}

// An effect batch that can refuse in preflight and counts its applications. The counter belongs to
// the test, because the batch itself moves into the group and is out of reach after publishing.
class FakeBatch final : public EffectControlBatch {
public:
    explicit FakeBatch(int* applied, std::optional<EffectControlError> refusal = std::nullopt)
        : applied_(applied), refusal_(refusal) {}
    Status<EffectControlError> preflight(const Engine&) const noexcept override {
        if (refusal_) return std::unexpected(*refusal_);
        return {};
    }
    Status<EffectControlError> apply(Engine&) noexcept override {
        ++*applied_;
        return {};
    }

private:
    int* applied_;
    std::optional<EffectControlError> refusal_;
};

class FakePublication final : public SourcePublication {
public:
    std::optional<Refusal> refusal;
    int transfers = 0;
    std::optional<Refusal> preflight(const Engine&) const noexcept override { return refusal; }
    // Returns the budget as its payload, so a test can see that the value given to commit arrives
    // here and comes back in the outcome.
    Transfer transfer(Engine&, std::uint64_t budget) noexcept override {
        ++transfers;
        return {0, budget};
    }
};

// All parts of a group are asked before any of them acts. A refusal must leave the batch
// unapplied, the publication untransferred, the owner untaken and the track at generation 0; a
// commit must do each of these that is present exactly once.
TEST(ReplacementCommit, ChecksTheEffectsPartsBeforeAnyChange) {
    using Refusal = SourcePublication::Refusal;
    struct Case {
        std::string name;
        bool batch;
        std::optional<EffectControlError> batch_refusal;
        std::optional<std::uint32_t> owner_state;  // identity 7 unless noted
        std::uint64_t owner_identity;
        bool publication;
        std::optional<Refusal> publication_refusal;
        std::optional<std::uint32_t> code;  // none: commits
        std::string text;
    };
    // Shared by the four cases whose parts do not fit together. A batch excludes a publication,
    // and an owner in state 5 needs both a batch and the group's effects identity, 7; state 4 or
    // identity 8 fails.
    const std::string binding = "source publication has incompatible effects or recording owners";
    // clang-format off
    const std::vector<Case> cases = {
        {"batch and publication", true, {}, {}, 0, true, {}, 1, binding},
        {"bound owner without a batch", false, {}, 5, 7, false, {}, 1, binding},
        {"bound owner of other effects", true, {}, 5, 8, false, {}, 1, binding},
        {"unbound owner with a batch", true, {}, 4, 7, false, {}, 1, binding},
        {"batch refused", true, EffectControlError::stale_generation(3, 4), {}, 0, false, {}, 0,
         EffectControlError::stale_generation(3, 4).message()},
        {"exhausted publication", false, {}, {}, 0, true, Refusal::ExhaustedGeneration, 12,
         "track replacement generation is exhausted"},
        {"retained effect state", false, {}, {}, 0, true, Refusal::IncompatibleEffectState, 19,
         "source publication has incompatible retained effect state"},
        {"other publication refusal", false, {}, {}, 0, true, Refusal::Other, 10,
         "replacement belongs to another engine stream"},
        {"bound owner and batch", true, {}, 5, 7, false, {}, {}, ""},
        {"publication", false, {}, {}, 0, true, {}, {}, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        Fixture f;
        int applied = 0;
        // State 0 and identity 0 stand in when a case has no owner; the group is then not given
        // the pointer. The pair 11, 12 is there to be found again in the outcome.
        PreparedEffectOwner owner{c.owner_state.value_or(0), c.owner_identity, {11, 12}, 0};
        FakePublication publication;
        publication.refusal = c.publication_refusal;
        auto group = std::make_unique<ReplacementGroup>();
        group->members.push_back(f.member(0));
        if (c.batch) group->effect_controls = std::make_unique<FakeBatch>(&applied, c.batch_refusal);
        group->effects_identity = 7;
        // The group borrows the owner and the publication by plain pointer. Both are locals of
        // this loop pass, so the reclaim at its end has to destroy the group while they still
        // exist.
        if (c.owner_state) group->effect_owner = &owner;
        if (c.publication) group->publication = &publication;
        f.publisher.producer.publish(std::move(group));
        // 99 is an arbitrary budget that must reappear as the publication's payload.
        const auto outcome = ReplacementGroup::commit(f.engine, nullptr, 99);

        EXPECT_EQ(outcome.has_value(), !c.code.has_value()) << c.name;
        EXPECT_EQ(f.engine.tracks()[0].generation, c.code ? 0u : 1u) << c.name;
        EXPECT_EQ(applied, !c.code && c.batch ? 1 : 0) << c.name;
        EXPECT_EQ(publication.transfers, !c.code && c.publication ? 1 : 0) << c.name;
        EXPECT_EQ(owner.taken, !c.code && c.owner_state ? 1 : 0) << c.name;
        if (outcome) {
            EXPECT_EQ(outcome->effect_owner_handed, c.owner_state ? 1u : 0u) << c.name;
            if (c.owner_state) {
                EXPECT_EQ(outcome->effect_owner_values, (std::array<std::uint64_t, 2>{11, 12}));
            }
            // Without a publication the result reads 2 with payload 0, which keeps it apart from a
            // transfer that returned 0.
            EXPECT_EQ(outcome->publication_result, c.publication ? 0u : 2u) << c.name;
            EXPECT_EQ(outcome->publication_payload, c.publication ? 99u : 0u) << c.name;
        }
        f.publisher.producer.reclaim([&](std::unique_ptr<ReplacementGroup> g) {
            const ReplacementStatus& status = g->members[0].status;
            EXPECT_EQ(status.code(), c.code.value_or(ReplacementStatus::kCommitted)) << c.name;
            if (c.code) {
                EXPECT_EQ(status.refusal->message(), c.text) << c.name;
            }
        });
    }
}

// These groups ask for source-program work but carry no part to do it. The reason lands in the
// group's own status, while the members get the general code 2.
TEST(ReplacementCommit, RefusesSourceProgramPartsTheEngineCannotAdmit) {
    const struct {
        std::string name;
        bool runtime;
        bool sequenced;
        // 2^32 is one more than 32 bits can hold, and a part's admit takes its budget as a 32-bit
        // value, so the event-budget case must be refused rather than cut down to 0. The 256 case
        // gets past that check and fails on the absent part instead.
        std::uint64_t budget;
        std::uint32_t code;
    } cases[] = {
        {"no runtime", false, false, 0, 33},
        {"sequenced track", true, true, 0, 24},
        {"event budget", true, false, std::uint64_t{1} << 32, 30},
        {"no program host", true, false, 256, 33},
    };
    for (const auto& c : cases) {
        Fixture f;
        if (c.sequenced) {
            NoteSequence notes{{{0, 10, 0.0f, 1.0f, 60}}, 10};
            // Gives the track that is to be replaced a note sequence of its own, which is what
            // code 24 turns down.
            f.engine.track(1).sequencer.load(std::move(notes));
        }
        auto group = std::make_unique<ReplacementGroup>();
        group->members.push_back(f.member(1));
        // Any status but kNoSourceProgram marks the group as having a source-program side. The
        // commit overwrites this 36 with the reason for the refusal.
        group->source_program_status = 36;
        f.publisher.producer.publish(std::move(group));
        SourceProgramRuntime none;
        EXPECT_FALSE(ReplacementGroup::commit(f.engine, c.runtime ? &none : nullptr, c.budget)) << c.name;
        f.publisher.producer.reclaim([&](std::unique_ptr<ReplacementGroup> g) {
            EXPECT_EQ(g->source_program_status, c.code) << c.name;
            EXPECT_EQ(g->members[0].status.code(), 2u) << c.name;
        });
    }
}

// A source-program part whose runtime answers as the test says.
class FakeProgramPart final : public SourceProgramPart {
public:
    std::uint32_t admission = kAdmitted;
    std::optional<std::uint32_t> commit_refusal;
    // Has to be set before a commit reaches this part, which increments through it unchecked.
    int* commits = nullptr;

    std::uint32_t admit(const SourceProgramRuntime&, std::span<const ReplacementMember>, std::uint32_t,
                        const Engine&) const noexcept override {
        return admission;
    }
    // Runs after admission and may still refuse. It therefore has to come before the engine swaps
    // any instrument, which the generation check inside confirms.
    Result<SourceProgramCommit, SourceProgramRefusal> commit(SourceProgramRuntime&,
                                                             std::span<const ReplacementMember> members,
                                                             Engine& engine) noexcept override {
        ++*commits;
        // Nothing of the group may have changed yet.
        EXPECT_EQ(engine.tracks()[members[0].track].generation, 0u);
        if (commit_refusal) return std::unexpected(SourceProgramRefusal{*commit_refusal});
        SourceProgramCommit done;
        // Takes the track from the first member, so for a group on track 1 the record reads {4,
        // {1, 77}} and shows that the members were passed through.
        done.controls[0] = {4, {members[0].track, 77}};
        done.trailing = 5;
        done.trailing_flag = 1;
        return done;
    }
};

// Admission and commit are separate steps: a part refused at admission is not asked to commit (0
// calls), while one that refuses in commit has been called once and still must leave the engine as
// it was.
TEST(ReplacementCommit, AdmitsAndCommitsSourceProgramPartsThroughTheirRuntime) {
    const struct {
        std::string name;
        std::uint32_t admission;
        std::optional<std::uint32_t> commit_refusal;
        std::uint32_t status;  // the group's source-program status afterwards
        int commits;
    } cases[] = {
        {"refused admission", 27, {}, 27, 0},
        {"refused commit", SourceProgramPart::kAdmitted, 32, 32, 1},
        {"committed", SourceProgramPart::kAdmitted, {}, SourceProgramPart::kAdmitted, 1},
    };
    for (const auto& c : cases) {
        Fixture f;
        int commits = 0;
        auto part = std::make_unique<FakeProgramPart>();
        part->admission = c.admission;
        part->commit_refusal = c.commit_refusal;
        part->commits = &commits;
        auto group = std::make_unique<ReplacementGroup>();
        group->members.push_back(f.member(1));
        group->source_program_status = 0;
        group->source_program = std::move(part);
        f.publisher.producer.publish(std::move(group));
        // Taken after publishing, which by itself changes nothing on the engine; just the commit
        // below could.
        const auto before = f.snapshot();
        SourceProgramRuntime runtime;
        const auto outcome = f.commit(&runtime);

        const bool committed = c.status == SourceProgramPart::kAdmitted;
        EXPECT_EQ(outcome.has_value(), committed) << c.name;
        EXPECT_EQ(commits, c.commits) << c.name;
        if (outcome) {
            EXPECT_EQ(outcome->source_programs.controls[0], (SourceProgramControl{4, {1, 77}}));
            // The part filled one control record; the next keeps its default and says that it
            // holds none.
            EXPECT_EQ(outcome->source_programs.controls[1].state, SourceProgramControl::kNone);
            EXPECT_EQ(outcome->source_programs.trailing, 5u);
            EXPECT_EQ(outcome->source_programs.trailing_flag, 1u);
        } else {
            EXPECT_EQ(f.snapshot(), before) << c.name;
        }
        f.publisher.producer.reclaim([&](std::unique_ptr<ReplacementGroup> g) {
            EXPECT_EQ(g->source_program_status, c.status) << c.name;
            EXPECT_EQ(g->members[0].status.code(), committed ? ReplacementStatus::kCommitted : 2u) << c.name;
        });
    }
    // Without a part the outcome's control records all say so.
    Fixture f;
    std::vector<ReplacementMember> m;
    m.push_back(f.member(0));
    f.publish(std::move(m));
    const auto outcome = f.commit();
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->source_programs, SourceProgramCommit{});
}

// Random groups either commit every member or change nothing at all.
TEST(ReplacementCommit, CommitsAllOrNothing) {
    constexpr std::size_t kTracks = 64;
    // As many lease slots as tracks, so even a group of all 64 can be leased and a refusal here
    // can come from the chosen cause alone.
    Fixture f(64, kTracks);
    // The fixed seed repeats the same rounds on each run, so the round number printed on failure
    // is enough to find the case again.
    std::mt19937_64 random(20261217);
    for (int round = 0; round < 200; ++round) {
        std::vector<std::uint64_t> tracks(kTracks);
        for (std::size_t t = 0; t < kTracks; ++t) tracks[t] = t;
        std::shuffle(tracks.begin(), tracks.end(), random);
        // Cutting a shuffled list gives 1 to 64 distinct tracks in random order; a repeat can then
        // come only from cause 4 below.
        tracks.resize(1 + random() % kTracks);

        std::vector<ReplacementMember> members;
        for (const std::uint64_t t : tracks) members.push_back(f.member(t));
        const std::size_t victim = random() % members.size();
        const int cause = static_cast<int>(random() % 5);  // 0: none
        ReplacementMember& v = members[victim];
        if (cause == 1) v.expected_generation = f.engine.tracks()[v.track].generation + 1;
        if (cause == 2) v.track = kTracks + random() % 10;
        if (cause == 3) v.stream = nullptr;
        // Copies the track of the next member, wrapping at the end: with three members and victim
        // 2, (2 + 1) % 3 picks member 0. A group of one has no other member to copy, so it stays
        // valid and has to commit.
        if (cause == 4 && members.size() > 1) v.track = members[(victim + 1) % members.size()].track;
        const bool refused = cause != 0 && !(cause == 4 && members.size() == 1);

        const auto before = f.snapshot();
        f.publish(std::move(members));
        const auto outcome = f.commit();
        ASSERT_EQ(outcome.has_value(), !refused) << round;
        if (refused) {
            EXPECT_EQ(f.snapshot(), before) << round;
        } else {
            for (std::size_t i = 0; i < tracks.size(); ++i) {
                const std::uint64_t t = tracks[i];
                // The snapshot is indexed by track and the outcome by position in the group, hence
                // t here and i in the next check. Generations carry over between rounds, so the
                // expected value is one above the snapshot.
                const std::uint64_t generation = std::get<0>(before[t]) + 1;
                EXPECT_EQ(outcome->tracks[i], (CommittedTrack{1, t, generation}));
                EXPECT_EQ(f.engine.tracks()[t].generation, generation);
                EXPECT_EQ(f.engine.telemetry()->generation(t), generation);
            }
        }
        const auto groups = f.returned();
        // The replaced instruments are idle, so no tail keeps a group back and each round's group
        // returns at once. That also frees its leases for the next round.
        ASSERT_EQ(groups.size(), 1u);
        for (const auto& code : groups[0]) {
            ASSERT_TRUE(code.has_value());
            EXPECT_EQ(*code == ReplacementStatus::kCommitted, !refused) << round;
            EXPECT_EQ(*code, *groups[0][0]) << "one status for every member";
        }
    }
}

// To the outside a track is its current instrument, its parked tails and its delay line together;
// it is free when all three are quiet. An index past the last track answers false instead of
// failing.
TEST(TrackQueries, CountOldTailsAsPartOfTheTrack) {
    Fixture f(2, 1);
    EXPECT_FALSE(f.engine.track_is_busy(0));
    EXPECT_FALSE(f.engine.track_is_busy(1)) << "index = track count";
    EXPECT_FALSE(f.engine.track_claims_key(1, 7));

    f.instrument(0).idle = false;
    // The parked instrument can claim this key through is_note_sounding, as the fake's
    // is_key_sounding is fixed at false.
    f.instrument(0).sounding.insert(7);
    std::vector<ReplacementMember> m;
    m.push_back(f.member(0));
    f.publish(std::move(m));
    ASSERT_TRUE(f.commit());
    // The new instrument is idle, so the busy answers that follow can come from the parked one
    // alone.
    EXPECT_TRUE(f.instrument(0).is_idle());
    EXPECT_TRUE(f.engine.track_is_busy(0)) << "an old tail alone keeps the track busy";
    EXPECT_TRUE(f.engine.track_claims_key(0, 7)) << "a note held only by the old tail";
    EXPECT_FALSE(f.engine.track_claims_key(0, 8));
    EXPECT_FALSE(f.engine.is_quiescent());

    const ReplacementMember* tail = f.engine.tracks()[0].old_tails[0].member();
    static_cast<Scripted&>(*tail->instrument).idle = true;
    // Going idle does not free the slot by itself; this call, otherwise made by the render, does.
    f.engine.track(0).drop_idle_tails();
    EXPECT_FALSE(f.engine.track_is_busy(0));
    EXPECT_TRUE(f.engine.is_quiescent());

    // An idle instrument whose line still holds sound keeps the track busy.
    LatencyDelay& line = f.engine.track(0).latency;
    // One frame of sound goes in and is still travelling through the line, although instrument and
    // tails are silent.
    line.process(0.5f, 0.5f);
    EXPECT_TRUE(f.engine.track_is_busy(0));
}

// The commit is meant for the audio thread, where the allocator could block. Three rounds cover
// its paths: an idle instrument replaced, a ringing one parked, and a group refused because track
// 1 is at generation 2, not 9.
TEST(ReplacementCommit, AllocatesAndFreesNothing) {
    // Four lease slots leave room for the last pair even while the group from round 1 is still
    // held by its tail.
    Fixture f(4, 2);
    for (int round = 0; round < 3; ++round) {
        f.instrument(0).idle = round != 1;
        std::vector<ReplacementMember> m;
        m.push_back(f.member(0));
        m.push_back(
            f.member(1, std::make_unique<Scripted>(), round == 2 ? std::optional<std::uint64_t>(9) : std::nullopt));
        f.publish(std::move(m));
        {
            // The guard's scope holds the commit alone: building the group allocates, and
            // reclaiming it frees, so both stay outside.
            orrin::testing::AllocationGuard guard;
            ReplacementGroup::commit(f.engine, nullptr, 0);
            EXPECT_EQ(guard.counts().allocations, 0u) << round;
            EXPECT_EQ(guard.counts().frees, 0u) << round;
        }
        f.returned();
    }
}

}  // namespace
}  // namespace orrin::synth
