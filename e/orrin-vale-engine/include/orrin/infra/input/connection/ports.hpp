// Ports and connections of the sequencer backend, in the terms the MIDI input
// session shows: ports as "client:port" with their names, and one live
// connection whose input thread fills a packet queue.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "orrin/base/error.hpp"
#include "orrin/infra/input/connection/decode.hpp"
#include "orrin/infra/input/midi/fixture.hpp"
#include "orrin/infra/input/midi/sequencer.hpp"

namespace orrin::service {

inline constexpr std::string_view kMidiUnavailable = "MIDI support could not be initialized";

// Owns the input thread (through the sequencer connection, ended first) and
// keeps the queue its callback writes alive until then.
struct LiveMidiConnection {
    std::shared_ptr<MidiPacketQueue> queue;
    std::unique_ptr<SequencerConnection> sequencer;
};

Result<std::vector<MidiPortInfo>, std::string> list_midi_ports();

// On success the new connection replaces (and so ends) the one in `slot`.
Result<MidiPortInfo, std::string> open_midi_connection(std::unique_ptr<LiveMidiConnection>& slot, std::string_view id,
                                                       std::shared_ptr<MidiPacketQueue> queue);

}  // namespace orrin::service
