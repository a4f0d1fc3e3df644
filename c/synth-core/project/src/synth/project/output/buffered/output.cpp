#include "orrin/synth/project/output/buffered/output.hpp"

namespace orrin::synth {

Result<RenderAheadOutput, PerformanceProjectError> RenderAheadOutput::open_replay(
    std::unique_ptr<BufferedReplay> replay, const RenderAheadConfig& config, bool with_controls,
    std::chrono::nanoseconds start_limit) {
    if (auto valid = config.validate(); !valid) return fail(PerformanceProjectError::background(valid.error()));
    if (config.offline_workers) {
        if (auto prepared = replay->prepare_offline(*config.offline_workers); !prepared) {
            return fail(PerformanceProjectError::background(OfflineOutputError(prepared.error())));
        }
    }
    std::optional<ControlEndpoint> controls;
    std::optional<ControlSource> control_source;
    if (with_controls) {
        auto [endpoint, source] = ControlEndpoint::create(replay->owner_receipt(), config.block_frames);
        controls.emplace(std::move(endpoint));
        control_source.emplace(std::move(source));
    }
    const OfflineDemand demand = replay->offline_demand();

    const std::uint64_t take_end = replay->take_frames();
    auto status = std::make_shared<SourceStatus>();
    auto source = std::make_unique<ProjectSource>(std::move(replay), status, std::move(control_source));
    // A take that ended short of the first window plays; a replay that failed there does not.
    auto started = pcm::open_render_ahead(std::move(source), {config.block_frames, config.ahead_blocks}, start_limit,
                                          [&] { return status->state.load() == SourceStatus::Running; });
    if (!started) return fail(PerformanceProjectError::background(OfflineOutputError(started.error())));
    return RenderAheadOutput{
        BufferedOutput(std::move(started->reader), std::make_shared<SourceCursor>(status, take_end)), demand,
        std::move(controls), std::move(started->worker)};
}

}  // namespace orrin::synth
