/*
 * The tests drive headless playback sessions from the GUI side and then read the slots, flags and
 * counters in the shared state to see what a worker would find there. No real worker runs, so a
 * test plays that part itself by planting values in a slot, taking them out or setting status
 * flags. Calls such as starting, stopping and publishing leave a design request in a one-place
 * slot, while commands and MIDI requests go through bounded queues. The later tests cover tempo
 * and position limits, MIDI routing, two threads sharing the slots, and the clock-change slot on
 * its own.
 */
#include "orrin/service/playback/session/session.hpp"

#include "orrin/service/playback/engine/clock_change.hpp"
#include "orrin/synth/schedule/render.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace orrin::service {
namespace {

// Every call builds a separate handle, even though the content is equal. Reuse of prepared work
// depends on the handle itself, so a test that needs the same design twice must keep one handle
// and pass it on.
CompiledPatchHandle empty_session_handle() {
    return CompiledPatchHandle(std::nullopt, synth::compile::CompiledPatch{});
}

// The default argument is evaluated at each call, so two plain session_design() calls carry two
// different handles.
DesignPublication session_design(CompiledPatchHandle handle = empty_session_handle()) {
    return DesignPublication{std::move(handle), std::make_shared<const fx::EffectDocument>(), {}, 0, 0};
}

// Only the revision varies, so a request planted in a slot can be recognised later by that number.
DesignRequest request(std::uint64_t revision) {
    return DesignRequest{fx::EffectDocument{}, empty_session_handle(), revision, 0, nullptr, nullptr, false};
}

// The two references point into headless, which is declared first because members are initialised
// in that order. The framework builds a new fixture for each test, so counters start at zero and
// slots start empty.
struct SessionFixture : ::testing::Test {
    PlaybackSession::Headless headless = PlaybackSession::new_headless(nullptr);
    PlaybackSession& session = headless.session;
    SessionShared& shared = *headless.shared;
};

using Session = SessionFixture;

TEST_F(Session, StartAudioTextsAndRefusals) {
    EXPECT_TRUE(session.start_audio(session_design(), 1, true));
    EXPECT_EQ(session.state().status_text, "Opening recording session");
    EXPECT_TRUE(session.state().recording.has_value());
    // The guard returned by lock() is a temporary that ends with its statement. Keep it that way:
    // a guard held across a session call could block that call on the same slot.
    EXPECT_TRUE(shared.pending_design.lock()->has_value());
    // While opening: refused, nothing changed.
    const std::uint64_t generation = shared.start_generation.load();
    // This is a copy, so comparing it after the refused call covers the whole snapshot. The second
    // call asks for revision 2 without recording, and either would show if it had been partly
    // applied.
    const PlaybackSnapshot before = session.state();
    EXPECT_FALSE(session.start_audio(session_design(), 2, false));
    EXPECT_EQ(session.state(), before);
    EXPECT_EQ(shared.start_generation.load(), generation);

    // The fixture's session is still opening and would refuse, so the start without recording
    // needs a session of its own.
    auto fresh = PlaybackSession::new_headless(nullptr);
    EXPECT_TRUE(fresh.session.start_audio(session_design(), 1, false));
    EXPECT_EQ(fresh.session.state().status_text, "Opening audio output");
    EXPECT_FALSE(fresh.session.state().recording.has_value());
}

TEST_F(Session, StartAudioWaitsForTheGuiToTakeAnEvent) {
    *shared.pending_event.lock() = SessionEvent(std::string("recording failed"));
    // An event nobody has taken counts as activity even though no audio runs. The start is refused
    // with the generation still at 0, and works once take_event() has emptied the slot.
    EXPECT_TRUE(session.is_active());
    EXPECT_FALSE(session.start_audio(session_design(), 1, false));
    EXPECT_EQ(session.state().status_text, "Audio stopped");
    EXPECT_EQ(shared.start_generation.load(), 0U);
    EXPECT_TRUE(session.take_event().has_value());
    EXPECT_TRUE(session.start_audio(session_design(), 1, false));
}

TEST_F(Session, StopWhenIdleResetsWithoutNewGeneration) {
    shared.status.lock()->status_text = "something";
    *shared.pending_design.lock() = request(0);
    // Nothing is running, so there is no worker to tell: the leftover request is dropped, the
    // whole snapshot goes back to its stopped value and the generation stays at 0.
    session.stop_audio(session_design(), 1);
    EXPECT_EQ(session.state(), PlaybackSnapshot::stopped());
    EXPECT_EQ(session.state().status_text, "Audio stopped");
    EXPECT_EQ(shared.start_generation.load(), 0U);
    EXPECT_FALSE(shared.pending_design.lock()->has_value());
}

TEST_F(Session, StopWhileOpeningPublishesTheCloseRequest) {
    ASSERT_TRUE(session.start_audio(session_design(), 1, false));
    // The start moved the generation from 0 to 1 and the stop moves it to 2. The stop's request,
    // with start off and revision 2, takes the place of the start request that nobody had taken.
    session.stop_audio(session_design(), 2);
    EXPECT_EQ(session.state().status_text, "Finishing audio session");
    EXPECT_EQ(shared.start_generation.load(), 2U);
    auto pending = shared.pending_design.take();
    ASSERT_TRUE(pending.has_value());
    EXPECT_FALSE(pending->start);
    EXPECT_EQ(pending->revision, 2U);
    EXPECT_EQ(shared.design_generation.load(), 2U);
    // A start publication after the stop finds live input off and leaves the slot alone.
    *shared.pending_design.lock() = request(7);
    session.publish_design(session_design(), 8, true);
    EXPECT_EQ((*shared.pending_design.lock())->revision, 7U);
}

TEST_F(Session, SpentIdentitiesQueueNothing) {
    shared.audio_request_counter.store(std::numeric_limits<std::uint64_t>::max());
    // With live input off a start publication would be dropped anyway. Turning it on leaves the
    // spent counter as the only reason for the empty slot.
    shared.live_input.store(true);
    session.publish_design(session_design(), 1, true);
    EXPECT_FALSE(shared.pending_design.lock()->has_value());
    EXPECT_EQ(session.state().status_text, kIdentitiesExhausted);

    // Overwriting the text first proves that the next call writes the message itself, instead of
    // leaving the one from the publication above.
    shared.status.lock()->status_text = "x";
    EXPECT_FALSE(session.start_performance(nullptr, {}));
    EXPECT_EQ(session.state().status_text, kIdentitiesExhausted);
    EXPECT_FALSE(shared.pending_performance.lock()->has_value());
    EXPECT_FALSE(session.state().audio_opening);
}

TEST_F(Session, SendCommandDropsWithoutLiveInputAndPanicsWhenFull) {
    // Without live input the call still reports success although the command is discarded, so true
    // does not mean that the command was queued.
    EXPECT_TRUE(session.send_command(synth::command::Nop{}));
    EXPECT_FALSE(headless.receivers.commands.try_recv().has_value());
    shared.live_input.store(true);
    // Nothing drains the queue here, so the loop fills it exactly. One more command is refused and
    // raises the panic flag, which tells the worker that input was lost.
    for (std::size_t i = 0; i < kCommandCapacity; ++i) ASSERT_TRUE(session.send_command(synth::command::Nop{}));
    EXPECT_FALSE(shared.panic_requested.load());
    EXPECT_FALSE(session.send_command(synth::command::Nop{}));
    EXPECT_TRUE(shared.panic_requested.load());
}

TEST_F(Session, MidiRequestQueueOfEight) {
    for (std::size_t i = 0; i < kMidiRequestCapacity; ++i) {
        EXPECT_TRUE(session.send_request(midi_request::Connect{"port"}));
    }
    // A different kind of request is refused too: the limit counts requests, whatever they ask
    // for.
    EXPECT_FALSE(session.send_request(midi_request::Refresh{}));
}

TEST_F(Session, PreparedWorkIsReusedOnlyForTheSameHandle) {
    const CompiledPatchHandle handle = empty_session_handle();
    auto prepared_effects = std::make_shared<PreparedChain>();
    *shared.prepared_design.lock() = PreparedDesign{prepared_effects, nullptr, false, 500, session_design(handle)};
    shared.live_input.store(true);
    // The same handle lets the publication take over id 500 and the chain, and revision 9 is noted
    // as having reused the effects. The replacement revision stays at 0 because only effects had
    // been prepared.
    session.publish_design(session_design(handle), 9, true);
    auto kept = shared.pending_design.take();
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->request_id, 500U);
    EXPECT_EQ(kept->prepared_effects, prepared_effects);
    EXPECT_EQ(shared.reused_effects_revision.load(), 9U);
    EXPECT_EQ(shared.reused_replacement_revision.load(), 0U);

