/*
 * Builds the chain that plays a replay through a render-ahead buffer. Settings are checked first,
 * then the optional observation tap and offline workers are set up on the replay, and then the
 * replay moves into a ProjectSource that the render-ahead worker fills from. The source and the
 * returned reader share one SourceStatus: the source writes it and the reader judges from it how
 * far it may play. An error on the way returns before an output exists.
 */
#include "orrin/synth/project/output/buffered/output.hpp"

#include <limits>

namespace orrin::synth {

namespace {

// A new tap on the replay, then the first selection unless none was asked for.
Result<std::optional<ObservationClient>, ObservationError> observe(BufferedReplay& replay,
                                                                   const ObservationRequest& request) {
    if (request.kind == ObservationRequest::None) return std::nullopt;
    ORRIN_ASSIGN_OR_RETURN(auto client, replay.attach_observation(request.packets, request.interval_us));
    if (request.kind == ObservationRequest::WithoutSelection) return client;
    if (!client.channel->open.load()) return fail(ObservationError::of(ObservationError::Kind::Disconnected));
    // The first selection is sent as identity plus one, so a request with identity 0 selects as 1.
    // The largest 64-bit value would wrap to 0 and is refused instead.
    if (request.selection.identity == std::numeric_limits<std::uint64_t>::max()) {
        return fail(ObservationError::of(ObservationError::Kind::RequestExhausted));
    }
    ObservationSelection first = request.selection;
    first.identity += 1;
    client.select(first);
    return client;
}

}  // namespace

Status<PerformanceProjectError> validate_observation(const ObservationRequest& request) {
    // None passes whatever the other fields hold. Otherwise packets must lie in 1 to 64 and the
    // interval in 1 to 1,000,000 microseconds, both ends included.
    if (request.kind == ObservationRequest::None || (request.packets >= 1 && request.packets <= 64 &&
                                                     request.interval_us >= 1 && request.interval_us <= 1'000'000)) {
        return {};
    }
    return fail(PerformanceProjectError::observation(ObservationError::of(ObservationError::Kind::InvalidPolicy)));
}

Result<RenderAheadOutput, PerformanceProjectError> RenderAheadOutput::open_replay(
    std::unique_ptr<BufferedReplay> replay, const RenderAheadConfig& config, const ObservationRequest& observation,
    bool with_controls, std::chrono::nanoseconds start_limit) {
    ORRIN_TRY(validate_observation(observation));
    ORRIN_TRY_WITH(config.validate(), PerformanceProjectError::background);
    ORRIN_ASSIGN_OR_RETURN_WITH(auto client, observe(*replay, observation), PerformanceProjectError::observation);
    if (config.offline_workers) {
        if (auto prepared = replay->prepare_offline(*config.offline_workers); !prepared) {
            return fail(PerformanceProjectError::background(OfflineOutputError(prepared.error())));
        }
    }
    std::optional<ControlEndpoint> controls;
    std::optional<ControlSource> control_source;
    // The two halves are created together: the endpoint goes back to the caller and the source
    // half moves into ProjectSource, which serves it between blocks.
    if (with_controls) {
        auto [endpoint, source] = ControlEndpoint::create(replay->owner_receipt(), config.block_frames);
        controls.emplace(std::move(endpoint));
        control_source.emplace(std::move(source));
    }
    // The demand and the take length must be read here, because the replay is moved into the
    // source below and this pointer is null afterwards.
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
        std::move(client), std::move(controls), std::move(started->worker)};
}

}  // namespace orrin::synth
