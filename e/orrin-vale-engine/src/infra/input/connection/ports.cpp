/*
 * Lists the sequencer's MIDI inputs and opens one of them by its textual id. Opening looks the id
 * up in a fresh port list, connects to the port, and keeps the connection together with the packet
 * queue it fills. From then on the connection's own thread calls back here with each message,
 * which is stamped with the host time and queued.
 */
#include "orrin/infra/input/connection/ports.hpp"

#include <algorithm>
#include <utility>

#include "orrin/pcm/clock/host_instant.hpp"

namespace orrin::service {

namespace {

// The result keeps the order of the input, so an index is good for both lists. Client 20 with port
// 0 becomes the id "20:0".
std::vector<MidiPortInfo> port_infos(const std::vector<SequencerPort>& ports) {
    std::vector<MidiPortInfo> infos;
    infos.reserve(ports.size());
    for (const SequencerPort& port : ports) {
        infos.push_back({std::to_string(port.client) + ":" + std::to_string(port.port), port.name});
    }
    return infos;
}

void sequencer_callback(void* context, std::uint64_t timestamp_us, std::span<const std::uint8_t> message) noexcept {
    // The clock is read before anything else, so the queueing work does not add to the arrival
    // time.
    const pcm::HostInstant receive = pcm::HostInstant::now();
    receive_midi_message(*static_cast<MidiPacketQueue*>(context), timestamp_us, to_midi_instant(receive), message);
}

}  // namespace

Result<std::vector<MidiPortInfo>, std::string> list_midi_ports() {
    const auto client = SequencerClient::open("Orrin Vale discovery");
    if (!client) return fail(std::string(kMidiUnavailable));
    return port_infos(client->input_ports());
}

Result<MidiPortInfo, std::string> open_midi_connection(std::unique_ptr<LiveMidiConnection>& slot, std::string_view id,
                                                       std::shared_ptr<MidiPacketQueue> queue) {
    auto client = SequencerClient::open("Orrin Vale input");
    if (!client) return fail(std::string(kMidiUnavailable));
    const std::vector<SequencerPort> ports = client->input_ports();
    const std::vector<MidiPortInfo> infos = port_infos(ports);
    const auto found = std::find_if(infos.begin(), infos.end(), [&](const MidiPortInfo& p) { return p.id == id; });
    if (found == infos.end()) return fail(std::string("Selected MIDI port is unavailable; refresh the list"));
    const SequencerPort& source = ports[static_cast<std::size_t>(found - infos.begin())];
    // The callback gets only a raw queue pointer and may run before this call returns. The queue
    // parameter keeps the queue alive until the slot takes it over.
    ORRIN_ASSIGN_OR_RETURN(auto sequencer,
                           SequencerConnection::connect(std::move(*client), source, "orrin-vale-performance",
                                                        sequencer_callback, queue.get()));
    // The slot is written only after every step has succeeded, so a failed open leaves the
    // connection already there untouched.
    slot = std::make_unique<LiveMidiConnection>(LiveMidiConnection{std::move(queue), std::move(sequencer)});
    return *found;
}

}  // namespace orrin::service
