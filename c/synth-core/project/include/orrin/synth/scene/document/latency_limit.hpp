// The optional latency limit of a scene's engine settings in the byte
// document: a presence byte, then the maximum latency's binary32 pattern and
// the u64 count. The codec carries any values; the settings validation judges
// them.
#pragma once

#include <cstdint>
#include <optional>

#include "orrin/synth/project/document/bytes.hpp"

namespace orrin::synth {

struct LatencyLimit {
    float maximum_latency = 0.0f;  // samples
    std::uint64_t count = 1;
};

// Each stops at its first refused append.
[[nodiscard]] WriteStatus write_latency_limit(DocumentWriter& writer,
                                              const std::optional<LatencyLimit>& limit) noexcept;
[[nodiscard]] WriteStatus write_latency_pair(DocumentWriter& writer, float maximum_latency,
                                             std::uint64_t count) noexcept;

// Presence byte 0 is absent, 1 present; any other byte, or input that ends
// early, is ReadCode::Invalid.
Result<std::optional<LatencyLimit>, ReadCode> read_latency_limit(DocumentCursor& cursor) noexcept;
Result<LatencyLimit, ReadCode> read_latency_pair(DocumentCursor& cursor) noexcept;

}  // namespace orrin::synth
