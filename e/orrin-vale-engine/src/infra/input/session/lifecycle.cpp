// Binding, connecting and letting go: every loss of input releases the notes
// it holds before another connection may open.
#include <limits>

#include "orrin/infra/input/session/session.hpp"

namespace orrin::service {

MidiInputSession::~MidiInputSession() { disconnect("MIDI input closed"); }

Result<std::vector<MidiPortInfo>, std::string> MidiInputSession::list_ports() const {
    if (fixture_) return MidiFixture::list_ports();
    return list_midi_ports();
}

// Refuses to replace a binding, so close() has to run between two audio streams. The frame and the
// count start over because they belong to one stream.
Status<std::string> MidiInputSession::bind_output(TimedMidiBinding binding) {
    if (binding_) return fail(std::string("Stop previous audio stream before binding MIDI"));
    const synth::MidiDuration delay = binding.bounds().delivery_delay;
    binding_.emplace(std::move(binding));
    // For example, 1 s and 2,500,000 ns give 1,002,500 microseconds.
    delivery_delay_us_ = delay.seconds * 1'000'000 + delay.nanos / 1000;
    last_scheduled_frame_.reset();
    scheduled_count_ = 0;
    return {};
}

// Does nothing until the binding is idle, and leaves the request in place, so it can be called on
// each poll. Once past these checks the request is used up, whether or not the port opens.
void MidiInputSession::connect_pending() {
    if (!binding_ || !binding_->idle()) return;
    if (!pending_connect_) return;
    const std::string id = std::move(*pending_connect_);
    pending_connect_.reset();
    if (connection_identity_ == std::numeric_limits<std::uint64_t>::max()) {
        status_ = "MIDI connection identities exhausted";
        return;
    }
    // Counted before the attempt, so a failed open also uses up an identity and no number is given
    // out twice.
    ++connection_identity_;
    auto queue = std::make_shared<MidiPacketQueue>();
    auto opened = fixture_ ? fixture_->open_connection(id, queue) : open_midi_connection(live_, id, queue);
    if (!opened) {
        // The queue was already shared with the open call, so it is marked closed in case anything
        // still holds it.
        queue->open.store(false, std::memory_order_release);
        if (!fixture_) live_.reset();
        status_ = std::move(opened.error());
        return;
    }
    connected_port_ = std::move(*opened);
    if (connection_) connection_->queue().open.store(false, std::memory_order_release);
    connection_.emplace(std::move(queue));
    status_ = "MIDI connected; timestamp scheduling active";
}

void MidiInputSession::disconnect(std::string_view text) {
    if (connection_) {
        // Release pairs with the callback's acquire: it pushes nothing more.
        connection_->queue().open.store(false, std::memory_order_release);
        connection_.reset();
        // A refusal stays in the binding and the next advance reports it.
        if (binding_) (void)binding_->begin_release();
    }
    live_.reset();
    connected_port_.reset();
    pending_connect_.reset();
    releasing_ = binding_ && !binding_->idle();
    status_ = std::string(text);
}

// Drops the binding even if its release is unfinished, so releasing_ is cleared by hand: no later
// poll would do it.
void MidiInputSession::close(std::string_view text) {
    disconnect(text);
    binding_.reset();
    delivery_delay_us_.reset();
    releasing_ = false;
}

void MidiInputSession::check_port() {
    if (!connected_port_) return;
    const auto listed = list_ports();
    if (!listed) {
        disconnect("MIDI service failed: " + listed.error() + "; disconnected, releasing notes");
        return;
    }
    // The whole entry is compared, so a port whose listed details no longer compare equal counts
    // as gone.
    for (const MidiPortInfo& port : *listed) {
        if (port == *connected_port_) return;
    }
    disconnect("MIDI port disappeared; disconnected, releasing notes");
}

}  // namespace orrin::service
