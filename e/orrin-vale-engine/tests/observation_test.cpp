/*
 * Checks how a tracker turns the packets of a feed into published observations, and when listeners
 * are woken. A tracker gets its target and the time from the caller on each update, sends a
 * request through the feed when the target changes, and takes in the packets that answer it. New
 * packets are held to one publication per 30 ms, while a change of target or state goes out at
 * once. A scripted feed covers the live and replay rules, and a real tap with an engine covers the
 * client feed. The last tests turn to the notifier and the session's own selections.
 */
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "orrin/service/playback/engine/notifications.hpp"
#include "orrin/service/playback/observation/tracker.hpp"
#include "orrin/service/playback/session/session.hpp"

namespace orrin::service {
namespace {

// Times in these tests are in nanoseconds; this is one millisecond.
constexpr std::uint64_t kMs = 1'000'000;

// The render side, scripted: packets queued by the test, requests recorded.
struct ScriptedFeed final : ObservationFeed {
    bool stopped() const override { return is_stopped; }
    std::uint64_t generation() const override { return current_generation; }
    // Keeps the selection with its sequence number, so tests can count requests and answer a
    // particular one. The last argument is ignored.
    void send(const std::optional<ObservationSelection>& selection, std::uint64_t sequence, bool) override {
        requests.push_back({selection, sequence});
    }
    // Hands over the oldest packets first and stops when out is full; what is left stays queued
    // for the next call.
    std::size_t take(std::span<ObservationPacket> out) override {
        std::size_t n = 0;
        while (n < out.size() && !packets.empty()) {
            out[n++] = packets.front();
            packets.pop_front();
        }
        return n;
    }
    // Queues packets for one request; next runs on across calls, so a packet's number does not
    // repeat within a feed.
    void answer(std::uint64_t request_id, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) packets.push_back(ObservationPacket{{}, request_id, next++});
    }

