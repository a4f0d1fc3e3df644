/*
 * Runs a synth session from two sides: control methods prepare complete replacements, and
 * render_block picks them up at a block boundary. A full replacement travels as a new Session
 * through one mailbox, while a mapping edit travels as a MappingHandoff through a second one and
 * alters the running Session in place. Control methods work on their own copies and views of the
 * newest session, and adopt new ones only after publishing succeeds. The revisions being played
 * come back through the atomics of PublishedStatus. Plain members are shared among the control
 * methods without a lock here, so those calls must not overlap. Storage retired by rendering is
 * freed by the control side in reclaim_retired.
 */
#include "orrin/synth_host/runtime/owner/owner.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "orrin/base/assert.hpp"
#include "orrin/base/bit_cast.hpp"
#include "orrin/synth/instrument/contract/factory.hpp"
#include "orrin/synth/modular/compile/mapping/rebind_admission.hpp"
#include "orrin/synth/modular/compile/storage/queries.hpp"
#include "orrin/synth/modular/global_controls/controls.hpp"
#include "orrin/synth/modular/host/instrument/instrument.hpp"
#include "orrin/synth/replacement/preparation.hpp"
#include "orrin/synth_host/runtime/observation/packets.hpp"
#include "orrin/synth_host/state/history.hpp"
#include "orrin/synth_host/state/replacement.hpp"

namespace orrin::synth_host {

namespace {

// Ceiling for identities, revisions, generations, tokens and frame counts. Reaching it is refused
// instead of letting the counter wrap, because a wrapped number would equal one already handed out
// and stale checks would accept it.
constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();

// Shared by the whole process, so that equal revision numbers from two owners still differ by
// owner. Starts at 1, the first identity handed out.
std::atomic<std::uint64_t> g_owner_identities{1};

// Spin hint for the reader loop in read_published_status. On other architectures it does nothing
// and the loop simply retries at once.
void pause_briefly() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

HostStateError refused_text(const std::string& text) { return HostStateError::fixed(text); }

// A program of another resource owner, with the storage error of its status.
HostStateError ownership_refusal(const synth::SynthesisStorageError& error) {
    return HostStateError::of(HostStateError::Kind::Patch, error.message());
}

HostRenderFailure render_failure(HostRuntimeError kind) noexcept { return HostRenderFailure{kind}; }

// The engine's staged report names the cause only by its code.
FaultCause::Kind fault_cause_of(const synth::StagedReport& report) noexcept {
    // Codes without a case of their own are reported as SourceRejected, so a new engine code needs
    // a case here to be told apart.
    switch (report.code) {
        case synth::StagedReport::kNonFinite: return FaultCause::Kind::NonfiniteSample;
        case synth::StagedReport::kSaturated: return FaultCause::Kind::WorkOverflow;
        default: return FaultCause::Kind::SourceRejected;
    }
}

// The failing offset equals the number of frames completed before the stop: a block of 512 that
// stops after 128 gives completed 128, offset 128 and requested 512. Without a stop record, the
// track, generation and cause keep their defaults.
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
        // A slot is meaningful only for a stop in an old tail; for any other place tail_slot keeps
        // its default.
        if (failure.stop->where == synth::StagedObservation::Where::OldTail) fault.tail_slot = failure.stop->slot;
        fault.cause.kind = fault_cause_of(failure.stop->record);
    }
    event.fault = fault;
    return event;
}

}  // namespace

// Writer half of a sequence lock. The first increment makes the sequence odd while the fields
// change and the second makes it even again, so a reader can detect a half-written pair. This
// holds for one writer at a time; two overlapping writers could make the sequence look even in
// mid-write.
void PublishedStatus::write(std::uint64_t installed_number, bool rendered) noexcept {
    sequence.fetch_add(1, std::memory_order_acq_rel);
    installed.store(installed_number, std::memory_order_release);
    // A block that installs a session without completing any frames leaves last_rendered at the
    // earlier revision.
    if (rendered) last_rendered.store(installed_number, std::memory_order_release);
    sequence.fetch_add(1, std::memory_order_acq_rel);
}

