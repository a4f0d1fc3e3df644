/*
 * Checks the hand-over points of a PlaybackSession without any audio behind it. The tests play
 * both sides: they store a request as a client would, take it as a worker would, publish a result
 * and read it back. A request slot is emptied by the first take, whereas a published snapshot
 * stays readable.
 */
#include <gtest/gtest.h>

#include "orrin/service/playback/session/session.hpp"

namespace orrin::service {
namespace {

TEST(SessionHarness, SlotsTakenOnceAndSnapshotsAsStored) {
    auto headless = PlaybackSession::new_headless(nullptr);
    PlaybackSession& session = headless.session;

    // The revision of 3 serves to recognise the request when it is taken out again.
    session.store_pending_design(
        DesignRequest{fx::EffectDocument{}, CompiledPatchHandle(std::nullopt, {}), 3, 4, nullptr, nullptr, true});
    const auto taken = session.take_pending_design();
    ASSERT_TRUE(taken.has_value());
    EXPECT_EQ(taken->revision, 3U);
    EXPECT_FALSE(session.take_pending_design().has_value());
    // The performance slot is separate from the design slot and was never filled.
    EXPECT_FALSE(session.take_pending_performance().has_value());

    PlaybackSnapshot published = PlaybackSnapshot::stopped();
    published.status_text = "Audio running";
    published.audio_running = true;
    // Deliberately different from the 120 held in the settings, so the two ways of reading the
    // state can be told apart below.
    published.musical.time.tempo = 77.0;
    published.frames = 4096;
    session.publish_snapshot(published);
    EXPECT_EQ(session.snapshot(), published);
    // state() refreshes the clock from the settings; snapshot() does not.
    EXPECT_EQ(session.state().musical.time.tempo, 120.0);

    // The three values are packed one per byte, lowest first: 0x02, 0x03 and 0x07 come out as {2,
    // 3, 7}. Publishing leaves the shared midi_routing at zero.
    session.set_published_midi_routing(0x00070302);
    EXPECT_EQ(session.observe_state().routing, (MidiRouting{2, 3, 7}));
    EXPECT_EQ(headless.shared->midi_routing.copy(), (MidiRouting{0, 0, 0}));
}

TEST(SessionHarness, ClockChangeTakenOnceAndCompleted) {
    auto headless = PlaybackSession::new_headless(nullptr);
    PlaybackSession& session = headless.session;
    EXPECT_FALSE(session.take_clock_change().has_value());
    // The flag is set by hand to get the running case. The temporary lock ends with this
    // statement, before the session is called again.
    headless.shared->status.lock()->audio_running = true;
    ASSERT_TRUE(session.set_musical_time({2.0, std::nullopt, true}).has_value());
    const auto change = session.take_clock_change();
    ASSERT_TRUE(change.has_value());
    EXPECT_FALSE(session.take_clock_change().has_value());
    // Taking the change does not complete it: the clock keeps waiting until an update is
    // published.
    EXPECT_TRUE(session.musical_settings().clock_state().awaiting);
    // The request id that came with the change is sent back, which ties this answer to that
    // request.
    session.publish_clock_update({std::string("Clock change was cancelled before application"), 0, change->second});
    const MusicalClockState clock = session.state().musical;
    EXPECT_FALSE(clock.awaiting);
    EXPECT_EQ(clock.message, "Clock change was cancelled before application");
    EXPECT_EQ(clock.request_id, change->second);
    EXPECT_EQ(clock.time.position, 0.0);
}

}  // namespace
}  // namespace orrin::service
