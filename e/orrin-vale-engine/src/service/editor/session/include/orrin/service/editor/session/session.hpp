// The plug-in editor's session: the last host document the processor
// produced, the local edit history on its sound and at most one prepared edit
// waiting for the processor's answer. Nothing is applied locally first: every
// change is prepared, sent, checked against the processor's receipt and only
// then committed and installed. Runs on the host's UI thread only.
//
// A local commit refused after a receipt passed (accept_result's commit step)
// leaves the processor's new document uninstalled; the next request then meets
// the processor's stale-host refusal and the view reloads from a snapshot.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/base/function_ref.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/service/editor/session/bindings/exposure.hpp"
#include "orrin/service/editor/wire/codec/bindings.hpp"
#include "orrin/service/editor/wire/codec/controls.hpp"
#include "orrin/service/editor/wire/codec/request.hpp"
#include "orrin/service/editor/wire/codec/result.hpp"
#include "orrin/service/editor/wire/exchange/exchange.hpp"
#include "orrin/service/editor/wire/frame.hpp"
#include "orrin/service/editor/wire/session_error.hpp"
#include "orrin/sound_design/session/editing/commit.hpp"
#include "orrin/synth/modular/global_controls/state.hpp"
#include "orrin/synth_host/runtime/owner/status.hpp"
#include "orrin/synth_host/state/allocation_history.hpp"
#include "orrin/synth_host/state/initial/bindings.hpp"
#include "orrin/synth_host/state/validation.hpp"

namespace orrin::service::editor {

using synth_host::AuthoringRevision;
using synth_host::PreparedState;
using synth_host::SessionRevision;
using synth_host::SessionStatus;
using synth_host::State;

inline constexpr std::uint64_t kHistoryLimitSteps = 64;
inline constexpr std::uint64_t kHistoryLimitBytes = 134'217'728;

// A host document as the processor sent it, not yet prepared.
struct HostSnapshot {
    State state;
    SessionRevision session;
    AuthoringRevision authoring;
    SessionStatus status;
};

// A snapshot or result document read from the wire; outside input.
Result<HostSnapshot, EditorSessionError> snapshot_from_wire(const DocumentWire& document, const StatusDto& status);

// The 32-byte identity of a prepared sound: the digest of its compiled patch
// and output effects.
Result<synth::Digest, EditorSessionError> prepared_sound_identity(const PreparedState& prepared);

struct HostDocument {
    PreparedState prepared;  // the State with its compiled sound
    SessionRevision session;
    AuthoringRevision authoring;
    SessionStatus status;
    synth_host::AllocationHistory allocations;
    synth::Digest identity{};

    const State& state() const noexcept { return prepared.state; }
    // Same session and authoring revisions and new-target policy.
    bool same_document(const HostDocument& other) const noexcept;
};

// Prepares a snapshot with an optional compiled sound offered for reuse.
Result<HostDocument, EditorSessionError> prepare_document(HostSnapshot snapshot,
                                                          const synth::compile::CompiledPatch* reuse,
                                                          const dsp::SynthesisBudget* budget);

struct Token {};

struct PreparedEditTicket {
    std::shared_ptr<const Token> token;
    std::uint64_t number = 0;
};

struct CommitStep {
    sound_design::PreparedEdit transaction;
};
struct UndoStep {};
struct RedoStep {};
// The exposure record of an import: which targets and policy were exposed
// before and after it.
struct ExposureRecord {
    std::vector<synth_host::HostTarget> before_targets;
    synth_host::NewTargetPolicy before_policy = synth_host::NewTargetPolicy::Automatic;
    std::vector<synth_host::HostTarget> after_targets;
    synth_host::NewTargetPolicy after_policy = synth_host::NewTargetPolicy::Automatic;
};
struct CommitWithExposureStep {
    sound_design::PreparedEdit transaction;
    ExposureRecord record;
};
// An exposure edit: the entry and which way it moves the exposure history.
struct ExposureStep {
    ExposureEntry entry;
    ExposureDirection direction = ExposureDirection::New;
};
using LocalStep = std::variant<CommitStep, CommitWithExposureStep, UndoStep, RedoStep, ExposureStep>;

struct PreparedEdit {
    std::optional<RequestTicket> sent;  // none while Prepared
    std::uint64_t number = 0;
    std::uint64_t revision = 0;
    synth_host::AllocationHistory history;
    HostDocument basis;
    RequestWire request;
    // The candidate sound of an Admit or Import, as the request carries it.
    std::optional<sound_design::SoundDocument> candidate;
    LocalStep step;
};

struct KeyedExposureRecord {
    sound_design::IdentityToken entry;
    ExposureRecord record;
};

class EditorSession {
public:
    static Result<EditorSession, EditorSessionError> open(HostSnapshot snapshot,
                                                          const synth::compile::CompiledPatch* reuse,
                                                          std::uint64_t history_limit_steps,
                                                          std::uint64_t history_limit_bytes,
                                                          const dsp::SynthesisBudget* budget);