// Reader half of the sequence lock: it retries until installed and last_rendered come from the
// same write. It takes no lock, so the rendering side does not wait for readers.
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
        // latest_admitted is stored by the control side outside the sequence, so an unchanged
        // sequence says nothing about it and it is compared separately.
        if (status.sequence.load(std::memory_order_acquire) != before ||
            status.latest_admitted.load(std::memory_order_acquire) != admitted) {
            continue;
        }
        // Publishing precedes the store to latest_admitted, so rendering may install a revision
        // before it is announced. With admitted still 1 and installed already 2, the maximum
        // reports 2, which keeps the latest revision from appearing older than the installed one.
        SessionStatus result{{status.owner, std::max(admitted, installed)}, {status.owner, installed}, std::nullopt};
        // Session revisions start at 1, which leaves 0 free to mean that nothing has been rendered
        // yet.
        if (rendered != 0) result.last_rendered = SessionRevision{status.owner, rendered};
        return result;
    }
}

// Returns the value before the increment, and nullopt once the counter reaches its ceiling. A
// plain fetch_add would run past that ceiling and wrap. Relaxed order is enough because only the
// uniqueness of the number matters; no other data is published through it.
std::optional<std::uint64_t> next_owner_identity() noexcept {
    std::uint64_t current = g_owner_identities.load(std::memory_order_relaxed);
    do {
        if (current == kLast) return std::nullopt;
    } while (!g_owner_identities.compare_exchange_weak(current, current + 1, std::memory_order_relaxed));
    return current;
}

Result<HostProcessingSetup, HostStateError> Owner::check_processing_setup(std::uint64_t maximum_block_frames,
                                                                          float sample_rate) {
    // Both ranges include their ends: 1 frame and 8000 Hz pass, 0 frames does not. The isfinite
    // test also turns away NaN and infinity before the rate reaches any engine code.
    const bool frames = maximum_block_frames >= 1 && maximum_block_frames <= kMaximumHostBlockFrames;
    const bool rate = std::isfinite(sample_rate) && sample_rate >= 8000.0f && sample_rate <= 384000.0f;
    if (!frames || !rate) return refuse_host_state("invalid host processing setup");
    return HostProcessingSetup{maximum_block_frames, sample_rate};
}

