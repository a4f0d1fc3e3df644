/*
 * Prepares the audio side of a performance replay and splits the result between two parties.
 * prepare() opens the owner at the given sample rate, wraps its renderer in an output scope, sends
 * the owner and the capture through the one-slot telemetry channel, and returns the stage as the
 * render state. If either step fails, the error is returned and nothing is sent.
 */
#include "orrin/service/playback/engine/replay_output.hpp"

namespace orrin::service {

std::pair<TelemetrySender, TelemetryReceiver> telemetry_channel() { return sync::one_slot_channel<ReplayTelemetry>(); }

std::uint64_t monotonic_now_ns() noexcept {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

ReplayOpenRequest replay_open_request(const PerformanceRequest& request) {
    ReplayOpenRequest open;
    // Only option tag 1 binds saved controls; any other tag opens with no flags.
    open.flags = request.options.tag == 1 ? ReplayOpenRequest::kBindSavedControls : 0;
    open.observation_id = request.request_id;
    open.request_id = request.request_id;
    open.project = request.project;
    open.observe = request.observe;
    open.document = request.options.document;
    open.revision = request.options.revision;
    return open;
}

ReplayOutputSource::ReplayOutputSource(PerformanceRequest request, TelemetrySender telemetry,
                                       std::shared_ptr<dsp::SynthesisBudget> budget, synth::StreamIdentity stream,
                                       synth::ReplayServices services)
    : request_(std::move(request)),
      telemetry_(std::move(telemetry)),
      budget_(std::move(budget)),
      stream_(stream),
      services_(std::move(services)) {}

Result<std::unique_ptr<cpal::OutputRenderState>, cpal::RenderStateError> ReplayOutputSource::prepare(
    std::uint32_t sample_rate) {
    // Whatever the outcome, the budget share and the sender go with this call.
    auto budget = std::move(budget_);
    auto telemetry = std::move(telemetry_);
    // A move need not leave the member empty, so the reset makes sure that the source keeps no
    // sender. One source therefore serves one prepare() call.
    telemetry_.reset();
    std::optional<synth::StreamIdentity> stream;
    // The stream identity is passed on only when a budget was supplied; otherwise the owner opens
    // without one.
    if (budget) stream = stream_;

    ORRIN_ASSIGN_OR_RETURN_WITH(
        auto owner,
        ReplaySourceOwner::open(replay_open_request(request_), sample_rate, stream, monotonic_now_ns(), services_),
        cpal::RenderStateError::preparation);
    // A refusal releases the renderer, and the owner stops as it goes.
    ORRIN_ASSIGN_OR_RETURN_WITH(auto scoped, attach_output_scope(owner->take_renderer(), sample_rate),
                                cpal::RenderStateError::output_scope);
    telemetry->send(ReplayTelemetry{std::move(owner), std::move(scoped.capture)});
    return std::unique_ptr<cpal::OutputRenderState>(std::move(scoped.stage));
}

}  // namespace orrin::service
