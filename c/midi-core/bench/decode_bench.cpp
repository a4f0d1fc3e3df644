/*
 * Measures the speed of MIDI decoding in two ways: a byte stream pushed through the stateful
 * stream decoder, and one complete message decoded on its own.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "orrin/midi/message/channel.hpp"
#include "orrin/midi/stream/decoder.hpp"

namespace {

using namespace orrin::midi;

// A performance-like stream: notes, controllers and bends with running status, clock bytes between.
std::vector<std::uint8_t> performance_stream() {
    std::mt19937 rng(7);
    std::vector<std::uint8_t> bytes;
    // Tested once per status group, so the stream ends up slightly over 65,536 bytes.
    while (bytes.size() < (1u << 16)) {
        // Gives 0x80 to 0xE0 plus a channel from 0 to 15, which leaves out the system bytes from
        // 0xF0 up.
        const std::uint8_t status = static_cast<std::uint8_t>(0x80 + 0x10 * (rng() % 7) + rng() % 16);
        bytes.push_back(status);
        for (int repeat = 0; repeat < 4; ++repeat) {
            bytes.push_back(static_cast<std::uint8_t>(rng() & 0x7F));
            // The clock byte falls between two data bytes, where it must not disturb running
            // status.
            if (rng() % 8 == 0) bytes.push_back(0xF8);
            bytes.push_back(static_cast<std::uint8_t>(rng() & 0x7F));
        }
    }
    return bytes;
}

void StreamDecode(benchmark::State& state) {
    const auto bytes = performance_stream();
    MidiStreamDecoder decoder;
    for (auto _ : state) {
        std::uint32_t sink = 0;
        for (std::uint8_t b : bytes) {
            const MidiStreamEvent e = decoder.push_byte(b);
            // Uses each result, so that the decoding cannot be optimised away.
            sink += static_cast<std::uint32_t>(e.index());
        }
        benchmark::DoNotOptimize(sink);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.SetLabel("MIDI bytes decoded");
}
BENCHMARK(StreamDecode);

void ChannelDecode(benchmark::State& state) {
    const std::uint8_t message[3] = {0x93, 0x3C, 0x64};
    for (auto _ : state) {
        benchmark::DoNotOptimize(ChannelMessage::decode(message));
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(ChannelDecode);

}  // namespace
