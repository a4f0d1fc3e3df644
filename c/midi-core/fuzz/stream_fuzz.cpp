// Feeds arbitrary bytes to the stream decoder and the single-message decoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "orrin/midi/message/channel.hpp"
#include "orrin/midi/stream/decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A fresh decoder for each input keeps running status from leaking between inputs, so a
    // failure reproduces from its own bytes alone.
    orrin::midi::MidiStreamDecoder decoder;
    for (std::size_t i = 0; i < size; ++i) {
        const auto event = decoder.push_byte(data[i]);
        if (const auto* m = std::get_if<orrin::midi::ChannelMessage>(&event)) {
            if (!orrin::midi::ChannelMessage::is_valid(*m)) std::abort();
        }
    }
    const auto single = orrin::midi::ChannelMessage::decode({data, size});
    // is_valid returns false for NotChannel, so that kind must be let through first; otherwise
    // ordinary refused input would abort.
    if (single.kind() != orrin::midi::ChannelKind::NotChannel && !orrin::midi::ChannelMessage::is_valid(single)) {
        std::abort();
    }
    return 0;
}
