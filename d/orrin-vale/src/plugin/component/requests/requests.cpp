#include "orrin/plugin/component/requests/requests.hpp"

#include <utility>

#include "orrin/fx/graph/latency.hpp"
#include "orrin/plugin/processor/processor.hpp"
#include "orrin/service/editor/wire/diagnostics/collector.hpp"
#include "orrin/sound_design/session/editing/delta.hpp"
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

bool names_current(const Owner& owner, const ed::RevisionDto& expected) noexcept {
    const synth_host::AuthoringRevision current = owner.authoring_revision();
    return expected.owner == current.owner && expected.number == current.number;
}

Result<ed::DocumentWire, EditorSessionError> document_wire(const synth_host::State& state,
                                                           synth_host::SessionRevision session,
                                                           synth_host::AuthoringRevision authoring) {
    auto text = state.write_json();
    ORRIN_TRY_WITH(text, EditorSessionError::host);
    return ed::DocumentWire{std::move(text).value(), ed::RevisionDto::from(session), ed::RevisionDto::from(authoring)};
}

Result<std::uint32_t, EditorSessionError> output_latency(const sound_design::SoundDocument& sound) {
    const auto latency = fx::effect_graph_latency(*sound.effects());
    if (!latency || *latency > UINT32_MAX) return std::unexpected(EditorSessionError::message(kInvalidEffectLatency));
    return static_cast<std::uint32_t>(*latency);
}

// A mapping edit updates the live session instead of replacing it: bindings
// that add no explicit target, the same output-effect topology, and a patch
// that differs in parameter values only.
Result<bool, EditorSessionError> is_mapping_edit(const synth_host::PreparedState& current,
                                                 const synth_host::HostProcessingSetup& setup,
                                                 const ProcessorAdmit& request) {
    using Mode = ed::BindingsWire::Mode;
    const ed::BindingsWire& bindings = request.bindings;
    if (!(bindings.mode == Mode::AutomaticNewTargets || (bindings.mode == Mode::Explicit && bindings.targets.empty())))
        return false;
    const fx::EffectDocument running_effects = synth_host::output_effects_of(current.state);
    if (!synth_host::output_effect_deltas(running_effects, *request.candidate.effects(), setup.sample_rate))
        return false;
    auto running = sound_design::document_digest(current.program, running_effects);
    ORRIN_TRY_WITH(running, EditorSessionError::authoring);
    const auto delta = sound_design::patch_parameter_delta(*running, request.candidate);
    const auto* parameters = std::get_if<sound_design::patch_deltas::Parameters>(&delta);
    return parameters != nullptr && !parameters->changes.empty();
}

class ProcessorRequests final : public EditorRequestHandlers {
public:
    explicit ProcessorRequests(ProcessorData& data) : d_(data) {}

