// Arbitrary bytes as an automation lane section: the first byte picks the
// version (1..=4), the rest is the section. An accepted section re-encodes to
// exactly its bytes; a refusal is one of the reader's three kinds.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "orrin/synth/automation/document/lanes_bytes.hpp"

using namespace orrin::synth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::uint32_t version = 1 + data[0] % 4;
    const std::span<const std::uint8_t> body(data + 1, size - 1);
    DocumentCursor cursor(body);
    const auto lanes = decode_automation_lanes(cursor, version);
    if (!lanes) {
        const AutomationError e = lanes.error();
        if (e != AutomationError::InvalidFile && e != AutomationError::TooLarge) std::abort();
        return 0;
    }
    DocumentWriter writer;
    if (encode_automation_lanes(writer, *lanes, version) != WriteStatus::Written) std::abort();
    if (!std::ranges::equal(writer.bytes(), body)) std::abort();
    return 0;
}
