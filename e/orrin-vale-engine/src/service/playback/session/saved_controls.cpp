/*
 * Sends saved-control commands to their owner in two steps: prepare_saved_control returns an
 * identity and a reply reader, and submit_saved_control later sends a request carrying such an
 * identity. Both compare a copy of the playback status with the document and revision before they
 * queue anything. Neither waits for the reply; the caller gets the reading end of a reply slot.
 */
#include <string>

#include "orrin/service/playback/session/session.hpp"

// g++ 12 reports the inactive alternative of the moved command variant as
// maybe uninitialized when the channel moves it; the variant's index rules that out.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace orrin::service {

namespace {

std::string send_refusal(sync::SendOutcome outcome) {
    return outcome == sync::SendOutcome::Full ? "Saved control command is already pending"
                                              : "Saved control owner is unavailable";
}

}  // namespace

Result<PendingPreparation, std::string> PlaybackSession::prepare_saved_control(std::uint64_t document,
                                                                               std::uint64_t revision,
                                                                               SourceToken token) {
    // Works on a copy, so playback may change after the checks; submit_saved_control therefore
    // compares the stream and binding again.
    const PlaybackSnapshot status = shared_->status.copy();
    const auto binding = std::pair{document, revision};
    if (!status.audio_running || status.audio_opening || !status.performance_replay || !status.saved_controls_open ||
        status.saved_binding != binding) {
        return fail(std::string("Wait for a matching saved replay with a future source boundary"));
    }
    if (!status.replay_stream) return fail(std::string("No saved replay stream identity"));
    // The id is used up even if the send below is refused, so later identities may skip numbers.
    const auto audio_request = shared_->take_request_id();
    if (!audio_request) return fail(std::string(kIdentitiesExhausted));
    const SavedUpdateIdentity identity{document, revision, *status.replay_stream, *audio_request};
    auto [publisher, reader] = reply_slot<PreparationReply>();
    SavedControlCommand command(std::in_place_type<saved_control::Prepare>, std::move(token), std::move(publisher),
                                identity);
    const auto outcome = saved_controls_.try_send_or_keep(command);
    if (outcome != sync::SendOutcome::Sent) return fail(send_refusal(outcome));
    return PendingPreparation{identity, std::move(reader)};
}

Result<PendingSubmission, SubmissionRefusal> PlaybackSession::submit_saved_control(SavedControlRequest request) {
    const PlaybackSnapshot status = shared_->status.copy();
    const auto binding = std::pair{request.identity.document, request.identity.revision};
    // Unlike preparation, this does not require saved_controls_open. An empty replay_stream
    // differs from every stream, so it is refused as well.
    if (!status.audio_running || status.audio_opening || !status.performance_replay ||
        status.replay_stream != request.identity.stream || status.saved_binding != binding) {
        return fail(SubmissionRefusal{"Saved replay stopped or changed before submission", std::move(request)});
    }
    // Both values are copied out first because the request is moved into the command below.
    const SavedUpdateIdentity identity = request.identity;
    const std::uint64_t control = request.control_request();
    auto [publisher, reader] = reply_slot<SubmissionReply>();
    SavedControlCommand command(std::in_place_type<saved_control::Submit>, std::move(request), std::move(publisher));
    const auto outcome = saved_controls_.try_send_or_keep(command);
    if (outcome != sync::SendOutcome::Sent) {
        // An unsent command still holds its request, which goes back to the caller in the refusal
        // so it is not lost.
        return fail(
            SubmissionRefusal{send_refusal(outcome), std::move(std::get<saved_control::Submit>(command).request)});
    }
    return PendingSubmission{identity, control, std::move(reader)};
}

}  // namespace orrin::service
