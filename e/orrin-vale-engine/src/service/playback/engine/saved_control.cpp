/*
 * Applies saved-control edits to one replay source, one submission at a time. handle() checks a
 * command against the endpoint's token, document, revision and stream, passes a matching plan to
 * the synth control, and parks the reply in admitted_ until reclaim() collects the answer. An
 * applied answer moves token_ and revision_ forward, so later commands must name the successor
 * state. join() and the destructor fail a request that is still admitted, so its sender gets a
 * reply.
 */
#include "orrin/service/playback/engine/saved_control.hpp"

#include <limits>

namespace orrin::service {

namespace {

constexpr std::string_view kReclaimFirst = "Reclaim the previous saved control receipt first";
constexpr std::string_view kChanged = "Saved document/revision or replay stream changed";

void refuse_submission(saved_control::Submit& submit, std::string message) {
    const std::uint64_t control = submit.request.control_request();
    std::move(submit.reply).publish_once(submission::Refused{submit.request.identity, control, std::move(message)});
}

}  // namespace

// Returns nullopt while the reply is pending, so the caller can poll again. An owner that ended
// without replying is turned into a Failed reply built from the caller's own identity and request
// number.
std::optional<SubmissionReply> poll_reply(ReplyReader<SubmissionReply>& reader, const SavedUpdateIdentity& identity,
                                          std::uint64_t control_request) {
    auto found = reader.poll_slot();
    if (found.kind == ReplyPoll<SubmissionReply>::Pending) return std::nullopt;
    if (found.kind == ReplyPoll<SubmissionReply>::Ended) {
        return submission::Failed{identity, control_request, std::string(kOwnerEndedWithoutReceipt)};
    }
    return std::move(found.reply);
}

std::optional<PreparationReply> poll_reply(ReplyReader<PreparationReply>& reader) {
    auto found = reader.poll_slot();
    if (found.kind == ReplyPoll<PreparationReply>::Pending) return std::nullopt;
    // A plain string is the failure form of a preparation reply, so this reaches the caller in the
    // same shape as a refusal.
    if (found.kind == ReplyPoll<PreparationReply>::Ended) return std::string(kReplayEndedBeforeCapability);
    return std::move(found.reply);
}

SavedControlEndpoint::SavedControlEndpoint(synth::ControlEndpoint control, SourceToken token, std::uint64_t document,
                                           std::uint64_t revision, std::uint64_t stream)
    : control_(std::move(control)),
      token_(std::move(token)),
      document_(document),
      revision_(revision),
      stream_(stream) {}

SavedControlEndpoint::~SavedControlEndpoint() {
    fail_admitted("Saved control owner ended without completing the admitted request");
}

void SavedControlEndpoint::fail_admitted(std::string_view message) {
    if (!admitted_) return;
    // The request is moved out and the slot cleared before publishing, so one admitted request
    // cannot be answered twice.
    AdmittedRequest admitted = std::move(*admitted_);
    admitted_.reset();
    std::move(admitted.reply)
        .publish_once(submission::Failed{admitted.identity, admitted.control_request, std::string(message)});
}

bool SavedControlEndpoint::matches(const SourceToken& token, const SavedUpdateIdentity& identity) const noexcept {
    return identity.stream == stream_ && identity.document == document_ && identity.revision == revision_ &&
           token == token_;
}

// Needs no endpoint state, which lets the worker answer commands when no replay or no endpoint
// exists.
void SavedControlEndpoint::refuse(SavedControlCommand command, std::string_view message) {
    if (auto* submit = std::get_if<saved_control::Submit>(&command)) {
        refuse_submission(*submit, std::string(message));
        return;
    }
    std::move(std::get<saved_control::Prepare>(command).reply).publish_once(std::string(message));
}

void SavedControlEndpoint::handle(SavedControlCommand command) {
    // Finished receipts come first because they can free the admitted slot and advance the
    // revision. With revision 7 and an applied receipt waiting, the endpoint moves to 8 before the
    // check below, so a command that names 7 is refused as changed.
    reclaim();
    if (auto* submit = std::get_if<saved_control::Submit>(&command)) {
        SavedControlRequest& request = submit->request;
        // The largest revision is refused up front because applying a request adds one to it,
        // which would wrap to 0.
        const bool match = matches(request.source_token, request.identity) &&
                           request.identity.revision != std::numeric_limits<std::uint64_t>::max() && request.plan;
        if (!match) return refuse_submission(*submit, std::string(kChanged));
        if (admitted_) return refuse_submission(*submit, std::string(kReclaimFirst));
        const std::uint64_t control = request.control_request();
        auto submitted = control_.submit(std::move(request.plan));
        if (!submitted) {
            // The plan goes back into the request before the refusal, because refuse_submission()
            // reads the control number from that request again.
            request.plan = submitted.error().take_request();
            return refuse_submission(*submit, submitted.error().message());
        }
        admitted_.emplace(
            AdmittedRequest{std::move(request.successor_token), std::move(submit->reply), request.identity, control});
        return;
    }
    auto& prepare = std::get<saved_control::Prepare>(command);
    if (!matches(prepare.source_token, prepare.identity)) {
        return std::move(prepare.reply).publish_once(std::string(kChanged));
    }
    if (admitted_) return std::move(prepare.reply).publish_once(std::string(kReclaimFirst));
    // Planning uses the current token and saved state and admits nothing, so a prepared capability
    // does not hold the submission slot.
    auto plan = control_.plan(synth::ControlView{control_.token(), control_.saved()});
    if (!plan) return std::move(prepare.reply).publish_once(plan.error().message());
    std::move(prepare.reply).publish_once(PreparationCapability{std::move(*plan), prepare.identity});
}

std::size_t SavedControlEndpoint::reclaim() {
    std::size_t published = 0;
    // Counts every receipt taken from the control, including one that publish_receipt() drops
    // because nothing is admitted.
    while (auto answered = control_.reclaim()) {
        publish_receipt(std::move(answered));
        ++published;
    }
    return published;
}

void SavedControlEndpoint::publish_receipt(std::unique_ptr<synth::ControlRequest> receipt) {
    if (!admitted_) return;
    // The slot is emptied before the receipt is judged, so every outcome below, failures included,
    // leaves room for the next submission.
    AdmittedRequest admitted = std::move(*admitted_);
    admitted_.reset();
    check(receipt->state != synth::ControlRequest::Pending,
          "only completed or explicitly aborted responses are returned");
    const auto fail = [&](std::string message) {
        std::move(admitted.reply)
            .publish_once(submission::Failed{admitted.identity, admitted.control_request, std::move(message)});
    };
    // Both the source token and the request number must agree. This compares with the control's
    // own token, not with token_, which still names the state before the edit.
    if (receipt->token != control_.token() || receipt->response_id != admitted.control_request) {
        return fail("Saved source returned a foreign request receipt");
    }
    if (receipt->state == synth::ControlRequest::Refused) {
        if (receipt->code.code() == synth::ControlRevisionError::MissingReceipt) {
            return fail("Saved source claimed the request without a completed receipt");
        }
        std::move(admitted.reply)
            .publish_once(submission::Refused{admitted.identity, admitted.control_request, receipt->code.message()});
        return;
    }
    check(revision_ != std::numeric_limits<std::uint64_t>::max(), "document revision was checked before submit");
    // Only an applied request gets this far. Token and revision advance together and before the
    // reply goes out, so a follow-up that names the successor will match.
    token_ = std::move(admitted.successor);
    ++revision_;
    // An applied answer without an inner receipt is reported with receipt revision 0.
    const std::uint64_t receipt_revision = receipt->receipt ? receipt->receipt->revision : 0;
    std::move(admitted.reply)
        .publish_once(submission::Applied{
            admitted.control_request, {receipt->response_id, receipt->id, receipt_revision}, admitted.identity});
}

void SavedControlEndpoint::join() {
    // Answers that have already arrived are published first; failing the request before this would
    // report a completed edit as lost.
    reclaim();
    fail_admitted("Joined saved source did not return the admitted request owner");
}

}  // namespace orrin::service
