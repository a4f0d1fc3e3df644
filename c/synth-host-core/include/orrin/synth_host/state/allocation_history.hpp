// The identities ever allocated in the plug-in's sound, so that none is handed
// out again: the highest identity per kind (its watermark; absent below every
// present value) and the macro identities 0..=7 ever used. Its checks and
// operations belong to the host state; this is the plain record.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace orrin::synth_host {

struct AllocationHistory {
    std::optional<std::uint32_t> maximum_node;
    std::optional<std::uint32_t> maximum_effect;
    std::vector<std::uint32_t> macros;  // strictly increasing, each at most 7
    std::optional<std::uint32_t> maximum_sample;
    std::optional<std::uint32_t> maximum_wavetable;
    std::optional<std::uint32_t> maximum_spectrum;
    std::optional<std::uint32_t> maximum_macro;  // 8 and above

    friend bool operator==(const AllocationHistory&, const AllocationHistory&) = default;
};

}  // namespace orrin::synth_host