    Status<EditorSessionError> replace_document(HostDocument document);
    Status<EditorSessionError> reconcile(const PreparedEditTicket& ticket, HostSnapshot snapshot);

    bool has_prepared_edit() const noexcept { return pending_.has_value(); }
    // After a send, the same as has_prepared_edit.
    bool awaits_admission() const noexcept { return pending_.has_value() && pending_->sent.has_value(); }
    Result<PreparedEdit*, EditorSessionError> take_prepared_edit(const PreparedEditTicket& ticket);
    Result<std::optional<sound_design::SoundDocument>, EditorSessionError> prepared_candidate(
        const PreparedEditTicket& ticket);

    Result<bool, EditorSessionError> accept_result(const PreparedEditTicket& ticket, const RequestTicket& response,
                                                   const ResultWire& result);
    Result<bool, EditorSessionError> observe_status(const StatusDto& status);
    // A status check plus the preparation of the snapshot's document.
    Result<HostDocument, EditorSessionError> check_snapshot(HostSnapshot snapshot) const;

    Result<PreparedEditTicket, EditorSessionError> register_prepared_edit(
        HostDocument basis, RequestWire request, std::optional<sound_design::SoundDocument> candidate, LocalStep step);

    // The prepare operations.
    Result<PreparedEditTicket, EditorSessionError> prepare_transaction(const HostDocument& shown,
                                                                       sound_design::PreparedEdit transaction,
                                                                       const BindingsWire& bindings);
    Result<PreparedEditTicket, EditorSessionError> prepare_import(const HostDocument& shown,
                                                                  sound_design::PreparedEdit transaction,
                                                                  std::vector<synth_host::HostTarget> exposed,
                                                                  synth_host::NewTargetPolicy policy);
    Result<std::optional<PreparedEditTicket>, EditorSessionError> prepare_undo(const HostDocument& shown,
                                                                               const BindingsWire& bindings);
    Result<std::optional<PreparedEditTicket>, EditorSessionError> prepare_redo(const HostDocument& shown,
                                                                               const BindingsWire& bindings);
    // Exact values of up to 256 controls of the current sound in one step.
    Result<PreparedEditTicket, EditorSessionError> prepare_control_values(const HostDocument& shown,
                                                                          std::string_view label,
                                                                          std::span<const ControlWire> selection,
                                                                          const BindingsWire& bindings);
    Result<PreparedEditTicket, EditorSessionError> prepare_global_values(const HostDocument& shown,
                                                                         std::string_view label,
                                                                         const synth::GlobalControlState& values,
                                                                         std::span<const std::uint8_t> selection,
                                                                         const BindingsWire& bindings);
    // Exposure edits: no ticket when the step would change nothing (or its
    // list is empty).
    Result<std::optional<PreparedEditTicket>, EditorSessionError> prepare_exposure(
        const HostDocument& shown, std::vector<synth_host::HostTarget> targets,
        std::optional<synth_host::NewTargetPolicy> policy);
    Result<std::optional<PreparedEditTicket>, EditorSessionError> prepare_exposure_undo(const HostDocument& shown);
    Result<std::optional<PreparedEditTicket>, EditorSessionError> prepare_exposure_redo(const HostDocument& shown);
    bool can_undo_exposure() const noexcept { return exposure_.can_undo(); }
    bool can_redo_exposure() const noexcept { return exposure_.can_redo(); }
    const ExposureHistory& exposure_history() const noexcept { return exposure_; }
    Result<HostDocument, EditorSessionError> check_host_document(const HostDocument& shown) const;
    Status<EditorSessionError> preflight_replacement(const HostDocument& prepared,
                                                     const sound_design::SoundDocument& candidate,
                                                     const BindingsWire& bindings) const;

