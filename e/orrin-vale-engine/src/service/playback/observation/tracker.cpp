#include "orrin/service/playback/observation/tracker.hpp"

#include <array>
#include <limits>
#include <variant>

#include "orrin/base/assert.hpp"

namespace orrin::service {

Result<std::uint64_t, ObservationState> ObservationPublisher::publish(const ObservationSelection& selection,
                                                                      bool replay) {
    if (feed_.stopped())
        return fail(ObservationState::error(ObservationError::of(ObservationError::Kind::Disconnected)));
    if (sequence_ == std::numeric_limits<std::uint64_t>::max()) {
        return fail(ObservationState::error(ObservationError::of(ObservationError::Kind::RequestExhausted)));
    }
    feed_.send(selection, sequence_ + 1, replay);
    return ++sequence_;
}

void ObservationPublisher::clear() { feed_.send(std::nullopt, sequence_, false); }

ObservationTracker::ObservationTracker(ObservationFeed& feed, std::uint64_t observation_id, std::uint64_t now_ns)
    : publisher_(feed) {
    current_.observation_id = observation_id;
    publish(now_ns);
}

bool ObservationTracker::update_live(const std::optional<ObservationTarget>& target,
                                     const std::optional<synth::compile::CompiledPatchHandle>& running,
                                     std::uint8_t running_tracks, std::uint64_t now_ns) {
    const std::uint64_t before = publications_;
    if (!target) {
        reset(ObservationState::Kind::Off, nullptr, now_ns);
    } else if (!running || !target->compiled.same_block(*running)) {
        reset(ObservationState::Kind::AwaitingDesign, &*target, now_ns);
    } else if (target->selection.track >= running_tracks) {
        reset(ObservationState::error(ObservationError::of(ObservationError::Kind::TrackUnavailable)), &*target,
              now_ns);
    } else if (pending_ && pending_->target.same_target(*target)) {
        poll(now_ns);
    } else if (auto sequence = publisher_.publish(target->selection, false); !sequence) {
        reset(sequence.error(), &*target, now_ns);
    } else {
        pending_ = Pending{*target, *sequence};
        current_.history_count = 0;
        current_.packet.reset();
        current_.request_id = *sequence;
        current_.selection = target->selection;
        current_.compiled = target->compiled;
        current_.state = ObservationState::Kind::AwaitingBlock;
        publish(now_ns);
        poll(now_ns);
    }
    return publications_ != before;
}

void ObservationTracker::reset(ObservationState state, const ObservationTarget* target, std::uint64_t now_ns) {
    if (pending_) {
        pending_.reset();
        publisher_.clear();
    }
    const bool no_history = current_.history_count == 0;
    const bool same_target = target != nullptr && current_.selection == target->selection && current_.compiled &&
                             current_.compiled->same_block(target->compiled);
    const bool still_empty = target == nullptr && !current_.selection && !current_.compiled;
    if (state == current_.state && no_history && (same_target || still_empty)) return;
    current_.history_count = 0;
    current_.packet.reset();
    current_.state = state;
    if (target != nullptr) {
        current_.selection = target->selection;
        current_.compiled = target->compiled;
    } else {
        current_.selection.reset();
        current_.compiled.reset();
    }
    publish(now_ns);
}

void ObservationTracker::poll(std::uint64_t now_ns) {
    ObservationFeed& feed = publisher_.feed();
    std::array<ObservationPacket, kPacketsPerPoll> packets;
    const std::size_t count = feed.take(packets);
    check(count <= packets.size(), "observation feed returned more packets than asked");
    for (std::size_t i = 0; i < count; ++i) {
        const ObservationPacket& packet = packets[i];
        if (packet.request_id != current_.request_id) continue;
        ++current_.history_count;
        if (const auto* refusal = std::get_if<ObservationError>(&packet.record.content)) {
            current_.state = ObservationState::error(*refusal);
        } else {
            current_.state = ObservationState::Kind::Observing;
        }
        current_.packet = packet;
        dirty_ = true;
    }
    if (feed.generation() != current_.generation) {
        current_.history_count = 0;
        current_.generation = feed.generation();
        dirty_ = true;
    }
    if (feed.stopped()) {
        reset(ObservationState::error(ObservationError::of(ObservationError::Kind::Disconnected)), nullptr, now_ns);
        return;
    }
    if (dirty_ && now_ns - last_publish_ >= kObservationPublishIntervalNs) publish(now_ns);
}

void ObservationTracker::publish(std::uint64_t now_ns) {
    published_ = current_;
    dirty_ = false;
    last_publish_ = now_ns;
    ++publications_;
}

}  // namespace orrin::service