    // Equal content in another handle is another design.
    *shared.prepared_design.lock() = PreparedDesign{prepared_effects, nullptr, false, 600, session_design(handle)};
    // The new handle gets a fresh id and no chain. The prepared work is dropped as well, so it
    // cannot be matched by a later publication.
    session.publish_design(session_design(empty_session_handle()), 10, true);
    auto fresh = shared.pending_design.take();
    ASSERT_TRUE(fresh.has_value());
    EXPECT_NE(fresh->request_id, 600U);
    EXPECT_EQ(fresh->prepared_effects, nullptr);
    EXPECT_FALSE(shared.prepared_design.lock()->has_value());
}

TEST(SessionMusical, TempoAndPositionBounds) {
    // A null error marks a case that must be accepted.
    struct Case {
        std::optional<double> position;
        std::optional<double> tempo;
        const char* error;
    };
    const char* kTempo = "tempo must be finite and in (0, 1000000] BPM";
    const char* kPosition = "quarter-note position outside the supported finite range";
    // This is 2 to the power 53, up to which a double holds every whole number. The limit itself
    // is accepted on both sides, and the next double above it, 9007199254740994, is refused.
    const double two53 = 9007199254740992.0;
    // The tempo range is open at the bottom and closed at the top: both zeros fail while the
    // smallest positive double passes, and 1000000 passes while 1000000.000001 fails. NaN needs
    // its own case because every ordered comparison with it is false.
    const Case cases[] = {
        {std::nullopt, 1'000'000.0, nullptr},
        {std::nullopt, 0.0, kTempo},
        {std::nullopt, -0.0, kTempo},
        {std::nullopt, 1'000'000.000001, kTempo},
        {std::nullopt, std::numeric_limits<double>::quiet_NaN(), kTempo},
        {std::nullopt, std::numeric_limits<double>::denorm_min(), nullptr},
        {two53, std::nullopt, nullptr},
        {-two53, std::nullopt, nullptr},
        {std::nextafter(two53, 1e300), std::nullopt, kPosition},
        {std::numeric_limits<double>::infinity(), std::nullopt, kPosition},
    };
    for (const Case& c : cases) {
        // A new session for each case keeps an accepted value from reaching the next one, so a
        // refusal can be checked against the default clock state.
        auto headless = PlaybackSession::new_headless(nullptr);
        const auto result = headless.session.set_musical_time({c.position, c.tempo, true});
        if (c.error == nullptr) {
            EXPECT_TRUE(result.has_value());
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), c.error);
            EXPECT_EQ(headless.session.state().musical, MusicalClockState{});
        }
    }
}

