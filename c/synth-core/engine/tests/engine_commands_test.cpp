/*
 * Drives a built Engine with commands and routed events and reads the effect from a text log, the
 * engine's state and its telemetry. The Fixture installs Voiced instruments that write what they
 * receive into one shared log, and take() empties it between steps. Voice counts are set by hand,
 * which lets a test fill the voice limit or keep an old instrument sounding. park_track_0()
 * performs a full track replacement, so a test can see how commands treat an instrument that lives
 * on as an old tail.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "orrin/synth/engine/engine.hpp"
#include "orrin/testing/allocation_guard.hpp"

namespace orrin::synth {
namespace {

// Logs the traffic it gets; its sounding voices are set by the test.
class Voiced final : public Instrument {
public:
    // The log is borrowed and must outlive the instrument. With null, write() drops the text.
    explicit Voiced(std::vector<std::string>* log) : log_(log) {}

    // Notes do not change this number; the test sets it, and all_sound_off() clears it. The engine
    // sees it through active_voice_count() and is_idle().
    std::uint64_t voices = 0;
    // Identities that is_note_sounding() reports. Delivered events do not add to it.
    std::set<NoteId> sounding;
    std::optional<InstrumentUpdate> update;

    bool supports_global_expression() const override { return true; }
    bool supports_independent_notes() const override { return true; }
    // Accepts each event. A start is logged with its id and velocity byte, any other kind as its
    // index in the variant, so "event 1" stands for the release.
    bool handle_note_event(const IdentifiedEvent& e) override {
        if (const auto* on = std::get_if<identified::On>(&e)) {
            write("On " + std::to_string(on->start.id) + " " + std::to_string(velocity_byte(on->start.velocity)));
        } else {
            write("event " + std::to_string(e.index()));
        }
        return true;
    }
    bool is_note_sounding(NoteId id) const override { return sounding.contains(id); }
    void note_on(std::uint8_t key, float, float) override { write("on " + std::to_string(key)); }
    void note_off(std::uint8_t key) override { write("off " + std::to_string(key)); }
    void sustain_pedal(bool down) override { write(down ? "pedal down" : "pedal up"); }
    void all_notes_off() override { write("all notes off"); }
    // Clearing the voices lets a test tell a silenced instrument from one that only got
    // all_notes_off(), which leaves them alone.
    void all_sound_off() override {
        voices = 0;
        write("all sound off");
    }
    void apply_update(const InstrumentUpdate& u) override { update = u; }
    void render(std::span<float>, std::span<float>) override {}
    bool is_idle() const override { return voices == 0; }
    std::size_t active_voice_count() const override { return voices; }
    bool is_key_sounding(std::uint8_t) const override { return false; }
    void reset() override {}

private:
    void write(std::string s) {
        if (log_ != nullptr) log_->push_back(std::move(s));
    }
    std::vector<std::string>* log_;
};

// The log comes before the engine because the instruments hold pointers to it: members are
// constructed in order and destroyed in reverse, so the log exists for as long as they do. The
// publisher, declared last, goes first.
struct Fixture {
    std::vector<std::string> log;
    Engine engine;

    explicit Fixture(std::size_t tracks = 2, std::uint64_t voice_limit = 8,
                     std::optional<NoteSequence> first_sequence = std::nullopt)
        : engine(build(tracks, voice_limit, std::move(first_sequence))) {}

    // Runs while the engine member is being initialised, so it may use the log but not the engine
    // or the publisher.
    Engine build(std::size_t tracks, std::uint64_t voice_limit, std::optional<NoteSequence> sequence) {
        EngineSpec spec;
        spec.voice_limit = voice_limit;
        for (std::size_t t = 0; t < tracks; ++t) {
            TrackSpec track;
            track.instrument = [this](const dsp::SynthesisBudget*,
                                      float) -> Result<std::unique_ptr<Instrument>, InstrumentBuildError> {
                return std::make_unique<Voiced>(&log);
            };
            // Only the first track gets the sequence; the others have none.
            if (t == 0) track.sequence = sequence;
            spec.tracks.push_back(std::move(track));
        }
        return Engine::build_unlimited(std::move(spec), 48000);
    }

    // The cast holds because the fixture installs no other kind of instrument. After a replacement
    // this returns the new instrument, so a reference to the old one has to be taken earlier.
    Voiced& instrument(std::size_t track) { return static_cast<Voiced&>(*engine.tracks()[track].instrument); }
    // Returns the entries since the last call and leaves the log empty, without its old capacity.
    std::vector<std::string> take() { return std::exchange(log, {}); }

    // Replaces track 0's instrument while it still sounds, parking it as an
    // old tail; returns the parked instrument.
    Voiced& park_track_0() {
        // The call consumes the engine and returns one that accepts replacements, so the result is
        // moved back into the fixture.
        auto made = Engine::enable_track_replacement(std::move(engine), 2, 64);
        EXPECT_TRUE(made);
        engine = std::move(*made);
        publisher.emplace(std::move(*engine.replacement_publisher()));
        // Must be bound before the commit, after which instrument(0) is the replacement. The
        // object itself stays alive as a tail, so the reference can be returned.
        Voiced& old = instrument(0);
        // The two voices keep the old instrument from being idle when it is replaced.
        old.voices = 2;
        const ReplacementStream& stream = *publisher->stream;
        auto group = std::make_unique<ReplacementGroup>();
        auto line = LatencyDelay::create(nullptr, 0.0f, stream.compensated_latency);
        group->members.push_back(
            ReplacementMember::replace(stream, 0, std::make_unique<Voiced>(&log), std::move(*line)));
        publisher->producer.publish(std::move(group));
        // Publishing only hands the group over; the commit applies it to the engine. The test
        // makes both calls itself, without rendering.
        EXPECT_TRUE(ReplacementGroup::commit(engine, nullptr, 0));
        // Drops whatever the replacement logged, so that callers start with an empty log.
        take();
        return old;
    }

    // Empty until park_track_0() fills it. The stream used there is reached through it.
    std::optional<ReplacementPublisher> publisher;
};

NoteCommand identified_on(NoteId id, float velocity) {
    NoteStart start;
    start.id = id;
    start.pitch = 60;
    start.velocity = velocity;
    return IdentifiedEvent{identified::On{start}};
}

EngineCommand note(std::uint8_t track, NoteCommand command) { return command::Note{track, command}; }

TEST(EngineCommands, ClampsGainsAndCarriesTrackGainToOldTails) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The bounds are 0 and 4, and NaN becomes 1, the same rule as for gains at build time.
    for (const auto& [gain, stored] : {std::pair{7.5f, 4.0f}, {-1.0f, 0.0f}, {0.25f, 0.25f}, {nan, 1.0f}}) {
        Fixture f;
        // Gives track 0 an old tail, so the command has two smoothers to reach: that of the track
        // and that of the parked member. If the tail kept its old target, it would play on at the
        // previous level.
        f.park_track_0();
        f.engine.apply_command(command::TrackGain{0, gain});
        f.engine.apply_command(command::MasterGain{gain});
        const Track& t = f.engine.tracks()[0];
        EXPECT_EQ(t.gain, stored) << gain;
        EXPECT_EQ(t.gain_smoother.target, stored) << gain;
        EXPECT_EQ(t.old_tails[0].member()->gain_smoother.target, stored) << gain;
        EXPECT_EQ(f.engine.master_gain(), stored) << gain;
        EXPECT_EQ(f.engine.master_gain_smoother().target, stored) << gain;
        // The fixture has tracks 0 and 1, so this command addresses nothing and must simply
        // return.
        f.engine.apply_command(command::TrackGain{2, 0.5f});  // no such track
    }
}

TEST(EngineCommands, GatesNoteStartsByTheVoiceLimit) {
    Fixture f(2, 8);
    // The limit counts voices over the whole engine: track 1 uses up all 8, and starts on the
    // silent track 0 are refused.
    f.instrument(1).voices = 8;
    struct Case {
        NoteCommand command;
        bool delivered;
        std::vector<std::string> log;
        std::uint32_t refused;
    };
    // The refused column is a running total. Velocity 0.002 becomes byte 0, which is not a start,
    // so it passes. Both real starts are refused, bringing the total to 2, and the release passes
    // and leaves it there.
    const std::vector<Case> cases = {
        {identified_on(1, 0.002f), true, {"On 1 0"}, 0},  // byte 0: not a start
        {identified_on(2, 0.5f), false, {}, 1},
        {note_command::NoteOn{60, 0.0f, 2.0f}, false, {}, 2},
        {note_command::NoteOff{60}, true, {"off 60"}, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(f.engine.route_event(0, c.command), c.delivered);
        EXPECT_EQ(f.take(), c.log);
        EXPECT_EQ(f.engine.refused_notes(), c.refused);
        // Refusals by the voice limit have their own counter and must not show up as work budget
        // refusals.
        EXPECT_EQ(f.engine.budget_refused_notes(), 0u);
        EXPECT_EQ(f.engine.telemetry()->refused_notes.load(), c.refused);
    }
    // With 7 of 8 voices there is room for one more. Both starts below pass, because a Voiced does
    // not count the notes it receives.
    f.instrument(1).voices = 7;
    EXPECT_TRUE(f.engine.route_event(0, identified_on(3, 0.5f)));
    EXPECT_TRUE(f.engine.route_event(0, identified_on(4, 2.0f)));
    EXPECT_EQ(f.take(), (std::vector<std::string>{"On 3 64", "On 4 127"}));
    EXPECT_FALSE(f.engine.route_event(2, note_command::NoteOff{60})) << "no such track";
}

TEST(EngineCommands, MutesWithReleasesAndUnmutesWithoutNotes) {
    // Keys 60 and 64 sound from frame 0 to 1000, and key 67 starts at 500.
    Fixture f(1, 0,
              NoteSequence{{{0, 1000, 0.0f, 1.0f, 60}, {0, 1000, 0.0f, 1.0f, 64}, {500, 10, 0.0f, 1.0f, 67}}, 1000});
    Track& t = f.engine.track(0);
    // Starts the two notes of frame 0 directly through the sequencer, so the mute has sequenced
    // notes to release.
    t.sequencer.advance(0, *t.instrument);
    f.engine.route_event(0, note_command::SustainPedal{true});
    f.take();

    f.engine.apply_command(command::TrackMute{0, true});
    // The held sequence notes are released by key first, then everything else with one message.
    // The pedal state is cleared too, though no pedal event is logged.
    EXPECT_EQ(f.take(), (std::vector<std::string>{"off 60", "off 64", "all notes off"}));
    EXPECT_FALSE(t.sustain_down);
    // The track is already muted, so a second mute must not send the releases again.
    f.engine.apply_command(command::TrackMute{0, true});
    EXPECT_TRUE(f.take().empty());

    // A muted track refuses starts but lets releases through, so a key held down before the mute
    // can still end.
    EXPECT_FALSE(f.engine.route_event(0, note_command::NoteOn{70, 0.0f, 1.0f}));
    EXPECT_TRUE(f.engine.route_event(0, note_command::NoteOff{70}));
    EXPECT_EQ(f.take(), (std::vector<std::string>{"off 70"}));

    // Moves the clock while the track is muted. On unmuting, the cursor goes to the first note
    // that starts at or after 400, which is key 67 at 500. Keys 60 and 64 span frame 400 but are
    // not started again.
    f.engine.apply_command(command::Transport{transport::Seek{400}});
    f.engine.apply_command(command::TrackMute{0, false});
    EXPECT_TRUE(f.take().empty());
    EXPECT_EQ(t.sequencer.events()[t.sequencer.cursor()].key, 67) << "re-seeked to the first note from frame 400";
}

TEST(EngineCommands, OldTailsHearOnlyAllSoundOffAndKeepTheirIdentities) {
    Fixture f;
    Voiced& tail = f.park_track_0();
    // Makes the tail claim identity 9. A new start with the same identity is refused, as later
    // events for it could mean either note.
    tail.sounding.insert(9);
    EXPECT_FALSE(f.engine.route_event(0, identified_on(9, 1.0f))) << "the identity still sounds in a tail";
    EXPECT_TRUE(f.take().empty());

    f.engine.apply_command(note(0, note_command::AllNotesOff{}));
    EXPECT_EQ(tail.voices, 2u);
    // A single entry: the message reached the current instrument, and the tail keeps its two
    // voices to ring out.
    EXPECT_EQ(f.take(), (std::vector<std::string>{"all notes off"}));
    f.engine.apply_command(note(0, note_command::AllSoundOff{}));
    EXPECT_EQ(tail.voices, 0u);
    // Two entries, one from the current instrument and one from the tail, whose voices are now
    // gone.
    EXPECT_EQ(f.take(), (std::vector<std::string>{"all sound off", "all sound off"}));
}

TEST(EngineCommands, AppliesParamsTempoAndIgnoresWhatItCannotAddress) {
    Fixture f;
    const Expression e{1.0f, 0.5f, 0.0f, 0.0f};
    f.engine.apply_command(command::Params{1, ModularUpdate{e}});
    // The expression is stored on the track as well as passed to the instrument as an update.
    EXPECT_EQ(f.engine.tracks()[1].performance_controls, e);
    ASSERT_TRUE(f.instrument(1).update.has_value());
    // There is no track 7, and the command is ignored.
    f.engine.apply_command(command::Params{7, ModularUpdate{e}});

    f.engine.apply_command(command::MusicalTime{MusicalTimeRecord{std::nullopt, 90.0, true}});
    EXPECT_EQ(f.engine.transport().tempo, 90.0);
    // A tempo that is not valid leaves the last good one, 90, in force. The direct call below
    // reports the refusal by returning false, here for a tempo over 1000000.
    f.engine.apply_command(command::MusicalTime{MusicalTimeRecord{std::nullopt, -5.0, true}});
    EXPECT_EQ(f.engine.transport().tempo, 90.0);
    EXPECT_FALSE(f.engine.set_musical_time(MusicalTimeRecord{std::nullopt, 2e6, true}));

    // None of these has a target here: the engine was built without MIDI inputs or effects, and
    // track 3 does not exist.
    for (const EngineCommand& c : std::vector<EngineCommand>{
             command::Nop{}, command::Midi{3, midi::ChannelMessage{}}, command::ResetMpeInput{15},
             command::EffectParameter{EffectBus::track(3), {}, 1.0}, command::EffectReset{EffectBus::master()}}) {
        f.engine.apply_command(c);
    }
    EXPECT_TRUE(f.take().empty());
}

TEST(EngineCommands, RoutesMidiThroughItsInputHostsAndPublishesTheirStatus) {
    Fixture f;
    auto hosted = Engine::with_midi_inputs(std::move(f.engine), {{15, 0, 2, 0, 1}});
    ASSERT_TRUE(hosted);
    // The engine goes back into the fixture so that its helpers work on it. The instruments keep
    // writing to the same log.
    f.engine = std::move(*hosted);
    const auto on = midi::ChannelMessage::make(midi::ChannelKind::NoteOn, 1, 60, 100);
    f.engine.apply_command(command::Midi{2, on});
    const std::vector<std::string> log = f.take();
    ASSERT_EQ(log.size(), 1u);
    // The receiver picks the note's identity, so only the start of the entry is compared.
    EXPECT_EQ(log[0].substr(0, 3), "On ");
    EXPECT_EQ(f.engine.telemetry()->midi_input(2).active_notes, 1u);
    EXPECT_EQ(f.engine.telemetry()->midi_input(2).present, 1u);

    f.engine.apply_command(command::Midi{1, on});  // no host on input 1
    EXPECT_TRUE(f.take().empty());
    // A reset ends the notes the receiver holds, and the published status shows it at once.
    f.engine.apply_command(command::ResetMpeInput{2});
    EXPECT_EQ(f.engine.telemetry()->midi_input(2).active_notes, 0u);
}

// An MPE note-on walks down once: the receiver hands the start back instead
// of reaching the engine, the engine's note admission decides it, and only
// then does the receiver hold the note or drop it and swallow its release.
TEST(EngineCommands, MpeStartsPassTheNoteAdmissionBeforeTheReceiverHoldsThem) {
    Fixture f(2, 8);
    auto hosted = Engine::with_midi_inputs(std::move(f.engine), {{15, 0, 2, 0, 1}});
    ASSERT_TRUE(hosted);
    f.engine = std::move(*hosted);
    const auto message = [](midi::ChannelKind kind, std::uint8_t velocity) {
        return command::Midi{2, midi::ChannelMessage::make(kind, 1, 60, velocity)};
    };

    // Fills the voice limit, so the engine must refuse the start that the receiver derives from
    // the message.
    f.instrument(1).voices = 8;
    f.engine.apply_command(message(midi::ChannelKind::NoteOn, 100));
    EXPECT_TRUE(f.take().empty());
    EXPECT_EQ(f.engine.refused_notes(), 1u);
    EXPECT_EQ(f.engine.telemetry()->midi_input(2).status_words[0], 1u) << "dropped by the receiver";
    EXPECT_EQ(f.engine.telemetry()->midi_input(2).active_notes, 0u);
    // The receiver never held this note, so its release must not reach the instrument as an event
    // for an unknown identity.
    f.engine.apply_command(message(midi::ChannelKind::NoteOff, 0));
    EXPECT_TRUE(f.take().empty()) << "the refused note's release is swallowed";

    f.instrument(1).voices = 0;
    f.engine.apply_command(message(midi::ChannelKind::NoteOn, 127));
    // In MIDI a note-on with velocity 0 is a note-off, so this ends the note started above.
    f.engine.apply_command(message(midi::ChannelKind::NoteOn, 0));  // a release
    const std::vector<std::string> log = f.take();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].substr(0, 3), "On ");
    EXPECT_EQ(log[1], "event 1") << "the identified release of the held note";
    EXPECT_EQ(f.engine.refused_notes(), 1u);
    EXPECT_EQ(f.engine.telemetry()->midi_input(2).status_words[1], 0u) << "no unmatched release";
}

TEST(EngineCommands, ApplyingCommandsAllocatesNothing) {
    Fixture f;
    // The parked tail makes the gain and all-sound-off commands take their longer path through the
    // old tails as well.
    f.park_track_0();
    f.instrument(1).voices = 3;
    // Built before the guard exists, since filling the vector allocates.
    const std::vector<EngineCommand> commands = {
        command::TrackGain{0, 2.0f},
        command::MasterGain{0.5f},
        note(0, identified_on(5, 0.7f)),
        note(1, note_command::NoteOn{61, 0.0f, 0.7f}),
        note(0, note_command::AllSoundOff{}),
        command::TrackMute{1, true},
        command::TrackMute{1, false},
        command::Transport{transport::Seek{10}},
        command::MusicalTime{MusicalTimeRecord{1.0, 100.0, true}},
    };
    f.take();
    // Has to follow take(), which leaves a log without capacity. The instruments append while the
    // guard counts, and 64 entries leave room for all that these commands log.
    f.log.reserve(64);
    orrin::testing::AllocationGuard guard;
    for (const EngineCommand& c : commands) f.engine.apply_command(c);
    EXPECT_EQ(guard.counts().allocations, 0u);
    // Frees count too: a command that released memory would be as unwelcome here as one that took
    // it.
    EXPECT_EQ(guard.counts().frees, 0u);
}

}  // namespace
}  // namespace orrin::synth
