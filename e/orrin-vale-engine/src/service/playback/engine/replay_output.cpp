#include "orrin/service/playback/engine/replay_output.hpp"

namespace orrin::service {

struct TelemetrySlot {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<ReplayTelemetry> value;
    bool sender_gone = false;
    bool receiver_gone = false;
};

std::pair<TelemetrySender, TelemetryReceiver> telemetry_channel() {
    auto slot = std::make_shared<TelemetrySlot>();
    return {TelemetrySender(slot), TelemetryReceiver(slot)};
}

TelemetrySender::~TelemetrySender() {
    if (!slot_) return;
    std::lock_guard lock(slot_->mutex);
    slot_->sender_gone = true;
    slot_->changed.notify_all();
}

void TelemetrySender::send(ReplayTelemetry telemetry) {
    {
        std::lock_guard lock(slot_->mutex);
        if (!slot_->receiver_gone && !slot_->value) {
            slot_->value = std::move(telemetry);
            slot_->changed.notify_all();
            return;
        }
    }
    // Nobody takes it: the replay stops here, outside the lock.
    ReplaySourceOwner::stop(std::move(telemetry.owner));
}

TelemetryReceiver::~TelemetryReceiver() {
    if (!slot_) return;
    std::optional<ReplayTelemetry> left;
    {
        std::lock_guard lock(slot_->mutex);
        slot_->receiver_gone = true;
        left = std::move(slot_->value);
        slot_->value.reset();
    }
    if (left) ReplaySourceOwner::stop(std::move(left->owner));
}

std::optional<ReplayTelemetry> TelemetryReceiver::receive(std::chrono::nanoseconds limit) {
    std::unique_lock lock(slot_->mutex);
    slot_->changed.wait_for(lock, limit, [&] { return slot_->value.has_value() || slot_->sender_gone; });
    std::optional<ReplayTelemetry> out = std::move(slot_->value);
    slot_->value.reset();
    return out;
}

std::uint64_t monotonic_now_ns() noexcept {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

ReplayOpenRequest replay_open_request(const PerformanceRequest& request) {
    ReplayOpenRequest open;
    open.flags = request.options.tag == 1 ? ReplayOpenRequest::kBindSavedControls : 0;
    open.observation_id = request.request_id;
    open.request_id = request.request_id;
    open.project = request.project;
    open.observe = request.observe;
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
    telemetry_.reset();
    std::optional<synth::StreamIdentity> stream;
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
