/*
 * Turns a stream of probe records into a published snapshot that a reader can show. The feed
 * stamps each record with the number of the request it answers, the publisher numbers requests,
 * and the tracker keeps a working copy, current_, that becomes visible only when publish copies it
 * to published_. The two update methods are the entry points: each one drops the request, polls
 * for it or sends a new one, then publishes if something changed and the interval has passed.
 * Changes of state are published at once, while packets, clock and replay figures wait for the
 * interval.
 */
#include "orrin/service/playback/observation/tracker.hpp"

#include <array>
#include <atomic>
#include <limits>
#include <utility>
#include <variant>

#include "orrin/base/assert.hpp"

namespace orrin::service {

// Generation 0 is the patch the track had in the saved scene, and generation n is the n-th
// replacement of that track, stored at index n - 1. With two replacements, generation 2 reads
// later[1] and generation 3 gives nullopt because 2 >= 2. Handling 0 first keeps generation - 1
// from wrapping.
std::optional<synth::compile::CompiledPatchHandle> ReplaySource::patch(std::uint8_t track,
                                                                       std::uint64_t generation) const {
    if (generation == 0) {
        if (!scene || track >= scene->size()) return std::nullopt;
        return (*scene)[track];
    }
    if (!replacements || track >= replacements->size()) return std::nullopt;
    const PatchList& later = (*replacements)[track];
    if (generation - 1 >= later.size()) return std::nullopt;
    return later[generation - 1];
}

bool ClientObservationFeed::stopped() const {
    // A count of one means only this client still holds the channel, so the other end is gone even
    // if it never cleared the open flag.
    return client_.channel.use_count() <= 1 || !client_.channel->open.load(std::memory_order_acquire);
}

void ClientObservationFeed::send(const std::optional<ObservationSelection>& selection, std::uint64_t sequence,
                                 bool /*replay*/) {
    sent_ = selection;
    sent_sequence_ = sequence;
    client_.select(selection.value_or(ObservationSelection{}));
}

// Stops when the output is full or the client has nothing more; whatever is not taken waits for
// the next call. A record without a generation leaves the last reported one in place.
std::size_t ClientObservationFeed::take(std::span<ObservationPacket> out) {
    std::size_t count = 0;
    while (count < out.size()) {
        auto record = client_.next();
        if (!record) break;
        if (record->generation) generation_ = *record->generation;
        // The channel may still hold records for an earlier selection. Those get request id 0
        // instead of the current number, which lets poll tell them from answers.
        const bool answers = sent_ && record->selection == *sent_;
        out[count++] = ObservationPacket{*record, answers ? sent_sequence_ : 0, ++received_};
    }
    return count;
}

Result<std::uint64_t, ObservationState> ObservationPublisher::publish(const ObservationSelection& selection,
                                                                      bool replay) {
    if (feed_.stopped())
        return fail(ObservationState::error(ObservationError::of(ObservationError::Kind::Disconnected)));
    if (sequence_ == std::numeric_limits<std::uint64_t>::max()) {
        return fail(ObservationState::error(ObservationError::of(ObservationError::Kind::RequestExhausted)));
    }
    // The number is passed on as sequence_ + 1 and stored only after the send, so a refused
    // publish uses up no number. If sequence_ is 4, the request goes out as 5 and 5 is returned.
    feed_.send(selection, sequence_ + 1, replay);
    return ++sequence_;
}

// With no selection stored, take matches no record to a request any more. The sequence number
// stays as it is, so the next publish still gets a fresh one.
void ObservationPublisher::clear() { feed_.send(std::nullopt, sequence_, false); }

ObservationTracker::ObservationTracker(ObservationFeed& feed, std::uint64_t observation_id, std::uint64_t now_ns)
    : publisher_(feed) {
    current_.observation_id = observation_id;
    publish(now_ns);
}

// Sends the initial selection straight to the feed under the publisher's present number, without
// advancing it. Recording it in replay_selection_ lets the first update_replay poll for that
// request if its stamped selection is equal, rather than send it twice. The feed must outlive the
// returned tracker.
ObservationTracker ObservationTracker::new_for_replay(ObservationFeed& feed, std::uint64_t observation_id,
                                                      std::uint64_t now_ns, ReplaySource source,
                                                      const std::optional<ObservationSelection>& initial) {
    ObservationTracker tracker(feed, observation_id, now_ns);
    tracker.current_.replay_source = std::move(source);
    if (initial) {
        const std::uint64_t request = tracker.publisher_.sequence();
        feed.send(*initial, request, true);
        tracker.replay_selection_ = ReplayRequest{*initial, request};
        tracker.current_.selection = *initial;
        tracker.current_.request_id = request;
        tracker.current_.state = ObservationState::Kind::AwaitingBlock;
    }
    tracker.publish(now_ns);
    return tracker;
}

bool ObservationTracker::update_live(const std::optional<ObservationTarget>& target,
                                     const std::optional<synth::compile::CompiledPatchHandle>& running,
                                     std::uint8_t running_tracks, std::uint64_t now_ns,
                                     std::span<const std::uint64_t> generations) {
    // reset, poll and the branches below can each publish, so the return value comes from
    // comparing this counter and not from tracking every path.
    const std::uint64_t before = publications_;
    // The render side samples a track only in the generation a request names:
    // after a graph replacement the same target is asked for again.
    std::optional<ObservationTarget> stamped = target;
    if (stamped && stamped->selection.track < generations.size()) {
        // Only the stamped copy carries the running generation; current_.selection keeps the
        // target as the caller gave it. A track beyond the generations list keeps the generation
        // already in the target.
        stamped->selection.generation = generations[stamped->selection.track];
    }
    // The order of the cases matters. A missing target, a different running design or a track out
    // of range is handled before the pending request is looked at, so such a request is withdrawn
    // by reset instead of being polled.
    if (!target) {
        reset(ObservationState::Kind::Off, nullptr, nullptr, now_ns);
    } else if (!running || !target->compiled.same_block(*running)) {
        reset(ObservationState::Kind::AwaitingDesign, &target->selection, &target->compiled, now_ns);
    } else if (target->selection.track >= running_tracks) {
        reset(ObservationState::error(ObservationError::of(ObservationError::Kind::TrackUnavailable)),
              &target->selection, &target->compiled, now_ns);
    } else if (pending_ && pending_->target.same_target(*stamped)) {
        poll(now_ns);
    } else if (auto sequence = publisher_.publish(stamped->selection, false); !sequence) {
        reset(sequence.error(), &target->selection, &target->compiled, now_ns);
    } else {
        pending_ = Pending{*stamped, *sequence};
        clear_history();
        current_.packet.reset();
        current_.request_id = *sequence;
        current_.selection = target->selection;
        current_.compiled = target->compiled;
        current_.state = ObservationState::Kind::AwaitingBlock;
        publish(now_ns);
        // publish has just set last_publish_ to now_ns, so packets accepted by this poll normally
        // stay marked as dirty and reach the reader once the interval has passed.
        poll(now_ns);
    }
    // What the worker set (clock, replay figures) follows the same rule.
    publish_if_due(now_ns);
    return publications_ != before;
}

bool ObservationTracker::update_replay(const std::optional<ReplaySelection>& selection, ReplaySource source,
                                       std::uint64_t now_ns) {
    const std::uint64_t before = publications_;
    // Replacing the source does not mark anything dirty; the new one is seen with the next
    // publish.
    current_.replay_source = std::move(source);
    // A saved graph replacement moves the track to a new generation, which the
    // render side reports: the same selection is asked for again in it.
    std::optional<ObservationSelection> stamped;
    if (selection) {
        stamped = selection->selection;
        stamped->generation = publisher_.feed().generation();
    }
    // A selection made for another observation id counts as no selection, so a stale choice cannot
    // start a request here.
    if (!selection || selection->observation_id != current_.observation_id) {
        reset(ObservationState::Kind::Off, nullptr, nullptr, now_ns);
    } else if (replay_selection_ && replay_selection_->selection == *stamped) {
        poll(now_ns);
    } else if (auto sequence = publisher_.publish(*stamped, true); !sequence) {
        reset(sequence.error(), &selection->selection, nullptr, now_ns);
    } else {
        replay_selection_ = ReplayRequest{*stamped, *sequence};
        clear_history();
        current_.packet.reset();
        // In replay the patch is not known when the request is sent. poll looks it up from the
        // generation each packet names.
        current_.compiled.reset();
        current_.request_id = *sequence;
        current_.selection = selection->selection;
        current_.state = ObservationState::Kind::AwaitingBlock;
        publish(now_ns);
        poll(now_ns);
    }
    // What the worker set (clock, replay figures) follows the same rule.
    publish_if_due(now_ns);
    return publications_ != before;
}

// Only marks the change. The following update call publishes it when due, so a clock that moves on
// every call does not cause a publication every time.
void ObservationTracker::set_clock(const std::optional<ObservationClock>& clock) {
    if (current_.clock == clock) return;
    current_.clock = clock;
    dirty_ = true;
}

void ObservationTracker::set_replay_info(const std::optional<ReplayInfo>& info) {
    if (current_.replay_info == info) return;
    current_.replay_info = info;
    dirty_ = true;
}

// Drops the outstanding request and moves to a state without packets, publishing at once. The
// update methods call it again on every pass while the condition lasts, so an unchanged state must
// return early or each pass would publish.
void ObservationTracker::reset(ObservationState state, const ObservationSelection* selection,
                               const synth::compile::CompiledPatchHandle* compiled, std::uint64_t now_ns) {
    if (pending_ || replay_selection_) {
        pending_.reset();
        replay_selection_.reset();
        publisher_.clear();
    }
    const bool no_history = current_.history_count == 0;
    // A null handle matches only when none is stored; otherwise both must refer to the same block.
    // In the Off state the second call finds no history, selection or patch and returns through
    // still_empty.
    const bool same_compiled = compiled == nullptr
                                   ? !current_.compiled.has_value()
                                   : current_.compiled.has_value() && current_.compiled->same_block(*compiled);
    const bool same_selection = selection != nullptr && current_.selection == *selection && same_compiled;
    const bool still_empty = selection == nullptr && !current_.selection && !current_.compiled;
    if (state == current_.state && no_history && (same_selection || still_empty)) return;
    clear_history();
    current_.packet.reset();
    current_.state = state;
    if (selection != nullptr) {
        current_.selection = *selection;
    } else {
        current_.selection.reset();
    }
    if (compiled != nullptr) {
        current_.compiled = *compiled;
    } else {
        current_.compiled.reset();
    }
    publish(now_ns);
}

namespace {

// Compares probe contents only. If either packet holds something else, such as a refusal, the
// answer is false and the history goes on.
bool voice_source_changed(const ObservationPacket& held, const ObservationPacket& next) {
    const auto* a = std::get_if<synth::ProbeObservation>(&held.record.content);
    const auto* b = std::get_if<synth::ProbeObservation>(&next.record.content);
    if (a == nullptr || b == nullptr) return false;
    return a->slot != b->slot || a->identified != b->identified || a->note != b->note || a->activation != b->activation;
}

}  // namespace

// Takes at most kPacketsPerPoll packets per call and keeps those that answer the current request.
// With request 7 active, a late record for the former selection arrives with id 0 and is skipped,
// though its generation has already reached the feed.
void ObservationTracker::poll(std::uint64_t now_ns) {
    ObservationFeed& feed = publisher_.feed();
    std::array<ObservationPacket, kPacketsPerPoll> packets;
    const std::size_t count = feed.take(packets);
    check(count <= packets.size(), "observation feed returned more packets than asked");
    for (std::size_t i = 0; i < count; ++i) {
        const ObservationPacket& packet = packets[i];
        if (packet.request_id != current_.request_id) continue;
        // A new voice under the same selection starts a history of its own.
        if (!history_.empty() && voice_source_changed(history_.back(), packet)) clear_history();
        // Counts the packets accepted since the last clear, so it can grow past the length of
        // history_, which is trimmed below.
        ++current_.history_count;
        if (const auto* refusal = std::get_if<ObservationError>(&packet.record.content)) {
            current_.state = ObservationState::error(*refusal);
        } else {
            current_.state = ObservationState::Kind::Observing;
        }
        if (current_.replay_source) {
            const auto& generation = packet.record.generation;
            current_.compiled =
                generation ? current_.replay_source->patch(packet.record.track, *generation) : std::nullopt;
        }
        current_.packet = packet;
        history_.push_back(packet);
        if (history_.size() > kObservationHistoryPackets) history_.pop_front();
        history_changed_ = true;
        dirty_ = true;
    }
    // Compared after the loop, so packets accepted in this same call leave the history too when
    // the generation moved. current_.packet still holds the latest one.
    if (feed.generation() != current_.generation) {
        clear_history();
        current_.generation = feed.generation();
        dirty_ = true;
    }
    if (feed.stopped()) {
        reset(ObservationState::error(ObservationError::of(ObservationError::Kind::Disconnected)), nullptr, nullptr,
              now_ns);
        return;
    }
    publish_if_due(now_ns);
}

void ObservationTracker::publish_if_due(std::uint64_t now_ns) {
    // The subtraction is unsigned, so callers need to pass times from one clock that does not run
    // backwards.
    if (dirty_ && now_ns - last_publish_ >= kObservationPublishIntervalNs) publish(now_ns);
}

void ObservationTracker::clear_history() {
    current_.history_count = 0;
    // An already empty history is not marked, which spares publish from touching the shared copy.
    if (!history_.empty()) history_changed_ = true;
    history_.clear();
}

void ObservationTracker::publish(std::uint64_t now_ns) {
    if (history_changed_) {
        // Readers get an immutable copy of the deque, so later packets never alter a snapshot they
        // hold. Publications with an unchanged history share the same copy, and an empty history
        // is a null pointer.
        current_.history = history_.empty() ? nullptr : std::make_shared<const std::deque<ObservationPacket>>(history_);
        history_changed_ = false;
    }
    published_ = current_;
    dirty_ = false;
    last_publish_ = now_ns;
    ++publications_;
}

}  // namespace orrin::service
