/*
 * Moves byte blocks over the host's stream and frames a payload as a four-byte little-endian
 * length followed by its bytes. read_framed and write_framed rest on read_exact and write_exact,
 * which repeat calls of at most kStreamChunk bytes until everything is moved or one call fails.
 */
#include "orrin/plugin/processor/stream.hpp"

#include <algorithm>

namespace orrin::plugin {

Status<StreamError> read_exact(vst::IBStream* stream, std::span<std::uint8_t> out) noexcept {
    if (stream == nullptr) return fail(StreamError::NullStream);
    std::size_t done = 0;
    while (done < out.size()) {
        const auto ask = static_cast<vst::int32>(std::min<std::size_t>(out.size() - done, kStreamChunk));
        vst::int32 got = 0;
        const vst::tresult r = stream->vtbl->read(stream, out.data() + done, ask, &got);
        // kResultFalse is let through here because the byte count decides: a short read goes round
        // the loop again.
        if (r != vst::kResultOk && r != vst::kResultFalse) return fail(StreamError::ReadFailed);
        // No progress is a failure, so an ended stream cannot loop forever. A count above the
        // request would push done past the buffer.
        if (got <= 0 || got > ask) return fail(StreamError::ReadFailed);
        done += static_cast<std::size_t>(got);
    }
    return {};
}

Status<StreamError> write_exact(vst::IBStream* stream, std::span<const std::uint8_t> bytes) noexcept {
    if (stream == nullptr) return fail(StreamError::NullStream);
    std::size_t done = 0;
    while (done < bytes.size()) {
        const auto ask = static_cast<vst::int32>(std::min<std::size_t>(bytes.size() - done, kStreamChunk));
        vst::int32 put = 0;
        // The interface takes a mutable pointer; the host only reads it.
        void* data = const_cast<std::uint8_t*>(bytes.data() + done);
        const vst::tresult r = stream->vtbl->write(stream, data, ask, &put);
        if (r != vst::kResultOk || put <= 0 || put > ask) return fail(StreamError::WriteFailed);
        done += static_cast<std::size_t>(put);
    }
    return {};
}

Result<std::string, StreamError> read_framed(vst::IBStream* stream, std::uint32_t maximum) {
    if (stream == nullptr) return fail(StreamError::NullStream);
    std::uint8_t head[4];
    ORRIN_TRY(read_exact(stream, head));
    // The bytes 10 27 00 00 in hex give 0x2710, or 10000.
    const std::uint32_t length = static_cast<std::uint32_t>(head[0]) | static_cast<std::uint32_t>(head[1]) << 8 |
                                 static_cast<std::uint32_t>(head[2]) << 16 | static_cast<std::uint32_t>(head[3]) << 24;
    // Checked before the string is allocated, so a damaged header cannot demand gigabytes. The
    // caller may lower the limit but not raise it above kMaximumStatePayload.
    if (length > std::min(maximum, kMaximumStatePayload)) return fail(StreamError::LengthTooLarge);
    std::string payload(length, '\0');
    ORRIN_TRY(read_exact(stream, std::span(reinterpret_cast<std::uint8_t*>(payload.data()), payload.size())));
    return payload;
}

Status<StreamError> write_framed(vst::IBStream* stream, std::span<const std::uint8_t> payload,
                                 std::uint32_t maximum) noexcept {
    if (stream == nullptr) return fail(StreamError::NullStream);
    // Refused before a byte is written; it also keeps the narrowing to 32 bits below exact.
    if (payload.size() > std::min(maximum, kMaximumStatePayload)) return fail(StreamError::LengthTooLarge);
    const auto length = static_cast<std::uint32_t>(payload.size());
    const std::uint8_t head[4] = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                  static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    ORRIN_TRY(write_exact(stream, head));
    return write_exact(stream, payload);
}

vst::tresult stream_result(StreamError error) noexcept {
    return error == StreamError::WriteFailed ? vst::kResultFalse : vst::kInvalidArgument;
}

}  // namespace orrin::plugin
