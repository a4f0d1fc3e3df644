// Starting, watching and stopping the direct output of the standalone
// engine: the output settings are checked before any thread starts, the
// output worker prepares the render state at the device's rate and sends the
// engine-side half back, and dropping the running output stops the device
// before that half is released.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "orrin/base/error.hpp"
#include "orrin/cpal/output/worker.hpp"
#include "orrin/synth/output/config.hpp"
#include "orrin/synth/output/direct/render_state.hpp"
#include "orrin/synth/output/direct/telemetry.hpp"
#include "orrin/synth/output/prepared_output.hpp"

namespace orrin::synth {

inline constexpr std::chrono::milliseconds kTelemetryHandoffLimit{5000};
inline constexpr const char* kTelemetryHandoffMissing =
    "output stream started but the engine telemetry handoff never arrived";

class DirectOutputError {
public:
    using Cause = std::variant<OutputConfigError, PreparedOutputError, cpal::OutputStartError>;

    DirectOutputError(Cause cause) : cause_(std::move(cause)) {}  // NOLINT: converts on purpose

    const Cause& cause() const noexcept { return cause_; }
    const cpal::OutputStartError* start() const noexcept { return std::get_if<cpal::OutputStartError>(&cause_); }
    std::string message() const;

private:
    Cause cause_;
};

// Engine service thread, before anything is created: the output settings in
// their fixed order, then the schedule capacity.
Result<DirectRenderConfiguration, DirectOutputError> preflight_output(const OutputDesign& design,
                                                                      const OutputRequest& request);

struct DirectOutputOptions {
    using MakePreparer = std::function<std::unique_ptr<cpal::OutputRenderPreparer>(DirectRenderConfiguration)>;

    cpal::OutputWorkerOptions worker;
    std::chrono::milliseconds telemetry_limit = kTelemetryHandoffLimit;
    // Empty: a DirectOutputPreparer. Tests substitute one that withholds the telemetry.
    MakePreparer preparer;
};

// The engine side of a running output. Dropping it stops the worker (and
// with it the stream and the device render state), then releases the
// telemetry, then the scope reader.
class RunningOutput {
public:
    RunningOutput(std::unique_ptr<cpal::OutputWorker> worker, DirectOutputTelemetry telemetry);
    RunningOutput(RunningOutput&&) noexcept = default;
    RunningOutput& operator=(RunningOutput&&) = delete;
    ~RunningOutput();

    // Stops the device and joins the worker; the telemetry stays until drop.
    void stop();

    const cpal::OutputWorker& worker() const noexcept { return *worker_; }
    DirectOutputTelemetry& telemetry() noexcept { return *telemetry_; }
    const DirectOutputTelemetry& telemetry() const noexcept { return *telemetry_; }
    std::optional<pcm::WaveformCaptureReader>& scope() noexcept { return scope_; }

private:
    std::unique_ptr<cpal::OutputWorker> worker_;
    std::optional<DirectOutputTelemetry> telemetry_;
    std::optional<pcm::WaveformCaptureReader> scope_;
};

// Engine service thread: preflight, the worker, then at most the options'
// limit (5 s) for the telemetry; a start that fails once the worker runs
// stops it before returning.
Result<RunningOutput, DirectOutputError> start_direct_output(const OutputDesign& design, const OutputRequest& request,
                                                             cpal::OutputDeviceRequest device,
                                                             DirectOutputOptions options = {});

// The worker's status message first, else the engine render's own.
std::optional<std::string> output_health(const RunningOutput& output);

}  // namespace orrin::synth
