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
#include <string>

#include "orrin/base/error.hpp"
#include "orrin/service/playback/observation/records.hpp"
#include "orrin/synth/observation/tap.hpp"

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

// The feed over an engine's observation tap. The tap keeps the newest
// selection only and its records carry the selection they were made for, so a
// record answers the newest request when it was made for that request's
// selection; older records answer request 0, which no tracker waits for once
// it has sent a request. The generation is the observed track's, as the
// newest record reports it. The render side has stopped once the tap is gone
// (this client holds the channel alone) or the channel was closed.
class ClientObservationFeed final : public ObservationFeed {
public:
    explicit ClientObservationFeed(synth::ObservationClient client) noexcept : client_(std::move(client)) {}

    bool stopped() const override;
    std::uint64_t generation() const override { return generation_; }
    void send(const std::optional<ObservationSelection>& selection, std::uint64_t sequence, bool replay) override;
    std::size_t take(std::span<ObservationPacket> out) override;

    synth::ObservationClient& client() noexcept { return client_; }

private:
    synth::ObservationClient client_;
    std::optional<ObservationSelection> sent_;
    std::uint64_t sent_sequence_ = 0;
    std::uint64_t received_ = 0;
    std::uint64_t generation_ = 0;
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
    // A replay's tracker. The render side was opened with `initial`, if any;
    // it is told again under the current sequence count, which the
    // observation then waits for.
    static ObservationTracker new_for_replay(ObservationFeed& feed, std::uint64_t observation_id, std::uint64_t now_ns,
                                             ReplaySource source, const std::optional<ObservationSelection>& initial);

    // One live pass. `running` is the settled running design, if any;
    // `generations` the running tracks' graph generations, which a request is
    // made for (a track past the list counts as generation 0). True when a new
    // record was published; read it with published().
    bool update_live(const std::optional<ObservationTarget>& target,
                     const std::optional<synth::compile::CompiledPatchHandle>& running, std::uint8_t running_tracks,
                     std::uint64_t now_ns, std::span<const std::uint64_t> generations = {});
    // One replay pass: a selection made for another observation counts as none.
    bool update_replay(const std::optional<ReplaySelection>& selection, ReplaySource source, std::uint64_t now_ns);

    // What the worker reads of the output; published with the next record.
    void set_clock(const std::optional<ObservationClock>& clock);
    void set_replay_info(const std::optional<ReplayInfo>& info);

    const SessionObservation& published() const noexcept { return published_; }
    std::uint64_t publications() const noexcept { return publications_; }

private:
    struct Pending {
        ObservationTarget target;
        std::uint64_t request_id = 0;
    };
    struct ReplayRequest {
        ObservationSelection selection;
        std::uint64_t request_id = 0;
    };

    void reset(ObservationState state, const ObservationSelection* selection,
               const synth::compile::CompiledPatchHandle* compiled, std::uint64_t now_ns);
    void poll(std::uint64_t now_ns);
    void publish_if_due(std::uint64_t now_ns);
    void publish(std::uint64_t now_ns);
    void clear_history();

    ObservationPublisher publisher_;
    SessionObservation current_;
    SessionObservation published_;
    std::optional<Pending> pending_;
    std::optional<ReplayRequest> replay_selection_;
    // The packet history as the next publication shares it.
    std::deque<ObservationPacket> history_;
    bool history_changed_ = false;
    std::uint64_t last_publish_ = 0;
    std::uint64_t publications_ = 0;
    bool dirty_ = false;
};

}  // namespace orrin::service
