/*
 * Answers the editor's requests against the running synth: diagnostics, snapshots, candidate
 * documents and control updates. Handlers that read or change live state do so under the authoring
 * lock, and those that edit the document or send controls first compare the revision the editor
 * expects with the owner's current one, so a stale editor gets stale_host and changes nothing. A
 * candidate passes its checks and a latency calculation before it is installed, by replacing the
 * session or by a lighter mapping edit, and the new latency is stored after that. Failures travel
 * back as EditorSessionError values.
 */
#include "orrin/plugin/component/requests/requests.hpp"

#include <bit>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "orrin/fx/graph/latency.hpp"
#include "orrin/plugin/processor/processor.hpp"
#include "orrin/service/editor/session/asynchronous/observation.hpp"
#include "orrin/service/editor/wire/diagnostics/collector.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/sound_design/session/editing/delta.hpp"
#include "orrin/synth/modular/compile/mapping/rebind_admission.hpp"
#include "orrin/synth_host/runtime/live/bank.hpp"
#include "orrin/synth_host/runtime/owner/mappings.hpp"

namespace orrin::plugin {

namespace {

namespace ed = service::editor;
using ed::EditorSessionError;
using ed::ResultWire;
using synth_host::Owner;

template <class T>
using R = EditorRequestHandlers::R<T>;

// Owner and number must both match, because a number alone could also belong to another owner's
// revision. Callers hold the authoring lock, so the answer still holds when they act on it.
bool names_current(const Owner& owner, const ed::RevisionDto& expected) noexcept {
    const synth_host::AuthoringRevision current = owner.authoring_revision();
    return expected.owner == current.owner && expected.number == current.number;
}

// The state and both revisions have to come from the same moment, or the editor would later send
// edits against a revision that does not describe its text. Callers take them under one lock hold
// or from one owner result.
Result<ed::DocumentWire, EditorSessionError> document_wire(const synth_host::State& state,
                                                           synth_host::SessionRevision session,
                                                           synth_host::AuthoringRevision authoring) {
    auto text = state.write_json();
    ORRIN_TRY_WITH(text, EditorSessionError::host);
    return ed::DocumentWire{std::move(text).value(), ed::RevisionDto::from(session), ed::RevisionDto::from(authoring)};
}

Result<std::uint32_t, EditorSessionError> output_latency(const sound_design::SoundDocument& sound) {
    return candidate_effect_latency(*sound.effects());
}

// How an admitted candidate is installed.
enum class AdmitRoute : std::uint8_t {
    // The owner replaces the session through admit.
    Full,
    // Only admit_mapping_edit is tried, and a refusal goes back to the editor as an error.
    Mapping,
    // No parameter value differs but the running program can follow the
    // candidate (a drag's commit of the value already heard): the mapping
    // path, and the full one when the owner cannot take it as a mapping edit.
    MappingOrFull,
};

// A mapping edit updates the live session instead of replacing it: bindings
// that add no explicit target, the same output-effect topology, and a patch
// that differs in parameter values only or that the running program can
// follow.
Result<AdmitRoute, EditorSessionError> admission_route(const synth_host::PreparedState& current,
                                                       const synth_host::HostProcessingSetup& setup,
                                                       const ProcessorAdmit& request) {
    using Mode = ed::BindingsWire::Mode;
    // Automatic mode qualifies whatever else the bindings hold, and explicit mode only with an
    // empty target list. A single explicit target already forces the full path.
    const ed::BindingsWire& bindings = request.bindings;
    if (!(bindings.mode == Mode::AutomaticNewTargets || (bindings.mode == Mode::Explicit && bindings.targets.empty())))
        return AdmitRoute::Full;
    const fx::EffectDocument running_effects = synth_host::output_effects_of(current.state);
    if (!synth_host::output_effect_deltas(running_effects, *request.candidate.effects(), setup.sample_rate))
        return AdmitRoute::Full;
    // A digest that cannot be made is an error for the whole request and does not fall back to the
    // full path.
    auto running = sound_design::document_digest(current.program, running_effects);
    ORRIN_TRY_WITH(running, EditorSessionError::authoring);
    const auto delta = sound_design::patch_parameter_delta(*running, request.candidate);
    // The order of the tests matters. Rebuild is ruled out first, then a parameter delta with at
    // least one change takes the mapping path. A parameter delta with no changes, or another kind
    // of delta, goes on to the plan test below, which asks whether the running program can follow
    // the candidate.
    if (std::holds_alternative<sound_design::patch_deltas::Rebuild>(delta)) return AdmitRoute::Full;
    const auto* parameters = std::get_if<sound_design::patch_deltas::Parameters>(&delta);
    if (parameters != nullptr && !parameters->changes.empty()) return AdmitRoute::Mapping;
    if (!synth::mapping_plan_for_delta(current.program, request.candidate.patch())) return AdmitRoute::Full;
    return AdmitRoute::MappingOrFull;
}

// The wire's exact bits as the private queue's values.
synth_host::PrivateControlUpdate queued_control_update(const ed::ControlWire& update) noexcept {
    using synth_host::PrivateControlUpdate;
    using W = ed::ControlWire;
    // One overload for each wire alternative, so std::visit picks the matching constructor at
    // compile time. The bits are reinterpreted and not converted: 0x3F800000 becomes 1.0f, and
    // negative zero or a NaN payload survives unchanged. No range is checked here.
    struct Of {
        PrivateControlUpdate operator()(const W::Parameter& p) const {
            return PrivateControlUpdate::parameter(p.key, std::bit_cast<float>(p.bits));
        }
        PrivateControlUpdate operator()(const W::Parameter64& p) const {
            return PrivateControlUpdate::parameter64(p.key, std::bit_cast<double>(p.bits));
        }
        PrivateControlUpdate operator()(const W::Macro& m) const {
            return PrivateControlUpdate::macro(m.id, std::bit_cast<float>(m.bits));
        }
        PrivateControlUpdate operator()(const W::Macro64& m) const {
            return PrivateControlUpdate::macro64(m.id, std::bit_cast<double>(m.bits));
        }
        // Output effects and globals come in a 64-bit form only, while parameters and macros have
        // both widths.
        PrivateControlUpdate operator()(const W::OutputEffect& e) const {
            return PrivateControlUpdate::output_effect(e.key, std::bit_cast<double>(e.bits));
        }
        PrivateControlUpdate operator()(const W::Global& g) const {
            return PrivateControlUpdate::global(static_cast<std::uint8_t>(g.id), std::bit_cast<double>(g.bits));
        }
    };
    return std::visit(Of{}, update.value);
}

}  // namespace

// A graph without a latency and one above 4294967295 end in the same message, so the cast below
// cannot lose bits.
Result<std::uint32_t, EditorSessionError> candidate_effect_latency(const fx::EffectDocument& effects) {
    const auto latency = fx::effect_graph_latency(effects);
    if (!latency || *latency > UINT32_MAX) return std::unexpected(EditorSessionError::message(kInvalidEffectLatency));
    return static_cast<std::uint32_t>(*latency);
}

namespace {

// Keeps a reference to the processor's data, which must outlive this object. The data is shared
// with the rest of the processor, while window_ belongs to this object and carries over from one
// diagnostics request to the next.
class ProcessorRequests final : public EditorRequestHandlers {
public:
    explicit ProcessorRequests(ProcessorData& data) : d_(data) {}