// Builds an owner whose first session, revision 1, is already leased as current_. render_block and
// reset_host_input dereference current_ without testing it, so this must be complete before the
// owner is returned. An identity taken here is not given back if a later step fails.
Result<std::unique_ptr<Owner>, HostStateError> Owner::create(PreparedState initial, HostProcessingSetup setup,
                                                             std::optional<dsp::SynthesisBudget> resources) {
    if (resources) {
        ORRIN_TRY_WITH(synth::compile::check_program_admission(*initial.program, *resources), ownership_refusal);
    }
    ORRIN_ASSIGN_OR_RETURN(setup, check_processing_setup(setup.maximum_block_frames, setup.sample_rate));
    const auto identity = next_owner_identity();
    if (!identity) return refuse_host_state("session owner identity exhausted");
    // The state and a share of the program are taken before initial is moved into prepare_session,
    // since the owner keeps both for later edits.
    State state = initial.state;
    const CompiledPatchHandle program = initial.program.share();
    ORRIN_ASSIGN_OR_RETURN(auto session, prepare_session(std::move(initial), setup, {*identity, 1}));
    ORRIN_ASSIGN_OR_RETURN(auto diagnostics, RenderDiagnosticsChannel::create());
    auto [producer, consumer] = sync::mailbox_channel<Session>(kSessionMailboxSlots);
    auto [mapping_producer, mapping_consumer] = sync::mailbox_channel<MappingHandoff>(kSessionMailboxSlots);
    std::unique_ptr<Owner> owner(
        new Owner(std::move(producer), std::move(consumer), std::move(mapping_producer), std::move(mapping_consumer)));
    owner->identity_ = *identity;
    owner->resources_ = std::move(resources);
    owner->diagnostics_ = std::move(diagnostics);
    owner->view_session(*session, program.share());
    ORRIN_ASSIGN_OR_RETURN(owner->observation_, owner->carried_observation(*session));
    // The raw pointer is read before publish takes ownership of the session.
    Session* newest = session.get();
    auto published = owner->producer_.publish(std::move(session));
    if (published.refused) return refuse_host_state("host channel closed");
    owner->newest_ = newest;
    // Leasing at once moves the session through the same mailbox that later replacements use, so
    // rendering has one kind of lease to deal with.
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

// Points the control side at the newest session and its program. The stream, instrument and
// generation belong to that session's engine, so each newly published session must pass through
// here, or a mapping edit would be planned against an engine that is being replaced.
void Owner::view_session(const Session& session, CompiledPatchHandle program) {
    catalog_view_ = session.catalog;
    mirror_view_ = session.mirror;
    mapping_stream_ = session.engine.replacement_stream();
    // Mapping edits address track 0 alone. With no track or no instrument there, both values stay
    // empty and admit_mapping_edit refuses with kMappingTrackUnavailable.
    mapping_instrument_ = nullptr;
    mapping_generation_.reset();
    const auto& tracks = session.engine.tracks();
    if (!tracks.empty() && tracks[0].instrument) {
        mapping_instrument_ = synth::instrument_factory::modular_of(*tracks[0].instrument);
        mapping_generation_ = tracks[0].generation;
    }
    mapping_program_.emplace(std::move(program));
}

Status<HostStateError> Owner::check_owned_resources(const PreparedState& prepared) const {
    // An owner created without a budget accepts a program of any size here.
    if (resources_)
        ORRIN_TRY_WITH(synth::compile::check_program_admission(*prepared.program, *resources_), ownership_refusal);
    return {};
}

// Frees sessions and handoffs that rendering has given back. Rendering only returns leases, so the
// cost of destruction falls on the control side, and edits call this before they build more.
std::uint64_t Owner::reclaim_retired() {
    const std::uint64_t count = producer_.reclaim() + mapping_producer_.reclaim();
    freed_ += count;
    return count;
}

// Requires an exact match, so an edit based on a document that has since changed is refused rather
// than overwriting the newer one.
Status<HostStateError> Owner::check_authoring(AuthoringRevision expected) const {
    if (expected != authoring_revision()) return refuse_host_state("stale or foreign authoring revision");
    return {};
}

// Publishes a complete new session and makes it the base for later edits. Each step that can
// refuse comes before the member updates, so a refusal leaves the owner's state, setup, revisions
// and observation as they were. Session and authoring numbers both advance by one.
Result<SessionRevision, HostStateError> Owner::install(PreparedState prepared, HostProcessingSetup setup) {
    ORRIN_TRY(check_owned_resources(prepared));
    ORRIN_ASSIGN_OR_RETURN(setup, check_processing_setup(setup.maximum_block_frames, setup.sample_rate));
    if (session_number_ == kLast) return refuse_host_state("session revision exhausted");
    if (authoring_number_ == kLast) return refuse_host_state("authoring revision exhausted");
    reclaim_retired();
    State state = prepared.state;
    const SessionRevision revision{identity_, session_number_ + 1};
    const CompiledPatchHandle program = prepared.program.share();
    ORRIN_ASSIGN_OR_RETURN(auto session, prepare_session(std::move(prepared), setup, revision));
    session->observer = observer_;
    // Held in a local until publishing succeeds, because observation_ must keep serving the
    // previous session if the channel refuses.
    ORRIN_ASSIGN_OR_RETURN(ObservationSide observation, carried_observation(*session));
    Session* newest = session.get();
    // A displaced session was never leased: it is freed here, on this side.
    auto published = producer_.publish(std::move(session));
    if (published.refused) return refuse_host_state("host channel closed");
    if (published.displaced) ++freed_;
    newest_ = newest;
    observation_ = std::move(observation);
    view_session(*newest, program.share());
    state_ = std::move(state);
    setup_ = setup;
    session_number_ = revision.number;
    ++authoring_number_;
    // Stored last, once the control side's own view matches the announced revision.
    status_.latest_admitted.store(revision.number, std::memory_order_release);
    return revision;
}

// Replaces the whole state without asking for an expected authoring revision, so it overrides
// whatever was authored before. The exhaustion tests are repeated in install; here they avoid a
// preparation that could not be admitted.
Result<SessionRevision, HostStateError> Owner::apply_state(State state, HostProcessingSetup setup) {
    if (session_number_ == kLast) return refuse_host_state("session revision exhausted");
    if (authoring_number_ == kLast) return refuse_host_state("authoring revision exhausted");
    // With a budget set, retired sessions are released before the next one is prepared, not only
    // later in install.
    if (resources_) reclaim_retired();
    ORRIN_ASSIGN_OR_RETURN(auto prepared, prepare_host_state(std::move(state), nullptr, resources()));
    return install(std::move(prepared), setup);
}

// Starting point for admit, reserve and admit_mapping_edit. Building from state_ alone would lose
// control values changed since the last admission, because those are read from the mirror.
Result<PreparedState, HostStateError> Owner::prepare_current_state() const {
    // The control side's State (it carries reserved allocations the session
    // was not prepared with) with the newest session's published values.
    ORRIN_ASSIGN_OR_RETURN_WITH(
        auto snap, mirror_view_->snapshot(state_, *catalog_view_, session_revision(), authoring_revision()),
        refused_text);
    return prepare_host_state(std::move(snap.state), nullptr, resources());
}

// Reads the live values into a copy; state_ and both revisions stay unchanged.
Result<OwnerSnapshot, HostStateError> Owner::snapshot(AuthoringRevision expected) {
    ORRIN_TRY(check_authoring(expected));
    reclaim_retired();
    ORRIN_ASSIGN_OR_RETURN_WITH(
        auto snap, mirror_view_->snapshot(state_, *catalog_view_, session_revision(), authoring_revision()),
        refused_text);
    return snap;
}

// Replaces sound and effects on top of the current values, then installs the result as a new
// session under the existing setup. The requested allocation history is added to the built state
// before installing, so both take effect together or not at all.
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

// Records allocations in the document without touching the running session: nothing is published
// and only the authoring number advances. The merge runs on a copy, so a refused reservation
// leaves state_ intact.
Result<AuthoredDocument, HostStateError> Owner::reserve(AuthoringRevision expected,
                                                        const AllocationHistory& reservation) {
    ORRIN_TRY(check_authoring(expected));
    reclaim_retired();
    AllocationHistory history = state_.allocation_history();
    ORRIN_ASSIGN_OR_RETURN(const bool changed, absorb(history, reservation));
    ORRIN_ASSIGN_OR_RETURN(auto current, prepare_current_state());
    // A reservation that adds nothing new succeeds without using a revision, so repeating the same
    // call does not make other holders of the revision stale. This is also why exhaustion is
    // tested only after this point.
    if (!changed) return AuthoredDocument{std::move(current.state), session_revision(), authoring_revision()};
    if (authoring_number_ == kLast) return refuse_host_state("authoring revision exhausted");
    ORRIN_ASSIGN_OR_RETURN(State next, State::with_allocation_history(std::move(current.state), history));
    state_ = next;
    ++authoring_number_;
    return AuthoredDocument{std::move(next), session_revision(), authoring_revision()};
}

// Sends value changes through the catalog of the newest session. Neither revision advances; later
// snapshots obtain control values from the mirror instead of state_.
Result<SubmitReceipt, HostStateError> Owner::update_controls(AuthoringRevision expected,
                                                             std::span<const PrivateControlUpdate> updates) {
    ORRIN_TRY(check_authoring(expected));
    if (producer_.closed()) return refuse_host_state("host channel closed");
    reclaim_retired();
    ORRIN_ASSIGN_OR_RETURN_WITH(auto receipt, catalog_view_->submit(updates), refused_text);
    return receipt;
}

namespace {

// The explicit value changes of a continuation as host targets.
std::vector<MappingDelta> explicit_deltas(const synth::MappingContinuation& continuation) {
    std::vector<MappingDelta> deltas;
    deltas.reserve(continuation.updates.size());
    for (const synth::ControlUpdate& update : continuation.updates) {
        if (const auto* p = std::get_if<synth::modular_update::Parameter>(&update)) {
            deltas.push_back({HostTarget::parameter({synth::NodeId{p->key.node}, p->key.parameter}), p->value});
        } else if (const auto* p64 = std::get_if<synth::modular_update::Parameter64>(&update)) {
            deltas.push_back({HostTarget::parameter({synth::NodeId{p64->key.node}, p64->key.parameter}), p64->value});
        } else if (const auto* m = std::get_if<synth::modular_update::Macro>(&update)) {
            deltas.push_back({HostTarget::macro(m->id), m->value});
        } else if (const auto* m64 = std::get_if<synth::modular_update::Macro64>(&update)) {
            deltas.push_back({HostTarget::macro(m64->id), m64->value});
        }
    }
    return deltas;
}

bool same_bindings(const State& a, const State& b) {
    return a.bindings == b.bindings && a.new_target_policy == b.new_target_policy;
}

}  // namespace

// Changes the mapping of the running instrument without building a new session. It is accepted
// only if the setup, bindings, control layout and update targets still fit what is playing;
// otherwise it returns a specific refusal. Everything is prepared first, then published as one
// handoff, and only then are the control side's views changed.
Result<AuthoredDocument, HostStateError> Owner::admit_mapping_edit(AuthoringRevision expected,
                                                                   SessionRevision expected_session,
                                                                   HostProcessingSetup setup,
                                                                   const MappingEditRequest& request) {
    ORRIN_TRY(check_authoring(expected));
    if (expected_session != session_revision()) return refuse_host_state(kStaleSessionRevision);
    // The edit is planned against the engine being played, so the newest revision must already be
    // installed. With revision 3 admitted and 2 installed, the edit is refused as pending. A
    // second mapping edit likewise waits until a render call has reported the first.
    if (read_session_status().installed != session_revision()) return refuse_host_state(kMappingEditPending);
    if (session_number_ == kLast) return refuse_host_state("session revision exhausted");
    if (authoring_number_ == kLast) return refuse_host_state("authoring revision exhausted");
    ORRIN_ASSIGN_OR_RETURN(setup, check_processing_setup(setup.maximum_block_frames, setup.sample_rate));
    // The running engine is kept, so its block limit and sample rate cannot change here. The rate
    // is compared bit for bit, with no tolerance.
    if (setup.maximum_block_frames != setup_.maximum_block_frames ||
        orrin::bit_cast<std::uint32_t>(setup.sample_rate) != orrin::bit_cast<std::uint32_t>(setup_.sample_rate)) {
        return refuse_host_state(kMappingSetupChanged);
    }
    if (mapping_producer_.closed()) return refuse_host_state("host channel closed");
    ORRIN_TRY(validate(request.allocations));

    if (!mapping_program_ || mapping_instrument_ == nullptr) return refuse_host_state(kMappingTrackUnavailable);
    // The plan starts from the last admitted program, and its targets are then compared with the
    // program the instrument actually holds. Failure of either means the edit no longer fits its
    // source.
    auto continuation = synth::rebind_admission::plan(*mapping_program_, request.sound);
    if (!continuation ||
        !synth::rebind_admission::compare_targets(*continuation, mapping_instrument_->program()).has_value()) {
        return refuse_host_state(kMappingSourceChanged);
    }

    reclaim_retired();
    ORRIN_ASSIGN_OR_RETURN(const auto current, prepare_current_state());
    // Computed while current still holds the effects in use, since the commands describe the step
    // from those to the requested ones.
    ORRIN_ASSIGN_OR_RETURN(auto effect_commands,
                           output_effect_deltas(output_effects_of(current.state), request.effects, setup_.sample_rate));
    ORRIN_ASSIGN_OR_RETURN(
        auto next, ReplacementDocument::build(current, request.sound.share(), request.effects, request.selection));
    ORRIN_ASSIGN_OR_RETURN(next.state, State::with_allocation_history(std::move(next.state), request.allocations));
    ORRIN_TRY(check_owned_resources(next));
    if (!same_bindings(current.state, next.state)) return refuse_host_state(kMappingBindingsChanged);

    ORRIN_TRY(validate_host_state(next.state));
    const SessionRevision revision{identity_, session_number_ + 1};
    auto catalog = LiveCatalog::create(next.state, next.bindings.iter(), revision, setup_.sample_rate);
    if (!catalog) return refuse_host_state(catalog.error());
    // A temporary catalog of the current state, built only to compare layouts. The edit must leave
    // the control layout as it is, so a difference is refused before anything is published.
    auto running = LiveCatalog::create(current.state, current.bindings.iter(), session_revision(), setup_.sample_rate);
    if (!running) return refuse_host_state(running.error());
    if (!same_control_layout(current.bindings, next.bindings, *running, *catalog)) {
        return refuse_host_state(kMappingLayoutChanged);
    }
    auto new_catalog = std::make_shared<LiveCatalog>(std::move(*catalog));
    auto receiver = std::make_shared<PrivateControlReceiver>(PrivateControlReceiver::create(*new_catalog));
    const ControlValueTable values = initial_control_values(next.state, next.bindings);
    // Catalog and mirror are shared between the handoff and this side, so that after the edit both
    // refer to the same objects.
    std::shared_ptr<Mirror> mirror =
        Mirror::create(values, *new_catalog, synth::global_controls::project_state(next.state.patch));

    if (mapping_stream_ == nullptr || !mapping_generation_) return refuse_host_state(kMappingTrackUnavailable);
    // Tested before preparation because a successful edit advances the track's generation by one.
    if (*mapping_generation_ == kLast) return refuse_host_state(kMappingGenerationExhausted);
    // Deltas and global controls must be read out now: the continuation is moved into the request
    // below.
    std::vector<MappingDelta> deltas = explicit_deltas(*continuation);
    std::optional<synth::GlobalControlState> globals;
    if (continuation->controls) globals = continuation->controls->second;
    const synth::ContinuationRequest requests[] = {
        {*mapping_program_, std::move(*continuation), mapping_instrument_->voices().size(), *mapping_generation_, 0}};
    auto prepared = synth::replacement::prepare(synth::replacement::context_of(*mapping_stream_, 1), requests);
    if (!prepared) return refuse_host_state(prepared.error().message());
    auto group = synth::replacement::to_group(*mapping_stream_, std::move(*prepared));
    if (!group) return refuse_host_state(group.error().message());

    auto handoff = std::make_unique<MappingHandoff>();
    // prepared_against names the session the edit was built for and next the revision it produces.
    // An edit on revision 7 carries 7 and 8, and render_block uses the first to recognise a
    // handoff overtaken by a full installation.
    handoff->prepared_against = session_revision();
    handoff->setup = setup_;
    handoff->next = revision;
    handoff->group = std::move(*group);
    handoff->state = next.state;
    handoff->bank = next.bindings;
    handoff->catalog = new_catalog;
    handoff->receiver = std::move(receiver);
    handoff->mirror = mirror;
    handoff->globals = std::move(globals);
    handoff->deltas = std::move(deltas);
    handoff->effect_commands = std::move(effect_commands);
    auto published = mapping_producer_.publish(std::move(handoff));
    if (published.refused) return refuse_host_state("host channel closed");
    if (published.displaced) ++freed_;

    // From here on the edit is published and can no longer be refused. The stream and instrument
    // views stay as they are because the engine is the same; only the program, generation, catalog
    // and mirror move on.
    state_ = std::move(next.state);
    catalog_view_ = std::move(new_catalog);
    mirror_view_ = std::move(mirror);
    mapping_generation_ = *mapping_generation_ + 1;
    mapping_program_.emplace(request.sound.share());
    session_number_ = revision.number;
    // The selection follows the edited track's new generation; packets of
    // the earlier stream are left behind.
    observation_.stream = revision;
    // The next token sent becomes the first valid one. If the last token was 4, the stream starts
    // at 5, the selection is sent again as 5, and records still carrying 4 are counted as dropped.
    observation_.stream_token = observation_.token + 1;
    // If the selection cannot be sent again it is cleared, but the edit stands, because rendering
    // may already have picked it up.
    if (observation_.selection && !send_observation(observation_, observation_.selection, *mapping_generation_))
        observation_.selection.reset();
    ++authoring_number_;
    status_.latest_admitted.store(revision.number, std::memory_order_release);
    return AuthoredDocument{state_, session_revision(), authoring_revision()};
}

// Sends a probe selection, or an empty one to stop observing, under a fresh token. The token
// advances only after both refusals have been passed, so a failed call leaves the side unchanged.
// Records return this token, which lets observation_snapshot match them to their selection.
Status<HostStateError> Owner::send_observation(ObservationSide& side,
                                               const std::optional<synth::ProbeRequest>& selection,
                                               std::uint64_t generation) {
    synth::ObservationClient& client = *side.client;
    if (!client.channel->open.load(std::memory_order_acquire))
        return refuse_host_state(synth::ObservationError::of(synth::ObservationError::Kind::Disconnected).message());
    if (side.token == kLast)
        return refuse_host_state(
            synth::ObservationError::of(synth::ObservationError::Kind::RequestExhausted).message());
    synth::ObservationSelection sent;
    if (selection) {
        sent.kind = 0;
        sent.track = 0;
        sent.generation = generation;
        sent.probe = *selection;
    }
    sent.identity = ++side.token;
    client.select(sent);
    return {};
}

// Moves the observation client out of a prepared session and carries over the selection, ticket
// and dropped count. It can run only once per session, since the client is gone afterwards and the
// check would fail. The existing observation_ is read but not modified; the caller adopts the
// result.
Result<Owner::ObservationSide, HostStateError> Owner::carried_observation(Session& session) const {
    check(session.observation_client.has_value(), "a prepared session has its observation client");
    ObservationSide side;
    side.client = std::move(session.observation_client);
    session.observation_client.reset();
    side.rate = session.observation->sample_rate();
    side.dropped = observation_.dropped;
    side.stream = session.revision;
    side.stream_token = 1;
    side.selection = observation_.selection;
    side.ticket = observation_.ticket;
    if (!side.selection) return side;
    const auto& tracks = session.engine.tracks();
    // The selection is sent with the new session's own generation, because the one used with the
    // previous session need not match.
    ORRIN_TRY(send_observation(side, side.selection, tracks.empty() ? 0 : tracks[0].generation));
    return side;
}

// Tickets order the caller's requests. With ticket 5 held, 4 is refused, 5 with the same probe
// succeeds without sending again, 5 with another probe is refused, and 6 is sent. Zero is refused
// because it stands for no ticket. Selection and ticket are stored only after sending succeeds.
Status<HostStateError> Owner::set_observation(SessionRevision expected, std::uint64_t ticket,
                                              const std::optional<synth::ProbeRequest>& probe) {
    if (!(expected == session_revision())) return refuse_host_state("stale or foreign session revision");
    constexpr std::string_view kStaleTicket = "stale or conflicting observation selection ticket";
    if (ticket == 0 || ticket < observation_.ticket) return refuse_host_state(kStaleTicket);
    if (ticket == observation_.ticket) {
        if (probe == observation_.selection) return {};
        return refuse_host_state(kStaleTicket);
    }
    // An empty probe skips the tap test, so an observation can be ended whatever the patch
    // contains.
    if (probe && !probe_taps_exist(*probe, state_.patch))
        return refuse_host_state(
            synth::ObservationError::probe(synth::ProbeError::of(synth::ProbeError::Kind::UnknownTap)).message());
    ORRIN_TRY(send_observation(observation_, probe, mapping_generation_.value_or(0)));
    observation_.selection = probe;
    observation_.ticket = ticket;
    return {};
}

// Unlike set_observation with an empty probe, this also returns the ticket to 0, so a caller may
// start again from 1.
Status<HostStateError> Owner::clear_observation() {
    ORRIN_TRY(send_observation(observation_, std::nullopt, 0));
    observation_.selection.reset();
    observation_.ticket = 0;
    return {};
}

// Collects at most kObservationPackets records per call and leaves further ones for a later call.
// It changes the dropped and applied counts, so it is not a pure read and must not overlap other
// control calls.
HostedObservationSnapshot Owner::observation_snapshot() {
    HostedObservationSnapshot snapshot;
    const SessionStatus status = read_session_status();
    synth::ObservationClient& client = *observation_.client;
    const ObservationTag tag{observation_.stream, 0};
    while (snapshot.count < kObservationPackets) {
        const std::optional<synth::ObservationRecord> record = client.next();
        if (!record) break;
        const std::uint64_t token = record->selection.identity;
        // Records from before the current stream are counted and skipped without taking up a
        // packet place.
        if (token < observation_.stream_token) {
            ++observation_.dropped;
            continue;
        }
        // The highest token seen in a record tells the caller which selection has taken effect;
        // the maximum keeps it from going backwards.
        observation_.applied = std::max(observation_.applied, token);
        snapshot.packets[snapshot.count++] = observation_packet(*record, tag, token, state_.patch);
    }
    snapshot.stream = observation_.stream;
    snapshot.latest_admitted = status.latest_admitted;
    snapshot.ticket = observation_.ticket;
    snapshot.token = observation_.token;
    snapshot.applied_token = observation_.applied;
    snapshot.dropped = observation_.dropped;
    snapshot.source_rate = observation_.rate;
    snapshot.closed = !client.channel->open.load(std::memory_order_acquire);
    snapshot.selection = observation_.selection;
    snapshot.status = StatusDto::from(status);
    return snapshot;
}

// Renders one block, first taking over a waiting session and then a waiting mapping edit. A
// replacement is checked against the block before current_ is given up, so a block refused by that
// check leaves the old session in place and the replacement pending for the next call.
Status<HostRenderFailure> Owner::render_block(std::span<float> left, std::span<float> right,
                                              const HostEventReader& input,
                                              const std::optional<HostTempo>& tempo) noexcept {
    if (left.size() != right.size()) return std::unexpected(render_failure(HostRuntimeError::UnequalStereoLengths));
    const std::uint64_t n = left.size();
    // Written as a subtraction because frames_ + n could itself wrap before being compared.
    if (frames_ > kLast - n) return std::unexpected(render_failure(HostRuntimeError::FrameIdentityExhausted));
    if (!pending_) {
        if (auto newest = consumer_.lease_latest()) pending_.emplace(std::move(*newest));
    }
    // A pending session may have been prepared for smaller blocks than this one. If it allows 256
    // frames and the host asks for 512, a newer session is looked for; without one the block is
    // refused and the pending lease is kept.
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
        // The new session continues at the owner's frame count, so the host timeline does not
        // restart at zero when sessions change.
        rendering.host_frame_position = frames_;
        current_.reset();
        current_.emplace(std::move(*pending_));
        pending_.reset();
    }
    Session& session = current_->value();
    // Taken after the session switch, so the comparison below sees the session that will really
    // play.
    if (auto handoff = mapping_consumer_.lease_latest(); handoff && handoff->has_value()) {
        MappingHandoff& h = handoff->value();
        // One prepared before an installation took over was superseded by it.
        if (h.prepared_against.number >= session.revision.number) {
            ORRIN_TRY(apply_mapping_handoff(h, session, frames_));
        }
    }
    const auto rendered = render_checked_block(session, left, right, input);
    if (rendered) {
        // An empty block still reports the installed revision but does not count as rendered, nor
        // as a completed block in the diagnostics.
        status_.write(session.revision.number, n > 0);
        if (n > 0) diagnostics_->record_complete();
        frames_ += n;
        session.observed_frames += n;
        if (session.observation) session.observation->serve(session.engine, session.observed_frames, std::nullopt);
        return {};
    }
    const HostRuntimeError kind = rendered.error().kind;
    // A stop inside the block keeps the frames produced before it: 128 of 512 advance both
    // counters by 128. The status reports the session as installed but not rendered, and
    // observation is served with an error. Other failures return without moving the counters or
    // the status.
    if (kind == HostRuntimeError::StoppedOnTrack || kind == HostRuntimeError::StoppedOnOldTail) {
        status_.write(session.revision.number, false);
        diagnostics_->record_fault(fault_event(rendered.error(), session.revision, n));
        frames_ += rendered.error().rendered_frames;
        session.observed_frames += rendered.error().rendered_frames;
        if (session.observation)
            session.observation->serve(session.engine, session.observed_frames,
                                       synth::ObservationError::of(synth::ObservationError::Kind::SourceUnavailable));
    }
    return rendered;
}

// Acts on the session being rendered, not on one still pending. Notes are reset from the session's
// own channel and pedal state, because state_ belongs to the control side and may already describe
// a newer revision.
void Owner::reset_host_input() noexcept {
    Session& session = current_->value();
    session.engine.reset_host_input();
    session.notes.reset(session.state.channels, session.state.pedals);
}

}  // namespace orrin::synth_host
