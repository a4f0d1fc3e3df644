// The engine worker's part for scenarios that observe live signals, played
// on the scenario's own thread: the real application runs headless over a
// session without device or worker, and the collector answers that session
// (design requests, engine commands, the observation target) between the
// blocks it renders. Two engines prepared from the same sound render every
// block: the observed one carries the observation tap and the recording, the
// reference one neither, and any bit of difference between their outputs
// fails the scenario, which proves that observing leaves the sound unchanged.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/service/playback/control/graph.hpp"
#include "orrin/service/playback/observation/precise.hpp"
#include "orrin/synth/modular/patch/patch.hpp"
#include "orrin/synth/project/document/project.hpp"
#include "orrin/vale/acceptance/acceptance_ui.hpp"

namespace orrin::vale::app {

inline constexpr std::uint64_t kCollectorBlockFrames = 511;
inline constexpr std::uint64_t kCollectorClockStepNs = 31'000'000;
inline constexpr std::string_view kCollectorStatusText = "Device-free source fixture";
inline constexpr std::string_view kObserverChangedAcceptance = "Observer changed graph/control acceptance";
inline constexpr std::string_view kObservationChangedPcm = "Observation changed exact source PCM";
inline constexpr std::string_view kFixtureQueueRefused = "Fixture command queue refused";

struct CollectedPerformance {
    synth::PerformanceProject project;
    std::vector<service::PrecisePacket> packets;
    std::vector<float> observed_pcm;  // interleaved stereo, left first
    std::vector<float> reference_pcm;
};

// Where a test puts a fault on the reference side; unset, the real graph and
// engine answer.
struct CollectorSeams {
    std::function<service::ApplyOutcome(service::PlaybackGraph&, service::DesignRequest)> apply_reference;
    std::function<service::SubmitOutcome(service::PlaybackGraph&, std::span<const synth::EngineCommand>, std::string*)>
        submit_reference;
    // See each block after it was rendered.
    std::function<void(std::span<float> left, std::span<float> right)> observed_block;
    std::function<void(std::span<float> left, std::span<float> right)> reference_block;
};

class ObservationCollector {
public:
    // The application editing `design` over the session this collector
    // serves, and the collector; the first failure's text.
    static Result<std::pair<AcceptanceUi, ObservationCollector>, std::string> create(const synth::Patch& design,
                                                                                     std::uint32_t sample_rate);

    ObservationCollector(ObservationCollector&&) noexcept;
    ~ObservationCollector();

    // A service pass, then blocks of at most 511 frames, each followed by a
    // pass; 0 frames render one empty block.
    Status<std::string> render(std::uint64_t frames);
    Status<std::string> service();
    // Both schedules take the whole batch at the frame their graph reached.
    Status<std::string> submit_commands(std::span<const synth::EngineCommand> commands);
    Result<CollectedPerformance, std::string> finish() &&;

    const service::SessionObservation& observation() const noexcept;
    const std::vector<service::PrecisePacket>& packets() const noexcept;
    const std::vector<float>& observed_pcm() const noexcept;
    const std::vector<float>& reference_pcm() const noexcept;
    std::uint64_t frames() const noexcept { return observed_pcm().size() / 2; }
    std::uint64_t service_passes() const noexcept;
    // The fixture clock: its start plus 31 ms per rendered block.
    std::uint64_t clock_ns() const noexcept;
    std::uint64_t blocks() const noexcept;
    service::PlaybackSession& session() noexcept;

    void set_seams(CollectorSeams seams);

private:
    struct Parts;
    explicit ObservationCollector(std::unique_ptr<Parts> parts) noexcept;
    std::unique_ptr<Parts> parts_;
};

}  // namespace orrin::vale::app
