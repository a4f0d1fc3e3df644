/*
 * Reads and writes a state payload behind a four-byte little-endian length, looping over the
 * host's stream until the whole buffer is moved. A read may arrive in pieces, whereas a short
 * write is a failure.
 */
#include "orrin/plugin/controller/stream_frame.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace orrin::plugin {
namespace {

// The stream counts bytes in a signed 32-bit integer, so larger buffers are moved in chunks of at
// most 2147483647 bytes.
constexpr std::size_t kLargestRead = std::numeric_limits<vst::int32>::max();

bool read_exact(vst::IBStream* stream, std::uint8_t* out, std::size_t size) {
    while (size > 0) {
        const auto asked = static_cast<vst::int32>(std::min(size, kLargestRead));
        vst::int32 got = 0;
        if (stream->vtbl->read(stream, out, asked, &got) != vst::kResultOk) return false;
        // A count of zero would loop forever, and one above the request would run past the buffer
        // and wrap size.
        if (got <= 0 || got > asked) return false;
        out += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

bool write_whole(vst::IBStream* stream, const std::uint8_t* bytes, std::size_t size) {
    while (size > 0) {
        const auto asked = static_cast<vst::int32>(std::min(size, kLargestRead));
        vst::int32 written = 0;
        // The stream's signature takes a mutable buffer it never writes.
        if (stream->vtbl->write(stream, const_cast<std::uint8_t*>(bytes), asked, &written) != vst::kResultOk ||
            written != asked) {
            return false;
        }
        bytes += asked;
        size -= static_cast<std::size_t>(asked);
    }
    return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> read_state_frame(vst::IBStream* stream, std::uint32_t max_bytes) {
    if (stream == nullptr) return std::nullopt;
    std::array<std::uint8_t, 4> header{};
    if (!read_exact(stream, header.data(), header.size())) return std::nullopt;
    // The bytes 2C 01 00 00 give 300. Each byte is widened first so that the shifts are done on
    // unsigned 32-bit values.
    const std::uint32_t length = std::uint32_t{header[0]} | std::uint32_t{header[1]} << 8 |
                                 std::uint32_t{header[2]} << 16 | std::uint32_t{header[3]} << 24;
    // Checked before the allocation, so the header can't demand more than max_bytes. A length of
    // zero is valid and yields an empty payload, which differs from nullopt.
    if (length > max_bytes) return std::nullopt;
    std::vector<std::uint8_t> payload(length);
    if (!read_exact(stream, payload.data(), payload.size())) return std::nullopt;
    return payload;
}

FrameWrite write_state_frame(vst::IBStream* stream, std::span<const std::uint8_t> payload) {
    if (stream == nullptr) return FrameWrite::NullStream;
    // A payload too long for the header is refused before anything is written. After a later
    // refusal, part of the frame may already be in the stream.
    if (payload.size() > std::numeric_limits<std::uint32_t>::max()) return FrameWrite::Refused;
    const auto length = static_cast<std::uint32_t>(payload.size());
    const std::array<std::uint8_t, 4> header{static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                             static_cast<std::uint8_t>(length >> 16),
                                             static_cast<std::uint8_t>(length >> 24)};
    if (!write_whole(stream, header.data(), header.size()) || !write_whole(stream, payload.data(), payload.size())) {
        return FrameWrite::Refused;
    }
    return FrameWrite::Written;
}

}  // namespace orrin::plugin
