// How a wavetable read position mixes the frames of a bank: one or two
// weighted frames whose weights are enclosed in outward-rounded intervals.
#pragma once

#include <cstdint>
#include <optional>

#include "orrin/dsp/enclosure/interval.hpp"

namespace orrin::synth {

struct WeightedOffset {
    dsp::RoundedInterval offset;
    dsp::RoundedInterval weight;
    std::uint8_t kind = 0;  // 0 or 1, carried unchanged

    // The same frame seen from the other side: offset negated (exactly),
    // weight 1 − weight. None when the offset is not finite and ordered.
    std::optional<WeightedOffset> complement() const noexcept;
    friend bool operator==(const WeightedOffset&, const WeightedOffset&) = default;
};

struct WeightedFrame {
    std::uint64_t frame = 0;
    WeightedOffset weighted;
    friend bool operator==(const WeightedFrame&, const WeightedFrame&) = default;
};

struct FrameMixture {
    WeightedFrame first;
    std::optional<WeightedFrame> second;

    // Frame a with weight 1 − x and frame b with weight x; a single frame when
    // a = b or x is 0 or 1. A NaN x gives both weights the whole line.
    static FrameMixture between(std::uint64_t a, std::uint64_t b, std::uint8_t kind, double x) noexcept;
    friend bool operator==(const FrameMixture&, const FrameMixture&) = default;
};

}  // namespace orrin::synth