    // The lock covers the collection and the capture reads together, which also keeps two requests
    // from using window_ or the capture reader at once.
    R<ed::CollectedRenderDiagnostics> handle_render_diagnostics_request() override {
        ORRIN_ASSIGN_OR_RETURN(auto held, locked(kDiagnosticLockPoisoned));
        ed::CollectedRenderDiagnostics collected = ed::collect_render_diagnostics(window_, *held->owner);
        // The newest block of the output capture; its reader is used only
        // here, under the lock. A read takes at most two blocks: read on
        // until nothing newer comes (bounded, as the audio side keeps writing).
        pcm::CaptureRead scope = d_.capture_reader.read_latest();
        for (int reads = 0; reads < 64; ++reads) {
            const pcm::CaptureRead next = d_.capture_reader.read_latest();
            // Two reads are the same when both are empty or both carry the same sequence number.
            // Comparing has_value first means neither block is dereferenced while empty. With
            // sequences 41, 42, 42 the loop ends on the third read.
            const bool same = next.block.has_value() == scope.block.has_value() &&
                              (!next.block || next.block->sequence == scope.block->sequence);
            // Assigned before the break, so the active and dropped values reported are those of
            // the last read even when the block did not change.
            scope = next;
            if (same) break;
        }
        collected.output_scope = ed::OutputScope{scope.active, scope.dropped, scope.block};
        return collected;
    }
    R<synth_host::HostedObservationSnapshot> handle_observation_request(
        const synth_host::ObservationRequest& request) override {
        ORRIN_ASSIGN_OR_RETURN(auto held, locked(kObservationLockPoisoned));
        Owner& owner = *held->owner;
        // Only an Observe request changes the selection; other requests just read the snapshot
        // below.
        if (const auto* observe = std::get_if<synth_host::ObservationRequest::Observe>(&request.value)) {
            // The probe is checked before the owner is touched, so a bad selection leaves the
            // current observation in place. The revision compared next is the session's, not the
            // authoring one that edits are checked against.
            ORRIN_TRY(ed::check_observation_selection(observe->probe));
            if (!(observe->expected == owner.session_revision()))
                return std::unexpected(EditorSessionError::stale_host());
            ORRIN_TRY_WITH(owner.set_observation(observe->expected, observe->ticket, observe->probe),
                           EditorSessionError::host);
        }
        synth_host::HostedObservationSnapshot snapshot = owner.observation_snapshot();
        // The rate is known to the locked authoring side and is added as exact bits. It goes in
        // before the check below so that the check covers it too.
        if (held->sample_rate) snapshot.host_rate_bits64 = std::bit_cast<std::uint64_t>(*held->sample_rate);
        ORRIN_TRY(ed::check_hosted_observation(snapshot));
        return snapshot;
    }
    R<synth_host::AuthoringRevision> read_authoring_snapshot() override {
        ORRIN_ASSIGN_OR_RETURN(auto held, locked(kAuthoringLockPoisoned));
        // Retired objects are reclaimed by the requests that read a revision or a document. The
        // status, admit, import and reserve handlers do not call this themselves.
        held->owner->reclaim_retired();
        return held->owner->authoring_revision();
    }
    R<PreparedCurrentState> handle_snapshot_request() override {
        ORRIN_ASSIGN_OR_RETURN(auto held, locked(kAuthoringLockPoisoned));
        held->owner->reclaim_retired();
        // Run for its error only: the prepared state is dropped, and the caller receives a
        // decoding context.
        auto prepared = held->owner->prepare_current_state();
        ORRIN_TRY_WITH(prepared, EditorSessionError::host);
        return decoding_context();
    }
    // Takes no lock itself, and handle_snapshot_request calls it with the lock already held. An
    // owner without a budget gives an empty result; otherwise a new allocation history is started
    // on that budget.
    PreparedCurrentState decoding_context() const override {
        const dsp::SynthesisBudget* budget = d_.owner->resources();
        if (budget == nullptr) return {};
        return PreparedCurrentState{
            sound_design::AllocationHistoryHandle(std::nullopt, sound_design::AllocationHistory{*budget})};
    }
    // Text, revisions, status and sample rate are gathered under one lock hold, so no other
    // request that takes the lock can slip an edit in between them.
    R<ResultWire::Snapshot> handle_state_snapshot_request() override {
        ORRIN_ASSIGN_OR_RETURN(auto held, locked(kAuthoringLockPoisoned));
        Owner& owner = *held->owner;
        owner.reclaim_retired();
        ORRIN_ASSIGN_OR_RETURN(auto document,
                               document_wire(owner.state(), owner.session_revision(), owner.authoring_revision()));
        return ResultWire::Snapshot{std::move(document), ed::StatusDto::from(owner.read_session_status()),
                                    held->sample_rate};
    }
    R<ResultWire::SnapshotFenced> handle_fenced_snapshot_request() override {
        ORRIN_ASSIGN_OR_RETURN(auto held, locked(kAuthoringLockPoisoned));
        Owner& owner = *held->owner;
        owner.reclaim_retired();
        // State, revisions and fence come out of a single snapshot call, so the fence belongs to
        // exactly the document sent with it.
        auto snapshot = owner.snapshot(owner.authoring_revision());
        ORRIN_TRY_WITH(snapshot, EditorSessionError::host);
        ORRIN_ASSIGN_OR_RETURN(auto document, document_wire(snapshot->state, snapshot->session, snapshot->authoring));
        return ResultWire::SnapshotFenced{std::move(document), ed::StatusDto::from(owner.read_session_status()),
                                          held->sample_rate, ed::FenceDto::from(snapshot->private_fence)};
    }
    R<ResultWire::Status> handle_status_request() override {
        ORRIN_ASSIGN_OR_RETURN(auto held, locked(kAuthoringLockPoisoned));
        return ResultWire::Status{ed::StatusDto::from(held->owner->read_session_status())};
    }
    // The checks, the route choice and the install share one lock hold. Releasing it in between
    // would let another edit make the revision check and the prepared state out of date.
    R<ResultWire::Admitted> handle_admit_request(const ProcessorAdmit& request) override {
        ORRIN_ASSIGN_OR_RETURN(auto held, locked(kAuthoringLockPoisoned));
        Owner& owner = *held->owner;
        if (!names_current(owner, request.expected)) return std::unexpected(EditorSessionError::stale_host());
        auto prepared = owner.prepare_current_state();
        ORRIN_TRY_WITH(prepared, EditorSessionError::host);
        // The candidate is compared with its baseline and the running program against the owner's
        // budget. An owner without a budget skips this check.
        if (const dsp::SynthesisBudget* budget = owner.resources()) {
            ORRIN_TRY_WITH(
                sound_design::check_edit_candidate(request.candidate, request.baseline, *prepared->program, *budget),
                EditorSessionError::authoring);
        }
        ORRIN_ASSIGN_OR_RETURN(const auto latency, output_latency(request.candidate));
        ORRIN_ASSIGN_OR_RETURN(const AdmitRoute route, admission_route(*prepared, owner.setup(), request));
        if (route == AdmitRoute::Full)
            return admitted(owner, request.expected, request.candidate, request.allocations, request.bindings, latency);
        const synth_host::MappingEditRequest edit{request.candidate.patch(), *request.candidate.effects(),
                                                  request.allocations, ed::binding_selection(request.bindings)};
        // The owner's own revisions can be passed here because names_current has already matched
        // the authoring one to the request under this lock.
        auto document =
            owner.admit_mapping_edit(owner.authoring_revision(), owner.session_revision(), owner.setup(), edit);
        // A refused mapping edit changed nothing: the same candidate in full.
        if (!document && route == AdmitRoute::MappingOrFull)
            return admitted(owner, request.expected, request.candidate, request.allocations, request.bindings, latency);
        // Reached with an error only on the Mapping route, as MappingOrFull has already fallen
        // back to the full path above.
        ORRIN_TRY_WITH(document, EditorSessionError::host);
        return stored(*document, latency);
    }
    // Ownership and latency depend on the candidate and the fixed owner only, so they are worked
    // out before the lock is taken and do not hold up other requests. The revision can change
    // until then, so it is tested afterwards. An import has no mapping route and goes through the
    // full path.
    R<ResultWire::Admitted> handle_import_request(const ProcessorImport& request) override {
        // The owner is fixed for the processor's life; its budget is shared.
        if (const dsp::SynthesisBudget* budget = d_.owner->resources()) {
            ORRIN_TRY_WITH(sound_design::check_candidate_ownership(request.candidate, *budget),
                           EditorSessionError::authoring);
        }
        ORRIN_ASSIGN_OR_RETURN(const auto latency, output_latency(request.candidate));
        ORRIN_ASSIGN_OR_RETURN(auto held, locked(kAuthoringLockPoisoned));
        if (!names_current(*held->owner, request.expected)) return std::unexpected(EditorSessionError::stale_host());
        return admitted(*held->owner, request.expected, request.candidate, request.allocations, request.bindings,
                        latency);
    }
    // Returns the document as it stands after the reservation, with its new revisions for the
    // editor to use in its next request. The stored effect latency is left alone.
    R<ResultWire::Reserved> handle_reserve_request(const RequestWire::Reserve& request) override {
        ORRIN_ASSIGN_OR_RETURN(auto held, locked(kAuthoringLockPoisoned));
        Owner& owner = *held->owner;
        if (!names_current(owner, request.expected)) return std::unexpected(EditorSessionError::stale_host());
        auto reserved = owner.reserve(owner.authoring_revision(), request.allocations);
        ORRIN_TRY_WITH(reserved, EditorSessionError::host);
        ORRIN_ASSIGN_OR_RETURN(auto document, document_wire(reserved->state, reserved->session, reserved->authoring));
        return ResultWire::Reserved{std::move(document)};
    }
    R<ResultWire::UnboundControlsAccepted> handle_unbound_controls_request(
        const RequestWire::UnboundControls& request) override {
        // The receipt is dropped here; the fenced variant below turns its session and position
        // into a fence for the editor.
        ORRIN_TRY(update_controls(request.expected, request.updates));
        return ResultWire::UnboundControlsAccepted{};
    }
    R<ResultWire::UnboundControlsFencedAccepted> handle_fenced_unbound_controls_request(
        const RequestWire::UnboundControlsFenced& request) override {
        ORRIN_ASSIGN_OR_RETURN(const auto receipt, update_controls(request.expected, request.updates));
        return ResultWire::UnboundControlsFencedAccepted{
            ed::FenceDto::from(synth_host::ControlFence{receipt.session, receipt.position})};
    }
    // Hands out the same check that handle_observation_request applies to its snapshot, so both
    // ends can use one rule.
    ed::HostedObservationCheck observation_check() const override { return &ed::check_hosted_observation; }

private:
    // The host authoring lock, or the group's text when it is poisoned.
    R<PoisonLock<AuthoringSide>::Guard> locked(std::string_view poisoned) {
        // Every caller locks the same authoring side, and just the text for a poisoned lock
        // differs. The guard is moved out to the caller, so the lock lasts until the caller's own
        // variable goes out of scope.
        auto held = d_.authoring.lock();
        if (!held) return std::unexpected(EditorSessionError::message(poisoned));
        return std::move(held).value();
    }

