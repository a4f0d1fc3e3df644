/*
 * Runs a replay on an audio device. The source handed to the output worker sends its telemetry,
 * with the source owner in it, back over a channel, and the session then holds both ends until
 * close.
 */
#include "orrin/service/playback/replay/session.hpp"

#include "orrin/base/assert.hpp"
#include "orrin/service/performance/services.hpp"
#include "orrin/service/playback/engine/error.hpp"

namespace orrin::service {

Result<ReplaySession, std::string> start_replay_session(PerformanceRequest request,
                                                        std::shared_ptr<dsp::SynthesisBudget> budget,
                                                        synth::StreamIdentity stream, ReplaySessionOptions options) {
    check(request.project != nullptr, "performance request carries a project");
    if (budget) ORRIN_TRY(error_text(request.project->bound_to_stream(stream)));
    const std::uint32_t rate = request.project->scene().sample_rate;

    auto [sender, receiver] = telemetry_channel();
    // The source gets the request as an lvalue because the session itself takes it over at the
    // end.
    auto source = std::make_unique<ReplayOutputSource>(request, std::move(sender), std::move(budget), stream,
                                                       options.services.value_or(replay_services()));
    const cpal::OutputDeviceRequest device{std::nullopt, rate, cpal::kDefaultBufferFrames, true};
    // The callbacks copy blocks rendered ahead; they publish no frame clock.
    options.output.path = cpal::OutputPath::EngineServices;
    ORRIN_ASSIGN_OR_RETURN(auto output,
                           error_text(cpal::OutputWorker::spawn(device, std::move(source), std::move(options.output))));

    // Waits no longer than the telemetry limit. Without telemetry there is no owner to control, so
    // the output is stopped and the start fails.
    auto telemetry = receiver.receive_for(options.telemetry_limit);
    if (!telemetry) {
        output->stop();
        return fail(std::string(kNoTelemetryText));
    }
    return ReplaySession(std::move(output), std::move(*telemetry), std::move(request));
}

ReplaySession::~ReplaySession() { close(); }

// Stops the output before the owner that feeds it. A second call does nothing, since output_ is
// empty and stop accepts a null owner; this lets the destructor follow shutdown.
void ReplaySession::close() noexcept {
    if (output_) {
        output_->stop();
        output_.reset();
    }
    ReplaySourceOwner::stop(std::move(telemetry_.owner));
}

// Needs an open session. A device failure is reported before the replay's own progress is asked
// for.
Result<bool, std::string> ReplaySession::poll() {
    if (auto failure = cpal::status_message(output_->status().status())) return fail(std::move(*failure));
    return telemetry_.owner->is_finished();
}

PlaybackSnapshot ReplaySession::snapshot() {
    PlaybackSnapshot s = telemetry_.owner->status();
    s.capture = OutputCapture::from(telemetry_.capture.read_latest());
    return s;
}

void ReplaySession::shutdown() && { close(); }

}  // namespace orrin::service
