// The replay's output source: what the audio output worker builds its stage
// from. On the worker thread it opens the replay at the device's rate,
// attaches the output scope, keeps what the device plays and sends the rest
// (the replay's telemetry) to the replay session through a one-slot channel.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "orrin/cpal/output/worker.hpp"
#include "orrin/service/playback/replay/source_owner.hpp"
#include "orrin/service/playback/session/session.hpp"
#include "orrin/sync/channel/owned/one_slot.hpp"

namespace orrin::service {

// What the session keeps of a replay set up on the output worker.
struct ReplayTelemetry {
    std::unique_ptr<ReplaySourceOwner> owner;
    pcm::WaveformCaptureReader capture;
};

// The one-slot channel's ends. A value sent after the receiver is gone is
// released (its replay stopped) on the sender's thread; a sender dropped
// without sending closes it.
using TelemetrySender = sync::OneSlotSender<ReplayTelemetry>;
using TelemetryReceiver = sync::OneSlotReceiver<ReplayTelemetry>;

std::pair<TelemetrySender, TelemetryReceiver> telemetry_channel();

// The output source of a replay; consumed by the one stage it builds.
class ReplayOutputSource final : public cpal::OutputRenderPreparer {
public:
    // `budget` is the session's; its stream is the one the project must be
    // bound to.
    ReplayOutputSource(PerformanceRequest request, TelemetrySender telemetry,
                       std::shared_ptr<dsp::SynthesisBudget> budget, synth::StreamIdentity stream,
                       synth::ReplayServices services);

    Result<std::unique_ptr<cpal::OutputRenderState>, cpal::RenderStateError> prepare(
        std::uint32_t sample_rate) override;

private:
    PerformanceRequest request_;
    std::optional<TelemetrySender> telemetry_;
    std::shared_ptr<dsp::SynthesisBudget> budget_;
    synth::StreamIdentity stream_;
    synth::ReplayServices services_;
};

// The open request of a performance start: saved controls bound for tag 1.
ReplayOpenRequest replay_open_request(const PerformanceRequest& request);

std::uint64_t monotonic_now_ns() noexcept;

}  // namespace orrin::service
