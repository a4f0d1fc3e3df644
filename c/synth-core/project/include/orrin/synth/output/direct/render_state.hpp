// What the device callback of a direct output owns, and how the output worker
// prepares it for the rate the device runs at: the engine made for that rate,
// the prepared output around it, the frame clock and the output scope. The
// engine-side halves go back through the telemetry channel.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "orrin/base/error.hpp"
#include "orrin/cpal/output/worker.hpp"
#include "orrin/dsp/memory/resources.hpp"
#include "orrin/synth/engine/engine.hpp"
#include "orrin/synth/engine/error.hpp"
#include "orrin/synth/engine/from_scene.hpp"
#include "orrin/synth/output/direct/telemetry.hpp"
#include "orrin/synth/output/engine.hpp"
#include "orrin/synth/output/prepare_engine.hpp"
#include "orrin/synth/output/prepared_output.hpp"
#include "orrin/synth/output/source.hpp"

namespace orrin::synth {

// The design an output plays, as the engine service holds it. Copies share
// what they were made from; every preparation makes a new engine for the
// output's configuration at the device's rate.
class OutputDesign {
public:
    using Prepare = std::function<Result<Engine, OutputConfigError>(const OutputConfig& config, float rate)>;

    explicit OutputDesign(Prepare prepare) : prepare_(std::move(prepare)) {}

    // A fresh engine of `spec` (no synthesis budget when null; the budget
    // must outlive the design).
    static OutputDesign fresh(EngineSpec spec, const dsp::SynthesisBudget* budget = nullptr);
    // The configured design, restored from its saved scene.
    static OutputDesign saved(SavedScene scene, std::optional<dsp::ResourceLimits> limits,
                              SceneInstrumentFactory factory, const EffectGraphs* graphs = nullptr);
    // The configured design without a saved scene.
    static OutputDesign scene(SceneDescription description, SceneEngineConfig settings,
                              std::optional<dsp::ResourceLimits> limits, SceneInstrumentFactory factory,
                              const EffectGraphs* graphs = nullptr);

    Result<Engine, OutputConfigError> prepare(const OutputConfig& config, float rate) const {
        return prepare_(config, rate);
    }

private:
    Prepare prepare_;
};

// Built on the engine service's thread, moved into the output worker.
struct DirectRenderConfiguration {
    OutputDesign design;
    OutputRequest request;
    std::optional<TelemetrySender> telemetry;
    // The device callback's monotonic clock: the frame clock's base and the
    // render timing read the same one.
    pcm::HostClock clock = &pcm::HostInstant::now;
};

// The device callback's render state. Direct mode: each chunk is rendered by
// the engine, stamped for the frame clock and zero-filled past what was
// rendered; render-ahead mode: the chunk is read from the worker's frames,
// the clock stamped before the read. Either way the scope then gets the
// chunk exactly as rendered.
class DirectRenderState final : public cpal::OutputRenderState {
public:
    DirectRenderState(OutputSource source, std::optional<pcm::WaveformCaptureWriter> scope, std::uint32_t sample_rate)
        : source_(std::move(source)), scope_(std::move(scope)), sample_rate_(sample_rate) {}

    void render_chunk(std::span<float> left, std::span<float> right,
                      std::optional<pcm::HostInstant> chunk_playback) noexcept override;

    OutputSource& source() noexcept { return source_; }

private:
    OutputSource source_;
    std::optional<pcm::WaveformCaptureWriter> scope_;
    std::uint32_t sample_rate_;
};

// Output worker thread: the engine for `sample_rate`, the prepared output,
// the clock when bounds are configured, the renderer in its mode (render-ahead
// when the configuration has a policy) and the scope when asked for; then the
// telemetry is sent (dropped when nobody waits for it any more).
Result<std::unique_ptr<cpal::OutputRenderState>, cpal::RenderStateError> prepare_render_state(
    DirectRenderConfiguration& configuration, std::uint32_t sample_rate);

class DirectOutputPreparer final : public cpal::OutputRenderPreparer {
public:
    explicit DirectOutputPreparer(DirectRenderConfiguration configuration) : configuration_(std::move(configuration)) {}

    Result<std::unique_ptr<cpal::OutputRenderState>, cpal::RenderStateError> prepare(
        std::uint32_t sample_rate) override {
        return prepare_render_state(configuration_, sample_rate);
    }

private:
    DirectRenderConfiguration configuration_;
};

}  // namespace orrin::synth
