// Arbitrary bytes as a run of optional latency limits of the scene settings,
// then as bare pairs: each field read writes back to exactly the bytes it
// consumed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "orrin/synth/project/document/bytes.hpp"
#include "orrin/synth/scene/document/latency_limit.hpp"

using namespace orrin::synth;

namespace {

// Reads values one after another until the reader refuses, and aborts unless each accepted value
// writes back to the bytes it came from. The entry point walks the whole input twice, each time
// with a fresh cursor. A refusal is the only normal way out of the loop, so accepted reads have to
// consume input for it to end.
template <class Read, class Write>
void walk(std::span<const std::uint8_t> input, Read read, Write write) {
    DocumentCursor cursor(input);
    while (true) {
        // The cursor reports only what is left: with 20 bytes in all and 12 remaining, this field
        // starts at 8.
        const std::size_t start = input.size() - cursor.remaining();
        const auto value = read(cursor);
        if (!value) {
            if (value.error() != ReadCode::Invalid) std::abort();
            return;
        }
        DocumentWriter writer;
        if (write(writer, *value) != WriteStatus::Written) std::abort();
        const auto consumed = input.subspan(start, input.size() - cursor.remaining() - start);
        // Comparing the sizes first keeps memcmp within both buffers.
        if (consumed.size() != writer.size() ||
            std::memcmp(consumed.data(), writer.bytes().data(), consumed.size()) != 0) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    walk(
        input, [](DocumentCursor& c) { return read_latency_limit(c); },
        [](DocumentWriter& w, const auto& limit) { return write_latency_limit(w, limit); });
    walk(
        input, [](DocumentCursor& c) { return read_latency_pair(c); },
        [](DocumentWriter& w, const LatencyLimit& pair) {
            return write_latency_pair(w, pair.maximum_latency, pair.count);
        });
    return 0;
}
