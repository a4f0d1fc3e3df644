// Track replacement as an engine is built with it: the reserved latency
// ceiling in samples (0..=65536) and room for 1..=64 old tails, which is also
// the most tracks one saved replacement may replace.
#pragma once

#include <cstdint>

namespace orrin::synth {

struct ReplacementPolicy {
    float latency_reservation = 0.0f;
    std::uint64_t tail_capacity = 1;
    friend bool operator==(const ReplacementPolicy&, const ReplacementPolicy&) = default;
};

}  // namespace orrin::synth
