/*
 * Drives the engine worker by hand against fake outputs and checks what reaches the output and
 * what the client sees. A test asks for something through the session or its shared state, calls
 * step() for each pass it wants, then reads the session snapshot, the shared state and the
 * OutputLog. A request just waits until a step or end() picks it up, so the order of requests and
 * steps is the heart of these tests. The concurrent test at the end instead gives the worker its
 * own thread and has to wait for it.
 */
#include "orrin/service/playback/engine/worker.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace orrin::service {
namespace {

// Holds an empty compiled patch and an empty effect document, since the tests look at control flow
// and not at sound. Designs are told apart by the number passed beside them:
// publish_design(worker_design(), 11, true) shows up in the log as revision 11.
DesignPublication worker_design() {
    return DesignPublication{CompiledPatchHandle(std::nullopt, synth::compile::CompiledPatch{}),
                             std::make_shared<const fx::EffectDocument>(),
                             {},
                             0,
                             0};
}

// What the fake output saw, shared with the test after the worker dropped it.
struct OutputLog {
    // One entry per submit_commands call, whatever the outcome, so a batch that is deferred and
    // offered again appears twice.
    std::vector<std::vector<EngineCommand>> batches;
    std::vector<std::uint64_t> applied_revisions;
    std::size_t opens = 0;
    std::size_t finishes = 0;
    // Copied from the open request, then read by finish() to decide whether there is a recording
    // to hand back.
    bool record = false;
    SubmitOutcome submit = SubmitOutcome::Accepted;
    std::size_t defer_updates = 0;  // how many updates come back Deferred first
    std::optional<std::string> upkeep_failure;
    std::optional<std::string> open_failure;
};

// Live output whose answers are scripted through the log. The test changes the log between steps
// to make the next call defer or fail, and can still read it once the worker has destroyed this
// object.
class FakeLive final : public LiveAudio {
public:
    explicit FakeLive(std::shared_ptr<OutputLog> log) : log_(std::move(log)) {}
    Status<std::string> upkeep(SessionShared&) override {
        if (log_->upkeep_failure) return orrin::fail(*log_->upkeep_failure);
        return {};
    }
    ApplyOutcome apply_update(DesignRequest update) override {
        if (log_->defer_updates > 0) {
            --log_->defer_updates;
            // The request is moved back to the caller, so the worker owns it again and can retry
            // it or replace it with a newer one.
            return graph_outcome::Deferred{std::move(update)};
        }
        log_->applied_revisions.push_back(update.revision);
        return graph_outcome::Applied{};
    }
    SubmitOutcome submit_commands(std::span<const EngineCommand> commands, std::string* failure) override {
        log_->batches.emplace_back(commands.begin(), commands.end());
        if (log_->submit == SubmitOutcome::Failed && failure) *failure = "scheduled command capacity is full";
        return log_->submit;
    }
    void observe(SessionShared&, std::uint64_t) override {}
    PlaybackSnapshot running_snapshot() override {
        auto snapshot = PlaybackSnapshot::stopped();
        snapshot.status_text = "Audio running";
        snapshot.audio_running = true;
        snapshot.sample_rate = 44100;
        return snapshot;
    }
    std::optional<LiveEditChannel> effect_channel() override { return std::nullopt; }
    std::optional<SessionEvent> finish(SessionShared&) override {
        ++log_->finishes;
        if (!log_->record) return std::nullopt;
        return SessionEvent{std::string("recorded")};
    }

private:
    std::shared_ptr<OutputLog> log_;
};

// Reports its shutdown through a raw pointer to a flag, because the worker destroys the run
// itself. The flag must outlive the worker.
class FakeReplay final : public ReplayRun {
public:
    explicit FakeReplay(bool* shut) : shut_(shut) {}
    void shutdown() override { *shut_ = true; }
    Result<bool, std::string> poll(SessionShared&, std::uint64_t) override { return false; }
    PlaybackSnapshot snapshot() override {
        auto snapshot = PlaybackSnapshot::stopped();
        snapshot.audio_running = true;
        snapshot.performance_replay = true;
        snapshot.status_text = "Replaying";
        return snapshot;
    }
    SavedControlEndpoint* endpoint() override { return nullptr; }
    SessionObservation observation() override { return {}; }

private:
    bool* shut_;
};

// A session and a worker wired together without a thread. Two of the service lambdas capture this,
// so a rig must stay where it was built. Members are destroyed in reverse order, so the worker
// goes first, while the clock value, the replay flag and the log still exist.
struct WorkerRig {
    WorkerRig() {
        auto [built, receivers] = PlaybackSession::build(nullptr);
        session.emplace(std::move(built));
        WorkerServices services;
        services.now_ns = [this] { return now; };
        services.midi_fixture = MidiFixture::create();
        services.open_live = [log = log](LiveOpen start,
                                         MidiInputSession&) -> Result<std::unique_ptr<LiveAudio>, std::string> {
            // Counted and recorded before the failure check, so a refused open leaves its trace in
            // the log too.
            ++log->opens;
            log->record = start.record;
            if (log->open_failure) return orrin::fail(*log->open_failure);
            return std::unique_ptr<LiveAudio>(std::make_unique<FakeLive>(log));
        };
        services.start_replay = [this](PerformanceRequest, const std::shared_ptr<dsp::SynthesisBudget>&,
                                       synth::StreamIdentity) -> Result<std::unique_ptr<ReplayRun>, std::string> {
            return std::unique_ptr<ReplayRun>(std::make_unique<FakeReplay>(&replay_shut));
        };
        worker.emplace(session->shared_handle(), std::move(receivers), std::move(services));
    }

