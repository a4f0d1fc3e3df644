#include "orrin/synth/output/direct/telemetry.hpp"

#include <condition_variable>
#include <mutex>

namespace orrin::synth {

struct TelemetrySlot {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<DirectOutputTelemetry> value;
    bool sender_gone = false;
    bool receiver_gone = false;
};

std::optional<std::string> output_status_message(const DirectOutputTelemetry& telemetry) {
    if (std::string text = source_program_failure_text(telemetry.source_programs.get()); !text.empty()) return text;
    if (telemetry.render_ahead &&
        telemetry.render_ahead->state.load(std::memory_order_acquire) >= pcm::RenderAheadState::Ended) {
        return "render-ahead source failed";
    }
    return std::nullopt;
}

void release_engine_telemetry(DirectOutputTelemetry telemetry) {
    telemetry.observation.reset();
    telemetry.structural_recording.reset();
    telemetry.command_recording.reset();
    telemetry.timed_input.reset();
    telemetry.clock.reset();
    telemetry.effects.reset();
    telemetry.sequence_updates.reset();
    // The rest goes with the value.
}

TelemetrySender& TelemetrySender::operator=(TelemetrySender&& other) noexcept {
    if (this != &other) {
        close();
        slot_ = std::move(other.slot_);
    }
    return *this;
}

TelemetrySender::~TelemetrySender() { close(); }

void TelemetrySender::close() noexcept {
    if (!slot_) return;
    {
        std::lock_guard lock(slot_->mutex);
        slot_->sender_gone = true;
    }
    slot_->changed.notify_all();
    slot_.reset();
}

void TelemetrySender::send(DirectOutputTelemetry telemetry) {
    if (!slot_) return;
    {
        std::lock_guard lock(slot_->mutex);
        if (slot_->receiver_gone || slot_->value) return;  // the value is dropped outside the lock
        slot_->value.emplace(std::move(telemetry));
    }
    slot_->changed.notify_all();
}

TelemetryReceiver::~TelemetryReceiver() {
    if (!slot_) return;
    // An unclaimed value is released after the lock is given up.
    auto unclaimed = [&] {
        std::lock_guard lock(slot_->mutex);
        slot_->receiver_gone = true;
        std::optional<DirectOutputTelemetry> value(std::move(slot_->value));
        slot_->value.reset();
        return value;
    }();
}

std::optional<DirectOutputTelemetry> TelemetryReceiver::receive_for(std::chrono::milliseconds limit) {
    std::unique_lock lock(slot_->mutex);
    slot_->changed.wait_for(lock, limit, [&] { return slot_->value.has_value() || slot_->sender_gone; });
    std::optional<DirectOutputTelemetry> out = std::move(slot_->value);
    slot_->value.reset();
    return out;
}

std::pair<TelemetrySender, TelemetryReceiver> telemetry_channel() {
    auto slot = std::make_shared<TelemetrySlot>();
    return {TelemetrySender(slot), TelemetryReceiver(slot)};
}

}  // namespace orrin::synth
