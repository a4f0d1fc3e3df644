/*
 * Carries prepared control revisions from an endpoint to the worker that owns the replay, and
 * brings the answers back in the same request object. The endpoint side goes through plan,
 * prepare, submit and reclaim, and the worker side calls serve. Both halves share one
 * ControlShared, whose token ties requests to their stream and whose flags say whether work is
 * still taken. At most one request is in flight, so a caller must reclaim an answer before
 * submitting again.
 */
#include "orrin/synth/project/output/buffered/control.hpp"

#include <limits>

#include "orrin/base/assert.hpp"
#include "orrin/synth/project/replay/controls/control_revision.hpp"

namespace orrin::synth {

namespace {

using Code = ControlRevisionError::Code;

}  // namespace

std::pair<ControlEndpoint, ControlSource> ControlEndpoint::create(OwnerReceipt owners, std::uint64_t block_frames) {
    auto shared = std::make_shared<ControlShared>(block_frames);
    auto [producer, consumer] = sync::mailbox_channel<ControlRequest>(1);
    return {ControlEndpoint(shared, std::move(producer), std::move(owners)),
            ControlSource(shared, std::move(consumer))};
}

// close() shuts the mailbox before it sets the shared flag, so either sign alone counts as closed.
bool ControlEndpoint::closed() const noexcept { return shared_->closed.load() || producer_.closed(); }

Result<ControlPlan, ControlRevisionError> ControlEndpoint::plan(const ControlView& view) {
    if (view.token != shared_->token) return fail(Code::OtherStream);
    if (closed()) return fail(Code::NotAccepting);
    // The largest id is never handed out, which keeps next_id_ from wrapping round and repeating
    // ids. A plan uses up its id even if it is never submitted.
    if (next_id_ == std::numeric_limits<std::uint64_t>::max()) return fail(Code::IdsExhausted);
    return ControlPlan{shared_, view.saved, next_id_++};
}

Result<std::unique_ptr<ControlRequest>, ControlRevisionError> ControlEndpoint::prepare(
    const ControlPlan& plan, std::uint64_t window_frames, const ControlPreparer& preparer) {
    if (plan.shared != shared_) return fail(Code::OtherStream);
    return prepare_control_request(plan, window_frames, preparer);
}

Result<std::unique_ptr<ControlRequest>, ControlRevisionError> ControlEndpoint::prepare(
    const ControlPlan& plan, const PerformanceProject& revised, const ControlBudget& budget) {
    if (plan.shared != shared_) return fail(Code::OtherStream);
    return prepare_control_request(plan, revised, budget);
}

// Needs only the plan, not the endpoint. Acceptance is tested here but may end later, so submit()
// and serve() test again for themselves.
Result<std::unique_ptr<ControlRequest>, ControlRevisionError> prepare_control_request(const ControlPlan& plan,
                                                                                      std::uint64_t window_frames,
                                                                                      const ControlPreparer& preparer) {
    if (!plan.shared) return fail(Code::OtherStream);
    const ControlShared& shared = *plan.shared;
    if (shared.closed.load() || !shared.accepting.load()) return fail(Code::NotAccepting);
    // The window must hold at least one block: with 512-frame blocks, a window of 256 is refused
    // and one of 512 passes.
    if (window_frames < shared.block_frames) return fail(Code::BlockSize);
    ORRIN_ASSIGN_OR_RETURN(auto revision, preparer(plan.saved));
    auto request = std::make_unique<ControlRequest>();
    request->token = shared.token;
    request->id = plan.id;
    request->revision = std::move(revision);
    return request;
}

Result<std::unique_ptr<ControlRequest>, ControlRevisionError> prepare_control_request(const ControlPlan& plan,
                                                                                      const PerformanceProject& revised,
                                                                                      const ControlBudget& budget) {
    return prepare_control_request(
        plan, budget.window_frames,
        [&](const OwnerReceipt& saved) -> Result<std::unique_ptr<ControlPayload>, ControlRevisionError> {
            ORRIN_ASSIGN_OR_RETURN(auto revision, ControlRevision::prepare(saved, revised, budget));
            return std::unique_ptr<ControlPayload>(std::move(revision));
        });
}

// The request must not be null. Every refusal hands it back inside SubmitRefusal, so the caller
// keeps the prepared revision.
Status<SubmitRefusal> ControlEndpoint::submit(std::unique_ptr<ControlRequest> request) {
    if (request->token != shared_->token) return fail(SubmitRefusal{Code::OtherStream, std::move(request)});
    if (closed()) return fail(SubmitRefusal{Code::NotAccepting, std::move(request)});
    // This guard is what makes the displaced check below hold, since a second publish could push
    // out a request still waiting.
    if (in_flight_) return fail(SubmitRefusal{Code::InFlight, std::move(request)});
    auto published = producer_.publish(std::move(request));
    if (published.refused) return fail(SubmitRefusal{Code::NotAccepting, std::move(published.refused)});
    check(published.displaced == nullptr, "one in-flight request owns the pending slot");
    in_flight_ = true;
    // The source may close between the first test and the publish, leaving the request unserved.
    // If it can be retracted, it is refused here. If not, it stays in flight and reclaim() has to
    // collect it.
    if (closed() && producer_.closed()) {
        if (auto back = producer_.retract()) {
            in_flight_ = false;
            return fail(SubmitRefusal{Code::NotAccepting, std::move(back)});
        }
    }
    return {};
}

// Returns null while there is nothing to collect. A request withdrawn after closing is filled in
// as a refusal, so callers handle it like one the worker refused.
std::unique_ptr<ControlRequest> ControlEndpoint::reclaim() {
    // Read before the slots: the worker closes only after giving its last lease back.
    const bool was_closed = closed();
    std::unique_ptr<ControlRequest> answered;
    producer_.reclaim([&](std::unique_ptr<ControlRequest> request) { answered = std::move(request); });
    if (!answered && in_flight_ && was_closed) {
        // Closed before the worker leased it: it will never be served.
        answered = producer_.retract();
        if (answered) {
            answered->state = ControlRequest::Refused;
            answered->code = Code::NotAccepting;
            answered->response_id = answered->id;
        }
    }
    if (answered) {
        in_flight_ = false;
        // Requests withdrawn or refused for a wrong token carry no receipt and leave saved_ as it
        // was.
        if (answered->receipt) saved_ = *answered->receipt;
    }
    return answered;
}

std::optional<OwnerReceipt> ControlEndpoint::take_receipt(const ControlRequest& request) { return request.receipt; }

void ControlSource::close() noexcept {
    consumer_.close();
    shared_->closed.store(true);
}

// Handles at most one request per call. Once the stream stops accepting, it closes the source
// without leasing, and a request still waiting is left for reclaim() to withdraw.
void ControlSource::serve(ControlTarget& replay) noexcept {
    if (shared_->closed.load() || !shared_->accepting.load()) {
        close();
        return;
    }
    auto lease = consumer_.lease_latest();
    if (!lease) return;
    check(lease->has_value(), "active lease value");
    ControlRequest& request = lease->value();
    if (request.token != shared_->token) {
        request.state = ControlRequest::Refused;
        request.code = Code::OtherStream;
        request.response_id = request.id;
        return;
    }
    check(request.revision != nullptr, "a pending request owns its prepared revision");
    // The revision is moved into admit(), and any payload that comes back travels in the answer,
    // so it leaves the worker with the request.
    ControlAdmission admission = replay.admit(std::move(request.revision));
    request.state = admission.refusal ? ControlRequest::Refused : ControlRequest::Applied;
    if (admission.refusal) request.code = *admission.refusal;
    request.answer = std::move(admission.payload);
    request.response_id = request.id;
    // Read after admit() so that it reflects the outcome, and set for refused admissions as well
    // as applied ones.
    request.receipt = replay.owner_receipt();
}

}  // namespace orrin::synth
