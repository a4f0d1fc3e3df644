/*
 * Drives a playback session from one thread, where live audio and performance replay exclude each
 * other. Each step() takes the newest design request, handles a panic, queues commands, runs one
 * pass over the live engine, MIDI, saved controls and replay, and then publishes notifications.
 * Other threads reach the worker through the locked slots and atomics in SessionShared and through
 * the receivers. An error from the pass ends in fail(), which tears everything down and leaves the
 * text in the status. Once the session is closed, end() releases what is left.
 */
#include "orrin/service/playback/engine/worker.hpp"

#include <chrono>
#include <thread>
#include <vector>

#include "orrin/synth/modular/compile/storage/queries.hpp"

namespace orrin::service {

namespace {

// At this length step() stops receiving, so further commands wait in the channel until the live
// engine accepts the batch.
constexpr std::size_t kQueueLimit = 64;
constexpr std::uint64_t kMidiMessagesPerPass = 256;
// One second in nanoseconds, compared with differences of now_ns().
constexpr std::uint64_t kPortCheckNs = 1'000'000'000;

std::uint64_t monotonic_ns() {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

}  // namespace

WorkerServices native_worker_services(LiveOpener open_live) {
    WorkerServices services;
    services.open_live = std::move(open_live);
    services.now_ns = monotonic_ns;
    return services;
}

EngineWorker::EngineWorker(std::shared_ptr<SessionShared> shared, SessionReceivers receivers, WorkerServices services)
    : shared_(std::move(shared)),
      receivers_(std::move(receivers)),
      services_(std::move(services)),
      midi_(services_.midi_fixture),
      port_check_(services_.now_ns()) {}

void EngineWorker::step() {
    SessionShared& s = *shared_;
    {
        auto slot = s.pending_design.lock();
        // The generation is read while the slot is still locked and stored beside the request, so
        // a later pass can tell whether a stop has been overtaken by a start.
        if (slot->has_value()) {
            // A newer request replaces one still pending.
            pending_.emplace(std::move(**slot), s.design_generation.load(std::memory_order_acquire));
            slot->reset();
        }
    }
    // Runs before the drain below, so commands already waiting are thrown away and the two release
    // commands stand at the head of the queue.
    if (s.panic_requested.exchange(false, std::memory_order_acq_rel)) panic_release();
    while (queue_.size() < kQueueLimit) {
        auto command = receivers_.commands.try_recv();
        if (!command) break;
        queue_.push_back(std::move(*command));
    }
    if (auto failed = engine_worker_pass(); !failed) fail(failed.error());
    // Follows fail(), so a failure's status text is part of the digest in the same step.
    notifications_.publish(s, services_.now_ns());
}

void EngineWorker::panic_release() {
    SessionShared& s = *shared_;
    const bool had_request = s.pending_performance.take().has_value();
    const bool had_replay = replay_ != nullptr;
    if (replay_) std::exchange(replay_, nullptr)->shutdown();
    // Only a pending or running replay resets the status here. Live audio keeps running and
    // receives the release commands in the pass that follows.
    if (had_request || had_replay) {
        publish_idle_observation();
        s.replay_selection.take();
        *s.status.lock() = PlaybackSnapshot::stopped();
    }
    while (receivers_.commands.try_recv()) {
    }
    queue_.clear();
    midi_.disconnect("Panic: MIDI disconnected, releasing notes");
    // Exactly these two: the notes that MIDI input holds on other tracks are
    // released by the disconnect's reset.
    queue_.emplace_back(synth::command::Note{0, synth::note_command::AllSoundOff{}});
    queue_.emplace_back(synth::command::EffectReset{synth::EffectBus::master()});
}

Status<std::string> EngineWorker::check_budget(const DesignRequest& request) const {
    // Without a budget there is nothing to check. Otherwise only the success of the ownership
    // query matters, and its value is discarded.
    if (!shared_->budget) return {};
    auto owned = synth::compile::stream_ownership(*request.compiled, shared_->stream);
    // Qualified because the member fail() hides the free function that builds an error result.
    if (!owned) return orrin::fail(owned.error().message());
    return {};
}

Status<std::string> EngineWorker::engine_worker_pass() {
    SessionShared& s = *shared_;
    const std::uint64_t now = services_.now_ns();

    if (auto performance = s.pending_performance.take()) {
        // A replay takes over the session: the waiting design, MIDI, queued commands, live engine
        // and any earlier replay are all released before the new one starts.
        pending_.reset();
        midi_.close("MIDI disconnected; performance replay");
        queue_.clear();
        finish_live_audio();
        close_replay_session();
        if (!services_.start_replay) return orrin::fail(std::string("Performance replay is unavailable"));
        ORRIN_ASSIGN_OR_RETURN(replay_, services_.start_replay(std::move(*performance), s.budget, s.stream));
        // The selection is read from the observation before the observation is moved into shared
        // state.
        SessionObservation first = replay_->observation();
        *s.replay_selection.lock() = first.source_selection();
        *s.observation.lock() = std::move(first);
    }

    if (live_) ORRIN_TRY(live_->upkeep(s));

    if (pending_) {
        auto [request, generation] = std::move(*pending_);
        // Cleared before the request is acted on, so only the deferred case below leaves something
        // for the next pass.
        pending_.reset();
        const bool live_input = s.live_input.load(std::memory_order_acquire);
        // A start whose live input has since been switched off, for example by fail(), must not
        // reopen audio.
        if (request.start && !live_input) {
            // dropped
        } else if (request.start && live_) {
            ORRIN_TRY(check_budget(request));
            auto outcome = live_->apply_update(std::move(request));
            if (auto* deferred = std::get_if<graph_outcome::Deferred>(&outcome)) {
                // The deferred update keeps its original generation and is retried next pass,
                // unless step() receives a newer request first.
                pending_.emplace(std::move(deferred->update), generation);
            } else if (auto* failed = std::get_if<graph_outcome::Failed>(&outcome)) {
                return orrin::fail(std::move(failed->text));
            }
        } else if (request.start && !replay_) {
            // A start that arrives while a replay is running matches no branch and is discarded.
            ORRIN_TRY(open_live_audio(std::move(request)));
        } else if (!request.start && generation == s.start_generation.load(std::memory_order_acquire) && !live_input) {
            stop();
        }
    }

    // Routing follows the shared setting only while no engine is live; a live engine keeps the
    // routing read when it was opened.
    if (!live_) midi_.set_routing(s.midi_routing.copy());
    while (auto request = receivers_.midi_requests.try_recv()) midi_.handle_request(*request, live_ != nullptr);
    if (now - port_check_ >= kPortCheckNs) {
        midi_.check_port();
        port_check_ = now;
    }
    ORRIN_TRY(midi_.poll(kMidiMessagesPerPass, services_.host_clock()));
    publish_midi_status();

    if (!live_) {
        // Without a live engine nothing can take the commands, so they are dropped instead of
        // being played when audio next opens.
        queue_.clear();
        if (!replay_) publish_idle_observation();
    } else {
        live_->observe(s, now);
        if (!queue_.empty()) {
            // The batch is a copy, so a deferred submission leaves the queue intact and the same
            // commands are offered again next pass, with newer ones behind them.
            const std::vector<EngineCommand> batch(queue_.begin(), queue_.end());
            std::string failure;
            switch (live_->submit_commands(batch, &failure)) {
                case SubmitOutcome::Accepted: queue_.clear(); break;
                case SubmitOutcome::Deferred: break;
                case SubmitOutcome::Failed: return orrin::fail(std::move(failure));
            }
        }
        *s.status.lock() = live_->running_snapshot();
        publish_live_channel();
    }

    // At most one saved-control command is handled per pass.
    if (auto command = receivers_.saved_controls.try_recv()) {
        SavedControlEndpoint* endpoint = replay_ ? replay_->endpoint() : nullptr;
        if (!replay_) {
            SavedControlEndpoint::refuse(std::move(*command), kNoActiveSavedReplay);
        } else if (!endpoint) {
            SavedControlEndpoint::refuse(std::move(*command), kNoBoundEndpoint);
        } else {
            endpoint->handle(std::move(*command));
        }
        // Wakes at once because the digest does not cover saved-control replies.
        s.wake->wake();
    }

    if (replay_) {
        // Collects receipts on every pass, so a submitter gets its answer without another command
        // having to arrive.
        if (auto* endpoint = replay_->endpoint()) endpoint->reclaim();
        ORRIN_ASSIGN_OR_RETURN(const bool finished, replay_->poll(s, now));
        if (finished) {
            close_replay_session();
            publish_idle_observation();
            auto stopped = PlaybackSnapshot::stopped();
            stopped.status_text = "Performance replay finished";
            *s.status.lock() = std::move(stopped);
        } else {
            *s.status.lock() = replay_->snapshot();
        }
    }
    return {};
}

Status<std::string> EngineWorker::open_live_audio(DesignRequest request) {
    SessionShared& s = *shared_;
    // The exchange consumes the flag, so one recording request applies to one opening.
    const bool record = s.recording_requested.exchange(false, std::memory_order_acq_rel);
    {
        auto opening = PlaybackSnapshot::stopped();
        opening.status_text = std::string(kOpeningAudioOutput);
        opening.audio_opening = true;
        if (record) opening.recording.emplace();
        *s.status.lock() = std::move(opening);
    }
    // The opening status must be announced here, since the regular notification comes only after
    // the pass, when open_live has already returned.
    s.wake->wake();
    const MidiRouting routing = s.midi_routing.copy();
    midi_.set_routing(routing);
    const MusicalClockState clock = s.musical.lock()->clock_state();
    // Checked before the request is moved into LiveOpen. A failure goes through fail(), which
    // replaces the opening status set above.
    ORRIN_TRY(check_budget(request));
    LiveOpen start{std::move(request), record, routing, clock, s.budget, s.stream, services_.now_ns()};
    ORRIN_ASSIGN_OR_RETURN(live_, services_.open_live(std::move(start), midi_));
    publish_live_channel();
    return {};
}

void EngineWorker::stop() {
    SessionShared& s = *shared_;
    // Read before the teardown and compared after it, so a start that arrives while audio is
    // closing can be detected.
    const std::uint64_t generation = s.start_generation.load(std::memory_order_acquire);
    midi_.close("MIDI disconnected; audio stopped");
    finish_live_audio();
    close_replay_session();
    queue_.clear();
    auto status = s.status.lock();
    // A start that came in meanwhile keeps its own snapshot.
    if (generation == s.start_generation.load(std::memory_order_acquire) &&
        !s.live_input.load(std::memory_order_acquire)) {
        s.recording_requested.store(false, std::memory_order_release);
        *status = PlaybackSnapshot::stopped();
    }
}

void EngineWorker::fail(const std::string& text) {
    SessionShared& s = *shared_;
    // Switched off first, so a start request taken up later is dropped unless live input has been
    // turned on again.
    s.live_input.store(false, std::memory_order_release);
    publish_idle_observation();
    midi_.close("MIDI disconnected; audio failed");
    finish_live_audio();
    close_replay_session();
    s.recording_requested.store(false, std::memory_order_release);
    pending_.reset();
    queue_.clear();
    publish_midi_status();
    auto stopped = PlaybackSnapshot::stopped();
    stopped.status_text = text;
    *s.status.lock() = std::move(stopped);
}

void EngineWorker::finish_live_audio() {
    SessionShared& s = *shared_;
    // The channel and the prepared design are withdrawn from shared state before the engine that
    // they belong to is finished.
    s.live_channel.take();
    s.prepared_design.take();
    if (live_) {
        // live_ is already null while finish() runs. An event it returns replaces any event still
        // waiting.
        auto event = std::exchange(live_, nullptr)->finish(s);
        if (event) *s.pending_event.lock() = std::move(*event);
    }
    // Runs even when no engine was live, so pending musical changes never outlast a teardown.
    s.musical.lock()->cancel_pending();
}

void EngineWorker::close_replay_session() {
    if (replay_) std::exchange(replay_, nullptr)->shutdown();
    shared_->replay_selection.take();
}

void EngineWorker::publish_idle_observation() { *shared_->observation.lock() = SessionObservation{}; }

void EngineWorker::publish_midi_status() { *shared_->midi_status.lock() = midi_.published(); }

void EngineWorker::publish_live_channel() { *shared_->live_channel.lock() = live_->effect_channel(); }

void EngineWorker::end() {
    midi_.close("MIDI disconnected; audio session closed");
    finish_live_audio();
    close_replay_session();
    // Commands still queued are refused one by one, so their senders get an answer instead of
    // waiting on a worker that has gone.
    while (auto command = receivers_.saved_controls.try_recv()) {
        SavedControlEndpoint::refuse(std::move(*command), kWorkerStoppedBeforeSubmission);
    }
    publish_midi_status();
}

void engine_worker_main(std::shared_ptr<SessionShared> shared, SessionReceivers receivers, WorkerServices services) {
    EngineWorker worker(shared, std::move(receivers), std::move(services));
    // Steps and the final end() run on the same thread, so the worker's own members need no lock.
    // The pause after each step sets the polling pace.
    while (shared->open.load(std::memory_order_acquire)) {
        worker.step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    worker.end();
}

PlaybackSession start_playback_session(std::shared_ptr<dsp::SynthesisBudget> budget, WorkerServices services) {
    auto [session, receivers] = PlaybackSession::build(std::move(budget));
    std::shared_ptr<SessionShared> shared = session.shared_handle();
    session.attach_worker(
        std::thread(engine_worker_main, std::move(shared), std::move(receivers), std::move(services)));
    // The explicit move is needed because a structured binding is not moved implicitly on return.
    return std::move(session);
}

}  // namespace orrin::service
