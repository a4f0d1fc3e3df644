/*
 * Writes and reads a latency limit as a 32-bit float followed by a 64-bit count, either bare or
 * behind a presence flag. The optional forms handle the flag and leave the values to the pair
 * functions, so both forms share one layout.
 */
#include "orrin/synth/scene/document/latency_limit.hpp"

namespace orrin::synth {

WriteStatus write_latency_pair(DocumentWriter& writer, float maximum_latency, std::uint64_t count) noexcept {
    if (const WriteStatus s = writer.put_f32(maximum_latency); s != WriteStatus::Written) return s;
    return writer.put_u64(count);
}

WriteStatus write_latency_limit(DocumentWriter& writer, const std::optional<LatencyLimit>& limit) noexcept {
    if (const WriteStatus s = put_flag(writer, limit.has_value()); s != WriteStatus::Written) return s;
    // An absent limit ends after its flag, with no filler values.
    if (!limit) return WriteStatus::Written;
    return write_latency_pair(writer, limit->maximum_latency, limit->count);
}

Result<LatencyLimit, ReadCode> read_latency_pair(DocumentCursor& cursor) noexcept {
    ORRIN_ASSIGN_OR_RETURN(const auto maximum, cursor.read_f32());
    ORRIN_ASSIGN_OR_RETURN(const auto count, cursor.read_u64());
    // The values are passed on as read; this function sets no range for them, so that is left to
    // the caller.
    return LatencyLimit{maximum, count};
}

Result<std::optional<LatencyLimit>, ReadCode> read_latency_limit(DocumentCursor& cursor) noexcept {
    ORRIN_ASSIGN_OR_RETURN(const auto present, read_presence(cursor));
    if (!present) return std::optional<LatencyLimit>();
    ORRIN_ASSIGN_OR_RETURN(const auto pair, read_latency_pair(cursor));
    return std::optional<LatencyLimit>(pair);
}

}  // namespace orrin::synth
