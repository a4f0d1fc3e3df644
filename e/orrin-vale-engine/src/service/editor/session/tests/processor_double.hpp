// A processor for the editor session's tests: it admits requests into a real
// host State with the host runtime's replacement builder and answers with the
// real result records.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>

#include "factory_sound.hpp"
#include "orrin/service/editor/session/session.hpp"
#include "orrin/synth/modular/compile/compile.hpp"
#include "orrin/synth/modular/presets/presets.hpp"
#include "orrin/synth_host/state/history.hpp"
#include "orrin/synth_host/state/replacement.hpp"

namespace orrin::service::editor::testing {

// The warm poly patch with `lfos` extra LFOs from node 50.
inline synth::Patch test_patch(std::uint32_t lfos) {
    // The same count gives the same patch, so tests can compare whole documents. For example,
    // test_patch(2) adds nodes 50 and 51, and test_patch(0) adds none.
    synth::Patch patch = synth::presets::warm_poly();
    for (std::uint32_t i = 0; i < lfos; ++i) patch.nodes.push_back(lfo_node(50 + i));
    return patch;
}

inline synth::compile::CompiledPatchHandle compiled(const synth::Patch& patch) {
    auto program = synth::compile::compile_patch(patch, nullptr, nullptr);
    if (!program) ADD_FAILURE() << program.error().message();
    return std::move(program).value();
}

// Encodes a state as the processor would send it. Forged receipts are built through it too, so
// they differ from genuine ones in content and not in encoding.
inline DocumentWire document_wire(const State& state, SessionRevision session, AuthoringRevision authoring) {
    auto text = synth_host::write_checked_json(state);
    if (!text) ADD_FAILURE() << text.error().message();
    return DocumentWire{text.value_or(""), RevisionDto::from(session), RevisionDto::from(authoring)};
}

// Keeps one current document and answers requests against it. Sending merely records a request;
// answer() then applies it, moves the revisions and returns the wire result, and render() later
// lets the status catch up. Several sessions may share one double, which is how tests make one of
// them stale.
class ProcessorDouble {
public:
    // The send_ lambda captures this, so a copy would record its requests in the object it was
    // copied from.
    ProcessorDouble(const ProcessorDouble&) = delete;
    ProcessorDouble& operator=(const ProcessorDouble&) = delete;
    explicit ProcessorDouble(const synth::Patch& patch,
                             synth_host::NewTargetPolicy policy = synth_host::NewTargetPolicy::Automatic)
        : current_(initial(patch)) {
        if (policy != current_.state.new_target_policy) {
            current_.state.new_target_policy = policy;
            current_.state.store_allocation_history(current_.state.allocation_history());
        }
        // All three revisions start equal: the first document counts as admitted, installed and
        // rendered, so a poll has nothing new to report until an admission.
        status_ = SessionStatus{session_, session_, session_};
    }

    HostSnapshot snapshot() const { return HostSnapshot{current_.state, session_, authoring_, status_}; }
    StatusDto poll() const { return StatusDto::from(status_); }
    // The audio side installs and renders the latest admitted document.
    void render() {
        status_.installed = status_.latest_admitted;
        status_.last_rendered = status_.latest_admitted;
    }
    const std::optional<RequestWire>& last_request() const noexcept { return last_; }
    std::size_t sends() const noexcept { return sends_; }
    const PreparedState& current() const noexcept { return current_; }
    AuthoringRevision authoring() const noexcept { return authoring_; }

    // A view of this double's send operation; valid while the double lives.
    RequestSender sender() { return RequestSender(send_); }

    // Answers the last request as a processor that does what was asked.
    ResultWire answer() {
        const RequestWire& request = *last_;
        if (const auto* admit = std::get_if<RequestWire::Admit>(&request.value))
            return admit_sound(admit->expected, admit->candidate, admit->allocations, admit->bindings);
        if (const auto* import = std::get_if<RequestWire::Import>(&request.value))
            return admit_sound(import->expected, import->candidate, import->allocations, import->bindings);
        if (const auto* reserve = std::get_if<RequestWire::Reserve>(&request.value)) {
            if (RevisionDto::from(authoring_) != reserve->expected) return ResultWire{ResultWire::StaleHost{}};
            auto merged = merged_history(current_.state.allocation_history(), reserve->allocations);
            EXPECT_TRUE(merged.has_value());
            // The authoring number moves only if the merge adds something. Reserving up to node
            // 399 advances it once; a request that adds nothing is answered with the number
            // unchanged. The session revision stays either way because no sound was admitted.
            if (*merged != current_.state.allocation_history()) {
                current_.state.store_allocation_history(*merged);
                ++authoring_.number;
            }
            return ResultWire{ResultWire::Reserved{document_wire(current_.state, session_, authoring_)}};
        }
        // A request kind the double does not handle fails the test, but still gets an answer so
        // the caller can go on.
        ADD_FAILURE() << "unexpected request";
        return ResultWire{ResultWire::Unsupported{}};
    }

private:
    // Static because it runs in the constructor's initializer list, before the other members
    // exist.
    static PreparedState initial(const synth::Patch& patch) {
        auto state = synth_host::initial_host_state(compiled(patch));
        if (!state) ADD_FAILURE() << state.error().message();
        return std::move(state).value();
    }