    R<ed::CollectedRenderDiagnostics> handle_render_diagnostics_request() override {
        ORRIN_ASSIGN_OR_RETURN(auto held, locked(kDiagnosticLockPoisoned));
        return ed::collect_render_diagnostics(window_, *held->owner);
    }
    R<synth_host::HostedObservationSnapshot> handle_observation_request(
        const synth_host::ObservationRequest&) override {
        ORRIN_ASSIGN_OR_RETURN(auto held, locked(kObservationLockPoisoned));
        return std::unexpected(EditorSessionError::message(kObservationNeedsColdOwner));
    }
    R<synth_host::AuthoringRevision> read_authoring_snapshot() override {
        ORRIN_ASSIGN_OR_RETURN(auto held, locked(kAuthoringLockPoisoned));
        held->owner->reclaim_retired();
        return held->owner->authoring_revision();
    }
    R<PreparedCurrentState> handle_snapshot_request() override {
        ORRIN_ASSIGN_OR_RETURN(auto held, locked(kAuthoringLockPoisoned));
        held->owner->reclaim_retired();
        auto prepared = held->owner->prepare_current_state();
        ORRIN_TRY_WITH(prepared, EditorSessionError::host);
        return PreparedCurrentState{};
    }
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
        return std::unexpected(EditorSessionError::unsupported());
    }
    R<ResultWire::Status> handle_status_request() override {
        ORRIN_ASSIGN_OR_RETURN(auto held, locked(kAuthoringLockPoisoned));
        return ResultWire::Status{ed::StatusDto::from(held->owner->read_session_status())};
    }
    R<ResultWire::Admitted> handle_admit_request(const ProcessorAdmit& request) override {
        ORRIN_ASSIGN_OR_RETURN(auto held, locked(kAuthoringLockPoisoned));
        Owner& owner = *held->owner;
        if (!names_current(owner, request.expected)) return std::unexpected(EditorSessionError::stale_host());
        auto prepared = owner.prepare_current_state();
        ORRIN_TRY_WITH(prepared, EditorSessionError::host);
        ORRIN_ASSIGN_OR_RETURN(const auto latency, output_latency(request.candidate));
        ORRIN_ASSIGN_OR_RETURN(const bool mapping, is_mapping_edit(*prepared, owner.setup(), request));
        if (!mapping)
            return admitted(owner, request.expected, request.candidate, request.allocations, request.bindings, latency);
        const synth_host::MappingEditRequest edit{request.candidate.patch(), *request.candidate.effects(),
                                                  request.allocations, ed::binding_selection(request.bindings)};
        auto document =
            owner.admit_mapping_edit(owner.authoring_revision(), owner.session_revision(), owner.setup(), edit);
        ORRIN_TRY_WITH(document, EditorSessionError::host);
        return stored(*document, latency);
    }
    R<ResultWire::Admitted> handle_import_request(const ProcessorImport& request) override {
        ORRIN_ASSIGN_OR_RETURN(const auto latency, output_latency(request.candidate));
        ORRIN_ASSIGN_OR_RETURN(auto held, locked(kAuthoringLockPoisoned));
        if (!names_current(*held->owner, request.expected)) return std::unexpected(EditorSessionError::stale_host());
        return admitted(*held->owner, request.expected, request.candidate, request.allocations, request.bindings,
                        latency);
    }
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
        const RequestWire::UnboundControls&) override {
        ORRIN_ASSIGN_OR_RETURN(auto held, locked(kControlLockPoisoned));
        return std::unexpected(EditorSessionError::unsupported());
    }
    R<ResultWire::UnboundControlsFencedAccepted> handle_fenced_unbound_controls_request(
        const RequestWire::UnboundControlsFenced&) override {
        ORRIN_ASSIGN_OR_RETURN(auto held, locked(kControlLockPoisoned));
        return std::unexpected(EditorSessionError::unsupported());
    }
    ed::HostedObservationCheck observation_check() const override { return nullptr; }

private:
    // The host authoring lock, or the group's text when it is poisoned.
    R<PoisonLock<AuthoringSide>::Guard> locked(std::string_view poisoned) {
        auto held = d_.authoring.lock();
        if (!held) return std::unexpected(EditorSessionError::message(poisoned));
        return std::move(held).value();
    }

    // The full path: the owner replaces the session; the latency is stored
    // only once the candidate is installed.
    R<ResultWire::Admitted> admitted(Owner& owner, const ed::RevisionDto& expected,
                                     const sound_design::SoundDocument& candidate,
                                     const synth_host::AllocationHistory& allocations, const ed::BindingsWire& bindings,
                                     std::uint32_t latency) {
        const synth_host::AdmitRequest request{candidate.patch(), *candidate.effects(), allocations,
                                               ed::binding_selection(bindings)};
        auto document = owner.admit(synth_host::AuthoringRevision{expected.owner, expected.number}, request);
        ORRIN_TRY_WITH(document, EditorSessionError::host);
        return stored(*document, latency);
    }

    R<ResultWire::Admitted> stored(const synth_host::AuthoredDocument& document, std::uint32_t latency) {
        ORRIN_ASSIGN_OR_RETURN(auto wire, document_wire(document.state, document.session, document.authoring));
        d_.effect_latency.store(latency, std::memory_order_relaxed);
        return ResultWire::Admitted{std::move(wire)};
    }

    ProcessorData& d_;
    ed::RetainedRenderEvents window_;
};

}  // namespace

std::unique_ptr<EditorRequestHandlers> processor_request_handlers(ProcessorData& data) {
    return std::make_unique<ProcessorRequests>(data);
}

}  // namespace orrin::plugin
