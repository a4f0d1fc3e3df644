// Arbitrary bytes as a run of recorded engine commands: every accepted record
// re-encodes to exactly the bytes it was read from, and decoding never reads
// past the input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "orrin/synth/engine/command_bytes.hpp"

using namespace orrin::synth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    DocumentCursor cursor(input);
    while (cursor.remaining() != 0) {
        const std::size_t start = size - cursor.remaining();
        const auto command = decode_engine_command(cursor);
        if (!command) {
            if (command.error() != ReadCode::Invalid) std::abort();
            break;
        }
        const auto record = input.subspan(start, size - cursor.remaining() - start);
        DocumentWriter writer;
        if (encode_engine_command(writer, *command) != WriteStatus::Written) std::abort();
        if (!std::ranges::equal(writer.bytes(), record)) std::abort();
    }
    return 0;
}