    const HostDocument& document() const noexcept { return document_; }
    const std::optional<SessionRevision>& awaiting_installation() const noexcept { return awaiting_installation_; }
    const std::optional<PreparedEdit>& pending() const noexcept { return pending_; }
    sound_design::EditSession& edits() noexcept { return edits_; }
    const sound_design::EditSession& edits() const noexcept { return edits_; }
    const synth_host::AllocationHistory& shared_history() const noexcept { return shared_history_; }
    const std::vector<KeyedExposureRecord>& exposure_records() const noexcept { return exposure_records_; }
    const std::shared_ptr<const Token>& token() const noexcept { return token_; }
    std::uint64_t next_number() const noexcept { return next_number_; }
    const dsp::SynthesisBudget* budget() const noexcept { return budget_; }
    void set_next_number_for_testing(std::uint64_t number) noexcept { next_number_ = number; }

private:
    EditorSession(HostDocument document, sound_design::EditSession edits, synth_host::AllocationHistory shared,
                  std::uint64_t steps, std::uint64_t bytes, const dsp::SynthesisBudget* budget);
    Result<std::optional<PreparedEditTicket>, EditorSessionError> prepare_history_step(const HostDocument& shown,
                                                                                       const BindingsWire& bindings,
                                                                                       bool undo);
    Result<synth_host::AllocationHistory, EditorSessionError> transaction_history(
        const sound_design::SoundDocument& sound) const;
    Result<std::optional<PreparedEditTicket>, EditorSessionError> prepare_exposure_step(
        const HostDocument& shown, std::vector<synth_host::HostTarget> targets,
        std::optional<synth_host::NewTargetPolicy> policy, ExposureDirection direction);
    // Whether an admitted sound change left the exposure inventory and the
    // binding fields as they were.
    Result<bool, EditorSessionError> exposure_survives(const HostDocument& returned) const;
    void install(HostDocument document);
    void prune_exposure_records();

    HostDocument document_;
    std::optional<SessionRevision> awaiting_installation_;
    std::optional<PreparedEdit> pending_;
    sound_design::EditSession edits_;
    std::uint64_t history_limit_steps_;
    std::uint64_t history_limit_bytes_;
    std::vector<KeyedExposureRecord> exposure_records_;
    ExposureHistory exposure_{kHistoryLimitSteps, kHistoryLimitBytes};
    std::shared_ptr<const Token> token_;
    const dsp::SynthesisBudget* budget_;
    std::uint64_t next_number_ = 1;
    // The seven-member host history kept beside the edit session's own.
    synth_host::AllocationHistory shared_history_;
};

// Helpers shared by the prepare operations and the receipt checks.
Result<sound_design::SoundDocument, EditorSessionError> prepared_sound(const PreparedState& prepared);
// Whether the State's sound has the sound's canonical texts.
Result<bool, EditorSessionError> state_holds_sound(const State& state, const sound_design::SoundDocument& sound);
bool same_voice_pool_topology(const synth::compile::CompiledPatch& a, const synth::compile::CompiledPatch& b) noexcept;
// Member-wise maximum of `into` and `other`.
Result<synth_host::AllocationHistory, EditorSessionError> merged_history(synth_host::AllocationHistory into,
                                                                         const synth_host::AllocationHistory& other);

}  // namespace orrin::service::editor

namespace orrin::service::editor {

// Hands the prepared edit's request to the transport once: an edit already
// sent returns its recorded ticket and sends nothing; a failed send leaves the
// edit unsent. The sender writes the request payload, gives it to the
// controller endpoint and returns the endpoint's ticket.
using RequestSender = FunctionRef<Result<RequestTicket, EditorSessionError>(const RequestWire& request)>;
Result<RequestTicket, EditorSessionError> transfer_prepared_edit(EditorSession& session,
                                                                 const PreparedEditTicket& ticket, RequestSender send);

}  // namespace orrin::service::editor
