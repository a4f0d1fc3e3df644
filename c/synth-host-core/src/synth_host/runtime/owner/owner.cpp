#include "orrin/synth_host/runtime/owner/owner.hpp"

#include <cmath>
#include <limits>

#include "orrin/base/assert.hpp"
#include "orrin/synth_host/state/history.hpp"
#include "orrin/synth_host/state/replacement.hpp"

namespace orrin::synth_host {

namespace {

constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();

std::atomic<std::uint64_t> g_owner_identities{1};

void pause_briefly() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

HostStateError refused_text(const std::string& text) { return HostStateError::fixed(text); }

HostRenderFailure render_failure(HostRuntimeError kind) noexcept { return HostRenderFailure{kind}; }

// The engine's staged report names the cause only by its code.
FaultCause::Kind fault_cause_of(const synth::StagedReport& report) noexcept {
    switch (report.code) {
        case synth::StagedReport::kNonFinite: return FaultCause::Kind::NonfiniteSample;
        case synth::StagedReport::kSaturated: return FaultCause::Kind::WorkOverflow;
        default: return FaultCause::Kind::SourceRejected;
    }
}

RenderFaultEvent fault_event(const HostRenderFailure& failure, SessionRevision scope,
                             std::uint64_t requested) noexcept {
    RenderFaultEvent event;
    event.completed = failure.rendered_frames;
    event.scope = scope;
    event.requested = requested;
    RenderFault fault;
    fault.offset = failure.rendered_frames;
    if (failure.stop) {
        fault.track = failure.stop->track;
        fault.generation = failure.stop->generation;
        if (failure.stop->where == synth::StagedObservation::Where::OldTail) fault.tail_slot = failure.stop->slot;
        fault.cause.kind = fault_cause_of(failure.stop->record);
    }
    event.fault = fault;
    return event;
}

}  // namespace

void PublishedStatus::write(std::uint64_t installed_number, bool rendered) noexcept {
    sequence.fetch_add(1, std::memory_order_acq_rel);
    installed.store(installed_number, std::memory_order_release);
    if (rendered) last_rendered.store(installed_number, std::memory_order_release);
    sequence.fetch_add(1, std::memory_order_acq_rel);
}

SessionStatus read_published_status(const PublishedStatus& status) noexcept {
    for (;;) {
        const std::uint64_t before = status.sequence.load(std::memory_order_acquire);
        if ((before & 1) != 0) {
            pause_briefly();
            continue;
        }
        const std::uint64_t admitted = status.latest_admitted.load(std::memory_order_acquire);
        const std::uint64_t installed = status.installed.load(std::memory_order_acquire);
        const std::uint64_t rendered = status.last_rendered.load(std::memory_order_acquire);
        if (status.sequence.load(std::memory_order_acquire) != before ||
            status.latest_admitted.load(std::memory_order_acquire) != admitted) {
            continue;
        }
        SessionStatus result{{status.owner, std::max(admitted, installed)}, {status.owner, installed}, std::nullopt};
        if (rendered != 0) result.last_rendered = SessionRevision{status.owner, rendered};
        return result;
    }
}

std::optional<std::uint64_t> next_owner_identity() noexcept {
    std::uint64_t current = g_owner_identities.load(std::memory_order_relaxed);
    do {
        if (current == kLast) return std::nullopt;
    } while (!g_owner_identities.compare_exchange_weak(current, current + 1, std::memory_order_relaxed));
    return current;
}

Result<HostProcessingSetup, HostStateError> Owner::check_processing_setup(std::uint64_t maximum_block_frames,
                                                                          float sample_rate) {
    const bool frames = maximum_block_frames >= 1 && maximum_block_frames <= kMaximumHostBlockFrames;
    const bool rate = std::isfinite(sample_rate) && sample_rate >= 8000.0f && sample_rate <= 384000.0f;
    if (!frames || !rate) return refuse_host_state("invalid host processing setup");
    return HostProcessingSetup{maximum_block_frames, sample_rate};
}

Result<std::unique_ptr<Owner>, HostStateError> Owner::create(PreparedState initial, HostProcessingSetup setup) {
    ORRIN_ASSIGN_OR_RETURN(setup, check_processing_setup(setup.maximum_block_frames, setup.sample_rate));
    const auto identity = next_owner_identity();
    if (!identity) return refuse_host_state("session owner identity exhausted");
    State state = initial.state;
    ORRIN_ASSIGN_OR_RETURN(auto session, prepare_session(std::move(initial), setup, {*identity, 1}));
    ORRIN_ASSIGN_OR_RETURN(auto diagnostics, RenderDiagnosticsChannel::create());
    auto [producer, consumer] = sync::mailbox_channel<Session>(kSessionMailboxSlots);
    std::unique_ptr<Owner> owner(new Owner(std::move(producer), std::move(consumer)));
    owner->identity_ = *identity;
    owner->diagnostics_ = std::move(diagnostics);
    Session* newest = session.get();
    auto published = owner->producer_.publish(std::move(session));
    if (published.refused) return refuse_host_state("host channel closed");
    owner->newest_ = newest;
    auto lease = owner->consumer_.lease_latest();
    if (!lease) return refuse_host_state("initial host session unavailable");
    check(lease->has_value(), "only an admitted replacement contains a new Session");
    owner->current_.emplace(std::move(*lease));
    owner->state_ = std::move(state);
    owner->setup_ = setup;
    owner->status_.owner = *identity;
    owner->status_.latest_admitted.store(1, std::memory_order_release);
    owner->status_.installed.store(1, std::memory_order_release);
    return owner;
}

std::uint64_t Owner::reclaim_retired() {
    const std::uint64_t count = producer_.reclaim();
    freed_ += count;
    return count;
}

Status<HostStateError> Owner::check_authoring(AuthoringRevision expected) const {
    if (expected != authoring_revision()) return refuse_host_state("stale or foreign authoring revision");
    return {};
}

Result<SessionRevision, HostStateError> Owner::install(PreparedState prepared, HostProcessingSetup setup) {
    ORRIN_ASSIGN_OR_RETURN(setup, check_processing_setup(setup.maximum_block_frames, setup.sample_rate));
    if (session_number_ == kLast) return refuse_host_state("session revision exhausted");
    if (authoring_number_ == kLast) return refuse_host_state("authoring revision exhausted");
    reclaim_retired();
    State state = prepared.state;
    const SessionRevision revision{identity_, session_number_ + 1};
    ORRIN_ASSIGN_OR_RETURN(auto session, prepare_session(std::move(prepared), setup, revision));
    session->observer = observer_;
    Session* newest = session.get();
    // A displaced session was never leased: it is freed here, on this side.
    auto published = producer_.publish(std::move(session));
    if (published.refused) return refuse_host_state("host channel closed");
    if (published.displaced) ++freed_;
    newest_ = newest;
    state_ = std::move(state);
    setup_ = setup;
    session_number_ = revision.number;
    ++authoring_number_;
    status_.latest_admitted.store(revision.number, std::memory_order_release);
    return revision;
}

Result<SessionRevision, HostStateError> Owner::apply_state(State state, HostProcessingSetup setup) {
    if (session_number_ == kLast) return refuse_host_state("session revision exhausted");
    if (authoring_number_ == kLast) return refuse_host_state("authoring revision exhausted");
    ORRIN_ASSIGN_OR_RETURN(auto prepared, prepare_host_state(std::move(state), nullptr, nullptr));
    return install(std::move(prepared), setup);
}

Result<PreparedState, HostStateError> Owner::prepare_current_state() const {
    // The control side's State (it carries reserved allocations the session
    // was not prepared with) with the newest session's published values.
    ORRIN_ASSIGN_OR_RETURN_WITH(
        auto snap, newest_->mirror->snapshot(state_, *newest_->catalog, newest_->revision, authoring_revision()),
        refused_text);
    return prepare_host_state(std::move(snap.state), nullptr, nullptr);
}

Result<OwnerSnapshot, HostStateError> Owner::snapshot(AuthoringRevision expected) {
    ORRIN_TRY(check_authoring(expected));
    reclaim_retired();
    ORRIN_ASSIGN_OR_RETURN_WITH(
        auto snap, newest_->mirror->snapshot(state_, *newest_->catalog, session_revision(), authoring_revision()),
        refused_text);
    return snap;
}

Result<AuthoredDocument, HostStateError> Owner::admit(AuthoringRevision expected, const AdmitRequest& request) {
    ORRIN_TRY(check_authoring(expected));
    if (authoring_number_ == kLast) return refuse_host_state("authoring revision exhausted");
    if (session_number_ == kLast) return refuse_host_state("session revision exhausted");
    ORRIN_TRY(validate(request.allocations));
    reclaim_retired();
    ORRIN_ASSIGN_OR_RETURN(const auto current, prepare_current_state());
    ORRIN_ASSIGN_OR_RETURN(auto next,
                           ReplacementDocument::build(current, request.sound, request.effects, request.selection));
    ORRIN_ASSIGN_OR_RETURN(next.state, State::with_allocation_history(std::move(next.state), request.allocations));
    ORRIN_TRY(install(std::move(next), setup_));
    return AuthoredDocument{state_, session_revision(), authoring_revision()};
}

Result<AuthoredDocument, HostStateError> Owner::reserve(AuthoringRevision expected,
                                                        const AllocationHistory& reservation) {
    ORRIN_TRY(check_authoring(expected));
    reclaim_retired();
    AllocationHistory history = state_.allocation_history();
    ORRIN_ASSIGN_OR_RETURN(const bool changed, absorb(history, reservation));
    ORRIN_ASSIGN_OR_RETURN(auto current, prepare_current_state());
    if (!changed) return AuthoredDocument{std::move(current.state), session_revision(), authoring_revision()};
    if (authoring_number_ == kLast) return refuse_host_state("authoring revision exhausted");
    ORRIN_ASSIGN_OR_RETURN(State next, State::with_allocation_history(std::move(current.state), history));
    state_ = next;
    ++authoring_number_;
    return AuthoredDocument{std::move(next), session_revision(), authoring_revision()};
}

Result<SubmitReceipt, HostStateError> Owner::update_controls(AuthoringRevision expected,
                                                             std::span<const PrivateControlUpdate> updates) {
    ORRIN_TRY(check_authoring(expected));
    if (producer_.closed()) return refuse_host_state("host channel closed");
    reclaim_retired();
    ORRIN_ASSIGN_OR_RETURN_WITH(auto receipt, newest_->catalog->submit(updates), refused_text);
    return receipt;
}

Status<HostRenderFailure> Owner::render_block(std::span<float> left, std::span<float> right,
                                              const HostEventReader& input,
                                              const std::optional<HostTempo>& tempo) noexcept {
    if (left.size() != right.size()) return std::unexpected(render_failure(HostRuntimeError::UnequalStereoLengths));
    const std::uint64_t n = left.size();
    if (frames_ > kLast - n) return std::unexpected(render_failure(HostRuntimeError::FrameIdentityExhausted));
    if (!pending_) {
        if (auto newest = consumer_.lease_latest()) pending_.emplace(std::move(*newest));
    }
    if (pending_ && pending_->value().setup.maximum_block_frames < n) {
        auto newer = consumer_.lease_latest();
        if (!newer) return std::unexpected(render_failure(HostRuntimeError::BlockExceedsMaximum));
        pending_.reset();  // back to its slot, freed by the control side
        pending_.emplace(std::move(*newer));
        if (pending_->value().setup.maximum_block_frames < n) {
            return std::unexpected(render_failure(HostRuntimeError::BlockExceedsMaximum));
        }
    }
    Session& rendering = pending_ ? pending_->value() : current_->value();
    ORRIN_TRY(check_session_block(rendering, left, right, input, tempo));
    if (pending_) {
        rendering.host_frame_position = frames_;
        current_.reset();
        current_.emplace(std::move(*pending_));
        pending_.reset();
    }
    Session& session = current_->value();
    const auto rendered = render_checked_block(session, left, right, input);
    if (rendered) {
        status_.write(session.revision.number, n > 0);
        if (n > 0) diagnostics_->record_complete();
        frames_ += n;
        return {};
    }
    const HostRuntimeError kind = rendered.error().kind;
    if (kind == HostRuntimeError::StoppedOnTrack || kind == HostRuntimeError::StoppedOnOldTail) {
        status_.write(session.revision.number, false);
        diagnostics_->record_fault(fault_event(rendered.error(), session.revision, n));
        frames_ += rendered.error().rendered_frames;
    }
    return rendered;
}

void Owner::reset_host_input() noexcept {
    Session& session = current_->value();
    session.engine.reset_host_input();
    session.notes.reset(session.state.channels, session.state.pedals);
}

}  // namespace orrin::synth_host
