// The engine worker's part for a saved performance the application replays,
// played on the scenario's own thread under a simulated clock: the real
// application opens the file through its Perform menu and its Replay widget
// asks for the replay; the observer takes that request, drives the replay's
// source owner, publishes its observation and status into the headless
// session, reads the render-ahead output chunk by chunk and proves every
// chunk bit-identical to a reference playback of the same project that
// nobody observes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/service/playback/observation/precise.hpp"
#include "orrin/vale/acceptance/acceptance_signal_sets.hpp"
#include "orrin/vale/acceptance/acceptance_ui.hpp"

namespace orrin::vale::app {

inline constexpr std::string_view kReplayFileWorkerTimedOut = "Replay fixture file worker timed out";
inline constexpr std::string_view kSavedSourceDidNotRefill = "Saved source did not refill";
inline constexpr std::string_view kSavedSourceChangedPcm = "Observed saved source changed exact output PCM";
inline constexpr std::string_view kSavedSourceCompleted = "Saved source completed before this selection was sampled";
inline constexpr std::string_view kSavedOutputCompleted = "Saved output completed before this selection was sampled";
inline constexpr std::string_view kSavedProgressInvalid =
    "Saved observation progress requires a successful packet and a valid held-source window";
inline constexpr std::string_view kSavedProgressLeftWindow =
    "Saved observation left its unchanged held-source window: ";
inline constexpr std::string_view kSavedProgressRewound =
    "Saved observation changed selection or rewound while awaiting source progress: ";

inline constexpr std::uint64_t kObserverChunkFrames = 511;
inline constexpr std::uint64_t kObserverClockStepNs = 31'000'000;

struct ObservedReplayRun {
    std::vector<float> observed_pcm;  // interleaved stereo, left first
    std::vector<float> reference_pcm;
    std::vector<service::PrecisePacket> packets;
};

// The held saved source as the session's observation shows it: the source's
// frames rendered (its frame and its available end), the output's frames
// submitted, and whether the source ended.
struct HeldSource {
    std::uint64_t source_frame = 0;
    std::uint64_t submitted_frame = 0;
    std::uint64_t available_end = 0;
    bool finished = false;
};
std::optional<HeldSource> held_source(const service::SessionObservation& observation);

class SavedReplayObserver {
public:
    static Result<std::pair<AcceptanceUi, SavedReplayObserver>, std::string> open(const std::string& project_path);

    SavedReplayObserver(SavedReplayObserver&&) noexcept;
    ~SavedReplayObserver();

    Status<std::string> pump();
    // Exactly `frames` more frames of output, in chunks of at most 511; 0
    // frames still pump once.
    Status<std::string> advance(std::uint64_t frames);
    Result<service::PrecisePacket, std::string> await_selection_packet();
    Result<service::PrecisePacket, std::string> check_progress(const service::PrecisePacket& previous,
                                                               std::uint64_t window_end);
    Result<ObservedReplayRun, std::string> finish() &&;

    service::SessionObservation observation() const;
    const std::vector<service::PrecisePacket>& packets() const noexcept;
    const std::vector<float>& observed_pcm() const noexcept;
    std::uint64_t clock_ns() const noexcept;
    std::uint64_t pumps() const noexcept;
    // The chunk sizes read so far, oldest first.
    const std::vector<std::uint64_t>& chunks() const noexcept;
    // The longest wait for a chunk to refill, in nanoseconds.
    std::uint64_t longest_refill_ns() const noexcept;
    // How long opening waited for the performance file's task, in nanoseconds.
    std::uint64_t file_task_ns() const noexcept;

private:
    struct Parts;
    explicit SavedReplayObserver(std::unique_ptr<Parts> parts) noexcept;
    std::unique_ptr<Parts> parts_;
};

inline Result<service::PrecisePacket, std::string> check_saved_observation_progress(
    SavedReplayObserver& observer, const service::PrecisePacket& previous, std::uint64_t window_end) {
    return observer.check_progress(previous, window_end);
}

}  // namespace orrin::vale::app
