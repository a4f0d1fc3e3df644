/*
 * Controls a playback session from the caller's side by publishing requests into shared slots and
 * bounded channels. Starting or stopping changes the status under its lock, advances
 * start_generation, and then leaves a design or performance request for the audio side to take.
 * The live_input flag decides whether live commands and starting designs are accepted. Where
 * status and another slot are locked together, status is locked first; keep that order to avoid
 * deadlock.
 */
#include "orrin/service/playback/session/session.hpp"

#include "orrin/service/playback/effects/admission.hpp"

#include <limits>

#include "orrin/base/assert.hpp"

namespace orrin::service {
namespace {

// Streams of budgeted sessions, process-wide so that no two sessions share one.
std::atomic<synth::StreamIdentity> g_next_stream{1};

synth::StreamIdentity take_stream() noexcept {
    // Relaxed order is enough because the atomic increment alone makes the values distinct; no
    // other data is published through it.
    const synth::StreamIdentity stream = g_next_stream.fetch_add(1, std::memory_order_relaxed);
    check(stream != synth::kNoStream, "engine stream identities exhausted");
    return stream;
}

// Raises the value and never lowers it: with 5 stored, a floor of 3 changes nothing and a floor of
// 8 stores 8. A failed exchange reloads current, so the loop also ends when another thread has
// stored enough.
void raise_to(std::atomic<std::uint64_t>& value, std::uint64_t floor) noexcept {
    std::uint64_t current = value.load(std::memory_order_relaxed);
    while (current < floor && !value.compare_exchange_weak(current, floor, std::memory_order_relaxed)) {
    }
}

}  // namespace

// The first caller wins; later callers get false and their callback is not stored. Since callback_
// is not replaced after that, wake can call it without a lock.
bool WakeListener::install(std::function<void()> callback) {
    bool installed = false;
    std::call_once(once_, [&] {
        callback_ = std::move(callback);
        installed_.store(true, std::memory_order_release);
        installed = true;
    });
    return installed;
}

void WakeListener::wake() const {
    // The acquire pairs with install's release: the callback is complete.
    if (installed_.load(std::memory_order_acquire)) callback_();
}

// Patches match by shared block, not by content. Effects match by pointer or by equal documents,
// and a missing document does not match a present one.
bool DesignPublication::same_design(const DesignPublication& other) const {
    if (!compiled.same_block(other.compiled)) return false;
    if (effects == other.effects) return true;
    return effects && other.effects && effect_documents_equal(*effects, *other.effects);
}

SessionShared::SessionShared(std::shared_ptr<dsp::SynthesisBudget> with_budget)
    : budget(std::move(with_budget)), stream(budget ? take_stream() : synth::kNoStream) {}

// Returns the counter's value before the increment. At the largest 64-bit value it returns nothing
// instead of wrapping, so ids do not repeat.
std::optional<std::uint64_t> SessionShared::take_request_id() noexcept {
    std::uint64_t current = audio_request_counter.load(std::memory_order_relaxed);
    do {
        if (current == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
    } while (!audio_request_counter.compare_exchange_weak(current, current + 1, std::memory_order_relaxed));
    return current;
}

std::pair<PlaybackSession, SessionReceivers> PlaybackSession::build(std::shared_ptr<dsp::SynthesisBudget> budget) {
    auto [commands, command_receiver] = sync::bounded_channel<EngineCommand>(kCommandCapacity);
    auto [requests, request_receiver] = sync::bounded_channel<MidiRequest>(kMidiRequestCapacity);
    auto [saved, saved_receiver] = sync::bounded_channel<SavedControlCommand>(kSavedControlCapacity);
    auto shared = std::make_shared<SessionShared>(std::move(budget));
    return {PlaybackSession(std::move(commands), std::move(requests), std::move(saved), std::move(shared)),
            SessionReceivers{std::move(command_receiver), std::move(request_receiver), std::move(saved_receiver)}};
}

PlaybackSession::Headless PlaybackSession::new_headless(std::shared_ptr<dsp::SynthesisBudget> budget) {
    auto [session, receivers] = build(std::move(budget));
    auto shared = session.shared_;
    return Headless{std::move(session), std::move(receivers), std::move(shared)};
}

PlaybackSession::~PlaybackSession() {
    // A moved-from session has no shared state left to close.
    if (!shared_) return;
    // Cleared before the join, so that a worker watching the flag can finish while the destructor
    // waits.
    shared_->open.store(false, std::memory_order_release);
    if (worker_ && worker_->joinable()) worker_->join();
}

bool PlaybackSession::start_audio(DesignPublication design, std::uint64_t revision, bool record) {
    SessionShared& s = *shared_;
    {
        auto status = s.status.lock();
        if (status->audio_running || status->audio_opening) return false;
        // The GUI takes a finished recording's event before a new start.
        if (s.pending_event.lock()->has_value()) return false;
        // raise_to can only move these marks upward, so a new session has to zero them or marks
        // from the previous one would remain.
        s.reused_replacement_revision.store(0, std::memory_order_relaxed);
        s.reused_effects_revision.store(0, std::memory_order_relaxed);
        s.prepared_design.take();
        s.live_channel.take();
        s.start_generation.fetch_add(1, std::memory_order_acq_rel);
        s.recording_requested.store(record, std::memory_order_release);
        // Must be set before publish_design below, which ignores a starting design while live
        // input is off.
        s.live_input.store(true, std::memory_order_release);
        status->audio_opening = true;
        if (record) {
            status->recording.emplace();
        } else {
            status->recording.reset();
        }
        status->status_text = record ? "Opening recording session" : "Opening audio output";
    }
    // Called after the status lock is released, because publish_design locks status itself when
    // request ids run out.
    publish_design(std::move(design), revision, true);
    return true;
}

// Checks that can refuse the start come before the state changes, so a refusal alters at most the
// status text. The status lock is held throughout, which keeps another start from slipping in.
bool PlaybackSession::start_performance(std::shared_ptr<const synth::PerformanceProject> project,
                                        PerformanceStartOptions options) {
    SessionShared& s = *shared_;
    auto status = s.status.lock();
    if (status->audio_running || status->audio_opening) return false;
    if (s.budget) {
        if (auto bound = project->bound_to_stream(s.stream); !bound) {
            status->status_text = "Performance could not start: " + error_message(bound.error());
            return false;
        }
    }
    const std::optional<std::uint64_t> request_id = s.take_request_id();
    if (!request_id) {
        status->status_text = std::string(kIdentitiesExhausted);
        return false;
    }
    // Recorded in the request, so it reflects the targets set at the moment of the start.
    const bool observe = s.observation_target.lock()->has_value() || s.replay_selection.lock()->has_value();
    s.start_generation.fetch_add(1, std::memory_order_acq_rel);
    status->audio_opening = true;
    status->performance_replay = true;
    status->status_text = "Opening performance output";
    // From here send_command drops live commands, and publish_design ignores starting designs.
    s.live_input.store(false, std::memory_order_release);
    s.pending_design.take();
    *s.pending_performance.lock() = PerformanceRequest{options, std::move(project), *request_id, observe};
    return true;
}

// An active session is asked to finish through a design request with start set to false; an idle
// one is reset here directly.
void PlaybackSession::stop_audio(DesignPublication design, std::uint64_t revision) {
    SessionShared& s = *shared_;
    s.live_input.store(false, std::memory_order_release);
    s.pending_performance.take();
    bool active = false;
    {
        auto status = s.status.lock();
        active = status->audio_running || status->audio_opening || status->performance_replay;
        if (active) {
            s.start_generation.fetch_add(1, std::memory_order_acq_rel);
            // Also blocks start_audio and start_performance while the session is finishing.
            status->audio_opening = true;
            status->status_text = "Finishing audio session";
        } else {
            s.recording_requested.store(false, std::memory_order_release);
            s.replay_selection.take();
            *status = PlaybackSnapshot::stopped();
        }
    }
    if (active) {
        publish_design(std::move(design), revision, false);
        return;
    }
    s.pending_design.take();
    s.wake->wake();
}

// Publishes a design and reuses prepared work if it was made for the same design. Prepared work is
// taken from its slot either way, so a mismatch discards it.
void PlaybackSession::publish_design(DesignPublication design, std::uint64_t revision, bool start) {
    SessionShared& s = *shared_;
    if (start && !s.live_input.load(std::memory_order_acquire)) return;
    std::optional<PreparedDesign> prepared = s.prepared_design.take();
    if (prepared && !prepared->publication.same_design(design)) prepared.reset();
    std::uint64_t request_id = 0;
    std::shared_ptr<PreparedChain> prepared_effects;
    std::shared_ptr<PreparedLiveReplacement> prepared_replacement;
    if (prepared) {
        // Reused work keeps the id it was prepared under; a new id is drawn when nothing is
        // reused.
        request_id = prepared->request_id;
        if (prepared->replacement) raise_to(s.reused_replacement_revision, revision);
        // A replacement can carry effects itself, so either form marks the effects as reused for
        // this revision.
        if (prepared->effects || (prepared->replacement && prepared->replacement_carries_effects)) {
            raise_to(s.reused_effects_revision, revision);
        }
        prepared_effects = std::move(prepared->effects);
        prepared_replacement = std::move(prepared->replacement);
    } else if (const auto fresh = s.take_request_id()) {
        request_id = *fresh;
    } else {
        s.status.lock()->status_text = std::string(kIdentitiesExhausted);
        return;
    }
    DesignRequest request{design.effects ? *design.effects : fx::EffectDocument{},
                          design.compiled,
                          revision,
                          request_id,
                          std::move(prepared_effects),
                          std::move(prepared_replacement),
                          start};
    auto pending = s.pending_design.lock();
    // Stored while the pending_design lock is held, so code that takes the request under that lock
    // sees the generation that belongs to it.
    s.design_generation.store(s.start_generation.load(std::memory_order_acquire), std::memory_order_release);
    *pending = std::move(request);
}

// With live input off, the command is dropped and reported as success. If sending fails, a panic
// is requested, since a lost command could be a note-off that would leave a note sounding.
bool PlaybackSession::send_command(const EngineCommand& command) {
    SessionShared& s = *shared_;
    if (!s.live_input.load(std::memory_order_acquire)) return true;
    if (commands_.try_send(command) == sync::SendOutcome::Sent) return true;
    s.panic_requested.store(true, std::memory_order_release);
    return false;
}

bool PlaybackSession::send_request(MidiRequest request) {
    return midi_requests_.try_send(std::move(request)) == sync::SendOutcome::Sent;
}

PlaybackSnapshot PlaybackSession::state() {
    PlaybackSnapshot snapshot = shared_->status.copy();
    snapshot.musical = shared_->musical.lock()->clock_state();
    return snapshot;
}

// A finished recording still counts as active until its event is taken.
bool PlaybackSession::is_active() {
    if (state().recording) return true;
    return shared_->pending_event.lock()->has_value();
}

std::optional<SessionEvent> PlaybackSession::take_event() { return shared_->pending_event.take(); }

Status<std::string> PlaybackSession::set_musical_time(const MusicalTime& change) {
    if (const auto refusal = musical_time_error(change)) return fail(std::string(*refusal));
    SessionShared& s = *shared_;
    // Held through request_change, so audio_running cannot change between the check and its use
    // there.
    auto status = s.status.lock();
    if (status->audio_opening) return fail(std::string("Wait for the audio session to finish opening or closing"));
    if (status->performance_replay) return fail(std::string("Stop performance replay before changing its clock"));
    const std::optional<std::uint64_t> request_id = s.take_request_id();
    if (!request_id) return fail(std::string(kIdentitiesExhausted));
    return s.musical.lock()->request_change(*request_id, change, status->audio_running);
}

Status<std::string> PlaybackSession::set_midi_routing(const MidiRouting& routing) {
    ORRIN_TRY(validate_midi_routing(routing));
    SessionShared& s = *shared_;
    bool busy = s.live_input.load(std::memory_order_acquire);
    // Live input is off during a performance replay, so the status has to be checked too.
    if (!busy) {
        auto status = s.status.lock();
        busy = status->audio_running || status->audio_opening;
    }
    if (busy) return fail(std::string("Stop audio before changing MIDI routing"));
    *s.midi_routing.lock() = routing;
    return {};
}

SessionObservation PlaybackSession::observe() { return shared_->observation.copy(); }

void PlaybackSession::set_observation_target(const std::optional<ObservationSelection>& selection,
                                             const CompiledPatchHandle& compiled) {
    auto target = shared_->observation_target.lock();
    if (!selection) {
        target->reset();
        return;
    }
    // An unchanged selection on the same compiled block leaves the stored target untouched.
    if (*target && (*target)->selection == *selection && (*target)->compiled.same_block(compiled)) return;
    *target = ObservationTarget{*selection, compiled};
}

// During a replay, the id must name the current observation and that observation must have a
// replay source. With observation 7 current, a call for 6 neither sets nor clears anything.
// Outside a replay, clearing works for any id and setting is ignored.
void PlaybackSession::set_replay_selection(std::uint64_t observation_id,
                                           const std::optional<ObservationSelection>& selection) {
    SessionShared& s = *shared_;
    const bool replaying = s.status.lock()->performance_replay;
    bool current = false;
    {
        auto observation = s.observation.lock();
        current = observation->observation_id == observation_id && observation->replay_source.has_value();
    }
    if (!selection) {
        if (!replaying || current) s.replay_selection.take();
        return;
    }
    if (replaying && current) *s.replay_selection.lock() = ReplaySelection{observation_id, *selection};
}

}  // namespace orrin::service