    bool is_stopped = false;
    std::uint64_t current_generation = 0;
    std::uint64_t next = 0;
    std::vector<std::pair<std::optional<ObservationSelection>, std::uint64_t>> requests;
    std::deque<ObservationPacket> packets;
};

// Each call builds a handle of its own. Tests rely on two handles with equal, empty patches still
// counting as different designs, so a handle that should match has to be reused.
synth::compile::CompiledPatchHandle new_handle() {
    return synth::compile::CompiledPatchHandle(std::nullopt, synth::compile::CompiledPatch{});
}

ObservationTarget target_on(std::uint8_t track, const synth::compile::CompiledPatchHandle& handle) {
    ObservationSelection selection;
    selection.kind = 0;
    selection.track = track;
    return ObservationTarget{selection, handle};
}

// The selection goes out at 1 ms, and passes then run every 2 ms from 3 to 199 ms with three
// packets each. The first packet publication is therefore due at 31 ms.
TEST(Observation, PacketsPublishAtMostEvery30Ms) {
    ScriptedFeed feed;
    ObservationTracker tracker(feed, 1, 0);
    const auto handle = new_handle();
    const std::optional<ObservationTarget> target = target_on(0, handle);
    // A new selection publishes at once.
    EXPECT_TRUE(tracker.update_live(target, handle, 1, 1 * kMs));
    ASSERT_EQ(feed.requests.size(), 1U);
    EXPECT_EQ(tracker.published().state, ObservationState::Kind::AwaitingBlock);
    const std::uint64_t request = feed.requests[0].second;

    // Packets stream in every 2 ms pass: one publication per 30 ms.
    std::vector<std::uint64_t> published_at;
    for (std::uint64_t now = 3 * kMs; now <= 200 * kMs; now += 2 * kMs) {
        feed.answer(request, 3);
        if (tracker.update_live(target, handle, 1, now)) published_at.push_back(now);
    }
    ASSERT_FALSE(published_at.empty());
    // One pass of 2 ms is allowed on top of the 30 ms, since an update can publish only when it is
    // called.
    EXPECT_LE(published_at.front(), 31 * kMs + 2 * kMs);
    for (std::size_t i = 1; i < published_at.size(); ++i) EXPECT_GE(published_at[i] - published_at[i - 1], 30 * kMs);
    EXPECT_EQ(tracker.published().state, ObservationState::Kind::Observing);
    EXPECT_EQ(feed.requests.size(), 1U);  // the same target sends no new request

    // A selection change publishes at once, with the next sequence number.
    const std::optional<ObservationTarget> moved = target_on(1, handle);
    EXPECT_TRUE(tracker.update_live(moved, handle, 2, 201 * kMs));
    EXPECT_EQ(feed.requests.back().second, request + 1);
}

// Two different refusals. A target made for another handle waits for its design to run, while
// track 3 is an error because the running design is said to have one track. Neither may send a
// request to the render side.
TEST(Observation, TargetsTheRunningDesignCannotServe) {
    ScriptedFeed feed;
    ObservationTracker tracker(feed, 1, 0);
    const auto running = new_handle();
    tracker.update_live(target_on(0, new_handle()), running, 1, kMs);
    EXPECT_EQ(tracker.published().state, ObservationState::Kind::AwaitingDesign);
    tracker.update_live(target_on(3, running), running, 1, 2 * kMs);
    const auto& state = tracker.published().state;
    ASSERT_TRUE(state.error().has_value());
    EXPECT_EQ(state.error()->message(), "selected audio track is unavailable");
    EXPECT_TRUE(feed.requests.empty());
    // Unchanged, the same refusal publishes nothing new.
    EXPECT_FALSE(tracker.update_live(target_on(3, running), running, 1, 100 * kMs));
}

// Track 1 of a replay: its scene patch, then one replacement.
struct ReplayTables {
    synth::compile::CompiledPatchHandle scene = new_handle();
    synth::compile::CompiledPatchHandle replaced = new_handle();
    // The first table holds the scene patch of each track, with none for track 0. The second holds
    // the replacements of each track: an empty list for track 0 and one patch for track 1. Both
    // handles are declared above source because it is built from them.
    ReplaySource source{std::make_shared<const ReplaySource::PatchList>(ReplaySource::PatchList{std::nullopt, scene}),
                        std::make_shared<const std::vector<ReplaySource::PatchList>>(
                            std::vector<ReplaySource::PatchList>{{}, {replaced}}),
                        9, 11};
};

ObservationPacket packet_on(std::uint8_t track, std::optional<std::uint64_t> generation, std::uint64_t request) {
    ObservationPacket packet;
    packet.record.track = track;
    packet.record.generation = generation;
    packet.request_id = request;
    return packet;
}

TEST(Observation, ReplayLooksPatchesUpAndFollowsItsSelection) {
    ScriptedFeed feed;
    const ReplayTables tables;
    ObservationSelection selection;
    selection.kind = 0;
    selection.track = 1;
    // Opened with a selection: awaiting it under the current sequence count.
    ObservationTracker tracker = ObservationTracker::new_for_replay(feed, 5, 0, tables.source, selection);
    EXPECT_EQ(tracker.published().state, ObservationState::Kind::AwaitingBlock);
    // The request sent on opening has sequence 0, so the packets in the loop below answer request
    // 0.
    EXPECT_EQ(tracker.published().request_id, 0U);
    ASSERT_TRUE(tracker.published().replay_source.has_value());
    EXPECT_EQ(feed.requests.size(), 1U);

    // Each packet names the patch its track played in its generation.
    struct Case {
        std::optional<std::uint64_t> generation;
        const synth::compile::CompiledPatchHandle* patch;
    };
    // Generation 0 is the scene patch, and generation 1 is the first replacement. Generation 2
    // lies past the single replacement, and a packet without a generation names nothing, so both
    // publish without a patch.
    const Case cases[] = {{0, &tables.scene}, {1, &tables.replaced}, {2, nullptr}, {std::nullopt, nullptr}};
    std::uint64_t now = 0;
    for (const Case& c : cases) {
        feed.packets.push_back(packet_on(1, c.generation, 0));
        // A full 30 ms between packets lets each of them be published in its own update.
        now += 30 * kMs;
        ASSERT_TRUE(tracker.update_replay(ReplaySelection{5, selection}, tables.source, now));
        const SessionObservation& published = tracker.published();
        EXPECT_EQ(published.state, ObservationState::Kind::Observing);
        ASSERT_EQ(published.compiled.has_value(), c.patch != nullptr);
        if (c.patch != nullptr) {
            EXPECT_TRUE(published.compiled->same_block(*c.patch));
        }
    }
    // Track 7 is outside both tables and gives no patch.
    EXPECT_EQ(tables.source.patch(7, 0), std::nullopt);
    EXPECT_EQ(feed.requests.size(), 1U);  // the same selection sends nothing new

    // Another slot: a new request at once, the patch dropped until a packet names it.
    ObservationSelection moved = selection;
    // Changing the identity alone, with the same track, is enough to make this a new selection.
    moved.identity = 3;
    now += kMs;
    EXPECT_TRUE(tracker.update_replay(ReplaySelection{5, moved}, tables.source, now));
    EXPECT_EQ(feed.requests.back(), (std::pair{std::optional(moved), std::uint64_t{1}}));
    EXPECT_EQ(tracker.published().state, ObservationState::Kind::AwaitingBlock);
    EXPECT_FALSE(tracker.published().compiled.has_value());

    // A selection made for another observation counts as none: Off, and the request is cleared.
    now += kMs;
    EXPECT_TRUE(tracker.update_replay(ReplaySelection{4, moved}, tables.source, now));
    EXPECT_EQ(tracker.published().state, ObservationState::Kind::Off);
    EXPECT_EQ(feed.requests.back().first, std::nullopt);
}

// The render side samples a track only in the generation a request names:
// after a graph replacement the same selection is asked for again in it.
TEST(Observation, RequestsFollowTheSelectedTracksGeneration) {
    ScriptedFeed feed;
    ObservationTracker live(feed, 1, 0);
    const auto handle = new_handle();
    const std::optional<ObservationTarget> target = target_on(1, handle);
    // Generations are listed by track. The target is track 1, so its request must carry 0; the 4
    // belongs to track 0 and would show that the wrong entry was read.
    const std::uint64_t before[] = {4, 0};
    live.update_live(target, handle, 2, kMs, before);
    ASSERT_EQ(feed.requests.size(), 1U);
    EXPECT_EQ(feed.requests.back().first->generation, 0U);
    live.update_live(target, handle, 2, 2 * kMs, before);
    EXPECT_EQ(feed.requests.size(), 1U);
    const std::uint64_t after[] = {4, 1};
    live.update_live(target, handle, 2, 3 * kMs, after);
    ASSERT_EQ(feed.requests.size(), 2U);
    EXPECT_EQ(feed.requests.back().first->generation, 1U);
    // The generation is filled into the request and not into the published selection, which still
    // equals what was asked for.
    EXPECT_EQ(live.published().selection, target->selection);  // shown as the panel asked

    ScriptedFeed saved;
    const ReplayTables tables;
    ObservationTracker replay = ObservationTracker::new_for_replay(saved, 5, 0, tables.source, std::nullopt);
    ObservationSelection selection;
    selection.kind = 0;
    selection.track = 1;
    replay.update_replay(ReplaySelection{5, selection}, tables.source, kMs);
    ASSERT_EQ(saved.requests.size(), 1U);
    EXPECT_EQ(saved.requests.back().first->generation, 0U);
    // A replay has no list of generations passed in; the tracker reads the current one from the
    // feed, so changing it there brings a new request for the same selection.
    saved.current_generation = 1;  // the render side reported the replaced track
    replay.update_replay(ReplaySelection{5, selection}, tables.source, 2 * kMs);
    ASSERT_EQ(saved.requests.size(), 2U);
    EXPECT_EQ(saved.requests.back().first->generation, 1U);
    replay.update_replay(ReplaySelection{5, selection}, tables.source, 3 * kMs);
    EXPECT_EQ(saved.requests.size(), 2U);
}

TEST(Observation, WorkerFiguresFollowThe30MsRule) {
    ScriptedFeed feed;
    ObservationTracker tracker(feed, 1, 0);
    // Changed figures do not go out at once as a selection does: they are held back at 10 ms and
    // published at 30 ms.
    tracker.set_clock(ObservationClock{4800, 48000});
    EXPECT_FALSE(tracker.update_live(std::nullopt, std::nullopt, 1, 10 * kMs));
    EXPECT_TRUE(tracker.update_live(std::nullopt, std::nullopt, 1, 30 * kMs));
    EXPECT_EQ(tracker.published().clock, (ObservationClock{4800, 48000}));
    // Setting equal figures again is no change, so nothing is published at 90 ms although 60 ms
    // have passed.
    tracker.set_clock(ObservationClock{4800, 48000});
    EXPECT_FALSE(tracker.update_live(std::nullopt, std::nullopt, 1, 90 * kMs));
}

TEST(Observation, StoppedAndUnchangedNeverWakes) {
    auto headless = PlaybackSession::new_headless(nullptr);
    int wakes = 0;
    ASSERT_TRUE(headless.shared->wake->install([&] { ++wakes; }));
    EngineNotifier notifier;
    EXPECT_TRUE(notifier.publish(*headless.shared, 0));
    // 250 passes over half a second, the first at the same instant as the call above. Nothing has
    // changed and audio is stopped, so the single wake of that first call stays the only one.
    for (std::uint64_t now = 0; now < 500 * kMs; now += 2 * kMs) notifier.publish(*headless.shared, now);
    EXPECT_EQ(wakes, 1);
    // A change wakes at once; running wakes at least every 30 ms.
    headless.shared->status.lock()->audio_running = true;
    EXPECT_TRUE(notifier.publish(*headless.shared, 501 * kMs));
    EXPECT_FALSE(notifier.publish(*headless.shared, 503 * kMs));
    EXPECT_TRUE(notifier.publish(*headless.shared, 531 * kMs));
}

// The feed over a real tap: records of an older selection answer no request,
// and a dropped tap reads as a stopped source.
TEST(Observation, ClientFeedAnswersTheNewestRequestOnly) {
    synth::EngineSpec spec;
    synth::TrackSpec track;
    track.instrument = synth::factory_instrument(synth::InstrumentSpec{synth::SubtractiveConfig{}, 4});
    spec.tracks.push_back(std::move(track));
    synth::Engine engine = synth::Engine::build_unlimited(std::move(spec), 48000.0f);
    auto created = synth::ObservationTap::create(48000, 0, 64, 1000);
    ASSERT_TRUE(created.has_value());
    // Held in an optional so that the tap can be destroyed halfway through while the feed lives
    // on.
    auto tap = std::make_optional(std::move(created->first));
    ClientObservationFeed feed(std::move(created->second));
    ObservationTracker tracker(feed, 1, 0);
    const auto handle = new_handle();

    tracker.update_live(target_on(0, handle), handle, 1, kMs);
    // Serving comes after the update that sent request 1, and the update at 40 ms then collects
    // the record. That is 39 ms after the first publication, so the 30 ms rule does not hold it
    // back.
    tap->serve(engine, 512, std::nullopt);
    tracker.update_live(target_on(0, handle), handle, 1, 40 * kMs);
    ASSERT_TRUE(tracker.published().packet.has_value());
    EXPECT_EQ(tracker.published().packet->request_id, 1U);
    EXPECT_EQ(tracker.published().history_count, 1U);
    ASSERT_TRUE(tracker.published().history);
    EXPECT_EQ(tracker.published().history->size(), 1U);
    EXPECT_EQ(tracker.published().history->back().record.position, tracker.published().packet->record.position);

    // A record of the first selection arrives after the second was sent.
    tap->serve(engine, 1024, std::nullopt);
    EXPECT_EQ(feed.client().channel->published.load(), 2U);
    ObservationTarget other = target_on(0, handle);
    // The track stays the same; the different identity makes it a new selection with a request of
    // its own.
    other.selection.identity = 8;
    EXPECT_TRUE(tracker.update_live(other, handle, 1, 41 * kMs));
    EXPECT_EQ(tracker.published().request_id, 2U);
    EXPECT_EQ(tracker.published().state, ObservationState::Kind::AwaitingBlock);
    EXPECT_EQ(tracker.published().history_count, 0U);
    EXPECT_FALSE(tracker.published().history);  // a new selection empties it
    tap->serve(engine, 1536, std::nullopt);
    tracker.update_live(other, handle, 1, 80 * kMs);
    ASSERT_TRUE(tracker.published().packet.has_value());
    EXPECT_EQ(tracker.published().packet->request_id, 2U);
    EXPECT_EQ(tracker.published().history_count, 1U);  // the older record was not counted

    EXPECT_FALSE(feed.stopped());
    tap.reset();
    // 1 ms after the last update, yet the closed source is published at once, as a change of
    // state.
    EXPECT_TRUE(tracker.update_live(other, handle, 1, 81 * kMs));
    ASSERT_TRUE(tracker.published().state.error().has_value());
    EXPECT_EQ(tracker.published().state.error()->kind(), ObservationError::Kind::Disconnected);
    EXPECT_FALSE(tracker.published().history);  // and so does the close
}

TEST(Observation, SessionTargetAndReplaySelection) {
    auto headless = PlaybackSession::new_headless(nullptr);
    PlaybackSession& session = headless.session;
    const auto handle = new_handle();
    ObservationSelection selection;
    selection.kind = 0;
    session.set_observation_target(selection, handle);
    ASSERT_TRUE(session.observation_target().has_value());
    EXPECT_TRUE(session.observation_target()->compiled.same_block(handle));
    // An empty selection clears the target even though a handle is passed along with it.
    session.set_observation_target(std::nullopt, handle);
    EXPECT_FALSE(session.observation_target().has_value());

    // A replay selection made with an outdated observation identity is ignored.
    headless.shared->status.lock()->performance_replay = true;
    SessionObservation observation;
    // Publishes observation 5 with a replay source. A selection carrying 4 was made for an earlier
    // observation and must leave nothing stored, while the same selection carrying 5 is kept.
    observation.observation_id = 5;
    observation.replay_source = ReplaySource{};
    session.publish_observation(observation);
    session.set_replay_selection(4, selection);
    EXPECT_FALSE(session.replay_selection_copy().has_value());
    session.set_replay_selection(5, selection);
    EXPECT_EQ(session.replay_selection_copy(), (ReplaySelection{5, selection}));
}

}  // namespace
}  // namespace orrin::service
