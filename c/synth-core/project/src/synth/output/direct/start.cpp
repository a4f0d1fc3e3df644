/*
 * Starts an output on a cpal device and returns a handle that stops it on destruction. The config
 * and capacity are checked before a worker exists; the worker then gets a preparer holding the
 * sending half of a one-slot channel, and the caller waits on the receiving half for the
 * telemetry. The handle owns both the worker and that telemetry.
 */
#include "orrin/synth/output/direct/start.hpp"

namespace orrin::synth {
namespace {

// The same limit stands in prepared_output.cpp and in its error text, so the three change
// together.
constexpr std::uint64_t kMaxScheduleCapacity = 16384;

}  // namespace

std::string DirectOutputError::message() const {
    return std::visit([](const auto& e) { return e.message(); }, cause_);
}

Result<DirectRenderConfiguration, DirectOutputError> preflight_output(const OutputDesign& design,
                                                                      const OutputRequest& request) {
    ORRIN_TRY_WITH(validate_output_config(request.config), DirectOutputError);
    if (request.schedule_capacity > kMaxScheduleCapacity) {
        return fail(DirectOutputError(PreparedOutputError(PreparedOutputError::Own::ScheduleCapacity)));
    }
    return DirectRenderConfiguration{design, request, std::nullopt, &pcm::HostInstant::now};
}

RunningOutput::RunningOutput(std::unique_ptr<cpal::OutputWorker> worker, DirectOutputTelemetry telemetry)
    : worker_(std::move(worker)), telemetry_(std::move(telemetry)) {
    // The scope moves to the handle and is cleared in the telemetry, so the destructor can drop it
    // last, after the rest of the telemetry.
    if (telemetry_->scope) {
        scope_ = std::move(telemetry_->scope);
        telemetry_->scope.reset();
    }
}

RunningOutput::~RunningOutput() {
    if (!worker_) return;  // moved from
    stop();
    release_engine_telemetry(std::move(*telemetry_));
    telemetry_.reset();
    scope_.reset();
}

void RunningOutput::stop() { worker_->stop(); }

Result<RunningOutput, DirectOutputError> start_direct_output(const OutputDesign& design, const OutputRequest& request,
                                                             cpal::OutputDeviceRequest device,
                                                             DirectOutputOptions options) {
    ORRIN_ASSIGN_OR_RETURN(auto configuration, preflight_output(design, request));
    auto [sender, receiver] = telemetry_channel();
    configuration.telemetry.emplace(std::move(sender));
    // Preflight filled in the host clock; the preparer gets the worker's clock instead.
    configuration.clock = options.worker.clock;
    std::unique_ptr<cpal::OutputRenderPreparer> preparer =
        options.preparer ? options.preparer(std::move(configuration))
                         : std::make_unique<DirectOutputPreparer>(std::move(configuration));
    ORRIN_ASSIGN_OR_RETURN_WITH(auto worker,
                                cpal::OutputWorker::spawn(std::move(device), std::move(preparer), options.worker),
                                DirectOutputError);

    auto telemetry = receiver.receive_for(options.telemetry_limit);
    if (!telemetry) {
        // No telemetry within the limit counts as a failed start, and the worker is stopped before
        // the error goes back.
        worker->stop();
        return fail(DirectOutputError(cpal::OutputStartError(cpal::AudioError::stream(kTelemetryHandoffMissing))));
    }
    return RunningOutput(std::move(worker), std::move(*telemetry));
}

std::optional<std::string> output_health(const RunningOutput& output) {
    if (auto text = cpal::status_message(output.worker().status().status())) return text;
    return output_status_message(output.telemetry());
}

}  // namespace orrin::synth
