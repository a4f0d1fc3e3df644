// Everything one replay of a saved performance owns in the engine service:
// the render-ahead output and its worker, the reader's shared cursor, the
// observation of the replay and, for a bound replay, its control endpoint.
// The engine worker (or the acceptance driver) uses it from one thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "orrin/base/error.hpp"
#include "orrin/service/cli/output_scope.hpp"
#include "orrin/service/playback/observation/tracker.hpp"
#include "orrin/service/playback/session/session.hpp"
#include "orrin/synth/project/output/buffered/playback_replay.hpp"

namespace orrin::service {

// The settings of every replay: automatic parallel voices, 512-frame blocks
// rendered two ahead (the timed-input policy's blocks), 16384 command slots
// per block, and observation packets of 64 every 10 ms.
inline constexpr std::uint64_t kReplayCommandSlots = 16384;
inline constexpr std::uint64_t kReplayBlockFrames = 512;
inline constexpr std::uint64_t kReplayAheadBlocks = 2;
inline constexpr std::uint64_t kReplayObservationPackets = 64;
inline constexpr std::uint64_t kReplayObservationIntervalUs = 10000;

inline constexpr const char* kReplayingText = "Replaying performance; design edits apply next time audio starts";
inline constexpr const char* kNoBoundEndpointText = "This saved replay has no bound control endpoint";

struct ReplayOpenRequest {
    static constexpr std::uint8_t kBindSavedControls = 1;

    std::uint8_t flags = 0;
    // Identity of the replay's first observation record.
    std::uint64_t observation_id = 1;
    // The audio request the replay answers; shown with the observation.
    std::uint64_t request_id = 0;
    std::shared_ptr<const synth::PerformanceProject> project;
    synth::StreamIdentity stream = synth::kNoStream;
    // Select the first track's outputs for observation from the start.
    bool observe = false;
    // The saved performance document and revision bound saved controls answer to.
    std::uint64_t document = 0;
    std::uint64_t revision = 0;
};

class ReplaySourceOwner {
public:
    // Checks the stream binding, then opens the render-ahead output at the
    // output's rate. Nothing is left running on a refusal.
    static Result<std::unique_ptr<ReplaySourceOwner>, std::string> open(const ReplayOpenRequest& request,
                                                                        std::uint32_t sample_rate,
                                                                        std::optional<synth::StreamIdentity> stream,
                                                                        std::uint64_t now_ns,
                                                                        const synth::ReplayServices& services);

    ~ReplaySourceOwner();
    ReplaySourceOwner(const ReplaySourceOwner&) = delete;
    ReplaySourceOwner& operator=(const ReplaySourceOwner&) = delete;

    // The device side (copies the rendered blocks out); taken once, by the
    // output stage.
    std::unique_ptr<OutputRenderer> take_renderer();

    // One observation pass for the selection the GUI chose; true when a new
    // record was published (read it with observation()).
    bool publish_observation(const std::optional<ReplaySelection>& selection, std::uint64_t now_ns);
    const SessionObservation& observation() const noexcept;

    // The session's record of the running replay.
    PlaybackSnapshot status() const;
    // Whether the take has played to its known end; a render failure's text.
    Result<bool, std::string> is_finished() const;
    // Stops the render-ahead worker and closes the control endpoint.
    void finish();
    // Finish, then release the owner (also when finishing is cut short).
    static void stop(std::unique_ptr<ReplaySourceOwner> owner);

    // The endpoint of a bound replay, or the unbound replay's refusal.
    Result<SavedControlEndpoint*, std::string> saved_controls();
    synth::StreamIdentity stream() const noexcept { return stream_; }

private:
    struct Parts;
    explicit ReplaySourceOwner(std::unique_ptr<Parts> parts) noexcept;

    std::unique_ptr<Parts> parts_;
    synth::StreamIdentity stream_ = synth::kNoStream;
};

// The compiled patches a replay of `project` plays: each track's scene patch
// and, in the order they take effect, the patches its replacements install.
ReplaySource replay_source_of(const synth::PerformanceProject& project, synth::StreamIdentity stream,
                              std::uint64_t project_value);

// What a replay opened to be observed shows first: on the first track's
// patch, the signal feeding each channel of its output, at most eight; none
// when that track plays no patch or nothing feeds its output.
std::optional<ObservationSelection> initial_replay_selection(const synth::PerformanceProject& project);

// 512 frames at `sample_rate` in microseconds, rounded half away from zero,
// within u32.
std::uint32_t block_duration_us(std::uint32_t sample_rate) noexcept;

}  // namespace orrin::service