TEST_F(Session, ClockChangeWhileRunningAwaitsItsCompletion) {
    // Stopped: applies at once, with no frame.
    ASSERT_TRUE(session.set_musical_time({std::nullopt, 90.0, false}).has_value());
    EXPECT_EQ(session.state().musical.time, (MusicalTime{0.0, 90.0, false}));
    EXPECT_FALSE(session.state().musical.applied_frame.has_value());

    // Setting the flag by hand sends the next change down the running path, where it waits for a
    // completion instead of applying at once.
    shared.status.lock()->audio_running = true;
    ASSERT_TRUE(session.set_musical_time({4.0, std::nullopt, true}).has_value());
    EXPECT_TRUE(session.state().musical.awaiting);
    EXPECT_EQ(session.set_musical_time({1.0, std::nullopt, true}).error(), "Waiting for the previous clock change");
    // A completion counts only if it carries the pending id. The one with id + 1 is ignored and
    // the request goes on waiting; the matching one ends the wait and records frame 512.
    const std::uint64_t id = shared.musical.lock()->pending_id();
    shared.musical.lock()->complete({MusicalTime{4.0, std::nullopt, true}, 512, id + 1});
    EXPECT_TRUE(session.state().musical.awaiting);
    shared.musical.lock()->complete({MusicalTime{4.0, std::nullopt, true}, 512, id});
    EXPECT_FALSE(session.state().musical.awaiting);
    EXPECT_EQ(session.state().musical.applied_frame, 512U);
    // The request gave no tempo, so the 90 BPM set while stopped is kept beside the new position.
    EXPECT_EQ(session.state().musical.time, (MusicalTime{4.0, 90.0, true}));

    ASSERT_TRUE(session.set_musical_time({8.0, std::nullopt, true}).has_value());
    const std::uint64_t stopped_id = shared.musical.lock()->pending_id();
    // Cancelling ends the wait with a message, and the state keeps the id so that the caller can
    // tell which request was dropped.
    shared.musical.lock()->cancel_pending();
    EXPECT_EQ(session.state().musical.message, kStoppedBeforeClockChange);
    EXPECT_EQ(session.state().musical.request_id, stopped_id);
}