    // Shared by edits and imports. The checks run from stale to invalid to rejected, and each
    // returns before anything is stored, so a refused request leaves the document, its history and
    // all revisions untouched.
    ResultWire admit_sound(const RevisionDto& expected, const SoundWire& candidate,
                           const synth_host::AllocationHistory& allocations, const BindingsWire& bindings) {
        if (RevisionDto::from(authoring_) != expected) return ResultWire{ResultWire::StaleHost{}};
        auto sound = candidate.into_sound(std::nullopt);
        if (!sound) return ResultWire{ResultWire::Invalid{}};
        auto next = synth_host::ReplacementDocument::build(current_, sound->patch(), *sound->effects(),
                                                           binding_selection(bindings));
        if (!next) return ResultWire{ResultWire::Rejected{}};
        auto merged = merged_history(next->state.allocation_history(), allocations);
        EXPECT_TRUE(merged.has_value());
        // Merging the current history in as well keeps earlier reservations even when the new
        // sound does not use them, so an undo does not free identities already given out.
        merged = merged_history(*merged, current_.state.allocation_history());
        next->state.store_allocation_history(*merged);
        // Replaced only after the old history was read by the merge above; moving this line up
        // would lose what it held.
        current_ = std::move(next).value();
        // Both revisions advance before the answer is built, so it carries the new ones. The
        // status changes only in latest_admitted, and installed lags behind until render().
        ++session_.number;
        ++authoring_.number;
        status_.latest_admitted = session_;
        return ResultWire{ResultWire::Admitted{document_wire(current_.state, session_, authoring_)}};
    }

    PreparedState current_;
    SessionRevision session_{7, 1};
    AuthoringRevision authoring_{9, 1};
    SessionStatus status_;
    Peer client_{11, 12};
    std::uint64_t next_request_ = 1;
    std::optional<RequestWire> last_;
    std::size_t sends_ = 0;
    // Keeps the latest request and gives it the next number, 1 for the first send and 2 for the
    // second. Nothing is admitted here, and a later send replaces a request that was not answered.
    std::function<Result<RequestTicket, EditorSessionError>(const RequestWire&)> send_ =
        [this](const RequestWire& request) -> Result<RequestTicket, EditorSessionError> {
        last_ = request;
        ++sends_;
        return RequestTicket{client_.owner, client_.connection, next_request_++};
    };
};

// The session starts from a snapshot, so later changes of the double reach it only through an
// answer, a reconcile or a reload.
inline EditorSession open_session(const ProcessorDouble& processor) {
    auto session = EditorSession::open(processor.snapshot(), nullptr, kHistoryLimitSteps, kHistoryLimitBytes, nullptr);
    if (!session) ADD_FAILURE() << session.error().message();
    return std::move(session).value();
}

// A reload as the plug-in view makes it: the processor's snapshot checked
// against the session, then put in its place.
inline Status<EditorSessionError> reload_from(EditorSession& session, const ProcessorDouble& processor) {
    // A snapshot that fails the check returns here, before the session's document is replaced.
    ORRIN_ASSIGN_OR_RETURN(auto document, session.check_snapshot(processor.snapshot()));
    return session.replace_document(std::move(document));
}

// A transaction on the session's sound that puts `patch` in.
inline sound_design::PreparedEdit edit_to(EditorSession& session, const synth::Patch& patch) {
    // This only prepares the edit. The session's history moves when the edit is committed or when
    // a processor answer to it is accepted.
    auto edit = session.edits().begin("edit").replace_patch(patch);
    if (!edit) ADD_FAILURE() << edit.error().message();
    return std::move(edit).value();
}

// The default bindings name no explicit targets, which leaves exposure to the policy.
inline BindingsWire automatic() { return BindingsWire{}; }

// Sends the prepared edit and accepts the processor's genuine answer.
inline Result<bool, EditorSessionError> round_trip(EditorSession& session, ProcessorDouble& processor,
                                                   const PreparedEditTicket& ticket) {
    // A failed transfer returns before answer() is called, so the double is not asked about a
    // request it never got. The flag on success is true for an admitted sound and false for a
    // reservation.
    ORRIN_ASSIGN_OR_RETURN(const auto identity, transfer_prepared_edit(session, ticket, processor.sender()));
    return session.accept_result(ticket, identity, processor.answer());
}

}  // namespace orrin::service::editor::testing