    // The values reach the audio thread through the live bank's queue, never
    // from here.
    R<synth_host::SubmitReceipt> update_controls(const ed::RevisionDto& expected,
                                                 std::span<const ed::ControlWire> updates) {
        ORRIN_ASSIGN_OR_RETURN(auto held, locked(kControlLockPoisoned));
        Owner& owner = *held->owner;
        if (!names_current(owner, expected)) return std::unexpected(EditorSessionError::stale_host());
        // The whole batch is converted first and then submitted in one call, so a single receipt
        // stands for all of its updates.
        std::vector<synth_host::PrivateControlUpdate> converted;
        converted.reserve(updates.size());
        for (const ed::ControlWire& update : updates) converted.push_back(queued_control_update(update));
        auto receipt = owner.update_controls(owner.authoring_revision(), converted);
        ORRIN_TRY_WITH(receipt, EditorSessionError::host);
        return *receipt;
    }

    // The full path: the owner replaces the session; the latency is stored
    // only once the candidate is installed.
    R<ResultWire::Admitted> admitted(Owner& owner, const ed::RevisionDto& expected,
                                     const sound_design::SoundDocument& candidate,
                                     const synth_host::AllocationHistory& allocations, const ed::BindingsWire& bindings,
                                     std::uint32_t latency) {
        const synth_host::AdmitRequest request{candidate.patch(), *candidate.effects(), allocations,
                                               ed::binding_selection(bindings)};
        // The revision is rebuilt from the request, so the owner receives the one the editor
        // named.
        auto document = owner.admit(synth_host::AuthoringRevision{expected.owner, expected.number}, request);
        ORRIN_TRY_WITH(document, EditorSessionError::host);
        return stored(*document, latency);
    }

    R<ResultWire::Admitted> stored(const synth_host::AuthoredDocument& document, std::uint32_t latency) {
        ORRIN_ASSIGN_OR_RETURN(auto wire, document_wire(document.state, document.session, document.authoring));
        // Relaxed order publishes the number alone: a thread that reads the new latency cannot
        // conclude from it that other data of the new session is visible.
        d_.effect_latency.store(latency, std::memory_order_relaxed);
        return ResultWire::Admitted{std::move(wire)};
    }

    ProcessorData& d_;
    ed::RetainedRenderEvents window_;
};

}  // namespace

// The returned handlers keep a reference to data, so the caller must destroy them before it.
std::unique_ptr<EditorRequestHandlers> processor_request_handlers(ProcessorData& data) {
    return std::make_unique<ProcessorRequests>(data);
}

}  // namespace orrin::plugin