TEST(SessionRouting, ValidationAndFilter) {
    using midi::ChannelKind;
    using midi::ChannelMessage;
    // The stored channel counts from 0, so 16 would be a seventeenth channel.
    EXPECT_EQ(validate_midi_routing({1, 16, 3}).error(), "MIDI channel must be between 1 and 16");
    // Each MPE zone needs a master channel. Two zones leave 16 - 2 = 14 members, so 8 + 7 = 15 is
    // too many, while a single zone can have 15.
    EXPECT_EQ(validate_midi_routing({2, 8, 7}).error(), "invalid MPE member counts: lower 8, upper 7");
    EXPECT_EQ(validate_midi_routing({2, 15, 0}), (MpeLayout{1, 15, 0}));
    EXPECT_EQ(validate_midi_routing({2, 0, 0}), (MpeLayout{1, 0, 0}));
    // In mode 1 the third number is ignored, and in mode 0 both numbers are, so out-of-range
    // leftovers there are no error.
    EXPECT_EQ(validate_midi_routing({1, 3, 9}), (MpeLayout{1, 1, 0}));
    EXPECT_EQ(validate_midi_routing({0, 99, 99}), MpeLayout{});

    const MidiRouting one{1, 3, 0};
    // Mode 1 passes only its own channel and moves the message to channel 0. Controller 64, the
    // sustain pedal, and pitch bend get through; controller 7, program changes and notes from
    // channel 2 do not.
    EXPECT_EQ(route_channel_message(one, ChannelMessage::make(ChannelKind::ControlChange, 3, 64, 127)),
              ChannelMessage::make(ChannelKind::ControlChange, 0, 64, 127));
    EXPECT_EQ(route_channel_message(one, ChannelMessage::make(ChannelKind::ControlChange, 3, 7, 100)), std::nullopt);
    EXPECT_EQ(route_channel_message(one, ChannelMessage::make(ChannelKind::ProgramChange, 3, 5)), std::nullopt);
    EXPECT_EQ(route_channel_message(one, ChannelMessage::make(ChannelKind::NoteOn, 2, 60, 100)), std::nullopt);
    EXPECT_EQ(route_channel_message(one, ChannelMessage::make(ChannelKind::PitchBend, 3, 1, 64)),
              ChannelMessage::make(ChannelKind::PitchBend, 0, 1, 64));
    const auto mpe = ChannelMessage::make(ChannelKind::ProgramChange, 9, 5);
    // Mode 2 returns the message unchanged, even on channel 9 with seven lower members, and mode 0
    // lets nothing through.
    EXPECT_EQ(route_channel_message({2, 7, 0}, mpe), mpe);
    EXPECT_EQ(route_channel_message({0, 0, 0}, mpe), std::nullopt);
}

