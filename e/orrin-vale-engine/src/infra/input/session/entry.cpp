// What reaches the MIDI input session from outside: requests and polls.
#include <algorithm>
#include <limits>
#include <type_traits>
#include <variant>

#include "orrin/infra/input/session/session.hpp"

namespace orrin::service {

namespace {

constexpr std::uint64_t kMaxMessagesPerPoll = 256;

}  // namespace

// A connect may finish here or later. While the previous input is still being released, the port
// waits in pending_connect_, and poll() opens it once the binding is idle.
void MidiInputSession::handle_request(const MidiRequest& request, bool audio_running) {
    std::visit(
        [&](const auto& r) {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, midi_request::Refresh>) {
                auto listed = list_ports();
                if (!listed) {
                    status_ = std::move(listed.error());
                    return;
                }
                ports_ = std::move(*listed);
                status_ = "MIDI ports refreshed";
            } else if constexpr (std::is_same_v<R, midi_request::Disconnect>) {
                disconnect("MIDI disconnected; releasing notes");
            } else {
                disconnect("Releasing previous MIDI input");
                if (!audio_running || !binding_ || routing_[0] == 0) {
                    status_ = "Enable MIDI and start audio before connecting";
                    return;
                }
                // Has to follow the disconnect() above, which clears pending_connect_.
                pending_connect_ = r.port;
                connect_pending();
            }
        },
        request);
}

Status<std::string> MidiInputSession::poll(std::uint64_t max_messages, std::optional<pcm::HostInstant> now) {
    // Checked before anything is read, so no message is taken from a queue already marked as
    // overflowed.
    if (connection_ && connection_->queue().overflowed.load(std::memory_order_acquire)) {
        disconnect("MIDI input overflow; disconnected, releasing notes");
    }
    if (!binding_) return {};
    // An unfinished release ends the poll below: no connection opens and no event is scheduled
    // until the reset has been applied. A failed release goes back to the caller as the poll's
    // error.
    ORRIN_ASSIGN_OR_RETURN(const bool ready, binding_->advance());
    releasing_ = !ready;
    if (!ready) return {};
    connect_pending();
    // The caller can only lower the cap: 1000 becomes 256, while 10 stays 10. With 0 the release
    // still advances and a waiting connection still opens, but no message is scheduled.
    const std::uint64_t limit = std::min(max_messages, kMaxMessagesPerPoll);
    std::uint64_t scheduled = 0;
    std::uint64_t budget = 0;
    while (connection_ && scheduled < limit) {
        auto next = connection_->next_message(routing_, budget);
        if (!next) {
            disconnect_for_timing(next.error());
            break;
        }
        if (!*next) break;
        const TimedMidiMessage& message = **next;
        const auto outcome =
            binding_->schedule(message.event, message.event_instant, now.value_or(pcm::HostInstant::now()));
        // A refusal costs the connection but is not returned as an error; it reaches the user
        // through the status text.
        if (const auto* refused = std::get_if<std::string>(&outcome)) {
            disconnect_for_timing(*refused);
            break;
        }
        // Leaves without clear_pending(), which is called only for a message the schedule has
        // accepted. Later messages wait too, which keeps them in order.
        if (std::holds_alternative<ScheduleLater>(outcome)) break;
        connection_->clear_pending();
        // With the refusal and the postponement handled above, the outcome can only hold a frame
        // here.
        last_scheduled_frame_ = std::get<std::uint64_t>(outcome);
        // Stays at the maximum instead of wrapping to 0.
        if (scheduled_count_ != std::numeric_limits<std::uint64_t>::max()) ++scheduled_count_;
        ++scheduled;
    }
    return {};
}

void MidiInputSession::disconnect_for_timing(std::string_view error) {
    disconnect("MIDI timing failed: " + std::string(error) + "; disconnected, releasing notes");
}

MidiInputStatus MidiInputSession::published() const {
    return MidiInputStatus{.delivery_delay_us = delivery_delay_us_,
                           .last_scheduled_frame = last_scheduled_frame_,
                           .ports = ports_,
                           .status_text = status_,
                           .connected_port = connected_port_,
                           .connection_id = connection_identity_,
                           .scheduled = scheduled_count_,
                           .releasing = releasing_,
                           .routing = routing_};
}

}  // namespace orrin::service
