// Arbitrary bytes as the instrument settings of a document: an accepted record
// re-encodes to exactly the bytes it was read from and decodes again to the
// same bytes; a refusal is always ReadCode::Invalid.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "orrin/synth/instrument/update_bytes.hpp"

using namespace orrin::synth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    DocumentCursor cursor(input);
    const auto settings = decode_instrument_settings(cursor);
    if (!settings) {
        if (settings.error() != ReadCode::Invalid) std::abort();
        return 0;
    }
    const auto record = input.first(size - cursor.remaining());
    DocumentWriter writer;
    if (encode_instrument_settings(writer, *settings) != WriteStatus::Written) std::abort();
    if (!std::ranges::equal(writer.bytes(), record)) std::abort();
    DocumentCursor again(writer.bytes());
    const auto second = decode_instrument_settings(again);
    if (!second || again.remaining() != 0) std::abort();
    DocumentWriter rewriter;
    if (encode_instrument_settings(rewriter, *second) != WriteStatus::Written) std::abort();
    if (!std::ranges::equal(rewriter.bytes(), record)) std::abort();
    return 0;
}