TEST_F(Session, RoutingRefusedWhileAudioIsBusy) {
    EXPECT_EQ(session.set_midi_routing({1, 16, 0}).error(), "MIDI channel must be between 1 and 16");
    ASSERT_TRUE(session.set_midi_routing({1, 3, 0}).has_value());
    EXPECT_EQ(shared.midi_routing.copy(), (MidiRouting{1, 3, 0}));
    ASSERT_TRUE(session.start_audio(session_design(), 1, false));
    // This routing is valid on its own, so the refusal comes from the audio that is opening, and
    // the stored routing stays as it was.
    EXPECT_EQ(session.set_midi_routing({2, 0, 0}).error(), "Stop audio before changing MIDI routing");
    EXPECT_EQ(shared.midi_routing.copy(), (MidiRouting{1, 3, 0}));
}

// The GUI starts, stops, publishes and sends while a stand-in worker takes
// the slots and drains the channel; nothing deadlocks and the last
// publication is the one left.
TEST(SessionConcurrent, GuiAndWorkerShareTheSlots) {
    auto headless = PlaybackSession::new_headless(nullptr);
    SessionShared& shared = *headless.shared;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        while (!done.load()) {
            while (headless.receivers.commands.try_recv()) {
            }
            // take() moves the request out and releases the design slot before the status lock is
            // taken, so the two locks are never held together here.
            if (auto request = shared.pending_design.take(); request && request->start) {
                auto status = shared.status.lock();
                // The GUI may have stopped the session since the request was taken. Checking both
                // flags under the status lock keeps a stopped session from being marked as
                // running.
                if (status->audio_opening && shared.live_input.load()) {
                    status->audio_opening = false;
                    status->audio_running = true;
                }
            }
            shared.panic_requested.exchange(false);
            (void)shared.musical.lock()->claim();
        }
    });
    const CompiledPatchHandle handle = empty_session_handle();
    for (std::uint64_t i = 1; i <= 2000; ++i) {
        // The results are ignored on purpose: a start may be refused while an earlier session is
        // still finishing, and that is no failure here.
        headless.session.start_audio(session_design(handle), i, false);
        headless.session.send_command(synth::command::Nop{});
        headless.session.publish_design(session_design(handle), i, true);
        (void)headless.session.state();
        headless.session.stop_audio(session_design(handle), i);
    }
    done.store(true);
    worker.join();
    // The worker has been joined, so nothing can take this request before it is checked. It is not
    // a start publication, so it is queued although the last stop turned live input off.
    headless.session.publish_design(session_design(handle), 99999, false);
    EXPECT_EQ((*shared.pending_design.lock())->revision, 99999U);
}

}  // namespace
}  // namespace orrin::service

namespace orrin::service {
namespace {

TEST(ClockChangeSlot, OneInFlightAndStoppedBeforeApplying) {
    // The renderer is never run, so no submitted change can complete and each request must end
    // through finish().
    auto [producer, renderer] = synth::ScheduleChannel::create(16);
    ClockChange slot;
    EXPECT_FALSE(slot.finish().has_value());
    // A refused request does not occupy the slot, which is why the next begin() succeeds.
    EXPECT_EQ(slot.begin({std::nullopt, 0.0, true}, 1).error(), "tempo must be finite and in (0, 1000000] BPM");
    ASSERT_TRUE(slot.begin({4.0, std::nullopt, true}, 7).has_value());
    EXPECT_EQ(slot.begin({5.0, std::nullopt, true}, 8).error(), "Previous clock request still owns its completion");
    // Submitted; nothing rendered yet.
    EXPECT_FALSE(slot.poll(producer, 0).has_value());
    EXPECT_FALSE(slot.poll(producer, 0).has_value());
    // Finishing turns the unanswered request into a stopped outcome with its id, 7, and frees the
    // slot for the next one.
    const auto ended = slot.finish();
    ASSERT_TRUE(ended.has_value());
    EXPECT_EQ(std::get<std::string>(ended->outcome), kStoppedBeforeClockChange);
    EXPECT_EQ(ended->request_id, 7U);
    EXPECT_FALSE(slot.busy());
    // Never submitted: stopped as well.
    ASSERT_TRUE(slot.begin({1.0, std::nullopt, false}, 9).has_value());
    EXPECT_EQ(std::get<std::string>(slot.finish()->outcome), kStoppedBeforeClockChange);
}

}  // namespace
}  // namespace orrin::service
