// The worker's side of observation: turns the GUI's target into selection
// requests to the render side and the render side's packets into the
// SessionObservation the GUI copies. Packet data alone publishes at most once
// per 30 ms, so a fast packet stream cannot flood the GUI; selection changes
// and resets publish at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "orrin/base/error.hpp"
#include "orrin/service/playback/observation/records.hpp"

namespace orrin::service {

inline constexpr std::uint64_t kObservationPublishIntervalNs = 30'000'000;
inline constexpr std::size_t kPacketsPerPoll = 64;

// The render side as the tracker sees it: a queue of selection requests one
// way and a ring of packets the other.
class ObservationFeed {
public:
    virtual ~ObservationFeed() = default;
    virtual bool stopped() const = 0;
    virtual std::uint64_t generation() const = 0;
    // A request with its sequence number; no selection clears the request.
    virtual void send(const std::optional<ObservationSelection>& selection, std::uint64_t sequence, bool replay) = 0;
    // Moves at most out.size() packets into `out` and returns how many.
    virtual std::size_t take(std::span<ObservationPacket> out) = 0;
};

// Numbers the requests it hands to the feed.
class ObservationPublisher {
public:
    explicit ObservationPublisher(ObservationFeed& feed) noexcept : feed_(feed) {}

    // The request's sequence number, or the state that refuses it.
    Result<std::uint64_t, ObservationState> publish(const ObservationSelection& selection, bool replay);
    void clear();
    std::uint64_t sequence() const noexcept { return sequence_; }
    ObservationFeed& feed() noexcept { return feed_; }

private:
    ObservationFeed& feed_;
    std::uint64_t sequence_ = 0;
};

class ObservationTracker {
public:
    // Publishes the initial record (state Off) at `now_ns`.
    ObservationTracker(ObservationFeed& feed, std::uint64_t observation_id, std::uint64_t now_ns);

    // One live pass. `running` is the settled running design, if any. True
    // when a new record was published; read it with published().
    bool update_live(const std::optional<ObservationTarget>& target,
                     const std::optional<synth::compile::CompiledPatchHandle>& running, std::uint8_t running_tracks,
                     std::uint64_t now_ns);

    const SessionObservation& published() const noexcept { return published_; }
    std::uint64_t publications() const noexcept { return publications_; }

private:
    struct Pending {
        ObservationTarget target;
        std::uint64_t request_id = 0;
    };

    void reset(ObservationState state, const ObservationTarget* target, std::uint64_t now_ns);
    void poll(std::uint64_t now_ns);
    void publish(std::uint64_t now_ns);

    ObservationPublisher publisher_;
    SessionObservation current_;
    SessionObservation published_;
    std::optional<Pending> pending_;
    std::uint64_t last_publish_ = 0;
    std::uint64_t publications_ = 0;
    bool dirty_ = false;
};

}  // namespace orrin::service