    void start(bool record = false) {
        // start_audio only places the request; the step after it opens the output. A test that
        // expects the open to fail therefore cannot use this helper.
        ASSERT_TRUE(session->start_audio(worker_design(), 1, record));
        worker->step();
        ASSERT_TRUE(worker->live());
    }
    std::string status() { return session->snapshot().status_text; }
    std::string midi_text() { return session->shared().midi_status.copy().status_text; }

    std::shared_ptr<OutputLog> log = std::make_shared<OutputLog>();
    std::uint64_t now = 1'000'000;
    bool replay_shut = false;
    std::optional<PlaybackSession> session;
    std::optional<EngineWorker> worker;
};

// Numbered notes that make order visible when batches are compared. The numbers run on from first,
// so nops(50) followed by nops(30, 50) carries 0 to 79, and its first 64 entries equal nops(64).
// The modulo keeps the number within a uint8_t.
std::vector<EngineCommand> nops(std::size_t count, std::size_t first = 0) {
    std::vector<EngineCommand> out;
    for (std::size_t i = 0; i < count; ++i) {
        out.emplace_back(synth::command::Note{static_cast<std::uint8_t>((first + i) % 200), {}});
    }
    return out;
}

TEST(EngineWorker, StartRunsStopFinishesAndPostsTheRecording) {
    WorkerRig rig;
    rig.start(true);
    // The record flag has travelled from start_audio through the open request to the output.
    EXPECT_TRUE(rig.log->record);
    EXPECT_EQ(rig.status(), "Audio running");
    EXPECT_EQ(rig.session->snapshot().sample_rate, 44100U);

    rig.session->stop_audio(worker_design(), 2);
    rig.worker->step();
    EXPECT_FALSE(rig.worker->live());
    EXPECT_EQ(rig.log->finishes, 1U);
    EXPECT_EQ(rig.status(), "Audio stopped");
    EXPECT_EQ(rig.midi_text(), "MIDI disconnected; audio stopped");
    EXPECT_FALSE(rig.session->shared().live_channel.copy().has_value());
    auto event = rig.session->take_event();
    ASSERT_TRUE(event.has_value());
    EXPECT_EQ(std::get<std::string>(*event), "recorded");
}

TEST(EngineWorker, StaleStopIsDroppedAndNewestDeferredDesignWins) {
    WorkerRig rig;
    rig.start();
    SessionShared& s = rig.session->shared();
    // A stop published for an older start.
    s.live_input.store(false);
    rig.session->store_pending_design(
        DesignRequest{fx::EffectDocument{}, worker_design().compiled, 3, 0, nullptr, nullptr, false});
    // One generation behind the current start, which marks the stop and the design stored with it
    // as belonging to an earlier run. The worker must keep the output open and must not apply that
    // design.
    s.design_generation.store(s.start_generation.load() - 1);
    rig.worker->step();
    EXPECT_TRUE(rig.worker->live());
    EXPECT_EQ(rig.log->finishes, 0U);
    s.live_input.store(true);

    // Only the first attempt is deferred, so revision 10 comes back to the worker and is still
    // waiting when 11 is published.
    rig.log->defer_updates = 1;
    rig.session->publish_design(worker_design(), 10, true);
    rig.worker->step();
    EXPECT_TRUE(rig.log->applied_revisions.empty());
    rig.session->publish_design(worker_design(), 11, true);
    rig.worker->step();
    rig.worker->step();
    // Exactly one entry: 10 was replaced before its retry, and the second step did not apply 11
    // again.
    EXPECT_EQ(rig.log->applied_revisions, (std::vector<std::uint64_t>{11}));
}

// Follows 80 commands through a limit of 64 per batch. The first 50 are deferred, 30 more arrive,
// and the next batch is the old 50 plus the first 14 new ones. Once that is accepted, 16 remain.
TEST(EngineWorker, DeferredCommandsStayInOrderAndTopUpToSixtyFour) {
    WorkerRig rig;
    rig.start();
    rig.log->submit = SubmitOutcome::Deferred;
    for (const auto& command : nops(50)) ASSERT_TRUE(rig.session->send_command(command));
    rig.worker->step();
    for (const auto& command : nops(30, 50)) ASSERT_TRUE(rig.session->send_command(command));
    rig.worker->step();
    ASSERT_EQ(rig.log->batches.size(), 2U);
    EXPECT_EQ(rig.log->batches[0], nops(50));
    EXPECT_EQ(rig.log->batches[1], nops(64)) << "topped up to 64, oldest first";

    rig.log->submit = SubmitOutcome::Accepted;
    rig.worker->step();
    // The queue holds just the batch on offer. The last 16 commands have not been taken into it
    // yet, so it is empty here although they are still to come.
    EXPECT_TRUE(rig.worker->queue().empty());
    rig.worker->step();
    EXPECT_EQ(rig.log->batches.back(), nops(16, 64)) << "the rest follow next pass";
}

TEST(EngineWorker, PanicReleaseLeadsTheBatchWhileLiveAndEndsAReplay) {
    const std::vector<EngineCommand> release{synth::command::Note{0, synth::note_command::AllSoundOff{}},
                                             synth::command::EffectReset{synth::EffectBus::master()}};
    // The routing mode must make no difference to the release commands, so both modes run the same
    // steps on a new rig.
    for (const std::uint8_t mode : {0, 1}) {
        WorkerRig rig;
        *rig.session->shared().midi_routing.lock() = MidiRouting{mode, 0, 0};
        rig.start();
        // Deferring keeps the release commands in the worker's queue, which lets the next step
        // show that a later command lines up behind them.
        rig.log->submit = SubmitOutcome::Deferred;
        for (const auto& command : nops(3)) ASSERT_TRUE(rig.session->send_command(command));
        rig.session->shared().panic_requested.store(true);
        rig.worker->step();
        EXPECT_EQ(rig.log->batches.back(), release) << "commands sent before the panic are discarded";
        EXPECT_EQ(rig.midi_text(), "Panic: MIDI disconnected, releasing notes");
        ASSERT_TRUE(rig.session->send_command(nops(1, 7)[0]));
        rig.worker->step();
        auto expected = release;
        expected.push_back(nops(1, 7)[0]);
        EXPECT_EQ(rig.log->batches.back(), expected) << "mode " << int{mode};
    }

    // With a replay there is no live output to silence, so panic shuts the run down instead of
    // queueing commands.
    WorkerRig rig;
    *rig.session->shared().pending_performance.lock() = PerformanceRequest{};
    rig.worker->step();
    ASSERT_TRUE(rig.worker->replaying());
    EXPECT_EQ(rig.status(), "Replaying");
    rig.session->shared().panic_requested.store(true);
    rig.worker->step();
    EXPECT_TRUE(rig.replay_shut);
    EXPECT_FALSE(rig.worker->replaying());
    EXPECT_EQ(rig.status(), "Audio stopped");
    EXPECT_TRUE(rig.worker->queue().empty()) << "no output takes the release commands";
}

// Three places where a run can fail: opening the output, its regular upkeep and submitting
// commands. In each case the output's own text must reach the client unchanged as the status.
TEST(EngineWorker, FailuresEndAsTheStoppedStatusText) {
    {
        WorkerRig rig;
        rig.log->open_failure = "audio output device is unavailable";
        // The request itself is accepted; the failure appears only once the worker tries to open
        // the output.
        ASSERT_TRUE(rig.session->start_audio(worker_design(), 1, false));
        rig.worker->step();
        EXPECT_EQ(rig.status(), "audio output device is unavailable");
        EXPECT_FALSE(rig.session->snapshot().audio_opening);
        EXPECT_EQ(rig.midi_text(), "MIDI disconnected; audio failed");
        EXPECT_FALSE(rig.session->shared().live_input.load());
    }
    {
        WorkerRig rig;
        // Started with recording on, so that finish() has something to return after the failure.
        rig.start(true);
        rig.log->upkeep_failure = "source rendering failed";
        rig.worker->step();
        EXPECT_FALSE(rig.worker->live());
        EXPECT_EQ(rig.status(), "source rendering failed");
        EXPECT_FALSE(rig.session->shared().recording_requested.load());
        EXPECT_TRUE(rig.session->take_event().has_value()) << "the recording is still handed back";
    }
    {
        WorkerRig rig;
        rig.start();
        rig.log->submit = SubmitOutcome::Failed;
        ASSERT_TRUE(rig.session->send_command(nops(1)[0]));
        rig.worker->step();
        EXPECT_EQ(rig.status(), "scheduled command capacity is full");
    }
}

TEST(EngineWorker, SavedControlsWithoutAReplayAndAtWorkerEnd) {
    WorkerRig rig;
    rig.start();
    // The client sees a bound replay; the worker runs live audio only.
    auto status = rig.session->snapshot();
    status.performance_replay = true;
    status.saved_controls_open = true;
    status.replay_stream = 3;
    // The pair matches the 1 and 2 passed to prepare_saved_control, so the session accepts the
    // request and the refusal has to come from the worker.
    status.saved_binding = std::pair{std::uint64_t{1}, std::uint64_t{2}};
    *rig.session->shared().status.lock() = status;
    auto first = rig.session->prepare_saved_control(1, 2, std::make_shared<const SavedSourceToken>());
    ASSERT_TRUE(first.has_value());
    rig.worker->step();
    EXPECT_EQ(std::get<std::string>(*first->poll()), "There is no active bound saved replay");

    *rig.session->shared().status.lock() = status;
    // The altered status was written again just above, so this request does not depend on what the
    // step in between published.
    auto queued = rig.session->prepare_saved_control(1, 2, std::make_shared<const SavedSourceToken>());
    ASSERT_TRUE(queued.has_value());
    // No step runs after the second request. end() itself has to answer it, or the client would
    // wait for a reply that never comes, and it also finishes the live output.
    rig.worker->end();
    EXPECT_EQ(std::get<std::string>(*queued->poll()), "Saved playback control worker stopped before submission");
    EXPECT_EQ(rig.midi_text(), "MIDI disconnected; audio session closed");
    EXPECT_EQ(rig.log->finishes, 1U);
}

TEST(EngineWorkerConcurrent, DroppingTheSessionEndsTheThread) {
    auto log = std::make_shared<OutputLog>();
    WorkerServices services =
        native_worker_services([log](LiveOpen, MidiInputSession&) -> Result<std::unique_ptr<LiveAudio>, std::string> {
            return std::unique_ptr<LiveAudio>(std::make_unique<FakeLive>(log));
        });
    services.midi_fixture = MidiFixture::create();
    std::shared_ptr<SessionShared> shared;
    {
        PlaybackSession session = start_playback_session(nullptr, std::move(services));
        // Keeps the shared state alive past the session, so the worker's closing text can be read
        // afterwards.
        shared = session.shared_handle();
        ASSERT_TRUE(session.start_audio(worker_design(), 1, false));
        // Polls for at least five seconds in total before giving up, because the worker opens the
        // output on its own thread.
        for (int i = 0; i < 5000 && !session.state().audio_running; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(session.state().audio_running);
    }
    // Read with no further waiting, so the worker must have written its closing text by the time
    // the session's destructor returns.
    EXPECT_EQ(shared->midi_status.copy().status_text, "MIDI disconnected; audio session closed");
}

}  // namespace
}  // namespace orrin::service
