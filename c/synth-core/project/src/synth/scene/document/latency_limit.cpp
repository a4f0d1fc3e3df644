#include "orrin/synth/scene/document/latency_limit.hpp"

namespace orrin::synth {

WriteStatus write_latency_pair(DocumentWriter& writer, float maximum_latency, std::uint64_t count) noexcept {
    if (const WriteStatus s = writer.put_f32(maximum_latency); s != WriteStatus::Written) return s;
    return writer.put_u64(count);
}

WriteStatus write_latency_limit(DocumentWriter& writer, const std::optional<LatencyLimit>& limit) noexcept {
    if (const WriteStatus s = put_flag(writer, limit.has_value()); s != WriteStatus::Written) return s;
    if (!limit) return WriteStatus::Written;
    return write_latency_pair(writer, limit->maximum_latency, limit->count);
}

Result<LatencyLimit, ReadCode> read_latency_pair(DocumentCursor& cursor) noexcept {
    const auto maximum = cursor.read_f32();
    if (!maximum) return fail(maximum.error());
    const auto count = cursor.read_u64();
    if (!count) return fail(count.error());
    return LatencyLimit{*maximum, *count};
}

Result<std::optional<LatencyLimit>, ReadCode> read_latency_limit(DocumentCursor& cursor) noexcept {
    const auto present = read_presence(cursor);
    if (!present) return fail(present.error());
    if (!*present) return std::optional<LatencyLimit>();
    const auto pair = read_latency_pair(cursor);
    if (!pair) return fail(pair.error());
    return std::optional<LatencyLimit>(*pair);
}

}  // namespace orrin::synth
