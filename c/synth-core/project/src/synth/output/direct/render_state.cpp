/*
 * Builds the state an audio output callback renders from, and runs that callback's chunks. An
 * output design is a stored recipe that makes an engine once the sample rate is known. Preparation
 * runs the recipe, wraps the engine in a renderer, attaches the clock and diagnostics, and splits
 * the result in two: the render state for the audio side and a bundle of handles for the
 * controlling side. Each part is moved along this chain, so handles must be taken before their
 * owner is moved on.
 */
#include "orrin/synth/output/direct/render_state.hpp"

#include <utility>

namespace orrin::synth {

// The closure owns the spec but holds the budget as a plain pointer, so the budget must outlive
// each use of the design.
OutputDesign OutputDesign::fresh(EngineSpec spec, const dsp::SynthesisBudget* budget) {
    return OutputDesign(
        [spec = std::move(spec), budget](const OutputConfig& config, float rate) -> Result<Engine, OutputConfigError> {
            // The configuration serves validation alone here; the engine is built from the spec,
            // the budget and the rate.
            ORRIN_TRY(validate_output_config(config));
            auto built = Engine::build(spec, budget, rate);
            if (!built) return fail(OutputConfigError(OutputRenderError(built.error())));
            return std::move(*built);
        });
}

// Scene, limits and factory are moved into the closure, while the effect graphs stay with the
// caller and must live as long as the design is used.
OutputDesign OutputDesign::saved(SavedScene scene, std::optional<dsp::ResourceLimits> limits,
                                 SceneInstrumentFactory factory, const EffectGraphs* graphs) {
    return OutputDesign([scene = std::move(scene), limits, factory = std::move(factory), graphs](
                            const OutputConfig& config, float rate) {
        return prepare_output_engine(config, scene, limits, rate, factory, graphs);
    });
}

OutputDesign OutputDesign::scene(SceneDescription description, SceneEngineConfig settings,
                                 std::optional<dsp::ResourceLimits> limits, SceneInstrumentFactory factory,
                                 const EffectGraphs* graphs) {
    return OutputDesign([description = std::move(description), settings = std::move(settings), limits,
                         factory = std::move(factory), graphs](const OutputConfig& config, float rate) {
        return prepare_output_engine(config, description, settings, limits, rate, factory, graphs);
    });
}

void DirectRenderState::render_chunk(std::span<float> left, std::span<float> right,
                                     std::optional<pcm::HostInstant> chunk_playback) noexcept {
    // The playback instant has to be set before the render call, so that it belongs to the chunk
    // about to be rendered. Without one, the chunk renders with no new instant.
    if (chunk_playback) source_.set_pending_device_instant(*chunk_playback);
    source_.render(left, right);
    // The scope shows what was rendered, before routing and clamping; its
    // errors only mean a frame of the scope is missing.
    if (scope_) (void)scope_->write(left, right, sample_rate_);
}

// Each failing step returns early, and the locals built so far are released with it. Nothing
// reaches the telemetry receiver unless the whole preparation succeeds.
Result<std::unique_ptr<cpal::OutputRenderState>, cpal::RenderStateError> prepare_render_state(
    DirectRenderConfiguration& configuration, std::uint32_t sample_rate) {
    const auto rate = static_cast<float>(sample_rate);
    const OutputRequest& request = configuration.request;
    auto engine = configuration.design.prepare(request.config, rate);
    if (!engine) return fail(cpal::RenderStateError::preparation(engine.error().message()));
    // The publisher and the telemetry are fetched now because the engine is moved into the
    // prepared output just below.
    std::optional<ReplacementPublisher> replacements = engine->replacement_publisher();
    std::shared_ptr<const EngineTelemetry> engine_telemetry = engine->telemetry();

    auto prepared = PreparedOutput::create(std::move(*engine), request, rate, sample_rate);
    if (!prepared) {
        // A failure to set up the scope keeps its own error kind; other causes are reduced to
        // their message text.
        if (const auto* scope = std::get_if<pcm::WaveformCaptureError>(&prepared.error().cause())) {
            return fail(cpal::RenderStateError::output_scope(*scope));
        }
        return fail(cpal::RenderStateError::preparation(prepared.error().message()));
    }
    PreparedOutput& out = *prepared;
    out.renderer.set_clock(configuration.clock);

    std::optional<pcm::AudioClock> clock;
    // A frame clock is attached when the request gives bounds for one; otherwise the clock in the
    // telemetry stays empty.
    if (const auto& bounds = request.config.frame_clock) {
        auto attached = out.renderer.attach_clock(sample_rate, *bounds);
        if (!attached) return fail(cpal::RenderStateError::preparation(pcm::message(attached.error())));
        clock.emplace(std::move(*attached));
    }
    // Timing and diagnostics must be taken while the renderer is still in place, since the next
    // step moves it into the output source.
    std::shared_ptr<CallbackTiming> timing = out.renderer.timing();
    std::shared_ptr<SourceDiagnosticShared> diagnostics = out.renderer.attach_source_diagnostics();
    // Render-ahead mode takes the clock writer and pending instant along to
    // the device side's reader and starts its worker here.
    auto source = OutputEngineRenderer::into_output(std::move(out.renderer), request.config.render_ahead);
    if (!source) return fail(cpal::RenderStateError::preparation(source.error().message()));

    std::optional<pcm::WaveformCaptureWriter> scope_writer;
    std::optional<pcm::WaveformCaptureReader> scope_reader;
    // The capture pair is split: the writer goes to the render state, which feeds it after each
    // chunk, and the reader goes out with the telemetry.
    if (out.capture) {
        scope_writer.emplace(std::move(out.capture->first));
        scope_reader.emplace(std::move(out.capture->second));
    }
    // The render-ahead handle is read from the source here, before the source itself is moved into
    // the render state.
    DirectOutputTelemetry telemetry{std::move(out.commands),
                                    std::move(out.returns),
                                    std::move(out.schedule),
                                    std::move(out.sequence_updates),
                                    std::move(out.effects),
                                    std::move(out.source_programs),
                                    std::move(out.timed_input),
                                    std::move(out.command_recording),
                                    std::move(out.structural_recording),
                                    std::move(out.observation),
                                    std::move(clock),
                                    std::move(timing),
                                    source->render_ahead_handle(),
                                    std::move(scope_reader),
                                    std::move(replacements),
                                    std::move(diagnostics),
                                    std::move(engine_telemetry)};
    auto state = std::make_unique<DirectRenderState>(std::move(*source), std::move(scope_writer), sample_rate);
    // Sending comes after the render state exists. With no telemetry channel configured, the
    // handles are dropped when this function returns.
    if (configuration.telemetry) configuration.telemetry->send(std::move(telemetry));
    return std::unique_ptr<cpal::OutputRenderState>(std::move(state));
}

}  // namespace orrin::synth
